/*
 * Spans a walk step; only the outermost one ends it on destruction.
 */
#include "platform/base/held_walk.h"

#include "platform/base/path_walk.h"

namespace vorn {

HeldWalk::HeldWalk() : outermost_(walk::StartStep(true)) {}

HeldWalk::~HeldWalk() {
  if (outermost_) walk::EndStep();
}

}  // namespace vorn
