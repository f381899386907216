// An RPS written by the IPM writer and read back by the IPM reader. The
// layout shares its groups between RPS and invoice; what the reader takes
// from other elements than the writer wrote (the nature from the taxation
// flag, the withholding from the nature code) is compared as such.

#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"

namespace vorn {
namespace {

using teste::C;

// Fills an RPS with punctuated CNPJs, a hyphenated CEP and a separate area code, so the checks can
// see the normalised forms. No item carries ISS, yet ISS values are expected back.
void PreencherRps(TNFSe& n) {
  n.IdentificacaoRps.Numero = "15";
  n.IdentificacaoRps.Serie = "1";
  n.DataEmissaoRps = TDateTime::EncodeDateTime(2021, 1, 2, 8, 5, 9);
  n.NaturezaOperacao = TnfseNaturezaOperacao::no2;
  n.OutrasInformacoes = "Pedido 42";
  // This is expected back as digits only, both as Prestador.Cnpj and as
  // PrestadorServico.IdentificacaoPrestador.Cnpj.
  n.Prestador.Cnpj = "11.222.333/0001-81";
  n.PrestadorServico.Endereco.CodigoMunicipio = "8179";
  n.Servico.MunicipioIncidencia = 8179;
  n.Servico.CodigoMunicipio = "8179";
  n.Servico.ItemListaServico = "14.01";
  n.Servico.Valores.ValorServicos = C(150);
  n.Servico.Valores.ValorPis = C(0.98);
  // The first item has rate 0, and this RPS rate of 2 is expected back as that item's rate.
  n.Servico.Valores.Aliquota = C(2);
  n.Tomador.IdentificacaoTomador.CpfCnpj = "11.444.777/0001-61";
  n.Tomador.RazaoSocial = "Souza e Filhos Ltda";
  n.Tomador.Endereco.Endereco = "Rua das Flores";
  n.Tomador.Endereco.Numero = "100";
  n.Tomador.Endereco.Bairro = "Centro";
  n.Tomador.Endereco.CodigoMunicipio = "8179";
  n.Tomador.Endereco.CEP = "88000-000";
  // The area code is expected back joined to the number, as "4833334444".
  n.Tomador.Contato.DDD = "48";
  n.Tomador.Contato.Telefone = "33334444";
  n.Tomador.Contato.Email = "contato@souza.com.br";
  const struct {
    const char* descricao;
    double quantidade, unitario, valor, aliquota;
  } itens[] = {{"Revisao", 4, 25, 100, 0}, {"Instalacao", 1, 50, 50, 3}};
  for (const auto& i : itens) {
    auto& item = n.Servico.ItemServico.New();
    item.Descricao = i.descricao;
    item.Quantidade = C(i.quantidade);
    item.ValorUnitario = C(i.unitario);
    item.ValorServicos = C(i.valor);
    item.Aliquota = C(i.aliquota);
    item.TipoUnidade = TUnidade::tuQtde;
  }
}

TEST(IdaEVoltaIPM, WriterRpsReadsBack) {
  TNFSe origem;
  PreencherRps(origem);
  TNFSeW escritor(&origem);
  escritor.SetLayOutXML(TLayOutXML::loIPM);
  escritor.NFSeWClass().Identificador = "id";
  // When generation fails, the writer's alert list is printed.
  ASSERT_TRUE(escritor.GerarXml()) << escritor.NFSeWClass().Gerador.ListaDeAlertas.Text();
  const std::string xml = escritor.NFSeWClass().Gerador.ArquivoFormatoXML;

  // teste::Leitura sets the provider, loads the XML and runs LerXml in its constructor;
  // l.resultado holds the outcome.
  const teste::Leitura l(TnfseProvedor::proIPM, xml);
  const TNFSe& n = l.nfse;
  ASSERT_TRUE(l.resultado) << xml;
  EXPECT_EQ(n.IdentificacaoRps.Numero, "15");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "1");
  // Unlike the Infisc round trips, the seconds here are expected to survive.
  EXPECT_EQ(n.DataEmissaoRps, origem.DataEmissaoRps);
  EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
  EXPECT_EQ(n.OutrasInformacoes, "Pedido 42");
  EXPECT_EQ(n.Servico.Valores.ValorServicos, C(150));
  EXPECT_EQ(n.Servico.Valores.ValorPis, C(0.98));
  EXPECT_EQ(n.Prestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.PrestadorServico.Endereco.CodigoMunicipio, "8179");
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(n.Tomador.RazaoSocial, "Souza e Filhos Ltda");
  EXPECT_EQ(n.Tomador.Endereco.Endereco, "Rua das Flores");
  EXPECT_EQ(n.Tomador.Endereco.CEP, "88000000");
  EXPECT_EQ(n.Tomador.Contato.Telefone, "4833334444");
  EXPECT_EQ(n.Tomador.Contato.Email, "contato@souza.com.br");
  // The dot in "14.01" is expected to be gone.
  EXPECT_EQ(n.Servico.ItemListaServico, "1401");
  EXPECT_EQ(n.Servico.CodigoMunicipio, "8179");
  // Taxed where the provider is ("1"); the nature code "2" reads as
  // substitution.
  EXPECT_EQ(n.NaturezaOperacao, TnfseNaturezaOperacao::no1);
  EXPECT_EQ(n.Servico.CodigoTributacaoMunicipio, "2");
  EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stSubstituicao);

  const auto& itens = n.Servico.ItemServico;
  ASSERT_EQ(itens.Count(), 2);
  EXPECT_EQ(itens[0].Descricao, "Revisao");
  EXPECT_EQ(itens[0].Quantidade, C(4));
  EXPECT_EQ(itens[0].ValorUnitario, C(25));
  EXPECT_EQ(itens[0].TipoUnidade, TUnidade::tuQtde);
  EXPECT_EQ(itens[0].Aliquota, C(2));  // the RPS rate stood in for none
  EXPECT_EQ(itens[0].ValorIss, C(2));
  EXPECT_EQ(itens[1].Aliquota, C(3));
  EXPECT_EQ(itens[1].ValorIss, C(1.5));
  EXPECT_EQ(n.Servico.Valores.BaseCalculo, C(150));
  // This is the sum of the two computed item values, 2 + 1.5.
  EXPECT_EQ(n.Servico.Valores.ValorIss, C(3.5));
}

}  // namespace
}  // namespace vorn
