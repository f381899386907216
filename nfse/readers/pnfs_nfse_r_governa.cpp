// The Governa readers: the few identifying elements of an RPS lot, and the
// invoice of the provider's RPS query answer, whose amounts come with the
// decimal separator of the regional settings.

#include <string>

#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/exception.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"

namespace vorn {

namespace {

// A number written with the regional decimal separator; an empty text is
// no value (0), anything else that does not read raises.
double NumeroRegional(const std::string& texto, const std::string& tag) {
  // An absent or empty amount is zero rather than an error.
  if (texto.empty()) return 0;
  double valor = 0;
  // Parsing uses the decimal separator of the current regional settings, so the same text can read
  // differently under different settings. The tag goes into the message so the failing field can
  // be found.
  if (!TryParseDouble(texto, valor, CurrentRegionalSettings().decimal_separator))
    throw EConvertError("'" + texto + "' não é um valor válido (" + tag + ")");
  return valor;
}

// Receipt is the day of reading, without the time of day.
TDateTime Hoje() { return Now().DateOnly(); }

}  // namespace

// The amount passes through double, so the Currency is whatever FromDouble makes of the parsed
// number.
Currency TNFSeR::LerMoedaRegional(std::string_view tag) {
  return Currency::FromDouble(NumeroRegional(LerTexto(tag), std::string(tag)));
}

bool TNFSeR::LerRpsGoverna() {
  TNFSe& nfse = NFSe();
  // Without a lot every value below reads as empty.
  Extrair(1, "LoteRps");
  // Receipt is the day of reading, not a value from the lot.
  nfse.dhRecebimento = Hoje();
  nfse.Prestador.InscricaoMunicipal = LerTexto("CodCadBic");
  nfse.Prestador.ChaveAcesso = LerTexto("ChvAcs");
  nfse.CodigoVerificacao = LerTexto("CodVer");
  nfse.IdentificacaoRps.Numero = LerTexto("NumRps");
  return true;
}

bool TNFSeR::LerNotaGoverna() {
  TNFSe& nfse = NFSe();
  // These reads come from the current group before "Nfse" is extracted. Without an "Nfse" group
  // they are all the invoice gets, and the call still reports success.
  nfse.dhRecebimento = Hoje();
  nfse.Prestador.InscricaoMunicipal = LerTexto("CodCadBic");
  nfse.Prestador.ChaveAcesso = LerTexto("ChvAcs");
  nfse.Numero = LerTexto("NumNot");
  nfse.IdentificacaoRps.Numero = LerTexto("NumRps");

  if (!Extrair(1, "Nfse")) return true;

  // Inside "Nfse" the invoice and RPS numbers are read again, replacing the values found before.
  nfse.Numero = LerTexto("NumNot");
  nfse.IdentificacaoRps.Numero = LerTexto("NumRps");
  nfse.CodigoVerificacao = LerTexto("CodVer");
  TDadosPrestador& p = nfse.PrestadorServico;
  p.RazaoSocial = LerTexto("RzSocialPr");
  p.IdentificacaoPrestador.Cnpj = LerTexto("CNPJPr");
  p.IdentificacaoPrestador.InscricaoEstadual = LerTexto("IEPr");
  p.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("CodCadBic");
  p.Endereco.Endereco = LerTexto("EndLogradouroPr");
  p.Endereco.Numero = LerTexto("EndNumeroPr");
  p.Endereco.Bairro = LerTexto("EndBairroPr");
  p.Endereco.Complemento = LerTexto("EndComplPr");
  p.Endereco.xMunicipio = LerTexto("EndCidadePr");
  p.Endereco.CEP = LerTexto("EndCEPPr");
  p.Endereco.UF = LerTexto("EndUFPr");

  TValores& v = nfse.Servico.Valores;
  // The service value is read from the unit price tag, with the regional separator.
  v.ValorServicos = LerMoedaRegional("VlrUnt");
  v.ValorPis = LerMoedaRegional("VlrPIS");
  v.ValorCofins = LerMoedaRegional("VlrCofins");
  v.ValorInss = LerMoedaRegional("VlrINSS");
  v.ValorIr = LerMoedaRegional("VlrIR");
  nfse.DataEmissao = LerData("DtemiNfse");

  TDadosTomador& t = nfse.Tomador;
  t.RazaoSocial = LerTexto("NomTmd");
  t.IdentificacaoTomador.CpfCnpj = LerTexto("NumDocTmd");
  nfse.TipoRecolhimento = LerTexto("TipRec");
  t.IdentificacaoTomador.InscricaoEstadual = LerTexto("InscricaoEstadual");
  nfse.OutrasInformacoes = LerTexto("Obs");
  t.Endereco.Endereco = LerTexto("DesEndTmd");
  t.Endereco.Bairro = LerTexto("NomBaiTmd");
  t.Endereco.xMunicipio = LerTexto("NomCidTmd");
  t.Endereco.UF = LerTexto("CodEstTmd");
  t.Endereco.CEP = LerTexto("CEPTmd");
  // The competence keeps the emission text as written, while DataEmissao above holds its parsed
  // date.
  nfse.Competencia = LerTexto("DtemiNfse");
  nfse.Servico.CodigoCnae = LerTexto("CodAti");
  nfse.Servico.Discriminacao = LerTexto("DesSvc");
  nfse.Servico.Descricao = LerTexto("DescricaoServ");

  // Items are numbered from 1, and the loop ends at the first missing "ItemNfse".
  for (int n = 1; ExtrairItem(1, "ItemNfse", n); ++n) {
    TItemServicoCollectionItem& item = nfse.Servico.ItemServico.New();
    item.Descricao = LerTexto("DesSvc");
    // Quantity and unit price parse with the regional separator; an unreadable text raises
    // EConvertError out of the whole read.
    const double quantidade = NumeroRegional(LerTexto("QdeSvc"), "QdeSvc");
    const double unitario = NumeroRegional(LerTexto("VlrUnt"), "VlrUnt");
    item.Quantidade = Currency::FromDouble(quantidade);
    item.ValorUnitario = Currency::FromDouble(unitario);
    // The total is the product of the two doubles, converted once. For example, 3 × 12.50 gives
    // 37.50.
    item.ValorTotal = Currency::FromDouble(quantidade * unitario);
  }

  // Adds every item in the list onto whatever ValorLiquidoNfse already held. For example, items of
  // 37.50 and 12.50 on a zero start give 50.00.
  for (int i = 0; i < nfse.Servico.ItemServico.Count(); ++i)
    v.ValorLiquidoNfse = SomarMoeda(v.ValorLiquidoNfse, nfse.Servico.ItemServico[i].ValorTotal);
  return true;
}

}  // namespace vorn
