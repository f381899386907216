#ifndef VORN_APP_CERTIFICADO_RECUSADO_H_
#define VORN_APP_CERTIFICADO_RECUSADO_H_

#include <exception>
#include <string>

namespace vorn {

class TDFeSSL;

// Why the certificate the facade `ssl` names cannot be used, its load having
// failed with `falha`, in the office's words: the file (or the serial) named
// once, what is wrong and what to do on the page "Certificado". The file is
// read again to tell what is wrong with it (missing, another user's link,
// unreadable, no whole PFX, a password that does not open it); the
// component's words stay only for what that read does not tell.
std::string CertificadoRecusado(const TDFeSSL& ssl, const std::exception& falha);

// Why the settings' CA file `arquivo` is not used, in the office's words,
// naming the file, its owner and the fix (the program's folder
// `pasta_programa`, or chown); empty when it is trusted, not set, or cannot
// be read (each request then says so).
std::string ArquivoCaRecusado(const std::string& arquivo, const std::string& pasta_programa);

}  // namespace vorn

#endif  // VORN_APP_CERTIFICADO_RECUSADO_H_
