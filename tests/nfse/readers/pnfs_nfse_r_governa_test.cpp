/*
 * Covers the Governa reader through a fixture whose Ler sets the provider and parses the text
 * while a fixed clock is held. Every read therefore stamps dhRecebimento with the same date. Cases
 * cover a full invoice with items, partial consultation answers, amounts with comma or regional
 * decimals, and conversion failures. They also cover RPS lots and a round trip from the Governa
 * writer's lot.
 */
#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/exception.h"
#include "platform/base/regional_settings.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::C;
using teste::Fixture;

// Reads with a fixed clock, so receipt is 2024-05-17.
class LerGoverna : public ::testing::Test {
 protected:
  bool Ler(TNFSe& nfse, const std::string& texto) {
    TNFSeR leitor(nfse);
    leitor.Provedor = P::proGoverna;
    leitor.Leitor().SetArquivo(texto);
    return leitor.LerXml();
  }

  // Date only: the clock's 16:45:12 is not part of the expected receipt value.
  const TDateTime hoje_ = TDateTime::EncodeDate(2024, 5, 17);

 private:
  // It is constructed with the fixture, so the clock stays fixed for the whole test body.
  testing::FixedClock relogio_{TDateTime::EncodeDateTime(2024, 5, 17, 16, 45, 12)};
};

TEST_F(LerGoverna, Invoice) {
  TNFSe n;
  ASSERT_TRUE(Ler(n, Fixture("nota_governa.xml")));
  EXPECT_EQ(n.dhRecebimento, hoje_);
  EXPECT_EQ(n.Prestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(n.Prestador.ChaveAcesso, "ABCDEFGHIJ0123456789ABCDEFGHIJ");
  EXPECT_EQ(n.Numero, "901");
  EXPECT_EQ(n.IdentificacaoRps.Numero, "123");
  EXPECT_EQ(n.CodigoVerificacao, "XYZ123");
  // Reading the invoice leaves InfID empty.
  EXPECT_EQ(n.InfID.ID, "");

  const TDadosPrestador& p = n.PrestadorServico;
  EXPECT_EQ(p.RazaoSocial, "Sistemas Exemplo Ltda");
  EXPECT_EQ(p.IdentificacaoPrestador.Cnpj, "11.222.333/0001-81");
  EXPECT_EQ(p.IdentificacaoPrestador.InscricaoEstadual, "ISENTO");
  EXPECT_EQ(p.IdentificacaoPrestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(p.Endereco.Endereco, "Rua Direita");
  EXPECT_EQ(p.Endereco.Numero, "10");
  EXPECT_EQ(p.Endereco.Bairro, "Centro");
  EXPECT_EQ(p.Endereco.Complemento, "Fundos");
  EXPECT_EQ(p.Endereco.xMunicipio, "Araguari");
  EXPECT_EQ(p.Endereco.CEP, "38440-000");
  EXPECT_EQ(p.Endereco.UF, "MG");

  const TValores& v = n.Servico.Valores;
  EXPECT_EQ(v.ValorServicos, C(25.5));
  EXPECT_EQ(v.ValorPis, C(1.1));
  EXPECT_EQ(v.ValorCofins, C(2.2));
  EXPECT_EQ(v.ValorInss, C(0));
  EXPECT_EQ(v.ValorIr, C(4.4));
  EXPECT_EQ(n.DataEmissao, TDateTime::EncodeDate(2024, 3, 6));
  // Competencia is kept as ISO text, while DataEmissao is a date value.
  EXPECT_EQ(n.Competencia, "2024-03-06");

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.RazaoSocial, "Souza & Filhos Ltda");
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoEstadual, "110042490114");
  EXPECT_EQ(n.TipoRecolhimento, "A");
  EXPECT_EQ(n.OutrasInformacoes, "Pedido 42");
  EXPECT_EQ(t.Endereco.Endereco, "Rua das Flores");
  EXPECT_EQ(t.Endereco.Bairro, "Centro");
  EXPECT_EQ(t.Endereco.xMunicipio, "Sao Paulo");
  EXPECT_EQ(t.Endereco.UF, "SP");
  EXPECT_EQ(t.Endereco.CEP, "01001000");
  EXPECT_EQ(n.Servico.CodigoCnae, "010701");
  EXPECT_EQ(n.Servico.Discriminacao, "Suporte");  // the first DesSvc of the invoice
  EXPECT_EQ(n.Servico.Descricao, "Manutencao");

  struct Item {
    const char* descricao;
    Currency quantidade, unitario, total;
  };
  // Totals are quantity times unit price, 2 × 10 = 20 and 1 × 5.50 = 5.50. Their sum, 25.50,
  // matches ValorServicos and the net value.
  const Item itens[] = {{"Suporte", C(2), C(10), C(20)}, {"Visita", C(1), C(5.5), C(5.5)}};
  ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& item = n.Servico.ItemServico[i];
    EXPECT_EQ(item.Descricao, itens[i].descricao);
    EXPECT_EQ(item.Quantidade, itens[i].quantidade);
    EXPECT_EQ(item.ValorUnitario, itens[i].unitario);
    EXPECT_EQ(item.ValorTotal, itens[i].total);
  }
  EXPECT_EQ(v.ValorLiquidoNfse, C(25.5));
}

TEST_F(LerGoverna, PartialAnswersAndAmounts) {
  struct Case {
    const char* name;
    std::string texto;
    const char* numero;
    const char* rps;
    Currency pis;
    int itens;
  };
  // Builds an answer whose outer NumNot and NumRps differ from those inside Nfse, showing which
  // ones are read; amounts use a comma decimal.
  auto nota = [](const std::string& miolo) {
    return "<RetornoConsultaRPS><NumNot>7</NumNot><NumRps>3</NumRps><Nfse><NumNot>8</NumNot>"
           "<VlrUnt>1,00</VlrUnt><VlrCofins>0</VlrCofins><VlrINSS>0</VlrINSS><VlrIR>0</VlrIR>" +
           miolo + "</Nfse></RetornoConsultaRPS>";
  };
  // Without Nfse, the outer NumNot and NumRps are read. With Nfse, the number comes from the inner
  // NumNot and the RPS number stays empty. A missing VlrPIS reads as zero, and an item without
  // QdeSvc is still counted.
  const Case cases[] = {
      {"answer without invoice",
       "<RetornoConsultaRPS><CodCadBic>9</CodCadBic><NumNot>7</NumNot>"
       "<NumRps>3</NumRps></RetornoConsultaRPS>",
       "7", "3", C(0), 0},
      {"absent amount is zero", nota(""), "8", "", C(0), 0},
      {"comma amount", nota("<VlrPIS>12,30</VlrPIS>"), "8", "", C(12.3), 0},
      {"item without quantity is zero",
       nota("<ItemNfse><DesSvc>X</DesSvc><VlrUnt>3,00</VlrUnt></ItemNfse>"), "8", "", C(0), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNFSe n;
    EXPECT_TRUE(Ler(n, c.texto));
    EXPECT_EQ(n.dhRecebimento, hoje_);
    EXPECT_EQ(n.Numero, c.numero);
    EXPECT_EQ(n.IdentificacaoRps.Numero, c.rps);
    EXPECT_EQ(n.Servico.Valores.ValorPis, c.pis);
    EXPECT_EQ(n.Servico.ItemServico.Count(), c.itens);
  }
}

// A malformed amount, a word as quantity and a slash-formatted date all throw EConvertError rather
// than making Ler return false.
TEST_F(LerGoverna, UnreadableAmountsRaise) {
  const char* textos[] = {
      "<Nfse><VlrPIS>12.3a</VlrPIS></Nfse>",
      "<Nfse><ItemNfse><QdeSvc>dois</QdeSvc></ItemNfse></Nfse>",
      "<Nfse><DtemiNfse>06/03/2024</DtemiNfse></Nfse>",
  };
  for (const char* texto : textos) {
    SCOPED_TRACE(texto);
    TNFSe n;
    EXPECT_THROW(Ler(n, texto), EConvertError);
  }
}

// With the regional decimal separator switched to a point, 25.50 reads as 25.5, and the item total
// is 1.5 × 2.25 = 3.375, kept unrounded.
TEST_F(LerGoverna, AmountsFollowRegionalSeparator) {
  RegionalSettings ponto;
  ponto.decimal_separator = '.';
  ponto.thousand_separator = ',';
  testing::ScopedRegionalSettings guarda(ponto);
  TNFSe n;
  bool ok = Ler(n,
                "<Nfse><VlrUnt>25.50</VlrUnt><ItemNfse><QdeSvc>1.5</QdeSvc>"
                "<VlrUnt>2.25</VlrUnt></ItemNfse></Nfse>");
  EXPECT_TRUE(ok);
  EXPECT_EQ(n.Servico.Valores.ValorServicos, C(25.5));
  ASSERT_EQ(n.Servico.ItemServico.Count(), 1);
  EXPECT_EQ(n.Servico.ItemServico[0].ValorTotal, C(3.375));
}

// Only a LoteRps root is read: CodCadBic becomes the municipal registration, and NumRps inside
// InfRps becomes the RPS number.
TEST_F(LerGoverna, RpsLot) {
  struct Case {
    const char* name;
    std::string texto;
    const char* inscricao;
    const char* rps;
  };
  const Case cases[] = {
      {"lot",
       "<LoteRps><CodCadBic>12345</CodCadBic><ChvAcs>K</ChvAcs><Rps><InfRps>"
       "<NumRps>77</NumRps><CodVer>V1</CodVer></InfRps></Rps></LoteRps>",
       "12345", "77"},
      {"no lot reads nothing", "<Rps><CodCadBic>12345</CodCadBic><NumRps>77</NumRps></Rps>", "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNFSe n;
    // This pre-set value shows the read replaces it: even the Rps root, which yields nothing,
    // leaves it empty.
    n.Prestador.InscricaoMunicipal = "antes";
    EXPECT_TRUE(Ler(n, c.texto));
    EXPECT_EQ(n.dhRecebimento, hoje_);
    EXPECT_EQ(n.Prestador.InscricaoMunicipal, c.inscricao);
    EXPECT_EQ(n.IdentificacaoRps.Numero, c.rps);
  }
}

// What the writer puts in the lot comes back; nothing else is read.
TEST_F(LerGoverna, WriterLotReadsBack) {
  // Only lot-level fields are set, plus a taker name and one item, so the checks can show which of
  // them survive.
  TNFSe origem;
  origem.IdentificacaoRps.Numero = "123";
  origem.CodigoVerificacao = "XYZ123";
  origem.Prestador.InscricaoMunicipal = "12345";
  origem.Prestador.ChaveAcesso = "ABCDEFGHIJ0123456789ABCDEFGHIJ";
  origem.Tomador.RazaoSocial = "Souza e Filhos";
  origem.Servico.ItemServico.New().Descricao = "Item";
  TNFSeW escritor(&origem);
  escritor.SetLayOutXML(TLayOutXML::loGoverna);
  escritor.GerarXml();
  const std::string xml = escritor.NFSeWClass().Gerador.ArquivoFormatoXML;

  TNFSe lida;
  // On failure the generated XML is printed with the assertion message.
  ASSERT_TRUE(Ler(lida, xml)) << xml;
  EXPECT_EQ(lida.Prestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(lida.Prestador.ChaveAcesso, "ABCDEFGHIJ0123456789ABCDEFGHIJ");
  EXPECT_EQ(lida.CodigoVerificacao, "XYZ123");
  EXPECT_EQ(lida.IdentificacaoRps.Numero, "123");
  EXPECT_EQ(lida.dhRecebimento, hoje_);
  // The taker name and the items are not read back from the lot.
  EXPECT_EQ(lida.Tomador.RazaoSocial, "");
  EXPECT_EQ(lida.Servico.ItemServico.Count(), 0);
}

}  // namespace
}  // namespace vorn
