/*
 * Checks the Elotech reader on documents under an NFe root, which Nota builds around a body. The
 * tests cover a full fixture, the exact-match rules for the status, Simples-option and
 * ISS-withholding flags, the fixed-width street type in addresses, and the net value after
 * retentions. They also check that an InfID set before reading is kept and that a Nfse root is
 * rejected.
 */
#include <gtest/gtest.h>

#include <string>

#include "leitura_teste.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;

std::string Nota(const std::string& corpo) { return "<NFe>" + corpo + "</NFe>"; }

TEST(LerNotaElotech, ReadsTheFixture) {
  Leitura l(P::proElotech, Fixture("nota_elotech.xml"));
  ASSERT_TRUE(l.resultado);
  const TNFSe& n = l.nfse;
  EXPECT_EQ(n.Numero, "2024000015");
  EXPECT_EQ(n.CodigoVerificacao, "AB12-CD34");
  EXPECT_EQ(n.DataEmissao, Data(2024, 3, 5));
  EXPECT_EQ(n.IdentificacaoRps.Numero, "00-321");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "E1");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
  // The expected ID is the RPS number without its hyphen followed by the series: 00321 plus E1.
  EXPECT_EQ(n.InfID.ID, "00321E1");
  EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);
  EXPECT_EQ(n.TipoTributacaoRPS, TnfseTTributacaoRPS::ttTribnoMun);
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snNao);
  EXPECT_EQ(n.ValoresNfse.ValorLiquidoNfse, C(1000));
  EXPECT_EQ(n.ValoresNfse.BaseCalculo, C(1000));
  EXPECT_EQ(n.ValoresNfse.Aliquota, C(2.5));
  EXPECT_EQ(n.ValoresNfse.ValorIss, C(25));
  EXPECT_EQ(n.Servico.ItemListaServico, "01.07");
  EXPECT_EQ(n.Servico.Discriminacao, "Suporte mensal");
  EXPECT_EQ(n.Servico.Valores.ValorServicos, C(1000));
  EXPECT_EQ(n.Servico.Valores.BaseCalculo, C(1000));
  EXPECT_EQ(n.Servico.Valores.ValorIss, C(25));
  EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stNormal);
  EXPECT_EQ(n.Servico.Valores.ValorLiquidoNfse, C(963.5));
  EXPECT_EQ(n.PrestadorServico.Contato.Email, "fiscal@prestador.com.br");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal, "77889");
  EXPECT_EQ(n.PrestadorServico.RazaoSocial, "Prestadora Ltda");
  EXPECT_EQ(n.PrestadorServico.Endereco.Endereco, "Brasil");
  EXPECT_EQ(n.PrestadorServico.Endereco.xMunicipio, "Maringá");
  EXPECT_EQ(n.PrestadorServico.Endereco.CEP, "87013000");
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(n.Tomador.RazaoSocial, "Souza & Filhos Ltda");
  EXPECT_EQ(n.Tomador.Contato.Telefone, "4499998888");
  EXPECT_EQ(n.Tomador.Endereco.Endereco, "das Flores");
  EXPECT_EQ(n.Tomador.Endereco.CodigoMunicipio, "3550308");
  EXPECT_EQ(n.Tomador.Endereco.xMunicipio, "São Paulo");
}

// Only the exact texts C, 0 and false change a flag, so lowercase c and False fall back to the
// defaults. With all three tags absent, those defaults are normal status, Simples yes and ISS
// withheld.
TEST(LerNotaElotech, FlagsCompareExactly) {
  struct Case {
    const char* name;
    std::string corpo;
    TnfseStatusRPS status;
    TnfseSimNao simples;
    TnfseSituacaoTributaria retido;
  } const kCases[] = {
      {"all absent", "", TnfseStatusRPS::srNormal, TnfseSimNao::snSim,
       TnfseSituacaoTributaria::stRetencao},
      {"C, 0, false",
       "<StatusNFe>C</StatusNFe><OpcaoSimples>0</OpcaoSimples><ISSRetido>false</ISSRetido>",
       TnfseStatusRPS::srCancelado, TnfseSimNao::snNao, TnfseSituacaoTributaria::stNormal},
      {"c, 1, False",
       "<StatusNFe>c</StatusNFe><OpcaoSimples>1</OpcaoSimples><ISSRetido>False</ISSRetido>",
       TnfseStatusRPS::srNormal, TnfseSimNao::snSim, TnfseSituacaoTributaria::stRetencao},
      {"N, true", "<StatusNFe>N</StatusNFe><ISSRetido>true</ISSRetido>", TnfseStatusRPS::srNormal,
       TnfseSimNao::snSim, TnfseSituacaoTributaria::stRetencao},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Leitura l(P::proElotech, Nota(c.corpo));
    ASSERT_TRUE(l.resultado);
    EXPECT_EQ(l.nfse.Status, c.status);
    // Cancelada follows Status and is set only for srCancelado.
    EXPECT_EQ(l.nfse.Cancelada,
              c.status == TnfseStatusRPS::srCancelado ? TnfseSimNao::snSim : TnfseSimNao::snNao);
    EXPECT_EQ(l.nfse.OptanteSimplesNacional, c.simples);
    EXPECT_EQ(l.nfse.Servico.Valores.IssRetido, c.retido);
  }
}

// The first ten characters hold the street type and are dropped. RUA plus seven spaces leaves das
// Flores, while RUA  XV, only seven characters long, leaves an empty street.
TEST(LerNotaElotech, StreetDropsItsTypeColumn) {
  struct Case {
    const char* endereco;
    const char* rua;
  } const kCases[] = {
      {"RUA       das Flores", "das Flores"},
      {"AVENIDA   São João", "São João"},
      {"RUA  XV", ""},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.endereco);
    Leitura l(P::proElotech,
              Nota(std::string("<Tomador><Endereco>") + c.endereco + "</Endereco></Tomador>"));
    ASSERT_TRUE(l.resultado);
    EXPECT_EQ(l.nfse.Tomador.Endereco.Endereco, c.rua);
  }
}

// Only the service values subtract retentions: 1000.00 less PIS 6.50 gives 993.50, while
// ValoresNfse keeps the gross 1000.
TEST(LerNotaElotech, NetValueSubtractsTheRetentions) {
  Leitura l(P::proElotech, Nota("<ValorServicos>1000.00</ValorServicos><ValorPis>6.50</ValorPis>"));
  ASSERT_TRUE(l.resultado);
  EXPECT_EQ(l.nfse.Servico.Valores.ValorLiquidoNfse, C(993.5));
  EXPECT_EQ(l.nfse.ValoresNfse.ValorLiquidoNfse, C(1000));
}

// An InfID set before reading survives a ChaveRPS in the text, while the RPS number is still read
// from it.
TEST(LerNotaElotech, KeepsAnIdAlreadySetAndRejectsOtherRoots) {
  TNFSe nfse;
  nfse.InfID.ID = "ja";
  TNFSeR leitor(nfse);
  leitor.Provedor = P::proElotech;
  leitor.Leitor().SetArquivo(
      Nota("<ChaveRPS><NumeroRPS>5</NumeroRPS><SerieRPS>A</SerieRPS></ChaveRPS>"));
  ASSERT_TRUE(leitor.LerXml());
  EXPECT_EQ(nfse.InfID.ID, "ja");
  EXPECT_EQ(nfse.IdentificacaoRps.Numero, "5");

  // A Nfse root is not accepted for Elotech, so reading returns false.
  Leitura outra(P::proElotech, "<Nfse><Numero>1</Numero></Nfse>");
  EXPECT_FALSE(outra.resultado);
}

}  // namespace
}  // namespace vorn::teste
