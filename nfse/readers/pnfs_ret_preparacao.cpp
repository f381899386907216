/*
 * Turns a raw answer into the form that readers search by plain tag name, then installs it as the
 * reader's whole text and current group.
 */
#include "nfse/readers/pnfs_ret_preparacao.h"

#include "nfse/readers/pnfs_limpeza_resposta.h"

namespace vorn {

std::string PrepararResposta(std::string_view resposta, TnfseProvedor provedor,
                             bool remover_xml_lang) {
  // IssCuritiba returns early, so its prefixes and xml:lang stay and only the namespace
  // declarations go.
  if (provedor == TnfseProvedor::proIssCuritiba) return RemoverDeclaracoesXmlns(resposta);
  // One copy of the answer: the later removals work in it.
  std::string texto = RemoverPrefixosXml(resposta, provedor);
  if (remover_xml_lang) RemoverAtributoXmlLangNoLugar(texto);
  RemoverDeclaracoesXmlnsNoLugar(texto);
  return texto;
}

void PrepararLeitor(TLeitor& leitor, TnfseProvedor provedor, bool remover_xml_lang) {
  leitor.SetArquivo(PrepararResposta(leitor.Arquivo(), provedor, remover_xml_lang));
  leitor.SetGrupo(leitor.Arquivo());
}

}  // namespace vorn
