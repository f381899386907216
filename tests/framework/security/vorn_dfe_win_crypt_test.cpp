/*
 * Tests the store-based TDFeWinCrypt library through TDFeSSL, against a certificate store fixture
 * that installs certificates and keys under root_. It covers which source wins among PFX data,
 * file and serial number, store lookup by serial, keys that cannot sign or be exported, smart-card
 * PINs shared between objects through NumerosSerieComPIN, digests and signatures checked against
 * openssl, and choosing a certificate through a CertChooser. SetUp clears the shared PIN list and
 * TearDown removes any chooser, so neither carries into the next test.
 */
#include "framework/security/vorn_dfe_win_crypt.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "framework/security/cryptoapi_helpers.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/files.h"
#include "platform/certstore/last_error.h"
#include "tests/platform/certstore/store_fixture.h"

namespace vorn {
namespace {

using testing::RunCommand;
using testing::TestCertKit;

// Unlike the OpenSSL test's helper, this catches any std::exception. It returns "(nothing raised)"
// when f completes.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

class WinCryptTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    // The store fixture is set up first, so the library's store operations see its root.
    StoreTest::SetUp();
    RegistrarDFeWinCrypt();
    ssl_.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    // The list is shared by every library object, as CardPasswordPresentedOncePerSerialNumber
    // shows, so it is emptied before each test.
    NumerosSerieComPIN().clear();
  }
  void TearDown() override {
    // ListingAndChoosing installs a chooser that lives on its stack. Resetting it here keeps a
    // stale pointer out of later tests.
    platform::SetCertChooser(nullptr);
    StoreTest::TearDown();
  }
  TDFeWinCrypt& Lib() { return *dynamic_cast<TDFeWinCrypt*>(ssl_.SSLCryptClass()); }
  // Installs and returns the serial number as the library shows it.
  std::string InstallMy(const std::string& crt, const platform::KeyProperties& props,
                        const std::string& key = "client.key") {
    Install("My", crt, key, props);
    // The serial is formatted from the kit's DER with the same helper the library uses, so tests
    // need not hard-code it.
    return NumeroSerieDoContexto(platform::CertContext::Create(KitDer(crt)).get());
  }

  TDFeSSL ssl_;
};

TEST_F(WinCryptTest, FacadeCreatesTheLibrary) {
  // Selecting cryWinCrypt in SetUp is enough for the facade to create this class.
  EXPECT_STREQ(ssl_.SSLCryptClass()->ClassName(), "TDFeWinCrypt");
}

TEST_F(WinCryptTest, SourcePrecedence) {
  const std::string tmp = VORN_TEST_TMP;
  WriteFileBytes(tmp + "/san.pfx", TestCertKit().Read("san_cnpj.pfx"));
  ssl_.SetSenha("1234");

  // PFX data wins over the file and the serial number.
  // (The file and serial-number setters empty the data, so it comes last.)
  ssl_.SetArquivoPFX(tmp + "/san.pfx");
  // This serial matches nothing in the store. The data still wins, so loading succeeds.
  ssl_.SetNumeroSerie("1234");
  ssl_.SetDadosPFX(TestCertKit().Read("cnpj.pfx"));
  ssl_.CarregarCertificado();
  EXPECT_EQ(ssl_.CertRazaoSocial(), "EMPRESA TESTE LTDA");
  EXPECT_EQ(ssl_.CertTipo(), TSSLTipoCertificado::tpcA1);
  // A certificate loaded from data still exposes a non-null context.
  ASSERT_NE(ssl_.CertContextWinApi(), nullptr);

  // With only the file, it is read into the PFX data.
  ssl_.SetDadosPFX("");
  ssl_.SetNumeroSerie("");
  // The file path set above remains, so this load reads the file.
  ssl_.CarregarCertificado();
  EXPECT_EQ(ssl_.CertRazaoSocial(), "EMPRESA SAN LTDA");
  EXPECT_EQ(ssl_.CertCNPJ(), "11222333000181");  // from the alternative name
  EXPECT_TRUE(ssl_.DadosPFX() == TestCertKit().Read("san_cnpj.pfx"));

  // The file is checked before the serial number: a missing file fails even with a serial set.
  struct Case {
    const char* name;
    std::string arquivo;
    std::string numero;
    std::string expected;
  } cases[] = {
      {"missing file, serial number set", tmp + "/nao.pfx", "AB",
       "Arquivo: " + tmp + "/nao.pfx não encontrado"},
      {"serial number not in the store", "", "00AB12", "Certificado \"00AB12\" não encontrado!"},
      {"nothing", "", "", "DadosPFX, ArquivoPFX ou NumeroSerie não especificados !"},
  };
  for (const auto& c : cases) {
    // The previous load filled DadosPFX from the file, so it is cleared for every case.
    ssl_.SetDadosPFX("");
    ssl_.SetArquivoPFX(c.arquivo);
    ssl_.SetNumeroSerie(c.numero);
    EXPECT_EQ(MessageOf([&] { ssl_.CarregarCertificado(); }), c.expected) << c.name;
    EXPECT_FALSE(ssl_.CertificadoLido()) << c.name;
  }
  // A wrong password on PFX data fails inside PFXDataToCertContextWinApi, and the message names
  // that function.
  ssl_.SetDadosPFX(TestCertKit().Read("cnpj.pfx"));
  ssl_.SetSenha("errada");
  EXPECT_EQ(MessageOf([&] { ssl_.CarregarCertificado(); }),
            "PFXDataToCertContextWinApi: Senha informada está errada");
}

TEST_F(WinCryptTest, StoreBySerialNumberWithLeadingZeros) {
  platform::KeyProperties props;
  const std::string serial = InstallMy("zero_serial.crt", props);
  // The store's serial keeps two leading zeros.
  ASSERT_EQ(serial, "008F01");
  // Lookup does not pad missing leading zeros, so "8F01" is not found.
  ssl_.SetNumeroSerie("8F01");
  EXPECT_EQ(MessageOf([&] { ssl_.CarregarCertificado(); }), "Certificado \"8F01\" não encontrado!");
  // Spaces and lower case are accepted: "00 8f 01" finds "008F01".
  ssl_.SetNumeroSerie("00 8f 01");
  ssl_.CarregarCertificado();
  EXPECT_EQ(ssl_.CertNumeroSerie(), "008F01");
  EXPECT_EQ(ssl_.CertSubjectName(), "C=BR, CN=SERIAL COM ZERO");

  // The store name is used as given, and opening fails. The message carries the name and the
  // location.
  ssl_.SetStoreName("../fora");
  EXPECT_EQ(MessageOf([&] { ssl_.CarregarCertificado(); }),
            "TDFeWinCrypt. Erro ao abrir StoreName: ../fora Location: 2");
}

// In both cases the certificate loads but cannot sign. The error code in each message comes from
// the provider.
TEST_F(WinCryptTest, KeysOutOfReach) {
  struct Case {
    const char* name;
    std::string key;
    mode_t mode;
    std::string expected;
  } cases[] = {
      {"no private key", "", 0,
       "Falha em obter Provedor de Criptografia do Certificado. Erro: 8009200B , erro: $8009200B"},
      {"key file others may read", "client.key", 0640,
       "Falha em obter Provedor de Criptografia do Certificado. Erro: 00000005 , erro: $00000005"},
  };
  for (const auto& c : cases) {
    // The store is wiped so that each case installs into an empty one.
    std::filesystem::remove_all(root_);
    ssl_.SetNumeroSerie(InstallMy("cnpj.crt", {}, c.key));
    if (c.mode != 0) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
        // 0640 lets the group read the key file, and the store then refuses the key.
        if (e.path().filename() == "key.pem") chmod(e.path().c_str(), c.mode);
      }
    }
    ssl_.CarregarCertificado();
    // Without a usable key, the type is unknown.
    EXPECT_EQ(ssl_.CertTipo(), TSSLTipoCertificado::tpcDesconhecido) << c.name;
    EXPECT_EQ(MessageOf([&] {
                ssl_.CalcHash(Bytes("x"), TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary, true);
              }),
              c.expected)
        << c.name;
    // Listing keeps the store the loaded certificate came from.
    ssl_.LerCertificadosStore();
    // Exactly one certificate is listed, and the loaded context survives the listing.
    EXPECT_EQ(ssl_.ListaCertificados().Count(), 1) << c.name;
    EXPECT_NE(ssl_.CertContextWinApi(), nullptr) << c.name;
    ssl_.SetNumeroSerie("");
  }
}

TEST_F(WinCryptTest, CardPasswordPresentedOncePerSerialNumber) {
  platform::KeyProperties card;
  card.hardware = true;
  card.container = "cartao-a3";
  // The card's PIN is stored only as a SHA-256 hash of "4321".
  card.pin_sha256 = PinHash("4321");
  card.pin_tries = 5;
  const std::string serial = InstallMy("cnpj.crt", card);
  ssl_.SetNumeroSerie(serial);

  ssl_.SetSenha("0000");
  // A wrong PIN fails the load, clears Senha and adds nothing to the shared list.
  EXPECT_EQ(MessageOf([&] { ssl_.CarregarCertificado(); }),
            "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
  EXPECT_EQ(ssl_.Senha(), "");
  EXPECT_FALSE(ssl_.CertificadoLido());
  EXPECT_EQ(NumerosSerieComPIN(), "");

  ssl_.SetSenha("4321");
  ssl_.CarregarCertificado();
  EXPECT_EQ(ssl_.CertTipo(), TSSLTipoCertificado::tpcA3);
  // Each serial number whose PIN was accepted is appended with a trailing comma.
  EXPECT_EQ(NumerosSerieComPIN(), serial + ",");
  // The card signs once its PIN is known.
  EXPECT_EQ(ssl_.CalcHash(Bytes("x"), TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true).size(),
            256u);

  // A second library object finds the serial number in the shared list.
  TDFeSSL other;
  other.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  other.SetNumeroSerie(serial);
  other.SetSenha("0000");  // would be refused if it were presented
  // The serial is already in the shared list, so the wrong "0000" is never presented and loading
  // succeeds. The list gains no duplicate.
  other.CarregarCertificado();
  EXPECT_EQ(NumerosSerieComPIN(), serial + ",");

  // Unloading clears the PIN and the list; the next load presents it again.
  other.DescarregarCertificado();
  EXPECT_EQ(NumerosSerieComPIN(), "");
  // ssl_ still holds "4321", so the PIN is presented again and the serial returns to the list.
  ssl_.CarregarCertificado();
  EXPECT_EQ(NumerosSerieComPIN(), serial + ",");
}

TEST_F(WinCryptTest, DigestsAndSignatures) {
  ssl_.SetSenha("1234");
  ssl_.SetDadosPFX(TestCertKit().Read("cnpj.pfx"));
  const Bytes data = "<SignedInfo>abc</SignedInfo>";
  // Here dgstSHA is accepted and gives the same result as dgstSHA1, whereas the OpenSSL library
  // refuses it.
  EXPECT_EQ(ssl_.CalcHash(data, TSSLDgst::dgstSHA, TSSLHashOutput::outHexa),
            ssl_.CalcHash(data, TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa));
  EXPECT_EQ(MessageOf([&] { ssl_.CalcHash(data, TSSLDgst::dgstRMD160, TSSLHashOutput::outHexa); }),
            "Digest dgstRMD160 não suportado em TDFeWinCrypt");
  EXPECT_EQ(MessageOf([&] { ssl_.ValidarHash(data, TSSLDgst::dgstRMD160, "x"); }),
            "Digest dgstRMD160 não suportado em TDFeWinCrypt");

  Bytes digest = ssl_.CalcHash(data, TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary);
  // A digest found anywhere inside the given bytes validates.
  EXPECT_TRUE(ssl_.ValidarHash(data, TSSLDgst::dgstSHA256, "antes" + digest + "depois"));
  // Dropping the first byte leaves no full digest to find.
  EXPECT_FALSE(ssl_.ValidarHash(data, TSSLDgst::dgstSHA256, digest.substr(1)));

  const std::string tmp = VORN_TEST_TMP;
  // A signature from the PFX key must equal openssl's signature made with client.key over the same
  // bytes.
  Bytes sig = ssl_.CalcHash(data, TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true);
  WriteFileBytes(tmp + "/signed.txt", data);
  EXPECT_TRUE(sig == RunCommand("openssl dgst -sha256 -sign '" + TestCertKit().Path("client.key") +
                                "' '" + tmp + "/signed.txt'"));
  EXPECT_TRUE(ssl_.ValidarHash(data, TSSLDgst::dgstSHA256, sig, true));
  EXPECT_FALSE(ssl_.ValidarHash(data + " ", TSSLDgst::dgstSHA256, sig, true));
}

TEST_F(WinCryptTest, LongKeySignaturesKeepTheirLength) {
  ssl_.SetSenha("1234");
  ssl_.SetDadosPFX(TestCertKit().Read("rsa3072.pfx"));
  const std::string tmp = VORN_TEST_TMP;
  // openssl needs the certificate's public key as PEM to verify the signatures below.
  RunCommand("openssl x509 -in '" + TestCertKit().Path("rsa3072.crt") + "' -pubkey -noout > '" +
             tmp + "/wc3072.pem'");
  // Until a signature starts with a zero byte, which used to be cut off.
  // About one in 128 to 256 does, by the kit's key: the bound only stops a
  // run that could never find one.
  bool found = false;
  for (int i = 0; i < 40000 && !found; ++i) {
    const Bytes data = "nota " + std::to_string(i);
    Bytes sig = ssl_.CalcHash(data, TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true);
    // A 3072-bit key gives 384-byte signatures, whatever their first byte. ASSERT stops at the
    // first wrong length.
    ASSERT_EQ(sig.size(), 384u);
    if (sig[0] != '\0') continue;
    found = true;
    WriteFileBytes(tmp + "/wc.txt", data);
    WriteFileBytes(tmp + "/wc.sig", sig);
    // openssl dgst -verify prints "Verified OK" when the signature matches.
    EXPECT_NE(RunCommand("openssl dgst -sha256 -verify '" + tmp + "/wc3072.pem' -signature '" +
                         tmp + "/wc.sig' '" + tmp + "/wc.txt'")
                  .find("Verified OK"),
              std::string::npos);
    EXPECT_TRUE(ssl_.ValidarHash(data, TSSLDgst::dgstSHA256, sig, true));
  }
  // If no signature in 40,000 tries starts with a zero byte, the test fails instead of passing
  // without checking anything.
  EXPECT_TRUE(found);
}

TEST_F(WinCryptTest, KeysThatStayInTheirProvider) {
  struct Case {
    const char* name;
    platform::KeyProperties props;
    std::string expected;  // empty: signs
  };
  // Three key placements are tested: an older RSA provider with a locked key, the same provider
  // with an exportable key, and a CNG-only key.
  platform::KeyProperties old_locked;
  old_locked.provider_type = platform::kProvRsaFull;
  old_locked.container = "antigo-travado";
  platform::KeyProperties old_exportable = old_locked;
  old_exportable.container = "antigo-exportavel";
  old_exportable.exportable = true;
  platform::KeyProperties cng;
  cng.kind = platform::KeyKind::kCng;
  cng.provider_type = 0;
  cng.container = "cng";
  Case cases[] = {
      {"software key, no SHA-2, not exportable", old_locked,
       "O Provedor de Criptografia não suporta o algoritmo: dgstSHA256 , erro: $80090008"},
      {"software key, no SHA-2, exportable", old_exportable, ""},
      {"CNG-only key", cng, "O recipiente da chave não pôde ser aberto , erro: $80090016"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(root_);
    ssl_.SetNumeroSerie(InstallMy("cnpj.crt", c.props));
    ssl_.CarregarCertificado();
    // Every case loads as A1. The failures appear only when signing.
    EXPECT_EQ(ssl_.CertTipo(), TSSLTipoCertificado::tpcA1) << c.name;
    std::string got = MessageOf(
        [&] { ssl_.CalcHash(Bytes("x"), TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true); });
    // An empty expected value means the signature must succeed.
    EXPECT_EQ(got, c.expected.empty() ? "(nothing raised)" : c.expected) << c.name;
    ssl_.SetNumeroSerie("");
  }
}

TEST_F(WinCryptTest, PfxDataOfTheLoadedCertificate) {
  // Intermediate and root certificates sit in the CA and Root stores, so an export can include the
  // chain.
  Install("CA", "inter.crt", "", {});
  Install("Root", "ca.crt", "", {});
  platform::KeyProperties locked;
  locked.container = "nao-sai";
  std::string serial = InstallMy("cnpj.crt", locked);
  ssl_.SetNumeroSerie(serial);
  try {
    // CertPFXData is called without CarregarCertificado. It loads by serial number and refuses a
    // key marked not exportable.
    ssl_.SSLCryptClass()->CertPFXData();
    FAIL() << "a key that may not leave was exported";
  } catch (const EVornDFeExceptionNoPrivateKey& e) {
    EXPECT_STREQ(e.what(), "Certificado não permite Exportar Chave Privada.");
  }

  // The My store is emptied before the exportable certificate is installed.
  std::filesystem::remove_all(root_ + "/CurrentUser/my");
  platform::KeyProperties free_key;
  free_key.container = "sai";
  free_key.exportable = true;
  ssl_.SetNumeroSerie(InstallMy("san_cnpj.crt", free_key));
  // Senha becomes the export password, and openssl reads the PFX with pass:outra.
  ssl_.SetSenha("outra");
  Bytes pfx = ssl_.SSLCryptClass()->CertPFXData();
  // A second call returns the same bytes.
  EXPECT_TRUE(ssl_.SSLCryptClass()->CertPFXData() == pfx);
  const std::string file = std::string(VORN_TEST_TMP) + "/wincrypt.pfx";
  WriteFileBytes(file, pfx);
  std::string out =
      RunCommand("openssl pkcs12 -in '" + file + "' -passin pass:outra -nodes 2>/dev/null");
  EXPECT_NE(out.find("BEGIN PRIVATE KEY"), std::string::npos);
  // Both chain certificates come from the CA and Root stores installed at the start.
  EXPECT_NE(out.find("CN = Vorn Teste Raiz"), std::string::npos);
  EXPECT_NE(out.find("CN = AC Vorn Teste RFB v5"), std::string::npos);

  // Loaded from PFX data, the data itself is handed out.
  ssl_.SetSenha("1234");
  ssl_.SetDadosPFX(TestCertKit().Read("cnpj.pfx"));
  // With DadosPFX set, the data is handed back as given, not exported from the store.
  EXPECT_TRUE(ssl_.SSLCryptClass()->CertPFXData() == TestCertKit().Read("cnpj.pfx"));
}

// Records the title and text it is shown, and returns certs[pick_]. An index out of range returns
// nullptr, which stands for cancelling.
class ScriptedChooser : public platform::CertChooser {
 public:
  explicit ScriptedChooser(int pick) : pick_(pick) {}
  platform::CertContextPtr Choose(const std::vector<platform::CertContextPtr>& certs,
                                  const std::string& title, const std::string& text) override {
    title_ = title;
    text_ = text;
    if (pick_ < 0 || pick_ >= static_cast<int>(certs.size())) return nullptr;
    return certs[static_cast<size_t>(pick_)];
  }
  int pick_;
  std::string title_, text_;
};

TEST_F(WinCryptTest, ListingAndChoosing) {
  ssl_.LerCertificadosStore();
  // The store is empty before anything is installed.
  EXPECT_EQ(ssl_.ListaCertificados().Count(), 0);
  InstallMy("cnpj.crt", {});
  InstallMy("zero_serial.crt", {});
  ssl_.LerCertificadosStore();
  ASSERT_EQ(ssl_.ListaCertificados().Count(), 2);
  for (int i = 0; i < 2; ++i) {
    // Listed certificates report the type as unknown but always carry a serial number.
    EXPECT_EQ(ssl_.ListaCertificados()[i].Tipo(), TSSLTipoCertificado::tpcDesconhecido);
    EXPECT_FALSE(ssl_.ListaCertificados()[i].NumeroSerie().empty());
  }

  const std::string second = ssl_.ListaCertificados()[1].NumeroSerie();
  ScriptedChooser chooser(1);
  platform::SetCertChooser(&chooser);
  // Index 1 of the chooser's list must match index 1 of ListaCertificados. The choice then becomes
  // NumeroSerie and is loaded.
  std::string chosen = ssl_.SelecionarCertificado();
  EXPECT_EQ(chosen, second);
  EXPECT_EQ(ssl_.NumeroSerie(), chosen);
  EXPECT_TRUE(ssl_.CertificadoLido());
  EXPECT_EQ(chooser.title_, "Selecione um Certificado");
  EXPECT_EQ(chooser.text_, "Selecione o Certificado que deseja utilizar:");

  // Without a chooser, selecting returns an empty string and unloads the certificate.
  platform::SetCertChooser(nullptr);  // no windows: cancelled
  EXPECT_EQ(ssl_.SelecionarCertificado(), "");
  EXPECT_FALSE(ssl_.CertificadoLido());
}

TEST_F(WinCryptTest, PublicCertificate) {
  EXPECT_FALSE(ssl_.CarregarCertificadoPublico("não é base64"));
  EXPECT_FALSE(ssl_.CarregarCertificadoPublico(EncodeBase64("não é certificado")));
  // Failed loads leave the certificate data empty.
  EXPECT_EQ(ssl_.DadosCertificado().SubjectName(), "");
  EXPECT_TRUE(ssl_.CarregarCertificadoPublico(EncodeBase64(KitDer("san_cpf.crt"))));
  // A public certificate fills the data but does not count as a loaded certificate.
  EXPECT_FALSE(ssl_.CertificadoLido());
  EXPECT_EQ(ssl_.DadosCertificado().CNPJ(), "52998224725");
  EXPECT_EQ(ssl_.DadosCertificado().Certificadora(), "AC Vorn Teste");
}

}  // namespace
}  // namespace vorn
