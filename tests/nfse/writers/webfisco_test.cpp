/*
 * Tests the WebFisco writer: three goldens, a rerun under a comma-decimal locale and the shape of
 * the whole message. It also covers field rules, the regional date separator, refusal of a note
 * without items, homologation credentials taken from writer settings, masking of credentials in
 * alerts, and the file name. Most checks build a note with Modelo from ComTomadorCnpj, ComItens(1)
 * and DadosWebFisco, write it with Escrever under Cfg, and read typed elements with Tipado. Tests
 * that need writer state set the layout on TNFSeW, configure it and call GerarXml.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/vorn_dfe_exception.h"
#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "nfse/writers/pnfs_nfse_w_webfisco.h"
#include "platform/base/regional_settings.h"
#include "tests/support/nota_teste.h"
#include "tests/support/scoped_globals.h"
#include "trechos_xml.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Most elements carry this type attribute. The field rules show that ret for SIM, and loc for
// another municipality, are written without it.
constexpr char kTipo[] = " xsi:type=\"xsd:string\"";

// Content of the first element `tag` that carries the type attribute.
std::string Tipado(const std::string& xml, const std::string& tag) {
  const std::string abre = "<" + tag + kTipo + ">";
  const size_t i = xml.find(abre);
  if (i == std::string::npos) return "(ausente)";
  const size_t f = xml.find("</" + tag + ">", i);
  return xml.substr(i + abre.size(), f - i - abre.size());
}

// Defaults to homologation with no prefix, the settings most tests need.
ConfiguracaoEscritor Cfg(TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taHomologacao,
                         std::string prefixo4 = "") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proWebFisco;
  cfg.ambiente = ambiente;
  cfg.prefixo4 = std::move(prefixo4);
  return cfg;
}

// The provider's credentials, a taker with registrations and town name, the
// service taxed where the provider is.
void DadosWebFisco(TNFSe& n) {
  // The user code is a number and the password is text. Both are written as typed text, and the
  // password keeps its leading zero.
  n.Prestador.Usuario = 123456;
  n.Prestador.Senha = "012345";
  n.Prestador.CNPJ_Prefeitura = "12.345.678/0001-95";
  n.Tomador.IdentificacaoTomador.InscricaoEstadual = "ISENTO";
  n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "4321";
  n.Tomador.Endereco.xMunicipio = "Sao Paulo";
  n.PrestadorServico.Endereco.CodigoMunicipio = "3550308";
  // An incidence equal to the provider's town code counts as taxed where the provider is, written
  // as a typed loc of 0000.
  n.Servico.MunicipioIncidencia = 3550308;
}

// Simples Nacional since 2019-07-01 with a gross revenue of 120000.50, ISS
// withheld, the service taxed elsewhere, taker data that fits.
void OptanteRetidoForaDoMunicipio(TNFSe& n) {
  OptanteSimples(n);
  ComIssRetido(n);
  n.Prestador.ValorReceitaBruta = Currency::Parse("120000.5");
  // Written as day, month and year with the regional separator, so 01-07-2019 under a hyphen.
  n.Prestador.DataInicioAtividade = TDateTime::EncodeDate(2019, 7, 1);
  n.Servico.MunicipioIncidencia = 4205407;
  n.Tomador.Endereco.CEP = "01001000";
  n.Tomador.Contato.Telefone = "1133334444";
}

void CidadeRio(TNFSe& n) { n.Tomador.Endereco.xMunicipio = "Rio de Janeiro"; }

const CasoGolden kCasos[] = {
    {"WebFisco, production",
     Cfg(TpcnTipoAmbiente::taProducao),
     {ComTomadorCnpj, ComItens(1), DadosWebFisco},
     "webfisco/webfisco_producao",
     ""},
    {"WebFisco, homologation, optant, prefix ns1:",
     Cfg(TpcnTipoAmbiente::taHomologacao, "ns1:"),
     {ComTomadorCnpj, ComItens(1), DadosWebFisco, OptanteRetidoForaDoMunicipio},
     "webfisco/webfisco_homologacao_optante",
     ""},
    {"WebFisco, homologation, not optant, CPF taker",
     Cfg(),
     {ComTomadorCpf, ComItens(1), DadosWebFisco, CidadeRio},
     "webfisco/webfisco_homologacao_nao_optante",
     ""},
};

TEST(WebFiscoGolden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

TEST(WebFiscoGolden, UnchangedUnderACommaDecimalLocale) {
  // The locale may be missing on the machine, so the test is skipped rather than failed. Otherwise
  // every golden must still match.
  if (!AtivarLocaleComVirgula()) GTEST_SKIP() << "no pt_BR locale could be built";
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
  DesativarLocaleComVirgula();
}

TEST(WebFiscoEscritor, AlwaysTheWholeMessage) {
  for (const CasoGolden& caso : kCasos) {
    SCOPED_TRACE(caso.nome);
    auto nfse = Modelo(caso.modelo);
    const ResultadoEscrita r = Escrever(*nfse, caso.cfg);
    // Counting closing tags shows every field is written whatever the data, since empty elements
    // are not written in short form.
    EXPECT_EQ(Ocorrencias(r.xml, "</"), 130u);  // 129 elements and the root
    // Each golden note raises at least 44 alerts and is reported not ok, yet the full message is
    // still written.
    EXPECT_GE(r.alertas.size(), 44u);
    EXPECT_FALSE(r.ok);
    // The root declares the prefixes of every element's type.
    EXPECT_EQ(r.xml.rfind("<EnvNfe xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><" +
                              caso.cfg.prefixo4 + "usuario" + kTipo + ">",
                          0),
              0u);
    EXPECT_EQ(r.xml.substr(r.xml.size() - 9), "</EnvNfe>");
  }
}

TEST(WebFiscoEscritor, FieldRules) {
  struct Case {
    const char* nome;
    TpcnTipoAmbiente ambiente;
    Modificador ajuste;
    std::string trecho;  // must stand in the XML once
  } const kCases[] = {
      {"password with a leading zero kept", TpcnTipoAmbiente::taProducao,
       [](TNFSe& n) { n.Prestador.Senha = " 012345 "; },
       std::string("<pass") + kTipo + ">012345</pass>"},
      {"password with letters kept", TpcnTipoAmbiente::taProducao,
       [](TNFSe& n) { n.Prestador.Senha = "abc123"; },
       std::string("<pass") + kTipo + ">abc123</pass>"},
      {"user code as its text", TpcnTipoAmbiente::taProducao,
       [](TNFSe& n) { n.Prestador.Usuario = 42; },
       std::string("<usuario") + kTipo + ">42</usuario>"},
      {"withheld: SIM without attribute", TpcnTipoAmbiente::taHomologacao, ComIssRetido,
       "<ret>SIM</ret>"},
      {"substitution: NAO with attribute", TpcnTipoAmbiente::taHomologacao,
       [](TNFSe& n) { n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao; },
       std::string("<ret") + kTipo + ">NAO</ret>"},
      {"taxed where the provider is", TpcnTipoAmbiente::taHomologacao, [](TNFSe&) {},
       std::string("<loc") + kTipo + ">0000</loc>"},
      {"taxed elsewhere", TpcnTipoAmbiente::taHomologacao,
       [](TNFSe& n) { n.Servico.MunicipioIncidencia = 0; }, "<loc>3550308</loc>"},
      {"optant without start date", TpcnTipoAmbiente::taHomologacao, OptanteSimples,
       std::string("<ssdtini") + kTipo + ">30/12/1899</ssdtini>"},
  };
  // Each row picks its own environment and modifier. For example, the padded password " 012345 "
  // comes out trimmed as 012345, and an optant with no start date gets 30/12/1899.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({ComTomadorCnpj, ComItens(1), DadosWebFisco, c.ajuste});
    const ResultadoEscrita r = Escrever(*nfse, Cfg(c.ambiente));
    EXPECT_EQ(Ocorrencias(r.xml, c.trecho), 1u) << r.xml;
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
  }
}

TEST(WebFiscoEscritor, StartDateTakesTheRegionalSeparator) {
  RegionalSettings hifen;
  hifen.date_separator = '-';
  testing::ScopedRegionalSettings guarda(hifen);
  auto nfse = Modelo({ComTomadorCnpj, ComItens(1), DadosWebFisco, OptanteRetidoForaDoMunicipio});
  const ResultadoEscrita r = Escrever(*nfse, Cfg());
  EXPECT_EQ(Tipado(r.xml, "ssdtini"), "01-07-2019");
}

// Without items GerarXml throws before writing anything, so the XML stays empty and no alert is
// recorded.
TEST(WebFiscoEscritor, NoteWithoutItemsIsRefusedBeforeWriting) {
  auto nfse = Modelo({ComTomadorCnpj, DadosWebFisco});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loWebFisco);
  Configurar(facade.NFSeWClass(), Cfg());
  try {
    facade.GerarXml();
    ADD_FAILURE() << "no exception";
  } catch (const EVornDFeException& e) {
    EXPECT_STREQ(e.what(), "RPS sem itens de serviço");
  }
  EXPECT_EQ(facade.NFSeWClass().Gerador.ArquivoFormatoXML, "");
  EXPECT_TRUE(facade.NFSeWClass().Gerador.ListaDeAlertas.Empty());
}

// In homologation the credentials come from the writer's Homologacao settings, not from the note.
// The user code and usr CNPJ depend on whether the provider is an optant, while pass and prf are
// the same for both.
TEST(WebFiscoEscritor, HomologationCredentialsAreSettings) {
  struct Case {
    const char* nome;
    Modificador ajuste;
    const char* usuario;
    const char* usr;
  } const kCases[] = {
      {"optant", OptanteSimples, "999001", "11.111.111/0001-11"},
      {"not optant", [](TNFSe&) {}, "999002", "22.222.222/0001-22"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({ComTomadorCnpj, ComItens(1), DadosWebFisco, c.ajuste});
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(TLayOutXML::loWebFisco);
    // Homologacao belongs to the WebFisco writer, so the generic writer is cast. A dynamic_cast to
    // a reference throws std::bad_cast if the layout produced another class.
    auto& w = dynamic_cast<TNFSeW_WebFisco&>(facade.NFSeWClass());
    Configurar(w, Cfg());
    w.Homologacao.UsuarioOptante = "999001";
    w.Homologacao.UsuarioNaoOptante = "999002";
    w.Homologacao.Senha = "555555";
    w.Homologacao.CnpjPrefeitura = "33.333.333/0001-33";
    w.Homologacao.CnpjOptante = "11.111.111/0001-11";
    w.Homologacao.CnpjNaoOptante = "22.222.222/0001-22";
    facade.GerarXml();
    const std::string& xml = w.Gerador.ArquivoFormatoXML;
    EXPECT_EQ(Tipado(xml, "usuario"), c.usuario);
    EXPECT_EQ(Tipado(xml, "pass"), "555555");
    EXPECT_EQ(Tipado(xml, "prf"), "33.333.333/0001-33");
    EXPECT_EQ(Tipado(xml, "usr"), c.usr);
    // No alert mentions usr, so the value taken from the settings meets its rules.
    EXPECT_EQ(Ocorrencias(w.Gerador.ListaDeAlertas.Text(), "/usr()"), 0u);
  }
}

// A seven-digit user code and an eight-character password are too long. The alerts report the size
// with the value shown as [***], while the XML still carries the password.
TEST(WebFiscoEscritor, CredentialsNeverShowInAlerts) {
  auto nfse = Modelo({ComTomadorCnpj, ComItens(1), DadosWebFisco, [](TNFSe& n) {
                        n.Prestador.Usuario = 1234567;
                        n.Prestador.Senha = "segredo7";
                      }});
  const ResultadoEscrita r = Escrever(*nfse, Cfg(TpcnTipoAmbiente::taProducao));
  std::string alertas;
  for (const std::string& a : r.alertas) alertas += a + "\n";
  EXPECT_NE(Ocorrencias(alertas, "/usuario() - Tamanho maior que o máximo permitido [***]."), 0u);
  EXPECT_NE(Ocorrencias(alertas, "/pass() - Tamanho maior que o máximo permitido [***]."), 0u);
  EXPECT_EQ(Ocorrencias(alertas, "segredo7"), 0u);
  EXPECT_EQ(Ocorrencias(alertas, "1234567"), 0u);
  EXPECT_EQ(Ocorrencias(r.xml, ">segredo7</pass>"), 1u);
}

// The file name comes from the model's InfID.ID, and writing leaves that ID unchanged: an empty ID
// gives .xml and rps12A gives 12.xml.
TEST(WebFiscoEscritor, FileNameFromWhateverIdTheModelHolds) {
  struct Case {
    const char* nome;
    const char* id;
    const char* arquivo;
  } const kCases[] = {{"fresh model", "", ".xml"}, {"rps12A", "rps12A", "12.xml"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({ComItens(1), [&](TNFSe& n) { n.InfID.ID = c.id; }});
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(TLayOutXML::loWebFisco);
    Configurar(facade.NFSeWClass(), Cfg());
    facade.GerarXml();
    EXPECT_EQ(nfse->InfID.ID, c.id);
    EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), c.arquivo);
    // Empty elements are written with separate opening and closing tags, not in short form.
    EXPECT_FALSE(facade.NFSeWClass().Gerador.Opcoes.TagVaziaNoFormatoResumido);
    EXPECT_EQ(facade.NFSeWClass().DefTipos, "tipos.xsd");
  }
}

}  // namespace
}  // namespace vorn::teste
