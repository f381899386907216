/*
 * Tests the SSL support types without a real crypto library. It covers enumeration positions, the
 * values TDadosCertificado derives from subject and issuer strings, the owning certificate list,
 * and the base library classes. Those base classes raise EVornDFeException with the runtime class
 * name in the text. Small subclasses rename the base classes and lift protected helpers of the XML
 * signer into public view, so template insertion, signed-XML tidying and digest detection can be
 * called like plain functions. Each test builds its own objects, and most run a table of cases
 * that streams the case name into any failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "framework/signature_template.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"

namespace vorn {
namespace {

// The table pins the value Ordinal returns for each enumerator, so inserting or reordering an
// enumerator breaks it. Several lists start at 1 here, while TSSLCryptLib, TSSLDgst and
// TSSLStoreLocation start at 0.
TEST(SSLEnumerations, DeclaredOrder) {
  struct Case {
    const char* name;
    int ordinal, expected;
  } cases[] = {
      {"cryNone", Ordinal(TSSLCryptLib::cryNone), 0},
      {"cryOpenSSL", Ordinal(TSSLCryptLib::cryOpenSSL), 1},
      {"cryCapicom", Ordinal(TSSLCryptLib::cryCapicom), 2},
      {"cryWinCrypt", Ordinal(TSSLCryptLib::cryWinCrypt), 3},
      {"httpWinINet", Ordinal(TSSLHttpLib::httpWinINet), 1},
      {"httpWinHttp", Ordinal(TSSLHttpLib::httpWinHttp), 2},
      {"httpOpenSSL", Ordinal(TSSLHttpLib::httpOpenSSL), 3},
      {"httpIndy", Ordinal(TSSLHttpLib::httpIndy), 4},
      {"xsXmlSec", Ordinal(TSSLXmlSignLib::xsXmlSec), 1},
      {"xsMsXml", Ordinal(TSSLXmlSignLib::xsMsXml), 2},
      {"xsMsXmlCapicom", Ordinal(TSSLXmlSignLib::xsMsXmlCapicom), 3},
      {"xsLibXml2", Ordinal(TSSLXmlSignLib::xsLibXml2), 4},
      {"libOpenSSL", Ordinal(TSSLLib::libOpenSSL), 1},
      {"libCapicom", Ordinal(TSSLLib::libCapicom), 2},
      {"libCapicomSoap", Ordinal(TSSLLib::libCapicomSoap), 3},
      {"libWinCrypt", Ordinal(TSSLLib::libWinCrypt), 4},
      {"libCustom", Ordinal(TSSLLib::libCustom), 5},
      {"dgstMD2", Ordinal(TSSLDgst::dgstMD2), 0},
      {"dgstMD4", Ordinal(TSSLDgst::dgstMD4), 1},
      {"dgstMD5", Ordinal(TSSLDgst::dgstMD5), 2},
      {"dgstRMD160", Ordinal(TSSLDgst::dgstRMD160), 3},
      {"dgstSHA", Ordinal(TSSLDgst::dgstSHA), 4},
      {"dgstSHA1", Ordinal(TSSLDgst::dgstSHA1), 5},
      {"dgstSHA256", Ordinal(TSSLDgst::dgstSHA256), 6},
      {"dgstSHA512", Ordinal(TSSLDgst::dgstSHA512), 7},
      {"outBase64", Ordinal(TSSLHashOutput::outBase64), 1},
      {"outBinary", Ordinal(TSSLHashOutput::outBinary), 2},
      {"tpcA1", Ordinal(TSSLTipoCertificado::tpcA1), 1},
      {"tpcA3", Ordinal(TSSLTipoCertificado::tpcA3), 2},
      {"slMemory", Ordinal(TSSLStoreLocation::slMemory), 0},
      {"slLocalMachine", Ordinal(TSSLStoreLocation::slLocalMachine), 1},
      {"slCurrentUser", Ordinal(TSSLStoreLocation::slCurrentUser), 2},
      {"slActiveDirectory", Ordinal(TSSLStoreLocation::slActiveDirectory), 3},
      {"slSmartCard", Ordinal(TSSLStoreLocation::slSmartCard), 4},
      {"LT_SSLv2", Ordinal(TSSLType::LT_SSLv2), 1},
      {"LT_SSLv3", Ordinal(TSSLType::LT_SSLv3), 2},
      {"LT_TLSv1", Ordinal(TSSLType::LT_TLSv1), 3},
      {"LT_TLSv1_1", Ordinal(TSSLType::LT_TLSv1_1), 4},
      {"LT_TLSv1_2", Ordinal(TSSLType::LT_TLSv1_2), 5},
      {"LT_SSHv2", Ordinal(TSSLType::LT_SSHv2), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ordinal, c.expected) << c.name;
  // EnumFromOrdinal returns an optional: 6 maps back to LT_SSHv2, while 7 and -1 give no value
  // instead of an unchecked cast.
  EXPECT_EQ(EnumFromOrdinal<TSSLType>(6), TSSLType::LT_SSHv2);
  EXPECT_FALSE(EnumFromOrdinal<TSSLType>(7).has_value());
  EXPECT_FALSE(EnumFromOrdinal<TSSLCryptLib>(-1).has_value());
}

// SetSubjectName derives RazaoSocial from the text after CN=. The name stops at the first later
// colon, even one inside another part such as OU=...:A1. With no colon it stops at the next comma.
// The digits after the colon become CNPJ only when their check digits are valid, for a 14-digit
// CNPJ or an 11-digit CPF, so 11222333000182 gives an empty CNPJ. The name keeps its blanks.
TEST(TDadosCertificado, DerivationsFromSubject) {
  struct Case {
    const char* name;
    std::string subject, razao_social, cnpj;
  } cases[] = {
      {"company with CNPJ", "CN=EMPRESA TESTE LTDA:11222333000181, OU=AR X, O=ICP-Brasil, C=BR",
       "EMPRESA TESTE LTDA", "11222333000181"},
      {"person with CPF", "CN=FULANO DE TAL:11144477735, OU=PF A1, C=BR", "FULANO DE TAL",
       "11144477735"},
      {"invalid check digits", "CN=EMPRESA:11222333000182, C=BR", "EMPRESA", ""},
      {"no colon ends at the comma", "CN=EMPRESA SEM NUMERO, O=ICP-Brasil, C=BR",
       "EMPRESA SEM NUMERO", ""},
      {"no CN=", "O=ICP-Brasil, OU=AR X, C=BR", "", ""},
      {"colon in a later part ends the name there", "CN=EMPRESA X, OU=RFB e-CNPJ:A1, C=BR",
       "EMPRESA X, OU=RFB e-CNPJ", ""},
      {"common name last, fewer than 14 characters left", "C=BR, CN=NOME:11222333000181", "NOME",
       "11222333000181"},
      {"name not trimmed", "CN= NOME :11222333000181", " NOME ", "11222333000181"},
  };
  // A fresh object per case, so no value derived by an earlier subject can leak into the next one.
  for (const Case& c : cases) {
    TDadosCertificado d;
    d.SetSubjectName(c.subject);
    EXPECT_EQ(d.RazaoSocial(), c.razao_social) << c.name;
    EXPECT_EQ(d.CNPJ(), c.cnpj) << c.name;
  }
}

// Certificadora is the CN value cut before " RFB" when present, otherwise at the next comma,
// otherwise at the end, and then trimmed. For example, "AC SERASA RFB v5" gives "AC SERASA".
// RazaoSocial, by contrast, is not trimmed.
TEST(TDadosCertificado, CertificadoraFromIssuer) {
  struct Case {
    const char* name;
    std::string issuer, expected;
  } cases[] = {
      {"up to RFB, trimmed", "CN=AC SERASA RFB v5, OU=Secretaria, O=ICP-Brasil, C=BR", "AC SERASA"},
      {"up to the comma", "CN=AC VALID v5, O=ICP-Brasil, C=BR", "AC VALID v5"},
      {"to the end, trimmed", "O=ICP-Brasil, CN= AC FINAL ", "AC FINAL"},
      {"no CN=", "O=ICP-Brasil, C=BR", ""},
  };
  for (const Case& c : cases) {
    TDadosCertificado d;
    d.SetIssuerName(c.issuer);
    EXPECT_EQ(d.Certificadora(), c.expected) << c.name;
  }
}

// Setting the same subject a second time does not re-derive anything, so values written by hand
// survive it. Clear empties the strings, zeroes DataVenc and puts Tipo back to tpcDesconhecido.
TEST(TDadosCertificado, SameSubjectDoesNotRecomputeAndClearEmpties) {
  TDadosCertificado d;
  d.SetSubjectName("CN=A:11222333000181");
  d.SetRazaoSocial("escrito");
  d.SetCNPJ("1");
  d.SetSubjectName("CN=A:11222333000181");
  EXPECT_EQ(d.RazaoSocial(), "escrito");
  EXPECT_EQ(d.CNPJ(), "1");
  d.SetTipo(TSSLTipoCertificado::tpcA3);
  d.SetDataVenc(TDateTime::EncodeDate(2030, 1, 1));
  d.Clear();
  EXPECT_EQ(d.SubjectName(), "");
  EXPECT_EQ(d.CNPJ(), "");
  EXPECT_TRUE(d.DataVenc().IsZero());
  EXPECT_EQ(d.Tipo(), TSSLTipoCertificado::tpcDesconhecido);
}

// The list owns its items. New appends an item and returns it for editing, Add takes a unique_ptr
// and returns the new index (1 for the second item), and SetObject swaps in a new owned object at
// an existing index.
TEST(TListaCertificados, OwnsAndChecksIndexes) {
  TListaCertificados lista;
  lista.New().SetNumeroSerie("01");
  auto d = std::make_unique<TDadosCertificado>();
  d->SetNumeroSerie("02");
  EXPECT_EQ(lista.Add(std::move(d)), 1);
  auto e = std::make_unique<TDadosCertificado>();
  e->SetNumeroSerie("03");
  // Replacing index 0 turns serial 01 into 03 but leaves Count at 2, because SetObject replaces
  // and does not insert.
  lista.SetObject(0, std::move(e));
  EXPECT_EQ(lista.Count(), 2);
  EXPECT_EQ(lista[0].NumeroSerie(), "03");
  EXPECT_EQ(lista.GetObject(1).NumeroSerie(), "02");
  // Both one past the end and a negative index raise Exception, so callers must keep indexes
  // within 0..Count-1.
  EXPECT_THROW(lista.GetObject(2), Exception);
  EXPECT_THROW(lista.GetObject(-1), Exception);
  lista.Clear();
  EXPECT_EQ(lista.Count(), 0);
}

// Classes that keep every base behaviour under their own name.
class MeiaCrypt : public TDFeSSLCryptClass {
 public:
  using TDFeSSLCryptClass::TDFeSSLCryptClass;
  const char* ClassName() const override { return "MeiaCrypt"; }
};
class MeiaHttp : public TDFeSSLHttpClass {
 public:
  using TDFeSSLHttpClass::TDFeSSLHttpClass;
  const char* ClassName() const override { return "MeiaHttp"; }
  // Configurar calls ConfigurarHTTP with placeholder arguments, only to reach the base error
  // message.
  void Configurar() { ConfigurarHTTP("u", "a", "m"); }
};
// Besides the renamed ClassName, this subclass re-exposes three signer helpers. Two of them are
// called through the class name below, so those two are static.
class MeiaXmlSign : public TDFeSSLXmlSignClass {
 public:
  using TDFeSSLXmlSignClass::TDFeSSLXmlSignClass;
  const char* ClassName() const override { return "MeiaXmlSign"; }
  using TDFeSSLXmlSignClass::AjustarXmlAssinado;
  using TDFeSSLXmlSignClass::DigestDaAssinatura;
  using TDFeSSLXmlSignClass::InserirModeloAssinatura;
};

// Each base method here raises EVornDFeException built from ClassName(), so the text follows the
// runtime type: the same Enviar call names TDFeSSLHttpClass on the base and MeiaHttp on the
// subclass. The wording depends on the method. It may be a quoted name with "não suportado em",
// "Método ... não implementado em" for the HTTP methods, or Class.Assinar for signing.
TEST(LibraryBaseClasses, MessagesNameTheClass) {
  std::istringstream s("x");
  std::string msg = "sobra";
  // Each object is built with a null owner, and none of these calls needs one before it raises.
  TDFeSSLCryptClass crypt_base(nullptr);
  MeiaCrypt crypt(nullptr);
  MeiaHttp http(nullptr);
  TDFeSSLHttpClass http_base(nullptr);
  TDFeSSLXmlSignClass xml_base(nullptr);
  MeiaXmlSign xml(nullptr);
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string expected;
  } cases[] = {
      {"CalcHash", [&] { crypt.CalcHash(s, TSSLDgst::dgstSHA1, false); },
       "\"CalcHash\" não suportado em: MeiaCrypt"},
      {"ValidarHash", [&] { crypt.ValidarHash(s, TSSLDgst::dgstSHA1, "h", false); },
       "\"ValidarHash\" não suportado em: MeiaCrypt"},
      {"SelecionarCertificado", [&] { crypt.SelecionarCertificado(); },
       "\"SelecionarCertificado\" não suportado em: MeiaCrypt"},
      {"LerCertificadosStore", [&] { crypt_base.LerCertificadosStore(); },
       "\"LerCertificadosStore\" não suportado em: TDFeSSLCryptClass"},
      {"CarregarCertificadoPublico", [&] { crypt.CarregarCertificadoPublico("MII"); },
       "\"CarregarCertificadoPublico\" não suportado em: MeiaCrypt"},
      {"Enviar", [&] { http_base.Enviar("<a/>", "https://x", "", ""); },
       "Método \"Enviar\" não implementado em: TDFeSSLHttpClass"},
      {"Enviar derived", [&] { http.Enviar("<a/>", "https://x", "", ""); },
       "Método \"Enviar\" não implementado em: MeiaHttp"},
      {"ConfigurarHTTP", [&] { http.Configurar(); },
       "Método \"ConfigurarHTTP\" não implementado em: MeiaHttp"},
      {"Assinar", [&] { xml_base.Assinar("<a/>", "a", "a", "", "", "", ""); },
       "TDFeSSLXmlSignClass.Assinar, não implementado"},
      {"Assinar derived", [&] { xml.Assinar("<a/>", "a", "a", "", "", "", ""); },
       "MeiaXmlSign.Assinar, não implementado"},
      {"Validar", [&] { xml.Validar("<a/>", "a.xsd", msg); },
       "\"Validar\" não suportado em: MeiaXmlSign"},
      {"VerificarAssinatura",
       [&] { xml_base.VerificarAssinatura("<a/>", msg, "", "", "", "", ""); },
       "\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass"},
  };
  for (const Case& c : cases) {
    // msg is reset before every call, so the check after the loop sees only the last case,
    // VerificarAssinatura. That method must clear its message argument before raising.
    msg = "sobra";
    try {
      c.call();
      // ADD_FAILURE rather than FAIL, so a case that does not throw still lets the remaining cases
      // run.
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const EVornDFeException& e) {
      EXPECT_EQ(e.Message(), c.expected) << c.name;
    }
  }
  EXPECT_EQ(msg, "") << "MsgErro is emptied before raising";
  // A transport that never posted reports zero for both codes, and Abortar on it returns without
  // raising.
  EXPECT_EQ(http.HTTPResultCode(), 0);
  EXPECT_EQ(http.InternalErrorCode(), 0);
  http.Abortar();
}

// The base crypt class loads nothing but still counts as loaded after the first field read.
// CertificadoLido is false until CertNumeroSerie is read, and after that it is true with an empty
// serial and a null WinAPI context.
TEST(LibraryBaseClasses, BaseCryptLoadsNothing) {
  MeiaCrypt crypt(nullptr);
  EXPECT_FALSE(crypt.CertificadoLido());
  EXPECT_EQ(crypt.CertNumeroSerie(), "");
  EXPECT_TRUE(crypt.CertificadoLido()) << "reading a field loads";
  EXPECT_EQ(crypt.CertContextWinApi(), nullptr);
  crypt.DadosCertificado().SetNumeroSerie("01");
  crypt.ListaCertificados().New();
  // DescarregarCertificado resets all three things the object keeps: the loaded flag, the
  // certificate data and the certificate list.
  crypt.DescarregarCertificado();
  EXPECT_FALSE(crypt.CertificadoLido());
  EXPECT_EQ(crypt.DadosCertificado().NumeroSerie(), "");
  EXPECT_EQ(crypt.ListaCertificados().Count(), 0);
}

// The owner passed in supplies the digest (SHA-256 here), which the expected template is built
// with. The template goes just before the closing tag of the last Rps, while its reference is the
// first Id in the document, r1.
TEST(InserirModeloAssinatura, BeforeEndOfLastElement) {
  TDFeSSL ssl;
  ssl.SetSSLDgst(TSSLDgst::dgstSHA256);
  MeiaXmlSign xml(&ssl);
  const std::string doc = "<L><Rps><I Id=\"r1\"/></Rps><Rps><I Id=\"r2\"/></Rps></L>";
  EXPECT_EQ(xml.InserirModeloAssinatura(doc, false, "Rps", "", ""),
            "<L><Rps><I Id=\"r1\"/></Rps><Rps><I Id=\"r2\"/>" +
                MontarModeloAssinatura("r1", false, "", TSSLDgst::dgstSHA256) + "</Rps></L>");
  try {
    // A self-closing <Rps/> has no closing tag to insert before, so the call raises a message that
    // names </Rps>.
    xml.InserirModeloAssinatura("<L><Rps/></L>", true, "Rps", "", "");
    ADD_FAILURE() << "no exception";
  } catch (const EVornDFeException& e) {
    EXPECT_EQ(e.Message(), "Não encontrei final do elemento: </Rps>");
  }
}

// AjustarXmlAssinado removes a declaration of any encoding other than UTF-8 and removes CR and LF
// everywhere. From the start of SignatureValue through KeyInfo it also drops spaces but keeps
// tabs, so "ab c\r\nd e" becomes "abcde" and blanks after KeyInfo stay. A non-empty DER replaces
// the X509Certificate content, or adds an X509Data block to an empty KeyInfo. With no DER, only
// the last certificate remains. Without a SignatureValue, the DER is not used.
TEST(AjustarXmlAssinado, Cases) {
  const std::string sig_x509 =
      "<Signature><SignedInfo/><SignatureValue>ab c\r\nd e</SignatureValue><KeyInfo>"
      "<X509Data><X509Certificate>OLD</X509Certificate></X509Data></KeyInfo></Signature>";
  struct Case {
    const char* name;
    std::string xml, der, expected;
  } cases[] = {
      {"other encoding loses its declaration, breaks go",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>\n<b/></a>", "", "<a><b/></a>"},
      {"UTF-8 declaration stays", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"},
      {"certificate replaced inside X509Data, blanks of the value go", sig_x509, "NEW",
       "<Signature><SignedInfo/><SignatureValue>abcde</SignatureValue><KeyInfo>"
       "<X509Data><X509Certificate>NEW</X509Certificate></X509Data></KeyInfo></Signature>"},
      {"KeyInfo without X509Data gets one",
       "<Signature><SignatureValue>v</SignatureValue><KeyInfo></KeyInfo></Signature>", "NEW",
       "<Signature><SignatureValue>v</SignatureValue><KeyInfo><X509Data><X509Certificate>NEW"
       "</X509Certificate></X509Data></KeyInfo></Signature>"},
      {"without DER only the last certificate survives",
       "<Signature><SignatureValue>v</SignatureValue><KeyInfo><X509Data>"
       "<X509Certificate>A</X509Certificate><X509Certificate>B</X509Certificate>"
       "</X509Data></KeyInfo></Signature>",
       "",
       "<Signature><SignatureValue>v</SignatureValue><KeyInfo><X509Data>"
       "<X509Certificate>B</X509Certificate></X509Data></KeyInfo></Signature>"},
      {"tabs stay, blanks outside the stretch stay",
       "<a x=\"1 2\"><SignatureValue>a\tb c</SignatureValue><KeyInfo> </KeyInfo> </a>", "",
       "<a x=\"1 2\"><SignatureValue>a\tbc</SignatureValue><KeyInfo></KeyInfo> </a>"},
      {"no signature value: only declaration and breaks", "<a>\r\n <b> </b></a>", "NEW",
       "<a> <b> </b></a>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeiaXmlSign::AjustarXmlAssinado(c.xml, c.der), c.expected) << c.name;
  }
}

// DigestDaAssinatura reads the suffix of the SignatureMethod Algorithm value without regard to
// case, so RSA-SHA256 maps like rsa-sha256.
TEST(DigestDaAssinatura, Cases) {
  const std::string dsig = "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#";
  const std::string more = "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#";
  struct Case {
    const char* name;
    std::string xml;
    TSSLDgst expected;
  } cases[] = {
      {"sha1", dsig + "rsa-sha1\" />", TSSLDgst::dgstSHA1},
      {"sha256", more + "rsa-sha256\" />", TSSLDgst::dgstSHA256},
      {"sha512", more + "rsa-sha512\" />", TSSLDgst::dgstSHA512},
      {"upper case value", more + "RSA-SHA256\" />", TSSLDgst::dgstSHA256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeiaXmlSign::DigestDaAssinatura(c.xml), c.expected) << c.name;
  }
  // A missing SignatureMethod and an unknown algorithm raise different messages. The unknown one
  // is quoted in lower case, so DSA-SHA1 is reported as dsa-sha1.
  struct Erro {
    const char* name;
    std::string xml, expected;
  } erros[] = {
      {"absent", "<Signature/>", "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
      {"unsupported", dsig + "DSA-SHA1\" />", "Digest Algorithm, \"dsa-sha1\" não suportado"},
  };
  for (const Erro& c : erros) {
    try {
      MeiaXmlSign::DigestDaAssinatura(c.xml);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const EVornDFeException& e) {
      EXPECT_EQ(e.Message(), c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace vorn
