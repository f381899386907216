/*
 * Decides whether a CA file may be trusted, judging by the owner and mode of the file as opened
 * and by its folder. The program folder set through PastaDaConfiguracao is kept in a static string
 * under a mutex. CaAlheio checks whether the file's folder is that same folder; there, files owned
 * by the folder's owner count and the folder's write bits are not checked. Anywhere else, both the
 * file and its folder must be the program's or root's and must not be writable by group or others.
 * LerArquivoCa reads at most 16 MiB, following links, and judges the owner of the file it actually
 * read.
 */
#include "platform/http/arquivo_ca.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/base/files.h"
#include "platform/base/path_walk.h"

namespace vorn::platform {

namespace {

// A bundle of every CA there is fits well within it.
constexpr size_t kMaximoCa = size_t{16} << 20;

bool OutrosEscrevem(const FileOwner& dono) {
  // Group or other write bits count against the file unless OpenedByTheMount holds for it.
  return (dono.mode & (S_IWGRP | S_IWOTH)) != 0 && !OpenedByTheMount(dono);
}

std::mutex& MutexDaConfiguracao() {
  static std::mutex m;
  return m;
}

std::string& PastaDaConfiguracaoDada() {
  static std::string pasta;
  return pasta;
}

// Whether `pasta` is the program's folder as it stands now, and then its
// owner in `dono`.
bool NaPastaDaConfiguracao(const std::string& pasta, unsigned& dono) {
  std::string configuracao;
  {
    const std::lock_guard<std::mutex> lock(MutexDaConfiguracao());
    // The path is copied under the lock so that the stat calls run without holding it.
    configuracao = PastaDaConfiguracaoDada();
  }
  struct stat a {};
  struct stat b {};
  // No folder set yet means the general rules apply. stat follows links.
  if (configuracao.empty() || ::stat(pasta.c_str(), &a) != 0 ||
      ::stat(configuracao.c_str(), &b) != 0 || !S_ISDIR(a.st_mode))
    return false;
  // Compares device and inode, so a different spelling of the path, or a link to the folder, still
  // matches.
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
  dono = a.st_uid;
  return true;
}

}  // namespace

void PastaDaConfiguracao(const std::string& pasta) {
  const std::lock_guard<std::mutex> lock(MutexDaConfiguracao());
  PastaDaConfiguracaoDada() = pasta;
}

std::string CaAlheio(const std::string& arquivo, const FileOwner& dono) {
  std::string pasta = ExtractFileDir(arquivo);
  // A bare file name lies in the current folder.
  if (pasta.empty()) pasta = ".";
  if (unsigned dono_da_pasta = 0; NaPastaDaConfiguracao(pasta, dono_da_pasta)) {
    if (dono.uid != dono_da_pasta && !MadeByProgramOrRootIn(pasta, dono))
      return "é de outro usuário (" + walk::UserName(dono.uid) + ")";
    if (OutrosEscrevem(dono)) return "pode ser alterado pelo grupo ou por outros";
    return {};
  }
  if (!MadeByProgramOrRootIn(pasta, dono))
    return "é de outro usuário (" + walk::UserName(dono.uid) + ")";
  if (OutrosEscrevem(dono)) return "pode ser alterado pelo grupo ou por outros";
  FileOwner da_pasta;
  if (!FileOwnerOf(pasta, da_pasta)) return "fica numa pasta que o programa não consegue examinar";
  if (!MadeByProgramOrRoot(da_pasta))
    return "fica numa pasta de outro usuário (" + walk::UserName(da_pasta.uid) + ")";
  if (OutrosEscrevem(da_pasta)) return "fica numa pasta que o grupo ou outros podem alterar";
  return {};
}

Bytes LerArquivoCa(const std::string& arquivo, std::string& por_que) {
  FileOwner dono;
  Bytes dados = ReadRegularFileStart(arquivo, kMaximoCa, Links::kFollowed, dono);
  // The owner comes from the open that read the bytes, not from a later lookup by path.
  por_que = CaAlheio(arquivo, dono);
  if (!por_que.empty()) return {};
  return dados;
}

}  // namespace vorn::platform
