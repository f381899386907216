#ifndef VORN_FRAMEWORK_PCN_CONVERSAO_H_
#define VORN_FRAMEWORK_PCN_CONVERSAO_H_

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/enum_ordinal.h"
#include "platform/base/text.h"

namespace vorn {

// Enumerations shared by the document framework. Ordinals are stored in
// settings files, so the order of every value list is a contract.

// Field types with which the XML writer formats and checks a value and the
// XML reader converts one back.
enum class TpcnTipoCampo {
  tcStr,        // text
  tcInt,        // integer
  tcDat,        // yyyy-mm-dd
  tcDatHor,     // yyyy-mm-ddThh:nn:ss
  tcEsp,        // numeric code, digits only
  tcDe2,        // decimal, 2 places
  tcDe3,        // decimal, 3 places
  tcDe4,        // decimal, 4 places
  tcDe10,       // decimal, 10 places
  tcHor,        // hh:nn:ss
  tcDe6,        // decimal, 6 places
  tcDatCFe,     // yyyymmdd
  tcHorCFe,     // hhnnss
  tcDatVcto,    // dd/mm/yyyy
  tcDatHorCFe,  // yyyymmddhhnnss
  tcBoolStr,    // "true" / "false"
  tcStrOrig,    // text, not trimmed
  tcNumStr,     // digit string, zero-filled
};
template <>
inline constexpr int kEnumCount<TpcnTipoCampo> = 18;
static_assert(Ordinal(TpcnTipoCampo::tcNumStr) + 1 == kEnumCount<TpcnTipoCampo>);

// The places a decimal field of `tipo` states (2 for tcDe2); 0 for any
// other type.
constexpr int CasasDecimais(TpcnTipoCampo tipo) {
  switch (tipo) {
    case TpcnTipoCampo::tcDe2:
      return 2;
    case TpcnTipoCampo::tcDe3:
      return 3;
    case TpcnTipoCampo::tcDe4:
      return 4;
    case TpcnTipoCampo::tcDe6:
      return 6;
    case TpcnTipoCampo::tcDe10:
      return 10;
    default:
      return 0;
  }
}

// Which text of the XML writer is saved: the XML or the text layout.
enum class TpcnFormatoGravacao { fgXML, fgTXT };
template <>
inline constexpr int kEnumCount<TpcnFormatoGravacao> = 2;
static_assert(Ordinal(TpcnFormatoGravacao::fgTXT) + 1 == kEnumCount<TpcnFormatoGravacao>);

enum class TpcnTipoEmissao {
  teNormal,
  teContingencia,
  teSCAN,
  teDPEC,
  teFSDA,
  teSVCAN,
  teSVCRS,
  teSVCSP,
  teOffLine,
};
template <>
inline constexpr int kEnumCount<TpcnTipoEmissao> = 9;
static_assert(Ordinal(TpcnTipoEmissao::teOffLine) + 1 == kEnumCount<TpcnTipoEmissao>);

// Production or the tax authority's test environment.
enum class TpcnTipoAmbiente { taProducao, taHomologacao };
template <>
inline constexpr int kEnumCount<TpcnTipoAmbiente> = 2;
static_assert(Ordinal(TpcnTipoAmbiente::taHomologacao) + 1 == kEnumCount<TpcnTipoAmbiente>);

// How printed documents format quantities: by a number of decimals or a mask.
enum class TDetFormato { tdetInteger, tdetMascara };
template <>
inline constexpr int kEnumCount<TDetFormato> = 2;
static_assert(Ordinal(TDetFormato::tdetMascara) + 1 == kEnumCount<TDetFormato>);

// Document event types.
enum class TpcnTpEvento {
  teNaoMapeado,
  teCCe,
  teCancelamento,
  teManifDestConfirmacao,
  teManifDestCiencia,
  teManifDestDesconhecimento,
  teManifDestOperNaoRealizada,
  teEncerramento,
  teEPEC,
  teInclusaoCondutor,
  teMultiModal,
  teRegistroPassagem,
  teRegistroPassagemBRId,
  teEPECNFe,
  teRegistroCTe,
  teRegistroPassagemNFeCancelado,
  teRegistroPassagemNFeRFID,
  teCTeCancelado,
  teMDFeCancelado,
  teVistoriaSuframa,
  tePedProrrog1,
  tePedProrrog2,
  teCanPedProrrog1,
  teCanPedProrrog2,
  teEventoFiscoPP1,
  teEventoFiscoPP2,
  teEventoFiscoCPP1,
  teEventoFiscoCPP2,
  teRegistroPassagemNFe,
  teConfInternalizacao,
  teCTeAutorizado,
  teMDFeAutorizado,
  tePrestDesacordo,
  teGTV,
  teMDFeAutorizado2,
  teNaoEmbarque,
  teMDFeCancelado2,
  teMDFeAutorizadoComCTe,
  teRegPasNfeProMDFe,
  teRegPasNfeProMDFeCte,
  teRegPasAutMDFeComCte,
  teCancelamentoMDFeAutComCTe,
  teAverbacaoExportacao,
  teAutCteComplementar,
  teCancCteComplementar,
  teCTeSubstituicao,
  teCTeAnulacao,
  teLiberacaoEPEC,
  teLiberacaoPrazoCanc,
  teAutorizadoRedespacho,
  teautorizadoRedespIntermed,
  teAutorizadoSubcontratacao,
  teautorizadoServMultimodal,
  teCancSubst,
  teAlteracaoPoltrona,
  teComprEntrega,
  teCancComprEntrega,
  teInclusaoDFe,
};
template <>
inline constexpr int kEnumCount<TpcnTpEvento> = 58;
static_assert(Ordinal(TpcnTpEvento::teInclusaoDFe) + 1 == kEnumCount<TpcnTpEvento>);

// --- Code texts over parallel constant tables ------------------------------
// Entry i of a code-text table belongs to entry i of its value table. Every
// converter of the system is a thin instance of the two templates below.

// The value whose code text equals `texto`, ignoring case (Latin-1 letters
// included); no trimming, no numeric reading. When several entries match the
// last one wins. When none does, `ok` is false and the result is the first
// value of the table (a default-constructed value for an empty table).
template <class Textos, class Valores>
auto TextoParaEnumerado(bool& ok, std::string_view texto, const Textos& textos,
                        const Valores& valores)
    -> std::remove_cvref_t<decltype(*std::begin(valores))> {
  using Valor = std::remove_cvref_t<decltype(*std::begin(valores))>;
  // Only rows present in both tables count.
  const size_t n = std::min<size_t>(std::size(textos), std::size(valores));
  auto t = std::begin(textos);
  auto v = std::begin(valores);
  const Valor* achado = nullptr;
  for (size_t i = 0; i < n; ++i, ++t, ++v)
    if (SameText(texto, std::string_view(*t))) achado = &*v;
  ok = achado != nullptr;
  if (achado) return *achado;
  if (std::size(valores) == 0) return Valor{};
  return *std::begin(valores);
}

// The code text of `valor`; the last matching row wins, and a value without
// a row gives the empty text.
template <class Valor, class Textos, class Valores>
std::string EnumeradoParaTexto(const Valor& valor, const Textos& textos, const Valores& valores) {
  const size_t n = std::min<size_t>(std::size(textos), std::size(valores));
  auto t = std::begin(textos);
  auto v = std::begin(valores);
  std::string_view resultado;
  for (size_t i = 0; i < n; ++i, ++t, ++v)
    if (*v == valor) resultado = std::string_view(*t);
  return std::string(resultado);
}

// --- The framework's own converters -----------------------------------------

std::string TipoEmissaoParaTexto(TpcnTipoEmissao valor);
std::string TipoAmbienteParaTexto(TpcnTipoAmbiente valor);
TpcnTipoAmbiente TextoParaTipoAmbiente(bool& ok, std::string_view texto);
// Event names, used as folder names for downloaded events; empty for the
// last three types, which have none.
std::string TipoEventoParaTexto(TpcnTpEvento valor);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_PCN_CONVERSAO_H_
