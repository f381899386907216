/*
 * Table-driven tests of the ABRASF 1 RPS writer, where each row names a provider or a model change
 * and the XML it must yield. Most rows go through Escrever, which writes one note under a
 * ConfiguracaoEscritor and returns its xml, alertas, ok flag and id. Rows that must read the
 * writer's own state build a TNFSeW instead, then set its layout, apply Configurar and call
 * GerarXml, in that order. Modelo builds a fresh note from a list of modifiers for every row, so
 * no row sees another row's changes. Several tests also require ErroDeBoaFormacao to return "",
 * meaning the output parsed as XML.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "golden_rps.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/support/nota_teste.h"
#include "trechos_xml.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Only the provider changes between rows; every other writer setting keeps its default.
ConfiguracaoEscritor Cfg(TnfseProvedor provedor) {
  ConfiguracaoEscritor cfg;
  cfg.provedor = provedor;
  return cfg;
}

// Aliquota is stored in ten-thousandths, so raw 50000 is 5. GINFES writes 5/100 as 0.0500, and
// 21234 (2.1234) becomes 0.021234, written as 0.0212. NFSeBrasil writes raw 500 (0.05) times 100
// with two decimals, as 5.00. ISSNET leaves 2 as 2.0000. A zero rate is written, left out (shown
// as "(ausente)"), or, for Recife, chosen by the Simples flag.
TEST(AbrasfV1Casos, RateIsScaledPerProvider) {
  struct Case {
    const char* nome;
    TnfseProvedor provedor;
    int64_t aliquota_raw;  // ten-thousandths
    TnfseSimNao optante;
    std::string esperado;
  } const kCases[] = {
      {"GINFES 5 divided by 100", proGINFES, 50000, TnfseSimNao::snNao, "0.0500"},
      {"GINFES 2.1234 divided by 100", proGINFES, 21234, TnfseSimNao::snNao, "0.0212"},
      {"Thema 0 still written", proThema, 0, TnfseSimNao::snNao, "0.0000"},
      {"NFSeBrasil 0.05 times 100, two decimals", proNFSeBrasil, 500, TnfseSimNao::snNao, "5.00"},
      {"NFSeBrasil 2.5 times 100", proNFSeBrasil, 25000, TnfseSimNao::snNao, "250.00"},
      {"ISSNET 2 unscaled", proISSNET, 20000, TnfseSimNao::snNao, "2.0000"},
      {"RJ 0 left out", proRJ, 0, TnfseSimNao::snNao, "(ausente)"},
      {"BHISS 3 divided by 100", proBHISS, 30000, TnfseSimNao::snNao, "0.0300"},
      {"Recife 0 mandatory when not in Simples", proRecife, 0, TnfseSimNao::snNao, "0.0000"},
      {"Recife 0 left out in Simples", proRecife, 0, TnfseSimNao::snSim, "(ausente)"},
      {"Recife 3 in Simples", proRecife, 30000, TnfseSimNao::snSim, "3.0000"},
      {"Tiplan 0 left out", proTiplan, 0, TnfseSimNao::snNao, "(ausente)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    // A new model per row, since the row writes its own rate and Simples flag into it.
    auto nfse = Modelo({});
    nfse->Servico.Valores.Aliquota = Currency::FromRaw(c.aliquota_raw);
    nfse->OptanteSimplesNacional = c.optante;
    EXPECT_EQ(Conteudo(Escrever(*nfse, Cfg(c.provedor)).xml, "Aliquota"), c.esperado);
  }
}

// A control XML cannot carry (a backspace from the office's description,
// any other below U+0020 but TAB, LF and CR) goes out as a blank, as the
// filter makes of the other controls, with accents folded or not: the RPS
// stays XML that can be signed.
TEST(AbrasfV1Casos, ControlsXmlCannotCarryBecomeBlanks) {
  struct Case {
    const char* nome;
    TnfseProvedor provedor;
    bool retirar_acentos;
    std::string discriminacao;
    std::string esperado;
  } const kCases[] = {
      {"backspace inside", proGINFES, true, "Honorários\bcontábeis", "Honorarios contabeis"},
      {"backspace at the end", proGINFES, true, "Honorários contábeis\b", "Honorarios contabeis"},
      {"backspace, accents kept", proGINFES, false, "Honorários\bcontábeis",
       "Honorários contábeis"},
      {"other controls, accents kept", proGINFES, false, "Escrituração\x01\x1B[0m fiscal\x0C",
       "Escrituração [0m fiscal"},
      {"backspace in another layout", proWebISSv2, true, "Assessoria\b técnica",
       "Assessoria tecnica"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({});
    nfse->Servico.Discriminacao = c.discriminacao;
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(LayoutPorProvedor(c.provedor));
    Configurar(facade.NFSeWClass(), Cfg(c.provedor));
    // Set after Configurar, so the row's choice is the value GerarXml uses whatever Configurar
    // left there.
    facade.NFSeWClass().Gerador.Opcoes.RetirarAcentos = c.retirar_acentos;
    ASSERT_TRUE(facade.GerarXml());
    const std::string xml = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
    // The XML is printed when it fails to parse. The expected strings show two adjacent controls
    // giving a single blank, and a trailing control giving none.
    EXPECT_EQ(ErroDeBoaFormacao(xml), "") << xml;
    EXPECT_EQ(Conteudo(xml, "Discriminacao"), c.esperado);
  }
}

TEST(AbrasfV1Casos, RpsIdAndFileName) {
  struct Case {
    const char* nome;
    TnfseProvedor provedor;
    std::string numero, serie, id, arquivo;
  } const kCases[] = {
      {"number 12-A series 1", proABRASFv1, "12-A", "1", "121", "121.xml"},
      {"series kept unchanged", proGINFES, "00123", " A1", "00123 A1", "001231.xml"},
      {"Recife prefixes rps to the digits", proRecife, "12-A", "1", "rps12", "12.xml"},
      {"Salvador likewise", proSalvador, "0012", "B", "rps0012", "0012.xml"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({});
    nfse->IdentificacaoRps.Numero = c.numero;
    nfse->IdentificacaoRps.Serie = c.serie;
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(TLayOutXML::loABRASFv1);
    Configurar(facade.NFSeWClass(), Cfg(c.provedor));
    // Before GerarXml has built an Id, only the extension comes back.
    EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), ".xml");  // before any run
    facade.GerarXml();
    // The Id joins the number's digits with the series as given: "12-A" and "1" give "121", and "
    // A1" keeps its blank. Recife and Salvador put "rps" before the digits alone. The expected
    // file names are the Id's digits plus .xml, so "00123 A1" gives 001231.xml.
    EXPECT_EQ(nfse->InfID.ID, c.id);
    EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), c.arquivo);
  }
}

// Every item becomes its own ItensServico element. Above ten, ok turns false and one alert is
// raised, yet all items are still written and the XML still parses.
TEST(AbrasfV1Casos, SimplISSWritesEveryItemAndAlertsAboveTen) {
  struct Case {
    int itens;
    bool ok;
  } const kCases[] = {{0, true}, {1, true}, {10, true}, {11, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.itens);
    auto nfse = Modelo({ComTomadorCnpj, ComItens(c.itens)});
    const ResultadoEscrita r = Escrever(*nfse, Cfg(proSimplISS));
    EXPECT_EQ(Ocorrencias(r.xml, "<ItensServico>"), static_cast<size_t>(c.itens));
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
    if (!c.ok) {
      ASSERT_EQ(r.alertas.size(), 1u);
      // The alert gives the path down to Servico, the element id #33a and the limit of 10.
      EXPECT_EQ(r.alertas[0],
                "TAG:<Rps xmlns=\"http://www.exemplo.gov.br/nfse/tipos.xsd\"><InfRps "
                "Id=\"123A1\"><Servico> ID:#33a/ItensServico(Quantidade de Itens na lista) - "
                "Número de ocorrências maior que o máximo permitido - Máximo 10.");
    }
  }
}

TEST(AbrasfV1Casos, TakerAndIntermediaryShapes) {
  struct Case {
    const char* nome;
    TnfseProvedor provedor;
    Modificador modelo;
    std::string trecho;
    size_t alertas;
  } const kCases[] = {
      {"no taker: one empty element, no alert", proABRASFv1, [](TNFSe&) {}, "<Tomador/>", 0},
      {"CPF with punctuation", proABRASFv1,
       [](TNFSe& n) { n.Tomador.IdentificacaoTomador.CpfCnpj = "123.456.789-09"; },
       "<Tomador><IdentificacaoTomador><CpfCnpj><Cpf>12345678909</Cpf></CpfCnpj>"
       "</IdentificacaoTomador></Tomador>",
       0},
      {"13 digits are a CNPJ too short", proABRASFv1,
       [](TNFSe& n) { n.Tomador.IdentificacaoTomador.CpfCnpj = "1234567890123"; },
       "<Cnpj>1234567890123</Cnpj>", 1},
      {"complement alone opens no address", proABRASFv1,
       [](TNFSe& n) {
         // A name with only a complement: the expected fragment shows that no Endereco is opened.
         n.Tomador.RazaoSocial = "Fulano";
         n.Tomador.Endereco.Complemento = "Fundos";
       },
       "<Tomador><RazaoSocial>Fulano</RazaoSocial></Tomador>", 0},
      {"foreign taker with registration: no identification", proGINFES,
       [](TNFSe& n) {
         // For GINFES, the municipal registration does not bring IdentificacaoTomador back for a
         // foreign taker; the Pronim row below writes that element even when empty.
         ComTomadorEstrangeiro(n);
         n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "777";
       },
       "<Tomador><RazaoSocial>Acme Corporation</RazaoSocial>", 0},
      {"Pronim always identifies, empty registration left out", proPronim, ComTomadorEstrangeiro,
       "<Tomador><IdentificacaoTomador></IdentificacaoTomador><RazaoSocial>", 0},
      {"intermediary without document: empty Cpf", proABRASFv1,
       [](TNFSe& n) { n.IntermediarioServico.RazaoSocial = "Intermediaria"; },
       "<IntermediarioServico><RazaoSocial>Intermediaria</RazaoSocial><CpfCnpj><Cpf/>"
       "</CpfCnpj></IntermediarioServico>",
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({c.modelo});
    const ResultadoEscrita r = Escrever(*nfse, Cfg(c.provedor));
    EXPECT_NE(r.xml.find(c.trecho), std::string::npos) << r.xml;
    // One alert each for the 13-digit document and for the undocumented intermediary; CPF
    // punctuation is stripped without an alert.
    EXPECT_EQ(r.alertas.size(), c.alertas);
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
  }
}

// The two parts of the default description are joined by quebra_de_linha, which is escaped like
// any other text, so "<br/>" comes out as &lt;br/&gt;.
TEST(AbrasfV1Casos, LineBreaksOfTheDescription) {
  struct Case {
    const char* nome;
    std::string quebra, esperado;
  } const kCases[] = {
      {"pipe", "|", "Manutencao de sistemas|Suporte mensal"},
      {"default semicolon", ";", "Manutencao de sistemas;Suporte mensal"},
      {"markup is escaped", "<br/>", "Manutencao de sistemas&lt;br/&gt;Suporte mensal"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({});
    ConfiguracaoEscritor cfg = Cfg(proABRASFv1);
    cfg.quebra_de_linha = c.quebra;
    EXPECT_EQ(Conteudo(Escrever(*nfse, cfg).xml, "Discriminacao"), c.esperado);
  }
}

// Values from the model never break the tag they stand in; the Id kept in
// the model stays raw, since returned invoices are matched to notes by it.
TEST(AbrasfV1Casos, AttributeValuesAreEscaped) {
  struct Case {
    const char* nome;
    TnfseProvedor provedor;
    std::string numero, serie, inf_rps, id;
  } const kCases[] = {
      {"series with markup", proABRASFv1, "7", "A\"&<", "<InfRps Id=\"7A&quot;&amp;&lt;\">",
       "7A\"&<"},
      {"NFSeBrasil raw number", proNFSeBrasil, "7\"<8", "B", "<InfRps Id=\"7&quot;&lt;8\">", "78B"},
      {"ordinary values unchanged", proABRASFv1, "7", "B", "<InfRps Id=\"7B\">", "7B"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({});
    nfse->IdentificacaoRps.Numero = c.numero;
    nfse->IdentificacaoRps.Serie = c.serie;
    // r.id keeps the raw series "A\"&<" while the attribute escapes it. NFSeBrasil puts the raw
    // number "7\"<8" in the attribute, escaped, yet builds the Id from its digits, 78 plus B.
    const ResultadoEscrita r = Escrever(*nfse, Cfg(c.provedor));
    EXPECT_NE(r.xml.find(c.inf_rps), std::string::npos) << r.xml;
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
  }
}

// An empty or all-blank identifier yields InfRps with no attribute, checked by the tag sitting
// directly between its neighbours.
TEST(AbrasfV1Casos, BlankIdentifierOmitsTheAttribute) {
  for (const std::string identificador : {"", "  "}) {
    SCOPED_TRACE("[" + identificador + "]");
    auto nfse = Modelo({});
    ConfiguracaoEscritor cfg = Cfg(proABRASFv1);
    cfg.identificador = identificador;
    const ResultadoEscrita r = Escrever(*nfse, cfg);
    EXPECT_NE(r.xml.find("><InfRps><IdentificacaoRps>"), std::string::npos);
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
  }
}

// A second run without the caller resetting DefTipos writes the same
// namespace, and each run starts from empty output and alerts.
TEST(AbrasfV1Casos, RunsAreRepeatable) {
  // Each provider runs twice on one facade. The blank Prestador Cnpj makes GerarXml return false
  // both times.
  for (TnfseProvedor provedor : {proABRASFv1, proProdemge, proWebISS}) {
    SCOPED_TRACE(static_cast<int>(provedor));
    auto nfse = Modelo({ComTomadorCnpj});
    nfse->Prestador.Cnpj = "";  // one alert per run
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(TLayOutXML::loABRASFv1);
    Configurar(facade.NFSeWClass(), Cfg(provedor));
    TNFSeWClass& w = facade.NFSeWClass();
    EXPECT_FALSE(facade.GerarXml());
    const std::string xml = w.Gerador.ArquivoFormatoXML;
    const std::string atributo = w.Atributo;
    // After the first run DefTipos is "tipos.xsd". The second run must reproduce the same Atributo
    // and XML, and ListaDeAlertas must hold one entry rather than two.
    EXPECT_EQ(w.DefTipos, "tipos.xsd");
    EXPECT_FALSE(facade.GerarXml());
    EXPECT_EQ(w.Atributo, atributo);
    EXPECT_EQ(w.Gerador.ArquivoFormatoXML, xml);
    EXPECT_EQ(w.Gerador.ListaDeAlertas.Count(), 1);
    // rfind at 0 tests a prefix: the output must not begin with an XML declaration.
    EXPECT_EQ(xml.rfind("<?xml", 0), std::string::npos);
  }
}

TEST(AbrasfV1Casos, OutputUnchangedUnderACommaDecimalLocale) {
  if (!AtivarLocaleComVirgula()) GTEST_SKIP() << "no pt_BR locale could be built";
  char buf[16];
  // snprintf follows the C locale, so "1,50" proves the comma locale is really active; without
  // this check the test could pass without exercising anything.
  std::snprintf(buf, sizeof buf, "%.2f", 1.5);
  const bool virgula = std::string(buf) == "1,50";
  VerificarGolden({"GINFES under pt_BR",
                   Cfg(proGINFES),
                   {ComTomadorCpf, ComDeducoes, Cancelado},
                   "abrasf_v1/ginfes_tomador_cpf_cancelado",
                   "123A1"});
  auto nfse = Modelo({ComTomadorCnpj, ComItens(2)});
  nfse->Servico.Valores.Aliquota = Currency::FromRaw(21234);
  const std::string xml = Escrever(*nfse, Cfg(proSimplISS)).xml;
  // Restored before the checks, so later tests run under the default locale.
  DesativarLocaleComVirgula();
  EXPECT_TRUE(virgula);
  // SimplISS writes the rate unscaled, so raw 21234 is 2.1234 with a point even under pt_BR.
  EXPECT_NE(xml.find("<Aliquota>2.1234</Aliquota>"), std::string::npos);
  EXPECT_NE(xml.find("<Quantidade>2.00</Quantidade><ValorUnitario>10.2500</ValorUnitario>"),
            std::string::npos);
}

}  // namespace
}  // namespace vorn::teste
