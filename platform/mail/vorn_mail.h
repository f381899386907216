#ifndef VORN_PLATFORM_MAIL_VORN_MAIL_H_
#define VORN_PLATFORM_MAIL_VORN_MAIL_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/component.h"
#include "platform/base/exception.h"
#include "platform/base/string_list.h"

namespace vorn {

// A message that could not be built or sent.
class EVornMailException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EVornMailException"; }
};

// The mail component: builds one MIME message (text or HTML body with its
// plain alternative, attachments from memory or from files) and sends it
// over SMTP, with implicit TLS ("smtps") or STARTTLS and with login. Server
// certificates and host names are always verified, against the system store
// plus CAFile when set. The password is never part of any message text.
class TVornMail : public TVornComponent {
 public:
  struct Endereco {
    std::string email;
    std::string nome;
  };
  struct Anexo {
    std::string nome;  // file name shown to the reader
    std::string descricao;
    std::string disposicao;  // "attachment" or "inline"
    std::string dados;       // bytes, when `arquivo` is empty
    std::string arquivo;     // path read at send time
  };

  TVornMail() = default;
  const char* ClassName() const override { return "TVornMail"; }

  // Server settings, kept by Clear.
  std::string Host;
  int Port = 25;
  std::string Username;
  std::string Password;
  bool SetSSL = false;  // implicit TLS from the first byte
  bool SetTLS = false;  // STARTTLS, required
  std::string CAFile;   // extra trusted authorities (PEM), optional
  std::string From;
  std::string FromName;
  int TimeOut = 30000;  // ms, for the whole exchange

  // Message content, emptied by Clear.
  std::string Subject;
  TStringList Body;
  TStringList AltBody;
  bool IsHTML = false;  // Body is HTML; AltBody then its plain form

  // Empties recipients, subject, bodies and attachments.
  void Clear();
  void AddAddress(std::string_view email, std::string_view nome = "");
  void AddCC(std::string_view email, std::string_view nome = "");
  void AddReplyTo(std::string_view email, std::string_view nome = "");
  void ClearAttachments() { anexos_.clear(); }
  // Attaches bytes held in memory under `nome`.
  void AddAttachment(std::string_view dados, std::string_view nome,
                     std::string_view disposicao = "attachment");
  // Attaches a file; its name on disk becomes the attachment's name.
  void AddAttachmentFile(std::string_view arquivo, std::string_view descricao = "",
                         std::string_view disposicao = "attachment");

  const std::vector<Endereco>& Destinatarios() const { return para_; }
  const std::vector<Endereco>& CC() const { return cc_; }
  const std::vector<Endereco>& ReplyTo() const { return reply_to_; }
  const std::vector<Anexo>& Anexos() const { return anexos_; }

  // Sends the message; raises EVornMailException on any failure.
  void Send();

 private:
  std::vector<Endereco> para_;
  std::vector<Endereco> cc_;
  std::vector<Endereco> reply_to_;
  std::vector<Anexo> anexos_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_MAIL_VORN_MAIL_H_
