/*
 * Tests the EL writer: two golden files, a table of derived fields each read inside one group, the
 * limit on other retentions, and the identifier name and repeatability of a run on one writer. The
 * provider's data comes from PrestadorServico and a municipality name can come from a table by
 * IBGE code, so Grupo narrows the search to DadosPrestador or DadosTomador where both hold a
 * Municipio. The Id is the digits of the RPS number plus the series, padded or cut to 15
 * characters.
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

// Sets provider, prefix and identifier attribute name; the second golden case passes a blank " "
// identifier.
ConfiguracaoEscritor Cfg(std::string prefixo4 = "", std::string identificador = "Id") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proEL;
  cfg.prefixo4 = std::move(prefixo4);
  cfg.identificador = std::move(identificador);
  return cfg;
}

// The provider's own data, which this layout writes from PrestadorServico;
// the municipality name comes from the table.
void PrestadorEL(TNFSe& n) {
  auto& p = n.PrestadorServico;
  p.RazaoSocial = "Sistemas Exemplo Ltda";
  p.NomeFantasia = "Exemplo";
  p.Endereco.TipoLogradouro = "Rua";
  p.Endereco.Endereco = "Rua Direita";
  p.Endereco.Numero = "10";
  p.Endereco.Bairro = "Centro";
  p.Endereco.CodigoMunicipio = "3550308";
  p.Endereco.UF = "SP";
  p.Endereco.CEP = "01002-000";
  p.Contato.Telefone = "(11) 2222-3333";
  p.Contato.Email = "nfse@exemplo.com.br";
  // A seven-digit CNAE for the provider's activity.
  n.Servico.CodigoCnae = "6201501";
}

// Item i: "Servico i", quantity i, 100.00 * i at rate 5; the first with a
// 10.00 deduction.
void ItensEL(TNFSe& n) {
  for (int i = 1; i <= 2; ++i) {
    auto& item = n.Servico.ItemServico.New();
    item.Discriminacao = "Servico " + std::to_string(i);
    item.Quantidade = Valor(i);
    item.Aliquota = Valor(5);
    item.ValorServicos = Valor(100 * i);
    item.ValorIss = Valor(5 * i);
    if (i == 1) item.ValorDeducoes = Valor(10);
  }
}

// Zero-padded number, series "1", nature 2, no special regime, a punctuated CPF intermediary and
// other retentions of Valor(1234, 56), the value OtherRetentionsLimit shows raises an alert; no
// taker is added.
void NumeroComZerosSemTomador(TNFSe& n) {
  n.IdentificacaoRps.Numero = "000123";
  n.IdentificacaoRps.Serie = "1";
  n.NaturezaOperacao = TnfseNaturezaOperacao::no2;
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retNenhum;
  n.Servico.Valores.OutrasRetencoes = Valor(1234, 56);
  n.IntermediarioServico.CpfCnpj = "123.456.789-09";
}

// The last field of each case is the expected 15-character Id, e.g. "123" with series "A1" padded
// to 0000000000123A1.
const CasoGolden kCasos[] = {
    {"EL, provider, CNPJ taker, intermediary, two items, withheld, replacing 122",
     Cfg(),
     {PrestadorEL, ComTomadorCnpj, ComIntermediario, ComIssRetido, Cancelado, ItensEL},
     "el/el_completo",
     "0000000000123A1"},
    {"EL with prefix el: and blank identifier, empty taker, CPF intermediary",
     Cfg("el:", " "),
     {NumeroComZerosSemTomador},
     "el/el_alertas",
     "000000000001231"},
};

TEST(ELGolden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

// The fragment of the first <grupo> group.
std::string Grupo(const std::string& xml, const std::string& grupo) {
  // The closing tag is searched from the start of the text, not after the opening one; the
  // fragment stops before the closing tag, and a missing tag gives "".
  size_t i = xml.find("<" + grupo + ">");
  size_t f = xml.find("</" + grupo + ">");
  return i == std::string::npos || f == std::string::npos ? "" : xml.substr(i, f - i);
}

TEST(ELEscritor, DerivedFields) {
  struct Case {
    const char* name;
    Modificador modificar;
    const char* grupo;  // searched inside this group; empty for the whole RPS
    const char* tag;
    const char* esperado;
  };
  const Case cases[] = {
      {"id pads to 15", [](TNFSe&) {}, "", "Id", "0000000000123A1"},
      {"id without series", [](TNFSe& n) { n.IdentificacaoRps.Serie = ""; }, "", "Id",
       "000000000000123"},
      {"id keeps the last 15",
       [](TNFSe& n) {
         // Number and series make 16 characters, so only the last 15 are kept and the leading 1 is
         // cut: 234567890123ABC.
         n.IdentificacaoRps.Numero = "1234567890123";
         n.IdentificacaoRps.Serie = "ABC";
       },
       "", "Id", "234567890123ABC"},
      {"id drops non-digits of the number", [](TNFSe& n) { n.IdentificacaoRps.Numero = "12-3"; },
       "", "Id", "0000000000123A1"},
      {"nature 2 is local", [](TNFSe& n) { n.NaturezaOperacao = TnfseNaturezaOperacao::no2; }, "",
       "LocalPrestacao", "1"},
      {"nature 3 is elsewhere", [](TNFSe& n) { n.NaturezaOperacao = TnfseNaturezaOperacao::no3; },
       "", "LocalPrestacao", "2"},
      {"ISS withheld",
       [](TNFSe& n) { n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stRetencao; }, "",
       "IssRetido", "2"},
      {"ISS by substitution is not withheld",
       [](TNFSe& n) { n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao; }, "",
       "IssRetido", "1"},
      {"municipality from the table",
       [](TNFSe& n) { n.PrestadorServico.Endereco.CodigoMunicipio = "3304557"; }, "DadosPrestador",
       "Municipio", "RIO DE JANEIRO"},
      {"municipality name given wins",
       [](TNFSe& n) {
         // A name already given is written as given, in its own case, instead of the table's
         // upper-case name.
         n.PrestadorServico.Endereco.CodigoMunicipio = "3304557";
         n.PrestadorServico.Endereco.xMunicipio = "Niteroi";
       },
       "DadosPrestador", "Municipio", "Niteroi"},
      {"unknown code leaves the name out",
       [](TNFSe& n) { n.Tomador.Endereco.CodigoMunicipio = "9999999"; }, "DadosTomador",
       "Municipio", "(ausente)"},
      {"code that is no number leaves the name out",
       [](TNFSe& n) { n.Tomador.Endereco.CodigoMunicipio = "35-50308"; }, "DadosTomador",
       "Municipio", "(ausente)"},
      {"taker CPF", [](TNFSe& n) { n.Tomador.IdentificacaoTomador.CpfCnpj = "123.456.789-09"; },
       "DadosTomador", "IndicacaoCpfCnpj", "1"},
      {"provider CPF still indicated as CNPJ", [](TNFSe& n) { n.Prestador.Cnpj = "12345678909"; },
       "DadosPrestador", "IndicacaoCpfCnpj", "2"},
      {"no intermediary, no group", [](TNFSe&) {}, "", "IntermediarioServico", "(ausente)"},
      {"item rate as a fraction, with its own decimals",
       [](TNFSe& n) { n.Servico.ItemServico.New().Aliquota = Currency::FromRaw(25000); }, "Servico",
       "Aliquota", "0.0250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nfse = Modelo({c.modificar});
    ResultadoEscrita r = Escrever(*nfse, Cfg());
    // An empty group name searches the whole XML, otherwise only that group's fragment.
    std::string onde = *c.grupo ? Grupo(r.xml, c.grupo) : r.xml;
    EXPECT_EQ(Conteudo(onde, c.tag), c.esperado) << r.xml;
  }
}

// Five digits before the decimal pass; six raise exactly one alert and make the result not ok.
TEST(ELEscritor, OtherRetentionsLimit) {
  struct Case {
    const char* name;
    Currency valor;
    bool alerta;
  };
  const Case cases[] = {
      {"five digits pass", Valor(123, 45), false},
      {"six digits exceed", Valor(1234, 56), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nfse = Modelo({PrestadorEL, ComTomadorCnpj});
    nfse->Servico.Valores.OutrasRetencoes = c.valor;
    ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(r.ok, !c.alerta);
    EXPECT_EQ(r.alertas.size(), c.alerta ? 1u : 0u);
  }
}

TEST(ELEscritor, LeavesCallerIdentifierAndNamesFile) {
  auto nfse = Modelo({PrestadorEL, ComTomadorCnpj});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loEL);
  // The writer is configured with identifier name "ID", which must survive the run even though the
  // element read back is Id.
  Configurar(facade.NFSeWClass(), Cfg("", "ID"));
  EXPECT_TRUE(facade.GerarXml());
  EXPECT_EQ(facade.NFSeWClass().Identificador, "ID");
  EXPECT_EQ(Conteudo(facade.NFSeWClass().Gerador.ArquivoFormatoXML, "Id"), "0000000000123A1");
  EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), "00000000001231.xml");
  // A second run writes the same text.
  std::string primeira = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
  facade.GerarXml();
  EXPECT_EQ(facade.NFSeWClass().Gerador.ArquivoFormatoXML, primeira);
}

}  // namespace
}  // namespace vorn::teste
