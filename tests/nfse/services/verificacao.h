#ifndef VORN_TESTS_NFSE_SERVICES_VERIFICACAO_H_
#define VORN_TESTS_NFSE_SERVICES_VERIFICACAO_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/nfse/services/apoio.h"
#include "tests/support/cert_kit.h"

namespace vorn::testing {

// True when xmlsec1 verifies `xml` (written to `arquivo`) with the kit's CA
// trusted and its intermediate untrusted; `idAttrs` names the Id attributes.
inline bool Xmlsec1Verifica(const std::string& xml, const std::string& arquivo,
                            const std::string& idAttrs) {
  Escrever(arquivo, xml);
  const std::string cmd = "xmlsec1 --verify --trusted-pem '" + TestCertKit().Path("ca.crt") +
                          "' --untrusted-pem '" + TestCertKit().Path("inter.crt") + "' " + idAttrs +
                          " '" + arquivo + "' >'" + arquivo + ".log' 2>&1";
  return std::system(cmd.c_str()) == 0;
}

inline size_t Contar(const std::string& texto, const std::string& trecho) {
  size_t n = 0;
  for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

// Every text of `contem` is in `texto` and none of `nao_contem` (gtest
// expectations naming the text).
inline void VerificarTrechos(const std::string& texto, const std::vector<std::string>& contem,
                             const std::vector<std::string>& nao_contem) {
  for (const std::string& t : contem)
    EXPECT_NE(texto.find(t), std::string::npos) << t << "\n" << texto;
  for (const std::string& t : nao_contem)
    EXPECT_EQ(texto.find(t), std::string::npos) << t << "\n" << texto;
}

}  // namespace vorn::testing

#endif  // VORN_TESTS_NFSE_SERVICES_VERIFICACAO_H_
