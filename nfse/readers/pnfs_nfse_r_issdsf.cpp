// The ISSDSF readers: the RPS as its writer lays it out (alone or behind a
// batch "Cabecalho"), and the invoice as its providers return it, read from
// the whole text with the RPS element names.

#include <cstdio>

#include "framework/pcn_aux.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"
#include "tables/codigo_siafi.h"

namespace vorn {

namespace {

using NO = TnfseNaturezaOperacao;

// The IBGE code of a SIAFI code text. An absent or empty code gives an empty
// municipality; a text that is no number raises EConvertError.
std::string IbgeDoSiafi(const std::string& siafi) {
  // A code of only spaces also gives an empty municipality, but a code that passes this test is
  // looked up untrimmed.
  if (Trim(siafi).empty()) return "";
  return CodigoIbgePorCodigoSiafi(siafi);
}

// Area code and number as they come, area code first.
std::string Telefone(const std::string& ddd, const std::string& numero) { return ddd + numero; }

// "yyyymm" of a date; the zero date gives "189912".
std::string AnoMes(TDateTime data) {
  // The fields start at zero so a date that decodes nothing still prints as digits; "%04d%02d"
  // always zero-fills the month to two places, and 16 bytes holds any pair of int values.
  int ano = 0, mes = 0, dia = 0;
  data.DecodeDate(ano, mes, dia);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", ano, mes);
  return buf;
}

// The first two characters of the code, counted from 1 as Copy does, read as an integer: "1234567"
// gives 12; an empty or non-numeric prefix gives 0.
int PrimeirosDoisComoInteiro(std::string_view codigo) {
  int64_t n = 0;
  if (!TryStrToInt(Copy(codigo, 1, 2), n)) return 0;
  return static_cast<int>(n);
}

// Matching ignores case, so "valor" counts as "Valor"; any other text gives dpNenhum.
TnfseDeducaoPor TextoParaDeducaoPor(const std::string& s) {
  if (SameText(s, "Percentual")) return TnfseDeducaoPor::dpPercentual;
  if (SameText(s, "Valor")) return TnfseDeducaoPor::dpValor;
  return TnfseDeducaoPor::dpNenhum;
}

// Only these two descriptions are recognised, ignoring case; every other text gives tdNenhum.
TnfseTipoDeducao TextoParaTipoDeducao(const std::string& s) {
  if (SameText(s, "Despesas com Materiais")) return TnfseTipoDeducao::tdMateriais;
  if (SameText(s, "Despesas com Sub-empreitada")) return TnfseTipoDeducao::tdSubEmpreitada;
  return TnfseTipoDeducao::tdNenhum;
}

// The "Item" groups of the whole text, when it holds an "Itens" group; each
// item's total adds to the service value.
void LerItens(TLeitor& leitor, TDadosServico& servico) {
  // Without an "Itens" group no item is read and the service value is left untouched.
  if (leitor.rExtrai(1, "Itens").empty()) return;
  // The i-th "Item" is taken from the level-1 text; the loop ends at the first index that extracts
  // nothing.
  for (int i = 1; !leitor.rExtrai(1, "Item", "Item", i).empty(); ++i) {
    auto& item = servico.ItemServico.New();
    item.Descricao = leitor.rCampoStr("DiscriminacaoServico");
    item.Quantidade = Currency::FromDouble(leitor.rCampoDec("Quantidade"));
    item.ValorUnitario = Currency::FromDouble(leitor.rCampoDec("ValorUnitario"));
    item.ValorTotal = Currency::FromDouble(leitor.rCampoDec("ValorTotal"));
    item.Tributavel =
        SameText(leitor.rCampoStr("Tributavel"), "S") ? TnfseSimNao::snSim : TnfseSimNao::snNao;
    // The service value grows from whatever it already held, so two items of 50 and 30 added to 0
    // give 80.
    servico.Valores.ValorServicos = SomarMoeda(servico.Valores.ValorServicos, item.ValorTotal);
  }
}

// The fields that follow the operation and taxation letters in both readers,
// after the nature of the operation has been chosen.
void AplicarOperacaoETributacao(TNFSe& nfse, const std::string& op, const std::string& trib) {
  nfse.Servico.Operacao = Converter(TextoParaOperacao, op);
  nfse.Servico.Tributacao = Converter(TextoParaTributacao, trib);
  // Tributacao "K" replaces any nature the caller chose with no5.
  if (trib == "K") nfse.NaturezaOperacao = NO::no5;
  nfse.OptanteSimplesNacional = trib == "H" ? TnfseSimNao::snSim : TnfseSimNao::snNao;
  // Only operation "B" flags the materials deduction, whatever the taxation letter.
  nfse.DeducaoMateriais = op == "B" ? TnfseSimNao::snSim : TnfseSimNao::snNao;
  nfse.RegimeEspecialTributacao = trib == "M"
                                      ? TnfseRegimeEspecialTributacao::retMicroempresarioIndividual
                                      : TnfseRegimeEspecialTributacao::retNenhum;
}

}  // namespace

bool TNFSeR::LerRpsISSDSF() {
  TNFSe& nfse = NFSe();
  // The version is set before any group is checked, so it holds even for a text with no RPS.
  VersaoNFSe = TVersaoNFSe::ve100;

  // The batch header is optional; its sender CNPJ is copied unpadded to both provider fields.
  if (Extrair(1, "Cabecalho")) {
    const std::string cnpj = LerTexto("CPFCNPJRemetente");
    nfse.PrestadorServico.IdentificacaoPrestador.Cnpj = cnpj;
    nfse.Prestador.Cnpj = cnpj;
    nfse.PrestadorServico.RazaoSocial = LerTexto("RazaoSocialRemetente");
    nfse.PrestadorServico.Endereco.CodigoMunicipio = IbgeDoSiafi(LerTexto("CodCidade"));
  }

  // Without an "RPS" group only the header data, if any, has been read.
  if (!Extrair(1, "RPS")) return true;

  nfse.DataEmissaoRps = LerDataHora("DataEmissaoRPS");
  // The writer names the situation "SituacaoRPS"; "Status" is accepted too.
  std::string situacao = LerTexto("SituacaoRPS");
  if (situacao.empty()) situacao = LerTexto("Status");
  // The status check ignores case, so "c" also cancels.
  nfse.Status = SameText(situacao, "C") ? TnfseStatusRPS::srCancelado : TnfseStatusRPS::srNormal;
  nfse.IdentificacaoRps.Numero = LerTexto("NumeroRPS");
  nfse.IdentificacaoRps.Serie = LerTexto("SerieRPS");
  nfse.SeriePrestacao = LerTexto("SeriePrestacao");
  nfse.Prestador.InscricaoMunicipal = LerTexto("InscricaoMunicipalPrestador");
  nfse.PrestadorServico.Contato.Telefone =
      Telefone(LerTexto("DDDPrestador"), LerTexto("TelefonePrestador"));

  TDadosTomador& tomador = nfse.Tomador;
  tomador.RazaoSocial = LerTexto("RazaoSocialTomador");
  tomador.Endereco.TipoLogradouro = LerTexto("TipoLogradouroTomador");
  tomador.Endereco.Endereco = LerTexto("LogradouroTomador");
  tomador.Endereco.Numero = LerTexto("NumeroEnderecoTomador");
  tomador.Endereco.Complemento = LerTexto("ComplementoEnderecoTomador");
  tomador.Endereco.TipoBairro = LerTexto("TipoBairroTomador");
  tomador.Endereco.Bairro = LerTexto("BairroTomador");
  tomador.Endereco.CEP = LerTexto("CEPTomador");
  tomador.Endereco.CodigoMunicipio = IbgeDoSiafi(LerTexto("CidadeTomador"));
  tomador.Endereco.xMunicipio = LerTexto("CidadeTomadorDescricao");
  tomador.Endereco.UF = LerTexto("Uf");
  tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipalTomador");
  tomador.IdentificacaoTomador.CpfCnpj = LerTexto("CPFCNPJTomador");
  tomador.IdentificacaoTomador.DocTomadorEstrangeiro = LerTexto("DocTomadorEstrangeiro");
  tomador.Contato.Email = LerTexto("EmailTomador");
  tomador.Contato.Telefone = Telefone(LerTexto("DDDTomador"), LerTexto("TelefoneTomador"));

  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;
  servico.CodigoCnae = LerTexto("CodigoAtividade");
  v.Aliquota = LerDecimal("AliquotaAtividade");
  // The letter is upper-cased once and used both for the retention test and as the stored
  // TipoRecolhimento, so "r" and "R" both mean retained.
  const std::string recolhimento = UpperCase(LerTexto("TipoRecolhimento"));
  v.IssRetido =
      recolhimento == "R" ? TnfseSituacaoTributaria::stRetencao : TnfseSituacaoTributaria::stNormal;
  nfse.TipoRecolhimento = recolhimento;
  servico.CodigoMunicipio = IbgeDoSiafi(LerTexto("MunicipioPrestacao"));

  const std::string op = UpperCase(LerTexto("Operacao"));
  const std::string trib = UpperCase(LerTexto("Tributacao"));
  // For operations "A" and "B" a taxation letter other than "N", "G" or "T" leaves the nature
  // unchanged, and "B" with "N" changes nothing either; operation "C" sets it only with "C" or
  // "F".
  if (op == "A" || op == "B") {
    if (op == "A" && trib == "N") {
      nfse.NaturezaOperacao = NO::no7;
    } else if (trib == "G") {
      nfse.NaturezaOperacao = NO::no2;
    } else if (trib == "T") {
      nfse.NaturezaOperacao = NO::no1;
    }
  } else if (op == "C" && trib == "C") {
    nfse.NaturezaOperacao = NO::no3;
  } else if (op == "C" && trib == "F") {
    nfse.NaturezaOperacao = NO::no4;
  }
  // Called after the nature is chosen, so a "K" taxation overrides the choice above.
  AplicarOperacaoETributacao(nfse, op, trib);

  LerRetencoesFederais(v);
  v.AliquotaPis = LerDecimal("AliquotaPIS");
  v.AliquotaCofins = LerDecimal("AliquotaCOFINS");
  v.AliquotaInss = LerDecimal("AliquotaINSS");
  v.AliquotaIr = LerDecimal("AliquotaIR");
  v.AliquotaCsll = LerDecimal("AliquotaCSLL");
  nfse.OutrasInformacoes = LerTexto("DescricaoRPS");
  nfse.MotivoCancelamento = LerTexto("MotCancelamento");
  nfse.IntermediarioServico.CpfCnpj = LerTexto("CpfCnpjIntermediario");

  nfse.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
  nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero);

  // Items are read before the totals because ValorServicos here comes only from the items' totals.
  LerItens(Leitor(), nfse.Servico);

  // Net value is services minus deductions, both discounts and retained ISS: services 100,
  // deductions 10 and retained ISS 5 give 85. The federal retentions are not subtracted in this
  // reader.
  v.ValorLiquidoNfse = SubtrairMoeda(
      v.ValorServicos, SomarMoeda(SomarMoeda(v.ValorDeducoes, v.DescontoCondicionado),
                                  SomarMoeda(v.DescontoIncondicionado, v.ValorIssRetido)));
  // The calculation base is set to the same net value.
  v.BaseCalculo = v.ValorLiquidoNfse;
  return true;
}

bool TNFSeR::LerNotaISSDSF() {
  TNFSe& nfse = NFSe();
  TValores& v = nfse.Servico.Valores;
  // The grouping is reset to the whole text, so every LerTexto below searches the full document by
  // element name.
  Leitor().SetGrupo(Leitor().Arquivo());
  const std::string& texto = Leitor().Arquivo();

  // The layout is detected only by these literal tags; a text with none of them skips all reading
  // and only the net value is recomputed from the values already held.
  if (Contem(texto, "<Notas>") || Contem(texto, "<Nota>") || Contem(texto, "<ConsultaNFSe>")) {
    VersaoNFSe = TVersaoNFSe::ve100;

    nfse.Numero = LerTexto("NumeroNota");
    // "NumeroNFe" is read only when "NumeroNota" is empty.
    if (nfse.Numero.empty()) nfse.Numero = LerTexto("NumeroNFe");
    nfse.NumeroLote = LerTexto("NumeroLote");
    nfse.CodigoVerificacao = LerTexto("CodigoVerificacao");
    // A second element name is tried only when "CodigoVerificacao" gives nothing.
    if (nfse.CodigoVerificacao.empty()) nfse.CodigoVerificacao = LerTexto("CodigoVerificao");
    nfse.DataEmissaoRps = LerDataHora("DataEmissaoRPS");
    // The competence is the RPS issue month as "yyyymm".
    nfse.Competencia = AnoMes(LerData("DataEmissaoRPS"));
    nfse.DataEmissao = LerDataHora("DataProcessamento");
    // With no processing date the issue date falls back to the RPS issue date.
    if (nfse.DataEmissao.Ms() == 0) nfse.DataEmissao = nfse.DataEmissaoRps;
    nfse.Status = SameText(LerTexto("SituacaoRPS"), "C") ? TnfseStatusRPS::srCancelado
                                                         : TnfseStatusRPS::srNormal;
    nfse.IdentificacaoRps.Numero = LerTexto("NumeroRPS");
    nfse.IdentificacaoRps.Serie = LerTexto("SerieRPS");
    nfse.SeriePrestacao = LerTexto("SeriePrestacao");
    nfse.PrestadorServico.Contato.Telefone =
        Telefone(LerTexto("DDDPrestador"), LerTexto("TelefonePrestador"));

    TDadosTomador& tomador = nfse.Tomador;
    tomador.RazaoSocial = LerTexto("RazaoSocialTomador");
    tomador.Endereco.TipoLogradouro = LerTexto("TipoLogradouroTomador");
    tomador.Endereco.Endereco = LerTexto("LogradouroTomador");
    tomador.Endereco.Numero = LerTexto("NumeroEnderecoTomador");
    tomador.Endereco.Complemento = LerTexto("ComplementoEnderecoTomador");
    tomador.Endereco.TipoBairro = LerTexto("TipoBairroTomador");
    tomador.Endereco.Bairro = LerTexto("BairroTomador");
    tomador.Endereco.CEP = LerTexto("CEPTomador");
    // Only a non-empty city fills the taker's municipality, its name and its state, the state from
    // the first two digits of the IBGE code; an empty city leaves all three as they were.
    if (const std::string cidade = LerTexto("CidadeTomador"); !cidade.empty()) {
      tomador.Endereco.CodigoMunicipio = IbgeDoSiafi(cidade);
      tomador.Endereco.xMunicipio = NomeMunicipioDoTexto(tomador.Endereco.CodigoMunicipio);
      tomador.Endereco.UF =
          SiglaUFPorCodigo(PrimeirosDoisComoInteiro(tomador.Endereco.CodigoMunicipio));
    }
    tomador.IdentificacaoTomador.InscricaoMunicipal = LerTexto("InscricaoMunicipalTomador");
    tomador.IdentificacaoTomador.CpfCnpj = LerTexto("CPFCNPJTomador");
    tomador.Contato.Email = LerTexto("EmailTomador");
    tomador.Contato.Telefone = Telefone(LerTexto("DDDTomador"), LerTexto("TelefoneTomador"));

    TDadosServico& servico = nfse.Servico;
    servico.CodigoCnae = LerTexto("CodigoAtividade");
    v.Aliquota = LerDecimal("AliquotaAtividade");
    const std::string recolhimento = UpperCase(LerTexto("TipoRecolhimento"));
    v.IssRetido = recolhimento == "R" ? TnfseSituacaoTributaria::stRetencao
                                      : TnfseSituacaoTributaria::stNormal;
    nfse.TipoRecolhimento = recolhimento;
    // An empty place of service keeps the municipality already held.
    if (const std::string municipio = LerTexto("MunicipioPrestacao"); !municipio.empty()) {
      servico.CodigoMunicipio = IbgeDoSiafi(municipio);
    }

    const std::string op = UpperCase(LerTexto("Operacao"));
    const std::string trib = UpperCase(LerTexto("Tributacao"));
    if (op.empty()) {
      // the nature stays as it was
    } else if (op == "A" && trib == "N") {
      nfse.NaturezaOperacao = NO::no7;
    } else if (op == "A" || op == "B") {
      // The provider's municipality is not read in this reader, so the comparison uses whatever
      // the note held before; equal codes give no1, different ones no2. Operation "B" with "N"
      // also lands here.
      nfse.NaturezaOperacao =
          servico.CodigoMunicipio == nfse.PrestadorServico.Endereco.CodigoMunicipio ? NO::no1
                                                                                    : NO::no2;
    } else if (op == "C" && trib == "C") {
      nfse.NaturezaOperacao = NO::no3;
    } else if (op == "C" && trib == "F") {
      nfse.NaturezaOperacao = NO::no4;
    }
    // Applied after the nature, so "K" still overrides it.
    AplicarOperacaoETributacao(nfse, op, trib);

    LerRetencoesFederais(v);
    v.AliquotaPis = LerDecimal("AliquotaPIS");
    v.AliquotaCofins = LerDecimal("AliquotaCOFINS");
    v.AliquotaInss = LerDecimal("AliquotaINSS");
    v.AliquotaIr = LerDecimal("AliquotaIR");
    v.AliquotaCsll = LerDecimal("AliquotaCSLL");
    // Here the RPS description becomes the service description, and the other information is
    // emptied rather than filled as the RPS reader does.
    servico.Discriminacao = LerTexto("DescricaoRPS");
    nfse.OutrasInformacoes.clear();
    nfse.MotivoCancelamento = LerTexto("MotCancelamento");
    nfse.IntermediarioServico.CpfCnpj = LerTexto("CPFCNPJIntermediario");
    servico.CodigoTributacaoMunicipio = servico.CodigoCnae;

    nfse.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
    // An identifier already present is kept.
    if (nfse.InfID.ID.empty()) nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero);

    if (Extrair(1, "Deducoes")) {
      // Each deduction is read until ExtrairItem finds no further "Deducao".
      for (int i = 1; ExtrairItem(1, "Deducao", i); ++i) {
        auto& d = servico.Deducao.New();
        d.DeducaoPor = TextoParaDeducaoPor(LerTexto("DeducaoPor"));
        d.TipoDeducao = TextoParaTipoDeducao(LerTexto("TipoDeducao"));
        d.CpfCnpjReferencia = LerTexto("CPFCNPJReferencia");
        d.NumeroNFReferencia = LerTexto("NumeroNFReferencia");
        d.ValorTotalReferencia = LerDecimal("ValorTotalReferencia");
        d.PercentualDeduzir = LerDecimal("PercentualDeduzir");
        d.ValorDeduzir = LerDecimal("ValorDeduzir");
      }
    }
    LerItens(Leitor(), nfse.Servico);
  }

  // These totals are computed even when no layout tag matched.
  const Currency retencoes = SomarMoeda(
      SomarMoeda(SomarMoeda(v.ValorPis, v.ValorCofins), SomarMoeda(v.ValorInss, v.ValorIr)),
      v.ValorCsll);
  const Currency descontos = SomarMoeda(SomarMoeda(v.ValorDeducoes, v.DescontoCondicionado),
                                        SomarMoeda(v.DescontoIncondicionado, v.ValorIssRetido));
  // Net value subtracts the federal retentions too: services 1000, PIS 6.5, COFINS 30, IR 15 and
  // CSLL 10 make 61.5; with retained ISS 20 and nothing else the net is 1000 − 81.5 = 918.5.
  v.ValorLiquidoNfse = SubtrairMoeda(v.ValorServicos, SomarMoeda(retencoes, descontos));
  // The calculation base is set to the same net value.
  v.BaseCalculo = v.ValorLiquidoNfse;
  return true;
}

}  // namespace vorn
