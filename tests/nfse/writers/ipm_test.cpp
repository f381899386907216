/*
 * Tests the IPM writer in several ways: two golden documents, the same goldens under a
 * comma-decimal locale, a table of single-field rules checked by counting snippets, the note's own
 * test flag against the configured environment, a blank identifier, and repeated generation on one
 * facade. Every table row builds a note with Modelo from its modifiers and writes it with Cfg. It
 * also requires well-formed XML with no ns4: prefix. Amounts are expected with comma decimals, as
 * in 1234,50.
 */
#include <gtest/gtest.h>

#include <string>

#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/support/nota_teste.h"
#include "trechos_xml.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Sets the ns4: prefix only so the rules test can show it never reaches the output; the identifier
// defaults to Id.
ConfiguracaoEscritor Cfg(std::string identificador = "Id") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proIPM;
  cfg.prefixo4 = "ns4:";  // never written in this layout
  cfg.identificador = std::move(identificador);
  return cfg;
}

// Provider and service in São Paulo, the provider's address flag set, a
// taker with state registration and a short telephone, each item's taxable
// value its total.
void DadosIpm(TNFSe& n) {
  n.PrestadorServico.Endereco.CodigoMunicipio = "3550308";
  n.PrestadorServico.Endereco.EnderecoInformado = true;
  n.Servico.MunicipioIncidencia = 3550308;
  n.Tomador.IdentificacaoTomador.InscricaoEstadual = "110.042.490.114";
  n.Tomador.Contato.DDD = "11";
  n.Tomador.Contato.Telefone = "33334444";
  // Copies each existing item's ValorTotal into ValorServicos, so the item modifiers must come
  // before this one in the list.
  for (int i = 0; i < n.Servico.ItemServico.Count(); ++i) {
    auto& item = n.Servico.ItemServico[i];
    item.ValorServicos = item.ValorTotal;
  }
}

// A test note (not production) cancelled as invoice 987, the provider
// elsewhere than the incidence, the item counted by quantity with ISS 0.51.
void CanceladoEmTeste(TNFSe& n) {
  n.Producao = TnfseSimNao::snNao;
  n.Numero = "987";
  n.PrestadorServico.Endereco.CodigoMunicipio = "4205407";
  // Indexes item 0, so at least one item must already exist; the golden case puts ComItens(1)
  // first.
  auto& item = n.Servico.ItemServico[0];
  item.TipoUnidade = TUnidade::tuQtde;
  item.ValorServicos = item.ValorTotal;
  item.ValorIss = Currency::Parse("0.51");
}

const CasoGolden kCasos[] = {
    {"IPM, CNPJ taker, two items, two instalments",
     Cfg(),
     {ComTomadorCnpj, ComItens(2), ComParcelas(2), DadosIpm},
     "ipm/ipm_tomador_cnpj_dois_itens",
     "123"},
    {"IPM, test note cancelled, foreign taker, ISS withheld",
     Cfg(),
     {ComTomadorEstrangeiro, Cancelado, ComItens(1), ComIssRetido, CanceladoEmTeste},
     "ipm/ipm_cancelado_estrangeiro_teste",
     "123"},
};

TEST(IpmGolden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

// The golden files must match even when the process locale uses a comma decimal separator; the
// case is skipped when no such locale can be built.
TEST(IpmGolden, UnchangedUnderACommaDecimalLocale) {
  if (!AtivarLocaleComVirgula()) GTEST_SKIP() << "no pt_BR locale could be built";
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
  DesativarLocaleComVirgula();
}

// Each row applies one modifier to the basic note and names a snippet with its exact count, so a
// count of zero asserts absence. The taker address-flag row expects N because the flag is read
// from the provider.
TEST(IpmEscritor, FieldRules) {
  struct Case {
    const char* nome;
    Modificador ajuste;
    const char* trecho;  // must stand in the XML
    size_t vezes;
  } const kCases[] = {
      {"production note, homologation environment: no test flag", [](TNFSe&) {}, "nfse_teste", 0},
      {"test note: flag first", [](TNFSe& n) { n.Producao = TnfseSimNao::snNao; },
       "<nfse Id=\"123\"><nfse_teste>1</nfse_teste><rps>", 1},
      {"RPS number 0: no rps group", [](TNFSe& n) { n.IdentificacaoRps.Numero = "0"; }, "<rps>", 0},
      {"RPS number with letters: no rps group", [](TNFSe& n) { n.IdentificacaoRps.Numero = "ABC"; },
       "<rps>", 0},
      {"12-digit RPS number", [](TNFSe& n) { n.IdentificacaoRps.Numero = "123456789012"; },
       "<rps><nro_recibo_provisorio>123456789012</nro_recibo_provisorio>", 1},
      {"RPS 15 series 1 at 02/01/2021 08:05:09",
       [](TNFSe& n) {
         // Expected as date 02/01/2021 and time 08:05:09 in separate elements, and the RPS number
         // also becomes the Id attribute.
         n.IdentificacaoRps.Numero = "15";
         n.IdentificacaoRps.Serie = "1";
         n.DataEmissaoRps = TDateTime::EncodeDateTime(2021, 1, 2, 8, 5, 9);
       },
       "<nfse Id=\"15\"><rps><nro_recibo_provisorio>15</nro_recibo_provisorio>"
       "<serie_recibo_provisorio>1</serie_recibo_provisorio>"
       "<data_emissao_recibo_provisorio>02/01/2021</data_emissao_recibo_provisorio>"
       "<hora_emissao_recibo_provisorio>08:05:09</hora_emissao_recibo_provisorio></rps>",
       1},
      {"RPS number escaped in the attribute", [](TNFSe& n) { n.IdentificacaoRps.Numero = "1\"2"; },
       "<nfse Id=\"1&quot;2\">", 1},
      {"service value 1234.5",
       [](TNFSe& n) { n.Servico.Valores.ValorServicos = Currency::Parse("1234.5"); },
       "<valor_total>1234,50</valor_total>", 1},
      {"IR withheld", [](TNFSe& n) { n.Servico.Valores.ValorIr = Currency::Parse("15"); },
       "<valor_ir>15,00</valor_ir>", 1},
      {"quantity 2, unit value 10",
       [](TNFSe& n) {
         // Quantity is expected with three decimals, 2,000, and the unit value with six,
         // 10,000000.
         auto& item = n.Servico.ItemServico.New();
         item.Descricao = "Horas";
         item.Quantidade = Currency::FromInt(2);
         item.ValorUnitario = Currency::FromInt(10);
       },
       "<unidade_quantidade>2,000</unidade_quantidade>"
       "<unidade_valor_unitario>10,000000</unidade_valor_unitario>",
       1},
      {"item without description or rate takes the RPS's",
       [](TNFSe& n) { n.Servico.ItemServico.New(); },
       "<descritivo>Manutencao de sistemas;Suporte mensal</descritivo>"
       "<aliquota_item_lista_servico>5,00</aliquota_item_lista_servico>",
       1},
      {"item rate of its own",
       [](TNFSe& n) { n.Servico.ItemServico.New().Aliquota = Currency::Parse("2.5"); },
       "<aliquota_item_lista_servico>2,50</aliquota_item_lista_servico>", 1},
      {"taxed where the provider is",
       [](TNFSe& n) {
         // The same municipality 3550308 for provider and incidence is expected to give
         // tributa_municipio_prestador 1.
         n.PrestadorServico.Endereco.CodigoMunicipio = "3550308";
         n.Servico.MunicipioIncidencia = 3550308;
         n.Servico.ItemServico.New();
       },
       "<tributa_municipio_prestador>1</tributa_municipio_prestador>", 1},
      {"ISS withheld: item ISS 12.34",
       [](TNFSe& n) {
         // Under withholding the item's ISS 12.34 is expected as valor_issrf; the next row,
         // without withholding, expects none.
         ComIssRetido(n);
         n.Servico.ItemServico.New().ValorIss = Currency::Parse("12.34");
       },
       "<valor_issrf>12,34</valor_issrf>", 1},
      {"ISS not withheld",
       [](TNFSe& n) { n.Servico.ItemServico.New().ValorIss = Currency::FromInt(1); }, "valor_issrf",
       0},
      {"no items: empty itens group", [](TNFSe&) {}, "<itens></itens>", 1},
      {"three instalments by term", ComParcelas(3), "<parcela>", 3},
      {"credit card",
       [](TNFSe& n) { n.CondicaoPagamento.Condicao = TnfseCondicaoPagamento::cpCartaoCredito; },
       "<forma_pagamento><tipo_pagamento>5</tipo_pagamento></forma_pagamento>", 1},
      {"on presentation",
       [](TNFSe& n) { n.CondicaoPagamento.Condicao = TnfseCondicaoPagamento::cpNaApresentacao; },
       "<tipo_pagamento>3</tipo_pagamento>", 1},
      {"instalments listed but none counted",
       [](TNFSe& n) {
         // Instalments exist, but QtdParcela 0 is expected to drop the whole parcelas group.
         ComParcelas(2)(n);
         n.CondicaoPagamento.QtdParcela = 0;
       },
       "parcelas", 0},
      {"address flag read from the provider",
       [](TNFSe& n) { n.Tomador.Endereco.EnderecoInformado = true; },
       "<endereco_informado>N</endereco_informado>", 1},
      {"CPF taker", ComTomadorCpf, "<tipo>F</tipo><cpfcnpj>12345678909</cpfcnpj>", 1},
      {"cancelled: no payment form",
       [](TNFSe& n) {
         // A cancelled note is expected to start the nf group with situacao C, followed by the
         // note number 55.
         Cancelado(n);
         n.Numero = "55";
       },
       "<nf><situacao>C</situacao><numero>55</numero>", 1},
  };
  // SCOPED_TRACE labels every failure in the loop with the row's name.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({c.ajuste});
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Ocorrencias(r.xml, c.trecho), c.vezes) << r.xml;
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
    EXPECT_EQ(Ocorrencias(r.xml, "ns4:"), 0u);
  }
}

// Crosses note and environment both ways: a test note in production still gets nfse_teste, and a
// production note in homologation does not.
TEST(IpmEscritor, TestFlagIsTheNotesNotTheEnvironments) {
  struct Case {
    const char* nome;
    TnfseSimNao producao;
    TpcnTipoAmbiente ambiente;
    size_t vezes;
  } const kCases[] = {
      {"test note, production environment", TnfseSimNao::snNao, TpcnTipoAmbiente::taProducao, 1},
      {"production note, homologation", TnfseSimNao::snSim, TpcnTipoAmbiente::taHomologacao, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.nome);
    // Captures the row by reference; the lambda is used within this iteration only.
    auto nfse = Modelo({[&](TNFSe& n) { n.Producao = c.producao; }});
    ConfiguracaoEscritor cfg = Cfg();
    cfg.ambiente = c.ambiente;
    EXPECT_EQ(Ocorrencias(Escrever(*nfse, cfg).xml, "<nfse_teste>1</nfse_teste>"), c.vezes);
  }
}

TEST(IpmEscritor, BlankIdentifierOmitsTheAttribute) {
  // Both empty and whitespace-only identifiers must drop the Id attribute, so the document starts
  // with a bare nfse tag, while the returned id stays 123.
  for (const char* identificador : {"", "  "}) {
    SCOPED_TRACE(std::string("'") + identificador + "'");
    auto nfse = Modelo({});
    const ResultadoEscrita r = Escrever(*nfse, Cfg(identificador));
    // rfind at position 0 tests that the XML begins with this prefix.
    EXPECT_EQ(r.xml.rfind("<nfse><rps>", 0), 0u) << r.xml;
    EXPECT_EQ(r.id, "123");
  }
}

// Generates twice from one facade and expects the same document, plus the tipos.xsd schema name
// and a file name built from number 123.
TEST(IpmEscritor, SecondRunWritesTheSameDocument) {
  auto nfse = Modelo({ComTomadorCnpj, ComItens(2), ComParcelas(2), DadosIpm});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loIPM);
  Configurar(facade.NFSeWClass(), Cfg());
  EXPECT_TRUE(facade.GerarXml());
  const std::string primeira = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
  EXPECT_TRUE(facade.GerarXml());
  EXPECT_EQ(facade.NFSeWClass().Gerador.ArquivoFormatoXML, primeira);
  EXPECT_EQ(facade.NFSeWClass().DefTipos, "tipos.xsd");
  EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), "123.xml");
}

}  // namespace
}  // namespace vorn::teste
