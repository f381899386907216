// A PFX file is taken only whole: what is not one PFX and nothing more is
// refused, naming the file and what is wrong with it, and never read past
// the size a certificate may have.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/base/files.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/last_error.h"
#include "tests/support/bytes_lidos.h"
#include "tests/support/cert_kit.h"
#include "tests/support/pasta_rascunho.h"
#include "tests/support/pfx_trabalhoso.h"

namespace vorn::platform {
namespace {

using testing::TestCertKit;

// Bytes that start no DER value a parser takes.
std::string Ruido(size_t n) {
  std::string r(n, '\0');
  for (size_t i = 0; i < n; ++i) r[i] = static_cast<char>((i * 7919 + 13) % 251 + 1);
  return r;
}

TEST(ArquivoPfx, OnlyOneWholePfxIsTaken) {
  const std::string pfx = TestCertKit().Read("cnpj.pfx");
  ASSERT_GT(pfx.size(), 1000u);
  ASSERT_EQ(pfx[0], 0x30);
  struct Case {
    const char* nome;
    std::string bytes;
    long long zeros_depois;  // made sparse: a file of any size costs nothing
    std::string motivo;      // "" when taken
  };
  const Case cases[] = {
      {"whole", pfx, 0, ""},
      {"whole, legacy ciphers", TestCertKit().Read("cnpj_legacy.pfx"), 0, ""},
      {"empty", "", 0, " está vazio"},
      {"truncated", pfx.substr(0, pfx.size() / 2), 0,
       " não é um certificado PFX inteiro: o certificado PFX que ele começa tem " +
           std::to_string(pfx.size()) + " bytes, e o arquivo só tem " +
           std::to_string(pfx.size() / 2)},
      {"one byte after it", pfx + "\n", 0,
       " não é só um certificado PFX: o certificado PFX que ele começa tem " +
           std::to_string(pfx.size()) + " bytes, e o arquivo tem " +
           std::to_string(pfx.size() + 1) + ", com outros bytes depois dele"},
      {"100 MB of zeros after it", pfx, 100LL << 20,
       " não é só um certificado PFX: o certificado PFX que ele começa tem " +
           std::to_string(pfx.size()) +
           " bytes, e o arquivo tem mais de 1048576, com outros "
           "bytes depois dele"},
      {"noise", Ruido(3000), 0, " não é um certificado PFX"},
      {"a sequence of noise as long as the file", "\x30\x82\x0b\xb8" + Ruido(3000), 0,
       " não é um certificado PFX"},
      {"a header saying 64 MB", std::string("\x30\x84\x04\x00\x00\x00", 6) + Ruido(3000), 0,
       " não é um certificado PFX: o certificado PFX que ele começa tem 67108870 bytes, mais do "
       "que os 1048576 que o programa lê"},
      {"an indefinite length over noise", std::string("\x30\x80", 2) + Ruido(3000), 0,
       " não é um certificado PFX"},
  };
  const std::string pasta = test::Scratch("arquivo_pfx");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string arquivo = pasta + "/certificado.pfx";
    WriteFileBytes(arquivo, k.bytes);
    if (k.zeros_depois > 0) {
      ASSERT_EQ(truncate(arquivo.c_str(), static_cast<off_t>(k.bytes.size()) + k.zeros_depois), 0);
    }
    if (k.motivo.empty()) {
      EXPECT_EQ(ReadPfxFile(arquivo), k.bytes);
      continue;
    }
    try {
      ReadPfxFile(arquivo);
      ADD_FAILURE() << "taken";
    } catch (const EArquivoPfx& e) {
      EXPECT_EQ(std::string(e.what()), "O arquivo de certificado \"" + arquivo + "\"" + k.motivo);
    }
  }
}

// A file far past the bound (100 MB, sparse) is judged on its start alone:
// no more than the bound and one byte is read, whatever it starts with.
TEST(ArquivoPfx, NoMoreThanTheBoundIsRead) {
  constexpr long long kTamanho = 100LL << 20;
  const std::string pfx = TestCertKit().Read("cnpj.pfx");
  // The length of a SEQUENCE that spans the whole file.
  std::string inteiro("\x30\x84", 2);
  for (int i = 3; i >= 0; --i) inteiro += static_cast<char>(((kTamanho - 6) >> (8 * i)) & 0xFF);
  struct Case {
    const char* nome;
    std::string inicio;  // then zeros up to 100 MB
  };
  const Case cases[] = {
      {"a PFX, then zeros", pfx},
      {"zeros alone", ""},
      {"a header saying 64 MB", std::string("\x30\x84\x04\x00\x00\x00", 6) + Ruido(3000)},
      {"a header saying the whole file", inteiro + Ruido(3000)},
      {"an indefinite length", std::string("\x30\x80", 2) + Ruido(3000)},
  };
  const std::string pasta = test::Scratch("arquivo_pfx_grande");
  // OpenSSL reads its own settings at its first use: done before the count.
  ASSERT_TRUE(PfxIsPfxBlob(pfx));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string arquivo = pasta + "/certificado.pfx";
    WriteFileBytes(arquivo, k.inicio);
    ASSERT_EQ(truncate(arquivo.c_str(), static_cast<off_t>(kTamanho)), 0);
    const long long lidos =
        test::BytesLidos([&] { EXPECT_THROW(ReadPfxFile(arquivo), EArquivoPfx); });
    ASSERT_GE(lidos, 0) << "o sistema não conta os bytes lidos";
    // A few hundred more for the count's own look.
    EXPECT_LE(lidos, static_cast<long long>(kMaximoPfx) + 1 + 4096);
  }
  // The count sees a read of the file.
  const std::string arquivo = pasta + "/certificado.pfx";
  EXPECT_GE(test::BytesLidos([&] { ReadFileStart(arquivo, size_t{2} << 20); }), 2LL << 20);
}

// What is no regular file, or is not there, fails as any read of a file:
// a FIFO never holds the reader.
TEST(ArquivoPfx, WhatIsNoFileIsNoPfxFile) {
  const std::string pasta = test::Scratch("arquivo_pfx_nao_arquivo");
  const std::string fifo = pasta + "/fifo.pfx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(ReadPfxFile(fifo), EFileNotRegular);
  EXPECT_THROW(ReadPfxFile(pasta), EFileError);
  try {
    ReadPfxFile(pasta + "/ausente.pfx");
    ADD_FAILURE() << "read";
  } catch (const EArquivoPfx&) {
    ADD_FAILURE() << "a missing file said as no PFX";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.ErrorNumber(), ENOENT);
  }
}

// The key derivations a PFX asks are read from its structure before any of
// them runs, and one that asks far more than any certificate needs is
// refused at once, saying what it asks, whatever the password: a file that
// asks 2^31 - 1 rounds would take minutes of one core. What common tools
// make, up to 5,000,000 rounds on every part, is taken as before.
TEST(ArquivoPfx, TheWorkAPfxAsksIsBoundedBeforeAnyDerivation) {
  using test::CifraDoPfx;
  using test::ParteDoPfx;
  const std::string pfx = TestCertKit().Read("cnpj.pfx");
  const auto pedindo = [&](std::initializer_list<test::PedidoDoPfx> pedidos) {
    return test::PfxPedindo(pfx, pedidos, testing::CertKit::kPassword);
  };
  constexpr uint64_t kMaximo = 2147483647;
  const std::string mac = " rodadas de derivação da chave para a verificação de integridade (MAC)";
  struct Case {
    const char* nome;
    std::string bytes;
    bool abre;           // the password opens it whole
    std::string pedido;  // what it asks, "" when taken
  };
  const Case cases[] = {
      {"the kit's, 2,048 rounds", pfx, true, ""},
      {"legacy ciphers, 2,048 rounds", TestCertKit().Read("cnpj_legacy.pfx"), true, ""},
      {"300,000 rounds on every part, AES-256", TestCertKit().Read("cnpj_300k.pfx"), true, ""},
      {"300,000 rounds on every part, legacy", TestCertKit().Read("cnpj_300k_legacy.pfx"), true,
       ""},
      {"scrypt as OpenSSL makes it", pedindo({{ParteDoPfx::kChave, 1, CifraDoPfx::kScrypt}}), false,
       ""},
      {"1,000,000 rounds on the MAC and the key, made by openssl",
       TestCertKit().Read("cnpj_1m_chave.pfx"), true, ""},
      {"2^31 - 1 on the MAC", pedindo({{ParteDoPfx::kMac, kMaximo}}), false,
       "2147483647" + mac + ", 2048 para os certificados e 2048 para a chave privada"},
      {"2^31 - 1 on the key alone", pedindo({{ParteDoPfx::kChave, kMaximo}}), false,
       "2048" + mac + ", 2048 para os certificados e 2147483647 para a chave privada"},
      {"2^31 - 1 on the key alone, PKCS#12 triple DES",
       pedindo({{ParteDoPfx::kChave, kMaximo, CifraDoPfx::kTripleDesSha1}}), false,
       "2048" + mac + ", 2048 para os certificados e 2147483647 para a chave privada"},
      {"2^31 - 1 on the certificates alone", pedindo({{ParteDoPfx::kCertificados, kMaximo}}), false,
       "2048" + mac + ", 2147483647 para os certificados e 2048 para a chave privada"},
      {"scrypt at 8,192 times OpenSSL's cost",
       pedindo({{ParteDoPfx::kChave, 8192, CifraDoPfx::kScrypt}}), false,
       "2048" + mac + ", 2048 para os certificados e 1073741824 para a chave privada"},
      {"5,000,000 on every part, PKCS#12 triple DES",
       pedindo({{ParteDoPfx::kMac, 5000000},
                {ParteDoPfx::kChave, 5000000, CifraDoPfx::kTripleDesSha1},
                {ParteDoPfx::kCertificados, 5000000, CifraDoPfx::kTripleDesSha1}}),
       false, ""},
      {"40,000,000 on every part: each within, not all together",
       pedindo({{ParteDoPfx::kMac, 40000000},
                {ParteDoPfx::kChave, 40000000},
                {ParteDoPfx::kCertificados, 40000000}}),
       false, "40000000" + mac + ", 40000000 para os certificados e 40000000 para a chave privada"},
  };
  const std::string pasta = test::Scratch("arquivo_pfx_trabalho");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string arquivo = pasta + "/certificado.pfx";
    WriteFileBytes(arquivo, k.bytes);
    EXPECT_EQ(PfxTrabalhoPedido(k.bytes), k.pedido);
    if (k.pedido.empty()) {
      EXPECT_EQ(ReadPfxFile(arquivo), k.bytes);
      if (k.abre) {
        EXPECT_TRUE(PfxVerifyPassword(k.bytes, testing::CertKit::kPassword));
        EXPECT_NE(PfxImportCertStore(k.bytes, testing::CertKit::kPassword, false), nullptr);
      }
      continue;
    }
    try {
      ReadPfxFile(arquivo);
      ADD_FAILURE() << "taken";
    } catch (const EPfxTrabalhoExcessivo& e) {
      EXPECT_EQ(std::string(e.what()),
                "O arquivo de certificado \"" + arquivo +
                    "\" pede trabalho demais para ser aberto (" + k.pedido +
                    "), mais do que o programa gasta para abrir um certificado");
    }
    EXPECT_FALSE(PfxVerifyPassword(k.bytes, testing::CertKit::kPassword));
    EXPECT_EQ(LastError(), err::kBadData);
    EXPECT_EQ(PfxImportCertStore(k.bytes, testing::CertKit::kPassword, false), nullptr);
    EXPECT_EQ(LastError(), err::kBadData);
  }
}

}  // namespace
}  // namespace vorn::platform
