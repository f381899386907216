/*
 * Checks how the invoice reader fills a TNFSe from a notaFiscal root, going through
 * teste::Leitura, which takes a provider, the text and, where given, a callback that sets values
 * on the document before the reading. One test reads a whole fixture and checks every mapped
 * field. Another traces the derived values (ISS, withheld ISS, net value and calculation base)
 * through variants of the detail group and of the values held before the reading. The last covers
 * texts that are not read, read with no data, or that throw on conversion.
 */
#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/exception.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

using teste::C;
using teste::Fixture;
using teste::Leitura;

// The root is read whatever provider the reader holds; a provider is set
// only so that texts sent to the invoice dispatcher need no city file.
constexpr P kProvedor = P::proGiap;

TEST(LerNotaRaizNotaFiscal, WholeInvoice) {
  Leitura l(kProvedor, Fixture("nota_fiscal_raiz.xml"));
  const TNFSe& n = l.nfse;
  ASSERT_TRUE(l.resultado);
  // The fixture gives version "1", and the reader keeps the provider it was given and sets no
  // layout.
  EXPECT_EQ(l.leitor.VersaoXML, "1");
  EXPECT_EQ(l.leitor.Provedor, P::proGiap);
  EXPECT_EQ(l.leitor.LayoutXML, TLayOutXML::loNone);

  EXPECT_EQ(n.DataEmissao, TDateTime::EncodeDate(2021, 3, 5));
  EXPECT_EQ(n.DataEmissaoRps, TDateTime::EncodeDate(2021, 3, 5));
  EXPECT_EQ(n.Competencia, "03/2021");
  EXPECT_EQ(n.Numero, "N-0042");
  EXPECT_EQ(n.InfID.ID, "0042");
  EXPECT_EQ(n.IdentificacaoRps.Numero, "318");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
  EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);
  EXPECT_EQ(n.CodigoVerificacao, "AB12CD");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal, "99887");

  const TEndereco& ep = n.PrestadorServico.Endereco;
  EXPECT_EQ(ep.Endereco, "Rua Sete");
  EXPECT_EQ(ep.Numero, "77");
  EXPECT_EQ(ep.Bairro, "Vila Nova");
  EXPECT_EQ(ep.Complemento, "Fundos");
  EXPECT_EQ(ep.xMunicipio, "Curitiba");
  EXPECT_EQ(ep.UF, "PR");
  EXPECT_EQ(ep.xPais, "Brasil");
  EXPECT_EQ(ep.CEP, "80000000");
  // The issuer's town code stays empty, while the taker's below reads as "0"; a maintainer
  // comparing them should expect the difference.
  EXPECT_EQ(ep.CodigoMunicipio, "");
  // The address number is not the issuer's telephone.
  EXPECT_EQ(n.PrestadorServico.Contato.Telefone, "");

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "12.345.678/0001-95");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoEstadual, "ISENTO");
  EXPECT_EQ(t.RazaoSocial, "Padaria Boa");
  EXPECT_EQ(t.Endereco.Endereco, "Av. Paraná");
  EXPECT_EQ(t.Endereco.Numero, "15");
  EXPECT_EQ(t.Endereco.Complemento, "Loja 1");
  EXPECT_EQ(t.Endereco.Bairro, "Boa Vista");
  // Unlike the issuer's empty town code, the taker's comes out as "0".
  EXPECT_EQ(t.Endereco.CodigoMunicipio, "0");
  EXPECT_EQ(t.Endereco.xMunicipio, "Curitiba");
  EXPECT_EQ(t.Endereco.UF, "PR");
  EXPECT_EQ(t.Endereco.CEP, "82000000");
  EXPECT_EQ(t.Contato.Email, "padaria@exemplo.com");

  // Only the first item is read, and nothing joins the item list.
  EXPECT_EQ(n.Servico.CodigoCnae, "9511800");
  EXPECT_EQ(n.Servico.ItemListaServico, "14.01");
  EXPECT_EQ(n.Servico.Discriminacao, "Manutenção de computadores");
  // The first item fills the CNAE, the list item and the description on Servico itself; the item
  // count of 0 pins that no TItemServico is added.
  EXPECT_EQ(n.Servico.ItemServico.Count(), 0);
  EXPECT_EQ(n.OutrasInformacoes, "Pagamento em 30 dias");
  const TValores& v = n.Servico.Valores;
  // Currency values are compared through C, so a rate of 5 means 5 percent, held as a currency
  // value rather than a fraction.
  EXPECT_EQ(v.Aliquota, C(5));
  EXPECT_EQ(v.ValorServicos, C(1000));
  EXPECT_EQ(v.ValorPis, C(6.5));
  EXPECT_EQ(v.ValorCofins, C(30));
  EXPECT_EQ(v.ValorInss, C(11));
  EXPECT_EQ(v.ValorIr, C(15));
  EXPECT_EQ(v.ValorCsll, C(10));
  EXPECT_EQ(v.ValorIssRetido, C(12.5));
  EXPECT_EQ(v.IssRetido, TnfseSituacaoTributaria::stRetencao);
  EXPECT_EQ(v.ValorDeducoes, C(100));
  EXPECT_EQ(v.DescontoIncondicionado, C(20));
  EXPECT_EQ(v.ValorIss, C(50));
  // 1000 - (100 + 0 + 20 + 12.50)
  EXPECT_EQ(v.ValorLiquidoNfse, C(867.5));
  // The base equals the net value, 867.50, and not services minus deductions alone, which would be
  // 900.
  EXPECT_EQ(v.BaseCalculo, C(867.5));
}

// Each case seeds the service value and rate, reads one detail group, and checks the withholding
// flag, the ISS and the net value, with the base always equal to the net.
TEST(LerNotaRaizNotaFiscal, DerivedValues) {
  struct Case {
    const char* name;
    std::string detalhe;
    double servicos_antes;
    double aliquota_antes;
    TnfseSituacaoTributaria iss_retido;
    double iss;
    double liquido;
  };
  const auto Normal = TnfseSituacaoTributaria::stNormal;
  const auto Ret = TnfseSituacaoTributaria::stRetencao;
  // Worked cases. An issRetido of 12.50 marks withholding, and item rate 2 on 100 gives ISS 2 and
  // net 100 - 12.50 = 87.50. An issRetido of 0 stays Normal with net 100. Rate 2.5 on 0.10 gives
  // 0.0025, kept to four places. A group rate of 4 with no item applies to the seeded 300, giving
  // 12. With no detail at all, the seeded 3 percent of 200 gives 6.
  const Case cases[] = {
      {"withheld_amount",
       "<detalheServico><issRetido>12.50</issRetido><item><aliquota>2"
       "</aliquota><valor>100</valor></item></detalheServico>",
       0, 0, Ret, 2, 87.5},
      {"zero_withheld",
       "<detalheServico><issRetido>0</issRetido><item><valor>100</valor>"
       "</item></detalheServico>",
       0, 0, Normal, 0, 100},
      {"rate_decimals_kept",
       "<detalheServico><item><aliquota>2.5</aliquota><valor>0.10</valor>"
       "</item></detalheServico>",
       0, 0, Normal, 0.0025, 0.1},
      {"group_rate_without_item", "<detalheServico><aliquota>4</aliquota></detalheServico>", 300, 0,
       Normal, 12, 300},
      {"no_detail_uses_model", "", 200, 3, Normal, 6, 200},
  };
  for (const Case& c : cases) {
    // The service value and rate the document held before the reading.
    Leitura l(kProvedor,
              "<notaFiscal><dadosPrestador><numeroNota>1</numeroNota></dadosPrestador>" +
                  c.detalhe + "</notaFiscal>",
              [&](TNFSe& n) {
                // Set before the reading, so the last two cases show that the reader takes the
                // service value, and when no item gives one also the rate, from what the document
                // already held.
                n.Servico.Valores.ValorServicos = C(c.servicos_antes);
                n.Servico.Valores.Aliquota = C(c.aliquota_antes);
              });
    const TValores& v = l.nfse.Servico.Valores;
    EXPECT_TRUE(l.resultado) << c.name;
    EXPECT_EQ(v.IssRetido, c.iss_retido) << c.name;
    EXPECT_EQ(v.ValorIss, C(c.iss)) << c.name;
    EXPECT_EQ(v.ValorLiquidoNfse, C(c.liquido)) << c.name;
    // In every case the base and the net value are the same amount.
    EXPECT_EQ(v.BaseCalculo, C(c.liquido)) << c.name;
  }
}

TEST(LerNotaRaizNotaFiscal, WhenItIsNotRead) {
  struct Case {
    const char* name;
    std::string texto;
    bool resultado;
    const char* numero;
  };
  // An Nfse root or an element starting with nfs placed before notaFiscal stops this root from
  // being read, giving false and no number. An empty group, or one with no dadosPrestador, still
  // reads as true with an empty number. An unclosed group gives false.
  const Case cases[] = {
      {"earlier_root_wins",
       "<Nfse/><notaFiscal><dadosPrestador><numeroNota>5</numeroNota>"
       "</dadosPrestador></notaFiscal>",
       false, ""},
      {"lower_nfs_wins",
       "<nfsX/><notaFiscal><dadosPrestador><numeroNota>5</numeroNota>"
       "</dadosPrestador></notaFiscal>",
       false, ""},
      {"group_without_data", "<notaFiscal></notaFiscal>", true, ""},
      {"unclosed", "<notaFiscal><dadosPrestador>", false, ""},
      {"no_issuer_group", "<notaFiscal><dadosTomador><ie>1</ie></dadosTomador></notaFiscal>", true,
       ""},
  };
  for (const Case& c : cases) {
    Leitura l(kProvedor, c.texto);
    EXPECT_EQ(l.resultado, c.resultado) << c.name;
    EXPECT_EQ(l.nfse.Numero, c.numero) << c.name;
  }
  // No date: no competence rather than the month of the zero date.
  Leitura sem_data(kProvedor,
                   "<notaFiscal><dadosPrestador><numeroNota>7</numeroNota></dadosPrestador>"
                   "</notaFiscal>");
  EXPECT_EQ(sem_data.nfse.Competencia, "");
  EXPECT_TRUE(sem_data.nfse.DataEmissao.IsZero());
  // A dataEmissao in year-month-day form raises EConvertError out of the reading, so the Leitura
  // constructor itself throws instead of returning false.
  EXPECT_THROW(Leitura(kProvedor,
                       "<notaFiscal><dadosPrestador><dataEmissao>2021-03-05</dataEmissao>"
                       "</dadosPrestador></notaFiscal>"),
               EConvertError);
  // A cofins value of 1e300 does not fit the currency and also throws EConvertError.
  EXPECT_THROW(Leitura(kProvedor,
                       "<notaFiscal><detalheServico><cofins>1e300</cofins></detalheServico>"
                       "</notaFiscal>"),
               EConvertError);
}

}  // namespace
}  // namespace vorn
