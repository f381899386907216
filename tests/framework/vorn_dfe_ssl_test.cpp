/*
 * Tests the TDFeSSL facade against fake library classes, which the fixture's RegistroFakes member
 * makes available for each test. Choosing a crypt, HTTP or signing library yields a fake where one
 * is registered and the base class otherwise. The tests cover defaults and Clear, which setters
 * unload the certificate, signing around the XML declaration and the before-signing hook, schema
 * and CNPJ checks, digests compared with the openssl command line and OpenSSL's HMAC, and posting
 * directly or through TDFeSendThread. The fakes are steered through shared static state
 * (FakeCrypt::escolha and subject, FakeXmlSign::resultado and chamadas, ControleHttp()), and some
 * tests set it back when they end. Threaded tests add a fake clock that counts sleeps.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "fake_ssl_libs.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_send_thread.h"
#include "framework/vorn_dfe_ssl.h"

namespace vorn {
namespace {

using testing::ControleHttp;
using testing::FakeCrypt;
using testing::FakeXmlSign;

// Runs f and returns the message of any Exception it raises. EVornDFeException is caught here too,
// since the tests compare its texts through this helper. When nothing is raised it returns "(no
// exception)", so a missing throw shows as a mismatch instead of passing. Exceptions of other
// types escape and fail the test.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// The fake registrations live as long as one test, so every TEST_F below sees them.
class TDFeSSLTest : public ::testing::Test {
 protected:
  testing::RegistroFakes fakes_;
};

// Clear returns every setting to its default, including the three library choices, and leaves
// base-class objects in place. The pinned defaults are a 5000 ms timeout, store My, current user,
// LT_all, SHA-1 and UseCertificateHTTP on.
TEST_F(TDFeSSLTest, CreateAndClearGiveDefaultsAndBaseObjects) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  ssl.SetArquivoPFX("a.pfx");
  ssl.SetSenha("x");
  ssl.SetProxyHost("proxy");
  ssl.SetTimeOut(1);
  ssl.SetTimeOutPorThread(true);
  ssl.SetUseCertificateHTTP(false);
  ssl.SetStoreName("Root");
  ssl.Clear();
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryNone);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpNone);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsNone);
  EXPECT_STREQ(ssl.SSLCryptClass()->ClassName(), "TDFeSSLCryptClass");
  EXPECT_STREQ(ssl.SSLHttpClass()->ClassName(), "TDFeSSLHttpClass");
  EXPECT_STREQ(ssl.SSLXmlSignClass()->ClassName(), "TDFeSSLXmlSignClass");
  EXPECT_EQ(ssl.ArquivoPFX(), "");
  EXPECT_EQ(ssl.Senha(), "");
  EXPECT_EQ(ssl.ProxyHost(), "");
  EXPECT_EQ(ssl.TimeOut(), 5000);
  EXPECT_FALSE(ssl.TimeOutPorThread());
  EXPECT_TRUE(ssl.UseCertificateHTTP());
  EXPECT_EQ(ssl.StoreName(), "My");
  EXPECT_EQ(ssl.StoreLocation(), TSSLStoreLocation::slCurrentUser);
  EXPECT_EQ(ssl.SSLType(), TSSLType::LT_all);
  EXPECT_EQ(ssl.SSLDgst(), TSSLDgst::dgstSHA1);
  // Choosing a library after Clear still yields the fake, so Clear does not drop registrations.
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  EXPECT_STREQ(ssl.SSLXmlSignClass()->ClassName(), "FakeXmlSign");
}

// Libraries without a registration (Capicom crypt, Indy HTTP, MsXml signing) fall back to the base
// class rather than failing. WinINet and WinHttp share one fake class.
TEST_F(TDFeSSLTest, LibrarySwitchingThroughTheRegistry) {
  struct Case {
    const char* name;
    std::function<void(TDFeSSL&)> escolher;
    std::function<const char*(TDFeSSL&)> classe;
    std::string expected;
  } cases[] = {
      {"registered crypt", [](TDFeSSL& s) { s.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL); },
       [](TDFeSSL& s) { return s.SSLCryptClass()->ClassName(); }, "FakeCrypt"},
      {"unregistered crypt gets the base",
       [](TDFeSSL& s) { s.SetSSLCryptLib(TSSLCryptLib::cryCapicom); },
       [](TDFeSSL& s) { return s.SSLCryptClass()->ClassName(); }, "TDFeSSLCryptClass"},
      {"WinINet", [](TDFeSSL& s) { s.SetSSLHttpLib(TSSLHttpLib::httpWinINet); },
       [](TDFeSSL& s) { return s.SSLHttpClass()->ClassName(); }, "FakeHttp"},
      {"WinHttp shares the class", [](TDFeSSL& s) { s.SetSSLHttpLib(TSSLHttpLib::httpWinHttp); },
       [](TDFeSSL& s) { return s.SSLHttpClass()->ClassName(); }, "FakeHttp"},
      {"unregistered http", [](TDFeSSL& s) { s.SetSSLHttpLib(TSSLHttpLib::httpIndy); },
       [](TDFeSSL& s) { return s.SSLHttpClass()->ClassName(); }, "TDFeSSLHttpClass"},
      {"registered signer", [](TDFeSSL& s) { s.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2); },
       [](TDFeSSL& s) { return s.SSLXmlSignClass()->ClassName(); }, "FakeXmlSign"},
      {"unregistered signer", [](TDFeSSL& s) { s.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml); },
       [](TDFeSSL& s) { return s.SSLXmlSignClass()->ClassName(); }, "TDFeSSLXmlSignClass"},
  };
  for (const Case& c : cases) {
    TDFeSSL ssl;
    c.escolher(ssl);
    EXPECT_EQ(c.classe(ssl), c.expected) << c.name;
  }

  // The transport sees the new choice while it is created.
  TDFeSSL ssl;
  ssl.SetSSLHttpLib(TSSLHttpLib::httpWinINet);
  EXPECT_EQ(static_cast<testing::FakeHttp*>(ssl.SSLHttpClass())->lib_na_criacao,
            TSSLHttpLib::httpWinINet);
  // Moving between two libraries served by the same class still changes lib_na_criacao, so the
  // transport is built again with the new choice.
  ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
  EXPECT_EQ(static_cast<testing::FakeHttp*>(ssl.SSLHttpClass())->lib_na_criacao,
            TSSLHttpLib::httpWinHttp);
  // The facade's HTTPResultCode comes from its current transport, and the fake reports 200.
  EXPECT_EQ(ssl.HTTPResultCode(), 200);
}

// antes runs before CarregarCertificado and depois after it, and lido says whether the certificate
// must still count as loaded. A value equal to the stored one keeps the certificate, and a
// different one unloads it. The serial is compared in raw form with the stored form: "0a 1b" is
// stored as "0A1B", so setting "0A1B" keeps the certificate while "0a 1b" again unloads it. HTTP
// library and proxy changes never unload.
TEST_F(TDFeSSLTest, SettersThatUnloadOrKeepTheCertificate) {
  using Acao = std::function<void(TDFeSSL&)>;
  struct Case {
    const char* name;
    Acao antes;  // before the certificate is loaded
    Acao depois;
    bool lido;
  } cases[] = {
      {"same crypt library", nullptr,
       [](TDFeSSL& s) { s.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL); }, true},
      {"other crypt library", nullptr,
       [](TDFeSSL& s) { s.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt); }, false},
      {"other http library", nullptr, [](TDFeSSL& s) { s.SetSSLHttpLib(TSSLHttpLib::httpWinHttp); },
       true},
      {"same ArquivoPFX", [](TDFeSSL& s) { s.SetArquivoPFX("a.pfx"); },
       [](TDFeSSL& s) { s.SetArquivoPFX("a.pfx"); }, true},
      {"other ArquivoPFX", nullptr, [](TDFeSSL& s) { s.SetArquivoPFX("b.pfx"); }, false},
      {"same DadosPFX", [](TDFeSSL& s) { s.SetDadosPFX("pfx"); },
       [](TDFeSSL& s) { s.SetDadosPFX("pfx"); }, true},
      {"other DadosPFX", nullptr, [](TDFeSSL& s) { s.SetDadosPFX("pfx"); }, false},
      {"serial in its normal form again", [](TDFeSSL& s) { s.SetNumeroSerie("0a 1b"); },
       [](TDFeSSL& s) { s.SetNumeroSerie("0A1B"); }, true},
      {"serial in the same written form again", [](TDFeSSL& s) { s.SetNumeroSerie("0a 1b"); },
       [](TDFeSSL& s) { s.SetNumeroSerie("0a 1b"); }, false},
      {"same password", [](TDFeSSL& s) { s.SetSenha("1234"); },
       [](TDFeSSL& s) { s.SetSenha("1234"); }, true},
      {"other password", [](TDFeSSL& s) { s.SetSenha("1234"); },
       [](TDFeSSL& s) { s.SetSenha("4321"); }, false},
      {"empty password over one", [](TDFeSSL& s) { s.SetSenha("1234"); },
       [](TDFeSSL& s) { s.SetSenha(""); }, false},
      {"proxy", nullptr, [](TDFeSSL& s) { s.SetProxyHost("p"); }, true},
  };
  // The registered crypt fake is chosen first, so CarregarCertificado can succeed before each
  // change is tried.
  for (const Case& c : cases) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    if (c.antes) c.antes(ssl);
    ssl.CarregarCertificado();
    ASSERT_TRUE(ssl.CertificadoLido()) << c.name;
    c.depois(ssl);
    EXPECT_EQ(ssl.CertificadoLido(), c.lido) << c.name;
  }
}

// The three certificate sources push each other out in one direction only. DadosPFX leaves
// ArquivoPFX as it is, while ArquivoPFX or NumeroSerie empties DadosPFX. The serial is trimmed,
// stripped of inner spaces and upper-cased (" 0a 1b\t" gives "0A1B"). The password is kept
// verbatim, blanks included.
TEST_F(TDFeSSLTest, CertificateSourceNormalisation) {
  TDFeSSL ssl;
  ssl.SetArquivoPFX("a.pfx");
  ssl.SetDadosPFX("bytes");
  EXPECT_EQ(ssl.ArquivoPFX(), "a.pfx") << "DadosPFX keeps ArquivoPFX";
  ssl.SetArquivoPFX("b.pfx");
  EXPECT_EQ(ssl.DadosPFX(), "") << "ArquivoPFX empties DadosPFX";
  ssl.SetDadosPFX("bytes");
  ssl.SetNumeroSerie(" 0a 1b\t");
  EXPECT_EQ(ssl.NumeroSerie(), "0A1B");
  EXPECT_EQ(ssl.DadosPFX(), "");
  ssl.SetSenha("s3nh@ 123");
  EXPECT_EQ(ssl.Senha(), "s3nh@ 123");
  ssl.SetSenha("");
  EXPECT_EQ(ssl.Senha(), "");
}

// With no library chosen, the load marks the certificate as read with empty fields and a null
// context, and digest, selection and posting raise base-class messages. An empty public
// certificate returns false and leaves the certificate unloaded.
TEST_F(TDFeSSLTest, BaseCryptLoadsNothingAndDigestsFail) {
  TDFeSSL ssl;
  ssl.CarregarCertificado();
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.CertNumeroSerie(), "");
  EXPECT_EQ(ssl.CertCNPJ(), "");
  EXPECT_EQ(ssl.CertContextWinApi(), nullptr);
  EXPECT_EQ(
      Mensagem([&] { ssl.CalcHash(Bytes("abc"), TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa); }),
      "\"CalcHash\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(Mensagem([&] { ssl.SelecionarCertificado(); }),
            "\"SelecionarCertificado\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(Mensagem([&] { ssl.Enviar("<a/>", "https://h", ""); }),
            "Método \"Enviar\" não implementado em: TDFeSSLHttpClass");
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
  EXPECT_FALSE(ssl.CertificadoLido());
}

// SelecionarCertificado returns the fake's choice. A non-empty choice is stored as the normalised
// serial and loads the certificate. An empty choice means cancel, and nothing is loaded.
TEST_F(TDFeSSLTest, SelecionarCertificadoLoadsTheChosenOne) {
  struct Case {
    const char* name;
    std::string escolha;
    bool lido;
  } cases[] = {
      {"chosen", "0a 1b", true},
      {"cancelled", "", false},
  };
  for (const Case& c : cases) {
    FakeCrypt::escolha = c.escolha;
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    EXPECT_EQ(ssl.SelecionarCertificado(), c.escolha) << c.name;
    EXPECT_EQ(ssl.CertificadoLido(), c.lido) << c.name;
    EXPECT_EQ(ssl.NumeroSerie(), c.lido ? "0A1B" : "") << c.name;
  }
  // escolha is static, so it is emptied here to keep later tests from inheriting a choice.
  FakeCrypt::escolha.clear();
}

// When the input begins with the UTF-8 declaration, the result begins with it too, whether the
// library dropped it, changed it or kept it. Without a declaration, or with a declaration of
// another encoding, the library's output comes back unchanged in these cases.
TEST_F(TDFeSSLTest, AssinarKeepsTheUtf8Declaration) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string iso = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  const std::string outra = "<?xml version=\"1.0\"?>";
  struct Case {
    const char* name;
    std::string xml, da_biblioteca, expected;
  } cases[] = {
      {"declaration lost by the library", utf8 + "<a/>", "<a>s</a>", utf8 + "<a>s</a>"},
      {"other declaration replaced", utf8 + "<a/>", outra + "<a>s</a>", utf8 + "<a>s</a>"},
      {"same declaration kept", utf8 + "<a/>", utf8 + "<a>s</a>", utf8 + "<a>s</a>"},
      {"no declaration", "<a/>", "<a>s</a>", "<a>s</a>"},
      {"declaration of another encoding", iso + "<a/>", "<a>s</a>", "<a>s</a>"},
  };
  TDFeSSL ssl;
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  for (const Case& c : cases) {
    // One facade serves all cases, and only the fake's static result changes between them.
    FakeXmlSign::resultado = c.da_biblioteca;
    EXPECT_EQ(ssl.Assinar(c.xml, "a", "a"), c.expected) << c.name;
  }
}

// The hook receives the XML and the doc, inf, node, ns and id arguments, but not the attribute
// argument. A hook that leaves the XML as it is lets the library sign once, and the UTF-8
// declaration is restored on the result. A hook that rewrites the XML replaces the library call,
// and its text is returned with no declaration added.
TEST_F(TDFeSSLTest, AssinarWithHook) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> gancho;
    std::string expected;
    int chamadas_biblioteca;
  } cases[] = {
      {"observing hook", [](std::string&) {}, "<a>biblioteca</a>", 1},
      {"signing hook", [](std::string& x) { x = "<a>gancho</a>"; }, "<a>gancho</a>", 0},
  };
  for (const Case& c : cases) {
    TDFeSSL ssl;
    ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    FakeXmlSign::resultado = "<a>biblioteca</a>";
    FakeXmlSign::chamadas = 0;
    std::string visto;
    ssl.SetAntesDeAssinar([&](std::string& xml, const std::string& doc, const std::string& inf,
                              const std::string& node, const std::string& ns,
                              const std::string& id) {
      visto = xml + "|" + doc + "|" + inf + "|" + node + "|" + ns + "|" + id;
      c.gancho(xml);
    });
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>";
    const std::string r = ssl.Assinar(xml, "doc", "inf", "node", "ns", "id", "attr");
    EXPECT_EQ(visto, xml + "|doc|inf|node|ns|id") << c.name;
    EXPECT_EQ(FakeXmlSign::chamadas, c.chamadas_biblioteca) << c.name;
    if (c.chamadas_biblioteca == 0) {
      EXPECT_EQ(r, c.expected) << c.name;
    } else {
      EXPECT_EQ(r, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + c.expected) << c.name;
    }
  }
}

// Validar empties the message argument before checking anything. An empty schema path raises, and
// a missing path or a directory both raise "Não encontrado" with the path between CRLFs. Only an
// existing file reaches the fake, which writes "validado com" and the path.
TEST_F(TDFeSSLTest, ValidarChecksTheSchemaFile) {
  TDFeSSL ssl;
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  std::string msg = "sobra";
  EXPECT_EQ(Mensagem([&] { ssl.Validar("<a/>", "", msg); }), "Arquivo de Schema não especificado");
  EXPECT_EQ(msg, "");
  const std::string ausente = std::string(VORN_TEST_TMP) + "/nao_existe.xsd";
  EXPECT_EQ(Mensagem([&] { ssl.Validar("<a/>", ausente, msg); }),
            "Arquivo \r\n" + ausente + "\r\nNão encontrado");
  EXPECT_EQ(Mensagem([&] { ssl.Validar("<a/>", VORN_TEST_TMP, msg); }),
            "Arquivo \r\n" + std::string(VORN_TEST_TMP) + "\r\nNão encontrado");
  const std::string xsd = std::string(VORN_TEST_TMP) + "/existe.xsd";
  std::ofstream(xsd) << "<xs:schema/>";
  EXPECT_TRUE(ssl.Validar("<a/>", xsd, msg));
  EXPECT_EQ(msg, "validado com " + xsd);
}

// The document number is accepted in formatted form. Comparison stops if either side is a CPF. A
// CNPJ with bad check digits raises, and a different company raises. Another branch with the same
// first eight digits (11222333) passes. An empty expected message means no exception.
TEST_F(TDFeSSLTest, ValidarCNPJCertificado) {
  struct Case {
    const char* name;
    std::string subject, documento, expected;
  } cases[] = {
      {"same CNPJ", "CN=E:11222333000181", "11222333000181", ""},
      {"formatted document", "CN=E:11222333000181", "11.222.333/0001-81", ""},
      {"other branch of the company", "CN=E:11222333000181", "11222333000262", ""},
      {"document with a CPF", "CN=E:11222333000181", "11144477735", ""},
      {"certificate with a CPF", "CN=F:11144477735", "99888777000100", ""},
      {"invalid document", "CN=E:11222333000181", "11222333000182",
       "Erro CNPJ Documento: CNPJ inválido"},
      {"other company", "CN=E:11222333000181", "99888777000100",
       "O CNPJ do Documento é diferente do CNPJ do Certificado Digital"},
  };
  for (const Case& c : cases) {
    FakeCrypt::subject = c.subject;
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    std::string msg;
    try {
      ssl.ValidarCNPJCertificado(c.documento);
    } catch (const EVornDFeException& e) {
      msg = e.Message();
    }
    EXPECT_EQ(msg, c.expected) << c.name;
  }
  // The shared subject is set to a fixed company subject, so later tests do not depend on the last
  // case of this table.
  FakeCrypt::subject = "CN=EMPRESA TESTE LTDA:11222333000181, O=ICP-Brasil, C=BR";
}

// --- digests --------------------------------------------------------------------

std::string Executar(const std::string& comando) {
  std::string saida;
  // Runs the command through the shell and gathers all of its standard output. If popen fails the
  // result is empty, which the caller's ASSERT_FALSE catches.
  FILE* p = popen(comando.c_str(), "r");
  if (p == nullptr) return saida;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
  pclose(p);
  return saida;
}

// Each output form is checked against the openssl command line on the same file: binary from
// -binary, hex from the first field of -r upper-cased, and base64 from openssl base64 -A trimmed.
// MD4 is requested with the legacy provider loaded.
TEST_F(TDFeSSLTest, HashFormsMatchTheOpensslCommand) {
  const std::string arquivo = std::string(VORN_TEST_TMP) + "/dados.bin";
  // The explicit length keeps the bytes after the embedded zero, so any C-string handling of the
  // input would change every digest.
  const Bytes dados("conteúdo\0com zero\r\n", 21);
  std::ofstream(arquivo, std::ios::binary) << dados;
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  struct Case {
    TSSLDgst digest;
    const char* opcao;
  } cases[] = {
      {TSSLDgst::dgstMD4, "-md4 -provider legacy -provider default"},
      {TSSLDgst::dgstMD5, "-md5"},
      {TSSLDgst::dgstSHA1, "-sha1"},
      {TSSLDgst::dgstSHA256, "-sha256"},
      {TSSLDgst::dgstSHA512, "-sha512"},
  };
  for (const Case& c : cases) {
    const std::string base = std::string("openssl dgst ") + c.opcao + " ";
    const std::string binario = Executar(base + "-binary " + arquivo);
    ASSERT_FALSE(binario.empty()) << c.opcao;
    std::string hexa = Executar(base + "-r " + arquivo);
    // "-r" prints the hash and then the file name, so only the text before the first space is
    // kept. It is upper-cased because the facade writes upper-case hex.
    hexa = UpperCase(hexa.substr(0, hexa.find(' ')));
    std::string b64 = Executar(base + "-binary " + arquivo + " | openssl base64 -A");

    EXPECT_EQ(ssl.CalcHash(dados, c.digest, TSSLHashOutput::outBinary), binario) << c.opcao;
    EXPECT_EQ(ssl.CalcHash(dados, c.digest, TSSLHashOutput::outHexa), hexa) << c.opcao;
    EXPECT_EQ(ssl.CalcHash(dados, c.digest, TSSLHashOutput::outBase64), Trim(b64)) << c.opcao;
    EXPECT_EQ(ssl.CalcHashArquivo(arquivo, c.digest, TSSLHashOutput::outHexa), hexa) << c.opcao;
    std::istringstream stream(dados);
    stream.seekg(5);  // read from the start whatever the position
    EXPECT_EQ(ssl.CalcHash(&stream, c.digest, TSSLHashOutput::outHexa), hexa) << c.opcao;
    EXPECT_TRUE(ssl.ValidarHash(dados, c.digest, binario)) << c.opcao;
    // One extra byte must turn the same expected digest into a failed validation.
    EXPECT_FALSE(ssl.ValidarHash(dados + "x", c.digest, binario)) << c.opcao;
  }
  // A string list is hashed as its lines, each ending in CRLF, so {"a","b"} hashes like
  // "a\r\nb\r\n".
  TStringList lista;
  lista.Add("a");
  lista.Add("b");
  EXPECT_EQ(ssl.CalcHash(lista, TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa),
            ssl.CalcHash(Bytes("a\r\nb\r\n"), TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa));
}

// Input is checked in this order: a null stream gives "Stream inválido", then an empty stream or
// empty Bytes gives "Stream vazio", and only after that does an empty expected hash give "Hash
// vazio". For that reason empty Bytes with an empty hash reports the stream. A path that cannot be
// opened as a file, a directory included, is quoted in the message.
TEST_F(TDFeSSLTest, HashFailures) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  std::istringstream vazio("");
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string expected;
  } cases[] = {
      {"missing stream",
       [&] {
         ssl.CalcHash(static_cast<std::istream*>(nullptr), TSSLDgst::dgstSHA1,
                      TSSLHashOutput::outHexa);
       },
       "Stream inválido"},
      {"empty stream", [&] { ssl.CalcHash(&vazio, TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa); },
       "Stream vazio"},
      {"empty bytes", [&] { ssl.CalcHash(Bytes(), TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa); },
       "Stream vazio"},
      {"ValidarHash missing stream",
       [&] { ssl.ValidarHash(static_cast<std::istream*>(nullptr), TSSLDgst::dgstSHA1, "h"); },
       "Stream inválido"},
      {"ValidarHash empty", [&] { ssl.ValidarHash(Bytes(), TSSLDgst::dgstSHA1, ""); },
       "Stream vazio"},
      {"ValidarHash without hash", [&] { ssl.ValidarHash(Bytes("a"), TSSLDgst::dgstSHA1, ""); },
       "Hash vazio"},
      {"missing file",
       [&] { ssl.CalcHashArquivo("/nao/existe.bin", TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa); },
       "Não foi possível abrir o arquivo \"/nao/existe.bin\""},
      {"folder",
       [&] { ssl.CalcHashArquivo(VORN_TEST_TMP, TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa); },
       "Não foi possível abrir o arquivo \"" + std::string(VORN_TEST_TMP) + "\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Mensagem(c.call), c.expected) << c.name;
}

TEST_F(TDFeSSLTest, HexaKeepsLeadingZeros) {
  // A library whose "digest" is the input itself shows the output forms.
  struct Eco : public TDFeSSLCryptClass {
    using TDFeSSLCryptClass::TDFeSSLCryptClass;
    Bytes CalcHash(std::istream& s, TSSLDgst, bool) override { return LerStream(s); }
  };
  // RegistrarClasseCrypt returns the factory it replaces, which is put back at the end so Capicom
  // returns to its earlier state.
  const auto anterior =
      RegistrarClasseCrypt(TSSLCryptLib::cryCapicom, &CriarInstancia<TDFeSSLCryptClass, Eco>);
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom);
  // Hex output is two digits per byte, so 0x0a gives "0A" rather than "A", and the whole input
  // gives "0AFF"; the same two bytes in base64 give "Cv8=".
  EXPECT_EQ(ssl.CalcHash(Bytes("\x0a\xff"), TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa), "0AFF");
  EXPECT_EQ(ssl.CalcHash(Bytes("\x0a\xff"), TSSLDgst::dgstSHA1, TSSLHashOutput::outBase64), "Cv8=");
  RegistrarClasseCrypt(TSSLCryptLib::cryCapicom, anterior);
}

// Key lengths straddle each digest's block size (64 bytes for SHA-1, SHA-256 and MD5, 128 for
// SHA-512). Keys up to the block size are padded, and longer ones (65, 80, 129) are first hashed,
// as HMAC defines, so both paths are checked.
TEST_F(TDFeSSLTest, CalcHMACMatchesOpenSSL) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  struct Case {
    TSSLDgst digest;
    const EVP_MD* md;
    size_t chave;
  } cases[] = {
      {TSSLDgst::dgstSHA1, EVP_sha1(), 20},      {TSSLDgst::dgstSHA1, EVP_sha1(), 64},
      {TSSLDgst::dgstSHA1, EVP_sha1(), 65},      {TSSLDgst::dgstSHA256, EVP_sha256(), 64},
      {TSSLDgst::dgstSHA256, EVP_sha256(), 65},  {TSSLDgst::dgstSHA512, EVP_sha512(), 64},
      {TSSLDgst::dgstSHA512, EVP_sha512(), 128}, {TSSLDgst::dgstSHA512, EVP_sha512(), 129},
      {TSSLDgst::dgstMD5, EVP_md5(), 80},
  };
  const Bytes mensagem = "mensagem a autenticar";
  for (const Case& c : cases) {
    Bytes chave;
    // The key bytes are i*7+1, a fixed pattern, so every run compares the same values.
    for (size_t i = 0; i < c.chave; ++i) chave += static_cast<char>(i * 7 + 1);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The reference value comes from OpenSSL's one-shot HMAC with the matching EVP digest.
    HMAC(c.md, chave.data(), static_cast<int>(chave.size()),
         reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size(), out, &len);
    EXPECT_EQ(ssl.CalcHMAC(mensagem, chave, c.digest), Bytes(reinterpret_cast<char*>(out), len))
        << "digest " << static_cast<int>(c.digest) << ", key " << c.chave;
  }
}

// --- posting --------------------------------------------------------------------

TEST_F(TDFeSSLTest, DirectPost) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
  // Without a thread, the facade posts on its own transport, as the owner recorded by the fake
  // shows. An empty mime argument becomes SOAP 1.2 with UTF-8. The certificate is loaded before
  // the post because UseCertificateHTTP starts on.
  EXPECT_EQ(ssl.Enviar("<a/>", "https://h/ws", "acao", ""), "resposta");
  auto& c = ControleHttp();
  EXPECT_EQ(c.mime_type, "application/soap+xml; charset=utf-8");
  EXPECT_EQ(c.soap_action, "acao");
  EXPECT_EQ(c.dono, &ssl);
  EXPECT_TRUE(c.dono_com_certificado) << "loaded before posting";
  // An explicit mime type is passed through unchanged.
  ssl.Enviar("<a/>", "https://h/ws", "acao", "text/xml");
  EXPECT_EQ(c.mime_type, "text/xml");

  // After unloading, and with UseCertificateHTTP off, the post goes out without loading the
  // certificate again.
  ssl.DescarregarCertificado();
  ssl.SetUseCertificateHTTP(false);
  ssl.Enviar("<a/>", "https://h/ws", "acao", "");
  EXPECT_FALSE(c.dono_com_certificado);

  // A transport error reaches the caller with its own text. A successful post right after it shows
  // that the facade's lock is not left held when a post fails.
  c.erro = "falhou";
  EXPECT_EQ(Mensagem([&] { ssl.Enviar("<a/>", "https://h/ws", "", ""); }), "falhou");
  c.erro.clear();
  EXPECT_EQ(ssl.Enviar("<a/>", "https://h/ws", "", ""), "resposta") << "lock released";
}

// Every threaded test shares this setup: a registered crypt fake, a WinINet transport, a timeout
// per thread and a proxy, whose value later shows which settings the thread copied.
class ThreadedPostTest : public TDFeSSLTest {
 protected:
  void SetUp() override {
    ssl_.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl_.SetSSLHttpLib(TSSLHttpLib::httpWinINet);
    ssl_.SetTimeOutPorThread(true);
    ssl_.SetProxyHost("proxy.local");
  }
  testing::RelogioFalso relogio_;
  TDFeSSL ssl_;
};

// A non-empty answer is returned. An empty answer, or an error whose message is empty, becomes the
// timeout text. An error with text is prefixed with "Erro na thread de envio: ". concluidas rises
// by one per case, so each Enviar has finished its thread before returning.
TEST_F(ThreadedPostTest, AnswerEmptyAnswerAndError) {
  struct Case {
    const char* name;
    std::string resposta, erro;
    bool erro_vazio;
    std::string expected;
  } cases[] = {
      {"answer", "<ok/>", "", false, "<ok/>"},
      {"empty answer", "", "", false, "Timeout - Não foi possível obter a resposta do servidor"},
      {"error", "", "recusado", false, "Erro na thread de envio: recusado"},
      {"error without message", "", "", true,
       "Timeout - Não foi possível obter a resposta do servidor"},
  };
  relogio_.avancar = false;  // the wait ends only when the thread is done
  auto& c = ControleHttp();
  int n = 0;
  for (const Case& k : cases) {
    c.resposta = k.resposta;
    c.erro = k.erro;
    c.erro_vazio = k.erro_vazio;
    std::string r;
    try {
      r = ssl_.Enviar("<a/>", "https://h/ws", "acao", "");
    } catch (const EVornDFeException& e) {
      r = e.Message();
    }
    EXPECT_EQ(r, k.expected) << k.name;
    ++n;
    EXPECT_EQ(c.concluidas, n) << k.name;
  }
  // The post ran on a second object of the facade's class, with a copy of
  // the settings and its own certificate.
  EXPECT_NE(c.dono, &ssl_);
  // The copy received the proxy and loaded its own certificate, and the default mime type applies
  // on the thread path too.
  EXPECT_EQ(c.proxy_host, "proxy.local");
  EXPECT_TRUE(c.dono_com_certificado);
  EXPECT_EQ(c.mime_type, "application/soap+xml; charset=utf-8");
}

// Positive timeouts are cut to whole seconds, with one second as the least. At 50 ms per sleep,
// 5500 or 5999 gives 5 s, which takes 100 sleeps to reach and one more to pass, hence 101. 999,
// 1000 and 1 each give 1 s, hence 21. A zero timeout is passed after the first sleep.
TEST_F(ThreadedPostTest, TimeOutWaitsWholeSecondsAtLeastOne) {
  struct Case {
    int32_t timeout;
    int sonos;  // 50 ms sleeps until the deadline is passed
  } cases[] = {
      {5500, 101}, {5999, 101}, {1000, 21}, {999, 21}, {1, 21}, {0, 1},
  };
  auto& c = ControleHttp();
  relogio_.esperar_envio = true;
  for (const Case& k : cases) {
    // The shared control is reset for each case, and bloquear makes the fake post hang until
    // released, so only the deadline ends the wait.
    c.Reiniciar();
    c.bloquear = true;
    relogio_.sonos = 0;
    ssl_.SetTimeOut(k.timeout);
    EXPECT_EQ(Mensagem([&] { ssl_.Enviar("<a/>", "https://h/ws", "acao", ""); }),
              "Timeout - Não foi possível obter a resposta do servidor")
        << k.timeout;
    EXPECT_EQ(relogio_.sonos, k.sonos) << k.timeout;
    c.EsperarFim(1, 1);  // the abandoned post was aborted and ends by itself
    // After the timeout, the abandoned thread's transport must have been aborted.
    EXPECT_TRUE(c.abortado) << k.timeout;
  }
}

// abortar_libera false keeps the post blocked after the abort. The facade is then changed, cleared
// and destroyed while the post still hangs.
TEST_F(ThreadedPostTest, AbandonedPostOutlivesTheFacade) {
  auto& c = ControleHttp();
  c.bloquear = true;
  c.abortar_libera = false;  // a library that cannot stop at once
  c.resposta = "tarde";
  relogio_.esperar_envio = true;
  {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
    ssl.SetTimeOutPorThread(true);
    ssl.SetProxyHost("proxy.original");
    ssl.SetTimeOut(2000);
    EXPECT_EQ(Mensagem([&] { ssl.Enviar("<a/>", "https://h/ws", "", ""); }),
              "Timeout - Não foi possível obter a resposta do servidor");
    // None of these later changes, nor the destruction that follows, may reach the running post,
    // which works on its own copy.
    ssl.SetProxyHost("outro");
    ssl.SetSSLHttpLib(TSSLHttpLib::httpNone);
    ssl.SetSSLCryptLib(TSSLCryptLib::cryNone);
    ssl.Clear();
  }
  c.Liberar();
  c.EsperarFim(1, 1);  // only the fixture's own object is left
  // Once released, the thread still reports the original proxy and a loaded certificate, so it
  // holds copies rather than references into the destroyed facade.
  EXPECT_EQ(c.proxy_host, "proxy.original");
  EXPECT_TRUE(c.dono_com_certificado);
}

TEST_F(ThreadedPostTest, InvalidArguments) {
  // An empty XML or an empty URL is rejected before any thread starts, and a null owner in
  // TDFeSendThread's constructor gives the same message.
  EXPECT_EQ(Mensagem([&] { ssl_.Enviar("", "https://h/ws", "", ""); }),
            "TDFeSendThread, parâmetros inválidos");
  EXPECT_EQ(Mensagem([&] { ssl_.Enviar("<a/>", "", "", ""); }),
            "TDFeSendThread, parâmetros inválidos");
  EXPECT_EQ(Mensagem([&] {
              TDFeSendThread t(nullptr, &CriarInstancia<TDFeSSLHttpClass, testing::FakeHttp>,
                               "<a/>", "u", "", "");
            }),
            "TDFeSendThread, parâmetros inválidos");
}

// EsperarEntrada waits until the run is blocked inside the fake, so Done is checked mid-run and
// must be false. Done turns true only after the run returns.
TEST_F(ThreadedPostTest, DoneOnlyWhenTheRunEnded) {
  auto& c = ControleHttp();
  c.bloquear = true;
  c.erro_vazio = true;
  TDFeSendThread t(&ssl_, &CriarInstancia<TDFeSSLHttpClass, testing::FakeHttp>, "<a/>", "u", "",
                   "m");
  c.EsperarEntrada(1);
  EXPECT_FALSE(t.Done());
  c.Liberar();
  while (!t.Done()) std::this_thread::yield();
  // With erro_vazio the run ends with an empty response and an empty exception message. The facade
  // turns that pair into the timeout text, as the earlier table shows.
  EXPECT_EQ(t.Response(), "");
  EXPECT_EQ(t.ExceptMessage(), "");
}

}  // namespace
}  // namespace vorn
