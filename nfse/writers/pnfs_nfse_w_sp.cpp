/*
 * Writes an SP RPS element through a fixed chain of private steps started by GerarXml, and also
 * builds, in TextoAssinaturaSP, the fixed-width text that is signed for the same note. GerarXml
 * starts generation and keeps decimal suppression in force while GerarRPS writes the children in
 * the layout's order. It then uses the RPS number as the record id. The helpers in the unnamed
 * namespace turn enums and amounts into the codes the XML and the signed text share, so status and
 * taxation come out the same in both. The retained-ISS flag differs: "true"/"false" in the XML,
 * "S"/"N" in the signed text.
 */
#include "nfse/writers/pnfs_nfse_w_sp.h"

#include <cstdio>

#include "framework/pcn_supressao_decimais.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/currency.h"

namespace vorn {

namespace {

using enum TnfseProvedor;
using enum TpcnTipoCampo;

// Holds only proSP, so the MunicipioPrestacao test in GerarConstrucaoCivil passes only when
// Provedor is proSP.
constexpr ConjuntoProvedores kProvedoresMunicipioPrestacao{proSP};

// Every status other than srCancelado gives "N", in both the XML and the signed text.
std::string TextoStatus(TnfseStatusRPS s) { return s == TnfseStatusRPS::srCancelado ? "C" : "N"; }

// Types not listed give an empty string, which then becomes the TipoRPS content.
std::string TextoTipoRPS(TnfseTipoRPS t) {
  switch (t) {
    case TnfseTipoRPS::trRPS:
      return "RPS";
    case TnfseTipoRPS::trNFConjugada:
      return "RPS-M";
    case TnfseTipoRPS::trCupom:
      return "RPS-C";
    default:
      return "";
  }
}

// The XML form of the flag; any situation besides withheld and normal gives an empty element.
std::string TextoIssRetido(TnfseSituacaoTributaria s) {
  switch (s) {
    case TnfseSituacaoTributaria::stRetencao:
      return "true";
    case TnfseSituacaoTributaria::stNormal:
      return "false";
    default:
      return "";
  }
}

// The signed-text form of the same flag; an empty result makes the signed text one character
// shorter.
std::string LetraIssRetido(TnfseSituacaoTributaria s) {
  switch (s) {
    case TnfseSituacaoTributaria::stRetencao:
      return "S";
    case TnfseSituacaoTributaria::stNormal:
      return "N";
    default:
      return "";
  }
}

// The rate as a fraction with two to four decimals ("0.05", "0.025",
// "0.0333"); worked out in fixed point, so no locale takes part.
std::string AliquotaComoFracao(Currency aliquota) {
  // Zero or a negative rate gives "0" and skips the rounding and trimming below.
  if (aliquota <= Currency()) return "0";
  // Ten-thousandths of a percent are millionths of the fraction; keep four
  // decimals, rounding half away from zero.
  const int64_t milionesimos = aliquota.Raw();
  // Five percent: raw 50000, (50000 + 50) / 100 = 500, formatted "0.0500"; the loop then trims it
  // to "0.05". Raw 33333 gives 334, "0.0334".
  const int64_t decimilesimos = (milionesimos + 50) / 100;
  std::string texto = Currency::FromRaw(decimilesimos).Format(4, '.');
  // Pops trailing zeros only while more than two decimals remain, so "0.0500" stops at "0.05" and
  // "0.0250" at "0.025".
  while (texto.size() > 1 && texto.back() == '0' && texto.size() - texto.find('.') > 3) {
    texto.pop_back();
  }
  return texto;
}

// Eight digits, year then month then day, with no separator, as the signed text needs.
std::string DataSemSeparadores(TDateTime data) {
  int ano = 0, mes = 0, dia = 0;
  data.DecodeDate(ano, mes, dia);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", ano, mes, dia);
  return buf;
}

// 11 digits give "1", 14 give "2", and any other length, empty included, gives "3".
std::string TipoDocumento(const std::string& digitos) {
  if (digitos.size() == 11) return "1";
  if (digitos.size() == 14) return "2";
  return "3";
}

}  // namespace

// The provider is ignored; every provider gets the same reading.
LeituraLeiaute TNFSeW_SP::Leitura(TnfseProvedor) {
  LeituraLeiaute l;
  l.nome = "SP";
  l.aliquota.no_rps = UnidadeAliquota::kFracao;
  l.aliquota.casas_no_rps = 4;
  l.desconto_incondicionado = false;
  // Only a flag tells the ISS retained, in the RPS and in its signed text.
  l.iss_retido_so_indicado = true;
  return l;
}

// The field order and widths are fixed; changing either changes the text being signed.
std::string TextoAssinaturaSP(const TNFSe& n) {
  const TValores& v = n.Servico.Valores;
  std::string texto;
  texto += PreencherZerosEsquerda(n.Prestador.InscricaoMunicipal, 8);
  texto += PreencherBrancosDireita(n.IdentificacaoRps.Serie, 5);
  texto += PreencherZerosEsquerda(n.IdentificacaoRps.Numero, 12);
  texto += DataSemSeparadores(n.DataEmissao);
  texto += TributacaoRPSParaTexto(n.TipoTributacaoRPS);
  texto += TextoStatus(n.Status);
  texto += LetraIssRetido(v.IssRetido);
  texto += PreencherZerosEsquerda(DigitosDoValor(v.ValorServicos), 15);
  texto += PreencherZerosEsquerda(DigitosDoValor(v.ValorDeducoes), 15);
  texto += PreencherZerosEsquerda(SomenteDigitos(n.Servico.ItemListaServico), 5);
  // The taker is always included: a document that is neither 11 nor 14 digits, empty included,
  // still adds type "3" and a padded 14-character field.
  const std::string tomador = SomenteDigitos(n.Tomador.IdentificacaoTomador.CpfCnpj);
  texto += TipoDocumento(tomador);
  texto += PreencherZerosEsquerda(tomador, 14);
  const std::string intermediario = SomenteDigitos(n.IntermediarioServico.CpfCnpj);
  // Only an 11- or 14-digit intermediary enters the text. GerarIntermediarioServico writes its
  // group for any non-empty digits.
  if (intermediario.size() == 11 || intermediario.size() == 14) {
    texto += TipoDocumento(intermediario);
    texto += PreencherZerosEsquerda(intermediario, 14);
    texto += LetraIssRetido(n.IntermediarioServico.IssRetido);
  }
  return texto;
}

std::string TNFSeW_SP::ObterNomeArquivo() { return NomeArquivoPadrao(); }

bool TNFSeW_SP::GerarXml() {
  IniciarGeracao();
  // Created before GerarRPS and alive until return, so every amount written below is written under
  // the suppression options.
  SupressaoDeDecimais supressao(Gerador.Opcoes);

  // From the send-lot schema (DefTipos, the caller's, stays as set); the
  // attribute is built for callers only, the RPS element carries none.
  Atributo = MontarAtributo(ServicoEnviar);

  // The RPS number becomes the id that gtAjustarRegistros takes once writing ends.
  NFSe->InfID.ID = NFSe->IdentificacaoRps.Numero;

  GerarRPS();

  Gerador.gtAjustarRegistros(NFSe->InfID.ID);
  // True only when writing raised no alert.
  return Gerador.ListaDeAlertas.Empty();
}

void TNFSeW_SP::GerarRPS() {
  // Cleared so that no element of the RPS inherits a prefix left from earlier writing.
  Gerador.Prefixo.clear();
  Gerador.wGrupo("RPS");
  // The signature is written as given; it must already hold the signed TextoAssinaturaSP text,
  // since nothing here computes it.
  Gerador.wCampo(tcStr, "", "Assinatura", 1, 2000, 1, NFSe->Assinatura);
  // The order of these calls is the element order of the layout; reordering them reorders the XML.
  GerarChaveRPS();
  GerarIdentificacaoRPS();
  GerarValores();
  GerarTomador();
  GerarIntermediarioServico();
  GerarDiscriminacao();
  GerarConstrucaoCivil();
  Gerador.wGrupo("/RPS");
}

void TNFSeW_SP::GerarChaveRPS() {
  Gerador.wGrupo("ChaveRPS");
  Gerador.wCampo(tcStr, "", "InscricaoPrestador", 1, 11, 1, NFSe->Prestador.InscricaoMunicipal);
  Gerador.wCampo(tcStr, "", "SerieRPS", 1, 2, 1, NFSe->IdentificacaoRps.Serie);
  Gerador.wCampo(tcStr, "", "NumeroRPS", 1, 12, 1, NFSe->IdentificacaoRps.Numero, "Numero do RPS");
  Gerador.wGrupo("/ChaveRPS");
}

void TNFSeW_SP::GerarIdentificacaoRPS() {
  // TextoTipoRPS, TextoStatus and TributacaoRPSParaTexto map the same enums the signed text uses,
  // so the XML and the signature agree.
  Gerador.wCampo(tcStr, "", "TipoRPS", 1, 5, 1, TextoTipoRPS(NFSe->IdentificacaoRps.Tipo));
  Gerador.wCampo(tcDat, "", "DataEmissao", 1, 10, 1, NFSe->DataEmissao);
  Gerador.wCampo(tcStr, "", "StatusRPS", 1, 1, 1, TextoStatus(NFSe->Status));
  Gerador.wCampo(tcStr, "", "TributacaoRPS", 1, 1, 1,
                 TributacaoRPSParaTexto(NFSe->TipoTributacaoRPS));
}

void TNFSeW_SP::GerarValores() {
  const auto& s = NFSe->Servico;
  const auto& v = s.Valores;
  Gerador.wCampo(tcDe2, "", "ValorServicos", 1, 15, 1, v.ValorServicos);
  Gerador.wCampo(tcDe2, "", "ValorDeducoes", 1, 15, 1, v.ValorDeducoes);
  Gerador.wCampo(tcDe2, "", "ValorPIS", 1, 15, 0, v.ValorPis);
  Gerador.wCampo(tcDe2, "", "ValorCOFINS", 1, 15, 0, v.ValorCofins);
  Gerador.wCampo(tcDe2, "", "ValorINSS", 1, 15, 0, v.ValorInss);
  Gerador.wCampo(tcDe2, "", "ValorIR", 1, 15, 0, v.ValorIr);
  Gerador.wCampo(tcDe2, "", "ValorCSLL", 1, 15, 0, v.ValorCsll);
  Gerador.wCampo(tcStr, "", "CodigoServico", 1, 5, 1, SomenteDigitos(s.ItemListaServico));
  // Written as text from AliquotaComoFracao, so the rate appears as a fraction rather than a
  // percentage.
  Gerador.wCampo(tcStr, "", "AliquotaServicos", 1, 6, 1, AliquotaComoFracao(v.Aliquota));
  Gerador.wCampo(tcStr, "", "ISSRetido", 1, 5, 1, TextoIssRetido(v.IssRetido));
}

void TNFSeW_SP::GerarTomador() {
  const auto& t = NFSe->Tomador;
  const auto& e = t.Endereco;
  const std::string documento = SomenteDigitos(t.IdentificacaoTomador.CpfCnpj);
  // A taker without document digits gets no CPFCNPJTomador group, while the inscriptions and the
  // name still follow.
  if (!documento.empty()) {
    Gerador.wGrupo("CPFCNPJTomador");
    Gerador.wCampoCNPJCPF("", "", documento, true, true);
    Gerador.wGrupo("/CPFCNPJTomador");
  }
  // Only digits are kept from the inscriptions and the postal code, so punctuation entered by the
  // user never reaches the XML.
  Gerador.wCampo(tcStr, "", "InscricaoMunicipalTomador", 1, 8, 0,
                 SomenteDigitos(t.IdentificacaoTomador.InscricaoMunicipal));
  Gerador.wCampo(tcStr, "", "InscricaoEstadualTomador", 1, 19, 0,
                 SomenteDigitos(t.IdentificacaoTomador.InscricaoEstadual));
  Gerador.wCampo(tcStr, "", "RazaoSocialTomador", 1, 75, 0, t.RazaoSocial);

  Gerador.wGrupo("EnderecoTomador");
  Gerador.wCampo(tcStr, "", "TipoLogradouro", 0, 10, 0, e.TipoLogradouro);
  Gerador.wCampo(tcStr, "", "Logradouro", 1, 50, 0, e.Endereco);
  Gerador.wCampo(tcStr, "", "NumeroEndereco", 1, 9, 0, e.Numero);
  Gerador.wCampo(tcStr, "", "ComplementoEndereco", 1, 30, 0, e.Complemento);
  Gerador.wCampo(tcStr, "", "Bairro", 1, 50, 0, e.Bairro);
  Gerador.wCampo(tcStr, "", "Cidade", 1, 10, 0, e.CodigoMunicipio);
  Gerador.wCampo(tcStr, "", "UF", 1, 2, 0, e.UF);
  Gerador.wCampo(tcStr, "", "CEP", 1, 8, 0, SomenteDigitos(e.CEP));
  Gerador.wGrupo("/EnderecoTomador");

  Gerador.wCampo(tcStr, "", "EmailTomador", 1, 75, 0, t.Contato.Email);
}

void TNFSeW_SP::GerarIntermediarioServico() {
  const auto& i = NFSe->IntermediarioServico;
  const std::string documento = SomenteDigitos(i.CpfCnpj);
  // Without document digits, the whole intermediary part is left out, including the inscription,
  // the flag and the e-mail.
  if (documento.empty()) return;
  Gerador.wGrupo("CPFCNPJIntermediario");
  Gerador.wCampoCNPJCPF("", "", documento, true, true);
  Gerador.wGrupo("/CPFCNPJIntermediario");
  Gerador.wCampo(tcStr, "", "InscricaoMunicipalIntermediario", 1, 8, 0,
                 SomenteDigitos(i.InscricaoMunicipal));
  Gerador.wCampo(tcStr, "", "ISSRetidoIntermediario", 1, 5, 0, TextoIssRetido(i.IssRetido));
  Gerador.wCampo(tcStr, "", "EmailIntermediario", 1, 75, 0, i.EMail);
}

void TNFSeW_SP::GerarDiscriminacao() {
  const auto& s = NFSe->Servico;
  Gerador.wCampo(tcStr, "", "Discriminacao", 1, 2000, 1, s.Discriminacao);
  Gerador.wCampo(tcDe2, "", "ValorCargaTributaria", 1, 15, 0, s.ValorCargaTributaria);
  Gerador.wCampo(tcDe4, "", "PercentualCargaTributaria", 1, 5, 0, s.PercentualCargaTributaria);
  Gerador.wCampo(tcStr, "", "FonteCargaTributaria", 1, 10, 0, s.FonteCargaTributaria);
}

void TNFSeW_SP::GerarConstrucaoCivil() {
  const auto& c = NFSe->ConstrucaoCivil;
  Gerador.wCampo(tcStr, "", "CodigoCEI", 1, 12, 0, c.nCei);
  Gerador.wCampo(tcStr, "", "MatriculaObra", 1, 12, 0, c.nMatri);
  Gerador.wCampo(tcStr, "", "NumeroEncapsulamento", 1, 12, 0, c.nNumeroEncapsulamento);
  // Written only for proSP and only when the taxation is not ttTribnoMun.
  if (kProvedoresMunicipioPrestacao.Contem(Provedor) &&
      NFSe->TipoTributacaoRPS != TnfseTTributacaoRPS::ttTribnoMun) {
    Gerador.wCampo(tcStr, "", "MunicipioPrestacao", 1, 7, 0, NFSe->Servico.CodigoMunicipio);
  }
}

}  // namespace vorn
