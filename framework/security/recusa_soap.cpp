#include "framework/security/recusa_soap.h"

#include <libxml/tree.h>

#include "framework/security/libxml2_nodes.h"
#include "platform/base/text.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn {

namespace {

constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

// The first child element of `pai` named `nome`, in `ns` (any namespace when
// empty): faultcode and faultstring carry none, though some servers qualify
// them.
xmlNodePtr Filho(xmlNodePtr pai, std::string_view nome, std::string_view ns = "") {
  if (pai == nullptr) return nullptr;
  for (xmlNodePtr n = pai->children; n != nullptr; n = n->next) {
    if (ConfereNo(n, nome, ns)) return n;
  }
  return nullptr;
}

std::string TextoDe(xmlNodePtr no) {
  if (no == nullptr) return "";
  XmlCharPtr conteudo(xmlNodeGetContent(no));
  return conteudo ? Trim(reinterpret_cast<const char*>(conteudo.get())) : "";
}

bool CodigoDeRecusa(const std::string& codigo, std::string_view ns) {
  const std::string local = ParteLocal(codigo);
  if (ns == kSoap12) return local == "Sender";
  return local == "Client" || local.starts_with("Client.");
}

}  // namespace

bool LerRecusaSoap(std::string_view Corpo, std::string& Texto) {
  if (Corpo.find("Fault") == std::string_view::npos) return false;
  XmlDocPtr doc = LerXml(Corpo);
  if (!doc) return false;
  xmlNodePtr envelope = xmlDocGetRootElement(doc.get());
  for (std::string_view ns : {kSoap11, kSoap12}) {
    if (!ConfereNo(envelope, "Envelope", ns)) continue;
    xmlNodePtr falha = Filho(Filho(envelope, "Body", ns), "Fault", ns);
    if (falha == nullptr) return false;
    const bool v12 = ns == kSoap12;
    const std::string codigo =
        TextoDe(v12 ? Filho(Filho(falha, "Code"), "Value") : Filho(falha, "faultcode"));
    if (!CodigoDeRecusa(codigo, ns)) return false;
    std::string texto =
        TextoDe(v12 ? Filho(Filho(falha, "Reason"), "Text") : Filho(falha, "faultstring"));
    Texto = texto.empty() ? codigo : texto;
    return true;
  }
  return false;
}

}  // namespace vorn
