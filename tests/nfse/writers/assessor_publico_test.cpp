/*
 * Tests the AssessorPublico writer through two golden files, table cases for the LOCAL and RETIDO
 * flags, a missing emission date, an over-long CEP alert, and the state left on the writer after
 * GerarXml. Conteudo reads an element's text by plain substring search, so these checks need tags
 * written without attributes and, with no prefix configured, without a namespace prefix.
 */
#include <gtest/gtest.h>

#include <string>

#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Only provider and prefix are set; version and identifier keep the ConfiguracaoEscritor defaults.
ConfiguracaoEscritor Cfg(std::string prefixo4 = "") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proAssessorPublico;
  cfg.prefixo4 = std::move(prefixo4);
  return cfg;
}

// Returns the text between the first <tag> and the next </tag>, an empty string when only <tag/>
// exists, and "(ausente)" when neither form is found; with no closing tag f is npos and the
// substring runs to the end of the text.
std::string Conteudo(const std::string& xml, const std::string& tag) {
  const std::string abre = "<" + tag + ">";
  const size_t i = xml.find(abre);
  if (i == std::string::npos)
    return xml.find("<" + tag + "/>") == std::string::npos ? "(ausente)" : "";
  const size_t f = xml.find("</" + tag + ">", i);
  return xml.substr(i + abre.size(), f - i - abre.size());
}

void Lote7(TNFSe& n) { n.NumeroLote = "7"; }
void IncidenciaSaoPaulo(TNFSe& n) { n.Servico.MunicipioIncidencia = 3550308; }
void OutrasRetencoes(TNFSe& n) {
  n.Servico.Valores.valorOutrasRetencoes = Currency::FromRaw(123400);
}
void Substituicao(TNFSe& n) {
  n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao;
}

TEST(AssessorPublicoGolden, WritesEachGolden) {
  // The second case writes with no taker and no items, so the golden file covers the layout's
  // empty groups.
  const CasoGolden kCasos[] = {
      {"CNPJ taker, ISS withheld, two items",
       Cfg(),
       {Lote7, IncidenciaSaoPaulo, OutrasRetencoes, ComTomadorCnpj, ComIssRetido, ComItens(2)},
       "assessor_publico/tomador_cnpj_dois_itens",
       ""},
      {"prefix ns1:, no taker, no items, substitution, deductions",
       Cfg("ns1:"),
       {Substituicao, ComDeducoes},
       "assessor_publico/prefixo_sem_tomador",
       ""},
  };
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

// "3550308" against incidence 3550308 gives LOCAL D, while 0, "03550308" and " 3550308" give F, so
// the code is compared as text with the incidence written in decimal; substitution yields RETIDO N
// like normal.
TEST(AssessorPublicoCasos, LocalAndWithholdingFlags) {
  struct Case {
    const char* nome;
    std::string codigo;
    int incidencia;
    TnfseSituacaoTributaria iss;
    const char* local;
    const char* retido;
  } const kCases[] = {
      {"same municipality, withheld", "3550308", 3550308, TnfseSituacaoTributaria::stRetencao, "D",
       "S"},
      {"no incidence, normal", "3550308", 0, TnfseSituacaoTributaria::stNormal, "F", "N"},
      {"leading zero never equal", "03550308", 3550308, TnfseSituacaoTributaria::stSubstituicao,
       "F", "N"},
      {"leading blank never equal", " 3550308", 3550308, TnfseSituacaoTributaria::stNormal, "F",
       "N"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    // Modelo({}) builds the base note with no modifiers; the fields under test are then set
    // directly.
    auto nfse = Modelo({});
    nfse->Servico.CodigoMunicipio = c.codigo;
    nfse->Servico.MunicipioIncidencia = c.incidencia;
    nfse->Servico.Valores.IssRetido = c.iss;
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Conteudo(r.xml, "LOCAL"), c.local);
    EXPECT_EQ(Conteudo(r.xml, "RETIDO"), c.retido);
  }
}

// A default TDateTime makes both date and hour empty elements, written side by side, and the
// result is not ok.
TEST(AssessorPublicoCasos, MissingDateIsReportedNotInvented) {
  auto nfse = Modelo({});
  nfse->DataEmissao = TDateTime();
  const ResultadoEscrita r = Escrever(*nfse, Cfg());
  EXPECT_EQ(Conteudo(r.xml, "DATAEMISSAO"), "");
  EXPECT_EQ(Conteudo(r.xml, "HORAEMISSAO"), "");
  EXPECT_NE(r.xml.find("<DATAEMISSAO/><HORAEMISSAO/>"), std::string::npos);
  EXPECT_FALSE(r.ok);
}

// The 12-character state registration draws no alert while the 12-character CEP does, so exactly
// one alert is expected, with its full text, and the over-long CEP is still written.
TEST(AssessorPublicoCasos, LongValuesAlertButAreWritten) {
  auto nfse = Modelo({Lote7, ComTomadorCnpj});
  nfse->Tomador.IdentificacaoTomador.InscricaoEstadual = "110042490114";
  nfse->Tomador.Endereco.CEP = "01001-000-00";
  const ResultadoEscrita r = Escrever(*nfse, Cfg());
  ASSERT_EQ(r.alertas.size(), 1u);
  EXPECT_EQ(r.alertas[0],
            "TAG:<NOTA> ID:/CEP() - Tamanho maior que o máximo permitido [01001-000-00].");
  EXPECT_EQ(Conteudo(r.xml, "CEP"), "01001-000-00");
}

// The Id is set before generation and must come back unchanged; the file name uses its digit run,
// "0042" from "rps-0042".
TEST(AssessorPublicoCasos, KeepsCallerPropertiesAndNamesFileByHeldId) {
  auto nfse = Modelo({});
  nfse->InfID.ID = "rps-0042";
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loAssessorPublico);
  Configurar(facade.NFSeWClass(), Cfg());
  facade.GerarXml();
  EXPECT_EQ(facade.NFSeWClass().DefTipos, "tipos.xsd");
  EXPECT_EQ(nfse->InfID.ID, "rps-0042");
  EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), "0042.xml");
}

}  // namespace
}  // namespace vorn::teste
