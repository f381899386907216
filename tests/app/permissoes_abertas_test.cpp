#include "app/permissoes_abertas.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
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

// An access list on `pasta` that lets `usuario` write it, its mask showing
// in the group's bits: false where the file system keeps none.
bool DarEscritaPorAcl(const std::string& pasta, uid_t usuario) {
  struct Entrada {
    uint16_t tag, perm;
    uint32_t id;
  };
  constexpr uint32_t kVersao = 2, kNenhum = ~0u;
  // ACL_USER_OBJ, ACL_USER, ACL_GROUP_OBJ, ACL_MASK, ACL_OTHER.
  const Entrada entradas[] = {{0x01, 7, kNenhum},
                              {0x02, 7, usuario},
                              {0x04, 5, kNenhum},
                              {0x10, 7, kNenhum},
                              {0x20, 5, kNenhum}};
  std::string valor(reinterpret_cast<const char*>(&kVersao), sizeof kVersao);
  valor.append(reinterpret_cast<const char*>(entradas), sizeof entradas);
  return setxattr(pasta.c_str(), "system.posix_acl_access", valor.data(), valor.size(), 0) == 0;
}

// The line on the program's folder, by its owner and mode and by who starts
// the program: never that others may write a folder only its owner may
// write; of another user's folder that only they may write, whose it is and
// what to do, never to take it from them alone; of one its group may write
// too, what is true for its owner, for a user of the group and for one
// outside it, never a fix that takes it from a user who runs the program,
// nor one that gives the folder alone; where another may write it (its
// mode, an access list), as ever.
TEST(PermissoesAbertas, ProgramFolderLineByOwnerModeAndWhoStarts) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root dá uma pasta a outro usuário";
  const uid_t servico = test::kUsuarioDoPrograma, outro = test::kOutroUsuario;
  const auto nome = [](uid_t u) {
    return getpwuid(u) ? std::string(getpwuid(u)->pw_name) : std::to_string(u);
  };
  const std::string pasta = test::TestFolder() + "/programa";
  // Given with all it holds, or the next start of its new user is refused
  // on Docs and the key.
  const auto dar = [&](uid_t inicia) {
    return "dê a pasta, com tudo o que há nela, ao usuário do programa (" + nome(inicia) +
           "): chown -R " + nome(inicia) + " " + pasta;
  };
  const auto de_outro = [&](uid_t dono, uid_t inicia) {
    return "A pasta do programa " + pasta + " é do usuário " + nome(dono) +
           ", e só ele pode alterá-la (modo 0755). Se é " + nome(dono) +
           " quem executa o programa, inicie-o como " + nome(dono) + "; se não, " + dar(inicia);
  };
  const auto aberta = [&](const char* modo, uid_t dono) {
    return "A pasta do programa " + pasta + " pode ser alterada por outros usuários (modo " + modo +
           ", dono " + nome(dono) + "):";
  };
  const auto grupo_de = [](gid_t grupo) {
    return getgrgid(grupo) ? std::string(getgrgid(grupo)->gr_name) : std::to_string(grupo);
  };
  const std::string uso_de_outro =
      "um arquivo de uso que outro usuário do grupo ponha nela indicando outra máquina impede o "
      "início do programa, como o de uma execução em andamento, e o programa não tem como "
      "distinguir os dois. ";
  // Shared by its group with the one who starts: whose it is, never taken
  // from its owner while the owner runs the program.
  const auto do_grupo = [&](uid_t dono, gid_t grupo, uid_t inicia) {
    const std::string g = grupo_de(grupo);
    return "A pasta do programa " + pasta + " é do usuário " + nome(dono) + ", e o grupo " + g +
           ", de que o usuário do programa (" + nome(inicia) +
           ") faz parte, também pode alterá-la (modo 2775): " + uso_de_outro + "Se " + nome(dono) +
           " também executa o programa, deixe no grupo " + g +
           " só os usuários que o executam; se não, " + dar(inicia) + " e chmod g-w " + pasta;
  };
  // Said to its owner: about the group's other users, never itself.
  const auto do_dono = [&](uid_t dono, gid_t grupo, const char* modo) {
    const std::string g = grupo_de(grupo);
    return "A pasta do programa " + pasta + " é do usuário do programa (" + nome(dono) +
           "), e o grupo " + g + " também pode alterá-la (modo " + modo + "): " + uso_de_outro +
           "Se outros usuários do grupo " + g +
           " também executam o programa nesta pasta, deixe no grupo só os usuários que o "
           "executam; se não, tire do grupo a escrita na pasta: chmod g-w " +
           pasta;
  };
  // Said to one outside the group (root): start as one of them, or take it
  // whole when none of them runs the program.
  const auto de_fora = [&](uid_t dono, gid_t grupo, uid_t inicia, const char* modo) {
    const std::string g = grupo_de(grupo);
    return "A pasta do programa " + pasta + " é do usuário " + nome(dono) + ", e o grupo " + g +
           ", de que o usuário do programa (" + nome(inicia) +
           ") não faz parte, também pode alterá-la (modo " + modo + "): é a pasta de " +
           nome(dono) + " e dos usuários do grupo " + g +
           " que executam o programa. Se é um deles quem executa o programa, inicie-o como ele; "
           "se não, " +
           dar(inicia) + " e chmod g-w " + pasta;
  };
  struct Case {
    const char* nome;
    uid_t dono;
    mode_t modo;
    bool acl;           // another user may write it through an access list
    uid_t inicia;       // who starts the program
    std::string linha;  // its start; empty for none
    int grupo = -1;     // the folder's group (its own in the starter's groups); -1: the owner's
  };
  const Case cases[] = {
      {"root, on the service user's 0755 folder", servico, 0755, false, 0, de_outro(servico, 0)},
      {"a second user, on the service user's 0755 folder", outro, 0755, false, servico,
       de_outro(outro, servico)},
      {"the service user, on its own 0755 folder", servico, 0755, false, servico, ""},
      {"the service user, on its own 0700 folder", servico, 0700, false, servico, ""},
      {"root, on its own 0755 folder", 0, 0755, false, 0, ""},
      {"the service user, on root's 0755 folder", 0, 0755, false, servico, ""},
      {"root, on the service user's 0775 folder", servico, 0775, false, 0,
       de_fora(servico, servico, 0, "0775")},
      {"the service user, on its own 0777 folder", servico, 0777, false, servico,
       aberta("0777", servico)},
      {"root, on its own folder another user may write by an access list", 0, 0755, true, 0,
       aberta("0775", 0)},
      {"the service user, on its own folder another may write by an access list", servico, 0755,
       true, servico, aberta("0775", servico)},
      {"a second service user, in the group of the first's 2775 folder", servico, 02775, false,
       outro, do_grupo(servico, outro, outro), static_cast<int>(outro)},
      {"the service user, on its own 2775 folder shared with a second's group", servico, 02775,
       false, servico, do_dono(servico, outro, "2775"), static_cast<int>(outro)},
      {"the service user, on its own 0775 folder", servico, 0775, false, servico,
       do_dono(servico, servico, "0775")},
      {"a second user not in the group of the first's 2775 folder", servico, 02775, false, outro,
       de_fora(servico, servico, outro, "2775")},
      {"a second service user, in the group of the first's 2777 folder", servico, 02777, false,
       outro, aberta("2777", servico), static_cast<int>(outro)},
      {"a second service user in the group, a user given write by an access list", servico, 02755,
       true, outro, aberta("2775", servico), static_cast<int>(outro)},
      {"root, in no group of the service user's 2775 folder", servico, 02775, false, 0,
       de_fora(servico, outro, 0, "2775"), static_cast<int>(outro)},
      {"root, on its own 2775 folder shared with a group", 0, 02775, false, 0, aberta("2775", 0),
       static_cast<int>(outro)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(pasta);
    ASSERT_EQ(mkdir(pasta.c_str(), 0700), 0);
    ASSERT_EQ(chown(pasta.c_str(), k.dono, k.grupo < 0 ? k.dono : k.grupo), 0);
    ASSERT_EQ(chmod(pasta.c_str(), k.modo), 0);
    if (k.acl) {
      ASSERT_TRUE(DarEscritaPorAcl(pasta, outro)) << std::strerror(errno);
    }
    // Said by a child that became the user who starts the program.
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(tubo[0]);
      if (k.inicia != 0 && !test::TornarSe(k.inicia)) _exit(1);
      const std::string linha = AvisoDaPastaDoPrograma(pasta);
      _exit(write(tubo[1], linha.data(), linha.size()) == static_cast<ssize_t>(linha.size()) ? 0
                                                                                             : 1);
    }
    close(tubo[1]);
    std::string linha;
    char buf[4096];
    for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) > 0;) linha.append(buf, n);
    close(tubo[0]);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (k.linha.empty() || k.linha.find(" é do usuário ") != std::string::npos)
      EXPECT_EQ(linha, k.linha);
    else
      EXPECT_TRUE(linha.starts_with(k.linha)) << linha;
    EXPECT_EQ(linha.find("pode ser alterada por outros") != std::string::npos,
              k.linha.find("pode ser alterada por outros") != std::string::npos)
        << linha;
  }
  std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace vorn
