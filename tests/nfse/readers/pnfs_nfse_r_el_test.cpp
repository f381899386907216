/*
 * Feeds EL-provider XML through Leitura, which takes a provider and a text and exposes the
 * reader's return value as resultado and the filled note as nfse. The tests check a full fixture
 * invoice with provider, taker, three service items and totals. They also check a short list form
 * in which the situation code decides cancellation. Finally they check texts that the reader
 * refuses, leaves untouched, or fails on with a conversion error.
 */
#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/exception.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::C;
using teste::Fixture;
using teste::Leitura;

TEST(LerNotaEL, FullForm) {
  Leitura l(P::proEL, Fixture("nota_el_completa.xml"));
  const TNFSe& n = l.nfse;
  ASSERT_TRUE(l.resultado);
  // The number 555 is expected in Numero, in the RPS number and in InfID alike.
  EXPECT_EQ(n.Numero, "555");
  EXPECT_EQ(n.DataEmissao, TDateTime::EncodeDateTime(2024, 3, 6, 10, 15, 0));
  // The single key 8F3A-22B fills ChaveNFSe, CodigoVerificacao and Link alike.
  EXPECT_EQ(n.ChaveNFSe, "8F3A-22B");
  EXPECT_EQ(n.CodigoVerificacao, "8F3A-22B");
  EXPECT_EQ(n.Link, "8F3A-22B");
  EXPECT_EQ(n.IdentificacaoRps.Numero, "555");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "E");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
  EXPECT_EQ(n.InfID.ID, "555");
  EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);

  // The enums are compared through their text conversions, so the expectation is stated as the
  // codes 2 and 6.
  EXPECT_EQ(NaturezaOperacaoParaTexto(n.NaturezaOperacao), "2");
  EXPECT_EQ(RegimeEspecialTributacaoParaTexto(n.RegimeEspecialTributacao), "6");
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snSim);
  EXPECT_EQ(n.IncentivadorCultural, TnfseSimNao::snSim);

  const TDadosPrestador& p = n.PrestadorServico;
  EXPECT_EQ(p.RazaoSocial, "Sistemas Exemplo Ltda");
  EXPECT_EQ(p.NomeFantasia, "Exemplo");
  EXPECT_EQ(p.IdentificacaoPrestador.Cnpj, "11.222.333/0001-81");
  EXPECT_EQ(p.IdentificacaoPrestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(p.IdentificacaoPrestador.InscricaoEstadual, "ISENTO");
  // Only PrestadorServico receives the provider's data, so the separate Prestador identification
  // keeps an empty CNPJ.
  EXPECT_EQ(n.Prestador.Cnpj, "");
  EXPECT_EQ(p.Endereco.TipoLogradouro, "");
  EXPECT_EQ(p.Endereco.Endereco, "Rua Direita");
  EXPECT_EQ(p.Endereco.Numero, "10");
  EXPECT_EQ(p.Endereco.Complemento, "Fundos");
  EXPECT_EQ(p.Endereco.Bairro, "Centro");
  EXPECT_EQ(p.Endereco.xMunicipio, "VITORIA");
  EXPECT_EQ(p.Endereco.CodigoMunicipio, "3205309");
  EXPECT_EQ(p.Endereco.UF, "ES");
  EXPECT_EQ(p.Endereco.CEP, "29010000");
  EXPECT_EQ(p.Contato.Telefone, "2733334444");
  EXPECT_EQ(p.Contato.Email, "nfse@exemplo.com.br");

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.RazaoSocial, "Jose da Silva");
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "12345678909");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "777");
  EXPECT_EQ(t.Endereco.Endereco, "Avenida Brasil");
  EXPECT_EQ(t.Endereco.Complemento, "");
  EXPECT_EQ(t.Endereco.xMunicipio, "RIO DE JANEIRO");
  EXPECT_EQ(t.Endereco.CodigoMunicipio, "3304557");
  EXPECT_EQ(t.Endereco.CEP, "20040002");
  EXPECT_EQ(t.Contato.Telefone, "");
  EXPECT_EQ(t.Contato.Email, "jose@exemplo.com");

  // The last item's code stays, as digits.
  EXPECT_EQ(n.Servico.ItemListaServico, "1401");
  // Expected values for each item: the code fills both CodServ and CodLCServ, the description
  // fills both Descricao and Discriminacao, and the value fills both ValorUnitario and
  // ValorServicos.
  struct Item {
    const char* codigo;
    Currency quantidade;
    const char* unidade;
    const char* descricao;
    Currency aliquota;
    Currency valor;
    Currency iss;
    Currency total;  // cents, halves to even
  };
  // Totals match quantity times unit value rounded to cents: 2 × 0.0625 = 0.125 gives 0.12, 3 ×
  // 10.125 = 30.375 gives 30.38, and 1 × 1000 stays 1000.
  const Item itens[] = {
      {"01.07", C(2), "HORA", "Suporte & manutencao", C(0.05), C(0.0625), C(0.01), C(0.12)},
      {"01.08", C(3), "UN", "Licenca", C(0.02), C(10.125), C(0.6075), C(30.38)},
      {"14.01", C(1), "", "Reparo", C(0), C(1000), C(0), C(1000)},
  };
  // ASSERT stops the test before the loop can index past a shorter list.
  ASSERT_EQ(n.Servico.ItemServico.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& item = n.Servico.ItemServico[i];
    const Item& e = itens[i];
    EXPECT_EQ(item.CodServ, e.codigo);
    EXPECT_EQ(item.CodLCServ, e.codigo);
    EXPECT_EQ(item.Quantidade, e.quantidade);
    EXPECT_EQ(item.Unidade, e.unidade);
    EXPECT_EQ(item.Descricao, e.descricao);
    EXPECT_EQ(item.Discriminacao, e.descricao);
    EXPECT_EQ(item.Aliquota, e.aliquota);
    EXPECT_EQ(item.ValorUnitario, e.valor);
    EXPECT_EQ(item.ValorServicos, e.valor);
    EXPECT_EQ(item.ValorIss, e.iss);
    EXPECT_EQ(item.ValorTotal, e.total);
  }

  const TValores& v = n.Servico.Valores;
  EXPECT_EQ(v.ValorServicos, C(1030.5));
  EXPECT_EQ(v.ValorDeducoes, C(30.5));
  EXPECT_EQ(v.ValorPis, C(1.1));
  EXPECT_EQ(v.ValorCofins, C(2.2));
  EXPECT_EQ(v.ValorInss, C(3.3));
  EXPECT_EQ(v.ValorIr, C(4.4));
  EXPECT_EQ(v.ValorCsll, C(5.5));
  EXPECT_EQ(v.ValorIss, C(50));
  EXPECT_EQ(v.OutrasRetencoes, C(6.6));
  EXPECT_EQ(v.ValorLiquidoNfse, C(980));
  EXPECT_EQ(v.OutrosDescontos, C(7.7));
  EXPECT_EQ(v.BaseCalculo, C(1000));
  EXPECT_EQ(n.OutrasInformacoes, "Nota de teste");
}

// Every case wraps a different tail into the same nfeRpsNotaFiscal element. Number, date and RPS
// number therefore stay fixed, and only the verification code and the status vary.
TEST(LerNotaEL, ShortForm) {
  struct Case {
    const char* name;
    std::string texto;
    const char* codigo_verificacao;
    TnfseStatusRPS status;
    TnfseSimNao cancelada;
  };
  auto lista = [](const std::string& miolo) {
    return "<notasFiscais><nfeRpsNotaFiscal><numero>77</numero><idRps>R-1</idRps>"
           "<dataProcessamento>2024-03-07T08:30:00</dataProcessamento>"
           "<rpsNumero>123</rpsNumero>" +
           miolo + "</nfeRpsNotaFiscal></notasFiscais>";
  };
  // Only situacao A keeps the note normal; any other letter, or no situacao at all, marks it
  // cancelled with Cancelada set. When idNota is present it takes the place of idRps as
  // verification code, and a bare item without the notasFiscais list is read the same way.
  const Case cases[] = {
      {"active", lista("<situacao>A</situacao>"), "R-1", TnfseStatusRPS::srNormal,
       TnfseSimNao::snNao},
      {"other situation cancels", lista("<situacao>C</situacao>"), "R-1",
       TnfseStatusRPS::srCancelado, TnfseSimNao::snSim},
      {"no situation cancels", lista(""), "R-1", TnfseStatusRPS::srCancelado, TnfseSimNao::snSim},
      {"idNota replaces idRps", lista("<idNota>NOTA-9</idNota><situacao>A</situacao>"), "NOTA-9",
       TnfseStatusRPS::srNormal, TnfseSimNao::snNao},
      {"bare item without the list",
       "<nfeRpsNotaFiscal><numero>77</numero><idRps>R-1</idRps><dataProcessamento>"
       "2024-03-07T08:30:00</dataProcessamento><rpsNumero>123</rpsNumero><situacao>A</situacao>"
       "</nfeRpsNotaFiscal>",
       "R-1", TnfseStatusRPS::srNormal, TnfseSimNao::snNao},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Leitura l(P::proEL, c.texto);
    EXPECT_TRUE(l.resultado);
    EXPECT_EQ(l.nfse.Numero, "77");
    EXPECT_EQ(l.nfse.CodigoVerificacao, c.codigo_verificacao);
    EXPECT_EQ(l.nfse.DataEmissao, TDateTime::EncodeDateTime(2024, 3, 7, 8, 30, 0));
    EXPECT_EQ(l.nfse.IdentificacaoRps.Numero, "123");
    EXPECT_EQ(l.nfse.Status, c.status);
    EXPECT_EQ(l.nfse.Cancelada, c.cancelada);
  }
}

// Three inputs that the EL reader does not turn into a note.
TEST(LerEL, TextsNotRead) {
  {
    SCOPED_TRACE("Nfse tag with attributes only");
    // A Nfse root carrying an attribute is not recognised: reading returns false and the key stays
    // empty.
    Leitura l(P::proEL, "<Nfse versao=\"1\"><Id>X</Id></Nfse>");
    EXPECT_FALSE(l.resultado);
    EXPECT_EQ(l.nfse.ChaveNFSe, "");
  }
  {
    // LerRpsEL is called directly on an uppercase RPS root. It returns true yet leaves ID empty
    // and Status at srNormal, even though the text carries Status 2.
    SCOPED_TRACE("RPS reader without an Rps group");
    TNFSe nfse;
    TNFSeR leitor(nfse);
    leitor.Provedor = P::proEL;
    leitor.Leitor().SetArquivo("<RPS><Id>X</Id><Status>2</Status></RPS>");
    EXPECT_TRUE(leitor.LerRpsEL());
    EXPECT_EQ(nfse.InfID.ID, "");
    EXPECT_EQ(nfse.Status, TnfseStatusRPS::srNormal);
  }
  {
    // A bad date is not reported through resultado; EConvertError escapes from the Leitura
    // constructor itself.
    SCOPED_TRACE("unreadable date raises the conversion error");
    EXPECT_THROW(
        Leitura(P::proEL, "<Rps><Id>1</Id><DataEmissao>ontem de manha xx</DataEmissao></Rps>"),
        EConvertError);
  }
}

}  // namespace
}  // namespace vorn
