#ifndef VORN_PLATFORM_HTTP_URL_PARTS_H_
#define VORN_PLATFORM_HTTP_URL_PARTS_H_

#include <string>

namespace vorn::platform {

// The parts of a URL as the request classes address a server: the protocol
// ("http" when none is written), the host (an IPv6 address keeps its
// brackets), the port text ("80", or "443" for https, when none is written)
// and the path with its query ("/" when empty). User information before the
// host is dropped.
struct UrlParts {
  std::string protocol;
  std::string host;
  std::string port;
  std::string path;
};

UrlParts SplitUrl(const std::string& url);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_HTTP_URL_PARTS_H_
