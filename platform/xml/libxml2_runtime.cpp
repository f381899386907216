/*
 * Sets up libxml2 for the process and wraps parsing, ID declaration, line-break removal and
 * serialisation. InicializarLibXml installs CarregadorSeguro as the external entity loader, keeps
 * the previous loader for FinalizarLibXml to restore, and registers the exit shutdown once. The
 * thread-local flag entidades_bloqueadas, raised by BloqueioDeEntidadesExternas for its lifetime,
 * makes the loader refuse every load on that thread. LerXml parses inside such a block.
 */
#include "platform/xml/libxml2_runtime.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/valid.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <cstdlib>
#include <limits>

namespace vorn {

namespace {

bool libxml_inicializada = false;
bool finalizacao_registrada = false;
xmlExternalEntityLoader carregador_anterior = nullptr;
// Per thread, so a block on one thread does not stop loading on another.
thread_local bool entidades_bloqueadas = false;

// Every DTD, external entity and schema include libxml2 loads passes here.
// Network access is always refused; files only while no document from
// outside is being read on this thread.
xmlParserInputPtr CarregadorSeguro(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if (entidades_bloqueadas) {
    return nullptr;
  }
  // When not blocked, loads go to libxml2's no-network loader, not to carregador_anterior.
  return xmlNoNetExternalEntityLoader(url, id, ctxt);
}

void FinalizarNaSaida() { FinalizarLibXml(); }

bool EhQuebra(xmlChar c) { return c == '\r' || c == '\n'; }

void RetirarQuebras(xmlNodePtr node) {
  const xmlChar* conteudo = node->content;
  if (conteudo == nullptr) return;
  // A first pass looks for CR or LF, so a node with neither is left untouched. For example,
  // "a\r\nb" becomes "ab".
  bool tem = false;
  for (const xmlChar* p = conteudo; *p != 0; ++p) {
    if (EhQuebra(*p)) {
      tem = true;
      break;
    }
  }
  if (!tem) return;
  std::string limpo;
  for (const xmlChar* p = conteudo; *p != 0; ++p) {
    if (!EhQuebra(*p)) limpo.push_back(static_cast<char>(*p));
  }
  xmlNodeSetContent(node, reinterpret_cast<const xmlChar*>(limpo.c_str()));
}

void RetirarQuebrasDaArvore(xmlNodePtr node) {
  for (xmlNodePtr n = node; n != nullptr; n = n->next) {
    switch (n->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        RetirarQuebras(n);
        break;
      case XML_ELEMENT_NODE:
        // Attribute values live in text nodes under each attribute, so the same recursion cleans
        // them.
        for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
          RetirarQuebrasDaArvore(a->children);
        }
        RetirarQuebrasDaArvore(n->children);
        break;
      default:
        break;
    }
  }
}

void DeclararIds(xmlDocPtr doc, xmlNodePtr node, const std::string& elemento,
                 const std::string& atributo) {
  for (xmlNodePtr n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (n->name != nullptr && elemento == reinterpret_cast<const char*>(n->name)) {
      xmlAttrPtr attr =
          xmlHasNsProp(n, reinterpret_cast<const xmlChar*>(atributo.c_str()), nullptr);
      // An attribute already typed as ID is skipped. The value is read with entity references
      // substituted.
      if (attr != nullptr && attr->atype != XML_ATTRIBUTE_ID) {
        XmlCharPtr valor(xmlNodeListGetString(doc, attr->children, 1));
        if (valor) {
          // A value already taken by another ID stays with its first owner.
          if (xmlGetID(doc, valor.get()) == nullptr) xmlAddID(nullptr, doc, valor.get(), attr);
        }
      }
    }
    // The recursion enters the children of every element, matching or not, so nested elements are
    // found too.
    DeclararIds(doc, n->children, elemento, atributo);
  }
}

std::string ConteudoDoBuffer(xmlBufferPtr buf) {
  const xmlChar* p = xmlBufferContent(buf);
  int n = xmlBufferLength(buf);
  if (p == nullptr || n <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

}  // namespace

void InicializarLibXml() {
  if (libxml_inicializada) return;
  xmlInitParser();
  carregador_anterior = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(CarregadorSeguro);
  libxml_inicializada = true;
  // This flag survives FinalizarLibXml, so a later re-initialisation does not register a second
  // exit handler.
  if (!finalizacao_registrada) {
    finalizacao_registrada = true;
    std::atexit(FinalizarNaSaida);
  }
}

void FinalizarLibXml() {
  if (!libxml_inicializada) return;
  xmlSetExternalEntityLoader(carregador_anterior);
  xmlCleanupParser();
  libxml_inicializada = false;
}

// The previous state is kept, so nested blocks restore it in reverse order and only the outermost
// destructor unblocks the thread.
BloqueioDeEntidadesExternas::BloqueioDeEntidadesExternas() : anterior_(entidades_bloqueadas) {
  entidades_bloqueadas = true;
}

BloqueioDeEntidadesExternas::~BloqueioDeEntidadesExternas() { entidades_bloqueadas = anterior_; }

XmlDocPtr LerXml(std::string_view xml) {
  InicializarLibXml();
  // xmlReadMemory takes an int length, so a larger text returns null instead of passing a
  // truncated size.
  if (xml.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
  // The block lives until the parse returns, covering every load the parser attempts.
  BloqueioDeEntidadesExternas bloqueio;
  // No XML_PARSE_DTDLOAD, DTDATTR or DTDVALID: the Id attribute is declared
  // in code (DeclararAtributoId), never through a DTD.
  const int opcoes = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  return XmlDocPtr(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, opcoes));
}

void DeclararAtributoId(xmlDocPtr doc, std::string_view elemento, std::string_view atributo) {
  if (doc == nullptr || elemento.empty() || atributo.empty()) return;
  DeclararIds(doc, doc->children, std::string(elemento), std::string(atributo));
}

void RetirarQuebrasDeLinhaDoConteudo(xmlDocPtr doc) {
  if (doc == nullptr) return;
  RetirarQuebrasDaArvore(doc->children);
}

std::string SalvarXml(xmlDocPtr doc, bool com_declaracao) {
  if (doc == nullptr) return std::string();
  XmlBufferOwner owned(xmlBufferCreate());
  xmlBufferPtr buf = owned.get();
  if (buf == nullptr) return std::string();
  // XML_SAVE_NO_EMPTY writes <a></a> instead of <a/>.
  int opcoes = XML_SAVE_NO_EMPTY;
  if (!com_declaracao) opcoes |= XML_SAVE_NO_DECL;
  std::string resultado;
  xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf, "UTF-8", opcoes);
  if (ctxt != nullptr) {
    const bool ok = xmlSaveDoc(ctxt, doc) >= 0;
    // xmlSaveClose flushes the save context into buf, so the buffer is read only after it.
    xmlSaveClose(ctxt);
    if (ok) resultado = ConteudoDoBuffer(buf);
  }
  return resultado;
}

std::string SalvarNo(xmlNodePtr node) {
  if (node == nullptr) return std::string();
  XmlBufferOwner owned(xmlBufferCreate());
  xmlBufferPtr buf = owned.get();
  if (buf == nullptr) return std::string();
  std::string resultado;
  xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_EMPTY | XML_SAVE_NO_DECL);
  if (ctxt != nullptr) {
    const bool ok = xmlSaveTree(ctxt, node) >= 0;
    xmlSaveClose(ctxt);
    if (ok) resultado = ConteudoDoBuffer(buf);
  }
  return resultado;
}

}  // namespace vorn
