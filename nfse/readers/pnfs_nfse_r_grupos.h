#ifndef VORN_NFSE_READERS_PNFS_NFSE_R_GRUPOS_H_
#define VORN_NFSE_READERS_PNFS_NFSE_R_GRUPOS_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/readers/pnfs_nfse_r.h"

namespace vorn {

// The usual invoice Id: the digits of the RPS number, then its series.
std::string IdDoRps(const TIdentificacaoRps& rps);

// The competence is a date-time, kept as its local text; an absent one stays
// empty rather than showing the zero date.
inline constexpr ConjuntoProvedores kProvedoresCompetenciaDataHora{TnfseProvedor::ProTecnos};
std::string CompetenciaDataHora(TDateTime data);

// Base of the layout readers that read one function per XML group (ABRASF 1,
// ABRASF 2, Agili): the typed reads of the TNFSeR it reads for, and the
// groups those layouts share. A group function reads the group its caller
// has just extracted (Leitor().Grupo()).
class LeitorDeGrupos {
 protected:
  explicit LeitorDeGrupos(TNFSeR& leitor) : r_(leitor) {}

  TLeitor& Leitor() { return r_.Leitor(); }
  TNFSe& NFSe() { return r_.NFSe(); }
  TnfseProvedor Provedor() const { return r_.Provedor; }
  TVersaoNFSe Versao() const { return r_.VersaoNFSe; }

  std::string LerTexto(std::string_view tag) { return r_.LerTexto(tag); }
  int LerInteiro(std::string_view tag) { return r_.LerInteiro(tag); }
  Currency LerDecimal(std::string_view tag) { return r_.LerDecimal(tag); }
  TDateTime LerData(std::string_view tag) { return r_.LerData(tag); }
  TDateTime LerDataHora(std::string_view tag) { return r_.LerDataHora(tag); }
  TDateTime LerDataEmFormatoLivre(std::string_view tag) { return r_.LerDataEmFormatoLivre(tag); }
  bool Extrair(int nivel, std::string_view tag) { return r_.Extrair(nivel, tag); }
  // The group at the first of `niveis` that holds it.
  bool Extrair(std::initializer_list<int> niveis, std::string_view tag);
  bool ExtrairItem(int nivel, std::string_view tag, int item) {
    return r_.ExtrairItem(nivel, tag, item);
  }

  void LerItemListaServico() { r_.LerItemListaServico(); }
  void DescreverItemListaServico() { r_.DescreverItemListaServico(); }
  void LerEnderecoDoGrupo(TEndereco& endereco) { r_.LerEnderecoDoGrupo(endereco); }
  void LerEnderecoDoTomador() { r_.LerEnderecoDoTomador(); }
  void LerIdentificacaoRps(TIdentificacaoRps& rps) { r_.LerIdentificacaoRps(rps); }
  void LerContatoDoGrupo(TContato& contato) { r_.LerContatoDoGrupo(contato); }
  void LerRetencoesFederais(TValores& valores) { r_.LerRetencoesFederais(valores); }
  std::string LerCpfCnpj() { return r_.LerCpfCnpj(); }
  static void DerivarValores(TValores& valores) { TNFSeR::DerivarValores(valores); }

  // Groups the layouts share.

  // "OrgaoGerador": the municipality code under `tag_municipio`, and "Uf".
  void LerOrgaoGerador(std::string_view tag_municipio = "CodigoMunicipio");
  // "ConstrucaoCivil": "CodigoObra" and "Art".
  void LerConstrucaoCivil();
  // "IdentificacaoTomador": "InscricaoMunicipal", and the taker's document
  // from the "CpfCnpj" group at the first of `niveis_cpf_cnpj` holding it.
  void LerIdentificacaoTomador(std::initializer_list<int> niveis_cpf_cnpj);

 private:
  TNFSeR& r_;
};

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_NFSE_R_GRUPOS_H_
