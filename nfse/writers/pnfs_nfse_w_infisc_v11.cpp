// Version 1.1 of the Infisc layout: issuer "prest" with e-mail and state
// registration, items with their own withholding bases and rates, expenses,
// instalments as "faturas", and the free text in pieces of 250 characters.

#include <cstdint>
#include <string>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/pnfs_nfse_w_infisc.h"
#include "platform/base/date_format.h"
#include "platform/base/regional_settings.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using enum TpcnTipoCampo;
using R = TnfseRegimeEspecialTributacao;
using S = TnfseSituacaoTributaria;

// Issuers of this municipality send no environment, form of issue or
// global-contract flag.
constexpr std::string_view kMunicipioSemAmbiente = "4308607";

// The free text goes out in pieces of this many characters.
constexpr size_t kTamanhoInfAdic = 250;
// Each piece is validated against its own length, so a long text does not
// turn every RPS into a failed one.
constexpr int kMaxInfAdic = 250;

// Counts only values strictly above zero as present, so a zero or negative withholding leaves out
// its whole group of base, rate and value.
bool Positivo(Currency valor) { return valor > Currency(); }

}  // namespace

// Writes the groups in a fixed order. The site group goes out only when the global-contract flag
// converts to "1", and the carrier group only when the carrier's CPF/CNPJ is not empty. Expenses
// and instalments go out only when their collections are not empty.
void TNFSeW_Infisc::GerarNFSeV11() {
  const TNFSe& n = *NFSe;
  Gerador.wGrupoNFSe("NFS-e");
  Gerador.wGrupoNFSe("infNFSe versao=\"1.1\"");

  GerarIdentificacaoV11();
  GerarPrestadorV11();
  GerarTomadorV11();
  if (EmpreitadaGlobalParaTexto(n.EmpreitadaGlobal) == "1") GerarDadosDaObra();
  if (!n.Transportadora.xCpfCnpjTrans.empty()) GerarTransportadora();
  // Must run before GerarTotalV11: it resets and fills FdTotBCISS and FdTotISS, which the total
  // group writes for a normal ISS situation.
  GerarDetalhamentoV11();
  if (n.Despesa.Count() > 0) GerarDespesasV11();
  GerarTotalV11();
  if (n.CondicaoPagamento.Parcelas.Count() > 0) GerarFaturasV11();

  // infAdicLT carries the incidence municipality as decimal text, the same value each item gets in
  // localTributacao.
  const std::string incidencia = std::to_string(n.Servico.MunicipioIncidencia);
  Gerador.wCampoNFSe(tcStr, "", "infAdicLT", 1, 100, 1, incidencia);
  const std::string& texto = n.OutrasInformacoes;
  // Length and pieces both go through the Utf8 helpers. A 600-character text gives pieces starting
  // at 0, 250 and 500, so three infAdic elements, the last with 100 characters. An empty text
  // gives no infAdic at all.
  const size_t tamanho = Utf8Length(texto);
  for (size_t inicio = 0; inicio < tamanho; inicio += kTamanhoInfAdic)
    Gerador.wCampoNFSe(tcStr, "", "infAdic", 1, kMaxInfAdic, 1,
                       Utf8Substr(texto, inicio, kTamanhoInfAdic));

  Gerador.wGrupoNFSe("/infNFSe");
  Gerador.wGrupoNFSe("/NFS-e");
}

// A key shorter than 31 characters gives an empty cNFS-e, while refNF still carries the whole key
// as it is.
void TNFSeW_Infisc::GerarIdentificacaoV11() {
  const TNFSe& n = *NFSe;
  // Characters 31 to 39 of the 39-character key are the document's code.
  const std::string codigo =
      Utf8Length(n.ChaveNFSe) >= 31 ? Utf8Substr(n.ChaveNFSe, 30, 9) : std::string();
  // The hour takes the regional time separator, so with ":" a note issued at 14:05 gives "14:05"
  // in hEmi.
  const RegionalSettings& regional = CurrentRegionalSettings();

  Gerador.wGrupoNFSe("Id");
  Gerador.wCampoNFSe(tcStr, "", "cNFS-e", 1, 9, 1, codigo);
  Gerador.wCampoNFSe(tcStr, "", "mod", 1, 2, 1, n.ModeloNFSe);
  Gerador.wCampoNFSe(tcStr, "", "serie", 1, 3, 1, n.SeriePrestacao);
  Gerador.wCampoNFSe(tcStr, "", "nNFS-e", 1, 9, 1, n.Numero);
  Gerador.wCampoNFSe(tcStr, "", "dEmi", 1, 10, 1, FormatDateTime("yyyy-mm-dd", n.DataEmissao));
  Gerador.wCampoNFSe(
      tcStr, "", "hEmi", 1, 10, 1,
      FormatDateTime(std::string("hh") + regional.time_separator + "nn", n.DataEmissao));
  // tpNF is always "1". Where the three flags are written, formaEmi is always "2".
  Gerador.wCampoNFSe(tcStr, "", "tpNF", 1, 1, 1, std::string("1"));
  Gerador.wCampoNFSe(tcStr, "", "refNF", 1, 39, 1, n.ChaveNFSe);
  Gerador.wCampoNFSe(tcStr, "", "tpEmis", 1, 1, 1, TipoEmissaoNFSeParaTexto(n.TipoEmissao));
  Gerador.wCampoNFSe(tcStr, "", "cancelada", 1, 1, 1, SimNaoParaLetra(n.Cancelada));
  Gerador.wCampoNFSe(tcStr, "", "canhoto", 1, 1, 1, CanhotoParaTexto(n.Canhoto));
  if (n.PrestadorServico.Endereco.CodigoMunicipio != kMunicipioSemAmbiente) {
    Gerador.wCampoNFSe(tcStr, "", "ambienteEmi", 1, 1, 1, SimNaoParaTexto(n.Producao));
    Gerador.wCampoNFSe(tcStr, "", "formaEmi", 1, 1, 1, std::string("2"));
    Gerador.wCampoNFSe(tcStr, "", "empreitadaGlobal", 1, 1, 1,
                       EmpreitadaGlobalParaTexto(n.EmpreitadaGlobal));
  }
  Gerador.wGrupoNFSe("/Id");
}

// The CNPJ, municipal and state registrations come from n.Prestador, while the name, address and
// contact come from PrestadorServico. xMun is the cut municipality name, so it is empty when the
// code is not one of the table.
void TNFSeW_Infisc::GerarPrestadorV11() {
  const TNFSe& n = *NFSe;
  const TDadosPrestador& p = n.PrestadorServico;
  const TEndereco& e = p.Endereco;

  Gerador.wGrupoNFSe("prest");
  Gerador.wCampoNFSe(tcStr, "", "CNPJ", 1, 14, 1, n.Prestador.Cnpj);
  Gerador.wCampoNFSe(tcStr, "", "xNome", 1, 100, 1, p.RazaoSocial);
  Gerador.wCampoNFSe(tcStr, "", "xFant", 1, 60, 1, p.NomeFantasia);
  Gerador.wCampoNFSe(tcStr, "", "IM", 1, 15, 1, n.Prestador.InscricaoMunicipal);
  Gerador.wCampoNFSe(tcStr, "", "xEmail", 1, 50, 1, p.Contato.Email);

  Gerador.wGrupoNFSe("end");
  Gerador.wCampoNFSe(tcStr, "", "xLgr", 1, 100, 1, e.Endereco);
  Gerador.wCampoNFSe(tcStr, "", "nro", 1, 15, 1, e.Numero);
  Gerador.wCampoNFSe(tcStr, "", "xBairro", 1, 100, 1, e.Bairro);
  Gerador.wCampoNFSe(tcStr, "", "cMun", 1, 7, 1, e.CodigoMunicipio);
  Gerador.wCampoNFSe(tcStr, "", "xMun", 1, 60, 1, NomeMunicipioCortado(e.CodigoMunicipio));
  Gerador.wCampoNFSe(tcStr, "", "UF", 1, 2, 1, e.UF);
  Gerador.wCampoNFSe(tcStr, "", "CEP", 1, 8, 1, e.CEP);
  Gerador.wCampoNFSe(tcInt, "", "cPais", 1, 100, 1, static_cast<int64_t>(e.CodigoPais));
  Gerador.wCampoNFSe(tcStr, "", "xPais", 1, 100, 1, e.xPais);
  Gerador.wGrupoNFSe("/end");

  Gerador.wCampoNFSe(tcStr, "", "fone", 1, 100, 1, p.Contato.Telefone);
  Gerador.wCampoNFSe(tcStr, "", "IE", 1, 15, 1, n.Prestador.InscricaoEstadual);
  // An empty regime code leaves out regimeTrib entirely, rather than writing an empty element.
  const std::string regime = CodigoRegimeInfisc(n.RegimeEspecialTributacao);
  if (!regime.empty()) Gerador.wCampoNFSe(tcStr, "", "regimeTrib", 1, 1, 1, regime);
  Gerador.wGrupoNFSe("/prest");
}

// The taker's document is written as CPF only when it has exactly 11 characters; any other length
// goes out as CNPJ. "12345678901" gives CPF, while an empty or punctuated value such as
// "123.456.789-01" (14 characters) goes out as CNPJ.
void TNFSeW_Infisc::GerarTomadorV11() {
  const TDadosTomador& t = NFSe->Tomador;
  const TEndereco& e = t.Endereco;
  const std::string& documento = t.IdentificacaoTomador.CpfCnpj;

  Gerador.wGrupoNFSe("TomS");
  if (Utf8Length(documento) == 11) {
    Gerador.wCampoNFSe(tcStr, "", "CPF", 1, 11, 1, documento);
  } else {
    Gerador.wCampoNFSe(tcStr, "", "CNPJ", 1, 14, 1, documento);
  }
  Gerador.wCampoNFSe(tcStr, "", "xNome", 1, 100, 1, t.RazaoSocial);

  Gerador.wGrupoNFSe("ender");
  Gerador.wCampoNFSe(tcStr, "", "xLgr", 1, 100, 1, e.Endereco);
  Gerador.wCampoNFSe(tcStr, "", "nro", 1, 15, 1, e.Numero);
  Gerador.wCampoNFSe(tcStr, "", "xCpl", 1, 100, 1, e.Complemento);
  Gerador.wCampoNFSe(tcStr, "", "xBairro", 1, 100, 1, e.Bairro);
  Gerador.wCampoNFSe(tcStr, "", "cMun", 1, 7, 1, e.CodigoMunicipio);
  Gerador.wCampoNFSe(tcStr, "", "xMun", 1, 60, 1, NomeMunicipioCortado(e.CodigoMunicipio));
  Gerador.wCampoNFSe(tcStr, "", "UF", 1, 2, 1, e.UF);
  Gerador.wCampoNFSe(tcStr, "", "CEP", 1, 8, 1, e.CEP);
  Gerador.wCampoNFSe(tcInt, "", "cPais", 1, 100, 1, static_cast<int64_t>(e.CodigoPais));
  Gerador.wCampoNFSe(tcStr, "", "xPais", 1, 100, 1, e.xPais);
  Gerador.wGrupoNFSe("/ender");

  // E-mail and phone pass 0 as the occurrence where the other taker fields pass 1, so they may be
  // left out when empty.
  Gerador.wCampoNFSe(tcStr, "", "xEmail", 1, 100, 0, t.Contato.Email);
  Gerador.wCampoNFSe(tcStr, "", "IE", 1, 15, 1, t.IdentificacaoTomador.InscricaoEstadual);
  Gerador.wCampoNFSe(tcStr, "", "IM", 1, 15, 1, t.IdentificacaoTomador.InscricaoMunicipal);
  Gerador.wCampoNFSe(tcStr, "", "fone", 1, 100, 0, t.Contato.Telefone);
  Gerador.wGrupoNFSe("/TomS");
}

// Numbers items from 1 in collection order. nItem is written as text.
void TNFSeW_Infisc::GerarDetalhamentoV11() {
  const TNFSe& n = *NFSe;
  const S iss_retido = n.Servico.Valores.IssRetido;
  // Under Simples Nacional an item's ISS may be left out when zero.
  const int ocorrencias_iss = n.RegimeEspecialTributacao == R::retSimplesNacional ? 0 : 1;
  const std::string incidencia = std::to_string(n.Servico.MunicipioIncidencia);
  // Reset on every run so that the totals of an earlier GerarXml call are not carried into this
  // note's total group.
  FdTotBCISS = 0;
  FdTotISS = 0;

  int numero = 0;
  for (const TItemServicoCollectionItem& item : n.Servico.ItemServico) {
    ++numero;
    Gerador.wGrupoNFSe("det");
    Gerador.wCampoNFSe(tcStr, "", "nItem", 1, 2, 1, std::to_string(numero));

    Gerador.wGrupoNFSe("serv");
    Gerador.wCampoNFSe(tcStr, "", "cServ", 1, 2, 1, item.CodServ);
    Gerador.wCampoNFSe(tcStr, "", "cLCServ", 1, 4, 1, item.CodLCServ);
    Gerador.wCampoNFSe(tcStr, "", "xServ", 1, 120, 1, item.Descricao);
    Gerador.wCampoNFSe(tcStr, "", "localTributacao", 1, 4, 1, incidencia);
    Gerador.wCampoNFSe(tcStr, "", "localVerifResServ", 1, 4, 1, std::string("1"));
    Gerador.wCampoNFSe(tcStr, "", "uTrib", 1, 6, 1, item.Unidade);
    Gerador.wCampoNFSe(tcDe2, "", "qTrib", 1, 15, 1, item.Quantidade);
    Gerador.wCampoNFSe(tcDe2, "", "vUnit", 1, 15, 1, item.ValorUnitario);
    Gerador.wCampoNFSe(tcDe2, "", "vServ", 1, 15, 0, item.ValorServicos);
    Gerador.wCampoNFSe(tcDe2, "", "vDesc", 1, 15, 0, item.DescontoIncondicionado);
    Gerador.wCampoNFSe(tcDe2, "", "vDed", 1, 15, 0, item.vDed);
    // The item's ISS base, rate and value, and their sums, are written only for a normal (not
    // withheld) situation. A withheld note gets the ISSST group below instead, and any other
    // situation gets neither.
    if (iss_retido == S::stNormal) {
      Gerador.wCampoNFSe(tcDe2, "", "vBCISS", 1, 15, ocorrencias_iss, item.BaseCalculo);
      Gerador.wCampoNFSe(kTipoAliquotaItem, "", "pISS", 1, 15, ocorrencias_iss, item.Aliquota);
      Gerador.wCampoNFSe(tcDe2, "", "vISS", 1, 15, ocorrencias_iss, item.ValorIss);
      // The totals are kept as double and only later written as two-place decimals.
      FdTotBCISS += item.BaseCalculo.ToDouble();
      FdTotISS += item.ValorIss.ToDouble();
    }
    // Each federal withholding writes its own base, rate and value only when the withheld value is
    // positive. Base and rate go out as stored, even when they are zero.
    if (Positivo(item.ValorInss)) {
      Gerador.wCampoNFSe(tcDe2, "", "vBCINSS", 1, 15, 1, item.vBCINSS);
      Gerador.wCampoNFSe(tcDe2, "", "pRetINSS", 1, 15, 1, item.pRetINSS);
      Gerador.wCampoNFSe(tcDe2, "", "vRetINSS", 1, 15, 1, item.ValorInss);
    }
    Gerador.wCampoNFSe(tcDe2, "", "vRed", 1, 15, 0, item.vRed);
    if (Positivo(item.ValorIr)) {
      Gerador.wCampoNFSe(tcDe2, "", "vBCRetIR", 1, 15, 1, item.vBCRetIR);
      Gerador.wCampoNFSe(tcDe2, "", "pRetIR", 1, 15, 1, item.pRetIR);
      Gerador.wCampoNFSe(tcDe2, "", "vRetIR", 1, 15, 1, item.ValorIr);
    }
    if (Positivo(item.ValorCofins)) {
      Gerador.wCampoNFSe(tcDe2, "", "vBCCOFINS", 1, 15, 1, item.vBCCOFINS);
      Gerador.wCampoNFSe(tcDe2, "", "pRetCOFINS", 1, 15, 1, item.pRetCOFINS);
      Gerador.wCampoNFSe(tcDe2, "", "vRetCOFINS", 1, 15, 1, item.ValorCofins);
    }
    if (Positivo(item.ValorCsll)) {
      Gerador.wCampoNFSe(tcDe2, "", "vBCCSLL", 1, 15, 1, item.vBCCSLL);
      Gerador.wCampoNFSe(tcDe2, "", "pRetCSLL", 1, 15, 1, item.pRetCSLL);
      Gerador.wCampoNFSe(tcDe2, "", "vRetCSLL", 1, 15, 1, item.ValorCsll);
    }
    if (Positivo(item.ValorPis)) {
      Gerador.wCampoNFSe(tcDe2, "", "vBCPISPASEP", 1, 15, 1, item.vBCPISPASEP);
      Gerador.wCampoNFSe(tcDe2, "", "pRetPISPASEP", 1, 15, 1, item.pRetPISPASEP);
      Gerador.wCampoNFSe(tcDe2, "", "vRetPISPASEP", 1, 15, 1, item.ValorPis);
    }
    Gerador.wGrupoNFSe("/serv");

    // For a withheld note the ISSST base is the item's whole service value, not its ISS base.
    if (iss_retido == S::stRetencao) {
      Gerador.wGrupoNFSe("ISSST");
      Gerador.wCampoNFSe(tcDe2, "", "vBCST", 1, 15, 1, item.ValorServicos);
      Gerador.wCampoNFSe(tcDe2, "", "pISSST", 1, 15, 1, item.AlicotaISSST);
      Gerador.wCampoNFSe(tcDe2, "", "vISSST", 1, 15, 1, item.ValorISSST);
      Gerador.wGrupoNFSe("/ISSST");
    }
    Gerador.wGrupoNFSe("/det");
  }
}

// Called only when there is at least one expense. The expenses are written in collection order,
// each with its own date and value.
void TNFSeW_Infisc::GerarDespesasV11() {
  Gerador.wGrupoNFSe("despesas");
  for (const TDespesaCollectionItem& despesa : NFSe->Despesa) {
    Gerador.wGrupoNFSe("despesa");
    Gerador.wCampoNFSe(tcStr, "", "nItemDesp", 1, 100, 1, despesa.nItemDesp);
    Gerador.wCampoNFSe(tcStr, "", "xDesp", 1, 100, 1, despesa.xDesp);
    Gerador.wCampoNFSe(tcDat, "", "dDesp", 1, 15, 1, despesa.dDesp, "Data de emissão");
    Gerador.wCampoNFSe(tcDe2, "", "vDesp", 1, 15, 1, despesa.vDesp);
    Gerador.wGrupoNFSe("/despesa");
  }
  Gerador.wGrupoNFSe("/despesas");
}

// Expects GerarDetalhamentoV11 to have run in the same call, because the normal-ISS branch writes
// the sums it left in FdTotBCISS and FdTotISS.
void TNFSeW_Infisc::GerarTotalV11() {
  const TNFSe& n = *NFSe;
  const TValores& v = n.Servico.Valores;
  // Summed exactly: the values may be anything a reader took from outside.
  const __int128 retencoes = static_cast<__int128>(v.ValorIr.Raw()) + v.ValorPis.Raw() +
                             v.ValorCofins.Raw() + v.ValorCsll.Raw() + v.ValorInss.Raw();

  Gerador.wGrupoNFSe("total");
  Gerador.wCampoNFSe(tcDe2, "", "vServ", 1, 15, 0, v.ValorServicos);
  Gerador.wCampoNFSe(tcDe2, "", "vDesc", 1, 15, 0, v.DescontoIncondicionado);
  // vtNF repeats the service value, while vtLiq is the net value.
  Gerador.wCampoNFSe(tcDe2, "", "vtNF", 1, 15, 1, v.ValorServicos);
  Gerador.wCampoNFSe(tcDe2, "", "vtLiq", 1, 15, 1, v.ValorLiquidoNfse);

  // The group goes out only when the sum of raw values is positive. IR of 10.00 and PIS of −10.00
  // sum to zero, so no Ret group is written even though two values are non-zero.
  if (retencoes > 0) {
    Gerador.wGrupoNFSe("Ret");
    Gerador.wCampoNFSe(tcDe2, "", "vRetIR", 1, 15, 0, v.ValorIr);
    Gerador.wCampoNFSe(tcDe2, "", "vRetPISPASEP", 1, 15, 0, v.ValorPis);
    Gerador.wCampoNFSe(tcDe2, "", "vRetCOFINS", 1, 15, 0, v.ValorCofins);
    Gerador.wCampoNFSe(tcDe2, "", "vRetCSLL", 1, 15, 0, v.ValorCsll);
    Gerador.wCampoNFSe(tcDe2, "", "vRetINSS", 1, 15, 1, v.ValorInss);
    Gerador.wGrupoNFSe("/Ret");
  }

  // vtLiqFaturas appears only alongside the faturas group, and it repeats the net value.
  if (n.CondicaoPagamento.Parcelas.Count() > 0)
    Gerador.wCampoNFSe(tcDe2, "", "vtLiqFaturas", 1, 15, 1, v.ValorLiquidoNfse);
  if (Positivo(v.ValorDespesasNaoTributaveis))
    Gerador.wCampoNFSe(tcDe2, "", "vtDespesas", 1, 15, 1, v.ValorDespesasNaoTributaveis);

  // A withheld note reports the whole service value and the withheld ISS. A normal note reports
  // the item sums. Other situations write no ISS group.
  if (v.IssRetido == S::stRetencao) {
    Gerador.wGrupoNFSe("ISS");
    Gerador.wCampoNFSe(tcDe2, "", "vBCSTISS", 1, 15, 1, v.ValorServicos);
    Gerador.wCampoNFSe(tcDe2, "", "vSTISS", 1, 15, 1, v.ValorIssRetido);
    Gerador.wGrupoNFSe("/ISS");
  } else if (v.IssRetido == S::stNormal) {
    Gerador.wGrupoNFSe("ISS");
    Gerador.wCampoNFSe(tcDe2, "", "vBCISS", 1, 15, 0, FdTotBCISS);
    Gerador.wCampoNFSe(tcDe2, "", "vISS", 1, 15, 0, FdTotISS);
    Gerador.wGrupoNFSe("/ISS");
  }
  Gerador.wGrupoNFSe("/total");
}

// nItem is the position in the collection, while nFat is the instalment's own number. Instalments
// numbered 3 and 4 give nItem 1 and 2 with nFat 3 and 4.
void TNFSeW_Infisc::GerarFaturasV11() {
  Gerador.wGrupoNFSe("faturas");
  int numero = 0;
  for (const TParcelasCollectionItem& parcela : NFSe->CondicaoPagamento.Parcelas) {
    ++numero;
    Gerador.wGrupoNFSe("fat");
    Gerador.wCampoNFSe(tcStr, "", "nItem", 1, 15, 1, std::to_string(numero));
    Gerador.wCampoNFSe(tcStr, "", "nFat", 1, 15, 1, std::to_string(parcela.Parcela));
    Gerador.wCampoNFSe(tcDat, "", "dVenc", 1, 15, 1, parcela.DataVencimento, "Data de emissão");
    Gerador.wCampoNFSe(tcDe2, "", "vFat", 1, 15, 1, parcela.Valor);
    Gerador.wGrupoNFSe("/fat");
  }
  Gerador.wGrupoNFSe("/faturas");
}

}  // namespace vorn
