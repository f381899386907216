/*
 * Checks how the IPM reader fills a TNFSe from its returned nfse document. One fixture pins the
 * mapped fields. Tables then cover which number, date and status elements win, how documents and
 * the service code are padded or cut, and how exact code texts map to the nature of the operation
 * and the ISS situation. The last tests read without an nfse group, read twice into one note to
 * show item sums accumulating, and let LerXml find the provider from the invoice elements.
 */
#include <gtest/gtest.h>

#include <string>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;
using enum TnfseSituacaoTributaria;

// Wraps the given groups in the nfse root that each case needs.
std::string Nfse(const std::string& grupos) { return "<nfse>" + grupos + "</nfse>"; }

TEST(LerNotaIPM, ReadsTheReturnedInvoice) {
  const Leitura l(P::proIPM, Fixture("nota_ipm.xml"));
  const TNFSe& n = l.nfse;
  ASSERT_TRUE(l.resultado);
  EXPECT_EQ(l.leitor.VersaoXML, "1");
  EXPECT_EQ(n.Numero, "321");
  EXPECT_EQ(n.SeriePrestacao, "1");
  // Date and time come from separate elements; the status table below shows how each part behaves
  // when missing or unreadable.
  EXPECT_EQ(n.DataEmissao, Data(2021, 3, 10, 14, 30, 0));
  EXPECT_EQ(n.CodigoVerificacao, "A1B2C3D4E5");
  EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);
  // The expected text holds a literal ampersand.
  EXPECT_EQ(n.OutrasInformacoes, "Pedido 42 & 43");
  const TValores& v = n.Servico.Valores;
  EXPECT_EQ(v.ValorServicos, C(150));
  EXPECT_EQ(v.ValorLiquidoNfse, C(150));
  EXPECT_EQ(v.DescontoIncondicionado, C(2.5));
  EXPECT_EQ(v.ValorIr, C(1.5));
  EXPECT_EQ(v.ValorCsll, C(1));
  EXPECT_EQ(v.ValorPis, C(0.98));
  EXPECT_EQ(v.ValorCofins, C(4.5));
  // A 12-digit provider CNPJ as read and padded to 14.
  EXPECT_EQ(n.Prestador.Cnpj, "112223330001");
  // "112223330001" has 12 digits, so two zeros are prefixed to reach 14 in PrestadorServico, while
  // Prestador keeps the text as read.
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.Cnpj, "00112223330001");
  EXPECT_EQ(n.PrestadorServico.Endereco.CodigoMunicipio, "8179");
  // A person taker with a 10-digit CPF gets one leading zero.
  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "02345678909");
  EXPECT_EQ(t.RazaoSocial, "Jose da Silva");
  EXPECT_EQ(t.Endereco.Endereco, "Avenida Brasil");
  EXPECT_EQ(t.Endereco.Numero, "2000");
  EXPECT_EQ(t.Endereco.Complemento, "Apto 3");
  EXPECT_EQ(t.Endereco.Bairro, "Jardim America");
  EXPECT_EQ(t.Endereco.CodigoMunicipio, "8179");
  EXPECT_EQ(t.Endereco.CEP, "88000000");
  EXPECT_EQ(t.Contato.Email, "jose@exemplo.com");
  EXPECT_EQ(t.Contato.Telefone, "4833334444");
  // Two lines, 100 at 2% and 50 at 3%, 1.50 withheld on the second; the
  // note fields come from the last.
  const auto& itens = n.Servico.ItemServico;
  ASSERT_EQ(itens.Count(), 2);
  // Each line carries its own unit type: quantity on the first, hours on the second.
  EXPECT_EQ(itens[0].TipoUnidade, TUnidade::tuQtde);
  EXPECT_EQ(itens[0].Quantidade, C(4));
  EXPECT_EQ(itens[0].ValorUnitario, C(25));
  EXPECT_EQ(itens[0].Descricao, "Revisao de equipamentos");
  EXPECT_EQ(itens[0].ValorIss, C(2));
  EXPECT_EQ(itens[1].TipoUnidade, TUnidade::tuHora);
  EXPECT_EQ(itens[1].ValorServicos, C(50));
  EXPECT_EQ(itens[1].BaseCalculo, C(50));
  EXPECT_EQ(itens[1].ValorDeducoes, C(5));
  EXPECT_EQ(itens[1].Aliquota, C(3));
  EXPECT_EQ(itens[1].ValorIss, C(1.5));
  // The totals add the lines: base 100 + 50 = 150 and ISS 2 + 1.5 = 3.5. The withheld 1.5 comes
  // from the second line only.
  EXPECT_EQ(v.BaseCalculo, C(150));
  EXPECT_EQ(v.ValorIss, C(3.5));
  EXPECT_EQ(v.ValorIssRetido, C(1.5));
  EXPECT_EQ(n.NaturezaOperacao, TnfseNaturezaOperacao::no2);
  EXPECT_EQ(n.Servico.CodigoMunicipio, "8105");
  // This is the last line's situacao_tributaria text "0", which also gives stNormal below despite
  // the 1.50 withheld.
  EXPECT_EQ(n.Servico.CodigoTributacaoMunicipio, "0");
  EXPECT_EQ(v.IssRetido, stNormal);
  EXPECT_EQ(n.Servico.ItemListaServico, "0702");
}

// When numero is present it wins, and numero_nfse, serie_nfse and the date are then ignored.
// situacao is read either way, and only an upper-case C cancels.
TEST(LerNotaIPM, NumberFallbacksAndStatus) {
  struct Case {
    const char* name;
    std::string nf;
    const char* numero;
    const char* serie;
    TDateTime emissao;
    TnfseStatusRPS status;
    TnfseSimNao cancelada;
  } const cases[] = {
      {"number given: invoice elements not read",
       "<numero>77</numero><numero_nfse>321</numero_nfse><serie_nfse>1</serie_nfse>"
       "<data_nfse>10/03/2021</data_nfse><hora_nfse>14:30:00</hora_nfse><situacao>C</situacao>",
       "77", "", TDateTime(), TnfseStatusRPS::srCancelado, TnfseSimNao::snSim},
      {"other situation", "<numero>77</numero><situacao>X</situacao>", "77", "", TDateTime(),
       TnfseStatusRPS::srNormal, TnfseSimNao::snNao},
      {"lower-case c is not cancelled", "<situacao>c</situacao>", "", "", TDateTime(),
       TnfseStatusRPS::srNormal, TnfseSimNao::snNao},
      {"unreadable date gives the zero date",
       "<numero_nfse>5</numero_nfse><data_nfse>31/02/2021</data_nfse><hora_nfse>xx</hora_nfse>",
       "5", "", TDateTime(), TnfseStatusRPS::srNormal, TnfseSimNao::snNao},
      {"date without time",
       "<numero_nfse>5</numero_nfse><serie_nfse>E</serie_nfse><data_nfse>01/12/2020</data_nfse>",
       "5", "E", Data(2020, 12, 1), TnfseStatusRPS::srNormal, TnfseSimNao::snNao},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's fields sit in an nf group under the nfse root.
    const Leitura l(P::proIPM, Nfse("<nf>" + c.nf + "</nf>"));
    EXPECT_TRUE(l.resultado);
    EXPECT_EQ(l.nfse.Numero, c.numero);
    EXPECT_EQ(l.nfse.SeriePrestacao, c.serie);
    EXPECT_EQ(l.nfse.DataEmissao, c.emissao);
    EXPECT_EQ(l.nfse.Status, c.status);
    EXPECT_EQ(l.nfse.Cancelada, c.cancelada);
  }
}

// Documents and the list code are padded with leading zeros or cut to a fixed length. 13 digits
// become 14, "12.345.678/0001-95" is cut to its first 14 characters, "123.456.789-09" to 11, and
// "14.01" to 4.
TEST(LerNotaIPM, DocumentAndCodePadding) {
  struct Case {
    const char* name;
    std::string grupos;
    const char* prestador;  // PrestadorServico CNPJ
    const char* tomador;
    const char* item;
  } const cases[] = {
      {"company taker with 13 digits",
       "<tomador><tipo>J</tipo><cpfcnpj>1444777000161</cpfcnpj></tomador>", "", "01444777000161",
       ""},
      {"formatted documents keep their first characters",
       "<prestador><cpfcnpj>12.345.678/0001-95</cpfcnpj></prestador>"
       "<tomador><tipo>F</tipo><cpfcnpj>123.456.789-09</cpfcnpj></tomador>"
       "<itens><lista><codigo_item_lista_servico>14.01</codigo_item_lista_servico></lista></itens>",
       "12.345.678/000", "123.456.789", "14.0"},
      {"absent documents and code stay empty",
       "<prestador><cidade>1</cidade></prestador><tomador><tipo>J</tipo></tomador>"
       "<itens><lista><descritivo>x</descritivo></lista></itens>",
       "", "", ""},
      {"empty code stays empty",
       "<itens><lista><codigo_item_lista_servico></codigo_item_lista_servico></lista></itens>", "",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Leitura l(P::proIPM, Nfse(c.grupos));
    EXPECT_EQ(l.nfse.PrestadorServico.IdentificacaoPrestador.Cnpj, c.prestador);
    EXPECT_EQ(l.nfse.Tomador.IdentificacaoTomador.CpfCnpj, c.tomador);
    EXPECT_EQ(l.nfse.Servico.ItemListaServico, c.item);
  }
}

// tributa "1" gives no1 and "0" gives no2, while the other texts tried (S and empty) give no0.
// situacao "0" gives stNormal and "2" gives stSubstituicao, while 1, 9 and empty give stRetencao.
TEST(LerNotaIPM, CodeTextsMatchExactly) {
  struct Case {
    const char* name;
    const char* tributa;
    const char* situacao;
    TnfseNaturezaOperacao natureza;
    TnfseSituacaoTributaria retido;
  } const cases[] = {
      {"1 and 1", "1", "1", TnfseNaturezaOperacao::no1, stRetencao},
      {"0 and 0", "0", "0", TnfseNaturezaOperacao::no2, stNormal},
      {"other and 2", "S", "2", TnfseNaturezaOperacao::no0, stSubstituicao},
      {"unexpected situation is withheld", "1", "9", TnfseNaturezaOperacao::no1, stRetencao},
      {"absent", "", "", TnfseNaturezaOperacao::no0, stRetencao},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Leitura l(P::proIPM,
                    Nfse(std::string("<itens><lista><tributa_municipio_prestador>") + c.tributa +
                         "</tributa_municipio_prestador><situacao_tributaria>" + c.situacao +
                         "</situacao_tributaria></lista></itens>"));
    EXPECT_EQ(l.nfse.NaturezaOperacao, c.natureza);
    EXPECT_EQ(l.nfse.Servico.Valores.IssRetido, c.retido);
    // The situation text is also copied verbatim into CodigoTributacaoMunicipio.
    EXPECT_EQ(l.nfse.Servico.CodigoTributacaoMunicipio, c.situacao);
  }
}

TEST(LerNotaIPM, WithoutNfseGroupOnlyTheVersionChanges) {
  TNFSe nfse;
  TNFSeR leitor(nfse);
  // Without an nfse root the call still succeeds and only VersaoXML is set.
  leitor.Leitor().SetArquivo("<outro><numero>1</numero></outro>");
  EXPECT_TRUE(leitor.LerNotaIPM());
  EXPECT_EQ(leitor.VersaoXML, "1");
  EXPECT_EQ(nfse.Numero, "");
  EXPECT_EQ(nfse.Servico.ItemServico.Count(), 0);
}

// The note's sums start from what it held: a second reading into the same
// note adds to them.
TEST(LerNotaIPM, SecondReadingAddsToTheSums) {
  TNFSe nfse;
  TNFSeR leitor(nfse);
  leitor.Provedor = P::proIPM;
  leitor.Leitor().SetArquivo(Fixture("nota_ipm.xml"));
  ASSERT_TRUE(leitor.LerXml());
  ASSERT_TRUE(leitor.LerXml());
  // Items are appended, 2 + 2 = 4, and the base, ISS and withheld ISS double to 300, 7 and 3.
  // ValorServicos stays 150, so it is assigned rather than added.
  EXPECT_EQ(nfse.Servico.ItemServico.Count(), 4);
  EXPECT_EQ(nfse.Servico.Valores.BaseCalculo, C(300));
  EXPECT_EQ(nfse.Servico.Valores.ValorIss, C(7));
  EXPECT_EQ(nfse.Servico.Valores.ValorIssRetido, C(3));
  EXPECT_EQ(nfse.Servico.Valores.ValorServicos, C(150));
}

TEST(LerNotaIPM, FoundWithoutProviderByItsInvoiceElements) {
  TNFSe nfse;
  TNFSeR leitor(nfse);
  // A path with no city file leaves the document itself as the only way to find the provider.
  leitor.PathIniCidades = "/pasta/que/nao/existe";
  leitor.Leitor().SetArquivo(Fixture("nota_ipm.xml"));
  EXPECT_TRUE(leitor.LerXml());
  EXPECT_EQ(leitor.Provedor, P::proIPM);
  EXPECT_EQ(nfse.Numero, "321");
}

}  // namespace
}  // namespace vorn::teste
