#include <gtest/gtest.h>

#include <string>

#include "golden_rps.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "nfse/writers/pnfs_nfse_w_abrasf_v2.h"
#include "platform/base/regional_settings.h"
#include "tests/support/nota_teste.h"
#include "tests/support/scoped_globals.h"
#include "trechos_xml.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

ConfiguracaoEscritor Cfg(TnfseProvedor provedor, std::string identificador = "Id") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = provedor;
  cfg.identificador = std::move(identificador);
  cfg.versao_xml = "2.00";
  return cfg;
}

TEST(AbrasfV2Casos, RpsTypeNoneLeavesOutTheRpsGroup) {
  auto nfse =
      Modelo({ComTomadorCnpj, [](TNFSe& n) { n.IdentificacaoRps.Tipo = TnfseTipoRPS::trNone; }});
  const ResultadoEscrita r = Escrever(*nfse, Cfg(proWebISSv2));
  EXPECT_EQ(Ocorrencias(r.xml, "<Rps"), 1u);  // the root only
  EXPECT_EQ(Ocorrencias(r.xml, "DataEmissao"), 0u);
  EXPECT_EQ(Ocorrencias(r.xml, "<Status>"), 0u);
  EXPECT_EQ(Conteudo(r.xml, "Competencia"), "2024-03-05");
  EXPECT_EQ(Ocorrencias(r.xml, "<Servico>"), 1u);
  EXPECT_EQ(Ocorrencias(r.xml, "<Tomador>"), 1u);
  EXPECT_TRUE(r.ok);
}

TEST(AbrasfV2Casos, TakerWithoutStateHasNoIdentification) {
  auto nfse = Modelo({ComTomadorCpf, [](TNFSe& n) { n.Tomador.Endereco.UF = ""; }});
  const ResultadoEscrita r = Escrever(*nfse, Cfg(proWebISSv2));
  EXPECT_EQ(Ocorrencias(r.xml, "IdentificacaoTomador"), 0u);
  EXPECT_EQ(Conteudo(r.xml, "RazaoSocial"), "Jose da Silva");
}

TEST(AbrasfV2Casos, TecnosIdPadsTheNumberToSixteenDigits) {
  struct Case {
    const char* nome;
    std::string numero;
    std::string esperado;
  } const kCases[] = {
      {"number 7", "7", "1112223330001810000000000000007"},
      {"not a whole number counts as 1", "12-A", "1112223330001810000000000000001"},
      {"empty counts as 1", "", "1112223330001810000000000000001"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({[&](TNFSe& n) { n.IdentificacaoRps.Numero = c.numero; }});
    EXPECT_EQ(Escrever(*nfse, Cfg(ProTecnos)).id, c.esperado);
  }
}

// Pronimv2 writes whole values without decimals; the option follows the
// provider on every run, so a provider changed on the same writer keeps its
// decimals.
TEST(AbrasfV2Casos, PronimDecimalSuppressionFollowsTheProvider) {
  auto nfse = Modelo({});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loABRASFv2);
  Configurar(facade.NFSeWClass(), Cfg(proPronimv2));
  const TGerador& g = facade.NFSeWClass().Gerador;

  facade.GerarXml();
  EXPECT_EQ(Conteudo(g.ArquivoFormatoXML, "ValorServicos"), "1500");

  nfse->Servico.Valores.ValorServicos = Currency::FromRaw(15005000);
  facade.GerarXml();
  EXPECT_EQ(Conteudo(g.ArquivoFormatoXML, "ValorServicos"), "1500.50");

  nfse->Servico.Valores.ValorServicos = Currency::FromInt(1500);
  facade.NFSeWClass().Provedor = proWebISSv2;
  facade.GerarXml();
  EXPECT_EQ(Conteudo(g.ArquivoFormatoXML, "ValorServicos"), "1500.00");
  EXPECT_FALSE(facade.NFSeWClass().Gerador.Opcoes.SuprimirDecimais);
}

TEST(AbrasfV2Casos, FintelWithoutItemsWritesAnEmptyList) {
  auto nfse = Modelo({});
  const ResultadoEscrita r = Escrever(*nfse, Cfg(profintelISS));
  EXPECT_EQ(Ocorrencias(r.xml, "<ListaServicos></ListaServicos>"), 1u);
  EXPECT_EQ(Ocorrencias(r.xml, "<Servico>"), 0u);
}

// A blank identifier name never gives a nameless attribute, whatever the
// provider's opening rule.
TEST(AbrasfV2Casos, BlankIdentifierOmitsTheAttribute) {
  struct Case {
    TnfseProvedor provedor;
    std::string declaracao;
    std::string rps;
  } const kCases[] = {
      {proWebISSv2, "<InfDeclaracaoPrestacaoServico>", "<Rps><IdentificacaoRps>"},
      {proSaatri, "<InfDeclaracaoPrestacaoServico>", "<Rps><IdentificacaoRps>"},
      {proVirtual, "<InfDeclaracaoPrestacaoServico>", "<Rps><IdentificacaoRps>"},
      {proDeISS, "<InfDeclaracaoPrestacaoServico>", "<Rps><IdentificacaoRps>"},
      {proISSDigital, "<InfDeclaracaoPrestacaoServico xmlns=\"http://www.abrasf.org.br/nfse.xsd\">",
       "<Rps><IdentificacaoRps>"},
      {proTiplanv2, "<InfDeclaracaoPrestacaoServico xmlns=\"http://www.abrasf.org.br/nfse.xsd\">",
       "<Rps><IdentificacaoRps>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.provedor));
    for (const char* identificador : {"", "  "}) {
      auto nfse = Modelo({[](TNFSe& n) { n.NumeroLote = "7"; }});
      const ResultadoEscrita r = Escrever(*nfse, Cfg(c.provedor, identificador));
      EXPECT_EQ(Ocorrencias(r.xml, c.declaracao), 1u) << r.xml;
      EXPECT_EQ(Ocorrencias(r.xml, c.rps), 1u) << r.xml;
      EXPECT_EQ(Ocorrencias(r.xml, " =\""), 0u);
    }
  }
}

// Series and raw numbers stand in attribute values; the Id the workflow
// merges by stays raw.
TEST(AbrasfV2Casos, AttributeValuesAreEscaped) {
  auto nfse = Modelo({[](TNFSe& n) {
    n.IdentificacaoRps.Numero = "12\"3";
    n.IdentificacaoRps.Serie = "A&<";
    n.NumeroLote = "7";
  }});
  const ResultadoEscrita web = Escrever(*nfse, Cfg(proWebISSv2));
  EXPECT_EQ(ErroDeBoaFormacao(web.xml), "");
  EXPECT_EQ(Ocorrencias(web.xml, "<InfDeclaracaoPrestacaoServico Id=\"123A&amp;&lt;\">"), 1u);
  EXPECT_EQ(web.id, "123A&<");

  const ResultadoEscrita digital = Escrever(*nfse, Cfg(proISSDigital));
  EXPECT_EQ(ErroDeBoaFormacao(digital.xml), "");
  EXPECT_EQ(Ocorrencias(digital.xml, " Id=\"12&quot;3\">"), 1u);
}

TEST(AbrasfV2Casos, CompetenceTextsReadAsDates) {
  struct Case {
    const char* nome;
    std::string texto;
    TDateTime esperado;
  } const kCases[] = {
      {"local short date", "05/03/2024", TDateTime::EncodeDate(2024, 3, 5)},
      {"ISO date", "2024-03-05", TDateTime::EncodeDate(2024, 3, 5)},
      {"ISO date-time", "2024-03-05T10:20:30", TDateTime::EncodeDateTime(2024, 3, 5, 10, 20, 30)},
      {"stored local date-time", "05/03/2024 10:20:30",
       TDateTime::EncodeDateTime(2024, 3, 5, 10, 20, 30)},
      {"blanks around", " 2024-03-05 ", TDateTime::EncodeDate(2024, 3, 5)},
      {"month and year only", "03/2024", TDateTime()},
      {"impossible day", "31/02/2024", TDateTime()},
      {"words", "março de 2024", TDateTime()},
      {"empty", "", TDateTime()},
  };
  for (const Case& c : kCases) EXPECT_EQ(CompetenciaComoData(c.texto), c.esperado) << c.nome;

  RegionalSettings pontos;
  pontos.date_separator = '.';
  testing::ScopedRegionalSettings guarda(pontos);
  EXPECT_EQ(CompetenciaComoData("05.03.2024"), TDateTime::EncodeDate(2024, 3, 5));
}

// An unreadable competence never raises: the empty value is written and, where
// the element is mandatory, its alert tells.
TEST(AbrasfV2Casos, UnreadableCompetenceWritesTheEmptyValue) {
  auto nfse = Modelo({[](TNFSe& n) { n.Competencia = "03/2024"; }});
  const ResultadoEscrita web = Escrever(*nfse, Cfg(proWebISSv2));
  EXPECT_EQ(Ocorrencias(web.xml, "<Competencia/>"), 1u);
  ASSERT_EQ(web.alertas.size(), 1u);
  EXPECT_NE(web.alertas[0].find("ID:#4/Competencia(Competência) - Nenhum valor informado."),
            std::string::npos);

  const ResultadoEscrita centi = Escrever(*nfse, Cfg(proCenti));
  EXPECT_EQ(Ocorrencias(centi.xml, "Competencia"), 0u);
}

// The namespace suffix is chosen per run from the provider; the caller's
// DefTipos is left as it was set.
TEST(AbrasfV2Casos, SendSchemaSuffixDoesNotStick) {
  auto nfse = Modelo({});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loABRASFv2);
  Configurar(facade.NFSeWClass(), Cfg(proVirtual));
  facade.GerarXml();
  EXPECT_EQ(facade.NFSeWClass().Atributo, " xmlns=\"http://www.exemplo.gov.br/nfse/envio.xsd\"");
  EXPECT_EQ(facade.NFSeWClass().DefTipos, "tipos.xsd");
  facade.NFSeWClass().Provedor = proWebISSv2;
  facade.GerarXml();
  EXPECT_EQ(facade.NFSeWClass().Atributo, " xmlns=\"http://www.exemplo.gov.br/nfse/tipos.xsd\"");
}

// Everyday data each branch must carry through: the text must stand in the
// output `vezes` times, in a well-formed document.
TEST(AbrasfV2Casos, EverydayDataIsWritten) {
  struct Case {
    const char* name;
    TnfseProvedor provedor;
    std::vector<Modificador> modelo;
    std::string trecho;
    size_t vezes;
  };
  auto aliquota_zero = [](TNFSe& n) { n.Servico.Valores.Aliquota = Currency(); };
  auto item = [](const char* codigo) {
    return [codigo](TNFSe& n) { n.Servico.ItemListaServico = codigo; };
  };
  auto intermediario_cpf = [](TNFSe& n) { n.IntermediarioServico.CpfCnpj = "123.456.789-09"; };
  auto sem_tributacao = [](TNFSe& n) { n.Servico.CodigoTributacaoMunicipio.clear(); };
  // One service line carrying the lodging and federal values.
  auto linha_hospedagem = [](TNFSe& n) {
    auto& i = n.Servico.ItemServico.New();
    i.ValorServicos = Currency::FromInt(1000);
    i.ValorIss = Currency::FromInt(50);
    i.ValorTaxaTurismo = Currency::FromRaw(35000);
    i.QuantidadeDiaria = Currency::FromInt(2);
    i.Aliquota = Currency::FromInt(5);
    i.BaseCalculo = Currency::FromInt(1000);
    i.ValorPis = Currency::FromRaw(65000);
    i.ValorCofins = Currency::FromInt(30);
    i.ValorIr = Currency::FromInt(15);
    i.ValorCsll = Currency::FromInt(10);
    i.Discriminacao = "Hospedagem";
  };
  const Case cases[] = {
      {"construction work",
       proWebISSv2,
       {ComTomadorCnpj, ComConstrucaoCivil},
       "<ConstrucaoCivil><CodigoObra>OB-77</CodigoObra><Art>ART123</Art></ConstrucaoCivil>",
       1},
      {"intermediary by CNPJ only",
       proWebISSv2,
       {ComTomadorCnpj, ComIntermediario,
        [](TNFSe& n) {
          n.IntermediarioServico.RazaoSocial.clear();
          n.IntermediarioServico.InscricaoMunicipal.clear();
        }},
       "<Intermediario><IdentificacaoIntermediario><CpfCnpj><Cnpj>22333444000190</Cnpj>"
       "</CpfCnpj></IdentificacaoIntermediario></Intermediario>",
       1},
      {"zero rate, four decimals, mandatory",
       proSaatri,
       {ComTomadorCnpj, aliquota_zero},
       "<Aliquota>0.0000</Aliquota>",
       1},
      {"zero rate, two decimals, mandatory",
       ProTecnos,
       {ComTomadorCnpj, aliquota_zero},
       "<Aliquota>0.00</Aliquota>",
       1},
      {"zero rate, optional", proWebISSv2, {ComTomadorCnpj, aliquota_zero}, "<Aliquota>", 0},
      {"other withholdings",
       proWebISSv2,
       {ComTomadorCnpj,
        [](TNFSe& n) { n.Servico.Valores.OutrasRetencoes = Currency::FromInt(12); }},
       "<OutrasRetencoes>12.00</OutrasRetencoes>",
       1},
      {"taxation code keeps its digits",
       proWebISSv2,
       {ComTomadorCnpj, [](TNFSe& n) { n.Servico.CodigoTributacaoMunicipio = "01.07-A/9"; }},
       "<CodigoTributacaoMunicipio>01079</CodigoTributacaoMunicipio>",
       1},
      {"taxation code as given",
       proSimplISSv2,
       {ComTomadorCnpj, [](TNFSe& n) { n.Servico.CodigoTributacaoMunicipio = "01.07-A"; }},
       "<CodigoTributacaoMunicipio>01.07-A</CodigoTributacaoMunicipio>",
       1},
      {"item code with its leading zero",
       proWebISSv2,
       {ComTomadorCnpj, item("01.07")},
       "<ItemListaServico>01.07</ItemListaServico>",
       1},
      {"item code without the leading zero",
       proVitoria,
       {ComTomadorCnpj, item("01.07")},
       "<ItemListaServico>1.07</ItemListaServico>",
       1},
      {"item code as digits",
       proBethav2,
       {ComTomadorCnpj, item("01.07")},
       "<ItemListaServico>0107</ItemListaServico>",
       1},
      {"SystemPro one item, ISS withheld",
       proSystemPro,
       {ComTomadorCnpj, ComItens(1), ComIssRetido},
       "<IssRetido>1</IssRetido>",
       1},
      {"intermediary by CPF",
       proWebISSv2,
       {ComTomadorCnpj, ComIntermediario, intermediario_cpf},
       "<IdentificacaoIntermediario><CpfCnpj><Cpf>12345678909</Cpf></CpfCnpj>",
       1},
      {"intermediary by CPF beside an empty CNPJ",
       proVirtual,
       {ComTomadorCnpj, ComIntermediario, intermediario_cpf},
       "<CpfCnpj><Cpf>12345678909</Cpf><Cnpj/></CpfCnpj>",
       1},
      {"item code without a leading zero kept whole",
       proVitoria,
       {ComTomadorCnpj, item("1401")},
       "<ItemListaServico>1401</ItemListaServico>",
       1},
      {"taxation code mandatory, Goiania",
       proGoiania,
       {ComTomadorCnpj, sem_tributacao},
       "<CodigoTributacaoMunicipio/>",
       1},
      {"taxation code mandatory, Virtual",
       proVirtual,
       {ComTomadorCnpj, sem_tributacao},
       "<CodigoTributacaoMunicipio/>",
       1},
      {"taxation code mandatory, VersaTecnologia",
       proVersaTecnologia,
       {ComTomadorCnpj, sem_tributacao},
       "<CodigoTributacaoMunicipio/>",
       1},
      {"taxation code optional, digits",
       proWebISSv2,
       {ComTomadorCnpj, sem_tributacao},
       "CodigoTributacaoMunicipio",
       0},
      {"taxation code optional, as given",
       proSimplISSv2,
       {ComTomadorCnpj, sem_tributacao},
       "CodigoTributacaoMunicipio",
       0},
      {"SimplISSv2 values",
       proSimplISSv2,
       {ComTomadorCnpj,
        [](TNFSe& n) { n.Servico.Valores.OutrasRetencoes = Currency::FromInt(12); }},
       "<Valores><ValorServicos>1500.00</ValorServicos><ValorDeducoes>0.00</ValorDeducoes>"
       "<ValorPis>0.00</ValorPis><ValorCofins>0.00</ValorCofins><ValorInss>0.00</ValorInss>"
       "<ValorIr>0.00</ValorIr><ValorCsll>0.00</ValorCsll><OutrasRetencoes>12.00</OutrasRetencoes>"
       "<ValTotTributos>0.00</ValTotTributos><ValorIss>75.00</ValorIss><Aliquota>5.00</Aliquota>"
       "<DescontoIncondicionado>0.00</DescontoIncondicionado>"
       "<DescontoCondicionado>0.00</DescontoCondicionado></Valores>",
       1},
      {"SystemPro service line values",
       proSystemPro,
       {ComTomadorCnpj, linha_hospedagem},
       "<Servico><Valores><ValorServicos>1000.00</ValorServicos>"
       "<ValorDeducoes>0.00</ValorDeducoes><ValorIss>50.00</ValorIss><ValorTTS>3.50</ValorTTS>"
       "<QuantDiarias>2.00</QuantDiarias><Aliquota>5.00</Aliquota>"
       "<BaseCalculo>1000.00</BaseCalculo><ValorPis>6.50</ValorPis>"
       "<ValorCofins>30.00</ValorCofins><ValorInss>0.00</ValorInss><ValorIr>15.00</ValorIr>"
       "<ValorCsll>10.00</ValorCsll></Valores>",
       1},
      {"SystemPro service line, ISS withheld, names who withholds",
       proSystemPro,
       {ComTomadorCnpj, linha_hospedagem, ComIssRetido},
       "<ResponsavelRetencao>1</ResponsavelRetencao></Servico>",
       1},
      {"SystemPro service line, ISS not withheld",
       proSystemPro,
       {ComTomadorCnpj, linha_hospedagem},
       "ResponsavelRetencao",
       0},
      {"fintelISS service line has no lodging values",
       profintelISS,
       {ComTomadorCnpj, linha_hospedagem},
       "ValorTTS",
       0},
      {"fintelISS service line, ISS withheld, names nobody",
       profintelISS,
       {ComTomadorCnpj, linha_hospedagem, ComIssRetido},
       "ResponsavelRetencao",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nfse = Modelo(c.modelo);
    const ResultadoEscrita r = Escrever(*nfse, Cfg(c.provedor));
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
    EXPECT_EQ(Ocorrencias(r.xml, c.trecho), c.vezes) << r.xml;
  }
}

TEST(AbrasfV2Casos, FileNameIsTheDigitsOfTheId) {
  auto nfse = Modelo({});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loABRASFv2);
  Configurar(facade.NFSeWClass(), Cfg(proBethav2));
  facade.GerarXml();
  EXPECT_EQ(nfse->InfID.ID, "rps123");
  EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), "123.xml");
  EXPECT_STREQ(facade.NFSeWClass().ClassName(), "TNFSeW_ABRASFv2");
}

}  // namespace
}  // namespace vorn::teste
