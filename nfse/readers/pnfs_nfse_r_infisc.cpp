// The Infisc invoice readers: an "NFS-e" document in version 1.00 or 1.1,
// chosen by the layout version of the provider.

#include <cstdint>
#include <string>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/exception.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// A whole number converted by the reader itself: an empty text is no value
// (0); a text that is not a number, or one outside the model's range, is
// unreadable.
int32_t InteiroDoTexto(const std::string& texto) {
  if (texto.empty()) return 0;
  // The text is parsed to 64 bits first, so a value past 32 bits is caught here rather than
  // wrapping; "3000000000" raises.
  const int64_t n = StrToInt(texto);
  if (n < INT32_MIN || n > INT32_MAX)
    throw EConvertError("'" + texto + "' não é um valor inteiro válido");
  return static_cast<int32_t>(n);
}

// A municipality code as a whole number, 0 when it is none.
int32_t InteiroOuZero(const std::string& texto) {
  int64_t n = 0;
  // Every failure (empty, not a number, out of range) gives 0, so the callers cannot tell a bad
  // code from none.
  if (!TryStrToInt(texto, n) || n < INT32_MIN || n > INT32_MAX) return 0;
  return static_cast<int32_t>(n);
}

// The emission from the "dEmi" (YYYY-MM-DD) and "hEmi" (hh:mm) texts. No
// date gives no emission, and no time gives midnight; a present part that
// is not a number, or an impossible date or time, raises EConvertError.
TDateTime DataHoraEmissao(const std::string& data, const std::string& hora) {
  if (data.empty()) return TDateTime();
  // Copy counts from 1: the year is characters 1 to 4, and positions 6 and 9 skip the dashes for
  // month and day.
  auto parte = [](const std::string& texto, int inicio, int tamanho) {
    return static_cast<int>(StrToInt(Copy(texto, inicio, tamanho)));
  };
  const int ano = parte(data, 1, 4);
  const int mes = parte(data, 6, 2);
  const int dia = parte(data, 9, 2);
  // With no time the emission is the date alone, which is midnight.
  if (hora.empty()) return TDateTime::EncodeDate(ano, mes, dia);
  // The hour is characters 1 and 2 and the minute characters 4 and 5, past the colon.
  return TDateTime::EncodeDateTime(ano, mes, dia, parte(hora, 1, 2), parte(hora, 4, 2));
}

TnfseStatusRPS StatusAnulada(const std::string& anulada) {
  // The comparison ignores case, so "s" also cancels; anything else, absent included, is normal.
  return SameText(anulada, "S") ? TnfseStatusRPS::srCancelado : TnfseStatusRPS::srNormal;
}

}  // namespace

bool TNFSeR::LerNotaInfisc() {
  TLeitor& leitor = Leitor();
  leitor.SetGrupo(leitor.Arquivo());
  // Only the bare root: one with attributes or a prefix is another document.
  if (leitor.Arquivo().find("<NFS-e>") == std::string::npos) return false;
  // Only ve110 gets the 1.1 reader; every other version falls to 1.00.
  return VersaoNFSe == TVersaoNFSe::ve110 ? LerNotaInfiscV11() : LerNotaInfiscV10();
}

bool TNFSeR::LerNotaInfiscV10() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;
  VersaoXML = "1";

  if (Extrair(1, "Id")) {
    nfse.CodigoVerificacao = LerTexto("cNFS-e");
    nfse.NaturezaOperacao = Converter(TextoParaNaturezaOperacao, LerTexto("natOp"));
    nfse.SeriePrestacao = LerTexto("serie");
    nfse.Numero = LerTexto("nNFS-e");
    // The competence keeps "dEmi" as written, and the same text feeds the emission date.
    nfse.Competencia = LerTexto("dEmi");
    nfse.DataEmissao = DataHoraEmissao(nfse.Competencia, LerTexto("hEmi"));
    servico.CodigoMunicipio = LerTexto("cMunFG");
    nfse.ChaveNFSe = LerTexto("refNF");
    nfse.Status = StatusAnulada(LerTexto("anulada"));
    // The Id is built from the digits of the verification code, not of the invoice number.
    nfse.InfID.ID = SomenteDigitos(nfse.CodigoVerificacao);
    // A municipality code that is not a number gives an incidence of 0.
    servico.MunicipioIncidencia = InteiroOuZero(servico.CodigoMunicipio);
  }

  if (Extrair(1, "emit")) {
    TDadosPrestador& p = nfse.PrestadorServico;
    // The CNPJ and municipal registration go both to Prestador and to the provider's
    // identification, so the two hold the same values.
    nfse.Prestador.Cnpj = LerTexto("CNPJ");
    p.IdentificacaoPrestador.Cnpj = nfse.Prestador.Cnpj;
    p.RazaoSocial = LerTexto("xNome");
    nfse.Prestador.InscricaoMunicipal = LerTexto("IM");
    p.IdentificacaoPrestador.InscricaoMunicipal = nfse.Prestador.InscricaoMunicipal;
    p.NomeFantasia = LerTexto("xFant");
    // Phone and e-mail sit inside "end" here, so without that group they stay unread.
    if (Extrair(2, "end")) {
      p.Endereco.Endereco = LerTexto("xLgr");
      p.Endereco.Numero = LerTexto("nro");
      p.Endereco.Complemento = LerTexto("xCpl");
      p.Endereco.Bairro = LerTexto("xBairro");
      p.Endereco.CodigoMunicipio = LerTexto("cMun");
      p.Endereco.xMunicipio = NomeMunicipioDoTexto(p.Endereco.CodigoMunicipio);
      p.Endereco.UF = LerTexto("UF");
      p.Endereco.CEP = LerTexto("CEP");
      p.Contato.Telefone = LerTexto("fone");
      p.Contato.Email = LerTexto("xEmail");
    }
  }

  if (Extrair(1, "TomS")) {
    TDadosTomador& t = nfse.Tomador;
    // The taker's document is read from the current "TomS" group.
    t.IdentificacaoTomador.CpfCnpj = Leitor().rCampoCNPJCPF();
    t.RazaoSocial = LerTexto("xNome");
    t.IdentificacaoTomador.InscricaoMunicipal = LerTexto("IM");
    if (Extrair(2, "ender")) {
      t.Endereco.Endereco = LerTexto("xLgr");
      t.Endereco.Numero = LerTexto("nro");
      t.Endereco.Complemento = LerTexto("xCpl");
      t.Endereco.Bairro = LerTexto("xBairro");
      t.Endereco.CodigoMunicipio = LerTexto("cMun");
      t.Endereco.xMunicipio = NomeMunicipioDoTexto(t.Endereco.CodigoMunicipio);
      t.Endereco.UF = LerTexto("UF");
      t.Endereco.CEP = LerTexto("CEP");
      t.Contato.Telefone = LerTexto("fone");
      t.Contato.Email = LerTexto("xEmail");
    }
  }

  // A "det" without "serv" holds no item and is passed over, so that every
  // item is filled from its own group.
  for (int n = 1; ExtrairItem(1, "det", n); ++n) {
    // Each "det" is extracted anew at level 1, so "serv" found at level 2 belongs to that "det"
    // alone.
    if (!Extrair(2, "serv")) continue;
    TItemServicoCollectionItem& item = servico.ItemServico.New();
    item.Codigo = LerTexto("cServ");
    item.Descricao = LerTexto("xServ");
    // For example, code "0701" with description "Consulting" gives "0701 - Consulting".
    item.Discriminacao = item.Codigo + " - " + item.Descricao;
    item.Quantidade = LerDecimal("qTrib");
    item.ValorUnitario = LerDecimal("vUnit");
    item.ValorServicos = LerDecimal("vServ");
    item.DescontoIncondicionado = LerDecimal("vDesc");
    item.BaseCalculo = LerDecimal("vBCISS");
    item.Aliquota = LerDecimal("pISS");
    item.ValorIss = LerDecimal("vISS");
    item.ValorIr = LerDecimal("vRetIRF");
    item.ValorPis = LerDecimal("vRetLei10833-PIS-PASEP");
    item.ValorCofins = LerDecimal("vRetLei10833-COFINS");
    item.ValorCsll = LerDecimal("vRetLei10833-CSLL");
    item.ValorInss = LerDecimal("vRetINSS");
  }

  if (Extrair(1, "total")) {
    v.ValorServicos = LerDecimal("vServ");
    v.DescontoIncondicionado = LerDecimal("vDesc");
    v.ValorLiquidoNfse = LerDecimal("vtLiq");
    if (Extrair(2, "ISS")) {
      v.BaseCalculo = LerDecimal("vBCISS");
      v.ValorIss = LerDecimal("vISS");
      v.ValorIssRetido = LerDecimal("vSTISS");
      // A retained ISS moves the incidence to the taker's municipality code, read from "TomS"
      // above. An absent or non-numeric code gives 0.
      if (v.ValorIssRetido > Currency()) {
        v.IssRetido = TnfseSituacaoTributaria::stRetencao;
        servico.MunicipioIncidencia = InteiroOuZero(nfse.Tomador.Endereco.CodigoMunicipio);
      }
    }
  }

  if (Extrair(1, "Observacoes")) nfse.OutrasInformacoes = LerTexto("xInf");
  return true;
}

bool TNFSeR::LerNotaInfiscV11() {
  TNFSe& nfse = NFSe();
  TDadosServico& servico = nfse.Servico;
  TValores& v = servico.Valores;
  VersaoXML = "1.1";
  // The issuer's "end" and the taker's "ender" carry the same elements.
  auto ler_endereco = [this](TEndereco& e) {
    e.Endereco = LerTexto("xLgr");
    e.Numero = LerTexto("nro");
    e.Complemento = LerTexto("xCpl");
    e.Bairro = LerTexto("xBairro");
    e.CodigoMunicipio = LerTexto("cMun");
    e.xMunicipio = NomeMunicipioDoTexto(e.CodigoMunicipio);
    e.UF = LerTexto("UF");
    e.CEP = LerTexto("CEP");
    e.CodigoPais = LerInteiro("cPais");
    e.xPais = LerTexto("xPais");
  };

  // The whole file is made current so that "infAdicLT" is found wherever it sits. The lambda above
  // reads from whichever group is current when it is called.
  Leitor().SetGrupo(Leitor().Arquivo());
  servico.CodigoMunicipio = LerTexto("infAdicLT");

  if (Extrair(1, "Id")) {
    nfse.Numero = LerTexto("nNFS-e");
    nfse.CodigoVerificacao = LerTexto("cNFS-e");
    nfse.SeriePrestacao = LerTexto("serie");
    nfse.Competencia = LerTexto("dEmi");
    nfse.ModeloNFSe = LerTexto("mod");
    nfse.DataEmissao = DataHoraEmissao(nfse.Competencia, LerTexto("hEmi"));
    nfse.Status = StatusAnulada(LerTexto("anulada"));
    // The cancellation flag has its own tag, apart from "anulada", which sets the status.
    nfse.Cancelada = Converter(LetraParaSimNao, LerTexto("cancelada"));
    nfse.MotivoCancelamento = LerTexto("motCanc");
    nfse.InfID.ID = SomenteDigitos(nfse.CodigoVerificacao);
    nfse.ChaveNFSe = LerTexto("refNF");
    // "ambienteEmi" is converted as a yes/no text into Producao.
    nfse.Producao = Converter(TextoParaSimNao, LerTexto("ambienteEmi"));
  }

  if (Extrair(1, "prest")) {
    TDadosPrestador& p = nfse.PrestadorServico;
    nfse.Prestador.Cnpj = LerTexto("CNPJ");
    nfse.Prestador.InscricaoEstadual = LerTexto("IE");
    p.RazaoSocial = LerTexto("xNome");
    p.NomeFantasia = LerTexto("xFant");
    nfse.Prestador.InscricaoMunicipal = LerTexto("IM");
    p.IdentificacaoPrestador.Cnpj = nfse.Prestador.Cnpj;
    p.IdentificacaoPrestador.InscricaoMunicipal = nfse.Prestador.InscricaoMunicipal;
    p.IdentificacaoPrestador.InscricaoEstadual = nfse.Prestador.InscricaoEstadual;
    p.Contato.Telefone = LerTexto("fone");
    p.Contato.Email = LerTexto("xEmail");
    const std::string regime = LerTexto("regimeTrib");
    // Codes other than 1 to 3, an absent one included, leave the regime as it was.
    if (regime == "1") {
      nfse.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retSimplesNacional;
    } else if (regime == "2") {
      nfse.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retMicroempresarioEmpresaPP;
    } else if (regime == "3") {
      nfse.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retLucroReal;
    }
    if (Extrair(2, "end")) ler_endereco(p.Endereco);
  }

  if (Extrair(1, "TomS")) {
    TDadosTomador& t = nfse.Tomador;
    t.IdentificacaoTomador.CpfCnpj = Leitor().rCampoCNPJCPF();
    t.RazaoSocial = LerTexto("xNome");
    t.Contato.Email = LerTexto("xEmail");
    t.IdentificacaoTomador.InscricaoEstadual = LerTexto("IE");
    t.IdentificacaoTomador.InscricaoMunicipal = LerTexto("IM");
    t.Contato.Telefone = LerTexto("fone");
    if (Extrair(2, "ender")) ler_endereco(t.Endereco);
  }

  // The incidence is reset so that the first item with a nonzero "localTributacao" sets it, and
  // later items never replace it. An empty code gives 0 and the next item is tried; a non-numeric
  // one raises EConvertError.
  servico.MunicipioIncidencia = 0;
  // A "det" without "serv" holds no item; its "ISSST" has no item to go to.
  for (int n = 1; ExtrairItem(1, "det", n); ++n) {
    if (!Extrair(2, "serv")) continue;
    if (servico.MunicipioIncidencia == 0)
      servico.MunicipioIncidencia = InteiroDoTexto(LerTexto("localTributacao"));
    TItemServicoCollectionItem& item = servico.ItemServico.New();
    item.CodServ = LerTexto("cServ");
    item.CodLCServ = LerTexto("cLCServ");
    item.Descricao = LerTexto("xServ");
    item.Discriminacao = item.CodServ + " - " + item.Descricao;
    item.Quantidade = LerDecimal("qTrib");
    item.ValorUnitario = LerDecimal("vUnit");
    // Both ValorTotal and ValorServicos take "vServ".
    item.ValorTotal = LerDecimal("vServ");
    item.ValorServicos = LerDecimal("vServ");
    item.DescontoIncondicionado = LerDecimal("vDesc");
    item.BaseCalculo = LerDecimal("vBCISS");
    item.Aliquota = LerDecimal("pISS");
    item.ValorIss = LerDecimal("vISS");
    item.ValorIr = LerDecimal("vRetIR");
    item.ValorPis = LerDecimal("vRetPISPASEP");
    item.ValorCofins = LerDecimal("vRetCOFINS");
    item.ValorCsll = LerDecimal("vRetCSLL");
    item.ValorInss = LerDecimal("vRetINSS");
    // "ISSST" is extracted at level 2, beside "serv" in the same "det". The next pass re-extracts
    // "det", so the change of current group does not carry over.
    if (Extrair(2, "ISSST")) {
      item.AlicotaISSST = LerDecimal("pISSST");
      item.ValorISSST = LerDecimal("vISSST");
    }
  }

  // One group is one expense: of several "despesa" inside it, the first.
  for (int n = 1; ExtrairItem(1, "despesas", n); ++n) {
    // Expenses are appended to the collection, one per "despesas" group, numbered from 1.
    TDespesaCollectionItem& despesa = nfse.Despesa.New();
    despesa.nItemDesp = LerTexto("nItemDesp");
    despesa.xDesp = LerTexto("xDesp");
    despesa.dDesp = LerData("dDesp");
    despesa.vDesp = LerDecimal("vDesp");
  }

  if (Extrair(1, "total")) {
    v.ValorServicos = LerDecimal("vServ");
    v.DescontoIncondicionado = LerDecimal("vDesc");
    v.ValorLiquidoNfse = LerDecimal("vtLiq");
    v.ValorDespesasNaoTributaveis = LerDecimal("vtDespesas");
    if (Extrair(2, "ISS")) {
      v.BaseCalculo = LerDecimal("vBCISS");
      v.ValorIss = LerDecimal("vISS");
      v.ValorIssRetido = LerDecimal("vSTISS");
      // Unlike version 1.00, a retention here leaves the incidence municipality unchanged.
      if (v.ValorIssRetido > Currency()) v.IssRetido = TnfseSituacaoTributaria::stRetencao;
    }
    // The totals' retentions go only to the invoice values; the items keep their own.
    if (Extrair(2, "Ret")) {
      v.ValorIr = LerDecimal("vRetIR");
      v.ValorPis = LerDecimal("vRetPISPASEP");
      v.ValorCofins = LerDecimal("vRetCOFINS");
      v.ValorCsll = LerDecimal("vRetCSLL");
      v.ValorInss = LerDecimal("vRetINSS");
    }
  }

  if (Extrair(1, "transportadora")) {
    TDadosTransportadora& t = nfse.Transportadora;
    t.xNomeTrans = LerTexto("xNomeTrans");
    t.xCpfCnpjTrans = LerTexto("xCpfCnpjTrans");
    t.xInscEstTrans = LerTexto("xInscEstTrans");
    t.xPlacaTrans = LerTexto("xPlacaTrans");
    t.xEndTrans = LerTexto("xEndTrans");
    // Codes go through InteiroDoTexto, so a non-numeric or out-of-range one raises EConvertError
    // out of the read, and an empty one gives 0.
    t.cMunTrans = InteiroDoTexto(LerTexto("cMunTrans"));
    t.xMunTrans = LerTexto("xMunTrans");
    t.xUFTrans = LerTexto("xUfTrans");
    t.cPaisTrans = InteiroDoTexto(LerTexto("cPaisTrans"));
    // A payer code outside the table reads as the table's first row, as
    // every unknown code does.
    t.vTipoFreteTrans = InteiroDoTexto(LerTexto("vTipoFreteTrans")) == 1 ? TnfseFrete::tfTomador
                                                                         : TnfseFrete::tfPrestador;
  }

  if (Extrair(1, "faturas")) {
    // Installments are the "fat" items at level 2 inside "faturas", numbered from 1 and appended
    // to the payment condition.
    for (int n = 1; ExtrairItem(2, "fat", n); ++n) {
      TParcelasCollectionItem& parcela = nfse.CondicaoPagamento.Parcelas.New();
      // A non-numeric installment number raises EConvertError; an empty one gives installment 0.
      parcela.Parcela = InteiroDoTexto(LerTexto("nFat"));
      parcela.DataVencimento = LerData("dVenc");
      parcela.Valor = LerDecimal("vFat");
    }
  }

  // Each "infAdic" group appends its text, with no separator, to what OutrasInformacoes already
  // holds; "A" then "B" give "AB".
  for (int n = 1; ExtrairItem(1, "infAdic", n); ++n) nfse.OutrasInformacoes += LerTexto("infAdic");
  return true;
}

}  // namespace vorn
