#include "app/pastas_programa.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "nfse/services/vorn_nfse_configuracoes.h"
#include "platform/base/files.h"
#include "platform/base/process_identity.h"
#include "platform/base/trust.h"
#include "platform/crypto/secret_box.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;

// A run's folder in the work folder: this prefix and the run's process.
constexpr std::string_view kPrefixoExecucao = "execucao-";
// The file a run moves as a claim would go, to see that the move works: this
// prefix and the run's process. Never a ".txt", never taken for a trigger.
constexpr std::string_view kPrefixoProva = ".vorn-nfse-prova-";
// Another user's folder moved away from a run's folder's name: this prefix,
// the run's process and a random part.
constexpr std::string_view kPrefixoAfastada = ".vorn-nfse-afastada-";

// What stands at `caminho` where a folder should be, and what to do about
// it: empty for a folder (a link to one included) or nothing.
struct NoLugar {
  std::string o_que, conserto;
};
NoLugar OQueHaNoLugar(const std::string& caminho) {
  const EntryKind tipo = EntryKindOf(caminho);
  if (tipo == EntryKind::kNone || DirectoryExists(caminho)) return {};
  if (tipo == EntryKind::kLink) {
    std::error_code erro;
    // Only what the link says, for the message: nothing is followed or opened.
    const fs::path destino = fs::read_symlink(caminho, erro);
    return {
        "é uma ligação para " + (erro ? std::string("um destino ilegível") : destino.string()) +
            ", que não leva a uma pasta (um compartilhamento não montado, uma pasta removida)",
        "faça a ligação levar a uma pasta (monte o compartilhamento) ou troque-a por uma pasta"};
  }
  // Whose it is: an office user's file is theirs to move.
  const std::string dono = FileOwnerName(caminho);
  return {(tipo == EntryKind::kRegular ? "é um arquivo" : "é um arquivo especial") +
              (dono.empty() ? std::string() : " do usuário " + dono),
          "troque-o por uma pasta"};
}

// The nearest folder above `pasta` that exists, empty when none does; and,
// in `alvo`, the first path on the way that is something else than a
// folder, with what it is.
std::string PastaExistenteAcima(const std::string& pasta, std::string& alvo, NoLugar& no_lugar) {
  std::string acima = pasta;
  while (!acima.empty() && !DirectoryExists(acima)) {
    if (alvo.empty()) {
      no_lugar = OQueHaNoLugar(acima);
      if (!no_lugar.o_que.empty()) alvo = acima;
    }
    const std::string proxima = ExtractFileDir(acima);
    if (proxima == acima) return {};
    acima = proxima;
  }
  return acima;
}

// For a folder that is not there: empty when the program may make it.
std::string VerificarAusente(const PastaDoPrograma& pasta) {
  std::string alvo;
  NoLugar no_lugar;
  const std::string acima = PastaExistenteAcima(pasta.caminho, alvo, no_lugar);
  if (!alvo.empty())
    return pasta.papel + " " + pasta.caminho +
           (alvo == pasta.caminho ? " " : " não pode ser criada: " + alvo + " ") + no_lugar.o_que +
           ", e " + pasta.sem_ela + ": " + no_lugar.conserto;
  std::string por_que;
  if (acima.empty() || CanChangeFolder(acima, por_que)) return {};
  return pasta.papel + " " + pasta.caminho + " não existe e não pode ser criada pelo programa em " +
         acima + " (" + por_que + "), e " + pasta.sem_ela +
         ": dê ao usuário do programa permissão para criar pastas em " + acima;
}

// The folder's permission bits as chmod takes them ("1777", "3775").
std::string Modo(const std::string& pasta) {
  std::error_code erro;
  // Only shown: the folder was judged through the walk (CanMoveOthersFiles).
  const auto bits = static_cast<unsigned>(fs::status(pasta, erro).permissions()) & 07777u;
  char texto[8];
  std::snprintf(texto, sizeof texto, "%o", bits);
  return texto;
}

// "PathSalvar", where the run makes each month's folder.
PastaDoPrograma PastaDosMeses(const std::string& caminho) {
  return {"A pasta dos XML salvos", caminho,
          "o XML de uma nota emitida num mês sem pasta nela não pode ser salvo, e a nota "
          "autorizada fica sem registro",
          "", true};
}

std::string MensagemSistemasDeArquivos(const std::string& pasta_programa) {
  return "A pasta de disparos " + PastaGeradas(pasta_programa) + " e a pasta de trabalho " +
         PastaAndamento(pasta_programa) +
         " estão em sistemas de arquivos diferentes, e nenhum disparo pode ser tomado: deixe as "
         "duas no mesmo sistema de arquivos (monte a pasta XML inteira, não só a de disparos)";
}

std::string MensagemSemMovimento(const std::string& pasta_programa, const std::string& erro) {
  std::string tipo = FileSystemTypeOf(PastaGeradas(pasta_programa));
  if (tipo.empty()) tipo = "desconhecido";
  return "A pasta de disparos " + PastaGeradas(pasta_programa) + " e a pasta de trabalho " +
         PastaAndamento(pasta_programa) + " estão num sistema de arquivos (" + tipo +
         ") que não move um arquivo sem substituir outro nem cria ligações (" + erro +
         "), e nenhum disparo pode ser tomado: deixe a pasta XML num sistema de arquivos que o "
         "faça";
}

}  // namespace

std::string PastaGeradas(const std::string& p) { return PathJoin(p, "XML/GERADAS"); }
std::string PastaProcessadas(const std::string& p) { return PathJoin(p, "XML/PROCESSADAS"); }
std::string PastaAutorizadas(const std::string& p) { return PathJoin(p, "XML/AUTORIZADAS"); }
std::string PastaCanceladas(const std::string& p) { return PathJoin(p, "XML/CANCELADAS"); }
std::string PastaAndamento(const std::string& p) { return PathJoin(p, "XML/ANDAMENTO"); }

std::vector<PastaDoPrograma> PastasDoPrograma(const std::string& p) {
  return {
      {"A pasta de disparos", PastaGeradas(p), "nenhum disparo pode ser tomado",
       "um disparo de outro usuário não pode ser tomado"},
      {"A pasta de trabalho", PastaAndamento(p), "nenhum disparo pode ser tomado",
       "um disparo em andamento de outro usuário não pode ser retomado"},
      {"A pasta de resultados", PastaProcessadas(p), "nenhum resultado pode ser gravado",
       "um resultado anterior de outro usuário não pode ser substituído"},
      {"A pasta das notas autorizadas", PastaAutorizadas(p),
       "o RPS de nenhuma nota autorizada pode ser guardado",
       "um RPS anterior de outro usuário não pode ser substituído"},
      {"A pasta das notas canceladas", PastaCanceladas(p),
       "nenhuma nota cancelada pode ser guardada",
       "uma nota cancelada de outro usuário não pode ser substituída"},
  };
}

PastaDoPrograma PastaDeSalvos(const std::string& caminho) {
  return {"A pasta dos XML salvos", caminho,
          "o XML de nenhuma nota emitida pode ser salvo, e a nota autorizada fica sem registro",
          "um XML salvo de outro usuário não pode ser substituído"};
}

std::string VerificarLigacao(const PastaDoPrograma& pasta) {
  const std::string ligacao = ForeignLinkOnPath(pasta.caminho);
  if (ligacao.empty()) return {};
  return pasta.papel + " " + pasta.caminho + " passa por uma ligação que o programa não segue (" +
         ligacao +
         ": só as do root e as do usuário do programa são seguidas, pois a de outro usuário "
         "levaria o que o programa grava para onde esse usuário quisesse), e " +
         pasta.sem_ela +
         ": troque a ligação pela pasta, ou faça a ligação com o root ou com o usuário do programa";
}

std::string VerificarPasta(const PastaDoPrograma& pasta) {
  if (std::string erro = VerificarLigacao(pasta); !erro.empty()) return erro;
  if (!DirectoryExists(pasta.caminho)) return VerificarAusente(pasta);
  std::string por_que;
  if (!CanChangeFolder(pasta.caminho, por_que))
    return pasta.papel + " " + pasta.caminho + " não pode ser alterada pelo programa (" + por_que +
           "), e " + pasta.sem_ela + ": dê ao usuário do programa permissão para " +
           (pasta.so_faz_pastas ? "criar pastas nela" : "criar e excluir arquivos nela");
  if (pasta.so_faz_pastas) return {};
  // A folder others may drop into but not list (a drop box) takes files
  // that the program would never see.
  if (!CanReadFolder(pasta.caminho, por_que))
    return pasta.papel + " " + pasta.caminho + " não pode ser lida pelo programa (" + por_que +
           "), e " + pasta.sem_ela +
           ": dê ao usuário do programa permissão para listar os arquivos dela";
  // Decided, not tried: the program's own files move and are replaced all
  // the same.
  if (!CanMoveOthersFiles(pasta.caminho))
    return pasta.papel + " " + pasta.caminho + " tem o bit de restrição (sticky, modo " +
           Modo(pasta.caminho) + ") e não é do usuário do programa: " + pasta.alheio +
           "; dê a pasta ao usuário do programa ou tire dela o bit de restrição (chmod o-t)";
  return {};
}

std::string VerificarSalvos(const PastasDosSalvos& salvos, const std::function<bool()>& continuar) {
  // Only the folders a save goes into: whatever an office keeps below them,
  // of any depth or width, is never walked.
  std::vector<PastaDoPrograma> pastas;
  if (!salvos.aplicacao.empty()) pastas.push_back(PastaDeSalvos(salvos.aplicacao));
  if (!salvos.meses.empty() && salvos.meses != salvos.aplicacao)
    pastas.push_back(PastaDosMeses(salvos.meses));
  if (!salvos.mes.empty() && salvos.mes != salvos.aplicacao)
    pastas.push_back(PastaDeSalvos(salvos.mes));
  for (size_t i = 0; i < pastas.size(); ++i) {
    if (continuar && !continuar()) return {};
    if (std::string erro = VerificarPasta(pastas[i]); !erro.empty()) return erro;
    if (pastas[i].caminho != salvos.mes) continue;
    // Made by the first save into them: while nothing stands at their
    // names, the month's folder just checked answers for them.
    for (const char* nome : {TArquivosConfNFSe::kPastaNotas, TArquivosConfNFSe::kPastaRecibos})
      if (const std::string dentro = PathJoin(salvos.mes, nome);
          EntryKindOf(dentro) != EntryKind::kNone)
        pastas.push_back(PastaDeSalvos(dentro));
  }
  return {};
}

std::string CriarPasta(const PastaDoPrograma& pasta) {
  if (std::string erro = VerificarLigacao(pasta); !erro.empty()) return erro;
  if (DirectoryExists(pasta.caminho)) return {};
  if (std::string erro = VerificarAusente(pasta); !erro.empty()) return erro;
  std::string por_que;
  if (ForceDirectories(pasta.caminho, por_que)) return {};
  // Made, but the folder holding it not synced: what failed is that.
  if (DirectoryExists(pasta.caminho))
    return pasta.papel + " " + pasta.caminho + " foi criada, mas " + por_que + ", e " +
           pasta.sem_ela;
  // Another folder made before it, its entry not confirmed: that is named.
  if (por_que.starts_with("a pasta "))
    return pasta.papel + " " + pasta.caminho + " não pôde ser criada: " + por_que + ", e " +
           pasta.sem_ela;
  return pasta.papel + " " + pasta.caminho + " não existe e não pôde ser criada pelo programa (" +
         por_que + "), e " + pasta.sem_ela;
}

std::string CriarPastaDoPrograma(const std::string& pasta_programa, const std::string& caminho) {
  for (const PastaDoPrograma& pasta : PastasDoPrograma(pasta_programa))
    if (pasta.caminho == caminho) return CriarPasta(pasta);
  return {};
}

std::string PastaDaExecucao(const std::string& p) {
  return PathJoin(PastaAndamento(p), std::string(kPrefixoExecucao) + ThisProcessIdentity());
}

namespace {

// Moves another user's folder at `minha` aside, whole and never followed,
// to a name given in `afastada`; the system's reason when it could not.
std::string Afastar(const std::string& andamento, const std::string& minha, std::string& afastada) {
  int erro = 0;
  if (std::string por_que = MoveAsideUnderFreshName(
          minha, std::string(kPrefixoAfastada) + ThisProcessIdentity(), afastada, erro);
      !por_que.empty())
    return por_que;
  // Moved for good before the run's own folder takes the old name: a power
  // loss must not bring theirs back at it.
  SyncFolder(andamento);
  return {};
}

// What the office does where the program cannot take it away.
std::string ConsertoDoAlheio(const std::string& andamento, const std::string& dono) {
  std::string conserto = "remova-o com o usuário " + dono + " ou com o root";
  if (!CanMoveOthersFiles(andamento))
    conserto += ", ou tire da pasta " + andamento +
                " o bit de restrição (chmod o-t), que impede o programa de tirar o que é de "
                "outro usuário";
  return conserto;
}

}  // namespace

std::string TirarAlheioDaPastaDaExecucao(const std::string& pasta_programa, bool& tirado) {
  tirado = true;
  const std::string minha = PastaDaExecucao(pasta_programa);
  // One look where nothing is wrong: every pass asks it.
  FileOwner dono;
  if (!FileOwnerOf(minha, dono) || MadeByProgramOrRoot(dono)) return {};
  const bool pasta = S_ISDIR(dono.mode);
  const std::string o_que = pasta                ? "uma pasta"
                            : S_ISLNK(dono.mode) ? "uma ligação"
                            : S_ISREG(dono.mode) ? "um arquivo"
                                                 : "um arquivo especial";
  const std::string quem = FileOwnerName(minha);
  const std::string inicio = "Havia " + o_que + " de outro usuário (" + quem + ") em " + minha +
                             ", o nome da pasta desta execução";
  const std::string andamento = ExcludeTrailingSlash(PastaAndamento(pasta_programa));
  // Never followed: a link or a file goes, a folder of theirs is moved
  // aside whole.
  std::string erro;
  std::string afastada;
  if (!pasta) {
    if (!DeleteFile(minha)) erro = "não pôde ser removido";
  } else if (!RemoveEmptyFolder(minha)) {
    erro = Afastar(andamento, minha, afastada);
  }
  if (erro.empty()) {
    if (afastada.empty()) SyncFolder(andamento);
    return inicio + ": o que estava ali foi " +
           (afastada.empty() ? "removido" : "movido para " + afastada) +
           " pelo programa, sem ser seguido, e a pasta desta execução é feita no lugar";
  }
  tirado = false;
  return inicio + ", e o programa não pôde tirar dali o que estava (" + erro +
         "): os disparos esperam até que saia; " + ConsertoDoAlheio(andamento, quem);
}

ProcessState EstadoDaExecucao(const std::string& pasta) {
  return pasta.starts_with(kPrefixoExecucao) ? StateOfProcess(pasta.substr(kPrefixoExecucao.size()))
                                             : ProcessState::kUnknown;
}

std::string BloqueioDaPasta::Atributo() const {
  return atributo == LockingAttribute::kImmutable ? "o atributo imutável"
                                                  : "o atributo somente de acréscimo";
}

std::string BloqueioDaPasta::Chattr(const std::string& pasta) const {
  return (atributo == LockingAttribute::kImmutable ? "chattr -i " : "chattr -a ") + pasta;
}

std::string BloqueioDaPasta::Motivo() const {
  return atributo == LockingAttribute::kNone ? por_que : "ela tem " + Atributo();
}

std::string BloqueioDaPasta::Depois() const {
  return atributo == LockingAttribute::kNone
             ? "essa pasta for dada ao usuário do programa (ou removida, se não é de uma "
               "execução do programa)"
             : "o root tirar dessa pasta " + Atributo();
}

std::string BloqueioDaPasta::Conserto(const std::string& pasta) const {
  if (atributo != LockingAttribute::kNone)
    return "tire dela " + Atributo() + " (" + Chattr(pasta) + ") com o root";
  // Removed, the record of what went out is gone, and a trigger dropped
  // again is sent twice.
  return "se ela é de uma execução do programa em outra máquina ou de outro usuário, dê a pasta "
         "ao usuário do programa com o root (chown -R " +
         ProgramUserName() + " " + pasta +
         "): o programa então retoma os disparos em andamento nela, e nenhum que possa ter "
         "saído é enviado de novo (um envio interrompido é respondido como envio interrompido, "
         "para ser conferido na prefeitura); só se ela não é de uma execução do programa, "
         "remova-a com o usuário dono dela";
}

bool PastaBloqueada(const std::string& pasta, BloqueioDaPasta& bloqueio) {
  // An attribute keeps its claims there even where the folder takes new
  // entries (append-only): none can be moved out.
  bloqueio = {LockingAttributeOf(pasta), {}};
  return bloqueio.atributo != LockingAttribute::kNone || !CanChangeFolder(pasta, bloqueio.por_que);
}

std::string NomeDaProva() { return std::string(kPrefixoProva) + ThisProcessIdentity(); }

std::string PidDaExecucao(const std::string& pasta) {
  if (!pasta.starts_with(kPrefixoExecucao)) return {};
  return pasta.substr(kPrefixoExecucao.size(),
                      pasta.find('-', kPrefixoExecucao.size()) - kPrefixoExecucao.size());
}

bool EhArquivoDeProva(std::string_view nome) { return nome.starts_with(kPrefixoProva); }

bool EhPastaAfastada(std::string_view nome) { return nome.starts_with(kPrefixoAfastada); }

namespace {

// A name that tells no run is a cut start's only once this old: a live
// write makes its temporary and renames it within moments, a look its
// probe at once, and a write's file changes while it is written.
constexpr std::chrono::minutes kIdadeDosRestos{10};

enum class Resto { kNao, kDeExecucaoEncerrada, kSemExecucao };

// The use file's draft, made beside it and linked to its name by a start,
// and the lock file's, renamed to its name: these prefixes and the run's
// identity.
constexpr std::string_view kPrefixosRascunho[] = {"vorn-nfse.em-uso.", "vorn-nfse.lock."};

Resto QueResto(const std::string& nome, bool pasta_da_chave, const std::string& chave) {
  for (const std::string_view prefixo : kPrefixosRascunho)
    if (nome.starts_with(prefixo))
      return StateOfProcess(std::string_view(nome).substr(prefixo.size())) == ProcessState::kGone
                 ? Resto::kDeExecucaoEncerrada
                 : Resto::kNao;
  if (EhArquivoDeProva(nome))
    // A run still going may be moving it.
    return StateOfProcess(std::string_view(nome).substr(kPrefixoProva.size())) ==
                   ProcessState::kGone
               ? Resto::kDeExecucaoEncerrada
               : Resto::kNao;
  if (IsTemporaryFileName(nome) || IsOwnerProbeName(nome) ||
      (pasta_da_chave && SecretBox::IsKeyFileTemporaryName(nome, chave)))
    return Resto::kSemExecucao;
  return Resto::kNao;
}

}  // namespace

void RemoverRestosEm(const std::string& pasta, const std::vector<std::string>& nomes,
                     const std::string& arquivo_chave) {
  const std::string chave = arquivo_chave.empty() ? "" : ExtractFileName(arquivo_chave);
  const bool da_chave =
      !arquivo_chave.empty() &&
      ExcludeTrailingSlash(pasta) == ExcludeTrailingSlash(ExtractFileDir(arquivo_chave));
  const long long agora_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  const long long idade_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(kIdadeDosRestos).count();
  for (const std::string& nome : nomes) {
    const Resto resto = QueResto(nome, da_chave, chave);
    if (resto == Resto::kNao) continue;
    const std::string caminho = PathJoin(pasta, nome);
    FileOwner dono;
    if (!FileOwnerOf(caminho, dono) || !S_ISREG(dono.mode) || !MadeByProgramOrRoot(dono)) continue;
    FileIdentity id;
    if (resto == Resto::kSemExecucao &&
        (!FileIdentityOf(caminho, id) || agora_ns - id.modified_ns < idade_ns))
      continue;
    DeleteFile(caminho);
  }
}

void RemoverRestosDeInicios(const std::string& pasta_programa, const std::string& arquivo_chave) {
  for (const std::string& pasta :
       {ExcludeTrailingSlash(pasta_programa), PastaGeradas(pasta_programa)}) {
    // One listing a folder, the names told apart there; a link is never
    // listed as a file. One that cannot be listed now waits for a later
    // start.
    std::vector<std::string> nomes;
    if (std::string por_que; ListFiles(pasta, "*", Links::kNotFollowed, nomes, por_que))
      RemoverRestosEm(pasta, nomes, arquivo_chave);
  }
}

std::string VerificarPastaDeTrabalho(const std::string& pasta_programa) {
  for (const PastaDoPrograma& pasta : PastasDoPrograma(pasta_programa))
    if (std::string erro = VerificarPasta(pasta); !erro.empty()) return erro;
  const std::string geradas = PastaGeradas(pasta_programa);
  const std::string andamento = PastaAndamento(pasta_programa);
  const std::string minha = PastaDaExecucao(pasta_programa);
  const bool feita = !DirectoryExists(minha);
  // The folders may be changed: one that is only full passes, and the
  // passes say it.
  if (feita && !ForceDirectories(minha)) return {};
  // Tried, not guessed: a bind mount has the device of its source and still
  // refuses a rename out of it.
  const std::string nome = NomeDaProva();
  const std::string la = PathJoin(geradas, nome);
  const std::string aqui = PathJoin(minha, nome);
  MoveFailure falha = MoveFailure::kNone;
  std::string erro;
  try {
    WriteFileBytes(la, "");
    erro = MoveFileIntoOwnFolder(la, aqui, falha);
    // The way a trigger goes back, where others make names too.
    if (erro.empty()) erro = MoveFileNoReplace(aqui, la, falha);
  } catch (const EFileError&) {
    // The folder's permissions were checked above: what is left (a full
    // disk) may pass, and the passes say it.
  }
  DeleteFile(la);
  DeleteFile(aqui);
  if (feita) RemoveEmptyFolder(minha);
  SyncFolder(andamento);
  if (falha == MoveFailure::kCrossDevice) return MensagemSistemasDeArquivos(pasta_programa);
  // A claim needs no link, but without one no trigger could go back.
  if (falha == MoveFailure::kUnsupported) return MensagemSemMovimento(pasta_programa, erro);
  return {};
}

}  // namespace vorn
