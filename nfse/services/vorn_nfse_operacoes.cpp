// The invoice component's public operations and its links: notes, the
// operation holder and the report.

#include <string>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_fluxo.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/number_format.h"
#include "platform/base/scope_guard.h"

namespace vorn {

namespace {

using enum TnfseProvedor;

// Upper bound on the RPS count for Enviar, TesteEnviar and EnviarSincrono, checked through
// VerificarLote; GerarLote takes its bound from the caller instead.
constexpr int kMaximoRpsLote = 50;
// Providers whose direct generation takes three RPS; the others one.
constexpr ConjuntoProvedores kGerarTresRps{proWebISS, proWebISSv2, proBHISS};

// With Maximo 3 and Quantidade 4 the message ends in "(máximo de 3 RPS) excedido. Quantidade
// atual: 4".
std::string MensagemExcedido(int Maximo, int Quantidade) {
  return "ERRO: Conjunto de RPS transmitidos (máximo de " + std::to_string(Maximo) +
         " RPS) excedido. Quantidade atual: " + std::to_string(Quantidade);
}

}  // namespace

// Creates neither the notes nor the web services. Inicializar must run before any operation here,
// since every operation dereferences them.
TVornNFSe::TVornNFSe() = default;

// The report is unlinked first. It loses its back link, and this component stops listening for its
// removal, before the owned objects are released.
TVornNFSe::~TVornNFSe() {
  SetDANFSE(nullptr);
  FNotasFiscais.reset();
  FWebServices.reset();
}

// The base class is initialized first. The notes are created before the web services, because
// TWebServices receives a reference to them.
void TVornNFSe::Inicializar() {
  TVornDFe::Inicializar();
  FNotasFiscais = std::make_unique<TNotasFiscais>(*this);
  FWebServices = std::make_unique<TWebServices>(*this, *FNotasFiscais);
}

// --- report link -----------------------------------------------------------------

void TVornNFSe::SetDANFSE(IVornNFSeDANFSe* AValue) {
  // Setting the same report again changes nothing, and its notification registration stays as it
  // is.
  if (AValue == FDANFSE) return;
  IVornNFSeDANFSe* anterior = FDANFSE;
  // Notifications from the old report's component are dropped while FDANFSEComponente still names
  // it, before the field changes.
  if (FDANFSEComponente != nullptr) FDANFSEComponente->RemoveFreeNotification(this);
  FDANFSE = AValue;
  // The report's component is cached so that Notification can recognise it by pointer, without
  // calling into a report that is being destroyed.
  FDANFSEComponente = AValue != nullptr ? &AValue->ComponenteDANFSe() : nullptr;
  // Only a link back to this component is cleared: the old report may
  // already be linked to another one.
  if (anterior != nullptr && anterior->VornNFSe() == this) anterior->SetVornNFSe(nullptr);
  if (AValue != nullptr) {
    FDANFSEComponente->FreeNotification(this);
    // The back link is set only when it is missing, so a report already pointing here is not asked
    // again.
    if (AValue->VornNFSe() != this) AValue->SetVornNFSe(this);
  }
}

void TVornNFSe::Notification(TVornComponent* AComponent, TOperation Operation) {
  // The base class handles its own links first; only the report's removal is handled here.
  TVornDFe::Notification(AComponent, Operation);
  // The report is half destroyed by now: only the field is emptied, nothing
  // of the report is called.
  if (Operation == TOperation::opRemove && AComponent != nullptr &&
      AComponent == FDANFSEComponente) {
    FDANFSE = nullptr;
    FDANFSEComponente = nullptr;
  }
}

// --- preconditions and printing ------------------------------------------------

bool TVornNFSe::FalhaPrevia(const std::string& Msg) {
  GerarException(Msg);
  // Taken by the log handler: the operation stops with false instead of
  // going on with no notes or too many.
  return true;
}

bool TVornNFSe::VerificarLote(int Maximo) {
  const int quantidade = FNotasFiscais->Count();
  // A failed check returns false. With Maximo 50, a collection of 51 notes gives "máximo de 50 RPS
  // ... Quantidade atual: 51", while exactly 50 passes.
  if (quantidade == 0) return !FalhaPrevia("ERRO: Nenhum RPS adicionado ao Lote");
  if (quantidade > Maximo) return !FalhaPrevia(MensagemExcedido(Maximo, quantidade));
  return true;
}

bool TVornNFSe::RecusadaPeloProvedor(TOperacaoNFSe Operacao) {
  const TGeralConfNFSe& geral = Configuracoes().Geral();
  // An empty text means the provider accepts the operation. The && makes FalhaPrevia run only for
  // a real refusal, whose message comes from RecusaDoProvedor.
  const std::string recusa = RecusaDoProvedor(geral.Provedor(), geral.xProvedor(), Operacao);
  return !recusa.empty() && FalhaPrevia(recusa);
}

void TVornNFSe::ImprimirConfirmadas(bool Imprimir) {
  // Without a report, nothing is printed and the status stays as the operation left it.
  if (FDANFSE == nullptr) return;
  for (int i = 0; i < FNotasFiscais->Count(); ++i) {
    NotaFiscal& nota = FNotasFiscais->Items(i);
    // Only notes that the answer confirmed are printed, and only when the caller asked for
    // printing.
    if (nota.Confirmada() && Imprimir) nota.Imprimir();
  }
  SetStatus(TStatusVornNFSe::stNFSeIdle);
}

// --- operations ------------------------------------------------------------------

bool TVornNFSe::GerarLote(const std::string& ALote, int AqMaxRps, bool ASincrono) {
  // Refusal is checked before the count, so a refusing provider reports its refusal rather than an
  // empty lot.
  if (RecusadaPeloProvedor(TOperacaoNFSe::GerarLote)) return false;
  if (FNotasFiscais->Count() == 0 && FalhaPrevia("ERRO: Nenhum RPS adicionado ao Lote"))
    return false;
  // The limit here is the caller's AqMaxRps, not kMaximoRpsLote. Notes are signed with the RPS
  // flag only after both checks pass.
  if (FNotasFiscais->Count() > AqMaxRps &&
      FalhaPrevia(MensagemExcedido(AqMaxRps, FNotasFiscais->Count())))
    return false;
  FNotasFiscais->Assinar(Configuracoes().Geral().ConfigAssinar().RPS);
  return FWebServices->GeraLote(ALote, AqMaxRps, ASincrono);
}

bool TVornNFSe::GerarLote(int ALote, int AqMaxRps, bool ASincrono) {
  // The number becomes its decimal text, so 7 gives "7", and the call then follows the text
  // overload.
  return GerarLote(std::to_string(ALote), AqMaxRps, ASincrono);
}

bool TVornNFSe::Enviar(const std::string& ALote, bool Imprimir) {
  if (RecusadaPeloProvedor(TOperacaoNFSe::EnviarLote)) return false;
  if (!VerificarLote(kMaximoRpsLote)) return false;
  FNotasFiscais->Assinar(Configuracoes().Geral().ConfigAssinar().RPS);
  // The guard is declared before the result, so the answers are released on every exit, also when
  // Envia raises. The release happens only after ImprimirConfirmadas has used them.
  const ScopeGuard liberar([this] { FWebServices->LiberarRespostas(); });
  const bool resultado = FWebServices->Envia(ALote);
  ImprimirConfirmadas(Imprimir);
  return resultado;
}

bool TVornNFSe::Enviar(int ALote, bool Imprimir) { return Enviar(std::to_string(ALote), Imprimir); }

bool TVornNFSe::TesteEnviar(const std::string& ALote) {
  // Unlike Enviar, this method prints nothing and releases no answers.
  if (RecusadaPeloProvedor(TOperacaoNFSe::TesteEnvio)) return false;
  if (!VerificarLote(kMaximoRpsLote)) return false;
  FNotasFiscais->Assinar(Configuracoes().Geral().ConfigAssinar().RPS);
  return FWebServices->TestaEnvio(ALote);
}

bool TVornNFSe::TesteEnviar(int ALote) { return TesteEnviar(std::to_string(ALote)); }

bool TVornNFSe::EnviarSincrono(const std::string& ALote, bool Imprimir) {
  if (RecusadaPeloProvedor(TOperacaoNFSe::EnviarSincrono)) return false;
  if (!VerificarLote(kMaximoRpsLote)) return false;
  FNotasFiscais->Assinar(Configuracoes().Geral().ConfigAssinar().RPS);
  // LiberarRespostas is not called here, unlike in Enviar.
  const bool resultado = FWebServices->EnviaSincrono(ALote);
  ImprimirConfirmadas(Imprimir);
  return resultado;
}

bool TVornNFSe::EnviarSincrono(int ALote, bool Imprimir) {
  return EnviarSincrono(std::to_string(ALote), Imprimir);
}

// Shared by Gerar and by IPM cancellation. It checks refusal for GerarNFSe, then requires at least
// one note and a per-provider maximum, then signs with the RpsGerar flag rather than the RPS one.
bool TVornNFSe::PrepararGeracao() {
  if (RecusadaPeloProvedor(TOperacaoNFSe::GerarNFSe)) return false;
  const int quantidade = FNotasFiscais->Count();
  if (quantidade == 0 && FalhaPrevia("ERRO: Nenhum RPS adicionado ao componente")) return false;
  // The maximum is three notes for WebISS, WebISSv2 and BHISS, and one for every other provider.
  // Two notes under IPM therefore give "máximo de 1 RPS" with a quantity of 2.
  const int maximo = kGerarTresRps.Contem(Configuracoes().Geral().Provedor()) ? 3 : 1;
  if (quantidade > maximo && FalhaPrevia(MensagemExcedido(maximo, quantidade))) return false;
  FNotasFiscais->Assinar(Configuracoes().Geral().ConfigAssinar().RpsGerar);
  return true;
}

bool TVornNFSe::Gerar(int ARps, int ALote, bool Imprimir) {
  if (!PrepararGeracao()) return false;
  const bool resultado = FWebServices->Gera(ARps, ALote);
  ImprimirConfirmadas(Imprimir);
  return resultado;
}

bool TVornNFSe::ConsultarSituacao(const std::string& AProtocolo, const std::string& ANumLote) {
  // Consultations by protocol or lot go straight to the web services, with no check on the notes.
  return FWebServices->ConsultaSituacao(AProtocolo, ANumLote);
}

bool TVornNFSe::ConsultarLoteRps(const std::string& ANumLote, const std::string& AProtocolo) {
  return FWebServices->ConsultaLoteRps(ANumLote, AProtocolo);
}

bool TVornNFSe::ConsultarNFSeporRps(const std::string& ANumero, const std::string& ASerie,
                                    const std::string& ATipo, const std::string& ANumLote) {
  // Asking by RPS needs at least one loaded note; an empty collection stops here with false.
  if (FNotasFiscais->Count() == 0 && FalhaPrevia("ERRO: Nenhum RPS carregado ao componente"))
    return false;
  return FWebServices->ConsultaNFSeporRps(ANumero, ASerie, ATipo, ANumLote);
}

bool TVornNFSe::ConsultarNFSe(TDateTime ADataInicial, TDateTime ADataFinal,
                              const std::string& ANumeroNFSe, int APagina,
                              const std::string& ACNPJTomador, const std::string& AIMTomador,
                              const std::string& ANomeInter, const std::string& ACNPJInter,
                              const std::string& AIMInter, const std::string& ASerie) {
  return FWebServices->ConsultaNFSe(ADataInicial, ADataFinal, ANumeroNFSe, APagina, ACNPJTomador,
                                    AIMTomador, ANomeInter, ACNPJInter, AIMInter, ASerie);
}

bool TVornNFSe::CancelarNFSe(const std::string& ACodigoCancelamento, const std::string& ANumeroNFSe,
                             const std::string& AMotivoCancelamento, const std::string& ANumLote) {
  // Every provider needs a loaded note. Only IPM goes past the next check, to its own path below.
  if (FNotasFiscais->Count() == 0 && FalhaPrevia("ERRO: Nenhuma NFS-e carregada ao componente"))
    return false;
  if (Configuracoes().Geral().Provedor() != proIPM)
    return FWebServices->CancelaNFSe(ACodigoCancelamento, ANumeroNFSe, AMotivoCancelamento,
                                     ANumLote);

  // IPM cancels by generating the note again, flagged as cancelled.
  TNFSe& nfse = FNotasFiscais->Items(0).NFSe();
  // The first note is changed in place. It keeps the cancelled status even if a later check fails.
  nfse.Status = TnfseStatusRPS::srCancelado;
  // Empty arguments keep the note's own number and other information.
  if (!ANumeroNFSe.empty()) nfse.Numero = ANumeroNFSe;
  if (!AMotivoCancelamento.empty()) nfse.OutrasInformacoes = AMotivoCancelamento;
  // As for the other providers: never ask to cancel nothing.
  if (nfse.Numero.empty() && FalhaPrevia("ERRO: Numero da NFS-e não informada")) return false;
  // Through PrepararGeracao, IPM cancellation also meets the GerarNFSe refusal check, the limit of
  // one note and signing with the RpsGerar flag.
  if (!PrepararGeracao()) return false;
  // The answer's invoice is merged into the note: the number asked, kept.
  const std::string numero = nfse.Numero;
  // StrToIntDef turns a non-numeric RPS number into 0; the lot passed is always 1.
  const bool resultado =
      FWebServices->CancelaGerando(StrToIntDef(nfse.IdentificacaoRps.Numero, 0), 1, numero);
  // Nothing is printed for a cancellation. When a report is linked, the status returns to idle.
  ImprimirConfirmadas(false);
  return resultado;
}

bool TVornNFSe::SubstituirNFSe(const std::string& ACodigoCancelamento,
                               const std::string& ANumeroNFSe,
                               const std::string& AMotivoCancelamento) {
  // The checks run in this order, so a missing code is reported before a missing number or an
  // empty collection. No upper count limit applies here.
  if (RecusadaPeloProvedor(TOperacaoNFSe::SubstituirNFSe)) return false;
  if (ACodigoCancelamento.empty() && FalhaPrevia("ERRO: Código de Cancelamento não informado"))
    return false;
  if (ANumeroNFSe.empty() && FalhaPrevia("ERRO: Numero da NFS-e não informada")) return false;
  if (FNotasFiscais->Count() == 0 && FalhaPrevia("ERRO: Nenhum RPS adicionado ao Lote"))
    return false;
  // The notes are signed with the RPS flag, as for lots.
  FNotasFiscais->Assinar(Configuracoes().Geral().ConfigAssinar().RPS);
  return FWebServices->SubstituiNFSe(ACodigoCancelamento, ANumeroNFSe, AMotivoCancelamento);
}

}  // namespace vorn
