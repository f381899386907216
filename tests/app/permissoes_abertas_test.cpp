#include "app/permissoes_abertas.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/support/firebird_test.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

// The line on a secret others may read names its owner when that owner is
// not the program's user.
TEST(PermissoesAbertas, SecretReadableByOthersNamesAnOwnerNotTheProgramsUser) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root dá um arquivo a outro usuário";
  const uid_t outro = test::kOutroUsuario;
  const std::string dono = getpwuid(outro) ? getpwuid(outro)->pw_name : std::to_string(outro);
  const std::string p = test::TestFolder() + "/";
  const std::string ini = p + "vorn-nfse.ini", chave = p + "vorn-nfse.chave";
  const std::string fim =
      ", pode ser lido por outros usuários desta máquina (modo 0644): deixe-o só para o usuário "
      "do programa (modo 0600; num compartilhamento CIFS, monte com file_mode=0600)";
  const std::string da_chave =
      "O arquivo " + chave + ", com o que abre as senhas guardadas nas configurações";
  const std::string do_ini = "O arquivo de configuração " + ini + ", com as senhas guardadas";
  struct Case {
    const char* nome;
    std::string arquivo;
    uid_t dono;
    std::string linha;
  };
  const Case cases[] = {
      {"the key, the program's", chave, geteuid(), da_chave + fim},
      {"the key, another user's", chave, outro, da_chave + ", do usuário " + dono + fim},
      {"the settings, another user's", ini, outro, do_ini + ", do usuário " + dono + fim},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    DeleteFile(ini);
    DeleteFile(chave);
    WriteFileBytes(k.arquivo, "x");
    ASSERT_EQ(chmod(k.arquivo.c_str(), 0644), 0);
    ASSERT_EQ(chown(k.arquivo.c_str(), k.dono, k.dono), 0);
    std::vector<std::string> linhas;
    for (const std::string& a : AvisosDePermissoes(p, ini, chave))
      if (a.starts_with("O arquivo")) linhas.push_back(a);
    EXPECT_EQ(linhas, std::vector<std::string>{k.linha});
  }
}

}  // namespace
}  // namespace vorn
