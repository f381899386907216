#include "platform/xml/xml_bem_formado.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <limits>
#include <memory>

#include "platform/base/text.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn {

namespace {

// The parse on this thread whose first fault is being kept.
thread_local std::string* primeiro_erro = nullptr;

void GuardarPrimeiroErro(void*, xmlErrorPtr erro) {
  std::string* primeiro = primeiro_erro;
  if (erro == nullptr || erro->level < XML_ERR_ERROR) return;
  if (primeiro == nullptr || !primeiro->empty()) return;
  primeiro->assign("linha " + std::to_string(erro->line) + ": " +
                   Trim(erro->message != nullptr ? erro->message : "XML mal formado"));
}

}  // namespace

std::string MotivoXmlMalFormado(std::string_view xml, bool fragmento) {
  if (fragmento) {
    // Under one root of our own; the declaration may only come first.
    std::string_view corpo = xml;
    if (corpo.starts_with("<?xml")) {
      const size_t fim = corpo.find("?>");
      corpo = fim == std::string_view::npos ? std::string_view() : corpo.substr(fim + 2);
    }
    return MotivoXmlMalFormado("<fragmento>" + std::string(corpo) + "</fragmento>", false);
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
  std::string primeiro;
  ctxt->sax->initialized = XML_SAX2_MAGIC;
  ctxt->sax->serror = &GuardarPrimeiroErro;
  primeiro_erro = &primeiro;
  const int opcoes = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING;
  XmlDocPtr doc(xmlCtxtReadMemory(ctxt.get(), xml.data(), static_cast<int>(xml.size()), nullptr,
                                  nullptr, opcoes));
  primeiro_erro = nullptr;
  if (doc != nullptr && ctxt->wellFormed) return std::string();
  return primeiro.empty() ? "XML mal formado" : primeiro;
}

}  // namespace vorn
