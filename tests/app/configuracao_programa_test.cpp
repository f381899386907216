/*
 * Tests ArquivoConfiguracao, which reads the program's settings file (leIni), writes it (gravaIni)
 * and checks it (VerificarSenhasCifradas, Ausente) beside a key file that seals its passwords; it
 * also tests the city list and city choice helpers. Each test works in a folder from
 * test::TestFolder, with the settings and key paths fixed in SetUp. Each call of Arquivo builds a
 * fresh object, so only the files on disk carry state between calls, and every log line is
 * gathered in log_. The cases pin when a read seals plain passwords, narrows the file to 0600,
 * makes or refuses a key, and the exact messages for keys that are missing, unreadable, foreign or
 * another user's.
 */
#include "app/configuracao_programa.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/crypto/secret_box.h"
#include "tests/support/firebird_test.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/sem_contorno_permissoes.h"

namespace vorn {
namespace {

// Only the permission bits of the path. A failed stat leaves the zeroed struct, so a missing file
// reads as 0.
int Modo(const std::string& caminho) {
  struct stat st {};
  stat(caminho.c_str(), &st);
  return st.st_mode & 0777;
}

class ConfiguracaoProgramaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = test::TestFolder();
    ini_ = pasta_ + "/vorn-nfse.ini";
    chave_ = pasta_ + "/vorn-nfse.chave";
  }
  // A new object on every call, so no state carries between calls but the ini and key files. Its
  // log lines land in log_ for the tests to inspect.
  ArquivoConfiguracao Arquivo() {
    return ArquivoConfiguracao(ini_, chave_, [this](const std::string& m) { log_.push_back(m); });
  }
  std::string pasta_, ini_, chave_;
  std::vector<std::string> log_;
};

// With no settings file, a read fills the defaults and does not create the file.
TEST_F(ConfiguracaoProgramaTest, NoFileGivesTheDefaults) {
  const CamposConfiguracao c = Arquivo().leIni();
  EXPECT_EQ(c.rgTipoAmb, 0);
  EXPECT_EQ(c.seTimeOut, 5000);
  EXPECT_TRUE(c.ckSalvar);
  EXPECT_FALSE(c.chkSalvarSOAP);
  EXPECT_EQ(c.edtUsuarioBD, "sysdba");
  EXPECT_EQ(c.edtSenhaBD, "plumbwine");
  EXPECT_TRUE(c.edtEmitCNPJ.empty());
  EXPECT_FALSE(FileExists(ini_));
}

// Every text field gets a distinct value from the running counter n (for example "valor-ção-1",
// "valor-ção-2"), so a field written under another's key fails the comparison. The "ção" checks
// that accented text survives the round trip.
TEST_F(ConfiguracaoProgramaTest, RoundTripOfEveryKeySealsTheSecrets) {
  CamposConfiguracao c;
  int n = 0;
  const auto texto = [&n](const char* base) { return std::string(base) + std::to_string(++n); };
  for (std::string* s :
       {&c.edtEmitCNPJ,   &c.edtEmitIM,       &c.edtEmitRazao,      &c.edtEmitFantasia,
        &c.edtEmitFone,   &c.edtEmitCEP,      &c.edtEmitLogradouro, &c.edtEmitNumero,
        &c.edtEmitComp,   &c.edtEmitBairro,   &c.edtCodCidade,      &c.edtEmitCidade,
        &c.edtEmitUF,     &c.edtCaminho,      &c.edtNumSerie,       &c.edtArquivoCA,
        &c.edtSchemas,    &c.edtLogoMarca,    &c.edtPrestLogo,      &c.edtPathLogs,
        &c.edtPrefeitura, &c.edtArqINI,       &c.edtUserWeb,        &c.edtProxyHost,
        &c.edtProxyPorta, &c.edtProxyUser,    &c.edtSmtpHost,       &c.edtSmtpPort,
        &c.edtSmtpUser,   &c.edtEmailAssunto, &c.edtEmailRemetente, &c.edtUsuarioBD})
    *s = texto("valor-ção-");
  // These six are the sealed settings: none of their values may appear in the file's bytes after
  // the save.
  const std::vector<std::string*> segredos = {&c.edtSenha,      &c.edtSenhaWeb, &c.edtFraseSecWeb,
                                              &c.edtProxySenha, &c.edtSmtpPass, &c.edtSenhaBD};
  for (std::string* s : segredos) *s = texto("Segredo");
  // The comma operator assigns each field in turn.
  c.cbSSLLib = 1, c.cbCryptLib = 1, c.cbHttpLib = 3, c.cbXmlSignLib = 4, c.cbSSLType = 5;
  c.ckSalvar = false, c.rgTipoAmb = 1, c.chkVisualizar = true, c.chkSalvarSOAP = true;
  c.seTimeOut = 12340, c.cbEmailSSL = true, c.cbEmailTLS = true;
  c.mmEmailMsg = {"Prezado cliente,", "segue a nota de serviço."};

  Arquivo().gravaIni(c);
  const CamposConfiguracao lido = Arquivo().leIni();

  const std::string bytes = ReadFileBytes(ini_);
  // The streamed *s names the secret that leaked.
  for (const std::string* s : segredos) EXPECT_EQ(bytes.find(*s), std::string::npos) << *s;
  // The save leaves the file readable by its owner alone.
  EXPECT_EQ(Modo(ini_), 0600);
  EXPECT_TRUE(log_.empty());
  // The message as hexadecimal Windows-1252 with CR LF line ends.
  EXPECT_NE(
      bytes.find("Mensagem=" + BytesToHex("Prezado cliente,\r\nsegue a nota de servi\xE7o.\r\n")),
      std::string::npos);
  // Compares each field one by one, the secrets included, so an equal result proves every sealed
  // value opened again.
  const auto iguais = [](const CamposConfiguracao& a, const CamposConfiguracao& b) {
    return a.edtEmitCNPJ == b.edtEmitCNPJ && a.edtEmitIM == b.edtEmitIM &&
           a.edtEmitRazao == b.edtEmitRazao && a.edtEmitFantasia == b.edtEmitFantasia &&
           a.edtEmitFone == b.edtEmitFone && a.edtEmitCEP == b.edtEmitCEP &&
           a.edtEmitLogradouro == b.edtEmitLogradouro && a.edtEmitNumero == b.edtEmitNumero &&
           a.edtEmitComp == b.edtEmitComp && a.edtEmitBairro == b.edtEmitBairro &&
           a.edtCodCidade == b.edtCodCidade && a.edtEmitCidade == b.edtEmitCidade &&
           a.edtEmitUF == b.edtEmitUF && a.cbSSLLib == b.cbSSLLib && a.cbCryptLib == b.cbCryptLib &&
           a.cbHttpLib == b.cbHttpLib && a.cbXmlSignLib == b.cbXmlSignLib &&
           a.edtCaminho == b.edtCaminho && a.edtSenha == b.edtSenha &&
           a.edtNumSerie == b.edtNumSerie && a.edtArquivoCA == b.edtArquivoCA &&
           a.edtSchemas == b.edtSchemas && a.edtLogoMarca == b.edtLogoMarca &&
           a.edtPrestLogo == b.edtPrestLogo && a.ckSalvar == b.ckSalvar &&
           a.edtPathLogs == b.edtPathLogs && a.edtPrefeitura == b.edtPrefeitura &&
           a.edtArqINI == b.edtArqINI && a.rgTipoAmb == b.rgTipoAmb &&
           a.chkVisualizar == b.chkVisualizar && a.edtSenhaWeb == b.edtSenhaWeb &&
           a.edtUserWeb == b.edtUserWeb && a.edtFraseSecWeb == b.edtFraseSecWeb &&
           a.chkSalvarSOAP == b.chkSalvarSOAP && a.seTimeOut == b.seTimeOut &&
           a.cbSSLType == b.cbSSLType && a.edtProxyHost == b.edtProxyHost &&
           a.edtProxyPorta == b.edtProxyPorta && a.edtProxyUser == b.edtProxyUser &&
           a.edtProxySenha == b.edtProxySenha && a.edtSmtpHost == b.edtSmtpHost &&
           a.edtSmtpPort == b.edtSmtpPort && a.edtSmtpUser == b.edtSmtpUser &&
           a.edtSmtpPass == b.edtSmtpPass && a.edtEmailAssunto == b.edtEmailAssunto &&
           a.cbEmailSSL == b.cbEmailSSL && a.cbEmailTLS == b.cbEmailTLS &&
           a.edtEmailRemetente == b.edtEmailRemetente && a.mmEmailMsg == b.mmEmailMsg &&
           a.edtUsuarioBD == b.edtUsuarioBD && a.edtSenhaBD == b.edtSenhaBD;
  };
  EXPECT_TRUE(iguais(lido, c));
  // Sections and keys in the order the file is written.
  TMemIniFile ini(ini_);
  // Section order is the write order, whatever order the fields were set in.
  EXPECT_EQ(ini.ReadSections(),
            (std::vector<std::string>{"Emitente", "Certificado", "Geral", "WebService", "Proxy",
                                      "Email", "BancoDados"}));
  EXPECT_EQ(ini.ReadSection("Certificado"),
            (std::vector<std::string>{"SSLLib", "CryptLib", "HttpLib", "XmlSignLib", "Caminho",
                                      "Senha", "NumSerie", "ArquivoCA"}));
}

// Starts world-readable (0644) with one plain password and one empty one.
TEST_F(ConfiguracaoProgramaTest, PlainSecretIsSealedAtFirstReadAndTheFileNarrowed) {
  WriteFileBytes(ini_, "[Certificado]\r\nSenha=minha senha\r\n[Proxy]\r\nPass=\r\n");
  chmod(ini_.c_str(), 0644);
  const CamposConfiguracao c = Arquivo().leIni();
  EXPECT_EQ(c.edtSenha, "minha senha");
  // An empty value stays empty. The single log line below shows that it is not logged as plain.
  EXPECT_TRUE(c.edtProxySenha.empty());
  EXPECT_EQ(Modo(ini_), 0600);
  const std::string bytes = ReadFileBytes(ini_);
  EXPECT_EQ(bytes.find("minha senha"), std::string::npos);
  ASSERT_EQ(log_.size(), 1u);
  // The log names the setting but never its value.
  EXPECT_NE(log_[0].find("\"Senha\" da seção \"Certificado\""), std::string::npos);
  EXPECT_EQ(log_[0].find("minha"), std::string::npos);
  // Read again: the sealed value opens, nothing more is logged.
  log_.clear();
  // A new object reads the rewritten file, and the sealed value opens with the key the first read
  // made.
  EXPECT_EQ(Arquivo().leIni().edtSenha, "minha senha");
  EXPECT_TRUE(log_.empty());
}

// A file that needs no rewrite is narrowed all the same, and left as it was.
TEST_F(ConfiguracaoProgramaTest, ReadingNarrowsAFileThatNeedsNoRewrite) {
  // Sealed with the key at chave_, bound to the Certificado/Senha setting, so the read below opens
  // it.
  const std::string selado = SecretBox::FromKeyFile(chave_).Seal(
      "minha senha", SecretBox::SettingBinding("Certificado", "Senha"));
  struct Case {
    const char* nome;
    std::string conteudo;
    std::string senha;
  };
  const Case cases[] = {
      {"sealed secret", "[Certificado]\r\nSenha=" + selado + "\r\n", "minha senha"},
      {"no secret", "[Emitente]\r\nCNPJ=11222333000181\r\n", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    WriteFileBytes(ini_, k.conteudo);
    chmod(ini_.c_str(), 0644);
    EXPECT_EQ(Arquivo().leIni().edtSenha, k.senha);
    EXPECT_EQ(Modo(ini_), 0600);
    // Byte-for-byte the same: only the mode changed.
    EXPECT_EQ(ReadFileBytes(ini_), k.conteudo);
    EXPECT_TRUE(log_.empty());
  }
}

TEST_F(ConfiguracaoProgramaTest, SealedValueOfAnotherKeyReadsEmpty) {
  const std::string alheio =
      SecretBox::FromKeyFile(pasta_ + "/outra.chave").Seal("alheia", "[BancoDados]Senha");
  WriteFileBytes(ini_, "[BancoDados]\r\nSenha=" + alheio + "\r\n");
  const CamposConfiguracao c = Arquivo().leIni();
  EXPECT_TRUE(c.edtSenhaBD.empty());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("\"Senha\" da seção \"BancoDados\""), std::string::npos);
  // The stored value stays as it was: it may belong to another installation.
  EXPECT_NE(ReadFileBytes(ini_).find(alheio), std::string::npos);
}

// Passwords sealed with a key the program cannot use: the check names the
// key file, the settings that do not open and the fix, and creates and
// changes nothing.
TEST_F(ConfiguracaoProgramaTest, SealedPasswordsThatDoNotOpenAreSaidWithTheKeysFault) {
  const std::string selo = pasta_ + "/selo.chave";
  const SecretBox caixa = SecretBox::FromKeyFile(selo);
  // Both passwords are sealed with selo.chave. Each case then decides what stands at chave_:
  // nothing, a copy of selo, an unreadable copy, a fresh key or a truncated copy.
  const std::string cert =
      caixa.Seal("senha-cert", SecretBox::SettingBinding("Certificado", "Senha"));
  const std::string bd = caixa.Seal("senha-bd", SecretBox::SettingBinding("BancoDados", "Senha"));
  const std::string as_duas = "[Certificado]\r\nSenha=" + cert + "\r\n[BancoDados]\r\nSenha=" + bd +
                              "\r\n[Proxy]\r\nPass=em aberto\r\n";
  // The shared opening of the expected messages. Only sealed settings are named; the plain Proxy
  // Pass in as_duas never is.
  const std::string senhas =
      "As senhas \"Senha\" da seção \"Certificado\" e \"Senha\" da seção "
      "\"BancoDados\" do arquivo de configuração " +
      ini_;
  // The database password has no field in the window, so the message says where to type it.
  const std::string banco =
      " (a \"Senha\" da seção \"BancoDados\", que a janela não mostra, em texto aberto no "
      "arquivo de configuração, que o programa cifra ao lê-lo)";
  const std::string digite = ", ou digite as senhas de novo na janela de configuração" + banco;
  enum class Chave { kAusente, kASelou, kIlegivel, kOutra, kDanificada };
  struct Case {
    const char* nome;
    std::string conteudo;
    Chave chave;
    std::string esperado;
  };
  const Case cases[] = {
      {"no sealed value", "[Certificado]\r\nSenha=em aberto\r\n", Chave::kAusente, ""},
      {"opens with the key", as_duas, Chave::kASelou, ""},
      {"key missing", as_duas, Chave::kAusente,
       senhas + " estão cifradas com a chave " + chave_ +
           ", que não existe: restaure o arquivo de chave" + digite},
      {"key unreadable", as_duas, Chave::kIlegivel,
       senhas + " estão cifradas com a chave " + chave_ +
           ", que não pode ser lida pelo programa (Permission denied): dê o arquivo de chave ao "
           "usuário do programa"},
      {"another installation's key", as_duas, Chave::kOutra,
       senhas + " não abrem com a chave " + chave_ +
           " (não é a chave que as cifrou): restaure o arquivo de chave que as cifrou" + digite},
      {"damaged key file", as_duas, Chave::kDanificada,
       senhas + " não abrem com a chave " + chave_ +
           " (não é a chave que as cifrou): restaure o arquivo de chave que as cifrou" + digite},
      // Copied over another setting: only that one does not open.
      {"one value of another setting",
       "[Certificado]\r\nSenha=" + cert + "\r\n[BancoDados]\r\nSenha=" + cert + "\r\n",
       Chave::kASelou,
       "A senha \"Senha\" da seção \"BancoDados\" do arquivo de configuração " + ini_ +
           " não abre com a chave " + chave_ +
           " (não é a chave que a cifrou): restaure o arquivo de chave que a cifrou, ou digite a "
           "senha de novo na janela de configuração" +
           banco},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    // Each case starts with no key at chave_.
    DeleteFile(chave_);
    WriteFileBytes(ini_, k.conteudo, FileMode::kOwnerOnly);
    if (k.chave == Chave::kASelou || k.chave == Chave::kIlegivel)
      WriteFileBytes(chave_, ReadFileBytes(selo), FileMode::kOwnerOnly);
    if (k.chave == Chave::kOutra) SecretBox::FromKeyFile(chave_);
    if (k.chave == Chave::kDanificada)
      WriteFileBytes(chave_, ReadFileBytes(selo).substr(1), FileMode::kOwnerOnly);
    if (k.chave == Chave::kIlegivel) {
      ASSERT_EQ(chmod(chave_.c_str(), 0), 0);
    }
    // Kept so the check can be shown not to rewrite an existing key.
    const std::string chave_antes = FileExists(chave_) ? ReadFileBytes(chave_) : "";
    {
      // Scoped to the check alone, so the file checks after it run outside it.
      const test::SemContornoDePermissoes sem_contorno;
      EXPECT_EQ(Arquivo().VerificarSenhasCifradas(), k.esperado);
    }
    EXPECT_EQ(ReadFileBytes(ini_), k.conteudo);
    // The check never creates a key: with kAusente, even the "no sealed value" case leaves none.
    EXPECT_EQ(FileExists(chave_), k.chave != Chave::kAusente);
    if (FileExists(chave_)) {
      EXPECT_EQ(ReadFileBytes(chave_), chave_antes);
    }
    EXPECT_TRUE(log_.empty());
  }
}

// A settings file the program may not read is said with its reason and fix,
// by the check and by the read.
TEST_F(ConfiguracaoProgramaTest, SettingsFileTheProgramMayNotReadSaysWhy) {
  // Mode 0 after writing, so any open for reading fails with EACCES.
  WriteFileBytes(ini_, "[Emitente]\r\nCNPJ=11222333000181\r\n", FileMode::kOwnerOnly);
  ASSERT_EQ(chmod(ini_.c_str(), 0), 0);
  const std::string esperado = "O arquivo de configuração " + ini_ +
                               " não pode ser lido pelo programa (Permission denied): dê o "
                               "arquivo ao usuário do programa";
  const test::SemContornoDePermissoes sem_contorno;
  struct Case {
    const char* nome;
    std::function<void()> ler;
  };
  // The check and the read must raise the same EFileError with the same text.
  const Case cases[] = {
      {"check", [this] { Arquivo().VerificarSenhasCifradas(); }},
      {"read", [this] { Arquivo().leIni(); }},
  };
  for (const Case& k : cases) {
    try {
      k.ler();
      // Reached only when the call did not throw.
      ADD_FAILURE() << k.nome << ": no error";
    } catch (const EFileError& e) {
      EXPECT_EQ(e.Message(), esperado) << k.nome;
    }
  }
}

// Reading never makes a key while sealed values remain: one made then would
// keep them closed for good. A plain value then stays plain; with no sealed
// value a key is made to seal it, and the save makes one for what was typed.
TEST_F(ConfiguracaoProgramaTest, NoKeyIsMadeWhileSealedValuesRemain) {
  // Sealed with a key that never stands at chave_, so in every case the Certificado password
  // cannot open.
  const std::string selado =
      SecretBox::FromKeyFile(pasta_ + "/selo.chave")
          .Seal("senha-cert", SecretBox::SettingBinding("Certificado", "Senha"));
  struct Case {
    const char* nome;
    std::string conteudo;
    bool chave_criada;
    std::string senha_proxy;       // as read
    std::vector<std::string> log;  // the key of each line, in order
  };
  const Case cases[] = {
      {"sealed only",
       "[Certificado]\r\nSenha=" + selado + "\r\n",
       false,
       "",
       {"\"Senha\" da seção \"Certificado\" não pôde ser decifrado"}},
      {"sealed and plain",
       "[Certificado]\r\nSenha=" + selado + "\r\n[Proxy]\r\nPass=em aberto\r\n",
       false,
       "em aberto",
       {"\"Senha\" da seção \"Certificado\" não pôde ser decifrado",
        "\"Pass\" da seção \"Proxy\" está em texto aberto e não pôde ser cifrado"}},
      {"plain only",
       "[Proxy]\r\nPass=em aberto\r\n",
       true,
       "em aberto",
       {"\"Pass\" da seção \"Proxy\" estava em texto aberto; gravado cifrado"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    DeleteFile(chave_);
    log_.clear();
    WriteFileBytes(ini_, k.conteudo, FileMode::kOwnerOnly);
    const CamposConfiguracao c = Arquivo().leIni();
    EXPECT_EQ(c.edtSenha, "");
    EXPECT_EQ(c.edtProxySenha, k.senha_proxy);
    EXPECT_EQ(FileExists(chave_), k.chave_criada);
    if (!k.chave_criada) {
      EXPECT_EQ(ReadFileBytes(ini_), k.conteudo);
    }
    ASSERT_EQ(log_.size(), k.log.size());
    for (size_t i = 0; i < log_.size(); ++i)
      EXPECT_NE(log_[i].find(k.log[i]), std::string::npos) << log_[i];

    // The save seals what was typed, with a key made for it.
    CamposConfiguracao digitado = c;
    digitado.edtSenha = "digitada";
    Arquivo().gravaIni(digitado);
    EXPECT_TRUE(FileExists(chave_));
    EXPECT_EQ(Arquivo().VerificarSenhasCifradas(), "");
    EXPECT_EQ(Arquivo().leIni().edtSenha, "digitada");
  }
}

// A key file another user made (planted where others may write the
// program's folder) opens and seals nothing. With nothing sealed yet, the
// start and the save say so, naming its owner, and put the program's own
// key in its place; with settings sealed with it, the start is refused,
// naming it, its owner and the fix. Another user's link at its name, one
// leading nowhere, is said as such by the start and the save, with what to
// do, and left.
TEST_F(ConfiguracaoProgramaTest, KeyFileOfAnotherUserIsNeverUsed) {
  // chown to another uid needs root, so without it the test is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "só o root dá um arquivo a outro usuário";
  const uid_t outro = test::kOutroUsuario;
  const std::string dono = getpwuid(outro) ? getpwuid(outro)->pw_name : std::to_string(outro);
  const std::string plantada = pasta_ + "/plantada.chave";
  const std::string web = SecretBox::SettingBinding("WebService", "SenhaWeb");
  // A value sealed with the planted key. In the third case its owner being another user is what
  // refuses the start.
  const std::string selado = SecretBox::FromKeyFile(plantada).Seal("da-plantada", web);
  const std::string trocada =
      "O arquivo de chave " + chave_ + " era de outro usuário (" + dono +
      "), não do programa, e não conta: o programa pôs uma chave sua no lugar dele, e é com ela "
      "que cifra as senhas";
  // kInicio checks first and reads only if the check passed, as a start does. kGravacao saves
  // typed fields.
  enum class Faz { kInicio, kGravacao };
  enum class Planta { kChave, kLigacao };
  struct Case {
    const char* nome;
    Planta planta;
    std::string ini;
    Faz faz;
    std::string dito;  // the log's line, the refusal or the save's error
    bool trocada;
  };
  const Case cases[] = {
      {"nothing sealed, start", Planta::kChave, "[WebService]\r\nSenhaWeb=aberta\r\n", Faz::kInicio,
       trocada, true},
      {"nothing sealed, save", Planta::kChave, "", Faz::kGravacao, trocada, true},
      {"settings sealed with it, start", Planta::kChave,
       "[WebService]\r\nSenhaWeb=" + selado + "\r\n", Faz::kInicio,
       "A senha \"SenhaWeb\" da seção \"WebService\" do arquivo de configuração " + ini_ +
           " está cifrada com a chave " + chave_ + ", que é de outro usuário (" + dono +
           "), não do programa, e não é usada: se ela é a do programa, dê o arquivo de chave ao "
           "usuário do programa, ou digite a senha de novo na janela de configuração",
       false},
      {"a link leading nowhere, save", Planta::kLigacao, "", Faz::kGravacao,
       "Não foi possível proteger as senhas da configuração: Não foi possível ler o arquivo de "
       "chave: " +
           chave_ + " (a ligação simbólica " + chave_ + " é de outro usuário (" + dono +
           ") e não é seguida): remova-a com esse usuário ou com o root",
       false},
      {"a link leading nowhere, start", Planta::kLigacao, "[WebService]\r\nSenhaWeb=aberta\r\n",
       Faz::kInicio,
       "Configuração: Não foi possível ler o arquivo de chave: " + chave_ +
           " (a ligação simbólica " + chave_ + " é de outro usuário (" + dono +
           ") e não é seguida): remova-a com esse usuário ou com o root",
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    log_.clear();
    DeleteFile(chave_);
    DeleteFile(ini_);
    // An empty ini means no settings file at all.
    if (!k.ini.empty()) WriteFileBytes(ini_, k.ini, FileMode::kOwnerOnly);
    if (k.planta == Planta::kChave) {
      WriteFileBytes(chave_, ReadFileBytes(plantada), FileMode::kOwnerOnly);
      ASSERT_EQ(chown(chave_.c_str(), outro, outro), 0);
    } else {
      // A dangling link owned by another user; lchown changes the link itself, not its missing
      // target.
      ASSERT_EQ(symlink((pasta_ + "/nenhuma").c_str(), chave_.c_str()), 0);
      ASSERT_EQ(lchown(chave_.c_str(), outro, outro), 0);
    }
    std::string dito;
    if (k.faz == Faz::kInicio) {
      dito = Arquivo().VerificarSenhasCifradas();
      if (dito.empty()) Arquivo().leIni();
    } else {
      CamposConfiguracao c;
      c.edtSenhaWeb = "digitada";
      try {
        Arquivo().gravaIni(c);
      } catch (const Exception& e) {
        dito = e.Message();
      }
    }
    // When neither the check nor the save said anything, the first log line is what the case
    // expects.
    if (dito.empty() && !log_.empty()) dito = log_.front();
    EXPECT_EQ(dito, k.dito);
    struct stat st {};
    // lstat looks at what stands at the name itself, so a link is seen as a link and not followed.
    ASSERT_EQ(lstat(chave_.c_str(), &st), 0);
    // Still owned by the other user exactly when it was not replaced.
    EXPECT_EQ(st.st_uid == outro, !k.trocada);
    if (!k.trocada) {
      if (k.planta == Planta::kChave) {
        EXPECT_EQ(ReadFileBytes(chave_), ReadFileBytes(plantada));
      }
      // Left in place, the foreign key or link changed neither the key nor the settings file.
      EXPECT_EQ(FileExists(ini_) ? ReadFileBytes(ini_) : "", k.ini);
      continue;
    }
    // The replacement is a regular file of mode 0600, with key bytes that differ from the planted
    // ones.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFileBytes(chave_), ReadFileBytes(plantada));
    EXPECT_EQ(Arquivo().VerificarSenhasCifradas(), "");
    // The value saved or sealed with the new key opens with it.
    EXPECT_NE(Arquivo().leIni().edtSenhaWeb, "");
  }
}

// A sealed password that did not open read as empty: a save that leaves it
// empty (the database's has no field in the window) keeps it as it was, and
// no key is made while one would stay closed; typed again, it is sealed anew.
TEST_F(ConfiguracaoProgramaTest, SaveKeepsASealedPasswordItCouldNotOpen) {
  const SecretBox selo = SecretBox::FromKeyFile(pasta_ + "/selo.chave");
  // Both passwords are sealed with selo.chave, which never stands at chave_, so neither opens on
  // read.
  const std::string bd = selo.Seal("senha-bd", SecretBox::SettingBinding("BancoDados", "Senha"));
  const std::string conteudo =
      "[Certificado]\r\nSenha=" +
      selo.Seal("senha-cert", SecretBox::SettingBinding("Certificado", "Senha")) +
      "\r\n[BancoDados]\r\nSenha=" + bd + "\r\n";
  struct Case {
    const char* nome;
    bool outra_chave;  // else none
    const char* senha_bd;
    std::string erro;  // of the save
    std::string verificacao;
  };
  // The check's text for the database password when no key exists. The failed save wraps it.
  const std::string fechada =
      "A senha \"Senha\" da seção \"BancoDados\" do arquivo de configuração " + ini_ +
      " está cifrada com a chave " + chave_ +
      ", que não existe: restaure o arquivo de chave, ou digite a senha "
      "de novo na janela de configuração (a \"Senha\" da seção "
      "\"BancoDados\", que a janela não mostra, em texto aberto no "
      "arquivo de configuração, que o programa cifra ao lê-lo)";
  const Case cases[] = {
      {"key missing, the database's not typed", false, "",
       "Não foi possível proteger as senhas da configuração: " + fechada, ""},
      {"another key, the database's not typed", true, "", "",
       "A senha \"Senha\" da seção \"BancoDados\" do arquivo de configuração " + ini_ +
           " não abre com a chave " + chave_ +
           " (não é a chave que a cifrou): restaure o arquivo de chave que a cifrou, ou digite a "
           "senha de novo na janela de configuração (a \"Senha\" da seção \"BancoDados\", que "
           "a janela não mostra, em texto aberto no arquivo de configuração, que o programa cifra "
           "ao lê-lo)"},
      {"key missing, both typed", false, "digitada-bd", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    DeleteFile(chave_);
    if (k.outra_chave) SecretBox::FromKeyFile(chave_);
    WriteFileBytes(ini_, conteudo, FileMode::kOwnerOnly);
    CamposConfiguracao c = Arquivo().leIni();
    // Neither sealed password opened, so both read empty.
    ASSERT_EQ(c.edtSenhaBD, "");
    c.edtSenha = "digitada";
    c.edtSenhaBD = k.senha_bd;
    std::string erro;
    try {
      Arquivo().gravaIni(c);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro, k.erro);
    if (!erro.empty()) {
      EXPECT_EQ(ReadFileBytes(ini_), conteudo);
      EXPECT_FALSE(FileExists(chave_));
      continue;
    }
    EXPECT_EQ(Arquivo().VerificarSenhasCifradas(), k.verificacao);
    const CamposConfiguracao lida = Arquivo().leIni();
    EXPECT_EQ(lida.edtSenha, "digitada");
    EXPECT_EQ(lida.edtSenhaBD, k.senha_bd);
    if (std::string(k.senha_bd).empty()) {
      // An untyped password keeps its old sealed bytes.
      EXPECT_NE(ReadFileBytes(ini_).find("Senha=" + bd), std::string::npos);
    }
  }
}

TEST_F(ConfiguracaoProgramaTest, TimeOutStaysWithinItsRange) {
  struct Case {
    const char* nome;
    const char* valor;
    int esperado;
  };
  // TimeOut is clamped to the range 1000 to 999999: 999 rises to 1000 and 1000000 falls to 999999.
  // Text that is not a number gives the 5000 default.
  const Case cases[] = {{"below", "999", 1000},
                        {"above", "1000000", 999999},
                        {"inside", "30000", 30000},
                        {"not a number", "abc", 5000}};
  for (const Case& k : cases) {
    WriteFileBytes(ini_, std::string("[WebService]\r\nTimeOut=") + k.valor + "\r\n");
    EXPECT_EQ(Arquivo().leIni().seTimeOut, k.esperado) << k.nome;
  }
}

TEST_F(ConfiguracaoProgramaTest, CityListAndCityChoice) {
  // Sections "abc", "0" and "-5" have codes that are not positive numbers, so the expected list
  // leaves them out and holds only the four cities.
  WriteFileBytes(pasta_ + "/Cidades.ini",
                 "[abc]\r\nNome=Letras\r\nUF=XX\r\n[0]\r\nNome=Zero\r\nUF=XX\r\n"
                 "[4106902]\r\nNome=Curitiba\r\nUF=PR\r\n[3530300]\r\nNome=Mirassol\r\nUF=SP\r\n"
                 "[-5]\r\nNome=Negativo\r\nUF=XX\r\n"
                 "[1505650]\r\nNome=Pau D'Arco\r\nUF=PA\r\n"
                 "[2610707]\r\nNome=Pau d'Alho\r\nUF=PE\r\n");
  // Sorted with case ignored: "d'Alho" before "D'Arco".
  EXPECT_EQ(carregaCidades(pasta_),
            (std::vector<std::string>{"Curitiba/4106902/PR", "Mirassol/3530300/SP",
                                      "Pau d'Alho/2610707/PE", "Pau D'Arco/1505650/PA"}));
  // A folder with no Cidades.ini gives an empty list.
  EXPECT_TRUE(carregaCidades(pasta_ + "/nenhuma").empty());

  struct Case {
    const char* nome;
    const char* texto;
    CidadeEscolhida esperado;
  };
  // Every case fits fixed positions from the trimmed length n, applied to the untrimmed text: the
  // name is the first n−11 characters, the code 7 characters from index n−10, and the UF 2 from
  // n−2. For "  Mirassol/3530300/SP ", n is 19: name "  Mirass", code "l/35303", UF "0/".
  const Case cases[] = {
      {"seven-digit code", "Curitiba/4106902/PR", {"Curitiba", "4106902", "PR"}},
      {"accented name", "São Paulo/3550308/SP", {"São Paulo", "3550308", "SP"}},
      {"blanks around", "  Mirassol/3530300/SP ", {"  Mirass", "l/35303", "0/"}},
      {"six-digit code splits wrong", "Cidade/123456/SP", {"Cidad", "/123456", "SP"}},
      {"short text", "AB", {"", "AB", "AB"}},
  };
  for (const Case& k : cases) {
    const CidadeEscolhida c = cbCidadesChange(k.texto);
    EXPECT_EQ(c.edtEmitCidade, k.esperado.edtEmitCidade) << k.nome;
    EXPECT_EQ(c.edtCodCidade, k.esperado.edtCodCidade) << k.nome;
    EXPECT_EQ(c.edtEmitUF, k.esperado.edtEmitUF) << k.nome;
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// What stands at the settings file's name and is no file the program reads
// is said for what it is: another user's link is one the program does not
// follow, wherever it leads.
TEST_F(ConfiguracaoProgramaTest, WhatStandsAtTheSettingsNameIsSaidForWhatItIs) {
  // The target of the first case's link: a readable settings file, which the read must still not
  // reach.
  const std::string real = pasta_ + "/configuracao-real.ini";
  WriteFileBytes(real, "[Emitente]\r\nCNPJ=11222333000181\r\n");
  struct Case {
    const char* nome;
    std::function<void()> plantar;
    std::string esperado;  // after the file's path
  };
  // The shared end of the messages for what is not a link the program refuses to follow.
  const std::string depois =
      ", e as configurações não podem ser lidas: ponha no lugar dele o arquivo de configuração";
  // The owner is named by number in this message.
  const std::string outro = std::to_string(test::kOutroUsuario);
  const Case cases[] = {
      {"another user's link to a file",
       [&] {
         ASSERT_EQ(symlink(real.c_str(), ini_.c_str()), 0);
         ASSERT_EQ(lchown(ini_.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
       },
       " é uma ligação que o programa não segue (a ligação simbólica " + ini_ +
           " é de outro usuário (" + outro +
           ") e não é seguida: só as do root e as do usuário do programa são seguidas), e as "
           "configurações não podem ser lidas: ponha no lugar dela o arquivo de configuração, ou "
           "faça a ligação com o root ou com o usuário do programa"},
      {"the program's own link to nothing",
       [&] { ASSERT_EQ(symlink((pasta_ + "/nada").c_str(), ini_.c_str()), 0); },
       " é uma ligação que não leva a um arquivo" + depois},
      {"a folder", [&] { ForceDirectories(ini_); }, " é uma pasta" + depois},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    // remove_all removes a link itself, not its target, and also removes a folder left by the
    // previous case.
    std::filesystem::remove_all(ini_);
    k.plantar();
    EXPECT_EQ(Arquivo().Ausente(false, ""), "O arquivo de configuração " + ini_ + k.esperado);
  }
}

}  // namespace
}  // namespace vorn
