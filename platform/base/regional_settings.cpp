/*
 * Holds a pointer to the settings in force; it starts at, and nullptr returns it to, a
 * default-built object.
 */
#include "platform/base/regional_settings.h"

namespace vorn {
namespace {

const RegionalSettings kBrazilian;
const RegionalSettings* g_settings = &kBrazilian;

}  // namespace

const RegionalSettings& CurrentRegionalSettings() { return *g_settings; }

void SetRegionalSettings(const RegionalSettings* settings) {
  g_settings = settings ? settings : &kBrazilian;
}

}  // namespace vorn
