#include "app/lote_disparos.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "app/aviso_envio.h"
#include "app/disparo_em_maos.h"
#include "app/posse_disparo.h"
#include "app/posses_respondidas.h"
#include "app/resultado_disparo.h"
#include "framework/vorn_dfe_exception.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/process_identity.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/scope_guard.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"

namespace vorn {

namespace {

// The result lines of a note, in the order the office's other program reads;
// `erro` its failure, if any.
void ChavesDaNota(TStringList& r, const NotaFiscal& nota, std::string_view erro = {}) {
  DefinirNoResultado(r, "NUMERO_NOTA", nota.NFSe().Numero);
  DefinirNoResultado(r, "RETORNO_ENVIO", nota.Confirmada() ? "AUTORIZADA" : "");
  DefinirNoResultado(r, "ERRO_ENVIO_NFE", erro);
  DefinirNoResultado(r, "LINKIMPRESSAO", nota.NFSe().Link);
  DefinirNoResultado(r, "PROTOCOLO_RETORNO", nota.NFSe().CodigoVerificacao);
  DefinirNoResultado(r, "NOME_ARQ", nota.NomeArq());
}

// A failure before any note was built has nothing but its error.
void ChavesDaFalha(TStringList& r, const TNotasFiscais& notas, const std::string& erro) {
  if (notas.Count() == 0)
    DefinirNoResultado(r, "ERRO_ENVIO_NFE", erro);
  else
    ChavesDaNota(r, notas.Items(0), erro);
}

// The RPS a trigger's lot is named by: the note's, or the trigger's number
// before the note was built.
std::string RpsDoLote(const TNotasFiscais& notas, const Disparo& d) {
  return notas.Count() > 0 ? notas.Items(0).NFSe().IdentificacaoRps.Numero
                           : std::to_string(d.numero);
}

// What a trigger's failure leaves done or in doubt at the municipality, so
// that the office checks there before dropping the trigger again.
EnvioEmDuvida EnvioDoDisparo(const TNotasFiscais& notas, const Disparo& d,
                             const std::string& nota_cancelada) {
  EnvioEmDuvida e;
  e.tipo = d.tipo == Disparo::Tipo::kCancelamento ? EnvioEmDuvida::Tipo::kCancelamento
                                                  : EnvioEmDuvida::Tipo::kLote;
  e.lote = notas.NumeroLote;
  e.rps = RpsDoLote(notas, d);
  e.nota = nota_cancelada;
  e.antes_de = "soltar o disparo de novo";
  return e;
}

void LogDisparo(const ContextoLote& ctx, const std::string& nome, const std::string& m) {
  if (ctx.log) ctx.log("Disparo " + NomeVisivel(nome) + ": " + m);
}

// For what stays as it is from pass to pass.
void AvisarUmaVezDisparo(const ContextoLote& ctx, const std::string& nome, const std::string& m) {
  if (ctx.avisados->insert(m + '\n' + nome).second) LogDisparo(ctx, nome, m);
}

// A result an end names with its lines: one held in memory alone goes with
// the run, and one that may not replace an older answer leaves that answer
// where the office reads it. One that waits in its claim alone does neither.
bool DizAsLinhas(const EstadoExecucao::Resultado& resultado) {
  return !resultado.na_posse || !resultado.anterior.empty();
}

// Each result DizAsLinhas, named with its invoice number and its lines: what
// the office must read if the run ends now.
std::vector<std::string> LinhasDosNaoGravados(const ContextoLote& ctx) {
  std::vector<std::string> linhas;
  for (const auto& [nome, resultado] : ctx.execucao->resultados) {
    if (!DizAsLinhas(resultado)) continue;
    TStringList r;
    r.SetText(Windows1252ToUtf8(resultado.bytes));
    const std::string nota = r.Values("NUMERO_NOTA");
    const std::string posse = PathJoin(PastaDaExecucao(ctx.pasta_programa), nome);
    std::string destino;
    if (resultado.anterior.empty())
      destino = " não pôde ser gravado em " + PastaProcessadas(ctx.pasta_programa) +
                " nem guardado em " + posse + " e se perde com o fim do programa";
    else if (resultado.na_posse)
      destino = " não pôde substituir a resposta anterior " + resultado.anterior +
                " e fica guardado em " + posse + ", de onde um início o grava quando puder";
    else
      destino = " não pôde substituir a resposta anterior " + resultado.anterior +
                " nem ser guardado em " + posse + " e se perde com o fim do programa";
    linhas.push_back("O resultado do disparo " + NomeVisivel(nome) +
                     (nota.empty() ? "" : " (nota " + nota + ")") + destino +
                     ": são estas as linhas dele");
    for (const std::string& linha : r.Lines()) linhas.push_back("  " + linha);
  }
  for (const EstadoExecucao::Adiada& a : ctx.execucao->adiadas)
    if (!a.na_posse)
      linhas.push_back(a.gravado ? "O arquivo " + a.caminho + " foi salvo, mas " + a.motivo +
                                       ": pode se perder numa queda de energia"
                                 : "O arquivo " + a.caminho + " não pôde ser salvo (" + a.motivo +
                                       ") e se perde com o fim do programa");
  return linhas;
}

// The claim of the trigger `nome` in this run's folder.
std::string PosseDe(const ContextoLote& ctx, const std::string& nome) {
  return PathJoin(PastaDaExecucao(ctx.pasta_programa), nome);
}

// Where a save that waits is kept: in its trigger's claim too, which a run
// that ends leaves for the next start, or in this run's memory alone.
std::string OndeFica(const ContextoLote& ctx, const EstadoExecucao::Adiada& a) {
  return a.na_posse ? "fica guardado em " + PosseDe(ctx, a.disparo)
                    : "fica na memória desta execução";
}

// Kept where an end that comes while the pass waits (a frozen database)
// reads them.
void LembrarNaoGravados(const ContextoLote& ctx) {
  if (ctx.em_maos != nullptr) ctx.em_maos->DefinirNaoGravados(LinhasDosNaoGravados(ctx));
}

// The key of `avisados` under which a save that waits for its folder was
// said; gone once it is written, so that the next outage says it again.
std::string AvisoAdiada(const std::string& caminho) { return "adiada\n" + caminho; }

// TVornDFe::GravacaoAdiada for a pass: the save waits in this run's memory.
bool Adiar(const ContextoLote& ctx, const std::string& caminho, const std::string& dados,
           FileMode modo, const std::string& motivo, const std::string& temporario) {
  EstadoExecucao::Adiada a{ctx.execucao->tratando, caminho, dados, modo, motivo, {}};
  if (!temporario.empty()) a.temporarios.push_back(temporario);
  ctx.execucao->adiadas.push_back(std::move(a));
  LembrarNaoGravados(ctx);
  if (ctx.avisados->insert(AvisoAdiada(caminho)).second && ctx.log)
    ctx.log("O arquivo " + caminho + " não pôde ser salvo agora (" + motivo +
            "): fica na memória desta execução, que o salva assim que a pasta responder");
  return true;
}

// The saves of the trigger `disparo` that wait, as its claim keeps them.
std::vector<PosseDisparo::Salvo> SalvosDe(const ContextoLote& ctx, const std::string& disparo) {
  std::vector<PosseDisparo::Salvo> salvos;
  for (const EstadoExecucao::Adiada& a : ctx.execucao->adiadas)
    if (a.disparo == disparo) salvos.push_back({a.caminho, a.temporarios, a.dados, a.modo});
  return salvos;
}

// A save kept in its trigger's claim left another partial file: the claim
// names it too, so that a run that ends now leaves none behind it.
void RegravarSalvos(const ContextoLote& ctx, const std::string& disparo) {
  const std::string posse = PosseDe(ctx, disparo);
  try {
    PosseDisparo p = LerPosse(posse);
    if (p.fase != PosseDisparo::Fase::kResultado) return;
    p.salvos = SalvosDe(ctx, disparo);
    GravarPosse(posse, p);
  } catch (const std::exception&) {
    // It names the earlier ones; this run removes the rest once it can.
  }
}

// The saves that wait for their folder, written in the order they came,
// each once, its folder synced. One whose folder answers but refuses it
// (permission, read only, full) is waited for no more: its trigger's result
// says so (`recusadas`). Empty once none waits, else why the first that
// still waits is not saved: it and those after it wait for a later try, and
// so do the results.
std::string GravarAdiadas(const ContextoLote& ctx) {
  std::vector<EstadoExecucao::Adiada>& adiadas = ctx.execucao->adiadas;
  std::string espera;
  size_t feitas = 0;
  for (; feitas < adiadas.size(); ++feitas) {
    EstadoExecucao::Adiada& a = adiadas[feitas];
    const std::string pasta = ExtractFileDir(a.caminho);
    if (!a.gravado) {
      if (!RemoverParciais(a.temporarios)) {
        espera = "o arquivo " + a.caminho + " ainda não pôde ser salvo (" + a.motivo + ")";
        break;
      }
      try {
        FazerSalvo(a.caminho, a.dados, a.modo);
        a.gravado = true;
      } catch (const std::exception& e) {
        if (const auto* arquivo = dynamic_cast<const EFileError*>(&e);
            arquivo != nullptr && !arquivo->LeftBehind().empty()) {
          a.temporarios.push_back(arquivo->LeftBehind());
          if (a.na_posse) RegravarSalvos(ctx, a.disparo);
        }
        const std::string nao_responde = WhyUnreachable(e, pasta);
        if (nao_responde.empty()) {
          RemoverParciais(a.temporarios);
          const std::string motivo = MotivoDaGravacao(e);
          ctx.avisados->erase(AvisoAdiada(a.caminho));
          if (ctx.log)
            ctx.log("O arquivo " + a.caminho + " não pôde ser salvo (" + motivo +
                    "): a pasta responde, mas recusa a gravação, e o arquivo não é mais esperado" +
                    (a.disparo.empty()
                         ? std::string()
                         : "; o resultado do disparo " + NomeVisivel(a.disparo) + " diz isso"));
          ctx.execucao->recusadas[a.disparo].push_back("o arquivo " + a.caminho +
                                                       " não pôde ser salvo (" + motivo + ")");
          continue;
        }
        // Said again only for another reason.
        if (nao_responde != a.motivo) {
          a.motivo = nao_responde;
          if (ctx.log)
            ctx.log("O arquivo " + a.caminho + " ainda não pôde ser salvo (" + nao_responde +
                    "): " + OndeFica(ctx, a) + ", e os resultados esperam por ele");
        }
        espera = "o arquivo " + a.caminho + " ainda não pôde ser salvo (" + a.motivo + ")";
        break;
      }
    }
    RemoverParciais(a.temporarios);
    // A power loss must not take it back once a result names it.
    if (!SyncFolder(pasta)) {
      a.motivo = "a gravação na pasta " + pasta + " não pôde ser confirmada";
      espera = "a gravação do arquivo " + a.caminho + " não pôde ser confirmada";
      break;
    }
    ctx.avisados->erase(AvisoAdiada(a.caminho));
    if (ctx.log) ctx.log("O arquivo " + a.caminho + " foi salvo: a pasta respondeu");
  }
  if (feitas > 0) {
    adiadas.erase(adiadas.begin(), adiadas.begin() + static_cast<std::ptrdiff_t>(feitas));
    LembrarNaoGravados(ctx);
  }
  return espera;
}

// The runs that may die with one trigger in hand before it is set aside.
constexpr int kTomadasAteDeixarDeLado = 3;

void Encerrar(const ContextoLote& ctx, const std::string& motivo) {
  if (!ctx.execucao->encerrar.empty()) return;
  ctx.execucao->encerrar = motivo;
  if (ctx.log) ctx.log(motivo);
}

// The key of `avisados` under which the claim file was said to be in doubt;
// the pass that reads this run there again says so and removes it.
constexpr char kAvisoTravaEmDuvida[] = "arquivo de uso em dúvida";
// The key under which the saves that wait were said to hold the triggers.
constexpr char kAvisoSalvosEsperam[] = "salvos esperam";

// False once this run may claim nothing more: its claim on the folder is
// gone. False too, for now, while that claim cannot be told (the folder
// does not answer), while the folders its invoices are saved into refuse,
// or once a stop came while they were checked.
bool PodeTomar(const ContextoLote& ctx, const std::function<bool()>& continuar) {
  EstadoExecucao& e = *ctx.execucao;
  if (e.encerrar.empty() && e.verificar_trava) {
    const SituacaoTrava trava = e.verificar_trava();
    switch (trava.estado) {
      case SituacaoTrava::Estado::kPerdida:
        Encerrar(ctx, trava.motivo);
        break;
      case SituacaoTrava::Estado::kEmDuvida:
        // A share away (a server's reboot) or a file unreadable for a while:
        // nothing is lost yet, and nothing is claimed until it is told.
        if (ctx.avisados->insert(kAvisoTravaEmDuvida).second && ctx.log)
          ctx.log("Não é possível saber se o arquivo de uso da pasta " + trava.arquivo +
                  " ainda indica esta execução: " + trava.motivo +
                  "; nenhum disparo é tomado até que ele possa ser lido de novo, e a execução "
                  "espera");
        return false;
      case SituacaoTrava::Estado::kEstaExecucao:
        if (ctx.avisados->erase(kAvisoTravaEmDuvida) > 0 && ctx.log)
          ctx.log("O arquivo de uso da pasta " + trava.arquivo +
                  " pode ser lido de novo e ainda indica esta execução: os disparos seguem");
        break;
    }
  }
  if (e.encerrar.empty() && !e.adiadas.empty()) {
    // A trigger sent now would have its XML wait too, in memory alone if
    // the run dies: nothing is claimed until the saves are made.
    if (const std::string espera = GravarAdiadas(ctx); !espera.empty()) {
      if (ctx.avisados->insert(kAvisoSalvosEsperam).second && ctx.log)
        ctx.log("Um arquivo desta execução espera pela pasta dele: " + espera +
                "; nenhum disparo é tomado até que ele seja salvo, e os disparos esperam na "
                "pasta");
      return false;
    }
  }
  if (e.adiadas.empty() && ctx.avisados->erase(kAvisoSalvosEsperam) > 0 && ctx.log)
    ctx.log("Os arquivos que esperavam pela pasta foram salvos: os disparos seguem");
  if (e.encerrar.empty() && e.verificar_salvos) {
    if (!e.verificar_salvos(continuar).empty()) return false;
    // A check cut short by a stop found nothing either way.
    if (continuar && !continuar()) return false;
  }
  return e.encerrar.empty();
}

// The run ends once a result file is an older answer it may not replace:
// whoever reads that file would take it for this request's answer.
void EncerrarPorResultadoAnterior(const ContextoLote& ctx, const std::string& nome,
                                  const std::string& erro) {
  const std::string pasta = PastaProcessadas(ctx.pasta_programa);
  const std::string arquivo = CaminhoDoResultado(pasta, nome);
  std::string dono = FileOwnerName(arquivo);
  if (dono.empty()) dono = "dono desconhecido";
  // Root may neither remove nor give away a file with such an attribute.
  std::string conserto;
  switch (LockingAttributeOf(arquivo)) {
    case LockingAttribute::kImmutable:
      conserto = "tire dele o atributo imutável (chattr -i " + arquivo + ") com o root";
      break;
    case LockingAttribute::kAppendOnly:
      conserto = "tire dele o atributo somente de acréscimo (chattr -a " + arquivo + ") com o root";
      break;
    case LockingAttribute::kNone:
      conserto = "remova o arquivo com o usuário dono dele, ou dê a ele e à pasta " + pasta +
                 " ao usuário do programa";
      break;
  }
  Encerrar(ctx, "O arquivo de resultado " + arquivo + ", de " + dono +
                    ", é uma resposta anterior que o programa não pode substituir (" + erro +
                    "): não é a resposta do disparo " + NomeVisivel(nome) +
                    " desta execução, que não toma mais nenhum disparo e encerra; " + conserto);
}

// A claim just moved into this run's folder: nothing this run remembers of
// an earlier claim of that name holds for it.
void Tomado(const ContextoLote& ctx, const std::string& nome) {
  ctx.execucao->removendo.erase(nome);
  ctx.execucao->sem_marca.erase(nome);
}

// The trigger in hand while it lives, for a stop to say what it waits for.
class EmMaos {
 public:
  EmMaos(const ContextoLote& ctx, const std::string& nome, std::function<std::string()> devolver)
      : em_maos_(ctx.em_maos) {
    if (em_maos_ == nullptr) return;
    const std::string linha = em_maos_->Tomar(NomeVisivel(nome), std::move(devolver));
    if (!linha.empty() && ctx.log) ctx.log(linha);
  }
  ~EmMaos() {
    if (em_maos_ != nullptr) em_maos_->Soltar();
  }
  EmMaos(const EmMaos&) = delete;
  EmMaos& operator=(const EmMaos&) = delete;

 private:
  DisparoEmMaos* const em_maos_;
};

// Ends the pass: a database went out of reach with a trigger in hand.
struct BancosPerdidos {};

// One trigger's handling: its name and claim, and the run's log.
class Tratamento {
 public:
  Tratamento(const ContextoLote& ctx, std::string nome)
      : ctx_(ctx),
        nome_(std::move(nome)),
        posse_(PathJoin(PastaDaExecucao(ctx.pasta_programa), nome_)) {}

  // A trigger this pass just claimed: recorded as this run's before
  // anything is read for it. One that cannot be recorded (a full disk) goes
  // back to the trigger folder, untouched. One an earlier claim put back
  // counts the runs that died with it; the office's own counts none.
  void TratarNovo() {
    int mortes = 0;
    try {
      mortes = LerPosse(posse_).tomadas;
    } catch (const std::exception&) {
      // One that cannot be read counts none: the mark replaces it whole.
    }
    const std::string erro = Marcar(mortes + 1);
    if (!erro.empty()) {
      DevolverNaoMarcado(erro);
      return;
    }
    Tratar();
  }

  // A trigger claimed and recorded by this run.
  void Tratar() {
    const EmMaos em_maos(ctx_, nome_, [this] { return DevolverSemContar(); });
    // The saves the component makes from here on are this trigger's.
    ctx_.execucao->tratando = nome_;
    const ScopeGuard fora([this] { ctx_.execucao->tratando.clear(); });
    const Disparo d = InterpretaNomeDisparo(nome_);
    TStringList r;
    if (d.tipo == Disparo::Tipo::kInvalido) {
      Log("nome inválido");
      DefinirNoResultado(r, "ERRO_ENVIO_NFE",
                         "Nome de arquivo de disparo inválido: " + NomeNoResultado(nome_));
    } else {
      Log(std::string(d.tipo == Disparo::Tipo::kCancelamento ? "cancelamento" : "emissão") +
          " da nota " + std::to_string(d.numero));
      std::string erro;
      bool incerto = false, aceito = false;
      try {
        Executar(d, r);
      } catch (const EVornDFeEnvioIncerto& e) {
        erro = MensagemDeFalha(e.what(), e.ClassName());
        incerto = true;
      } catch (const EVornDFeCancelamentoAceito& e) {
        erro = MensagemDeFalha(e.what(), e.ClassName());
        aceito = true;
      } catch (const platform::firebird::EDatabaseUnavailable& e) {
        if (!marcado_) DevolverPorBancos(e.what());
        erro = MensagemDeFalha(e.what(), e.ClassName());
      } catch (const Exception& e) {
        erro = MensagemDeFalha(e.what(), e.ClassName());
      } catch (const std::exception& e) {
        erro = MensagemDeFalha(e.what(), "std::exception");
      }
      if (!erro.empty()) {
        ChavesDaFalha(r, *ctx_.notas,
                      FalhaDoEnvio(erro, *ctx_.notas,
                                   EnvioDoDisparo(*ctx_.notas, d, nota_cancelada_), incerto));
        Log((aceito ? "cancelamento aceito, sem confirmação: " : "falha: ") +
            r.Values("ERRO_ENVIO_NFE"));
      }
    }
    Concluir(Utf8ToWindows1252(r.Text()), false);
  }

  // A claim of this run found at the start of a pass: an outcome that waits
  // for its result file, or a trigger this run could neither record nor put
  // back. Never "interrupted": this run is alive.
  void RetomarPropria() {
    if (ctx_.execucao->removendo.count(nome_)) {
      Liberar();
      return;
    }
    const auto guardado = ctx_.execucao->resultados.find(nome_);
    if (guardado != ctx_.execucao->resultados.end()) {
      const EstadoExecucao::Resultado r = guardado->second;
      Concluir(r.bytes, r.na_posse);
      return;
    }
    // A mark this run could not write counts this run all the same, and
    // replaces the claim whole: the trigger as dropped, maybe a link, which
    // is not read.
    if (const auto sem_marca = ctx_.execucao->sem_marca.find(nome_);
        sem_marca != ctx_.execucao->sem_marca.end()) {
      if (MarcarOuAvisar(sem_marca->second)) Tratar();
      return;
    }
    PosseDisparo p;
    if (!Ler(p)) return;
    switch (p.fase) {
      case PosseDisparo::Fase::kTomado: {
        if (MarcarOuAvisar(std::max(p.tomadas, 1))) Tratar();
        return;
      }
      case PosseDisparo::Fase::kEnviando:
        // Every outcome of this run is kept in its claim or in memory.
        AvisarUmaVez("ficou sem resultado nesta execução e fica em " + posse_);
        return;
      case PosseDisparo::Fase::kResultado:
        Reter(p.salvos);
        Concluir(p.resultado, true);
        return;
    }
  }

  // A claim taken over from a gone run of another user, whose result a
  // start wrote while the program could not take it: that was its answer.
  // A claim taken over from a run that is gone, now in this run's folder.
  void Retomar() {
    PosseDisparo p;
    if (!Ler(p)) return;
    switch (p.fase) {
      case PosseDisparo::Fase::kTomado: {
        if (p.tomadas >= kTomadasAteDeixarDeLado) {
          // Its handling may be what ends the program (a crash, the
          // out-of-memory killer): the triggers behind it go on.
          const std::string vezes = std::to_string(p.tomadas);
          Log("deixado de lado: o programa parou " + vezes + " vezes com este disparo em mãos");
          Concluir(
              ResultadoDeErro("O disparo foi deixado de lado porque o programa parou " + vezes +
                              " vezes com ele em mãos, sem nada enviado à prefeitura: "
                              "confira os dados da nota antes de soltar o disparo de novo"),
              false);
          return;
        }
        if (!MarcarOuAvisar(p.tomadas + 1)) return;
        Log("retomado de uma execução interrompida antes do envio");
        Tratar();
        return;
      }
      case PosseDisparo::Fase::kEnviando:
        // Killed anywhere between the mark and the answer.
        Log("interrompido durante o envio " + EnvioDaPosse(p) +
            ", que pode ter chegado à prefeitura: não é enviado de novo");
        Concluir(ResultadoDeEnvioInterrompido(p), false);
        return;
      case PosseDisparo::Fase::kResultado:
        Reter(p.salvos);
        Concluir(p.resultado, true);
        return;
    }
  }

 private:
  void Log(const std::string& m) const { LogDisparo(ctx_, nome_, m); }

  // Nothing went out, and the databases are out of reach: the trigger is
  // not consumed. Its claim goes back to the trigger folder with the runs
  // that died with it, this one not counted (or, when that fails, stays as
  // it was for the next pass to take again) and the pass ends.
  [[noreturn]] void DevolverPorBancos(const std::string& falha) const {
    std::string erro = GravarTomado(tomadas_ - 1);
    if (erro.empty()) {
      erro = Devolver();
      if (!erro.empty()) GravarTomado(tomadas_);
    }
    ctx_.avisados->insert(kAvisoBancosInacessiveis);
    // Once per outage: the pass that finds the databases back says so.
    Log("banco de dados inacessível (" + SemQuebras(falha) + "): " +
        (erro.empty() ? "o disparo volta para a pasta e espera"
                      : "o disparo fica em andamento e espera (" + erro + ")"));
    throw BancosPerdidos{};
  }

  void AvisarUmaVez(const std::string& m) const { AvisarUmaVezDisparo(ctx_, nome_, m); }

  bool Ler(PosseDisparo& p) const {
    try {
      p = LerPosse(posse_);
      return true;
    } catch (const std::exception& e) {
      AvisarUmaVez("o disparo em andamento não pôde ser lido e fica em " + posse_ + ": " +
                   e.what());
      return false;
    }
  }

  // Records the claim as this run's, `tomadas` runs counted. Empty on
  // success, else why not.
  std::string Marcar(int tomadas) {
    if (std::string erro = GravarTomado(tomadas); !erro.empty()) {
      ctx_.execucao->sem_marca[nome_] = tomadas;
      return erro;
    }
    ctx_.execucao->sem_marca.erase(nome_);
    tomadas_ = tomadas;
    return {};
  }

  // Marcar for a claim that stays in this run's folder when it cannot be
  // recorded: said once, and a later pass tries again.
  bool MarcarOuAvisar(int tomadas) {
    const std::string erro = Marcar(tomadas);
    if (erro.empty()) return true;
    AvisarUmaVez("não pôde ser marcado como em andamento e fica em " + posse_ + " (" + erro + ")");
    return false;
  }

  // Back to the trigger folder, as it was dropped. Empty on success, else
  // why not (the claim then stays where it is).
  std::string Devolver() const {
    const std::string geradas = PastaGeradas(ctx_.pasta_programa);
    const std::string erro = MoveFileNoReplace(posse_, PathJoin(geradas, nome_));
    if (erro.empty()) SyncFolder(geradas);
    return erro;
  }

  // For a program that ends before the mark (a stop while a database does
  // not answer): the claim as it was before this run took it, so that this
  // run does not count toward setting it aside. A first take goes back to
  // the trigger folder, counting none. Empty on success, else why not.
  std::string DevolverSemContar() const {
    const std::string erro = GravarTomado(tomadas_ - 1);
    if (tomadas_ <= 1 && Devolver().empty()) return {};
    return erro;
  }

  // Records the claim, nothing gone out, with `tomadas` runs counted.
  // Empty on success, else why not.
  std::string GravarTomado(int tomadas) const {
    PosseDisparo p;
    p.tomadas = tomadas;
    try {
      GravarPosse(posse_, p);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  // A claim that cannot be recorded goes back; said once per run.
  void DevolverNaoMarcado(const std::string& erro) const {
    if (const std::string volta = Devolver(); volta.empty()) {
      ctx_.execucao->sem_marca.erase(nome_);
      AvisarUmaVez("não pôde ser marcado como em andamento e volta para a pasta (" + erro + ")");
    } else {
      AvisarUmaVez("não pôde ser marcado como em andamento nem voltar para a pasta e fica em " +
                   posse_ + " (" + erro + "; " + volta + ")");
    }
  }

  // Every note's result lines; a confirmed note also leaves its RPS under
  // the trigger's name.
  void RegistrarNotas(TStringList& r) const {
    for (int i = 0; i < ctx_.notas->Count(); ++i) {
      const NotaFiscal& nota = ctx_.notas->Items(i);
      ChavesDaNota(r, nota);
      if (nota.Confirmada()) {
        const std::string pasta = PastaAutorizadas(ctx_.pasta_programa);
        // One that waits for its folder is synced once written.
        if (ctx_.notas->GravarXML(CaminhoDoResultado(pasta, nome_)) == TGravacao::gvAdiado)
          continue;
        // A power loss must not take the kept RPS back.
        if (!SyncFolder(pasta))
          throw EFileError("Não foi possível confirmar a gravação na pasta " + pasta);
      }
    }
  }

  // Recorded in the claim before the operation is called: from here on a
  // run that dies never sends this trigger again, and a stop waits for it.
  void MarcarEnvio(const Disparo& d, const std::string& nota) const {
    if (ctx_.em_maos != nullptr) ctx_.em_maos->IniciarEnvio();
    PosseDisparo p;
    p.fase = PosseDisparo::Fase::kEnviando;
    p.tomadas = tomadas_;
    p.cancelamento = d.tipo == Disparo::Tipo::kCancelamento;
    p.lote = ctx_.notas->NumeroLote;
    p.rps = RpsDoLote(*ctx_.notas, d);
    p.nota = nota;
    marcado_ = true;
    GravarPosse(posse_, p);
  }

  void Executar(const Disparo& d, TStringList& r) const {
    ctx_.notas->Clear();
    if (d.tipo == Disparo::Tipo::kCancelamento) {
      std::string motivo, numero;
      {
        std::unique_ptr<TConsulta> linha = ctx_.geraNFSE(posse_, d);
        motivo = (*linha)->FieldByName("MOTIVO_CANCELAMENTO").AsString();
        numero = (*linha)->FieldByName("NUMERO_NOTA").AsString();
      }
      nota_cancelada_ = numero;
      MarcarEnvio(d, numero);
      ctx_.operacoes.CancelarNFSe("1", numero, motivo, "");
      RegistrarNotas(r);
      return;
    }
    ctx_.geraNFSE(posse_, d).reset();
    if (ctx_.em_maos != nullptr) ctx_.em_maos->DefinirLote(ctx_.notas->NumeroLote);
    MarcarEnvio(d, "");
    ctx_.operacoes.Enviar(ctx_.notas->NumeroLote, true);
    RegistrarNotas(r);
    ctx_.notas->Clear();
  }

  // The outcome is kept in the claim first (with the saves of this trigger
  // that wait for their folder), then the saves are made, then the result
  // file written, and only then is the claim released: killed anywhere on
  // the way, the next run makes those saves and writes this same outcome.
  // One that cannot be written yet stays in this run's memory too (the
  // claim may hold nothing), and a later pass writes it.
  void Concluir(const std::string& resultado, const bool ja_guardado) const {
    std::string bytes = resultado;
    std::string erro_posse;
    bool na_posse = ja_guardado || GuardarNaPosse(bytes, erro_posse);
    // The saves of the run first: the result may name what they hold.
    if (const std::string espera = GravarAdiadas(ctx_); !espera.empty()) {
      Guardar(bytes, na_posse, espera, erro_posse);
      return;
    }
    if (const auto recusadas = ctx_.execucao->recusadas.find(nome_);
        recusadas != ctx_.execucao->recusadas.end()) {
      bytes = ComArquivosNaoSalvos(bytes, recusadas->second);
      ctx_.execucao->recusadas.erase(recusadas);
      erro_posse.clear();
      na_posse = GuardarNaPosse(bytes, erro_posse);
    }
    try {
      GravarResultado(ctx_.pasta_programa, nome_, bytes);
    } catch (const EFileNotReplaced& e) {
      ctx_.execucao->resultados[nome_] = {
          bytes, na_posse, CaminhoDoResultado(PastaProcessadas(ctx_.pasta_programa), nome_)};
      LembrarNaoGravados(ctx_);
      EncerrarPorResultadoAnterior(ctx_, nome_, e.what());
      return;
    } catch (const std::exception& e) {
      Guardar(bytes, na_posse, e.what(), erro_posse);
      return;
    }
    if (ctx_.execucao->resultados.erase(nome_) > 0 || ja_guardado) {
      LembrarNaoGravados(ctx_);
      Log("arquivo de resultado gravado");
    }
    ctx_.avisados->erase("resultado\n" + nome_);
    Liberar();
  }

  // The outcome in the claim, with the saves of this trigger that wait for
  // their folder, which count as kept there once it is written. False when
  // it cannot be (`erro` why): they stay in this run's memory alone.
  bool GuardarNaPosse(const std::string& resultado, std::string& erro) const {
    PosseDisparo p;
    p.fase = PosseDisparo::Fase::kResultado;
    p.resultado = resultado;
    p.salvos = SalvosDe(ctx_, nome_);
    bool guardado = false;
    try {
      GravarPosse(posse_, p);
      guardado = true;
    } catch (const std::exception& e) {
      erro = e.what();
    }
    for (EstadoExecucao::Adiada& a : ctx_.execucao->adiadas)
      if (a.disparo == nome_) a.na_posse = guardado;
    LembrarNaoGravados(ctx_);
    return guardado;
  }

  // The saves a claim kept for its result, left by a run that ended before
  // it could make them: they wait before the result as that run's did,
  // unless this run holds them already.
  void Reter(const std::vector<PosseDisparo::Salvo>& salvos) const {
    std::vector<EstadoExecucao::Adiada>& adiadas = ctx_.execucao->adiadas;
    if (std::any_of(adiadas.begin(), adiadas.end(),
                    [this](const EstadoExecucao::Adiada& a) { return a.disparo == nome_; }))
      return;
    for (const PosseDisparo::Salvo& salvo : salvos) {
      EstadoExecucao::Adiada a{nome_, salvo.caminho,    salvo.dados, salvo.modo,
                               "",    salvo.temporarios};
      a.na_posse = true;
      adiadas.push_back(std::move(a));
    }
  }

  // An outcome whose result file cannot be written yet (`erro` why), kept
  // by this run for a later pass: in its claim too when `na_posse`, else
  // in memory alone (`erro_posse` why). Said once, with its lines.
  void Guardar(const std::string& resultado, const bool na_posse, const std::string& erro,
               const std::string& erro_posse) const {
    ctx_.execucao->resultados[nome_] = {resultado, na_posse, ""};
    LembrarNaoGravados(ctx_);
    if (!ctx_.avisados->insert("resultado\n" + nome_).second) return;
    if (na_posse)
      Log("o arquivo de resultado ainda não pôde ser gravado e fica guardado em " + posse_ + ": " +
          erro);
    else
      Log("o arquivo de resultado ainda não pôde ser gravado (" + erro + ") nem guardado em " +
          posse_ + " (" + erro_posse +
          "): fica na memória desta execução, que o grava assim que puder; se o programa "
          "parar antes disso, o resultado é o destas linhas");
    TStringList r;
    r.SetText(Windows1252ToUtf8(resultado));
    for (const std::string& linha : r.Lines()) Log(linha);
  }

  // The claim of a trigger whose result file is written goes. One that
  // cannot go is only removed by a later pass.
  void Liberar() const {
    if (!DeleteFile(posse_)) {
      ctx_.execucao->removendo.insert(nome_);
      AvisarUmaVez("o disparo em andamento não pôde ser excluído: " + posse_);
      return;
    }
    ctx_.execucao->removendo.erase(nome_);
    // A power loss must not bring the claim back.
    SyncFolder(ExtractFileDir(posse_));
  }

  const ContextoLote& ctx_;
  const std::string nome_;
  const std::string posse_;
  int tomadas_ = 1;
  // The invoice a cancellation trigger asks to cancel, once read.
  mutable std::string nota_cancelada_;
  mutable bool marcado_ = false;  // the claim may say it is going out
};

// False when a database went out of reach with the trigger in hand, which
// ends the pass.
template <class F>
bool Tratou(F&& tratar) {
  try {
    tratar();
    return true;
  } catch (const BancosPerdidos&) {
    return false;
  }
}

// What a pass finds, listed once: what it handles and whether it has
// anything it can take come from the same look.
struct Listagem {
  // Claims of this run, and outcomes it keeps whose claim is gone.
  std::vector<std::string> proprias;
  // The claims of other runs, by folder: the work folder itself (claims of
  // an earlier version, whose run is gone) first.
  struct Pasta {
    std::string caminho;
    ProcessState estado = ProcessState::kGone;
    PossesNaPasta posses;
  };
  std::vector<Pasta> outras;
  std::vector<std::string> disparos;    // names in the trigger folder
  std::vector<std::string> nao_comuns;  // entries there named like a trigger
};

std::chrono::steady_clock::time_point Agora(const ContextoLote& ctx) {
  return ctx.relogio ? ctx.relogio() : std::chrono::steady_clock::now();
}

// The trigger at `caminho` as it is now: what the passes knew of it while
// it stayed the same file, unchanged, else seen anew from now. None when it
// is gone.
std::optional<EstadoExecucao::Visto> Rever(const ContextoLote& ctx, const std::string& caminho) {
  EstadoExecucao::Visto visto;
  if (!FileIdentityOf(caminho, visto.identidade)) return std::nullopt;
  const auto antes = ctx.execucao->na_pasta.find(ExtractFileName(caminho));
  if (antes != ctx.execucao->na_pasta.end() && antes->second.identidade == visto.identidade)
    return antes->second;
  visto.desde = Agora(ctx);
  return visto;
}

// Whether a trigger may be claimed: unchanged for long enough (on this
// run's clock, never the file's times, which a share's clock writes), and
// not refused for want of permission as it is.
bool Pronto(const ContextoLote& ctx, const EstadoExecucao::Visto& visto) {
  return !visto.recusado && Agora(ctx) - visto.desde >= ctx.espera_estavel;
}

Listagem Listar(const ContextoLote& ctx, const std::string& andamento, const std::string& minha) {
  Listagem l;
  l.proprias = ListFiles(minha, "*.txt");
  // An outcome kept in memory is written even when its claim is gone.
  for (const auto& [nome, resultado] : ctx.execucao->resultados)
    if (std::find(l.proprias.begin(), l.proprias.end(), nome) == l.proprias.end())
      l.proprias.push_back(nome);
  // A claim is never taken through a link: what it leads to may be another
  // user's file.
  l.outras.push_back({andamento, ProcessState::kGone, ListarPosses(ctx.pasta_programa, andamento)});
  for (const std::string& p : ListFolders(andamento)) {
    const std::string pasta = PathJoin(andamento, p);
    if (pasta == minha) continue;
    const ProcessState estado = EstadoDaExecucao(p);
    Listagem::Pasta outra{pasta, estado, {}};
    if (estado != ProcessState::kUnknown) outra.posses = ListarPosses(ctx.pasta_programa, pasta);
    l.outras.push_back(std::move(outra));
  }
  const std::string geradas = PastaGeradas(ctx.pasta_programa);
  std::map<std::string, EstadoExecucao::Visto> na_pasta;
  for (const std::string& caminho : getFilesFromPasta(geradas)) {
    const std::string nome = ExtractFileName(caminho);
    // Gone since listed: no news.
    if (const auto visto = Rever(ctx, caminho)) {
      na_pasta[nome] = *visto;
      if (Pronto(ctx, *visto)) l.disparos.push_back(nome);
    }
  }
  for (const std::string& nome : ListNonRegular(geradas, "*.txt")) {
    if (const auto visto = Rever(ctx, PathJoin(geradas, nome))) {
      na_pasta[nome] = *visto;
      if (Pronto(ctx, *visto)) l.nao_comuns.push_back(nome);
    }
  }
  // A name that left the folder starts afresh when it comes back.
  ctx.execucao->na_pasta = std::move(na_pasta);
  return l;
}

// Whether the pass has something it can take: a claim of this run, an
// outcome it keeps, a claim of a run that is gone or a trigger, each in a
// folder it can change. A trigger that cannot be claimed and a claim of a
// running run are not.
bool TemOQueTomar(const ContextoLote& ctx, const Listagem& l, const std::string& andamento,
                  const std::string& minha) {
  if (!l.proprias.empty()) return true;
  if (!CanChangeFolder(DirectoryExists(minha) ? minha : andamento)) return false;
  for (const Listagem::Pasta& p : l.outras)
    if (p.estado == ProcessState::kGone && !p.posses.comuns.empty() && CanChangeFolder(p.caminho))
      return true;
  return !l.disparos.empty() && CanChangeFolder(PastaGeradas(ctx.pasta_programa));
}

// A move cut between its link and its unlink (a file system without a
// no-replace rename) left the claim taken over with a second name, in the
// trigger folder or in the folder of a run that is gone: the claim is the
// one that counts, and the other would be handled a second time.
void TerminarMovimento(const ContextoLote& ctx, const std::string& posse) {
  if (!HasOtherNames(posse)) return;
  const std::string nome = ExtractFileName(posse);
  const std::string andamento = PastaAndamento(ctx.pasta_programa);
  std::vector<std::string> pastas = {PastaGeradas(ctx.pasta_programa), andamento};
  for (const std::string& p : ListFolders(andamento))
    if (EstadoDaExecucao(p) == ProcessState::kGone) pastas.push_back(PathJoin(andamento, p));
  for (const std::string& pasta : pastas)
    if (SameFile(PathJoin(pasta, nome), posse) && DeleteFile(PathJoin(pasta, nome)))
      SyncFolder(pasta);
}

// The result of an entry the pass answers without taking it (`aviso` the
// log's words for it). False when it could not be written: a later pass
// tries again, or the run ends for an older answer it may not replace.
bool GravarSemTomar(const ContextoLote& ctx, const std::string& nome, const std::string& resultado,
                    const std::string& aviso) {
  // The saves of the run first, as before any result.
  std::string erro = GravarAdiadas(ctx);
  if (erro.empty()) {
    try {
      GravarResultado(ctx.pasta_programa, nome, resultado);
    } catch (const EFileNotReplaced& e) {
      EncerrarPorResultadoAnterior(ctx, nome, e.what());
      return false;
    } catch (const std::exception& e) {
      erro = e.what();
    }
  }
  if (!erro.empty()) {
    AvisarUmaVezDisparo(
        ctx, nome, aviso + ", e o arquivo de resultado que o diz não pôde ser gravado: " + erro);
    return false;
  }
  LogDisparo(ctx, nome, aviso + ": o arquivo de resultado diz por quê");
  return true;
}

// The result of an entry that stays in the trigger folder, nothing sent
// (`por_que` says why, `aviso` the log's words): written once while it stays
// as it is (a change, its permissions included, makes it seen anew).
void ResponderSemTomar(const ContextoLote& ctx, const std::string& nome, const std::string& por_que,
                       const std::string& aviso) {
  if (GravarSemTomar(ctx, nome, ResultadoDeErro(por_que), aviso))
    ctx.execucao->na_pasta[nome].recusado = true;
}

// A trigger the program may not move, the folder allowing it.
void RecusarSemPermissao(const ContextoLote& ctx, const std::string& nome,
                         const std::string& erro) {
  ResponderSemTomar(ctx, nome,
                    "O disparo não pôde ser tomado para o envio (" + erro +
                        ") e fica na pasta de disparos, sem nada enviado à prefeitura: dê ao "
                        "usuário do programa permissão para movê-lo",
                    "não pôde ser tomado para o envio e fica na pasta (" + erro + ")");
}

// An entry named as a trigger that is no regular file (a folder, a link
// that leads to none): nothing can be read of it.
void RecusarNaoComum(const ContextoLote& ctx, const std::string& nome) {
  std::string o_que = ONaoComum(PathJoin(PastaGeradas(ctx.pasta_programa), nome));
  // Gone, or made a regular file since listed: a later pass sees it.
  if (o_que.empty()) return;
  // Listed following links: this one leads to no regular file.
  if (o_que == "é uma ligação") o_que += " que não leva a um arquivo comum";
  ResponderSemTomar(ctx, nome,
                    "O disparo não é um arquivo comum (" + o_que +
                        ") e fica na pasta de disparos, sem nada enviado à prefeitura: solte no "
                        "lugar dele um arquivo comum",
                    "não é um arquivo comum e fica na pasta");
}

// An entry named as a claim in the folder of a gone run, that is no regular
// file: answered once, never read. It then goes; one that cannot go (a
// folder that is not empty) is recorded as answered, as a start records the
// claims it may not take, so that neither a later pass nor a later run
// answers it again.
void ResponderPosseNaoComum(const ContextoLote& ctx, const std::string& pasta,
                            const std::string& nome, Respondidas& registro) {
  const std::string caminho = PathJoin(pasta, nome);
  const std::string o_que = ONaoComum(caminho);
  // Gone, or made a regular file since listed: a later pass sees it.
  if (o_que.empty()) return;
  // This run's memory stands in for a record it could not write.
  const std::string lembrete = "respondida\n" + caminho;
  const bool respondida =
      ctx.avisados->count(lembrete) > 0 || !ChaveRegistrada(registro, caminho).empty();
  if (!respondida && !GravarSemTomar(ctx, nome, ResultadoDePosseNaoComum(caminho),
                                     "o disparo em andamento " + caminho +
                                         " de uma execução encerrada não é um arquivo comum (" +
                                         o_que + ") e não é enviado"))
    return;
  if (DeleteFile(caminho)) {
    SyncFolder(pasta);
    return;
  }
  if (respondida) return;
  try {
    RegistrarPosseRespondida(ctx.pasta_programa, caminho, registro);
  } catch (const std::exception& e) {
    ctx.avisados->insert(lembrete);
    AvisarUmaVezDisparo(ctx, nome,
                        "o disparo em andamento " + caminho +
                            " fica onde está e pode ser respondido de novo por outro início: o "
                            "registro dos disparos em andamento já respondidos não pôde ser "
                            "gravado (" +
                            e.what() + ")");
  }
}

// A claim of a gone run that a start already answered: removed where it
// lies, never moved first, since the record names it by its folder (see
// posses_respondidas.h). One that cannot be removed stays, still answered.
void RemoverRespondida(const ContextoLote& ctx, const std::string& pasta, const std::string& nome) {
  const std::string caminho = PathJoin(pasta, nome);
  if (!DeleteFile(caminho)) {
    if (EntryKindOf(caminho) != EntryKind::kNone)
      AvisarUmaVezDisparo(ctx, nome,
                          "já respondido por um início anterior, o disparo em andamento " +
                              caminho + " de uma execução encerrada não pôde ser excluído");
    return;
  }
  // A power loss must not bring the claim back.
  SyncFolder(pasta);
  LogDisparo(ctx, nome,
             "já respondido por um início anterior, quando a pasta da execução encerrada não "
             "podia ser alterada: não é tratado de novo");
}

// A gone run's folder once its claims are taken over: with the temporary
// files of a write it was killed in, and a move it was trying.
void RemoverPastaDeExecucao(const std::string& pasta) {
  if (!ListFiles(pasta, "*.txt").empty()) return;
  for (const std::string& nome : ListFiles(pasta, "*"))
    if (IsTemporaryFileName(nome) || EhArquivoDeProva(nome)) DeleteFile(PathJoin(pasta, nome));
  if (RemoveEmptyFolder(pasta)) SyncFolder(ExtractFileDir(pasta));
}

// The outcomes this run keeps, written where they can be: a run that must
// end writes them first, since writing one claims nothing.
void GravarGuardados(const ContextoLote& ctx) {
  std::vector<std::string> nomes;
  for (const auto& [nome, resultado] : ctx.execucao->resultados) nomes.push_back(nome);
  for (const std::string& nome : nomes) Tratamento(ctx, nome).RetomarPropria();
}

// One pass over the triggers, after the listing: its steps, and what they
// share. Each step but the last is false when the pass ends there.
class Passada {
 public:
  Passada(const ContextoLote& ctx, const std::function<bool()>& continuar,
          const std::string& andamento, const std::string& minha)
      : ctx_(ctx),
        continuar_(continuar),
        andamento_(andamento),
        minha_(minha),
        geradas_(PastaGeradas(ctx.pasta_programa)),
        registro_(ctx.execucao->respondidas) {}

  int Tratados() const { return tratados_; }

  // This run's own claims, and the outcomes it keeps whose claim is gone.
  bool TomarPropriasDeNovo(const std::vector<std::string>& proprias) {
    for (const std::string& nome : proprias) {
      if (Parou()) return false;
      if (!Tratou([&] { Tratamento(ctx_, nome).RetomarPropria(); })) return false;
      Contar(nome);
    }
    return true;
  }

  // The claims of other runs, folder by folder: those of a run that is gone
  // are taken over, the others stay where they are.
  bool RetomarDeExecucoesEncerradas(const std::vector<Listagem::Pasta>& outras) {
    for (const Listagem::Pasta& outra : outras) {
      const std::string& pasta = outra.caminho;
      if (outra.estado == ProcessState::kUnknown) {
        if (ctx_.avisados->insert("pasta\n" + pasta).second && ctx_.log)
          ctx_.log("A pasta " + pasta + " não é de uma execução do programa e fica como está");
        continue;
      }
      if (outra.estado == ProcessState::kRunning) {
        // Another instance (its lock file was deleted) holds it: a second
        // send would follow.
        const std::string pid = PidDaExecucao(ExtractFileName(pasta));
        for (const std::string& nome : outra.posses.comuns)
          AvisarUmaVezDisparo(ctx_, nome,
                              "está em mãos de outra execução do programa (pid " + pid +
                                  "), que segue com ele, e não é tomado");
        continue;
      }
      if (!RetomarDaPasta(outra)) return false;
    }
    return true;
  }

  // Entries named like a trigger that are no regular file, answered where
  // they lie.
  bool ResponderNaoDisparos(const std::vector<std::string>& nao_comuns) {
    for (const std::string& nome : nao_comuns) {
      // Each answer is a file made durable: thousands of them take long.
      if (Parou()) return false;
      if (!PodeTomar(ctx_, continuar_)) break;
      RecusarNaoComum(ctx_, nome);
    }
    return true;
  }

  // The triggers dropped in the trigger folder, each claimed into this
  // run's folder and handled.
  void TomarNovos(const std::vector<std::string>& disparos) {
    for (const std::string& nome : disparos) {
      const std::string caminho = PathJoin(geradas_, nome);
      if (vistos_.count(nome)) continue;
      if (Parou()) break;
      if (!PodeTomar(ctx_, continuar_) || !CriarPastaMinha()) break;
      // The triggers before it may have taken long: changed meanwhile, it
      // waits again.
      const auto visto = Rever(ctx_, caminho);
      if (!visto) continue;
      ctx_.execucao->na_pasta[nome] = *visto;
      if (!Pronto(ctx_, *visto)) continue;
      MoveFailure falha = MoveFailure::kNone;
      const std::string erro = MoveFileIntoOwnFolder(caminho, PathJoin(minha_, nome), falha);
      if (falha == MoveFailure::kCrossDevice) {
        // The folders, or this trigger alone (a file mounted of its own)?
        if (const std::string motivo = VerificarPastaDeTrabalho(ctx_.pasta_programa);
            !motivo.empty()) {
          Encerrar(ctx_, motivo);
          break;
        }
      }
      if (!erro.empty()) {
        NaoTomado(nome, caminho, erro, falha);
        continue;
      }
      // A power loss must not bring the trigger back beside its claim, nor
      // lose it: its new name is durable first.
      SyncFolder(minha_);
      SyncFolder(geradas_);
      ctx_.execucao->na_pasta.erase(nome);
      Tomado(ctx_, nome);
      if (!Tratou([&] { Tratamento(ctx_, nome).TratarNovo(); })) return;
      ++tratados_;
    }
  }

 private:
  bool Parou() const { return continuar_ && !continuar_(); }

  void Contar(const std::string& nome) {
    vistos_.insert(nome);
    ++tratados_;
  }

  // This run's folder, made at the first claim.
  bool CriarPastaMinha() const {
    if (DirectoryExists(minha_)) return true;
    std::string por_que;
    if (ForceDirectories(minha_, por_que)) {
      if (SyncFolder(andamento_)) return true;
      por_que = "a gravação na pasta " + andamento_ + " não pôde ser confirmada";
    }
    if (ctx_.avisados->insert("execucao").second && ctx_.log)
      ctx_.log("Não foi possível criar a pasta " + minha_ + " (" + por_que +
               "): os disparos esperam");
    return false;
  }

  // The record of answered claims, looked at once per pass, at the first
  // claim of a gone run, and read whole when it changed since this run last
  // read or wrote it. One that cannot be read leaves every such claim where
  // it is: one it names would be answered, and sent, again.
  Respondidas* LerRegistro() {
    if (!registro_lido_) {
      registro_lido_ = true;
      try {
        ReverRespondidas(ctx_.pasta_programa, registro_);
      } catch (const std::exception& e) {
        if (ctx_.avisados->insert("registro").second && ctx_.log)
          ctx_.log("O registro dos disparos em andamento já respondidos " +
                   ArquivoDeRespondidas(ctx_.pasta_programa) + " não pode ser lido (" + e.what() +
                   "): os disparos em andamento de execuções encerradas ficam onde estão até "
                   "que ele possa ser lido");
      }
    }
    return registro_ ? &*registro_ : nullptr;
  }

  // The claims in the folder of a run that is gone, or in the work folder
  // itself, then the folder, once empty.
  bool RetomarDaPasta(const Listagem::Pasta& outra) {
    const std::string& pasta = outra.caminho;
    if ((!outra.posses.comuns.empty() || !outra.posses.nao_comuns.empty()) && !LerRegistro())
      return true;
    for (const std::string& nome : outra.posses.comuns) {
      if (vistos_.count(nome)) continue;
      if (Parou()) return false;
      if (!PodeTomar(ctx_, continuar_)) return false;
      if (!RetomarPosse(pasta, nome)) return false;
    }
    for (const std::string& nome : outra.posses.nao_comuns) {
      if (vistos_.count(nome)) continue;
      // Each answer is a file made durable, as in the trigger folder.
      if (Parou()) return false;
      if (!PodeTomar(ctx_, continuar_)) return false;
      ResponderPosseNaoComum(ctx_, pasta, nome, *registro_);
      vistos_.insert(nome);
    }
    if (pasta != andamento_) RemoverPastaDeExecucao(pasta);
    return true;
  }

  // A claim of a gone run: removed when a start answered it already, else
  // moved into this run's folder and handled.
  bool RetomarPosse(const std::string& pasta, const std::string& nome) {
    if (!ChaveRegistrada(*registro_, PathJoin(pasta, nome)).empty()) {
      RemoverRespondida(ctx_, pasta, nome);
      Contar(nome);
      return true;
    }
    if (!CriarPastaMinha()) return false;
    const std::string erro = MoveFileIntoOwnFolder(PathJoin(pasta, nome), PathJoin(minha_, nome));
    if (!erro.empty()) {
      // Gone meanwhile (taken by another instance) is no news.
      if (FileExists(PathJoin(pasta, nome)))
        AvisarUmaVezDisparo(ctx_, nome,
                            "o disparo em andamento de uma execução encerrada não pôde ser "
                            "retomado e fica em " +
                                PathJoin(pasta, nome) + " (" + erro + ")");
      return true;
    }
    SyncFolder(minha_);
    SyncFolder(pasta);
    Tomado(ctx_, nome);
    TerminarMovimento(ctx_, PathJoin(minha_, nome));
    if (!Tratou([&] { Tratamento(ctx_, nome).Retomar(); })) return false;
    Contar(nome);
    return true;
  }

  // A trigger that could not be claimed (`erro` why) stays in the trigger
  // folder.
  void NaoTomado(const std::string& nome, const std::string& caminho, const std::string& erro,
                 const MoveFailure falha) const {
    // Gone since the listing (taken away by the office) is no news.
    if (!FileExists(caminho)) return;
    // Never sent unclaimed: it could not be told from a second drop later.
    // Refused for this file alone (an attribute, an access list), it
    // would never be answered: its result says why.
    if (falha == MoveFailure::kNotPermitted && CanChangeFolder(geradas_) &&
        CanChangeFolder(minha_)) {
      RecusarSemPermissao(ctx_, nome, erro);
      return;
    }
    AvisarUmaVezDisparo(ctx_, nome,
                        "não pôde ser tomado para o envio e fica na pasta (" + erro + ")");
  }

  const ContextoLote& ctx_;
  const std::function<bool()>& continuar_;
  const std::string& andamento_;
  const std::string& minha_;
  const std::string geradas_;
  std::optional<Respondidas>& registro_;
  bool registro_lido_ = false;
  int tratados_ = 0;
  // Handled in this pass: a new drop of the same name waits for the next.
  std::set<std::string> vistos_;
};

}  // namespace

std::vector<std::string> getFilesFromPasta(const std::string& pasta) {
  std::vector<std::string> caminhos;
  for (const std::string& nome : ListFiles(pasta, "*.txt"))
    if (EndsText(".txt", nome)) caminhos.push_back(PathJoin(pasta, nome));
  return caminhos;
}

int ProcessarDisparos(const ContextoLote& ctx, const std::function<bool()>& continuar) {
  const std::string andamento = PastaAndamento(ctx.pasta_programa);
  const std::string minha = PastaDaExecucao(ctx.pasta_programa);
  // Made for a claim, gone once the pass leaves nothing in it.
  const ScopeGuard arrumar([&] {
    if (RemoveEmptyFolder(minha)) SyncFolder(andamento);
  });
  // Claiming is what a run that must end may not do.
  const ScopeGuard guardados([&] {
    if (!ctx.execucao->encerrar.empty()) GravarGuardados(ctx);
  });
  // A share that goes while a trigger is in hand: what the component
  // saves for it waits, kept by this run and then in the trigger's claim
  // beside its result, and the trigger is finished.
  // The window's own operations, outside the passes, fail as ever.
  TVornDFe* const componente = ctx.notas != nullptr ? &ctx.notas->VornNFSe() : nullptr;
  if (componente != nullptr)
    componente->GravacaoAdiada = [&ctx](const std::string& caminho, const std::string& dados,
                                        FileMode modo, const std::string& motivo,
                                        const std::string& temporario) {
      return Adiar(ctx, caminho, dados, modo, motivo, temporario);
    };
  const ScopeGuard sem_adiar([componente] {
    if (componente != nullptr) componente->GravacaoAdiada = nullptr;
  });
  if (!PodeTomar(ctx, continuar)) return 0;
  if (const std::string erro = CriarPastaDoPrograma(ctx.pasta_programa, andamento); !erro.empty()) {
    // Nothing can be claimed, so nothing is sent.
    if (ctx.avisados->insert("andamento").second && ctx.log)
      ctx.log(erro + "; os disparos esperam na pasta");
    return 0;
  }
  const Listagem listagem = Listar(ctx, andamento, minha);
  // The databases are asked only when the pass has something it can take,
  // and before anything is claimed or taken again.
  if (ctx.bancos_disponiveis && TemOQueTomar(ctx, listagem, andamento, minha) &&
      !ctx.bancos_disponiveis())
    return 0;
  Passada passada(ctx, continuar, andamento, minha);
  if (passada.TomarPropriasDeNovo(listagem.proprias) &&
      passada.RetomarDeExecucoesEncerradas(listagem.outras) &&
      passada.ResponderNaoDisparos(listagem.nao_comuns))
    passada.TomarNovos(listagem.disparos);
  return passada.Tratados();
}

int GravarGuardadosAoFim(const ContextoLote& ctx) {
  // Each result tries the saves first; with none, they are tried here.
  if (ctx.execucao->resultados.empty()) GravarAdiadas(ctx);
  GravarGuardados(ctx);
  for (const auto& [nome, resultado] : ctx.execucao->resultados)
    if (!DizAsLinhas(resultado) && ctx.log)
      ctx.log("O resultado do disparo " + NomeVisivel(nome) + " não pôde ser gravado em " +
              PastaProcessadas(ctx.pasta_programa) + " e fica guardado em " + PosseDe(ctx, nome) +
              ", de onde o próximo início o grava");
  int nomeados = 0;
  for (const auto& [nome, resultado] : ctx.execucao->resultados) nomeados += DizAsLinhas(resultado);
  for (const EstadoExecucao::Adiada& a : ctx.execucao->adiadas) {
    if (!a.na_posse) {
      ++nomeados;
    } else if (ctx.log) {
      ctx.log("O arquivo " + a.caminho + " não pôde ser salvo" +
              (a.motivo.empty() ? "" : " (" + a.motivo + ")") + " e fica guardado em " +
              PosseDe(ctx, a.disparo) +
              ", de onde o próximo início o salva antes de gravar o resultado do disparo " +
              NomeVisivel(a.disparo));
    }
  }
  if (ctx.log)
    for (const std::string& linha : LinhasDosNaoGravados(ctx)) ctx.log(linha);
  return nomeados;
}

}  // namespace vorn
