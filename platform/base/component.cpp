/*
 * Keeps mutual lists of components to be told when another is destroyed. FreeNotification adds
 * each side to the other's list, RemoveFreeNotification takes both entries out, and the destructor
 * detaches from every partner before calling each partner's Notification with opRemove.
 */
#include "platform/base/component.h"

#include <algorithm>

namespace vorn {

TVornComponent::~TVornComponent() {
  // Copy first: a notified component may unregister itself while we iterate.
  std::vector<TVornComponent*> notifies;
  notifies.swap(free_notifies_);
  // Every back link is dropped before any notification, so a partner reacting to opRemove no
  // longer finds this dying component in its own list.
  for (TVornComponent* c : notifies) {
    auto& back = c->free_notifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
  }
  for (TVornComponent* c : notifies) c->Notification(this, TOperation::opRemove);
}

void TVornComponent::FreeNotification(TVornComponent* component) {
  // Null and self are ignored, and the find checks keep repeated calls from adding duplicates on
  // either side.
  if (component == nullptr || component == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end())
    free_notifies_.push_back(component);
  auto& back = component->free_notifies_;
  if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
}

void TVornComponent::RemoveFreeNotification(TVornComponent* component) {
  if (component == nullptr) return;
  free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), component),
                       free_notifies_.end());
  auto& back = component->free_notifies_;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

// The base reacts to nothing; derived components override it to clear their links.
void TVornComponent::Notification(TVornComponent*, TOperation) {}

}  // namespace vorn
