/*
 * Reads an HTTP answer as a SOAP 1.1 or 1.2 envelope and takes out its Fault, deciding whether the
 * fault code puts the blame on the request. LerFalhaSoap does all the reading; LerRecusaSoap and
 * TextoDaFalhaSoap differ only in what they hand back from its result. The envelope's namespace
 * picks the version and is then required of Body and Fault. The code and text children are matched
 * in any namespace.
 */
#include "framework/security/recusa_soap.h"

#include <libxml/tree.h>

#include <optional>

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

// The code is a qualified name: "x:Client" is the envelope's Client only
// where `x` stands for the envelope's namespace at the code's element.
bool CodigoDeRecusa(xmlDocPtr doc, xmlNodePtr no, const std::string& codigo, std::string_view ns) {
  // A code without a colon skips the prefix check and is judged by its local name alone. With a
  // prefix, "soap:Client" passes only when `soap` resolves at `no` to exactly `ns`; "x:Client"
  // with `x` bound elsewhere, or not bound at all, gives false.
  const size_t dois_pontos = codigo.find(':');
  if (dois_pontos != std::string::npos) {
    const std::string prefixo = codigo.substr(0, dois_pontos);
    const xmlNsPtr ligado = xmlSearchNs(doc, no, reinterpret_cast<const xmlChar*>(prefixo.c_str()));
    if (ligado == nullptr || ligado->href == nullptr ||
        reinterpret_cast<const char*>(ligado->href) != ns)
      return false;
  }
  const std::string local = ParteLocal(codigo);
  // SOAP 1.2 accepts only "Sender". SOAP 1.1 accepts "Client" and dotted subcodes such as
  // "Client.Authentication", but not "ClientX".
  if (ns == kSoap12) return local == "Sender";
  return local == "Client" || local.starts_with("Client.");
}

// A SOAP Fault read from an answer.
struct FalhaSoap {
  bool recusa = false;
  std::string texto;
};

std::optional<FalhaSoap> LerFalhaSoap(std::string_view Corpo) {
  // A cheap text check spares the parse for bodies that cannot hold a Fault element.
  if (Corpo.find("Fault") == std::string_view::npos) return std::nullopt;
  XmlDocPtr doc = LerXml(Corpo);
  if (!doc) return std::nullopt;
  xmlNodePtr envelope = xmlDocGetRootElement(doc.get());
  // The first namespace that the root Envelope matches fixes the version. A matching envelope
  // without Body/Fault ends the search with nullopt.
  for (std::string_view ns : {kSoap11, kSoap12}) {
    if (!ConfereNo(envelope, "Envelope", ns)) continue;
    xmlNodePtr falha = Filho(Filho(envelope, "Body", ns), "Fault", ns);
    if (falha == nullptr) return std::nullopt;
    const bool v12 = ns == kSoap12;
    xmlNodePtr no_codigo = v12 ? Filho(Filho(falha, "Code"), "Value") : Filho(falha, "faultcode");
    const std::string codigo = TextoDe(no_codigo);
    FalhaSoap f;
    f.recusa = CodigoDeRecusa(doc.get(), no_codigo, codigo, ns);
    f.texto = TextoDe(v12 ? Filho(Filho(falha, "Reason"), "Text") : Filho(falha, "faultstring"));
    // A fault with no text reports its code instead; when both are missing the text stays empty.
    if (f.texto.empty()) f.texto = codigo;
    return f;
  }
  return std::nullopt;
}

}  // namespace

bool LerRecusaSoap(std::string_view Corpo, std::string& Texto) {
  const std::optional<FalhaSoap> f = LerFalhaSoap(Corpo);
  if (!f || !f->recusa) return false;
  Texto = f->texto;
  return true;
}

std::string TextoDaFalhaSoap(std::string_view Corpo, std::string& Recusa) {
  const std::optional<FalhaSoap> f = LerFalhaSoap(Corpo);
  if (!f) return {};
  // `Recusa` is written only for a refusing fault; otherwise it keeps whatever the caller had in
  // it.
  if (f->recusa) Recusa = f->texto;
  return f->texto;
}

}  // namespace vorn
