#ifndef VORN_FRAMEWORK_SECURITY_FALHA_HTTP_H_
#define VORN_FRAMEWORK_SECURITY_FALHA_HTTP_H_

#include <string>

namespace vorn {

// The result rule of every transport: only 200 to 202 is success.
inline bool StatusHttpAceito(int AStatus) { return AStatus >= 200 && AStatus <= 202; }

// "Erro Interno: %d\r\nErro HTTP: %d\r\nURL: %s\r\n" followed by the reason:
// the text of every failed post.
inline std::string MensagemFalhaHttp(int AInternalErrorCode, int AHTTPResultCode,
                                     const std::string& AURL, const std::string& AMotivo) {
  return "Erro Interno: " + std::to_string(AInternalErrorCode) +
         "\r\nErro HTTP: " + std::to_string(AHTTPResultCode) + "\r\nURL: " + AURL + "\r\n" +
         AMotivo;
}

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_FALHA_HTTP_H_
