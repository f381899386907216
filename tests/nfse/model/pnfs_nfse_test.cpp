/*
 * Checks the construction defaults and the ownership rules of the nfse document model. Static
 * asserts require that the document and several of its parts cannot be copied. The default tests
 * read a fresh TNFSe field by field. The typed tests run the same append, delete, clear and bounds
 * checks over six collections, and SetItem is checked for taking only items it may hold.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "nfse/model/pnfs_nfse.h"
#include "platform/base/exception.h"

namespace vorn {
namespace {

// Adding a copy constructor or copy assignment to any of these types breaks the build here.
static_assert(!std::is_copy_constructible_v<TNFSe> && !std::is_copy_assignable_v<TNFSe>);
static_assert(!std::is_copy_constructible_v<TDadosServico>);
static_assert(!std::is_copy_constructible_v<TCondicaoPagamento>);
static_assert(!std::is_copy_constructible_v<TItemServicoCollection>);
static_assert(!std::is_copy_constructible_v<TParcelasCollectionItem>);

// Expected defaults are enumeration values where a constructor sets them and ordinal 0 otherwise.
// Comparing by ordinal lets different enumeration types share one table.
TEST(NFSe, FreshEnumerationDefaults) {
  const TNFSe n;
  struct Case {
    const char* name;
    int actual;
    int expected;
  };
  const Case cases[] = {
      {"NaturezaOperacao", Ordinal(n.NaturezaOperacao), Ordinal(TnfseNaturezaOperacao::no1)},
      {"RegimeEspecialTributacao", Ordinal(n.RegimeEspecialTributacao),
       Ordinal(TnfseRegimeEspecialTributacao::retNenhum)},
      {"OptanteSimplesNacional", Ordinal(n.OptanteSimplesNacional), Ordinal(TnfseSimNao::snNao)},
      {"IncentivadorCultural", Ordinal(n.IncentivadorCultural), Ordinal(TnfseSimNao::snNao)},
      {"Producao", Ordinal(n.Producao), Ordinal(TnfseSimNao::snSim)},
      {"Status", Ordinal(n.Status), Ordinal(TnfseStatusRPS::srNormal)},
      {"TipoEmissao", Ordinal(n.TipoEmissao), Ordinal(TnfseTEmissao::teNormalNFSe)},
      {"EmpreitadaGlobal", Ordinal(n.EmpreitadaGlobal), Ordinal(TnfseTEmpreitadaGlobal::EgOutros)},
      {"Cancelada", Ordinal(n.Cancelada), Ordinal(TnfseSimNao::snNao)},
      {"Canhoto", Ordinal(n.Canhoto), Ordinal(TnfseCanhoto::tcNenhum)},
      {"LogradouLocalPrestacaoServico", Ordinal(n.LogradouLocalPrestacaoServico),
       Ordinal(TnfseLogradouroLocalPrestacaoServico::llpTomador)},
      {"DeducaoMateriais", Ordinal(n.DeducaoMateriais), Ordinal(TnfseSimNao::snSim)},
      {"Valores.IssRetido", Ordinal(n.Servico.Valores.IssRetido),
       Ordinal(TnfseSituacaoTributaria::stNormal)},
      {"IdentificacaoRps.Tipo", Ordinal(n.IdentificacaoRps.Tipo), Ordinal(TnfseTipoRPS::trRPS)},
      {"RpsSubstituido.Tipo", Ordinal(n.RpsSubstituido.Tipo), Ordinal(TnfseTipoRPS::trRPS)},
      {"Tomador.AtualizaTomador", Ordinal(n.Tomador.AtualizaTomador), Ordinal(TnfseSimNao::snSim)},
      {"Tomador.TomadorExterior", Ordinal(n.Tomador.TomadorExterior), Ordinal(TnfseSimNao::snSim)},
      // Fields no constructor sets start at their first value.
      {"TipoTributacaoRPS", Ordinal(n.TipoTributacaoRPS), 0},
      {"RegRec", Ordinal(n.RegRec), 0},
      {"FrmRec", Ordinal(n.FrmRec), 0},
      {"Servico.ExigibilidadeISS", Ordinal(n.Servico.ExigibilidadeISS), 0},
      {"Servico.ResponsavelRetencao", Ordinal(n.Servico.ResponsavelRetencao), 0},
      {"Servico.Tributacao", Ordinal(n.Servico.Tributacao), 0},
      {"Intermediario.IssRetido", Ordinal(n.IntermediarioServico.IssRetido), 0},
      {"CondicaoPagamento.Condicao", Ordinal(n.CondicaoPagamento.Condicao), 0},
      {"Transportadora.vTipoFreteTrans", Ordinal(n.Transportadora.vTipoFreteTrans), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(NFSe, FreshValueDefaults) {
  const TNFSe n;
  struct Case {
    const char* name;
    std::string actual;
    const char* expected;
  };
  // Money fields are compared through Format(4), so a default must render as zero with four
  // decimals.
  const Case cases[] = {
      {"ModeloNFSe", n.ModeloNFSe, "55"},
      {"Numero", n.Numero, ""},
      {"NomeArq", n.NomeArq, ""},
      {"InfID.ID", n.InfID.ID, ""},
      {"Prestador.Cnpj", n.Prestador.Cnpj, ""},
      {"PrestadorServico.InscricaoMunicipal",
       n.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal, ""},
      {"Pedido.CodigoCancelamento", n.NfseCancelamento.Pedido.CodigoCancelamento, ""},
      {"Pedido.IdentificacaoNfse.Numero", n.NfseCancelamento.Pedido.IdentificacaoNfse.Numero, ""},
      {"ValorServicos", n.Servico.Valores.ValorServicos.Format(4), "0.0000"},
      {"ValorLiquidoNfse", n.ValoresNfse.ValorLiquidoNfse.Format(4), "0.0000"},
      {"ValorCredito", n.ValorCredito.Format(4), "0.0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  EXPECT_TRUE(n.DataEmissao.IsZero());
  EXPECT_TRUE(n.NfseCancelamento.DataHora.IsZero());
  EXPECT_EQ(n.Servico.ItemServico.Count(), 0);
  EXPECT_EQ(n.Servico.Deducao.Count(), 0);
  EXPECT_EQ(n.CondicaoPagamento.Parcelas.Count(), 0);
  EXPECT_EQ(n.email.Count(), 0);
  EXPECT_EQ(n.Despesa.Count(), 0);
  EXPECT_EQ(n.AssinaComChaveParams.Count(), 0);
  EXPECT_FALSE(n.Tomador.Endereco.EnderecoInformado);
}

TEST(NFSe, NewServiceItemDefaults) {
  TNFSe n;
  // New returns the appended item, and indexing must return that same object even after later
  // appends, so items keep their addresses as the collection grows.
  TItemServicoCollectionItem& a = n.Servico.ItemServico.New();
  TItemServicoCollectionItem& b = n.Servico.ItemServico.New();
  ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
  EXPECT_EQ(&n.Servico.ItemServico[0], &a);
  EXPECT_EQ(&n.Servico.ItemServico[1], &b);
  for (const auto& item : n.Servico.ItemServico) {
    EXPECT_EQ(item.Unidade, "UN");
    EXPECT_EQ(item.Codigo, "");
    EXPECT_EQ(item.CodServ, "");
    EXPECT_EQ(item.Tributavel, TnfseSimNao::snSim);
    EXPECT_EQ(item.TipoUnidade, TUnidade::tuHora);
    EXPECT_EQ(item.Quantidade.Raw(), 0);
  }
}

// Raw is the value times 10000, with a fifth-decimal tie rounded away from zero: 1.00005 gives
// 10001, and -0.00005 gives -1.
TEST(NFSe, MoneyKeepsFourDecimalsAndRoundsHalfAwayFromZero) {
  TNFSe n;
  struct Case {
    const char* name;
    double value;
    int64_t raw;
  };
  const Case cases[] = {
      {"one ten-thousandth", 0.0001, 1},  {"fifth decimal tie", 0.00005, 1},
      {"negative tie", -0.00005, -1},     {"below tie", 0.000049, 0},
      {"tie with units", 1.00005, 10001}, {"plain", 1234.5678, 12345678},
  };
  for (const Case& c : cases) {
    n.Servico.Valores.Aliquota = Currency::FromDouble(c.value);
    EXPECT_EQ(n.Servico.Valores.Aliquota.Raw(), c.raw) << c.name;
  }
}

// The same operations on each of the six collections.
template <typename C>
class Colecao : public ::testing::Test {};
using Colecoes =
    ::testing::Types<TItemServicoCollection, TDeducaoCollection, TParcelasCollection,
                     TemailCollection, TDespesaCollection, TAssinaComChaveParamsCollection>;
// Each type in Colecoes runs every TYPED_TEST of this suite once.
TYPED_TEST_SUITE(Colecao, Colecoes);

// Add and New both append. Delete(1) moves later items down one index without moving them in
// memory, so d keeps its address at index 1.
TYPED_TEST(Colecao, NewAddDeleteClear) {
  TypeParam c;
  auto* a = &c.New();
  auto* b = &c.Add();
  auto* d = &c.New();
  ASSERT_EQ(c.Count(), 3);
  EXPECT_EQ(&c.GetItem(0), a);
  EXPECT_EQ(&c.GetItem(1), b);
  EXPECT_EQ(&c[2], d);
  c.Delete(1);
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(&c[0], a);
  EXPECT_EQ(&c[1], d);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
}

TYPED_TEST(Colecao, OutOfRangeRaises) {
  TypeParam c;
  c.New();
  struct Case {
    const char* name;
    int index;
  };
  // Each bad index must throw from every accessor and leave the count at 1. For the empty
  // collection, index 0 is checked against the more general Exception.
  const Case cases[] = {{"negative", -1}, {"count", 1}, {"far", 1000}};
  for (const Case& k : cases) {
    EXPECT_THROW(c.GetItem(k.index), EVornDFeException) << k.name;
    EXPECT_THROW(c[k.index], EVornDFeException) << k.name;
    EXPECT_THROW(c.Delete(k.index), EVornDFeException) << k.name;
    using Item = std::remove_reference_t<decltype(c.New())>;
    // Item is the element type, taken from New's reference result.
    EXPECT_THROW(c.SetItem(k.index, std::make_unique<Item>()), EVornDFeException) << k.name;
  }
  EXPECT_EQ(c.Count(), 1);
  TypeParam vazia;
  EXPECT_THROW(vazia.GetItem(0), Exception);
}

// A new item replaces the one at the index, and passing back the item already stored there changes
// nothing. An item held at another index or by another collection, or a null pointer, throws and
// leaves both owners unchanged.
TEST(ColecaoSetItem, TakesOwnershipOnce) {
  TParcelasCollection c, outra;
  c.New().Parcela = 1;
  c.New().Parcela = 2;
  outra.New().Parcela = 9;

  // A fresh item replaces the one at the index.
  auto nova = std::make_unique<TParcelasCollectionItem>();
  nova->Parcela = 5;
  c.SetItem(0, std::move(nova));
  EXPECT_EQ(c[0].Parcela, 5);

  // Putting back the item already there changes nothing.
  c.SetItem(0, std::unique_ptr<TParcelasCollectionItem>(&c[0]));
  EXPECT_EQ(c[0].Parcela, 5);
  EXPECT_EQ(c.Count(), 2);

  // The item at another index, or of another collection, is refused and
  // stays with its owner.
  EXPECT_THROW(c.SetItem(0, std::unique_ptr<TParcelasCollectionItem>(&c[1])), EVornDFeException);
  EXPECT_THROW(c.SetItem(0, std::unique_ptr<TParcelasCollectionItem>(&outra[0])),
               EVornDFeException);
  EXPECT_EQ(c[0].Parcela, 5);
  EXPECT_EQ(c[1].Parcela, 2);
  EXPECT_EQ(outra[0].Parcela, 9);

  EXPECT_THROW(c.SetItem(1, nullptr), EVornDFeException);
  EXPECT_EQ(c[1].Parcela, 2);
}

// String fields are concatenated so that one comparison covers them all; amounts and dates must
// start at zero, and m.Tipo starts at trRPS.
TEST(NFSe, AnswerRecordsStartEmpty) {
  const TMsgRetornoIdentificacaoRps m;
  const TInformacoesLote l;
  const TChaveNFeRPS k;
  const TSubstituicaoNfse s;
  EXPECT_EQ(m.Tipo, TnfseTipoRPS::trRPS);
  EXPECT_EQ(m.Numero + m.Serie, "");
  EXPECT_EQ(l.QtdNotasProcessadas, 0);
  EXPECT_TRUE(l.DataEnvioLote.IsZero());
  EXPECT_EQ(l.ValorTotalServico.Raw(), 0);
  EXPECT_EQ(
      k.InscricaoPrestador + k.Numero + k.CodigoVerificacao + k.Link + k.NumeroRPS + k.SerieRPS,
      "");
  EXPECT_EQ(s.NfseSubstituidora + s.InfID.ID, "");
}

}  // namespace
}  // namespace vorn
