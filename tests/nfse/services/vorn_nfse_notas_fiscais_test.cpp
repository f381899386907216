/*
 * Tests the invoice collection and its notes against a temporary folder per test, using a
 * component built from a municipality list and a provider definition written there. The tests
 * cover choosing which elements to sign, checking the signatures with xmlsec1 and openssl, naming
 * and saving RPS files, splitting loaded text into notes, schema validation compared with xmllint,
 * and printing and mailing through a fake report. Each test builds its own component, so no
 * configuration carries over between tests; only the validation test changes the component it
 * reuses between cases.
 */
#include "nfse/services/vorn_nfse_notas_fiscais.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/registro_openssl.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/writers/pnfs_nfse_w_sp.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/mail/vorn_mail.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/relatorio_falso.h"
#include "tests/nfse/services/verificacao.h"
#include "tests/support/cert_kit.h"
#include "tests/support/closed_port.h"
#include "tests/support/nota_teste.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

using testing::Contar;
using testing::Escrever;
using testing::Ler;
using testing::Mensagem;
using testing::TestCertKit;
using testing::Xmlsec1Verifica;

// A component for municipality 1234567 served by `provedor` with the
// definition `definicao`, saving below `pasta` and signing with the kit's
// company certificate.
std::unique_ptr<TVornNFSe> Componente(const std::string& pasta, const std::string& provedor,
                                      const std::string& definicao) {
  // Registers the OpenSSL libraries and XML signers first, so the signing tests below can sign
  // with the OpenSSL library chosen in the configuration.
  RegistrarBibliotecasOpenSSL();
  RegistrarAssinadoresXml();
  // The municipality list maps code 1234567 to the provider, and the provider's own file carries
  // the definition. Both live in `pasta`, which both ini paths point at, so setting the
  // municipality code selects this provider.
  Escrever(pasta + "Cidades.ini", "[1234567]\nProvedor=" + provedor + "\n");
  Escrever(pasta + provedor + ".ini", definicao);
  auto c = TVornNFSe::Criar();
  TConfiguracoesNFSe& conf = c->Configuracoes();
  conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
  conf.Certificados().SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
  conf.Certificados().SetSenha(testing::CertKit::kPassword);
  conf.Arquivos().SetPathSalvar(pasta + "salvos");
  conf.Arquivos().SetPathGer(pasta + "ger");
  conf.Geral().SetPathIniCidades(pasta);
  conf.Geral().SetPathIniProvedor(pasta);
  conf.Geral().SetCodigoMunicipio(1234567);
  return c;
}

// The same with a fixture definition copied next to its municipality list.
std::unique_ptr<TVornNFSe> ComFixture(const std::string& pasta, const std::string& provedor) {
  // The definition text is read from the test data folder and written again below `pasta` under
  // the provider's name.
  return Componente(pasta, provedor, Ler(testing::Dados() + provedor + ".ini"));
}

TEST(NotaFiscal, SignedElementsByVersionAndProvider) {
  struct Caso {
    const char* nome;
    TnfseProvedor provedor;
    TVersaoNFSe versao;
    const char* prefixo4;
    const char* doc;
    const char* inf;
  };
  using P = TnfseProvedor;
  using V = TVersaoNFSe;
  const Caso casos[] = {
      {"Abrasf1", P::proGINFES, V::ve100, "", "Rps", "InfRps"},
      {"Abrasf1Prefix", P::proGINFES, V::ve100, "tc:", "Rps", "tc:InfRps"},
      {"Ve110", P::proGINFES, V::ve110, "", "Rps", "InfDeclaracaoPrestacaoServico"},
      {"Ve200", P::proBelford, V::ve200, "", "Rps", "InfDeclaracaoPrestacaoServico"},
      {"NotaBlu", P::proNotaBlu, V::ve100, "", "RPS", "RPS"},
      {"CTA", P::proCTA, V::ve200, "", "Rps", "RPS"},
      {"EGoverneISS", P::proEgoverneISS, V::ve100, "tc:", "Rps", "tc:NotaFiscal"},
      {"4R", P::pro4R, V::ve200, "x:", "Rps", "Rps"},
      {"SMARAPD", P::proSMARAPD, V::ve100, "", "tbnfd", "nfd"},
      {"IPM", P::proIPM, V::ve100, "", "nfse", "nfse"},
      {"Giap", P::proGiap, V::ve100, "", "nfe", "notaFiscal"},
  };
  for (const Caso& c : casos) {
    // The prefix is not always applied: "tc:" shows up in the signed element for some providers,
    // while the 4R case keeps a plain "Rps" despite "x:".
    const ElementosAssinaturaRps e = ElementosParaAssinarRps(c.provedor, c.versao, c.prefixo4);
    EXPECT_EQ(e.docElement, c.doc) << c.nome;
    EXPECT_EQ(e.infElement, c.inf) << c.nome;
  }
}

TEST(NotaFiscal, CigaRpsAndLotSignaturesVerify) {
  const std::string pasta = testing::PastaNova("assina_ciga");
  auto c = ComFixture(pasta, "CIGA");
  TNotasFiscais notas(*c);
  teste::NotaTeste().Preencher(notas.Add().NFSe());
  // After signing, the original XML starts with the UTF-8 declaration and the signed XML holds a
  // Signature element. The file at NomeArqRps is expected to equal the signed text.
  notas.Assinar(true);
  NotaFiscal& n = notas[0];
  ASSERT_TRUE(StartsText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", n.XMLOriginal()));
  ASSERT_NE(n.XMLAssinado().find("<Signature"), std::string::npos) << n.XMLAssinado();
  const std::string ns = "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd:";
  // xmlsec1 is told that Id is an ID attribute on the namespace-qualified InfRps, so the
  // signature's reference to that Id can resolve.
  EXPECT_TRUE(Xmlsec1Verifica(n.XMLAssinado(), pasta + "rps.xml", "--id-attr:Id " + ns + "InfRps"))
      << n.XMLAssinado();
  // Saved where the note says, signed.
  EXPECT_EQ(Ler(n.NomeArqRps()), n.XMLAssinado());

  // Drops the XML declaration so the unsigned RPS can be embedded inside the lot element.
  const std::string rps = n.XMLOriginal().substr(n.XMLOriginal().find("?>") + 2);
  const std::string lote =
      "<EnviarLoteRpsEnvio xmlns=\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\">"
      "<LoteRps Id=\"lote1\"><NumeroLote>1</NumeroLote><ListaRps>" +
      rps + "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";
  // AssinarLote takes the document element and the element to sign. Its result is also kept as
  // XMLLoteAssinado, and the unsigned lot gets a declaration prepended.
  const std::string assinado = notas.AssinarLote(lote, "EnviarLoteRpsEnvio", "LoteRps", true);
  EXPECT_EQ(assinado, notas.XMLLoteAssinado());
  EXPECT_TRUE(StartsText("<?xml", notas.XMLLoteOriginal()));
  EXPECT_TRUE(Xmlsec1Verifica(assinado, pasta + "lote.xml", "--id-attr:Id " + ns + "LoteRps"))
      << assinado;

  // Empty input gives empty output. The unsigned path only adds the declaration.
  EXPECT_EQ(notas.AssinarXML("", "a", "b", true), "");
  EXPECT_EQ(notas.AssinarXML("<a/>", "a", "b", false),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>");
  // AssinarXML leaves the stored signed lot unchanged.
  EXPECT_EQ(notas.XMLLoteAssinado(), assinado);
}

TEST(NotaFiscal, BelfordDeclarationAndLotSignaturesVerify) {
  const std::string pasta = testing::PastaNova("assina_belford");
  auto c = ComFixture(pasta, "Belford");
  // Belford's code in the fixture list is not 1234567: its version comes
  // from its own file here.
  TNotasFiscais notas(*c);
  teste::NotaTeste().Preencher(notas.Add().NFSe());
  // Whether to sign the RPS comes from the provider's configuration here, not from a literal.
  notas.Assinar(c->Configuracoes().Geral().ConfigAssinar().RPS);
  NotaFiscal& n = notas[0];
  const std::string ns = "http://www.abrasf.org.br/nfse.xsd:";
  ASSERT_NE(n.XMLAssinado().find("<Signature"), std::string::npos) << n.XMLAssinado();
  EXPECT_TRUE(Xmlsec1Verifica(n.XMLAssinado(), pasta + "rps.xml",
                              "--id-attr:Id " + ns + "InfDeclaracaoPrestacaoServico"))
      << n.XMLAssinado();

  // The signed RPS is embedded this time, so the lot ends up with two Signature elements: the RPS
  // one and the lot one.
  const std::string rps = n.XMLAssinado().substr(n.XMLAssinado().find("?>") + 2);
  const std::string lote =
      "<EnviarLoteRpsEnvio xmlns=\"http://www.abrasf.org.br/nfse.xsd\"><LoteRps Id=\"lote1\" "
      "versao=\"2.01\"><NumeroLote>1</NumeroLote><ListaRps>" +
      rps + "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";
  const std::string assinado = notas.AssinarLote(lote, "EnviarLoteRpsEnvio", "LoteRps", true);
  EXPECT_EQ(Contar(assinado, "</Signature>"), 2u);
  // Both Id-bearing elements are registered, so xmlsec1 checks both signatures.
  EXPECT_TRUE(Xmlsec1Verifica(
      assinado, pasta + "lote.xml",
      "--id-attr:Id " + ns + "LoteRps --id-attr:Id " + ns + "InfDeclaracaoPrestacaoServico"))
      << assinado;
}

TEST(NotaFiscal, SpRpsCarriesASignatureOpensslVerifies) {
  const std::string pasta = testing::PastaNova("assina_sp");
  auto c = Componente(pasta, "SP", "[XML]\nLayout=SP\nVersaoXML=1.00\n");
  TNotasFiscais notas(*c);
  TNFSe& nfse = notas.Add().NFSe();
  teste::NotaTeste().Com(teste::ComTomadorCpf).Preencher(nfse);
  // Even when called with false, Assinar still fills nfse.Assinatura for this layout, and the
  // value appears inside an Assinatura element of the original XML.
  notas.Assinar(false);

  ASSERT_FALSE(nfse.Assinatura.empty());
  EXPECT_NE(notas[0].XMLOriginal().find("<Assinatura>" + nfse.Assinatura + "</Assinatura>"),
            std::string::npos)
      << notas[0].XMLOriginal();

  const std::string texto = pasta + "texto.bin";
  const std::string assinatura = pasta + "assinatura.bin";
  const std::string chave = pasta + "chave.pem";
  // The signed text is rebuilt and converted to Windows-1252 before checking. The test expects the
  // signature to be over those bytes, not over the UTF-8 text.
  Escrever(texto, Utf8ToWindows1252(TextoAssinaturaSP(nfse)));
  Escrever(assinatura, DecodeBase64(nfse.Assinatura));
  // Extracts the public key from the company certificate, so openssl can check the SHA-1 signature
  // against it.
  testing::RunCommand("openssl x509 -in '" + TestCertKit().Path("cnpj.crt") +
                      "' -pubkey -noout > '" + chave + "'");
  EXPECT_NE(testing::RunCommand("openssl dgst -sha1 -verify '" + chave + "' -signature '" +
                                assinatura + "' '" + texto + "'")
                .find("Verified OK"),
            std::string::npos);
}

TEST(NotaFiscal, RpsFileNamesAndFolders) {
  // The clock is pinned to January 2026, so the month folder is 202601 unless the issue date is
  // chosen.
  testing::FixedClock relogio(TDateTime::EncodeDateTime(2026, 1, 15, 9, 0, 0));
  struct Caso {
    const char* nome;
    bool emissao;
    const char* numeroRps;
    const char* relativo;  // below the test folder, "" when nothing is saved
    const char* erro;
  };
  // Paths follow ger/CNPJ/yyyymm/Recibos/ then the number and the test note's series, then
  // "-rps.xml". With the issue date chosen, 2024-03-05 gives 202403. In "../x" the slash becomes
  // an underscore, giving ".._x", so the file stays inside Recibos.
  const Caso casos[] = {
      {"Today", false, "123", "ger/11222333000181/202601/Recibos/123A1-rps.xml", ""},
      {"IssueDate", true, "123", "ger/11222333000181/202403/Recibos/123A1-rps.xml", ""},
      {"HostileNumber", false, "../x", "ger/11222333000181/202601/Recibos/.._xA1-rps.xml", ""},
      {"EmptyId", false, "", "", "ID Inválido. Impossível Salvar XML"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string pasta = testing::PastaNova(std::string("rps_") + caso.nome);
    auto c = ComFixture(pasta, "CIGA");
    TArquivosConfNFSe& a = c->Configuracoes().Arquivos();
    a.SetSepararPorCNPJ(true);
    a.SetSepararPorMes(true);
    a.SetEmissaoPathNFSe(caso.emissao);
    TNotasFiscais notas(*c);
    NotaFiscal& n = notas.Add();
    teste::NotaTeste().Rps(caso.numeroRps).Preencher(n.NFSe());
    // The series is cleared as well, so the identifier is fully empty and saving fails with the
    // message shown.
    if (*caso.numeroRps == '\0') n.NFSe().IdentificacaoRps.Serie = "";
    n.NFSe().DataEmissaoRps = TDateTime::EncodeDate(2024, 3, 5);
    if (*caso.erro) {
      EXPECT_EQ(Mensagem([&] { notas.Assinar(false); }), caso.erro);
      continue;
    }
    notas.Assinar(false);
    EXPECT_EQ(n.NomeArqRps(), pasta + caso.relativo);
    EXPECT_TRUE(FileExists(pasta + caso.relativo));

    // GravarXML with name and folder empty takes the same place anew.
    n.SetNomeArqRps("");
    EXPECT_EQ(n.GravarXML(), TGravacao::gvGravado);
    EXPECT_EQ(n.NomeArqRps(), pasta + caso.relativo);
  }
}

TEST(NotaFiscal, StreamAndXmlSetters) {
  const std::string pasta = testing::PastaNova("stream");
  auto c = ComFixture(pasta, "CIGA");
  TNotasFiscais notas(*c);
  NotaFiscal& n = notas.Add();
  teste::NotaTeste().Preencher(n.NFSe());
  // The stream starts with longer text than nothing. Afterwards it must hold exactly the XML, so
  // the old content is not left behind.
  std::stringstream s("lixo anterior bem longo");
  EXPECT_TRUE(n.GravarStream(s));
  EXPECT_FALSE(n.XMLOriginal().empty());
  EXPECT_EQ(s.str(), n.XMLOriginal());

  // XMLAssinado follows the original only when the text contains a Signature element; otherwise it
  // becomes empty.
  n.SetXMLOriginal("<a><Signature/></a>");
  EXPECT_EQ(n.XMLAssinado(), "<a><Signature/></a>");
  n.SetXMLOriginal("<a/>");
  EXPECT_EQ(n.XMLAssinado(), "");
  // What the reader did not recognise is reported, and kept as read.
  EXPECT_FALSE(n.LerXML("<desconhecido/>"));
  EXPECT_EQ(n.XML(), "<desconhecido/>");
}

// --- Loading ------------------------------------------------------------------------

TEST(NotasFiscais, LoadingSplitsInvoicesAndRps) {
  // The provider map gives version 1.00, which the definition-based cases below override.
  EXPECT_EQ(VersaoPorProvedor(TnfseProvedor::proGINFES), TVersaoNFSe::ve100);
  struct Caso {
    const char* nome;
    const char* provedor;
    const char* definicao;
    const char* texto;
    std::vector<std::string> pecas;
  };
  const std::string rps2 =
      "<Rps><InfDeclaracaoPrestacaoServico><Rps><Numero>1</Numero></Rps>"
      "</InfDeclaracaoPrestacaoServico></Rps>";
  // Each piece runs from the start of the remaining text to the end of the chosen closing tag, and
  // whitespace between pieces is dropped. In "<Nota><CompNfse>1</CompNfse></Nota>", the first
  // piece keeps "<Nota>" and the leftover "</Nota>" becomes a second note. A cancellation
  // following an Nfse is attached to that Nfse, and escaped input is unescaped first.
  const Caso casos[] = {
      {"CompNfseHoldingNfse",
       "Ginfes",
       "",
       "<CompNfse><Nfse><Numero>1</Numero></Nfse></CompNfse>\r\n"
       "<CompNfse><Nfse><Numero>2</Numero></Nfse></CompNfse>",
       {"<CompNfse><Nfse><Numero>1</Numero></Nfse></CompNfse>",
        "<CompNfse><Nfse><Numero>2</Numero></Nfse></CompNfse>"}},
      {"InvoiceTagsOverRpsTags",
       "Ginfes",
       "",
       "<Nfse><Rps>1</Rps></Nfse><Nfse><Rps>2</Rps></Nfse>",
       {"<Nfse><Rps>1</Rps></Nfse>", "<Nfse><Rps>2</Rps></Nfse>"}},
      {"PriorityNotPosition",
       "Ginfes",
       "",
       "<Nota><CompNfse>1</CompNfse></Nota>",
       {"<Nota><CompNfse>1</CompNfse>", "</Nota>"}},
      {"TagSearchedAnewOnTheRest",
       "Ginfes",
       "",
       "<CompNfse>1</CompNfse><Nfse>2</Nfse>",
       {"<CompNfse>1</CompNfse>", "<Nfse>2</Nfse>"}},
      // The definition's version counts, not the provider map's (ve100).
      {"Ve200NestedRps", "Ginfes", "[XML]\nVersaoXML=2.00\n", "", {rps2, rps2}},
      {"Ve100FirstRps",
       "Ginfes",
       "[XML]\nVersaoXML=1.00\n",
       "<Rps><A/></Rps> <Rps><B/></Rps>",
       {"<Rps><A/></Rps>", "<Rps><B/></Rps>"}},
      {"GovernaLoteRps",
       "Governa",
       "",
       "<LoteRps><RpsItem>1</RpsItem></LoteRps>",
       {"<LoteRps><RpsItem>1</RpsItem></LoteRps>"}},
      {"SimplISSCancellationAttached",
       "SimplISS",
       "",
       "<Nfse><Numero>1</Numero></Nfse> <NfseCancelamento><x/></NfseCancelamento><Nfse>2</Nfse>",
       {"<Nfse><Numero>1</Numero></Nfse><NfseCancelamento><x/></NfseCancelamento>",
        "<Nfse>2</Nfse>"}},
      {"EscapedInput",
       "Ginfes",
       "",
       "&lt;CompNfse&gt;&lt;Nfse&gt;1&lt;/Nfse&gt;&lt;/CompNfse&gt;",
       {"<CompNfse><Nfse>1</Nfse></CompNfse>"}},
      {"NothingKnown", "Ginfes", "", "<outro/>", {}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string pasta = testing::PastaNova(std::string("carga_") + caso.nome);
    auto c = Componente(pasta, caso.provedor, caso.definicao);
    TNotasFiscais notas(*c);
    // An empty text in a case means two nested 2.00 RPS documents joined by CRLF. An inner Rps
    // must not end the piece early.
    const std::string texto = *caso.texto ? caso.texto : rps2 + "\r\n" + rps2;
    // Loading reports false, and adds no note, when no known tag is found.
    EXPECT_EQ(notas.LoadFromString(texto), !caso.pecas.empty());
    ASSERT_EQ(notas.Count(), static_cast<int>(caso.pecas.size()));
    for (int i = 0; i < notas.Count(); ++i) EXPECT_EQ(notas[i].XMLOriginal(), caso.pecas[i]);
  }
}

TEST(NotasFiscais, LoadFromFileAndStream) {
  const std::string pasta = testing::PastaNova("carga_arquivo");
  auto c = ComFixture(pasta, "CIGA");
  TNotasFiscais notas(*c);
  Escrever(pasta + "123-rps.xml", "<Rps><InfRps><Numero>1</Numero></InfRps></Rps>");
  Escrever(pasta + "123-nfse.xml", "<CompNfse><Nfse>S\xe3o</Nfse></CompNfse>");
  // A file ending in "-rps.xml" sets the RPS name; any other file sets the invoice name. The other
  // name stays empty in each case.
  EXPECT_TRUE(notas.LoadFromFile(pasta + "123-rps.xml"));
  EXPECT_TRUE(notas.LoadFromFile(pasta + "123-nfse.xml"));
  ASSERT_EQ(notas.Count(), 2);
  EXPECT_EQ(notas[0].NomeArqRps(), pasta + "123-rps.xml");
  EXPECT_EQ(notas[0].NomeArq(), "");
  EXPECT_EQ(notas[1].NomeArq(), pasta + "123-nfse.xml");
  EXPECT_EQ(notas[1].NomeArqRps(), "");
  // The file holds single-byte text, and the loaded XML is expected back in UTF-8.
  EXPECT_EQ(notas[1].XMLOriginal(), "<CompNfse><Nfse>São</Nfse></CompNfse>");
  EXPECT_THROW(notas.LoadFromFile(pasta + "nao-existe.xml"), EFileError);

  std::istringstream stream("<CompNfse>1</CompNfse>");
  // Notes loaded from a stream have no file name and are appended after those already loaded.
  EXPECT_TRUE(notas.LoadFromStream(stream));
  EXPECT_EQ(notas.Count(), 3);
  EXPECT_EQ(notas[2].NomeArq(), "");
}

TEST(NotasFiscais, SavingSeveralNotesUnderOneNameKeepsEach) {
  const std::string pasta = testing::PastaNova("grava_varias");
  auto c = ComFixture(pasta, "CIGA");
  TNotasFiscais notas(*c);
  for (const char* numero : {"1", "2", "3"}) {
    NotaFiscal& n = notas.Add();
    teste::NotaTeste().Rps(numero).Preencher(n.NFSe());
  }
  // With several notes, the first keeps the given name, and later ones get "-2", "-3" inserted
  // before the extension. Each file holds its own RPS number.
  EXPECT_EQ(notas.GravarXML(pasta + "saida/lote.xml"), TGravacao::gvGravado);
  const char* arquivos[] = {"lote.xml", "lote-2.xml", "lote-3.xml"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(notas[i].NomeArqRps(), pasta + "saida/" + arquivos[i]);
    EXPECT_NE(Ler(pasta + "saida/" + arquivos[i]).find("<Numero>" + std::to_string(i + 1)),
              std::string::npos);
  }

  // One note keeps the name it was given.
  TNotasFiscais uma(*c);
  teste::NotaTeste().Preencher(uma.Add().NFSe());
  EXPECT_EQ(uma.GravarXML(pasta + "uma/nota.xml"), TGravacao::gvGravado);
  EXPECT_TRUE(FileExists(pasta + "uma/nota.xml"));
  // A single note gets no suffix.
  EXPECT_FALSE(FileExists(pasta + "uma/nota-2.xml"));
}

TEST(NotasFiscais, LotValidationAgreesWithXmllint) {
  const std::string pasta = testing::PastaNova("valida");
  auto c = ComFixture(pasta, "CIGA");
  const std::string xsd = pasta + "lote.xsd";
  Escrever(xsd,
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"Lote\">"
           "<xs:complexType><xs:sequence><xs:element name=\"Numero\" type=\"xs:int\"/>"
           "</xs:sequence></xs:complexType></xs:element></xs:schema>");
  struct Caso {
    const char* nome;
    const char* lote;
    bool exibir;
  };
  const Caso casos[] = {{"Valid", "<Lote><Numero>1</Numero></Lote>", true},
                        {"InvalidShort", "<Lote><Numero>x</Numero></Lote>", false},
                        {"InvalidComplete", "<Lote><Numero>x</Numero></Lote>", true}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Escrever(pasta + "lote.xml", caso.lote);
    // xmllint's exit status is the reference: zero means the lot is valid against the schema.
    const bool xmllint = std::system(("xmllint --noout --schema '" + xsd + "' '" + pasta +
                                      "lote.xml' >/dev/null 2>&1")
                                         .c_str()) == 0;
    c->Configuracoes().Geral().SetExibirErroSchema(caso.exibir);
    TNotasFiscais notas(*c);
    notas.NumeroLote = "12";
    // Mensagem yields "(nada)" when nothing is raised, so a valid lot must raise nothing.
    const std::string msg = Mensagem([&] { notas.ValidarLote(caso.lote, xsd); });
    EXPECT_EQ(msg == "(nada)", xmllint);
    if (xmllint) continue;
    // The short error names the lot number set above. The full error starts with it plus a blank
    // line, followed by the schema details. SetExibirErroSchema picks which of the two is raised.
    const std::string curta = "Falha na validação dos dados do lote: 12\r\n";
    EXPECT_EQ(notas.ErroValidacao(), curta);
    EXPECT_TRUE(StartsText(curta + "\r\n", notas.ErroValidacaoCompleto()));
    EXPECT_GT(notas.ErroValidacaoCompleto().size(), curta.size() + 2);
    EXPECT_EQ(msg, caso.exibir ? notas.ErroValidacaoCompleto() : curta);
  }
}

// --- Printing and mailing ----------------------------------------------------------

using testing::RelatorioFalso;

TEST(NotasFiscais, PrintingNeedsAReport) {
  const std::string pasta = testing::PastaNova("imprime");
  auto c = ComFixture(pasta, "CIGA");
  TNotasFiscais notas(*c);
  NotaFiscal& n = notas.Add();
  const std::string msg = "Componente DANFSE não associado.";
  // Without a report component, printing a note, printing its PDF and printing the collection all
  // fail with the same message.
  EXPECT_EQ(Mensagem([&] { n.Imprimir(); }), msg);
  EXPECT_EQ(Mensagem([&] { n.ImprimirPDF(); }), msg);
  EXPECT_EQ(Mensagem([&] { notas.Imprimir(); }), msg);

  RelatorioFalso relatorio("");
  c->SetDANFSE(&relatorio);
  n.Imprimir();
  notas.ImprimirPDF();
  // The fake report records which entry point was used: one note printed, and a PDF of all notes.
  EXPECT_EQ(relatorio.chamadas, (std::vector<std::string>{"nota", "pdf-todas"}));
  // The note was never read from XML, so the report sees no provider.
  EXPECT_EQ(relatorio.Provedor(), TnfseProvedor::proNenhum);  // a note never read
}

TEST(NotasFiscais, MailingLeavesNoPdfBehind) {
  const std::string pasta = testing::PastaNova("email");
  auto c = ComFixture(pasta, "CIGA");
  TNotasFiscais notas(*c);
  NotaFiscal& n = notas.Add();
  teste::NotaTeste().Preencher(n.NFSe());
  EXPECT_EQ(Mensagem([&] { n.EnviarEmail("a@b.c", "nota"); }), "Componente VornMail não associado");

  TVornMail mail;
  mail.Host = "127.0.0.1";
  // A closed port makes sending fail quickly, and the failure surfaces as EVornMailException.
  mail.Port = testing::ClosedPort();
  mail.TimeOut = 2000;
  c->SetMAIL(&mail);

  RelatorioFalso relatorio(pasta + "nota.pdf");
  c->SetDANFSE(&relatorio);
  EXPECT_THROW(n.EnviarEmail("a@b.c", "nota", nullptr, true, nullptr, nullptr, nullptr, false),
               EVornMailException);
  // The PDF for the attachment was produced before sending, and is deleted even though sending
  // failed. The status returns to idle afterwards.
  EXPECT_EQ(relatorio.chamadas, (std::vector<std::string>{"pdf-nota"}));
  EXPECT_FALSE(FileExists(pasta + "nota.pdf"));
  EXPECT_EQ(c->Status(), TStatusVornNFSe::stNFSeIdle);

  // A report that wrote nothing: no mail without the invoice.
  RelatorioFalso semPdf("");
  c->SetDANFSE(&semPdf);
  int enviados = 0;
  c->OnStatusChange = [&](TVornDFe&) { ++enviados; };
  // When the report writes no PDF, the error mentions PDF and the status never changes, so sending
  // was not started.
  EXPECT_NE(Mensagem([&] { n.EnviarEmail("a@b.c", "nota"); }).find("PDF"), std::string::npos);
  EXPECT_EQ(enviados, 0);
}

}  // namespace
}  // namespace vorn
