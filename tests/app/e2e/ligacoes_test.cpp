// The real program, run as root, with links in its folders: one another
// user made, before the start or while it runs, is never followed (the
// start is refused naming it; nothing lands where it leads, and the result
// reaches the real folder once it is gone); one root made is followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/scope_guard.h"
#include "tests/app/e2e/programa_na_pasta.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class LigacoesPontaAPonta : public ProgramaNaPasta {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "só o root faz uma ligação de outro usuário";
  }

  // The program's folder with trigger 123.txt, and where links lead: a
  // folder with a file only root may read.
  void PrepararComAlvo() {
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    alvo_ = raiz_ + "alvo";
    ForceDirectories(alvo_);
    WriteFileBytes(alvo_ + "/segredo.txt", "do root");
    chmod((alvo_ + "/segredo.txt").c_str(), 0600);
  }

  // `caminho` (below the program's folder) moved away, when there, and a
  // link to the target in its place, made by `dono`.
  void Ligar(const std::string& caminho, uid_t dono) const {
    test::TrocarPorLigacao(pasta_ + caminho, alvo_, dono);
  }
  void Desligar(const std::string& caminho) const { test::DesfazerLigacao(pasta_ + caminho); }

  // Each entry of the target, with the bytes of each file.
  std::vector<std::string> NoAlvo() const {
    std::vector<std::string> v;
    for (const auto& e : fs::recursive_directory_iterator(alvo_)) {
      std::string linha = fs::relative(e.path(), alvo_).string();
      if (e.is_regular_file()) linha += "=" + ReadFileBytes(e.path().string());
      v.push_back(linha);
    }
    std::sort(v.begin(), v.end());
    return v;
  }

  bool Vigiada() { return programa_.AguardarSaida("Pasta de disparos vigiada"); }

  std::string alvo_;
};

// A folder of the run, or the save folder, that is another user's link
// when the program starts: the start ends with 1, naming the folder and
// the link, nothing sent and nothing made where it leads. Root's link is
// followed: the result is written where it leads.
TEST_F(LigacoesPontaAPonta, AnotherUsersLinkBeforeTheStartRefusesIt) {
  struct Case {
    const char* ligacao;
    uid_t dono;
    const char* recusa;  // the refused folder, after its role; "" for a start
  };
  const Case cases[] = {
      {"XML/PROCESSADAS", test::kOutroUsuario, "A pasta de resultados %XML/PROCESSADAS"},
      {"XML", test::kOutroUsuario, "A pasta de disparos %XML/GERADAS"},
      {"Docs", test::kOutroUsuario, "A pasta dos XML salvos %Docs/"},
      {"XML/PROCESSADAS", 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.ligacao) + " " + std::to_string(k.dono));
    PrepararComAlvo();
    for (const char* p : {"XML/ANDAMENTO", "XML/PROCESSADAS", "XML/AUTORIZADAS"})
      ForceDirectories(pasta_ + p);
    Disparar("123.txt");
    ASSERT_NO_FATAL_FAILURE(Ligar(k.ligacao, k.dono));
    const std::vector<std::string> antes = NoAlvo();
    Iniciar();
    if (!*k.recusa) {
      ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
      EXPECT_EQ(Parar(), 0) << Saida();
      EXPECT_NE(ReadFileBytes(alvo_ + "/123.txt").find("RETORNO_ENVIO=AUTORIZADA"),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    std::string recusa = k.recusa;
    recusa.replace(recusa.find('%'), 1, pasta_);
    const size_t falha = Saida().find("Falha na inicialização: " + recusa);
    ASSERT_NE(falha, std::string::npos) << Saida();
    const std::string linha = Saida().substr(falha, Saida().find('\n', falha) - falha);
    EXPECT_NE(linha.find(" passa por uma ligação que o programa não segue (a ligação simbólica "),
              std::string::npos)
        << linha;
    EXPECT_NE(linha.find(pasta_ + k.ligacao), std::string::npos) << linha;
    EXPECT_EQ(Saida().find("Pasta de disparos vigiada"), std::string::npos) << Saida();
    EXPECT_TRUE(servidor_->Records().empty());
    EXPECT_EQ(NoAlvo(), antes);
  }
}

// The program's folder given through a link: another user's refuses the
// start, naming it, with nothing made there; root's is followed.
TEST_F(LigacoesPontaAPonta, ProgramFolderThroughALinkIsFollowedOnlyWhenRootsOrTheProgramsUsers) {
  for (const uid_t dono : {test::kOutroUsuario, uid_t{0}}) {
    SCOPED_TRACE(dono);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    Disparar("123.txt");
    const std::string atalho = raiz_ + "atalho";
    ASSERT_EQ(symlink(ExcludeTrailingSlash(pasta_).c_str(), atalho.c_str()), 0);
    ASSERT_EQ(lchown(atalho.c_str(), dono, dono), 0);
    pasta_dada_ = atalho + "/";
    const ScopeGuard dada([this] { pasta_dada_.clear(); });
    Iniciar();
    if (dono == 0) {
      ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
      EXPECT_EQ(Parar(), 0) << Saida();
    } else {
      EXPECT_EQ(programa_.Esperar(), 1) << Saida();
      EXPECT_NE(Saida().find("Falha na inicialização: A pasta do programa " + pasta_dada_ +
                             " passa por uma ligação que o programa não segue (a ligação "
                             "simbólica " +
                             atalho + " é de outro usuário"),
                std::string::npos)
          << Saida();
      EXPECT_FALSE(FileExists(pasta_ + "vorn-nfse.lock"));
      EXPECT_TRUE(servidor_->Records().empty());
    }
    servidor_.reset();
  }
}

// A folder the run writes swapped for another user's link while it runs:
// nothing lands where the link leads; a result that cannot be written
// waits in its claim, a save refused is named in the result, the trigger
// folder and the work folder give nothing to take, each said once; once
// the link is gone, the trigger's result is in the real folder, sent once.
TEST_F(LigacoesPontaAPonta, AnotherUsersLinkWhileRunningGetsNothing) {
  struct Case {
    const char* ligacao;       // "Docs/": the month's folder of the saves
    const char* linha;         // said once while the link stands; "" for none
    const char* no_resultado;  // the result says, written while the link stands
  };
  const Case cases[] = {
      {"XML/PROCESSADAS",
       "Disparo 123.txt: o arquivo de resultado ainda não pôde ser gravado e fica guardado em ",
       ""},
      {"XML/GERADAS", "; nenhum disparo é tomado dela até lá", ""},
      {"XML/ANDAMENTO", "; os disparos esperam na pasta", ""},
      {"XML/AUTORIZADAS", "", "RETORNO_ENVIO=AUTORIZADA"},
      {"Docs/", "", "Erro ao salvar."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ligacao);
    PrepararComAlvo();
    Iniciar();
    ASSERT_TRUE(Vigiada()) << Saida();
    std::string ligacao = k.ligacao;
    if (ligacao == "Docs/") {
      const std::vector<std::string> meses = ListFolders(pasta_ + "Docs");
      ASSERT_EQ(meses.size(), 1u);
      ligacao += meses[0];
    }
    ASSERT_NO_FATAL_FAILURE(Ligar(ligacao, test::kOutroUsuario));
    const std::vector<std::string> antes = NoAlvo();
    // Dropped where the office drops it: the trigger folder is the link's.
    const bool na_ligacao = ligacao == "XML/GERADAS";
    WriteFileBytes((na_ligacao ? alvo_ : pasta_ + "XML/GERADAS") + "/123.txt", "");
    if (*k.linha) {
      ASSERT_TRUE(programa_.AguardarSaida(k.linha)) << Saida();
    } else {
      ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
      const std::string r = ReadFileBytes(Processada("123.txt"));
      EXPECT_NE(r.find(k.no_resultado), std::string::npos) << r;
      EXPECT_NE(r.find(pasta_ + ligacao), std::string::npos) << r;
    }
    std::vector<std::string> esperado = antes;
    if (na_ligacao) {
      esperado.push_back("123.txt=");
      std::sort(esperado.begin(), esperado.end());
    }
    EXPECT_EQ(NoAlvo(), esperado);
    ASSERT_NO_FATAL_FAILURE(Desligar(ligacao));
    if (na_ligacao) {
      ASSERT_EQ(unlink((alvo_ + "/123.txt").c_str()), 0);
      Disparar("123.txt");
    }
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    size_t envios = 0;
    for (const auto& r : servidor_->Records())
      envios += r.Header("SOAPAction").find("RecepcionarLoteRps") != std::string::npos;
    // A save refused before the send leaves nothing sent.
    EXPECT_LE(envios, 1u);
    if (!*k.linha) continue;
    EXPECT_EQ(envios, 1u);
    EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    size_t vezes = 0;
    for (size_t p = 0; (p = Saida().find(k.linha, p)) != std::string::npos; ++p) ++vezes;
    EXPECT_EQ(vezes, 1u) << Saida();
  }
}

// A FIFO where the start reads a file (the settings, the record of
// answered claims) is never opened: the start goes on or is refused, and
// a stop sent once it has said either ends it.
TEST_F(LigacoesPontaAPonta, FifoWhereTheStartReadsNeverHoldsIt) {
  struct Case {
    const char* arquivo;  // below the program's folder
  };
  const Case cases[] = {{"vorn-nfse.ini"}, {"XML/ANDAMENTO/.vorn-nfse-respondidas"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arquivo);
    PrepararComAlvo();
    ForceDirectories(pasta_ + "XML/ANDAMENTO");
    const std::string fifo = pasta_ + k.arquivo;
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Iniciar();
    ASSERT_TRUE(programa_.Aguardar([&] {
      return Saida().find("Falha na inicialização") != std::string::npos ||
             Saida().find("Pasta de disparos vigiada") != std::string::npos;
    })) << Saida();
    // Reaped already by the wait when it ended first: never a signal's end.
    const int status = Parar();
    EXPECT_NE(status, -2) << Saida();
    EXPECT_EQ(programa_.SinalDoFim(), 0) << Saida();
    EXPECT_TRUE(servidor_->Records().empty());
  }
}

}  // namespace
}  // namespace vorn
