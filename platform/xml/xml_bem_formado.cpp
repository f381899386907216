#include "platform/xml/xml_bem_formado.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/base/text.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn {

namespace {

// The parse on this thread whose first fault is being kept, and which
// faults count.
struct Leitura {
  std::string primeiro;
  bool namespaces;
  bool so_namespaces = false;
};
thread_local Leitura* leitura_atual = nullptr;

void GuardarPrimeiroErro(void*, xmlErrorPtr erro) {
  Leitura* leitura = leitura_atual;
  if (erro == nullptr || erro->level < XML_ERR_ERROR) return;
  if (leitura == nullptr || !leitura->primeiro.empty()) return;
  if (erro->domain == XML_FROM_NAMESPACE ? !leitura->namespaces : leitura->so_namespaces) return;
  leitura->primeiro = "linha " + std::to_string(erro->line) + ": " +
                      Trim(erro->message != nullptr ? erro->message : "XML mal formado");
}

// Under one root of our own, which declares nothing; the declaration may
// only come first.
std::string ComoFragmento(std::string_view xml) {
  if (xml.starts_with("<?xml")) {
    const size_t fim = xml.find("?>");
    xml = fim == std::string_view::npos ? std::string_view() : xml.substr(fim + 2);
  }
  return "<fragmento>" + std::string(xml) + "</fragmento>";
}

// Only whether the text is well-formed is asked: its text is not kept, and
// it is read in pieces, so a large answer costs no copy of itself.
void SemTexto(void*, const xmlChar*, int) {}

struct Trecho {
  std::string_view resto;
};

int LerTrecho(void* contexto, char* buffer, int tamanho) {
  auto* trecho = static_cast<Trecho*>(contexto);
  const size_t n = std::min(trecho->resto.size(), static_cast<size_t>(tamanho));
  std::memcpy(buffer, trecho->resto.data(), n);
  trecho->resto.remove_prefix(n);
  return static_cast<int>(n);
}

// The first fault of `xml` that `leitura` counts, whether the text is
// taken as it is.
std::string Ler(std::string_view xml, Leitura& leitura, bool& aceito) {
  aceito = false;
  InicializarLibXml();
  if (xml.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return "texto grande demais para ser lido";
  BloqueioDeEntidadesExternas bloqueio;
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(),
                                                                    &xmlFreeParserCtxt);
  if (!ctxt || ctxt->sax == nullptr) return "sem memória para ler o XML";
  // The parser goes on after the first fault and reports its consequences
  // last; the first says why.
  ctxt->sax->initialized = XML_SAX2_MAGIC;
  ctxt->sax->serror = &GuardarPrimeiroErro;
  ctxt->sax->characters = &SemTexto;
  ctxt->sax->ignorableWhitespace = &SemTexto;
  ctxt->sax->cdataBlock = &SemTexto;
  leitura_atual = &leitura;
  const int opcoes = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING;
  Trecho trecho{xml};
  XmlDocPtr doc(xmlCtxtReadIO(ctxt.get(), &LerTrecho, nullptr, &trecho, nullptr, nullptr, opcoes));
  leitura_atual = nullptr;
  aceito = doc != nullptr && ctxt->wellFormed && (ctxt->nsWellFormed || !leitura.namespaces);
  return leitura.primeiro;
}

}  // namespace

std::string MotivoXmlMalFormado(std::string_view xml, bool fragmento, bool namespaces) {
  if (fragmento) return MotivoXmlMalFormado(ComoFragmento(xml), false, namespaces);
  Leitura leitura{{}, namespaces};
  bool aceito = false;
  const std::string motivo = Ler(xml, leitura, aceito);
  if (aceito) return std::string();
  return motivo.empty() ? "XML mal formado" : motivo;
}

std::string MotivoNameSpaces(std::string_view xml) {
  Leitura leitura{{}, true, true};
  bool aceito = false;
  return Ler(ComoFragmento(xml), leitura, aceito);
}

}  // namespace vorn
