#include "framework/security/libxml2_nodes.h"

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>

#include "framework/vorn_dfe_exception.h"
#include "platform/base/text.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn {

namespace {

bool Igual(const xmlChar* a, std::string_view b) {
  return a != nullptr && std::string_view(reinterpret_cast<const char*>(a)) == b;
}

// Sets the mark of every node of a subtree (or of the siblings from `primeiro`
// on and their subtrees, when `so_o_no` is false) to `marca`, without
// recursion: documents from outside may nest deeply.
void Marcar(xmlNodePtr primeiro, bool so_o_no, void* marca) {
  if (primeiro == nullptr) return;
  xmlNodePtr fim = so_o_no ? primeiro : primeiro->parent;
  xmlNodePtr n = primeiro;
  while (n != nullptr) {
    n->_private = marca;
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    if (so_o_no && n == primeiro) return;
    while (n != nullptr && n->next == nullptr) {
      n = n->parent;
      if (n == fim || (so_o_no && n == primeiro)) return;
    }
    if (n != nullptr) n = n->next;
  }
}

// The node set "the subtree of the apex without the excluded subtree",
// marked on the nodes themselves (their unused `_private`) for the time of
// one canonicalisation, so that asking whether a node is in the set costs
// the same whatever its depth. Attributes and namespace nodes go with their
// element.
class ConjuntoDeNos {
 public:
  ConjuntoDeNos(xmlDocPtr doc, xmlNodePtr apice, xmlNodePtr excluido)
      : doc_(doc), apice_(apice), excluido_(excluido) {
    Aplicar(this);
  }
  ~ConjuntoDeNos() { Aplicar(nullptr); }
  ConjuntoDeNos(const ConjuntoDeNos&) = delete;
  ConjuntoDeNos& operator=(const ConjuntoDeNos&) = delete;

  static int Contem(void* user_data, xmlNodePtr node, xmlNodePtr parent) {
    const xmlNode* n = node;
    if (n == nullptr || n->type == XML_NAMESPACE_DECL || n->type == XML_ATTRIBUTE_NODE) n = parent;
    return n != nullptr && n->_private == user_data ? 1 : 0;
  }

 private:
  void Aplicar(void* marca) {
    if (apice_ != nullptr)
      Marcar(apice_, true, marca);
    else
      Marcar(doc_->children, false, marca);
    if (excluido_ != nullptr) Marcar(excluido_, true, nullptr);
  }

  xmlDocPtr doc_;
  xmlNodePtr apice_;     // null: the whole document
  xmlNodePtr excluido_;  // null: nothing left out
};

}  // namespace

bool ConfereNo(xmlNodePtr node, std::string_view nome, std::string_view namespace_uri) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
  if (!Igual(node->name, nome)) return false;
  if (namespace_uri.empty()) return true;
  return node->ns != nullptr && Igual(node->ns->href, namespace_uri);
}

xmlNodePtr BuscarNo(xmlNodePtr node, std::string_view nome, std::string_view namespace_uri) {
  if (node == nullptr || Trim(nome).empty() || ConfereNo(node, nome, namespace_uri)) return node;
  // Depth-first without recursion: documents from outside may nest deeply.
  xmlNodePtr atual = node->children;
  while (atual != nullptr) {
    if (ConfereNo(atual, nome, namespace_uri)) return atual;
    if (atual->type == XML_ELEMENT_NODE && atual->children != nullptr) {
      atual = atual->children;
      continue;
    }
    while (atual != nullptr && atual->next == nullptr) {
      atual = atual->parent;
      if (atual == node) return nullptr;
    }
    if (atual != nullptr) atual = atual->next;
  }
  return nullptr;
}

std::string ParteLocal(std::string_view nome) {
  const size_t p = nome.find(':');
  return std::string(p == std::string_view::npos ? nome : nome.substr(p + 1));
}

xmlNodePtr InserirFragmentoXml(xmlDocPtr doc, std::string_view fragmento,
                               std::string_view elemento) {
  std::string envelope = "<a>";
  envelope.append(fragmento);
  envelope.append("</a>");
  XmlDocPtr fragmento_doc = LerXml(envelope);
  xmlNodePtr envoltorio = fragmento_doc ? xmlDocGetRootElement(fragmento_doc.get()) : nullptr;
  if (envoltorio == nullptr) throw EVornDFeException("Erro: Falha ao interpretar o fragmento XML");

  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  xmlNodePtr alvo = raiz;
  const std::string local = ParteLocal(elemento);
  if (!local.empty()) alvo = BuscarNo(raiz, local, "");
  if (alvo == nullptr) throw EVornDFeException("Nenhum elemento encontrado");

  // The copy has no parent; it goes once its children are taken out.
  XmlNodeOwner copia(xmlDocCopyNode(envoltorio, doc, 1));
  if (!copia) throw EVornDFeException("Erro ao selecionar os elementos do XML.");
  xmlNodePtr filhos = copia->children;
  copia->children = nullptr;
  copia->last = nullptr;
  xmlNodePtr ultimo = nullptr;
  for (xmlNodePtr n = filhos; n != nullptr; n = n->next) {
    n->parent = nullptr;
    ultimo = n;
  }
  if (filhos != nullptr) xmlAddChildList(alvo, filhos);
  return ultimo;
}

std::string CanonicalizarNo(xmlDocPtr doc, xmlNodePtr node, xmlNodePtr excluido) {
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (node != nullptr && raiz == nullptr)
    throw EVornDFeException("Erro: Falha ao localizar o nó Raiz");
  xmlOutputBufferPtr saida = xmlAllocOutputBuffer(nullptr);
  if (saida == nullptr) throw EVornDFeException("Erro ao aplicar transformação C14N");
  xmlNodePtr apice = node == raiz ? nullptr : node;
  int ret;
  if (apice == nullptr && excluido == nullptr) {
    ret = xmlC14NExecute(doc, nullptr, nullptr, XML_C14N_1_0, nullptr, 0, saida);
  } else {
    ConjuntoDeNos conjunto(doc, apice, excluido);
    ret = xmlC14NExecute(doc, ConjuntoDeNos::Contem, &conjunto, XML_C14N_1_0, nullptr, 0, saida);
  }
  std::string resultado;
  if (ret >= 0) {
    const xmlChar* p = xmlOutputBufferGetContent(saida);
    const size_t n = xmlOutputBufferGetSize(saida);
    if (p != nullptr && n > 0) resultado.assign(reinterpret_cast<const char*>(p), n);
  }
  xmlOutputBufferClose(saida);
  if (resultado.empty()) throw EVornDFeException("Erro ao aplicar transformação C14N");
  return resultado;
}

std::string CanonicalizarElemento(xmlDocPtr doc, std::string_view nome) {
  const std::string local = ParteLocal(nome);
  if (local.empty()) return CanonicalizarNo(doc, nullptr);
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (raiz == nullptr) throw EVornDFeException("Erro: Falha ao localizar o nó Raiz");
  xmlNodePtr node = BuscarNo(raiz, local, "");
  if (node == nullptr) throw EVornDFeException("Erro: Falha ao localizar o nó de Assinatura");
  return CanonicalizarNo(doc, node);
}

}  // namespace vorn
