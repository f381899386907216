// The real program, run as root, with its folder on a mount that shows
// every file with modes of its own, whatever mode the program gives them
// (bindfs, as a CIFS mount with uid= and file_mode=/dir_mode= shows them):
// the start says what lets other users in before any trigger, and a run
// killed with a claim in hand leaves a doubt only where the mount lets
// others write the program's files.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/base/files.h"
#include "platform/base/windows1252.h"
#include "programa_na_pasta.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

struct Caso {
  const char* nome;
  // bindfs's, as file_mode and dir_mode: files, then folders.
  const char* perms;
  // The mount's line, and the killed run's claim answered as a doubt.
  bool montagem_aberta;
  // The key file's and the settings' lines.
  bool segredos_abertos;
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

const Caso kCasos[] = {
    {"Files0777", "0777", true, true},
    {"Files0644Folders0755", "0644:a+D", false, true},
    {"Files0600Folders0700", "0600:u+D", false, false},
};

// Where the run is killed: just after its claim of a trigger is recorded
// in its folder, nothing sent.
constexpr char kMorteAposPosse[] = "rename:depois:/XML/ANDAMENTO/execucao-";

class MontagemAberta : public ProgramaNaPasta, public ::testing::WithParamInterface<Caso> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  }

  // The folder of the run that holds trigger `nome`, by its name; empty
  // when none does.
  std::string PastaDaPosse(const std::string& nome) const {
    const std::string andamento = pasta_ + "XML/ANDAMENTO/";
    for (const std::string& p : ListFolders(andamento))
      if (FileExists(andamento + p + "/" + nome)) return p;
    return "";
  }

  // The line of `linhas` that begins with `inicio`, to its end; empty when
  // none does.
  static std::string Linha(const std::string& linhas, const std::string& inicio) {
    const size_t i = linhas.find(inicio);
    if (i == std::string::npos) return "";
    return linhas.substr(i, linhas.find('\n', i) - i);
  }

  // What the start `linhas` says of the mount and of the key file and the
  // settings, once each and before anything of trigger 123.txt.
  void DisseDoQueEstaAberto(const std::string& linhas) const {
    const Caso& caso = GetParam();
    const std::string montagem =
        "A pasta " + ExcludeTrailingSlash(pasta_dada_) +
        " fica numa montagem que mostra os arquivos que o programa faz nela com escrita para o "
        "grupo ou outros";
    const size_t disparo = linhas.find("123.txt");
    if (caso.montagem_aberta) {
      EXPECT_EQ(Ocorrencias(linhas, montagem), 1u) << linhas;
      EXPECT_LT(linhas.find(montagem), disparo) << linhas;
      const std::string linha = Linha(linhas, montagem);
      EXPECT_NE(linha.find("(modo 0777)"), std::string::npos) << linha;
      EXPECT_NE(linha.find("file_mode=0600,dir_mode=0700"), std::string::npos) << linha;
    }
    EXPECT_EQ(Ocorrencias(linhas, " fica numa montagem que mostra os arquivos que o programa faz "),
              caso.montagem_aberta ? 1u : 0u)
        << linhas;
    const std::string lido = ", pode ser lido por outros usuários desta máquina";
    const std::string chave = "O arquivo " + pasta_dada_ +
                              "vorn-nfse.chave, com o que abre as senhas guardadas nas "
                              "configurações" +
                              lido;
    if (caso.segredos_abertos) {
      EXPECT_EQ(Ocorrencias(linhas, chave), 1u) << linhas;
      EXPECT_LT(linhas.find(chave), disparo) << linhas;
      EXPECT_NE(Linha(linhas, chave).find("file_mode=0600"), std::string::npos) << linhas;
      const std::string ini = "O arquivo de configuração " + pasta_dada_ +
                              "vorn-nfse.ini, com as senhas guardadas" + lido;
      EXPECT_EQ(Ocorrencias(linhas, ini), 1u) << linhas;
      EXPECT_NE(Linha(linhas, ini).find("file_mode=0600"), std::string::npos) << linhas;
    }
    EXPECT_EQ(Ocorrencias(linhas, lido), caso.segredos_abertos ? 2u : 0u) << linhas;
  }
};

// Trigger 123 is claimed by a run killed just after it recorded the claim,
// nothing sent, and the program is started again on the same mount. Each
// start says, before anything of the trigger, what the mount shows open:
// the program's own files writable by group or others, and the key file
// and the settings readable by them. Where the mount shows the claim
// writable by others, the trigger's result is the doubt that says so, not
// that another user changed it, and nothing is sent; elsewhere the claim
// is taken over and the invoice issued, once.
TEST_P(MontagemAberta, StartSaysWhatTheMountOpensAndAKilledRunsClaimFollows) {
  const Caso& caso = GetParam();
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ponto = raiz_ + "programa-montada/";
  // Every file the program's user's, as CIFS's uid= shows them.
  const test::BindfsMontado montagem(
      pasta_, ponto, std::string("perms=") + caso.perms + ",force-user=root,force-group=root");
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  pasta_dada_ = ponto;
  Disparar("123.txt");

  no_filho_ = [] {
    setenv("LD_PRELOAD", VORN_TESTE_MORTE, 1);
    setenv("VORN_TESTE_MORTE", kMorteAposPosse, 1);
  };
  Iniciar("saida-morta.txt");
  EXPECT_EQ(programa_.Esperar(), -1) << Saida();
  EXPECT_EQ(programa_.SinalDoFim(), SIGKILL) << Saida();
  {
    SCOPED_TRACE("the killed run");
    DisseDoQueEstaAberto(Saida());
  }
  const std::string morta = PastaDaPosse("123.txt");
  ASSERT_NE(morta, "") << Saida();
  ASSERT_EQ(
      ReadFileBytes(pasta_ + "XML/ANDAMENTO/" + morta + "/123.txt").rfind("#vorn-nfse: tomado ", 0),
      0u);
  EXPECT_TRUE(servidor_->Records().empty());

  no_filho_ = nullptr;
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  const std::string linhas = Saida();
  DisseDoQueEstaAberto(linhas);
  const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada("123.txt")));
  EXPECT_EQ(linhas.find("pode ter sido alterado por outro usuário"), std::string::npos) << linhas;
  EXPECT_EQ(resultado.find("outro usuário"), std::string::npos) << resultado;
  if (caso.montagem_aberta) {
    EXPECT_EQ(resultado,
              "ERRO_ENVIO_NFE=O disparo em andamento deixado em " + ponto + "XML/ANDAMENTO/" +
                  morta +
                  " por uma execução interrompida fica numa montagem que mostra os arquivos do "
                  "programa com escrita para o grupo ou outros, e que deixa outros usuários "
                  "alterá-lo, e nada diz se o lote ou o cancelamento dele foi enviado, que pode "
                  "ter chegado à prefeitura: nada dele é enviado agora; confira na prefeitura se "
                  "foi processado antes de soltar o disparo de novo\r\n");
    EXPECT_TRUE(servidor_->Records().empty());
  } else {
    EXPECT_NE(linhas.find("Disparo 123.txt: retomado de uma execução interrompida antes do envio"),
              std::string::npos)
        << linhas;
    EXPECT_EQ(resultado.rfind("NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n", 0), 0u)
        << resultado;
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  }
  EXPECT_TRUE(SemPosse());
  EXPECT_FALSE(fs::exists(pasta_ + "XML/ANDAMENTO/" + morta));
}

INSTANTIATE_TEST_SUITE_P(Casos, MontagemAberta, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& info) {
                           return std::string(info.param.nome);
                         });

}  // namespace
}  // namespace vorn
