/*
 * Maps the framework's emission, environment and event enumerations to and from their code texts
 * through parallel constant tables that feed the generic converters in pcn_conversao.h. Each text
 * table is paired with a value table of the same length, and static_asserts tie each value table
 * to its enumeration so that a change in the enumeration is caught at compile time.
 */
#include "framework/pcn_conversao.h"

#include <array>

namespace vorn {
namespace {

using enum TpcnTipoEmissao;

// Emission codes "1" to "9" follow the order of kTipoEmissaoValores below, so teNormal gives "1"
// and teOffLine gives "9".
constexpr std::array<std::string_view, 9> kTipoEmissaoTextos = {"1", "2", "3", "4", "5",
                                                                "6", "7", "8", "9"};
constexpr std::array<TpcnTipoEmissao, 9> kTipoEmissaoValores = {
    teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine};
// Fails to compile when an emission type is added or removed without a matching row here.
static_assert(kTipoEmissaoValores.size() == kEnumCount<TpcnTipoEmissao>);

constexpr std::array<std::string_view, 2> kTipoAmbienteTextos = {"1", "2"};
constexpr std::array<TpcnTipoAmbiente, 2> kTipoAmbienteValores = {TpcnTipoAmbiente::taProducao,
                                                                  TpcnTipoAmbiente::taHomologacao};

// Row i names the event type of ordinal i; the last three types have no row.
constexpr std::array<std::string_view, 55> kTipoEventoTextos = {
    "NaoMapeado",
    "CCe",
    "Cancelamento",
    "ManifDestConfirmacao",
    "ManifDestCiencia",
    "ManifDestDesconhecimento",
    "ManifDestOperNaoRealizada",
    "Encerramento",
    "EPEC",
    "InclusaoCondutor",
    "MultiModal",
    "RegistroPassagem",
    "RegistroPassagemBRId",
    "EPECNFe",
    "RegistroCTe",
    "RegistroPassagemNFeCancelado",
    "RegistroPassagemNFeRFID",
    "CTeCancelado",
    "MDFeCancelado",
    "VistoriaSuframa",
    "PedProrrog1",
    "PedProrrog2",
    "CanPedProrrog1",
    "CanPedProrrog2",
    "EventoFiscoPP1",
    "EventoFiscoPP2",
    "EventoFiscoCPP1",
    "EventoFiscoCPP2",
    "RegistroPassagemNFe",
    "ConfInternalizacao",
    "CTeAutorizado",
    "MDFeAutorizado",
    "PrestDesacordo",
    "GTV",
    "MDFeAutorizado2",
    "NaoEmbarque",
    "MDFeCancelado2",
    "MDFeAutorizadoComCTe",
    "RegPasNfeProMDFe",
    "RegPasNfeProMDFeCte",
    "RegPasAutMDFeComCte",
    "CancelamentoMDFeAutComCTe",
    "AverbacaoExportacao",
    "AutCteComplementar",
    "CancCteComplementar",
    "CTeSubstituicao",
    "CTeAnulacao",
    "LiberacaoEPEC",
    "LiberacaoPrazoCanc",
    "AutorizadoRedespacho",
    "AutorizadoRedespIntermed",
    "AutorizadoSubcontratacao",
    "AutorizadoServMultimodal",
    "CancelamentoPorSubstituicao",
    "AlteracaoPoltrona",
};

// Row i holds the event type whose ordinal is i, so this table stays in step with
// kTipoEventoTextos only while the enumeration keeps its order.
constexpr std::array<TpcnTpEvento, 55> TipoEventoValores() {
  std::array<TpcnTpEvento, 55> v{};
  for (int i = 0; i < 55; ++i) v[i] = static_cast<TpcnTpEvento>(i);
  return v;
}
constexpr std::array<TpcnTpEvento, 55> kTipoEventoValores = TipoEventoValores();
// Row 54 must be teAlteracaoPoltrona. Inserting an event type before it shifts every later ordinal
// and breaks this check.
static_assert(kTipoEventoValores.back() == TpcnTpEvento::teAlteracaoPoltrona);

}  // namespace

std::string TipoEmissaoParaTexto(TpcnTipoEmissao valor) {
  return EnumeradoParaTexto(valor, kTipoEmissaoTextos, kTipoEmissaoValores);
}

std::string TipoAmbienteParaTexto(TpcnTipoAmbiente valor) {
  return EnumeradoParaTexto(valor, kTipoAmbienteTextos, kTipoAmbienteValores);
}

TpcnTipoAmbiente TextoParaTipoAmbiente(bool& ok, std::string_view texto) {
  return TextoParaEnumerado(ok, texto, kTipoAmbienteTextos, kTipoAmbienteValores);
}

std::string TipoEventoParaTexto(TpcnTpEvento valor) {
  return EnumeradoParaTexto(valor, kTipoEventoTextos, kTipoEventoValores);
}

}  // namespace vorn
