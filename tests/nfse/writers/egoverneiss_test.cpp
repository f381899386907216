/*
 * Tests the EGoverneISS writer: two golden files, the split of the taker document into CPF or
 * CNPJ, the phone into DDD and number, the production, foreign-taker and e-mail indicators, and
 * the file name and writer properties after one run. The local Conteudo tells a self-closing
 * element apart from a missing one, which the document and phone tables need because the unused
 * element is written empty rather than left out. Qualified names such as rgm2:CNPJ are searched as
 * written.
 */
#include <gtest/gtest.h>

#include <string>

#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Only provider and prefix are set; the first golden case passes "x:", which its description says
// the layout ignores.
ConfiguracaoEscritor Cfg(std::string prefixo4 = "") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proEgoverneISS;
  cfg.prefixo4 = std::move(prefixo4);
  return cfg;
}

// Text of the first element with this qualified name; "(vazio)" for an empty
// element, "(ausente)" when there is none.
std::string Conteudo(const std::string& xml, const std::string& tag) {
  // The self-closing form is searched first across the whole text, so it wins even if an earlier
  // element of the same name has content.
  if (xml.find("<" + tag + "/>") != std::string::npos) return "(vazio)";
  const std::string abre = "<" + tag + ">";
  const size_t i = xml.find(abre);
  if (i == std::string::npos) return "(ausente)";
  const size_t f = xml.find("</" + tag + ">", i);
  return xml.substr(i + abre.size(), f - i - abre.size());
}

// Gives the provider an address in Curitiba for the place of service, plus an access key.
void PrestacaoEmCuritiba(TNFSe& n) {
  auto& e = n.PrestadorServico.Endereco;
  e.CEP = "80010-000";
  e.xMunicipio = "Curitiba";
  e.Endereco = "Rua XV de Novembro";
  e.UF = "PR";
  n.Prestador.ChaveAcesso = "abc-123";
}
void TomadorCompleto(TNFSe& n) {
  auto& t = n.Tomador;
  t.Endereco.xMunicipio = "São Paulo";
  t.Endereco.TipoLogradouro = "Rua";
  t.Endereco.xPais = "BRASIL";
  t.IdentificacaoTomador.InscricaoMunicipal = "998877";
  n.Servico.Valores.ValorCsll = Currency::FromRaw(150000);
  n.Servico.Valores.ValorPis = Currency::FromRaw(97500);
}
// Marks the note as non-production and clears its other information text.
void Homologacao(TNFSe& n) {
  n.Producao = TnfseSimNao::snNao;
  n.OutrasInformacoes.clear();
}

TEST(EGoverneISSGolden, WritesEachGolden) {
  const CasoGolden kCasos[] = {
      {"CNPJ taker with a 10-digit phone, prefix ignored",
       Cfg("x:"),
       {ComTomadorCnpj, PrestacaoEmCuritiba, TomadorCompleto},
       "egoverneiss/tomador_cnpj",
       "123A1"},
      {"no taker, test environment, deductions, no place of service",
       Cfg(),
       {Homologacao, ComDeducoes},
       "egoverneiss/sem_tomador_homologacao",
       "123A1"},
  };
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

// Punctuated or not, 11 digits go to CPF and 14 to CNPJ, and the unused element is written empty.
TEST(EGoverneISSCasos, TakerDocumentGoesByItsDigits) {
  struct Case {
    const char* documento;
    const char* cnpj;
    const char* cpf;
  } const kCases[] = {
      {"12345678909", "(vazio)", "12345678909"},
      {"123.456.789-09", "(vazio)", "12345678909"},
      {"11444777000161", "11444777000161", "(vazio)"},
      {"11.444.777/0001-61", "11444777000161", "(vazio)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.documento);
    auto nfse = Modelo({PrestacaoEmCuritiba, ComTomadorCnpj, TomadorCompleto});
    nfse->Tomador.IdentificacaoTomador.CpfCnpj = c.documento;
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Conteudo(r.xml, "rgm2:CNPJ"), c.cnpj);
    EXPECT_EQ(Conteudo(r.xml, "rgm2:CPF"), c.cpf);
    // The empty one of the two is no fault of the RPS.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.alertas.empty());
  }
}

// Two or three digits in parentheses become the DDD; without them the DDD is empty and every digit
// goes into the number, and an empty phone leaves both empty.
TEST(EGoverneISSCasos, PhoneSplitsIntoDddAndNumber) {
  struct Case {
    const char* telefone;
    const char* ddd;
    const char* numero;
  } const kCases[] = {
      {"(041) 9999-8888", "041", "99998888"}, {"(41) 3333-4444", "41", "33334444"},
      {"9 9999-8888", "(vazio)", "99998888"}, {"", "(vazio)", "(vazio)"},
      {"12345", "(vazio)", "12345"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.telefone);
    auto nfse = Modelo({ComTomadorCnpj});
    nfse->Tomador.Contato.Telefone = c.telefone;
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Conteudo(r.xml, "rgm2:DDD"), c.ddd);
    EXPECT_EQ(Conteudo(r.xml, "rgm2:Telefone"), c.numero);
  }
}

// Foreign taker is false only for exactly "BRASIL", an empty or a blank country, so "Brasil"
// counts as foreign; notification is true only with an e-mail, and the Tomador group is written
// only with a document.
TEST(EGoverneISSCasos, IndicatorsAndForeignTaker) {
  struct Case {
    const char* nome;
    TnfseSimNao producao;
    std::string cpf_cnpj;
    std::string pais;
    std::string email;
    const char* homologacao;
    const char* estrangeiro;
    const char* notificar;
  } const kCases[] = {
      {"production, BRASIL", TnfseSimNao::snSim, "11444777000161", "BRASIL", "a@b.c", "false",
       "false", "true"},
      {"test, other case counts as foreign", TnfseSimNao::snNao, "11444777000161", "Brasil", "",
       "true", "true", "false"},
      {"empty country", TnfseSimNao::snSim, "11444777000161", "", "", "false", "false", "false"},
      {"blank country", TnfseSimNao::snSim, "11444777000161", "  ", "", "false", "false", "false"},
      {"no document still tells foreign", TnfseSimNao::snSim, "", "Argentina", "", "false", "true",
       "false"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({});
    nfse->Producao = c.producao;
    nfse->Tomador.IdentificacaoTomador.CpfCnpj = c.cpf_cnpj;
    nfse->Tomador.Endereco.xPais = c.pais;
    nfse->Tomador.Contato.Email = c.email;
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Conteudo(r.xml, "rgm1:Homologacao"), c.homologacao);
    EXPECT_EQ(Conteudo(r.xml, "rgm1:TomadorEstrangeiro"), c.estrangeiro);
    EXPECT_EQ(Conteudo(r.xml, "rgm1:NotificarTomadorPorEmail"), c.notificar);
    EXPECT_EQ(r.xml.find("<rgm1:Tomador>") != std::string::npos, !c.cpf_cnpj.empty());
  }
}

// Number "00-77" with series "B" gives Id "0077B" and file "0077.xml"; Atributo set before the run
// and Prefixo4 from Configurar must come back unchanged.
TEST(EGoverneISSCasos, FileNameAndCallerPropertiesKept) {
  auto nfse = Modelo({});
  nfse->IdentificacaoRps.Numero = "00-77";
  nfse->IdentificacaoRps.Serie = "B";
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loEGoverneISS);
  Configurar(facade.NFSeWClass(), Cfg("p:"));
  facade.NFSeWClass().Atributo = " definido";
  facade.GerarXml();
  EXPECT_EQ(nfse->InfID.ID, "0077B");
  EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), "0077.xml");
  EXPECT_EQ(facade.NFSeWClass().Atributo, " definido");
  EXPECT_EQ(facade.NFSeWClass().Prefixo4, "p:");
  EXPECT_EQ(std::string(facade.NFSeWClass().ClassName()), "TNFSeW_EGoverneISS");
}

}  // namespace
}  // namespace vorn::teste
