#include "app/tratamento_disparo.h"

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/aviso_envio.h"
#include "app/disparo_em_maos.h"
#include "app/lote_comum.h"
#include "app/nome_disparo.h"
#include "app/pastas_programa.h"
#include "app/posse_disparo.h"
#include "app/resultado_disparo.h"
#include "app/salvos_adiados.h"
#include "framework/vorn_dfe_exception.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/scope_guard.h"
#include "platform/base/string_list.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"

namespace vorn {

namespace {

// A message or alert as the result holds it: a municipality's text of any
// length is cut, saying so; the whole text stays in the saved answer.
std::string TextoDoResultado(std::string_view texto) {
  constexpr size_t kMaximo = 4000;
  static constexpr std::string_view kCortado =
      " [texto cortado: o texto inteiro está na resposta da prefeitura salva]";
  size_t pontos = 0;
  for (char c : texto) pontos += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (pontos <= kMaximo) return std::string(texto);
  const size_t manter = kMaximo - 70;  // kCortado's length in characters, with room
  size_t i = 0;
  for (size_t n = 0; i < texto.size(); ++i) {
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80 && n++ == manter) break;
  }
  return std::string(texto.substr(0, i)) + std::string(kCortado);
}

// The municipality's alerts beside its answer about the note, on one line.
std::string AlertasDaNota(const NotaFiscal& nota) {
  std::string alertas;
  for (const std::string& a : nota.AlertasRetorno()) alertas += (alertas.empty() ? "" : "; ") + a;
  return alertas;
}

// The result lines of a note, in the order the office's other program reads;
// `erro` its failure, if any. "NOME_ARQ" stays the last line: the office's
// program takes the rest of the file after it as the path.
void ChavesDaNota(TStringList& r, const NotaFiscal& nota, std::string_view erro = {}) {
  DefinirNoResultado(r, "NUMERO_NOTA", nota.NFSe().Numero);
  DefinirNoResultado(r, "RETORNO_ENVIO", nota.Confirmada() ? "AUTORIZADA" : "");
  DefinirNoResultado(r, "ERRO_ENVIO_NFE", erro);
  DefinirNoResultado(r, "LINKIMPRESSAO", nota.NFSe().Link);
  DefinirNoResultado(r, "PROTOCOLO_RETORNO", nota.NFSe().CodigoVerificacao);
  DefinirNoResultado(r, "ALERTA_ENVIO_NFE", TextoDoResultado(AlertasDaNota(nota)));
  // Emptied first, so that it is written again at the end.
  DefinirNoResultado(r, "NOME_ARQ", "");
  DefinirNoResultado(r, "NOME_ARQ", nota.NomeArq());
}

// A failure before any note was built has nothing but its error, nor has a
// cancellation that is not done (`so_o_erro`): its note may hold what the
// answer brought, which is not what the trigger asked for.
void ChavesDaFalha(TStringList& r, const TNotasFiscais& notas, const std::string& erro,
                   const bool so_o_erro) {
  if (notas.Count() == 0 || so_o_erro)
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

// The runs that may die with one trigger in hand before it is set aside.
constexpr int kTomadasAteDeixarDeLado = 3;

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
    // A share that goes while the trigger is in hand: what the component
    // saves for it waits, kept by this run and then in the claim beside
    // its result, and the trigger is finished. The window's own
    // operations, outside the passes, fail as ever.
    TVornDFe* const componente = ctx_.notas != nullptr ? &ctx_.notas->VornNFSe() : nullptr;
    if (componente != nullptr)
      componente->GravacaoAdiada = [this](const std::string& caminho, const std::string& dados,
                                          FileMode modo, const std::string& motivo,
                                          const std::string& temporario) {
        return Adiar(ctx_, nome_, caminho, dados, modo, motivo, temporario);
      };
    const ScopeGuard sem_adiar([componente] {
      if (componente != nullptr) componente->GravacaoAdiada = nullptr;
    });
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
      bool incerto = false, nao_feito = false;
      // What the log says of a failure: a cancellation that may be done is
      // none.
      std::string como = "falha: ";
      try {
        Executar(d, r);
      } catch (const EVornDFeEnvioIncerto& e) {
        erro = MensagemDeFalha(e.what(), e.ClassName());
        incerto = true;
      } catch (const EVornDFeCancelamentoAceito& e) {
        erro = MensagemDeFalha(e.what(), e.ClassName());
        como = "cancelamento aceito, sem confirmação: ";
        nao_feito = true;
      } catch (const EVornDFeNotaJaCancelada& e) {
        erro = MensagemDeFalha(e.what(), e.ClassName());
        como = "nota já cancelada: ";
        nao_feito = true;
      } catch (const platform::firebird::EDatabaseUnavailable& e) {
        if (!marcado_) DevolverPorBancos(e.what());
        erro = MensagemDeFalha(e.what(), e.ClassName());
      } catch (const Exception& e) {
        erro = MensagemDeFalha(e.what(), e.ClassName());
      } catch (const std::exception& e) {
        erro = MensagemDeFalha(e.what(), "std::exception");
      }
      if (!erro.empty()) {
        if (ctx_.notas->Count() > 0) LogRetorno(ctx_.notas->Items(0));
        // The municipality's text is cut, never what the program says of it.
        ChavesDaFalha(r, *ctx_.notas,
                      FalhaDoEnvio(TextoDoResultado(erro), *ctx_.notas,
                                   EnvioDoDisparo(*ctx_.notas, d, nota_cancelada_), incerto),
                      nao_feito);
        Log(como + r.Values("ERRO_ENVIO_NFE"));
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
        Reter(ctx_, nome_, p.salvos);
        Concluir(p.resultado, true);
        return;
    }
  }

  // A claim taken over from a gone run of another user, whose result a
  // start wrote while the program could not take it: that was its answer.
  // A claim taken over from a run that is gone, now in this run's folder.
  void Retomar(const std::string& de, const bool sem_registro) {
    PosseDisparo p;
    try {
      p = LerPosse(posse_);
    } catch (const EPosseIncompleta& e) {
      // Cut short by a disk that lost what it said it wrote, or maybe
      // rewritten by another user: it may have been going out, so it is
      // never sent again.
      Log(std::string(e.what()) + ": não é enviado de novo");
      Concluir(ResultadoDePosseEmDuvida(PathJoin(de, nome_), e), false);
      return;
    } catch (const std::exception& e) {
      NaoLida(e);
      return;
    }
    switch (p.fase) {
      case PosseDisparo::Fase::kTomado: {
        if (sem_registro) {
          // A start may have answered it, and the office dropped it again.
          Log("pode já ter sido respondido: o registro dos disparos em andamento já respondidos "
              "não é levado em conta, e ele não é enviado");
          Concluir(ResultadoDePosseSemRegistro(PathJoin(de, nome_)), false);
          return;
        }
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
        Reter(ctx_, nome_, p.salvos);
        Concluir(p.resultado, true);
        return;
    }
  }

 private:
  void Log(const std::string& m) const { LogDisparo(ctx_, nome_, m); }

  // What the municipality said beside its answer, and what of the answer
  // the note did not take.
  // Cut as in the result: the whole text stays in the saved answer.
  void LogRetorno(const NotaFiscal& nota) const {
    for (const std::string& a : nota.AlertasRetorno())
      Log("alerta da prefeitura: " + SemQuebras(TextoDoResultado(a)));
    for (const std::string& a : nota.AvisosRetorno()) Log(SemQuebras(TextoDoResultado(a)));
  }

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
      NaoLida(e);
      return false;
    }
  }

  // A claim that cannot be read stays where it is, said once.
  void NaoLida(const std::exception& e) const {
    AvisarUmaVez("o disparo em andamento não pôde ser lido e fica em " + posse_ + ": " + e.what());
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
      LogRetorno(nota);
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
    if (const std::string espera = SalvarAdiados(ctx_); !espera.empty()) {
      Guardar(bytes, na_posse, espera, erro_posse);
      return;
    }
    if (const std::vector<std::string> recusados = TirarRecusados(ctx_, nome_);
        !recusados.empty()) {
      bytes = ComArquivosNaoSalvos(bytes, recusados);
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
    MarcarNaPosse(ctx_, nome_, guardado);
    return guardado;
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

}  // namespace

// A claim just moved into this run's folder: nothing this run remembers of
// an earlier claim of that name holds for it.
void Tomado(const ContextoLote& ctx, const std::string& nome) {
  ctx.execucao->removendo.erase(nome);
  ctx.execucao->sem_marca.erase(nome);
}

void TratarNovo(const ContextoLote& ctx, const std::string& nome) {
  Tratamento(ctx, nome).TratarNovo();
  // An answer may have been as large as the transport takes: what its
  // copies held goes back to the system, not kept for the next trigger.
  malloc_trim(0);
}

void RetomarPropria(const ContextoLote& ctx, const std::string& nome) {
  Tratamento(ctx, nome).RetomarPropria();
}

void Retomar(const ContextoLote& ctx, const std::string& nome, const std::string& de,
             const bool sem_registro) {
  Tratamento(ctx, nome).Retomar(de, sem_registro);
}

}  // namespace vorn
