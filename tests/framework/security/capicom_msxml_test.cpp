/*
 * Tests the CAPICOM-style crypt library and the MsXml signers on top of a certificate store
 * fixture. Each test installs kit certificates into the store and configures a TDFeSSL, either
 * directly or through TConfiguracoes and an owner. It then checks certificate loading, the CNPJ
 * read from extensions, selection through a replaceable chooser, and signing. Signed output is
 * written to the temporary folder and checked both by the external xmlsec1 verifier and by
 * VerificarAssinatura. Schema validation is compared with xmllint, and several tests check that no
 * COM initialisation is left open.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <vector>

#include "framework/security/cryptoapi_helpers.h"
#include "framework/security/dfe_ssl_xml_sign_msxml.h"
#include "framework/security/vorn_dfe_capicom.h"
#include "framework/vorn_dfe_configuracoes.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/files.h"
#include "platform/com/com.h"
#include "tests/framework/security/trocas_de_certificado.h"
#include "tests/platform/certstore/store_fixture.h"

namespace vorn {
namespace {

using testing::CertKit;
using testing::TestCertKit;

// An RPS with a default namespace and non-Latin-1 characters, so signed output can be checked for
// intact UTF-8. Its InfRps carries Id rps1, the reference target.
const char* const kRps =
    "<Rps xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns=\"urn:vorn:teste\">"
    "<InfRps Id=\"rps1\"><Numero>15</Numero>"
    "<Discriminacao>Serviço de manutenção Ł Ω</Discriminacao></InfRps></Rps>";

// Runs f and returns the message of the std::exception it throws, or a fixed marker text if it
// returns normally.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Writes in binary mode so the bytes reach the file unchanged. Returns the path for the verifier
// and for later reading.
std::string Gravar(const std::string& nome, const std::string& conteudo) {
  const std::string caminho = std::string(VORN_TEST_TMP) + "/" + nome;
  std::ofstream(caminho, std::ios::binary) << conteudo;
  return caminho;
}

std::string Ler(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Dados(const std::string& nome) { return std::string(VORN_TEST_DATA) + "/" + nome; }

// The standard verifier's answer; its report is kept beside the file.
bool Xmlsec1Verifica(const std::string& xml, const std::string& nome) {
  const std::string arquivo = Gravar(nome, xml);
  // The test CA is trusted and the intermediate is supplied untrusted. --id-attr makes Id on
  // InfRps in urn:vorn:teste an ID, so URI #rps1 resolves. All output goes to a .log beside the
  // file.
  const std::string cmd = "xmlsec1 --verify --trusted-pem '" + TestCertKit().Path("ca.crt") +
                          "' --untrusted-pem '" + TestCertKit().Path("inter.crt") +
                          "' --id-attr:Id urn:vorn:teste:InfRps '" + arquivo + "' >'" + arquivo +
                          ".log' 2>&1";
  // xmlsec1 exits with 0 only when verification succeeds.
  return std::system(cmd.c_str()) == 0;
}

size_t Contar(const std::string& texto, const std::string& trecho) {
  size_t n = 0;
  // Each search restarts one byte after the last match, so overlapping occurrences are counted
  // too.
  for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

// Reaches the library's own CNPJ reading.
class CapicomAberto : public TDFeCapicom {
 public:
  using TDFeCapicom::CNPJDasExtensoesCapicom;
  using TDFeCapicom::TDFeCapicom;
};

class Dono : public TConfiguracoesOwner {
 public:
  void FazerLog(const std::string&, bool&) override {}
  TDFeSSL ssl;

 protected:
  // The configuration reaches the TDFeSSL through this override, so settings made on
  // TConfiguracoes land on ssl.
  TDFeSSL& SSL() override { return ssl; }
};

class Escolhe : public platform::CertChooser {
 public:
  explicit Escolhe(int index) : index_(index) {}
  platform::CertContextPtr Choose(const std::vector<platform::CertContextPtr>& certs,
                                  const std::string& title, const std::string& text) override {
    // Title and text are kept so tests can check the prompt that was shown.
    title_ = title;
    text_ = text;
    // An index outside the list, such as -1, returns null, which the tests use as a cancelled
    // choice.
    if (index_ < 0 || index_ >= static_cast<int>(certs.size())) return nullptr;
    return certs[static_cast<size_t>(index_)];
  }
  std::string title_, text_;

 private:
  int index_;
};

class CapicomMsXmlTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    RegistrarDFeWinCrypt();
    RegistrarDFeCapicom();
    RegistrarAssinadoresMsXml();
    // Emptied so that serial numbers recorded by an earlier test do not carry over.
    NumerosSerieComPIN().clear();
  }
  void TearDown() override {
    // A chooser left set would point at a destroyed local Escolhe once the test is over.
    platform::SetCertChooser(nullptr);
    StoreTest::TearDown();
  }
  // Installs a kit certificate with the kit key under the full RSA
  // provider; returns its serial number.
  std::string InstallMy(const std::string& crt, bool hardware = false) {
    platform::KeyProperties props;
    // Each certificate file gets its own key container name. The hardware flag is what the
    // selection test later reads back as an A3 certificate.
    props.provider_type = platform::kProvRsaFull;
    props.provider_name = "Microsoft Enhanced Cryptographic Provider v1.0";
    props.container = "ctr-" + crt;
    props.hardware = hardware;
    Install("My", crt, "client.key", props);
    // The serial is taken from the kit certificate's DER, so it can be compared with what the
    // library loads.
    return NumeroSerieDoContexto(platform::CertContext::Create(KitDer(crt)).get());
  }
};

TEST_F(CapicomMsXmlTest, PresetLoadsBySerialAndByPfxFileButNotFromData) {
  const std::string serie = InstallMy("san_cnpj.crt");
  Dono dono;
  auto conf = TConfiguracoes::Criar(&dono);
  // Choosing the CAPICOM library through the configuration installs both the crypt class and the
  // matching MsXml signer on the owner's TDFeSSL.
  conf->Geral().SetSSLLib(TSSLLib::libCapicom);
  ASSERT_STREQ(dono.ssl.SSLCryptClass()->ClassName(), "TDFeCapicom");
  ASSERT_STREQ(dono.ssl.SSLXmlSignClass()->ClassName(), "TDFeSSLXmlSignMsXmlCapicom");
  auto& lib = *dynamic_cast<TDFeCapicom*>(dono.ssl.SSLCryptClass());

  conf->Certificados().SetNumeroSerie(serie);
  dono.ssl.CarregarCertificado();
  EXPECT_TRUE(dono.ssl.CertificadoLido());
  ASSERT_TRUE(lib.Certificado());
  EXPECT_EQ(lib.Certificado()->SerialNumber(), serie);
  EXPECT_EQ(dono.ssl.CertNumeroSerie(), serie);
  EXPECT_EQ(dono.ssl.CertRazaoSocial(), "EMPRESA SAN LTDA");
  EXPECT_EQ(dono.ssl.CertCNPJ(), "11222333000181");
  EXPECT_EQ(dono.ssl.CertTipo(), TSSLTipoCertificado::tpcA1);
  EXPECT_EQ(dono.ssl.CertCertificadora(), "AC Vorn Teste");
  ASSERT_TRUE(lib.Store());
  // Loading by serial leaves exactly the chosen certificate in the store.
  EXPECT_EQ(lib.Store()->GetCertificates()->Count(), 1);
  EXPECT_NE(dono.ssl.CertContextWinApi(), nullptr);
  // Loading leaves no COM initialisation open.
  EXPECT_EQ(platform::ComInitCount(), 0);

  conf->Certificados().SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
  conf->Certificados().SetNumeroSerie("");
  conf->Certificados().SetSenha(CertKit::kPassword);
  EXPECT_FALSE(dono.ssl.CertificadoLido()) << "a new source unloads";
  dono.ssl.CarregarCertificado();
  EXPECT_EQ(dono.ssl.CertRazaoSocial(), "EMPRESA TESTE LTDA");
  EXPECT_EQ(dono.ssl.CertCNPJ(), "11222333000181");
  // A key imported from the PFX ends up under the full RSA provider type.
  EXPECT_EQ(lib.Certificado()->GetPrivateKey()->ProviderType(), platform::kProvRsaFull);
  // Digests and signatures are those of the CryptoAPI library.
  EXPECT_EQ(
      dono.ssl.CalcHash(Bytes("abc"), TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true).size(),
      256u);
  const std::string msg_digest = MessageOf(
      [&] { dono.ssl.CalcHash(Bytes("abc"), TSSLDgst::dgstRMD160, TSSLHashOutput::outHexa); });
  // An RMD160 request fails with a message that names TDFeCapicom.
  EXPECT_NE(msg_digest.find("TDFeCapicom"), std::string::npos) << msg_digest;

  conf->Certificados().SetArquivoPFX("");
  conf->Certificados().SetDadosPFX(TestCertKit().Read("cnpj.pfx"));
  // PFX data held in memory is refused with a message naming the two accepted sources, and nothing
  // stays loaded.
  EXPECT_EQ(MessageOf([&] { dono.ssl.CarregarCertificado(); }),
            "TDFeCapicom não suporta carga de Certificado por DadosPFX.\r\n"
            "Utilize \"NumeroSerie\" ou \"ArquivoPFX\"");
  EXPECT_FALSE(dono.ssl.CertificadoLido());
  EXPECT_EQ(platform::ComInitCount(), 0);

  conf->Certificados().SetDadosPFX("");
  conf->Certificados().SetNumeroSerie("00AB");
  // An unknown serial fails with its own not-found message.
  EXPECT_EQ(MessageOf([&] { dono.ssl.CarregarCertificado(); }),
            "Certificado \"00AB\" não encontrado!");
}

TEST_F(CapicomMsXmlTest, CnpjFromTheFormattedExtensionText) {
  struct Case {
    const char* crt;
    const char* cnpj;
  } cases[] = {
      {"san_cnpj.crt", "11222333000181"},       // OCTET STRING value
      {"san_printable.crt", "11222333000181"},  // PrintableString value
      {"san_cpf.crt", ""},                      // only the CPF entry: not read here
      {"cnpj.crt", ""},                         // no alternative name
      {"zero_serial.crt", ""},                  // found by a serial with its sign byte
  };
  TDFeSSL ssl;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crt);
    const std::string serie = InstallMy(c.crt);
    // The serial is set on a TDFeSSL with no crypt library, and the CapicomAberto built on it does
    // the loading by that serial.
    ssl.SetSSLCryptLib(TSSLCryptLib::cryNone);
    ssl.SetNumeroSerie(serie);
    CapicomAberto lib(&ssl);
    lib.CarregarCertificado();
    EXPECT_EQ(lib.CNPJDasExtensoesCapicom(), c.cnpj);
    EXPECT_EQ(lib.Certificado()->SerialNumber(), serie);
    if (std::string(c.crt) == "zero_serial.crt") {
      // The installed serial keeps its leading 00 sign byte, and the certificate is still found by
      // it.
      EXPECT_EQ(serie, "008F01");
    }
  }
}

TEST_F(CapicomMsXmlTest, SelectionLoadsTheChosenCertificate) {
  // Installed as a hardware key so that the loaded certificate reports type A3.
  const std::string serie = InstallMy("cnpj.crt", /*hardware=*/true);
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom);
  Escolhe cancela(-1);
  platform::SetCertChooser(&cancela);
  // A cancelled choice returns an empty serial and loads nothing; the chooser still received the
  // fixed title and prompt.
  EXPECT_EQ(ssl.SelecionarCertificado(), "");
  EXPECT_EQ(cancela.title_, "Certificado(s) Digital(is) disponível(is)");
  EXPECT_EQ(cancela.text_, "Selecione o Certificado Digital para uso no aplicativo");
  EXPECT_FALSE(ssl.CertificadoLido());

  Escolhe primeiro(0);
  platform::SetCertChooser(&primeiro);
  // Choosing the first certificate returns its serial and loads it.
  EXPECT_EQ(ssl.SelecionarCertificado(), serie);
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.CertTipo(), TSSLTipoCertificado::tpcA3);

  platform::SetCertChooser(&cancela);
  EXPECT_EQ(ssl.SelecionarCertificado(), "");
  EXPECT_TRUE(ssl.CertificadoLido()) << "a cancelled choice keeps the loaded certificate";
}

struct Assinador {
  const char* name;
  TSSLCryptLib cry;
  TSSLXmlSignLib xs;
};
// MsXml is paired with CryptoAPI, and its CAPICOM variant with the CAPICOM library.
const Assinador kAssinadores[] = {
    {"MsXml on CryptoAPI", TSSLCryptLib::cryWinCrypt, TSSLXmlSignLib::xsMsXml},
    {"MsXml on CAPICOM", TSSLCryptLib::cryCapicom, TSSLXmlSignLib::xsMsXmlCapicom},
};

struct Digest {
  const char* name;
  TSSLDgst dgst;
};
const Digest kDigests[] = {
    {"RSA-SHA1", TSSLDgst::dgstSHA1},
    {"RSA-SHA256", TSSLDgst::dgstSHA256},
    {"RSA-SHA512", TSSLDgst::dgstSHA512},
};

// Every signer pair is run with every digest. Each signature must verify with both xmlsec1 and the
// library, and fail both once a digit of the signed data changes.
TEST_F(CapicomMsXmlTest, SignaturesVerifyWithXmlsec1AndKeepUtf8) {
  for (const Assinador& a : kAssinadores) {
    for (const Digest& d : kDigests) {
      SCOPED_TRACE(std::string(a.name) + " " + d.name);
      TDFeSSL ssl;
      ssl.SetSSLCryptLib(a.cry);
      ssl.SetSSLXmlSignLib(a.xs);
      ssl.SetSSLDgst(d.dgst);
      // The CryptoAPI library imports the key under the AES provider type,
      // which the signature object refuses at first.
      ssl.SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
      ssl.SetSenha(CertKit::kPassword);
      // The input ends its declaration with CR LF; the output must drop it and put <Rps right
      // after the declaration.
      const std::string entrada =
          std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + kRps;
      const std::string xml = ssl.Assinar(entrada, "Rps", "InfRps");
      EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Rps ", 0), 0u) << xml;
      EXPECT_EQ(xml.find_first_of("\r\n"), std::string::npos);
      EXPECT_NE(xml.find("Serviço de manutenção Ł Ω"), std::string::npos) << xml;
      EXPECT_EQ(Contar(xml, "<Signature xmlns"), 1u);
      EXPECT_EQ(Contar(xml, "<X509Certificate>"), 1u);
      // The certificate is embedded exactly once, as the loaded certificate's DER in base64.
      EXPECT_NE(xml.find("<X509Certificate>" + ssl.DadosCertificado().DERBase64() + "<"),
                std::string::npos);
      // One file name per signer and digest, so each xmlsec1 log is kept apart.
      const std::string nome = std::string("msxml_") +
                               (a.xs == TSSLXmlSignLib::xsMsXml ? "ctx_" : "capicom_") + d.name +
                               ".xml";
      EXPECT_TRUE(Xmlsec1Verifica(xml, nome))
          << Ler(std::string(VORN_TEST_TMP) + "/" + nome + ".log");

      // Preset to show that a successful verification clears the message.
      std::string msg = "lixo";
      EXPECT_TRUE(ssl.VerificarAssinatura(xml, msg)) << msg;
      EXPECT_EQ(msg, "");
      std::string alterado = xml;
      // Changing Numero from 15 to 16 inside the signed InfRps must break both verifiers.
      alterado.replace(alterado.find("<Numero>15<"), 11, "<Numero>16<");
      EXPECT_FALSE(ssl.VerificarAssinatura(alterado, msg));
      EXPECT_FALSE(Xmlsec1Verifica(alterado, "alterado_" + nome));
      EXPECT_EQ(platform::ComInitCount(), 0);
    }
  }
}

// Line breaks in the text, whether written as character references or literally as CR LF, are all
// removed before signing, so the three lines come out joined.
TEST_F(CapicomMsXmlTest, LineBreaksGoBeforeSigning) {
  const std::string rps =
      "<Rps xmlns=\"urn:vorn:teste\"><InfRps Id=\"rps1\" Obs=\"a&#10;b\"><Numero>15</Numero>"
      "<Discriminacao>linha 1&#10;linha 2&#xD;\r\nlinha 3</Discriminacao></InfRps></Rps>";
  for (const Assinador& a : kAssinadores) {
    SCOPED_TRACE(a.name);
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(a.cry);
    ssl.SetSSLXmlSignLib(a.xs);
    ssl.SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
    ssl.SetSenha(CertKit::kPassword);
    const std::string xml = ssl.Assinar(rps, "Rps", "InfRps");
    EXPECT_NE(xml.find("linha 1linha 2linha 3"), std::string::npos) << xml;
    EXPECT_TRUE(Xmlsec1Verifica(xml, std::string("quebras_") + a.name + ".xml"));
    std::string msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(xml, msg)) << msg;
  }
}

// The Reference URI is pointed at a local file. Verification must fail with the library's error
// message, and the file must not be opened.
TEST_F(CapicomMsXmlTest, ReferencesToFilesAreNeverFollowed) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);
  ssl.SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
  ssl.SetSenha(CertKit::kPassword);
  std::string xml = ssl.Assinar(kRps, "Rps", "InfRps");
  const std::string segredo = Gravar("segredo_referencia.txt", "SEGREDO");
  xml.replace(xml.find("URI=\"#rps1\""), 11, "URI=\"file://" + segredo + "\"");
  // inotify records any open of the file. Because the descriptor is non-blocking, read returns no
  // bytes (-1 or 0) when no event was queued.
  int fd = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(fd, segredo.c_str(), IN_OPEN);
  std::string msg;
  EXPECT_FALSE(ssl.VerificarAssinatura(xml, msg));
  EXPECT_EQ(msg.rfind("Erro ao verificar assinatura do arquivo: ", 0), 0u) << msg;
  char buf[4096];
  EXPECT_LE(read(fd, buf, sizeof buf), 0) << "the referenced file was opened";
  close(fd);
}

TEST_F(CapicomMsXmlTest, LotSignatureChosenByXPathOverSignedRps) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXmlCapicom);
  ssl.SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
  ssl.SetSenha(CertKit::kPassword);
  // The RPS is signed first, so the lot already holds a signature before its own is added.
  const std::string rps = ssl.Assinar(kRps, "Rps", "InfRps");
  const std::string lote =
      "<EnviarLoteRpsEnvio xmlns=\"urn:vorn:teste\"><LoteRps Id=\"lote1\"><ListaRps>" + rps +
      "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";
  // The XPath names the Signature directly under the root. x is bound to the document's default
  // namespace, and ds is bound by AjustarParametrosAssinatura.
  const std::string assinado =
      ssl.Assinar(lote, "EnviarLoteRpsEnvio", "LoteRps", "/x:EnviarLoteRpsEnvio/ds:Signature",
                  "xmlns:x=\"urn:vorn:teste\"");
  EXPECT_EQ(Contar(assinado, "<Signature xmlns"), 2u);
  EXPECT_NE(assinado.find("<Reference URI=\"#lote1\">"), std::string::npos);
  const std::string arquivo = Gravar("lote_capicom.xml", assinado);
  // --node-xpath picks the Signature that is a direct child of the root, which is the lot's.
  const std::string cmd = "xmlsec1 --verify --trusted-pem '" + TestCertKit().Path("ca.crt") +
                          "' --untrusted-pem '" + TestCertKit().Path("inter.crt") +
                          "' --id-attr:Id urn:vorn:teste:LoteRps --node-xpath "
                          "\"/*/*[local-name()='Signature']\" '" +
                          arquivo + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// For each signer pair, every certificate change in kTrocasDeCertificado must sign with the new
// certificate and with a key that xmlsec1 accepts for it.
TEST_F(CapicomMsXmlTest, KeyKeptOnlyForItsCertificate) {
  struct Assinador {
    TSSLCryptLib crypt;
    TSSLXmlSignLib sign;
  } assinadores[] = {{TSSLCryptLib::cryWinCrypt, TSSLXmlSignLib::xsMsXml},
                     {TSSLCryptLib::cryCapicom, TSSLXmlSignLib::xsMsXmlCapicom}};
  for (const Assinador& a : assinadores) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(a.crypt);
    ssl.SetSSLXmlSignLib(a.sign);
    ssl.SetSenha(CertKit::kPassword);
    for (const auto& c : testing::kTrocasDeCertificado) {
      SCOPED_TRACE(std::string(c.name) + " " + ssl.SSLXmlSignClass()->ClassName());
      testing::Trocar(ssl, c);
      const std::string xml = ssl.Assinar(kRps, "Rps", "InfRps");
      EXPECT_NE(xml.find(ssl.DadosCertificado().DERBase64()), std::string::npos);
      EXPECT_TRUE(Xmlsec1Verifica(xml, std::string("chave_msxml_") + c.name + ".xml"));
    }
  }
}

// With the default XPath the lot gets a signature of its own, even though its
// RPS carry theirs already; signing the lot again re-signs the lot's, and the
// RPS signatures stay as they were.
TEST_F(CapicomMsXmlTest, LotOverSignedRpsGetsItsOwnSignature) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);
  ssl.SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
  ssl.SetSenha(CertKit::kPassword);
  std::string lista;
  std::vector<std::string> rps;
  for (const char* id : {"rps1", "rps2", "rps3"}) {
    std::string texto = kRps;
    // Gives each RPS copy its own Id before it is signed.
    texto.replace(texto.find("rps1"), 4, id);
    rps.push_back(ssl.Assinar(texto, "Rps", "InfRps"));
    lista += rps.back();
  }
  const std::string lote =
      "<EnviarLoteRpsEnvio xmlns=\"urn:vorn:teste\"><LoteRps Id=\"lote1\">"
      "<ListaRps>" +
      lista + "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";
  std::string assinado = ssl.Assinar(lote, "EnviarLoteRpsEnvio", "LoteRps");
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    EXPECT_EQ(Contar(assinado, "<Signature xmlns"), 4u);
    for (const std::string& r : rps) EXPECT_NE(assinado.find(r), std::string::npos);
    // The lot's signature is the last one, so the first Reference after it must point at lote1.
    const size_t lote_assinatura = assinado.rfind("<Signature xmlns");
    EXPECT_EQ(assinado.find("<Reference URI=\"#lote1\">"),
              assinado.find("<Reference URI=", lote_assinatura));
    // 33 is the length of the expected tail: the lot signature closes just before the root does.
    EXPECT_EQ(assinado.substr(assinado.size() - 33), "</Signature></EnviarLoteRpsEnvio>");
    const std::string arquivo = Gravar("lote_msxml_" + std::to_string(vez) + ".xml", assinado);
    // Each of the four signatures, chosen by document order, must verify with xmlsec1.
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      const std::string cmd =
          "xmlsec1 --verify --trusted-pem '" + TestCertKit().Path("ca.crt") +
          "' --untrusted-pem '" + TestCertKit().Path("inter.crt") +
          "' --id-attr:Id urn:vorn:teste:InfRps --id-attr:Id urn:vorn:teste:LoteRps "
          "--node-xpath \"(//*[local-name()='Signature'])[" +
          std::to_string(k) + "]\" '" + arquivo + "' >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string msg;
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "", "/x:EnviarLoteRpsEnvio/ds:Signature",
                                        "xmlns:x=\"urn:vorn:teste\""))
        << msg;
    // Re-signs the signed lot; the second pass checks that it still holds four signatures and that
    // the RPS ones are unchanged.
    assinado = ssl.Assinar(assinado, "EnviarLoteRpsEnvio", "LoteRps");
  }
}

TEST_F(CapicomMsXmlTest, FailuresReportedWithTheirMessages) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXmlCapicom);
  ssl.SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
  ssl.SetSenha(CertKit::kPassword);
  // A CAPICOM-style signer over the CryptoAPI library is a configuration error, reported with this
  // exact message.
  EXPECT_EQ(MessageOf([&] { ssl.Assinar(kRps, "Rps", "InfRps"); }),
            "Erro de configuração. SSLCryptClass não é TDFeCapicom");
  EXPECT_FALSE(ssl.CertificadoLido()) << "refused before anything else";

  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);
  const std::string mal_formado = "<Rps><InfRps Id=\"a\"><x></InfRps></Rps>";
  const std::string msg_assinar = MessageOf([&] { ssl.Assinar(mal_formado, "Rps", "InfRps"); });
  // A malformed input fails after the Signature has been put into the text, and the message
  // carries that text.
  EXPECT_EQ(
      msg_assinar.rfind(
          "Não foi possível carregar XML\r\n<Rps><InfRps Id=\"a\"><x></InfRps><Signature ", 0),
      0u)
      << msg_assinar;

  ssl.SetNameSpaceURI("urn:vorn:teste");
  std::string msg;
  EXPECT_FALSE(ssl.Validar("<Rps>\r\n<a></b></Rps>", Dados("lote_teste.xsd"), msg));
  EXPECT_TRUE(std::regex_match(msg, std::regex("Não foi possível carregar o arquivo\\.\r\n"
                                               "Err: [1-9][0-9]*, Lin: 2, Pos: [1-9][0-9]* - .+")))
      << msg;

  // Each failure stage has its own message. When no node is given, the default XPath
  // .//ds:Signature appears in the message.
  struct Case {
    const char* name;
    std::string xml;
    std::string node;
    std::string expected;
  } cases[] = {
      {"not XML", "<a", "", "Não foi possível carregar o arquivo."},
      {"no signature", "<a/>", "", "Não foi possível ler o nó de Assinatura (.//ds:Signature)"},
      {"no certificate",
       "<a><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><KeyInfo/></Signature></a>", "",
       "Erro ao ler <X509Data> da Assinatura"},
      {"bad certificate",
       "<a><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><KeyInfo><X509Data>"
       "<X509Certificate>QUJD</X509Certificate></X509Data></KeyInfo></Signature></a>",
       "", "Erro obter a Chave Publica de <X509Certificate>"},
      {"other XPath", "<a/>", "//ds:Nada", "Não foi possível ler o nó de Assinatura (//ds:Nada)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ssl.VerificarAssinatura(c.xml, msg, "", c.node));
    EXPECT_EQ(msg, c.expected);
  }
  // No COM initialisation remains open after all these failures.
  EXPECT_EQ(platform::ComInitCount(), 0);
}

// An empty node becomes .//ds:Signature. The ds namespace declaration is put first in the
// namespaces unless it is already there, and it is never repeated.
TEST(AjustarParametrosAssinatura, DefaultsAndTheDsPrefix) {
  const std::string ds = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";
  struct Case {
    const char* name;
    std::string node, namespaces;
    std::string expected_node, expected_namespaces;
  } cases[] = {
      {"empty", "", "", ".//ds:Signature", ds},
      {"other prefix only", "//x:S", "xmlns:x=\"urn:x\"", "//x:S", ds + " xmlns:x=\"urn:x\""},
      {"ds first", "", ds + " xmlns:x=\"urn:x\"", ".//ds:Signature", ds + " xmlns:x=\"urn:x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string node = c.node, ns = c.namespaces;
    AjustarParametrosAssinatura(node, ns);
    EXPECT_EQ(node, c.expected_node);
    EXPECT_EQ(ns, c.expected_namespaces);
  }
}

// The MsXml validator must agree with xmllint on each sample, and its message must be empty
// exactly when the sample is valid.
TEST(ValidarMsXml, AgreesWithXmllint) {
  RegistrarAssinadoresMsXml();
  TDFeSSL ssl;
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);
  ssl.SetNameSpaceURI("urn:vorn:teste");
  const std::string schema = Dados("lote_teste.xsd");
  for (const char* nome : {"rps_valido.xml", "rps_invalido.xml", "rps_fora_de_ordem.xml"}) {
    SCOPED_TRACE(nome);
    // --nonet keeps xmllint off the network, and exit code 0 means the sample is valid.
    const bool xmllint = std::system(("xmllint --noout --nonet --schema '" + schema + "' '" +
                                      Dados(nome) + "' 2>/dev/null")
                                         .c_str()) == 0;
    std::string msg;
    EXPECT_EQ(ssl.Validar(Ler(Dados(nome)), schema, msg), xmllint);
    EXPECT_EQ(msg.empty(), xmllint) << msg;
  }
}

}  // namespace
}  // namespace vorn
