/*
 * Tests for reading Agili provider invoices and RPS with TNFSeR, for the version 1 and version 2
 * layouts. Each case builds XML text, either inline or from a fixture. Ler hands that text to a
 * reader bound to a fresh TNFSe and calls LerXml, which fills the record in place. The test then
 * checks the derived fields: cancellation from the situation code, competence from the issue date,
 * retained ISS and net values, the RPS-based ID, and item codes normalised to the "NN.NN" form.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/exception.h"
#include "tables/item_servico.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::C;
using teste::Fixture;

// The reader writes straight into the caller's TNFSe. Provedor is assigned before the text is
// loaded and read, so LerXml parses it with that provider's layout.
bool Ler(TNFSe& nfse, const std::string& xml, P provedor) {
  TNFSeR leitor(nfse);
  leitor.Provedor = provedor;
  leitor.Leitor().SetArquivo(xml);
  return leitor.LerXml();
}

// Full version 1 invoice from a fixture, covering the header, provider, taxation, values, RPS,
// taker and item groups in one read.
TEST(LerNotaAgili, ReadsVersion1Invoice) {
  TNFSe n;
  ASSERT_TRUE(Ler(n, Fixture("nota_agili_v1.xml"), P::proAgili));

  EXPECT_EQ(n.Numero, "2024000123");
  EXPECT_EQ(n.CodigoVerificacao, "ABC123XYZ");
  EXPECT_EQ(n.DataEmissao, TDateTime::EncodeDateTime(2024, 3, 6, 10, 20, 30));
  EXPECT_EQ(n.Competencia, "03/2024");
  EXPECT_EQ(n.Situacao, "-2");
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snSim);
  EXPECT_EQ(n.MotivoCancelamento, "Erro no valor");
  EXPECT_EQ(n.OrgaoGerador.CodigoMunicipio, "1200401");
  EXPECT_EQ(n.OrgaoGerador.Uf, "AC");

  const TDadosPrestador& p = n.PrestadorServico;
  EXPECT_EQ(p.RazaoSocial, "Prestadora Ltda");
  EXPECT_EQ(p.NomeFantasia, "Prestadora");
  EXPECT_EQ(p.Endereco.TipoLogradouro, "Rua");
  EXPECT_EQ(p.Endereco.Endereco, "Rua Acre");
  EXPECT_EQ(p.Endereco.Numero, "10");
  EXPECT_EQ(p.Endereco.CodigoMunicipio, "1200401");  // five characters completed
  EXPECT_EQ(p.Endereco.xMunicipio, "Rio Branco/AC");
  EXPECT_EQ(p.Endereco.CodigoPais, 1058);
  EXPECT_EQ(p.Endereco.CEP, "69900000");
  EXPECT_EQ(p.Contato.Email, "p@prestadora.com");
  EXPECT_EQ(p.IdentificacaoPrestador.ChaveAcesso, std::string(32, '*'));
  EXPECT_EQ(p.IdentificacaoPrestador.Cnpj, "12345678909");  // given as CPF
  // The top-level Prestador identification is filled with the same CNPJ and access key as
  // PrestadorServico.
  EXPECT_EQ(n.Prestador.Cnpj, "12345678909");
  EXPECT_EQ(n.Prestador.InscricaoMunicipal, "555");
  EXPECT_EQ(n.Prestador.ChaveAcesso, std::string(32, '*'));

  EXPECT_EQ(n.RegimeEspecialTributacao,
            TnfseRegimeEspecialTributacao::retMicroempresarioIndividual);
  EXPECT_EQ(n.Servico.ResponsavelRetencao, TnfseResponsavelRetencao::rtPrestador);
  EXPECT_EQ(n.Servico.ExigibilidadeISS, TnfseExigibilidadeISS::exiIsencao);
  EXPECT_EQ(n.Servico.MunicipioIncidencia, 1200401);
  EXPECT_EQ(n.Servico.CodigoMunicipio, "1200401");
  EXPECT_EQ(n.Servico.CodigoTributacaoMunicipio, "62.0.1-5.01");
  EXPECT_EQ(n.Servico.CodigoCnae, "62.0.1-5.02");  // the last item's
  EXPECT_EQ(n.Servico.ItemListaServico, "14.01");
  EXPECT_EQ(n.Servico.xItemListaServico, DescricaoItemServico("1401"));
  EXPECT_EQ(n.Servico.NumeroProcesso, "P1");
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snNao);
  EXPECT_EQ(n.OutrasInformacoes, "Obs da nota");

  // The invoice-level rate and ISS in ValoresNfse match the service values below.
  EXPECT_EQ(n.ValoresNfse.Aliquota, C(2.5));
  EXPECT_EQ(n.ValoresNfse.ValorIss, C(5));
  const TValores& v = n.Servico.Valores;
  EXPECT_EQ(v.ValorServicos, C(200));
  EXPECT_EQ(v.DescontoIncondicionado, C(10));
  EXPECT_EQ(v.ValorIr, C(3));
  EXPECT_EQ(v.ValorIss, C(5));
  EXPECT_EQ(v.ValorIssRetido, C(5));      // no ISSQNRetido counts as withheld
  EXPECT_EQ(v.BaseCalculo, C(190));       // 200 - 0 - 10
  EXPECT_EQ(v.ValorLiquidoNfse, C(175));  // 200 - 10 - 1 - 2 - 3 - 4 - 5

  EXPECT_EQ(n.DataEmissaoRps, TDateTime::EncodeDate(2024, 3, 5));
  EXPECT_EQ(n.IdentificacaoRps.Numero, "77");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "B");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trNFConjugada);
  // The ID is the RPS number followed by its series: "77" + "B" gives "77B".
  EXPECT_EQ(n.InfID.ID, "77B");

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.RazaoSocial, "Tomadora SA");
  EXPECT_EQ(t.Endereco.Endereco, "Rua B");
  EXPECT_EQ(t.Endereco.Numero, "20");
  EXPECT_EQ(t.Endereco.CodigoMunicipio, "00000");
  EXPECT_EQ(t.Endereco.UF, "AC");  // the provider's
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "999");
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(t.Contato.Telefone, "68999990000");

  // Both service items are kept in document order. Indexes 0 and 1 below rely on that order.
  ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
  const auto& a = n.Servico.ItemServico[0];
  const auto& b = n.Servico.ItemServico[1];
  EXPECT_EQ(a.CodLCServ, "1.07");  // as read
  EXPECT_EQ(a.Discriminacao, "Servico A");
  EXPECT_EQ(a.ValorTotal, C(150));  // items add up to the invoice: line totals
  EXPECT_EQ(a.ValorUnitario, C(75));
  EXPECT_EQ(a.Aliquota, C(2.5));
  EXPECT_EQ(b.ValorTotal, C(50));
  EXPECT_EQ(b.ValorUnitario, C(0));  // quantity 0
}

// A version 1 invoice around the given declaration content.
std::string NotaV1(const std::string& situacao, const std::string& declaracao) {
  // Only the situation code and the declaration body vary. The fixed motive "M" shows whether the
  // reader kept it, and the issue date 2024-01-31 fixes the competence.
  return "<Nfse><Numero>1</Numero><DataEmissao>2024-01-31T08:00:00</DataEmissao>"
         "<SituacaoNfse><Codigo>" +
         situacao +
         "</Codigo><MotivoCancelamento>M</MotivoCancelamento>"
         "</SituacaoNfse><InfDeclaracaoPrestacaoServico>" +
         declaracao + "</InfDeclaracaoPrestacaoServico></Nfse>";
}

TEST(LerNotaAgili, SituationRetentionAndItemValues) {
  // Services total 100 with one item of quantity 3 at 10 each and ISSQNRetido 0. The item then
  // cannot be a line total, since 3 x 10 = 30, not 100.
  const std::string itens_unitarios =
      "<ValorServicos>100.00</ValorServicos><ValorISSQNCalculado>2.00</ValorISSQNCalculado>"
      "<ISSQNRetido>0</ISSQNRetido><ListaServico><DadosServico><Quantidade>3</Quantidade>"
      "<ValorServico>10.00</ValorServico></DadosServico></ListaServico>";
  struct Caso {
    const char* nome;
    std::string situacao;
    TnfseSimNao cancelada;
    std::string motivo;
  };
  // Only code "-2" marks the note cancelled and keeps the motive. The codes "-8" and "5" and an
  // empty code all leave snNao and an empty motive.
  const Caso casos[] = {
      {"-8 is not cancelled", "-8", TnfseSimNao::snNao, ""},
      {"-2 is cancelled with its reason", "-2", TnfseSimNao::snSim, "M"},
      {"other codes change nothing", "5", TnfseSimNao::snNao, ""},
      {"an empty code is missing data", "", TnfseSimNao::snNao, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFSe n;
    ASSERT_TRUE(Ler(n, NotaV1(c.situacao, itens_unitarios), P::proAgili));
    EXPECT_EQ(n.Cancelada, c.cancelada);
    EXPECT_EQ(n.MotivoCancelamento, c.motivo);
    // The competence comes from the issue date: 2024-01-31 gives "01/2024".
    EXPECT_EQ(n.Competencia, "01/2024");
    EXPECT_EQ(n.Servico.Valores.ValorIssRetido, C(0));  // ISSQNRetido 0
    // The net value equals the 100 of services, because nothing is deducted or withheld.
    EXPECT_EQ(n.Servico.Valores.ValorLiquidoNfse, C(100));
    ASSERT_EQ(n.Servico.ItemServico.Count(), 1);
    // 10 x 3 does not add up to 100: the items carry unit values.
    EXPECT_EQ(n.Servico.ItemServico[0].ValorUnitario, C(10));
    // The total is derived as unit value times quantity: 10 x 3 = 30.
    EXPECT_EQ(n.Servico.ItemServico[0].ValorTotal, C(30));
  }
  TNFSe n;
  // A non-numeric situation code raises EConvertError from LerXml instead of making it return
  // false.
  EXPECT_THROW(Ler(n, NotaV1("cancelada", itens_unitarios), P::proAgili), EConvertError);
}

// Version 2 takes its values from flat elements such as IssRetido, ValorIss and ValorLiquido, not
// from the version 1 groups.
TEST(LerNotaAgili, Version2ReadsPlainElements) {
  const std::string xml =
      "<Nfse><Numero>9</Numero><DataEmissao>2024-05-02T08:00:00</DataEmissao>"
      "<NfseSubstituida>8</NfseSubstituida><Observacao>Obs</Observacao>"
      "<IdentificacaoOrgaoGerador><CodigoMunicipio>3550308</CodigoMunicipio></"
      "IdentificacaoOrgaoGerador>"
      "<InfDeclaracaoPrestacaoServico><RegimeEspecialTributacao>6</RegimeEspecialTributacao>"
      "<ExigibilidadeIss>-4</ExigibilidadeIss><MunicipioIncidencia>3550308</MunicipioIncidencia>"
      "<ValorServicos>50.00</ValorServicos><ValorIr>1.50</ValorIr><ValorIss>2.50</ValorIss>"
      "<Aliquota>5</Aliquota><IssRetido>1</IssRetido><ValorLiquido>46.00</ValorLiquido>"
      "</InfDeclaracaoPrestacaoServico></Nfse>";
  TNFSe n;
  // Choosing proAgiliv2 here is what switches the reader to the version 2 element names.
  ASSERT_TRUE(Ler(n, xml, P::proAgiliv2));
  EXPECT_EQ(n.NfseSubstituida, "8");
  EXPECT_EQ(n.OutrasInformacoes, "Obs");
  EXPECT_EQ(n.OrgaoGerador.CodigoMunicipio, "3550308");
  // In this layout, regime code 6 maps to retMicroempresarioEmpresaPP and exigibility -4 maps to
  // exiExportacao.
  EXPECT_EQ(n.RegimeEspecialTributacao, TnfseRegimeEspecialTributacao::retMicroempresarioEmpresaPP);
  EXPECT_EQ(n.Servico.ExigibilidadeISS, TnfseExigibilidadeISS::exiExportacao);
  EXPECT_EQ(n.Servico.MunicipioIncidencia, 3550308);
  EXPECT_EQ(n.Servico.Valores.ValorIr, C(1.5));
  EXPECT_EQ(n.Servico.Valores.Aliquota, C(5));
  // IssRetido 1 copies ValorIss (2.50) into ValorIssRetido.
  EXPECT_EQ(n.Servico.Valores.ValorIssRetido, C(2.5));
  EXPECT_EQ(n.Servico.Valores.ValorLiquidoNfse, C(46));
  EXPECT_EQ(n.ValoresNfse.ValorIss, C(2.5));
}

// A version 1 RPS holding one optional regime group and one item code.
std::string RpsV1(const std::string& regime, const std::string& item) {
  // The regime argument is raw XML placed before ListaServico. An empty string leaves out the
  // RegimeEspecialTributacao group entirely.
  return "<Rps><InfDeclaracaoPrestacaoServico>" + regime +
         "<ListaServico><DadosServico><ItemLei116>" + item +
         "</ItemLei116></DadosServico></ListaServico></InfDeclaracaoPrestacaoServico></Rps>";
}

TEST(LerRpsAgili, RegimeCodesAndItemCodes) {
  using R = TnfseRegimeEspecialTributacao;
  struct Caso {
    const char* nome;
    std::string regime;
    std::string item;
    R esperado;
    const char* cod_lc;
  };
  // A missing group keeps the preset regime. Codes -1 and -9 give retNenhum and -6 gives
  // EmpresaPP. Item codes normalise as "1.07"->"01.07", "7"->"07.01", "14"->"14.01" and
  // ""->"00.01", and a zero-padded long code keeps its last four digits as "14.01".
  const Caso casos[] = {
      {"no group keeps the regime", "", "1.07", R::retCooperativa, "01.07"},
      {"-1 is no regime",
       "<RegimeEspecialTributacao><Codigo>-1</Codigo></RegimeEspecialTributacao>", "7",
       R::retNenhum, "07.01"},
      {"unknown code is no regime",
       "<RegimeEspecialTributacao><Codigo>-9</Codigo></RegimeEspecialTributacao>", "14",
       R::retNenhum, "14.01"},
      {"-6", "<RegimeEspecialTributacao><Codigo>-6</Codigo></RegimeEspecialTributacao>", "",
       R::retMicroempresarioEmpresaPP, "00.01"},
      {"long code", "", "000000000000000000000000001401", R::retCooperativa, "14.01"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFSe n;
    // The preset value shows whether the reader overwrites the regime or leaves it alone.
    n.RegimeEspecialTributacao = R::retCooperativa;
    ASSERT_TRUE(Ler(n, RpsV1(c.regime, c.item), P::proAgili));
    EXPECT_EQ(n.RegimeEspecialTributacao, c.esperado);
    ASSERT_EQ(n.Servico.ItemServico.Count(), 1);
    EXPECT_EQ(n.Servico.ItemServico[0].CodLCServ, c.cod_lc);
    // ItemListaServico keeps the raw text from ItemLei116. Only the item's CodLCServ is
    // normalised.
    EXPECT_EQ(n.Servico.ItemListaServico, c.item);
  }
}

}  // namespace
}  // namespace vorn
