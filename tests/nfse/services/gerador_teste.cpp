/*
 * Implements the body-test helpers. PreencherPadrao fills the request data, libxml2 backs the
 * well-formedness and element-text checks, VerificarCorpos runs a table against a generator
 * method, and DiferencaDoConjunto compares a set over all providers. Text to inspect is first
 * wrapped by Envolver in a root declaring the listed prefixes, then parsed by Ler and searched or
 * freed. Each path that obtains a document frees it before returning.
 */
#include "gerador_teste.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "nfse/model/pnfs_enumerados.h"

namespace vorn::teste {
namespace {

// Prefix p is bound to urn:p, so Envolver("<a:x/>", {"a"}) yields <raiz
// xmlns:a="urn:a"><a:x/></raiz>. Only the binding matters for the namespace check, not the URN
// itself.
std::string Envolver(std::string_view corpo, const std::vector<std::string>& prefixos) {
  std::string xml = "<raiz";
  for (const std::string& p : prefixos) xml += " xmlns:" + p + "=\"urn:" + p + "\"";
  return xml + ">" + std::string(corpo) + "</raiz>";
}

// Parses with namespaces checked; null with `erro` set when not well-formed.
xmlDocPtr Ler(const std::string& xml, std::string& erro) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    erro = "sem contexto do libxml2";
    return nullptr;
  }
  // Network access is off and libxml2's own printing of errors is silenced; the complaint is read
  // from the context instead.
  xmlDocPtr doc =
      xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), "corpo.xml", "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // A document can come back even after recoverable errors, so both well-formedness flags are
  // checked too, and such a document is freed and discarded.
  if (doc == nullptr || !ctxt->wellFormed || !ctxt->nsWellFormed) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    erro = e != nullptr && e->message != nullptr ? e->message : "mal formado";
    if (doc != nullptr) xmlFreeDoc(doc);
    doc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  return doc;
}

// Depth-first, in document order, over the node, its descendants and its following siblings. It
// compares the local name only, so a prefixed element matches the bare tag.
xmlNodePtr Procurar(xmlNodePtr no, const std::string& tag) {
  for (; no != nullptr; no = no->next) {
    if (no->type == XML_ELEMENT_NODE && tag == reinterpret_cast<const char*>(no->name)) return no;
    if (xmlNodePtr achado = Procurar(no->children, tag)) return achado;
  }
  return nullptr;
}

}  // namespace

void PreencherPadrao(TNFSeG& g, TnfseProvedor provedor, TVersaoNFSe versao) {
  g.Provedor = provedor;
  g.VersaoNFSe = versao;
  g.Identificador = "Id";
  g.VersaoDados = "2.01";
  g.SetCNPJ("11.222.333/0001-81");
  g.IM = "12345";
  g.RazaoSocial = "Empresa";
  g.NumeroLote = "57";
  // Two notes, matching the two Rps elements of kNotas.
  g.QtdeNotas = 2;
  g.Notas = kNotas;
  g.CodMunicipio = 3509502;
}

std::string ErroNoCorpo(std::string_view corpo, const std::vector<std::string>& prefixos) {
  std::string erro;
  xmlDocPtr doc = Ler(Envolver(corpo, prefixos), erro);
  if (doc != nullptr) xmlFreeDoc(doc);
  return erro;
}

std::string TextoDoElemento(std::string_view corpo, const std::string& tag,
                            const std::vector<std::string>& prefixos) {
  std::string erro;
  xmlDocPtr doc = Ler(Envolver(corpo, prefixos), erro);
  if (doc == nullptr) return "";
  std::string texto;
  if (xmlNodePtr no = Procurar(xmlDocGetRootElement(doc), tag)) {
    xmlChar* conteudo = xmlNodeGetContent(no);
    // xmlNodeGetContent returns the text of the element and all its descendants with entities
    // decoded, and the caller owns it, hence the xmlFree.
    if (conteudo != nullptr) texto = reinterpret_cast<const char*>(conteudo);
    xmlFree(conteudo);
  }
  xmlFreeDoc(doc);
  return texto;
}

void VerificarCorpos(MetodoCorpo metodo, const std::vector<CasoCorpo>& casos) {
  for (const CasoCorpo& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // The golden is checked on its own first, so a malformed expected body fails here and is not
    // confused with the generator's output.
    EXPECT_EQ(ErroNoCorpo(caso.esperado, caso.prefixos), "");
    TNFSeG g;
    // Each case starts from the default request with no provider and adds its own data through
    // preparar.
    PreencherPadrao(g, TnfseProvedor::proNenhum);
    caso.preparar(g);
    // Calls the member under test through the pointer, on the prepared g.
    EXPECT_EQ((g.*metodo)(), caso.esperado);
    EXPECT_EQ(g.PossuiAlertas(), caso.alertas) << g.Gerador.ListaDeAlertas.Text();
  }
}

std::string DiferencaDoConjunto(const ConjuntoProvedores& conjunto,
                                std::initializer_list<TnfseProvedor> esperados) {
  std::string diferenca;
  // Walks every enumerator ordinal. A provider in the set but not expected adds " sobra N", and
  // one expected but absent adds " falta N". An empty result means both sides agree, and a
  // provider listed twice in esperados changes nothing.
  for (int i = 0; i < kEnumCount<TnfseProvedor>; ++i) {
    const auto p = static_cast<TnfseProvedor>(i);
    bool esperado = false;
    for (TnfseProvedor e : esperados) esperado = esperado || e == p;
    if (conjunto.Contem(p) != esperado)
      diferenca += (esperado ? " falta " : " sobra ") + std::to_string(i);
  }
  return diferenca;
}

}  // namespace vorn::teste
