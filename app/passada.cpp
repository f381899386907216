#include "app/passada.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/lote_comum.h"
#include "app/nome_disparo.h"
#include "app/resultado_disparo.h"
#include "app/salvos_adiados.h"
#include "app/tratamento_disparo.h"
#include "platform/base/files.h"
#include "platform/base/held_walk.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/scope_guard.h"

namespace vorn {

namespace {

// The key of `avisados` under which the claim file was said to be in doubt;
// the pass that reads this run there again says so and removes it.
constexpr char kAvisoTravaEmDuvida[] = "arquivo de uso em dúvida";
// The key under which the trigger folder was said to lie through another
// user's link; the pass that finds it the folder again says so.
constexpr char kAvisoGeradasAlheia[] = "pasta de disparos por ligação alheia";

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
  if (antes != ctx.execucao->na_pasta.end()) {
    if (antes->second.identidade == visto.identidade) return antes->second;
    visto.mudancas = antes->second.mudancas + 1;
  }
  visto.desde = Agora(ctx);
  return visto;
}

// Whether a trigger may be claimed: unchanged for long enough (on this
// run's clock, never the file's times, which a share's clock writes), and
// not refused for want of permission as it is.
bool Pronto(const ContextoLote& ctx, const EstadoExecucao::Visto& visto) {
  return !visto.recusado && Agora(ctx) - visto.desde >= ctx.espera_estavel;
}

// Whether the trigger folder lies through another user's link now: nothing
// is listed or taken where it leads, said once.
bool GeradasPorLigacaoAlheia(const ContextoLote& ctx, const std::string& geradas) {
  std::string erro;
  for (const PastaDoPrograma& pasta : PastasDoPrograma(ctx.pasta_programa))
    if (pasta.caminho == geradas) erro = VerificarLigacao(pasta);
  if (erro.empty()) {
    if (ctx.avisados->erase(kAvisoGeradasAlheia) > 0 && ctx.log)
      ctx.log("A pasta de disparos " + geradas +
              " não passa mais por uma ligação de outro usuário: os disparos seguem");
    return false;
  }
  if (ctx.avisados->insert(kAvisoGeradasAlheia).second && ctx.log)
    ctx.log(erro + "; nenhum disparo é tomado dela até lá");
  return true;
}

// A folder of the run's own that the pass could not list, `por_que` the
// system's reason (no descriptor left, a share away): what it holds is not
// known, never taken for none, and the next pass looks again. Said once
// while it fails.
void NaoListada(const ContextoLote& ctx, const std::string& pasta, const std::string& por_que) {
  if (ctx.avisados->insert("listagem\n" + pasta).second && ctx.log)
    ctx.log("A pasta " + pasta + " não pôde ser listada (" + por_que +
            "): o que houver nela espera, e a próxima passada a lista de novo");
}

// A folder listed: said again should it fail again.
void Listada(const ContextoLote& ctx, const std::string& pasta) {
  ctx.avisados->erase("listagem\n" + pasta);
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
  std::vector<std::string> execucoes;
  // Not listed, the other name may lie in a gone run's folder: the pass
  // that reaches it finds the same file as this claim and leaves it.
  if (std::string por_que; !ListFolders(andamento, execucoes, por_que))
    NaoListada(ctx, andamento, por_que);
  for (const std::string& p : execucoes)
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
  std::string erro = SalvarAdiados(ctx);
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
// answers it again. `sem_registro` when the record was not taken: a start
// may have answered it, and its result says so; the record is then left
// for a start to write, which goes through every gone run's folder, since
// one of the program's own lacking the lines of the others would let their
// claims be sent.
void ResponderPosseNaoComum(const ContextoLote& ctx, const std::string& pasta,
                            const std::string& nome, Respondidas& registro,
                            const bool sem_registro) {
  const std::string caminho = PathJoin(pasta, nome);
  const std::string o_que = ONaoComum(caminho);
  // Gone, or made a regular file since listed: a later pass sees it.
  if (o_que.empty()) return;
  // This run's memory stands in for a record it could not write.
  const std::string lembrete = "respondida\n" + caminho;
  const bool respondida =
      ctx.avisados->count(lembrete) > 0 || !ChaveRegistrada(registro, caminho).empty();
  if (!respondida &&
      !GravarSemTomar(
          ctx, nome,
          sem_registro ? ResultadoDePosseSemRegistro(caminho) : ResultadoDePosseNaoComum(caminho),
          "o disparo em andamento " + caminho +
              " de uma execução encerrada não é um arquivo comum (" + o_que + ") e não é enviado"))
    return;
  if (DeleteFile(caminho)) {
    SyncFolder(pasta);
    return;
  }
  if (respondida) return;
  std::string por_que = "não é levado em conta";
  if (!sem_registro) {
    try {
      RegistrarPosseRespondida(ctx.pasta_programa, caminho, registro);
      return;
    } catch (const std::exception& e) {
      por_que = "não pôde ser gravado (" + std::string(e.what()) + ")";
    }
  }
  ctx.avisados->insert(lembrete);
  AvisarUmaVezDisparo(ctx, nome,
                      "o disparo em andamento " + caminho +
                          " fica onde está e pode ser respondido de novo por outro início: o "
                          "registro dos disparos em andamento já respondidos " +
                          por_que);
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
  LogDisparo(ctx, nome, "já respondido por um início anterior: não é tratado de novo");
}

// A gone run's folder once its claims are taken over: with the temporary
// files of a write it was killed in, and a move it was trying. True when
// it went: the caller syncs the folder that held it, once for many.
bool RemoverPastaDeExecucao(const std::string& pasta) {
  // Most are empty: one call each.
  if (RemoveEmptyFolder(pasta)) return true;
  // Not listed, it may hold a claim: it stays for a later pass.
  std::vector<std::string> nomes;
  std::string por_que;
  if (!ListFiles(pasta, "*", Links::kFollowed, nomes, por_que)) return false;
  for (const std::string& nome : nomes)
    if (MatchesMask(nome, "*.txt")) return false;
  for (const std::string& nome : nomes)
    if (IsTemporaryFileName(nome) || EhArquivoDeProva(nome)) DeleteFile(PathJoin(pasta, nome));
  return RemoveEmptyFolder(pasta);
}

// The folders of other runs into `l`, from after the one the last pass
// looked at last, as many as one pass looks at; the rest wait for the
// next passes, which is said once.
// `nomes`: the sub-folders of the work folder, as its listing gave them.
void ListarOutrasExecucoes(const ContextoLote& ctx, const std::string& andamento,
                           const std::string& minha, std::vector<std::string> nomes, Listagem& l) {
  std::erase(nomes, ExtractFileName(minha));
  // Said when moved there: no run's, and nothing the passes take.
  std::erase_if(nomes, [](const std::string& nome) { return EhPastaAfastada(nome); });
  std::string& ultima = ctx.execucao->ultima_execucao_vista;
  const size_t inicio = std::upper_bound(nomes.begin(), nomes.end(), ultima) - nomes.begin();
  const auto limite = Agora(ctx) + kTempoDasExecucoes;
  size_t vistas = 0;
  for (; vistas < nomes.size(); ++vistas) {
    if (vistas == kExecucoesPorPassada || Agora(ctx) >= limite) break;
    const std::string& p = nomes[(inicio + vistas) % nomes.size()];
    const std::string pasta = PathJoin(andamento, p);
    const ProcessState estado = EstadoDaExecucao(p);
    Listagem::Pasta outra{pasta, estado, {}};
    ultima = p;
    if (estado != ProcessState::kUnknown) {
      // Nested in the pass's look, which keeps the work folder: this
      // folder's descriptors close once it is listed, or thousands of them
      // would leave none for the trigger folder.
      const WalkStep parte(WalkStep::kPart);
      outra.posses = ListarPosses(ctx.pasta_programa, pasta);
    }
    // Not listed, its claims are unknown: it is left as it is, said once
    // for all such folders, and a later pass looks again.
    if (!outra.posses.erro.empty()) {
      if (ctx.avisados->insert("listagem de execucao").second && ctx.log) {
        // One the program may not read waits on a person: the fix, as the
        // start says it. Another failure (a share away) passes.
        std::string conserto;
        if (std::string sem_leitura; !CanReadFolder(pasta, sem_leitura)) {
          BloqueioDaPasta bloqueio;
          PastaBloqueada(pasta, bloqueio);
          conserto = "; " + bloqueio.Conserto(pasta);
        }
        ctx.log("A pasta " + pasta + " de uma execução encerrada não pôde ser listada (" +
                outra.posses.erro +
                "): os disparos em andamento que tiver esperam, e as próximas passadas a "
                "listam de novo" +
                conserto);
      }
      continue;
    }
    l.outras.push_back(std::move(outra));
  }
  // All looked at: the next pass starts from the first, as a folder's
  // claims are taken in the order of the names.
  if (vistas == nomes.size()) {
    ultima.clear();
    return;
  }
  if (ctx.avisados->insert("execucoes em excesso").second && ctx.log)
    ctx.log("A pasta " + andamento + " tem " + std::to_string(nomes.size()) +
            " pastas, mais do que uma passada examina: as de execuções encerradas são removidas "
            "aos poucos, e os disparos seguem entre elas; tantas pastas só podem ter sido "
            "criadas por um usuário que pode gravar nessa pasta");
}

// The entries of the trigger folder, `disparos` and `nao_comuns` by name as
// listed, into `l` where they may be taken now. Each one the passes know
// as it was is taken by what they know, and looked at again only right
// before it is claimed. Those new to the run are looked at first (one or
// two calls to a share each), as many as one pass looks at, in name order:
// the rest wait for the next passes, and a stop is asked between them.
// Then, with what is left of the pass's time, a bounded number of those
// refused as they were, in turns from after the one looked at last: only a
// look tells one made anew, or given the permissions it lacked. One refused
// as no regular file is looked at as new once the listing shows a regular
// file at its name. A drop of thousands thus holds neither a stop nor its
// first trigger, which is taken once seen twice as on a local disk, and
// junk left there delays no trigger dropped after it.
void OlharDisparos(const ContextoLote& ctx, const std::string& geradas,
                   const std::vector<std::string>& disparos,
                   const std::vector<std::string>& nao_comuns,
                   const std::function<bool()>& continuar, Listagem& l) {
  EstadoExecucao& e = *ctx.execucao;
  // A name that left the folder starts afresh when it comes back.
  std::map<std::string, EstadoExecucao::Visto> na_pasta;
  // Regular files first: a trigger dropped among junk is seen at once.
  std::vector<std::pair<std::string, bool>> novos;
  std::vector<std::pair<std::string, bool>> recusados;
  const auto separar = [&](const std::vector<std::string>& nomes, const bool nao_comum) {
    for (const std::string& nome : nomes) {
      const auto antes = e.na_pasta.find(nome);
      if (antes == e.na_pasta.end()) {
        novos.emplace_back(nome, nao_comum);
        continue;
      }
      // One not looked at in this pass is kept as it was.
      na_pasta.insert(*antes);
      if (!antes->second.recusado) continue;
      // Another kind of entry now: as new.
      (antes->second.nao_comum != nao_comum ? novos : recusados).emplace_back(nome, nao_comum);
    }
  };
  separar(disparos, false);
  separar(nao_comuns, true);
  std::sort(recusados.begin(), recusados.end());
  const auto limite = std::chrono::steady_clock::now() + kTempoDosDisparos;
  const auto olhar = [&](const std::string& nome, const bool nao_comum) {
    // Gone since listed: no news.
    if (auto visto = Rever(ctx, PathJoin(geradas, nome))) {
      visto->nao_comum = nao_comum;
      na_pasta[nome] = *visto;
    } else {
      na_pasta.erase(nome);
    }
  };
  bool parou = false;
  size_t olhados = 0;
  for (; olhados < novos.size(); ++olhados) {
    // One at least: every pass gets on.
    if (olhados > 0 &&
        (olhados == kDisparosPorPassada || std::chrono::steady_clock::now() >= limite))
      break;
    if (continuar && !continuar()) {
      parou = true;
      break;
    }
    olhar(novos[olhados].first, novos[olhados].second);
  }
  l.por_olhar = olhados < novos.size();
  // The refused ones, in turns, with the time the new ones left.
  const size_t inicio = std::upper_bound(recusados.begin(), recusados.end(),
                                         std::make_pair(e.ultimo_disparo_visto, true)) -
                        recusados.begin();
  size_t revistos = 0;
  for (; !parou && revistos < recusados.size(); ++revistos) {
    if (revistos == kRecusadosPorPassada || std::chrono::steady_clock::now() >= limite) break;
    if (continuar && !continuar()) break;
    const auto& [nome, nao_comum] = recusados[(inicio + revistos) % recusados.size()];
    e.ultimo_disparo_visto = nome;
    olhar(nome, nao_comum);
  }
  if (revistos == recusados.size()) e.ultimo_disparo_visto.clear();
  l.por_olhar = l.por_olhar || revistos < recusados.size();
  // Those found changed before are looked at now, a bounded number, fewest
  // changes first, and offered for a claim only when found unchanged: files
  // given a new time again and again ask nothing more of the pass (nor of
  // its databases).
  std::vector<std::pair<int, std::string>> inquietos;
  for (const std::string& nome : disparos) {
    const auto visto = na_pasta.find(nome);
    if (visto == na_pasta.end() || !Pronto(ctx, visto->second)) continue;
    if (visto->second.mudancas == 0)
      l.disparos.push_back(nome);
    else
      inquietos.emplace_back(visto->second.mudancas, nome);
  }
  std::stable_sort(inquietos.begin(), inquietos.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; !parou && i < inquietos.size() && i < kInquietosPorPassada; ++i) {
    if (continuar && !continuar()) break;
    const std::string& nome = inquietos[i].second;
    olhar(nome, false);
    if (const auto visto = na_pasta.find(nome);
        visto != na_pasta.end() && Pronto(ctx, visto->second))
      l.disparos.push_back(nome);
  }
  for (const std::string& nome : nao_comuns)
    if (const auto visto = na_pasta.find(nome);
        visto != na_pasta.end() && Pronto(ctx, visto->second))
      l.nao_comuns.push_back(nome);
  e.na_pasta = std::move(na_pasta);
}

}  // namespace

Listagem Listar(const ContextoLote& ctx, const std::string& andamento, const std::string& minha,
                const std::function<bool()>& continuar) {
  Listagem l;
  // A folder of the run's own that cannot be listed leaves the pass with
  // nothing to take: what it holds is unknown, not absent.
  std::string por_que;
  if (!ListFiles(minha, "*.txt", Links::kFollowed, l.proprias, por_que)) {
    NaoListada(ctx, minha, por_que);
    l.incompleta = true;
    return l;
  }
  Listada(ctx, minha);
  // An outcome kept in memory is written even when its claim is gone.
  for (const auto& [nome, resultado] : ctx.execucao->resultados)
    if (std::find(l.proprias.begin(), l.proprias.end(), nome) == l.proprias.end())
      l.proprias.push_back(nome);
  // A claim is never taken through a link: what it leads to may be another
  // user's file.
  // Its claims and its runs' folders from one listing.
  std::vector<std::string> execucoes;
  l.outras.push_back(
      {andamento, ProcessState::kGone, ListarPosses(ctx.pasta_programa, andamento, execucoes)});
  if (const std::string& erro = l.outras.back().posses.erro; !erro.empty()) {
    NaoListada(ctx, andamento, erro);
    l.incompleta = true;
    return l;
  }
  ListarOutrasExecucoes(ctx, andamento, minha, std::move(execucoes), l);
  if (l.incompleta) return l;
  Listada(ctx, andamento);
  const std::string geradas = PastaGeradas(ctx.pasta_programa);
  if (GeradasPorLigacaoAlheia(ctx, geradas)) {
    ctx.execucao->na_pasta.clear();
    return l;
  }
  std::vector<std::string> disparos, nao_comuns;
  // One listing for both (on a share, each costs its calls).
  if (!ListFilesAndNonRegular(geradas, "*.txt", Links::kFollowed, disparos, nao_comuns, por_que)) {
    // What the passes saw there stays seen: a trigger keeps its time.
    NaoListada(ctx, geradas, por_que);
    l.incompleta = true;
    return l;
  }
  Listada(ctx, geradas);
  OlharDisparos(ctx, geradas, disparos, nao_comuns, continuar, l);
  return l;
}

bool TemOQueTomar(const ContextoLote& ctx, const Listagem& l, const std::string& andamento,
                  const std::string& minha) {
  if (!l.proprias.empty()) return true;
  if (!CanChangeFolder(DirectoryExists(minha) ? minha : andamento)) return false;
  for (const Listagem::Pasta& p : l.outras)
    if (p.estado == ProcessState::kGone && !p.posses.comuns.empty() && CanChangeFolder(p.caminho))
      return true;
  return !l.disparos.empty() && CanChangeFolder(PastaGeradas(ctx.pasta_programa));
}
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
                  "espera" +
                  (trava.conserto.empty() ? "" : ". " + trava.conserto));
        return false;
      case SituacaoTrava::Estado::kEstaExecucao:
        if (ctx.avisados->erase(kAvisoTravaEmDuvida) > 0 && ctx.log)
          ctx.log("O arquivo de uso da pasta " + trava.arquivo +
                  " pode ser lido de novo e ainda indica esta execução: os disparos seguem");
        break;
    }
  }
  // Only decides: the saves are made by a step of the pass of their own.
  if (e.encerrar.empty() && SalvosEsperam(ctx)) return false;
  if (e.encerrar.empty() && e.verificar_salvos) {
    if (!e.verificar_salvos(continuar).empty()) return false;
    // A check cut short by a stop found nothing either way.
    if (continuar && !continuar()) return false;
  }
  return e.encerrar.empty();
}
void GravarGuardados(const ContextoLote& ctx) {
  std::vector<std::string> nomes;
  for (const auto& [nome, resultado] : ctx.execucao->resultados) nomes.push_back(nome);
  for (const std::string& nome : nomes) RetomarPropria(ctx, nome);
}
bool Passada::TomarPropriasDeNovo(const std::vector<std::string>& proprias) {
  for (const std::string& nome : proprias) {
    if (Parou()) return false;
    if (!Tratou([&] { RetomarPropria(ctx_, nome); })) return false;
    Contar(nome);
  }
  return true;
}

bool Passada::RetomarDeExecucoesEncerradas(const std::vector<Listagem::Pasta>& outras) {
  // A power loss may bring back an empty folder, which a later pass
  // removes again: one sync for all of this pass's.
  const ScopeGuard sincronizar([this] {
    if (removidas_ > 0) SyncFolder(andamento_);
    removidas_ = 0;
  });
  for (const Listagem::Pasta& outra : outras) {
    const std::string& pasta = outra.caminho;
    // They may be many: a stop is asked between them.
    if (pasta != andamento_ && Parou()) return false;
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

bool Passada::ResponderNaoDisparos(const std::vector<std::string>& nao_comuns) {
  for (const std::string& nome : nao_comuns) {
    // Each answer is a file made durable: thousands of them take long.
    if (Parou()) return false;
    if (!PodeTomar(ctx_, continuar_)) break;
    RecusarNaoComum(ctx_, nome);
  }
  return true;
}

void Passada::TomarNovos(const std::vector<std::string>& listados) {
  // Those never found changed first, in name order; then those found
  // changed fewest times, so that each gets its turn, a bounded number of
  // them per pass.
  const auto mudancas = [this](const std::string& nome) {
    const auto visto = ctx_.execucao->na_pasta.find(nome);
    return visto == ctx_.execucao->na_pasta.end() ? 0 : visto->second.mudancas;
  };
  std::vector<std::pair<int, std::string>> ordem;
  for (const std::string& nome : listados) ordem.emplace_back(mudancas(nome), nome);
  std::stable_sort(ordem.begin(), ordem.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t inquietos = 0;
  for (const auto& [vezes, nome] : ordem) {
    const std::string caminho = PathJoin(geradas_, nome);
    if (vistos_.count(nome)) continue;
    if (Parou()) break;
    if (vezes > 0 && ++inquietos > kInquietosPorPassada) break;
    // Changed since the listing: it waits again, the claim's checks spared.
    if (const auto visto = Rever(ctx_, caminho); !visto || !Pronto(ctx_, *visto)) {
      if (visto)
        ctx_.execucao->na_pasta[nome] = *visto;
      else
        ctx_.execucao->na_pasta.erase(nome);
      continue;
    }
    // From the claim to the result, each folder walked once.
    const HeldWalk disparo;
    {
      // The claim's checks, move and syncs on folders walked once: the run's
      // folder synced through the one the move used, right after it.
      const WalkStep passo;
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
    }
    ctx_.execucao->na_pasta.erase(nome);
    Tomado(ctx_, nome);
    if (!Tratou([&] { TratarNovo(ctx_, nome); })) return;
    ++tratados_;
  }
}

void Passada::Contar(const std::string& nome) {
  vistos_.insert(nome);
  ++tratados_;
}

bool TirarAlheioDaMinha(const ContextoLote& ctx) {
  bool tirado = true;
  const std::string alheio = TirarAlheioDaPastaDaExecucao(ctx.pasta_programa, tirado);
  // Each one taken away is said; one that stays, once while it stays.
  if (tirado) ctx.avisados->erase("execucao alheia");
  if (!alheio.empty() && (tirado || ctx.avisados->insert("execucao alheia").second) && ctx.log)
    ctx.log(alheio);
  return tirado;
}

bool Passada::CriarPastaMinha() const {
  // Its name is known from the pid and boot: another user's there holds
  // nothing of the run's.
  if (!TirarAlheioDaMinha(ctx_)) return false;
  if (DirectoryExists(minha_)) return true;
  // Made durable, the work folder synced, before a claim is moved into it.
  std::string por_que;
  if (ForceDirectories(minha_, por_que)) return true;
  if (ctx_.avisados->insert("execucao").second && ctx_.log)
    ctx_.log("Não foi possível criar a pasta " + minha_ + " (" + por_que +
             "): os disparos esperam");
  return false;
}

Respondidas* Passada::LerRegistro() {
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
    // Once a run: it stays so until the program writes its own.
    if (registro_ && !registro_->Desconsiderado().empty() &&
        ctx_.avisados->insert("registro desconsiderado").second && ctx_.log)
      ctx_.log(MensagemDeRegistroDesconsiderado(ctx_.pasta_programa, registro_->Desconsiderado()));
  }
  return registro_ ? &*registro_ : nullptr;
}

bool Passada::RetomarDaPasta(const Listagem::Pasta& outra) {
  const std::string& pasta = outra.caminho;
  if ((!outra.posses.comuns.empty() || !outra.posses.nao_comuns.empty()) && !LerRegistro())
    return true;
  // Replaced by another user while the run goes on: no claim of a run is
  // sent on its account (the work folder's own are no run's, and no start
  // answers them).
  const bool sem_registro =
      registro_ && !registro_->Desconsiderado().empty() && pasta != andamento_;
  for (const std::string& nome : outra.posses.comuns) {
    if (vistos_.count(nome)) continue;
    if (Parou()) return false;
    if (!PodeTomar(ctx_, continuar_)) return false;
    if (!RetomarPosse(pasta, nome, sem_registro)) return false;
  }
  for (const std::string& nome : outra.posses.nao_comuns) {
    if (vistos_.count(nome)) continue;
    // Each answer is a file made durable, as in the trigger folder.
    if (Parou()) return false;
    if (!PodeTomar(ctx_, continuar_)) return false;
    ResponderPosseNaoComum(ctx_, pasta, nome, *registro_, sem_registro);
    vistos_.insert(nome);
  }
  if (pasta != andamento_ && RemoverPastaDeExecucao(pasta)) ++removidas_;
  return true;
}

bool Passada::RetomarPosse(const std::string& pasta, const std::string& nome,
                           const bool sem_registro) {
  if (!ChaveRegistrada(*registro_, PathJoin(pasta, nome)).empty()) {
    RemoverRespondida(ctx_, pasta, nome);
    Contar(nome);
    return true;
  }
  {
    // As for a trigger: the run's folder synced through the one the move
    // used.
    const WalkStep passo;
    if (!CriarPastaMinha()) return false;
    const std::string erro = MoveFileIntoOwnFolder(PathJoin(pasta, nome), PathJoin(minha_, nome));
    if (!erro.empty()) {
      // Gone meanwhile (taken by another instance) is no news. Said once,
      // each pass trying again: what keeps it there is looked at then.
      const std::string m =
          "o disparo em andamento de uma execução encerrada não pôde ser "
          "retomado e fica em " +
          PathJoin(pasta, nome) + " (" + erro + ")";
      if (FileExists(PathJoin(pasta, nome)) && ctx_.avisados->insert(m + '\n' + nome).second) {
        BloqueioDaPasta bloqueio;
        // Kept out of the folder: what to do with it, as the start says.
        LogDisparo(ctx_, nome,
                   !PastaBloqueada(pasta, bloqueio)
                       ? m
                       : m + "; a pasta " + pasta + " não pode ser alterada pelo programa (" +
                             bloqueio.Motivo() + "): " + bloqueio.Conserto(pasta));
      }
      return true;
    }
    // Its new name durable first, as for a trigger.
    SyncFolder(minha_);
    SyncFolder(pasta);
  }
  Tomado(ctx_, nome);
  TerminarMovimento(ctx_, PathJoin(minha_, nome));
  if (!Tratou([&] { Retomar(ctx_, nome, pasta, sem_registro); })) return false;
  Contar(nome);
  return true;
}

void Passada::NaoTomado(const std::string& nome, const std::string& caminho,
                        const std::string& erro, const MoveFailure falha) const {
  // Gone since the listing (taken away by the office) is no news.
  if (!FileExists(caminho)) return;
  // Never sent unclaimed: it could not be told from a second drop later.
  // Refused for this file alone (an attribute, an access list), it
  // would never be answered: its result says why.
  if (falha == MoveFailure::kNotPermitted && CanChangeFolder(geradas_) && CanChangeFolder(minha_)) {
    RecusarSemPermissao(ctx_, nome, erro);
    return;
  }
  AvisarUmaVezDisparo(ctx_, nome,
                      "não pôde ser tomado para o envio e fica na pasta (" + erro + ")");
}

}  // namespace vorn
