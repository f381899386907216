/*
 * Checks the Infisc version 1.10 writer in three ways: two golden documents built from local note
 * modifiers, a table of branch cases that count element snippets in the written XML, and two runs
 * of GerarXml on one facade. The notes are built with Modelo from modifier lists and written with
 * the proInfiscv11 configuration from Cfg. The modifiers here set fields directly, so PrestadorV11
 * must precede the ones that refine the issuer, taker or items.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_rps.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/support/nota_teste.h"
#include "trechos_xml.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;
using R = TnfseRegimeEspecialTributacao;
using S = TnfseSituacaoTributaria;

// Version 1.10 by default; the branch table passes 2.00 to show that the layout still writes
// versao 1.1.
ConfiguracaoEscritor Cfg(std::string versao = "1.10") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proInfiscv11;
  cfg.versao_xml = std::move(versao);
  return cfg;
}

// Issuer of Caxias do Sul, presumed profit, test environment; invoice 000123
// with its 39-character key.
void PrestadorV11(TNFSe& n) {
  // Marks a test note; the branch table expects ambienteEmi 2 for this issuer outside Garibaldi.
  n.Numero = "000123";
  n.SeriePrestacao = "1";
  n.ChaveNFSe = "430510811222333000181550010000001234567";
  n.Producao = TnfseSimNao::snNao;
  n.RegimeEspecialTributacao = R::retLucroPresumido;
  n.Prestador.Cnpj = "11222333000181";
  n.Prestador.InscricaoEstadual = "0960012345";
  auto& p = n.PrestadorServico;
  p.RazaoSocial = "Oficina Modelo Ltda";
  p.NomeFantasia = "Oficina Modelo";
  p.Contato.Email = "nfe@oficina.com.br";
  p.Contato.Telefone = "5432221100";
  p.Endereco.Endereco = "Rua Sinimbu";
  p.Endereco.Numero = "1500";
  p.Endereco.Bairro = "Centro";
  p.Endereco.CodigoMunicipio = "4305108";
  p.Endereco.UF = "RS";
  p.Endereco.CEP = "95020000";
  p.Endereco.CodigoPais = 1058;
  p.Endereco.xPais = "Brasil";
}

void TomadorCnpjV11(TNFSe& n) {
  auto& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "11444777000161";
  t.IdentificacaoTomador.InscricaoEstadual = "0240012345";
  t.IdentificacaoTomador.InscricaoMunicipal = "778899";
  t.RazaoSocial = "Souza e Filhos Ltda";
  t.Endereco.Endereco = "Avenida Ipiranga";
  t.Endereco.Numero = "6681";
  t.Endereco.Complemento = "Sala 2";
  t.Endereco.Bairro = "Partenon";
  t.Endereco.CodigoMunicipio = "4314902";
  t.Endereco.UF = "RS";
  t.Endereco.CEP = "90619900";
  t.Endereco.CodigoPais = 1058;
  t.Endereco.xPais = "Brasil";
  t.Contato.Email = "contato@souza.com.br";
  t.Contato.Telefone = "5133334444";
}

// Two items under ordinary ISS, bases 80.00 and 20.00, IR withheld on the
// first; incidence in Caxias do Sul.
void DoisItensNormais(TNFSe& n) {
  auto& s = n.Servico;
  s.MunicipioIncidencia = 4305108;
  auto& a = s.ItemServico.New();
  a.CodServ = "01";
  a.CodLCServ = "0107";
  a.Descricao = "Manutenção de sistemas";
  a.Unidade = "HR";
  a.Quantidade = Valor(8);
  a.ValorUnitario = Valor(10);
  a.ValorServicos = Valor(80);
  a.BaseCalculo = Valor(80);
  a.Aliquota = Valor(5);
  // ISS 4.00 is rate 5 on base 80.00; the second item gives 1.00 on 20.00, totalling 5.00.
  a.ValorIss = Valor(4);
  a.ValorIr = Valor(1, 20);
  // IR 1.20 is 1.50 percent of the 80.00 base.
  a.vBCRetIR = Valor(80);
  a.pRetIR = Valor(1, 50);
  auto& b = s.ItemServico.New();
  b.CodServ = "02";
  b.CodLCServ = "0107";
  b.Descricao = "Suporte mensal";
  b.Quantidade = Valor(1);
  b.ValorUnitario = Valor(20);
  b.ValorServicos = Valor(20);
  b.BaseCalculo = Valor(20);
  b.Aliquota = Valor(5);
  b.ValorIss = Valor(1);
  auto& v = s.Valores;
  // Services total 80.00 plus 20.00, and the net 98.80 is 100.00 minus the 1.20 IR withheld on
  // item one.
  v.ValorServicos = Valor(100);
  v.ValorIr = Valor(1, 20);
  v.ValorLiquidoNfse = Valor(98, 80);
}

// Issuer of Garibaldi under Simples Nacional, CPF taker without country
// code, one item with every withholding and ISS withheld, two expenses,
// three instalments, 600 characters of free text.
void RetidoGaribaldi(TNFSe& n) {
  n.RegimeEspecialTributacao = R::retSimplesNacional;
  // Overrides only the municipality of the PrestadorV11 issuer, so that modifier must run first.
  n.PrestadorServico.Endereco.CodigoMunicipio = "4308607";
  auto& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "12345678909";
  t.IdentificacaoTomador.InscricaoEstadual = "ISENTO";
  t.IdentificacaoTomador.InscricaoMunicipal = "5566";
  t.RazaoSocial = "José da Silva";
  t.Endereco.Endereco = "Rua Buarque de Macedo";
  t.Endereco.Numero = "10";
  t.Endereco.Complemento = "Casa";
  t.Endereco.Bairro = "Centro";
  t.Endereco.CodigoMunicipio = "4308607";
  t.Endereco.UF = "RS";
  t.Endereco.CEP = "95720000";
  t.Endereco.xPais = "Brasil";

  auto& i = n.Servico.ItemServico.New();
  i.CodServ = "07";
  i.CodLCServ = "0702";
  i.Descricao = "Reforma";
  i.Quantidade = Valor(1);
  i.ValorUnitario = Valor(100);
  i.ValorServicos = Valor(100);
  i.vDed = Valor(10);
  i.vRed = Valor(5);
  i.BaseCalculo = Valor(100);
  i.Aliquota = Valor(2);
  i.ValorIss = Valor(2);
  i.ValorInss = Valor(11);
  i.vBCINSS = Valor(100);
  i.pRetINSS = Valor(11);
  i.ValorCofins = Valor(3);
  i.vBCCOFINS = Valor(100);
  i.pRetCOFINS = Valor(3);
  i.ValorCsll = Valor(1);
  i.vBCCSLL = Valor(100);
  i.pRetCSLL = Valor(1);
  i.ValorPis = Valor(0, 65);
  i.vBCPISPASEP = Valor(100);
  i.pRetPISPASEP = Valor(0, 65);
  i.AlicotaISSST = Valor(2);
  i.ValorISSST = Valor(2);

  auto& v = n.Servico.Valores;
  v.ValorServicos = Valor(100);
  v.IssRetido = S::stRetencao;
  v.ValorIssRetido = Valor(2);
  v.ValorInss = Valor(11);
  v.ValorCofins = Valor(3);
  v.ValorCsll = Valor(1);
  v.ValorPis = Valor(0, 65);
  // Net 82.35 is 100.00 minus ISS 2.00, INSS 11.00, COFINS 3.00, CSLL 1.00 and PIS 0.65.
  v.ValorLiquidoNfse = Valor(82, 35);
  // 15.00 matches the two expenses below, 10.00 plus 5.00.
  v.ValorDespesasNaoTributaveis = Valor(15);

  auto& d1 = n.Despesa.New();
  d1.nItemDesp = "1";
  d1.xDesp = "Frete";
  d1.dDesp = TDateTime::EncodeDate(2024, 3, 1);
  d1.vDesp = Valor(10);
  auto& d2 = n.Despesa.New();
  d2.nItemDesp = "2";
  d2.xDesp = "Pedágio";
  d2.dDesp = TDateTime::EncodeDate(2024, 3, 2);
  d2.vDesp = Valor(5);

  std::string texto;
  // Sixty runs of ten digits give 600 characters.
  for (int k = 0; k < 60; ++k) texto += "0123456789";
  n.OutrasInformacoes = texto;
}

TEST(InfiscV11Golden, WritesEachGolden) {
  const CasoGolden casos[] = {
      {"Caxias do Sul, two items, ordinary ISS",
       Cfg(),
       {PrestadorV11, TomadorCnpjV11, DoisItensNormais},
       "infisc_v11/infiscv11_normal_dois_itens",
       "000123"},
      {"Garibaldi, ISS withheld, expenses, instalments",
       Cfg(),
       {PrestadorV11, RetidoGaribaldi, ComParcelas(3)},
       "infisc_v11/infiscv11_retido_garibaldi",
       "000123"},
  };
  // Each case is verified in table order.
  for (const CasoGolden& caso : casos) VerificarGolden(caso);
}

// What each branch of the layout writes or leaves out, by the elements
// found in the document.
TEST(InfiscV11, BranchesByModel) {
  // These factories return modifiers that capture the chosen value, so one table row can vary a
  // single field.
  auto Retencao = [](S s) { return [s](TNFSe& n) { n.Servico.Valores.IssRetido = s; }; };
  auto Regime = [](R r) { return [r](TNFSe& n) { n.RegimeEspecialTributacao = r; }; };
  // An item with codes and description but no amounts, for the zero-value branches.
  auto ItemZerado = [](TNFSe& n) {
    auto& i = n.Servico.ItemServico.New();
    i.CodServ = "01";
    i.CodLCServ = "0107";
    i.Descricao = "Sem valor";
  };
  auto Texto = [](size_t tamanho) {
    // Fills the free text with tamanho 'x' characters, so 0 leaves it empty for the empty_text
    // row.
    return [tamanho](TNFSe& n) { n.OutrasInformacoes = std::string(tamanho, 'x'); };
  };
  // Each row holds its modifiers, the XML version passed to Cfg, and for each snippet the exact
  // count expected in the output, where zero asserts absence.
  struct Case {
    const char* name;
    std::vector<Modificador> modelo;
    std::string versao;
    std::vector<std::pair<std::string, size_t>> contagens;  // element text, times
  };
  // In the 251-character row the text splits into a 250-character piece and a one-character 'x'.
  // The withheld row expects one ISSST per item with its own base, and an ISS group whose vBCSTISS
  // of 100.00 is 80.00 plus 20.00.
  const Case cases[] = {
      {"other_issuer_gets_environment",
       {PrestadorV11},
       "1.10",
       {{"<ambienteEmi>2</ambienteEmi><formaEmi>2</formaEmi><empreitadaGlobal>2", 1}}},
      {"garibaldi_issuer_without_environment",
       {PrestadorV11, [](TNFSe& n) { n.PrestadorServico.Endereco.CodigoMunicipio = "4308607"; }},
       "1.10",
       {{"<ambienteEmi>", 0}, {"<formaEmi>", 0}, {"<empreitadaGlobal>", 0}}},
      {"substitution_no_iss_at_all",
       {PrestadorV11, DoisItensNormais, Retencao(S::stSubstituicao)},
       "1.10",
       {{"<vBCISS>", 0}, {"<pISS>", 0}, {"<vISS>", 0}, {"<ISSST>", 0}, {"<ISS>", 0}}},
      {"withheld_one_issst_per_item",
       {PrestadorV11, DoisItensNormais, Retencao(S::stRetencao)},
       "1.10",
       {{"<vBCISS>", 0},
        {"<ISSST><vBCST>80.00</vBCST>", 1},
        {"<ISSST><vBCST>20.00</vBCST>", 1},
        {"<ISS><vBCSTISS>100.00</vBCSTISS><vSTISS>0.00</vSTISS></ISS>", 1}}},
      {"simples_zero_item_leaves_iss_out",
       {PrestadorV11, Regime(R::retSimplesNacional), ItemZerado},
       "1.10",
       {{"<vBCISS>", 0}, {"<pISS>", 0}, {"<vISS>", 0}, {"<ISS></ISS>", 1}}},
      {"other_regime_zero_item_writes_zeros",
       {PrestadorV11, Regime(R::retLucroReal), ItemZerado},
       "1.10",
       {{"<vBCISS>0.00</vBCISS><pISS>0.00</pISS><vISS>0.00</vISS>", 1}}},
      {"incidence_zero",
       {PrestadorV11, ItemZerado},
       "1.10",
       {{"<localTributacao>0</localTributacao>", 1}, {"<infAdicLT>0</infAdicLT>", 1}}},
      {"text_of_250_one_piece",
       {PrestadorV11, Texto(250)},
       "1.10",
       {{"<infAdic>" + std::string(250, 'x') + "</infAdic>", 1}, {"<infAdic>", 1}}},
      {"text_of_251_two_pieces",
       {PrestadorV11, Texto(251)},
       "1.10",
       {{"<infAdic>x</infAdic>", 1}, {"<infAdic>", 2}}},
      {"empty_text_no_piece",
       {PrestadorV11, Texto(0)},
       "1.10",
       {{"<infAdic>", 0}, {"<infAdicLT>0</infAdicLT></infNFSe>", 1}}},
      {"nothing_optional",
       {PrestadorV11, [](TNFSe& n) { n.Servico.Valores.ValorDespesasNaoTributaveis = Valor(0); }},
       "1.10",
       {{"<despesas>", 0},
        {"<faturas>", 0},
        {"<vtLiqFaturas>", 0},
        {"<vtDespesas>", 0},
        {"<Ret>", 0},
        {"<det>", 0}}},
      {"foreign_chars_cut_by_code_points",
       {PrestadorV11,
        [](TNFSe& n) {
          // Builds 250 two-byte 'é' plus one 'ç', 251 code points; a cut by bytes would split far
          // earlier. The expected second piece 'c' shows the cedilla written without its accent.
          std::string t;
          for (int k = 0; k < 250; ++k) t += "é";
          n.OutrasInformacoes = t + "ç";
        }},
       "1.10",
       {{"<infAdic>c</infAdic>", 1}, {"<infAdic>", 2}}},
      {"version_2_same_layout", {PrestadorV11}, "2.00", {{"<infNFSe versao=\"1.1\">", 1}}},
  };
  // Each row builds its own note, so no row sees another's changes.
  for (const Case& c : cases) {
    auto nfse = Modelo(c.modelo);
    ResultadoEscrita r = Escrever(*nfse, Cfg(c.versao));
    // Every row must also yield well-formed XML, whatever its counts.
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "") << c.name;
    for (const auto& [parte, vezes] : c.contagens)
      EXPECT_EQ(Ocorrencias(r.xml, parte), vezes) << c.name << ": " << parte;
  }
}

// The ISS sums start from zero on every run, and a 7-digit incidence is
// written whole while flagged as too long for "localTributacao".
TEST(InfiscV11, RunsAreIndependent) {
  // One note and one facade are reused across two runs, so any sum kept between runs would show as
  // a difference.
  auto nfse = Modelo({PrestadorV11, TomadorCnpjV11, DoisItensNormais});
  TNFSeW facade(nfse.get());
  // The layout and configuration are set once, before both runs.
  facade.SetLayOutXML(LayoutPorProvedor(proInfiscv11));
  Configurar(facade.NFSeWClass(), Cfg());
  ASSERT_FALSE(facade.GerarXml());
  const std::string primeiro = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
  ASSERT_FALSE(facade.GerarXml());
  const std::string segundo = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
  // Identical output shows the second run did not add onto the first run's ISS totals.
  EXPECT_EQ(primeiro, segundo);
  // 100.00 is 80.00 plus 20.00, and 5.00 is 4.00 plus 1.00, the item values from DoisItensNormais.
  EXPECT_EQ(Ocorrencias(segundo, "<ISS><vBCISS>100.00</vBCISS><vISS>5.00</vISS></ISS>"), 1u);
  // The seven-digit incidence 4305108 appears whole twice, and the alert list holds two entries.
  EXPECT_EQ(Ocorrencias(segundo, "<localTributacao>4305108</localTributacao>"), 2u);
  EXPECT_EQ(facade.NFSeWClass().Gerador.ListaDeAlertas.Count(), 2);
}

}  // namespace
}  // namespace vorn::teste
