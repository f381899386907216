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

}  // namespace vorn

#endif  // VORN_APP_CERTIFICADO_RECUSADO_H_
