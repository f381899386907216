/*
 * Implements DOMDocument, Node and SchemaCache over libxml2. LoadXML parses into a new
 * DocumentState that the document and every Node it hands out share, so nodes stay valid while any
 * holder lives. SetProperty stores the SelectionNamespaces prefixes in that state; they are
 * carried over when another text is loaded, and SelecionarNo registers them for each XPath query.
 * libxml errors become ParseError values (LoadXML, Validate) or EOleException (XPath, schema
 * loading). SchemaCache::Add parses and checks each schema, and Validate picks one by the
 * namespace of the root element.
 */
#include "platform/msxml/msxml.h"

#include <libxml/parser.h>
#include <libxml/schemasInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>
#include <utility>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/msxml/document_state.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn::platform::msxml {

namespace {

constexpr HRESULT kXPathInvalido = static_cast<HRESULT>(0xC00CE50Du);
constexpr HRESULT kSchemaInvalido = static_cast<HRESULT>(0x80004005u);

// libxml messages end with a newline. For example, "Bad name\n" becomes "Bad name".
std::string SemQuebraFinal(const char* msg) {
  std::string s = msg != nullptr ? msg : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

ParseError DoErro(const xmlError* erro) {
  ParseError e;
  if (erro == nullptr) {
    e.errorCode = 1;
    e.line = 1;
    e.linepos = 1;
    e.reason = "unknown error";
    return e;
  }
  e.errorCode = erro->code != 0 ? erro->code : 1;
  // Lines and positions count from 1, also for an empty text.
  e.line = erro->line > 0 ? erro->line : 1;
  // int2 holds the column that libxml reports for parser errors.
  e.linepos = erro->int2 > 0 ? erro->int2 : 1;
  e.reason = SemQuebraFinal(erro->message);
  return e;
}

// The first error a validation reports, as the document's error.
struct PrimeiroErro {
  // Set by the first error; later errors are ignored, so the reported reason is the earliest one.
  bool houve = false;
  ParseError erro;
  static void Guardar(void* data, xmlErrorPtr e) {
    auto* self = static_cast<PrimeiroErro*>(data);
    if (self->houve || e == nullptr) return;
    self->houve = true;
    self->erro = DoErro(e);
  }
};

// Prefix and URI of each xmlns:prefix="uri" (either quote) of the text.
std::vector<std::pair<std::string, std::string>> LerDeclaracoes(const std::string& texto) {
  std::vector<std::pair<std::string, std::string>> lista;
  size_t i = 0;
  auto pular_brancos = [&] {
    while (i < texto.size() &&
           (texto[i] == ' ' || texto[i] == '\t' || texto[i] == '\r' || texto[i] == '\n')) {
      ++i;
    }
  };
  for (pular_brancos(); i < texto.size(); pular_brancos()) {
    if (texto.compare(i, 5, "xmlns") != 0) throw EOleException(E_INVALIDARG);
    i += 5;
    std::string prefixo;
    if (i < texto.size() && texto[i] == ':') {
      // The prefix runs up to the next '=' and is trimmed of blanks. The value is taken exactly as
      // written between the quotes.
      const size_t fim = texto.find('=', i);
      if (fim == std::string::npos) throw EOleException(E_INVALIDARG);
      prefixo = Trim(texto.substr(i + 1, fim - i - 1));
      i = fim;
    }
    pular_brancos();
    if (i >= texto.size() || texto[i] != '=') throw EOleException(E_INVALIDARG);
    ++i;
    pular_brancos();
    if (i >= texto.size() || (texto[i] != '"' && texto[i] != '\''))
      throw EOleException(E_INVALIDARG);
    const char aspa = texto[i];
    const size_t fim = texto.find(aspa, i + 1);
    if (fim == std::string::npos) throw EOleException(E_INVALIDARG);
    // A default namespace has no meaning in XPath 1.0 and is ignored.
    if (!prefixo.empty()) lista.emplace_back(prefixo, texto.substr(i + 1, fim - i - 1));
    i = fim + 1;
  }
  return lista;
}

// Skips a UTF-8 byte-order mark. The declaration only counts at the very start, with no blanks
// before it.
bool TemDeclaracao(const std::string& xml) {
  size_t i = 0;
  if (xml.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  return xml.compare(i, 5, "<?xml") == 0;
}

}  // namespace

// Runs when the last holder of the state, document or node, lets go, so the libxml document
// outlives every Node made from it.
DocumentState::~DocumentState() {
  if (doc != nullptr) xmlFreeDoc(static_cast<xmlDocPtr>(doc));
}

NodePtr SelecionarNo(const std::shared_ptr<DocumentState>& estado, void* contexto,
                     const std::string& xpath) {
  if (!estado || estado->doc == nullptr) throw EOleException(E_FAIL);
  auto* doc = static_cast<xmlDocPtr>(estado->doc);
  XmlXPathContextOwner owned_ctx(xmlXPathNewContext(doc));
  xmlXPathContextPtr ctx = owned_ctx.get();
  if (ctx == nullptr) throw EOleException(E_FAIL);
  // Bad expressions are reported by the exception below, not on stderr.
  ctx->error = [](void*, xmlErrorPtr) {};
  ctx->node =
      contexto != nullptr ? static_cast<xmlNodePtr>(contexto) : reinterpret_cast<xmlNodePtr>(doc);
  // Prefixes are registered again on every call, so later SetProperty calls take effect at once.
  for (const auto& [prefixo, uri] : estado->namespaces) {
    xmlXPathRegisterNs(ctx, reinterpret_cast<const xmlChar*>(prefixo.c_str()),
                       reinterpret_cast<const xmlChar*>(uri.c_str()));
  }
  XmlXPathObjectOwner res(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx));
  // The context can be freed once the result exists, because the result does not refer to it.
  owned_ctx.reset();
  if (!res) {
    throw EOleException(kXPathInvalido, "Expression does not return a DOM node.\r\n" + xpath);
  }
  NodePtr no;
  // An empty node set returns null. A result that is not a node set, such as one from count(),
  // raises even though it evaluated.
  if (res->type == XPATH_NODESET && res->nodesetval != nullptr && res->nodesetval->nodeNr > 0) {
    no = std::make_shared<Node>(estado, res->nodesetval->nodeTab[0]);
  }
  if (res->type != XPATH_NODESET)
    throw EOleException(kXPathInvalido, "Expression does not return a DOM node.\r\n" + xpath);
  return no;
}

std::shared_ptr<DOMDocument> DOMDocument::Create() {
  InicializarLibXml();
  return std::shared_ptr<DOMDocument>(new DOMDocument());
}

bool DOMDocument::LoadXML(const std::string& xml) {
  // The old error and state are dropped before parsing, so a failed load leaves no document (Xml
  // is empty, DocumentElement is null) and keeps only the selection namespaces. Nodes handed out
  // earlier keep the old document alive.
  parse_error_ = ParseError();
  auto estado = std::make_shared<DocumentState>();
  if (state_) estado->namespaces = state_->namespaces;
  state_.reset();
  // Reset so that the error read below belongs to this parse.
  xmlResetLastError();
  XmlDocPtr doc = LerXml(xml);
  if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
    parse_error_ = DoErro(xmlGetLastError());
    // Text that parses to a document without a root element leaves no libxml error, so the generic
    // reason is replaced.
    if (doc && parse_error_.reason == "unknown error")
      parse_error_.reason = "XML document must have a top level element.";
    return false;
  }
  estado->doc = doc.release();
  estado->com_declaracao = TemDeclaracao(xml);
  state_ = std::move(estado);
  return true;
}

std::string DOMDocument::Xml() const {
  if (!state_ || state_->doc == nullptr) return std::string();
  // Trailing line breaks are stripped; for example, "<a/>\n" becomes "<a/>".
  std::string xml = SalvarXml(static_cast<xmlDocPtr>(state_->doc), state_->com_declaracao);
  while (!xml.empty() && (xml.back() == '\n' || xml.back() == '\r')) xml.pop_back();
  return xml;
}

void DOMDocument::RemoveLineBreaks() {
  if (state_ && state_->doc != nullptr) {
    RetirarQuebrasDeLinhaDoConteudo(static_cast<xmlDocPtr>(state_->doc));
  }
}

void DOMDocument::SetProperty(const std::string& name, const std::string& value) {
  if (!SameText(name, "SelectionNamespaces")) throw EOleException(E_INVALIDARG);
  // Parsed first, so invalid text raises and leaves the current namespaces untouched.
  auto lista = LerDeclaracoes(value);
  // A state without a document holds the namespaces until LoadXML copies them into its new state.
  if (!state_) state_ = std::make_shared<DocumentState>();
  state_->namespaces = std::move(lista);
}

NodePtr DOMDocument::SelectSingleNode(const std::string& xpath) const {
  return SelecionarNo(state_, nullptr, xpath);
}

NodePtr DOMDocument::DocumentElement() const {
  if (!state_ || state_->doc == nullptr) return nullptr;
  xmlNodePtr raiz = xmlDocGetRootElement(static_cast<xmlDocPtr>(state_->doc));
  return raiz != nullptr ? std::make_shared<Node>(state_, raiz) : nullptr;
}

NodePtr Node::SelectSingleNode(const std::string& xpath) const {
  return SelecionarNo(doc_, node_, xpath);
}

std::string Node::Text() const {
  // The concatenated text of the node and all its descendants; empty when libxml returns null.
  XmlCharPtr c(xmlNodeGetContent(static_cast<xmlNodePtr>(node_)));
  return c ? reinterpret_cast<const char*>(c.get()) : "";
}

std::string Node::Xml() const { return SalvarNo(static_cast<xmlNodePtr>(node_)); }

// --- schemas -----------------------------------------------------------------

struct SchemaCache::Entry {
  std::string namespace_uri;
  XmlSchemaOwner schema;
};

std::shared_ptr<SchemaCache> SchemaCache::Create() {
  InicializarLibXml();
  return std::shared_ptr<SchemaCache>(new SchemaCache());
}

SchemaCache::~SchemaCache() = default;

void SchemaCache::Add(const std::string& namespace_uri, const std::string& schema_file) {
  // Read through the walk; named as its base, so that its local includes
  // load (those the library opens itself, by path).
  Bytes bytes;
  try {
    // The file is read here, so read errors become kSchemaInvalido. Its path is passed as the base
    // URL so that relative includes and imports resolve next to it.
    bytes = ReadFileBytes(schema_file);
  } catch (const EFileError&) {
    throw EOleException(kSchemaInvalido, "Unable to read the schema " + schema_file);
  }
  xmlResetLastError();
  // xmlReadMemory takes an int length, so larger files are treated as a failed parse.
  XmlDocPtr schema_doc(
      bytes.size() > static_cast<size_t>(INT_MAX)
          ? nullptr
          : xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), schema_file.c_str(),
                          nullptr, XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!schema_doc) {
    // What the library found, as its schema parser would say it.
    const xmlError* e = xmlGetLastError();
    throw EOleException(kSchemaInvalido, e != nullptr ? DoErro(e).reason
                                                      : "Unable to read the schema " + schema_file);
  }
  XmlSchemaParserCtxtOwner parser(xmlSchemaNewDocParserCtxt(schema_doc.get()));
  if (!parser) throw EOleException(kSchemaInvalido);
  PrimeiroErro erro;
  // The first error the schema parser reports becomes the exception text.
  xmlSchemaSetParserStructuredErrors(parser.get(), PrimeiroErro::Guardar, &erro);
  auto entrada = std::make_unique<Entry>();
  entrada->namespace_uri = namespace_uri;
  entrada->schema.reset(xmlSchemaParse(parser.get()));
  parser.reset();
  if (!entrada->schema) {
    throw EOleException(kSchemaInvalido,
                        erro.houve ? erro.erro.reason : "Unable to read the schema " + schema_file);
  }
  // Compared exactly. A schema without a targetNamespace matches only the empty namespace.
  const auto* alvo = entrada->schema->targetNamespace;
  const std::string alvo_texto = alvo != nullptr ? reinterpret_cast<const char*>(alvo) : "";
  if (alvo_texto != namespace_uri) {
    throw EOleException(kSchemaInvalido, "The namespace '" + namespace_uri +
                                             "' does not match the targetNamespace '" + alvo_texto +
                                             "' of the schema " + schema_file);
  }
  // Entries are appended, never replaced. Validate keeps scanning, so the last schema added for a
  // namespace wins.
  entries_.push_back(std::move(entrada));
}

ParseError DOMDocument::Validate() const {
  if (!state_ || state_->doc == nullptr) throw EOleException(E_FAIL);
  auto* doc = static_cast<xmlDocPtr>(state_->doc);
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  // A root element without a namespace looks up the schema added for "".
  const std::string ns = raiz != nullptr && raiz->ns != nullptr && raiz->ns->href != nullptr
                             ? reinterpret_cast<const char*>(raiz->ns->href)
                             : "";
  SchemaCache::Entry* entrada = nullptr;
  if (schemas_) {
    for (const auto& e : schemas_->entries_) {
      if (e->namespace_uri == ns) entrada = e.get();
    }
  }
  // A missing schema is reported as a result with errorCode 1, not as an exception.
  if (entrada == nullptr) {
    ParseError e;
    e.errorCode = 1;
    e.reason = "No schema for the namespace '" + ns + "' of the document element.";
    return e;
  }
  XmlSchemaValidCtxtOwner validacao(xmlSchemaNewValidCtxt(entrada->schema.get()));
  if (!validacao) throw EOleException(E_FAIL);
  PrimeiroErro erro;
  xmlSchemaSetValidStructuredErrors(validacao.get(), PrimeiroErro::Guardar, &erro);
  int ret;
  {
    BloqueioDeEntidadesExternas bloqueio;
    ret = xmlSchemaValidateDoc(validacao.get(), doc);
  }
  validacao.reset();
  // 0 means valid and gives the default ParseError, whose code is 0. Otherwise the first reported
  // error is returned, or, failing that, the validator's own return code with a generic reason.
  if (ret == 0) return ParseError();
  if (erro.houve) return erro.erro;
  ParseError e;
  e.errorCode = ret;
  e.reason = "The document is not valid.";
  return e;
}

}  // namespace vorn::platform::msxml
