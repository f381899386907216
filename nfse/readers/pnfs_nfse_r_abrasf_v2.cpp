// The ABRASF 2 readers: the RPS as its writer lays it out (the declaration of
// service provision inside "Rps"), and the invoice as its providers return it
// inside "CompNfse", with or without the declaration wrapper.

#include "framework/pcn_conversao.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_grupos.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// Retained ISS is the ISS value itself when the service is withheld.
constexpr ConjuntoProvedores kProvedoresIssRetidoPeloValorIssRps{
    P::proISSe,     P::proFiorilli,        P::proEReceita, P::proNEAInformatica,
    P::proPronimv2, P::proVersaTecnologia, P::proSigCorp};
// The invoice's set, which is wider than the RPS set above.
constexpr ConjuntoProvedores kProvedoresIssRetidoPeloValorIssNota{
    P::proISSe,          P::proGovDigital,     P::proFiorilli,  P::proVitoria,
    P::ProTecnos,        P::proNEAInformatica, P::proPronimv2,  P::proVersaTecnologia,
    P::proSmarAPDABRASF, P::proActconv202,     P::proDataSmart, P::proRLZ,
    P::proSigCorp};
// The invoice values also stand for the service values.
constexpr ConjuntoProvedores kProvedoresValoresNfseNoServico{
    P::proWebISSv2, P::proCoplan, P::proTiplanv2, P::proCenti, P::proRLZ};
// The provider's number comes from its CpfCnpj group, not a plain Cnpj.
constexpr ConjuntoProvedores kProvedoresPrestadorCpfCnpjRps{P::proDigifred};
// The invoice's set, used by LerPrestadorNota.
constexpr ConjuntoProvedores kProvedoresPrestadorCpfCnpjNota{P::proDigifred, P::proGoiania,
                                                             P::proFiorilli, P::proVirtual,
                                                             P::ProTecnos,   P::proNEAInformatica};
// SigCorp's "Competencia" is rewritten by CompetenciaAnoMes.
constexpr ConjuntoProvedores kProvedoresCompetenciaAnoMes{P::proSigCorp};
// For SigCorp the RPS date is read by LerDataEmFormatoLivre, and the RPS type is always trRPS.
constexpr ConjuntoProvedores kProvedoresDatasPorTexto{P::proSigCorp};
// ABase names the ISS exigibility "Exigibilidade" instead of "ExigibilidadeISS".
constexpr ConjuntoProvedores kProvedoresTagExigibilidade{P::proABase};
// The RPS identification straight in the declaration, not in an Rps group.
constexpr ConjuntoProvedores kProvedoresRpsSemGrupo{P::proABase};
// For SystemPro the invoice ID is the "Id" (or "id") attribute of the declaration.
constexpr ConjuntoProvedores kProvedoresIdDaDeclaracao{P::proSystemPro};
// Actconv202 writes the rate as a fraction, which is scaled by 100.
constexpr ConjuntoProvedores kProvedoresAliquotaFracao{P::proActconv202};
// For Goiania a withheld ISS with no retained value is computed from the service value and the
// rate.
constexpr ConjuntoProvedores kProvedoresIssRetidoCalculado{P::proGoiania};
// For SystemPro a withheld ISS with no retained value takes ValorIss.
constexpr ConjuntoProvedores kProvedoresIssRetidoDoValorIss{P::proSystemPro};
// For Tecnos the provider's name is read from the declaration's "Prestador" group.
constexpr ConjuntoProvedores kProvedoresPrestadorRazaoSocial{P::ProTecnos};

// At most this many "Servico" items of "ListaServicos" are read, and the rest are ignored.
constexpr int kMaximoServicosDaLista = 10;

// "yyyy" + "/" + the month of a "yyyymm" or "yyyym" text.
std::string CompetenciaAnoMes(const std::string& texto) {
  // Copy is 1-based: the year is characters 1 to 4, and the month is up to two characters from
  // position 5. For example, "202403" gives "2024/03", and "20243" gives "3", padded to "2024/03".
  // Empty text is returned unchanged.
  if (texto.empty()) return texto;
  std::string mes = Copy(texto, 5, 2);
  if (Utf8Length(mes) == 1) mes = "0" + mes;
  return Copy(texto, 1, 4) + "/" + mes;
}

// Built fresh for each call by TNFSeR::LerRpsABRASFv2 and LerNotaABRASFv2. As in ABRASF 1, each
// successful Extrair decides which group the following reads use.
class LeitorABRASFv2 : public LeitorDeGrupos {
 public:
  explicit LeitorABRASFv2(TNFSeR& leitor) : LeitorDeGrupos(leitor) {}

  bool LerRps();
  bool LerNota();

 private:
  void LerValoresServicoRps();
  void LerListaServicosRps();
  void LerServicoDaListaRps();
  void LerDeclaracaoRps();
  void LerRpsDaDeclaracaoRps();
  void LerServicoRps();
  void LerValoresRps();
  void LerPrestadorRps();
  void LerTomadorRps();
  void LerEnderecoTomadorRps();

  void LerValoresNfse();
  void LerPrestadorServicoNota();
  void LerEnderecoPrestadorNota();
  void LerDeclaracaoNota();
  // `p`: the level of the declaration's groups.
  void LerRpsNota(int p);
  void LerRpsSemGrupoNota(int p);
  void LerServicoNota(int p);
  void LerValoresNota();
  void LerPrestadorNota(int p);
  void LerTomadorNota(int p);

  // Regime, Simples Nacional and cultural incentive of the declaration.
  void LerOpcoesDaDeclaracao();
  std::string TagExigibilidade() const;
};

bool LeitorABRASFv2::LerRps() {
  // "ValoresServico" and "ListaServicos" are read before the declaration and independently of it.
  if (Extrair(2, "ValoresServico")) LerValoresServicoRps();
  if (Extrair(2, "ListaServicos")) LerListaServicosRps();
  // Without a declaration at level 2 or 1, only the values and the service list read above are
  // kept, and the result is still True.
  if (!Extrair(2, "InfDeclaracaoPrestacaoServico") && !Extrair(1, "InfDeclaracaoPrestacaoServico"))
    return true;
  LerDeclaracaoRps();
  if (Extrair({3, 2}, "Rps")) LerRpsDaDeclaracaoRps();
  if (Extrair({3, 2}, "Servico")) LerServicoRps();
  if (Extrair({3, 2}, "Prestador")) LerPrestadorRps();
  if (Extrair(3, "Tomador") || Extrair(3, "TomadorServico") || Extrair(2, "Tomador") ||
      Extrair(2, "TomadorServico"))
    LerTomadorRps();
  return true;
}

void LeitorABRASFv2::LerValoresServicoRps() {
  TValores& v = NFSe().Servico.Valores;
  v.ValorServicos = LerDecimal("ValorServicos");
  v.ValorLiquidoNfse = LerDecimal("ValorLiquidoNfse");
  v.ValorIss = LerDecimal("ValorIss");
}

void LeitorABRASFv2::LerListaServicosRps() {
  TDadosServico& servico = NFSe().Servico;
  // The service-wide fields are read from the "ListaServicos" group itself, before its items are
  // searched.
  servico.Valores.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("IssRetido"));
  servico.ResponsavelRetencao =
      Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
  LerItemListaServico();
  servico.CodigoMunicipio = LerTexto("CodigoMunicipio");
  servico.CodigoPais = LerInteiro("CodigoPais");
  servico.ExigibilidadeISS = Converter(TextoParaExigibilidadeISS, LerTexto("ExigibilidadeISS"));
  servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
  servico.Valores.Aliquota = LerDecimal("Aliquota");
  // The count is tested first, so no eleventh search is made.
  for (int i = 1; i <= kMaximoServicosDaLista && ExtrairItem(2, "Servico", i); ++i)
    LerServicoDaListaRps();
}

void LeitorABRASFv2::LerServicoDaListaRps() {
  TItemServicoCollectionItem& item = NFSe().Servico.ItemServico.New();
  item.Descricao = LerTexto("Discriminacao");
  // The item's values are read only when its own "Valores" group is found one level below it.
  if (Extrair(3, "Valores")) {
    item.ValorServicos = LerDecimal("ValorServicos");
    item.ValorDeducoes = LerDecimal("ValorDeducoes");
    item.ValorIss = LerDecimal("ValorIss");
    item.Aliquota = LerDecimal("Aliquota");
    item.BaseCalculo = LerDecimal("BaseCalculo");
  }
}

void LeitorABRASFv2::LerDeclaracaoRps() {
  TNFSe& nfse = NFSe();
  // Providers in kProvedoresCompetenciaDataHora give the competence as a date-time, which is
  // formatted by CompetenciaDataHora.
  if (kProvedoresCompetenciaDataHora.Contem(Provedor())) {
    nfse.Competencia = CompetenciaDataHora(LerDataHora("Competencia"));
  } else {
    nfse.Competencia = LerTexto("Competencia");
  }
  LerOpcoesDaDeclaracao();
  nfse.Producao = Converter(TextoParaSimNao, LerTexto("Producao"));
}

void LeitorABRASFv2::LerRpsDaDeclaracaoRps() {
  TNFSe& nfse = NFSe();
  nfse.DataEmissaoRps = LerData("DataEmissao");
  // The RPS has no separate issue date, so the invoice date is the RPS date, without a time.
  nfse.DataEmissao = nfse.DataEmissaoRps;
  nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));
  if (Extrair(3, "IdentificacaoRps")) {
    LerIdentificacaoRps(nfse.IdentificacaoRps);
    nfse.InfID.ID = IdDoRps(nfse.IdentificacaoRps);
  }
}

void LeitorABRASFv2::LerServicoRps() {
  TDadosServico& servico = NFSe().Servico;
  servico.Valores.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("IssRetido"));
  servico.ResponsavelRetencao =
      Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
  servico.CodigoCnae = LerTexto("CodigoCnae");
  LerItemListaServico();
  servico.Discriminacao = LerTexto("Discriminacao");
  // The service description is emptied after LerItemListaServico, so the RPS carries none.
  servico.Descricao.clear();
  servico.CodigoMunicipio = LerTexto("CodigoMunicipio");
  servico.CodigoPais = LerInteiro("CodigoPais");
  servico.ExigibilidadeISS = Converter(TextoParaExigibilidadeISS, LerTexto(TagExigibilidade()));
  servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
  servico.CodigoTributacaoMunicipio = LerTexto("CodigoTributacaoMunicipio");
  if (Extrair({4, 3}, "Valores")) LerValoresRps();
}

void LeitorABRASFv2::LerValoresRps() {
  TValores& v = NFSe().Servico.Valores;
  v.ValorServicos = LerDecimal("ValorServicos");
  v.ValorDeducoes = LerDecimal("ValorDeducoes");
  v.ValorPis = LerDecimal("ValorPis");
  v.ValorIss = LerDecimal("ValorIss");
  v.Aliquota = LerDecimal("Aliquota");
  v.OutrasRetencoes = LerDecimal("OutrasRetencoes");
  v.ValorCofins = LerDecimal("ValorCofins");
  v.ValorInss = LerDecimal("ValorInss");
  v.ValorIr = LerDecimal("ValorIr");
  v.ValorCsll = LerDecimal("ValorCsll");
  v.DescontoIncondicionado = LerDecimal("DescontoIncondicionado");
  v.DescontoCondicionado = LerDecimal("DescontoCondicionado");
  // IssRetido was read in LerServicoRps before this point. For these providers, the retained value
  // is ValorIss when withheld and 0 otherwise. For example, ValorIss 50.00 with stRetencao gives
  // 50.00.
  if (kProvedoresIssRetidoPeloValorIssRps.Contem(Provedor())) {
    v.ValorIssRetido =
        v.IssRetido == TnfseSituacaoTributaria::stRetencao ? LerDecimal("ValorIss") : Currency();
  } else {
    v.ValorIssRetido = LerDecimal("ValorIssRetido");
  }
  // The net value and the base are derived only after every value has been read.
  DerivarValores(v);
}

void LeitorABRASFv2::LerPrestadorRps() {
  TNFSe& nfse = NFSe();
  TIdentificacaoPrestador& identificacao = nfse.PrestadorServico.IdentificacaoPrestador;
  identificacao.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
  nfse.Prestador.InscricaoMunicipal = identificacao.InscricaoMunicipal;
  // For any version other than ve100, and for providers other than Digifred, a plain "Cnpj" is
  // read. Otherwise the number comes from the "CpfCnpj" group, and when that group is missing the
  // earlier value stays.
  if (Versao() != TVersaoNFSe::ve100 && !kProvedoresPrestadorCpfCnpjRps.Contem(Provedor())) {
    identificacao.Cnpj = LerTexto("Cnpj");
  } else if (Extrair({4, 3}, "CpfCnpj")) {
    identificacao.Cnpj = LerCpfCnpj();
  }
  nfse.Prestador.Cnpj = identificacao.Cnpj;
}

void LeitorABRASFv2::LerTomadorRps() {
  TDadosTomador& tomador = NFSe().Tomador;
  tomador.RazaoSocial = LerTexto("RazaoSocial");
  tomador.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
  LerEnderecoTomadorRps();
  if (Extrair({4, 3}, "IdentificacaoTomador")) LerIdentificacaoTomador({5, 4});
  if (Extrair({4, 3}, "Contato")) LerContatoDoGrupo(tomador.Contato);
}

// Besides the common address tags, this also tries "CodigoMunicipioIBGE" as a third source for the
// code, and reads "CodigoPais".
void LeitorABRASFv2::LerEnderecoTomadorRps() {
  TEndereco& endereco = NFSe().Tomador.Endereco;
  endereco.Endereco = RepararLogradouro(LerTexto("Endereco"));
  endereco.Numero = LerTexto("Numero");
  endereco.Complemento = LerTexto("Complemento");
  endereco.Bairro = LerTexto("Bairro");
  endereco.CodigoMunicipio = LerTexto("CodigoMunicipio");
  if (endereco.CodigoMunicipio.empty()) endereco.CodigoMunicipio = LerTexto("Cidade");
  if (endereco.CodigoMunicipio.empty()) endereco.CodigoMunicipio = LerTexto("CodigoMunicipioIBGE");
  endereco.UF = LerTexto("Uf");
  if (endereco.UF.empty()) endereco.UF = LerTexto("Estado");
  endereco.CEP = LerTexto("Cep");
  endereco.CodigoMunicipio = CompletarCodigoMunicipio(endereco.CodigoMunicipio);
  // The UF falls back to whatever PrestadorServico.Endereco.UF holds at this point.
  if (endereco.UF.empty()) endereco.UF = NFSe().PrestadorServico.Endereco.UF;
  endereco.xMunicipio = NomeMunicipioDoTexto(endereco.CodigoMunicipio);
  endereco.CodigoPais = LerInteiro("CodigoPais");
}

bool LeitorABRASFv2::LerNota() {
  TNFSe& nfse = NFSe();
  // The invoice's own groups lie at level 3 and are read before the declaration.
  if (Extrair(3, "ValoresNfse")) LerValoresNfse();
  if (Extrair(3, "PrestadorServico") || Extrair(3, "DadosPrestador")) LerPrestadorServicoNota();
  // A separate provider address group overwrites the address that LerPrestadorServicoNota read.
  if (Extrair(3, "EnderecoPrestadorServico")) LerEnderecoPrestadorNota();
  if (Extrair(3, "ContatoPrestadorServico")) LerContatoDoGrupo(nfse.PrestadorServico.Contato);
  if (Extrair(3, "OrgaoGerador")) LerOrgaoGerador();
  if (Extrair(3, "ConstrucaoCivil")) LerConstrucaoCivil();
  // Only the intermediary's "Cnpj" is taken from this group.
  if (Extrair(3, "Intermediario")) nfse.IntermediarioServico.CpfCnpj = LerTexto("Cnpj");

  const bool com_declaracao =
      Extrair(3, "InfDeclaracaoPrestacaoServico") || Extrair(3, "DeclaracaoPrestacaoServico");
  // The declaration's groups lie at level 4 inside the wrapper, or at level 3 without it.
  const int p = com_declaracao ? 4 : 3;
  // Grupo is now the declaration group, or empty without one. Fields are
  // never read from the empty text a failed search leaves: that would
  // overwrite what the invoice header read with empty values.
  if (kProvedoresIdDaDeclaracao.Contem(Provedor())) {
    nfse.InfID.ID = Leitor().rAtributo("Id=");
    if (nfse.InfID.ID.empty()) nfse.InfID.ID = Leitor().rAtributo("id=");
  }
  if (com_declaracao) LerDeclaracaoNota();

  // ABase, or any invoice without an "Rps" group, takes the identification from level p directly.
  if (!kProvedoresRpsSemGrupo.Contem(Provedor()) && Extrair(p, "Rps")) {
    LerRpsNota(p);
  } else {
    LerRpsSemGrupoNota(p);
  }
  if (Extrair(p, "Servico")) LerServicoNota(p);
  if (Extrair(p, "Prestador")) LerPrestadorNota(p);
  if (Extrair(p, "TomadorServico") || Extrair(p, "Tomador")) LerTomadorNota(p);
  return true;
}

// The invoice totals always go to ValoresNfse. For the listed providers they also go to
// Servico.Valores, where LerValoresNota keeps ValorIss and Aliquota because it reads them only
// when they are zero.
void LeitorABRASFv2::LerValoresNfse() {
  TNFSe& nfse = NFSe();
  TValores& v = nfse.Servico.Valores;
  nfse.ValoresNfse.BaseCalculo = LerDecimal("BaseCalculo");
  nfse.ValoresNfse.Aliquota = LerDecimal("Aliquota");
  nfse.ValoresNfse.ValorIss = LerDecimal("ValorIss");
  nfse.ValoresNfse.ValorLiquidoNfse = LerDecimal("ValorLiquidoNfse");
  if (kProvedoresValoresNfseNoServico.Contem(Provedor())) {
    v.BaseCalculo = nfse.ValoresNfse.BaseCalculo;
    v.Aliquota = nfse.ValoresNfse.Aliquota;
    v.ValorIss = nfse.ValoresNfse.ValorIss;
    v.ValorLiquidoNfse = nfse.ValoresNfse.ValorLiquidoNfse;
  }
}

void LeitorABRASFv2::LerPrestadorServicoNota() {
  TDadosPrestador& prestador = NFSe().PrestadorServico;
  prestador.RazaoSocial = LerTexto("RazaoSocial");
  prestador.NomeFantasia = LerTexto("NomeFantasia");
  LerEnderecoPrestadorNota();
  // The identification lies one level below "PrestadorServico". When it has no "Cnpj", its
  // "CpfCnpj" group at level 5 is used instead.
  if (Extrair(4, "IdentificacaoPrestador")) {
    prestador.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    prestador.IdentificacaoPrestador.Cnpj = LerTexto("Cnpj");
    if (prestador.IdentificacaoPrestador.Cnpj.empty() && Extrair(5, "CpfCnpj"))
      prestador.IdentificacaoPrestador.Cnpj = LerCpfCnpj();
  }
  if (Extrair(4, "Contato")) LerContatoDoGrupo(prestador.Contato);
}

void LeitorABRASFv2::LerEnderecoPrestadorNota() {
  TEndereco& endereco = NFSe().PrestadorServico.Endereco;
  LerEnderecoDoGrupo(endereco);
  // Read after LerEnderecoDoGrupo, because that helper does not cover the country code.
  endereco.CodigoPais = LerInteiro("CodigoPais");
  endereco.CodigoMunicipio = CompletarCodigoMunicipio(endereco.CodigoMunicipio);
  endereco.xMunicipio = NomeMunicipioDoTexto(endereco.CodigoMunicipio);
}

void LeitorABRASFv2::LerDeclaracaoNota() {
  TNFSe& nfse = NFSe();
  if (kProvedoresCompetenciaDataHora.Contem(Provedor())) {
    nfse.Competencia = CompetenciaDataHora(LerDataHora("Competencia"));
  } else if (kProvedoresCompetenciaAnoMes.Contem(Provedor())) {
    nfse.Competencia = CompetenciaAnoMes(LerTexto("Competencia"));
  } else {
    nfse.Competencia = LerTexto("Competencia");
  }
  LerOpcoesDaDeclaracao();
}

void LeitorABRASFv2::LerRpsNota(int p) {
  TNFSe& nfse = NFSe();
  const bool datas_por_texto = kProvedoresDatasPorTexto.Contem(Provedor());
  nfse.DataEmissaoRps =
      datas_por_texto ? LerDataEmFormatoLivre("DataEmissao") : LerData("DataEmissao");
  nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));
  if (Extrair(p + 1, "IdentificacaoRps")) {
    nfse.IdentificacaoRps.Numero = LerTexto("Numero");
    nfse.IdentificacaoRps.Serie = LerTexto("Serie");
    nfse.IdentificacaoRps.Tipo =
        datas_por_texto ? TnfseTipoRPS::trRPS : Converter(TextoParaTipoRPS, LerTexto("Tipo"));
    // An ID set earlier, such as SystemPro's attribute, is kept.
    if (nfse.InfID.ID.empty()) nfse.InfID.ID = IdDoRps(nfse.IdentificacaoRps);
  }
  if (Extrair(p + 1, "RpsSubstituido")) LerIdentificacaoRps(nfse.RpsSubstituido);
}

void LeitorABRASFv2::LerRpsSemGrupoNota(int p) {
  TNFSe& nfse = NFSe();
  // An empty group means the "Rps" search failed. The date and status are then left as they are
  // instead of being emptied.
  if (!Leitor().Grupo().empty()) {
    nfse.DataEmissaoRps = LerData("DataEmissao");
    nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));
  }
  if (Extrair(p, "IdentificacaoRps")) {
    LerIdentificacaoRps(nfse.IdentificacaoRps);
    if (nfse.InfID.ID.empty()) nfse.InfID.ID = IdDoRps(nfse.IdentificacaoRps);
  }
  if (Extrair(p, "RpsSubstituido")) LerIdentificacaoRps(nfse.RpsSubstituido);
}

void LeitorABRASFv2::LerServicoNota(int p) {
  TDadosServico& servico = NFSe().Servico;
  servico.Valores.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("IssRetido"));
  servico.ResponsavelRetencao =
      Converter(TextoParaResponsavelRetencao, LerTexto("ResponsavelRetencao"));
  LerItemListaServico();
  servico.CodigoCnae = LerTexto("CodigoCnae");
  servico.CodigoTributacaoMunicipio = LerTexto("CodigoTributacaoMunicipio");
  servico.Discriminacao = LerTexto("Discriminacao");
  servico.Descricao = LerTexto("Descricao");
  servico.CodigoMunicipio = LerTexto("CodigoMunicipio");
  servico.CodigoPais = LerInteiro("CodigoPais");
  servico.ExigibilidadeISS = Converter(TextoParaExigibilidadeISS, LerTexto(TagExigibilidade()));
  servico.MunicipioIncidencia = LerInteiro("MunicipioIncidencia");
  // Without an incidence municipality, the service's "CodigoMunicipio" is used as a number. For
  // example, an absent incidence with code 1234567 gives 1234567.
  if (servico.MunicipioIncidencia == 0) servico.MunicipioIncidencia = LerInteiro("CodigoMunicipio");
  if (Extrair(p + 1, "Valores")) LerValoresNota();
}

void LeitorABRASFv2::LerValoresNota() {
  TValores& v = NFSe().Servico.Valores;
  v.ValorServicos = LerDecimal("ValorServicos");
  v.ValorDeducoes = LerDecimal("ValorDeducoes");
  LerRetencoesFederais(v);
  v.OutrasRetencoes = LerDecimal("OutrasRetencoes");
  // A value copied from ValoresNfse is kept, and the text is read only when the field is still
  // zero.
  if (v.ValorIss == Currency()) v.ValorIss = LerDecimal("ValorIss");
  if (v.Aliquota == Currency()) v.Aliquota = LerDecimal("Aliquota");
  if (v.Aliquota == Currency()) v.Aliquota = LerDecimal("AliquotaServicos");
  // The scaling applies to whichever tag gave the rate. For example, 0.05 becomes 5.00.
  if (kProvedoresAliquotaFracao.Contem(Provedor()))
    v.Aliquota = MultiplicarMoeda(v.Aliquota, Currency::FromInt(100));

  if (kProvedoresIssRetidoPeloValorIssNota.Contem(Provedor())) {
    v.ValorIssRetido =
        v.IssRetido == TnfseSituacaoTributaria::stRetencao ? LerDecimal("ValorIss") : Currency();
  } else {
    v.ValorIssRetido = LerDecimal("ValorIssRetido");
  }
  v.DescontoCondicionado = LerDecimal("DescontoCondicionado");
  v.DescontoIncondicionado = LerDecimal("DescontoIncondicionado");

  // This applies when the ISS is withheld but no retained value was found. Goiania and SystemPro
  // fill the retained value from the service value and rate or from ValorIss. For every provider,
  // ValorIss is then cleared.
  if (v.ValorIssRetido == Currency() && v.IssRetido == TnfseSituacaoTributaria::stRetencao) {
    if (kProvedoresIssRetidoCalculado.Contem(Provedor()))
      v.ValorIssRetido = PercentualDe(v.ValorServicos, v.Aliquota);
    if (kProvedoresIssRetidoDoValorIss.Contem(Provedor())) v.ValorIssRetido = v.ValorIss;
    v.ValorIss = Currency();
  }
  DerivarValores(v);
}

void LeitorABRASFv2::LerPrestadorNota(int p) {
  TNFSe& nfse = NFSe();
  TIdentificacaoPrestador& identificacao = nfse.PrestadorServico.IdentificacaoPrestador;
  nfse.Prestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
  // For versions other than ve100, providers outside the set keep any number read before when the
  // text has none. Those in the set, or version ve100, take it from "CpfCnpj".
  if (Versao() != TVersaoNFSe::ve100 && !kProvedoresPrestadorCpfCnpjNota.Contem(Provedor())) {
    // The first "Cnpj" is the one inside "CpfCnpj" for a company; a person
    // has a "Cpf" there instead.
    std::string documento = LerTexto("Cnpj");
    if (documento.empty() && Extrair(p + 1, "CpfCnpj")) documento = LerCpfCnpj();
    // A number read before is never replaced by an empty one.
    if (!documento.empty()) {
      nfse.Prestador.Cnpj = documento;
      identificacao.Cnpj = documento;
    }
    identificacao.InscricaoMunicipal = nfse.Prestador.InscricaoMunicipal;
  } else {
    identificacao.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    // Only Tecnos gives the provider's name inside the declaration.
    if (kProvedoresPrestadorRazaoSocial.Contem(Provedor()))
      nfse.PrestadorServico.RazaoSocial = LerTexto("RazaoSocial");
    if (Extrair(p + 1, "CpfCnpj")) identificacao.Cnpj = LerCpfCnpj();
    nfse.Prestador.Cnpj = identificacao.Cnpj;
  }
}

void LeitorABRASFv2::LerTomadorNota(int p) {
  TDadosTomador& tomador = NFSe().Tomador;
  tomador.RazaoSocial = LerTexto("RazaoSocial");
  LerEnderecoDoTomador();
  // The taker's document lies two levels below the taker group.
  if (Extrair(p + 1, "IdentificacaoTomador")) LerIdentificacaoTomador({p + 2});
  if (Extrair(p + 1, "Contato")) LerContatoDoGrupo(tomador.Contato);
}

void LeitorABRASFv2::LerOpcoesDaDeclaracao() {
  TNFSe& nfse = NFSe();
  nfse.RegimeEspecialTributacao =
      Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
  nfse.OptanteSimplesNacional = Converter(TextoParaSimNao, LerTexto("OptanteSimplesNacional"));
  // In ABRASF 2, the cultural incentive is read from the "IncentivoFiscal" tag.
  nfse.IncentivadorCultural = Converter(TextoParaSimNao, LerTexto("IncentivoFiscal"));
}

std::string LeitorABRASFv2::TagExigibilidade() const {
  return kProvedoresTagExigibilidade.Contem(Provedor()) ? "Exigibilidade" : "ExigibilidadeISS";
}

}  // namespace

bool TNFSeR::LerRpsABRASFv2() { return LeitorABRASFv2(*this).LerRps(); }

// Unlike ABRASF 1, the invoice levels here are fixed and do not depend on FNivel.
bool TNFSeR::LerNotaABRASFv2() { return LeitorABRASFv2(*this).LerNota(); }

}  // namespace vorn
