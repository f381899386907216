// The real program on a folder of its own: a trigger file goes in, the
// program builds the note from embedded Firebird, talks to the loopback
// municipality over mutual TLS, and a result file comes out. Each test is a
// run of its own (ctest runs them side by side).

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/file_lock.h"
#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/base/process_identity.h"
#include "platform/base/scope_guard.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/crypto/secret_box.h"
#include "programa_na_pasta.h"
#include "tests/support/cert_kit.h"
#include "tests/support/compartilhamento_falho.h"
#include "tests/support/filhos_no_proc.h"
#include "tests/support/firebird_test.h"
#include "tests/support/imutavel.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/locale_latin1.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/passagem_tcp.h"
#include "tests/support/pfx_trabalhoso.h"
#include "tests/support/programa_filho.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/servidor_firebird.h"
#include "tests/support/test_https_server.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

using testing::CertKit;
using testing::TestCertKit;
using testing::TestHttpsServer;

// The program's stderr as a pipe of the test's own, which the test can
// fill and leave unread, as a terminal held by Ctrl+S or a stalled log
// collector would.
class SaidaEmTubo {
 public:
  SaidaEmTubo() {
    if (pipe2(fd_, O_CLOEXEC) == 0) fcntl(fd_[0], F_SETFL, O_NONBLOCK);
  }
  ~SaidaEmTubo() {
    for (int fd : fd_)
      if (fd >= 0) close(fd);
  }
  SaidaEmTubo(const SaidaEmTubo&) = delete;
  SaidaEmTubo& operator=(const SaidaEmTubo&) = delete;

  // In the child, before exec.
  void NoFilho() const { dup2(fd_[1], STDERR_FILENO); }
  // Once the child runs: the child alone writes lines.
  void FecharNoPai() {
    close(fd_[1]);
    fd_[1] = -1;
  }
  // All the program wrote so far (the test's filling left out).
  const std::string& Ler() {
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(fd_[0], buf, sizeof buf)) > 0)
      for (ssize_t i = 0; i < n; ++i)
        if (buf[i] != '\0') texto_ += buf[i];
    return texto_;
  }
  // Fills the pipe to the last byte, through a write end of its own that
  // never blocks (the child's stays blocking).
  bool Encher() {
    Ler();
    const int w = open(("/proc/self/fd/" + std::to_string(fd_[0])).c_str(),
                       O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (w < 0) return false;
    const std::string zeros(4096, '\0');
    bool cheio = false;
    for (size_t bloco = zeros.size(); bloco > 0;) {
      if (write(w, zeros.data(), bloco) > 0) continue;
      if (errno == EINTR) continue;
      cheio = errno == EAGAIN;
      if (!cheio) break;
      bloco /= 2;
    }
    close(w);
    return cheio;
  }

 private:
  int fd_[2] = {-1, -1};
  std::string texto_;
};

// The issue of row 123: its result file, its RPS kept, the operations the
// mock saw.
struct Emissao {
  Municipio municipio;
  const char* roteiro;
  const char* numero;
  const char* verificacao;
  std::vector<std::string> operacoes;
};

// The program on its folder, with what the tests of this file share.
class ProgramaPontaAPonta : public ProgramaNaPasta {
 protected:
  // The database server killed and started again on its port.
  void ReiniciarBancos() {
    bancos_->Parar();
    ASSERT_TRUE(bancos_->Iniciar()) << bancos_->Log();
  }

  // The office database's name, line 2 of the database file.
  std::string BancoDoEscritorio() const {
    const std::string config = ReadFileBytes(raiz_ + "config.txt");
    return Trim(config.substr(config.find('\n') + 1));
  }

  // A second program started on this folder, its lines to `saida`: refused
  // with 1, naming this machine and the running one's pid.
  void SegundoRecusado(const std::string& saida, const std::string& pid) const {
    test::ProgramaFilho segundo;
    ASSERT_TRUE(Lancar(segundo, saida));
    EXPECT_EQ(segundo.Esperar(), 1) << segundo.Saida();
    EXPECT_NE(segundo.Saida().find(
                  "Falha na inicialização: Outra instância do programa já está em execução na "
                  "pasta " +
                  pasta_ + " (máquina " + ThisHostName() + ", pid " + pid + ")"),
              std::string::npos)
        << segundo.Saida();
  }

  // Root's folder and everything in it made the program's user's, that
  // user running the program (no_filho_ = ComoUsuarioDoPrograma()); the
  // settings name copies of the kit's files, whose folder is root's alone,
  // the CA file beside the settings, where the office keeps it.
  // Only root may give files away.
  void EntregarAoUsuarioDoPrograma() {
    namespace fs = std::filesystem;
    for (const std::string f : {"cnpj.pfx", "ca.crt"}) {
      const std::string copia = (f == "ca.crt" ? pasta_ : raiz_) + f;
      fs::copy_file(kit_.Path(f), copia, fs::copy_options::overwrite_existing);
      WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), kit_.Path(f), copia));
    }
    ForceDirectories(raiz_ + "lock");
    const uid_t u = test::kUsuarioDoPrograma;
    ASSERT_EQ(chown(raiz_.c_str(), u, u), 0);
    for (const auto& f : fs::recursive_directory_iterator(raiz_))
      ASSERT_EQ(lchown(f.path().c_str(), u, u), 0) << f.path();
  }
  static std::function<void()> ComoUsuarioDoPrograma() {
    return [] {
      if (!test::TornarSe(test::kUsuarioDoPrograma)) _exit(125);
    };
  }

  // The program ended its start with 1 and `motivo`, its trigger 123.txt
  // left where it was dropped and nothing sent. The window says it in a box
  // and stays open, taking nothing, until it is closed (here by a stop).
  void RecusouOInicio(const std::string& motivo, bool headless = true) {
    if (!headless) {
      ASSERT_TRUE(AguardarSaida("teste: janela modal aberta: QMessageBox")) << Saida();
      programa_.Sinal(SIGTERM);
    }
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("Falha na inicialização: " + motivo), std::string::npos) << Saida();
    EXPECT_EQ(Saida().find("Pasta de disparos vigiada"), std::string::npos) << Saida();
    EXPECT_EQ(ListFiles(pasta_ + "XML/GERADAS", "*"), std::vector<std::string>{"123.txt"});
    EXPECT_TRUE(servidor_->Records().empty());
  }

  // The program with its lines in `saida`, once idle, with the pipe full.
  bool LancarComTuboCheio(test::ProgramaFilho& programa, SaidaEmTubo& saida,
                          bool headless = true) const {
    const std::string lock = raiz_ + "lock";
    if (!programa.Iniciar(pasta_, {.headless = headless, .no_filho = [&] {
                                     setenv("FIREBIRD_LOCK", lock.c_str(), 1);
                                     saida.NoFilho();
                                   }}))
      return false;
    saida.FecharNoPai();
    return programa.Aguardar([&] {
      return saida.Ler().find("Pasta de disparos vigiada") != std::string::npos;
    }) && saida.Encher();
  }

  // The folder of run `pid` when it holds trigger `nome` with `marca` in
  // its claim, else empty.
  std::string PastaComPosse(pid_t pid, const std::string& nome, const std::string& marca) const {
    const std::string andamento = pasta_ + "XML/ANDAMENTO/";
    const std::string minha = "execucao-" + std::to_string(pid) + "-";
    for (const std::string& p : ListFolders(andamento)) {
      const std::string posse = andamento + p + "/" + nome;
      if (p.starts_with(minha) && FileExists(posse) &&
          ReadFileBytes(posse).find(marca) != std::string::npos)
        return p;
    }
    return "";
  }

  // Until `programa` holds trigger `nome` with `marca` in its claim; the
  // name of its run's folder, empty when the program ended first.
  std::string AguardarPosse(test::ProgramaFilho& programa, const std::string& nome,
                            const std::string& marca) const {
    const pid_t pid = programa.pid();
    std::string achada;
    programa.Aguardar([&] { return !(achada = PastaComPosse(pid, nome, marca)).empty(); });
    return achada;
  }

  // The databases of the test's server reached through a pass-through
  // (passagem_), which the test may make hold.
  void PorPassagem() {
    passagem_ = std::make_unique<test::PassagemTcp>(bancos_->porta());
    ASSERT_NE(passagem_->porta(), 0);
    const std::string config = raiz_ + "config.txt";
    WriteFileBytes(config, ReplaceAll(ReadFileBytes(config),
                                      "127.0.0.1/" + std::to_string(bancos_->porta()) + ":",
                                      "127.0.0.1/" + std::to_string(passagem_->porta()) + ":"));
  }
  // From now on, the databases stop answering `programa` at its first call
  // after it recorded trigger `nome` as its own, `marca` in the claim.
  void ReterAposPosse(const test::ProgramaFilho& programa, const std::string& nome,
                      const std::string& marca) {
    passagem_->Reter([this, pid = programa.pid(), nome, marca] {
      return !PastaComPosse(pid, nome, marca).empty();
    });
  }

  // `n` entries named as triggers that are no files, each answered with a
  // line of the log, then trigger 123 issued all the same.
  void RespostasEEmissao(size_t n) {
    for (size_t i = 0; i < n; ++i)
      ForceDirectories(pasta_ + "XML/GERADAS/" + std::to_string(10000 + i) + ".txt");
    ASSERT_TRUE(programa_.Aguardar(
        [&] { return ListFiles(pasta_ + "XML/PROCESSADAS", "*.txt").size() == n; }));
    Disparar("123.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"}));
    EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
  }

  void Matar() { programa_.Matar(); }

  // A send the municipality read, with `na_resposta` put in front of the
  // keys of its answer, fails with `texto`; the result names the lot and
  // the RPS and says that it may have arrived; nothing is sent again.
  void EnvioQuePodeTerChegado(const std::string& na_resposta, const std::string& texto) {
    std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
    const std::string recibo = "\"EnviarLoteRpsEnvio\": [\n   {";
    ASSERT_NE(roteiro.find(recibo), std::string::npos);
    roteiro.replace(roteiro.find(recibo), recibo.size(), recibo + na_resposta);
    Preparar(kCiga, roteiro);
    // Past the handshake on a loaded machine, well before the answer.
    WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[WebService]\r\n",
                                     "[WebService]\r\nTimeOut=3000\r\n"));
    Disparar("123.txt");
    Iniciar();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();

    EXPECT_EQ(Operacoes(), (std::vector<std::string>{"RecepcionarLoteRps"}));
    const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada("123.txt")));
    EXPECT_EQ(resultado.rfind("ERRO_ENVIO_NFE=", 0), 0u) << resultado;
    EXPECT_NE(resultado.find(texto), std::string::npos) << resultado;
    const std::string aviso =
        " - o lote 123 (RPS 123) pode ter chegado à prefeitura: confira na prefeitura se foi "
        "processado antes de soltar o disparo de novo\r\n";
    ASSERT_GE(resultado.size(), aviso.size());
    EXPECT_EQ(resultado.substr(resultado.size() - aviso.size()), aviso) << resultado;
    EXPECT_EQ(std::count(resultado.begin(), resultado.end(), '\n'), 1) << resultado;
    EXPECT_TRUE(SemPosse());
  }

  // The settings file is the owner's alone, every password in it sealed,
  // and no file the program saved holds a secret.
  void VerificarSegredos() const {
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(Ini()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string ini = ReadFileBytes(Ini());
    for (const char* chave : {"Senha=", "SenhaWeb="}) {
      size_t i = ini.find(std::string("\n") + chave);
      ASSERT_NE(i, std::string::npos) << chave << "\n" << ini;
      i += 1 + std::string_view(chave).size();
      const std::string valor = Trim(ini.substr(i, ini.find('\n', i) - i));
      EXPECT_TRUE(SecretBox::IsSealedForm(valor)) << chave << valor;
    }
    EXPECT_EQ(ini.find(kSenhaWeb), std::string::npos) << ini;
    EXPECT_EQ(Saida().find(kSenhaWeb), std::string::npos) << Saida();

    size_t salvos = 0;
    for (const auto& f : fs::recursive_directory_iterator(pasta_)) {
      if (!f.is_regular_file()) continue;
      const std::string nome = f.path().string();
      if (nome == Ini() || nome.find("XML/") != std::string::npos || f.path().extension() != ".xml")
        continue;
      ++salvos;
      const std::string texto = ReadFileBytes(nome);
      EXPECT_EQ(texto.find(kUsuarioWeb), std::string::npos) << nome;
      EXPECT_EQ(texto.find(kSenhaWeb), std::string::npos) << nome;
      // The PFX password is short: only as part of a longer number.
      for (size_t i = texto.find(CertKit::kPassword); i != std::string::npos;
           i = texto.find(CertKit::kPassword, i + 1)) {
        const bool antes = i > 0 && isdigit(static_cast<unsigned char>(texto[i - 1]));
        const bool depois =
            i + 4 < texto.size() && isdigit(static_cast<unsigned char>(texto[i + 4]));
        EXPECT_TRUE(antes || depois) << nome << " @" << i;
      }
    }
    EXPECT_GT(salvos, 0u);
  }

  // A confirmed note's result file, byte for byte: only keys with a value,
  // CR LF, no link (none of these providers' answers carries one).
  void VerificarConfirmada(const std::string& disparo, const std::string& numero,
                           const std::string& verificacao) const {
    const std::string nota = NotaSalva(numero);
    ASSERT_NE(nota, "");
    EXPECT_EQ(nota.rfind(pasta_ + "Docs/", 0), 0u) << nota;
    EXPECT_NE(ReadFileBytes(nota).find("<Numero>" + numero + "</Numero>"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(Processada(disparo)),
              "NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\nPROTOCOLO_RETORNO=" +
                  verificacao + "\r\nNOME_ARQ=" + Utf8ToWindows1252(nota) + "\r\n");
  }

  // The RPS of row 123 kept under the trigger's name, with the database's
  // values and no item list.
  void VerificarAutorizada() const {
    const std::string rps = ReadFileBytes(pasta_ + "XML/AUTORIZADAS/123.txt");
    for (const char* trecho :
         {"<IdentificacaoRps><Numero>123</Numero>", "<ValorServicos>1000.00</ValorServicos>",
          "<Discriminacao>Honorarios contabeis de outubro</Discriminacao>",
          "<Cnpj>45789123000191</Cnpj>", "<ValorIss>50.00</ValorIss>"})
      EXPECT_NE(rps.find(trecho), std::string::npos) << trecho << "\n" << rps;
    // The second receivable would show only in an item list.
    EXPECT_EQ(rps.find("Assessoria"), std::string::npos) << rps;
  }

  // Root's dead run `morta` left 123.txt claimed, a start answered it and the
  // office dropped 123 again: the next start (the folder given when
  // `dada`, else removed) takes the old claim over and only removes it,
  // saying so, and RPS 123 goes out once, from the new drop.
  void EnviadoUmaVez(const std::string& morta, const std::string& saida, bool dada) {
    if (dada) {
      const uid_t u = test::kUsuarioDoPrograma;
      ASSERT_EQ(lchown(morta.c_str(), u, u), 0);
      ASSERT_EQ(lchown((morta + "/123.txt").c_str(), u, u), 0);
    }
    Iniciar(saida);
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    VerificarConfirmada("123.txt", "70001", "CV70001-X");
    if (dada) {
      EXPECT_NE(Saida().find("Disparo 123.txt: já respondido por um início anterior"),
                std::string::npos)
          << Saida();
    }
    EXPECT_FALSE(DirectoryExists(morta));
  }

  // Root's run killed during the send of 123, its lot received by the
  // municipality; then root's folder given to the program's user, the dead
  // run's folder (`pasta_morta`) left as it was.
  void MatarDuranteOEnvio(std::string& pasta_morta) {
    std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
    const std::string recibo = "\"EnviarLoteRpsEnvio\": [\n   {";
    ASSERT_NE(roteiro.find(recibo), std::string::npos);
    roteiro.replace(roteiro.find(recibo), recibo.size(), recibo + "\"segurar_ms\": 120000, ");
    Preparar(kCiga, roteiro);
    Disparar("123.txt");
    Iniciar("saida-root.txt");
    const std::string morta = AguardarPosse(programa_, "123.txt", "#vorn-nfse: enviando");
    ASSERT_NE(morta, "") << Saida();
    ASSERT_TRUE(servidor_->WaitForRecords(1, 120000)) << Saida();
    Matar();
    pasta_morta = pasta_ + "XML/ANDAMENTO/" + morta;
    ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
  }
  // The result of 123 when its send was interrupted.
  static std::string EnvioInterrompido() {
    return Utf8ToWindows1252(
        "ERRO_ENVIO_NFE=Execução anterior interrompida durante o envio do lote 123 (RPS 123), que "
        "pode ter chegado à prefeitura: confira na prefeitura se foi processado antes de soltar o "
        "disparo de novo\r\n");
  }

  // The folder of a run of an earlier boot, as root left it.
  std::string MortaDoRoot() const {
    return pasta_ + "XML/ANDAMENTO/execucao-999999-1-00000000-0000-0000-0000-000000000000";
  }
  // Root's dead run holds 123 claimed, nothing sent, in a folder the
  // program's user may not change; the program's user runs the program.
  void DeixarPosseDoRoot() {
    ForceDirectories(pasta_ + "XML/ANDAMENTO");
    ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
    ForceDirectories(MortaDoRoot());
    WriteFileBytes(MortaDoRoot() + "/123.txt", "#vorn-nfse: tomado\r\nTOMADAS=1\r\n");
    no_filho_ = ComoUsuarioDoPrograma();
  }

  void Emitir(const Emissao& e);
  void EmitirDepoisDoServidor(const std::string& saida);
};

void ProgramaPontaAPonta::Emitir(const Emissao& e) {
  Preparar(e.municipio, Imediato(Roteiro(e.roteiro)));
  Disparar("123.txt");
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();

  VerificarConfirmada("123.txt", e.numero, e.verificacao);
  VerificarAutorizada();
  EXPECT_EQ(Operacoes(), e.operacoes);
  VerificarSegredos();
  // A local disk opens neither the program's files nor its secrets.
  for (const char* aberto :
       {" fica numa montagem que mostra os arquivos", ", pode ser lido por outros usuários"})
    EXPECT_EQ(Saida().find(aberto), std::string::npos) << Saida();
}

TEST_F(ProgramaPontaAPonta, Abrasf1IssueGivesTheResultFile) {
  Emitir({kCiga,
          "abrasf1_enviar.json",
          "70001",
          "CV70001-X",
          {"RecepcionarLoteRps", "ConsultarSituacaoLoteRps", "ConsultarLoteRps"}});
}

TEST_F(ProgramaPontaAPonta, Abrasf2IssueGivesTheResultFile) {
  Emitir({kBelford,
          "abrasf2_enviar.json",
          "80001",
          "CV80001",
          {"RecepcionarLoteRps", "ConsultarLoteRps"}});
}

// The office's texts go out as its programs wrote them, whatever the charset
// of its databases: one of NONE holds Windows-1252 bytes, some of which
// happen to be valid UTF-8 ("É–" is 0xC9 0x96, "É" and a no-break space
// 0xC9 0xA0). A backspace in the description goes out as a blank.
TEST_F(ProgramaPontaAPonta, OfficeTextsGoOutAsWritten) {
  struct Case {
    const char* charset;
  };
  const Case cases[] = {{"NONE"}, {"WIN1252"}, {"UTF8"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.charset);
    charset_bancos_ = k.charset;
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    test::RunScriptAsTheOffice(raiz_ + "cadastro.fdb", k.charset,
                               "update EMPRESA set NOME = 'CAFÉ–BAR' where EMPRESA = 1;");
    test::RunScriptAsTheOffice(
        BancoDoEscritorio(), k.charset,
        "update RECEITAS_RECEBER set DESCRICAO = 'JOSÉ\u00A0DA SILVA\bCONTABILIDADE' "
        "where ID = 1;");
    Disparar("123.txt");
    Iniciar();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    VerificarConfirmada("123.txt", "70001", "CV70001-X");

    std::string lote;
    for (const auto& r : servidor_->Records())
      if (r.Header("SOAPAction").find("RecepcionarLoteRps") != std::string::npos) lote = r.body;
    struct Campo {
      const char* tag;
      const char* enviado;
    };
    const Campo campos[] = {
        {"RazaoSocial", "CAFE BAR"},
        {"Discriminacao", "JOSE DA SILVA CONTABILIDADE"},
        {"Endereco", "Rua das Acacias"},
        {"Bairro", "Jardim Paulista"},
    };
    for (const Campo& c : campos) {
      const std::string tag(c.tag);
      EXPECT_EQ(Ocorrencias(lote, "&lt;" + tag + "&gt;" + c.enviado + "&lt;/" + tag + "&gt;"), 1u)
          << tag << "\n"
          << lote;
    }
  }
}

// Row 300 holds the invoice number and an accented reason; this provider's
// cancellation carries no reason.
TEST_F(ProgramaPontaAPonta, CancellationGivesTheResultFile) {
  Preparar(kCiga, Imediato(ReplaceAll(Roteiro("abrasf1_cancelar.json"), "70001", "2026000000045")));
  Disparar("canc_300.txt");
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"canc_300.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();

  EXPECT_EQ(Operacoes(), (std::vector<std::string>{"CancelarNfse", "ConsultarNfsePorRps"}));
  const auto pedidos = servidor_->Records();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_NE(pedidos[0].body.find("&lt;Numero&gt;2026000000045&lt;/Numero&gt;"), std::string::npos)
      << pedidos[0].body;
  EXPECT_EQ(pedidos[0].body.find("duplicidade"), std::string::npos) << pedidos[0].body;
  EXPECT_NE(pedidos[1].body.find("&lt;Numero&gt;300&lt;/Numero&gt;"), std::string::npos)
      << pedidos[1].body;
  // The query by RPS brings the invoice back, cancellation and all.
  VerificarConfirmada("canc_300.txt", "2026000000045", "CV2026000000045-X");
  VerificarSegredos();
}

// The municipality accepts the cancellation and answers the query that
// follows it with a 503: the result says the cancellation was accepted, with
// its date, and what the query said; no doubt that would have it sent again.
// The query is by RPS, or, for the provider that asks so, by the invoice
// cancelled.
TEST_F(ProgramaPontaAPonta, AcceptedCancellationWhoseQueryFailsSaysItWasAccepted) {
  struct Case {
    const char* nome;
    Municipio municipio;
    const char* roteiro;
    const char* consulta;  // the query's operation in the script
    std::vector<std::string> operacoes;
    const char* servico;  // the web service's path
    const char* pedido;   // what the query asks for
  };
  const Case cases[] = {
      {"by RPS",
       kCiga,
       "abrasf1_cancelar.json",
       "ConsultarNfseRpsEnvio",
       {"CancelarNfse", "ConsultarNfsePorRps"},
       "/nfse1/ws",
       "&lt;Numero&gt;300&lt;/Numero&gt;"},
      {"by invoice number",
       kSystemPro,
       "abrasf2_cancelar.json",
       "ConsultarNfseEnvio",
       {"CancelarNfse", "ConsultarNfse"},
       "/nfse2/ws",
       "<NumeroNfseInicial>2026000000045</NumeroNfseInicial>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::string roteiro = Imediato(ReplaceAll(Roteiro(k.roteiro), "70001", "2026000000045"));
    // The script's query answers, moved to the operation this provider
    // sends, with a 503.
    const std::string consulta = "\"ConsultarNfseRpsEnvio\": [\n   {";
    ASSERT_NE(roteiro.find(consulta), std::string::npos);
    roteiro.replace(roteiro.find(consulta), consulta.size(),
                    std::string("\"") + k.consulta + "\": [\n   {\"status\": 503, ");
    Preparar(k.municipio, roteiro);
    Disparar("canc_300.txt");
    Iniciar();
    ASSERT_TRUE(AguardarResultados({"canc_300.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();

    EXPECT_EQ(Operacoes(), k.operacoes);
    const auto pedidos = servidor_->Records();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_NE(pedidos[1].body.find(k.pedido), std::string::npos) << pedidos[1].body;
    const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada("canc_300.txt")));
    EXPECT_EQ(resultado,
              "ERRO_ENVIO_NFE=O cancelamento da nota 2026000000045 foi aceito pela prefeitura em "
              "06/03/2026 09:30:00, mas a consulta que o confirma falhou: Erro Interno: 0-Erro "
              "HTTP: 503-URL: " +
                  servidor_->Url(k.servico) + "\r\n");
    // Said as what it is: no failure of the cancellation.
    EXPECT_NE(Saida().find("Disparo canc_300.txt: cancelamento aceito, sem confirmação: O "
                           "cancelamento da nota 2026000000045 foi aceito"),
              std::string::npos)
        << Saida();
    EXPECT_EQ(Saida().find("canc_300.txt: falha"), std::string::npos) << Saida();
    EXPECT_TRUE(SemPosse());
    VerificarSegredos();
  }
}

// The script's query answering without the cancellation that its invoice
// carries.
std::string SemCancelamento(std::string roteiro) {
  const size_t inicio = roteiro.find("\"<NfseCancelamento>");
  const std::string fim = "</NfseCancelamento>\",";
  const size_t depois = roteiro.find(fim, inicio);
  if (inicio == std::string::npos || depois == std::string::npos) return roteiro;
  const size_t proximo = roteiro.find('"', depois + fim.size());
  return roteiro.erase(inicio, proximo - inicio);
}

// What the municipality answers to the cancellation of row 300's invoice,
// through the program, and what the office reads. Done only when the query
// shows the invoice asked for cancelled; a query that shows it not
// cancelled, or another RPS's invoice, leaves it accepted and in doubt; an
// invoice already cancelled (E79) is said as one, with no query. One run a
// provider, the triggers one after another; nothing is sent twice.
TEST_F(ProgramaPontaAPonta, CancellationsAsTheMunicipalityAnswers) {
  const std::string numero = "2026000000045";
  const std::string aceito =
      "ERRO_ENVIO_NFE=O cancelamento da nota 2026000000045 foi aceito pela prefeitura em "
      "06/03/2026 09:30:00, mas a consulta que o confirma trouxe ";
  const std::string duvida =
      ", e não a nota 2026000000045 cancelada: confira na prefeitura se ela está cancelada antes "
      "de pedir o cancelamento de novo\r\n";
  struct Provedor {
    const char* nome;
    Municipio municipio;
    const char* roteiro;
    const char* numero;  // the script's invoice
    const char* verificacao;
    const char* ns;
    const char* embrulho;
    // ABRASF 1's confirmed cancellation is CancellationGivesTheResultFile's.
    bool confirmada;
  };
  const Provedor provedores[] = {
      {"ABRASF 1", kCiga, "abrasf1_cancelar.json", "70001", "CV2026000000045-X",
       "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd", "escapado", false},
      {"ABRASF 2", kBelford, "abrasf2_cancelar.json", "80001", "CV2026000000045",
       "http://www.abrasf.org.br/nfse.xsd", "cru", true},
  };
  for (const Provedor& p : provedores) {
    SCOPED_TRACE(p.nome);
    const std::string confirma = Imediato(ReplaceAll(Roteiro(p.roteiro), p.numero, numero));
    const std::string outro =
        ReplaceAll(ReplaceAll(SemCancelamento(Imediato(Roteiro(p.roteiro))), p.numero, "79999"),
                   "<Numero>{{rps.numero}}</Numero>", "<Numero>777777</Numero>");
    const std::string ja_cancelada =
        std::string("{\"respostas\": {\"CancelarNfseEnvio\": [{\"embrulho\": \"") + p.embrulho +
        "\", \"corpo\": \"<CancelarNfseResposta xmlns=\\\"" + p.ns +
        "\\\"><ListaMensagemRetorno><MensagemRetorno><Codigo>E79</Codigo><Mensagem>Nfse ja "
        "cancelada</Mensagem><Correcao></Correcao></MensagemRetorno></ListaMensagemRetorno>"
        "</CancelarNfseResposta>\"}]}}";
    struct Case {
      const char* nome;
      std::string roteiro;
      std::string resultado;  // empty: confirmed
      const char* log;
      std::vector<std::string> operacoes;
    };
    const std::vector<std::string> com_consulta = {"CancelarNfse", "ConsultarNfsePorRps"};
    const Case cases[] = {
        {"the query shows it not cancelled", SemCancelamento(confirma),
         aceito + "a nota 2026000000045 (RPS 300) sem cancelamento" + duvida,
         "cancelamento aceito, sem confirmação: ", com_consulta},
        {"the query shows another RPS's invoice", outro,
         aceito + "a nota 79999 (RPS 777777) sem cancelamento" + duvida,
         "cancelamento aceito, sem confirmação: ", com_consulta},
        {"already cancelled",
         ja_cancelada,
         "ERRO_ENVIO_NFE=A nota 2026000000045 já estava cancelada na prefeitura; não foi este "
         "pedido que a cancelou: E79 - Nfse ja cancelada\r\n",
         "nota já cancelada: ",
         {"CancelarNfse"}},
        {"the query shows it cancelled", confirma, "", "", com_consulta},
    };
    Preparar(p.municipio, cases[0].roteiro);
    Iniciar(std::string("saida-") + p.municipio.provedor + ".txt");
    for (const Case& k : cases) {
      SCOPED_TRACE(k.nome);
      if (k.resultado.empty() && !p.confirmada) continue;
      servidor_->LoadScript(k.roteiro);
      servidor_->ClearRecords();
      DeleteFile(Processada("canc_300.txt"));
      Disparar("canc_300.txt");
      ASSERT_TRUE(AguardarResultados({"canc_300.txt"})) << Saida();
      EXPECT_EQ(Operacoes(), k.operacoes);
      if (k.resultado.empty()) {
        VerificarConfirmada("canc_300.txt", numero, p.verificacao);
        continue;
      }
      EXPECT_EQ(Windows1252ToUtf8(ReadFileBytes(Processada("canc_300.txt"))), k.resultado);
      // Said as what it is, never as the trigger's invoice.
      EXPECT_FALSE(FileExists(pasta_ + "XML/AUTORIZADAS/canc_300.txt"));
      EXPECT_NE(Saida().find(std::string("Disparo canc_300.txt: ") + k.log), std::string::npos)
          << Saida();
    }
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Saida().find("canc_300.txt: falha"), std::string::npos) << Saida();
    EXPECT_TRUE(SemPosse());
  }
}

// A refused send, a cancellation answered with a SOAP Fault and a trigger
// name the program does not take: each gets its result file, the run goes on.
TEST_F(ProgramaPontaAPonta, FailuresInOneRun) {
  const std::string ns = "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd";
  Preparar(
      kCiga,
      R"({"respostas": {
    "EnviarLoteRpsEnvio": [{"embrulho": "escapado", "corpo": "<EnviarLoteRpsResposta xmlns=\")" +
          ns +
          R"(\"><ListaMensagemRetorno><MensagemRetorno><Codigo>E10</Codigo><Mensagem>RPS ja informado</Mensagem><Correcao>Altere o numero</Correcao></MensagemRetorno><MensagemRetorno><Codigo>E11</Codigo><Mensagem>Tomador inexistente</Mensagem></MensagemRetorno></ListaMensagemRetorno></EnviarLoteRpsResposta>"}],
    "CancelarNfseEnvio": [{"resposta": "", "corpo": "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Cancelamento fora do ar</faultstring></soap:Fault>"}]
  }})");
  const std::vector<std::string> disparos = {"123.txt", "canc_300.txt", "abc.txt"};
  for (const std::string& n : disparos) Disparar(n);
  Iniciar();
  ASSERT_TRUE(AguardarResultados(disparos)) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();

  // Each line break of the message becomes "-", and no part is empty. E10
  // says the RPS is already an invoice; a server's fault leaves the
  // cancellation in doubt, as at 500.
  EXPECT_EQ(ReadFileBytes(Processada("123.txt")),
            Utf8ToWindows1252("ERRO_ENVIO_NFE=O RPS 123 já é uma nota na prefeitura: consulte a "
                              "nota na prefeitura antes de enviar o RPS de novo-RPS ja "
                              "informado-Altere o numero-Tomador inexistente\r\n"));
  EXPECT_EQ(ReadFileBytes(Processada("canc_300.txt")),
            Utf8ToWindows1252("ERRO_ENVIO_NFE=Cancelamento fora do ar - o cancelamento da nota "
                              "2026000000045 pode ter chegado à prefeitura: confira na prefeitura "
                              "se foi processado antes de soltar o disparo de novo\r\n"));
  EXPECT_EQ(ReadFileBytes(Processada("abc.txt")),
            Utf8ToWindows1252("ERRO_ENVIO_NFE=Nome de arquivo de disparo inválido: abc.txt\r\n"));
  EXPECT_EQ(Operacoes(), (std::vector<std::string>{"RecepcionarLoteRps", "CancelarNfse"}));
  EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/GERADAS"));
  VerificarSegredos();
}

// A trigger made and then written again by name 1.5 s later (an office
// program that creates and then appends, a person who saves an empty file
// from an editor) is one request: one send, one result, nothing left.
TEST_F(ProgramaPontaAPonta, TriggerWrittenInTwoOpensIsOneRequest) {
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(vez);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    Iniciar("saida-" + std::to_string(vez) + ".txt");
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const std::string disparo = pasta_ + "XML/GERADAS/123.txt";
    // Each open by name, as the writer does; a claimed trigger is no
    // longer there, so the second open would make another.
    const auto escrever = [&](const char* texto) {
      const int fd = open(disparo.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, texto, 1), 1);
      ASSERT_EQ(close(fd), 0);
    };
    ASSERT_NO_FATAL_FAILURE(escrever("1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_NO_FATAL_FAILURE(escrever("2"));
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    VerificarConfirmada("123.txt", "70001", "CV70001-X");
    EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/GERADAS"));
    EXPECT_TRUE(SemPosse());
  }
}

// Killed right after the lot went out (the mock holds its answer meanwhile),
// then started again: no second send, and a result that says the lot may
// have arrived, naming the lot and the RPS. Repeated, since the moment of
// the kill varies.
TEST_F(ProgramaPontaAPonta, KilledAfterTheSendNeverSendsAgain) {
  std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
  const std::string recibo = "\"EnviarLoteRpsEnvio\": [\n   {";
  ASSERT_NE(roteiro.find(recibo), std::string::npos);
  roteiro.replace(roteiro.find(recibo), recibo.size(), recibo + "\"segurar_ms\": 120000, ");
  Preparar(kCiga, roteiro);
  for (int vez = 0; vez < 5; ++vez) {
    servidor_->ClearRecords();
    servidor_->LoadScript(roteiro);
    std::filesystem::remove(Processada("123.txt"));
    Disparar("123.txt");
    Iniciar("saida-" + std::to_string(vez) + ".txt");
    ASSERT_TRUE(servidor_->WaitForRecords(1, 120000)) << vez << Saida();
    Matar();

    Iniciar("saida-" + std::to_string(vez) + "-reinicio.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << vez << Saida();
    Matar();  // idle again: nothing in hand
    EXPECT_EQ(Operacoes(), (std::vector<std::string>{"RecepcionarLoteRps"})) << vez;
    EXPECT_EQ(ReadFileBytes(Processada("123.txt")), EnvioInterrompido()) << vez;
    EXPECT_TRUE(SemPosse()) << vez;
  }
}

// A municipality that drops, unanswered, a request coming on a connection
// that already carried one: each request of two issues goes out once (the
// second lot among them) and both are issued.
TEST_F(ProgramaPontaAPonta, EachRequestGoesOutOnceWhenReusedConnectionsAreDropped) {
  fechar_reusada_ = true;
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  Disparar("123.txt");
  Disparar("211.txt");
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt", "211.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();

  const std::vector<std::string> uma = {"RecepcionarLoteRps", "ConsultarSituacaoLoteRps",
                                        "ConsultarLoteRps"};
  std::vector<std::string> duas = uma;
  duas.insert(duas.end(), uma.begin(), uma.end());
  EXPECT_EQ(Operacoes(), duas);
  for (const char* disparo : {"123.txt", "211.txt"}) {
    const std::string resultado = ReadFileBytes(Processada(disparo));
    EXPECT_EQ(resultado.rfind("NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n", 0), 0u)
        << disparo << "\n"
        << resultado;
  }
}

// The municipality reads the lot and holds its answer past the program's
// time-out: the result names the lot and the RPS and says that it may have
// arrived; nothing is sent again.
TEST_F(ProgramaPontaAPonta, UnansweredSendSaysTheLotMayHaveArrived) {
  EnvioQuePodeTerChegado("\"segurar_ms\": 120000, ", "TimeOut de Requisição");
}

// The same for a gateway's 504: an answer came, but not the municipality's.
TEST_F(ProgramaPontaAPonta, GatewayTimeOutSaysTheLotMayHaveArrived) {
  EnvioQuePodeTerChegado("\"status\": 504, ", "Erro HTTP: 504");
}

// A second runner on the folder ends at once, naming the folder and the
// running one's pid; the trigger is sent once, by the first.
TEST_F(ProgramaPontaAPonta, SecondInstanceOnTheFolderExitsWithOne) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  Disparar("123.txt");
  const std::string saida2 = raiz_ + "saida2.txt";
  test::ProgramaFilho segundo;
  ASSERT_TRUE(Lancar(segundo, saida2));
  const int status = segundo.Esperar();
  ASSERT_GE(status, 0);
  EXPECT_EQ(status, 1);
  const std::string linhas = ReadFileBytes(saida2);
  EXPECT_NE(
      linhas.find("Outra instância do programa já está em execução na pasta " + pasta_ +
                  " (máquina " + ThisHostName() + ", pid " + std::to_string(programa_.pid()) + ")"),
      std::string::npos)
      << linhas;
  EXPECT_EQ(linhas.find("Bancos de dados abertos"), std::string::npos) << linhas;

  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  Matar();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
}

// Whether a child may make namespaces of these kinds (unshare): a container
// may forbid it.
bool NamespacesPodemSerCriados(int tipos) {
  const pid_t filho = fork();
  if (filho == 0) _exit(unshare(tipos) == 0 ? 0 : 1);
  int status = -1;
  waitpid(filho, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// For the child, before the program runs: from here on it is another
// machine, named `host`, with the machine id and boot id in the files
// `id` and `boot` (a mount, UTS and pid namespace of its own). The child
// stays as the program's parent, passing on the stop signals and its
// status; SIGUSR1 powers the machine off (the program killed, then the
// child ends). The program dies with the child.
// With `host` empty, a container of this machine: its host name, machine id
// and boot, a pid namespace of its own.
std::function<void()> OutraMaquina(const std::string& host, const std::string& id,
                                   const std::string& boot) {
  return [=] {
    if (unshare(CLONE_NEWNS | CLONE_NEWPID | (host.empty() ? 0 : CLONE_NEWUTS)) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        (!host.empty() && sethostname(host.data(), host.size()) != 0))
      _exit(124);
    static pid_t programa = fork();
    if (programa < 0) _exit(124);
    if (programa > 0) {
      struct sigaction passar {};
      passar.sa_handler = [](int sinal) { kill(programa, sinal == SIGUSR1 ? SIGKILL : sinal); };
      for (int sinal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaction(sinal, &passar, nullptr);
      int status = 0;
      while (waitpid(programa, &status, 0) < 0 && errno == EINTR) {
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || mount("proc", "/proc", "proc", 0, nullptr) != 0)
      _exit(124);
    if (!host.empty() &&
        (mount(boot.c_str(), "/proc/sys/kernel/random/boot_id", nullptr, MS_BIND, nullptr) != 0 ||
         mount(id.c_str(), "/etc/machine-id", nullptr, MS_BIND, nullptr) != 0))
      _exit(124);
  };
}

// A live run is known by what it holds, whoever runs it: root's start by
// hand beside the service user's run, the service user's beside root's,
// and a second service user's, each while the first has a trigger in hand,
// is refused, naming the live run; its lock and use file are left as they
// were, the live run goes on (it answers what is dropped, a stop ends it
// with 0), and the RPS goes out once.
TEST_F(ProgramaPontaAPonta, SecondStartOfAnotherUserNeverTakesTheFolderOfALiveRun) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste age como outros usuários: pede o root";
  struct Case {
    const char* nome;
    uid_t primeiro, segundo;
    // The lock file removed by hand first: the second start takes a lock
    // and fails after it, on the use file.
    bool sem_trava;
    // The use file gone during each second start (as by hand, or by a
    // restore), put back after it: the lock alone refuses.
    bool sem_uso;
  };
  const uid_t servico = test::kUsuarioDoPrograma, outro = test::kOutroUsuario;
  const Case cases[] = {
      {"root beside the service user", servico, 0, false, false},
      {"the service user beside root", 0, servico, false, false},
      {"two service users", servico, outro, false, false},
      {"root beside the service user, its lock file removed", servico, 0, true, false},
      {"the service user beside root, its use file gone", 0, servico, false, true},
      {"two service users, the use file gone", servico, outro, false, true},
  };
  const auto como = [](uid_t u) -> std::function<void()> {
    if (u == 0) return nullptr;
    return [u] {
      if (!test::TornarSe(u)) _exit(125);
    };
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    // The note is issued beside three more starts: on a loaded machine the
    // municipality's answer may come later than the settings' 5 s, and a
    // time-out is not what this test is about.
    TempoLimite(120000);
    if (k.primeiro != 0) {
      ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
    }
    // A folder both may change, as an office sets one for two users.
    chmod(raiz_.c_str(), 0777);
    chmod(pasta_.c_str(), 0777);
    chmod((raiz_ + "lock").c_str(), 0777);
    no_filho_ = como(k.primeiro);
    Iniciar();
    no_filho_ = nullptr;
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const std::string trava = pasta_ + "vorn-nfse.lock", em_uso = pasta_ + "vorn-nfse.em-uso";
    struct stat antes_trava {
    }, antes_uso{};
    ASSERT_EQ(lstat(trava.c_str(), &antes_trava), 0);
    ASSERT_EQ(lstat(em_uso.c_str(), &antes_uso), 0);
    Disparar("123.txt");
    // Held still below, the live run has nothing in hand: no send waits
    // on the municipality meanwhile.
    if (k.sem_uso) {
      ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    }
    const std::string guardado = raiz_ + "em-uso.guardado";
    for (int vez = 0; vez < 3; ++vez) {
      if (k.sem_trava) {
        ASSERT_EQ(unlink(trava.c_str()), 0);
      }
      // The live run, seeing its use file gone, would rightly end and free
      // its lock: it is held still (the program itself, not its output's
      // forwarder) until the use file is back, so the lock alone refuses.
      // Never left stopped, whatever fails below.
      const ScopeGuard seguir([this] { programa_.Soltar(); });
      if (k.sem_uso) {
        ASSERT_TRUE(programa_.Deter()) << Saida();
        ASSERT_EQ(rename(em_uso.c_str(), guardado.c_str()), 0);
      }
      test::ProgramaFilho segundo;
      no_filho_ = como(k.segundo);
      ASSERT_TRUE(Lancar(segundo, raiz_ + "segundo.txt"));
      no_filho_ = nullptr;
      EXPECT_EQ(segundo.Esperar(), 1) << segundo.Saida();
      if (k.sem_uso) {
        EXPECT_FALSE(FileExists(em_uso)) << segundo.Saida();
        ASSERT_EQ(rename(guardado.c_str(), em_uso.c_str()), 0);
        programa_.Soltar();
      }
      EXPECT_NE(segundo.Saida().find(
                    "Falha na inicialização: Outra instância do programa já está em execução na "
                    "pasta " +
                    pasta_ + " (máquina " + ThisHostName() + ", pid " +
                    std::to_string(programa_.pid()) + ")"),
                std::string::npos)
          << segundo.Saida();
      EXPECT_EQ(segundo.Saida().find("Bancos de dados abertos"), std::string::npos)
          << segundo.Saida();
      struct stat st {};
      if (k.sem_trava) {
        // Made again by the live run, its own.
        ASSERT_TRUE(programa_.Aguardar([&] {
          return lstat(trava.c_str(), &st) == 0 && st.st_uid == k.primeiro &&
                 LockHolder::Parse(ReadFileBytes(trava)).pid == std::to_string(programa_.pid());
        })) << Saida();
      } else {
        ASSERT_EQ(lstat(trava.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, antes_trava.st_ino);
      }
      ASSERT_EQ(lstat(em_uso.c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, antes_uso.st_ino);
      EXPECT_EQ(LockHolder::Parse(ReadFileBytes(em_uso)).pid, std::to_string(programa_.pid()));
    }
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    // It still answers what is dropped.
    ForceDirectories(pasta_ + "XML/GERADAS/10000.txt");
    ASSERT_TRUE(programa_.Aguardar([&] { return FileExists(Processada("10000.txt")); })) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Saida().find("não indica mais esta execução"), std::string::npos) << Saida();
    EXPECT_EQ(Saida().find("outro usuário"), std::string::npos) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    VerificarConfirmada("123.txt", "70001", "CV70001-X");
    servidor_.reset();
  }
}

// A start by mistake on the service user's folder while no run is live, by
// root or by a second service user of the folder's group, under an umask
// of 077 or 027, refused after the lock (root on the key, the second user
// on the settings the service user sealed): the lock file is left as it was found
// (its inode, owner and mode), or, removed beforehand, made readable by
// all; no use file stays. The service user's next start works, each time,
// and makes the lock file its own again.
TEST_F(ProgramaPontaAPonta, MistakenStartOnTheServiceUsersFolderLeavesItsLockToIt) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste age como outros usuários: pede o root";
  struct Case {
    const char* nome;
    uid_t quem;  // who starts by mistake
    mode_t umask;
    bool sem_trava;  // the lock file removed before each such start
  };
  const uid_t servico = test::kUsuarioDoPrograma, outro = test::kOutroUsuario;
  const Case cases[] = {
      {"root, umask 077", 0, 077, false},
      {"root, umask 027", 0, 027, false},
      {"root, umask 077, no lock file", 0, 077, true},
      {"a second service user, umask 077", outro, 077, false},
      {"a second service user, umask 027", outro, 027, false},
      {"a second service user, umask 027, no lock file", outro, 027, true},
  };
  const auto como = [](uid_t u, mode_t mascara) -> std::function<void()> {
    return [u, mascara] {
      umask(mascara);
      if (u != 0 && !test::TornarSe(u)) _exit(125);
    };
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
    // Shared with the second user's group, as an office sets one for two
    // service users.
    ASSERT_EQ(chown(pasta_.c_str(), servico, outro), 0);
    ASSERT_EQ(chmod(pasta_.c_str(), 02775), 0);
    // Where each start's lines go.
    ASSERT_EQ(chmod(raiz_.c_str(), 0777), 0);
    const std::string trava = pasta_ + "vorn-nfse.lock", em_uso = pasta_ + "vorn-nfse.em-uso";
    const std::string chave = pasta_ + "vorn-nfse.chave";
    // The service user's run, which seals the settings with its key.
    no_filho_ = como(servico, 077);
    Iniciar("servico.txt");
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    ASSERT_EQ(Parar(), 0) << Saida();
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(vez);
      if (k.sem_trava) {
        ASSERT_EQ(unlink(trava.c_str()), 0);
      }
      struct stat antes {};
      ASSERT_EQ(lstat(trava.c_str(), &antes) == 0, !k.sem_trava);
      no_filho_ = como(k.quem, k.umask);
      Iniciar("engano-" + std::to_string(vez) + ".txt");
      EXPECT_EQ(programa_.Esperar(), 1) << Saida();
      EXPECT_NE(Saida().find("Falha na inicialização: "), std::string::npos) << Saida();
      EXPECT_NE(Saida().find(k.quem == 0 ? " com a chave " + chave + ", que é de outro usuário"
                                         : "O arquivo de configuração " + Ini() +
                                               " não pode ser lido pelo programa"),
                std::string::npos)
          << Saida();
      struct stat st {};
      ASSERT_EQ(lstat(trava.c_str(), &st), 0);
      if (k.sem_trava) {
        EXPECT_EQ(st.st_uid, k.quem);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
      } else {
        EXPECT_EQ(st.st_ino, antes.st_ino);
        EXPECT_EQ(st.st_uid, servico);
        EXPECT_EQ(st.st_mode & 07777, antes.st_mode & 07777);
      }
      EXPECT_FALSE(FileExists(em_uso));

      no_filho_ = como(servico, 077);
      Iniciar("servico-" + std::to_string(vez) + ".txt");
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      EXPECT_EQ(Saida().find("não pode ser aberto pelo programa"), std::string::npos) << Saida();
      ASSERT_EQ(lstat(trava.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, servico);
      EXPECT_EQ(Parar(), 0) << Saida();
    }
    no_filho_ = nullptr;
    servidor_.reset();
  }
}

// A second service user's start on the first's folder that the second's
// group may write too (mode 2775), its Docs and XML folders the first's
// alone: the line says whose the folder is, and its fix for when the first
// does not run the program, followed as written (the commands it names,
// run by root), lets the second user's next start run and issue a trigger.
TEST_F(ProgramaPontaAPonta, GroupFolderLineFollowedLetsTheSecondUserRun) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste age como outros usuários: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  for (const char* p : {"Docs", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"})
    ForceDirectories(pasta_ + p);
  ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
  const uid_t servico = test::kUsuarioDoPrograma, outro = test::kOutroUsuario;
  // What the office shares besides the folder: the databases, the
  // certificate, where each start's lines go.
  ASSERT_EQ(chmod(raiz_.c_str(), 0777), 0);
  ASSERT_EQ(chmod((raiz_ + "lock").c_str(), 0777), 0);
  for (const auto& f : std::filesystem::directory_iterator(raiz_)) {
    if (f.is_regular_file()) {
      ASSERT_EQ(chmod(f.path().c_str(), 0666), 0) << f.path();
    }
  }
  // The folder and its XML set for the group; Docs as the first user's
  // runs made it.
  for (const char* p :
       {"", "XML", "XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"}) {
    ASSERT_EQ(chown((pasta_ + p).c_str(), servico, outro), 0) << p;
    ASSERT_EQ(chmod((pasta_ + p).c_str(), 02775), 0) << p;
  }
  ASSERT_EQ(chmod((pasta_ + "Docs").c_str(), 0755), 0);
  const auto nome = [](uid_t u) {
    return getpwuid(u) != nullptr ? std::string(getpwuid(u)->pw_name) : std::to_string(u);
  };
  const std::string grupo =
      getgrgid(outro) != nullptr ? std::string(getgrgid(outro)->gr_name) : std::to_string(outro);
  const std::string pasta = ExcludeTrailingSlash(pasta_);
  no_filho_ = [outro] {
    umask(022);
    if (!test::TornarSe(outro)) _exit(125);
  };
  Iniciar("outro-1.txt");
  const std::string linha = "A pasta do programa " + pasta + " é do usuário " + nome(servico) +
                            ", e o grupo " + grupo + ", de que o usuário do programa (" +
                            nome(outro) + ") faz parte, também pode alterá-la (modo 2775)";
  ASSERT_TRUE(AguardarSaida(linha)) << Saida();
  // Refused on Docs, which the first user's runs keep.
  EXPECT_EQ(programa_.Esperar(), 1) << Saida();
  EXPECT_NE(Saida().find("Falha na inicialização: A pasta dos XML salvos " + pasta_ + "Docs/"),
            std::string::npos)
      << Saida();
  const std::string saida = Saida();
  const std::string antes =
      "; se não, dê a pasta, com tudo o que há nela, ao usuário do programa (" + nome(outro) +
      "): ";
  const size_t i = saida.find(antes, saida.find(linha));
  ASSERT_NE(i, std::string::npos) << saida;
  const std::string conserto =
      saida.substr(i + antes.size(), saida.find('\n', i) - i - antes.size());
  EXPECT_EQ(conserto, "chown -R " + nome(outro) + " " + pasta + " e chmod g-w " + pasta);
  // Followed as written.
  size_t inicio = 0;
  for (size_t fim; inicio < conserto.size(); inicio = fim + 3) {
    fim = conserto.find(" e ", inicio);
    if (fim == std::string::npos) fim = conserto.size();
    const std::string comando = conserto.substr(inicio, fim - inicio);
    ASSERT_EQ(std::system(comando.c_str()), 0) << comando;
  }
  Iniciar("outro-2.txt");
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  EXPECT_EQ(Saida().find(linha), std::string::npos) << Saida();
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  no_filho_ = nullptr;
}

// Root's start by hand beside the service user's run, on the service
// user's folder that only it may write (mode 0755), headless and in the
// window: refused on the lock, its line says whose the folder is and to
// start the program as that user, never that others may write it nor to
// take it from them; the live run goes on.
TEST_F(ProgramaPontaAPonta, RootBesideTheServiceOnItsFolderIsToldWhoseItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste age como outros usuários: pede o root";
  struct Case {
    const char* nome;
    bool headless;
  };
  const Case cases[] = {{"headless", true}, {"window", false}};
  const std::string servico = std::to_string(test::kUsuarioDoPrograma);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
    ASSERT_EQ(chmod(pasta_.c_str(), 0755), 0);
    // Firebird's lock folder, which both runs share.
    chmod(raiz_.c_str(), 0777);
    chmod((raiz_ + "lock").c_str(), 0777);
    no_filho_ = ComoUsuarioDoPrograma();
    Iniciar();
    no_filho_ = nullptr;
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    test::ProgramaFilho segundo;
    ASSERT_TRUE(Lancar(segundo, raiz_ + "segundo.txt", false, k.headless));
    const std::string linha = "A pasta do programa " + ExcludeTrailingSlash(pasta_) +
                              " é do usuário " + servico + ", e só ele pode alterá-la (modo 0755)";
    if (!k.headless) {
      ASSERT_TRUE(segundo.AguardarSaida("teste: janela modal aberta: QMessageBox"))
          << segundo.Saida();
      segundo.Sinal(SIGTERM);
    }
    EXPECT_EQ(segundo.Esperar(), 1) << segundo.Saida();
    EXPECT_NE(
        segundo.Saida().find("Outra instância do programa já está em execução na pasta " + pasta_),
        std::string::npos)
        << segundo.Saida();
    EXPECT_EQ(Ocorrencias(segundo.Saida(), linha), 1u) << segundo.Saida();
    EXPECT_NE(segundo.Saida().find("Se é " + servico + " quem executa o programa, inicie-o como " +
                                   servico),
              std::string::npos)
        << segundo.Saida();
    for (const char* nunca : {"pode ser alterada por outros", "chown root e chmod"})
      EXPECT_EQ(segundo.Saida().find(nunca), std::string::npos) << segundo.Saida();
    Disparar("123.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    servidor_.reset();
  }
}

// Two office machines on one program folder, through a share that keeps
// each machine's locks to itself (the second machine reaches the folder
// through a bindfs mount of its own). The second never runs beside the
// first, and names it; the first killed with its claim file left, the
// second still refuses, naming the file to remove; once removed, it takes
// the folder. The same machine after a reboot (its id and name, another
// boot) takes over at once. RPS 123 goes out once.
TEST_F(ProgramaPontaAPonta, SecondMachineOnASharedFolderNeverRunsBesideTheFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta e cria namespaces: pede o root";
  if (!FileExists("/etc/machine-id")) GTEST_SKIP() << "a máquina não tem /etc/machine-id";
  if (!NamespacesPodemSerCriados(CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWPID))
    GTEST_SKIP() << "a máquina não deixa criar namespaces (unshare)";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string outra_raiz = PontoDeMontagem(raiz_, "outra-maquina");
  const test::BindfsMontado compartilhada(raiz_, outra_raiz);
  if (!compartilhada.Montado()) GTEST_SKIP() << compartilhada.Motivo();
  const std::string identidades = raiz_ + "identidades/";
  ForceDirectories(identidades);
  WriteFileBytes(identidades + "id", "0123456789abcdef0123456789abcdef\n");
  WriteFileBytes(identidades + "boot-1", "11111111-1111-1111-1111-111111111111\n");
  WriteFileBytes(identidades + "boot-2", "22222222-2222-2222-2222-222222222222\n");
  const std::string na_outra = outra_raiz + "programa/";
  const std::string em_uso = na_outra + "vorn-nfse.em-uso";
  test::ProgramaFilho outra;
  const auto lancar_outra = [&](const std::string& saida, const std::string& boot) {
    pasta_dada_ = na_outra;
    no_filho_ = OutraMaquina("outra-maquina", identidades + "id", identidades + boot);
    const bool ok = Lancar(outra, raiz_ + saida);
    pasta_dada_.clear();
    no_filho_ = nullptr;
    return ok;
  };

  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  const std::string recusa = "O programa está em execução na pasta " + na_outra +
                             " em outra máquina (" + ThisHostName() + ", pid " +
                             std::to_string(programa_.pid()) + ")";
  const std::string conserto = "se a máquina " + ThisHostName() +
                               " foi desligada ou o programa não está mais em execução nela, "
                               "remova o arquivo " +
                               em_uso + " e inicie o programa de novo";
  // Started at once, again and again: never beside the first.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(lancar_outra("outra-1.txt", "boot-1"));
    EXPECT_EQ(outra.Esperar(), 1) << ReadFileBytes(raiz_ + "outra-1.txt");
    const std::string linhas = ReadFileBytes(raiz_ + "outra-1.txt");
    EXPECT_NE(linhas.find("Falha na inicialização: " + recusa), std::string::npos) << linhas;
    EXPECT_NE(linhas.find(conserto), std::string::npos) << linhas;
    EXPECT_EQ(linhas.find("Bancos de dados abertos"), std::string::npos) << linhas;
  }
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  VerificarConfirmada("123.txt", "70001", "CV70001-X");

  // Powered off, as far as the second machine can tell.
  Matar();
  ASSERT_TRUE(FileExists(pasta_ + "vorn-nfse.em-uso"));
  ASSERT_TRUE(lancar_outra("outra-2.txt", "boot-1"));
  EXPECT_EQ(outra.Esperar(), 1) << ReadFileBytes(raiz_ + "outra-2.txt");
  EXPECT_NE(ReadFileBytes(raiz_ + "outra-2.txt").find(conserto), std::string::npos)
      << ReadFileBytes(raiz_ + "outra-2.txt");

  ASSERT_TRUE(DeleteFile(em_uso));
  ASSERT_TRUE(lancar_outra("outra-3.txt", "boot-1"));
  ASSERT_TRUE(outra.AguardarSaida("Pasta de disparos vigiada"))
      << ReadFileBytes(raiz_ + "outra-3.txt");
  EXPECT_NE(ReadFileBytes(em_uso).find("maquina=outra-maquina\n"), std::string::npos);
  // The first machine, back, is refused in its turn, naming the second.
  test::ProgramaFilho primeira;
  ASSERT_TRUE(Lancar(primeira, raiz_ + "primeira.txt"));
  EXPECT_EQ(primeira.Esperar(), 1);
  EXPECT_NE(ReadFileBytes(raiz_ + "primeira.txt")
                .find("O programa está em execução na pasta " + pasta_ +
                      " em outra máquina (outra-maquina, pid 1), e duas máquinas enviariam os "
                      "mesmos disparos: se a máquina outra-maquina"),
            std::string::npos)
      << ReadFileBytes(raiz_ + "primeira.txt");

  // The second machine rebooted: its claim is taken over at once. The
  // engine's lock files go with the reboot (its pid 1 is the new run's too).
  outra.Sinal(SIGUSR1);
  EXPECT_EQ(outra.Esperar(), 128 + SIGKILL);
  std::filesystem::remove_all(raiz_ + "lock");
  ASSERT_TRUE(lancar_outra("outra-4.txt", "boot-2"));
  ASSERT_TRUE(outra.AguardarSaida("Pasta de disparos vigiada"))
      << ReadFileBytes(raiz_ + "outra-4.txt");
  EXPECT_EQ(outra.Parar(), 0) << ReadFileBytes(raiz_ + "outra-4.txt");
  EXPECT_FALSE(FileExists(em_uso));
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
}

// Two machines on one program folder through a share that writes as
// another user (Samba without "force user" writes as the client's login,
// NFS's root_squash as nobody): the client's run has a lot in flight when
// the server's start comes, again and again. Each is refused, naming the
// client, or, where the server's program user may not read the client's
// files (the client's umask or the share's create mask gives them 0600;
// its lock file, a new file of the client's run, comes first), naming the
// file, its owner and mode and the fix; the client's run goes
// on and answers its trigger, the RPS sent once and answered once, and
// nothing of the client's is touched.
TEST_F(ProgramaPontaAPonta, ServerStartBesideAClientThroughAShareWritingAsAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta e cria namespaces: pede o root";
  if (!FileExists("/etc/machine-id")) GTEST_SKIP() << "a máquina não tem /etc/machine-id";
  if (!NamespacesPodemSerCriados(CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWPID))
    GTEST_SKIP() << "a máquina não deixa criar namespaces (unshare)";
  struct Case {
    const char* nome;
    uid_t servidor;        // the server's program user
    mode_t umask_cliente;  // the client's, for the files it makes
    std::string recusa;    // after the start's failure
  };
  const std::string u = std::to_string(test::kOutroUsuario);
  const Case cases[] = {
      {"server run by root", 0, 022,
       "O programa está em execução na pasta {pasta} em outra máquina (cliente, pid 1)"},
      {"server run by its service user, the client's files owner-only", test::kUsuarioDoPrograma,
       077,
       "O arquivo de trava {pasta}vorn-nfse.lock não pode ser aberto pelo programa (dono " + u +
           ", modo 0600), e sem abri-lo o programa não pode saber se outra execução o tem "
           "travado: pode haver uma ainda em andamento, nesta ou em outra máquina"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string soltar = SegurarConsultaDoLote();
    if (k.servidor != 0) {
      ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
      // Its lock file, of the server's earlier runs.
      const std::string trava = pasta_ + "vorn-nfse.lock";
      WriteFileBytes(trava, "");
      ASSERT_EQ(chown(trava.c_str(), k.servidor, k.servidor), 0);
    }
    const std::string outra_raiz = raiz_.substr(0, raiz_.size() - 1) + "-cliente/";
    // What the client makes is that user's on the server's disk.
    const test::BindfsMontado compartilhada(raiz_, outra_raiz,
                                            "force-user=" + u + ",force-group=" + u +
                                                ",create-for-user=" + u + ",create-for-group=" + u);
    if (!compartilhada.Montado()) GTEST_SKIP() << compartilhada.Motivo();
    const std::string identidades = raiz_ + "identidades/";
    ForceDirectories(identidades);
    WriteFileBytes(identidades + "id", "0123456789abcdef0123456789abcdef\n");
    WriteFileBytes(identidades + "boot", "11111111-1111-1111-1111-111111111111\n");
    pasta_dada_ = outra_raiz + "programa/";
    // The client names the CA file beside its settings as it sees them.
    if (k.servidor != 0)
      WriteFileBytes(Ini(),
                     ReplaceAll(ReadFileBytes(Ini()), pasta_ + "ca.crt", pasta_dada_ + "ca.crt"));
    const std::function<void()> maquina =
        OutraMaquina("cliente", identidades + "id", identidades + "boot");
    no_filho_ = [&] {
      umask(k.umask_cliente);
      maquina();
    };
    Iniciar("cliente.txt");
    pasta_dada_.clear();
    no_filho_ = nullptr;
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const std::string em_uso = pasta_ + "vorn-nfse.em-uso";
    struct stat uso {};
    ASSERT_EQ(lstat(em_uso.c_str(), &uso), 0);
    ASSERT_EQ(uso.st_uid, test::kOutroUsuario);
    ASSERT_EQ(uso.st_mode & 0777, 0644 & ~k.umask_cliente);
    const std::string texto_uso = ReadFileBytes(em_uso);
    Disparar("123.txt");
    // The lot went out; its query is held.
    ASSERT_TRUE(programa_.Aguardar([&] { return Vezes("RecepcionarLoteRps") == 1; })) << Saida();
    for (int vez = 0; vez < 3; ++vez) {
      test::ProgramaFilho servidor;
      if (k.servidor != 0) no_filho_ = ComoUsuarioDoPrograma();
      ASSERT_TRUE(Lancar(servidor, raiz_ + "servidor.txt"));
      no_filho_ = nullptr;
      EXPECT_EQ(servidor.Esperar(), 1) << servidor.Saida();
      EXPECT_NE(servidor.Saida().find("Falha na inicialização: " +
                                      ReplaceAll(k.recusa, "{pasta}", pasta_)),
                std::string::npos)
          << servidor.Saida();
      struct stat st {};
      ASSERT_EQ(lstat(em_uso.c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, uso.st_ino);
      EXPECT_EQ(ReadFileBytes(em_uso), texto_uso);
      EXPECT_TRUE(Posses().size() == 1) << Saida();
    }
    WriteFileBytes(soltar, "");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Saida().find("não indica mais esta execução"), std::string::npos) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    EXPECT_EQ(Vezes("ConsultarLoteRps"), 1u);
    EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    servidor_.reset();
  }
}

// A container (a pid namespace of its own on this machine) killed with the
// program running, then restarted in a new pid namespace: the claim file
// names a process that cannot be seen from there, which may still run, so
// the start is refused, saying it is another container of this very
// machine and what to do; once the file is removed, the start takes the
// folder and issues.
TEST_F(ProgramaPontaAPonta, ContainerRestartedAfterACrashIsToldWhatItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste cria namespaces: pede o root";
  if (!NamespacesPodemSerCriados(CLONE_NEWNS | CLONE_NEWPID))
    GTEST_SKIP() << "a máquina não deixa criar namespaces (unshare)";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string em_uso = pasta_ + "vorn-nfse.em-uso";
  no_filho_ = OutraMaquina("", "", "");
  Iniciar("conteiner-1.txt");
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  // Its namespace kept, as another container's would be: a namespace gone
  // may give its number to the next one, which then rightly takes over.
  const int espaco =
      open(("/proc/" + std::to_string(programa_.pid()) + "/ns/pid_for_children").c_str(),
           O_RDONLY | O_CLOEXEC);
  ASSERT_GE(espaco, 0);
  const ScopeGuard soltar([espaco] { close(espaco); });
  programa_.Sinal(SIGUSR1);
  EXPECT_EQ(programa_.Esperar(), 128 + SIGKILL);
  const LockHolder morto = LockHolder::Parse(ReadFileBytes(em_uso));
  ASSERT_EQ(morto.pid, "1");
  // The engine's lock files go with the container.
  std::filesystem::remove_all(raiz_ + "lock");
  for (int vez = 0; vez < 2; ++vez) {
    Iniciar("conteiner-2.txt");
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("Falha na inicialização: O programa pode estar em execução na pasta " +
                           pasta_ + " em outro contêiner desta máquina (" + ThisHostName() +
                           ", pid 1 no espaço de processos " + morto.pid_namespace +
                           ", não o deste programa), que daqui não pode ser visto"),
              std::string::npos)
        << Saida();
    EXPECT_NE(Saida().find("se esse contêiner não está mais em execução (como este mesmo, "
                           "reiniciado depois de uma queda), remova o arquivo " +
                           em_uso + " e inicie o programa de novo"),
              std::string::npos)
        << Saida();
    EXPECT_EQ(Saida().find("outra máquina"), std::string::npos) << Saida();
  }
  ASSERT_TRUE(DeleteFile(em_uso));
  Disparar("123.txt");
  Iniciar("conteiner-3.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  no_filho_ = nullptr;
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
}

// A second program folder beside the first shares its databases (the
// database file is in the parent): the first one's embedded engine holds
// them, and the second says, with the engine's words, that two programs
// need them on a server. The first goes on issuing.
TEST_F(ProgramaPontaAPonta, SecondProgramFolderOnEmbeddedDatabasesIsToldToUseAServer) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string segunda = raiz_ + "programa2/";
  ForceDirectories(segunda + "XML/GERADAS");
  std::filesystem::copy_file(Ini(), segunda + "vorn-nfse.ini");
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  pasta_dada_ = segunda;
  const std::string saida2 = raiz_ + "saida2.txt";
  test::ProgramaFilho segundo;
  ASSERT_TRUE(Lancar(segundo, saida2));
  EXPECT_EQ(segundo.Esperar(), 1);
  const std::string linhas = ReadFileBytes(saida2);
  // Either database: the first attaches the registry's now and then.
  EXPECT_NE(
      linhas.find("Falha ao abrir os bancos de dados: Erro ao conectar ao banco de dados " + raiz_),
      std::string::npos)
      << linhas;
  EXPECT_NE(linhas.find("Database already opened with engine instance, incompatible with current: "
                        "um segundo programa (outra pasta de programa) sobre os mesmos bancos de "
                        "dados precisa deles num servidor (host:caminho no config.txt)"),
            std::string::npos)
      << linhas;

  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
}

// Root's first run sealed the passwords with a key file of its own; the
// program then runs as an ordinary user. A key it may not read, none, or
// another installation's refuses the start before the databases, naming the
// key, the settings it seals and the fix; no key is made and the sealed
// values stay. The window says it in its box and opens, takes nothing, and
// ends with 1. A settings file, lock file or folder's use file left root's
// (the last by a dead run of root's) is refused with its reason and fix.
// With the key given back the run starts and issues.
TEST_F(ProgramaPontaAPonta, PasswordsThatDoNotOpenWithTheKeyRefuseTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
  Iniciar("raiz.txt");
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  ASSERT_EQ(Parar(), 0) << Saida();
  const std::string chave = pasta_ + "vorn-nfse.chave";
  const std::string guardada = raiz_ + "vorn-nfse.chave.guardada";
  const std::string trava = pasta_ + "vorn-nfse.lock";
  const std::string em_uso = pasta_ + "vorn-nfse.em-uso";
  ASSERT_TRUE(FileExists(chave));
  ASSERT_TRUE(FileExists(trava));
  const std::string selado = ReadFileBytes(Ini());
  ASSERT_EQ(selado.find(kSenhaWeb), std::string::npos) << selado;
  // Another installation's key.
  SecretBox::FromKeyFile(raiz_ + "outra.chave");
  const uid_t u = test::kUsuarioDoPrograma;

  const std::string senhas =
      "As senhas \"Senha\" da seção \"Certificado\", \"SenhaWeb\" da seção \"WebService\" e "
      "\"Senha\" da seção \"BancoDados\" do arquivo de configuração " +
      Ini();
  const std::string digite =
      ", ou digite as senhas de novo na janela de configuração (a \"Senha\" da seção "
      "\"BancoDados\", que a janela não mostra, em texto aberto no arquivo de configuração, que o "
      "programa cifra ao lê-lo)";
  // What makes a lock file or use file the program may not read fit to use.
  const auto legivel_ou_removido = [u](const std::string& arquivo) {
    return "Deixe-o legível para o usuário do programa (" + std::to_string(u) +
           "), pela umask do usuário do programa na outra máquina ou pela máscara de criação do "
           "compartilhamento; ou, se o programa não está em execução em nenhuma máquina, remova o "
           "arquivo " +
           arquivo + " e inicie o programa de novo";
  };
  const std::string ilegivel = senhas + " estão cifradas com a chave " + chave +
                               ", que não pode ser lida pelo programa (Permission denied): dê o "
                               "arquivo de chave ao usuário do programa";
  enum class Falha { kChaveDoRoot, kSemChave, kOutraChave, kIniDoRoot, kTravaDoRoot, kEmUsoDoRoot };
  struct Case {
    const char* nome;
    Falha falha;
    bool headless;
    std::string motivo;
  };
  const Case cases[] = {
      {"key root's, runner", Falha::kChaveDoRoot, true, ilegivel},
      {"key removed, runner", Falha::kSemChave, true,
       senhas + " estão cifradas com a chave " + chave +
           ", que não existe: restaure o arquivo de chave" + digite},
      {"another installation's key, runner", Falha::kOutraChave, true,
       senhas + " não abrem com a chave " + chave +
           " (não é a chave que as cifrou): restaure o arquivo de chave que as cifrou" + digite},
      {"key root's, window", Falha::kChaveDoRoot, false, ilegivel},
      {"settings file root's, runner", Falha::kIniDoRoot, true,
       "O arquivo de configuração " + Ini() +
           " não pode ser lido pelo programa (Permission denied): dê o arquivo ao usuário do "
           "programa"},
      {"lock file root's, runner", Falha::kTravaDoRoot, true,
       "O arquivo de trava " + trava +
           " não pode ser aberto pelo programa (dono root, modo 0600), e sem abri-lo o programa "
           "não pode saber se outra execução o tem travado: pode haver uma ainda em andamento, "
           "nesta ou em outra máquina, e duas execuções enviariam os mesmos disparos. " +
           legivel_ou_removido(trava)},
      {"use file of a dead run of root's, runner", Falha::kEmUsoDoRoot, true,
       "O arquivo de uso da pasta " + em_uso +
           " não pode ser lido pelo programa (dono root, modo 0600), e a execução que ele indica "
           "não pode ser sabida: pode ser a de outra máquina ainda em andamento, e duas máquinas "
           "enviariam os mesmos disparos. " +
           legivel_ou_removido(em_uso)},
  };
  Disparar("123.txt");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
    switch (k.falha) {
      case Falha::kChaveDoRoot:
        ASSERT_EQ(chown(chave.c_str(), 0, 0), 0);
        break;
      case Falha::kSemChave:
        ASSERT_EQ(rename(chave.c_str(), guardada.c_str()), 0);
        break;
      case Falha::kOutraChave:
        ASSERT_EQ(rename(chave.c_str(), guardada.c_str()), 0);
        WriteFileBytes(chave, ReadFileBytes(raiz_ + "outra.chave"), FileMode::kOwnerOnly);
        ASSERT_EQ(chown(chave.c_str(), u, u), 0);
        break;
      case Falha::kIniDoRoot:
        ASSERT_EQ(chown(Ini().c_str(), 0, 0), 0);
        break;
      case Falha::kTravaDoRoot:
        ASSERT_EQ(chown(trava.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(trava.c_str(), 0600), 0);
        break;
      case Falha::kEmUsoDoRoot:
        WriteFileBytes(em_uso, "999999\n");
        ASSERT_EQ(chmod(em_uso.c_str(), 0600), 0);
        break;
    }
    no_filho_ = [headless = k.headless] {
      // The window's box, as a person would see it.
      if (!headless) setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1);
      ComoUsuarioDoPrograma()();
    };
    Iniciar("saida.txt", false, k.headless);
    no_filho_ = nullptr;
    if (!k.headless) {
      ASSERT_TRUE(AguardarSaida("teste: janela modal aberta: QMessageBox")) << Saida();
      // Its box open, it takes nothing; stopped, the run never started.
      programa_.Sinal(SIGTERM);
    }
    RecusouOInicio(k.motivo);
    // The runner stops before the databases, on this line.
    if (k.headless) {
      EXPECT_TRUE(Trim(Saida()).ends_with(k.motivo)) << Saida();
      EXPECT_EQ(Saida().find("Bancos de dados abertos"), std::string::npos) << Saida();
    }
    EXPECT_EQ(ReadFileBytes(Ini()), selado);
    EXPECT_EQ(FileExists(chave), k.falha != Falha::kSemChave);
    if (FileExists(guardada)) {
      ASSERT_EQ(rename(guardada.c_str(), chave.c_str()), 0);
    }
  }

  // The key given back: the run starts and issues.
  ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
  no_filho_ = ComoUsuarioDoPrograma();
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
}

// A certificate the start cannot use: the start is refused at once with 1,
// naming the file once (or the serial), what is wrong and what to do, the
// trigger left in XML/GERADAS and nothing sent; the window says it in a box
// and takes nothing. Put right, the run starts and issues.
TEST_F(ProgramaPontaAPonta, CertificateThatCannotBeUsedRefusesTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root faz uma ligação de outro usuário";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string pfx = kit_.Read("cnpj.pfx");
  const std::string ini = ReadFileBytes(Ini());
  const std::string cert = raiz_ + "certificado.pfx";
  enum class Falha { kNenhuma, kSenha, kSerie };
  struct Case {
    const char* nome;
    std::function<void(const std::string&)> fazer;  // at `cert`; null: no file there
    Falha falha;
    bool headless;
    std::string motivo;  // after "O certificado "; % the certificate's path
  };
  // The office's words: what is wrong, then what to do.
  const std::string arquivo = "do arquivo % não pode ser usado (";
  const std::string fazer = "), e nenhuma nota pode ser assinada: ";
  const std::string senha = arquivo + "a senha não abre o certificado" + fazer +
                            "digite a senha do certificado em \"Senha\" na página \"Certificado\"";
  const std::string conferir =
      fazer +
      "confira o caminho em \"Caminho\" na página \"Certificado\", ou ponha nele o arquivo do "
      "certificado";
  const std::string pfx_inteiro =
      fazer + "ponha nesse caminho o arquivo PFX do certificado, inteiro e sem nada depois dele";
  const auto bytes = [](std::string b) {
    return [b](const std::string& c) { WriteFileBytes(c, b); };
  };
  const Case cases[] = {
      {"wrong password", bytes(pfx), Falha::kSenha, true, senha},
      {"wrong password, window", bytes(pfx), Falha::kSenha, false, senha},
      {"missing, as at its place before a folder move", nullptr, Falha::kNenhuma, true,
       arquivo + "o arquivo não existe" + conferir},
      {"empty", bytes(""), Falha::kNenhuma, true, arquivo + "o arquivo está vazio" + pfx_inteiro},
      {"truncated", bytes(pfx.substr(0, 1000)), Falha::kNenhuma, true,
       arquivo +
           "o arquivo não é um certificado PFX inteiro: o certificado PFX que ele começa tem " +
           std::to_string(pfx.size()) + " bytes, e o arquivo só tem 1000" + pfx_inteiro},
      {"100 MB of zeros after it",
       [&](const std::string& c) {
         WriteFileBytes(c, pfx);
         ASSERT_EQ(truncate(c.c_str(), static_cast<off_t>(pfx.size() + (100 << 20))), 0);
       },
       Falha::kNenhuma, true,
       arquivo + "o arquivo não é só um certificado PFX: o certificado PFX que ele começa tem " +
           std::to_string(pfx.size()) +
           " bytes, e o arquivo tem mais de 1048576, com outros bytes depois dele" + pfx_inteiro},
      {"noise", bytes(std::string(3000, 'x')), Falha::kNenhuma, true,
       arquivo + "o arquivo não é um certificado PFX" + pfx_inteiro},
      {"a FIFO", [](const std::string& c) { ASSERT_EQ(mkfifo(c.c_str(), 0644), 0); },
       Falha::kNenhuma, true,
       arquivo + "o que está nesse caminho não é um arquivo comum" + conferir},
      {"another user's link",
       [&](const std::string& c) {
         test::TrocarPorLigacao(c, kit_.Path("cnpj.pfx"), test::kOutroUsuario);
       },
       Falha::kNenhuma, true,
       arquivo + "o arquivo é uma ligação simbólica de outro usuário (" +
           std::to_string(test::kOutroUsuario) + "), que o programa não segue" + fazer +
           "troque a ligação pelo arquivo, ou faça a ligação com o root ou com o usuário do "
           "programa"},
      {"a serial the store does not hold", nullptr, Falha::kSerie, true,
       "de número de série ABC123 não pode ser usado ("},
  };
  Disparar("123.txt");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove(cert);
    if (k.fazer) {
      ASSERT_NO_FATAL_FAILURE(k.fazer(cert));
    }
    std::string texto = ReplaceAll(ini, kit_.Path("cnpj.pfx"), cert);
    if (k.falha == Falha::kSenha)
      texto = ReplaceAll(texto, std::string("\r\nSenha=") + testing::CertKit::kPassword + "\r\n",
                         "\r\nSenha=errada\r\n");
    if (k.falha == Falha::kSerie)
      texto = ReplaceAll(ReplaceAll(texto, "SSLLib=1\r\nCryptLib=1\r\nHttpLib=3\r\nXmlSignLib=1",
                                    "SSLLib=4\r\nCryptLib=3\r\nHttpLib=2\r\nXmlSignLib=4"),
                         "Caminho=" + cert, "NumSerie=ABC123");
    ASSERT_NE(texto, ini);
    WriteFileBytes(Ini(), texto);
    no_filho_ = [headless = k.headless] {
      // The window's box, as a person would see it.
      if (!headless) setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1);
    };
    Iniciar("saida.txt", false, k.headless);
    no_filho_ = nullptr;
    RecusouOInicio("O certificado " + ReplaceAll(k.motivo, "%", cert), k.headless);
  }

  // The kit's certificate at that name: the run starts and issues.
  std::filesystem::remove(cert);
  WriteFileBytes(cert, pfx);
  WriteFileBytes(Ini(), ReplaceAll(ini, kit_.Path("cnpj.pfx"), cert));
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
}

// A certificate file without a MAC, of another key and made with no
// password known (its parts in clear), renamed over the office's by
// anyone who may write its folder: the start is refused with 1, naming the
// file and why, whichever library signs, headless or in the window, and
// nothing is signed or sent. The office's own file put back, the run issues.
TEST_F(ProgramaPontaAPonta, CertificateWithoutAMacIsRefusedWhenAPasswordIsSet) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ini = ReadFileBytes(Ini());
  const std::string cert = raiz_ + "certificado.pfx";
  const std::string plantado = raiz_ + "plantado.pfx";
  testing::RunCommand(
      "openssl pkcs12 -export -nomac -keypbe NONE -certpbe NONE -passout pass: "
      "-inkey '" +
      kit_.Path("server.key") + "' -in '" + kit_.Path("server.crt") + "' -out '" + plantado + "'");
  const std::string motivo =
      "O certificado do arquivo " + cert +
      " não pode ser usado (o arquivo não tem verificação de integridade (MAC), e sem ela a "
      "senha não prova que o certificado é o do escritório), e nenhuma nota pode ser assinada: "
      "ponha nesse caminho o arquivo PFX que a certificadora emitiu, ou exporte o certificado de "
      "novo com a senha e a verificação de integridade (MAC)";
  const std::string com_cert = ReplaceAll(ini, kit_.Path("cnpj.pfx"), cert);
  struct Case {
    const char* nome;
    std::string ini;
    bool headless;
  };
  const Case cases[] = {
      {"xmlsec signs", com_cert, true},
      {"xmlsec signs, window", com_cert, false},
      {"libxml2 signs", ReplaceAll(com_cert, "XmlSignLib=1", "XmlSignLib=4"), true},
  };
  Disparar("123.txt");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    ASSERT_NE(k.ini, ini);
    WriteFileBytes(Ini(), k.ini);
    // The office's file first, the planted one renamed over it.
    WriteFileBytes(cert, kit_.Read("cnpj.pfx"));
    const std::string copia = raiz_ + "plantado-copia.pfx";
    WriteFileBytes(copia, ReadFileBytes(plantado));
    ASSERT_EQ(rename(copia.c_str(), cert.c_str()), 0);
    no_filho_ = [headless = k.headless] {
      if (!headless) setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1);
    };
    Iniciar("saida.txt", false, k.headless);
    no_filho_ = nullptr;
    RecusouOInicio(motivo, k.headless);
    EXPECT_EQ(Saida().find("Falha ao ler a Chave Privada"), std::string::npos) << Saida();
  }

  // The office's own file at that name: the run starts and issues.
  WriteFileBytes(cert, kit_.Read("cnpj.pfx"));
  WriteFileBytes(Ini(), com_cert);
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
}

// The settings' CA file decides which servers the run trusts: another
// user's (their CA renamed over it), or the office's own in a folder the
// office's group may write (where anyone of the group renames theirs over
// it), refuses the start with 1, naming the file, why and the fix, nothing
// sent; the office's own file in the program's folder works.
TEST_F(ProgramaPontaAPonta, CaFileAnotherUserCouldHavePutThereRefusesTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root dá um arquivo a outro usuário";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ini = ReadFileBytes(Ini());
  const std::string grupo = raiz_ + "certificados-do-grupo";
  ForceDirectories(grupo);
  ASSERT_EQ(chmod(grupo.c_str(), 02775), 0);
  const std::string ca = grupo + "/ca.crt";
  struct Case {
    const char* nome;
    uid_t dono;
    bool headless;
    std::string por_que;
  };
  const Case cases[] = {
      {"another user's, in the group's folder", test::kOutroUsuario, true,
       "é de outro usuário (" + std::to_string(test::kOutroUsuario) + ")"},
      {"another user's, in the group's folder, window", test::kOutroUsuario, false,
       "é de outro usuário (" + std::to_string(test::kOutroUsuario) + ")"},
      {"the office's own, in the group's folder", 0, true,
       "fica numa pasta que o grupo ou outros podem alterar"},
  };
  Disparar("123.txt");
  WriteFileBytes(Ini(), ReplaceAll(ini, "ArquivoCA=" + kit_.Path("ca.crt"), "ArquivoCA=" + ca));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string novo = grupo + "/novo.crt";
    WriteFileBytes(novo, kit_.Read("ca.crt"));
    ASSERT_EQ(chown(novo.c_str(), k.dono, 0), 0);
    ASSERT_EQ(rename(novo.c_str(), ca.c_str()), 0);
    no_filho_ = [headless = k.headless] {
      if (!headless) setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1);
    };
    Iniciar("saida.txt", false, k.headless);
    no_filho_ = nullptr;
    RecusouOInicio("O arquivo de certificados CA " + ca +
                       " (\"ArquivoCA\" da seção \"Certificado\" do arquivo de configuração) " +
                       k.por_que + ", e não é usado: ",
                   k.headless);
    EXPECT_NE(Saida().find("Mova o arquivo para a pasta do programa ("), std::string::npos)
        << Saida();
  }

  // The office's own file in the program's folder: the run starts and issues.
  const std::string proprio = pasta_ + "ca.crt";
  WriteFileBytes(proprio, kit_.Read("ca.crt"));
  WriteFileBytes(Ini(),
                 ReplaceAll(ini, "ArquivoCA=" + kit_.Path("ca.crt"), "ArquivoCA=" + proprio));
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
}

// CPU of process `pid` in clock ticks: its own, and its children's it
// waited for.
struct CpuDoProcesso {
  long long propria = 0, filhos = 0;
};
CpuDoProcesso LerCpu(pid_t pid) {
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  // The fields after the command's name, which may hold spaces.
  std::istringstream campos(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> v;
  for (std::string c; campos >> c;) v.push_back(c);
  // utime, stime, cutime, cstime: fields 14 to 17, here 11 to 14 of these.
  if (v.size() < 15) return {};
  return {std::stoll(v[11]) + std::stoll(v[12]), std::stoll(v[13]) + std::stoll(v[14])};
}

// An honest export of 5,000,000 rounds on every part (xmlsec signs): the
// start opens it once, apart from the program, and the first trigger signs
// with what it opened, deriving nothing again (a small part of the
// opening's CPU); a stop during the first trigger ends the run with 0, at
// any moment of it.
TEST_F(ProgramaPontaAPonta, FirstTriggerSignsWithTheCertificateTheStartOpened) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ini = ReadFileBytes(Ini());
  const std::string cert = raiz_ + "certificado.pfx";
  testing::RunCommand("openssl pkcs12 -export -inkey '" + kit_.Path("client.key") + "' -in '" +
                      kit_.Path("cnpj.crt") + "' -certfile '" + kit_.Path("chain.pem") +
                      "' -iter 5000000 -maciter -passout pass:" + testing::CertKit::kPassword +
                      " -out '" + cert + "'");
  WriteFileBytes(Ini(), ReplaceAll(ini, kit_.Path("cnpj.pfx"), cert));

  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  const CpuDoProcesso inicio = LerCpu(programa_.pid());
  // The opening ran in a process of its own, which the program waited for.
  ASSERT_GT(inicio.filhos, 0) << Saida();
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  const CpuDoProcesso depois = LerCpu(programa_.pid());
  EXPECT_LT(depois.propria - inicio.propria, inicio.filhos / 4) << Saida();
  EXPECT_EQ(depois.filhos, inicio.filhos) << "opened again";
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);

  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(vez);
    const std::string nome = std::to_string(200 + vez) + ".txt";
    Iniciar("parada" + std::to_string(vez) + ".txt");
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    Disparar(nome);
    ASSERT_TRUE(AguardarSaida("Disparo " + nome)) << Saida();
    std::this_thread::sleep_for(std::chrono::milliseconds(50 * vez));
    const auto parada = std::chrono::steady_clock::now();
    EXPECT_EQ(Parar(), 0) << Saida();
    // Only a hang outlasts this.
    EXPECT_LT(std::chrono::steady_clock::now() - parada, std::chrono::seconds(60));
  }
}

// A certificate file that asks 2^31 - 1 rounds of key derivation (for its
// MAC, its key or its certificates; one core's ten minutes), put at the
// certificate's path by anyone who may write there and with no password:
// the start is refused at once with 1, saying what the file asks and never
// blaming the password; the window says it in a box and takes nothing.
// Started so and stopped at any moment of its start, the runner ends either
// way (0 stopped, or 1 refused with the line), several times; so does one
// on a file a common tool makes, which it loads, and one on a file within
// the bound whose opening takes far longer than a stop may wait, headless
// and in the window: the stop ends the opening.
TEST_F(ProgramaPontaAPonta, CertificateAskingFarTooMuchWorkIsRefusedAtOnce) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string pfx = kit_.Read("cnpj.pfx");
  const std::string ini = ReadFileBytes(Ini());
  const std::string cert = raiz_ + "certificado.pfx";
  WriteFileBytes(Ini(), ReplaceAll(ini, kit_.Path("cnpj.pfx"), cert));
  constexpr uint64_t kMaximo = 2147483647;
  const auto pedindo = [&](test::ParteDoPfx parte) {
    return test::PfxPedindo(pfx, {{parte, kMaximo}}, testing::CertKit::kPassword);
  };
  const auto motivo = [&](const std::string& pedido) {
    return "O certificado do arquivo " + cert +
           " não pode ser usado (o arquivo pede trabalho demais para ser aberto (" + pedido +
           "), mais do que o programa gasta para abrir um certificado), e nenhuma nota pode ser "
           "assinada: exporte o certificado de novo com menos rodadas (o openssl usa 2048), ou "
           "ponha nesse caminho o arquivo PFX que a certificadora emitiu";
  };
  const std::string mac = " rodadas de derivação da chave para a verificação de integridade (MAC)";
  struct Case {
    const char* nome;
    std::string bytes;
    bool headless;
    std::string pedido;
  };
  const Case cases[] = {
      {"on its MAC", pedindo(test::ParteDoPfx::kMac), true,
       "2147483647" + mac + ", 2048 para os certificados e 2048 para a chave privada"},
      {"on its MAC, window", pedindo(test::ParteDoPfx::kMac), false,
       "2147483647" + mac + ", 2048 para os certificados e 2048 para a chave privada"},
      {"on its key alone", pedindo(test::ParteDoPfx::kChave), true,
       "2048" + mac + ", 2048 para os certificados e 2147483647 para a chave privada"},
      {"on its certificates alone", pedindo(test::ParteDoPfx::kCertificados), true,
       "2048" + mac + ", 2147483647 para os certificados e 2048 para a chave privada"},
      {"on its key, in a bag of bags inside the encrypted part",
       test::PfxComChaveAninhada(pfx, testing::CertKit::kPassword, kMaximo, true), true,
       "2048" + mac + ", 2048 para os certificados e 2147483647 para a chave privada"},
  };
  Disparar("123.txt");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    WriteFileBytes(cert, k.bytes);
    no_filho_ = [headless = k.headless] {
      if (!headless) setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1);
    };
    Iniciar("saida.txt", false, k.headless);
    no_filho_ = nullptr;
    RecusouOInicio(motivo(k.pedido), k.headless);
    for (const char* culpa : {"a senha está errada", "a senha não abre"})
      EXPECT_EQ(Saida().find(culpa), std::string::npos) << Saida();
  }
  // No trigger for the starts that load.
  DeleteFile(pasta_ + "XML/GERADAS/123.txt");

  // A stop at any moment of such a start, or of one on a file it loads.
  struct Parada {
    const char* nome;
    std::string bytes;
    std::string recusa;  // the line of a start that got that far; empty: it loads
    bool headless;
  };
  const std::string bem_longo =
      test::PfxPedindo(pfx, {{test::ParteDoPfx::kMac, 90000000}}, testing::CertKit::kPassword);
  const Parada paradas[] = {
      {"2^31 - 1 on its MAC", pedindo(test::ParteDoPfx::kMac), motivo(cases[0].pedido), true},
      {"300,000 rounds on every part", kit_.Read("cnpj_300k.pfx"), "", true},
      // Within the bound, and far longer than a stop may wait: only a stop
      // that ends the opening ends the start with 0 before it is refused.
      {"90,000,000 rounds on its MAC", bem_longo, "", true},
      {"90,000,000 rounds on its MAC, window", bem_longo, "", false},
  };
  for (const Parada& p : paradas) {
    WriteFileBytes(cert, p.bytes);
    for (int vez = 0; vez < 5; ++vez) {
      DeleteFile(raiz_ + "parada" + std::to_string(vez) + ".txt");
      SCOPED_TRACE(std::string(p.nome) + ", " + std::to_string(vez));
      // A file of its own: the last run's lines are not this one's.
      no_filho_ = [headless = p.headless] {
        if (!headless) setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1);
      };
      Iniciar("parada" + std::to_string(vez) + ".txt", false, p.headless);
      no_filho_ = nullptr;
      // Once it takes stops (its first line is said after that), anywhere
      // in the start: at once, or later.
      ASSERT_TRUE(AguardarSaida("Bancos de dados abertos")) << Saida();
      std::this_thread::sleep_for(std::chrono::milliseconds(150 * vez));
      const auto parada = std::chrono::steady_clock::now();
      const int status = Parar();
      const std::string linhas = Saida();
      // The guard of Esperar (minutes) against the file's ten.
      ASSERT_NE(status, -2) << linhas;
      if (status == 1) {
        EXPECT_FALSE(p.recusa.empty()) << linhas;
        EXPECT_NE(linhas.find("Falha na inicialização: " + p.recusa), std::string::npos) << linhas;
      } else {
        EXPECT_EQ(status, 0) << linhas;
        EXPECT_NE(linhas.find("Encerrado"), std::string::npos) << linhas;
      }
      // Far past the bound: only a stop that waits for a derivation's end
      // on an unbounded file misses it.
      EXPECT_LT(std::chrono::steady_clock::now() - parada, std::chrono::seconds(20));
    }
  }
  EXPECT_TRUE(servidor_->Records().empty());
}

// Settings that cannot sign or send (libraries "None", as a first save
// wrote them, or one of them; no certificate; no municipality): the start
// is refused with 1, headless before the databases are opened (the
// municipality alone once the office record is read: an office of a city
// whose municipality is fixed needs none), the window in its box; each
// names the file, what it lacks and the lines to write, and the trigger
// waits, nothing sent. Those lines written as said, the run starts; the
// settings put right, it issues the trigger.
TEST_F(ProgramaPontaAPonta, SettingsThatCannotSignOrSendRefuseTheStartSayingWhatToSet) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ini = ReadFileBytes(Ini());
  const std::string libs = "SSLLib=1\r\nCryptLib=1\r\nHttpLib=3\r\nXmlSignLib=1";
  const std::string cert =
      "Caminho=" + kit_.Path("cnpj.pfx") + "\r\nSenha=" + testing::CertKit::kPassword + "\r\n";
  const std::string cabeca = "O arquivo de configuração " + Ini() +
                             " não tem o que o programa precisa para emitir as notas, e nenhum "
                             "disparo é tomado: ";
  const std::string nenhuma = ": nenhuma biblioteca escolhida)";
  const std::string bibliotecas =
      "as bibliotecas da seção \"Certificado\" não podem assinar nem enviar (";
  const std::string escrever =
      "Para emitir, com o programa parado, escreva no arquivo de "
      "configuração: ";
  const std::string linhas_libs =
      "na seção \"Certificado\", SSLLib=1, CryptLib=1, HttpLib=3 e XmlSignLib=1";
  const std::string linha_cert =
      "na seção \"Certificado\", Caminho= com o caminho do arquivo PFX do certificado e Senha= "
      "com a sua senha (que o programa cifra ao ler o arquivo)";
  const std::string linha_cidade =
      "na seção \"Emitente\", CodCidade= com o código IBGE de sete dígitos do município do "
      "escritório, o da sua seção em Cidades.ini (o campo \"Cód. Cidade\" fica na página "
      "\"Emitente\", que a janela não mostra)";
  const std::string fim = "; e inicie o programa de novo";
  // The lines the message says to write, as `[secao] chave=valor`.
  struct Linha {
    const char* secao;
    const char* chave;
    std::string valor;
  };
  const std::vector<Linha> escrever_libs = {{"Certificado", "SSLLib", "1"},
                                            {"Certificado", "CryptLib", "1"},
                                            {"Certificado", "HttpLib", "3"},
                                            {"Certificado", "XmlSignLib", "1"}};
  struct Case {
    const char* nome;
    std::string texto;  // the settings file
    bool headless;
    bool bancos;  // refused once the databases are open (the window opens them first)
    std::string motivo;
    std::vector<Linha> consertar;  // as the message says
  };
  const Case cases[] = {
      {"all None, as a first save wrote them",
       ReplaceAll(ini, libs, "SSLLib=0\r\nCryptLib=0\r\nHttpLib=0\r\nXmlSignLib=0"), true, false,
       cabeca + bibliotecas +
           "\"CryptLib\" é cryNone, \"HttpLib\" é httpNone e \"XmlSignLib\" é xsNone" + nenhuma +
           ". " + escrever + linhas_libs + fim,
       escrever_libs},
      {"all None, the window",
       ReplaceAll(ini, libs, "SSLLib=0\r\nCryptLib=0\r\nHttpLib=0\r\nXmlSignLib=0"),
       false,
       true,
       cabeca + bibliotecas +
           "\"CryptLib\" é cryNone, \"HttpLib\" é httpNone e \"XmlSignLib\" é xsNone" + nenhuma +
           ". Para emitir, na janela, na página \"Certificado\", escolha libOpenSSL na lista "
           "\"SSLLib\"; clique em \"Salvar Configurações\" e inicie o programa de novo",
       {}},
      {"the signature library None",
       ReplaceAll(ini, libs,
                  "SSLLib=5\r\nCryptLib=1\r\nHttpLib=3"
                  "\r\nXmlSignLib=0"),
       true, false,
       cabeca + bibliotecas + "\"XmlSignLib\" é xsNone" + nenhuma + ". " + escrever + linhas_libs +
           fim,
       escrever_libs},
      {"no certificate",
       ReplaceAll(ini, cert, ""),
       true,
       false,
       cabeca +
           "nenhum certificado foi informado (\"Caminho\" e \"NumSerie\" da seção "
           "\"Certificado\" estão vazios). " +
           escrever + linha_cert + fim,
       {{"Certificado", "Caminho", kit_.Path("cnpj.pfx")},
        {"Certificado", "Senha", testing::CertKit::kPassword}}},
      {"nothing of the three",
       ReplaceAll(ReplaceAll(ReplaceAll(ini, libs, ""), cert, ""), "CodCidade=9999901", ""),
       true,
       false,
       cabeca + bibliotecas +
           "\"CryptLib\" é cryNone, \"HttpLib\" é httpNone e \"XmlSignLib\" é xsNone" + nenhuma +
           "; nenhum certificado foi informado (\"Caminho\" e \"NumSerie\" da seção "
           "\"Certificado\" estão vazios); o município do escritório não foi informado "
           "(\"CodCidade\" da seção \"Emitente\" está vazio). " +
           escrever + linhas_libs + "; " + linha_cert + "; " + linha_cidade + fim,
       {{"Certificado", "SSLLib", "1"},
        {"Certificado", "CryptLib", "1"},
        {"Certificado", "HttpLib", "3"},
        {"Certificado", "XmlSignLib", "1"},
        {"Certificado", "Caminho", kit_.Path("cnpj.pfx")},
        {"Certificado", "Senha", testing::CertKit::kPassword},
        {"Emitente", "CodCidade", "9999901"}}},
      {"no municipality",
       ReplaceAll(ini, "CodCidade=9999901", ""),
       true,
       true,
       cabeca +
           "o município do escritório não foi informado (\"CodCidade\" da seção \"Emitente\" "
           "está vazio). " +
           escrever + linha_cidade + fim,
       {{"Emitente", "CodCidade", "9999901"}}},
      {"a municipality that is no code, the window",
       ReplaceAll(ini, "CodCidade=9999901", "CodCidade=Cidade Teste"),
       false,
       true,
       cabeca +
           "o município do escritório não foi informado (\"CodCidade\" da seção \"Emitente\" "
           "não é um código). " +
           escrever + linha_cidade + fim,
       {}},
  };
  Disparar("123.txt");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    ASSERT_NE(k.texto, ini);
    WriteFileBytes(Ini(), k.texto);
    no_filho_ = [headless = k.headless] {
      if (!headless) setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1);
    };
    Iniciar("saida.txt", false, k.headless);
    no_filho_ = nullptr;
    ASSERT_NO_FATAL_FAILURE(RecusouOInicio(k.motivo + "\n", k.headless));
    EXPECT_EQ(Saida().find("Bancos de dados abertos") != std::string::npos, k.bancos) << Saida();
    EXPECT_EQ(Saida().find("Código do Municipio"), std::string::npos) << Saida();
    if (k.consertar.empty()) continue;
    // Done as said, the run starts; the trigger waits aside meanwhile, for
    // the next case.
    for (const Linha& l : k.consertar) TIniFile(Ini(), true).WriteString(l.secao, l.chave, l.valor);
    ASSERT_TRUE(DeleteFile(pasta_ + "XML/GERADAS/123.txt"));
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    Disparar("123.txt");
  }
  // Settings put right: the trigger is issued.
  WriteFileBytes(Ini(), ini);
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
}

// The window started with its certificate file missing, which is then put
// at its path with no save while the refused start's box is still open
// (nobody there): a tick reads it, the lines say once that it can be used,
// and the trigger waiting is sent once; the run ends with 0.
TEST_F(ProgramaPontaAPonta, WindowTakesACertificateFilePutRightWithNoSave) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string cert = raiz_ + "certificado.pfx";
  WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), kit_.Path("cnpj.pfx"), cert));
  Disparar("123.txt");
  no_filho_ = [] { setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1); };
  Iniciar("saida.txt", false, false);
  no_filho_ = nullptr;
  ASSERT_TRUE(AguardarSaida("teste: janela modal aberta: QMessageBox")) << Saida();
  EXPECT_NE(Saida().find("Falha na inicialização: O certificado do arquivo " + cert +
                         " não pode ser usado (o arquivo não existe)"),
            std::string::npos)
      << Saida();
  WriteFileBytes(cert, kit_.Read("cnpj.pfx"));
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  EXPECT_EQ(Ocorrencias(Saida(),
                        "O certificado das configurações pode ser usado: os disparos "
                        "passam a ser tomados\n"),
            1u)
      << Saida();
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
}

// A trigger folder the program can no longer change (a start refuses one):
// the trigger is never sent and said once, over the passes that the later
// drops show; once the folder can be changed, it is sent once.
TEST_F(ProgramaPontaAPonta, ReadOnlyTriggerFolderSendsNothingUntilItCanClaim) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string geradas = pasta_ + "XML/GERADAS";
  Iniciar("saida.txt", true);
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  ASSERT_EQ(chmod(geradas.c_str(), 0555), 0);
  Disparar("123.txt");
  const std::string aviso = ": não pôde ser tomado para o envio e fica na pasta";
  ASSERT_TRUE(AguardarSaida("Disparo 123.txt" + aviso)) << Saida();
  // Each later drop is seen by a later pass, and 123.txt with it.
  for (const char* n : {"abc.txt", "abd.txt"}) {
    Disparar(n);
    ASSERT_TRUE(AguardarSaida(std::string("Disparo ") + n + aviso)) << Saida();
  }
  const std::string linhas = Saida();
  EXPECT_EQ(linhas.find("Disparo 123.txt" + aviso), linhas.rfind("Disparo 123.txt" + aviso))
      << linhas;
  EXPECT_TRUE(servidor_->Records().empty());

  ASSERT_EQ(chmod(geradas.c_str(), 0755), 0);
  ASSERT_TRUE(AguardarResultados({"123.txt", "abc.txt", "abd.txt"})) << Saida();
  Matar();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
}

// A folder the program must change that it may not change at its start
// (read only to it, another user's, root's to an ordinary user): the runner
// and the window refuse to start, with 1 and a message naming the folder;
// the trigger stays, nothing is sent.
TEST_F(ProgramaPontaAPonta, FolderTheProgramMayNotChangeEndsTheStart) {
  struct Case {
    const char* nome;
    const char* pasta;
    const char* papel;
    bool headless;
    mode_t modo;
    uid_t dono;
    bool usuario = false;    // the program an ordinary user, everything else its
    std::string resto = {};  // what the line says after the folder's reason
  };
  const std::string feitos =
      "), e nela ficam os arquivos de trava e de uso do programa: dê ao "
      "usuário do programa (";
  const Case cases[] = {
      {"program folder root's", "", "A pasta do programa", true, 0755, 0, true,
       "Permission denied; dono root, modo 0755" + feitos},
      {"program folder read only", "", "A pasta do programa", true, 0555, geteuid(), false,
       "Permission denied; dono root, modo 0555" + feitos},
      {"read only, runner", "XML/GERADAS", "A pasta de disparos", true, 0555, geteuid()},
      {"read only, window", "XML/GERADAS", "A pasta de disparos", false, 0555, geteuid()},
      {"another user's, runner", "XML/GERADAS", "A pasta de disparos", true, 0755, 65534},
      {"work folder root's", "XML/ANDAMENTO", "A pasta de trabalho", true, 0755, 0, true},
      {"results folder root's, window", "XML/PROCESSADAS", "A pasta de resultados", false, 0755, 0,
       true},
      {"results folder read only", "XML/PROCESSADAS", "A pasta de resultados", true, 0555,
       geteuid()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    if ((k.dono != geteuid() || k.usuario) && geteuid() != 0)
      GTEST_SKIP() << "só o root entrega a pasta a outro dono";
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string pasta = pasta_ + k.pasta;
    ForceDirectories(pasta);
    Disparar("123.txt");
    if (k.usuario) {
      ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
      no_filho_ = ComoUsuarioDoPrograma();
    }
    ASSERT_EQ(chown(pasta.c_str(), k.dono, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(pasta.c_str(), k.modo), 0);
    Iniciar("saida.txt", !k.usuario, k.headless);
    RecusouOInicio(std::string(k.papel) + " " + ExcludeTrailingSlash(pasta) +
                       " não pode ser alterada pelo programa (" + k.resto,
                   k.headless);
    no_filho_ = nullptr;
  }
}

// A folder the program's user may change but not list (the office's drop
// box, 0733), and a work folder that is a link to a share not mounted: the
// runner and the window refuse to start with 1, naming the folder and why,
// where the triggers would wait unseen for good.
TEST_F(ProgramaPontaAPonta, FolderThatCannotBeListedOrIsNoFolderEndsTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  struct Case {
    const char* nome;
    const char* pasta;
    bool headless;
    bool ligacao;  // else the office user's drop box
    std::string motivo;
  };
  const std::string listar =
      " não pode ser lida pelo programa (Permission denied), e nenhum disparo pode ser tomado: dê "
      "ao usuário do programa permissão para listar os arquivos dela";
  const Case cases[] = {
      {"trigger folder a drop box, runner", "XML/GERADAS", true, false,
       "A pasta de disparos %" + listar},
      {"trigger folder a drop box, window", "XML/GERADAS", false, false,
       "A pasta de disparos %" + listar},
      {"work folder a drop box", "XML/ANDAMENTO", true, false, "A pasta de trabalho %" + listar},
      {"work folder a link to a share not mounted", "XML/ANDAMENTO", true, true,
       "A pasta de trabalho % é uma ligação para /mnt/vorn-nao-montado/ANDAMENTO, que não leva a "
       "uma pasta (um compartilhamento não montado, uma pasta removida), e nenhum disparo pode ser "
       "tomado: faça a ligação levar a uma pasta (monte o compartilhamento) ou troque-a por uma "
       "pasta"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string pasta = pasta_ + k.pasta;
    ForceDirectories(pasta);
    Disparar("123.txt");
    ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
    if (k.ligacao) {
      std::filesystem::remove(pasta);
      std::filesystem::create_symlink("/mnt/vorn-nao-montado/ANDAMENTO", pasta);
    } else {
      ASSERT_EQ(chown(pasta.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
      ASSERT_EQ(chmod(pasta.c_str(), 0733), 0);
    }
    no_filho_ = ComoUsuarioDoPrograma();
    Iniciar("saida.txt", false, k.headless);
    std::string motivo = k.motivo;
    motivo.replace(motivo.find('%'), 1, pasta);
    RecusouOInicio(motivo, k.headless);
    no_filho_ = nullptr;
  }
}

// After one run as root, the folders it made for the saved XML stay root's
// once the administrator gives the rest back: the office user's run would
// issue a note whose XML it could not save. The start is refused with 1,
// naming the first such folder; once given, the run starts and issues.
TEST_F(ProgramaPontaAPonta, SavedXmlFoldersOfARootRunEndTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  Disparar("123.txt");
  Iniciar("saida-root.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  ASSERT_EQ(Parar(), 0) << Saida();
  ASSERT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  const std::string docs = pasta_ + "Docs";
  std::vector<std::string> de_root;
  for (const auto& f : std::filesystem::recursive_directory_iterator(docs))
    if (f.is_directory()) de_root.push_back(f.path().string());
  std::sort(de_root.begin(), de_root.end());
  ASSERT_FALSE(de_root.empty());

  ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
  for (const std::string& pasta : de_root) ASSERT_EQ(chown(pasta.c_str(), 0, 0), 0);
  ASSERT_TRUE(DeleteFile(Processada("123.txt")));
  Disparar("124.txt");
  no_filho_ = ComoUsuarioDoPrograma();
  Iniciar("saida-usuario.txt");
  EXPECT_EQ(programa_.Esperar(), 1) << Saida();
  // The month the run writes: the folder root's run saved into.
  const std::string mes = docs + "/" + FormatDateTime("yyyymm", Now()) + "/NFSe";
  ASSERT_NE(std::find(de_root.begin(), de_root.end(), mes), de_root.end());
  EXPECT_NE(Saida().find("Falha na inicialização: A pasta dos XML salvos " + mes +
                         " não pode ser alterada pelo programa (Permission denied), e o XML de "
                         "nenhuma nota emitida pode ser salvo, e a nota autorizada fica sem "
                         "registro: dê ao usuário do programa permissão para criar e excluir "
                         "arquivos nela"),
            std::string::npos)
      << Saida();
  EXPECT_EQ(ListFiles(pasta_ + "XML/GERADAS", "*"), std::vector<std::string>{"124.txt"});
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  no_filho_ = nullptr;
}

// "PathSalvar" root's (0755), this month's folder there the program user's:
// the invoice of 123, which the municipality dates March 2026, goes to a
// month's folder that could not be made there, so the runner and the window
// refuse to start, with 1 and a message naming "PathSalvar", and nothing is
// sent. Once "PathSalvar" is the user's the trigger goes, an old year made
// read only there all the same, and the invoice is saved in its month.
TEST_F(ProgramaPontaAPonta, PathSalvarOfRootEndsTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  const bool modos[] = {true, false};
  for (const bool headless : modos) {
    SCOPED_TRACE(headless ? "runner" : "window");
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string salvos = raiz_ + "salvos";
    WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[Geral]\r\n",
                                     "[Geral]\r\nPathSalvar=" + salvos + "\r\n"));
    ForceDirectories(salvos + "/" + FormatDateTime("yyyymm", Now()) + "/NFSe");
    const std::string velho = salvos + "/2019";
    ForceDirectories(velho + "01/NFSe/Notas");
    Disparar("123.txt");
    ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
    ASSERT_EQ(chown(salvos.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(salvos.c_str(), 0755), 0);
    for (const char* p : {"01/NFSe/Notas", "01/NFSe", "01"})
      ASSERT_EQ(chmod((velho + p).c_str(), 0555), 0);
    no_filho_ = ComoUsuarioDoPrograma();
    Iniciar("saida-recusa.txt", false, headless);
    RecusouOInicio("A pasta dos XML salvos " + salvos +
                       " não pode ser alterada pelo programa (Permission denied), e o XML de uma "
                       "nota emitida num mês sem pasta nela não pode ser salvo, e a nota "
                       "autorizada fica sem registro: dê ao usuário do programa permissão para "
                       "criar pastas nela",
                   headless);
    if (!headless) continue;

    ASSERT_EQ(chown(salvos.c_str(), test::kUsuarioDoPrograma, test::kUsuarioDoPrograma), 0);
    Iniciar("saida.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    const std::string resultado = ReadFileBytes(Processada("123.txt"));
    EXPECT_NE(resultado.find("RETORNO_ENVIO=AUTORIZADA\r\n"), std::string::npos) << resultado;
    EXPECT_EQ(resultado.find("ERRO_ENVIO_NFE"), std::string::npos) << resultado;
    const std::vector<std::string> notas = ListFiles(salvos + "/202603/NFSe/Notas", "*-nfse.xml");
    EXPECT_EQ(notas.size(), 1u);
    no_filho_ = nullptr;
  }
  no_filho_ = nullptr;
}

// A trigger folder with the sticky bit (1777) that is root's, the program
// an ordinary user: another user's trigger could never leave it, so the
// runner and the window refuse to start, with 1 and a message naming the
// folder and the bit; the trigger stays, nothing is sent.
TEST_F(ProgramaPontaAPonta, StickyFolderOfAnotherOwnerEndsTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  struct Case {
    const char* nome;
    bool headless;
    const char* pasta;
    std::string motivo;  // after the folder's path
  };
  const std::string restricao =
      " tem o bit de restrição (sticky, modo 1777) e não é do usuário do programa: ";
  const std::string fim =
      "; dê a pasta ao usuário do programa ou tire dela o bit de restrição (chmod o-t)";
  const Case cases[] = {
      {"trigger folder, runner", true, "XML/GERADAS",
       restricao + "um disparo de outro usuário não pode ser tomado" + fim},
      {"trigger folder, window", false, "XML/GERADAS",
       restricao + "um disparo de outro usuário não pode ser tomado" + fim},
      // Holding root's earlier answer to 123, which a new one could not
      // replace.
      {"results folder, runner", true, "XML/PROCESSADAS",
       restricao + "um resultado anterior de outro usuário não pode ser substituído" + fim},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string pasta = pasta_ + k.pasta;
    ForceDirectories(pasta);
    ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
    ASSERT_EQ(chown(pasta.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(pasta.c_str(), 01777), 0);
    if (std::string(k.pasta) == "XML/GERADAS")
      ASSERT_TRUE(test::CriarComo(test::kOutroUsuario, pasta + "/123.txt"));
    else
      Disparar("123.txt");
    const std::string anterior = Processada("123.txt");
    if (std::string(k.pasta) == "XML/PROCESSADAS")
      WriteFileBytes(anterior, "NUMERO_NOTA=55555\r\n");
    no_filho_ = ComoUsuarioDoPrograma();
    Iniciar("saida.txt", false, k.headless);
    RecusouOInicio(std::string(k.pasta) == "XML/GERADAS"
                       ? "A pasta de disparos " + pasta + k.motivo
                       : "A pasta de resultados " + pasta + k.motivo,
                   k.headless);
    if (std::string(k.pasta) == "XML/PROCESSADAS") {
      EXPECT_EQ(ReadFileBytes(anterior), "NUMERO_NOTA=55555\r\n");
    }
    no_filho_ = nullptr;
  }
}

// The result file of 123 is an older answer the program may not replace:
// an attribute on it, or root's file in a results folder made root's with
// the sticky bit while an ordinary user's program runs. The lot goes out
// once, and the run ends by itself with 1, naming the file and its owner,
// and the lines of the new result; the older answer stays. The next start
// is refused while the sticky bit stays; once the office mends it, the kept
// result is written, nothing sent again.
TEST_F(ProgramaPontaAPonta, OlderAnswerThatCannotBeReplacedEndsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário e usa atributos: pede o root";
  struct Case {
    const char* nome;
    bool sticky;  // else the immutable attribute
  };
  const Case cases[] = {{"an attribute", false}, {"root's sticky folder", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string processadas = pasta_ + "XML/PROCESSADAS";
    const std::string anterior = Processada("123.txt");
    ForceDirectories(processadas);
    if (k.sticky) {
      ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
      no_filho_ = ComoUsuarioDoPrograma();
    }
    Iniciar("saida-1.txt");
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    WriteFileBytes(anterior, "NUMERO_NOTA=55555\r\n");
    if (k.sticky) {
      ASSERT_EQ(chown(processadas.c_str(), 0, 0), 0);
      ASSERT_EQ(chmod(processadas.c_str(), 01777), 0);
    } else if (!test::DefinirImutavel(anterior, true)) {
      GTEST_SKIP() << "o atributo imutável pede um sistema de arquivos que o tenha";
    }
    Disparar("123.txt");
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("O arquivo de resultado " + anterior +
                           ", de root, é uma resposta anterior que o programa não pode "
                           "substituir ("),
              std::string::npos)
        << Saida();
    EXPECT_NE(Saida().find(k.sticky ? "encerra; remova o arquivo com o usuário dono dele, ou dê a "
                                      "ele e à pasta " +
                                          processadas + " ao usuário do programa\n"
                                    : "encerra; tire dele o atributo imutável (chattr -i " +
                                          anterior + ") com o root\n"),
              std::string::npos)
        << Saida();
    EXPECT_NE(Saida().find("O resultado do disparo 123.txt (nota 70001) não pôde substituir a "
                           "resposta anterior " +
                           anterior + " e fica guardado em "),
              std::string::npos)
        << Saida();
    EXPECT_NE(Saida().find("  RETORNO_ENVIO=AUTORIZADA\n"), std::string::npos) << Saida();
    EXPECT_NE(Saida().find("Encerrado com resultados não gravados"), std::string::npos) << Saida();
    EXPECT_EQ(ReadFileBytes(anterior), "NUMERO_NOTA=55555\r\n");
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);

    if (k.sticky) {
      Iniciar("saida-2.txt");
      EXPECT_EQ(programa_.Esperar(), 1) << Saida();
      EXPECT_NE(Saida().find("Falha na inicialização: A pasta de resultados " + processadas +
                             " tem o bit de restrição"),
                std::string::npos)
          << Saida();
      ASSERT_EQ(chmod(processadas.c_str(), 0777), 0);
    } else {
      ASSERT_TRUE(test::DefinirImutavel(anterior, false));
      ASSERT_TRUE(DeleteFile(anterior));
    }
    Iniciar("saida-3.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    EXPECT_NE(ReadFileBytes(anterior).find("NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    EXPECT_TRUE(SemPosse());
    no_filho_ = nullptr;
  }
}

// A run of root (an administrator trying the program) killed during the
// send of 123 leaves its folder in the work folder, root's 0755, which the
// program's user may not change, so the claim is never taken over. Each
// start as that user writes the claim's result (the lot may have reached
// the municipality), only once, and refuses with 1 naming the folder; the
// lot went out once.
TEST_F(ProgramaPontaAPonta, ClaimOfAnotherUsersDeadRunGetsItsResultAndEndsTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  std::string pasta_morta;
  ASSERT_NO_FATAL_FAILURE(MatarDuranteOEnvio(pasta_morta));
  ASSERT_EQ(lchown(pasta_morta.c_str(), 0, 0), 0);
  for (const auto& f : std::filesystem::directory_iterator(pasta_morta))
    ASSERT_EQ(lchown(f.path().c_str(), 0, 0), 0);
  ASSERT_EQ(std::filesystem::status(pasta_morta).permissions(), std::filesystem::perms(0755));
  no_filho_ = ComoUsuarioDoPrograma();
  ino_t gravado = 0;
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE("start " + std::to_string(vez));
    Iniciar("saida-" + std::to_string(vez) + ".txt");
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("Falha na inicialização: A pasta " + pasta_morta +
                           " de uma execução encerrada não pode ser alterada pelo programa ("),
              std::string::npos)
        << Saida();
    // Never to remove first: it may be a run of another machine.
    const std::string conserto =
        "XML/PROCESSADAS; se ela é de uma execução do programa em outra máquina ou de outro "
        "usuário, dê a pasta ao usuário do programa com o root (chown -R ";
    EXPECT_NE(Saida().find(vez == 1 ? "o resultado de 123.txt foi gravado em " + pasta_ + conserto
                                    : "o resultado de 123.txt já tinha sido gravado em " + pasta_ +
                                          "XML/PROCESSADAS por um início anterior; " +
                                          conserto.substr(conserto.find("se ela"))),
              std::string::npos)
        << Saida();
    EXPECT_EQ(ReadFileBytes(Processada("123.txt")), EnvioInterrompido());
    struct stat st {};
    ASSERT_EQ(stat(Processada("123.txt").c_str(), &st), 0);
    if (vez == 1) gravado = st.st_ino;
    EXPECT_EQ(st.st_ino, gravado) << "written again";
    EXPECT_TRUE(FileExists(pasta_morta + "/123.txt"));
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  }
  no_filho_ = nullptr;
}

// A run killed during the send of 123 on a machine whose share shows its
// files as another user's, owner-only (its claim 0600; its folder 0755, or
// 0700 too), as the stand-by finds them. The stand-by's start goes on, and
// neither its line for the folder nor a pass's for the claim tells anyone to
// remove the folder first (it holds the only record that lot 123 went out):
// they say to give it to the program's user, naming the command. Once that
// is done, the run answers 123 as the interrupted send it is, and the lot
// went out once.
TEST_F(ProgramaPontaAPonta, DeadRunOfAnotherMachineGivenToTheProgramsUserIsNeverSentAgain) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  struct Case {
    const char* nome;
    mode_t modo;  // of the dead run's folder
  };
  const Case cases[] = {{"its folder listable", 0755}, {"its folder owner-only", 0700}};
  const passwd* conta = getpwuid(test::kUsuarioDoPrograma);
  const std::string usuario =
      conta != nullptr ? conta->pw_name : std::to_string(test::kUsuarioDoPrograma);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::string pasta_morta;
    ASSERT_NO_FATAL_FAILURE(MatarDuranteOEnvio(pasta_morta));
    const uid_t outro = test::kOutroUsuario;
    for (const auto& f : std::filesystem::directory_iterator(pasta_morta)) {
      ASSERT_EQ(lchown(f.path().c_str(), outro, outro), 0);
      ASSERT_EQ(chmod(f.path().c_str(), 0600), 0);
    }
    ASSERT_EQ(lchown(pasta_morta.c_str(), outro, outro), 0);
    ASSERT_EQ(chmod(pasta_morta.c_str(), k.modo), 0);
    no_filho_ = ComoUsuarioDoPrograma();
    Iniciar("saida-1.txt");
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const std::string dar =
        "se ela é de uma execução do programa em outra máquina ou de outro "
        "usuário, dê a pasta ao usuário do programa com o root (chown -R " +
        usuario + " " + pasta_morta +
        "): o programa então retoma os disparos em andamento nela, e nenhum "
        "que possa ter saído é enviado de novo";
    EXPECT_NE(Saida().find("A pasta " + pasta_morta + " é de outro usuário ("), std::string::npos)
        << Saida();
    EXPECT_NE(Saida().find(dar), std::string::npos) << Saida();
    if (k.modo == 0755) {
      // A pass that meets the claim says the same.
      ASSERT_TRUE(
          AguardarSaida("Disparo 123.txt: o disparo em andamento de uma execução "
                        "encerrada não pôde ser retomado e fica em " +
                        pasta_morta + "/123.txt (Permission denied); a pasta " + pasta_morta +
                        " não pode ser alterada pelo programa (Permission denied): " + dar))
          << Saida();
    }
    EXPECT_EQ(Saida().find("remova a pasta"), std::string::npos) << Saida();
    EXPECT_FALSE(FileExists(Processada("123.txt")));

    // The fix named, with the program running.
    const uid_t u = test::kUsuarioDoPrograma;
    ASSERT_EQ(lchown(pasta_morta.c_str(), u, u), 0);
    for (const auto& f : std::filesystem::directory_iterator(pasta_morta))
      ASSERT_EQ(lchown(f.path().c_str(), u, u), 0);
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(ReadFileBytes(Processada("123.txt")), EnvioInterrompido());
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    EXPECT_TRUE(SemPosse());
    no_filho_ = nullptr;
  }
}

// 300 folders of root's gone runs, each holding a file and none a claim,
// which the program's user may not change, so the start lists each, and a
// gone run of that user's holding 211 claimed, nothing sent, after them
// all; the program run as that user with 64 descriptors at most: each
// folder the start lists is closed before the next, so none is said to be
// unreadable and the claim is taken over and issued, once.
TEST_F(ProgramaPontaAPonta, GoneRunFoldersTheStartListsCostItNoDescriptors) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  constexpr int kPastas = 300;
  constexpr rlim_t kDescritores = 64;
  const std::string boot_antigo = "-00000000-0000-0000-0000-000000000000";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string andamento = pasta_ + "XML/ANDAMENTO/";
  ForceDirectories(andamento);
  ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
  for (int i = 0; i < kPastas; ++i) {
    const std::string pasta =
        andamento + "execucao-" + std::to_string(1000000 + i) + "-1" + boot_antigo;
    ASSERT_EQ(mkdir(pasta.c_str(), 0755), 0) << pasta;
    WriteFileBytes(pasta + "/nota.xml", "");
  }
  const std::string morta =
      andamento + "execucao-" + std::to_string(1000000 + kPastas) + "-7" + boot_antigo;
  ForceDirectories(morta);
  WriteFileBytes(morta + "/211.txt", "#vorn-nfse: tomado\r\nTOMADAS=1\r\n");
  const uid_t u = test::kUsuarioDoPrograma;
  ASSERT_EQ(lchown(morta.c_str(), u, u), 0);
  ASSERT_EQ(lchown((morta + "/211.txt").c_str(), u, u), 0);
  no_filho_ = [] {
    const rlimit limite{kDescritores, kDescritores};
    if (setrlimit(RLIMIT_NOFILE, &limite) != 0) _exit(126);
    if (!test::TornarSe(test::kUsuarioDoPrograma)) _exit(125);
  };
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"211.txt"})) << Saida();
  EXPECT_NE(ReadFileBytes(Processada("211.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
            std::string::npos);
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  EXPECT_FALSE(DirectoryExists(morta));
  for (const char* falha : {"não pode ser lida", "não pôde ser listada", "Too many open files"})
    EXPECT_EQ(Saida().find(falha), std::string::npos) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  no_filho_ = nullptr;
}

// Root's dead run left 123 claimed, nothing sent, in its folder, which the
// program's user may not change. The first start answers it (drop it
// again), once: the office takes the result away and drops 123 again, and
// the next start writes nothing under that name and says the trigger waits.
// Whichever fix the start named the office then makes (the folder given to
// the program's user, or removed), the RPS goes out once.
TEST_F(ProgramaPontaAPonta, DeadRunOfAnotherUserAnswersEachRequestOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  struct Case {
    const char* nome;
    bool dada;  // else removed
  };
  const Case cases[] = {{"the folder given", true}, {"the folder removed", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    ASSERT_NO_FATAL_FAILURE(DeixarPosseDoRoot());
    const std::string morta = MortaDoRoot();

    Iniciar("saida-1.txt");
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("o resultado de 123.txt foi gravado em " + pasta_ + "XML/PROCESSADAS"),
              std::string::npos)
        << Saida();
    EXPECT_EQ(ReadFileBytes(Processada("123.txt")),
              Utf8ToWindows1252(
                  "ERRO_ENVIO_NFE=Uma execução interrompida do programa por outro usuário deixou "
                  "o disparo em " +
                  morta +
                  ", que o programa não pode alterar, sem nada enviado à prefeitura: solte o "
                  "disparo de novo, e ele é enviado depois que essa pasta for dada ao usuário do "
                  "programa (ou removida, se não é de uma execução do programa)\r\n"));

    ASSERT_TRUE(DeleteFile(Processada("123.txt")));
    Disparar("123.txt");
    Iniciar("saida-2.txt");
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("o resultado de 123.txt já tinha sido gravado em " + pasta_ +
                           "XML/PROCESSADAS por um início anterior; o disparo 123.txt, solto de "
                           "novo, espera em " +
                           pasta_ +
                           "XML/GERADAS e é enviado no primeiro início depois que essa pasta for "
                           "dada ao usuário do programa (ou removida, se não é de uma execução do "
                           "programa); se ela é de uma execução do programa"),
              std::string::npos)
        << Saida();
    EXPECT_FALSE(FileExists(Processada("123.txt")));
    EXPECT_TRUE(servidor_->Records().empty());

    if (!k.dada) std::filesystem::remove_all(morta);
    ASSERT_NO_FATAL_FAILURE(EnviadoUmaVez(morta, "saida-3.txt", k.dada));
    no_filho_ = nullptr;
  }
}

// As above, root's dead run left 123 claimed and the first start answered
// it; the office dropped 123 again. Then the administrator moves the
// program's folder to another disk (names, modes, owners and times kept;
// inodes not), the record written by this version or by the earlier one
// (the inode first on each line), and gives the dead run's folder: the old
// claim is known as answered and only removed, and RPS 123 goes out once.
TEST_F(ProgramaPontaAPonta, AnsweredClaimIsKnownAfterTheFolderMovesToAnotherDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário e monta: pede o root";
  struct Case {
    const char* nome;
    bool registro_antigo;
  };
  const Case cases[] = {{"this version's record", false}, {"the earlier version's record", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    ASSERT_NO_FATAL_FAILURE(DeixarPosseDoRoot());
    const std::string morta = MortaDoRoot();
    Iniciar("saida-1.txt");
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("o resultado de 123.txt foi gravado em "), std::string::npos) << Saida();
    ASSERT_TRUE(DeleteFile(Processada("123.txt")));
    Disparar("123.txt");

    struct stat antes {};
    ASSERT_EQ(stat((morta + "/123.txt").c_str(), &antes), 0);
    const std::string registro = pasta_ + "XML/ANDAMENTO/.vorn-nfse-respondidas";
    if (k.registro_antigo) {
      WriteFileBytes(
          registro,
          std::to_string(antes.st_ino) + " " + std::to_string(antes.st_size) + " " +
              std::to_string(antes.st_mtim.tv_sec * 1000000000LL + antes.st_mtim.tv_nsec) + " " +
              BytesToHex("123.txt") + "\n");
      ASSERT_EQ(lchown(registro.c_str(), test::kUsuarioDoPrograma, test::kUsuarioDoPrograma), 0);
    }
    const std::string copia = raiz_ + "copia";
    ASSERT_EQ(std::system(("cp -a '" + pasta_ + ".' '" + copia + "'").c_str()), 0);
    const test::TmpfsMontado disco(pasta_, "mode=0700");
    if (!disco.Montado()) GTEST_SKIP() << disco.Motivo();
    ASSERT_EQ(std::system(("cp -a '" + copia + "/.' '" + pasta_ + "'").c_str()), 0);
    struct stat depois {};
    ASSERT_EQ(stat((morta + "/123.txt").c_str(), &depois), 0);
    ASSERT_NE(depois.st_dev, antes.st_dev);
    ASSERT_NE(depois.st_ino, antes.st_ino);
    ASSERT_EQ(depois.st_mtim.tv_sec, antes.st_mtim.tv_sec);
    ASSERT_EQ(depois.st_mtim.tv_nsec, antes.st_mtim.tv_nsec);
    ASSERT_EQ(depois.st_uid, 0u);

    ASSERT_NO_FATAL_FAILURE(EnviadoUmaVez(morta, "saida-2.txt", true));
    no_filho_ = nullptr;
  }
}

// As above, root's dead run left 123 claimed, the first start answered it,
// the office dropped 123 again and gave the dead run's folder to the
// program's user. The start that takes the answered claim over dies
// (SIGKILL) at one point of it; whatever the point, the next start neither
// sends nor answers the claim again: RPS 123 goes out once, for the trigger
// dropped again. A move of the claim, which the take-over makes no more, is
// one of the points.
TEST_F(ProgramaPontaAPonta, AnsweredClaimTakenOverIsNeverSentAgainWhereverTheRunDies) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  struct Case {
    const char* morte;
    bool morre;
  };
  const Case cases[] = {
      {"renameat2:depois:execucao-999999-1-00000000-0000-0000-0000-000000000000/123.txt", false},
      {"remove:antes:execucao-999999-1-00000000-0000-0000-0000-000000000000/123.txt", true},
      {"remove:depois:execucao-999999-1-00000000-0000-0000-0000-000000000000/123.txt", true},
      {"rmdir:depois:execucao-999999-1-00000000-0000-0000-0000-000000000000", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.morte);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    ASSERT_NO_FATAL_FAILURE(DeixarPosseDoRoot());
    const std::string morta = MortaDoRoot();
    Iniciar("saida-1.txt");
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    ASSERT_TRUE(DeleteFile(Processada("123.txt")));
    Disparar("123.txt");
    const uid_t u = test::kUsuarioDoPrograma;
    ASSERT_EQ(lchown(morta.c_str(), u, u), 0);
    ASSERT_EQ(lchown((morta + "/123.txt").c_str(), u, u), 0);

    const std::string morte = k.morte;
    no_filho_ = [morte] {
      ComoUsuarioDoPrograma()();
      setenv("LD_PRELOAD", VORN_TESTE_MORTE, 1);
      setenv("VORN_TESTE_MORTE", morte.c_str(), 1);
    };
    Iniciar("saida-2.txt");
    const bool respondeu = programa_.Aguardar([&] { return FileExists(Processada("123.txt")); });
    EXPECT_EQ(respondeu, !k.morre) << Saida();
    if (respondeu) {
      EXPECT_EQ(Parar(), 0) << Saida();
    } else {
      EXPECT_EQ(programa_.Esperar(), -1) << Saida();
    }

    no_filho_ = ComoUsuarioDoPrograma();
    Iniciar("saida-3.txt");
    // A result left by the run before is there at once: a stop must find
    // this one up.
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    VerificarConfirmada("123.txt", "70001", "CV70001-X");
    EXPECT_FALSE(DirectoryExists(morta));
    EXPECT_EQ(ListFiles(pasta_ + "XML/ANDAMENTO", "*.txt"), std::vector<std::string>{});
    no_filho_ = nullptr;
  }
}

// A program run as root over a work folder an office user may write: the
// folder of a gone run holds 1090.txt, a link to another user's private
// file that begins as a kept result, and 1091.txt, a link to /dev/zero.
// Neither is followed: each gets one result saying it is no regular file
// and was not sent, nothing of the private file reaches a result or a line,
// both links go, and the pass goes on to issue 123.
TEST_F(ProgramaPontaAPonta, ClaimThatIsALinkIsAnsweredWithoutBeingRead) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste dá um arquivo a outro usuário: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string morta =
      pasta_ + "XML/ANDAMENTO/execucao-999999-1-00000000-0000-0000-0000-000000000000";
  ForceDirectories(morta);
  const std::string privado = raiz_ + "privado.txt";
  const std::string segredo = "#vorn-nfse: resultado\r\nNUMERO_NOTA=1\r\n";
  WriteFileBytes(privado, segredo);
  ASSERT_EQ(lchown(privado.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
  ASSERT_EQ(chmod(privado.c_str(), 0600), 0);
  struct Case {
    const char* nome;
    std::string alvo;
  };
  const Case cases[] = {{"1090.txt", privado}, {"1091.txt", "/dev/zero"}};
  for (const Case& k : cases) std::filesystem::create_symlink(k.alvo, morta + "/" + k.nome);
  Disparar("123.txt");
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt", "1090.txt", "1091.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();

  VerificarConfirmada("123.txt", "70001", "CV70001-X");
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(ReadFileBytes(Processada(k.nome)),
              Utf8ToWindows1252("ERRO_ENVIO_NFE=O disparo em andamento deixado em " + morta +
                                " por uma execução encerrada não é um arquivo comum (é uma "
                                "ligação), e nada dele é lido nem enviado à prefeitura: solte o "
                                "disparo de novo\r\n"));
    const std::string linha = "Disparo " + std::string(k.nome) + ": o disparo em andamento " +
                              morta + "/" + k.nome +
                              " de uma execução encerrada não é um arquivo comum (é uma ligação) "
                              "e não é enviado: o arquivo de resultado diz por quê";
    const std::string saida = Saida();
    ASSERT_NE(saida.find(linha), std::string::npos) << saida;
    EXPECT_EQ(saida.find(linha), saida.rfind(linha)) << saida;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(morta + "/" + k.nome)));
  }
  for (const auto& f : std::filesystem::directory_iterator(pasta_ + "XML/PROCESSADAS"))
    EXPECT_EQ(ReadFileBytes(f.path()).find("NUMERO_NOTA=1\r"), std::string::npos) << f.path();
  EXPECT_EQ(Saida().find("NUMERO_NOTA=1"), std::string::npos) << Saida();
  EXPECT_EQ(ReadFileBytes(privado), segredo);
  EXPECT_FALSE(DirectoryExists(morta));
}

// Entries named as triggers that are no regular file (a link that leads
// nowhere, a folder) stay, and each gets one result saying so over the
// passes; the run goes on and ends with 0.
TEST_F(ProgramaPontaAPonta, EntriesThatAreNoFileGetOneResult) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string geradas = pasta_ + "XML/GERADAS/";
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  std::filesystem::create_symlink(pasta_ + "sumiu", geradas + "1081.txt");
  ForceDirectories(geradas + "1083.txt");
  ASSERT_TRUE(programa_.Aguardar([&] {
    return FileExists(Processada("1081.txt")) && FileExists(Processada("1083.txt"));
  })) << Saida();
  // Passes go on past them.
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  const std::map<std::string, std::string> tipos = {
      {"1081.txt", "é uma ligação que não leva a um arquivo comum"}, {"1083.txt", "é uma pasta"}};
  for (const auto& [nome, tipo] : tipos) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(ReadFileBytes(Processada(nome)),
              Utf8ToWindows1252("ERRO_ENVIO_NFE=O disparo não é um arquivo comum (" + tipo +
                                ") e fica na pasta de disparos, sem nada enviado à prefeitura: "
                                "solte no lugar dele um arquivo comum\r\n"));
    const std::string linha = "Disparo " + nome + ": não é um arquivo comum e fica na pasta";
    const std::string saida = Saida();
    ASSERT_NE(saida.find(linha), std::string::npos) << saida;
    EXPECT_EQ(saida.find(linha), saida.rfind(linha)) << saida;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(geradas + nome)));
  }
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
}

// A stop while the pass answers thousands of entries that are no file ends
// the run after the entry in hand, not after the last one: in the trigger
// folder, where they stay, and in the folder of a gone run of the program,
// whence each answered one goes. The rest are answered by a later start.
TEST_F(ProgramaPontaAPonta, StopAmongManyEntriesThatAreNoFileEndsThePass) {
  struct Case {
    const char* nome;
    const char* pasta;
    bool ficam;  // the answered entries stay
  };
  const Case cases[] = {
      {"trigger folder", "XML/GERADAS", true},
      {"gone run's folder", "XML/ANDAMENTO/execucao-999999-1-00000000-0000-0000-0000-000000000000",
       false},
  };
  constexpr int kEntradas = 8000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string pasta = pasta_ + k.pasta + "/";
    for (int i = 0; i < kEntradas; ++i)
      ForceDirectories(pasta + std::to_string(10000 + i) + ".txt");
    Iniciar();
    const auto respondidas = [&] { return ListFiles(pasta_ + "XML/PROCESSADAS", "*.txt").size(); };
    ASSERT_TRUE(programa_.Aguardar([&] { return respondidas() > 0; })) << Saida();
    EXPECT_EQ(programa_.Parar(SIGINT), 0) << Saida();
    EXPECT_LT(respondidas(), static_cast<size_t>(kEntradas));
    EXPECT_EQ(ListNonRegular(pasta, "*").size(),
              static_cast<size_t>(kEntradas) - (k.ficam ? 0 : respondidas()));
  }
}

// The program's stderr a pipe that nobody reads (a terminal held by
// Ctrl+S, a stalled log collector): thousands of entries are answered, their
// lines more than the pipe and what the program keeps for its reader, and a
// trigger after them is issued. Once the pipe is read, the program says how
// many lines it dropped, and later lines come after that. A stop with the
// pipe full again ends the program with 0 within its bound.
TEST_F(ProgramaPontaAPonta, UnreadOutputHoldsNeitherTheTriggersNorAStop) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string geradas = pasta_ + "XML/GERADAS/";
  SaidaEmTubo saida;
  ASSERT_TRUE(LancarComTuboCheio(programa_, saida)) << saida.Ler();
  ASSERT_NO_FATAL_FAILURE(RespostasEEmissao(4000));

  const std::string descartadas =
      " linhas do registro não puderam ser escritas porque a saída não era lida e foram "
      "descartadas\n";
  ASSERT_TRUE(programa_.Aguardar([&] {
    return saida.Ler().find(descartadas) != std::string::npos;
  })) << saida.Ler();
  ForceDirectories(geradas + "20000.txt");
  const std::string depois = "Disparo 20000.txt: não é um arquivo comum";
  ASSERT_TRUE(programa_.Aguardar([&] { return saida.Ler().find(depois) != std::string::npos; }))
      << saida.Ler();
  EXPECT_EQ(Ocorrencias(saida.Ler(), descartadas), 1u) << saida.Ler();
  EXPECT_GT(saida.Ler().find(depois), saida.Ler().find(descartadas));

  ASSERT_TRUE(saida.Encher());
  const auto parada = std::chrono::steady_clock::now();
  EXPECT_EQ(Parar(), 0);
  // Far past the bound: only a stop that waits for the reader misses it.
  EXPECT_LT(std::chrono::steady_clock::now() - parada, std::chrono::seconds(20));
}

// The same with the window: the toolkit's own lines (the offscreen
// platform's at each status change) wait no more than the program's, so
// triggers are issued and a stop ends it with 0 within its bound.
TEST_F(ProgramaPontaAPonta, UnreadOutputHoldsNeitherTheWindowsTriggersNorAStop) {
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(vez);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    SaidaEmTubo saida;
    ASSERT_TRUE(LancarComTuboCheio(programa_, saida, false)) << saida.Ler();
    for (const char* disparo : {"123.txt", "211.txt"}) {
      Disparar(disparo);
      ASSERT_TRUE(AguardarResultados({disparo})) << disparo;
      EXPECT_NE(ReadFileBytes(Processada(disparo)).find("RETORNO_ENVIO=AUTORIZADA"),
                std::string::npos)
          << disparo;
    }
    ASSERT_TRUE(saida.Encher());
    const auto parada = std::chrono::steady_clock::now();
    EXPECT_EQ(Parar(), 0);
    // Far past the bound: only a stop that waits for the reader misses it.
    EXPECT_LT(std::chrono::steady_clock::now() - parada, std::chrono::seconds(20));
  }
}

// A library's line, then a fault in the thread that claims a trigger
// (LD_PRELOAD): the program's stderr, a file, ends with the program's last
// line, the library's and what the C library or the C++ runtime says as the
// process dies, in that order, and the process died of the fault's signal.
// The last lines come just after the process is gone. Lost in most starts
// when the process passed them on itself: several starts per fault.
TEST_F(ProgramaPontaAPonta, LinesBeforeAFaultReachStderr) {
  struct Case {
    const char* nome;
    const char* como;
    int sinal;
    const char* depois;  // what follows the library's line
  };
  const Case cases[] = {
      {"invalid free", "free", SIGABRT, "\nfree(): invalid pointer\n"},
      {"uncaught exception", "excecao", SIGABRT,
       "\nterminate called after throwing an instance of 'std::runtime_error'\n"
       "  what():  falha de teste\n"},
      {"bad access", "segv", SIGSEGV, "\n"},
      {"bad access after a line without its break", "segv-sem-fim", SIGSEGV, "\n"},
  };
  constexpr int kInicios = 5;
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string fatal = std::string(k.como) + ":XML/GERADAS/123.txt";
    no_filho_ = [fatal] {
      const rlimit sem_core{0, 0};
      setrlimit(RLIMIT_CORE, &sem_core);
      setenv("LD_PRELOAD", VORN_TESTE_FATAL, 1);
      setenv("VORN_TESTE_FATAL", fatal.c_str(), 1);
    };
    for (int vez = 0; vez < kInicios; ++vez) {
      SCOPED_TRACE(vez);
      // The start before died with 123 unclaimed, and its folder of runs
      // left: this start has nothing to take over.
      DeleteFile(pasta_ + "XML/GERADAS/123.txt");
      for (const std::string& p : ListFolders(pasta_ + "XML/ANDAMENTO"))
        std::filesystem::remove_all(pasta_ + "XML/ANDAMENTO/" + p);
      Iniciar(std::string("saida-") + k.como + "-" + std::to_string(vez) + ".txt");
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      const std::string vigiada = Saida().substr(Saida().find("Pasta de disparos vigiada"));
      const std::string fim = vigiada.substr(0, vigiada.find('\n') + 1) +
                              "biblioteca de teste: falha a seguir" + k.depois;
      Disparar("123.txt");
      EXPECT_EQ(programa_.Esperar(), -1) << Saida();
      EXPECT_EQ(programa_.SinalDoFim(), k.sinal) << Saida();
      const auto limite = std::chrono::steady_clock::now() + test::ProgramaFilho::kGuarda;
      while (!Saida().ends_with(fim) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(Saida().ends_with(fim)) << Saida();
    }
    no_filho_ = nullptr;
  }
}

// The forwarder ("vorn-nfse-saida") killed alone while the program runs
// idle: the program reaps it and says so, and its later lines, a trigger's
// and the stop's, still reach stderr, in order; a trigger is issued and the
// stop ends the program with 0. Several starts.
TEST_F(ProgramaPontaAPonta, ForwarderKilledAloneLeavesTheLinesGoing) {
  const std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
  Preparar(kCiga, roteiro);
  const std::string aviso =
      "O processo vorn-nfse-saida terminou: as linhas do registro vão agora direto para a saída "
      "de erro\n";
  const std::vector<std::string> depois = {"Disparo 20000.txt: não é um arquivo comum",
                                           "Disparo 123.txt: emissão da nota 123"};
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(vez);
    servidor_->ClearRecords();
    servidor_->LoadScript(roteiro);
    std::filesystem::remove(Processada("123.txt"));
    std::filesystem::remove(Processada("20000.txt"));
    std::filesystem::remove(pasta_ + "XML/GERADAS/20000.txt");
    Iniciar("saida-" + std::to_string(vez) + ".txt");
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const std::vector<test::Filho> saida = test::FilhosChamados(programa_.pid(), "vorn-nfse-saida");
    ASSERT_EQ(saida.size(), 1u);
    ASSERT_EQ(kill(saida[0].pid, SIGKILL), 0);
    ASSERT_TRUE(AguardarSaida(aviso)) << Saida();
    // Reaped before it said so: no zombie is left.
    EXPECT_TRUE(test::FilhosChamados(programa_.pid(), "vorn-nfse-saida").empty());

    ForceDirectories(pasta_ + "XML/GERADAS/20000.txt");
    Disparar("123.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt", "20000.txt"})) << Saida();
    EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    EXPECT_EQ(Parar(), 0) << Saida();
    const std::string texto = Saida();
    EXPECT_EQ(Ocorrencias(texto, aviso), 1u) << texto;
    for (const std::string& linha : depois) {
      EXPECT_NE(texto.find(linha), std::string::npos) << linha << "\n" << texto;
      EXPECT_GT(texto.find(linha), texto.find(aviso)) << linha << "\n" << texto;
    }
    EXPECT_TRUE(texto.ends_with("\nEncerrado\n")) << texto;
  }
}

// The forwarder stopped alone (SIGSTOP) while the program answers
// thousands of entries that are no file, their lines more than the pipe and
// what the program keeps for it: a trigger after them is issued, and a stop
// ends the program with 0, the forwarder still stopped. Once it runs again
// it passes on what the pipe held, whole lines, and ends after the program.
// Several starts.
TEST_F(ProgramaPontaAPonta, ForwarderStoppedAloneHoldsNeitherTheTriggersNorAStop) {
  const std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
  Preparar(kCiga, roteiro);
  const std::string geradas = pasta_ + "XML/GERADAS/";
  constexpr size_t kEntradas = 4000;
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(vez);
    servidor_->ClearRecords();
    servidor_->LoadScript(roteiro);
    for (const std::string& nome : ListFolders(geradas))
      std::filesystem::remove_all(geradas + nome);
    for (const std::string& nome : ListFiles(pasta_ + "XML/PROCESSADAS", "*.txt"))
      std::filesystem::remove(Processada(nome));
    Iniciar("saida-" + std::to_string(vez) + ".txt");
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const std::vector<test::Filho> achado =
        test::FilhosChamados(programa_.pid(), "vorn-nfse-saida");
    ASSERT_EQ(achado.size(), 1u);
    const pid_t saida = achado[0].pid;
    ASSERT_EQ(kill(saida, SIGSTOP), 0);
    // Never left stopped, whatever fails below.
    const ScopeGuard seguir([saida] { kill(saida, SIGCONT); });
    ASSERT_TRUE(programa_.Aguardar([&] { return test::EstadoDe(saida) == 'T'; }));

    ASSERT_NO_FATAL_FAILURE(RespostasEEmissao(kEntradas));
    ASSERT_EQ(test::EstadoDe(saida), 'T');
    EXPECT_EQ(Parar(), 0);
    EXPECT_EQ(test::EstadoDe(saida), 'T');

    ASSERT_EQ(kill(saida, SIGCONT), 0);
    // Gone, or a zombie of whoever took it over.
    const auto acabou = [saida] {
      const char estado = test::EstadoDe(saida);
      return estado == '\0' || estado == 'Z';
    };
    const auto limite = std::chrono::steady_clock::now() + test::ProgramaFilho::kGuarda;
    while (!acabou() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(acabou());
    const std::string texto = Saida();
    const size_t respostas = Ocorrencias(texto, ": não é um arquivo comum e fica na pasta");
    EXPECT_GT(respostas, 0u) << texto;
    EXPECT_LT(respostas, kEntradas) << texto;
    EXPECT_TRUE(texto.ends_with("\n")) << texto;
    EXPECT_EQ(texto.find("vorn-nfse-saida terminou"), std::string::npos) << texto;
  }
}

// A stop sent to the program's whole process group, as a service manager's
// stop, a Ctrl+C or a hangup at a terminal send it, reaches the forwarder
// too, which takes none: the program's last lines, "Encerrado" the last,
// reach stderr through it, and the program ends with 0. Several starts.
TEST_F(ProgramaPontaAPonta, StopToTheProcessGroupKeepsTheLastLines) {
  struct Case {
    const char* nome;
    int sinal;
  };
  const Case cases[] = {
      {"service manager's stop", SIGTERM}, {"Ctrl+C", SIGINT}, {"hangup", SIGHUP}};
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  for (const Case& k : cases) {
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(std::string(k.nome) + ", " + std::to_string(vez));
      no_filho_ = [] { setpgid(0, 0); };
      Iniciar("saida-" + std::to_string(k.sinal) + "-" + std::to_string(vez) + ".txt");
      no_filho_ = nullptr;
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      ASSERT_EQ(kill(-programa_.pid(), k.sinal), 0);
      EXPECT_EQ(programa_.Esperar(), 0) << Saida();
      EXPECT_TRUE(Saida().ends_with("\nEncerrado\n")) << Saida();
      EXPECT_EQ(Saida().find("vorn-nfse-saida terminou"), std::string::npos) << Saida();
    }
  }
}

// A stop signal ignored when the program starts stays ignored (`nohup`
// leaves SIGHUP so, a script's background job SIGINT): it stops nothing and
// a trigger dropped after it is issued. At its default it is a stop.
TEST_F(ProgramaPontaAPonta, HangupIgnoredAtStartStaysIgnored) {
  struct Case {
    const char* nome;
    int sinal;
    bool ignorado;
  };
  const Case cases[] = {
      {"nohup", SIGHUP, true},
      {"plain hangup", SIGHUP, false},
      {"interrupt ignored, a background job", SIGINT, true},
  };
  const std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
  Preparar(kCiga, roteiro);
  for (const Case& k : cases) {
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(std::string(k.nome) + ", " + std::to_string(vez));
      servidor_->ClearRecords();
      servidor_->LoadScript(roteiro);
      std::filesystem::remove(Processada("123.txt"));
      no_filho_ = [&k] { signal(k.sinal, k.ignorado ? SIG_IGN : SIG_DFL); };
      Iniciar("saida-" + std::to_string(k.sinal) + "-" + std::to_string(k.ignorado) + "-" +
              std::to_string(vez) + ".txt");
      no_filho_ = nullptr;
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      programa_.Sinal(k.sinal);
      if (!k.ignorado) {
        EXPECT_EQ(programa_.Esperar(), 0) << Saida();
        EXPECT_TRUE(Trim(Saida()).ends_with("Encerrado")) << Saida();
        continue;
      }
      Disparar("123.txt");
      ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
      EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
      EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
                std::string::npos);
      EXPECT_EQ(Parar(), 0) << Saida();
    }
  }
}

// Started with stderr closed (a cron line's `2>&-`), or with every standard
// descriptor closed: the lock file holds its holder's lines alone, whose pid
// a second start names, and the run issues.
TEST_F(ProgramaPontaAPonta, ClosedStandardDescriptorsLeaveTheLockFileItsPid) {
  struct Case {
    const char* nome;
    std::vector<int> fechados;
  };
  const Case cases[] = {{"stderr closed", {STDERR_FILENO}},
                        {"stdin, stdout and stderr closed", {0, 1, 2}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    Disparar("123.txt");
    const std::string lock = raiz_ + "lock";
    ForceDirectories(lock);
    ASSERT_TRUE(programa_.Iniciar(pasta_, {.no_filho = [&] {
                                    setenv("FIREBIRD_LOCK", lock.c_str(), 1);
                                    for (const int fd : k.fechados) close(fd);
                                  }}));
    ASSERT_TRUE(AguardarResultados({"123.txt"}));
    VerificarConfirmada("123.txt", "70001", "CV70001-X");
    const std::string pid = std::to_string(programa_.pid());
    const std::string trava = pasta_ + "vorn-nfse.lock";
    // Its holder's lines, and nothing else.
    const auto so_o_dono = [&] {
      const std::string texto = ReadFileBytes(trava);
      const LockHolder dono = LockHolder::Parse(texto);
      EXPECT_EQ(dono.pid, pid);
      EXPECT_EQ(dono.host, ThisHostName());
      EXPECT_EQ(texto, dono.Text());
    };
    so_o_dono();

    SegundoRecusado(raiz_ + "saida2.txt", pid);
    EXPECT_EQ(Parar(), 0);
    // Its last lines went nowhere near it either.
    so_o_dono();
  }
}

// A window whose start a folder refuses, its box open: the folder mended and
// the claim file removed under the box, the first pass ends the run with 1,
// naming it; the box closes, and the trigger stays unsent.
TEST_F(ProgramaPontaAPonta, ClaimRemovedUnderTheBoxOfARefusedStartEndsTheWindow) {
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(vez);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string geradas = pasta_ + "XML/GERADAS";
    Disparar("123.txt");
    ASSERT_EQ(chmod(geradas.c_str(), 0555), 0);
    Iniciar("saida.txt", true, false);
    ASSERT_TRUE(AguardarSaida("teste: janela modal aberta: QMessageBox")) << Saida();
    const std::string em_uso = pasta_ + "vorn-nfse.em-uso";
    ASSERT_TRUE(DeleteFile(em_uso));
    ASSERT_EQ(chmod(geradas.c_str(), 0755), 0);
    ASSERT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("As pastas do programa podem ser usadas"), std::string::npos) << Saida();
    EXPECT_NE(Saida().find("O arquivo de uso da pasta " + em_uso +
                           " foi excluído, substituído ou alterado com o programa em execução"),
              std::string::npos)
        << Saida();
    EXPECT_EQ(ListFiles(geradas, "*"), std::vector<std::string>{"123.txt"});
    EXPECT_TRUE(SemPosse());
    EXPECT_TRUE(servidor_->Records().empty());
  }
}

// The results folder removed while running is made again; one that cannot
// be made keeps the result in hand until it can. The trigger's name is as
// long as a valid name gets.
TEST_F(ProgramaPontaAPonta, ResultsReachTheirFolderOnceItCanBeWritten) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  const std::string processadas = pasta_ + "XML/PROCESSADAS";
  std::filesystem::remove_all(processadas);
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
            std::string::npos);

  std::filesystem::remove_all(processadas);
  WriteFileBytes(processadas, "no lugar da pasta");
  const std::string longo = std::string(243, '0') + "123.txt";
  Disparar(longo);
  ASSERT_TRUE(AguardarSaida("Disparo " + longo + ": o arquivo de resultado ainda não pôde ser"))
      << Saida();
  std::filesystem::remove(processadas);
  ASSERT_TRUE(AguardarResultados({longo})) << Saida();
  Matar();
  EXPECT_NE(ReadFileBytes(Processada(longo)).find("RETORNO_ENVIO=AUTORIZADA"), std::string::npos);
  EXPECT_TRUE(FileExists(pasta_ + "XML/AUTORIZADAS/" + longo));
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
  EXPECT_TRUE(SemPosse());
}

// The files a trigger makes (its result, the RPS kept, the invoice saved)
// get what the program's umask gives a new file, also in place of an older
// answer: under 077 no other user reads them, and an office user's own 0600
// answer replaced under 022 is 0644, so that user reads the new one.
TEST_F(ProgramaPontaAPonta, FilesOfATriggerFollowTheUmask) {
  struct Case {
    const char* nome;
    mode_t umask;
    bool do_escritorio;  // an office user's 0600 123.txt already there
    unsigned modo;
  };
  const Case cases[] = {
      {"umask 077", 077, false, 0600},
      {"an office user's answer replaced, umask 022", 022, true, 0644},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    if (k.do_escritorio) {
      if (geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
      ForceDirectories(pasta_ + "XML/PROCESSADAS");
      WriteFileBytes(Processada("123.txt"), "NUMERO_NOTA=55555\r\n");
      const uid_t u = test::kOutroUsuario;
      ASSERT_EQ(chown(Processada("123.txt").c_str(), u, u), 0);
      ASSERT_EQ(chmod(Processada("123.txt").c_str(), 0600), 0);
    }
    no_filho_ = [&k] { umask(k.umask); };
    Disparar("123.txt");
    Iniciar();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    no_filho_ = nullptr;
    VerificarConfirmada("123.txt", "70001", "CV70001-X");
    for (const std::string& arquivo :
         {Processada("123.txt"), pasta_ + "XML/AUTORIZADAS/123.txt", NotaSalva("70001")}) {
      struct stat st {};
      ASSERT_EQ(stat(arquivo.c_str(), &st), 0) << arquivo;
      EXPECT_EQ(st.st_mode & 07777, k.modo) << arquivo;
    }
    if (k.do_escritorio) {
      const std::string resultado = Processada("123.txt");
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const bool le = test::TornarSe(test::kOutroUsuario) &&
                        open(resultado.c_str(), O_RDONLY | O_CLOEXEC) >= 0;
        _exit(le ? 0 : 1);
      }
      int status = -1;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the office user reads it";
    }
  }
}

// How a note's result fails to be written, for the stop that follows.
enum class FalhaDoResultado { kXmlCheio, kProcessadasArquivo };
struct ResultadoNaoGravado {
  const char* nome;
  bool headless;
  FalhaDoResultado falha;
  // The space freed before the stop: with the databases down, or, with
  // `congelada`, while they answer.
  bool liberada;
  int status;
  // The stop finds the pass waiting on a frozen database server: the end
  // comes from the database watch.
  bool congelada = false;
};

void PrintTo(const ResultadoNaoGravado& c, std::ostream* os) { *os << c.nome; }

// One test per row: each runs whole programs, and ctest runs them side by
// side.
const ResultadoNaoGravado kResultadosNaoGravados[] = {
    {"XmlFullAtTheStop", true, FalhaDoResultado::kXmlCheio, false, 1},
    {"XmlFullAtTheWindowsStop", false, FalhaDoResultado::kXmlCheio, false, 1},
    {"SpaceFreedBeforeTheStop", true, FalhaDoResultado::kXmlCheio, true, 0},
    {"KeptInTheClaim", true, FalhaDoResultado::kProcessadasArquivo, false, 0},
    {"XmlFullTheDatabaseFrozenAtTheStop", true, FalhaDoResultado::kXmlCheio, false, 1, true},
    {"SpaceFreedWhileTheDatabasesAnswerThenFrozenAtTheStop", true, FalhaDoResultado::kXmlCheio,
     true, 0, true},
};

class ProgramaSemResultadoGravado : public ProgramaPontaAPonta,
                                    public ::testing::WithParamInterface<ResultadoNaoGravado> {};

// The note authorised, and then neither its result file nor its claim can
// be written (the XML folder's file system filled while the lot query's
// answer is held), or only its claim (the results folder is a file): the
// stop tries each once more. One that still cannot be written anywhere is
// named with its invoice number and its lines, and the program ends with 1;
// one whose space is freed before the stop is written by that try (the
// database server down meanwhile, so no pass writes it first), or by a
// later pass while the databases answer, and is no longer named when the
// stop comes from the database watch; one kept in its claim is said, and
// the next start writes it. Repeated, since the stop meets the passes
// anywhere.
TEST_P(ProgramaSemResultadoGravado, StopNamesTheResultItCouldNotWrite) {
  const ResultadoNaoGravado& k = GetParam();
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(std::string(k.nome) + " #" + std::to_string(vez));
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")), k.liberada || k.congelada);
    ASSERT_TRUE(!(k.liberada || k.congelada) || bancos_);
    const std::string soltar = SegurarConsultaDoLote();
    const std::string xml = pasta_ + "XML";
    std::unique_ptr<test::TmpfsMontado> montagem;
    if (k.falha == FalhaDoResultado::kXmlCheio) {
      montagem = std::make_unique<test::TmpfsMontado>(xml, "size=256k");
      if (!montagem->Montado()) GTEST_SKIP() << montagem->Motivo();
      ForceDirectories(xml + "/GERADAS");
    }
    Disparar("123.txt");
    Iniciar("saida.txt", false, k.headless);
    ASSERT_TRUE(servidor_->WaitForRecords(3, 120000)) << Saida();
    const std::string processadas = xml + "/PROCESSADAS";
    if (k.falha == FalhaDoResultado::kXmlCheio) {
      ASSERT_TRUE(test::EncherAte(xml + "/cheio"));
    } else {
      std::filesystem::remove_all(processadas);
      WriteFileBytes(processadas, "no lugar da pasta");
    }
    WriteFileBytes(soltar, "");
    ASSERT_TRUE(AguardarSaida("Disparo 123.txt: o arquivo de resultado ainda não pôde ser"))
        << Saida();
    if (k.liberada && !k.congelada) {
      bancos_->Parar();
      ASSERT_TRUE(AguardarSaida("Bancos de dados inacessíveis")) << Saida();
      std::filesystem::remove(xml + "/cheio");
    }
    if (k.liberada && k.congelada) {
      std::filesystem::remove(xml + "/cheio");
      ASSERT_TRUE(AguardarSaida("Disparo 123.txt: arquivo de resultado gravado")) << Saida();
    }
    if (k.congelada) {
      // A pass asks the databases for the result it keeps, or for a new
      // trigger once it keeps none.
      bancos_->Congelar();
      if (k.liberada) Disparar("124.txt");
      ASSERT_TRUE(AguardarSaida("não responde há")) << Saida();
    }
    EXPECT_EQ(Parar(), k.status) << Saida();
    if (k.congelada) {
      bancos_->Descongelar();
      EXPECT_NE(Saida().find("Parada pedida: o banco de dados "), std::string::npos) << Saida();
    }

    const std::string saida = Saida();
    const std::string perdido =
        "O resultado do disparo 123.txt (nota 70001) não pôde ser gravado em " + processadas +
        " nem guardado em ";
    const std::string guardado = "O resultado do disparo 123.txt não pôde ser gravado em " +
                                 processadas + " e fica guardado em ";
    const size_t linhas = saida.find(perdido);
    EXPECT_EQ(linhas != std::string::npos, k.status != 0) << saida;
    if (linhas != std::string::npos) {
      EXPECT_NE(saida.find(" e se perde com o fim do programa: são estas as linhas dele\n"
                           "  NUMERO_NOTA=70001\n  RETORNO_ENVIO=AUTORIZADA\n",
                           linhas),
                std::string::npos)
          << saida;
      EXPECT_NE(saida.find("\nEncerrado com resultados não gravados: as linhas de cada um "
                           "estão acima\n",
                           linhas),
                std::string::npos)
          << saida;
    }
    EXPECT_EQ(saida.find("\nEncerrado\n") != std::string::npos, k.status == 0) << saida;
    EXPECT_EQ(saida.find(guardado) != std::string::npos,
              k.falha == FalhaDoResultado::kProcessadasArquivo)
        << saida;
    if (k.falha == FalhaDoResultado::kProcessadasArquivo) {
      std::filesystem::remove(processadas);
      Iniciar("saida-reinicio.txt");
      ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
      EXPECT_EQ(Parar(), 0) << Saida();
    }
    if (k.status == 0) {
      const std::string resultado =
          FileExists(Processada("123.txt")) ? ReadFileBytes(Processada("123.txt")) : "";
      EXPECT_NE(resultado.find("NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n"),
                std::string::npos)
          << resultado;
      EXPECT_TRUE(SemPosse());
    }
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, ProgramaSemResultadoGravado,
                         ::testing::ValuesIn(kResultadosNaoGravados),
                         [](const ::testing::TestParamInfo<ResultadoNaoGravado>& info) {
                           return std::string(info.param.nome);
                         });

// The settings file is named after the program's own file. A build
// installed under another name behind a link of the old name, one copied
// under another name, and a folder never configured: the headless start is
// refused naming the file it looked for, before the databases are opened;
// the window says the same in its box and its log, and takes nothing. The
// trigger waits, and nothing is sent.
TEST_F(ProgramaPontaAPonta, StartWithoutItsSettingsFileNamesTheFileItLookedFor) {
  struct Case {
    const char* nome;
    const char* arquivo;  // the program's file by that name; empty: its own
    const char* ligacao;  // a link of this name to it, the one started
    bool headless;
  };
  const Case cases[] = {
      {"installed as vorn-nfse-2.0 behind a link", "vorn-nfse-2.0", "vorn-nfse", true},
      {"copied as vorn-nfse.novo", "vorn-nfse.novo", "", true},
      {"no settings file", "", "", true},
      {"no settings file, the window", "", "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    std::string programa;
    std::string nome = "vorn-nfse";
    if (*k.arquivo != '\0') {
      const std::string bin = raiz_ + "bin/";
      ForceDirectories(bin);
      programa = bin + k.arquivo;
      nome = k.arquivo;
      std::error_code erro;
      std::filesystem::create_hard_link(VORN_PROGRAMA, programa, erro);
      if (erro) std::filesystem::copy_file(VORN_PROGRAMA, programa);
      if (*k.ligacao != '\0') {
        std::filesystem::create_symlink(programa, bin + k.ligacao);
        programa = bin + k.ligacao;
      }
      ASSERT_TRUE(FileExists(Ini()));
    } else {
      ASSERT_TRUE(DeleteFile(Ini()));
    }
    Disparar("123.txt");
    Iniciar("saida.txt", false, k.headless, programa);
    ASSERT_NO_FATAL_FAILURE(RecusouOInicio(
        "O arquivo de configuração " + pasta_ + nome +
            ".ini não existe: o programa lê as configurações do arquivo com o nome do seu próprio "
            "arquivo (" +
            nome +
            ") mais \".ini\", na pasta do programa, e uma ligação para o programa com outro nome "
            "não muda esse nome. Se o programa foi instalado ou copiado com outro nome, dê a ele "
            "o nome de antes; " +
            (k.headless ? "se é a primeira vez, salve as configurações na janela do programa\n"
                        : "se é a primeira vez, na janela, na página \"Certificado\", escolha "
                          "libOpenSSL na lista \"SSLLib\"; na página \"Certificado\", informe "
                          "o arquivo do certificado em \"Caminho\" e a sua senha em \"Senha\", "
                          "ou o \"Número de Série\"; clique em \"Salvar Configurações\" e "
                          "feche o programa; então escreva no arquivo de configuração: na seção "
                          "\"Emitente\", CodCidade= com o código IBGE de sete dígitos do "
                          "município do escritório, o da sua seção em Cidades.ini (o campo "
                          "\"Cód. Cidade\" fica na página \"Emitente\", que a janela não "
                          "mostra); e inicie o programa de novo\n"),
        k.headless));
    if (k.headless) {
      EXPECT_EQ(Saida().find("Bancos de dados"), std::string::npos) << Saida();
    }
    EXPECT_FALSE(FileExists(pasta_ + nome + ".ini"));
  }
}

// The lock files deleted (a support step), or replaced by new files of
// their names, while a trigger is in hand (the mock holds its answer): a
// second instance then starts on the folder, leaves the first one's claim
// to it and never sends it, also when the first one's program file has a
// line break in its name (its process name has one then); the first ends
// with 1, naming the claim file, which it leaves to the second, once the
// trigger in hand is done (the mock goes away to end the wait).
TEST_F(ProgramaPontaAPonta, LostLockEndsTheRunAndItsClaimStaysWithIt) {
  struct Case {
    const char* nome;
    bool substituido;
    const char* arquivo;  // the first one's program file, a link by this name
  };
  const Case cases[] = {{"deleted", false, ""},
                        {"replaced by a new file", true, ""},
                        {"deleted, a line break in the program's name", false, "vorn\nnfse"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
    const std::string recibo = "\"EnviarLoteRpsEnvio\": [\n   {";
    ASSERT_NE(roteiro.find(recibo), std::string::npos);
    roteiro.replace(roteiro.find(recibo), recibo.size(), recibo + "\"segurar_ms\": 600000, ");
    Preparar(kCiga, roteiro);
    TempoLimite(600000);
    // The embedded engine serves one process per database file: the second
    // instance gets copies (an office has a server).
    const std::string config = ReadFileBytes(raiz_ + "config.txt");
    for (const std::string& bd :
         {config.substr(0, config.find('\n')), Trim(config.substr(config.find('\n') + 1))})
      std::filesystem::copy_file(bd, ReplaceAll(bd, ".fdb", "-2.fdb"));
    Disparar("123.txt");
    std::string arquivo;
    if (*k.arquivo != '\0') {
      arquivo = raiz_ + k.arquivo;
      std::filesystem::create_symlink(VORN_PROGRAMA, arquivo);
    }
    Iniciar("saida.txt", false, true, arquivo);
    ASSERT_TRUE(servidor_->WaitForRecords(1, 120000)) << Saida();
    const std::string primeiro = std::to_string(programa_.pid());

    const std::string em_uso = pasta_ + "vorn-nfse.em-uso";
    for (const std::string& arquivo : {pasta_ + "vorn-nfse.lock", em_uso}) {
      ASSERT_TRUE(DeleteFile(arquivo));
      if (k.substituido) WriteFileBytes(arquivo, "");
    }
    WriteFileBytes(raiz_ + "config.txt", ReplaceAll(config, ".fdb", "-2.fdb"));
    test::ProgramaFilho segundo;
    ASSERT_TRUE(Lancar(segundo, raiz_ + "saida2.txt"));
    ASSERT_TRUE(
        segundo.AguardarSaida("Disparo 123.txt: está em mãos de outra execução do programa "
                              "(pid " +
                              primeiro + "), que segue com ele, e não é tomado"))
        << segundo.Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);

    servidor_.reset();
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("O arquivo de uso da pasta " + em_uso +
                           " foi excluído, substituído ou alterado com o programa em execução"),
              std::string::npos)
        << Saida();
    // The first one's outcome, written before it ended; the second's claim
    // on the folder, left to it.
    EXPECT_TRUE(FileExists(Processada("123.txt")));
    EXPECT_EQ(LockHolder::Parse(ReadFileBytes(em_uso)).pid, std::to_string(segundo.pid()));
    EXPECT_EQ(segundo.Parar(SIGTERM), 0) << segundo.Saida();
    EXPECT_EQ(segundo.Saida().find("Disparo 123.txt: emissão"), std::string::npos)
        << segundo.Saida();
    EXPECT_EQ(segundo.Saida().find("interrompid"), std::string::npos) << segundo.Saida();
    EXPECT_TRUE(SemPosse());
  }
}

// The lock file alone deleted (an office's cleanup), then a second start to
// make sure none runs: the claim file still names the first, so the second
// ends with 1, naming it, and the first goes on, its lock file made again
// and naming it, and issues the triggers dropped next. Three times over.
TEST_F(ProgramaPontaAPonta, LockFileDeletedLeavesTheRunGoing) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  const std::string trava = pasta_ + "vorn-nfse.lock";
  const std::string pid = std::to_string(programa_.pid());
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(vez);
    ASSERT_TRUE(DeleteFile(trava));
    SegundoRecusado(raiz_ + "saida2-" + std::to_string(vez) + ".txt", pid);
    ASSERT_TRUE(programa_.Aguardar([&] {
      return FileExists(trava) && LockHolder::Parse(ReadFileBytes(trava)).pid == pid;
    })) << Saida();
  }
  Disparar("211.txt");
  Disparar("212.txt");
  ASSERT_TRUE(AguardarResultados({"211.txt", "212.txt"})) << Saida();
  EXPECT_NE(Saida().find("O arquivo de trava " + trava +
                         " foi excluído ou substituído com o programa em execução e foi refeito"),
            std::string::npos)
      << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  for (const char* disparo : {"211.txt", "212.txt"})
    EXPECT_NE(ReadFileBytes(Processada(disparo)).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos)
        << disparo;
  EXPECT_EQ(LockHolder::Parse(ReadFileBytes(trava)).pid, pid);
  EXPECT_FALSE(FileExists(pasta_ + "vorn-nfse.em-uso"));
}

// A crash (SIGKILL, as the OOM killer sends) leaves the claim file, and the
// host is renamed before the next start (DHCP): in the same boot, the
// program started under the new name (a UTS namespace of its own) sees the
// run that left it gone and takes the folder over at once. Each time under
// another name; the last run issues.
TEST_F(ProgramaPontaAPonta, ClaimOfACrashIsTakenOverUnderANewHostName) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste cria namespaces: pede o root";
  if (!NamespacesPodemSerCriados(CLONE_NEWUTS))
    GTEST_SKIP() << "a máquina não deixa criar namespaces (unshare)";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string em_uso = pasta_ + "vorn-nfse.em-uso";
  Iniciar("saida-0.txt");
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  for (int vez = 1; vez <= 3; ++vez) {
    SCOPED_TRACE(vez);
    Matar();
    ASSERT_TRUE(FileExists(em_uso));
    const std::string nome = "renomeada-" + std::to_string(vez);
    no_filho_ = [nome] {
      if (unshare(CLONE_NEWUTS) != 0 || sethostname(nome.data(), nome.size()) != 0) _exit(124);
    };
    Iniciar("saida-" + std::to_string(vez) + ".txt");
    no_filho_ = nullptr;
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const LockHolder dono = LockHolder::Parse(ReadFileBytes(em_uso));
    EXPECT_EQ(dono.host, nome);
    EXPECT_EQ(dono.pid, std::to_string(programa_.pid()));
  }
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
  EXPECT_FALSE(FileExists(em_uso));
}

// The program folder reached through a FUSE share, and through another
// mount of it (another machine's): a claim file renamed over the run's
// through the other mount is, through the first, the same file as the one
// the run holds open (one FUSE inode per path, whatever file it leads to).
// The run reads it, takes no trigger dropped next, names the claim file and
// ends with 1, leaving the one now there.
TEST_F(ProgramaPontaAPonta, ClaimRenamedOverOnAFuseShareEndsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ponto_uma = PontoDeMontagem(raiz_, "montagem-1");
  const std::string ponto_outra = PontoDeMontagem(raiz_, "montagem-2");
  const test::BindfsMontado uma(raiz_, ponto_uma);
  if (!uma.Montado()) GTEST_SKIP() << uma.Motivo();
  const test::BindfsMontado outra(raiz_, ponto_outra);
  if (!outra.Montado()) GTEST_SKIP() << outra.Motivo();
  const std::string em_uso = ponto_uma + "programa/vorn-nfse.em-uso";
  const std::string pela_outra = ponto_outra + "programa/vorn-nfse.em-uso";
  pasta_dada_ = ponto_uma + "programa/";
  Iniciar();
  pasta_dada_.clear();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  // Opened through the first mount, as the run holds it.
  const int aberto = open(em_uso.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(aberto, 0);

  const std::string alheio =
      "pid=4242\nmaquina=outra-maquina\nid-maquina=0123456789abcdef\nprocesso=4242-1-"
      "00000000-0000-0000-0000-000000000000\nns-pid=pid:[1]\n";
  WriteFileBytes(pela_outra + ".novo", alheio);
  ASSERT_EQ(rename((pela_outra + ".novo").c_str(), pela_outra.c_str()), 0);
  // Through the first mount the name still leads to the file held open, by
  // device and inode.
  struct stat mantido {
  }, nomeado{};
  ASSERT_EQ(fstat(aberto, &mantido), 0);
  close(aberto);
  ASSERT_EQ(stat(em_uso.c_str(), &nomeado), 0);
  ASSERT_EQ(nomeado.st_dev, mantido.st_dev);
  ASSERT_EQ(nomeado.st_ino, mantido.st_ino);
  ASSERT_NE(mantido.st_nlink, 0u);
  Disparar("123.txt");

  EXPECT_EQ(programa_.Esperar(), 1) << Saida();
  EXPECT_NE(Saida().find("O arquivo de uso da pasta " + em_uso +
                         " foi excluído, substituído ou alterado com o programa em execução"),
            std::string::npos)
      << Saida();
  EXPECT_EQ(ListFiles(pasta_ + "XML/GERADAS", "*"), std::vector<std::string>{"123.txt"});
  EXPECT_TRUE(SemPosse());
  EXPECT_TRUE(servidor_->Records().empty());
  EXPECT_EQ(ReadFileBytes(pasta_ + "vorn-nfse.em-uso"), alheio);
}

// The program folder reached through a share of the test's own whose
// operations fail on demand (a file server that reboots, an SMB reconnect):
// the program is given the folder through it, and the test works on the
// folder itself.
class CompartilhamentoDoPrograma {
 public:
  CompartilhamentoDoPrograma(const std::string& raiz, std::string& pasta_dada)
      : ponto_(PontoDeMontagem(raiz, "compartilhada")),
        montagem_(raiz, ponto_),
        pasta_dada_(pasta_dada) {
    if (montagem_.Montado()) pasta_dada_ = ponto_ + "programa/";
  }
  ~CompartilhamentoDoPrograma() { pasta_dada_.clear(); }
  CompartilhamentoDoPrograma(const CompartilhamentoDoPrograma&) = delete;
  CompartilhamentoDoPrograma& operator=(const CompartilhamentoDoPrograma&) = delete;

  test::CompartilhamentoFalho* operator->() { return &montagem_; }
  // The claim file as the program names it.
  std::string EmUso() const { return ponto_ + "programa/vorn-nfse.em-uso"; }

 private:
  const std::string ponto_;
  test::CompartilhamentoFalho montagem_;
  std::string& pasta_dada_;
};

// One row: what fails (the whole share, or the claim file alone) and with
// what error; what the line says of it.
struct Ausencia {
  const char* nome;
  bool so_em_uso;
  int erro;
  const char* por_que;
};

void PrintTo(const Ausencia& c, std::ostream* os) { *os << c.nome; }

class ProgramaNaAusencia : public ProgramaPontaAPonta {
 protected:
  void AusenteEDeVolta(const Ausencia& k) {
    if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
    for (int vez = 0; vez < 2; ++vez) {
      SCOPED_TRACE(std::string(k.nome) + " #" + std::to_string(vez));
      Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
      CompartilhamentoDoPrograma compartilhada(raiz_, pasta_dada_);
      if (!compartilhada->Montado()) GTEST_SKIP() << compartilhada->Motivo();
      Iniciar();
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      if (k.so_em_uso)
        compartilhada->FalharArquivo("programa/vorn-nfse.em-uso", k.erro);
      else
        compartilhada->FalharTudo(k.erro);
      ASSERT_TRUE(AguardarSaida(kUsoEmDuvida)) << Saida();
      Disparar("211.txt");
      // Well past the 2 s a trigger waits unchanged: passes go by, and
      // nothing is claimed.
      std::this_thread::sleep_for(std::chrono::seconds(4));
      EXPECT_EQ(ListFiles(pasta_ + "XML/GERADAS", "*"), std::vector<std::string>{"211.txt"});
      EXPECT_TRUE(servidor_->Records().empty());
      compartilhada->Restaurar();
      ASSERT_TRUE(AguardarSaida(kUsoDeVolta)) << Saida();
      Disparar("212.txt");
      ASSERT_TRUE(AguardarResultados({"211.txt", "212.txt"})) << Saida();
      EXPECT_EQ(Parar(), 0) << Saida();
      const std::string linhas = Saida();
      EXPECT_EQ(Ocorrencias(linhas, kUsoEmDuvida), 1u) << linhas;
      EXPECT_NE(linhas.find(kUsoEmDuvida + compartilhada.EmUso() +
                            " ainda indica esta execução: " + k.por_que),
                std::string::npos)
          << linhas;
      EXPECT_NE(linhas.find(std::strerror(k.erro)), std::string::npos) << linhas;
      EXPECT_EQ(Ocorrencias(linhas, kUsoDeVolta), 1u) << linhas;
      EXPECT_EQ(linhas.find("foi excluído, substituído ou alterado"), std::string::npos) << linhas;
      EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
      for (const char* d : {"211.txt", "212.txt"})
        EXPECT_NE(ReadFileBytes(Processada(d)).find("RETORNO_ENVIO=AUTORIZADA"), std::string::npos)
            << d;
      EXPECT_FALSE(FileExists(pasta_ + "vorn-nfse.em-uso"));
      EXPECT_TRUE(SemPosse());
      servidor_.reset();
    }
  }
};

// The share goes away (every operation fails, with EIO or as an SMB
// reconnect does) and comes back: the run claims nothing meanwhile, says so
// once with the folder and why, and goes on once the claim file names it
// again: a trigger dropped meanwhile and one dropped after are issued, once
// each.
class CompartilhamentoAusente : public ProgramaNaAusencia,
                                public ::testing::WithParamInterface<Ausencia> {};

TEST_P(CompartilhamentoAusente, ShareThatGoesAndComesBackLeavesTheRunGoing) {
  AusenteEDeVolta(GetParam());
}

const Ausencia kCompartilhamentosAusentes[] = {
    {"EIO", false, EIO, "a pasta "},
    {"EHOSTDOWN", false, EHOSTDOWN, "a pasta "},
    {"ENOTCONN", false, ENOTCONN, "a pasta "},
};

INSTANTIATE_TEST_SUITE_P(Casos, CompartilhamentoAusente,
                         ::testing::ValuesIn(kCompartilhamentosAusentes),
                         [](const ::testing::TestParamInfo<Ausencia>& info) {
                           return std::string(info.param.nome);
                         });

// The same when the claim file alone cannot be read for a while (an error
// of its own, or refused), the folder answering.
class ArquivoDeUsoAusente : public ProgramaNaAusencia,
                            public ::testing::WithParamInterface<Ausencia> {};

TEST_P(ArquivoDeUsoAusente, ClaimFileUnreadableForAWhileLeavesTheRunGoing) {
  AusenteEDeVolta(GetParam());
}

const Ausencia kArquivosDeUsoAusentes[] = {
    {"EIO", true, EIO, "o arquivo de uso da pasta "},
    {"EACCES", true, EACCES, "o arquivo de uso da pasta "},
};

INSTANTIATE_TEST_SUITE_P(Casos, ArquivoDeUsoAusente, ::testing::ValuesIn(kArquivosDeUsoAusentes),
                         [](const ::testing::TestParamInfo<Ausencia>& info) {
                           return std::string(info.param.nome);
                         });

// Folders of gone runs on a share at 20 ms a call, each holding a file: a
// later start looks at no more of them than its bound's time allows, and
// leaves the rest to the passes. What it made of the share's calls beside
// the same start without them says it.
TEST_F(ProgramaPontaAPonta, GoneRunFoldersOnASlowShareAreLeftToThePasses) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste monta com FUSE: pede o root";
  constexpr int kPastas = 30;
  constexpr std::chrono::milliseconds kAtraso{20};
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  CompartilhamentoDoPrograma share(raiz_, pasta_dada_);
  if (!share->Montado()) GTEST_SKIP() << share->Motivo();
  share->Atrasar(kAtraso);
  int execucao = 0;
  const auto inicio = [&]() -> uint64_t {
    share->ZerarChamadas();
    Iniciar("saida-" + std::to_string(++execucao) + ".txt");
    EXPECT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const uint64_t chamadas = share->Chamadas();
    EXPECT_EQ(Parar(), 0) << Saida();
    return chamadas;
  };
  inicio();  // the first, which makes the folders
  const uint64_t sem = inicio();
  const std::string andamento = pasta_ + "XML/ANDAMENTO/";
  for (int i = 0; i < kPastas; ++i) {
    const std::string pasta = andamento + "execucao-" + std::to_string(1000000 + i) +
                              "-1-00000000-0000-0000-0000-000000000000";
    ASSERT_TRUE(ForceDirectories(pasta));
    WriteFileBytes(pasta + "/nota.xml", "");
  }
  const uint64_t com = inicio();
  // The bound's 500 ms are 25 calls at 20 ms, the folder under way then a
  // few more; a look at all of them costs about 240. The room left is for
  // a loaded machine, whose start pays the idle look's calls for each
  // second it waits.
  constexpr int64_t kAteOLimite = 25 + 75;
  EXPECT_LE(static_cast<int64_t>(com) - static_cast<int64_t>(sem), kAteOLimite)
      << "sem as pastas: " << sem << ", com elas: " << com;
}

// A stop while the share is away is obeyed as at any other moment: status
// 0 with nothing in hand, its last line said; the claim file it could not
// read stays, and the next start takes it over.
TEST_F(ProgramaPontaAPonta, StopWhileTheShareIsAwayEndsWithZero) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  {
    CompartilhamentoDoPrograma compartilhada(raiz_, pasta_dada_);
    if (!compartilhada->Montado()) GTEST_SKIP() << compartilhada->Motivo();
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(vez);
      const std::string saida = "saida-" + std::to_string(vez) + ".txt";
      Iniciar(saida);
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      compartilhada->FalharTudo(vez % 2 == 0 ? EIO : EHOSTDOWN);
      ASSERT_TRUE(AguardarSaida(kUsoEmDuvida)) << Saida();
      EXPECT_EQ(programa_.Parar(vez == 2 ? SIGINT : SIGTERM), 0) << Saida();
      EXPECT_NE(Saida().find("Encerrado"), std::string::npos) << Saida();
      compartilhada->Restaurar();
      EXPECT_TRUE(FileExists(pasta_ + "vorn-nfse.em-uso"));
    }
  }
  Disparar("123.txt");
  Iniciar("saida-fim.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
}

// The window closed while the share of its folder is away, a trigger
// dropped meanwhile: obeyed as a stop, with 0 and its last line; the
// trigger is not taken, and the next start issues it once.
TEST_F(ProgramaPontaAPonta, ClosingTheWindowWhileTheShareIsAwayEndsWithZero) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string fechar = raiz_ + "fechar";
  {
    CompartilhamentoDoPrograma compartilhada(raiz_, pasta_dada_);
    if (!compartilhada->Montado()) GTEST_SKIP() << compartilhada->Motivo();
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(vez);
      DeleteFile(fechar);
      no_filho_ = [&fechar] { setenv("VORN_TESTE_FECHAR", fechar.c_str(), 1); };
      Iniciar("saida-" + std::to_string(vez) + ".txt", false, false);
      no_filho_ = nullptr;
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      compartilhada->FalharTudo(vez % 2 == 0 ? EIO : EHOSTDOWN);
      ASSERT_TRUE(AguardarSaida(kUsoEmDuvida)) << Saida();
      // Dropped where the share keeps its files, as another machine would.
      Disparar("123.txt");
      const auto fechada = std::chrono::steady_clock::now();
      WriteFileBytes(fechar, "");
      ASSERT_EQ(programa_.Esperar(), 0) << Saida();
      // Far past the bound: only a close that waits for the share misses it.
      EXPECT_LT(std::chrono::steady_clock::now() - fechada, std::chrono::seconds(20));
      EXPECT_NE(Saida().find("Encerrado"), std::string::npos) << Saida();
      compartilhada->Restaurar();
      EXPECT_EQ(ReadFileBytes(pasta_ + "XML/GERADAS/123.txt"), "");
      EXPECT_TRUE(SemPosse());
      EXPECT_TRUE(servidor_->Records().empty());
    }
  }
  Iniciar("saida-fim.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
}

// The share goes while a trigger is in hand, its lot sent: the lot's flow
// ends, and its result and the invoice it saves reach their folders once
// the share is back, once; the run goes on and issues the next trigger.
TEST_F(ProgramaPontaAPonta, TriggerInHandWhenTheShareGoesIsFinishedOnceItIsBack) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string soltar = SegurarConsultaDoLote();
    CompartilhamentoDoPrograma compartilhada(raiz_, pasta_dada_);
    if (!compartilhada->Montado()) GTEST_SKIP() << compartilhada->Motivo();
    Disparar("123.txt");
    Iniciar();
    ASSERT_TRUE(servidor_->WaitForRecords(3, 120000)) << Saida();
    compartilhada->FalharTudo(EIO);
    WriteFileBytes(soltar, "");
    ASSERT_TRUE(AguardarSaida("Disparo 123.txt: o arquivo de resultado ainda não pôde ser"))
        << Saida();
    ASSERT_TRUE(AguardarSaida(kUsoEmDuvida)) << Saida();
    EXPECT_FALSE(FileExists(Processada("123.txt")));
    compartilhada->Restaurar();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    Disparar("211.txt");
    ASSERT_TRUE(AguardarResultados({"211.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    // Named as the program reaches it, through the share.
    const std::string nota = NotaSalva("70001");
    ASSERT_NE(nota, "");
    EXPECT_EQ(ReadFileBytes(Processada("123.txt")),
              "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\nPROTOCOLO_RETORNO=CV70001-X\r\n"
              "NOME_ARQ=" +
                  ReplaceAll(nota, pasta_, pasta_dada_) + "\r\n");
    EXPECT_NE(ReadFileBytes(nota).find("<Numero>70001</Numero>"), std::string::npos);
    VerificarAutorizada();
    EXPECT_NE(ReadFileBytes(Processada("211.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
    EXPECT_EQ(Ocorrencias(Saida(), "Disparo 123.txt: arquivo de resultado gravado"), 1u) << Saida();
    servidor_.reset();
  }
}

// "PathSalvar" on a share of the test's own that fails on demand, the
// program's folder on the local disk: the share goes while 123's lot query
// is held, and the saves of the authorised invoice wait. How the run, and
// the next start, go on from there.
class ProgramaSalvosNaCompartilhada : public ProgramaPontaAPonta {
 public:
  enum class Fim { kMorto, kParado, kSegue, kRecusa };

 protected:
  // With `escritas` only the writes fail (a server stopped in the middle
  // of one): each save leaves a partial file of its own there.
  void SalvosEsperam(const Fim fim, const bool escritas) {
    if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string soltar = SegurarConsultaDoLote();
    const std::string origem = raiz_ + "servidor-salvos";
    const std::string salvos = raiz_ + "salvos";
    test::CompartilhamentoFalho compartilhada(origem, salvos);
    if (!compartilhada.Montado()) GTEST_SKIP() << compartilhada.Motivo();
    ForceDirectories(salvos + "/" + FormatDateTime("yyyymm", Now()) + "/NFSe");
    WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[Geral]\r\n",
                                     "[Geral]\r\nPathSalvar=" + salvos + "\r\n"));
    Disparar("123.txt");
    Iniciar("saida-1.txt");
    ASSERT_TRUE(servidor_->WaitForRecords(3, 120000)) << Saida();
    if (escritas)
      compartilhada.FalharEscritas(EIO);
    else
      compartilhada.FalharTudo(EIO);
    WriteFileBytes(soltar, "");
    ASSERT_TRUE(
        AguardarSaida("Disparo 123.txt: o arquivo de resultado ainda não pôde ser gravado "
                      "e fica guardado em "))
        << Saida();
    if (escritas) {
      size_t parciais = 0;
      for (const auto& f : std::filesystem::recursive_directory_iterator(origem))
        parciais += IsTemporaryFileName(f.path().filename().string());
      EXPECT_GT(parciais, 0u);
    }
    EXPECT_NE(Saida().find(" não pôde ser salvo agora (Input/output error)"), std::string::npos)
        << Saida();
    const std::string esperam =
        "nenhum disparo é tomado até que ele seja salvo, e os disparos esperam na pasta";
    if (fim == Fim::kMorto) {
      Matar();
    } else if (fim == Fim::kParado) {
      EXPECT_EQ(programa_.Parar(SIGTERM), 0) << Saida();
      const std::string linhas = Saida();
      EXPECT_NE(linhas.find("e fica guardado em " + pasta_ + "XML/ANDAMENTO/execucao-"),
                std::string::npos)
          << linhas;
      EXPECT_NE(linhas.find(", de onde o próximo início o salva antes de gravar o resultado do "
                            "disparo 123.txt"),
                std::string::npos)
          << linhas;
      EXPECT_EQ(linhas.find("se perde"), std::string::npos) << linhas;
      EXPECT_EQ(linhas.find("Encerrado com resultados não gravados"), std::string::npos) << linhas;
      EXPECT_TRUE(linhas.ends_with("Encerrado\n")) << linhas;
    }
    Disparar("211.txt");
    Disparar("212.txt");
    if (fim == Fim::kMorto || fim == Fim::kParado) {
      // The next start, the share still away: not refused, and nothing
      // claimed while the saves the claim kept wait.
      Iniciar("saida-2.txt");
    }
    ASSERT_TRUE(AguardarSaida(esperam)) << Saida();
    // Well past the 2 s a trigger waits unchanged: passes go by.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/211.txt"));
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/212.txt"));
    EXPECT_FALSE(FileExists(Processada("123.txt")));
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    // Back, or back refusing the month of the invoice.
    if (fim == Fim::kRecusa)
      compartilhada.FalharArquivo("202603", EACCES);
    else
      compartilhada.Restaurar();
    ASSERT_TRUE(AguardarResultados({"123.txt", "211.txt", "212.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 3u);
    const std::string linhas = Saida();
    EXPECT_EQ(Ocorrencias(linhas, esperam), 1u) << linhas;
    EXPECT_EQ(Ocorrencias(linhas, "Disparo 123.txt: arquivo de resultado gravado"), 1u) << linhas;
    const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada("123.txt")));
    EXPECT_NE(resultado.find("NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n"),
              std::string::npos)
        << resultado;
    std::string nota;
    for (const auto& f : std::filesystem::recursive_directory_iterator(origem))
      if (f.path().string().ends_with("70001-nfse.xml")) nota = f.path().string();
    if (fim == Fim::kRecusa) {
      EXPECT_EQ(nota, "");
      EXPECT_NE(resultado.find("ERRO_ENVIO_NFE=A nota 70001 foi autorizada pela prefeitura, mas "
                               "não pôde ser registrada: o arquivo " +
                               salvos + "/202603/NFSe/Notas/"),
                std::string::npos)
          << resultado;
      EXPECT_NE(resultado.find("/202603/NFSe/Notas não pôde ser criada: Permission denied); "
                               "obtenha o XML dela na prefeitura"),
                std::string::npos)
          << resultado;
      EXPECT_EQ(Ocorrencias(linhas, "a pasta responde, mas recusa a gravação"), 1u) << linhas;
    } else {
      // Named where the program saved it, and there.
      ASSERT_NE(nota, "");
      EXPECT_NE(ReadFileBytes(nota).find("<Numero>70001</Numero>"), std::string::npos);
      EXPECT_NE(resultado.find("NOME_ARQ=" + ReplaceAll(nota, origem, salvos) + "\r\n"),
                std::string::npos)
          << resultado;
      EXPECT_EQ(resultado.find("ERRO_ENVIO_NFE"), std::string::npos) << resultado;
      // Each save made before the result that names it.
      const size_t salvo = linhas.rfind(" foi salvo: a pasta respondeu");
      ASSERT_NE(salvo, std::string::npos) << linhas;
      EXPECT_LT(salvo, linhas.find("Disparo 123.txt: arquivo de resultado gravado")) << linhas;
    }
    for (const char* d : {"211.txt", "212.txt"})
      EXPECT_NE(ReadFileBytes(Processada(d)).find("RETORNO_ENVIO=AUTORIZADA"), std::string::npos)
          << d;
    EXPECT_TRUE(SemPosse());
    // No partial file of the program's own is left in the office's folder.
    for (const auto& f : std::filesystem::recursive_directory_iterator(origem))
      EXPECT_FALSE(IsTemporaryFileName(f.path().filename().string())) << f.path();
    servidor_.reset();
  }
};

// How a run whose saves wait ends, or what its save folder does when back.
struct FimDosSalvos {
  using Fim = ProgramaSalvosNaCompartilhada::Fim;
  const char* nome;
  Fim fim;
};

void PrintTo(const FimDosSalvos& c, std::ostream* os) { *os << c.nome; }

class SalvosEsperandoAoFim : public ProgramaSalvosNaCompartilhada,
                             public ::testing::WithParamInterface<FimDosSalvos> {};
class SalvosEsperandoComDisparos : public ProgramaSalvosNaCompartilhada,
                                   public ::testing::WithParamInterface<FimDosSalvos> {};

// Killed (SIGKILL, as the out-of-memory killer or a power loss) or stopped
// while the saves of an authorised invoice wait for their folder: the claim
// keeps them with the result, and the next start, not refused while the
// share is away, claims nothing until it saves them, then writes the result
// that names them, then issues the triggers dropped meanwhile, each once.
TEST_P(SalvosEsperandoAoFim, KillOrStopWhileSavesWaitLeavesThemToTheNextStart) {
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(std::string(GetParam().nome) + " #" + std::to_string(vez));
    SalvosEsperam(GetParam().fim, vez == 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, SalvosEsperandoAoFim,
                         ::testing::Values(FimDosSalvos{"Killed", FimDosSalvos::Fim::kMorto},
                                           FimDosSalvos{"Stopped", FimDosSalvos::Fim::kParado}),
                         [](const ::testing::TestParamInfo<FimDosSalvos>& info) {
                           return std::string(info.param.nome);
                         });

// While a save of the run waits for its folder, the triggers dropped wait in
// their folder, and each is answered once after the save is made; a folder
// that comes back refusing is waited for no more: the result keeps the
// authorisation and names the invoice's XML and why, and the triggers go.
TEST_P(SalvosEsperandoComDisparos, TriggersWaitWhileASaveWaits) {
  const Fim fim = GetParam().fim;
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(std::string(GetParam().nome) + " #" + std::to_string(vez));
    // A folder that refuses keeps what it refuses to remove.
    SalvosEsperam(fim, fim == Fim::kSegue && vez == 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, SalvosEsperandoComDisparos,
                         ::testing::Values(FimDosSalvos{"Back", FimDosSalvos::Fim::kSegue},
                                           FimDosSalvos{"BackRefusing",
                                                        FimDosSalvos::Fim::kRecusa}),
                         [](const ::testing::TestParamInfo<FimDosSalvos>& info) {
                           return std::string(info.param.nome);
                         });

// The claim file put back with the run's own text by a rename (a sync or
// restore tool writes a temporary and renames it), on a local disk: the run
// goes on and issues. One that names another run, or is gone, once the
// share is back ends the run with 1, naming it, nothing claimed after; the
// one another put there stays.
TEST_F(ProgramaPontaAPonta, ClaimFileIsJudgedByWhatItSays) {
  const std::string alheio =
      "pid=4242\nmaquina=outra-maquina\nid-maquina=0123456789abcdef\nprocesso=4242-1-"
      "00000000-0000-0000-0000-000000000000\nns-pid=pid:[1]\n";
  enum class Mudanca { kUsoDeVoltaPorRenomeacao, kDeOutraNaQueda, kExcluidoNaQueda };
  struct Case {
    const char* nome;
    Mudanca mudanca;
  };
  const Case cases[] = {
      {"its own text put back by a rename", Mudanca::kUsoDeVoltaPorRenomeacao},
      {"renamed over naming another while the share is away", Mudanca::kDeOutraNaQueda},
      {"deleted while the share is away", Mudanca::kExcluidoNaQueda},
  };
  for (const Case& k : cases) {
    for (int vez = 0; vez < 2; ++vez) {
      SCOPED_TRACE(std::string(k.nome) + " #" + std::to_string(vez));
      const bool na_queda = k.mudanca != Mudanca::kUsoDeVoltaPorRenomeacao;
      if (na_queda && geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
      Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
      std::unique_ptr<CompartilhamentoDoPrograma> compartilhada;
      if (na_queda) {
        compartilhada = std::make_unique<CompartilhamentoDoPrograma>(raiz_, pasta_dada_);
        if (!(*compartilhada)->Montado()) GTEST_SKIP() << (*compartilhada)->Motivo();
      }
      Iniciar();
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      const std::string em_uso = pasta_ + "vorn-nfse.em-uso";
      const std::string texto = ReadFileBytes(em_uso);
      if (na_queda) {
        (*compartilhada)->FalharTudo(EIO);
        ASSERT_TRUE(AguardarSaida(kUsoEmDuvida)) << Saida();
      }
      if (k.mudanca == Mudanca::kExcluidoNaQueda) {
        ASSERT_TRUE(DeleteFile(em_uso));
      } else {
        WriteFileBytes(em_uso + ".tmp", k.mudanca == Mudanca::kDeOutraNaQueda ? alheio : texto);
        ASSERT_EQ(rename((em_uso + ".tmp").c_str(), em_uso.c_str()), 0);
      }
      Disparar("123.txt");
      if (na_queda) {
        // Told at once once it can be read: nothing claimed before.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        (*compartilhada)->Restaurar();
        const std::string nomeado = compartilhada->EmUso();
        EXPECT_EQ(programa_.Esperar(), 1) << Saida();
        EXPECT_NE(Saida().find("O arquivo de uso da pasta " + nomeado +
                               " foi excluído, substituído ou alterado com o programa em "
                               "execução"),
                  std::string::npos)
            << Saida();
        EXPECT_EQ(ListFiles(pasta_ + "XML/GERADAS", "*"), std::vector<std::string>{"123.txt"});
        EXPECT_TRUE(SemPosse());
        EXPECT_TRUE(servidor_->Records().empty());
        if (k.mudanca == Mudanca::kDeOutraNaQueda) {
          EXPECT_EQ(ReadFileBytes(em_uso), alheio);
        } else {
          EXPECT_FALSE(FileExists(em_uso));
        }
      } else {
        ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
        EXPECT_EQ(Parar(), 0) << Saida();
        VerificarConfirmada("123.txt", "70001", "CV70001-X");
        EXPECT_FALSE(FileExists(em_uso));
      }
      servidor_.reset();
    }
  }
}

// A trigger folder on a mount of its own (another file system, or a folder
// bind-mounted there with its source's device): no claim can be made, so
// the program refuses to start, or ends once a pass meets it, with 1 and a
// message naming both folders; the trigger stays.
TEST_F(ProgramaPontaAPonta, TriggerFolderOnAnotherFileSystemEndsTheProgram) {
  struct Case {
    const char* nome;
    bool ja_montada;
    bool headless;
    bool ligada;
  };
  const Case cases[] = {
      {"mounted before the start", true, true, false},
      {"mounted before the window's start", true, false, false},
      {"mounted while running", false, true, false},
      {"mounted while the window runs", false, false, false},
      {"bind-mounted before the start", true, true, true},
      {"bind-mounted while running", false, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string geradas = pasta_ + "XML/GERADAS";
    std::unique_ptr<test::Montagem> montagem;
    const auto montar = [&] {
      if (k.ligada)
        montagem = std::make_unique<test::PastaLigada>(raiz_ + "fora", geradas);
      else
        montagem = std::make_unique<test::TmpfsMontado>(geradas, "size=256k");
    };
    if (k.ja_montada) {
      montar();
      if (!montagem->Montado()) GTEST_SKIP() << montagem->Motivo();
    }
    Iniciar("saida.txt", false, k.headless);
    if (!k.ja_montada) {
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      montar();
      if (!montagem->Montado()) GTEST_SKIP() << montagem->Motivo();
    }
    Disparar("123.txt");
    // The window's start says it in a box and stays, taking nothing.
    if (k.ja_montada && !k.headless) {
      ASSERT_TRUE(AguardarSaida("teste: janela modal aberta: QMessageBox")) << Saida();
      programa_.Sinal(SIGTERM);
    }
    EXPECT_EQ(programa_.Esperar(), 1) << Saida();
    EXPECT_NE(Saida().find("A pasta de disparos " + geradas + " e a pasta de trabalho " + pasta_ +
                           "XML/ANDAMENTO estão em sistemas de arquivos diferentes"),
              std::string::npos)
        << Saida();
    EXPECT_TRUE(FileExists(geradas + "/123.txt"));
    EXPECT_TRUE(servidor_->Records().empty());
  }
}

// The XML folder on a FUSE share without a no-replace rename (as NFS), the
// program run by an ordinary user, and the trigger written by another user
// (mode 0644), a file the program's user may not link: dropped before the
// start, while the program runs, or moved by a run that died before it
// recorded the claim. It is claimed and issued once, and nothing stays in
// hand.
TEST_F(ProgramaPontaAPonta, AnotherUsersTriggerOnAShareWithoutANoReplaceRename) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE e troca de usuário: pede o root";
  enum class Quando { kAntes, kDurante, kMorta };
  struct Case {
    const char* nome;
    Quando quando;
  };
  const Case cases[] = {
      {"dropped before the start", Quando::kAntes},
      {"dropped while running", Quando::kDurante},
      {"left by a run that died", Quando::kMorta},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string partilha = raiz_ + "partilha/";
    const std::string morta =
        partilha + "ANDAMENTO/execucao-999999-1-00000000-0000-0000-0000-000000000000";
    // A mount point FUSE takes is empty.
    fs::remove_all(pasta_ + "XML/GERADAS");
    ForceDirectories(partilha + "GERADAS");
    ForceDirectories(morta);
    // Anyone drops triggers.
    ASSERT_NO_FATAL_FAILURE(EntregarAoUsuarioDoPrograma());
    ASSERT_EQ(chmod((partilha + "GERADAS").c_str(), 0777), 0);
    const test::BindfsMontado montagem(partilha, pasta_ + "XML");
    if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
    const std::string geradas = pasta_ + "XML/GERADAS/";
    // Another user's file, readable by all and writable by that user alone.
    const auto soltar = [&] {
      const std::string disparo = geradas + "123.txt";
      ASSERT_TRUE(test::CriarComo(test::kOutroUsuario, disparo));
      if (k.quando == Quando::kMorta)
        fs::rename(disparo, pasta_ + "XML/" + morta.substr(partilha.size()) + "/123.txt");
    };
    no_filho_ = ComoUsuarioDoPrograma();
    if (k.quando != Quando::kDurante) {
      ASSERT_NO_FATAL_FAILURE(soltar());
    }
    Iniciar("saida-" + std::to_string(static_cast<int>(k.quando)) + ".txt");
    if (k.quando == Quando::kDurante) {
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      ASSERT_NO_FATAL_FAILURE(soltar());
    }
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    no_filho_ = nullptr;
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    VerificarConfirmada("123.txt", "70001", "CV70001-X");
    EXPECT_EQ(Saida().find("não pôde ser"), std::string::npos) << Saida();
    EXPECT_TRUE(fs::is_empty(pasta_ + "XML/ANDAMENTO"));
    EXPECT_TRUE(fs::is_empty(geradas));
  }
}

// A trigger whose handling ends the program (killed with it in hand, before
// anything went out) is taken again by each later start; once three runs
// died with it, the next start sets it aside with a result that says so and
// handles the trigger behind it. Each run is killed at one exact point:
// right after it recorded the claim as its own, its database call waits
// at the pass-through. The dead run's folder waits outside the work folder
// until the next run is idle, so that its take-over comes at that point.
TEST_F(ProgramaPontaAPonta, TriggerThatKeepsEndingTheProgramIsSetAside) {
  namespace fs = std::filesystem;
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")), true);
  ASSERT_TRUE(bancos_);
  PorPassagem();
  const std::string andamento = pasta_ + "XML/ANDAMENTO/";
  const std::string fora = raiz_ + "fora/";
  ForceDirectories(andamento);
  ForceDirectories(fora);
  std::string morta;  // the folder of the last run that died
  for (int vez = 1; vez <= 3; ++vez) {
    SCOPED_TRACE("run " + std::to_string(vez));
    const std::string marca = "TOMADAS=" + std::to_string(vez) + "\r\n";
    test::ProgramaFilho programa;
    ASSERT_TRUE(Lancar(programa, raiz_ + "saida-" + std::to_string(vez) + ".txt"));
    ASSERT_TRUE(programa.AguardarSaida("Pasta de disparos vigiada")) << programa.Saida();
    ReterAposPosse(programa, "canc_300.txt", marca);
    if (vez == 1)
      Disparar("canc_300.txt");
    else
      fs::rename(fora + morta, andamento + morta);
    morta = AguardarPosse(programa, "canc_300.txt", marca);
    ASSERT_NE(morta, "") << programa.Saida();
    programa.Matar();
    passagem_->Reter({});
    fs::rename(andamento + morta, fora + morta);
  }
  fs::rename(fora + morta, andamento + morta);
  Disparar("123.txt");
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"canc_300.txt", "123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_EQ(
      ReadFileBytes(Processada("canc_300.txt")),
      Utf8ToWindows1252("ERRO_ENVIO_NFE=O disparo foi deixado de lado porque o programa parou 3 "
                        "vezes com ele em mãos, sem nada enviado à prefeitura: confira os dados "
                        "da nota antes de soltar o disparo de novo\r\n"));
  EXPECT_NE(Saida().find("Disparo canc_300.txt: deixado de lado"), std::string::npos) << Saida();
  EXPECT_EQ(Operacoes(), (std::vector<std::string>{"RecepcionarLoteRps", "ConsultarSituacaoLoteRps",
                                                   "ConsultarLoteRps"}));
  VerificarConfirmada("123.txt", "70001", "CV70001-X");
  EXPECT_TRUE(SemPosse());
  EXPECT_TRUE(fs::is_empty(andamento));
}

const char kInacessiveis[] = "Bancos de dados inacessíveis: ";
const char kDevolvido[] = ": banco de dados inacessível (";
const char kDeVolta[] = "Bancos de dados acessíveis de novo: os disparos seguem";

// The database server restarted while the program runs (as at night): each
// later trigger is issued, none consumed with a database error. Restarted
// before the first trigger of a run (the registry database was opened at
// start-up), between triggers of one run, and just as the trigger is
// dropped (the pass may meet it while building the note). Each row
// repeated, since the moment varies.
TEST_F(ProgramaPontaAPonta, RestartedDatabaseServerIssuesLaterTriggers) {
  struct Case {
    const char* nome;
    bool programa_novo;
    bool reiniciar_depois_do_disparo;
  };
  const Case cases[] = {
      {"before the first trigger of a run", true, false},
      {"between triggers", false, false},
      {"as the trigger is dropped", false, true},
  };
  const std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
  Preparar(kCiga, roteiro, true);
  ASSERT_TRUE(bancos_);
  int execucao = 0;
  for (const Case& c : cases) {
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(std::string(c.nome) + " #" + std::to_string(vez));
      if (c.programa_novo || programa_.pid() <= 0) {
        Matar();
        Iniciar("saida-" + std::to_string(++execucao) + ".txt");
        ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      }
      servidor_->ClearRecords();
      servidor_->LoadScript(roteiro);
      std::filesystem::remove(Processada("123.txt"));
      if (!c.reiniciar_depois_do_disparo) ReiniciarBancos();
      Disparar("123.txt");
      if (c.reiniciar_depois_do_disparo) ReiniciarBancos();
      ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
      const std::string resultado = ReadFileBytes(Processada("123.txt"));
      EXPECT_NE(resultado.find("RETORNO_ENVIO=AUTORIZADA"), std::string::npos) << resultado;
      EXPECT_EQ(resultado.find("ERRO_ENVIO_NFE"), std::string::npos) << resultado;
      EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    }
  }
  // Each outage the program met is said once, by the pass or by the trigger
  // it sent back, and once more when it was over.
  const std::string linhas = Saida();
  EXPECT_EQ(Ocorrencias(linhas, kInacessiveis) + Ocorrencias(linhas, kDevolvido),
            Ocorrencias(linhas, kDeVolta))
      << linhas;
}

// The database server down while triggers are dropped: they wait in the
// trigger folder, nothing claimed or consumed, said once; once the server is
// back they are handled, said once. Over several outages of one run.
TEST_F(ProgramaPontaAPonta, TriggersWaitWhileTheDatabaseServerIsDown) {
  const std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
  Preparar(kCiga, roteiro, true);
  ASSERT_TRUE(bancos_);
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  const std::vector<std::string> disparos = {"123.txt", "abc.txt"};
  for (size_t vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(vez);
    servidor_->ClearRecords();
    servidor_->LoadScript(roteiro);
    std::filesystem::remove_all(pasta_ + "XML/PROCESSADAS");
    bancos_->Parar();
    for (const std::string& n : disparos) Disparar(n);
    ASSERT_TRUE(programa_.Aguardar([&] { return Ocorrencias(Saida(), kInacessiveis) > vez; }))
        << Saida();
    // Later passes leave them too, and say nothing more.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (const std::string& n : disparos) EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/" + n)) << n;
    EXPECT_TRUE(SemPosse());
    EXPECT_FALSE(DirectoryExists(pasta_ + "XML/PROCESSADAS") &&
                 !std::filesystem::is_empty(pasta_ + "XML/PROCESSADAS"));
    EXPECT_TRUE(servidor_->Records().empty());
    std::string linhas = Saida();
    EXPECT_EQ(Ocorrencias(linhas, kInacessiveis), vez + 1) << linhas;
    EXPECT_NE(
        linhas.find(std::string(kInacessiveis) + "Erro ao conectar ao banco de dados 127.0.0.1/" +
                    std::to_string(bancos_->porta()) + ":"),
        std::string::npos)
        << linhas;

    ASSERT_TRUE(bancos_->Iniciar()) << bancos_->Log();
    ASSERT_TRUE(AguardarResultados(disparos)) << Saida();
    EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    linhas = Saida();
    EXPECT_EQ(Ocorrencias(linhas, kDeVolta), vez + 1) << linhas;
    EXPECT_EQ(Ocorrencias(linhas, kInacessiveis), vez + 1) << linhas;
  }
}

const char kNaoResponde[] = " não responde há ";
const char kRespondeDeNovo[] = " responde de novo";
const char kParadaSemResposta[] = "Parada pedida: o banco de dados ";

// The trigger 123.txt handled once the database server is back: issued
// once, by a run started afresh.
void ProgramaPontaAPonta::EmitirDepoisDoServidor(const std::string& saida) {
  Iniciar(saida);
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
            std::string::npos);
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  EXPECT_TRUE(SemPosse());
}

struct BancoParado {
  const char* nome;
  bool headless;
  bool parar;
};

void PrintTo(const BancoParado& c, std::ostream* os) { *os << c.nome; }

const BancoParado kBancosParados[] = {
    {"RunnerStopped", true, true},
    {"WindowStopped", false, true},
    {"RunnerResumed", true, false},
};

class BancoParadoAntesDaPassada : public ProgramaPontaAPonta,
                                  public ::testing::WithParamInterface<BancoParado> {};

// The database server frozen (SIGSTOP: a hung server, or a host gone from
// the network) before a pass, so that the pass waits on it with no trigger
// in hand: the program says once that the office database does not
// answer. A stop then ends it with 0 without the server (the guard of the
// wait is far beyond the stop's bound), the trigger left in the trigger
// folder; resumed without a stop, the program says the database answers
// again and issues the trigger. On the runner and the window, each row
// twice.
TEST_P(BancoParadoAntesDaPassada, DatabaseThatDoesNotAnswerBeforeAPass) {
  const BancoParado& k = GetParam();
  const std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
  Preparar(kCiga, roteiro, true);
  ASSERT_TRUE(bancos_);
  const std::string escritorio = BancoDoEscritorio();
  int execucao = 0;
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(std::string(k.nome) + " #" + std::to_string(vez));
    servidor_->ClearRecords();
    servidor_->LoadScript(roteiro);
    std::filesystem::remove(Processada("123.txt"));
    const std::string saida = "saida-" + std::to_string(++execucao) + ".txt";
    Iniciar(saida, false, k.headless);
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    bancos_->Congelar();
    Disparar("123.txt");
    ASSERT_TRUE(AguardarSaida("O banco de dados " + escritorio + kNaoResponde)) << Saida();
    if (!k.parar) {
      // Later looks of the watch, the server still frozen, say nothing.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      EXPECT_EQ(Ocorrencias(Saida(), kNaoResponde), 1u) << Saida();
      EXPECT_EQ(Ocorrencias(Saida(), kRespondeDeNovo), 0u) << Saida();
      bancos_->Descongelar();
      ASSERT_TRUE(AguardarSaida("O banco de dados " + escritorio + kRespondeDeNovo)) << Saida();
      ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
      EXPECT_EQ(Parar(), 0) << Saida();
      EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
                std::string::npos);
      EXPECT_EQ(Ocorrencias(Saida(), kNaoResponde), 1u) << Saida();
      EXPECT_EQ(Ocorrencias(Saida(), kRespondeDeNovo), 1u) << Saida();
      continue;
    }
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_NE(
        Saida().find(kParadaSemResposta + escritorio + " não responde; nenhum disparo em mãos"),
        std::string::npos)
        << Saida();
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
    EXPECT_TRUE(SemPosse());
    EXPECT_TRUE(servidor_->Records().empty());
    bancos_->Descongelar();
    EmitirDepoisDoServidor("saida-" + std::to_string(++execucao) + ".txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, BancoParadoAntesDaPassada, ::testing::ValuesIn(kBancosParados),
                         [](const ::testing::TestParamInfo<BancoParado>& info) {
                           return std::string(info.param.nome);
                         });

struct NotaRetida {
  const char* nome;
  bool headless;
  bool retomado;  // a claim of an earlier run, counted once
};

void PrintTo(const NotaRetida& c, std::ostream* os) { *os << c.nome; }

const NotaRetida kNotasRetidas[] = {
    {"Runner", true, false},
    {"RunnerAClaimTakenOver", true, true},
    {"Window", false, false},
};

class NotaRetidaNoBanco : public ProgramaPontaAPonta,
                          public ::testing::WithParamInterface<NotaRetida> {};

// The databases stop answering while a note is built: the run recorded the
// claim as its own, and its first query after that waits at the
// pass-through (a frozen server, a host gone from the network, as the
// program sees them). A stop ends the program with 0 within a few seconds,
// the trigger put back as it was before this run took it: a new one in the
// trigger folder, one taken over from a gone run with its count as it was.
// Once the databases answer again the next start issues it once. On the
// runner and the window, each row twice.
TEST_P(NotaRetidaNoBanco, StopWhileANoteWaitsOnTheDatabaseLeavesTheTriggerForTheNextStart) {
  const NotaRetida& k = GetParam();
  const std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
  Preparar(kCiga, roteiro, true);
  ASSERT_TRUE(bancos_);
  PorPassagem();
  const std::string andamento = pasta_ + "XML/ANDAMENTO/";
  int execucao = 0;
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(std::string(k.nome) + " #" + std::to_string(vez));
    servidor_->ClearRecords();
    servidor_->LoadScript(roteiro);
    std::filesystem::remove(Processada("123.txt"));
    const std::string marca = k.retomado ? "TOMADAS=2\r\n" : "TOMADAS=1\r\n";
    test::ProgramaFilho programa;
    ASSERT_TRUE(Lancar(programa, raiz_ + "saida-retida-" + std::to_string(execucao) + ".txt", false,
                       k.headless));
    ASSERT_TRUE(programa.AguardarSaida("Pasta de disparos vigiada")) << programa.Saida();
    ReterAposPosse(programa, "123.txt", marca);
    if (k.retomado)
      WriteFileBytes(andamento + "123.txt", "#vorn-nfse: tomado\r\nTOMADAS=1\r\n");
    else
      Disparar("123.txt");
    const std::string minha = AguardarPosse(programa, "123.txt", marca);
    ASSERT_NE(minha, "") << programa.Saida();
    ASSERT_TRUE(programa.AguardarSaida(kNaoResponde)) << programa.Saida();
    EXPECT_EQ(programa.Parar(SIGTERM), 0) << programa.Saida();
    EXPECT_NE(programa.Saida().find(" não responde; o disparo 123.txt não foi enviado e fica "
                                    "para o próximo início"),
              std::string::npos)
        << programa.Saida();
    EXPECT_TRUE(servidor_->Records().empty());
    EXPECT_FALSE(FileExists(Processada("123.txt")));
    if (k.retomado) {
      EXPECT_EQ(Posses(), std::vector<std::string>{"123.txt"});
      EXPECT_EQ(ReadFileBytes(andamento + minha + "/123.txt"),
                "#vorn-nfse: tomado 11\r\nTOMADAS=1\r\n");
    } else {
      // This run not counted.
      EXPECT_EQ(ReadFileBytes(pasta_ + "XML/GERADAS/123.txt"),
                "#vorn-nfse: tomado 11\r\nTOMADAS=0\r\n");
      EXPECT_TRUE(SemPosse());
    }
    passagem_->Reter({});
    EmitirDepoisDoServidor("saida-" + std::to_string(++execucao) + ".txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, NotaRetidaNoBanco, ::testing::ValuesIn(kNotasRetidas),
                         [](const ::testing::TestParamInfo<NotaRetida>& info) {
                           return std::string(info.param.nome);
                         });

// The window closed while its pass waits on a database that does not answer
// (held at the pass-through): before a trigger is taken, while a note of 123
// is built, and with the database answering right after the close. The
// close is seen at once: the window says what it waits for (the database,
// and the trigger in hand when there is one), ends with 0 within a stop's
// bound, and takes nothing after the close; 123 stays for the next start as
// one that never went out, and that start issues it once. Each row three
// times, one test per row.
struct JanelaFechadaNoBanco {
  const char* nome;
  bool em_maos;        // the databases stop answering once 123 is claimed
  bool responde_logo;  // and answer again right after the close
};

const JanelaFechadaNoBanco kJanelasFechadasNoBanco[] = {
    {"BeforeATriggerIsTaken", false, false},
    {"WhileANoteIsBuilt", true, false},
    {"BeforeATriggerIsTakenAnsweringRightAfterTheClose", false, true},
};

class FechamentoNoBanco : public ProgramaPontaAPonta,
                          public ::testing::WithParamInterface<JanelaFechadaNoBanco> {};

TEST_P(FechamentoNoBanco, ClosingTheWindowWhileAPassWaitsOnTheDatabaseIsAStop) {
  const JanelaFechadaNoBanco& k = GetParam();
  const std::string aguarda = "A passada aguarda o banco de dados ";
  const std::string aguarda_fim =
      ", que não responde: se ele não responder em poucos segundos, o programa termina sem esperar "
      "por ele, e o que não foi enviado fica para o próximo início; um disparo que já está sendo "
      "enviado é esperado\n";
  const std::string sem_disparo =
      "Fechamento pedido: a janela se fecha sozinha quando a passada em curso terminar, sem tomar "
      "nenhum disparo; até lá nada precisa ser feito, e os disparos ficam na pasta para o próximo "
      "início\n";
  const std::string com_disparo =
      "Fechamento pedido: a janela se fecha sozinha quando esse disparo terminar, sem tomar outro; "
      "até lá nada precisa ser feito, e os outros disparos ficam na pasta para o próximo início\n";
  const std::string parada = "Parada pedida: aguardando o fim do disparo 123.txt\n";
  const std::string roteiro = Imediato(Roteiro("abrasf1_enviar.json"));
  Preparar(kCiga, roteiro, true);
  ASSERT_TRUE(bancos_);
  PorPassagem();
  const std::string fechar = raiz_ + "fechar";
  int execucao = 0;
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE("#" + std::to_string(vez));
    servidor_->ClearRecords();
    servidor_->LoadScript(roteiro);
    std::filesystem::remove(Processada("123.txt"));
    DeleteFile(fechar);
    no_filho_ = [&fechar] { setenv("VORN_TESTE_FECHAR", fechar.c_str(), 1); };
    test::ProgramaFilho janela;
    ASSERT_TRUE(
        Lancar(janela, raiz_ + "janela-" + std::to_string(++execucao) + ".txt", false, false));
    no_filho_ = nullptr;
    ASSERT_TRUE(janela.AguardarSaida("Pasta de disparos vigiada")) << janela.Saida();
    if (k.em_maos)
      ReterAposPosse(janela, "123.txt", "TOMADAS=1\r\n");
    else
      passagem_->Reter([] { return true; });
    Disparar("123.txt");
    ASSERT_TRUE(janela.AguardarSaida(kNaoResponde)) << janela.Saida();
    const auto fechada = std::chrono::steady_clock::now();
    WriteFileBytes(fechar, "");
    // Said while the database still does not answer.
    ASSERT_TRUE(janela.AguardarSaida(k.em_maos ? com_disparo : sem_disparo)) << janela.Saida();
    if (k.responde_logo) passagem_->Reter({});
    ASSERT_EQ(janela.Esperar(), 0) << janela.Saida();
    // Far past the bound: only a close that waits for the database misses it.
    EXPECT_LT(std::chrono::steady_clock::now() - fechada, std::chrono::seconds(20));
    passagem_->Reter({});
    const std::string saida = janela.Saida();
    const size_t dita = saida.find(aguarda);
    EXPECT_NE(dita, std::string::npos) << saida;
    EXPECT_NE(saida.find(aguarda_fim, dita), std::string::npos) << saida;
    EXPECT_LT(dita, saida.find(k.em_maos ? com_disparo : sem_disparo)) << saida;
    if (k.em_maos) {
      EXPECT_LT(saida.find(parada), dita) << saida;
      EXPECT_EQ(Ocorrencias(saida, parada), 1u) << saida;
    }
    const std::string fim = k.em_maos ? " não responde; o disparo 123.txt não foi enviado e fica "
                                        "para o próximo início"
                                      : " não responde; nenhum disparo em mãos";
    if (!k.responde_logo) {
      EXPECT_NE(saida.find(fim), std::string::npos) << saida;
    }
    // Nothing taken after the close, nothing sent; 123 as if never taken
    // by this run.
    EXPECT_TRUE(servidor_->Records().empty());
    EXPECT_FALSE(FileExists(Processada("123.txt")));
    EXPECT_TRUE(SemPosse());
    EXPECT_EQ(ReadFileBytes(pasta_ + "XML/GERADAS/123.txt"),
              k.em_maos ? "#vorn-nfse: tomado 11\r\nTOMADAS=0\r\n" : "");
    EmitirDepoisDoServidor("saida-" + std::to_string(execucao) + ".txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, FechamentoNoBanco, ::testing::ValuesIn(kJanelasFechadasNoBanco),
                         [](const ::testing::TestParamInfo<JanelaFechadaNoBanco>& info) {
                           return std::string(info.param.nome);
                         });

// The database server frozen once the run has its end: its closing, which
// would wait on the server for good, ends within a stop's bound with the
// run's status, and nothing more is said. The runner stopped (0), the runner
// whose claim file was deleted (1), and the window whose start failed,
// stopped (1). Each row three times.
TEST_F(ProgramaPontaAPonta, ClosingHeldByAFrozenServerEndsWithTheRunsStatus) {
  struct Case {
    const char* nome;
    bool headless;
    bool inicio_falho;   // an unknown municipality in the settings
    bool trava_perdida;  // else a stop
    int status;
    const char* fim;  // the run's last line
  };
  const Case cases[] = {
      {"runner, stopped", true, false, false, 0, "Encerrado"},
      {"runner, its claim on the folder lost", true, false, true, 1, "O arquivo de uso da pasta "},
      {"window whose start failed, stopped", false, true, false, 1, "Falha na inicialização: "},
  };
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")), true);
  ASSERT_TRUE(bancos_);
  const std::string ini = ReadFileBytes(Ini());
  int execucao = 0;
  for (const Case& k : cases) {
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(std::string(k.nome) + " #" + std::to_string(vez));
      WriteFileBytes(Ini(),
                     k.inicio_falho ? ReplaceAll(ini, "CodCidade=9999901", "CodCidade=9999") : ini);
      Iniciar("saida-" + std::to_string(++execucao) + ".txt", false, k.headless);
      ASSERT_TRUE(
          AguardarSaida(k.inicio_falho ? "Falha na inicialização" : "Pasta de disparos vigiada"))
          << Saida();
      bancos_->Congelar();
      int status = 0;
      if (k.trava_perdida) {
        ASSERT_TRUE(DeleteFile(pasta_ + "vorn-nfse.em-uso"));
        status = programa_.Esperar();
      } else {
        status = Parar();
      }
      bancos_->Descongelar();
      const std::string linhas = Saida();
      EXPECT_EQ(status, k.status) << linhas;
      EXPECT_EQ(Ocorrencias(linhas, k.fim), 1u) << linhas;
      EXPECT_EQ(Ocorrencias(linhas, "Encerrado"), k.status == 0 ? 1u : 0u) << linhas;
      EXPECT_EQ(linhas.find(kParadaSemResposta), std::string::npos) << linhas;
      EXPECT_EQ(linhas.find(kNaoResponde), std::string::npos) << linhas;
    }
  }
}

// Database failures other than an unreachable server never hold the
// triggers: each trigger gets its result file with the failure, nothing
// sent. The office record missing (deleted while the program runs, or
// before it reconnects to a restarted server) names its table.
TEST_F(ProgramaPontaAPonta, DatabaseFailuresOtherThanUnreachableAreTheTriggersError) {
  using Falha = std::function<void()>;
  const auto no_escritorio = [this](const char* sql) {
    return [this, sql] {
      platform::firebird::Connection c;
      c.Open(test::TestParams(BancoDoEscritorio()));
      c.Execute(sql);
    };
  };
  const auto reiniciado = [this](Falha falha) {
    return [this, falha] {
      ReiniciarBancos();
      falha();
    };
  };
  struct Case {
    const char* nome;
    Falha falha;
    const char* erro;
  };
  const Case cases[] = {
      {"registry database file moved away",
       [this] { std::filesystem::rename(raiz_ + "cadastro.fdb", raiz_ + "cadastro-fora.fdb"); },
       "cadastro.fdb"},
      {"changed password", no_escritorio("alter user SYSDBA password 'outra'"),
       "Erro ao conectar ao banco de dados "},
      {"missing table after a restart", reiniciado(no_escritorio("drop table ESCRITORIO")),
       "ESCRITORIO"},
      {"office record deleted", no_escritorio("delete from ESCRITORIO"),
       "Registro do escritório não encontrado na tabela ESCRITORIO"},
      {"office record deleted after a restart", reiniciado(no_escritorio("delete from ESCRITORIO")),
       "Registro do escritório não encontrado na tabela ESCRITORIO"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")), true);
    ASSERT_TRUE(bancos_);
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    k.falha();
    Disparar("123.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada("123.txt")));
    EXPECT_EQ(resultado.rfind("ERRO_ENVIO_NFE=", 0), 0u) << resultado;
    EXPECT_NE(resultado.find(k.erro), std::string::npos) << resultado;
    EXPECT_TRUE(servidor_->Records().empty());
    EXPECT_EQ(Saida().find(kInacessiveis), std::string::npos) << Saida();
  }
}

// The program's folder given relative to the working directory, through
// "..", or through a link: the result, the confirmed note's RPS and the
// saved documents each land in their place in it, none in a copy of its
// path below it. A link stays as named; a ".." after one goes to the parent
// of what it points to.
TEST_F(ProgramaPontaAPonta, RelativeFolderIsTheSameFolder) {
  namespace fs = std::filesystem;
  struct Case {
    const char* nome;
    const char* dentro;  // the working directory, in the run's root
    const char* pasta;
    const char* atalho;  // a link in the run's root to `alvo`, or none
    const char* alvo;
  };
  const Case cases[] = {
      {"relative", "", "programa", "", ""},
      {"through ..", "ini", "../programa/", "", ""},
      {"ending in ..", "programa/XML", "..", "", ""},
      {"through a link", "", "atalho", "atalho", "programa"},
      {"a link, then ..", "", "atalho/..", "atalho", "programa/XML"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    if (*k.atalho != '\0') {
      fs::create_directory_symlink(k.alvo, raiz_ + k.atalho);
      if (std::string(k.pasta) == k.atalho)
        pasta_ = raiz_ + k.atalho + "/";
      else
        pasta_ = fs::canonical(pasta_).string() + "/";
    }
    const std::string dentro = raiz_ + k.dentro;
    pasta_dada_ = k.pasta;
    no_filho_ = [dentro] {
      if (chdir(dentro.c_str()) != 0) _exit(124);
    };
    Disparar("123.txt");
    Iniciar();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    VerificarConfirmada("123.txt", "70001", "CV70001-X");
    VerificarAutorizada();
    for (const auto& f : fs::recursive_directory_iterator(pasta_)) {
      const std::string nome = f.path().string().substr(pasta_.size());
      EXPECT_EQ(nome.find("programa"), std::string::npos) << nome;
      EXPECT_EQ(nome.find("atalho"), std::string::npos) << nome;
    }
  }
}

// The run's files under an accented folder (config.txt, the databases and
// the program's folder), named in config.txt in the folder's own bytes, and
// the program started in the C locale on a folder named in UTF-8, or in a
// Latin-1 locale on one named in its bytes (as pt_BR.ISO-8859-1 names it):
// the note is issued, on embedded databases or on a server's, by the runner
// and by the window.
TEST_F(ProgramaPontaAPonta, AccentedFoldersInTheCLocale) {
  struct Case {
    const char* nome;
    bool headless;
    bool com_servidor;
    const char* pasta = "escritório/";
    bool latin1 = false;  // in the locale pt_BR.ISO-8859-1
  };
  const Case cases[] = {
      {"runner, embedded", true, false},
      {"runner, on a server", true, true},
      {"window, embedded", false, false},
      {"runner, embedded, a Latin-1 folder in a Latin-1 locale", true, false, "escrit\xF3rio/",
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")), k.com_servidor);
    ASSERT_TRUE(!k.com_servidor || bancos_);
    const std::string locais = raiz_ + "locale";
    std::string motivo;
    if (k.latin1 && !test::FazerLocaleLatin1(locais, motivo)) GTEST_SKIP() << motivo;
    const std::string escritorio = raiz_ + k.pasta;
    const std::string dados = escritorio + "dados/";
    ForceDirectories(dados);
    for (const char* f : {"cadastro.fdb", "escritorio.fdb"})
      std::filesystem::rename(raiz_ + f, dados + f);
    std::filesystem::rename(pasta_, escritorio + "programa");
    WriteFileBytes(escritorio + "config.txt",
                   ReplaceAll(ReadFileBytes(raiz_ + "config.txt"), raiz_, dados));
    pasta_ = escritorio + "programa/";
    no_filho_ = [latin1 = k.latin1, locais] {
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      setenv("LANG", latin1 ? test::kLocaleLatin1 : "C", 1);
      if (latin1) setenv("LOCPATH", locais.c_str(), 1);
    };
    Disparar("123.txt");
    Iniciar("saida.txt", false, k.headless);
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    VerificarConfirmada("123.txt", "70001", "CV70001-X");
  }
}

// A stop ends the window at any moment, with a dialog or box open: the box
// of a failed start (another instance on the folder, an empty settings
// file) or a dialog that a click opened. The status is the start's, and
// what the box of a failed start says is in the output too. Each case takes
// each stop signal.
TEST_F(ProgramaPontaAPonta, StopClosesAnyDialogOfTheWindow) {
  struct Case {
    const char* nome;
    bool segunda_instancia;
    bool ini_vazio;
    const char* clique;   // "<page>/<button>" a person clicks
    const char* dialogo;  // the class of what is open when the stop comes
    int status;
    std::string linha;
  };
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ini = ReadFileBytes(Ini());
  // Where an empty settings file looks for the municipalities.
  WriteFileBytes(pasta_ + "Cidades.ini", ReadFileBytes(raiz_ + "ini/Cidades.ini"));
  const Case cases[] = {
      {"second instance", true, false, "", "QMessageBox", 1,
       "Falha na inicialização: Outra instância do programa já está em execução na pasta " +
           pasta_ + " (máquina " + ThisHostName() + ", pid "},
      {"empty settings file", false, true, "", "QMessageBox", 1,
       "Falha na inicialização: O arquivo de configuração " + Ini() +
           " não tem o que o programa precisa para emitir as notas"},
      {"file dialog of a certificate tool", false, false, "Certificado/...", "QFileDialog", 0,
       "Encerrado"},
      {"message box of a certificate tool", false, false, "Certificado/Data de Validade",
       "QMessageBox", 0, "Encerrado"},
  };
  for (const Case& k : cases) {
    for (const int sinal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(k.nome) + ", signal " + std::to_string(sinal));
      WriteFileBytes(Ini(), k.ini_vazio ? "" : ini);
      // No line of an earlier run may pass for this one's.
      for (const char* f : {"saida.txt", "janela.txt"}) DeleteFile(raiz_ + f);
      if (k.segunda_instancia) {
        Iniciar();
        ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      }
      no_filho_ = [&k] {
        setenv("LD_PRELOAD", VORN_TESTE_CLIQUE, 1);
        setenv("VORN_TESTE_CLIQUE", k.clique, 1);
      };
      test::ProgramaFilho janela;
      ASSERT_TRUE(Lancar(janela, raiz_ + "janela.txt", false, false));
      no_filho_ = nullptr;
      ASSERT_TRUE(janela.AguardarSaida(std::string("teste: janela modal aberta: ") + k.dialogo))
          << janela.Saida();
      janela.Sinal(sinal);
      EXPECT_EQ(janela.Esperar(), k.status) << janela.Saida();
      EXPECT_NE(janela.Saida().find(k.linha), std::string::npos) << janela.Saida();
      Matar();
    }
  }
}

// The window closed while 123's lot query is held: the close is taken when
// the window's events next run, within the trigger's flow. The program says
// what it waits for, as a stop signal does, and that the window closes by
// itself; it finishes 123, leaves 211 in the folder, and ends with 0.
TEST_F(ProgramaPontaAPonta, ClosingTheWindowDuringAPassSaysWhatItWaitsFor) {
  const std::string fechamento =
      "Fechamento pedido: a janela se fecha sozinha quando esse disparo terminar, sem tomar outro; "
      "até lá nada precisa ser feito, e os outros disparos ficam na pasta para o próximo início\n";
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string soltar = SegurarConsultaDoLote();
    const std::string fechar = raiz_ + "fechar";
    DeleteFile(fechar);
    Disparar("123.txt");
    no_filho_ = [&fechar] { setenv("VORN_TESTE_FECHAR", fechar.c_str(), 1); };
    Iniciar("saida.txt", false, false);
    no_filho_ = nullptr;
    ASSERT_TRUE(servidor_->WaitForRecords(3, 120000)) << Saida();
    Disparar("211.txt");
    WriteFileBytes(fechar, "");
    WriteFileBytes(soltar, "");
    ASSERT_TRUE(AguardarSaida(fechamento)) << Saida();
    EXPECT_EQ(programa_.Esperar(), 0) << Saida();

    const std::string saida = Saida();
    const size_t parada = saida.find("Parada pedida: aguardando o fim do disparo 123.txt (lote ");
    ASSERT_NE(parada, std::string::npos) << saida;
    EXPECT_EQ(saida.find("Parada pedida", parada + 1), std::string::npos) << saida;
    EXPECT_LT(parada, saida.find(fechamento)) << saida;
    EXPECT_LT(saida.find(fechamento), saida.find("Encerrado")) << saida;
    EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos)
        << saida;
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/211.txt"));
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    EXPECT_TRUE(SemPosse());
  }
}

// "PathSalvar" on a share (a folder of a file system of its own bound on the
// save folder) that goes (an automounter's expiry, `umount -l`) while 123's
// lot query is held: its mount point left empty is no folder of the run's.
// Nothing is made beneath it, the saves of the authorised invoice wait, and
// so does its result; mounted again, the invoice is saved there, then the
// result that names it is written, and the run goes on.
TEST_F(ProgramaPontaAPonta, SaveFolderUnmountedIsWaitedForUntilMountedAgain) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta: pede o root";
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string soltar = SegurarConsultaDoLote();
    const test::TmpfsMontado servidor(raiz_ + "servidor", "size=8m");
    if (!servidor.Montado()) GTEST_SKIP() << servidor.Motivo();
    const std::string origem = raiz_ + "servidor/salvos";
    const std::string salvos = raiz_ + "salvos";
    auto montagem = std::make_unique<test::PastaLigada>(origem, salvos);
    ASSERT_TRUE(montagem->Montado()) << montagem->Motivo();
    WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[Geral]\r\n",
                                     "[Geral]\r\nPathSalvar=" + salvos + "\r\n"));
    Disparar("123.txt");
    Iniciar();
    ASSERT_TRUE(servidor_->WaitForRecords(3, 120000)) << Saida();
    montagem.reset();
    WriteFileBytes(soltar, "");
    ASSERT_TRUE(
        AguardarSaida("Disparo 123.txt: o arquivo de resultado ainda não pôde ser gravado e fica "
                      "guardado em "))
        << Saida();
    const std::string fora =
        "a pasta " + salvos + " não está montada como no início desta execução";
    EXPECT_NE(Saida().find(" não pôde ser salvo agora (" + fora +
                           "): fica na memória desta execução, que o salva assim que a pasta "
                           "responder"),
              std::string::npos)
        << Saida();
    EXPECT_TRUE(std::filesystem::is_empty(salvos));
    EXPECT_FALSE(FileExists(Processada("123.txt")));

    montagem = std::make_unique<test::PastaLigada>(origem, salvos);
    ASSERT_TRUE(montagem->Montado()) << montagem->Motivo();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    Disparar("211.txt");
    ASSERT_TRUE(AguardarResultados({"211.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    std::string nota;
    for (const std::string& f : ArquivosEm(origem))
      if (f.ends_with("70001-nfse.xml")) nota = f;
    ASSERT_NE(nota, "");
    EXPECT_NE(ReadFileBytes(nota).find("<Numero>70001</Numero>"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(Processada("123.txt")),
              "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\nPROTOCOLO_RETORNO=CV70001-X\r\n"
              "NOME_ARQ=" +
                  Utf8ToWindows1252(ReplaceAll(nota, origem, salvos)) + "\r\n");
    // Each save made before the result that names it.
    const std::string linhas = Saida();
    const size_t salvo = linhas.rfind(" foi salvo: a pasta respondeu");
    ASSERT_NE(salvo, std::string::npos) << linhas;
    EXPECT_LT(salvo, linhas.find("Disparo 123.txt: arquivo de resultado gravado")) << linhas;
    EXPECT_NE(ReadFileBytes(Processada("211.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
    EXPECT_TRUE(SemPosse());
    montagem.reset();
    servidor_.reset();
  }
}

// The program's folder reached through a bind mount (its share) that goes
// while 123's lot query is held: unmounted, its path gone, or back empty (a
// file server that answers before its data volume is mounted). The run
// makes nothing there meanwhile and claims nothing; mounted back, it
// answers the trigger in hand with what it knows, the invoice authorised,
// no doubt that the lot may have reached the municipality, and goes on.
TEST_F(ProgramaPontaAPonta, ProgramFolderGoneFromItsMountIsWaitedForUntilBack) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta: pede o root";
  struct Case {
    const char* nome;
    bool vazia;  // an empty file system mounted in its place meanwhile
  };
  for (const Case& k : {Case{"unmounted", false}, Case{"back empty", true}}) {
    for (int vez = 0; vez < 2; ++vez) {
      SCOPED_TRACE(std::string(k.nome) + " #" + std::to_string(vez));
      Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
      const std::string soltar = SegurarConsultaDoLote();
      const std::string ponto = PontoDeMontagem(raiz_);
      auto montagem = std::make_unique<test::PastaLigada>(raiz_, ponto);
      if (!montagem->Montado()) GTEST_SKIP() << montagem->Motivo();
      pasta_dada_ = ponto + "programa/";
      const ScopeGuard dada([this] { pasta_dada_.clear(); });
      Disparar("123.txt");
      Iniciar();
      ASSERT_TRUE(servidor_->WaitForRecords(3, 120000)) << Saida();
      montagem.reset();
      std::unique_ptr<test::TmpfsMontado> vazia;
      if (k.vazia) {
        vazia = std::make_unique<test::TmpfsMontado>(ponto, "size=1m");
        ASSERT_TRUE(vazia->Montado()) << vazia->Motivo();
      }
      WriteFileBytes(soltar, "");
      ASSERT_TRUE(
          AguardarSaida("Disparo 123.txt: o arquivo de resultado ainda não pôde ser gravado"))
          << Saida();
      ASSERT_TRUE(AguardarSaida(kUsoEmDuvida)) << Saida();
      // Dropped on the folder itself, which the run cannot see: it waits.
      Disparar("211.txt");
      std::this_thread::sleep_for(std::chrono::seconds(4));
      EXPECT_TRUE(std::filesystem::is_empty(ponto));
      EXPECT_FALSE(FileExists(Processada("123.txt")));
      EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/211.txt"));
      EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);

      vazia.reset();
      montagem = std::make_unique<test::PastaLigada>(raiz_, ponto);
      ASSERT_TRUE(montagem->Montado()) << montagem->Motivo();
      ASSERT_TRUE(AguardarSaida(kUsoDeVolta)) << Saida();
      ASSERT_TRUE(AguardarResultados({"123.txt", "211.txt"})) << Saida();
      EXPECT_EQ(Parar(), 0) << Saida();
      const std::string nota = NotaSalva("70001");
      ASSERT_NE(nota, "");
      EXPECT_EQ(ReadFileBytes(Processada("123.txt")),
                "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\nPROTOCOLO_RETORNO=CV70001-X\r\n"
                "NOME_ARQ=" +
                    Utf8ToWindows1252(ReplaceAll(nota, pasta_, pasta_dada_)) + "\r\n");
      VerificarAutorizada();
      EXPECT_NE(ReadFileBytes(Processada("211.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
                std::string::npos);
      const std::string linhas = Saida();
      EXPECT_EQ(linhas.find("pode ter chegado"), std::string::npos) << linhas;
      EXPECT_EQ(linhas.find("foi excluído, substituído ou alterado"), std::string::npos) << linhas;
      EXPECT_EQ(Ocorrencias(linhas, "Disparo 123.txt: arquivo de resultado gravado"), 1u) << linhas;
      EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
      EXPECT_TRUE(SemPosse());
      EXPECT_FALSE(FileExists(pasta_ + "vorn-nfse.em-uso"));
      montagem.reset();
      servidor_.reset();
    }
  }
}

// A start while the program's folder is not there (the share it lies on not
// mounted yet, or back empty): the runner and the window refuse with 1,
// naming the folder, the cause and the fix, and make nothing there.
TEST_F(ProgramaPontaAPonta, StartWithoutTheProgramFolderSaysToMountIt) {
  for (const bool headless : {true, false}) {
    for (int vez = 0; vez < 2; ++vez) {
      SCOPED_TRACE(std::string(headless ? "runner" : "window") + " #" + std::to_string(vez));
      Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
      Disparar("123.txt");
      // The mount point, nothing mounted on it.
      const std::string ponto = PontoDeMontagem(raiz_);
      pasta_dada_ = ponto + "programa/";
      const ScopeGuard dada([this] { pasta_dada_.clear(); });
      Iniciar("saida.txt", false, headless);
      RecusouOInicio("A pasta do programa " + pasta_dada_ +
                         " não existe: se ela fica num compartilhamento, ele não está montado ou "
                         "voltou vazio; monte o compartilhamento, ou confira o caminho dado ao "
                         "programa",
                     headless);
      EXPECT_EQ(Saida().find("dê o arquivo ao usuário do programa"), std::string::npos) << Saida();
      EXPECT_TRUE(std::filesystem::is_empty(ponto));
      servidor_.reset();
    }
  }
}

// Hundreds of triggers dropped at once by another machine on the share the
// program's folder lies on, every call 20 ms: a stop while the run looks at
// them is obeyed within a pass's calls, not after every trigger was looked
// at; started again, the run claims the first after a few passes' calls, not
// after looking at each trigger twice. None is lost or answered twice: each
// is answered or still in the folder, and none is left in hand.
TEST_F(ProgramaPontaAPonta, ManyTriggersOnASlowShareHoldNeitherAStopNorTheFirstClaim) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  CompartilhamentoDoPrograma compartilhada(raiz_, pasta_dada_);
  if (!compartilhada->Montado()) GTEST_SKIP() << compartilhada->Motivo();
  constexpr size_t kDisparos = 300;
  // A look at every trigger is a call each. A stop costs the calls of the
  // end of a pass and of the run; the first claim those of three passes,
  // their looks of half a second each, and its own.
  constexpr uint64_t kChamadasDaParada = 150;
  constexpr uint64_t kChamadasAteOPrimeiro = 600;
  const auto na_pasta = [&] { return ListFiles(pasta_ + "XML/GERADAS", "*.txt").size(); };
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  compartilhada->Atrasar(std::chrono::milliseconds(20));
  // On the server: the test's own calls are not counted.
  for (size_t i = 0; i < kDisparos; ++i)
    WriteFileBytes(pasta_ + "XML/GERADAS/" + std::to_string(100000 + i) + ".txt", "");
  compartilhada->ZerarChamadas();
  // Into the looks of the passes that found them.
  ASSERT_TRUE(programa_.Aguardar([&] { return compartilhada->Chamadas() >= 100; })) << Saida();
  compartilhada->ZerarChamadas();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_LE(compartilhada->Chamadas(), kChamadasDaParada);

  Iniciar("saida-2.txt");
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  compartilhada->ZerarChamadas();
  ASSERT_TRUE(programa_.Aguardar([&] { return na_pasta() < kDisparos; })) << Saida();
  EXPECT_LE(compartilhada->Chamadas(), kChamadasAteOPrimeiro);
  EXPECT_EQ(Parar(), 0) << Saida();
  const size_t respondidos = ListFiles(pasta_ + "XML/PROCESSADAS", "*.txt").size();
  EXPECT_GE(respondidos, 1u);
  EXPECT_EQ(respondidos + na_pasta(), kDisparos);
  EXPECT_TRUE(SemPosse());
}

}  // namespace
}  // namespace vorn
