#include "app/vigia_bancos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/disparo_em_maos.h"
#include "app/dtm_bd.h"
#include "platform/base/files.h"
#include "platform/firebird/firebird.h"
#include "tests/support/firebird_test.h"
#include "tests/support/servidor_firebird.h"

namespace vorn {
namespace {

namespace fb = platform::firebird;
using Relogio = std::chrono::steady_clock;

const char kNaoResponde[] = " não responde há ";
const char kRespondeDeNovo[] = " responde de novo";

// What the watcher said of `banco`, in order: "não responde" and "responde de
// novo" for each line that says it.
std::vector<std::string> DitoDe(const std::string& texto, const std::string& banco) {
  std::vector<std::string> dito;
  const std::string prefixo = "O banco de dados " + banco;
  size_t inicio = 0;
  for (size_t fim = texto.find('\n'); fim != std::string::npos;
       inicio = fim + 1, fim = texto.find('\n', inicio)) {
    const std::string linha = texto.substr(inicio, fim - inicio);
    if (linha.rfind(prefixo, 0) != 0) continue;
    const std::string resto = linha.substr(prefixo.size());
    if (resto.rfind(kNaoResponde, 0) == 0) dito.push_back("não responde");
    if (resto == kRespondeDeNovo) dito.push_back("responde de novo");
  }
  return dito;
}

// The watcher's lines, as the program would log them.
class Linhas {
 public:
  void Registrar(const std::string& linha) {
    const std::lock_guard<std::mutex> trava(mutex_);
    texto_ += linha + "\n";
  }
  std::string Texto() {
    const std::lock_guard<std::mutex> trava(mutex_);
    return texto_;
  }
  // Until `banco` was said of `vezes` times; false when it never was (the
  // deadline only guards against a hang).
  bool Aguardar(const std::string& banco, size_t vezes) {
    const auto limite = Relogio::now() + std::chrono::minutes(2);
    while (DitoDe(Texto(), banco).size() < vezes) {
      if (Relogio::now() > limite) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::string texto_;
};

// The office database on a server that freezes (SIGSTOP) under a call, then
// dies while frozen: the call fails, and what the pass does next on the lost
// attachment (a rollback, a detach) reaches no server, whatever the library
// reports. That the database does not answer is said, and that it answers
// again only once a call succeeds on the server started again; each once.
// Each row over several outages.
TEST(VigiaBancosTest, AFailedCallIsNoAnswer) {
  struct Caso {
    const char* nome;
    // Calls `congelar` and then the call that hangs, which fails once the
    // server is killed.
    std::function<void(TdtmBD&, const std::function<void()>& congelar)> chamada;
  };
  const Caso casos[] = {
      {"the pass's check of the databases",
       [](TdtmBD& modulo, const std::function<void()>& congelar) {
         congelar();
         std::string motivo;
         modulo.Disponivel(motivo);
       }},
      {"a lookup of a trigger",
       [](TdtmBD& modulo, const std::function<void()>& congelar) {
         congelar();
         EXPECT_THROW(modulo.buscaPlano("ASS'TEC"), fb::EDatabaseUnavailable);
       }},
      {"a query in a trigger's transaction, rolled back",
       [](TdtmBD& modulo, const std::function<void()>& congelar) {
         fb::Transaction transacao = modulo.cntPelnar().StartTransaction();
         congelar();
         EXPECT_THROW(transacao.Query("select * from plano"), fb::EDatabaseUnavailable);
       }},
  };
  test::TestDatabases dbs;
  dbs.folder = test::TestFolder();
  test::ServidorFirebird servidor(dbs.folder + "/servidor");
  std::string erro;
  ASSERT_TRUE(servidor.Preparar(erro)) << erro;
  ASSERT_TRUE(servidor.Iniciar()) << servidor.Log();
  const std::string data = std::string(VORN_SOURCE_DIR) + "/tests/app/data/";
  dbs.cadastro = servidor.CriarBanco(dbs.folder + "/cadastro.fdb", data + "cadastro.sql");
  dbs.escritorio = servidor.CriarBanco(dbs.folder + "/escritorio.fdb", data + "escritorio.sql");
  WriteFileBytes(dbs.folder + "/config.txt", dbs.cadastro + "\r\n" + dbs.escritorio + "\r\n");
  const std::string pasta_programa = dbs.folder + "/programa/";
  ASSERT_TRUE(ForceDirectories(pasta_programa));
  TdtmBD modulo(pasta_programa, {"SYSDBA", "teste"});
  modulo.DataModuleCreate();

  Linhas linhas;
  const std::atomic<bool> parar{false};
  std::atomic<bool> encerrado{false};
  DisparoEmMaos em_maos;
  VigiaBancos::Tempos tempos;
  tempos.sem_resposta = std::chrono::milliseconds(200);
  tempos.parada = std::chrono::hours(1);
  VigiaBancos vigia(
      parar, [&](const std::string& linha) { linhas.Registrar(linha); }, em_maos,
      [&](int) { encerrado = true; }, tempos);

  const std::string& banco = dbs.escritorio;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(vez);
      // A call slower than `sem_resposta` under load is said as well: its
      // answer is said before the server freezes.
      std::vector<std::string> dito = DitoDe(linhas.Texto(), banco);
      if (dito.size() % 2 == 1) {
        ASSERT_TRUE(linhas.Aguardar(banco, dito.size() + 1)) << linhas.Texto();
        dito = DitoDe(linhas.Texto(), banco);
      }
      Relogio::time_point congelado;
      std::thread chamada([&] {
        c.chamada(modulo, [&] {
          congelado = Relogio::now();
          servidor.Congelar();
        });
      });
      const bool calada = linhas.Aguardar(banco, dito.size() + 1);
      // Killed while frozen: the call fails.
      servidor.Parar();
      chamada.join();
      ASSERT_TRUE(calada) << linhas.Texto();
      dito.push_back("não responde");
      // The pass's next check detaches the lost attachment and finds the
      // server gone.
      std::string motivo;
      EXPECT_FALSE(modulo.Disponivel(motivo));
      // Nothing on the database answered since it froze.
      EXPECT_LT(fb::LastAnswer(banco), congelado);
      // Looks of the watch after the failure say nothing more of it.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      EXPECT_EQ(DitoDe(linhas.Texto(), banco), dito) << linhas.Texto();

      ASSERT_TRUE(servidor.Iniciar()) << servidor.Log();
      EXPECT_TRUE(modulo.Disponivel(motivo)) << motivo;
      ASSERT_TRUE(linhas.Aguardar(banco, dito.size() + 1)) << linhas.Texto();
      dito.push_back("responde de novo");
      const std::vector<std::string> depois = DitoDe(linhas.Texto(), banco);
      EXPECT_EQ(std::vector<std::string>(depois.begin(), depois.begin() + dito.size()), dito)
          << linhas.Texto();
    }
  }
  // Each said once: never twice in a row.
  const std::vector<std::string> dito = DitoDe(linhas.Texto(), banco);
  for (size_t i = 0; i < dito.size(); ++i)
    EXPECT_EQ(dito[i], i % 2 == 0 ? "não responde" : "responde de novo") << linhas.Texto();
  EXPECT_FALSE(encerrado);
}

}  // namespace
}  // namespace vorn
