/*
 * Converts a byte string between two named charsets with iconv, into a buffer sized ahead of time
 * and then trimmed to what was written.
 */
#include "platform/base/charset.h"

#include <iconv.h>

namespace vorn {

bool ConvertCharset(const std::string& from, const std::string& to, std::string_view in,
                    std::string& out) {
  const iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Room is four output bytes per input byte plus eight; output needing more makes iconv fail, so
  // the call returns false.
  out.assign(in.size() * 4 + 8, '\0');
  char* source = const_cast<char*>(in.data());
  size_t left = in.size();
  char* target = out.data();
  size_t room = out.size();
  constexpr size_t kFailed = static_cast<size_t>(-1);
  // The second call, with null input, writes out any pending shift state.
  const bool converted = iconv(cd, &source, &left, &target, &room) != kFailed &&
                         iconv(cd, nullptr, nullptr, &target, &room) != kFailed;
  iconv_close(cd);
  // room is what iconv left unused, so only written bytes remain, after a failure too.
  out.resize(out.size() - room);
  return converted;
}

}  // namespace vorn
