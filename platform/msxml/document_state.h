#ifndef VORN_PLATFORM_MSXML_DOCUMENT_STATE_H_
#define VORN_PLATFORM_MSXML_DOCUMENT_STATE_H_

// Inside the XML objects: the parsed document that a DOM object and its
// nodes share.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/msxml/msxml.h"

namespace vorn::platform::msxml {

struct DocumentState {
  ~DocumentState();
  void* doc = nullptr;  // xmlDocPtr, owned
  bool com_declaracao = false;
  std::vector<std::pair<std::string, std::string>> namespaces;  // prefix, URI
};

// The first node `xpath` selects from `contexto` (the document when null).
NodePtr SelecionarNo(const std::shared_ptr<DocumentState>& estado, void* contexto,
                     const std::string& xpath);

}  // namespace vorn::platform::msxml

#endif  // VORN_PLATFORM_MSXML_DOCUMENT_STATE_H_
