/*
 * Tests TVornMail end to end against ServidorSmtp, a loopback SMTP server that records each
 * message it receives. Valores then pulls fields of a recorded message by name: envelope sender,
 * recipients, headers, MIME parts and whether TLS was used. PrepararMensagem fills the fields
 * every test shares, and each test adds what it checks before calling Send. The TLS fixture makes
 * its own certificate per test so parallel runs never share files, and the last test expects
 * validation errors thrown before any connection is tried.
 */
#include "platform/mail/vorn_mail.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tests/platform/mail/servidor_smtp.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

using testing::ServidorSmtp;
using testing::Valores;

// Clear runs before AddAddress, so the cliente address is the single recipient; the "no recipient"
// case relies on a second Clear leaving none.
void PrepararMensagem(TVornMail& mail, int porta) {
  mail.Host = "127.0.0.1";
  mail.Port = porta;
  mail.From = "emissor@exemplo.com.br";
  mail.FromName = "Escritório Contábil";
  mail.Clear();
  mail.AddAddress("cliente@exemplo.com.br");
  mail.Subject = "NFS-e nº 123";
}

TEST(VornMail, SendsMessageWithAttachmentsToLoopbackServer) {
  ServidorSmtp servidor(VORN_TEST_TMP "/smtp_plain");
  std::string arquivo = VORN_TEST_TMP "/anexo nota.xml";
  WriteFileBytes(arquivo, "<NFSe>123</NFSe>");

  TVornMail mail;
  PrepararMensagem(mail, servidor.Porta());
  mail.AddCC("copia@exemplo.com.br", "Cópia");
  mail.AddReplyTo("responda@exemplo.com.br");
  mail.IsHTML = true;
  mail.Body.SetText("<p>Segue a nota</p>");
  mail.AltBody.SetText("Segue a nota");
  // Built with an explicit length of 7 so the embedded NUL and the 0xff byte stay in the
  // attachment, and its base64 form is compared byte for byte.
  std::string pdf("%PDF\0\x01\xff", 7);
  mail.AddAttachment(pdf, "nota.pdf");
  mail.AddAttachmentFile(arquivo, "XML da nota");
  mail.Send();

  ASSERT_EQ(servidor.Quantidade(), 1);
  auto m = servidor.Mensagem(1);
  EXPECT_EQ(Valores(m, "mail_from"), std::vector<std::string>{"emissor@exemplo.com.br"});
  // The CC address is also an envelope recipient, listed after the To address.
  EXPECT_EQ(Valores(m, "rcpt"),
            (std::vector<std::string>{"cliente@exemplo.com.br", "copia@exemplo.com.br"}));
  EXPECT_EQ(Valores(m, "subject"), std::vector<std::string>{"NFS-e nº 123"});
  EXPECT_EQ(Valores(m, "from"),
            std::vector<std::string>{"Escritório Contábil <emissor@exemplo.com.br>"});
  EXPECT_EQ(Valores(m, "cc"), std::vector<std::string>{"Cópia <copia@exemplo.com.br>"});
  EXPECT_EQ(Valores(m, "reply-to"), std::vector<std::string>{"responda@exemplo.com.br"});
  // Each part is recorded as type|disposition|file name|base64 body. The text bodies come back
  // with a trailing CRLF, plain text precedes HTML, and attachments follow in the order they were
  // added. The file attachment is named after the file, not after the description passed to
  // AddAttachmentFile.
  EXPECT_EQ(
      Valores(m, "part"),
      (std::vector<std::string>{
          "text/plain|||" + EncodeBase64("Segue a nota\r\n"),
          "text/html|||" + EncodeBase64("<p>Segue a nota</p>\r\n"),
          "application/octet-stream|attachment|nota.pdf|" + EncodeBase64(pdf),
          "application/octet-stream|attachment|anexo nota.xml|" + EncodeBase64("<NFSe>123</NFSe>"),
      }));
  // "0": no TLS is negotiated when neither SetTLS nor SetSSL is set.
  EXPECT_EQ(Valores(m, "tls"), std::vector<std::string>{"0"});
}

TEST(VornMail, HeaderValuesCannotInjectHeaders) {
  ServidorSmtp servidor(VORN_TEST_TMP "/smtp_inject");
  TVornMail mail;
  PrepararMensagem(mail, servidor.Porta());
  // The CR LF must not start a new header: the expected subject has each of the two characters
  // turned into a space, and the recipients stay the single To address.
  mail.Subject = "Nota\r\nBcc: intruso@exemplo.com";
  mail.Body.SetText("texto");
  mail.Send();
  auto m = servidor.Mensagem(1);
  EXPECT_EQ(Valores(m, "rcpt"), std::vector<std::string>{"cliente@exemplo.com.br"});
  EXPECT_EQ(Valores(m, "subject"), std::vector<std::string>{"Nota  Bcc: intruso@exemplo.com"});
}

// A self-signed server certificate per test (ctest runs tests in parallel).
class VornMailTls : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = std::string(VORN_TEST_TMP) + "/" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Named after the running test, so each TEST_F gets its own certificate and key files.
    cert_ = base + "_cert.pem";
    key_ = base + "_key.pem";
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
        " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
        key_ + " -out " + cert_ + " 2>/dev/null";
    // Needs the openssl command on the PATH; a nonzero exit stops the test here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string cert_;
  std::string key_;
};

TEST_F(VornMailTls, StartTlsWithLogin) {
  ServidorSmtp servidor(VORN_TEST_TMP "/smtp_tls",
                        {"--tls", cert_, key_, "--auth", "usuario", "s3nh@"});
  // Another user's link to the trusted file: never followed.
  const std::string alheio = cert_ + ".alheio";
  ::unlink(alheio.c_str());
  vorn::test::TrocarPorLigacao(alheio, cert_, vorn::test::kOutroUsuario);
  struct Case {
    const char* name;
    std::string senha;
    std::string ca;
    bool enviado;
  } cases[] = {
      {"right password, trusted server", "s3nh@", cert_, true},
      {"wrong password", "errada", cert_, false},
      {"server certificate not trusted", "s3nh@", "", false},
      {"trusted file another user's link", "s3nh@", alheio, false},
  };
  // Counts successful sends. The server numbers messages from 1, so Mensagem(enviados) is the one
  // just sent, and the final count check proves no failing case delivered anything.
  int enviados = 0;
  for (const auto& c : cases) {
    TVornMail mail;
    PrepararMensagem(mail, servidor.Porta());
    mail.SetTLS = true;
    // An empty CAFile leaves the self-signed server certificate untrusted.
    mail.CAFile = c.ca;
    mail.Username = "usuario";
    mail.Password = c.senha;
    mail.Body.SetText("texto");
    if (c.enviado) {
      EXPECT_NO_THROW(mail.Send()) << c.name;
      ++enviados;
      auto m = servidor.Mensagem(enviados);
      EXPECT_EQ(Valores(m, "auth"), std::vector<std::string>{"usuario"}) << c.name;
      EXPECT_EQ(Valores(m, "tls"), std::vector<std::string>{"1"}) << c.name;
    } else {
      try {
        mail.Send();
        ADD_FAILURE() << c.name << ": no error";
      } catch (const EVornMailException& e) {
        EXPECT_TRUE(e.Message().starts_with("Erro ao enviar e-mail: ")) << c.name;
        // The password must never appear in the error text.
        EXPECT_EQ(e.Message().find(c.senha), std::string::npos) << c.name;
      }
    }
  }
  EXPECT_EQ(servidor.Quantidade(), enviados);
}

TEST_F(VornMailTls, ImplicitTls) {
  ServidorSmtp servidor(VORN_TEST_TMP "/smtp_ssl", {"--ssl", cert_, key_});
  TVornMail mail;
  PrepararMensagem(mail, servidor.Porta());
  mail.SetSSL = true;
  mail.CAFile = cert_;
  mail.Body.SetText("texto");
  mail.Send();
  auto m = servidor.Mensagem(1);
  EXPECT_EQ(Valores(m, "tls"), std::vector<std::string>{"1"});
  EXPECT_EQ(Valores(m, "rcpt"), std::vector<std::string>{"cliente@exemplo.com.br"});
}

TEST(VornMail, RefusesIncompleteMessagesBeforeConnecting) {
  struct Case {
    const char* name;
    void (*ajustar)(TVornMail&);
    // The message must match exactly; in the first case a host made only of a space counts as not
    // given.
    const char* expected;
  } cases[] = {
      {"no server", [](TVornMail& m) { m.Host = " "; }, "Servidor SMTP não informado"},
      {"no sender", [](TVornMail& m) { m.From.clear(); }, "Remetente do e-mail não informado"},
      {"no recipient", [](TVornMail& m) { m.Clear(); }, "Nenhum destinatário de e-mail informado"},
      {"missing attachment file",
       [](TVornMail& m) { m.AddAttachmentFile(VORN_TEST_TMP "/nao_existe.pdf"); },
       "Arquivo anexo não encontrado: " VORN_TEST_TMP "/nao_existe.pdf"},
  };
  for (const auto& c : cases) {
    TVornMail mail;
    // Port 1: nothing listens there, so these errors can only come from checks made before
    // connecting.
    PrepararMensagem(mail, 1);
    // Runs outside the try, so AddAttachmentFile must accept the missing file and the error must
    // come from Send.
    c.ajustar(mail);
    try {
      mail.Send();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EVornMailException& e) {
      EXPECT_EQ(e.Message(), c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace vorn
