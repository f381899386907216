#ifndef VORN_PLATFORM_XML_LIBXML2_RUNTIME_H_
#define VORN_PLATFORM_XML_LIBXML2_RUNTIME_H_

// libxml2 as the signers use it: one-time start-up, safe parsing of texts
// that may come from outside, serialisation and owning handles.

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/xml/libxml2_handles.h"

namespace vorn {

// Starts libxml2 once per process and installs the entity loader that keeps
// documents from reading files or the network. Shut down at program end.
void InicializarLibXml();
void FinalizarLibXml();

// Parses a document without network access, without loading a DTD and
// without ever reading an external entity (internal entities are
// substituted). Null when the text is not well formed.
XmlDocPtr LerXml(std::string_view xml);

// While one of these lives on a thread, libxml2 refuses every external
// entity and DTD it would load on that thread. LerXml holds one; so do the
// validation and verification steps, where a document from outside is read.
class BloqueioDeEntidadesExternas {
 public:
  BloqueioDeEntidadesExternas();
  ~BloqueioDeEntidadesExternas();
  BloqueioDeEntidadesExternas(const BloqueioDeEntidadesExternas&) = delete;
  BloqueioDeEntidadesExternas& operator=(const BloqueioDeEntidadesExternas&) = delete;

 private:
  bool anterior_;
};

// Registers the attribute `atributo` (no namespace) of every element whose
// local name is `elemento` as an XML ID, so that "#value" references resolve
// without a DTD.
void DeclararAtributoId(xmlDocPtr doc, std::string_view elemento, std::string_view atributo);

// Removes CR and LF from every text, CDATA, comment and processing
// instruction and from every attribute value of the document, so that a
// line break written as a character reference does not survive either.
void RetirarQuebrasDeLinhaDoConteudo(xmlDocPtr doc);

// The whole document in UTF-8, empty elements written with start and end
// tag. With `com_declaracao` it starts with libxml2's UTF-8 declaration.
std::string SalvarXml(xmlDocPtr doc, bool com_declaracao);

// One node serialised on its own, unformatted.
std::string SalvarNo(xmlNodePtr node);

}  // namespace vorn

#endif  // VORN_PLATFORM_XML_LIBXML2_RUNTIME_H_
