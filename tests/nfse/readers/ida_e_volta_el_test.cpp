// An RPS written by the EL writer and read back by the EL RPS reader; only
// what survives is compared (the rate comes back as the fraction written,
// the service-list item as its digits, the provider CNPJ in
// PrestadorServico).

#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/support/nota_teste.h"

namespace vorn {
namespace {

using teste::C;

// The basic note as this layout sends it: nature 2, cancelled, ISS withheld
// beside every federal tax, the provider's own address, a taker of Belo
// Horizonte and two items.
void ComoEL(TNFSe& n) {
  // Everything not set here, such as the RPS number, provider CNPJ, registration 12345, service
  // value and "Pedido 42", comes from NotaTeste's base note.
  n.NaturezaOperacao = TnfseNaturezaOperacao::no2;
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retMicroempresarioEmpresaPP;
  n.OptanteSimplesNacional = TnfseSimNao::snSim;
  n.Status = TnfseStatusRPS::srCancelado;
  n.Servico.ItemListaServico = "14.01";
  n.Servico.CodigoTributacaoMunicipio = "140101";
  n.Servico.CodigoCnae.clear();  // too long for this layout with its punctuation
  TValores& v = n.Servico.Valores;
  v.ValorDeducoes = C(100);
  v.ValorPis = C(1.1);
  v.ValorCofins = C(2.2);
  v.ValorInss = C(3.3);
  v.ValorIr = C(4.4);
  v.ValorCsll = C(5.5);
  v.ValorIss = C(70);
  // Set explicitly rather than derived from the taxes, and compared as written.
  v.ValorLiquidoNfse = C(1330);
  v.ValorIssRetido = C(70);
  v.OutrosDescontos = C(7.7);
  v.IssRetido = TnfseSituacaoTributaria::stRetencao;
  TDadosPrestador& p = n.PrestadorServico;
  p.RazaoSocial = "Sistemas Exemplo Ltda";
  p.NomeFantasia = "Exemplo";
  p.Endereco.Endereco = "Rua Direita";
  p.Endereco.Numero = "10";
  p.Endereco.Complemento = "Fundos";
  p.Endereco.Bairro = "Centro";
  // Only the code is given for the provider's city. The reader fills the name "SAO PAULO".
  p.Endereco.CodigoMunicipio = "3550308";
  p.Endereco.UF = "SP";
  p.Endereco.CEP = "01002-000";
  p.Contato.Telefone = "(11) 2222-3333";
  p.Contato.Email = "nfse@exemplo.com.br";
  TDadosTomador& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "11444777000161";
  t.IdentificacaoTomador.InscricaoMunicipal = "4321";
  t.IdentificacaoTomador.InscricaoEstadual = "110042490114";
  t.RazaoSocial = "Souza e Filhos Ltda";
  t.Endereco.Endereco = "Rua das Acacias";
  t.Endereco.Numero = "20";
  t.Endereco.Bairro = "Savassi";
  t.Endereco.CodigoMunicipio = "3106200";
  // The taker's city name is written, and it comes back without the "/MG" that the ABRASF readers
  // add.
  t.Endereco.xMunicipio = "Belo Horizonte";
  t.Endereco.UF = "MG";
  t.Endereco.CEP = "30140000";
  t.Contato.Telefone = "3133334444";
  t.Contato.Email = "contato@souza.com.br";
  // Quantities 1 and 2, service values 750 and 1500, and ISS 37.5 and 75, each at a rate of 5 that
  // reads back as 0.05.
  for (int i = 1; i <= 2; ++i) {
    auto& item = n.Servico.ItemServico.New();
    item.Discriminacao = "Servico " + std::to_string(i);
    item.Quantidade = C(i);
    item.Unidade = "HORA";
    item.Aliquota = C(5);
    item.ValorServicos = C(750 * i);
    item.ValorIss = C(37.5 * i);
  }
}

TEST(IdaEVoltaEL, WriterRpsReadsBack) {
  TNFSe origem;
  teste::NotaTeste().Rps("00123").Com(ComoEL).Preencher(origem);
  TNFSeW escritor(&origem);
  escritor.SetLayOutXML(TLayOutXML::loEL);
  escritor.NFSeWClass().Provedor = TnfseProvedor::proEL;
  // EXPECT rather than ASSERT, so reading still runs when writing reports alerts. The alert list
  // is printed on failure.
  EXPECT_TRUE(escritor.GerarXml()) << escritor.NFSeWClass().Gerador.ListaDeAlertas.Text();
  const std::string xml = escritor.NFSeWClass().Gerador.ArquivoFormatoXML;

  TNFSe lida;
  TNFSeR leitor(lida);
  leitor.Provedor = TnfseProvedor::proEL;
  leitor.Leitor().SetArquivo(xml);
  ASSERT_TRUE(leitor.LerXml()) << xml;

  // The RPS number is padded with zeros to 13 digits and the series follows: "0000000000123" +
  // "A1".
  EXPECT_EQ(lida.InfID.ID, "0000000000123A1");
  EXPECT_EQ(lida.IdentificacaoRps.Numero, "00123");
  EXPECT_EQ(lida.IdentificacaoRps.Serie, "A1");
  EXPECT_EQ(lida.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
  EXPECT_EQ(lida.DataEmissao, origem.DataEmissao);
  EXPECT_EQ(lida.Status, origem.Status);
  EXPECT_EQ(lida.NaturezaOperacao, origem.NaturezaOperacao);
  EXPECT_EQ(lida.RegimeEspecialTributacao, origem.RegimeEspecialTributacao);
  EXPECT_EQ(lida.OptanteSimplesNacional, origem.OptanteSimplesNacional);
  EXPECT_EQ(lida.IncentivadorCultural, origem.IncentivadorCultural);
  EXPECT_EQ(lida.OutrasInformacoes, "Pedido 42");

  // The provider's identity and address are read into PrestadorServico.
  const TDadosPrestador& p = lida.PrestadorServico;
  EXPECT_EQ(p.IdentificacaoPrestador.Cnpj, "11222333000181");
  EXPECT_EQ(p.IdentificacaoPrestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(p.RazaoSocial, "Sistemas Exemplo Ltda");
  EXPECT_EQ(p.NomeFantasia, "Exemplo");
  EXPECT_EQ(p.Endereco.Endereco, "Rua Direita");
  EXPECT_EQ(p.Endereco.Numero, "10");
  EXPECT_EQ(p.Endereco.Complemento, "Fundos");
  EXPECT_EQ(p.Endereco.Bairro, "Centro");
  EXPECT_EQ(p.Endereco.CodigoMunicipio, "3550308");
  EXPECT_EQ(p.Endereco.xMunicipio, "SAO PAULO");
  EXPECT_EQ(p.Endereco.UF, "SP");
  // CEP and phone come back as digits only.
  EXPECT_EQ(p.Endereco.CEP, "01002000");
  EXPECT_EQ(p.Contato.Telefone, "1122223333");
  EXPECT_EQ(p.Contato.Email, "nfse@exemplo.com.br");

  const TDadosTomador& t = lida.Tomador;
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "4321");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoEstadual, "110042490114");
  EXPECT_EQ(t.RazaoSocial, "Souza e Filhos Ltda");
  EXPECT_EQ(t.Endereco.Endereco, "Rua das Acacias");
  EXPECT_EQ(t.Endereco.Numero, "20");
  EXPECT_EQ(t.Endereco.Bairro, "Savassi");
  EXPECT_EQ(t.Endereco.CodigoMunicipio, "3106200");
  EXPECT_EQ(t.Endereco.xMunicipio, "Belo Horizonte");
  EXPECT_EQ(t.Endereco.UF, "MG");
  EXPECT_EQ(t.Endereco.CEP, "30140000");
  EXPECT_EQ(t.Contato.Telefone, "3133334444");
  EXPECT_EQ(t.Contato.Email, "contato@souza.com.br");

  // The note-level item comes back as its digits and the municipal code comes back empty. Each
  // item's CodServ holds "14.01".
  EXPECT_EQ(lida.Servico.ItemListaServico, "1401");
  EXPECT_EQ(lida.Servico.CodigoTributacaoMunicipio, "");
  ASSERT_EQ(lida.Servico.ItemServico.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& a = origem.Servico.ItemServico[i];
    const auto& b = lida.Servico.ItemServico[i];
    EXPECT_EQ(b.Discriminacao, a.Discriminacao);
    EXPECT_EQ(b.Quantidade, a.Quantidade);
    EXPECT_EQ(b.Unidade, "HORA");
    EXPECT_EQ(b.Aliquota, C(0.05));
    EXPECT_EQ(b.ValorServicos, a.ValorServicos);
    EXPECT_EQ(b.ValorIss, a.ValorIss);
    EXPECT_EQ(b.CodServ, "14.01");
  }

  const TValores& a = origem.Servico.Valores;
  const TValores& b = lida.Servico.Valores;
  EXPECT_EQ(b.ValorServicos, a.ValorServicos);
  EXPECT_EQ(b.ValorDeducoes, a.ValorDeducoes);
  EXPECT_EQ(b.ValorPis, a.ValorPis);
  EXPECT_EQ(b.ValorCofins, a.ValorCofins);
  EXPECT_EQ(b.ValorInss, a.ValorInss);
  EXPECT_EQ(b.ValorIr, a.ValorIr);
  EXPECT_EQ(b.ValorCsll, a.ValorCsll);
  EXPECT_EQ(b.ValorIss, a.ValorIss);
  EXPECT_EQ(b.ValorLiquidoNfse, a.ValorLiquidoNfse);
  EXPECT_EQ(b.ValorIssRetido, a.ValorIssRetido);
  EXPECT_EQ(b.OutrosDescontos, a.OutrosDescontos);
  // ComoEL sets no calculation base, yet it reads back as 1400, with 100 of deductions on the
  // note.
  EXPECT_EQ(b.BaseCalculo, C(1400));
}

}  // namespace
}  // namespace vorn
