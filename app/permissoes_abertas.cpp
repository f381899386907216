#include "app/permissoes_abertas.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <utility>

#include "app/pastas_programa.h"
#include "platform/base/files.h"

namespace vorn {

std::string ModoDoArquivo(unsigned mode) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "%04o", mode & 07777);
  return texto;
}

namespace {

std::string AvisoDaMontagem(const std::string& pasta, const FileOwner& feito) {
  return "A pasta " + pasta +
         " fica numa montagem que mostra os arquivos que o programa faz nela com escrita para o "
         "grupo ou outros (modo " +
         ModoDoArquivo(feito.mode) +
         "), qualquer que seja o modo que ele lhes dá: depois de uma queda ou de um kill, os "
         "disparos em andamento deixados ali são respondidos como dúvida, e nada deles é "
         "enviado. Monte-a com o usuário do programa (" +
         ProgramUserName() +
         ") como dono e sem escrita para o grupo e outros: num compartilhamento CIFS, uid=" +
         ProgramUserName() + " com file_mode=0600,dir_mode=0700 (ou file_mode=0644,dir_mode=0755)";
}

// `o_que` names the file and says what it holds; an owner other than the
// program's user is named too.
std::string AvisoDoSegredo(const std::string& arquivo, const std::string& o_que,
                           const FileOwner& dono) {
  const std::string de_quem =
      dono.uid == ::geteuid() ? std::string() : ", do usuário " + FileOwnerName(arquivo);
  return o_que + de_quem + ", pode ser lido por outros usuários desta máquina (modo " +
         ModoDoArquivo(dono.mode) +
         "): deixe-o só para o usuário do programa (modo 0600; num compartilhamento CIFS, "
         "monte com file_mode=0600)";
}

// The program's folder itself, where others may make or replace files: a
// use file they put there naming another machine refuses every start, as a
// live one would (one machine cannot tell the two apart).
std::string AvisoDaPasta(const std::string& pasta, const FileOwner& dono) {
  return "A pasta do programa " + pasta + " pode ser alterada por outros usuários (modo " +
         ModoDoArquivo(dono.mode) + ", dono " + FileOwnerName(pasta) +
         "): um arquivo de uso que um deles ponha nela indicando outra máquina impede o início "
         "do programa, como o de uma execução em andamento, e o programa não tem como distinguir "
         "os dois. Deixe-a só para o usuário do programa (" +
         ProgramUserName() + "): chown " + ProgramUserName() + " e chmod 0755";
}

// What gives a folder of another user, with all it holds (the settings,
// the key, Docs and XML), to the program's user: the folder's own alone
// leaves the start refused on what is inside.
std::string DarAoUsuarioDoPrograma(const std::string& pasta) {
  const std::string eu = ProgramUserName();
  return "dê a pasta, com tudo o que há nela, ao usuário do programa (" + eu + "): chown -R " + eu +
         " " + pasta;
}

// The program's folder of another user, which only that user may write:
// they may be the program's own user (a service's), so the folder is never
// to be taken from them unless they do not run the program.
std::string AvisoDaPastaDeOutro(const std::string& pasta, const FileOwner& dono) {
  const std::string quem = FileOwnerName(pasta);
  return "A pasta do programa " + pasta + " é do usuário " + quem +
         ", e só ele pode alterá-la (modo " + ModoDoArquivo(dono.mode) + "). Se é " + quem +
         " quem executa o programa, inicie-o como " + quem + "; se não, " +
         DarAoUsuarioDoPrograma(pasta);
}

// What a use file put there by another user of the group does.
constexpr char kUsoDeOutroDoGrupo[] =
    "um arquivo de uso que outro usuário do grupo ponha nela indicando outra máquina impede o "
    "início do programa, como o de uma execução em andamento, e o programa não tem como "
    "distinguir os dois";

// Who reads the line about a folder its group alone may write besides its
// owner (two service users of one office on one folder): what is true for
// each, and no fix that takes the folder from a user who runs the program.
enum class LeitorDaPastaDoGrupo {
  kDono,    // the folder's own user
  kMembro,  // another user, of the folder's group
  kDeFora,  // another user outside the group (root)
};

std::string AvisoDaPastaDoGrupo(const std::string& pasta, const FileOwner& dono,
                                const std::string& grupo, LeitorDaPastaDoGrupo leitor) {
  const std::string quem = FileOwnerName(pasta);
  const std::string eu = ProgramUserName();
  const std::string modo = "(modo " + ModoDoArquivo(dono.mode) + ")";
  switch (leitor) {
    case LeitorDaPastaDoGrupo::kDono:
      return "A pasta do programa " + pasta + " é do usuário do programa (" + eu + "), e o grupo " +
             grupo + " também pode alterá-la " + modo + ": " + kUsoDeOutroDoGrupo +
             ". Se outros usuários do grupo " + grupo +
             " também executam o programa nesta pasta, deixe no grupo só os usuários que o "
             "executam; se não, tire do grupo a escrita na pasta: chmod g-w " +
             pasta;
    case LeitorDaPastaDoGrupo::kMembro:
      return "A pasta do programa " + pasta + " é do usuário " + quem + ", e o grupo " + grupo +
             ", de que o usuário do programa (" + eu + ") faz parte, também pode alterá-la " +
             modo + ": " + kUsoDeOutroDoGrupo + ". Se " + quem +
             " também executa o programa, deixe no grupo " + grupo +
             " só os usuários que o executam; se não, " + DarAoUsuarioDoPrograma(pasta) +
             " e chmod g-w " + pasta;
    case LeitorDaPastaDoGrupo::kDeFora:
      break;
  }
  return "A pasta do programa " + pasta + " é do usuário " + quem + ", e o grupo " + grupo +
         ", de que o usuário do programa (" + eu + ") não faz parte, também pode alterá-la " +
         modo + ": é a pasta de " + quem + " e dos usuários do grupo " + grupo +
         " que executam o programa. Se é um deles quem executa o programa, inicie-o como ele; se "
         "não, " +
         DarAoUsuarioDoPrograma(pasta) + " e chmod g-w " + pasta;
}

}  // namespace

std::string AvisoDaPastaDoPrograma(const std::string& pasta_programa) {
  const std::string pasta = ExcludeTrailingSlash(pasta_programa);
  FileOwner dono;
  // Said of the folder's own mode where the mount does not already say it.
  if (!FileOwnerOf(pasta, dono) || !S_ISDIR(dono.mode) || OpenedByTheMount(dono)) return {};
  // An access list giving others write shows in the group's bits (its mask).
  if ((dono.mode & (S_IWGRP | S_IWOTH)) != 0) {
    // Another user's, shared with the program's user through its group
    // alone: whose it is comes first.
    std::string grupo;
    bool membro = false;
    if (dono.uid != 0 && FolderWritableByItsGroupAlone(pasta, grupo, membro))
      return AvisoDaPastaDoGrupo(pasta, dono, grupo,
                                 MadeByProgramOrRoot(dono) ? LeitorDaPastaDoGrupo::kDono
                                 : membro                  ? LeitorDaPastaDoGrupo::kMembro
                                                           : LeitorDaPastaDoGrupo::kDeFora);
    return AvisoDaPasta(pasta, dono);
  }
  if (MadeByProgramOrRoot(dono)) return {};
  return AvisoDaPastaDeOutro(pasta, dono);
}

std::vector<std::string> AvisosDePermissoes(const std::string& pasta_programa,
                                            const std::string& configuracao,
                                            const std::string& chave) {
  std::vector<std::string> avisos;
  std::set<unsigned long long> vistos;
  for (const std::string& pasta : {ExcludeTrailingSlash(pasta_programa),
                                   ExcludeTrailingSlash(PastaAndamento(pasta_programa))}) {
    FileOwner feito;
    std::string por_que;
    // One that cannot be written is told by the checks of the folders.
    if (!ProbeOwnFiles(pasta, feito, por_que) || !vistos.insert(feito.device).second) continue;
    if (OthersMayWriteOwnFiles(feito)) avisos.push_back(AvisoDaMontagem(pasta, feito));
  }
  if (std::string aviso = AvisoDaPastaDoPrograma(pasta_programa); !aviso.empty())
    avisos.insert(avisos.begin(), std::move(aviso));
  const std::pair<std::string, std::string> segredos[] = {
      {configuracao, "O arquivo de configuração " + configuracao + ", com as senhas guardadas"},
      {chave, "O arquivo " + chave + ", com o que abre as senhas guardadas nas configurações"}};
  for (const auto& [arquivo, o_que] : segredos) {
    FileOwner dono;
    if (arquivo.empty() || !FileOwnerOf(arquivo, dono) || !S_ISREG(dono.mode)) continue;
    if ((dono.mode & (S_IRGRP | S_IROTH)) != 0)
      avisos.push_back(AvisoDoSegredo(arquivo, o_que, dono));
  }
  return avisos;
}

}  // namespace vorn
