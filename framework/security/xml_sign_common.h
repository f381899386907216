#ifndef VORN_FRAMEWORK_SECURITY_XML_SIGN_COMMON_H_
#define VORN_FRAMEWORK_SECURITY_XML_SIGN_COMMON_H_

// Small pieces both XML signers share.

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "framework/vorn_dfe_ssl_types.h"
#include "platform/base/text.h"

namespace vorn {

inline constexpr const char* kNamespaceXmlDsig = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char* kDeclaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
inline constexpr const char* kMsgFalhaInterpretarXml =
    "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";

// The text without CR and LF.
std::string RetirarQuebrasDeLinha(std::string_view texto);

// Whether a text without raw CR and LF may still hold one once parsed: only
// through a character reference ("&#10;", also inside an entity's value).
inline bool PodeTerQuebraAposLeitura(std::string_view texto) {
  return texto.find("&#") != std::string_view::npos;
}

// Content of the first element written with the exact start tag "<tag>"
// (no attributes; case-insensitive), up to "</tag>"; empty when absent.
std::string ConteudoDoElemento(std::string_view texto, std::string_view tag);

// Every certificate a signature element carries (each X509Certificate of the
// XML-DSig namespace, whatever its prefix, decoded), in document order;
// contents that do not decode are skipped.
std::vector<Bytes> CertificadosDaAssinatura(xmlNodePtr assinatura);

// The signing key of the loaded certificate, kept while that certificate
// stays: opening it costs more than a signature, and a key object opened
// anew loses OpenSSL's RSA caches. `Chave` is an owning handle.
template <class Chave>
class ChaveDoCertificado {
 public:
  // The kept key when it was opened for the certificate `der` (base64 DER);
  // otherwise the one `abrir()` opens, kept when it is not null.
  template <class Abrir>
  const Chave& Obter(const std::string& der, Abrir abrir) {
    if (!chave_ || der.empty() || der != der_) {
      Liberar();
      chave_ = abrir();
      if (chave_) der_ = der;
    }
    return chave_;
  }
  // When the certificate is unloaded or changes.
  void Liberar() {
    chave_ = Chave();
    der_.clear();
  }

 private:
  Chave chave_{};
  std::string der_;
};

// Base64 from a document; empty when it does not decode.
Bytes DecodificarBase64DoXml(std::string_view texto);

// The digest a signature template names: SHA-256 and SHA-512 as chosen,
// anything else SHA-1, so what is computed always matches what is declared.
TSSLDgst DigestDoModelo(TSSLDgst escolhido);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_XML_SIGN_COMMON_H_
