/*
 * Writes one RPS in the Governa layout inside a LoteRps envelope. GerarXml sets the decimal comma
 * and writes the provider's registration, the file version and the access key. GerarRps then opens
 * Rps/InfRps and calls GerarTomador, GerarServico and GerarItensRps in that order.
 * MunicipioVersaoNova sets both version fields from the provider's municipality code.
 * Gerador.Prefixo is shared state that GerarRps and GerarItensRps switch: group tags are opened
 * and closed with Prefixo4 and fields are written with Prefixo3, so each switch must come before
 * the tags it applies to.
 */
#include "nfse/writers/pnfs_nfse_w_governa.h"

#include <cstdint>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/pnfs_nfse_w_abrasf_v2.h"
#include "platform/base/date_format.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// The layout states the rate as a percentage with two places.
constexpr TpcnTipoCampo kTipoAliquota = TpcnTipoCampo::tcDe2;

using enum TpcnTipoCampo;

constexpr char kMunicipioVersaoNova[] = "3104007";
// The access key never shows in an alert.
constexpr bool kSegredo = true;

}  // namespace

LeituraLeiaute TNFSeW_Governa::Leitura(TnfseProvedor) {
  // Its discount is the conditional one; no place for a retained ISS.
  LeituraLeiaute l;
  l.nome = "Governa";
  l.aliquota.casas_no_rps = CasasDoCampo(kTipoAliquota);
  l.desconto_incondicionado = false;
  l.iss_retido = false;
  return l;
}

std::string TNFSeW_Governa::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_Governa::MunicipioVersaoNova() const {
  // Plain string comparison: the code must match exactly, with no trimming or padding.
  return NFSe->PrestadorServico.Endereco.CodigoMunicipio == kMunicipioVersaoNova;
}

bool TNFSeW_Governa::GerarXml() {
  IniciarGeracao();
  // Set on every run: this layout writes money with a decimal comma.
  Gerador.Opcoes.DecimalChar = ',';

  Gerador.wGrupoNFSe("LoteRps");
  Gerador.wCampoNFSe(tcStr, "", "CodCadBic", 1, 15, 1, NFSe->Prestador.InscricaoMunicipal);
  // File version "4" for that municipality and "1" for any other; VrsImp in GerarRps follows the
  // same test with "5" and "3".
  Gerador.wCampoNFSe(tcStr, "", "VrsArq", 1, 1, 1, std::string(MunicipioVersaoNova() ? "4" : "1"));
  Gerador.wCampoNFSe(tcStr, "", "ChvAcs", 30, 30, 1, NFSe->Prestador.ChaveAcesso, "", true, "",
                     kSegredo);

  GerarRps();

  Gerador.wGrupoNFSe("/LoteRps");
  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_Governa::GerarRps() {
  Gerador.Prefixo = Trim(Prefixo4);
  Gerador.wGrupoNFSe("Rps");
  Gerador.wGrupoNFSe("InfRps");
  // Switched after the two group tags, so every field of InfRps, including those GerarTomador and
  // GerarServico write, carries Prefixo3 until GerarItensRps changes it back.
  Gerador.Prefixo = Trim(Prefixo3);

  Gerador.wCampoNFSe(tcStr, "", "NumRps", 1, 10, 1, NFSe->IdentificacaoRps.Numero, "Numero do RPS");
  Gerador.wCampoNFSe(tcStr, "", "CodVer", 1, 10, 1, NFSe->CodigoVerificacao);
  Gerador.wCampoNFSe(tcStr, "", "VrsImp", 1, 1, 1, std::string(MunicipioVersaoNova() ? "5" : "3"));

  GerarTomador();
  GerarServico();
  GerarItensRps();

  Gerador.wGrupoNFSe("/InfRps");
  Gerador.wGrupoNFSe("/Rps");
}

void TNFSeW_Governa::GerarTomador() {
  const TDadosTomador& t = NFSe->Tomador;
  // The document goes as stored, so any punctuation counts toward the 11 to 14 limit.
  Gerador.wCampoNFSe(tcStr, "", "NumDocTmd", 11, 14, 1, t.IdentificacaoTomador.CpfCnpj);
  Gerador.wCampoNFSe(tcStr, "", "InsEstTmd", 1, 20, 1, t.IdentificacaoTomador.InscricaoEstadual);
  Gerador.wCampoNFSe(tcStr, "", "InsMunTmd", 1, 20, 1, t.IdentificacaoTomador.InscricaoMunicipal);
  Gerador.wCampoNFSe(tcStr, "", "NomTmd", 5, 100, 1, t.RazaoSocial);
  Gerador.wCampoNFSe(tcStr, "", "DesEndTmd", 5, 100, 1, t.Endereco.Endereco);
  Gerador.wCampoNFSe(tcStr, "", "NomBaiTmd", 1, 60, 1, t.Endereco.Bairro);
  Gerador.wCampoNFSe(tcStr, "", "NomCidTmd", 1, 60, 1, t.Endereco.xMunicipio);
  Gerador.wCampoNFSe(tcStr, "", "CodEstTmd", 2, 2, 1, t.Endereco.UF);
  Gerador.wCampoNFSe(tcStr, "", "CEPTmd", 8, 8, 1, t.Endereco.CEP);
  // The taker's e-mail is always written empty.
  Gerador.wCampoNFSe(tcStr, "", "EmlTmd", 1, 50, 1, std::string());
}

void TNFSeW_Governa::GerarServico() {
  const TDadosServico& s = NFSe->Servico;
  const TValores& v = s.Valores;
  const std::string reg_rec = RegRecParaTexto(NFSe->RegRec);
  // A non-empty RegRec text selects the branch with receipt form and competence, and later adds
  // the place of service and VlrRep. Without it, FrmTrb "11" and TipRec are written instead.
  const bool registrado = !reg_rec.empty();

  Gerador.wCampoNFSe(tcStr, "", "CodAti", 4, 10, 1, s.CodigoTributacaoMunicipio);
  Gerador.wCampoNFSe(kTipoAliquota, "", "PerAlq", 1, 15, 1, v.Aliquota);
  if (registrado) {
    TDateTime competencia = CompetenciaComoData(NFSe->Competencia);
    // A zero competence falls back to the emission date, so AnoCpt and MesCpt then come from
    // DataEmissao; "mm" gives two digits, so March is "03".
    if (competencia.IsZero()) competencia = NFSe->DataEmissao;
    Gerador.wCampoNFSe(tcStr, "", "RegRec", 1, 2, 2, reg_rec);
    Gerador.wCampoNFSe(tcStr, "", "FrmRec", 1, 2, 1, FrmRecParaTexto(NFSe->FrmRec));
    Gerador.wCampoNFSe(tcStr, "", "AnoCpt", 1, 4, 1, FormatDateTime("yyyy", competencia));
    Gerador.wCampoNFSe(tcStr, "", "MesCpt", 1, 2, 1, FormatDateTime("mm", competencia));
  } else {
    Gerador.wCampoNFSe(tcStr, "", "FrmTrb", 1, 2, 1, std::string("11"));
    Gerador.wCampoNFSe(tcStr, "", "TipRec", 1, 1, 1, NFSe->TipoRecolhimento);
  }
  Gerador.wCampoNFSe(tcStr, "", "DatEmsRps", 8, 8, 1,
                     FormatDateTime("yyyymmdd", NFSe->DataEmissao));
  // DatEmsNFSe is always written empty.
  Gerador.wCampoNFSe(tcStr, "", "DatEmsNFSe", 8, 8, 1, std::string());

  struct Valor {
    const char* tag;
    Currency valor;
  };
  // Written in this array's order, each as a two-place amount of at most 16 characters with the
  // decimal comma.
  const Valor valores[] = {
      {"VlrDed", v.ValorDeducoes}, {"VlrDsc", v.DescontoCondicionado},    {"VlrPIS", v.ValorPis},
      {"VlrINSS", v.ValorInss},    {"VlrCofins", v.ValorCofins},          {"VlrIR", v.ValorIr},
      {"VlrCSLL", v.ValorCsll},    {"VlrOtrRtn", v.valorOutrasRetencoes},
  };
  for (const Valor& c : valores) Gerador.wCampoNFSe(tcDe2, "", c.tag, 1, 16, 1, c.valor);
  Gerador.wCampoNFSe(tcStr, "", "DesOtrRtn", 1, 16, 1, v.DescricaoOutrasRetencoes);

  if (registrado) {
    const TEndereco& tomador = NFSe->Tomador.Endereco;
    // The service's own UF and municipality take precedence; when they are empty, the taker's
    // address supplies them.
    Gerador.wCampoNFSe(tcStr, "", "EstServ", 1, 2, 2,
                       s.UFPrestacao.empty() ? tomador.UF : s.UFPrestacao);
    Gerador.wCampoNFSe(tcStr, "", "MunSvc", 1, 7, 2,
                       s.CodigoMunicipio.empty() ? tomador.CodigoMunicipio : s.CodigoMunicipio);
    Gerador.wCampoNFSe(tcDe2, "", "VlrRep", 1, 16, 1, v.ValorRepasse);
  }
  Gerador.wCampoNFSe(tcStr, "", "Obs", 1, 16, 1, NFSe->OutrasInformacoes);
}

void TNFSeW_Governa::GerarItensRps() {
  const std::string prefixo_grupo = Trim(Prefixo4);
  const std::string prefixo_campo = Trim(Prefixo3);
  Gerador.Prefixo = prefixo_grupo;
  Gerador.wGrupoNFSe("ItensRps");
  const auto& itens = NFSe->Servico.ItemServico;
  // With no items, an empty ItensRps group is still written.
  for (int i = 0; i < itens.Count(); ++i) {
    const auto& item = itens[i];
    Gerador.wGrupoNFSe("ItemRps");
    Gerador.Prefixo = prefixo_campo;
    Gerador.wCampoNFSe(tcInt, "", "SeqItem", 1, 2, 1, static_cast<int64_t>(i + 1));
    Gerador.wCampoNFSe(tcDe2, "", "QdeSvc", 1, 9, 1, item.Quantidade);
    Gerador.wCampoNFSe(tcDe2, "", "VlrUnt", 1, 16, 1, item.ValorUnitario);
    Gerador.wCampoNFSe(tcStr, "", "DesSvc", 0, 100, 1, item.Descricao);
    // Restored before the closing tag, so each ItemRps opens and closes with Prefixo4, and so does
    // ItensRps after the last item. SeqItem counts from 1.
    Gerador.Prefixo = prefixo_grupo;
    Gerador.wGrupoNFSe("/ItemRps");
  }
  Gerador.wGrupoNFSe("/ItensRps");
}

}  // namespace vorn
