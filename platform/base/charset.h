#ifndef VORN_PLATFORM_BASE_CHARSET_H_
#define VORN_PLATFORM_BASE_CHARSET_H_

#include <string>
#include <string_view>

namespace vorn {

// `in` from charset `from` to charset `to` by the C library, into `out`;
// false when the library knows neither name, `in` is not text of `from`, or
// it holds a character `to` lacks.
bool ConvertCharset(const std::string& from, const std::string& to, std::string_view in,
                    std::string& out);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_CHARSET_H_
