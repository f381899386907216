/*
 * Runs one post on a worker thread and lets the owner poll for its outcome. The constructor builds
 * a shared Estado that holds a facade copy, an HTTP object made from that copy, and the facade's
 * send lock. It then starts Executar with its own share of that state. Executar publishes the
 * answer, error text, status and refusal under the state mutex and sets terminated last. The owner
 * reads them through the getters, then either lets the destructor join or calls Abort, which stops
 * the transfer and detaches the thread so it frees the state itself.
 */
#include "framework/vorn_dfe_send_thread.h"

#include <mutex>
#include <system_error>

#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"

namespace vorn {

// What the running thread and its owner share. The HTTP object is declared
// after the facade copy it belongs to, so it is destroyed first.
struct TDFeSendThread::Estado {
  std::unique_ptr<TDFeSSL> dfe_ssl;
  std::unique_ptr<TDFeSSLHttpClass> http;
  std::shared_ptr<std::mutex> send_lock;
  std::string conteudo_xml, url, soap_action, mime_type;

  mutable std::mutex mutex;  // guards everything below
  std::string response;
  std::string except_message;
  // Set when the failure was an EVornDFeEnvioIncerto, so the owner can raise that same class
  // again.
  bool envio_incerto = false;
  int status_recebido = 0;
  std::string recusa_recebida;
  bool http_done = true;  // no request in flight
  bool abortado = false;
  bool terminated = false;
};

TDFeSendThread::TDFeSendThread(TDFeSSL* ADFeSSL, TDFeSSLHttpClassOf SSLHttpClass,
                               const std::string& AConteudoXML, const std::string& AURL,
                               const std::string& ASoapAction, const std::string& AMimeType) {
  if (ADFeSSL == nullptr || SSLHttpClass == nullptr || AConteudoXML.empty() || AURL.empty()) {
    throw EVornDFeException("TDFeSendThread, parâmetros inválidos");
  }
  auto estado = std::make_shared<Estado>();
  estado->send_lock = ADFeSSL->FHttpSendCriticalSection;
  estado->dfe_ssl = ADFeSSL->CopiaParaEnvio();
  estado->http = SSLHttpClass(estado->dfe_ssl.get());
  estado->conteudo_xml = AConteudoXML;
  estado->url = AURL;
  estado->soap_action = ASoapAction;
  estado->mime_type = AMimeType;
  estado_ = estado;
  try {
    // The thread gets its own copy of the shared pointer, which keeps the state alive after Abort
    // detaches it.
    thread_ = std::thread(&TDFeSendThread::Executar, estado);
  } catch (const std::system_error& e) {
    throw EVornDFeException(std::string("Falha ao criar a thread de envio: ") + e.what());
  }
}

TDFeSendThread::~TDFeSendThread() {
  if (thread_.joinable()) thread_.join();
}

void TDFeSendThread::Executar(std::shared_ptr<Estado> e) {
  {
    std::lock_guard<std::mutex> lock(e->mutex);
    e->response.clear();
    e->except_message.clear();
    // Given up before it started: no post at all, since nobody could abort it.
    if (e->abortado) {
      e->terminated = true;
      return;
    }
    // Marks the post as in flight, so an Abort from now on calls Abortar on the HTTP object.
    e->http_done = false;
  }
  try {
    // Held for the whole post, so posts from every copy sharing the facade's lock go out one at a
    // time.
    std::lock_guard<std::mutex> envio(*e->send_lock);
    std::string resposta = e->http->Enviar(e->conteudo_xml, e->url, e->soap_action, e->mime_type);
    const int status = e->http->StatusRecebido();
    std::string recusa = e->http->RecusaRecebida();
    std::lock_guard<std::mutex> lock(e->mutex);
    e->response = std::move(resposta);
    e->status_recebido = status;
    e->recusa_recebida = std::move(recusa);
    e->http_done = true;
  } catch (const std::exception& ex) {
    // An answer may have come before the failure, so its status and refusal are kept here too.
    const int status = e->http->StatusRecebido();
    std::string recusa = e->http->RecusaRecebida();
    std::lock_guard<std::mutex> lock(e->mutex);
    e->except_message = ex.what();
    e->status_recebido = status;
    e->recusa_recebida = std::move(recusa);
    e->envio_incerto = dynamic_cast<const EVornDFeEnvioIncerto*>(&ex) != nullptr;
  } catch (...) {
    // Nothing to report: the owner sees neither answer nor message.
  }
  std::lock_guard<std::mutex> lock(e->mutex);
  e->terminated = true;
}

bool TDFeSendThread::Done() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  // Results are published before terminated is set, so the owner may stop waiting as soon as an
  // answer or message is there. An empty answer with no error counts only once terminated is set.
  return estado_->terminated || !estado_->response.empty() || !estado_->except_message.empty();
}

std::string TDFeSendThread::Response() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->response;
}

std::string TDFeSendThread::ExceptMessage() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->except_message;
}

bool TDFeSendThread::EnvioIncerto() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->envio_incerto;
}

int TDFeSendThread::StatusRecebido() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->status_recebido;
}

std::string TDFeSendThread::RecusaRecebida() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->recusa_recebida;
}

void TDFeSendThread::Abort() {
  {
    std::lock_guard<std::mutex> lock(estado_->mutex);
    estado_->abortado = true;
    // Abortar is called at most once, and only while a post is in flight. Setting abortado first
    // keeps a thread that has not yet started from posting at all.
    if (!estado_->http_done) {
      estado_->http_done = true;
      try {
        estado_->http->Abortar();
      } catch (...) {
        // The post is given up either way.
      }
    }
  }
  // The thread keeps its share of the state and frees it when it ends.
  if (thread_.joinable()) thread_.detach();
}

}  // namespace vorn
