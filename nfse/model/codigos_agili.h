/*
 * Pairs each Agili code text with the enumerated value it stands for, in two parallel arrays per
 * enumeration. It wraps the shared helpers EnumeradoParaTexto and TextoParaEnumerado once per
 * enumeration, so a writer and a reader cannot pick different tables. Rows are matched by
 * position: the text at index i belongs to the value at index i, whatever that value's ordinal is.
 * Writers call the ...ParaTextoAgili functions, and readers call the TextoPara...Agili ones, which
 * report through `ok` whether the text was matched.
 */
#ifndef VORN_NFSE_WRITERS_CODIGOS_AGILI_H_
#define VORN_NFSE_WRITERS_CODIGOS_AGILI_H_

#include <array>
#include <string>
#include <string_view>

#include "framework/pcn_conversao.h"
#include "nfse/model/pnfs_enumerados.h"

namespace vorn {

// The Agili layout's own codes, shared by its writer and its readers. The
// first version of the layout codes most choices with negative numbers;
// both versions code yes/no as "1"/"0". A value without a row has no code
// (empty text); a text without a row reads as the table's first value.
namespace agili {

// No is "0" here, while the shared table in pnfs_conversao.cpp codes it "2", so the two yes/no
// tables cannot stand in for each other.
inline constexpr std::array<std::string_view, 2> kSimNaoTextos{"1", "0"};
inline constexpr std::array<TnfseSimNao, 2> kSimNaoValores{TnfseSimNao::snSim, TnfseSimNao::snNao};

inline constexpr std::array<std::string_view, 3> kResponsavelTextos{"-1", "-2", "-3"};
// The values are not in ordinal order, since the enumeration declares rtPrestador before
// rtIntermediario. Each value must therefore stay beside its text: "-2" is rtIntermediario and
// "-3" is rtPrestador.
inline constexpr std::array<TnfseResponsavelRetencao, 3> kResponsavelValores{
    TnfseResponsavelRetencao::ptTomador, TnfseResponsavelRetencao::rtIntermediario,
    TnfseResponsavelRetencao::rtPrestador};

// "-1" stands for no regime only when reading: the writer leaves the
// group out instead.
inline constexpr std::array<std::string_view, 5> kRegimeTextos{"-1", "-2", "-4", "-5", "-6"};
// Only five of the fifteen regimes have a row, and "-3" is not used.
inline constexpr std::array<TnfseRegimeEspecialTributacao, 5> kRegimeValores{
    TnfseRegimeEspecialTributacao::retNenhum, TnfseRegimeEspecialTributacao::retEstimativa,
    TnfseRegimeEspecialTributacao::retCooperativa,
    TnfseRegimeEspecialTributacao::retMicroempresarioIndividual,
    TnfseRegimeEspecialTributacao::retMicroempresarioEmpresaPP};

inline constexpr std::array<std::string_view, 7> kExigibilidadeTextos{"-1", "-2", "-3", "-4",
                                                                      "-5", "-6", "-7"};
// exiISSFixo, the last value of the enumeration, has no row.
inline constexpr std::array<TnfseExigibilidadeISS, 7> kExigibilidadeValores{
    TnfseExigibilidadeISS::exiExigivel,
    TnfseExigibilidadeISS::exiNaoIncidencia,
    TnfseExigibilidadeISS::exiIsencao,
    TnfseExigibilidadeISS::exiExportacao,
    TnfseExigibilidadeISS::exiImunidade,
    TnfseExigibilidadeISS::exiSuspensaDecisaoJudicial,
    TnfseExigibilidadeISS::exiSuspensaProcessoAdministrativo};

inline constexpr std::array<std::string_view, 3> kTipoRpsTextos{"-2", "-4", "-5"};
// trNone has no row, and the codes skip "-1" and "-3".
inline constexpr std::array<TnfseTipoRPS, 3> kTipoRpsValores{
    TnfseTipoRPS::trRPS, TnfseTipoRPS::trNFConjugada, TnfseTipoRPS::trCupom};

}  // namespace agili

inline std::string SimNaoParaTextoAgili(TnfseSimNao v) {
  return EnumeradoParaTexto(v, agili::kSimNaoTextos, agili::kSimNaoValores);
}
inline std::string ResponsavelRetencaoParaTextoAgili(TnfseResponsavelRetencao v) {
  return EnumeradoParaTexto(v, agili::kResponsavelTextos, agili::kResponsavelValores);
}
inline std::string RegimeEspecialTributacaoParaTextoAgili(TnfseRegimeEspecialTributacao v) {
  // The check must come before the lookup, because the table does hold a row for retNenhum for the
  // readers; without the check the writer would emit "-1".
  if (v == TnfseRegimeEspecialTributacao::retNenhum) return "";
  return EnumeradoParaTexto(v, agili::kRegimeTextos, agili::kRegimeValores);
}
inline std::string ExigibilidadeISSParaTextoAgili(TnfseExigibilidadeISS v) {
  return EnumeradoParaTexto(v, agili::kExigibilidadeTextos, agili::kExigibilidadeValores);
}
inline std::string TipoRPSParaTextoAgili(TnfseTipoRPS v) {
  return EnumeradoParaTexto(v, agili::kTipoRpsTextos, agili::kTipoRpsValores);
}

inline TnfseSimNao TextoParaSimNaoAgili(bool& ok, std::string_view s) {
  return TextoParaEnumerado(ok, s, agili::kSimNaoTextos, agili::kSimNaoValores);
}
// Unlike the shared TextoParaResponsavelRetencao, this reader gives rtIntermediario for "-2".
inline TnfseResponsavelRetencao TextoParaResponsavelRetencaoAgili(bool& ok, std::string_view s) {
  return TextoParaEnumerado(ok, s, agili::kResponsavelTextos, agili::kResponsavelValores);
}
inline TnfseRegimeEspecialTributacao TextoParaRegimeEspecialTributacaoAgili(bool& ok,
                                                                            std::string_view s) {
  return TextoParaEnumerado(ok, s, agili::kRegimeTextos, agili::kRegimeValores);
}
inline TnfseExigibilidadeISS TextoParaExigibilidadeISSAgili(bool& ok, std::string_view s) {
  return TextoParaEnumerado(ok, s, agili::kExigibilidadeTextos, agili::kExigibilidadeValores);
}
inline TnfseTipoRPS TextoParaTipoRPSAgili(bool& ok, std::string_view s) {
  return TextoParaEnumerado(ok, s, agili::kTipoRpsTextos, agili::kTipoRpsValores);
}

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_CODIGOS_AGILI_H_
