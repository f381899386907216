// Opening a PFX: the work it asks counted before each derivation, a key
// inside an encrypted part or a nested bag of bags included; a stop ends the
// opening at once; what `openssl pkcs12 -export` writes opens as before.
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/last_error.h"
#include "platform/openssl/pkcs12_abertura.h"
#include "platform/openssl/pkcs12_trabalho.h"
#include "tests/support/cert_kit.h"
#include "tests/support/pasta_rascunho.h"
#include "tests/support/pfx_trabalhoso.h"

namespace vorn::platform {
namespace {

using testing::CertKit;
using testing::TestCertKit;

// A key in a bag of bags counts toward the work, whether the structure
// shows it (a part in clear) or only its decryption does: such a file that
// asks 2^31 - 1 rounds for its key is refused, naming them, and its
// password is never blamed; at 2,048 it opens with its key and certificate.
TEST(AberturaPfx, AKeyInANestedBagCountsTowardTheWork) {
  const std::string mac =
      "2048 rodadas de derivação da chave para a verificação de integridade "
      "(MAC), 2048 para os certificados e ";
  struct Case {
    const char* nome;
    bool cifrada;
    uint64_t rodadas;
    std::string visto;   // what the structure shows it asks, "" when within
    std::string pedido;  // what the opening says it asks, "" when it opens
  };
  const Case cases[] = {
      {"in clear, 2^31 - 1", false, 2147483647, mac + "2147483647 para a chave privada",
       mac + "2147483647 para a chave privada"},
      {"inside the encrypted part, 2^31 - 1", true, 2147483647, "",
       mac + "2147483647 para a chave privada"},
      {"in clear, 2,048", false, 2048, "", ""},
      {"inside the encrypted part, 2,048", true, 2048, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string pfx = test::PfxComChaveAninhada(TestCertKit().Read("cnpj.pfx"),
                                                      CertKit::kPassword, k.rodadas, k.cifrada);
    EXPECT_EQ(PfxTrabalhoPedido(pfx), k.visto);
    const auto aberta = AbrirPkcs12(pfx, CertKit::kPassword);
    if (k.pedido.empty()) {
      ASSERT_EQ(aberta->estado, AberturaPkcs12::Estado::kAberta);
      EXPECT_NE(aberta->chave, nullptr);
      EXPECT_NE(aberta->certificado, nullptr);
      continue;
    }
    EXPECT_EQ(aberta->estado, AberturaPkcs12::Estado::kTrabalho);
    EXPECT_EQ(aberta->pedido, k.pedido);
    std::string pedido;
    EXPECT_EQ(PfxOpen(pfx, CertKit::kPassword, &pedido), PfxAbertura::kTrabalho);
    EXPECT_EQ(pedido, k.pedido);
  }
}

// `der` with its MAC's count set to `contagem` (its MAC no longer checks).
std::string ComContagemDoMac(const std::string& der, uint64_t contagem) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
  const ASN1_INTEGER* iter = nullptr;
  if (p12 != nullptr) PKCS12_get0_mac(nullptr, nullptr, nullptr, &iter, p12);
  unsigned char* saida = nullptr;
  const int n =
      iter != nullptr && ASN1_INTEGER_set_uint64(const_cast<ASN1_INTEGER*>(iter), contagem) == 1
          ? i2d_PKCS12(p12, &saida)
          : -1;
  PKCS12_free(p12);
  std::string bytes =
      n > 0 ? std::string(reinterpret_cast<char*>(saida), static_cast<size_t>(n)) : std::string();
  OPENSSL_free(saida);
  return bytes;
}

// A MAC's rounds weigh what its hash costs: Whirlpool's ten times SHA-256's.
// What `openssl pkcs12 -export -macalg whirlpool` writes with 5,000,000
// rounds is within the bound; twice as many on the MAC alone are not.
TEST(AberturaPfx, AMacsRoundsWeighWhatItsHashCosts) {
  const std::string pasta = test::Scratch("abertura_pfx_whirlpool");
  const std::string saida = pasta + "/whirlpool.pfx";
  testing::RunCommand("openssl pkcs12 -export -legacy -macalg whirlpool -inkey '" +
                      TestCertKit().Path("client.key") + "' -in '" +
                      TestCertKit().Path("cnpj.crt") + "' -passout pass:" + CertKit::kPassword +
                      " -out '" + saida + "'");
  const std::string pfx = ReadFileBytes(saida);
  struct Case {
    const char* nome;
    uint64_t contagem;
    std::string pedido;
  };
  const Case cases[] = {
      {"5,000,000", 5000000, ""},
      {"10,000,000", 10000000,
       "10000000 rodadas de derivação da chave para a verificação de integridade (MAC), 2048 "
       "para os certificados e 2048 para a chave privada"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string bytes = ComContagemDoMac(pfx, k.contagem);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(PfxTrabalhoPedido(bytes), k.pedido);
  }
}

// A stop ends an opening at once, whatever derivation it is in, and the
// stopped opening is not kept: the next one runs again. 90,000,000 rounds on
// the MAC are within the bound, and take a core many seconds.
TEST(AberturaPfx, AStopEndsTheOpeningAtOnce) {
  const std::string pfx = test::PfxPedindo(
      TestCertKit().Read("cnpj.pfx"), {{test::ParteDoPfx::kMac, 90000000}}, CertKit::kPassword);
  ASSERT_EQ(PfxTrabalhoPedido(pfx), "");
  for (int vez = 0; vez < 5; ++vez) {
    SCOPED_TRACE(vez);
    std::atomic<int> olhadas{0};
    // A stop at the first look, or a little later.
    DefinirParadaDasAberturas([&olhadas, vez] { return ++olhadas > vez * 3; });
    const int antes = AberturasFeitas();
    EXPECT_THROW(AbrirPkcs12(pfx, CertKit::kPassword), EAberturaInterrompida);
    EXPECT_LE(AberturasFeitas() - antes, 1);
    DefinirParadaDasAberturas({});
  }
}

// What `openssl pkcs12 -export` writes opens as before, with its defaults
// or older ciphers (5,000,000 rounds on every part are within the bound, as
// ArquivoPfx.TheWorkAPfxAsksIsBoundedBeforeAnyDerivation counts); each
// opening runs once, the second one of the same data and password kept
// from the first.
TEST(AberturaPfx, WhatOpensslExportsOpensAsBefore) {
  const std::string pasta = test::Scratch("abertura_pfx_openssl");
  struct Case {
    const char* nome;
    const char* opcoes;
  };
  const Case cases[] = {
      {"PBE-SHA1-3DES, 300,000 rounds",
       "-keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -iter 300000"},
      {"defaults, 600,000 rounds", "-iter 600000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string saida = pasta + "/exportado.pfx";
    testing::RunCommand("openssl pkcs12 -export -inkey '" + TestCertKit().Path("client.key") +
                        "' -in '" + TestCertKit().Path("cnpj.crt") + "' -passout pass:" +
                        CertKit::kPassword + " " + k.opcoes + " -out '" + saida + "'");
    const std::string pfx = ReadPfxFile(saida);
    const int antes = AberturasFeitas();
    EXPECT_TRUE(PfxVerifyPassword(pfx, CertKit::kPassword));
    const CertStorePtr loja = PfxImportCertStore(pfx, CertKit::kPassword, false);
    ASSERT_NE(loja, nullptr);
    ASSERT_EQ(loja->Certificates().size(), 1u);
    EXPECT_NE(loja->Certificates()[0]->key(), nullptr);
    EXPECT_EQ(AberturasFeitas() - antes, 1);
    EXPECT_FALSE(PfxVerifyPassword(pfx, "errada"));
    EXPECT_EQ(LastError(), err::kInvalidPassword);
  }
}

}  // namespace
}  // namespace vorn::platform
