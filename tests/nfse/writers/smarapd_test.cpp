/*
 * Checks the SMARAPD writer against one golden record and a table of field rules, then checks a
 * run under a dot decimal separator. Each case builds a note with Modelo, applying its modifiers
 * in list order, then writes it with Escrever under Cfg. It probes the XML by counting snippets
 * and by checking that it is well formed. The last test drives TNFSeW by hand and calls GerarXml
 * twice, so it can show the second run repeats the first.
 */
#include <gtest/gtest.h>

#include <string>

#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/regional_settings.h"
#include "tests/support/nota_teste.h"
#include "tests/support/scoped_globals.h"
#include "trechos_xml.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Parses decimal text into a Currency, so amounts in the cases read as written, for example 150.5.
Currency V(const char* texto) { return Currency::Parse(texto); }

// The prefix is given a non-empty value only so that the last case of FieldRules can show it never
// reaches the output.
ConfiguracaoEscritor Cfg() {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proSMARAPD;
  cfg.prefixo4 = "ns4:";  // never written in this layout
  return cfg;
}

// What this layout takes beyond the usual taker, items and instalments.
void CamposSmarapd(TNFSe& n) {
  n.Competencia = "03/2024";
  n.Tomador.Endereco.xPais = "Brasil";
  n.Tomador.IdentificacaoTomador.InscricaoEstadual = "110.042.490.114";
  n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "98765";
  // Fills only the items already on the note, so this modifier must come after ComItens. In the
  // golden it follows ComItens(2) and sets both items.
  for (int i = 0; i < n.Servico.ItemServico.Count(); ++i) {
    n.Servico.ItemServico[i].CodLCServ = "01.07";
    n.Servico.ItemServico[i].Aliquota = V("5");
  }
  n.Transportadora.xNomeTrans = "Transportes Beta";
  n.Transportadora.xCpfCnpjTrans = "22.333.444/0001-90";
  n.Transportadora.xEndTrans = "Rod. BR-101 km 5";
  n.Servico.Valores.ValorPis = V("9.75");
  n.Servico.Valores.ValorDeducoes = V("150.5");
  n.Servico.Valores.JustificativaDeducao = "Materiais aplicados";
}

// The modifiers run left to right: the taker and items come first, and then CamposSmarapd adjusts
// them.
TEST(SmarapdGolden, MatchesHandDerivedRecord) {
  VerificarGolden({"SMARAPD, CNPJ taker, two instalments, two items, deductions",
                   Cfg(),
                   {ComTomadorCnpj, ComParcelas(2), ComItens(2), CamposSmarapd},
                   "smarapd/smarapd_tomador_cnpj",
                   "123A1"});
}

// Each case pairs a modifier with a snippet and how often the snippet must appear. A count of zero
// proves the snippet is absent.
TEST(SmarapdCasos, FieldRules) {
  struct Case {
    const char* nome;
    Modificador ajuste;
    const char* trecho;  // must stand in the XML
    size_t vezes;
  } const kCases[] = {
      {"CPF taker", [](TNFSe& n) { n.Tomador.IdentificacaoTomador.CpfCnpj = "123.456.789-09"; },
       "<tppessoa>F</tppessoa><nomefantasiatomador>", 1},
      {"foreign taker: J then O, town as typed",
       [](TNFSe& n) {
         // A document that is neither a CPF nor a CNPJ gives two tppessoa elements, J then O, as
         // the snippet expects.
         n.Tomador.IdentificacaoTomador.CpfCnpj = "X99887766";
         n.Tomador.Endereco.CodigoMunicipio = "9999999";
         n.Tomador.Endereco.xMunicipio = "Lisboa";
       },
       "<tppessoa>J</tppessoa><tppessoa>O</tppessoa><nomefantasiatomador>", 1},
      {"foreign town",
       [](TNFSe& n) {
         n.Tomador.Endereco.CodigoMunicipio = "9999999";
         n.Tomador.Endereco.xMunicipio = "Lisboa";
       },
       "<cidadetomador>Lisboa</cidadetomador>", 1},
      {"code not a number looks up the default town",
       [](TNFSe& n) { n.Tomador.Endereco.CodigoMunicipio = "abc"; },
       "<cidadetomador>Guarapari/ES</cidadetomador>", 1},
      {"code outside the table", [](TNFSe& n) { n.Tomador.Endereco.CodigoMunicipio = "1"; },
       "<cidadetomador/>", 1},
      {"three instalments", ComParcelas(3), "<fatura>", 3},
      {"third due date", ComParcelas(3), "<vencimentofatura>05/06/2024</vencimentofatura>", 1},
      {"no instalments, group still written", [](TNFSe&) {}, "<tbfatura></tbfatura>", 1},
      {"substitution is not withheld",
       [](TNFSe& n) {
         // Items are added inside the modifier because impostoretido is written per item: two
         // items give two matches here, and one item gives one below.
         ComItens(2)(n);
         n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao;
       },
       "<impostoretido>False</impostoretido>", 2},
      {"withheld",
       [](TNFSe& n) {
         ComItens(1)(n);
         n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stRetencao;
       },
       "<impostoretido>True</impostoretido>", 1},
      {"no deductions: first pair zero, second empty", [](TNFSe&) {},
       "<totaldeducoesconstrucao>0,00</totaldeducoesconstrucao><descdeducoesconstrucao/>"
       "<totaldeducoesconstrucao/>",
       1},
      {"short RPS number", [](TNFSe& n) { n.IdentificacaoRps.Numero = "7"; },
       "<numerort>7</numerort>", 1},
      {"no period, no fatorgerador", [](TNFSe&) {}, "fatorgerador", 0},
      {"prefix never written", [](TNFSe&) {}, "ns4:", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.nome);
    // ComTomadorCnpj runs first, so each case's modifier can override the taker it sets.
    auto nfse = Modelo({ComTomadorCnpj, c.ajuste});
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Ocorrencias(r.xml, c.trecho), c.vezes) << r.xml;
    // An empty error text means the XML parsed as well formed.
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
    EXPECT_FALSE(r.ok);  // the tax amounts never fit their size
  }
}

TEST(SmarapdCasos, SecondDeductionUsesTheSystemSeparatorAndRunsStartClean) {
  RegionalSettings ponto;
  ponto.decimal_separator = '.';
  // The dot separator stays in force for the whole test, so both GerarXml runs see it.
  testing::ScopedRegionalSettings guarda(ponto);
  auto nfse = Modelo({ComTomadorCnpj, [](TNFSe& n) {
                        n.Servico.Valores.ValorDeducoes = V("150.5");
                        n.IdentificacaoRps.Numero = "1234";
                      }});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loSMARAPD);
  Configurar(facade.NFSeWClass(), Cfg());
  facade.GerarXml();
  const TGerador& g = facade.NFSeWClass().Gerador;
  // The alert count and the XML are copied after the first run, so the second run can be compared
  // against them.
  const int alertas = g.ListaDeAlertas.Count();
  const std::string xml = g.ArquivoFormatoXML;
  facade.GerarXml();
  // The first deduction field is written with a comma whatever the system separator is, and the
  // second with the system's dot. So 150.5 shows once as 150,50 and once as 150.50.
  EXPECT_EQ(Ocorrencias(xml, "<totaldeducoesconstrucao>150,50</totaldeducoesconstrucao>"), 1u);
  EXPECT_EQ(Ocorrencias(xml, "<totaldeducoesconstrucao>150.50</totaldeducoesconstrucao>"), 1u);
  EXPECT_EQ(Ocorrencias(xml, "<numerort>1234</numerort>"), 1u);
  EXPECT_EQ(g.ListaDeAlertas.Count(), alertas);
  EXPECT_EQ(g.ArquivoFormatoXML, xml);
  EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), "12341.xml");
}

}  // namespace
}  // namespace vorn::teste
