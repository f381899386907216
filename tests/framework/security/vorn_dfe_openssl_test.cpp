/*
 * Tests the OpenSSL certificate library through the TDFeSSL facade: where a certificate is loaded
 * from, which fields are read from it, digests and RSA signatures. The fixture registers the
 * OpenSSL libraries and selects cryOpenSSL in SetUp, so every test starts with a facade ready to
 * use. Tests that need a fresh object per case build their own TDFeSSL and select the library
 * again. Expected values come from the shared certificate kit and, where possible, from running
 * the openssl command on the same files, so the results are checked against a second
 * implementation. Failures surface as EVornDFeException messages that are compared word for word.
 */
#include "framework/security/vorn_dfe_openssl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/files.h"
#include "tests/support/cert_kit.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/pfx_trabalhoso.h"

namespace vorn {
namespace {

using vorn::testing::CertKit;
using vorn::testing::RunCommand;
using vorn::testing::TestCertKit;

class OpenSSLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration comes before the library is selected on ssl. gtest builds a new fixture for
    // each TEST_F, so each test gets a facade with no certificate loaded.
    RegistrarBibliotecasOpenSSL();
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  }
  // Loads one of the kit's PFX files from memory.
  void Carregar(const std::string& pfx) {
    ssl.SetDadosPFX(kit.Read(pfx));
    ssl.SetSenha(CertKit::kPassword);
    // The PFX is loaded from memory only. No file path is set, so file precedence plays no part
    // here.
    ssl.CarregarCertificado();
  }
  // Returns the text of any EVornDFeException that f throws, or "<nenhuma>" when f throws nothing.
  // A failure that never happens therefore shows up as a mismatch in EXPECT_EQ. Other exception
  // types are not caught and fail the test.
  std::string MensagemDe(const std::function<void()>& f) {
    try {
      f();
    } catch (const EVornDFeException& e) {
      return e.what();
    }
    return "<nenhuma>";
  }

  const CertKit& kit = TestCertKit();
  TDFeSSL ssl;
};

TEST_F(OpenSSLTest, CertificateSources) {
  // Nothing is created at this path, so it stands for a file that does not exist.
  const std::string missing = std::string(VORN_TEST_TMP) + "/nao-existe.pfx";
  // Another user's link to the kit's file: never followed, the data given
  // not taken in its place.
  const std::string alheio = std::string(VORN_TEST_TMP) + "/alheio-openssl.pfx";
  ::unlink(alheio.c_str());
  // The path was unlinked just above, so the link is created fresh on every run and is owned by
  // kOutroUsuario.
  test::TrocarPorLigacao(alheio, kit.Path("cnpj.pfx"), test::kOutroUsuario);
  // A FIFO at the file's path is no file that is missing: the data given
  // is not taken in its place.
  const std::string fifo = std::string(VORN_TEST_TMP) + "/fila-openssl.pfx";
  ::unlink(fifo.c_str());
  // mkfifo fails if the path already exists, hence the unlink before it. ASSERT stops the test,
  // because the FIFO case means nothing without the FIFO.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A file, or data, asking 2^31 - 1 rounds of key derivation for its MAC:
  // refused before any of them runs, never as a wrong password.
  const std::string trabalhoso = std::string(VORN_TEST_TMP) + "/trabalhoso-openssl.pfx";
  // cnpj.pfx is rebuilt under the same password, with only its MAC iteration count raised to
  // 2147483647. The expected text shows that the certificate and key parts keep 2048 rounds each.
  const std::string bytes_trabalhosos = test::PfxPedindo(
      kit.Read("cnpj.pfx"), {{test::ParteDoPfx::kMac, 2147483647}}, CertKit::kPassword);
  // The same bytes go into a file, so the file case and the data case differ only in where the
  // bytes come from, and their messages differ only in their prefix.
  WriteFileBytes(trabalhoso, bytes_trabalhosos);
  // This is the shared tail of both refusals. The file case prefixes it with the quoted path, and
  // the data case with "O certificado".
  const std::string pede =
      " pede trabalho demais para ser aberto (2147483647 rodadas de derivação da chave para a "
      "verificação de integridade (MAC), 2048 para os certificados e 2048 para a chave "
      "privada), mais do que o programa gasta para abrir um certificado";
  // expected holds the CNPJ when loading succeeds, or the exception text when it fails.
  struct Case {
    const char* name;
    std::string arquivo;
    std::string dados;  // bytes for DadosPFX, none when empty
    const char* numero_serie;
    const char* senha;
    std::string expected;  // CNPJ loaded, or the message raised
  };
  // An existing file wins over data, and a missing file falls back to data. A foreign link or a
  // FIFO does not fall back. A wrong password and a non-PFX give the same message. A serial number
  // alone is refused. 300,000 rounds still load, so the work limit lies somewhere between 300,000
  // and 2^31 - 1.
  const Case cases[] = {
      {"file wins over data", kit.Path("cnpj.pfx"), kit.Read("san_cpf.pfx"), "", "1234",
       "11222333000181"},
      {"missing file, data given", missing, kit.Read("san_cpf.pfx"), "", "1234", "52998224725"},
      {"legacy RC2-40 PFX", "", kit.Read("cnpj_legacy.pfx"), "", "1234", "11222333000181"},
      {"wrong password", "", kit.Read("cnpj.pfx"), "", "errada",
       "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"},
      {"not a PFX", "", kit.Read("ca.crt"), "", "1234",
       "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"},
      {"serial number only", "", "", "1002", "1234",
       "TDFeOpenSSL não suporta carga de Certificado pelo número de série.\r\n"
       "Utilize \"ArquivoPFX\" ou \"DadosPFX\""},
      {"nothing", "", "", "", "1234",
       "Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\""},
      {"missing file, no data", missing, "", "", "1234",
       "Arquivo: " + missing + " não encontrado, e DadosPFX não informado"},
      {"another user's link, data given", alheio, kit.Read("san_cpf.pfx"), "", "1234",
       "Não foi possível abrir o arquivo \"" + alheio + "\": a ligação simbólica " + alheio +
           " é de outro usuário (" + std::to_string(test::kOutroUsuario) + ") e não é seguida"},
      {"a FIFO at the file's path, data given", fifo, kit.Read("san_cpf.pfx"), "", "1234",
       "Não foi possível abrir o arquivo: " + fifo},
      {"300,000 rounds on every part", kit.Path("cnpj_300k.pfx"), "", "", "1234", "11222333000181"},
      {"300,000 rounds on every part, legacy", kit.Path("cnpj_300k_legacy.pfx"), "", "", "1234",
       "11222333000181"},
      {"a file asking 2^31 - 1 rounds", trabalhoso, "", "", "1234",
       "O arquivo de certificado \"" + trabalhoso + "\"" + pede},
      {"data asking 2^31 - 1 rounds", "", bytes_trabalhosos, "", "1234", "O certificado" + pede},
  };
  for (const Case& c : cases) {
    // Each case gets its own object, so a certificate or data loaded in one case cannot carry into
    // the next.
    TDFeSSL s;
    s.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    s.SetNumeroSerie(c.numero_serie);
    s.SetArquivoPFX(c.arquivo);
    // An empty dados leaves DadosPFX untouched rather than setting it to an empty value.
    if (!c.dados.empty()) s.SetDadosPFX(c.dados);
    s.SetSenha(c.senha);
    std::string got;
    try {
      s.CarregarCertificado();
      got = s.DadosCertificado().CNPJ();
      // CertificadoLido must match the outcome: true after a load, false after any exception.
      EXPECT_TRUE(s.CertificadoLido()) << c.name;
    } catch (const EVornDFeException& e) {
      got = e.what();
      EXPECT_FALSE(s.CertificadoLido()) << c.name;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// After a load from a file, both the facade and the crypto class hold the file's bytes. The
// san_cpf data set beforehand is replaced.
TEST_F(OpenSSLTest, FileBytesReplaceData) {
  ssl.SetArquivoPFX(kit.Path("cnpj.pfx"));
  ssl.SetDadosPFX(kit.Read("san_cpf.pfx"));
  ssl.SetSenha(CertKit::kPassword);
  ssl.CarregarCertificado();
  EXPECT_EQ(ssl.DadosPFX(), kit.Read("cnpj.pfx"));
  EXPECT_EQ(ssl.SSLCryptClass()->CertPFXData(), kit.Read("cnpj.pfx"));
}

// cnpj.crt is the certificate inside cnpj.pfx. Every field is compared with openssl x509's view of
// it.
TEST_F(OpenSSLTest, CertificateDataMatchesOpenSSLCommand) {
  Carregar("cnpj.pfx");
  const TDadosCertificado& d = ssl.DadosCertificado();
  auto x509 = [&](const std::string& args) {
    return Trim(RunCommand("openssl x509 -in '" + kit.Path("cnpj.crt") + "' -noout " + args));
  };
  std::string fingerprint = x509("-fingerprint -sha1");
  // openssl prints "SHA1 Fingerprint=AA:BB:...". The text after '=' is kept and the colons are
  // dropped, then it is uppercased to match ThumbPrint.
  fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
  std::erase(fingerprint, ':');
  // The raw DER bytes from stdout are Base64-encoded below for comparison with DERBase64.
  const std::string der =
      RunCommand("openssl x509 -in '" + kit.Path("cnpj.crt") + "' -outform DER");

  EXPECT_EQ("serial=" + d.NumeroSerie(), x509("-serial"));
  EXPECT_EQ(d.ThumbPrint(), UpperCase(fingerprint));
  // sep_comma_plus_space makes openssl print "C=BR, O=..." in the same form SubjectName uses.
  EXPECT_EQ("subject=" + d.SubjectName(), x509("-subject -nameopt sep_comma_plus_space"));
  EXPECT_EQ("issuer=" + d.IssuerName(), x509("-issuer -nameopt sep_comma_plus_space"));
  EXPECT_EQ(d.DERBase64(), EncodeBase64(der));
  EXPECT_EQ(d.SubjectName(),
            "C=BR, O=ICP-Brasil, OU=Certificado PJ A1, CN=EMPRESA TESTE LTDA:11222333000181");
  EXPECT_EQ(d.RazaoSocial(), "EMPRESA TESTE LTDA");
  EXPECT_EQ(d.Certificadora(), "AC Vorn Teste");
  // The OpenSSL library reports the type as unknown even for a certificate loaded from a PFX.
  EXPECT_EQ(d.Tipo(), TSSLTipoCertificado::tpcDesconhecido);
}

// There is no CarregarCertificado call. CertCNPJ and CertDataVenc load the PFX data on demand.
TEST_F(OpenSSLTest, HolderAndExpiry) {
  struct Case {
    const char* pfx;
    const char* cnpj;
    TDateTime vencimento;  // UTC as written in the certificate
  };
  auto fim = [&](const char* nome) {
    // The kit's NotAfter fields are encoded as they are, with no time zone shift.
    const CertKit::Instant t = kit.NotAfter(nome);
    return TDateTime::EncodeDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
  };
  // san_cnpj and san_cpf share cnpj's end date. expired has a fixed past date. long exercises a
  // four-digit-year time.
  const Case cases[] = {
      {"cnpj.pfx", "11222333000181", fim("cnpj")},
      {"san_cnpj.pfx", "11222333000181", fim("cnpj")},
      {"san_cpf.pfx", "52998224725", fim("cnpj")},
      {"expired.pfx", "11222333000181", TDateTime::EncodeDateTime(2021, 6, 30, 12, 0, 0)},
      // Ends after 2049: a GeneralizedTime with its own century.
      {"long.pfx", "11222333000181", fim("long")},
  };
  for (const Case& c : cases) {
    TDFeSSL s;
    s.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    s.SetDadosPFX(kit.Read(c.pfx));
    s.SetSenha(CertKit::kPassword);
    EXPECT_EQ(s.CertCNPJ(), c.cnpj) << c.pfx;
    EXPECT_EQ(s.CertDataVenc(), c.vencimento) << c.pfx;
  }
}

TEST_F(OpenSSLTest, StoreOperationsNameTheClass) {
  // Operations on a certificate store are refused, and the message names the library class.
  EXPECT_EQ(MensagemDe([&] { ssl.SelecionarCertificado(); }),
            "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");
  EXPECT_EQ(MensagemDe([&] { ssl.LerCertificadosStore(); }),
            "\"LerCertificadosStore\" não suportado em: TDFeOpenSSL");
}

TEST_F(OpenSSLTest, Digests) {
  struct Case {
    TSSLDgst dgst;
    const char* hex_of_abc;
  };
  // The expected digests of "abc" are uppercase hex. The binary and Base64 forms below are derived
  // from the same bytes.
  const Case cases[] = {
      {TSSLDgst::dgstMD4, "A448017AAF21D8525FC10AE87AA6729D"},
      {TSSLDgst::dgstMD5, "900150983CD24FB0D6963F7D28E17F72"},
      {TSSLDgst::dgstRMD160, "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
      {TSSLDgst::dgstSHA1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {TSSLDgst::dgstSHA256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {TSSLDgst::dgstSHA512,
       "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
       "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ssl.CalcHash(Bytes("abc"), c.dgst, TSSLHashOutput::outHexa), c.hex_of_abc);
    const Bytes raw = HexToBytes(c.hex_of_abc);
    EXPECT_EQ(ssl.CalcHash(Bytes("abc"), c.dgst, TSSLHashOutput::outBinary), raw);
    EXPECT_EQ(ssl.CalcHash(Bytes("abc"), c.dgst, TSSLHashOutput::outBase64), EncodeBase64(raw));
    // The digest found anywhere inside the given bytes counts.
    EXPECT_TRUE(ssl.ValidarHash(Bytes("abc"), c.dgst, "xx" + raw + "yy"));
    // "abd" differs from "abc" by one byte, so its digest cannot match.
    EXPECT_FALSE(ssl.ValidarHash(Bytes("abd"), c.dgst, raw));
  }
}

TEST_F(OpenSSLTest, DigestsThisLibraryLacks) {
  struct Case {
    TSSLDgst dgst;
    const char* message;
  };
  // md2, sha and the out-of-range value 200 all fail while the digest is being loaded. The unknown
  // value yields an empty name after the colon.
  const Case cases[] = {
      {TSSLDgst::dgstMD2, "Erro ao carregar Digest: md2"},
      {TSSLDgst::dgstSHA, "Erro ao carregar Digest: sha"},
      {static_cast<TSSLDgst>(200), "Erro ao carregar Digest: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash(Bytes("abc"), c.dgst, TSSLHashOutput::outHexa); }),
              c.message);
    // ValidarHash fails with the same message as CalcHash.
    EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash(Bytes("abc"), c.dgst, "x"); }), c.message);
  }
}

TEST_F(OpenSSLTest, LongStreamsAreDigestedWhole) {
  std::string dados;
  // The cast keeps the low 8 bits of i * 7. Since 7 and 256 share no factor, every byte value
  // appears.
  for (int i = 0; i < 100000; ++i) dados += static_cast<char>(i * 7);
  const std::string arquivo = std::string(VORN_TEST_TMP) + "/longo.bin";
  { std::ofstream(arquivo, std::ios::binary) << dados; }
  std::string esperado = RunCommand("openssl dgst -sha256 -r '" + arquivo + "'");
  // With -r, openssl prints the hex digest, then a space and the file name. The first 64
  // characters are the SHA-256 hex, uppercased to match outHexa.
  esperado = UpperCase(esperado.substr(0, 64));
  EXPECT_EQ(ssl.CalcHashArquivo(arquivo, TSSLDgst::dgstSHA256, TSSLHashOutput::outHexa), esperado);
  // The stream is read from its start whatever its position.
  std::istringstream stream(dados);
  // The position is moved to 500, yet the expected value is the digest of all 100,000 bytes.
  stream.seekg(500);
  EXPECT_EQ(ssl.CalcHash(&stream, TSSLDgst::dgstSHA256, TSSLHashOutput::outHexa), esperado);
}

TEST_F(OpenSSLTest, SignaturesMatchOpenSSLCommand) {
  const std::string arquivo = std::string(VORN_TEST_TMP) + "/assinar.xml";
  const Bytes dados = "<SignedInfo>conteúdo</SignedInfo>";
  { std::ofstream(arquivo, std::ios::binary) << dados; }
  struct Case {
    TSSLDgst dgst;
    const char* opcao;
  };
  const Case cases[] = {
      {TSSLDgst::dgstSHA1, "-sha1"},
      {TSSLDgst::dgstSHA256, "-sha256"},
      {TSSLDgst::dgstSHA512, "-sha512"},
  };
  // The PFX loads on demand, at the first signature.
  ssl.SetDadosPFX(kit.Read("cnpj.pfx"));
  ssl.SetSenha(CertKit::kPassword);
  for (const Case& c : cases) {
    // openssl signs the same bytes written to arquivo, using client.key, the key inside cnpj.pfx.
    // A byte-for-byte match needs the same deterministic signature.
    const Bytes esperada = RunCommand("openssl dgst " + std::string(c.opcao) + " -sign '" +
                                      kit.Path("client.key") + "' '" + arquivo + "'");
    // The trailing true turns the digest into a signature made with the loaded key.
    EXPECT_EQ(ssl.CalcHash(dados, c.dgst, TSSLHashOutput::outBinary, true), esperada) << c.opcao;
    EXPECT_EQ(ssl.CalcHash(dados, c.dgst, TSSLHashOutput::outBase64, true), EncodeBase64(esperada));
    EXPECT_TRUE(ssl.ValidarHash(dados, c.dgst, esperada, true));
    Bytes alterada = esperada;
    // Flipping the low bit of one byte must make the signature fail.
    alterada[10] ^= 1;
    EXPECT_FALSE(ssl.ValidarHash(dados, c.dgst, alterada, true));
    // One appended space changes the signed data, so the same signature fails.
    EXPECT_FALSE(ssl.ValidarHash(dados + " ", c.dgst, esperada, true));
  }
}

TEST_F(OpenSSLTest, PublicCertificate) {
  const std::string der =
      RunCommand("openssl x509 -in '" + kit.Path("cnpj.crt") + "' -outform DER");
  const std::string arquivo = std::string(VORN_TEST_TMP) + "/publico.txt";
  { std::ofstream(arquivo, std::ios::binary) << "abc"; }
  // The signature over "abc" is made with client.key, the private key matching cnpj.crt.
  const Bytes assinatura =
      RunCommand("openssl dgst -sha256 -sign '" + kit.Path("client.key") + "' '" + arquivo + "'");

  // No PFX configured: verifying must not try to load one.
  ASSERT_TRUE(ssl.CarregarCertificadoPublico(EncodeBase64(der)));
  // Loading a public certificate fills DadosCertificado but does not count as a loaded
  // certificate.
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.DadosCertificado().CNPJ(), "11222333000181");
  EXPECT_TRUE(ssl.ValidarHash(Bytes("abc"), TSSLDgst::dgstSHA256, assinatura, true));
  EXPECT_FALSE(ssl.ValidarHash(Bytes("abd"), TSSLDgst::dgstSHA256, assinatura, true));

  struct Case {
    const char* name;
    Bytes text;
  };
  const Case bad[] = {
      {"not base64", "não é base64!"},
      {"base64 of something else", EncodeBase64("isto não é um certificado")},
  };
  // These follow a good load, so the cleared fields show that a failed load also drops the earlier
  // certificate's data.
  for (const Case& c : bad) {
    EXPECT_FALSE(ssl.CarregarCertificadoPublico(c.text)) << c.name;
    EXPECT_EQ(ssl.DadosCertificado().NumeroSerie(), "") << c.name;
    EXPECT_EQ(ssl.DadosCertificado().SubjectName(), "") << c.name;
  }
}

}  // namespace
}  // namespace vorn
