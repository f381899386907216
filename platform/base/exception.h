#ifndef VORN_PLATFORM_BASE_EXCEPTION_H_
#define VORN_PLATFORM_BASE_EXCEPTION_H_

#include <stdexcept>
#include <string>

namespace vorn {

// Root of every exception the system raises. Messages are UTF-8 text.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  virtual const char* ClassName() const { return "Exception"; }
  std::string Message() const { return what(); }
};

// A text, number or date that cannot be converted.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EConvertError"; }
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_EXCEPTION_H_
