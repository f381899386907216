/*
 * Writes one NFS-e in the Infisc layout and, through Leitura, tells callers which parts of a note
 * it reads for a given provider. GerarXml sets the Id to the note's number and sends version 1.00
 * to GerarNFSeV10 and any other version to GerarNFSeV11. GerarNFSeV10 writes, in order,
 * identification, emitter and taker, the optional works and carrier groups, one det per service
 * item, the totals, and the optional collection and observations. The item loop in
 * GerarDetalhamentoV10 fills FdTotBCISS and FdTotISS, which GerarTotalV10 writes, so the detail
 * must be written before the totals. Municipality names come from the code table through
 * NomeMunicipio.
 */
#include "nfse/writers/pnfs_nfse_w_infisc.h"

#include <cstdint>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/model/pnfs_provedor.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"
#include "platform/base/text.h"
#include "tables/nome_municipio.h"

namespace vorn {

namespace {

using enum TpcnTipoCampo;
using R = TnfseRegimeEspecialTributacao;

// The municipality whose place of payment the provider wants spelled its own
// way.
constexpr int32_t kCampoBom = 4303905;

// The fixed retention texts run to 15 characters; a limit below that would
// flag every RPS with a retention as invalid.
constexpr int kMaxTextoRetencao = 60;

// Widens a stored 32-bit code to the 64-bit integer that the tcInt fields take.
int64_t Inteiro(int32_t valor) { return valor; }

// Strictly above zero: a zero or negative amount counts as absent.
bool Positivo(Currency valor) { return valor > Currency(); }

// The text of a code table value as a whole number ("0" and "1" of the
// freight payer); 0 when it is none.
int64_t TextoComoInteiro(const std::string& texto) {
  int64_t n = 0;
  // "1" gives 1, while an empty or non-numeric text gives 0.
  return TryStrToInt(texto, n) ? n : 0;
}

}  // namespace

LeituraLeiaute TNFSeW_Infisc::Leitura(TnfseProvedor provedor) {
  using Item = LeituraLeiaute::Item;
  // Only the items carry the base, the rate and the ISS; the totals add
  // them up. At 1.1 a retained ISS goes per item, from values the note does
  // not split.
  const bool v11 = VersaoPorProvedor(provedor) != TVersaoNFSe::ve100;
  LeituraLeiaute l;
  l.nome = v11 ? "Infisc 1.1" : "Infisc";
  l.aliquota.casas_no_rps = CasasDoCampo(kTipoAliquotaItem);
  l.aliquota_nos_itens = true;
  l.valor_item = &Item::ValorServicos;
  l.desconto_item = &Item::DescontoIncondicionado;
  l.base_item = &Item::BaseCalculo;
  l.iss_item = &Item::ValorIss;
  // A retained ISS is reported as read only for version 1.00.
  l.iss_retido = !v11;
  l.dados_prestador = true;
  return l;
}

// Lucro Real and Lucro Presumido both map to "3". Any other regime gives an empty text, and
// GerarEmitenteV10 then leaves regimeTrib out.
std::string CodigoRegimeInfisc(R regime) {
  switch (regime) {
    case R::retSimplesNacional:
      return "1";
    case R::retMicroempresarioEmpresaPP:
      return "2";
    case R::retLucroReal:
    case R::retLucroPresumido:
      return "3";
    default:
      return "";
  }
}

std::string TNFSeW_Infisc::NomeMunicipio(const std::string& codigo) {
  int64_t n = 0;
  // A code that is not a number or does not fit in 32 bits is looked up as 0.
  if (!TryStrToInt(codigo, n) || n < INT32_MIN || n > INT32_MAX) n = 0;
  return NomeMunicipioPorCodigo(static_cast<int32_t>(n));
}

std::string TNFSeW_Infisc::NomeMunicipioCortado(const std::string& codigo) {
  const std::string nome = NomeMunicipio(codigo);
  // Cut at the first '/', so "Name/UF" gives "Name". A name without '/' comes back whole, since
  // find then returns npos.
  return nome.substr(0, nome.find('/'));
}

std::string TNFSeW_Infisc::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_Infisc::GerarXml() {
  IniciarGeracao();
  // No namespace attribute in this layout; the Id is the document's own
  // number, taken as it stands.
  NFSe->InfID.ID = NFSe->Numero;

  if (VersaoNFSe == TVersaoNFSe::ve100) {
    GerarNFSeV10();
  } else {
    GerarNFSeV11();
  }

  // Success only when no alert was raised; alerts do not stop writing.
  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_Infisc::GerarNFSeV10() {
  Gerador.wGrupoNFSe("NFS-e");
  // The version attribute travels as part of the tag text passed to wGrupoNFSe.
  Gerador.wGrupoNFSe("infNFSe versao=\"1.00\"");

  GerarIdentificacaoV10();
  GerarEmitenteV10();
  GerarTomadorV10();
  // The works group goes only when EmpreitadaGlobal maps to "1", the carrier group only when it
  // has a document, and the collection only with at least one instalment.
  if (EmpreitadaGlobalParaTexto(NFSe->EmpreitadaGlobal) == "1") GerarDadosDaObra();
  if (!NFSe->Transportadora.xCpfCnpjTrans.empty()) GerarTransportadora();
  GerarDetalhamentoV10();
  GerarTotalV10();
  if (NFSe->CondicaoPagamento.Parcelas.Count() > 0) GerarCobrancaV10();

  if (!Trim(NFSe->OutrasInformacoes).empty()) {
    Gerador.wGrupoNFSe("Observacoes");
    // Cut to 100 UTF-8 characters so the text fits the field's limit of 100.
    Gerador.wCampoNFSe(tcStr, "", "xinf", 1, 100, 1, Utf8Left(NFSe->OutrasInformacoes, 100));
    Gerador.wGrupoNFSe("/Observacoes");
  }

  Gerador.wGrupoNFSe("/infNFSe");
  Gerador.wGrupoNFSe("/NFS-e");
}

void TNFSeW_Infisc::GerarIdentificacaoV10() {
  const TNFSe& n = *NFSe;
  // Characters 31 to 39 of the 39-character key are the document's code.
  const std::string codigo =
      Utf8Length(n.ChaveNFSe) >= 31 ? Utf8Substr(n.ChaveNFSe, 30, 9) : std::string();
  // hEmi below joins hours and minutes with the time separator of the current regional settings,
  // so the text depends on the machine: "14:05" where that separator is ':'.
  const RegionalSettings& regional = CurrentRegionalSettings();

  Gerador.wGrupoNFSe("Id");
  // A key shorter than 31 characters gives an empty code; a key of 35 characters gives its last
  // five.
  Gerador.wCampoNFSe(tcStr, "", "cNFS-e", 1, 9, 1, codigo);
  Gerador.wCampoNFSe(tcStr, "", "natOp", 1, 50, 1, NaturezaOperacaoParaTexto(n.NaturezaOperacao));
  Gerador.wCampoNFSe(tcStr, "", "mod", 1, 2, 1, n.ModeloNFSe);
  Gerador.wCampoNFSe(tcStr, "", "serie", 1, 3, 1, n.SeriePrestacao);
  Gerador.wCampoNFSe(tcStr, "", "nNFS-e", 1, 9, 1, n.Numero);
  Gerador.wCampoNFSe(tcStr, "", "dEmi", 1, 10, 1, FormatDateTime("yyyy-mm-dd", n.DataEmissao));
  Gerador.wCampoNFSe(
      tcStr, "", "hEmi", 1, 10, 1,
      FormatDateTime(std::string("hh") + regional.time_separator + "nn", n.DataEmissao));
  // tpNF is fixed at "1" and anulada at "N" on every note.
  Gerador.wCampoNFSe(tcStr, "", "tpNF", 1, 1, 1, std::string("1"));
  Gerador.wCampoNFSe(tcStr, "", "cMunFG", 1, 7, 1, n.Servico.CodigoMunicipio);
  Gerador.wCampoNFSe(tcStr, "", "refNF", 1, 39, 1, n.ChaveNFSe);
  Gerador.wCampoNFSe(tcStr, "", "tpEmis", 1, 1, 1, TipoEmissaoNFSeParaTexto(n.TipoEmissao));
  Gerador.wCampoNFSe(tcStr, "", "anulada", 1, 1, 1, std::string("N"));
  Gerador.wGrupoNFSe("/Id");
}

void TNFSeW_Infisc::GerarEmitenteV10() {
  const TNFSe& n = *NFSe;
  const TDadosPrestador& p = n.PrestadorServico;
  const TEndereco& e = p.Endereco;

  Gerador.wGrupoNFSe("emit");
  Gerador.wCampoNFSe(tcStr, "", "CNPJ", 1, 14, 1, n.Prestador.Cnpj);
  Gerador.wCampoNFSe(tcStr, "", "xNome", 1, 100, 1, p.RazaoSocial);
  Gerador.wCampoNFSe(tcStr, "", "xFant", 1, 60, 1, p.NomeFantasia);
  Gerador.wCampoNFSe(tcStr, "", "IM", 1, 15, 1, n.Prestador.InscricaoMunicipal);

  Gerador.wGrupoNFSe("end");
  Gerador.wCampoNFSe(tcStr, "", "xLgr", 1, 100, 1, e.Endereco);
  Gerador.wCampoNFSe(tcStr, "", "nro", 1, 15, 1, e.Numero);
  Gerador.wCampoNFSe(tcStr, "", "xCpl", 1, 100, 1, e.Complemento);
  Gerador.wCampoNFSe(tcStr, "", "xBairro", 1, 100, 1, e.Bairro);
  Gerador.wCampoNFSe(tcStr, "", "cMun", 1, 7, 1, e.CodigoMunicipio);
  Gerador.wCampoNFSe(tcStr, "", "xMun", 1, 60, 1, NomeMunicipioCortado(e.CodigoMunicipio));
  Gerador.wCampoNFSe(tcStr, "", "UF", 1, 2, 1, e.UF);
  Gerador.wCampoNFSe(tcStr, "", "CEP", 1, 8, 1, e.CEP);
  // The emitter's country comes from its address, while the taker's country is fixed in
  // GerarTomadorV10.
  Gerador.wCampoNFSe(tcInt, "", "cPais", 1, 100, 1, Inteiro(e.CodigoPais));
  Gerador.wCampoNFSe(tcStr, "", "xPais", 1, 100, 1, e.xPais);
  Gerador.wCampoNFSe(tcStr, "", "fone", 1, 100, 1, p.Contato.Telefone);
  Gerador.wGrupoNFSe("/end");

  const std::string regime = CodigoRegimeInfisc(n.RegimeEspecialTributacao);
  // regimeTrib is written only for the regimes that CodigoRegimeInfisc maps.
  if (!regime.empty()) Gerador.wCampoNFSe(tcStr, "", "regimeTrib", 1, 1, 1, regime);
  Gerador.wGrupoNFSe("/emit");
}

void TNFSeW_Infisc::GerarTomadorV10() {
  const TNFSe& n = *NFSe;
  const TDadosTomador& t = n.Tomador;
  const TEndereco& e = t.Endereco;
  const std::string& documento = t.IdentificacaoTomador.CpfCnpj;

  Gerador.wGrupoNFSe("TomS");
  // Exactly 11 UTF-8 characters make a CPF; any other length, empty included, goes as CNPJ. The
  // text is not stripped, so a CPF written with dots and dash (14 characters) goes as CNPJ.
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
  // Unlike the emitter's xMun, the taker's municipality name is written whole, not cut at '/'.
  Gerador.wCampoNFSe(tcStr, "", "xMun", 1, 60, 1, NomeMunicipio(e.CodigoMunicipio));
  Gerador.wCampoNFSe(tcStr, "", "UF", 1, 2, 1, e.UF);
  Gerador.wCampoNFSe(tcStr, "", "CEP", 1, 8, 1, e.CEP);
  // The taker's country code and name are fixed, whatever the address holds.
  Gerador.wCampoNFSe(tcStr, "", "cPais", 1, 4, 1, std::string("1058"));
  Gerador.wCampoNFSe(tcStr, "", "xPais", 1, 100, 1, std::string("Brasil"));
  Gerador.wCampoNFSe(tcStr, "", "fone", 1, 100, 1, t.Contato.Telefone);
  Gerador.wGrupoNFSe("/ender");

  Gerador.wCampoNFSe(tcStr, "", "xEmail", 1, 100, 1, t.Contato.Email);
  Gerador.wCampoNFSe(tcStr, "", "IM", 1, 15, 1, t.IdentificacaoTomador.InscricaoMunicipal);

  const int32_t incidencia = n.Servico.MunicipioIncidencia;
  // Praca appears only for a non-zero incidence municipality; kCampoBom gets its fixed spelling,
  // and any other code gets its table name.
  if (incidencia != 0) {
    const std::string praca =
        incidencia == kCampoBom ? std::string("Campo Bom-RS") : NomeMunicipioPorCodigo(incidencia);
    Gerador.wCampoNFSe(tcStr, "", "Praca", 1, 60, 1, praca);
  }
  Gerador.wGrupoNFSe("/TomS");
}

void TNFSeW_Infisc::GerarDetalhamentoV10() {
  const TNFSe& n = *NFSe;
  // The ISS fields of an item count as required only for Simples Nacional.
  const int ocorrencias_iss = n.RegimeEspecialTributacao == R::retSimplesNacional ||
                                      n.OptanteSimplesNacional == TnfseSimNao::snSim
                                  ? 1
                                  : 0;
  // Reset on each run so that a second GerarXml does not add to the previous totals.
  FdTotBCISS = 0;
  FdTotISS = 0;

  int numero = 0;
  for (const TItemServicoCollectionItem& item : n.Servico.ItemServico) {
    ++numero;
    std::string descricao = item.Descricao;
    // The note's item-list code is appended to every item's description, so "Consultoria" becomes
    // "Consultoria (Class.: 01.07)".
    if (!n.Servico.ItemListaServico.empty())
      descricao += " (Class.: " + n.Servico.ItemListaServico + ")";

    Gerador.wGrupoNFSe("det");
    // nItem counts items from 1, in the order of the collection.
    Gerador.wCampoNFSe(tcStr, "", "nItem", 1, 2, 1, std::to_string(numero));

    Gerador.wGrupoNFSe("serv");
    Gerador.wCampoNFSe(tcStr, "", "cServ", 1, 2, 1, item.CodServ);
    Gerador.wCampoNFSe(tcStr, "", "xServ", 1, 120, 1, descricao);
    Gerador.wCampoNFSe(tcStr, "", "uTrib", 1, 6, 1, std::string("UN"));
    // Quantity goes with two places and the unit value with three.
    Gerador.wCampoNFSe(tcDe2, "", "qTrib", 1, 15, 1, item.Quantidade);
    Gerador.wCampoNFSe(tcDe3, "", "vUnit", 1, 15, 1, item.ValorUnitario);
    Gerador.wCampoNFSe(tcDe2, "", "vServ", 1, 15, 0, item.ValorServicos);
    Gerador.wCampoNFSe(tcDe2, "", "vDesc", 1, 15, 0, item.DescontoIncondicionado);
    Gerador.wCampoNFSe(tcDe2, "", "vBCISS", 1, 15, ocorrencias_iss, item.BaseCalculo);
    Gerador.wCampoNFSe(kTipoAliquotaItem, "", "pISS", 1, 15, ocorrencias_iss, item.Aliquota);
    Gerador.wCampoNFSe(tcDe2, "", "vISS", 1, 15, ocorrencias_iss, item.ValorIss);
    // Summed as doubles from the items rather than taken from the note's totals; GerarTotalV10
    // writes these sums as vBCISS and vISS.
    FdTotBCISS += item.BaseCalculo.ToDouble();
    FdTotISS += item.ValorIss.ToDouble();
    // Reduction rate and amount are always zero.
    Gerador.wCampoNFSe(tcDe2, "", "pRed", 1, 15, 1, 0.0);
    Gerador.wCampoNFSe(tcDe2, "", "vRed", 1, 15, 0, 0.0);

    // Each retention is written only when positive; within an item, INSS has no text element,
    // unlike in the totals.
    if (Positivo(item.ValorInss))
      Gerador.wCampoNFSe(tcDe2, "", "vRetINSS", 1, 15, 1, item.ValorInss);
    if (Positivo(item.ValorIr)) {
      Gerador.wCampoNFSe(tcStr, "", "xRetIRF", 1, kMaxTextoRetencao, 1,
                         std::string("Retenção IRRF"));
      Gerador.wCampoNFSe(tcDe2, "", "vRetIRF", 1, 15, 1, item.ValorIr);
    }
    if (Positivo(item.ValorPis)) {
      Gerador.wCampoNFSe(tcStr, "", "xRetLei10833-PIS-PASEP", 1, kMaxTextoRetencao, 1,
                         std::string("Retenção PIS"));
      Gerador.wCampoNFSe(tcDe2, "", "vRetLei10833-PIS-PASEP", 1, 15, 1, item.ValorPis);
    }
    if (Positivo(item.ValorCofins)) {
      Gerador.wCampoNFSe(tcStr, "", "xRetLei10833-COFINS", 1, kMaxTextoRetencao, 1,
                         std::string("Retenção COFINS"));
      Gerador.wCampoNFSe(tcDe2, "", "vRetLei10833-COFINS", 1, 15, 1, item.ValorCofins);
    }
    if (Positivo(item.ValorCsll)) {
      Gerador.wCampoNFSe(tcStr, "", "xRetLei10833-CSLL", 1, kMaxTextoRetencao, 1,
                         std::string("Retenção CSLL"));
      Gerador.wCampoNFSe(tcDe2, "", "vRetLei10833-CSLL", 1, 15, 1, item.ValorCsll);
    }
    Gerador.wGrupoNFSe("/serv");

    Gerador.wGrupoNFSe("ISSST");
    // vISSST is always written as zero.
    Gerador.wCampoNFSe(tcDe2, "", "vISSST", 1, 15, 1, 0.0);
    Gerador.wGrupoNFSe("/ISSST");
    Gerador.wGrupoNFSe("/det");
  }
}

void TNFSeW_Infisc::GerarTotalV10() {
  const TValores& v = NFSe->Servico.Valores;
  // Summed exactly: the values may be anything a reader took from outside.
  const __int128 retencoes = static_cast<__int128>(v.ValorIr.Raw()) + v.ValorPis.Raw() +
                             v.ValorCofins.Raw() + v.ValorCsll.Raw() + v.ValorInss.Raw();

  Gerador.wGrupoNFSe("total");
  Gerador.wCampoNFSe(tcDe2, "", "vServ", 1, 15, 0, v.ValorServicos);
  Gerador.wCampoNFSe(tcDe2, "", "vDesc", 1, 15, 0, v.DescontoIncondicionado);
  Gerador.wCampoNFSe(tcDe2, "", "vOutro", 1, 15, 1, 0.0);
  // vtNF and vtLiq both carry the net value.
  Gerador.wCampoNFSe(tcDe2, "", "vtNF", 1, 15, 1, v.ValorLiquidoNfse);
  Gerador.wCampoNFSe(tcDe2, "", "vtLiq", 1, 15, 1, v.ValorLiquidoNfse);
  Gerador.wCampoNFSe(tcDe2, "", "totalAproxTrib", 1, 15, 1, 0.0);

  // The sum decides only whether Ret is written; inside it, each amount must still be positive. So
  // IR 10 and PIS -10 sum to 0, and no Ret group appears.
  if (retencoes > 0) {
    Gerador.wGrupoNFSe("Ret");
    if (Positivo(v.ValorIr)) {
      Gerador.wCampoNFSe(tcStr, "", "xRetIRF", 1, kMaxTextoRetencao, 1,
                         std::string("Retenção IRRF"));
      Gerador.wCampoNFSe(tcDe2, "", "vRetIRF", 1, 15, 1, v.ValorIr);
    }
    if (Positivo(v.ValorPis)) {
      Gerador.wCampoNFSe(tcStr, "", "xRetLei10833-PIS-PASEP", 1, kMaxTextoRetencao, 1,
                         std::string("Retenção PIS"));
      Gerador.wCampoNFSe(tcDe2, "", "vRetLei10833-PIS-PASEP", 1, 15, 1, v.ValorPis);
    }
    if (Positivo(v.ValorCofins)) {
      Gerador.wCampoNFSe(tcStr, "", "xRetLei10833-COFINS", 1, kMaxTextoRetencao, 1,
                         std::string("Retenção COFINS"));
      Gerador.wCampoNFSe(tcDe2, "", "vRetLei10833-COFINS", 1, 15, 1, v.ValorCofins);
    }
    if (Positivo(v.ValorCsll)) {
      Gerador.wCampoNFSe(tcStr, "", "xRetLei10833-CSLL", 1, kMaxTextoRetencao, 1,
                         std::string("Retenção CSLL"));
      Gerador.wCampoNFSe(tcDe2, "", "vRetLei10833-CSLL", 1, 15, 1, v.ValorCsll);
    }
    if (Positivo(v.ValorInss)) {
      Gerador.wCampoNFSe(tcStr, "", "xRetINSS", 1, kMaxTextoRetencao, 1,
                         std::string("Retenção INSS"));
      Gerador.wCampoNFSe(tcDe2, "", "vRetINSS", 1, 15, 1, v.ValorInss);
    }
    Gerador.wGrupoNFSe("/Ret");
  }

  Gerador.wGrupoNFSe("ISS");
  // The item sums from GerarDetalhamentoV10, so with no items both are zero whatever the note's
  // totals say.
  Gerador.wCampoNFSe(tcDe2, "", "vBCISS", 1, 15, 0, FdTotBCISS);
  Gerador.wCampoNFSe(tcDe2, "", "vISS", 1, 15, 0, FdTotISS);
  Gerador.wCampoNFSe(tcDe2, "", "vBCSTISS", 1, 15, 1, 0.0);
  // The retained ISS goes here, while the base beside it is fixed at zero.
  Gerador.wCampoNFSe(tcDe2, "", "vSTISS", 1, 15, 1, v.ValorIssRetido);
  Gerador.wGrupoNFSe("/ISS");
  Gerador.wGrupoNFSe("/total");
}

void TNFSeW_Infisc::GerarCobrancaV10() {
  Gerador.wGrupoNFSe("cobr");
  // One dup per instalment, in collection order; bBol is fixed at "2".
  for (const TParcelasCollectionItem& parcela : NFSe->CondicaoPagamento.Parcelas) {
    Gerador.wGrupoNFSe("dup");
    Gerador.wCampoNFSe(tcStr, "", "nDup", 1, 9, 1, std::to_string(parcela.Parcela));
    Gerador.wCampoNFSe(tcDat, "", "dVenc", 1, 15, 1, parcela.DataVencimento, "Data de emissão");
    Gerador.wCampoNFSe(tcDe2, "", "vDup", 1, 15, 1, parcela.Valor);
    Gerador.wCampoNFSe(tcStr, "", "bBol", 1, 1, 1, std::string("2"));
    Gerador.wGrupoNFSe("/dup");
  }
  Gerador.wGrupoNFSe("/cobr");
}

void TNFSeW_Infisc::GerarTransportadora() {
  const TDadosTransportadora& t = NFSe->Transportadora;
  Gerador.wGrupoNFSe("transportadora");
  Gerador.wCampoNFSe(tcStr, "", "xNomeTrans", 1, 100, 1, t.xNomeTrans);
  Gerador.wCampoNFSe(tcStr, "", "xCpfCnpjTrans", 1, 14, 1, t.xCpfCnpjTrans);
  Gerador.wCampoNFSe(tcStr, "", "xInscEstTrans", 1, 15, 1, t.xInscEstTrans);
  Gerador.wCampoNFSe(tcStr, "", "xPlacaTrans", 1, 7, 1, t.xPlacaTrans);
  Gerador.wCampoNFSe(tcStr, "", "xEndTrans", 1, 100, 1, t.xEndTrans);
  // cMunTrans and cPaisTrans are stored as numbers and widened for tcInt fields, while the
  // emitter's cMun goes as text.
  Gerador.wCampoNFSe(tcInt, "", "cMunTrans", 1, 7, 1, Inteiro(t.cMunTrans));
  Gerador.wCampoNFSe(tcStr, "", "xMunTrans", 1, 60, 1, t.xMunTrans);
  Gerador.wCampoNFSe(tcStr, "", "xUfTrans", 1, 2, 1, t.xUFTrans);
  Gerador.wCampoNFSe(tcInt, "", "cPaisTrans", 1, 4, 1, Inteiro(t.cPaisTrans));
  Gerador.wCampoNFSe(tcStr, "", "xPaisTrans", 1, 100, 1, t.xPaisTrans);
  // The freight type goes through its table text and then to a number; a text that is not numeric
  // becomes 0.
  Gerador.wCampoNFSe(tcInt, "", "vTipoFreteTrans", 1, 1, 1,
                     TextoComoInteiro(FreteParaTexto(t.vTipoFreteTrans)));
  Gerador.wGrupoNFSe("/transportadora");
}

void TNFSeW_Infisc::GerarDadosDaObra() {
  const TDadosConstrucaoCivil& c = NFSe->ConstrucaoCivil;
  Gerador.wGrupoNFSe("dadosDaObra");
  Gerador.wCampoNFSe(tcStr, "", "xLogObra", 1, 100, 1, c.LogradouroObra);
  Gerador.wCampoNFSe(tcStr, "", "xComplObra", 1, 100, 1, c.ComplementoObra);
  Gerador.wCampoNFSe(tcStr, "", "vNumeroObra", 1, 6, 1, c.NumeroObra);
  Gerador.wCampoNFSe(tcStr, "", "xBairroObra", 1, 100, 1, c.BairroObra);
  Gerador.wCampoNFSe(tcStr, "", "xCepObra", 1, 8, 1, c.CEPObra);
  Gerador.wCampoNFSe(tcStr, "", "cCidadeObra", 1, 7, 1, c.CodigoMunicipioObra);
  // The works city is written with its name cut at '/', like the emitter's.
  Gerador.wCampoNFSe(tcStr, "", "xCidadeObra", 1, 60, 1,
                     NomeMunicipioCortado(c.CodigoMunicipioObra));
  Gerador.wCampoNFSe(tcStr, "", "xUfObra", 1, 2, 1, c.UFObra);
  Gerador.wCampoNFSe(tcInt, "", "cPaisObra", 1, 100, 1, Inteiro(c.CodigoPaisObra));
  Gerador.wCampoNFSe(tcStr, "", "xPaisObra", 1, 100, 1, c.xPaisObra);
  Gerador.wCampoNFSe(tcStr, "", "numeroArt", 1, 12, 0, c.Art);
  Gerador.wCampoNFSe(tcStr, "", "numeroCei", 1, 12, 0, c.nCei);
  Gerador.wCampoNFSe(tcStr, "", "numeroProj", 1, 15, 0, c.nProj);
  Gerador.wCampoNFSe(tcStr, "", "numeroMatri", 1, 15, 0, c.nMatri);
  Gerador.wGrupoNFSe("/dadosDaObra");
}

}  // namespace vorn
