/*
 * Checks SplitUrl against a table of URLs, each row giving the expected protocol, host, port and
 * path, with every failure tagged by its URL.
 */
#include "platform/http/url_parts.h"

#include <gtest/gtest.h>

namespace vorn::platform {
namespace {

TEST(SplitUrl, Parts) {
  struct Case {
    const char* url;
    const char* protocol;
    const char* host;
    const char* port;
    const char* path;
  };
  // The rows show the rules being checked: the port defaults from the protocol, a URL with no
  // protocol counts as http, user info and fragment are dropped, an IPv6 host keeps its brackets,
  // and an empty path becomes "/" even in front of a query.
  const Case cases[] = {
      {"https://ws.exemplo.gov.br/ws?wsdl", "https", "ws.exemplo.gov.br", "443", "/ws?wsdl"},
      {"https://ws.exemplo.gov.br:8443/a/b", "https", "ws.exemplo.gov.br", "8443", "/a/b"},
      {"http://ws.exemplo.gov.br", "http", "ws.exemplo.gov.br", "80", "/"},
      {"ws.exemplo.gov.br:8080/x", "http", "ws.exemplo.gov.br", "8080", "/x"},
      {"https://user:pw@host/p#frag", "https", "host", "443", "/p"},
      {"https://[::1]:8443/p", "https", "[::1]", "8443", "/p"},
      {"http://host?q=1", "http", "host", "80", "/?q=1"},
  };
  for (const Case& c : cases) {
    UrlParts p = SplitUrl(c.url);
    // EXPECT rather than ASSERT, so every part of every row is checked even after a mismatch.
    EXPECT_EQ(p.protocol, c.protocol) << c.url;
    EXPECT_EQ(p.host, c.host) << c.url;
    EXPECT_EQ(p.port, c.port) << c.url;
    EXPECT_EQ(p.path, c.path) << c.url;
  }
}

}  // namespace
}  // namespace vorn::platform
