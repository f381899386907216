/*
 * Text and tree helpers shared by the XML signers: stripping line breaks, pulling an element's raw
 * content out of text by plain tag search, collecting the decoded certificates under a signature
 * node by a non-recursive walk of the libxml2 tree, decoding base64 without throwing, and mapping
 * a digest choice to the one a signature template declares. The functions keep no state and can be
 * called in any order.
 */
#include "framework/security/xml_sign_common.h"

#include "framework/security/libxml2_nodes.h"
#include "platform/base/exception.h"
#include "platform/xml/libxml2_handles.h"

namespace vorn {

std::string RetirarQuebrasDeLinha(std::string_view texto) {
  // Two single-character searches: each runs as one vectorised scan.
  if (texto.find('\n') == std::string_view::npos && texto.find('\r') == std::string_view::npos) {
    // Nothing to strip, so the text is returned as a plain copy without the per-character loop.
    return std::string(texto);
  }
  std::string s;
  // The result can only be shorter than the input, so reserving its size avoids any reallocation.
  s.reserve(texto.size());
  for (char c : texto) {
    if (c != '\r' && c != '\n') s.push_back(c);
  }
  return s;
}

std::string ConteudoDoElemento(std::string_view texto, std::string_view tag) {
  // Only the searches run on the lowercase copy; the offsets found there are used to cut from the
  // original, so this relies on LowerCase keeping every byte at its position.
  const std::string minusculo = LowerCase(texto);
  const std::string abre = "<" + LowerCase(tag) + ">";
  const std::string fecha = "</" + LowerCase(tag) + ">";
  const size_t a = minusculo.find(abre);
  if (a == std::string::npos) return "";
  const size_t de = a + abre.size();
  // The closing tag is searched from just after the opening one; for "<a>x</a>" and tag "A": a=0,
  // de=3, b=4, giving "x".
  const size_t b = minusculo.find(fecha, de);
  if (b == std::string::npos) return "";
  return std::string(texto.substr(de, b - de));
}

std::vector<Bytes> CertificadosDaAssinatura(xmlNodePtr assinatura) {
  std::vector<Bytes> certificados;
  if (assinatura == nullptr) return certificados;
  // Depth-first walk without recursion: descend into an element's children, else step to the next
  // sibling, climbing parents when none is left, and stop on climbing back to `assinatura`.
  xmlNodePtr n = assinatura->children;
  while (n != nullptr) {
    if (ConfereNo(n, "X509Certificate", kNamespaceXmlDsig)) {
      XmlCharPtr conteudo(xmlNodeGetContent(n));
      if (conteudo) {
        Bytes der = DecodificarBase64DoXml(reinterpret_cast<const char*>(conteudo.get()));
        if (!der.empty()) certificados.push_back(std::move(der));
      }
    } else if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != nullptr && n->next == nullptr) {
      n = n->parent;
      if (n == assinatura) return certificados;
    }
    if (n != nullptr) n = n->next;
  }
  return certificados;
}

Bytes DecodificarBase64DoXml(std::string_view texto) {
  try {
    return DecodeBase64(texto);
  } catch (const EConvertError&) {
    return Bytes();
  }
}

TSSLDgst DigestDoModelo(TSSLDgst escolhido) {
  if (escolhido == TSSLDgst::dgstSHA256 || escolhido == TSSLDgst::dgstSHA512) return escolhido;
  // Any other choice falls back to SHA-1, the same default MetodosDoDigest names in the template.
  return TSSLDgst::dgstSHA1;
}

}  // namespace vorn
