#include "platform/http/arquivo_ca.h"

#include <sys/stat.h>

#include "platform/base/files.h"
#include "platform/base/path_walk.h"

namespace vorn::platform {

namespace {

// A bundle of every CA there is fits well within it.
constexpr size_t kMaximoCa = size_t{16} << 20;

bool OutrosEscrevem(const FileOwner& dono) {
  return (dono.mode & (S_IWGRP | S_IWOTH)) != 0 && !OpenedByTheMount(dono);
}

}  // namespace

std::string CaAlheio(const std::string& arquivo, const FileOwner& dono) {
  std::string pasta = ExtractFileDir(arquivo);
  if (pasta.empty()) pasta = ".";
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
  por_que = CaAlheio(arquivo, dono);
  if (!por_que.empty()) return {};
  return dados;
}

}  // namespace vorn::platform
