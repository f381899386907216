#ifndef VORN_TESTS_FRAMEWORK_SECURITY_TROCAS_DE_CERTIFICADO_H_
#define VORN_TESTS_FRAMEWORK_SECURITY_TROCAS_DE_CERTIFICADO_H_

// Certificates loaded one after another, as a signer that keeps the key of
// the loaded certificate meets them: the same one again, another certificate
// of the same key, another key, an unload.

#include "framework/vorn_dfe_ssl.h"
#include "tests/support/cert_kit.h"

namespace vorn::testing {

struct TrocaDeCertificado {
  const char* name;
  const char* pfx;  // null: the same certificate, unloaded first
};

inline constexpr TrocaDeCertificado kTrocasDeCertificado[] = {
    {"first certificate", "cnpj.pfx"},      {"same certificate again", "cnpj.pfx"},
    {"another certificate", "san_cpf.pfx"}, {"another key", "rsa3072.pfx"},
    {"unloaded and loaded again", nullptr}, {"back to the first", "cnpj.pfx"},
};

inline void Trocar(TDFeSSL& ssl, const TrocaDeCertificado& troca) {
  if (troca.pfx != nullptr)
    ssl.SetArquivoPFX(TestCertKit().Path(troca.pfx));
  else
    ssl.DescarregarCertificado();
}

}  // namespace vorn::testing

#endif  // VORN_TESTS_FRAMEWORK_SECURITY_TROCAS_DE_CERTIFICADO_H_
