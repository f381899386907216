#ifndef VORN_FRAMEWORK_VORN_DFE_SEND_THREAD_H_
#define VORN_FRAMEWORK_VORN_DFE_SEND_THREAD_H_

#include <memory>
#include <string>
#include <thread>

#include "framework/vorn_dfe_ssl_classes.h"

namespace vorn {

// Carries out one post on its own thread, so that the facade can give up
// after its own time-out. The thread posts with a new HTTP object of the
// given class, under the facade's send lock. Everything the post uses (a
// copy of the facade's settings with its own certificate, the HTTP object,
// the lock) is shared with the running thread, so the facade may be
// changed, cleared or destroyed while an abandoned post still runs.
class TDFeSendThread {
 public:
  // Raises "TDFeSendThread, parâmetros inválidos" for a missing facade or
  // class or an empty XML or URL; otherwise starts the post at once.
  TDFeSendThread(TDFeSSL* ADFeSSL, TDFeSSLHttpClassOf SSLHttpClass, const std::string& AConteudoXML,
                 const std::string& AURL, const std::string& ASoapAction,
                 const std::string& AMimeType);
  // Waits for the run to end unless Abort was called.
  ~TDFeSendThread();
  TDFeSendThread(const TDFeSendThread&) = delete;
  TDFeSendThread& operator=(const TDFeSendThread&) = delete;

  // The run has ended, or an answer or an error message is there.
  bool Done() const;
  std::string Response() const;
  std::string ExceptMessage() const;
  // The post failed after its request went out (EVornDFeEnvioIncerto).
  bool EnvioIncerto() const;
  // The status of the answer the post got; 0 when none came or the post
  // has not ended.
  int StatusRecebido() const;
  // The text of that answer when it was a SOAP Fault refusing the request
  // as it came; empty otherwise.
  std::string RecusaRecebida() const;

  // Gives the running post up: asks the HTTP object to abort and lets the
  // thread end by itself.
  void Abort();

 private:
  struct Estado;

  static void Executar(std::shared_ptr<Estado> estado);

  std::shared_ptr<Estado> estado_;
  std::thread thread_;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_SEND_THREAD_H_
