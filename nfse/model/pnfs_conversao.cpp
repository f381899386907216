/*
 * Holds one constant code table per NFS-e enumeration, pairing each text a layout carries with the
 * value it stands for. The functions declared in pnfs_conversao.h are defined here as one-line
 * lookups through Texto and Enumerado from pnfs_tabela_codigos.h. Rows pair by position, text i
 * with value i, so the order of values in a table need not follow the enumeration. Where a layout
 * has two spellings, or reads differently from how it writes, there are two tables: numbers and
 * letters for yes/no, names and numbers for payment terms, and a write and a read table for the
 * retention party.
 */
#include "nfse/model/pnfs_conversao.h"

#include <array>
#include <cstddef>

#include "nfse/model/pnfs_tabela_codigos.h"

namespace vorn {

namespace {

// Builds the values 0, 1, …, N-1 cast to E, for tables whose texts follow the enumeration's own
// order one to one. N must not exceed the enumeration's count, or the last entries are not named
// values.
template <typename E, size_t N>
constexpr std::array<E, N> ValoresEmOrdem() {
  std::array<E, N> v{};
  for (size_t i = 0; i < N; ++i) v[i] = static_cast<E>(i);
  return v;
}

using SR = TnfseStatusRPS;
constexpr TabelaCodigos<SR, 2> kStatusRPS{{"1", "2"}, {SR::srNormal, SR::srCancelado}};

// The values come from ValoresEmOrdem, so text i is the value of ordinal i: "50", at index 16, is
// no50, the value right after no15. A text inserted or dropped here without the same change to the
// enumeration shifts every later code onto the wrong value. This gives no compile error as long as
// both lists stay at 90.
constexpr TabelaCodigos<TnfseNaturezaOperacao, 90> kNaturezaOperacao{
    {"0",   "1",   "2",   "3",   "4",   "5",   "6",   "7",   "8",   "9",   "10",  "11",  "12",
     "13",  "14",  "15",  "50",  "51",  "52",  "53",  "54",  "55",  "56",  "57",  "58",  "59",
     "60",  "61",  "62",  "63",  "64",  "65",  "66",  "67",  "68",  "69",  "70",  "71",  "72",
     "78",  "79",  "101", "102", "103", "104", "105", "106", "107", "108", "109", "110", "111",
     "112", "113", "114", "115", "121", "201", "301", "501", "511", "512", "515", "521", "522",
     "539", "541", "549", "551", "601", "611", "612", "613", "615", "621", "622", "701", "711",
     "712", "901", "902", "911", "912", "921", "931", "951", "952", "971", "981", "991"},
    ValoresEmOrdem<TnfseNaturezaOperacao, 90>()};

using EX = TnfseExigibilidadeISS;
constexpr TabelaCodigos<EX, 8> kExigibilidadeISS{
    {"1", "2", "3", "4", "5", "6", "7", "8"},
    {EX::exiExigivel, EX::exiNaoIncidencia, EX::exiIsencao, EX::exiExportacao, EX::exiImunidade,
     EX::exiSuspensaDecisaoJudicial, EX::exiSuspensaProcessoAdministrativo, EX::exiISSFixo}};

using RE = TnfseRegimeEspecialTributacao;
// retNenhum is coded "0" here, whereas the Agili writer leaves it out.
constexpr TabelaCodigos<RE, 15> kRegimeEspecialTributacao{
    {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"},
    {RE::retNenhum, RE::retMicroempresaMunicipal, RE::retEstimativa, RE::retSociedadeProfissionais,
     RE::retCooperativa, RE::retMicroempresarioIndividual, RE::retMicroempresarioEmpresaPP,
     RE::retLucroReal, RE::retLucroPresumido, RE::retSimplesNacional, RE::retImune,
     RE::retEmpresaIndividualRELI, RE::retEmpresaPP, RE::retMicroEmpresario, RE::retOutros}};

using SN = TnfseSimNao;
// SimNaoParaTexto and TextoParaSimNao use this table, while SimNaoParaLetra and LetraParaSimNao
// use the letter table below.
constexpr TabelaCodigos<SN, 2> kSimNao{{"1", "2"}, {SN::snSim, SN::snNao}};
// The letter table starts with "N": an unknown letter reads as "no".
constexpr TabelaCodigos<SN, 2> kSimNaoLetra{{"N", "S"}, {SN::snNao, SN::snSim}};

using TR = TnfseTipoRPS;
// trNone is "0" and stands last, so trRPS stays the first row, which is the one an unknown text
// reads as.
constexpr TabelaCodigos<TR, 4> kTipoRPS{{"1", "2", "3", "0"},
                                        {TR::trRPS, TR::trNFConjugada, TR::trCupom, TR::trNone}};

using SL = TnfseSituacaoLote;
// Only read; no function below turns a lot situation into text.
constexpr TabelaCodigos<SL, 4> kSituacaoLote{
    {"1", "2", "3", "4"},
    {SL::slNaoRecebido, SL::slNaoProcessado, SL::slProcessadoComErro, SL::slProcessadoComSucesso}};

using CP = TnfseCondicaoPagamento;
constexpr TabelaCodigos<CP, 5> kCondicaoPagamento{
    {"A_VISTA", "NA_APRESENTACAO", "A_PRAZO", "CARTAO_DEBITO", "CARTAO_CREDITO"},
    {CP::cpAVista, CP::cpNaApresentacao, CP::cpAPrazo, CP::cpCartaoDebito, CP::cpCartaoCredito}};
// Both payment tables list cpCartaoDebito before cpCartaoCredito, against the enumeration, which
// is why their values are spelled out instead of built by ValoresEmOrdem. This numeric table is
// only written.
constexpr TabelaCodigos<CP, 5> kCondicaoPagamentoCodigo{
    {"1", "2", "3", "4", "5"},
    {CP::cpAVista, CP::cpNaApresentacao, CP::cpAPrazo, CP::cpCartaoDebito, CP::cpCartaoCredito}};

using ST = TnfseSituacaoTributaria;
constexpr TabelaCodigos<ST, 3> kSituacaoTributaria{
    {"1", "2", "3"}, {ST::stRetencao, ST::stNormal, ST::stSubstituicao}};

using RR = TnfseResponsavelRetencao;
// This is the write table. TextoParaResponsavelRetencao reads through the three-row table below
// instead, so "" is accepted on reading but never written.
constexpr TabelaCodigos<RR, 2> kResponsavelRetencao{{"1", "2"}, {RR::ptTomador, RR::rtPrestador}};
// Reading also takes an empty text as the provider.
constexpr TabelaCodigos<RR, 3> kResponsavelRetencaoLeitura{
    {"1", "2", ""}, {RR::ptTomador, RR::rtPrestador, RR::rtPrestador}};

// Write-only, like the empreitada and frete tables below.
constexpr TabelaCodigos<TnfseTEmissao, 2> kTipoEmissao{
    {"N", "C"}, {TnfseTEmissao::teNormalNFSe, TnfseTEmissao::teContigenciaNFSe}};

constexpr TabelaCodigos<TnfseTEmpreitadaGlobal, 2> kEmpreitadaGlobal{
    {"1", "2"}, {TnfseTEmpreitadaGlobal::EgConstrucaoCivil, TnfseTEmpreitadaGlobal::EgOutros}};

// Freight codes start at "0", unlike the other numeric tables here, which start at "1".
constexpr TabelaCodigos<TnfseFrete, 2> kFrete{{"0", "1"},
                                              {TnfseFrete::tfPrestador, TnfseFrete::tfTomador}};

using TT = TnfseTTributacaoRPS;
// The letters follow the enumeration's order, not the alphabet's, so "T", in the first row, is
// ttTribnoMun.
constexpr TabelaCodigos<TT, 9> kTributacaoRPS{
    {"T", "F", "A", "B", "M", "N", "X", "V", "P"},
    {TT::ttTribnoMun, TT::ttTribforaMun, TT::ttTribnoMunIsento, TT::ttTribforaMunIsento,
     TT::ttTribnoMunImune, TT::ttTribforaMunImune, TT::ttTribnoMunSuspensa,
     TT::ttTribforaMunSuspensa, TT::ttExpServicos}};

using CN = TnfseCanhoto;
// Here the codes equal the ordinals.
constexpr TabelaCodigos<CN, 3> kCanhoto{{"0", "1", "2"},
                                        {CN::tcNenhum, CN::tcCabecalho, CN::tcRodape}};

using RG = TnfseRegRec;
// regNenhum has the empty text, so writing it gives "" from a real row. The other codes are two
// digits with gaps: "01", "05", "06" and "10" are unused.
constexpr TabelaCodigos<RG, 10> kRegRec{
    {"", "00", "02", "03", "04", "07", "08", "09", "11", "12"},
    {RG::regNenhum, RG::regMovimento, RG::regCancelado, RG::regIsento, RG::regImune,
     RG::regNaoIncidencia, RG::regEstimativa, RG::regSocLiberal, RG::regSimplesNacional,
     RG::regMEI}};

using FR = TnfseFrmRec;
// Same shape as kRegRec: frmNenhum writes "" and "02" is unused.
constexpr TabelaCodigos<FR, 8> kFrmRec{
    {"", "00", "01", "03", "04", "05", "06", "07"},
    {FR::frmNenhum, FR::frmNormal, FR::frmRetidoNaFonte, FR::frmSimplesNacional, FR::frmFixoAnual,
     FR::frmSemRecolhimento, FR::frmDevidoOutroMunicipio, FR::frmFixoMensal}};

using OP = TOperacao;
constexpr TabelaCodigos<OP, 5> kOperacao{
    {"A", "B", "C", "D", "J"},
    {OP::toSemDeducao, OP::toComDeducaoMateriais, OP::toImuneIsenta, OP::toDevolucaoSimplesRemessa,
     OP::toIntermediacao}};

using TB = TTributacao;
// "T" is ttTributavel, the sixth value, not the first; the letters follow the enumeration's order.
constexpr TabelaCodigos<TB, 9> kTributacao{
    {"C", "E", "F", "K", "N", "T", "G", "H", "M"},
    {TB::ttIsentaISS, TB::ttNaoIncidencianoMunic, TB::ttImune, TB::ttExigibilidadeSusp,
     TB::ttNaoTributavel, TB::ttTributavel, TB::ttTributavelFixo, TB::ttTributavelSN, TB::ttMEI}};

constexpr TabelaCodigos<TUnidade, 2> kUnidade{{"1", "2"}, {TUnidade::tuHora, TUnidade::tuQtde}};

}  // namespace

// Each pair below writes and reads through the same table, except TextoParaResponsavelRetencao.
std::string StatusRPSParaTexto(TnfseStatusRPS t) { return Texto(kStatusRPS, t); }
TnfseStatusRPS TextoParaStatusRPS(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kStatusRPS);
}

std::string NaturezaOperacaoParaTexto(TnfseNaturezaOperacao t) {
  return Texto(kNaturezaOperacao, t);
}
TnfseNaturezaOperacao TextoParaNaturezaOperacao(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kNaturezaOperacao);
}

std::string ExigibilidadeISSParaTexto(TnfseExigibilidadeISS t) {
  return Texto(kExigibilidadeISS, t);
}
TnfseExigibilidadeISS TextoParaExigibilidadeISS(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kExigibilidadeISS);
}

std::string RegimeEspecialTributacaoParaTexto(TnfseRegimeEspecialTributacao t) {
  return Texto(kRegimeEspecialTributacao, t);
}
TnfseRegimeEspecialTributacao TextoParaRegimeEspecialTributacao(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kRegimeEspecialTributacao);
}

std::string SimNaoParaTexto(TnfseSimNao t) { return Texto(kSimNao, t); }
TnfseSimNao TextoParaSimNao(bool& ok, std::string_view s) { return Enumerado(ok, s, kSimNao); }

std::string SimNaoParaLetra(TnfseSimNao t) { return Texto(kSimNaoLetra, t); }
TnfseSimNao LetraParaSimNao(bool& ok, std::string_view s) { return Enumerado(ok, s, kSimNaoLetra); }

std::string TipoRPSParaTexto(TnfseTipoRPS t) { return Texto(kTipoRPS, t); }
TnfseTipoRPS TextoParaTipoRPS(bool& ok, std::string_view s) { return Enumerado(ok, s, kTipoRPS); }

// Reading only; no function writes a lot situation.
TnfseSituacaoLote TextoParaSituacaoLote(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kSituacaoLote);
}

std::string CondicaoPagamentoParaTexto(TnfseCondicaoPagamento t) {
  return Texto(kCondicaoPagamento, t);
}
TnfseCondicaoPagamento TextoParaCondicaoPagamento(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kCondicaoPagamento);
}
// Same values as CondicaoPagamentoParaTexto, spelled as the digits "1" to "5"; nothing reads them
// back.
std::string CondicaoPagamentoParaCodigo(TnfseCondicaoPagamento t) {
  return Texto(kCondicaoPagamentoCodigo, t);
}

std::string SituacaoTributariaParaTexto(TnfseSituacaoTributaria t) {
  return Texto(kSituacaoTributaria, t);
}
TnfseSituacaoTributaria TextoParaSituacaoTributaria(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kSituacaoTributaria);
}

std::string ResponsavelRetencaoParaTexto(TnfseResponsavelRetencao t) {
  return Texto(kResponsavelRetencao, t);
}
// Reads through kResponsavelRetencaoLeitura, so an empty text is a matched row giving rtPrestador,
// not the first-row fallback.
TnfseResponsavelRetencao TextoParaResponsavelRetencao(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kResponsavelRetencaoLeitura);
}

std::string TipoEmissaoNFSeParaTexto(TnfseTEmissao t) { return Texto(kTipoEmissao, t); }
std::string EmpreitadaGlobalParaTexto(TnfseTEmpreitadaGlobal t) {
  return Texto(kEmpreitadaGlobal, t);
}
std::string FreteParaTexto(TnfseFrete t) { return Texto(kFrete, t); }

std::string TributacaoRPSParaTexto(TnfseTTributacaoRPS t) { return Texto(kTributacaoRPS, t); }
TnfseTTributacaoRPS TextoParaTributacaoRPS(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kTributacaoRPS);
}

std::string CanhotoParaTexto(TnfseCanhoto t) { return Texto(kCanhoto, t); }
// Write-only; for regNenhum and frmNenhum the result is "", taken from their rows.
std::string RegRecParaTexto(TnfseRegRec t) { return Texto(kRegRec, t); }
std::string FrmRecParaTexto(TnfseFrmRec t) { return Texto(kFrmRec, t); }

std::string OperacaoParaTexto(TOperacao t) { return Texto(kOperacao, t); }
TOperacao TextoParaOperacao(bool& ok, std::string_view s) { return Enumerado(ok, s, kOperacao); }

std::string TributacaoParaTexto(TTributacao t) { return Texto(kTributacao, t); }
TTributacao TextoParaTributacao(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kTributacao);
}

std::string UnidadeParaTexto(TUnidade t) { return Texto(kUnidade, t); }
TUnidade TextoParaUnidade(bool& ok, std::string_view s) { return Enumerado(ok, s, kUnidade); }

}  // namespace vorn
