/*
 * Runs the NFS-e web-service flows of one component: the constructor creates one operation object
 * per service, each bound to the owner and the note collection. Public methods load inputs into an
 * operation and run it through Executar, which passes any failure to LevantarErro and on to the
 * component's GerarException or GerarEnvioIncerto. Send methods then chain situation and lot
 * queries, chosen by provider sets and layout version. Operation objects keep their fields between
 * calls, so PrepararConsultas copies a send's protocol and lot into the query operations.
 * Cancellations are confirmed by a follow-up query and reported through GerarCancelamentoAceito or
 * GerarNotaJaCancelada.
 */
#include "nfse/services/vorn_nfse_fluxo.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/readers/pnfs_ret_canc_nfse.h"
#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/services/cancelamento_confirmado.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/date_format.h"
#include "platform/base/scope_guard.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using enum TnfseProvedor;

// Providers whose lot flow skips the situation query of layout 1.00.
constexpr ConjuntoProvedores kSemSituacaoAposEnvio{proIssDSF, proGoverna, proIPM};
// Providers whose lot flow ends true without querying the lot.
constexpr ConjuntoProvedores kSemConsultaLoteAposEnvio{proInfisc, proGoverna, proInfiscv11, proIPM};
// Synchronous-send counterpart of kSemConsultaLoteAposEnvio; pro4R in homologation is handled
// separately in EnviaSincrono.
constexpr ConjuntoProvedores kSemConsultaLoteAposSincrono{proInfisc, proInfiscv11};
// Test-send providers whose flow ends true right after the optional situation query.
constexpr ConjuntoProvedores kSemConsultaLoteAposTeste{proEL, proInfisc, proGoverna, proInfiscv11};

// What follows a cancellation.
enum class AposCancelamento { Nada, ConsultaPorNumero, Verdadeiro, ConsultaPorRps };

// Providers whose cancellation result is returned as is, with no follow-up query.
constexpr ConjuntoProvedores kCancelamentoSemConsulta{proISSNET, proEL,      proCONAM,
                                                      proABase,  proSMARAPD, proIPM};
// Providers whose CancelaNFSe returns true whatever the cancellation's own result was.
constexpr ConjuntoProvedores kCancelamentoVerdadeiro{proWebISSv2, proInfisc, proInfiscv11,
                                                     proSafeWeb, proTiplanv2};

// The checks run in this order, so a provider in both sets would get Nada. Every provider matched
// by no check, and not SystemPro, is confirmed by an RPS query.
AposCancelamento PassoAposCancelamento(TnfseProvedor p) {
  if (kCancelamentoSemConsulta.Contem(p)) return AposCancelamento::Nada;
  if (p == proSystemPro) return AposCancelamento::ConsultaPorNumero;
  if (kCancelamentoVerdadeiro.Contem(p)) return AposCancelamento::Verdadeiro;
  return AposCancelamento::ConsultaPorRps;
}

}  // namespace

// Every operation except FEnvioWebService also receives the same note collection, so they all read
// and fill the same notes.
TWebServices::TWebServices(TVornNFSe& AOwner, TNotasFiscais& ANotasFiscais)
    : FVornNFSe(AOwner),
      FGerarLoteRPS(TNFSeGerarLoteRPS::Criar(&AOwner, ANotasFiscais)),
      FEnviarLoteRPS(TNFSeEnviarLoteRPS::Criar(&AOwner, ANotasFiscais)),
      FTesteEnvioLoteRPS(TNFSeTesteEnvioLoteRPS::Criar(&AOwner, ANotasFiscais)),
      FEnviarSincrono(TNFSeEnviarSincrono::Criar(&AOwner, ANotasFiscais)),
      FGerarNFSe(TNFSeGerarNFSe::Criar(&AOwner, ANotasFiscais)),
      FConsSitLoteRPS(TNFSeConsultarSituacaoLoteRPS::Criar(&AOwner, ANotasFiscais)),
      FConsLote(TNFSeConsultarLoteRPS::Criar(&AOwner, ANotasFiscais)),
      FConsNFSeRps(TNFSeConsultarNFSeRPS::Criar(&AOwner, ANotasFiscais)),
      FConsNFSe(TNFSeConsultarNFSe::Criar(&AOwner, ANotasFiscais)),
      FCancNFSe(TNFSeCancelarNFSe::Criar(&AOwner, ANotasFiscais)),
      FSubNFSe(TNFSeSubstituirNFSe::Criar(&AOwner, ANotasFiscais)),
      FAbrirSessao(TNFSeAbrirSessao::Criar(&AOwner, ANotasFiscais)),
      FFecharSessao(TNFSeFecharSessao::Criar(&AOwner, ANotasFiscais)),
      FEnvioWebService(TNFSeEnvioWebService::Criar(&AOwner)) {}

TWebServices::~TWebServices() = default;

// Incerto is true only for operations that change state. For example, with AlteraEstado true, no
// SOAP refusal, an accepted status and an empty message, Incerto is true and the text becomes "A
// resposta à operação [...] não trouxe resultado nem mensagem do provedor: <provedor>".
std::string TWebServices::MensagemDoErro(TNFSeWebService& Operacao, bool& Incerto) const {
  std::string msg = Operacao.Msg();
  // The messages' last line break ends nothing.
  while (!msg.empty() && (msg.back() == '\r' || msg.back() == '\n')) msg.pop_back();
  const std::string operacao = "operação [" + DescricaoLayOutNFSe(Operacao.Layout) + "]";
  const std::string& provedor = FVornNFSe.Configuracoes().Geral().xProvedor();
  const std::string& recusa = Operacao.RecusaRecebida();
  // A SOAP refusal whose text the provider's reader did not take still says
  // why.
  if (Trim(msg).empty()) msg = recusa;
  // This is computed after the refusal fallback, so a refusal text counts as a message.
  const bool sem_mensagem = Trim(msg).empty();
  const int status = Operacao.StatusRecebido();
  // The municipality answered, but neither with a result nor with a
  // message of the provider (an empty body, a proxy's page), or with a
  // failure status that no SOAP refusal explains: it may have acted on the
  // request.
  Incerto =
      Operacao.AlteraEstado() &&
      (Operacao.RespostaEmDuvida ||
       (recusa.empty() && ((StatusAceito(status) && (sem_mensagem || Operacao.FalhaDoServidor)) ||
                           StatusSemRecusa(status))));
  // An unreadable answer leaves no message; raising it empty would read as
  // no failure at all.
  if (sem_mensagem)
    msg = Incerto ? "A resposta à " + operacao +
                        " não trouxe resultado nem mensagem do provedor: " + provedor
                  : "Falha na " + operacao + " sem mensagem do provedor: " + provedor;
  return msg;
}

// Releases the responses of the eight listed operations and skips any null pointer; the other
// operations keep theirs.
void TWebServices::LiberarRespostas() {
  for (TNFSeWebService* op : std::initializer_list<TNFSeWebService*>{
           FEnviarLoteRPS.get(), FEnviarSincrono.get(), FGerarNFSe.get(), FConsSitLoteRPS.get(),
           FConsLote.get(), FConsNFSeRps.get(), FAbrirSessao.get(), FFecharSessao.get()})
    if (op != nullptr) op->LiberarRespostas();
}

// Uncertain failures go to GerarEnvioIncerto so the caller can tell a possibly applied request
// from a plain failure.
void TWebServices::LevantarErro(TNFSeWebService& Operacao) {
  bool incerto = false;
  const std::string msg = MensagemDoErro(Operacao, incerto);
  if (incerto)
    FVornNFSe.GerarEnvioIncerto(msg);
  else
    FVornNFSe.GerarException(msg);
}

// Returns the operation's own result, reporting the failure first when it is false.
bool TWebServices::Executar(TNFSeWebService& Operacao) {
  const bool ok = Operacao.Executar();
  if (!ok) LevantarErro(Operacao);
  return ok;
}

// Must run after the send, so that both query operations see the protocol and lot number the send
// ended with.
void TWebServices::PrepararConsultas(const std::string& Protocolo, const std::string& NumeroLote) {
  FConsSitLoteRPS->Protocolo = Protocolo;
  FConsLote->Protocolo = Protocolo;
  FConsSitLoteRPS->NumeroLote = NumeroLote;
  FConsLote->NumeroLote = NumeroLote;
}

// The guard sets the status to idle on every exit, including an exception. For example, with an
// interval of 200 ms and 3 attempts, the lot is queried up to 4 times, 1000 ms apart, while
// LoteNaoProc stays set. The last result is returned, and failures are not reported here.
bool TWebServices::ConsultarLoteAposEspera(bool Repetir) {
  const TWebServicesConf& ws = FVornNFSe.Configuracoes().WebServices();
  ScopeGuard ocioso([this] { FVornNFSe.SetStatus(TStatusVornNFSe::stNFSeIdle); });
  Sleep(ws.AguardarConsultaRet());
  bool ok = FConsLote->Executar();
  if (Repetir) {
    const int64_t intervalo = std::max<int64_t>(ws.IntervaloTentativas(), 1000);
    for (int32_t i = 0; FConsLote->LoteNaoProc && i < ws.Tentativas(); ++i) {
      Sleep(intervalo);
      ok = FConsLote->Executar();
    }
  }
  return ok;
}

// Loads the lot number, the RPS limit and the sync flag into the generating operation before
// running it.
bool TWebServices::GeraLote(const std::string& ALote, int AqMaxRps, bool ASincrono) {
  FGerarLoteRPS->NumeroLote = ALote;
  FGerarLoteRPS->qMaxRps = AqMaxRps;
  FGerarLoteRPS->Sincrono = ASincrono;
  return Executar(*FGerarLoteRPS);
}

bool TWebServices::GeraLote(int ALote, int AqMaxRps, bool ASincrono) {
  return GeraLote(std::to_string(ALote), AqMaxRps, ASincrono);
}

// For EL a session is opened first. Its HashIdent is copied into the send before the open's result
// is checked, and the close's result replaces the send's as the value returned.
bool TWebServices::Envia(const std::string& ALote) {
  const TnfseProvedor provedor = FVornNFSe.Configuracoes().Geral().Provedor();
  if (provedor == proEL) {
    FAbrirSessao->NumeroLote = ALote;
    const bool aberta = FAbrirSessao->Executar();
    FEnviarLoteRPS->HashIdent = FAbrirSessao->HashIdent;
    if (!aberta) LevantarErro(*FAbrirSessao);
  }

  FEnviarLoteRPS->NumeroLote = ALote;
  // Each lot send is limited to 50 RPS, whatever the caller's generation used.
  FEnviarLoteRPS->qMaxRps = 50;
  bool resultado = Executar(*FEnviarLoteRPS);

  if (provedor == proEL) {
    FFecharSessao->NumeroLote = ALote;
    FFecharSessao->HashIdent = FEnviarLoteRPS->HashIdent;
    resultado = Executar(*FFecharSessao);
  }

  PrepararConsultas(FEnviarLoteRPS->Protocolo, FEnviarLoteRPS->NumeroLote);
  // With queries after sending turned off, or a failed send, the send's result is returned as it
  // stands.
  if (!(FVornNFSe.Configuracoes().Geral().ConsultaLoteAposEnvio() && resultado)) return resultado;

  const TVersaoNFSe versao = VersaoPorProvedor(provedor);
  // The situation query's result is not used; any failure is still reported through Executar.
  if (versao == TVersaoNFSe::ve100 && !kSemSituacaoAposEnvio.Contem(provedor))
    Executar(*FConsSitLoteRPS);

  if (kSemConsultaLoteAposEnvio.Contem(provedor)) return true;
  // Retries apply only to layout 2.00 providers.
  const bool ok = ConsultarLoteAposEspera(versao == TVersaoNFSe::ve200);
  if (!ok) LevantarErro(*FConsLote);
  return ok;
}

bool TWebServices::Envia(int ALote) { return Envia(std::to_string(ALote)); }

bool TWebServices::EnviaSincrono(const std::string& ALote) {
  FEnviarSincrono->NumeroLote = ALote;
  const bool resultado = Executar(*FEnviarSincrono);
  // A synchronous answer that already carries the note ends the flow with no queries.
  if (FEnviarSincrono->NotaRetornada) return resultado;

  // The lot query gets the new lot number too: IssDSF, SP and Equiplano
  // send it in their lot query.
  PrepararConsultas(FEnviarSincrono->Protocolo, FEnviarSincrono->NumeroLote);
  if (!(FVornNFSe.Configuracoes().Geral().ConsultaLoteAposEnvio() && resultado)) return resultado;

  const TnfseProvedor provedor = FVornNFSe.Configuracoes().Geral().Provedor();
  const TVersaoNFSe versao = VersaoPorProvedor(provedor);
  // Unlike Envia, no provider is excluded from this situation query.
  if (versao == TVersaoNFSe::ve100) Executar(*FConsSitLoteRPS);

  if (kSemConsultaLoteAposSincrono.Contem(provedor) ||
      (provedor == pro4R &&
       FVornNFSe.Configuracoes().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao))
    return true;
  // IssDSF also retries, although it is not a 2.00 provider.
  const bool ok = ConsultarLoteAposEspera(versao == TVersaoNFSe::ve200 || provedor == proIssDSF);
  if (!ok) LevantarErro(*FConsLote);
  return ok;
}

bool TWebServices::EnviaSincrono(int ALote) { return EnviaSincrono(std::to_string(ALote)); }

// No wait and no retries: at most one situation query and one lot query, the latter returned as
// the result.
bool TWebServices::TestaEnvio(const std::string& ALote) {
  FTesteEnvioLoteRPS->NumeroLote = ALote;
  const bool resultado = Executar(*FTesteEnvioLoteRPS);
  PrepararConsultas(FTesteEnvioLoteRPS->Protocolo, FTesteEnvioLoteRPS->NumeroLote);
  if (!(FVornNFSe.Configuracoes().Geral().ConsultaLoteAposEnvio() && resultado)) return resultado;

  const TnfseProvedor provedor = FVornNFSe.Configuracoes().Geral().Provedor();
  if (VersaoPorProvedor(provedor) == TVersaoNFSe::ve100 && provedor != proGoverna)
    Executar(*FConsSitLoteRPS);
  if (kSemConsultaLoteAposTeste.Contem(provedor)) return true;
  return Executar(*FConsLote);
}

bool TWebServices::Gera(int ARps, int ALote) {
  FGerarNFSe->NumeroRps = std::to_string(ARps);
  FGerarNFSe->NumeroLote = std::to_string(ALote);
  return Executar(*FGerarNFSe);
}

bool TWebServices::ConsultaSituacao(const std::string& AProtocolo, const std::string& ANumLote) {
  FConsSitLoteRPS->Protocolo = AProtocolo;
  FConsSitLoteRPS->NumeroLote = ANumLote;
  return Executar(*FConsSitLoteRPS);
}

bool TWebServices::ConsultaLoteRps(const std::string& ANumLote, const std::string& AProtocolo) {
  FConsLote->NumeroLote = ANumLote;
  FConsLote->Protocolo = AProtocolo;
  return Executar(*FConsLote);
}

bool TWebServices::ConsultaNFSeporRps(const std::string& ANumero, const std::string& ASerie,
                                      const std::string& ATipo, const std::string& ANumLote) {
  FConsNFSeRps->NumeroRps = ANumero;
  FConsNFSeRps->Serie = ASerie;
  FConsNFSeRps->Tipo = ATipo;
  FConsNFSeRps->NumeroLote = ANumLote;
  return Executar(*FConsNFSeRps);
}

bool TWebServices::ConsultaNFSe(TDateTime ADataInicial, TDateTime ADataFinal,
                                const std::string& NumeroNFSe, int APagina,
                                const std::string& ACNPJTomador, const std::string& AIMTomador,
                                const std::string& ANomeInter, const std::string& ACNPJInter,
                                const std::string& AIMInter, const std::string& ASerie) {
  TNFSeConsultarNFSe& c = *FConsNFSe;
  c.DataInicial = ADataInicial;
  c.DataFinal = ADataFinal;
  c.NumeroNFSe = NumeroNFSe;
  c.Pagina = APagina;
  c.CNPJTomador = ACNPJTomador;
  c.IMTomador = AIMTomador;
  c.NomeInter = ANomeInter;
  c.CNPJInter = ACNPJInter;
  c.IMInter = AIMInter;
  c.Serie = ASerie;
  return Executar(c);
}

// The operation is run directly rather than through Executar, so RecusarCancelamento can tell an
// invoice already cancelled apart from a plain refusal. The follow-up step below still runs after
// a failure.
bool TWebServices::CancelaNFSe(const std::string& ACodigoCancelamento,
                               const std::string& ANumeroNFSe,
                               const std::string& AMotivoCancelamento,
                               const std::string& ANumLote) {
  FCancNFSe->CodigoCancelamento = ACodigoCancelamento;
  FCancNFSe->NumeroNFSe = ANumeroNFSe;
  FCancNFSe->MotivoCancelamento = AMotivoCancelamento;
  FCancNFSe->NumeroLote = ANumLote;
  const bool resultado = FCancNFSe->Executar();
  if (!resultado) {
    TretCancNFSe* retorno = FCancNFSe->RetCancNFSe();
    RecusarCancelamento(*FCancNFSe, retorno != nullptr ? &retorno->InfCanc().MsgRetorno : nullptr,
                        FCancNFSe->NumeroNFSe);
  }

  const uint32_t espera = FVornNFSe.Configuracoes().WebServices().AguardarConsultaRet();
  TNotasFiscais& notas = FVornNFSe.NotasFiscais();
  switch (PassoAposCancelamento(FVornNFSe.Configuracoes().Geral().Provedor())) {
    case AposCancelamento::Nada:
      return resultado;
    case AposCancelamento::Verdadeiro:
      return true;
    case AposCancelamento::ConsultaPorNumero:
      // The wait gives the municipality time to register the cancellation before it is queried.
      Sleep(espera);
      // The invoice cancelled: a note built from its RPS has no number yet,
      // and a query without one lists the issuer's invoices.
      FConsNFSe->NumeroNFSe = FCancNFSe->NumeroNFSe;
      FConsNFSe->Pagina = 1;
      return resultado ? ConfirmarCancelamento(*FConsNFSe) : Executar(*FConsNFSe);
    case AposCancelamento::ConsultaPorRps:
      break;
  }
  Sleep(espera);
  // Needs at least one note in the collection; the first note's RPS identifies the query.
  const TIdentificacaoRps& rps = notas.Items(0).NFSe().IdentificacaoRps;
  FConsNFSeRps->NumeroRps = rps.Numero;
  FConsNFSeRps->Serie = rps.Serie;
  FConsNFSeRps->Tipo = TipoRPSParaTexto(rps.Tipo);
  // Only a successful cancellation is confirmed; after a failure the query just runs and its own
  // failure is reported.
  return resultado ? ConfirmarCancelamento(*FConsNFSeRps) : Executar(*FConsNFSeRps);
}

// Cancels through the generating operation and checks that the answer itself shows ANumeroNFSe
// cancelled. On success the first note is marked confirmed.
bool TWebServices::CancelaGerando(int ARps, int ALote, const std::string& ANumeroNFSe) {
  FGerarNFSe->NumeroRps = std::to_string(ARps);
  FGerarNFSe->NumeroLote = std::to_string(ALote);
  const bool resultado = FGerarNFSe->Executar();
  const TListaNFSe* lista =
      FGerarNFSe->RetornoNFSe != nullptr ? &FGerarNFSe->RetornoNFSe->ListaNFSe() : nullptr;
  if (!resultado) {
    RecusarCancelamento(*FGerarNFSe, lista != nullptr ? &lista->MsgRetorno : nullptr, ANumeroNFSe);
    return false;
  }
  const std::string mostrado =
      lista != nullptr ? CancelamentoNaoMostrado(*lista, ANumeroNFSe) : "nenhuma nota";
  if (!mostrado.empty()) {
    // The zero time makes Aceito leave the date out of the message.
    NaoConfirmado(ANumeroNFSe, TDateTime(), "a resposta", mostrado);
    return false;
  }
  // The answer shows the invoice asked for cancelled: the cancellation is
  // done, and the note says so.
  FVornNFSe.NotasFiscais().Items(0).SetConfirmada(true);
  return true;
}

// If MensagemDeNotaJaCancelada finds text in the returned messages, the case is reported as
// already cancelled; otherwise it is reported as an ordinary error. A null Mensagens always takes
// the ordinary path.
void TWebServices::RecusarCancelamento(TNFSeWebService& Operacao,
                                       const TMsgRetornoColecao* Mensagens,
                                       const std::string& Numero) {
  const std::string ja = Mensagens != nullptr ? MensagemDeNotaJaCancelada(*Mensagens) : "";
  if (ja.empty()) {
    LevantarErro(Operacao);
    return;
  }
  FVornNFSe.GerarNotaJaCancelada("A nota " + Numero +
                                 " já estava cancelada na prefeitura; não foi este pedido que a "
                                 "cancelou: " +
                                 ja);
}

// For example, "O cancelamento da nota 123 foi aceito pela prefeitura em <data>", where the date
// is added only when Quando is not zero.
std::string TWebServices::Aceito(const std::string& Numero, TDateTime Quando) {
  return "O cancelamento da nota " + Numero + " foi aceito pela prefeitura" +
         (Quando.IsZero() ? "" : " em " + DateTimeToStr(Quando));
}

void TWebServices::NaoConfirmado(const std::string& Numero, TDateTime Quando,
                                 const std::string& Onde, const std::string& Mostrado) {
  FVornNFSe.GerarCancelamentoAceito(Aceito(Numero, Quando) + ", mas " + Onde + " trouxe " +
                                    Mostrado + ", e não a nota " + Numero +
                                    " cancelada: confira na prefeitura se ela está cancelada "
                                    "antes de pedir o cancelamento de novo");
}

// The cancellation is done at the municipality only when the query that
// follows shows the invoice cancelled. A failed query must not read as the
// cancellation's failure, or the office cancels again and the municipality
// refuses the invoice as already cancelled; one that shows otherwise leaves
// it in doubt.
bool TWebServices::ConfirmarCancelamento(TNFSeWebService& Consulta) {
  // Query exceptions are caught so that their text becomes the reported failure instead of
  // escaping as a failed cancellation.
  std::string falha, mostrado;
  try {
    if (Consulta.Executar()) {
      mostrado =
          Consulta.RetornoNFSe != nullptr
              ? CancelamentoNaoMostrado(Consulta.RetornoNFSe->ListaNFSe(), FCancNFSe->NumeroNFSe)
              : "nenhuma nota";
      if (mostrado.empty()) return true;
    } else {
      // A query that brought only other invoices failed for this RPS, but
      // what it showed is what the office must hear.
      const TListaNFSe* lista =
          Consulta.RetornoNFSe != nullptr ? &Consulta.RetornoNFSe->ListaNFSe() : nullptr;
      // Only a non-empty list counts as having shown something; an empty one falls through to the
      // error message.
      if (lista != nullptr && lista->CompNFSe.Count() > 0)
        mostrado = CancelamentoNaoMostrado(*lista, FCancNFSe->NumeroNFSe);
      if (mostrado.empty()) {
        bool incerto = false;
        // Only the message is needed here; whether the query itself was uncertain is discarded.
        falha = MensagemDoErro(Consulta, incerto);
      }
    }
  } catch (const std::exception& e) {
    falha = e.what();
  }
  if (!mostrado.empty()) {
    NaoConfirmado(FCancNFSe->NumeroNFSe, FCancNFSe->DataHora, "a consulta que o confirma",
                  mostrado);
    return false;
  }
  // Reached only when nothing was shown: the query failed or threw, and its reason is appended.
  FVornNFSe.GerarCancelamentoAceito(Aceito(FCancNFSe->NumeroNFSe, FCancNFSe->DataHora) +
                                    ", mas a consulta que o confirma falhou: " + Trim(falha));
  return false;
}

// Takes the RPS number from the first note, so an empty collection is reported through
// GerarException and false is returned before anything is sent.
bool TWebServices::SubstituiNFSe(const std::string& ACodigoCancelamento,
                                 const std::string& ANumeroNFSe,
                                 const std::string& AMotivoCancelamento) {
  FSubNFSe->NumeroNFSe = ANumeroNFSe;
  FSubNFSe->CodigoCancelamento = ACodigoCancelamento;
  TNotasFiscais& notas = FVornNFSe.NotasFiscais();
  if (notas.Count() == 0) {
    FVornNFSe.GerarException("ERRO: Nenhum RPS adicionado ao Lote");
    return false;
  }
  FSubNFSe->NumeroRps = notas.Items(0).NFSe().IdentificacaoRps.Numero;
  FSubNFSe->MotivoCancelamento = AMotivoCancelamento;
  return Executar(*FSubNFSe);
}

}  // namespace vorn
