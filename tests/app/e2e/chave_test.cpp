// The key file of a first start, with the real program killed (SIGKILL, as
// a crash or a power loss would end it) at its key: the next start finds
// the key and the sealed settings together, or neither and seals with a
// new key; what the cut start left is removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/crypto/secret_box.h"
#include "tests/app/e2e/programa_na_pasta.h"

namespace vorn {
namespace {

class ChaveDoPrimeiroInicio : public ProgramaNaPasta {};

// The stored text of `chave` in `ini`'s settings text.
std::string Guardado(const std::string& ini, const std::string& chave) {
  size_t i = ini.find("\n" + chave + "=");
  if (i == std::string::npos) return {};
  i += chave.size() + 2;
  return Trim(ini.substr(i, ini.find('\n', i) - i));
}

// The key's temporaries in the program's folder.
std::vector<std::string> Temporarias(const std::string& pasta) {
  std::vector<std::string> achadas;
  for (const std::string& n : ListFiles(pasta, "vorn-nfse.chave.*", Links::kNotFollowed))
    if (SecretBox::IsKeyFileTemporaryName(n, "vorn-nfse.chave")) achadas.push_back(n);
  return achadas;
}

TEST_F(ChaveDoPrimeiroInicio, KilledAtTheKeyLeavesBothOrNeither) {
  struct Case {
    const char* nome;
    const char* morte;
    bool chave;  // the key has its name after the kill
  };
  const Case cases[] = {
      {"killed at the key's write", "renameat2:antes:vorn-nfse.chave.", false},
      {"killed between the key and the sealed settings", "renameat2:depois:vorn-nfse.chave.", true},
  };
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string chave = pasta_ + "vorn-nfse.chave";
  const std::string aberto = ReadFileBytes(Ini());
  ASSERT_EQ(Guardado(aberto, "SenhaWeb"), kSenhaWeb);
  for (const Case& k : cases) {
    // Each kill more than once: the point is the same call every time.
    for (int vez = 0; vez < 2; ++vez) {
      SCOPED_TRACE(std::string(k.nome) + ", vez " + std::to_string(vez));
      DeleteFile(chave);
      WriteFileBytes(Ini(), aberto);
      const std::string morte = k.morte;
      no_filho_ = [morte] {
        setenv("LD_PRELOAD", VORN_TESTE_MORTE, 1);
        setenv("VORN_TESTE_MORTE", morte.c_str(), 1);
      };
      // Each run's lines a file of their own: an earlier run's are no sign.
      const std::string vez_dita = std::to_string(&k - cases) + "-" + std::to_string(vez);
      Iniciar("morta-" + vez_dita + ".txt");
      EXPECT_EQ(programa_.Esperar(), -1) << Saida();
      no_filho_ = nullptr;
      EXPECT_EQ(FileExists(chave), k.chave);
      // Nothing sealed before the key is durable at its name.
      EXPECT_EQ(ReadFileBytes(Ini()), aberto);
      const std::vector<std::string> deixadas = Temporarias(pasta_);
      EXPECT_EQ(deixadas.size(), k.chave ? 0u : 1u);
      const std::string antes = k.chave ? ReadFileBytes(chave) : "";
      // Cut long ago: no live write could still hold it.
      for (const std::string& n : deixadas) {
        const timespec velho[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (pasta_ + n).c_str(), velho, AT_SYMLINK_NOFOLLOW), 0);
      }

      Iniciar("seguinte-" + vez_dita + ".txt");
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      // Sealed by then; what the stop does is told elsewhere.
      programa_.Matar();
      ASSERT_TRUE(FileExists(chave));
      if (k.chave) {
        EXPECT_EQ(ReadFileBytes(chave), antes);
      }
      const std::string selado = Guardado(ReadFileBytes(Ini()), "SenhaWeb");
      ASSERT_TRUE(SecretBox::IsSealedForm(selado)) << selado;
      EXPECT_EQ(SecretBox::FromKeyFile(chave).Open(selado, "[WebService]SenhaWeb"),
                Bytes(kSenhaWeb));
      EXPECT_TRUE(Temporarias(pasta_).empty());
    }
  }
}

}  // namespace
}  // namespace vorn
