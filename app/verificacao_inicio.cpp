#include "app/verificacao_inicio.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "app/enumerar.h"
#include "app/nome_disparo.h"
#include "app/passada.h"
#include "app/pastas_programa.h"
#include "app/posse_disparo.h"
#include "app/posses_respondidas.h"
#include "app/resultado_disparo.h"
#include "app/salvo_guardado.h"
#include "platform/base/files.h"
#include "platform/base/process_identity.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// The result a claim left in `pasta`, the folder of a gone run that this
// process may not change for `bloqueio`, calls for; the saves it kept for
// that result in `p`. Raises EFileError when it cannot be read; one that
// is no regular file is not read. `sem_registro` when the record was not
// taken: a start may have answered the claim, and the office dropped the
// trigger again since, so one that nothing went out of, or that is no
// regular file, is a doubt (the folder may then be one it can change).
std::string ResultadoDePosseAlheia(const std::string& pasta, const std::string& nome,
                                   const BloqueioDaPasta& bloqueio, const bool sem_registro,
                                   PosseDisparo& p) {
  if (sem_registro && !ONaoComum(PathJoin(pasta, nome)).empty())
    return ResultadoDePosseSemRegistro(PathJoin(pasta, nome));
  if (std::string r = ResultadoDePosseNaoComum(PathJoin(pasta, nome)); !r.empty()) return r;
  try {
    p = LerPosse(PathJoin(pasta, nome));
  } catch (const EPosseIncompleta& e) {
    // It may have been going out: never sent again.
    return ResultadoDePosseEmDuvida(PathJoin(pasta, nome), e);
  } catch (const EFileError&) {
    // Nothing of it is needed to tell that it is a doubt.
    if (sem_registro) return ResultadoDePosseSemRegistro(PathJoin(pasta, nome));
    throw;
  }
  switch (p.fase) {
    case PosseDisparo::Fase::kEnviando:
      return ResultadoDeEnvioInterrompido(p);
    case PosseDisparo::Fase::kResultado:
      return p.resultado;
    case PosseDisparo::Fase::kTomado:
      break;
  }
  if (sem_registro) return ResultadoDePosseSemRegistro(PathJoin(pasta, nome));
  // A run that takes the folder over later only removes it (PosseRespondida):
  // the trigger dropped again is the one sent.
  if (bloqueio.atributo == LockingAttribute::kNone)
    return ResultadoDeErro(
        "Uma execução interrompida do programa por outro usuário deixou o disparo em " + pasta +
        ", que o programa não pode alterar, sem nada enviado à prefeitura: solte o disparo de "
        "novo, e ele é enviado depois que " +
        bloqueio.Depois());
  return ResultadoDeErro("Uma execução interrompida do programa deixou o disparo em " + pasta +
                         ", que o programa não pode alterar por ela ter " + bloqueio.Atributo() +
                         ", sem nada enviado à prefeitura: solte o disparo de novo, e ele é "
                         "enviado depois que o root tirar dela esse atributo (" +
                         bloqueio.Chattr(pasta) + ")");
}

// Whether the result file of `nome` holds `bytes` already. Whatever stands
// at its name (a FIFO, a sparse file of gigabytes) is read no further than
// `bytes`, and only a regular file is opened.
bool ResultadoJaGravado(const std::string& pasta_programa, const std::string& nome,
                        const std::string& bytes) {
  const std::string caminho = CaminhoDoResultado(PastaProcessadas(pasta_programa), nome);
  FileIdentity i;
  if (!FileIdentityOf(caminho, i) || i.size != static_cast<long long>(bytes.size())) return false;
  try {
    return ReadRegularFileStart(caminho, bytes.size() + 1, Links::kNotFollowed) == bytes;
  } catch (const EFileError&) {
    return false;  // one that cannot be read is written
  }
}

// `um` for a single item, else `varios`, each with the items in place of
// "%".
std::string UmOuVarios(const std::vector<std::string>& itens, const std::string& um,
                       const std::string& varios) {
  const std::string& modelo = itens.size() == 1 ? um : varios;
  const size_t p = modelo.find('%');
  return modelo.substr(0, p) + Enumerar(itens) + modelo.substr(p + 1);
}

// Whether a gone run's folder may have been made by the program: root's or
// its user's (the owners WrittenByProgramOnly takes; a folder's write bits
// follow the umask). Another user's may be no run of the program at all,
// and must not refuse every start (what it holds is said all the same).
bool DeExecucaoDoPrograma(const std::string& pasta) {
  FileOwner dono;
  if (!FileOwnerOf(pasta, dono)) return true;
  dono.mode &= ~static_cast<unsigned>(S_IWGRP | S_IWOTH);
  return WrittenByProgramOnly(dono);
}

// The record as the start finds it in `antes`; else the message that ends
// the program. One that is not taken is said.
std::string LerRegistro(const std::string& pasta_programa, Respondidas& antes,
                        const Aviso& avisar) {
  const std::string andamento = PastaAndamento(pasta_programa);
  try {
    antes = LerRespondidas(pasta_programa);
  } catch (const ERespondidasGrandes& e) {
    // Its lines matter only while their claims lie where the program may not
    // remove them: those go first, or they would be answered, and sent,
    // again.
    const long long mb = (e.Tamanho() + (1 << 20) - 1) >> 20;
    return "O registro dos disparos em andamento já respondidos " +
           ArquivoDeRespondidas(pasta_programa) + " pode ser lido, mas tem " + std::to_string(mb) +
           " MB, mais do que os " + std::to_string(kMaximoRespondidas >> 20) +
           " MB que o programa lê: ele diz quais disparos deixados por execuções encerradas de "
           "outro usuário já foram respondidos, para que nenhum seja respondido nem enviado de "
           "novo, e só guarda os que ainda estão nas pastas dessas execuções; remova com o "
           "usuário dono delas as pastas de execuções encerradas em " +
           andamento +
           " que o programa não pode alterar, cujos disparos ele diz já respondidos, e só depois "
           "remova o arquivo";
  } catch (const std::exception& e) {
    // Answered claims would be answered, and sent, again: no advice to
    // remove it.
    const std::string arquivo = ArquivoDeRespondidas(pasta_programa);
    std::string por_que;
    if (CanOpenFile(arquivo, false, por_que)) por_que = e.what();
    return "O registro dos disparos em andamento já respondidos " + arquivo +
           " não pode ser lido (" + por_que +
           "): ele diz quais disparos deixados por execuções encerradas de outro usuário já "
           "foram respondidos, para que nenhum seja respondido nem enviado de novo; dê o arquivo "
           "ao usuário do programa ou restaure-o";
  }
  if (!antes.Desconsiderado().empty() && avisar)
    avisar(MensagemDeRegistroDesconsiderado(pasta_programa, antes.Desconsiderado()));
  return {};
}

// The folders of gone runs a start looks at: no more than a pass does, by
// count and time from `desde`, so that a user who made them by the hundred
// thousand holds no start. False once the bound is reached after `vistas`
// folders: the rest are left to the passes.
bool DentroDoLimite(size_t vistas, std::chrono::steady_clock::time_point desde) {
  return vistas < kExecucoesPorPassada &&
         std::chrono::steady_clock::now() - desde < kTempoDasExecucoes;
}

// The record as it will be, of the lines of `antes` whose claims are still
// in a gone run's folder (a run that took one over may have died before
// removing it, or could not remove an entry that is no file): `mantidas`,
// or `antes` itself, all kept, while a folder that may hold one cannot be
// listed, more folders lie there than a start looks at, or a stop came
// first. An earlier version's line is kept as this one's.
Respondidas* RegistroMantido(const std::string& pasta_programa, Respondidas& antes,
                             Respondidas& mantidas, const std::function<bool()>& continuar) {
  // Nothing to keep: the folders, which may be many, are not looked at.
  if (antes.Quantas() == 0) return &antes;
  const std::string andamento = PastaAndamento(pasta_programa);
  std::vector<std::string> execucoes;
  if (std::string por_que; !ListFolders(andamento, execucoes, por_que)) return &antes;
  std::vector<std::string> encerradas = {andamento};
  for (const std::string& execucao : execucoes)
    if (EstadoDaExecucao(execucao) == ProcessState::kGone)
      encerradas.push_back(PathJoin(andamento, execucao));
  const auto desde = std::chrono::steady_clock::now();
  for (size_t vistas = 0; vistas < encerradas.size(); ++vistas) {
    const std::string& pasta = encerradas[vistas];
    if (vistas > 0 && continuar && !continuar()) return &antes;
    if (!DentroDoLimite(vistas, desde)) return &antes;
    // Nested in the start's step: this folder's descriptors close once it
    // is listed.
    const WalkStep parte(WalkStep::kPart);
    if (std::string por_que; !CanReadFolder(pasta, por_que)) return &antes;
    const PossesNaPasta posses = ListarPosses(pasta_programa, pasta);
    if (!posses.erro.empty()) return &antes;
    for (const std::string& nome : posses.Todas())
      if (std::string chave = ChaveRegistrada(antes, PathJoin(pasta, nome)); !chave.empty())
        mantidas.Adicionar(chave);
  }
  return &mantidas;
}

// What a start did with the claims of one gone run's folder it may not
// change, by the claims' visible names.
struct PastaRespondida {
  std::vector<std::string> gravados, antigos, ilegiveis, sem_gravar, esperam;
  // Why the folder could not be listed: its claims are unknown.
  std::string nao_listada;
  bool parado = false;  // a stop came before all were answered
  bool novas = false;   // the record got lines
  bool Vazia() const {
    return gravados.empty() && antigos.empty() && ilegiveis.empty() && sem_gravar.empty();
  }
};

// Answers each claim in `pasta` that `respondidas` does not hold, and adds
// it there (see ResultadoDePosseAlheia for `sem_registro`).
PastaRespondida ResponderPasta(const std::string& pasta_programa, const std::string& pasta,
                               const BloqueioDaPasta& bloqueio, const bool sem_registro,
                               Respondidas& respondidas, const std::function<bool()>& continuar,
                               const std::vector<std::string>& pastas_dos_salvos) {
  const std::string geradas = PastaGeradas(pasta_programa);
  PastaRespondida r;
  const PossesNaPasta posses = ListarPosses(pasta_programa, pasta);
  r.nao_listada = posses.erro;
  for (const std::string& nome : posses.Todas()) {
    // Each answer is a file made durable: thousands of them take long.
    if (continuar && !continuar()) {
      r.parado = true;
      break;
    }
    const std::string caminho = PathJoin(pasta, nome);
    const std::string chave = ChaveDaPosse(caminho);
    if (chave.empty()) continue;  // gone since listed
    // An earlier version's line stays so while a folder cannot be listed.
    bool respondida = !ChaveRegistrada(respondidas, caminho).empty();
    if (respondida) {
      r.antigos.push_back(NomeVisivel(nome));
    } else {
      std::string resultado;
      PosseDisparo p;
      try {
        resultado = ResultadoDePosseAlheia(pasta, nome, bloqueio, sem_registro, p);
      } catch (const std::exception& e) {
        r.ilegiveis.push_back(NomeVisivel(nome) + " (" + e.what() + ")");
        continue;
      }
      try {
        // The XML the result may name, first.
        if (!p.salvos.empty())
          resultado =
              ComSalvosFeitos(p, {pastas_dos_salvos, PastaAutorizadas(pasta_programa)}, nome);
        if (ResultadoJaGravado(pasta_programa, nome, resultado)) {
          r.antigos.push_back(NomeVisivel(nome));
        } else {
          GravarResultado(pasta_programa, nome, resultado);
          r.gravados.push_back(NomeVisivel(nome));
        }
        r.novas = respondidas.Adicionar(chave) || r.novas;
        respondida = true;
      } catch (const std::exception& e) {
        r.sem_gravar.push_back(NomeVisivel(nome) + " (" + e.what() + ")");
      }
    }
    if (respondida && FileExists(PathJoin(geradas, nome))) r.esperam.push_back(NomeVisivel(nome));
  }
  return r;
}

// What a start did with the claims of such a folder, as its messages say
// it: each part ends in "; ".
std::string Respostas(const std::string& pasta_programa, const PastaRespondida& r) {
  const std::string processadas = PastaProcessadas(pasta_programa);
  std::string m;
  if (!r.gravados.empty())
    m += UmOuVarios(r.gravados, "o resultado de % foi gravado em ",
                    "os resultados de % foram gravados em ") +
         processadas + "; ";
  if (!r.antigos.empty())
    m += UmOuVarios(r.antigos, "o resultado de % já tinha sido gravado em ",
                    "os resultados de % já tinham sido gravados em ") +
         processadas + " por um início anterior; ";
  if (!r.ilegiveis.empty()) m += "não puderam ser lidos: " + Enumerar(r.ilegiveis) + "; ";
  if (!r.sem_gravar.empty())
    m += "os resultados não puderam ser gravados: " + Enumerar(r.sem_gravar) + "; ";
  return m;
}

// What a start says of such a folder, after `inicio`.
std::string MensagemDaPasta(const std::string& pasta_programa, const std::string& pasta,
                            const BloqueioDaPasta& bloqueio, const PastaRespondida& r,
                            const std::string& inicio) {
  std::string m = inicio + "não pode ser alterada pelo programa (" + bloqueio.Motivo() +
                  "), e os disparos em andamento nela não puderam ser retomados: " +
                  Respostas(pasta_programa, r);
  if (!r.esperam.empty())
    m += UmOuVarios(r.esperam, "o disparo %, solto de novo, espera em ",
                    "os disparos %, soltos de novo, esperam em ") +
         PastaGeradas(pasta_programa) +
         (r.esperam.size() == 1 ? " e é enviado" : " e são enviados") +
         " no primeiro início depois que " + bloqueio.Depois() + "; ";
  return m + bloqueio.Conserto(pasta);
}

// What a start says of a gone run's folder it may change, whose claims it
// answered for a record not taken, after `inicio`.
std::string MensagemSemRegistro(const std::string& pasta_programa, const PastaRespondida& r,
                                const std::string& inicio) {
  const std::string m =
      inicio +
      "tem disparos em andamento que não são retomados nem enviados, porque o "
      "registro dos disparos em andamento já respondidos não é levado em conta: " +
      Respostas(pasta_programa, r);
  return m.substr(0, m.size() - 2);
}

// The record written when it changed, or when what stood at its name was
// not taken. A failure is said only when it loses answers of this start.
void GravarRegistro(const std::string& pasta_programa, const Respondidas& antes,
                    const Respondidas& respondidas, bool novas,
                    std::vector<std::string>& mensagens) {
  // All kept, it changes by this start's answers alone.
  if (antes.Desconsiderado().empty() && !(&respondidas == &antes ? novas : respondidas != antes))
    return;
  try {
    GravarRespondidas(pasta_programa, respondidas);
  } catch (const std::exception& e) {
    // Dropping what no longer has a claim, or writing an earlier
    // version's line anew, may wait; a new answer not recorded would be
    // written again, and its claim handled by a run that takes the folder
    // over.
    if (novas)
      mensagens.push_back("O registro dos disparos em andamento já respondidos " +
                          ArquivoDeRespondidas(pasta_programa) + " não pôde ser gravado (" +
                          e.what() + ")");
  }
}
}  // namespace

std::string VerificarInicio(const std::string& pasta_programa, const PastasDosSalvos& salvos,
                            const std::function<bool()>& continuar, const Aviso& avisar) {
  const auto parado = [&] { return continuar && !continuar(); };
  // Each check on folders walked once: nested in the program's start,
  // whose step they join; steps of their own where called alone.
  std::string erro;
  if (!parado()) {
    const WalkStep passo;
    erro = VerificarPastaDeTrabalho(pasta_programa);
  }
  if (erro.empty() && !parado()) {
    const WalkStep passo;
    erro = VerificarSalvos(salvos, continuar);
  }
  if (erro.empty() && !parado())
    erro = VerificarExecucoesEncerradas(
        pasta_programa, continuar,
        salvos.raiz.empty() ? std::vector<std::string>{} : std::vector<std::string>{salvos.raiz},
        avisar);
  return erro;
}

std::string VerificarExecucoesEncerradas(const std::string& pasta_programa,
                                         const std::function<bool()>& continuar,
                                         const std::vector<std::string>& pastas_dos_salvos,
                                         const Aviso& avisar) {
  const std::string andamento = PastaAndamento(pasta_programa);
  Respondidas antes;
  if (std::string erro = LerRegistro(pasta_programa, antes, avisar); !erro.empty()) return erro;
  // Another user could have written the record found: a claim a start
  // answered before may lie in a folder the program can change now, its
  // trigger dropped again since. No claim of a gone run is sent on its
  // account: each is answered here, as a doubt when nothing went out.
  const bool sem_registro = !antes.Desconsiderado().empty();
  // Whether each such claim got its answer: the program's own record,
  // written in its place, must leave none out, or a later run would send it.
  bool todas = true;
  Respondidas mantidas;
  Respondidas* const respondidas = RegistroMantido(pasta_programa, antes, mantidas, continuar);
  std::vector<std::string> mensagens;
  // Answers of this start: the record must not lose them.
  bool novas = false;
  std::vector<std::string> execucoes, arquivos;
  if (std::string por_que; !ListFolders(andamento, execucoes, arquivos, por_que)) {
    // The passes list it again, and take over what they find there.
    todas = false;
    if (avisar)
      avisar("A pasta " + andamento + " não pôde ser listada (" + por_que +
             "): as pastas de execuções encerradas nela ficam para as passadas, que a listam "
             "de novo");
  }
  // What cut starts left there, found by this same listing.
  RemoverRestosEm(andamento, arquivos);
  const auto desde = std::chrono::steady_clock::now();
  for (size_t vistas = 0; vistas < execucoes.size(); ++vistas) {
    const std::string& execucao = execucoes[vistas];
    // A user who may write there can make folders by the thousand: a stop
    // is asked between them, and past a pass's bound the rest are the
    // passes', which take over a gone run's claims as they reach it.
    if ((vistas > 0 && continuar && !continuar()) || !DentroDoLimite(vistas, desde)) {
      todas = false;
      break;
    }
    const std::string pasta = PathJoin(andamento, execucao);
    if (EstadoDaExecucao(execucao) != ProcessState::kGone) continue;
    // Nested in the start's step, which keeps the work folder: this
    // folder's descriptors close once it is looked at.
    const WalkStep parte(WalkStep::kPart);
    BloqueioDaPasta bloqueio;
    const bool alteravel = !PastaBloqueada(pasta, bloqueio);
    if (alteravel && !sem_registro) continue;
    // Another user's is said, and the start goes on; so is one the program
    // may change.
    const bool do_programa = DeExecucaoDoPrograma(pasta);
    const auto dizer = [&](const std::string& m) {
      if (do_programa && !alteravel)
        mensagens.push_back(m);
      else if (avisar)
        avisar(m);
    };
    const std::string inicio = "A pasta " + pasta +
                               (do_programa ? " de uma execução encerrada "
                                            : " é de outro usuário (" + FileOwnerName(pasta) +
                                                  "), e o início segue; ela ");
    // Claims it may hold are as lost as those it shows.
    std::string sem_leitura;
    PastaRespondida r;
    if (CanReadFolder(pasta, sem_leitura)) {
      r = ResponderPasta(pasta_programa, pasta, bloqueio, sem_registro, *respondidas, continuar,
                         pastas_dos_salvos);
      sem_leitura = r.nao_listada;
    }
    if (!sem_leitura.empty()) {
      todas = false;
      dizer(alteravel ? inicio + "não pode ser lida pelo programa (" + sem_leitura +
                            "), e os disparos em andamento que tiver não puderam ser respondidos"
                      : inicio + "não pode ser lida nem alterada pelo programa (" + sem_leitura +
                            "), e os disparos em andamento que tiver não puderam ser retomados; " +
                            bloqueio.Conserto(pasta));
      continue;
    }
    novas = novas || r.novas;
    todas = todas && !r.parado && r.ilegiveis.empty() && r.sem_gravar.empty();
    // What this folder told is said by a start that goes through it.
    if (r.parado) break;
    if (!r.Vazia())
      dizer(alteravel ? MensagemSemRegistro(pasta_programa, r, inicio)
                      : MensagemDaPasta(pasta_programa, pasta, bloqueio, r, inicio));
  }
  // Else the record not taken stays, and the next start answers them all
  // again, each the same.
  if (!sem_registro || todas) GravarRegistro(pasta_programa, antes, *respondidas, novas, mensagens);
  std::string r;
  for (const std::string& m : mensagens) r += (r.empty() ? "" : ". ") + m;
  return r;
}

}  // namespace vorn
