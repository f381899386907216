/*
 * Checks the SOAP HTTP layer. SoapPostRequest.ReplaceHeader edits the HttpRequest it wraps,
 * replacing the content type or adding a header, and refuses malformed lines.
 * SoapHttpRequest.Execute runs the on_before_post hook, posts to a local HTTPS server with a
 * client certificate, and returns the response body. A soap_action containing a line break stops
 * the request before it is sent.
 */
#include "platform/soap/soap_http_request.h"

#include <gtest/gtest.h>

#include "tests/support/cert_kit.h"
#include "tests/support/test_https_server.h"

namespace vorn::platform {
namespace {

using vorn::testing::CertKit;
using vorn::testing::TestCertKit;
using vorn::testing::TestHttpsServer;

TEST(SoapPostRequest, ReplaceHeader) {
  struct Case {
    const char* name;
    const char* line;
    bool ok;
    const char* mime;
    size_t extra;
  };
  // Content-Type lines change mime_type and add no header. Other headers are appended. Lines with
  // CR LF, with no name, or with no colon leave the request unchanged.
  const Case cases[] = {
      {"Content-Type replaced", "Content-Type: text/xml", true, "text/xml", 0},
      {"other header added", "X-Teste: 1", true, "text/plain", 1},
      {"line break refused", "Content-Type: a\r\nX-Outro: 1", false, "text/plain", 0},
      {"no name refused", ": valor", false, "text/plain", 0},
      {"no colon refused", "Content-Type text/xml", false, "text/plain", 0},
  };
  for (const Case& c : cases) {
    HttpRequest req;
    req.mime_type = "text/plain";
    SoapPostRequest post(req);
    EXPECT_EQ(post.ReplaceHeader(c.line), c.ok) << c.name;
    // A refused line returns false and sets last_error to 12153. An accepted line leaves
    // last_error at 0.
    EXPECT_EQ(post.last_error(), c.ok ? 0 : 12153) << c.name;
    // The wrapper writes straight into req, so the test inspects req itself after the call.
    EXPECT_EQ(req.mime_type, c.mime) << c.name;
    EXPECT_EQ(req.headers.size(), c.extra) << c.name;
  }
}

TEST(SoapHttpRequest, OwnLinesAndHook) {
  const CertKit& kit = TestCertKit();
  TestHttpsServer server(kit);
  SoapHttpRequest soap;
  soap.url = server.Url();
  soap.ca_file = kit.Path("ca.crt");
  soap.use_utf8_in_header = true;
  soap.soap_action = "urn:acao";
  int chamadas = 0;
  // The hook runs once per Execute, before the POST, and here it attaches the client certificate
  // that the HTTPS server asks for.
  soap.on_before_post = [&](SoapHttpRequest&, SoapPostRequest& post) {
    ++chamadas;
    post.SetClientCertificate(kit.Read("cnpj.pfx"), CertKit::kPassword);
  };
  EXPECT_EQ(soap.Execute("<env>ç</env>"), "<ok/>");
  EXPECT_EQ(chamadas, 1);
  EXPECT_EQ(soap.status(), 200);
  auto r = server.Records().at(0);
  EXPECT_EQ(r.body, "<env>ç</env>");
  // Because use_utf8_in_header is set, the Content-Type gains charset=utf-8 and the body's "ç"
  // goes out in its UTF-8 bytes unchanged.
  EXPECT_EQ(r.Header("Content-Type"), "text/xml; charset=utf-8");
  // The action is sent wrapped in double quotes.
  EXPECT_EQ(r.Header("SOAPAction"), "\"urn:acao\"");

  // An action that would add a line of its own is not sent.
  soap.soap_action = "urn:a\r\nX-Injetado: 1";
  EXPECT_THROW(soap.Execute("<env/>"), ESoapHttpError);
  // The server still holds a single record, so the refused call never reached the network.
  EXPECT_EQ(server.Records().size(), 1u);
}

}  // namespace
}  // namespace vorn::platform
