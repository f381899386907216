/*
 * Tests XML signing and signature verification through the facade for both backends in
 * kBibliotecas, and checks each result three ways: with the external xmlsec1 command and with each
 * in-process verifier. Gravar writes each document under VORN_TEST_TMP, Xmlsec1Verifica runs
 * xmlsec1 on it through std::system with the kit's CA and intermediate certificates, and Ler reads
 * the xmlsec1 log back into failure messages. VerificaComAmbos requires that whatever one backend
 * signed verifies with both. Other cases cover re-signing, signing the whole document, declared
 * encodings, line breaks, the CPU cost of opening a key, altered content and the exact error
 * messages.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/registro_openssl.h"
#include "framework/signature_template.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/openssl/parada_aberturas.h"
#include "tests/framework/security/facade_do_kit.h"
#include "tests/framework/security/trocas_de_certificado.h"
#include "tests/support/cert_kit.h"

namespace vorn {
namespace {

// Unsigned input used by most tests. InfRps carries Id rps1, which the signer references. The
// accented UTF-8 text in Discriminacao lets tests check that non-ASCII content comes through
// signing byte for byte.
const char* const kRps =
    "<Rps xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns=\"urn:vorn:teste\">"
    "<InfRps Id=\"rps1\"><Numero>15</Numero><Discriminacao>Serviço de manutenção</Discriminacao>"
    "</InfRps></Rps>";

// Wraps an already signed RPS in a batch whose LoteRps has its own Id. Signing that batch gives a
// document with two Signature elements: the nested RPS one and the batch one.
std::string Lote(const std::string& rps_assinado) {
  return "<EnviarLoteRpsEnvio xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns=\"urn:vorn:teste\"><LoteRps Id=\"lote1\"><NumeroLote>1</NumeroLote><ListaRps>" +
         rps_assinado + "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";
}

struct Biblioteca {
  const char* name;
  TSSLXmlSignLib lib;
};
// Every test that loops over this list repeats its checks once per backend.
const Biblioteca kBibliotecas[] = {
    {"libxml2", TSSLXmlSignLib::xsLibXml2},
    {"xmlsec", TSSLXmlSignLib::xsXmlSec},
};

struct Digest {
  const char* name;
  TSSLDgst dgst;
};
// The names only label SCOPED_TRACE output and the files written for xmlsec1; the enum value is
// what the facade receives.
const Digest kDigests[] = {
    {"RSA-SHA1", TSSLDgst::dgstSHA1},
    {"RSA-SHA256", TSSLDgst::dgstSHA256},
    {"RSA-SHA512", TSSLDgst::dgstSHA512},
};

const testing::CertKit& Kit() { return testing::TestCertKit(); }

// Writes the content in binary mode, so bytes are not translated, to a file of that name under
// VORN_TEST_TMP, replacing any earlier one, and returns its path.
std::string Gravar(const std::string& nome, const std::string& conteudo) {
  const std::string caminho = std::string(VORN_TEST_TMP) + "/" + nome;
  std::ofstream(caminho, std::ios::binary) << conteudo;
  return caminho;
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, because
// the stream iterator starts at end of stream.
std::string Ler(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The standard verifier's answer; its report is kept beside the file.
bool Xmlsec1Verifica(const std::string& xml, const std::string& nome,
                     const std::string& node_xpath = "") {
  // The document goes to disk first because xmlsec1 reads files; the same path also decides where
  // the .log lands.
  const std::string arquivo = Gravar(nome, xml);
  // The CA is trusted and the intermediate is given as untrusted, so the chain to the signer has
  // to be built through it. The --id-attr options declare Id as an ID attribute of InfRps and
  // LoteRps in urn:vorn:teste. These documents have no DTD, and without the options xmlsec1 could
  // not resolve URI="#rps1".
  std::string cmd = "xmlsec1 --verify --trusted-pem '" + Kit().Path("ca.crt") +
                    "' --untrusted-pem '" + Kit().Path("inter.crt") +
                    "' --id-attr:Id urn:vorn:teste:InfRps --id-attr:Id urn:vorn:teste:LoteRps";
  // With an XPath, xmlsec1 checks the Signature node it selects instead of the first one it finds.
  // This is how the batch signature and the nested RPS signature are checked separately.
  if (!node_xpath.empty()) cmd += " --node-xpath \"" + node_xpath + "\"";
  cmd += " '" + arquivo + "' >'" + arquivo + ".log' 2>&1";
  // Only exit status 0 counts as verified; any other status, including a shell that failed to
  // start, gives false.
  return std::system(cmd.c_str()) == 0;
}

// Counts overlapping occurrences, because each search restarts one character after the previous
// hit. For example, "aa" in "aaa" is found at 0, then at 1, then no more: the count is 2.
size_t Contar(const std::string& texto, const std::string& trecho) {
  size_t n = 0;
  for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

// Each backend gets its own facade for the same document. Each must return true with an empty
// message, and CertificadoLido must report false afterwards.
void VerificaComAmbos(const std::string& xml, const std::string& inf_element) {
  for (const Biblioteca& v : kBibliotecas) {
    SCOPED_TRACE(std::string("verified by ") + v.name);
    auto ssl = testing::FacadeDoKit(v.lib);
    std::string msg;
    EXPECT_TRUE(ssl->VerificarAssinatura(xml, msg, inf_element)) << msg;
    EXPECT_EQ(msg, "");
    EXPECT_FALSE(ssl->CertificadoLido());
  }
}

// For each backend and digest pair: sign the RPS, check its shape, and verify it externally and
// with both backends. Then wrap it in a batch, sign that, and check each of the two signatures
// separately.
TEST(Assinar, RpsAndLotVerifyWithXmlsec1AndBothVerifiers) {
  for (const Biblioteca& b : kBibliotecas) {
    for (const Digest& d : kDigests) {
      SCOPED_TRACE(std::string(b.name) + " " + d.name);
      auto ssl = testing::FacadeDoKit(b.lib, d.dgst);
      const std::string rps = ssl->Assinar(kRps, "Rps", "InfRps");
      // The signed output must be on a single line, with no CR or LF anywhere.
      EXPECT_EQ(rps.find_first_of("\r\n"), std::string::npos);
      EXPECT_EQ(rps.find("<!DOCTYPE"), std::string::npos);
      // rfind with start position 0 only tests the prefix, so the output must begin directly with
      // the root element and carry no XML declaration.
      EXPECT_EQ(rps.rfind("<Rps ", 0), 0u) << "no declaration was asked for";
      // Exactly one Signature element, and it declares its own namespace.
      EXPECT_EQ(Contar(rps, "<Signature xmlns"), 1u);
      EXPECT_NE(rps.find("Serviço de manutenção"), std::string::npos);
      const std::string base = std::string("rps_") + b.name + "_" + d.name + ".xml";
      // On failure the xmlsec1 log is printed to show its reason.
      EXPECT_TRUE(Xmlsec1Verifica(rps, base))
          << Ler(std::string(VORN_TEST_TMP) + "/" + base + ".log");
      VerificaComAmbos(rps, "InfRps");

      // Signing the batch with LoteRps as the referenced element must keep the RPS signature and
      // add one, giving two in total.
      const std::string lote = ssl->Assinar(Lote(rps), "EnviarLoteRpsEnvio", "LoteRps");
      EXPECT_EQ(Contar(lote, "<Signature xmlns"), 2u);
      const std::string base_lote = std::string("lote_") + b.name + "_" + d.name + ".xml";
      // This XPath selects the Signature that is a direct child of the root, which is the batch
      // signature.
      EXPECT_TRUE(Xmlsec1Verifica(lote, base_lote, "/*/*[local-name()='Signature']"))
          << Ler(std::string(VORN_TEST_TMP) + "/" + base_lote + ".log");
      // This XPath selects the Signature inside Rps, proving the nested signature still holds
      // after the batch was signed around it.
      EXPECT_TRUE(Xmlsec1Verifica(lote, "rps_no_" + base_lote,
                                  "//*[local-name()='Rps']/*[local-name()='Signature']"));
      // Both verifiers are asked about each signed element of the batch in turn.
      VerificaComAmbos(lote, "LoteRps");
      VerificaComAmbos(lote, "InfRps");
    }
  }
}

// The reverse direction: xmlsec1 fills in the template that MontarModeloAssinatura builds, and
// both backends must accept the result.
TEST(Assinar, StandardSignatureOfOurTemplateVerifiesWithBoth) {
  const std::string fim = "</Rps>";
  for (const Digest& d : kDigests) {
    SCOPED_TRACE(d.name);
    std::string modelo = kRps;
    // rfind finds the last closing </Rps>, so the template becomes the final child of the root.
    modelo.insert(modelo.rfind(fim), MontarModeloAssinatura("rps1", true, "", d.dgst));
    const std::string entrada = Gravar(std::string("modelo_") + d.name + ".xml", modelo);
    const std::string saida = entrada + ".assinado";
    // Signs with the kit's PKCS#12 file and password and writes to a separate .assinado file,
    // leaving the input unchanged.
    const std::string cmd = "xmlsec1 --sign --pkcs12 '" + Kit().Path("cnpj.pfx") + "' --pwd " +
                            testing::CertKit::kPassword +
                            " --id-attr:Id urn:vorn:teste:InfRps --output '" + saida + "' '" +
                            entrada + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string assinado = Ler(saida);
    // Assinar's own output never has line breaks, so this guard confirms the verifiers are also
    // tested against the line-broken form.
    ASSERT_NE(assinado.find('\n'), std::string::npos) << "xmlsec1 wraps its values";
    VerificaComAmbos(assinado, "InfRps");
  }
}

// Signing output that is already signed must replace the existing signature, not add a second one,
// and the result must still verify everywhere.
TEST(Assinar, ResigningLeavesOneSignature) {
  for (const Biblioteca& b : kBibliotecas) {
    SCOPED_TRACE(b.name);
    auto ssl = testing::FacadeDoKit(b.lib, TSSLDgst::dgstSHA256);
    const std::string duas_vezes =
        ssl->Assinar(ssl->Assinar(kRps, "Rps", "InfRps"), "Rps", "InfRps");
    EXPECT_EQ(Contar(duas_vezes, "<Signature xmlns"), 1u);
    EXPECT_TRUE(Xmlsec1Verifica(duas_vezes, std::string("reassinado_") + b.name + ".xml"));
    VerificaComAmbos(duas_vezes, "InfRps");
  }
}

// The xmlsec backend must load the kit's older-format PFX and produce a signature that xmlsec1
// accepts.
TEST(Assinar, XmlsecReadsOlderPfxFiles) {
  auto ssl = testing::FacadeDoKit(TSSLXmlSignLib::xsXmlSec, TSSLDgst::dgstSHA256);
  ssl->SetArquivoPFX(Kit().Path("cnpj_legacy.pfx"));
  const std::string xml = ssl->Assinar(kRps, "Rps", "InfRps");
  EXPECT_TRUE(Xmlsec1Verifica(xml, "legado.xml"));
}

// After each certificate swap, the signature must embed the certificate now loaded and verify with
// xmlsec1. A key left over from the previous certificate would not match the embedded certificate.
TEST(Assinar, XmlsecKeepsTheKeyOnlyForItsCertificate) {
  auto ssl = testing::FacadeDoKit(TSSLXmlSignLib::xsXmlSec, TSSLDgst::dgstSHA256);
  for (const auto& c : testing::kTrocasDeCertificado) {
    testing::Trocar(*ssl, c);
    const std::string xml = ssl->Assinar(kRps, "Rps", "InfRps");
    // The embedded certificate is matched by the base64 text of its DER encoding.
    EXPECT_NE(xml.find(ssl->DadosCertificado().DERBase64()), std::string::npos) << c.name;
    EXPECT_TRUE(Xmlsec1Verifica(xml, std::string("chave_") + c.name + ".xml")) << c.name;
  }
}

// CPU time of this thread, and of the children waited for, in seconds.
double CpuDaThread() {
  // CLOCK_THREAD_CPUTIME_ID counts only this thread, so work done in child processes is excluded.
  // The result is seconds plus nanoseconds over 1e9; for example, 2 s and 500000000 ns give 2.5.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
// RUSAGE_CHILDREN covers only children that have ended and been waited for, summing their user and
// system time. The microsecond parts may add past one million, which the division by 1e6 absorbs.
double CpuDosFilhos() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// xmlsec signs with the key and certificate the load opened: the first
// signature derives nothing again (a small part of the opening's CPU, which
// ran apart), and a stop already asked neither holds it nor ends it. The
// signature verifies with xmlsec1.
TEST(Assinar, XmlsecSignsWithTheKeyTheLoadOpened) {
  auto ssl = testing::FacadeDoKit(TSSLXmlSignLib::xsXmlSec, TSSLDgst::dgstSHA256);
  // 1,000,000 rounds on the MAC and the key: opened apart from this process.
  ssl->SetArquivoPFX(Kit().Path("cnpj_1m_chave.pfx"));
  // Child CPU is sampled before and after the load; the difference is what opening the PFX cost
  // outside this process.
  const double filhos = CpuDosFilhos();
  ssl->CarregarCertificado();
  const double abertura = CpuDosFilhos() - filhos;
  // A positive difference proves the opening ran in a child process; without it the comparison
  // below would prove nothing.
  ASSERT_GT(abertura, 0.0);
  // The hook answering true stays in force only while signing and is cleared right after
  // measuring, so later tests do not inherit it.
  platform::DefinirParadaDasAberturas([] { return true; });
  const double antes = CpuDaThread();
  std::string xml;
  EXPECT_NO_THROW(xml = ssl->Assinar(kRps, "Rps", "InfRps"));
  const double assinatura = CpuDaThread() - antes;
  platform::DefinirParadaDasAberturas({});
  // Signing may use at most a quarter of the opening's child CPU. For example, an opening of 2.0 s
  // allows 0.5 s of this thread's CPU.
  EXPECT_LT(assinatura, abertura / 4) << "the opening took " << abertura << " s";
  EXPECT_TRUE(Xmlsec1Verifica(xml, "chave_aberta.xml"));
}

// With both element names empty, the reference URI is empty, meaning the whole document, and the
// Signature is appended as the last child of the root.
TEST(Assinar, WholeDocumentWhenNoElementIsNamed) {
  for (const Biblioteca& b : kBibliotecas) {
    SCOPED_TRACE(b.name);
    auto ssl = testing::FacadeDoKit(b.lib);
    const std::string xml = ssl->Assinar(kRps, "", "");
    EXPECT_NE(xml.find("<Reference URI=\"\">"), std::string::npos);
    EXPECT_NE(xml.find("</Signature></Rps>"), std::string::npos);
    EXPECT_TRUE(Xmlsec1Verifica(xml, std::string("documento_") + b.name + ".xml"));
    VerificaComAmbos(xml, "");
  }
}

// A text declared in another encoding is signed as the UTF-8 it is and comes
// back as the library made it, without that declaration.
TEST(Assinar, DeclaredLatin1ComesBackWithoutItsDeclaration) {
  // The declaration claims ISO-8859-1, but the bytes after it are kRps's UTF-8.
  const std::string latin1 = std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + kRps;
  for (const Biblioteca& b : kBibliotecas) {
    SCOPED_TRACE(b.name);
    auto ssl = testing::FacadeDoKit(b.lib, TSSLDgst::dgstSHA256);
    const std::string xml = ssl->Assinar(latin1, "Rps", "InfRps");
    EXPECT_EQ(xml.rfind("<Rps ", 0), 0u) << xml.substr(0, 80);
    EXPECT_EQ(xml.find("<?xml"), std::string::npos);
    // The accented text must come back as the same UTF-8 bytes, not re-encoded.
    EXPECT_NE(xml.find("Serviço de manutenção"), std::string::npos);
    EXPECT_TRUE(Xmlsec1Verifica(xml, std::string("latin1_") + b.name + ".xml"));
    VerificaComAmbos(xml, "InfRps");
  }
}

// The input has a CRLF after the declaration, LF line ends, indentation, and LF and CR written as
// character references inside the text.
TEST(Assinar, LineBreaksLeaveBeforeTheDigest) {
  const std::string indentado =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<Rps xmlns=\"urn:vorn:teste\">\n"
      "  <InfRps Id=\"rps1\">\n"
      "    <Numero>15</Numero>\n"
      "    <Discriminacao>linha 1&#10;linha 2&#13;&#10;fim</Discriminacao>\n"
      "  </InfRps>\n"
      "</Rps>\n";
  for (const Biblioteca& b : kBibliotecas) {
    SCOPED_TRACE(b.name);
    auto ssl = testing::FacadeDoKit(b.lib, TSSLDgst::dgstSHA512);
    const std::string xml = ssl->Assinar(indentado, "Rps", "InfRps");
    // Every line break is gone from the output, including those that came from &#10; and &#13;.
    EXPECT_EQ(xml.find_first_of("\r\n"), std::string::npos);
    // Unlike the Latin-1 case, a UTF-8 declaration is kept, with the root element right after it
    // on the same line.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Rps", 0), 0u);
    // The referenced line breaks inside Discriminacao are dropped, which joins the pieces of text.
    EXPECT_NE(xml.find("linha 1linha 2fim"), std::string::npos);
    EXPECT_TRUE(Xmlsec1Verifica(xml, std::string("indentado_") + b.name + ".xml"));
    VerificaComAmbos(xml, "InfRps");
  }
}

// One word of an xmlsec-signed document is changed. Each backend must reject it with its own
// message, and xmlsec1 must reject it as well.
TEST(VerificarAssinatura, AlteredContentIsReported) {
  struct Case {
    const char* name;
    TSSLXmlSignLib verificador;
    const char* expected;
  };
  const Case cases[] = {
      {"libxml2", TSSLXmlSignLib::xsLibXml2,
       "DigestValue não confere. Conteúdo de \"InfRps\" foi alterado"},
      {"xmlsec", TSSLXmlSignLib::xsXmlSec, "Erro: Assinatura é inválida"},
  };
  std::string assinado =
      testing::FacadeDoKit(TSSLXmlSignLib::xsXmlSec)->Assinar(kRps, "Rps", "InfRps");
  const std::string de = "manutenção";
  // Only the text inside InfRps changes, so the signature structure stays whole while the digest
  // no longer matches.
  assinado.replace(assinado.find(de), de.size(), "reparo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ssl = testing::FacadeDoKit(c.verificador);
    std::string msg;
    EXPECT_FALSE(ssl->VerificarAssinatura(assinado, msg, "InfRps"));
    EXPECT_EQ(msg, c.expected);
    EXPECT_FALSE(ssl->CertificadoLido());
  }
  EXPECT_FALSE(Xmlsec1Verifica(assinado, "alterado.xml"));
}

// Verifying loads the signer's public certificate for the moment only: a
// document signed by another certificate leaves the configured one in place.
TEST(VerificarAssinatura, OtherSignerLeavesTheConfiguredCertificate) {
  // A second facade signs with a different kit certificate, so the document names a signer other
  // than the one each verifier has configured.
  auto outro = testing::FacadeDoKit(TSSLXmlSignLib::xsXmlSec);
  outro->SetArquivoPFX(Kit().Path("rsa3072.pfx"));
  const std::string assinado = outro->Assinar(kRps, "Rps", "InfRps");
  const std::string serie_outro = outro->CertNumeroSerie();
  for (const Biblioteca& v : kBibliotecas) {
    SCOPED_TRACE(v.name);
    auto ssl = testing::FacadeDoKit(v.lib);
    const std::string configurado = ssl->CertNumeroSerie();
    // The check below means nothing unless the two serial numbers differ.
    ASSERT_NE(configurado, serie_outro);
    std::string msg;
    EXPECT_TRUE(ssl->VerificarAssinatura(assinado, msg, "InfRps")) << msg;
    // The signer's certificate is gone again; the configured one is what the
    // facade reads (loaded again on demand).
    EXPECT_NE(ssl->DadosCertificado().NumeroSerie(), serie_outro);
    EXPECT_EQ(ssl->CertNumeroSerie(), configurado);
    EXPECT_EQ(ssl->DadosCertificado().NumeroSerie(), configurado);
  }
}

// Input that does not parse and XML without a Signature both fail, and both backends give the same
// message for each.
TEST(VerificarAssinatura, MissingPiecesAreReported) {
  struct Case {
    const char* name;
    TSSLXmlSignLib verificador;
    std::string xml;
    const char* expected;
  };
  const Case cases[] = {
      {"libxml2, not XML", TSSLXmlSignLib::xsLibXml2, "<Rps>",
       "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
      {"xmlsec, not XML", TSSLXmlSignLib::xsXmlSec, "<Rps>",
       "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
      {"libxml2, unsigned", TSSLXmlSignLib::xsLibXml2, kRps,
       "Erro: Falha ao localizar o nó de Assinatura"},
      {"xmlsec, unsigned", TSSLXmlSignLib::xsXmlSec, kRps,
       "Erro: Falha ao localizar o nó de Assinatura"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ssl = testing::FacadeDoKit(c.verificador);
    std::string msg;
    EXPECT_FALSE(ssl->VerificarAssinatura(c.xml, msg, "InfRps"));
    EXPECT_EQ(msg, c.expected);
  }
}

// Signing errors raise EVornDFeException carrying the given text. The two cases are a docElement
// that the document lacks, and input that does not parse because InfRps is never closed.
TEST(Assinar, FailuresRaise) {
  struct Case {
    const char* name;
    std::string xml;
    const char* doc_element;
    const char* expected;
  };
  const Case cases[] = {
      {"element that receives the signature is absent", kRps, "Lote", "Nenhum elemento encontrado"},
      {"not XML", "<Rps><InfRps Id=\"a\"></Rps>", "Rps",
       "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
  };
  for (const Biblioteca& b : kBibliotecas) {
    // One facade per backend serves both cases in turn.
    auto ssl = testing::FacadeDoKit(b.lib);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(b.name) + " " + c.name);
      try {
        ssl->Assinar(c.xml, c.doc_element, "InfRps");
        // Reached only when Assinar returned normally, which counts as a failure.
        ADD_FAILURE() << "no exception";
      } catch (const EVornDFeException& e) {
        EXPECT_STREQ(e.what(), c.expected);
      }
    }
  }
}

}  // namespace
}  // namespace vorn
