// Opening a PFX: the work it asks counted before each derivation, a key
// inside an encrypted part or a nested bag of bags included; a stop ends the
// opening at once; what `openssl pkcs12 -export` writes opens as before.
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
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

// A file without a MAC proves nothing of the password: anyone who may write
// the certificate's folder makes one of their own key without knowing it.
// Whenever a password is given it is refused for that, whatever its parts
// (nothing encrypted, or encrypted with the very password), and never
// opened; with no password it opens, as PKCS12_parse opens it.
TEST(AberturaPfx, AFileWithoutAMacIsRefusedWhenAPasswordIsGiven) {
  const std::string pasta = test::Scratch("abertura_pfx_sem_mac");
  const auto exportar = [&](const std::string& nome, const std::string& opcoes) {
    const std::string saida = pasta + "/" + nome;
    testing::RunCommand("openssl pkcs12 -export -inkey '" + TestCertKit().Path("server.key") +
                        "' -in '" + TestCertKit().Path("server.crt") + "' " + opcoes + " -out '" +
                        saida + "'");
    return ReadFileBytes(saida);
  };
  const std::string nada_cifrado =
      exportar("nada_cifrado.pfx", "-nomac -keypbe NONE -certpbe NONE -passout pass:");
  const std::string cifrado_com_a_senha =
      exportar("cifrado.pfx", std::string("-nomac -passout pass:") + CertKit::kPassword);
  struct Case {
    const char* nome;
    std::string bytes;
    std::string senha;
    AberturaPkcs12::Estado estado;
  };
  const Case cases[] = {
      {"another key, nothing encrypted, the office's password", nada_cifrado, CertKit::kPassword,
       AberturaPkcs12::Estado::kSemMac},
      {"another key, nothing encrypted, any password", nada_cifrado, "qualquer",
       AberturaPkcs12::Estado::kSemMac},
      {"another key, encrypted with the office's password", cifrado_com_a_senha, CertKit::kPassword,
       AberturaPkcs12::Estado::kSemMac},
      {"another key, nothing encrypted, no password", nada_cifrado, "",
       AberturaPkcs12::Estado::kAberta},
      {"the kit's, with its MAC", TestCertKit().Read("cnpj.pfx"), CertKit::kPassword,
       AberturaPkcs12::Estado::kAberta},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const auto aberta = AbrirPkcs12(k.bytes, k.senha);
    EXPECT_EQ(aberta->estado, k.estado);
    std::string pedido;
    if (k.estado == AberturaPkcs12::Estado::kAberta) {
      EXPECT_NE(aberta->chave, nullptr);
      EXPECT_EQ(PfxOpen(k.bytes, k.senha, &pedido), PfxAbertura::kAberta);
      continue;
    }
    EXPECT_EQ(aberta->chave, nullptr);
    EXPECT_EQ(aberta->certificado, nullptr);
    EXPECT_EQ(PfxOpen(k.bytes, k.senha, &pedido), PfxAbertura::kSemMac);
    EXPECT_FALSE(PfxVerifyPassword(k.bytes, k.senha));
    EXPECT_EQ(PfxImportCertStore(k.bytes, k.senha, false), nullptr);
  }
}

// scrypt's N * r * p weighs what a unit of it costs here beside a hash of
// SHA-256 (four), as the other derivations weigh theirs: a key at the bound
// opens in about the time the bound allows, the next p past it is refused.
// At N 2^14 and r 8 (131,072 a p), p 190 is within, 191 is not.
TEST(AberturaPfx, ScryptWeighsWhatItCosts) {
  const std::string mac = " rodadas de derivação da chave para a verificação de integridade (MAC)";
  struct Case {
    const char* nome;
    uint64_t p;
    std::string pedido;
  };
  const Case cases[] = {
      {"as OpenSSL makes it", 1, ""},
      {"at the bound", 190, ""},
      {"past the bound", 191,
       "2048" + mac + ", 2048 para os certificados e 25034752 para a chave privada"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string pfx = test::PfxPedindo(
        TestCertKit().Read("cnpj.pfx"),
        {{test::ParteDoPfx::kChave, k.p, test::CifraDoPfx::kScrypt}}, CertKit::kPassword);
    EXPECT_EQ(PfxTrabalhoPedido(pfx), k.pedido);
  }
}

// Handshakes between two TLS ends in memory, over and over, until `parar`:
// the work of a send, which takes OpenSSL's locks all the time.
void FazerTls(const std::atomic<bool>& parar, std::atomic<int>& feitos) {
  SSL_CTX* servidor = SSL_CTX_new(TLS_server_method());
  SSL_CTX* cliente = SSL_CTX_new(TLS_client_method());
  ASSERT_NE(servidor, nullptr);
  ASSERT_NE(cliente, nullptr);
  ASSERT_EQ(SSL_CTX_use_certificate_file(servidor, TestCertKit().Path("server.crt").c_str(),
                                         SSL_FILETYPE_PEM),
            1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey_file(servidor, TestCertKit().Path("server.key").c_str(),
                                        SSL_FILETYPE_PEM),
            1);
  while (!parar) {
    SSL* s = SSL_new(servidor);
    SSL* c = SSL_new(cliente);
    BIO* bs = nullptr;
    BIO* bc = nullptr;
    BIO_new_bio_pair(&bs, 0, &bc, 0);
    SSL_set_bio(s, bs, bs);
    SSL_set_bio(c, bc, bc);
    SSL_set_accept_state(s);
    SSL_set_connect_state(c);
    for (int i = 0; i < 20 && !(SSL_is_init_finished(s) && SSL_is_init_finished(c)); ++i) {
      SSL_do_handshake(c);
      SSL_do_handshake(s);
    }
    if (SSL_is_init_finished(s) && SSL_is_init_finished(c)) ++feitos;
    SSL_free(s);
    SSL_free(c);
  }
  SSL_CTX_free(servidor);
  SSL_CTX_free(cliente);
}

// Costly openings (each runs apart, where a stop ends it) while two other
// threads do TLS work: every one ends with what the file and password make
// of it, never waiting on a lock another thread held. Each round opens
// data and passwords the kept outcomes no longer hold.
TEST(AberturaPfx, CostlyOpeningsEndWhileOtherThreadsDoTls) {
  struct Case {
    const char* nome;
    std::string bytes;
    bool senha_certa;
    AberturaPkcs12::Estado estado;
  };
  const Case cases[] = {
      {"300,000 rounds on every part", TestCertKit().Read("cnpj_300k.pfx"), true,
       AberturaPkcs12::Estado::kAberta},
      {"300,000 rounds on every part, legacy", TestCertKit().Read("cnpj_300k_legacy.pfx"), true,
       AberturaPkcs12::Estado::kAberta},
      {"1,000,000 rounds on the MAC and the key", TestCertKit().Read("cnpj_1m_chave.pfx"), true,
       AberturaPkcs12::Estado::kAberta},
      {"300,000 rounds on every part, a wrong password", TestCertKit().Read("cnpj_300k.pfx"), false,
       AberturaPkcs12::Estado::kSenha},
      {"2,000,000 rounds on the MAC, which no longer checks",
       test::PfxPedindo(TestCertKit().Read("cnpj.pfx"), {{test::ParteDoPfx::kMac, 2000000}},
                        CertKit::kPassword),
       true, AberturaPkcs12::Estado::kSenha},
  };
  std::atomic<bool> parar{false};
  std::atomic<int> handshakes{0};
  std::vector<std::thread> tls;
  for (int i = 0; i < 2; ++i) tls.emplace_back(FazerTls, std::cref(parar), std::ref(handshakes));
  constexpr int kRodadas = 4;
  auto aberturas = std::async(std::launch::async, [&] {
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
      for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.nome) + ", " + std::to_string(rodada));
        const std::string senha =
            k.senha_certa ? CertKit::kPassword : "errada" + std::to_string(rodada);
        const int antes = AberturasFeitas();
        const auto aberta = AbrirPkcs12(k.bytes, senha);
        EXPECT_EQ(aberta->estado, k.estado);
        EXPECT_EQ(aberta->chave != nullptr, k.estado == AberturaPkcs12::Estado::kAberta);
        // Opened again, not kept from the round before.
        EXPECT_EQ(AberturasFeitas() - antes, 1);
      }
    }
  });
  // Only a hang outlasts this.
  const bool terminou = aberturas.wait_for(std::chrono::minutes(8)) == std::future_status::ready;
  if (!terminou) {
    ADD_FAILURE() << "an opening hung";
    std::_Exit(1);
  }
  parar = true;
  for (std::thread& t : tls) t.join();
  aberturas.get();
  EXPECT_GT(handshakes.load(), 0);
}

}  // namespace
}  // namespace vorn::platform
