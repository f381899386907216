#include "platform/http/url_parts.h"

#include "platform/base/text.h"

namespace vorn::platform {

UrlParts SplitUrl(const std::string& url) {
  UrlParts parts;
  std::string rest = url;
  const size_t scheme = rest.find("://");
  if (scheme != std::string::npos) {
    parts.protocol = rest.substr(0, scheme);
    rest.erase(0, scheme + 3);
  } else {
    parts.protocol = "http";
  }

  const size_t path = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, path);
  if (path != std::string::npos) parts.path = rest.substr(path);
  if (parts.path.empty() || parts.path[0] != '/') parts.path.insert(0, "/");
  const size_t fragment = parts.path.find('#');
  if (fragment != std::string::npos) parts.path.erase(fragment);

  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);

  size_t colon = std::string::npos;
  // Inside brackets an IPv6 address holds colons of its own, so a port counts only right after the
  // closing bracket.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':') {
      colon = close + 1;
    }
  } else {
    colon = authority.rfind(':');
  }
  if (colon != std::string::npos) {
    parts.host = authority.substr(0, colon);
    parts.port = authority.substr(colon + 1);
  } else {
    parts.host = authority;
  }
  // An empty port, as in "host:", also takes the default.
  if (parts.port.empty()) parts.port = SameText(parts.protocol, "https") ? "443" : "80";
  return parts;
}

}  // namespace vorn::platform
