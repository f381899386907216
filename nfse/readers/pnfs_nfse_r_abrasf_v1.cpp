// The ABRASF 1 readers: the RPS as its writer lays it out, and the invoice
// ("InfNfse" inside "Nfse", usually inside "CompNfse") as its providers
// return it.

#include "framework/pcn_conversao.h"
#include "nfse/model/grupos_abrasf_v1.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_grupos.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// Service items with quantity and unit value.
constexpr ConjuntoProvedores kProvedoresItensServico{P::proSimplISS};
// The invoice gives the RPS number alone, outside an identification group.
constexpr ConjuntoProvedores kProvedoresNumeroRpsSemGrupo{P::proNFSeBrasil};
// ISSNET's invoice gives the place of service under "MunicipioPrestacaoServico"; every other
// provider's invoice is read from "CodigoMunicipio" (see LerServicoNota).
constexpr ConjuntoProvedores kProvedoresMunicipioPrestacaoServico{P::proISSNET};
// Only for Betha is the invoice's "CondicaoPagamento" group looked for, and then only when it is
// present.
constexpr ConjuntoProvedores kProvedoresCondicaoPagamento{P::proBetha};

// A short-lived reader that TNFSeR::LerRpsABRASFv1 and LerNotaABRASFv1 build for each call. Each
// successful Extrair makes its group the current one, so the LerTexto, LerDecimal and similar
// calls after it read from that group. The order of the steps therefore decides where each field
// comes from.
class LeitorABRASFv1 : public LeitorDeGrupos {
 public:
  explicit LeitorABRASFv1(TNFSeR& leitor) : LeitorDeGrupos(leitor) {}

  bool LerRps();
  // `n`: the level of the invoice group.
  bool LerNota(int n);

 private:
  void LerInfRps();
  void LerServicoRps();
  void LerItensServicoRps();
  void LerPrestadorRps();
  void LerTomadorRps();

  void LerServicoNota(int n);
  void LerItensServicoNota(int n);
  void LerPrestadorServicoNota(int n);
  void LerIdentificacaoPrestadorNota(int n);
  void LerTomadorNota(int n);
  void LerCondicaoPagamento(int n);

  // "Valores" of the RPS (with the total received) or of the invoice (with
  // the rate also under "AliquotaServicos").
  void LerValores(bool rps);
  // The group at `nivel`, its document in the "CpfCnpj" group below it.
  void LerIntermediarioServico(int nivel, bool somente_digitos);
  bool ExtrairConstrucaoCivil(int nivel);
};

bool LeitorABRASFv1::LerRps() {
  TNFSe& nfse = NFSe();
  // When neither root group is found, nothing is read but the result is still True. This layout
  // has no failure case.
  if (!Extrair(2, "InfRps") && !Extrair(1, "Rps")) return true;
  LerInfRps();
  if (Extrair({3, 2}, "IdentificacaoRps")) {
    LerIdentificacaoRps(nfse.IdentificacaoRps);
    // The ID is rebuilt from the identification just read. Any earlier ID is replaced, whereas the
    // invoice keeps an existing one.
    nfse.InfID.ID = IdDoRps(nfse.IdentificacaoRps);
  }
  if (Extrair({3, 2}, "RpsSubstituido")) LerIdentificacaoRps(nfse.RpsSubstituido);
  if (Extrair({3, 2}, "Servico")) LerServicoRps();
  // "Valores" lies one level below "Servico", so it is looked for at 4 or 3.
  if (Extrair({4, 3}, "Valores")) LerValores(true);
  // For SimplISS the items are read whether or not a "Servico" group was found.
  if (kProvedoresItensServico.Contem(Provedor())) LerItensServicoRps();
  if (Extrair({3, 2}, "Prestador")) LerPrestadorRps();
  // Four name and level pairs are tried in order. The first match becomes the group that
  // LerTomadorRps reads.
  if (Extrair(3, "Tomador") || Extrair(3, "TomadorServico") || Extrair(2, "Tomador") ||
      Extrair(2, "TomadorServico"))
    LerTomadorRps();
  // False: the intermediary's document is kept as written, while the invoice reduces it to digits.
  if (Extrair(3, "IntermediarioServico")) LerIntermediarioServico(3, false);
  if (ExtrairConstrucaoCivil(3)) LerConstrucaoCivil();
  return true;
}

void LeitorABRASFv1::LerInfRps() {
  TNFSe& nfse = NFSe();
  // The RPS date is read without a time from the group that LerRps left current.
  nfse.DataEmissaoRps = LerData("DataEmissao");
  // When an "InfRps" is found at level 1, it becomes the current group. The issue date, with its
  // time, and every field below are then read from it.
  if (Extrair(1, "InfRps")) nfse.DataEmissao = LerDataHora("DataEmissao");

  // Each code goes through Converter. A text that is present but not recognised raises
  // EConvertError.
  nfse.NaturezaOperacao = Converter(TextoParaNaturezaOperacao, LerTexto("NaturezaOperacao"));
  nfse.RegimeEspecialTributacao =
      Converter(TextoParaRegimeEspecialTributacao, LerTexto("RegimeEspecialTributacao"));
  nfse.OptanteSimplesNacional = Converter(TextoParaSimNao, LerTexto("OptanteSimplesNacional"));
  nfse.IncentivadorCultural = Converter(TextoParaSimNao, LerTexto("IncentivadorCultural"));
  nfse.Status = Converter(TextoParaStatusRPS, LerTexto("Status"));
  nfse.OutrasInformacoes = LerTexto("OutrasInformacoes");
}

void LeitorABRASFv1::LerServicoRps() {
  TDadosServico& servico = NFSe().Servico;
  servico.CodigoCnae = LerTexto("CodigoCnae");
  servico.CodigoTributacaoMunicipio = LerTexto("CodigoTributacaoMunicipio");
  servico.Discriminacao = LerTexto("Discriminacao");
  // "MunicipioPrestacaoServico" is preferred, and "CodigoMunicipio" is used only when it is empty.
  servico.CodigoMunicipio = LerTexto("MunicipioPrestacaoServico");
  if (servico.CodigoMunicipio.empty()) servico.CodigoMunicipio = LerTexto("CodigoMunicipio");
  LerItemListaServico();
  // The code is completed only after the item list has been read.
  servico.CodigoMunicipio = CompletarCodigoMunicipio(servico.CodigoMunicipio);
}

void LeitorABRASFv1::LerItensServicoRps() {
  for (int i = 1; ExtrairItem(4, "ItensServico", i); ++i) {
    TItemServicoCollectionItem& item = NFSe().Servico.ItemServico.New();
    item.Descricao = LerTexto("Descricao");
    item.Quantidade = LerDecimal("Quantidade");
    item.ValorUnitario = LerDecimal("ValorUnitario");
    item.ValorTotal = LerDecimal("ValorTotal");
    // A total that is given is kept; a missing or zero total is computed. For example, quantity 2
    // at unit value 15.50 gives 31.00.
    if (item.ValorTotal == Currency())
      item.ValorTotal = MultiplicarMoeda(item.Quantidade, item.ValorUnitario);
  }
}

void LeitorABRASFv1::LerPrestadorRps() {
  TNFSe& nfse = NFSe();
  nfse.Prestador.Cnpj = LerTexto("Cnpj");
  // The provider's CNPJ is stored both in Prestador and in PrestadorServico's identification.
  nfse.PrestadorServico.IdentificacaoPrestador.Cnpj = nfse.Prestador.Cnpj;
  nfse.Prestador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
}

void LeitorABRASFv1::LerTomadorRps() {
  TDadosTomador& tomador = NFSe().Tomador;
  tomador.RazaoSocial = LerTexto("RazaoSocial");
  tomador.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
  LerEnderecoDoTomador();
  if (Extrair({4, 3}, "IdentificacaoTomador")) LerIdentificacaoTomador({5});
  if (Extrair(4, "Contato")) LerContatoDoGrupo(tomador.Contato);
}

// `n` is FNivel, the level at which LerNota found the invoice group. Its children are at n + 1 and
// their children at n + 2.
bool LeitorABRASFv1::LerNota(int n) {
  TNFSe& nfse = NFSe();
  if (kProvedoresNumeroRpsSemGrupo.Contem(Provedor())) {
    // NFSeBrasil gives only the number, read from the invoice group itself; the series and type
    // are left as they are.
    nfse.IdentificacaoRps.Numero = LerTexto("NumeroRps");
  } else if (Extrair(n + 1, "IdentificacaoRps")) {
    LerIdentificacaoRps(nfse.IdentificacaoRps);
  }
  // An ID already set, for example by the invoice header, is kept.
  if (nfse.InfID.ID.empty()) nfse.InfID.ID = IdDoRps(nfse.IdentificacaoRps);

  if (Extrair(n + 1, "Servico")) LerServicoNota(n);
  // This runs even when no "Servico" was found, so the net value and base are derived from
  // whatever values the TNFSe already holds.
  DerivarValores(nfse.Servico.Valores);
  if (kProvedoresItensServico.Contem(Provedor())) LerItensServicoNota(n);
  if (Extrair(n + 1, "PrestadorServico")) LerPrestadorServicoNota(n);
  if (Extrair(n + 1, "Tomador") || Extrair(n + 1, "TomadorServico")) LerTomadorNota(n);
  if (Extrair(n + 1, "IntermediarioServico")) LerIntermediarioServico(n + 1, true);
  if (Extrair(n + 1, "OrgaoGerador")) LerOrgaoGerador();
  if (ExtrairConstrucaoCivil(n + 1)) LerConstrucaoCivil();
  if (kProvedoresCondicaoPagamento.Contem(Provedor()) && Extrair(n + 1, "CondicaoPagamento"))
    LerCondicaoPagamento(n);
  return true;
}

void LeitorABRASFv1::LerServicoNota(int n) {
  TDadosServico& servico = NFSe().Servico;
  LerItemListaServico();
  servico.CodigoCnae = LerTexto("CodigoCnae");
  servico.CodigoTributacaoMunicipio = LerTexto("CodigoTributacaoMunicipio");
  servico.Discriminacao = LerTexto("Discriminacao");
  // The municipality tag is chosen per provider. Unlike the RPS, there is no fallback between the
  // two tags.
  servico.CodigoMunicipio =
      LerTexto(kProvedoresMunicipioPrestacaoServico.Contem(Provedor()) ? "MunicipioPrestacaoServico"
                                                                       : "CodigoMunicipio");
  // After this search, "Valores", when found, is the current group.
  if (Extrair(n + 2, "Valores")) LerValores(false);
}

void LeitorABRASFv1::LerValores(bool rps) {
  TValores& v = NFSe().Servico.Valores;
  v.ValorServicos = LerDecimal("ValorServicos");
  v.ValorDeducoes = LerDecimal("ValorDeducoes");
  if (rps) v.ValorTotalRecebido = LerDecimal("ValorTotalRecebido");
  LerRetencoesFederais(v);
  v.IssRetido = Converter(TextoParaSituacaoTributaria, LerTexto("IssRetido"));
  v.ValorIss = LerDecimal("ValorIss");
  v.OutrasRetencoes = LerDecimal("OutrasRetencoes");
  v.BaseCalculo = LerDecimal("BaseCalculo");
  v.Aliquota = LerDecimal("Aliquota");
  // On the invoice, a zero or absent "Aliquota" falls back to "AliquotaServicos". For example,
  // with no Aliquota and AliquotaServicos 5.00, the rate becomes 5.00.
  if (!rps && v.Aliquota == Currency()) v.Aliquota = LerDecimal("AliquotaServicos");
  v.ValorLiquidoNfse = LerDecimal("ValorLiquidoNfse");
  v.ValorIssRetido = LerDecimal("ValorIssRetido");
  v.DescontoCondicionado = LerDecimal("DescontoCondicionado");
  v.DescontoIncondicionado = LerDecimal("DescontoIncondicionado");
}

void LeitorABRASFv1::LerItensServicoNota(int n) {
  for (int i = 1; ExtrairItem(n + 2, "ItensServico", i); ++i) {
    TItemServicoCollectionItem& item = NFSe().Servico.ItemServico.New();
    item.Descricao = LerTexto("Descricao");
    item.Quantidade = LerDecimal("Quantidade");
    item.ValorUnitario = LerDecimal("ValorUnitario");
    // On the invoice the total is always computed and is never read from the text.
    item.ValorTotal = MultiplicarMoeda(item.Quantidade, item.ValorUnitario);
  }
}

void LeitorABRASFv1::LerPrestadorServicoNota(int n) {
  TDadosPrestador& prestador = NFSe().PrestadorServico;
  prestador.RazaoSocial = LerTexto("RazaoSocial");
  prestador.NomeFantasia = LerTexto("NomeFantasia");
  LerEnderecoDoGrupo(prestador.Endereco);
  // The code is completed before the name is looked up, because the lookup uses the completed
  // code.
  prestador.Endereco.CodigoMunicipio = CompletarCodigoMunicipio(prestador.Endereco.CodigoMunicipio);
  prestador.Endereco.xMunicipio = NomeMunicipioDoTexto(prestador.Endereco.CodigoMunicipio);
  if (Extrair(n + 2, "IdentificacaoPrestador")) LerIdentificacaoPrestadorNota(n);
  if (Extrair(n + 2, "Contato")) LerContatoDoGrupo(prestador.Contato);
}

void LeitorABRASFv1::LerIdentificacaoPrestadorNota(int n) {
  TIdentificacaoPrestador& identificacao = NFSe().PrestadorServico.IdentificacaoPrestador;
  identificacao.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
  // Falls back to the "CpfCnpj" group at n + 3, where a CPF wins over a CNPJ. Either one is stored
  // in the Cnpj field.
  identificacao.Cnpj = SomenteDigitos(LerTexto("Cnpj"));
  if (identificacao.Cnpj.empty() && Extrair(n + 3, "CpfCnpj")) {
    std::string documento = SomenteDigitos(LerTexto("Cpf"));
    if (documento.empty()) documento = SomenteDigitos(LerTexto("Cnpj"));
    identificacao.Cnpj = documento;
  }
}

void LeitorABRASFv1::LerTomadorNota(int n) {
  TDadosTomador& tomador = NFSe().Tomador;
  tomador.RazaoSocial = LerTexto("RazaoSocial");
  tomador.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
  LerEnderecoDoTomador();

  if (Extrair(n + 2, "IdentificacaoTomador")) {
    tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
    if (Extrair(n + 3, "CpfCnpj")) {
      std::string documento = LerCpfCnpj();
      // Some providers write the number straight into "CpfCnpj".
      if (documento.empty()) documento = LerTexto("CpfCnpj");
      tomador.IdentificacaoTomador.CpfCnpj = SomenteDigitos(documento);
    }
  }
  if (Extrair(n + 2, "Contato")) LerContatoDoGrupo(tomador.Contato);
}

void LeitorABRASFv1::LerCondicaoPagamento(int n) {
  TCondicaoPagamento& condicao = NFSe().CondicaoPagamento;
  condicao.Condicao = Converter(TextoParaCondicaoPagamento, LerTexto("Condicao"));
  condicao.QtdParcela = LerInteiro("QtdParcela");
  // The installments are emptied first, so reading again into the same TNFSe does not duplicate
  // them. This collection is the one exception to appending.
  condicao.Parcelas.Clear();
  for (int i = 1; ExtrairItem(n + 2, "Parcelas", i); ++i) {
    TParcelasCollectionItem& parcela = condicao.Parcelas.New();
    parcela.Parcela = LerInteiro("Parcela");
    parcela.DataVencimento = LerDataHora("DataVencimento");
    parcela.Valor = LerDecimal("Valor");
  }
}

void LeitorABRASFv1::LerIntermediarioServico(int nivel, bool somente_digitos) {
  TIdentificacaoIntermediarioServico& intermediario = NFSe().IntermediarioServico;
  intermediario.RazaoSocial = LerTexto("RazaoSocial");
  intermediario.InscricaoMunicipal = LerTexto("InscricaoMunicipal");
  if (Extrair(nivel + 1, "CpfCnpj")) {
    const std::string documento = LerCpfCnpj();
    intermediario.CpfCnpj = somente_digitos ? SomenteDigitos(documento) : documento;
  }
}

// The misspelt "ContrucaoCivil" is accepted only for providers in kProvedoresContrucaoCivil, and
// only when "ConstrucaoCivil" is missing.
bool LeitorABRASFv1::ExtrairConstrucaoCivil(int nivel) {
  return Extrair(nivel, "ConstrucaoCivil") ||
         (kProvedoresContrucaoCivil.Contem(Provedor()) && Extrair(nivel, "ContrucaoCivil"));
}

}  // namespace

bool TNFSeR::LerRpsABRASFv1() { return LeitorABRASFv1(*this).LerRps(); }

// FNivel must already hold the invoice level that LerNota found.
bool TNFSeR::LerNotaABRASFv1() { return LeitorABRASFv1(*this).LerNota(FNivel); }

}  // namespace vorn
