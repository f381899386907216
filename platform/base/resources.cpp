/*
 * Keeps the registered resources in one process-wide list guarded by a mutex. A registration under
 * a name equal without regard to case replaces the data, and each lookup walks the list in order
 * until a name matches.
 */
#include "platform/base/resources.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/base/text.h"

namespace vorn {

namespace {

struct Resource {
  std::string name;
  std::string_view data;
};

// Function-local so that registrations made during static start-up of other
// files find it built.
struct Registry {
  std::mutex mutex;
  std::vector<Resource> items;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterResource(std::string_view name, std::string_view data) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (auto& item : r.items) {
    // A name already present, in any case, keeps its first spelling and only takes the new data.
    if (SameText(item.name, name)) {
      item.data = data;
      return;
    }
  }
  r.items.push_back({std::string(name), data});
}

std::optional<std::string_view> FindResource(std::string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (const auto& item : r.items)
    if (SameText(item.name, name)) return item.data;
  return std::nullopt;
}

std::string_view LoadResource(std::string_view name) {
  if (auto data = FindResource(name)) return *data;
  throw EResNotFound("Recurso não encontrado: " + std::string(name));
}

}  // namespace vorn
