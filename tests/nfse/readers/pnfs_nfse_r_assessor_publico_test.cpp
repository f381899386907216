/*
 * Tests for reading the Assessor Publico format, whose notes use upper-case tags such as NOTA,
 * RPS, DATA and SERVICOS. Ler always selects proAssessorPublico before calling LerXml on the given
 * text. The cases cover a full fixture note, minimal notes with missing or odd fields, and values
 * that raise EConvertError. A round trip writes a note with TNFSeW in the loAssessorPublico layout
 * and reads it back through LerRpsAssessorPublico, showing which fields come back in which place.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/exception.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::C;
using teste::Fixture;

// Unlike the other readers' helpers, the provider is fixed here, so every case is read as Assessor
// Publico.
bool Ler(TNFSe& nfse, const std::string& texto) {
  TNFSeR leitor(nfse);
  leitor.Provedor = P::proAssessorPublico;
  leitor.Leitor().SetArquivo(texto);
  return leitor.LerXml();
}

TEST(LerRpsAssessorPublico, ReadsTheProvidersNote) {
  TNFSe n;
  n.Servico.Valores.OutrasRetencoes = C(5);  // the sum adds to what is held
  ASSERT_TRUE(Ler(n, Fixture("nota_assessor_publico.xml")));

  EXPECT_EQ(n.Link, "https://nota.exemplo.gov.br/ver?cod=4471&v=1");
  EXPECT_EQ(n.NumeroLote, "12");
  EXPECT_EQ(n.Numero, "4471");
  EXPECT_EQ(n.IdentificacaoRps.Numero, "123");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "1");
  EXPECT_EQ(n.Competencia, "03/2019");
  EXPECT_EQ(n.DataEmissao, TDateTime::EncodeDateTime(2019, 3, 15, 14, 30, 0));
  EXPECT_EQ(n.Servico.Discriminacao, "Consultoria & suporte");
  EXPECT_EQ(n.Servico.ItemListaServico, "1.07");
  EXPECT_EQ(n.Servico.xItemListaServico, "Suporte tecnico");

  const TValores& v = n.Servico.Valores;
  // The base of 30 equals ValorServicos 50 less ValorDeducoes 20.
  EXPECT_EQ(v.BaseCalculo, C(30));
  EXPECT_EQ(v.ValorServicos, C(50));
  EXPECT_EQ(v.ValorIss, C(1.5));
  EXPECT_EQ(v.ValorDeducoes, C(20));
  EXPECT_EQ(v.valorOutrasRetencoes, C(0.75));
  EXPECT_EQ(v.ValorPis, C(0.1));
  EXPECT_EQ(v.ValorCofins, C(0.2));
  EXPECT_EQ(v.ValorInss, C(0.3));
  EXPECT_EQ(v.ValorIr, C(0.4));
  EXPECT_EQ(v.ValorCsll, C(0.5));
  // The 8 is the preset 5 plus 3 from the note, since the reader adds to the value already held.
  EXPECT_EQ(v.OutrasRetencoes, C(8));
  EXPECT_EQ(v.Aliquota, C(5));
  EXPECT_EQ(v.IssRetido, TnfseSituacaoTributaria::stNormal);
  EXPECT_EQ(v.ValorLiquidoNfse, C(30));
  EXPECT_EQ(n.Servico.CodigoMunicipio, "3550308");
  EXPECT_EQ(n.Servico.MunicipioIncidencia, 3550308);

  EXPECT_EQ(n.Prestador.InscricaoMunicipal, "9988");
  EXPECT_EQ(n.Prestador.Cnpj, "11222333000181");
  const TDadosPrestador& p = n.PrestadorServico;
  EXPECT_EQ(p.IdentificacaoPrestador.InscricaoMunicipal, "9988");
  EXPECT_EQ(p.IdentificacaoPrestador.Cnpj, "11222333000181");
  EXPECT_EQ(p.RazaoSocial, "Sistemas Alfa Ltda");
  // The trade name comes back equal to the company name.
  EXPECT_EQ(p.NomeFantasia, "Sistemas Alfa Ltda");
  EXPECT_EQ(p.Endereco.Endereco, "RUA DAS FLORES, 100");
  EXPECT_EQ(p.Endereco.Bairro, "Centro");
  EXPECT_EQ(p.Endereco.CodigoMunicipio, "3550308");
  EXPECT_EQ(p.Endereco.xMunicipio, "Sao Paulo");
  EXPECT_EQ(p.Endereco.UF, "SP");
  EXPECT_EQ(p.Endereco.CEP, "01001000");
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snSim);

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "4321");
  EXPECT_EQ(t.RazaoSocial, "Souza e Filhos");
  EXPECT_EQ(t.Endereco.Endereco, "Av Brasil");
  EXPECT_EQ(t.Endereco.Numero, "2000");
  EXPECT_EQ(t.Endereco.Bairro, "Jardins");
  EXPECT_EQ(t.Endereco.CodigoMunicipio, "3550308");
  EXPECT_EQ(t.Endereco.UF, "SP");
  EXPECT_EQ(t.Endereco.CEP, "01430000");

  ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
  const auto& a = n.Servico.ItemServico[0];
  EXPECT_EQ(a.Codigo, "A1");
  EXPECT_EQ(a.Descricao, "Hora tecnica");
  EXPECT_EQ(a.Quantidade, C(3));
  EXPECT_EQ(a.ValorUnitario, C(10));
  EXPECT_EQ(a.ValorTotal, C(30));
  EXPECT_EQ(a.Tributavel, TnfseSimNao::snSim);
  // The second item's total keeps three decimals (19.995) rather than being rounded to cents.
  EXPECT_EQ(n.Servico.ItemServico[1].ValorTotal, C(19.995));
}

TEST(LerRpsAssessorPublico, EdgeCases) {
  // Each case reads a minimal note. A missing DATA leaves a zero date, and DATA without HORA gives
  // midnight. RETIDO "S" gives stRetencao, while a lower-case "s" in PRESTSUPERSIMP still leaves
  // snNao. A SERVICO outside SERVICOS, or an empty SERVICOS, adds no items.
  struct Case {
    const char* nome;
    std::string texto;
    TDateTime data;
    TnfseSimNao simples;
    TnfseSituacaoTributaria retido;
    int itens;
  } const kCases[] = {
      {"no date: no date, no failure", "<NOTA><RPS>1</RPS></NOTA>", TDateTime(), TnfseSimNao::snNao,
       TnfseSituacaoTributaria::stNormal, 0},
      {"date without time", "<NOTA><RPS>1</RPS><DATA>01/02/2020</DATA></NOTA>",
       TDateTime::EncodeDate(2020, 2, 1), TnfseSimNao::snNao, TnfseSituacaoTributaria::stNormal, 0},
      {"withheld and not simples",
       "<NOTA><RPS>1</RPS><RETIDO>S</RETIDO><PRESTSUPERSIMP>s</PRESTSUPERSIMP></NOTA>", TDateTime(),
       TnfseSimNao::snNao, TnfseSituacaoTributaria::stRetencao, 0},
      {"SERVICO without SERVICOS adds nothing",
       "<NOTA><RPS>1</RPS><SERVICO><VALOR>1</VALOR></SERVICO></NOTA>", TDateTime(),
       TnfseSimNao::snNao, TnfseSituacaoTributaria::stNormal, 0},
      {"empty SERVICOS", "<NOTA><RPS>1</RPS><SERVICOS></SERVICOS></NOTA>", TDateTime(),
       TnfseSimNao::snNao, TnfseSituacaoTributaria::stNormal, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    TNFSe n;
    // None of these inputs makes the read fail. The odd fields are skipped or defaulted.
    EXPECT_TRUE(Ler(n, c.texto));
    EXPECT_EQ(n.DataEmissao, c.data);
    EXPECT_EQ(n.OptanteSimplesNacional, c.simples);
    EXPECT_EQ(n.Servico.Valores.IssRetido, c.retido);
    EXPECT_EQ(n.Servico.ItemServico.Count(), c.itens);
  }
}

TEST(LerRpsAssessorPublico, UnreadableValuesRaiseTheConversionError) {
  // An impossible date (31 February), a non-numeric hour and huge item value and quantity each
  // raise EConvertError instead of giving a false result.
  const char* const kTextos[] = {
      "<NOTA><RPS>1</RPS><DATA>31/02/2019</DATA></NOTA>",
      "<NOTA><RPS>1</RPS><DATA>15/03/2019</DATA><HORA>catorze</HORA></NOTA>",
      "<NOTA><RPS>1</RPS><SERVICOS><SERVICO><VALOR>9e30</VALOR><QUANTIDADE>9e30</QUANTIDADE>"
      "</SERVICO></SERVICOS></NOTA>",
  };
  for (const char* texto : kTextos) {
    SCOPED_TRACE(texto);
    TNFSe n;
    EXPECT_THROW(Ler(n, texto), EConvertError);
  }
}

// Only a few fields survive: the reader takes the provider's note, whose
// names mostly differ from those the writer produces.
TEST(IdaEVoltaAssessorPublico, WriterNoteReadsBack) {
  // Source note for the round trip. Each field gets a distinct value, so a field read back into
  // the wrong place can be told apart.
  TNFSe origem;
  origem.NumeroLote = "7";
  origem.IdentificacaoRps.Numero = "123";
  origem.DataEmissao = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
  TValores& v = origem.Servico.Valores;
  v.ValorDeducoes = C(100);
  v.valorOutrasRetencoes = C(12.34);
  v.ValorIssRetido = C(75);
  v.IssRetido = TnfseSituacaoTributaria::stRetencao;
  v.ValorPis = C(1);
  v.ValorCofins = C(2);
  v.ValorInss = C(3);
  v.ValorIr = C(4);
  v.ValorCsll = C(5);
  auto& item = origem.Servico.ItemServico.New();
  item.Descricao = "Hora tecnica";
  item.Quantidade = C(2.5);
  item.ValorUnitario = C(10);

  TNFSeW escritor(&origem);
  escritor.SetLayOutXML(TLayOutXML::loAssessorPublico);
  // GerarXml leaves the generated text in the writer class's Gerador.ArquivoFormatoXML, which is
  // read back below.
  escritor.GerarXml();

  TNFSe lida;
  TNFSeR leitor(lida);
  leitor.Provedor = P::proAssessorPublico;
  leitor.Leitor().SetArquivo(escritor.NFSeWClass().Gerador.ArquivoFormatoXML);
  // LerRpsAssessorPublico is called directly instead of going through LerXml's dispatch.
  ASSERT_TRUE(leitor.LerRpsAssessorPublico());

  EXPECT_EQ(lida.NumeroLote, "7");
  // The RPS number written by the writer comes back in the series field, and the issue date is not
  // recovered at all.
  EXPECT_EQ(lida.IdentificacaoRps.Serie, "123");
  EXPECT_EQ(lida.DataEmissao, TDateTime());
  const TValores& l = lida.Servico.Valores;
  EXPECT_EQ(l.ValorDeducoes, C(100));
  // Values come back shifted: the written valorOutrasRetencoes 12.34 reads as ValorIss, and
  // ValorIssRetido 75 reads as valorOutrasRetencoes.
  EXPECT_EQ(l.ValorIss, C(12.34));
  EXPECT_EQ(l.valorOutrasRetencoes, C(75));
  EXPECT_EQ(l.IssRetido, TnfseSituacaoTributaria::stRetencao);
  EXPECT_EQ(l.ValorPis, C(1));
  EXPECT_EQ(l.ValorCofins, C(2));
  EXPECT_EQ(l.ValorInss, C(3));
  EXPECT_EQ(l.ValorIr, C(4));
  EXPECT_EQ(l.ValorCsll, C(5));
  ASSERT_EQ(lida.Servico.ItemServico.Count(), 1);
  EXPECT_EQ(lida.Servico.ItemServico[0].Descricao, "Hora tecnica");
  // Of the item, only the description and the quantity 2.5 are checked. The unit value is not
  // asserted.
  EXPECT_EQ(lida.Servico.ItemServico[0].Quantidade, C(2.5));
}

}  // namespace
}  // namespace vorn
