#include "platform/xml/xml_bem_formado.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <limits>
#include <memory>

#include "platform/base/text.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn {

namespace {

// The parse on this thread whose first fault is being kept, and whether
// faults of namespaces count.
struct Leitura {
  std::string primeiro;
  bool namespaces;
};
thread_local Leitura* leitura_atual = nullptr;

void GuardarPrimeiroErro(void*, xmlErrorPtr erro) {
  Leitura* leitura = leitura_atual;
  if (erro == nullptr || erro->level < XML_ERR_ERROR) return;
  if (leitura == nullptr || !leitura->primeiro.empty()) return;
  if (erro->domain == XML_FROM_NAMESPACE && !leitura->namespaces) return;
  leitura->primeiro = "linha " + std::to_string(erro->line) + ": " +
                      Trim(erro->message != nullptr ? erro->message : "XML mal formado");
}

}  // namespace

std::string MotivoXmlMalFormado(std::string_view xml, bool fragmento, bool namespaces) {
  if (fragmento) {
    // Under one root of our own, which declares nothing; the declaration
    // may only come first.
    std::string_view corpo = xml;
    if (corpo.starts_with("<?xml")) {
      const size_t fim = corpo.find("?>");
      corpo = fim == std::string_view::npos ? std::string_view() : corpo.substr(fim + 2);
    }
    return MotivoXmlMalFormado("<fragmento>" + std::string(corpo) + "</fragmento>", false,
                               namespaces);
  }
  InicializarLibXml();
  if (xml.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return "texto grande demais para ser lido";
  BloqueioDeEntidadesExternas bloqueio;
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(),
                                                                    &xmlFreeParserCtxt);
  if (!ctxt || ctxt->sax == nullptr) return "sem memória para ler o XML";
  // The parser goes on after the first fault and reports its consequences
  // last; the first says why.
  Leitura leitura{{}, namespaces};
  ctxt->sax->initialized = XML_SAX2_MAGIC;
  ctxt->sax->serror = &GuardarPrimeiroErro;
  leitura_atual = &leitura;
  const int opcoes = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING;
  XmlDocPtr doc(xmlCtxtReadMemory(ctxt.get(), xml.data(), static_cast<int>(xml.size()), nullptr,
                                  nullptr, opcoes));
  leitura_atual = nullptr;
  if (doc != nullptr && ctxt->wellFormed && (ctxt->nsWellFormed || !namespaces))
    return std::string();
  return leitura.primeiro.empty() ? "XML mal formado" : leitura.primeiro;
}

}  // namespace vorn
