// The CONAM invoice reader: the Reg20Item record the municipality returns
// (the RPS record enriched with the invoice data), or a CompNfse group with
// the same element names.

#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/readers/pnfs_nfse_r_regras.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "platform/base/regional_settings.h"
#include "tables/item_servico.h"

namespace vorn {

namespace {

// Dates come in the short day/month/year form; empty gives the zero date.
TDateTime DataCurta(std::string_view texto) {
  return LerDataPorOrdem(texto, OrdemData::kDiaMesAno);
}

// Pairs a tax sigla with member pointers to its rate and value fields, so that one loop can fill
// any of the listed taxes.
struct TributoReg30 {
  const char* sigla;
  Currency TValores::*aliquota;
  Currency TValores::*valor;
};

constexpr TributoReg30 kTributos[] = {
    {"IR", &TValores::AliquotaIr, &TValores::ValorIr},
    {"PIS", &TValores::AliquotaPis, &TValores::ValorPis},
    {"COFINS", &TValores::AliquotaCofins, &TValores::ValorCofins},
    {"CSLL", &TValores::AliquotaCsll, &TValores::ValorCsll},
    {"INSS", &TValores::AliquotaInss, &TValores::ValorInss},
};

}  // namespace

bool TNFSeR::LerNotaCONAM() {
  TNFSe& nfse = NFSe();
  TLeitor& leitor = Leitor();
  // The record is cut from the whole text, not from the dispatcher's group.
  if (!Extrair(1, "Reg20Item") && !Extrair(1, "CompNfse")) return true;

  nfse.Numero = LerTexto("NumNf");
  nfse.SeriePrestacao = LerTexto("SerNf");
  std::string emissao = LerTexto("DtEmi");
  // DtEmiNf is used only when DtEmi is empty. Without either, DataEmissao and Competencia stay
  // unchanged.
  if (emissao.empty()) emissao = LerTexto("DtEmiNf");
  if (!emissao.empty()) {
    nfse.DataEmissao = DataCurta(emissao);
    const char sep = CurrentRegionalSettings().date_separator;
    nfse.Competencia = FormatDateTime(std::string("mm") + sep + "yyyy", nfse.DataEmissao);
  }
  nfse.DataEmissaoRps = DataCurta(LerTexto("DtEmiRps"));
  const std::string gerada = LerTexto("DtHrGerNf");
  try {
    // A date that does not convert falls back to the current time. An empty one gives the zero
    // date.
    nfse.dhRecebimento = DataCurta(gerada);
  } catch (const EConvertError&) {
    nfse.dhRecebimento = Now();
  }

  nfse.IdentificacaoRps.Numero = LerTexto("NumRps");
  nfse.IdentificacaoRps.Serie = LerTexto("SerRps");
  nfse.CodigoVerificacao = LerTexto("CodVernf");
  const Currency iss_retido = LerDecimal("VlIssRet");

  nfse.OptanteSimplesNacional =
      LerTexto("TipoTribPre") == "SN" ? TnfseSimNao::snSim : TnfseSimNao::snNao;
  const std::string adesao = LerTexto("DtAdeSN");
  // The blank date mask "/  /" counts as no date, like the empty text.
  if (!adesao.empty() && adesao != "/  /") nfse.DataOptanteSimplesNacional = DataCurta(adesao);

  TDadosPrestador& pre = nfse.PrestadorServico;
  pre.RazaoSocial = LerTexto("RazSocPre");
  pre.IdentificacaoPrestador.Cnpj = LerTexto("CpfCnpjPre");
  pre.IdentificacaoPrestador.InscricaoEstadual = LerTexto("IEPr");
  pre.IdentificacaoPrestador.InscricaoMunicipal = LerTexto("CodCadBic");
  pre.Endereco.Endereco = LerTexto("LogPre");
  pre.Endereco.Numero = LerTexto("NumEndPre");
  pre.Endereco.Bairro = LerTexto("BairroPre");
  pre.Endereco.Complemento = LerTexto("ComplEndPre");
  pre.Endereco.xMunicipio = LerTexto("MunPre");
  pre.Endereco.CEP = LerTexto("CepPre");
  pre.Endereco.UF = LerTexto("SiglaUFPre");

  TValores& v = nfse.Servico.Valores;
  const Currency valor_nfs = LerDecimal("VlNFS");
  nfse.ValoresNfse.ValorLiquidoNfse = valor_nfs;
  v.ValorServicos = valor_nfs;
  const Currency aliquota = LerDecimal("AlqIss");
  nfse.ValoresNfse.Aliquota = aliquota;
  v.Aliquota = aliquota;
  const Currency valor_iss = LerDecimal("VlIss");
  nfse.ValoresNfse.ValorIss = valor_iss;
  const Currency base = LerDecimal("VlBasCalc");
  nfse.ValoresNfse.BaseCalculo = base;
  v.BaseCalculo = base;
  v.ValorDeducoes = LerDecimal("VlDed");
  v.JustificativaDeducao = LerTexto("DiscrDed");

  // A positive withheld amount marks the ISS as withheld, zeroes ValorIss and takes that amount
  // off the services value. For example, VlNFS 1000 with VlIssRet 50 gives a net of 950. Zero or
  // negative keeps VlIss and a net equal to VlNFS.
  if (iss_retido > Currency()) {
    v.IssRetido = TnfseSituacaoTributaria::stRetencao;
    v.ValorIssRetido = iss_retido;
    v.ValorIss = Currency();
    v.ValorLiquidoNfse = SubtrairMoeda(v.ValorServicos, iss_retido);
  } else {
    v.IssRetido = TnfseSituacaoTributaria::stNormal;
    v.ValorIssRetido = Currency();
    v.ValorIss = valor_iss;
    v.ValorLiquidoNfse = valor_nfs;
  }
  nfse.ValoresNfse.ValorLiquidoNfse = v.ValorLiquidoNfse;

  TDadosTomador& tom = nfse.Tomador;
  tom.RazaoSocial = LerTexto("RazSocTom");
  tom.IdentificacaoTomador.CpfCnpj = LerTexto("CpfCnpjTom");
  tom.Endereco.Endereco = LerTexto("LogTom");
  tom.Endereco.Numero = LerTexto("NumEndTom");
  tom.Endereco.Complemento = LerTexto("ComplEndTom");
  tom.Endereco.Bairro = LerTexto("BairroTom");
  tom.Endereco.xMunicipio = LerTexto("MunTom");
  tom.Endereco.UF = LerTexto("SiglaUFTom");
  tom.Endereco.CEP = LerTexto("CepTom");

  nfse.Servico.ItemListaServico = LerTexto("CodSrv");
  const std::string codigo = SomenteDigitos(nfse.Servico.ItemListaServico);
  // The description is looked up from the digits of the code, in the external file table when
  // TabServicosExt is set and in the built-in table otherwise.
  nfse.Servico.xItemListaServico =
      TabServicosExt ? DescricaoItemServicoDoArquivo(codigo) : DescricaoItemServico(codigo);
  nfse.Servico.Discriminacao = LerTexto("DiscrSrv");
  nfse.Situacao = LerTexto("SitNf");
  nfse.MotivoCancelamento = LerTexto("MotivoCncNf");

  if (Extrair(1, "Reg30")) {
    for (int i = 1; ExtrairItem(1, "Reg30Item", i); ++i) {
      const std::string sigla = LerTexto("TributoSigla");
      // A sigla not in the table is skipped. A sigla that repeats overwrites the earlier item's
      // rate and value.
      for (const TributoReg30& t : kTributos) {
        if (sigla != t.sigla) continue;
        v.*t.aliquota = LerDecimal("TributoAliquota");
        v.*t.valor = LerDecimal("TributoValor");
        break;
      }
    }
  }

  // The ID joins the RPS number's digits with its series. Number "RPS-12" and series "A", for
  // example, give "12A".
  nfse.InfID.ID = SomenteDigitos(nfse.IdentificacaoRps.Numero) + nfse.IdentificacaoRps.Serie;
  // Before returning, the reader's group is set to Arquivo().
  leitor.SetGrupo(leitor.Arquivo());
  return true;
}

}  // namespace vorn
