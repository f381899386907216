/*
 * Tests the CONAM writer with one golden record, a table of single-field rules read through
 * Conteudo from trechos_xml.h, the date separator taken from regional settings, and the Reg30
 * counters the writer keeps between runs. Every rule case starts from ComTomadorCnpj plus
 * TomadorCompleto and then applies one adjustment, so each expected value depends on that base
 * taker. QtdReg30 and ValReg30 are fields of the writer itself, and a later run without federal
 * rates leaves them at the values of the earlier run.
 */
#include <gtest/gtest.h>

#include <string>

#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "nfse/writers/pnfs_nfse_w_conam.h"
#include "platform/base/regional_settings.h"
#include "tests/support/nota_teste.h"
#include "tests/support/scoped_globals.h"
#include "trechos_xml.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Parses decimal text with a point, as in "0.65".
Currency V(const char* texto) { return Currency::Parse(texto); }

ConfiguracaoEscritor Cfg() {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proCONAM;
  return cfg;
}

// The taker of ComTomadorCnpj completed as this layout wants it, with two
// copies by e-mail and PIS and COFINS rates.
void TomadorCompleto(TNFSe& n) {
  auto& t = n.Tomador;
  t.Endereco.TipoLogradouro = "Rua";
  t.Endereco.xMunicipio = "Santa Bárbara d'Oeste";
  t.IdentificacaoTomador.InscricaoMunicipal = "98765";
  // Each New() appends one e-mail entry; with these two the rule table expects Email3 to be the
  // last slot written and no Email4.
  n.email.New().emailCC = "fiscal@souza.com.br";
  n.email.New().emailCC = "diretoria@souza.com.br";
  auto& v = n.Servico.Valores;
  v.AliquotaPis = V("0.65");
  v.ValorPis = V("9.75");
  v.AliquotaCofins = V("3");
  v.ValorCofins = V("45");
}

TEST(ConamGolden, MatchesHandDerivedRecord) {
  VerificarGolden({"CONAM, CNPJ taker, Reg30 with PIS and COFINS",
                   Cfg(),
                   {ComTomadorCnpj, TomadorCompleto},
                   "conam/conam_tomador_cnpj",
                   ""});
}

TEST(ConamCasos, FieldRules) {
  struct Case {
    const char* nome;
    Modificador ajuste;
    const char* tag;
    std::string esperado;
  } const kCases[] = {
      {"RPS type", [](TNFSe&) {}, "TipoNFS", "RPS"},
      {"other type is RPC", [](TNFSe& n) { n.IdentificacaoRps.Tipo = TnfseTipoRPS::trNFConjugada; },
       "TipoNFS", "RPC"},
      {"empty series", [](TNFSe& n) { n.IdentificacaoRps.Serie.clear(); }, "SerRps", "001"},
      {"withheld",
       [](TNFSe& n) { n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stRetencao; },
       "RetFonte", "SIM"},
      {"substitution",
       [](TNFSe& n) { n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao; },
       "RetFonte", "SIM"},
      {"thousands without separator",
       [](TNFSe& n) { n.Servico.Valores.ValorServicos = V("1234.5"); }, "VlNFS", "1234,50"},
      {"deduction text lines",
       [](TNFSe& n) { n.Servico.Valores.JustificativaDeducao = "Material;Frete"; }, "DiscrDed",
       "Material|Frete"},
      {"short phone kept whole", [](TNFSe& n) { n.Tomador.Contato.Telefone = "3333-44"; },
       "Telefone", "333344"},
      {"final consumer takes the provider's town",
       [](TNFSe& n) {
         // "Consumidor" in mixed case is still taken as a final consumer; the taker town then
         // comes from the provider, upper-cased to CAMPINAS.
         n.Tomador.IdentificacaoTomador.CpfCnpj = "Consumidor";
         n.PrestadorServico.Endereco.xMunicipio = "Campinas";
         n.PrestadorServico.Endereco.UF = "SP";
         n.Tomador.Endereco.UF = "RJ";
       },
       "MunTom", "CAMPINAS"},
      {"final consumer document",
       [](TNFSe& n) { n.Tomador.IdentificacaoTomador.CpfCnpj = "consumidor"; }, "CpfCnpTom",
       "CONSUMIDOR"},
      {"place of service at the provider",
       [](TNFSe& n) {
         // Place of service at the provider: the provider's CEP is written with its digits only.
         n.LogradouLocalPrestacaoServico = TnfseLogradouroLocalPrestacaoServico::llpPrestador;
         n.PrestadorServico.Endereco.Endereco = "Av. Brasil";
         n.PrestadorServico.Endereco.CEP = "13010-000";
       },
       "CepLocPre", "13010000"},
      {"two extra e-mails stop at Email3", [](TNFSe&) {}, "Email4", "(ausente)"},
      {"empty complement left out", [](TNFSe& n) { n.Tomador.Endereco.Complemento.clear(); },
       "ComplEndTom", "(ausente)"},
      {"no federal rate, no Reg30",
       [](TNFSe& n) {
         // With both federal rates zero the Reg30 group is left out entirely.
         n.Servico.Valores.AliquotaPis = Currency();
         n.Servico.Valores.AliquotaCofins = Currency();
       },
       "Reg30", "(ausente)"},
  };
  // Each case checks one tag and also that the whole record is well-formed.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({ComTomadorCnpj, TomadorCompleto, c.ajuste});
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Conteudo(r.xml, c.tag), c.esperado);
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
  }
}

// Installs a regional setting with '-' as date separator for this test, so the emission date comes
// out as 05-03-2024; an upper-case CONSUMIDOR takes the provider's state MG over the taker's RJ
// while the taker street is still written.
TEST(ConamCasos, FinalConsumerStateAndDateSeparator) {
  RegionalSettings traco;
  traco.date_separator = '-';
  testing::ScopedRegionalSettings guarda(traco);
  auto nfse = Modelo({ComTomadorCnpj, [](TNFSe& n) {
                        n.Tomador.IdentificacaoTomador.CpfCnpj = "CONSUMIDOR";
                        n.PrestadorServico.Endereco.UF = "MG";
                        n.Tomador.Endereco.UF = "RJ";
                      }});
  const ResultadoEscrita r = Escrever(*nfse, Cfg());
  EXPECT_EQ(Conteudo(r.xml, "DtEmi"), "05-03-2024");
  EXPECT_EQ(Conteudo(r.xml, "SiglaUFTom"), "MG");
  EXPECT_EQ(Conteudo(r.xml, "LogTom"), "Rua das Flores");
}

// Uses one TNFSe and one writer so the same note can be changed between runs and the counters
// compared across them.
TEST(ConamCasos, Reg30CountersFollowTheLastRecordWritten) {
  TNFSe nfse;
  NotaTeste().Com(ComTomadorCnpj).Preencher(nfse);
  TNFSeW facade(&nfse);
  facade.SetLayOutXML(TLayOutXML::loCONAM);
  Configurar(facade.NFSeWClass(), Cfg());
  auto& escritor = dynamic_cast<TNFSeW_CONAM&>(facade.NFSeWClass());

  nfse.Servico.Valores.AliquotaPis = V("0.65");
  nfse.Servico.Valores.ValorPis = V("9.75");
  nfse.Servico.Valores.AliquotaCofins = V("3");
  nfse.Servico.Valores.ValorCofins = V("45");
  facade.GerarXml();
  // PIS and COFINS make two Reg30 items, and their values sum to 9.75 + 45 = 54.75.
  EXPECT_EQ(escritor.QtdReg30, 2);
  EXPECT_DOUBLE_EQ(escritor.ValReg30, 54.75);
  EXPECT_EQ(Ocorrencias(escritor.Gerador.ArquivoFormatoXML, "<Reg30Item>"), 2u);

  // A run without rates keeps the counters of the earlier Reg30.
  nfse.Servico.Valores.AliquotaPis = Currency();
  nfse.Servico.Valores.AliquotaCofins = Currency();
  // Without rates the second run writes no Reg30 at all but leaves QtdReg30 and ValReg30 at 2 and
  // 54.75.
  facade.GerarXml();
  EXPECT_EQ(Ocorrencias(escritor.Gerador.ArquivoFormatoXML, "Reg30"), 0u);
  EXPECT_EQ(escritor.QtdReg30, 2);
  EXPECT_DOUBLE_EQ(escritor.ValReg30, 54.75);

  // The file name is the digits of the Id the note already held.
  nfse.InfID.ID = "RPS-77A";
  // Read after the runs: "RPS-77A" gives "77.xml", keeping the digits and dropping the prefix and
  // trailing letter.
  EXPECT_EQ(escritor.ObterNomeArquivo(), "77.xml");
}

}  // namespace
}  // namespace vorn::teste
