#ifndef VORN_PLATFORM_OPENSSL_PKCS12_ABERTURA_H_
#define VORN_PLATFORM_OPENSSL_PKCS12_ABERTURA_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/openssl/openssl_handles.h"
#include "platform/openssl/parada_aberturas.h"

namespace vorn::platform {

// Opening a PKCS#12 (its MAC checked, its parts and its key decrypted) runs
// the key derivations the file asks, and a derivation once begun cannot be
// cut short. So an opening that asks more than a fraction of a second of
// work runs in a process of its own (this program started again, never a
// fork of it: another thread may hold a lock), which a stop ends at once; the
// work is counted before each derivation, a key inside an encrypted part
// included: no file gets more than kMaximoRodadasPkcs12
// (pkcs12_trabalho.h).
struct AberturaPkcs12 {
  enum class Estado {
    kAberta,    // opened: the key and certificates below
    kSenha,     // the password does not open it
    kTrabalho,  // it asks more work than the bound: `pedido` says what
    // A password is given and the file has no MAC: nothing proves it is the
    // file that password was set on (anyone may make one without knowing it).
    kSemMac,
    kInvalida,  // no PKCS#12, or one the library cannot open
  };
  Estado estado = Estado::kInvalida;
  // kAberta: the key (null when the file has none), the certificate that
  // belongs to it (or null) and the other certificates, in the file's order.
  EvpPkeyPtr chave;
  X509Ptr certificado;
  X509StackPtr outros;
  // kTrabalho: what it asks, in DescreverTrabalho's words.
  std::string pedido;
};

// `der` opened with `senha` as PKCS12_parse opens it (an empty password
// tries none and the empty one; a password refuses a file without a MAC). The outcome of the last
// few (data, password) pairs is kept, so a PFX opened again (each signer, each request) costs
// nothing. Raises EAberturaInterrompida when the stop of DefinirParadaDasAberturas says so while it
// waits.
std::shared_ptr<const AberturaPkcs12> AbrirPkcs12(std::string_view der, std::string_view senha);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_OPENSSL_PKCS12_ABERTURA_H_
