#include "app/pastas_programa.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/base/files.h"

namespace vorn {

namespace {

namespace fs = std::filesystem;

// What stands at `caminho` where a folder should be, and what to do about
// it: empty for a folder (a link to one included) or nothing.
struct NoLugar {
  std::string o_que, conserto;
};
NoLugar OQueHaNoLugar(const std::string& caminho) {
  std::error_code erro;
  const fs::file_status tipo = fs::symlink_status(caminho, erro);
  if (erro || !fs::exists(tipo) || DirectoryExists(caminho)) return {};
  if (fs::is_symlink(tipo)) {
    const fs::path destino = fs::read_symlink(caminho, erro);
    return {
        "é uma ligação para " + (erro ? std::string("um destino ilegível") : destino.string()) +
            ", que não leva a uma pasta (um compartilhamento não montado, uma pasta removida)",
        "faça a ligação levar a uma pasta (monte o compartilhamento) ou troque-a por uma pasta"};
  }
  return {fs::is_regular_file(tipo) ? "é um arquivo" : "é um arquivo especial",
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
  const auto bits = static_cast<unsigned>(fs::status(pasta, erro).permissions()) & 07777u;
  char texto[8];
  std::snprintf(texto, sizeof texto, "%o", bits);
  return texto;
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

std::string VerificarPasta(const PastaDoPrograma& pasta) {
  if (!DirectoryExists(pasta.caminho)) return VerificarAusente(pasta);
  std::string por_que;
  if (!CanChangeFolder(pasta.caminho, por_que))
    return pasta.papel + " " + pasta.caminho + " não pode ser alterada pelo programa (" + por_que +
           "), e " + pasta.sem_ela +
           ": dê ao usuário do programa permissão para criar e excluir arquivos nela";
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

std::string VerificarArvore(const PastaDoPrograma& raiz) {
  if (std::string erro = VerificarPasta(raiz); !erro.empty()) return erro;
  for (const std::string& nome : ListFolders(raiz.caminho)) {
    PastaDoPrograma dentro = raiz;
    dentro.caminho = PathJoin(raiz.caminho, nome);
    if (std::string erro = VerificarArvore(dentro); !erro.empty()) return erro;
  }
  return {};
}

std::string CriarPasta(const PastaDoPrograma& pasta) {
  if (DirectoryExists(pasta.caminho)) return {};
  if (std::string erro = VerificarAusente(pasta); !erro.empty()) return erro;
  std::error_code erro;
  fs::create_directories(pasta.caminho, erro);
  if (DirectoryExists(pasta.caminho)) return {};
  return pasta.papel + " " + pasta.caminho + " não existe e não pôde ser criada pelo programa (" +
         (erro ? erro.message() : std::string("motivo desconhecido")) + "), e " + pasta.sem_ela;
}

}  // namespace vorn
