#ifndef VORN_TESTS_APP_E2E_PROGRAMA_NA_PASTA_H_
#define VORN_TESTS_APP_E2E_PROGRAMA_NA_PASTA_H_

// The real program on a folder of its own, as the end-to-end tests run it:
// a trigger file goes in, the program builds the note from embedded
// Firebird, talks to the loopback municipality over mutual TLS, and a result
// file comes out.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/time_zone.h"
#include "tests/support/cert_kit.h"
#include "tests/support/firebird_test.h"
#include "tests/support/passagem_tcp.h"
#include "tests/support/programa_filho.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/servidor_firebird.h"
#include "tests/support/test_https_server.h"

namespace vorn {

// The web account the ABRASF 1 header carries; never saved in the clear.
inline constexpr char kUsuarioWeb[] = "usuario-web-k7q";
inline constexpr char kSenhaWeb[] = "senha-web-x9z";

inline std::string Roteiro(const std::string& nome) {
  return ReadFileBytes(std::string(VORN_SOURCE_DIR) + "/tests/support/roteiros/" + nome);
}

// A repository script with the lot processed at once: the program really
// waits before each query.
inline std::string Imediato(const std::string& roteiro) {
  return "{\"imediato\": true," + roteiro.substr(roteiro.find('{') + 1);
}

struct Municipio {
  const char* codigo;
  const char* provedor;
};
inline constexpr Municipio kCiga{"9999901", "CIGA"};
inline constexpr Municipio kBelford{"9999902", "Belford"};
// The provider whose cancellation is followed by a query by invoice number,
// on the ABRASF 2 definition.
inline constexpr Municipio kSystemPro{"9999903", "SystemPro"};

inline const char* const kSujeito = testing::CertKit::kCnpjSubject;

// How many times `trecho` occurs in `texto`.
inline size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  size_t n = 0;
  for (size_t i = texto.find(trecho); i != std::string::npos; i = texto.find(trecho, i + 1)) ++n;
  return n;
}

// What a run says while its claim file cannot be told, and once it can again.
// The identity the program's run goes by (its run folder's name), read
// from /proc as the program reads its own.
inline std::string IdentidadeDe(pid_t pid) {
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream campos(stat.substr(stat.rfind(')') + 2));
  std::string campo;
  for (int n = 3; n <= 22 && campos >> campo; ++n)
    if (n == 22)
      return std::to_string(pid) + "-" + campo + "-" +
             Trim(ReadFileBytes("/proc/sys/kernel/random/boot_id"));
  return {};
}

inline constexpr char kUsoEmDuvida[] = "Não é possível saber se o arquivo de uso da pasta ";
inline constexpr char kUsoDeVolta[] =
    " pode ser lido de novo e ainda indica esta execução: os disparos seguem";

// The files of the folder `pasta` and below it, by path.
inline std::vector<std::string> ArquivosEm(const std::string& pasta) {
  std::vector<std::string> achados;
  for (const auto& f : std::filesystem::recursive_directory_iterator(pasta))
    if (f.is_regular_file()) achados.push_back(f.path().string());
  return achados;
}

// A mount point beside the test's folder (its name and "-" `nome`), which
// TestFolder does not clear: made afresh, empty, with nothing mounted on it.
inline std::string PontoDeMontagem(const std::string& raiz, const std::string& nome = "montada") {
  const std::string ponto = raiz.substr(0, raiz.size() - 1) + "-" + nome + "/";
  test::Remover(ponto);
  ForceDirectories(ponto);
  return ponto;
}

// One run's root: the databases and their file, the provider definitions,
// the program's folder and settings, the mock and the program itself.
class ProgramaNaPasta : public ::testing::Test {
 protected:
  // With `com_servidor` the databases are on a server of the test's own
  // (bancos_), which the test may stop and start again.
  void Preparar(const Municipio& m, const std::string& roteiro, bool com_servidor = false) {
    // The test municipalities' dates, month folders among them, are São
    // Paulo's, in the program as here.
    SetLocalZone(TimeZone::Load("America/Sao_Paulo"));
    // The databases are made, then released: the engine lets one process at
    // a time open a file.
    const test::TestDatabases dbs =
        com_servidor ? BancosNoServidor() : test::MakeTestDatabases(charset_bancos_);
    raiz_ = dbs.folder + "/";
    pasta_ = raiz_ + "programa/";
    WriteFileBytes(raiz_ + "config.txt", dbs.cadastro + "\n" + dbs.escritorio + "\n");

    servidor_ = std::make_unique<testing::TestHttpsServer>(kit_, [this] {
      testing::TestHttpsServer::Options o;
      o.scripted = true;
      o.fechar_reusada = fechar_reusada_;
      return o;
    }());
    servidor_->LoadScript(roteiro);

    // The municipality's address is known once the mock has its port.
    const std::string ini = raiz_ + "ini/";
    ForceDirectories(ini);
    const std::string dados = std::string(VORN_SOURCE_DIR) + "/tests/nfse/services/data/";
    for (const char* f : {"CIGA.ini", "Belford.ini"})
      WriteFileBytes(ini + f, ReadFileBytes(dados + f));
    WriteFileBytes(ini + "SystemPro.ini", ReadFileBytes(dados + "Belford.ini"));
    WriteFileBytes(ini + "Cidades.ini",
                   ReplaceAll(ReadFileBytes(dados + "Cidades.ini") +
                                  "\n[9999903]\nNome=Cidade Teste Tres\nUF=PR\n"
                                  "Provedor=SystemPro\nNomeURL_H=127.0.0.1:8443\n"
                                  "NomeURL_P=127.0.0.1:8443\n",
                              "127.0.0.1:8443", "127.0.0.1:" + std::to_string(servidor_->port())));

    ForceDirectories(pasta_ + "XML/GERADAS");
    const std::string settings = std::string() + "[Emitente]\r\nCodCidade=" + m.codigo +
                                 "\r\n"
                                 "[Certificado]\r\nSSLLib=1\r\nCryptLib=1\r\nHttpLib=3\r\n"
                                 "XmlSignLib=1\r\nCaminho=" +
                                 kit_.Path("cnpj.pfx") +
                                 "\r\nSenha=" + testing::CertKit::kPassword +
                                 "\r\nArquivoCA=" + kit_.Path("ca.crt") +
                                 "\r\n"
                                 "[Geral]\r\nSalvar=1\r\nPathINI=" +
                                 ini +
                                 "\r\n"
                                 "[WebService]\r\nAmbiente=1\r\nSalvarSoap=1\r\nUserWeb=" +
                                 kUsuarioWeb + "\r\nSenhaWeb=" + kSenhaWeb +
                                 "\r\n"
                                 "[BancoDados]\r\nUsuario=SYSDBA\r\nSenha=teste\r\n";
    WriteFileBytes(Ini(), settings);
    chmod(Ini().c_str(), 0644);
  }

  test::TestDatabases BancosNoServidor() {
    test::TestDatabases dbs;
    dbs.folder = test::TestFolder();
    bancos_ = std::make_unique<test::ServidorFirebird>(dbs.folder + "/servidor");
    std::string erro;
    if (!bancos_->Preparar(erro) || !bancos_->Iniciar()) {
      ADD_FAILURE() << erro << bancos_->Log();
      bancos_.reset();  // the test ends at its check
      return dbs;
    }
    const std::string data = std::string(VORN_SOURCE_DIR) + "/tests/app/data/";
    dbs.cadastro = bancos_->CriarBanco(dbs.folder + "/cadastro.fdb", data + "cadastro.sql");
    dbs.escritorio = bancos_->CriarBanco(dbs.folder + "/escritorio.fdb", data + "escritorio.sql");
    return dbs;
  }

  void Disparar(const std::string& nome) { WriteFileBytes(pasta_ + "XML/GERADAS/" + nome, ""); }

  void Iniciar(const std::string& saida = "saida.txt", bool sem_contorno = false,
               bool headless = true, const std::string& arquivo = "") {
    ASSERT_TRUE(Lancar(programa_, raiz_ + saida, sem_contorno, headless, arquivo));
  }

  // The program on this folder, its lines to `saida`. With `sem_contorno`
  // root's way past permission bits is gone, so a read-only folder is one.
  // `arquivo`: the program's file by another name.
  bool Lancar(test::ProgramaFilho& programa, const std::string& saida, bool sem_contorno = false,
              bool headless = true, const std::string& arquivo = "") const {
    const std::string lock = raiz_ + "lock";
    ForceDirectories(lock);
    // The embedded engine run by root gives its lock files to the "firebird"
    // user and group where that user exists (a machine with a Firebird
    // server); without root's way past permission bits the program is then
    // any user of the engine there, and needs that group.
    const passwd* motor = sem_contorno ? getpwnam("firebird") : nullptr;
    const gid_t grupo_motor = motor != nullptr ? motor->pw_gid : 0;
    return programa.Iniciar(pasta_dada_.empty() ? pasta_ : pasta_dada_,
                            {.headless = headless,
                             .saida = saida,
                             .no_filho =
                                 [&] {
                                   if (no_filho_) no_filho_();
                                   // The window's boxes, as a person would see them.
                                   if (!headless) setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1);
                                   setenv("FIREBIRD_LOCK", lock.c_str(), 1);
                                   if (grupo_motor != 0 && setgroups(1, &grupo_motor) != 0)
                                     _exit(125);
                                   if (sem_contorno) test::SoltarContornoDePermissoes();
                                 },
                             .programa = arquivo});
  }

  // The claims in hand, by name, in the folder of whichever run holds them.
  std::vector<std::string> Posses() const {
    namespace fs = std::filesystem;
    const std::string andamento = pasta_ + "XML/ANDAMENTO";
    for (int vez = 1;; ++vez) {
      std::vector<std::string> nomes;
      std::error_code erro;
      fs::recursive_directory_iterator it(andamento, erro), fim;
      for (; !erro && it != fim; it.increment(erro)) {
        std::error_code e;
        if (it->is_regular_file(e)) nomes.push_back(it->path().filename());
      }
      if (!erro || !DirectoryExists(andamento) || vez == 100) return nomes;
      // A running program removed a run's folder while it was listed.
    }
  }

  // Until the result file of each trigger is there; false when the program
  // ended first.
  bool AguardarResultados(const std::vector<std::string>& nomes) {
    return programa_.Aguardar([&] {
      bool todos = true;
      for (const std::string& n : nomes) todos = todos && FileExists(Processada(n));
      // The result file is complete once its trigger is gone.
      for (const std::string& n : nomes) todos = todos && !FileExists(pasta_ + "XML/GERADAS/" + n);
      const std::vector<std::string> posses = Posses();
      for (const std::string& n : nomes)
        todos = todos && std::find(posses.begin(), posses.end(), n) == posses.end();
      return todos;
    });
  }

  bool AguardarSaida(const std::string& texto) { return programa_.AguardarSaida(texto); }

  // The lot query's answer held until the file it returns is written: the
  // world changes while the trigger is in hand.
  std::string SegurarConsultaDoLote() {
    const std::string soltar = raiz_ + "soltar";
    std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
    const std::string lote = "\"ConsultarLoteRpsEnvio\": [\n   {";
    EXPECT_NE(roteiro.find(lote), std::string::npos);
    roteiro.replace(roteiro.find(lote), lote.size(),
                    lote + "\"segurar_ate\": \"" + soltar + "\", ");
    servidor_->LoadScript(roteiro);
    // Past the held answer on a loaded machine.
    TempoLimite(120000);
    return soltar;
  }

  // The settings' web-service time-out, in ms.
  void TempoLimite(int ms) const {
    WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[WebService]\r\n",
                                     "[WebService]\r\nTimeOut=" + std::to_string(ms) + "\r\n"));
  }

  // How many times the mock saw the operation.
  size_t Vezes(const std::string& operacao) const {
    const std::vector<std::string> ops = Operacoes();
    return static_cast<size_t>(std::count(ops.begin(), ops.end(), operacao));
  }

  // No trigger left in hand.
  bool SemPosse() const { return Posses().empty(); }

  // The SOAPAction of each request the mock recorded, by the operation's
  // last path segment, with the client certificate checked.
  std::vector<std::string> Operacoes() const {
    std::vector<std::string> ops;
    for (const auto& r : servidor_->Records()) {
      EXPECT_EQ(r.peer_subject, kSujeito);
      std::string acao = r.Header("SOAPAction");
      acao = acao.substr(acao.rfind('/') + 1);
      if (!acao.empty() && acao.back() == '"') acao.pop_back();
      ops.push_back(acao);
    }
    return ops;
  }

  // The invoice file the program saved for invoice `numero`.
  std::string NotaSalva(const std::string& numero) const {
    std::string achado;
    for (const auto& f : std::filesystem::recursive_directory_iterator(pasta_ + "Docs")) {
      const std::string nome = f.path().string();
      if (nome.ends_with(numero + "-nfse.xml")) {
        EXPECT_EQ(achado, "") << "two invoice files";
        achado = nome;
      }
    }
    return achado;
  }

  // SIGTERM ends the runner after the trigger in hand; the status it exits
  // with.
  int Parar() { return programa_.Parar(SIGTERM); }

  void TearDown() override {
    programa_.Matar();
    passagem_.reset();
    bancos_.reset();
  }

  std::string Ini() const { return pasta_ + "vorn-nfse.ini"; }
  std::string Processada(const std::string& nome) const {
    return pasta_ + "XML/PROCESSADAS/" + nome;
  }
  std::string Saida() const { return programa_.Saida(); }

  const testing::CertKit& kit_ = testing::TestCertKit();
  bool fechar_reusada_ = false;  // see TestHttpsServer::Options
  // The default charset of the embedded databases Preparar makes.
  std::string charset_bancos_ = "WIN1252";
  std::unique_ptr<test::ServidorFirebird> bancos_;
  std::unique_ptr<test::PassagemTcp> passagem_;
  std::unique_ptr<testing::TestHttpsServer> servidor_;
  std::string raiz_, pasta_;
  // The folder as the program is given it, when not pasta_; what the child
  // does before the program runs.
  std::string pasta_dada_;
  std::function<void()> no_filho_;
  test::ProgramaFilho programa_;
};

}  // namespace vorn

#endif  // VORN_TESTS_APP_E2E_PROGRAMA_NA_PASTA_H_
