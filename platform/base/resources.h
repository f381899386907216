#ifndef VORN_PLATFORM_BASE_RESOURCES_H_
#define VORN_PLATFORM_BASE_RESOURCES_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/exception.h"

namespace vorn {

// A resource asked for by a name the program does not carry.
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EResNotFound"; }
};

// Raw data compiled into the program (built-in definitions and the like),
// found by name without regard to case. The data must outlive the program
// (a string literal or other static storage); it is not copied.
//
// A resource is usually added by a namespace-scope ResourceRegistration in
// the source file that defines it. A static library only links an object
// file when something else in it is used, so keep that registration beside
// code the program calls, or register from such code.
void RegisterResource(std::string_view name, std::string_view data);

// The data, or nothing when no resource has that name.
std::optional<std::string_view> FindResource(std::string_view name);

// The data; raises EResNotFound when no resource has that name.
std::string_view LoadResource(std::string_view name);

struct ResourceRegistration {
  ResourceRegistration(std::string_view name, std::string_view data) {
    RegisterResource(name, data);
  }
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_RESOURCES_H_
