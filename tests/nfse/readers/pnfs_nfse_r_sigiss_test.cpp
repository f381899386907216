/*
 * Checks the SigIss reading of an invoice through teste::Leitura with proSigIss. It reads a full
 * fixture under a fixed clock and checks every mapped field. It then runs small NFe variants that
 * pin the default flags, how the keys are built and which group wins, checks that the net value
 * subtracts every withholding, and checks the texts that fail or throw.
 */
#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/exception.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

using teste::C;
using teste::Fixture;
using teste::Leitura;

TEST(LerNotaSigIss, WholeInvoice) {
  // The receipt time comes from the clock, so the scoped clock fixes it for the test and the
  // expected value can be exact.
  testing::FixedClock relogio(TDateTime::EncodeDateTime(2024, 7, 9, 10, 20, 30));
  Leitura l(P::proSigIss, Fixture("nota_sigiss.xml"));
  const TNFSe& n = l.nfse;
  ASSERT_TRUE(l.resultado);
  EXPECT_EQ(n.dhRecebimento, TDateTime::EncodeDateTime(2024, 7, 9, 10, 20, 30));
  // The protocol and the batch number both hold the same value, 7781.
  EXPECT_EQ(n.Protocolo, "7781");
  EXPECT_EQ(n.NumeroLote, "7781");
  EXPECT_EQ(n.DataEmissao, TDateTime::EncodeDate(2021, 3, 5));
  EXPECT_EQ(n.DataEmissaoRps, TDateTime::EncodeDate(2021, 3, 4));
  EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);
  EXPECT_EQ(n.TipoTributacaoRPS, TnfseTTributacaoRPS::ttTribnoMun);
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snNao);
  EXPECT_EQ(n.Servico.ItemListaServico, "01.07");
  // Only that a text is found for the list item is checked here, not its wording.
  EXPECT_FALSE(n.Servico.xItemListaServico.empty());
  EXPECT_EQ(n.Servico.Discriminacao, "Conserto de equipamento");

  // The invoice totals keep the full 1000, while the net value on the service subtracts PIS 6.50
  // and COFINS 30: 1000 - 36.50 = 963.50.
  EXPECT_EQ(n.ValoresNfse.ValorLiquidoNfse, C(1000));
  EXPECT_EQ(n.ValoresNfse.BaseCalculo, C(1000));
  EXPECT_EQ(n.ValoresNfse.Aliquota, C(2.5));
  EXPECT_EQ(n.ValoresNfse.ValorIss, C(25));
  const TValores& v = n.Servico.Valores;
  EXPECT_EQ(v.ValorServicos, C(1000));
  EXPECT_EQ(v.BaseCalculo, C(1000));
  EXPECT_EQ(v.Aliquota, C(2.5));
  EXPECT_EQ(v.ValorIss, C(25));
  EXPECT_EQ(v.ValorPis, C(6.5));
  EXPECT_EQ(v.ValorCofins, C(30));
  EXPECT_EQ(v.IssRetido, TnfseSituacaoTributaria::stNormal);
  EXPECT_EQ(v.ValorLiquidoNfse, C(963.5));

  EXPECT_EQ(n.PrestadorServico.RazaoSocial, "Oficina Lua & Sol Ltda");
  EXPECT_EQ(n.PrestadorServico.Contato.Email, "contato@luasol.com.br");
  EXPECT_EQ(n.PrestadorServico.Contato.Telefone, "1433334444");
  EXPECT_EQ(n.Tomador.RazaoSocial, "Ana Souza");
  EXPECT_EQ(n.Tomador.Contato.Email, "ana@exemplo.com");
  EXPECT_EQ(n.Tomador.Contato.Telefone, "14999990000");

  EXPECT_EQ(n.Numero, "4410");
  EXPECT_EQ(n.CodigoVerificacao, "K7-PQ2");
  // The RPS key is read after the invoice key and wins.
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal, "445566");
  EXPECT_EQ(n.IdentificacaoRps.Numero, "12-3");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "A1");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
  // The ID joins the RPS number with its dash removed to the series: "12-3" and "A1" give "123A1".
  EXPECT_EQ(n.InfID.ID, "123A1");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");

  const TEndereco& ep = n.PrestadorServico.Endereco;
  EXPECT_EQ(ep.TipoLogradouro, "Rua");
  EXPECT_EQ(ep.Endereco, "das Acácias");
  EXPECT_EQ(ep.Numero, "120");
  EXPECT_EQ(ep.Complemento, "Sala 2");
  EXPECT_EQ(ep.Bairro, "Centro");
  EXPECT_EQ(ep.xMunicipio, "Marília");
  EXPECT_EQ(ep.UF, "SP");
  EXPECT_EQ(ep.CEP, "17500000");
  // The town code stays empty even though the town and state names are filled.
  EXPECT_EQ(ep.CodigoMunicipio, "");

  EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "12345678909");
  const TEndereco& et = n.Tomador.Endereco;
  EXPECT_EQ(et.Endereco, "Av. Brasil");
  EXPECT_EQ(et.Numero, "9");
  EXPECT_EQ(et.Complemento, "Apto 3");
  EXPECT_EQ(et.Bairro, "Jardim");
  EXPECT_EQ(et.xMunicipio, "Garça");
  EXPECT_EQ(et.UF, "SP");
  EXPECT_EQ(et.CEP, "17400000");
}

// Flags and keys, each from a small variant of the main group.
TEST(LerNotaSigIss, FlagsAndKeys) {
  struct Case {
    const char* name;
    std::string texto;
    TnfseStatusRPS status;
    TnfseSimNao cancelada;
    TnfseSimNao simples;
    TnfseSituacaoTributaria iss_retido;
    const char* numero;
    const char* id;
  };
  const auto S = TnfseStatusRPS::srNormal;
  const auto X = TnfseStatusRPS::srCancelado;
  const auto Sim = TnfseSimNao::snSim;
  const auto Nao = TnfseSimNao::snNao;
  const auto Normal = TnfseSituacaoTributaria::stNormal;
  const auto Ret = TnfseSituacaoTributaria::stRetencao;
  // When a field is absent the result is Normal status, not cancelled, Simples yes, and ISS
  // withheld. Only an upper-case "C" cancels, only exactly "false" clears withholding, and
  // OpcaoSimples 0 gives no. An NFe group wins over CompNfse, and an Id already read from InfNfse
  // is kept over the RPS key.
  const Case cases[] = {
      {"cancelled", "<NFe><StatusNFe>C</StatusNFe><OpcaoSimples>0</OpcaoSimples></NFe>", X, Sim,
       Nao, Ret, "", ""},
      {"lower_c_not_cancelled", "<NFe><StatusNFe>c</StatusNFe></NFe>", S, Nao, Sim, Ret, "", ""},
      {"empty_group_fields", "<NFe><x/></NFe>", S, Nao, Sim, Ret, "", ""},
      {"iss_false_exact", "<NFe><ISSRetido>false</ISSRetido></NFe>", S, Nao, Sim, Normal, "", ""},
      {"iss_False_is_withheld", "<NFe><ISSRetido>False</ISSRetido></NFe>", S, Nao, Sim, Ret, "",
       ""},
      {"compnfse_only",
       "<CompNfse><ChaveNFe><NumeroNFe>9</NumeroNFe></ChaveNFe><ChaveRPS><NumeroRPS>4</NumeroRPS>"
       "<SerieRPS>B</SerieRPS></ChaveRPS></CompNfse>",
       S, Nao, Sim, Ret, "9", "4B"},
      {"nfe_wins_over_compnfse",
       "<R><CompNfse><ChaveNFe><NumeroNFe>1</NumeroNFe></ChaveNFe></CompNfse>"
       "<NFe><ChaveNFe><NumeroNFe>2</NumeroNFe></ChaveNFe></NFe></R>",
       S, Nao, Sim, Ret, "2", ""},
      {"id_from_header_stays",
       "<Nfse><InfNfse Id=\"cab7\"><Numero>1</Numero></InfNfse></Nfse>"
       "<NFe><ChaveRPS><NumeroRPS>55</NumeroRPS><SerieRPS>Z</SerieRPS></ChaveRPS></NFe>",
       S, Nao, Sim, Ret, "1", "cab7"},
  };
  for (const Case& c : cases) {
    Leitura l(P::proSigIss, c.texto);
    EXPECT_TRUE(l.resultado) << c.name;
    EXPECT_EQ(l.nfse.Status, c.status) << c.name;
    EXPECT_EQ(l.nfse.Cancelada, c.cancelada) << c.name;
    EXPECT_EQ(l.nfse.OptanteSimplesNacional, c.simples) << c.name;
    EXPECT_EQ(l.nfse.Servico.Valores.IssRetido, c.iss_retido) << c.name;
    EXPECT_EQ(l.nfse.Numero, c.numero) << c.name;
    EXPECT_EQ(l.nfse.InfID.ID, c.id) << c.name;
  }
}

// The net value is services minus PIS, COFINS, INSS, IR and CSLL: 500 - (1 + 2 + 3 + 4 + 5) = 485,
// and 0 when nothing is given.
TEST(LerNotaSigIss, NetValueSubtractsEveryWithholding) {
  struct Case {
    const char* name;
    std::string texto;
    double liquido;
  };
  const Case cases[] = {
      {"pis_cofins",
       "<NFe><ValorServicos>1000.00</ValorServicos><ValorPis>6.50</ValorPis>"
       "<ValorCofins>30.00</ValorCofins></NFe>",
       963.5},
      {"all_five",
       "<NFe><ValorServicos>500</ValorServicos><ValorPis>1</ValorPis><ValorCofins>2"
       "</ValorCofins><ValorInss>3</ValorInss><ValorIr>4</ValorIr><ValorCsll>5"
       "</ValorCsll></NFe>",
       485},
      {"no_values", "<NFe><x/></NFe>", 0},
  };
  for (const Case& c : cases) {
    Leitura l(P::proSigIss, c.texto);
    EXPECT_EQ(l.nfse.Servico.Valores.ValorLiquidoNfse, C(c.liquido)) << c.name;
  }
}

TEST(LerNotaSigIss, FailuresAreClear) {
  // An unclosed NFe gives false. A DataEmissaoNFe in day/month/year form and an impossible RPS
  // date of February 30 both throw EConvertError.
  EXPECT_FALSE(Leitura(P::proSigIss, "<NFe>sem fim").resultado);
  EXPECT_THROW(Leitura(P::proSigIss, "<NFe><DataEmissaoNFe>05/03/2021</DataEmissaoNFe></NFe>"),
               EConvertError);
  EXPECT_THROW(Leitura(P::proSigIss, "<NFe><DataEmissaoRPS>2021-02-30</DataEmissaoRPS></NFe>"),
               EConvertError);
}

}  // namespace
}  // namespace vorn
