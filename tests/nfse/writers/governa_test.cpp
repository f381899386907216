/*
 * Tests the Governa writer with two goldens and a table of branches, each reading one element
 * through Conteudo. DadosGoverna supplies the base data, and RegistradoEm3104007 or the per-case
 * modifiers change the registration, municipality and competence. Two further tests check that a
 * second GerarXml on the same writer gives identical output and alerts. Another checks that the
 * provider's access key shows in the XML but never in an alert.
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

// Either prefix may be set on its own; both are empty by default.
ConfiguracaoEscritor Cfg(std::string prefixo3 = "", std::string prefixo4 = "") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proGoverna;
  cfg.prefixo3 = std::move(prefixo3);
  cfg.prefixo4 = std::move(prefixo4);
  return cfg;
}

// What a Governa RPS needs beyond the basic model: access key, verification
// code, collection type, a taker with its municipality name, one of the
// other retentions described, PIS of 12.30. The model's Id must survive.
void DadosGoverna(TNFSe& n) {
  // Set before writing; both goldens and the rerun test expect the writer to leave this Id as it
  // is.
  n.InfID.ID = "manter-id";
  n.Prestador.ChaveAcesso = "ABCDEFGHIJ0123456789ABCDEFGHIJ";
  n.CodigoVerificacao = "XYZ123";
  n.TipoRecolhimento = "A";
  auto& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "11444777000161";
  t.IdentificacaoTomador.InscricaoEstadual = "ISENTO";
  t.IdentificacaoTomador.InscricaoMunicipal = "4321";
  t.RazaoSocial = "Souza & Filhos Ltda";
  t.Endereco.Endereco = "Rua das Flores";
  t.Endereco.Bairro = "Centro";
  t.Endereco.xMunicipio = "Sao Paulo";
  t.Endereco.CodigoMunicipio = "3550308";
  t.Endereco.UF = "SP";
  t.Endereco.CEP = "01001000";
  n.Servico.Valores.DescricaoOutrasRetencoes = "Nenhuma";
  n.Servico.Valores.ValorPis = Currency::FromRaw(123000);
}

// Registered (Simples Nacional, withheld) in municipality 3104007, with a
// competence that is no date, no service state or municipality of its own,
// and a taker document and postal code kept as typed.
void RegistradoEm3104007(TNFSe& n) {
  n.RegRec = TnfseRegRec::regSimplesNacional;
  n.FrmRec = TnfseFrmRec::frmRetidoNaFonte;
  n.Competencia = "sem data";
  n.PrestadorServico.Endereco.CodigoMunicipio = "3104007";
  n.Servico.CodigoMunicipio = "";
  n.Tomador.IdentificacaoTomador.CpfCnpj = "123.456.789-09";
  n.Tomador.Endereco.CEP = "20040-002";
}

// The second case adds RegistradoEm3104007 and both prefixes; in both cases the Id must stay
// "manter-id".
const CasoGolden kCasos[] = {
    {"Governa, not registered, two items",
     Cfg(),
     {DadosGoverna, ComItens(2)},
     "governa/governa_nao_registrado",
     "manter-id"},
    {"Governa, registered in 3104007, prefixes p3: and p4:, no items",
     Cfg("p3:", "p4:"),
     {DadosGoverna, RegistradoEm3104007},
     "governa/governa_registrado_prefixos",
     "manter-id"},
};

TEST(GovernaGolden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

TEST(GovernaEscritor, Branches) {
  struct Case {
    const char* name;
    Modificador modificar;
    const char* tag;
    const char* esperado;
  };
  // Registered notes carry the competence, service state and service municipality. The cases "not
  // registered, no state" and "not registered, no repass" show those elements absent otherwise.
  auto registrado = [](TNFSe& n) { n.RegRec = TnfseRegRec::regMovimento; };
  const Case cases[] = {
      {"other municipality, file version",
       [](TNFSe& n) { n.PrestadorServico.Endereco.CodigoMunicipio = "3104008"; }, "VrsArq", "1"},
      {"empty municipality, print version", [](TNFSe&) {}, "VrsImp", "3"},
      {"3104007, print version",
       [](TNFSe& n) { n.PrestadorServico.Endereco.CodigoMunicipio = "3104007"; }, "VrsImp", "5"},
      {"not registered, no state", [](TNFSe&) {}, "EstServ", "(ausente)"},
      {"not registered, no repass", [](TNFSe&) {}, "VlrRep", "(ausente)"},
      {"registered, no taxation form", registrado, "FrmTrb", "(ausente)"},
      {"competence in the local format",
       [=](TNFSe& n) {
         // Starts from the registered state, because only a registered note writes the competence
         // elements read here.
         registrado(n);
         n.Competencia = "01/02/2023";
       },
       "MesCpt", "02"},
      {"competence in ISO form",
       [=](TNFSe& n) {
         registrado(n);
         n.Competencia = "2023-11-30";
       },
       "AnoCpt", "2023"},
      {"service state of its own",
       [=](TNFSe& n) {
         registrado(n);
         n.Servico.UFPrestacao = "MG";
       },
       "EstServ", "MG"},
      {"service municipality of its own", registrado, "MunSvc", "3550308"},
      {"taker municipality when the service has none",
       [=](TNFSe& n) {
         registrado(n);
         n.Servico.CodigoMunicipio = "";
       },
       "MunSvc", "3304557"},
      {"quantity with a comma", ComItens(2), "QdeSvc", "1,00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nfse = Modelo({DadosGoverna, c.modificar});
    // DadosGoverna gives the taker 3550308, and this swaps it for 3304557. MunSvc can then tell
    // the service's own municipality (3550308) apart from the taker's (3304557), the one used when
    // the service has none.
    nfse->Tomador.Endereco.CodigoMunicipio = nfse->Tomador.Endereco.CodigoMunicipio == "3550308"
                                                 ? "3304557"
                                                 : nfse->Tomador.Endereco.CodigoMunicipio;
    ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Conteudo(r.xml, c.tag), c.esperado) << r.xml;
  }
}

TEST(GovernaEscritor, SecondRunWritesTheSameDocument) {
  auto nfse = Modelo({DadosGoverna, ComItens(1)});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loGoverna);
  Configurar(facade.NFSeWClass(), Cfg("p3:", "p4:"));
  EXPECT_FALSE(facade.GerarXml());  // the two always-empty elements alert
  const std::string primeira = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
  const int alertas = facade.NFSeWClass().Gerador.ListaDeAlertas.Count();
  // The second run reuses the same writer and note; any carried-over state would change the XML or
  // the alert count.
  facade.GerarXml();
  EXPECT_EQ(facade.NFSeWClass().Gerador.ArquivoFormatoXML, primeira);
  EXPECT_EQ(facade.NFSeWClass().Gerador.ListaDeAlertas.Count(), alertas);
  EXPECT_EQ(nfse->InfID.ID, "manter-id");
  // The file name stem is empty here, so only the extension remains.
  EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), ".xml");
}

TEST(GovernaEscritor, AccessKeyNeverShowsInAlerts) {
  // The key is set alone on an otherwise basic model, so its length alert comes before any other.
  auto nfse = Modelo({[](TNFSe& n) { n.Prestador.ChaveAcesso = "CHAVE-CURTA"; }});
  const ResultadoEscrita r = Escrever(*nfse, Cfg());
  ASSERT_FALSE(r.alertas.empty());
  EXPECT_EQ(r.alertas[0],
            "TAG:<LoteRps> ID:/ChvAcs() - Tamanho menor que o mínimo permitido [***].");
  // The value is masked as [***] in the alert text, yet written once, as given, inside ChvAcs.
  for (const std::string& a : r.alertas) EXPECT_EQ(Ocorrencias(a, "CHAVE-CURTA"), 0u) << a;
  EXPECT_EQ(Ocorrencias(r.xml, "<ChvAcs>CHAVE-CURTA</ChvAcs>"), 1u);
}

}  // namespace
}  // namespace vorn::teste
