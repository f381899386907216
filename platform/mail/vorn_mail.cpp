/*
 * Builds an e-mail message and sends it over SMTP through libcurl. TVornMail gathers recipients
 * and attachments through its Add methods, and Clear empties them together with the subject and
 * bodies while the server and sender settings stay. Send checks the settings and reads attachment
 * files. It then builds a MIME tree (the body, or plain and HTML as multipart/alternative, then
 * one base64 part per attachment), adds the top headers and envelope recipients, sets the
 * connection options and runs the transfer. Failures found along the way are thrown as
 * EVornMailException.
 */
#include "platform/mail/vorn_mail.h"

#include <curl/curl.h>

#include <cctype>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

// curl_global_init must not run in several threads at once; call_once lets only the first Send run
// it. The library is never cleaned up here.
void IniciarCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header values never carry line breaks: a CR or LF from outside would
// otherwise start a header of its own.
std::string SemQuebras(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}

// Control characters (tab included), DEL and any byte of a multibyte UTF-8 sequence fail; an empty
// string passes.
bool SomenteAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// RFC 2047 encoded word when the text is not plain ASCII.
std::string CodificarCabecalho(std::string_view texto) {
  // Example: "Relatório" becomes =?UTF-8?B? followed by the Base64 of its UTF-8 bytes and ?=,
  // while "Pedido 12" is sent as it is.
  std::string s = SemQuebras(texto);
  if (SomenteAscii(s)) return s;
  return "=?UTF-8?B?" + EncodeBase64(s) + "?=";
}

std::string FormatarEndereco(const TVornMail::Endereco& e) {
  std::string email = SemQuebras(e.email);
  if (e.nome.empty()) return "<" + email + ">";
  std::string nome = SemQuebras(e.nome);
  // A plain name is quoted with each double quote or backslash escaped, so a comma in it cannot
  // split the address list; any other name becomes an encoded word.
  if (SomenteAscii(nome)) {
    std::string q = "\"";
    for (char c : nome) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\" <" + email + ">";
  }
  return CodificarCabecalho(nome) + " <" + email + ">";
}

std::string ListaEnderecos(const std::vector<TVornMail::Endereco>& lista) {
  std::string out;
  for (const auto& e : lista) {
    if (!out.empty()) out += ", ";
    out += FormatarEndereco(e);
  }
  return out;
}

// filename="x" for plain names, RFC 2231 form otherwise.
std::string ParametroNomeArquivo(std::string_view nome) {
  std::string s = SemQuebras(nome);
  // Quotes and backslashes would break the quoted form, so names holding them take the RFC 2231
  // form too.
  bool simples = SomenteAscii(s) && s.find_first_of("\"\\") == std::string::npos;
  if (simples) return "filename=\"" + s + "\"";
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "filename*=UTF-8''";
  // Each byte other than letters, digits, '.', '-' and '_' becomes %XX in upper-case hex: a UTF-8
  // "ó" (bytes C3 B3) gives "%C3%B3", so "relatório.pdf" yields
  // filename*=UTF-8''relat%C3%B3rio.pdf.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string DataRfc5322() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S %z", &tm);
  return buf;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

void Verificar(CURLcode rc, const char* etapa) {
  if (rc != CURLE_OK)
    throw EVornMailException(std::string("Erro ao montar e-mail (") + etapa +
                             "): " + curl_easy_strerror(rc));
}

// On failure curl_slist_append returns nullptr and leaves the list unchanged with its owner;
// passing nullptr starts a new list the caller must take over.
curl_slist* Anexar(curl_slist* lista, const std::string& linha) {
  curl_slist* nova = curl_slist_append(lista, linha.c_str());
  if (nova == nullptr) throw EVornMailException("Erro ao montar e-mail: memória insuficiente");
  return nova;
}

void ParteTexto(curl_mime* mime, const std::string& texto, const char* tipo) {
  curl_mimepart* parte = curl_mime_addpart(mime);
  if (parte == nullptr) throw EVornMailException("Erro ao montar e-mail: memória insuficiente");
  // curl_mime_data copies the bytes; quoted-printable keeps UTF-8 and long lines within what SMTP
  // carries.
  Verificar(curl_mime_data(parte, texto.data(), texto.size()), "corpo");
  Verificar(curl_mime_type(parte, tipo), "corpo");
  Verificar(curl_mime_encoder(parte, "quoted-printable"), "corpo");
}

}  // namespace

// Host, From, credentials and the other settings are kept, so the object can send the next
// message.
void TVornMail::Clear() {
  para_.clear();
  cc_.clear();
  reply_to_.clear();
  anexos_.clear();
  Subject.clear();
  Body.Clear();
  AltBody.Clear();
}

void TVornMail::AddAddress(std::string_view email, std::string_view nome) {
  para_.push_back({std::string(email), std::string(nome)});
}

void TVornMail::AddCC(std::string_view email, std::string_view nome) {
  cc_.push_back({std::string(email), std::string(nome)});
}

void TVornMail::AddReplyTo(std::string_view email, std::string_view nome) {
  reply_to_.push_back({std::string(email), std::string(nome)});
}

void TVornMail::AddAttachment(std::string_view dados, std::string_view nome,
                              std::string_view disposicao) {
  Anexo a;
  a.nome = nome;
  a.disposicao = disposicao;
  a.dados = dados;
  anexos_.push_back(std::move(a));
}

// Only the path is stored; the file is read in Send, and the part's file name is the path's last
// component.
void TVornMail::AddAttachmentFile(std::string_view arquivo, std::string_view descricao,
                                  std::string_view disposicao) {
  Anexo a;
  a.arquivo = arquivo;
  a.nome = ExtractFileName(arquivo);
  a.descricao = descricao;
  a.disposicao = disposicao;
  anexos_.push_back(std::move(a));
}

void TVornMail::Send() {
  if (Trim(Host).empty()) throw EVornMailException("Servidor SMTP não informado");
  if (Trim(From).empty()) throw EVornMailException("Remetente do e-mail não informado");
  if (para_.empty() && cc_.empty())
    throw EVornMailException("Nenhum destinatário de e-mail informado");
  // Attachment files are read whole now, so a missing file is reported by
  // name before anything is sent.
  std::vector<std::string> conteudos;
  // conteudos gets one entry per attachment in the same order, so it is indexed alongside anexos_
  // below.
  for (const auto& a : anexos_) {
    if (a.arquivo.empty()) {
      conteudos.push_back(a.dados);
      continue;
    }
    if (!FileExists(a.arquivo))
      throw EVornMailException("Arquivo anexo não encontrado: " + a.arquivo);
    try {
      conteudos.push_back(ReadFileBytes(a.arquivo));
    } catch (const Exception& e) {
      throw EVornMailException("Erro ao ler arquivo anexo: " + a.arquivo + "\r\n" + e.Message());
    }
  }

  IniciarCurl();
  CURL* c = curl_easy_init();
  if (c == nullptr) throw EVornMailException("Erro ao iniciar o envio de e-mail");
  MimePtr mime(curl_mime_init(c));
  std::vector<SlistPtr> cabecalhos_das_partes;
  SlistPtr cabecalhos;
  SlistPtr destinatarios;
  // Declared last so that the handle goes before the lists and parts it uses.
  CurlPtr curl(c);
  if (!mime) throw EVornMailException("Erro ao montar e-mail: memória insuficiente");

  std::string corpo = Body.Text();
  // With HTML and a plain alternative both given, they share one multipart/alternative part, plain
  // text first, since readers prefer the last form they understand.
  if (IsHTML && !AltBody.Empty()) {
    curl_mime* alternativa = curl_mime_init(c);
    if (alternativa == nullptr)
      throw EVornMailException("Erro ao montar e-mail: memória insuficiente");
    MimePtr dono(alternativa);
    ParteTexto(alternativa, AltBody.Text(), "text/plain; charset=UTF-8");
    ParteTexto(alternativa, corpo, "text/html; charset=UTF-8");
    curl_mimepart* parte = curl_mime_addpart(mime.get());
    if (parte == nullptr) throw EVornMailException("Erro ao montar e-mail: memória insuficiente");
    Verificar(curl_mime_subparts(parte, alternativa), "corpo");
    dono.release();  // now owned by the part
    Verificar(curl_mime_type(parte, "multipart/alternative"), "corpo");
  } else {
    ParteTexto(mime.get(), corpo,
               IsHTML ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8");
  }

  for (size_t i = 0; i < anexos_.size(); ++i) {
    const Anexo& a = anexos_[i];
    curl_mimepart* parte = curl_mime_addpart(mime.get());
    if (parte == nullptr) throw EVornMailException("Erro ao montar e-mail: memória insuficiente");
    Verificar(curl_mime_data(parte, conteudos[i].data(), conteudos[i].size()), "anexo");
    Verificar(curl_mime_type(parte, "application/octet-stream"), "anexo");
    Verificar(curl_mime_encoder(parte, "base64"), "anexo");
    // A blank disposition falls back to "attachment"; any other text, such as "inline", is used as
    // given.
    std::string disposicao = Trim(SemQuebras(a.disposicao));
    if (disposicao.empty()) disposicao = "attachment";
    SlistPtr dono(Anexar(
        nullptr, "Content-Disposition: " + disposicao + "; " + ParametroNomeArquivo(a.nome)));
    if (!a.descricao.empty()) {
      // curl_slist_append returns the same head when the list is not empty.
      Anexar(dono.get(), "Content-Description: " + CodificarCabecalho(a.descricao));
    }
    // The part only borrows the list (take-ownership 0), so it is kept in cabecalhos_das_partes
    // until the transfer ends.
    Verificar(curl_mime_headers(parte, dono.get(), 0), "anexo");
    cabecalhos_das_partes.push_back(std::move(dono));
  }

  // The list starts with the Date line, so the appends below always have a head that never
  // changes, which is why the lambda drops their result.
  cabecalhos.reset(Anexar(nullptr, "Date: " + DataRfc5322()));
  auto adicionar = [&](const std::string& linha) { Anexar(cabecalhos.get(), linha); };
  adicionar("From: " + FormatarEndereco({From, FromName}));
  if (!para_.empty()) adicionar("To: " + ListaEnderecos(para_));
  if (!cc_.empty()) adicionar("Cc: " + ListaEnderecos(cc_));
  if (!reply_to_.empty()) adicionar("Reply-To: " + ListaEnderecos(reply_to_));
  adicionar("Subject: " + CodificarCabecalho(Subject));

  // The envelope gets the To and Cc addresses only; the first append creates the list and is taken
  // as owner.
  for (const auto* lista : {&para_, &cc_}) {
    for (const auto& e : *lista) {
      curl_slist* cabeca = Anexar(destinatarios.get(), "<" + SemQuebras(e.email) + ">");
      if (!destinatarios) destinatarios.reset(cabeca);
    }
  }

  std::string url =
      std::string(SetSSL ? "smtps://" : "smtp://") + Trim(Host) + ":" + std::to_string(Port);
  std::string remetente = "<" + SemQuebras(From) + ">";
  // libcurl writes a detailed message here; it starts zeroed so an empty buffer can be told apart
  // after a failure.
  char erro[CURL_ERROR_SIZE] = {0};
  Verificar(curl_easy_setopt(c, CURLOPT_URL, url.c_str()), "servidor");
  Verificar(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro), "servidor");
  // Stops the library from using signals for time-outs, as multithreaded libcurl use requires; a
  // blocking name lookup then cannot be cut short.
  Verificar(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L), "servidor");
  Verificar(curl_easy_setopt(c, CURLOPT_MAIL_FROM, remetente.c_str()), "remetente");
  Verificar(curl_easy_setopt(c, CURLOPT_MAIL_RCPT, destinatarios.get()), "destinatários");
  // For SMTP, libcurl writes this list as the message's top headers, ahead of the MIME headers it
  // generates.
  Verificar(curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get()), "cabeçalhos");
  Verificar(curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get()), "mensagem");
  Verificar(curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeOut)), "tempo");
  Verificar(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L), "TLS");
  Verificar(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L), "TLS");
  if (!CAFile.empty()) {
    // Read through the walk and handed over as memory, which replaces the
    // library's bundle: the system's goes in front of it.
    std::string pem;
    char* do_sistema = nullptr;
    // CURLINFO_CAINFO gives the library's default bundle path; if there is none or it cannot be
    // read, only CAFile is trusted.
    if (curl_easy_getinfo(c, CURLINFO_CAINFO, &do_sistema) == CURLE_OK && do_sistema != nullptr) {
      try {
        pem = ReadFileBytes(do_sistema) + "\n";
      } catch (const EFileError&) {
      }
    }
    try {
      pem += ReadFileBytes(CAFile);
    } catch (const EFileError& e) {
      throw EVornMailException(
          "Erro ao enviar e-mail: Arquivo de certificados CA não pode ser lido: " + CAFile + " (" +
          FileErrorReason(e) + ")");
    }
    // CURL_BLOB_COPY has the library copy the PEM, so pem may go out of scope before the transfer.
    curl_blob ca{pem.data(), pem.size(), CURL_BLOB_COPY};
    Verificar(curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca), "TLS");
  }
  // CURLUSESSL_ALL requires STARTTLS and fails the send when the server does not offer it; with
  // SetSSL the connection is already encrypted.
  if (SetTLS && !SetSSL) Verificar(curl_easy_setopt(c, CURLOPT_USE_SSL, CURLUSESSL_ALL), "TLS");
  if (!Username.empty()) {
    Verificar(curl_easy_setopt(c, CURLOPT_USERNAME, Username.c_str()), "login");
    Verificar(curl_easy_setopt(c, CURLOPT_PASSWORD, Password.c_str()), "login");
  }

  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // The buffer's detail is preferred; the code's generic text is used only when the library left
    // it empty.
    std::string detalhe = erro[0] != '\0' ? erro : curl_easy_strerror(rc);
    throw EVornMailException("Erro ao enviar e-mail: " + detalhe);
  }
}

}  // namespace vorn
