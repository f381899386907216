/*
 * Tests the reader of ABRASF version 1 invoice and RPS texts through the shared helpers. A Leitura
 * builds a model and a reader for one provider and reads its text at construction. CasoChaves rows
 * go through VerificarChaves, and the fixtures come from the test data folder. The same fixture is
 * often read under two providers to show which rules depend on the provider. The expectations
 * cover plain fields, values derived when absent, item and instalment lists, provider-specific
 * spellings, and a large text that must be read in one walk.
 */
#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/exception.h"
#include "tables/item_servico.h"
#include "tables/nome_municipio.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;

// The keys by which returned invoices are later merged into their notes.
TEST(LerNotaABRASFv1, KeysOfEveryShape) {
  // Each row gives the number, verification code, RPS number, series, type and id that the reading
  // must leave. Where the expected id is not the invoice's own, it joins RPS number and series:
  // "0012" with "S" gives "0012S", and "R-12" with "B" gives "12B". Tipo 3 reads as trCupom and
  // Tipo 1 as trRPS. proNFSeBrasil takes the RPS number from NumeroRps.
  const CasoChaves cases[] = {
      {"plain_ginfes", P::proGINFES, Fixture("nota_abrasf1_ginfes.xml"), "201", "ABCD-1234", "45",
       "A1", TnfseTipoRPS::trNFConjugada, "nfse201"},
      {"simpliss", P::proSimplISS, Fixture("nota_abrasf1_simpliss.xml"), "88", "X9", "0012", "S",
       TnfseTipoRPS::trRPS, "0012S"},
      {"betha_lower_id", P::proBetha, Fixture("nota_abrasf1_betha.xml"), "77", "BB", "9", "U",
       TnfseTipoRPS::trRPS, "b77"},
      {"issnet", P::proISSNET, Fixture("nota_abrasf1_issnet.xml"), "3003", "ISS-1", "31", "8",
       TnfseTipoRPS::trRPS, "318"},
      {"nfse_without_infnfse", P::proABRASFv1,
       "<CompNfse><Nfse><Numero>5</Numero><IdentificacaoRps><Numero>R-12</Numero><Serie>B</Serie>"
       "<Tipo>3</Tipo></IdentificacaoRps></Nfse></CompNfse>",
       "5", "", "R-12", "B", TnfseTipoRPS::trCupom, "12B"},
      {"no_nfse_group", P::proABRASFv1,
       "<CompNfse><IdentificacaoRps><Numero>6</Numero><Serie>C</Serie><Tipo>1</Tipo>"
       "</IdentificacaoRps></CompNfse>",
       "", "", "6", "C", TnfseTipoRPS::trRPS, "6C"},
      {"nfsebrasil_numero_rps", P::proNFSeBrasil,
       "<Nfse><InfNfse><Numero>7</Numero><NumeroRps>70</NumeroRps></InfNfse></Nfse>", "7", "", "70",
       "", TnfseTipoRPS::trRPS, "70"},
  };
  // VerificarChaves reads each row and checks it with EXPECT, so a failing row does not stop the
  // rest.
  for (const CasoChaves& c : cases) VerificarChaves(c);
}

TEST(LerNotaABRASFv1, PlainInvoiceFields) {
  // All fields below come from this one fixture read under proGINFES, so editing the fixture moves
  // many expectations at once.
  Leitura l(P::proGINFES, Fixture("nota_abrasf1_ginfes.xml"));
  const TNFSe& n = l.nfse;
  EXPECT_EQ(n.CodigoVerificacao, "ABCD-1234");
  EXPECT_EQ(n.DataEmissao, Data(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(n.DataEmissaoRps, Data(2024, 3, 4));
  EXPECT_EQ(n.NaturezaOperacao, TnfseNaturezaOperacao::no2);
  EXPECT_EQ(n.RegimeEspecialTributacao, TnfseRegimeEspecialTributacao::retMicroempresarioEmpresaPP);
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snSim);
  EXPECT_EQ(n.IncentivadorCultural, TnfseSimNao::snNao);
  EXPECT_EQ(n.Competencia, "2024-03-01T00:00:00");
  EXPECT_EQ(n.NfseSubstituida, "150");
  EXPECT_EQ(n.OutrasInformacoes, "Pedido 77 & anexo");
  EXPECT_EQ(n.ValorCredito, C(12.34));
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);

  const TDadosServico& s = n.Servico;
  EXPECT_EQ(s.ItemListaServico, "07.02");
  // The list item is kept with its dot, "07.02", while its description is looked up in the table
  // by the digits alone.
  EXPECT_EQ(s.xItemListaServico, DescricaoItemServico("0702"));
  EXPECT_EQ(s.CodigoCnae, "4120400");
  EXPECT_EQ(s.CodigoTributacaoMunicipio, "0702");
  EXPECT_EQ(s.Discriminacao, "Execucao de obra");
  EXPECT_EQ(s.CodigoMunicipio, "3550308");
  EXPECT_EQ(s.Valores.ValorServicos, C(1000));
  EXPECT_EQ(s.Valores.ValorDeducoes, C(100));
  EXPECT_EQ(s.Valores.ValorPis, C(6.5));
  EXPECT_EQ(s.Valores.ValorCofins, C(30));
  EXPECT_EQ(s.Valores.ValorInss, C(11));
  EXPECT_EQ(s.Valores.ValorIr, C(15));
  EXPECT_EQ(s.Valores.ValorCsll, C(10));
  EXPECT_EQ(s.Valores.IssRetido, TnfseSituacaoTributaria::stNormal);
  EXPECT_EQ(s.Valores.ValorIss, C(45));
  EXPECT_EQ(s.Valores.OutrasRetencoes, C(1.5));
  // The base, 900, equals services of 1000 less deductions of 100.
  EXPECT_EQ(s.Valores.BaseCalculo, C(900));
  EXPECT_EQ(s.Valores.Aliquota, C(0.05));
  // 926 equals 1000 less PIS 6.5, COFINS 30, INSS 11, IR 15, CSLL 10 and other retentions 1.5. The
  // ISS of 45 is not withheld (stNormal) and is not taken off.
  EXPECT_EQ(s.Valores.ValorLiquidoNfse, C(926));

  const TDadosPrestador& p = n.PrestadorServico;
  EXPECT_EQ(p.RazaoSocial, "Escritorio Modelo Ltda");
  EXPECT_EQ(p.NomeFantasia, "Modelo");
  EXPECT_EQ(p.IdentificacaoPrestador.Cnpj, "12345678000195");
  EXPECT_EQ(p.IdentificacaoPrestador.InscricaoMunicipal, "998877");
  EXPECT_EQ(p.Endereco.Endereco, "Rua das Flores");
  EXPECT_EQ(p.Endereco.Numero, "100");
  EXPECT_EQ(p.Endereco.Complemento, "Sala 2");
  EXPECT_EQ(p.Endereco.Bairro, "Centro");
  EXPECT_EQ(p.Endereco.CodigoMunicipio, "3550308");
  EXPECT_EQ(p.Endereco.xMunicipio, "Sao Paulo/SP");
  EXPECT_EQ(p.Endereco.UF, "SP");
  EXPECT_EQ(p.Endereco.CEP, "01001000");
  EXPECT_EQ(p.Contato.Telefone, "1133334444");
  EXPECT_EQ(p.Contato.Email, "contato@modelo.com.br");

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.RazaoSocial, "Cliente Watson SA");
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "98765432000198");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "5544");
  EXPECT_EQ(t.Endereco.Endereco, "Avenida Brasil");
  EXPECT_EQ(t.Endereco.CodigoMunicipio, "3100620");  // six characters completed
  // The taker's municipality name comes from the table by the completed code.
  EXPECT_EQ(t.Endereco.xMunicipio, NomeMunicipioPorCodigo(3100620));
  EXPECT_EQ(t.Endereco.UF, "SP");  // taken from the provider
  EXPECT_EQ(t.Contato.Email, "fiscal@cliente.com.br");

  EXPECT_EQ(n.IntermediarioServico.RazaoSocial, "Intermediaria ME");
  EXPECT_EQ(n.IntermediarioServico.CpfCnpj, "12345678909");
  EXPECT_EQ(n.IntermediarioServico.InscricaoMunicipal, "3322");
  EXPECT_EQ(n.OrgaoGerador.CodigoMunicipio, "3550308");
  EXPECT_EQ(n.OrgaoGerador.Uf, "SP");
  EXPECT_EQ(n.ConstrucaoCivil.CodigoObra, "OB-9");
  EXPECT_EQ(n.ConstrucaoCivil.Art, "ART-55");
}

TEST(LerNotaABRASFv1, SimplISSItemsAndDerivedValues) {
  Leitura l(P::proSimplISS, Fixture("nota_abrasf1_simpliss.xml"));
  const TValores& v = l.nfse.Servico.Valores;
  EXPECT_EQ(v.Aliquota, C(3));  // from AliquotaServicos
  EXPECT_EQ(v.IssRetido, TnfseSituacaoTributaria::stRetencao);
  // Written as sums so the terms show: the net is 36 less 2 less 1.08, and the base is 36 less 1
  // less 2, which is 33.
  EXPECT_EQ(v.ValorLiquidoNfse, C(36 - 2 - 1.08));
  EXPECT_EQ(v.BaseCalculo, C(36 - 1 - 2));
  EXPECT_EQ(l.nfse.Servico.ItemListaServico, "14.01");
  const TItemServicoCollection& itens = l.nfse.Servico.ItemServico;
  ASSERT_EQ(itens.Count(), 2);
  EXPECT_EQ(itens[0].Descricao, "Peca");
  EXPECT_EQ(itens[0].ValorTotal, C(21));
  EXPECT_EQ(itens[1].Quantidade, C(1.5));
  EXPECT_EQ(itens[1].ValorTotal, C(15));
  // A provider CPF inside CpfCnpj when there is no Cnpj; a taker number
  // written straight into CpfCnpj.
  EXPECT_EQ(l.nfse.PrestadorServico.IdentificacaoPrestador.Cnpj, "11144477735");
  EXPECT_EQ(l.nfse.Tomador.IdentificacaoTomador.CpfCnpj, "98765432100");
  EXPECT_EQ(l.nfse.Tomador.Endereco.CodigoMunicipio, "00000");
  EXPECT_EQ(l.nfse.Tomador.Endereco.UF, "SC");

  // Other providers read no items.
  Leitura g(P::proGINFES, Fixture("nota_abrasf1_simpliss.xml"));
  // The same text under proGINFES shows that the ItensServico groups are skipped for that
  // provider.
  EXPECT_EQ(g.nfse.Servico.ItemServico.Count(), 0);
}

TEST(LerNotaABRASFv1, BethaInstalmentsReplaceWhatWasThere) {
  TNFSe nfse;
  // The model is built by hand rather than with Leitura so that two instalments already exist.
  // After reading there must be exactly the three from the text, not five.
  nfse.CondicaoPagamento.Parcelas.New();
  nfse.CondicaoPagamento.Parcelas.New();
  TNFSeR leitor(nfse);
  leitor.Provedor = P::proBetha;
  // The text goes to the inner reader before LerXml runs.
  leitor.Leitor().SetArquivo(Fixture("nota_abrasf1_betha.xml"));
  ASSERT_TRUE(leitor.LerXml());
  const TCondicaoPagamento& c = nfse.CondicaoPagamento;
  EXPECT_EQ(c.Condicao, TnfseCondicaoPagamento::cpAPrazo);
  EXPECT_EQ(c.QtdParcela, 3);
  ASSERT_EQ(c.Parcelas.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.Parcelas[i].Parcela, i + 1);
    // Instalments i = 0, 1, 2 fall due on the first of months 3, 4 and 5, each with a value of
    // 100.
    EXPECT_EQ(c.Parcelas[i].DataVencimento, Data(2024, 3 + i, 1));
    EXPECT_EQ(c.Parcelas[i].Valor, C(100));
  }
  EXPECT_EQ(nfse.Servico.Valores.Aliquota, C(2.5));
}

TEST(LerNotaABRASFv1, ISSNETMunicipalityAndCancellation) {
  Leitura l(P::proISSNET, Fixture("nota_abrasf1_issnet.xml"));
  // Under proGINFES the same fixture gives "9999999", so ISSNET takes the service municipality
  // from a different element than other providers.
  EXPECT_EQ(l.nfse.Servico.CodigoMunicipio, "5208707");
  EXPECT_EQ(l.nfse.Servico.ItemListaServico, "01.07");
  EXPECT_EQ(l.nfse.NfseSubstituida, "");
  // A cancelled ISSNET invoice sets Cancelada, Status and the cancellation code together, and
  // leaves NfseSubstituida empty.
  EXPECT_EQ(l.nfse.Cancelada, TnfseSimNao::snSim);
  EXPECT_EQ(l.nfse.Status, TnfseStatusRPS::srCancelado);
  EXPECT_EQ(l.nfse.NfseCancelamento.Pedido.CodigoCancelamento, "2");
  Leitura g(P::proGINFES, Fixture("nota_abrasf1_issnet.xml"));
  EXPECT_EQ(g.nfse.Servico.CodigoMunicipio, "9999999");
}

// ISSNET and IssCuritiba spell the construction-work group "ContrucaoCivil";
// the usual spelling still reads for them, and only for them the other.
TEST(LerNotaABRASFv1, ConstructionGroupSpelledByProvider) {
  struct Case {
    const char* name;
    P provedor;
    std::string texto;
    const char* obra;
  } const cases[] = {
      {"issnet invoice", P::proISSNET, Fixture("nota_abrasf1_issnet.xml"), "OB-9"},
      {"isscuritiba invoice", P::proIssCuritiba, Fixture("nota_abrasf1_issnet.xml"), "OB-9"},
      {"ginfes does not take the other spelling", P::proGINFES, Fixture("nota_abrasf1_issnet.xml"),
       ""},
      {"issnet with the usual spelling", P::proISSNET,
       "<CompNfse><Nfse><InfNfse><Numero>1</Numero><ConstrucaoCivil><CodigoObra>OB-1</CodigoObra>"
       "</ConstrucaoCivil></InfNfse></Nfse></CompNfse>",
       "OB-1"},
      {"issnet rps", P::proISSNET,
       "<Rps><InfRps><ContrucaoCivil><CodigoObra>OB-2</CodigoObra><Art>A</Art></ContrucaoCivil>"
       "</InfRps></Rps>",
       "OB-2"},
      {"ginfes rps", P::proGINFES,
       "<Rps><InfRps><ContrucaoCivil><CodigoObra>OB-2</CodigoObra><Art>A</Art></ContrucaoCivil>"
       "</InfRps></Rps>",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leitura reads in its constructor, so a const one is enough and only the model is checked
    // afterwards.
    const Leitura l(c.provedor, c.texto);
    EXPECT_EQ(l.nfse.ConstrucaoCivil.CodigoObra, c.obra);
  }
}

TEST(LerRpsABRASFv1, HandWrittenRps) {
  Leitura l(P::proGINFES, Fixture("rps_abrasf1.xml"));
  ASSERT_TRUE(l.resultado);
  const TNFSe& n = l.nfse;
  EXPECT_EQ(n.IdentificacaoRps.Numero, "45");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "A1");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
  // The id equals the RPS number "45" joined with the series "A1".
  EXPECT_EQ(n.InfID.ID, "45A1");
  EXPECT_EQ(n.DataEmissao, Data(2024, 3, 5, 14, 7, 9));
  // The RPS date keeps no time part, unlike DataEmissao just above.
  EXPECT_EQ(n.DataEmissaoRps, Data(2024, 3, 5));
  EXPECT_EQ(n.RegimeEspecialTributacao, TnfseRegimeEspecialTributacao::retMicroempresarioEmpresaPP);
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snNao);
  EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
  EXPECT_EQ(n.RpsSubstituido.Numero, "44");
  EXPECT_EQ(n.Servico.ItemListaServico, "07.02");
  EXPECT_EQ(n.Servico.CodigoMunicipio, "3505030");  // completed, no name derived
  EXPECT_EQ(n.Servico.Valores.ValorIss, C(50));
  EXPECT_EQ(n.Servico.Valores.Aliquota, C(0.05));
  EXPECT_EQ(n.Prestador.Cnpj, "12345678000195");
  // The provider CNPJ is checked both in Prestador and in PrestadorServico's identification.
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.Cnpj, "12345678000195");
  EXPECT_EQ(n.Prestador.InscricaoMunicipal, "998877");
  // The RPS reader keeps the document as written.
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "98.765.432/0001-98");
  EXPECT_EQ(n.Tomador.Endereco.Endereco, "Avenida Brasil");
  EXPECT_EQ(n.Tomador.Endereco.xMunicipio, "Belo Horizonte/MG");
  EXPECT_EQ(n.Tomador.Contato.Telefone, "3132221111");
  EXPECT_EQ(n.IntermediarioServico.CpfCnpj, "11222333000181");
  EXPECT_EQ(n.ConstrucaoCivil.Art, "ART-55");
}

TEST(LerRpsABRASFv1, ShapesWithoutInfRps) {
  struct Case {
    const char* name;
    const char* texto;
    TDateTime emissao_rps;
  };
  // The single row has only an Rps group, with no InfRps inside it.
  const Case cases[] = {
      {"rps_group_only",
       "<Rps><DataEmissao>2024-01-02T03:04:05</DataEmissao><NaturezaOperacao>3</NaturezaOperacao>"
       "</Rps>",
       TDateTime::EncodeDate(2024, 1, 2)},
  };
  for (const Case& c : cases) {
    Leitura l(P::proGINFES, c.texto);
    EXPECT_TRUE(l.resultado) << c.name;
    // DataEmissaoRps keeps only the date part of the Rps group's DataEmissao and drops its time.
    EXPECT_EQ(l.nfse.DataEmissaoRps, c.emissao_rps) << c.name;
    // Top-level fields are read from the empty text.
    EXPECT_EQ(l.nfse.NaturezaOperacao, TnfseNaturezaOperacao::no0) << c.name;
    EXPECT_EQ(l.nfse.DataEmissao, TDateTime()) << c.name;
  }
}

TEST(LerRpsABRASFv1, SimplISSItemsComputeMissingTotal) {
  Leitura l(P::proSimplISS,
            "<Rps><InfRps><Servico><Valores><ValorServicos>25</ValorServicos></Valores>"
            "<ItensServico><Descricao>A</Descricao><Quantidade>1.5</Quantidade>"
            "<ValorUnitario>10</ValorUnitario><ValorTotal>0</ValorTotal></ItensServico>"
            "<ItensServico><Descricao>B</Descricao><Quantidade>1</Quantidade>"
            "<ValorUnitario>10</ValorUnitario><ValorTotal>9.99</ValorTotal></ItensServico>"
            "</Servico></InfRps></Rps>");
  const TItemServicoCollection& itens = l.nfse.Servico.ItemServico;
  ASSERT_EQ(itens.Count(), 2);
  // A ValorTotal of 0 counts as missing and becomes quantity times unit value: 1.5 × 10 = 15. A
  // non-zero 9.99 is kept even though 1 × 10 differs.
  EXPECT_EQ(itens[0].ValorTotal, C(15));
  EXPECT_EQ(itens[1].ValorTotal, C(9.99));
  // The RPS reader derives nothing.
  EXPECT_EQ(l.nfse.Servico.Valores.ValorLiquidoNfse, Currency());
}

TEST(LerNotaABRASFv1, ManyItemsReadInOnePass) {
  // 20,000 instalments in a 2 MB text: a walk that rescanned the text for
  // every item would not finish in any reasonable time.
  std::string texto = "<Nfse><InfNfse><Numero>1</Numero><CondicaoPagamento>";
  // Instalments are numbered from 1 upward, and each carries a 40-character observation to add
  // bulk.
  for (int i = 1; i <= 20000; ++i)
    texto += "<Parcelas><Parcela>" + std::to_string(i) +
             "</Parcela><Valor>1.00</Valor>"
             "<Observacao>" +
             std::string(40, 'x') + "</Observacao></Parcelas>";
  texto += "</CondicaoPagamento></InfNfse></Nfse>";
  // proBetha is used because it reads instalments, as the Betha test above shows.
  Leitura l(P::proBetha, texto);
  ASSERT_EQ(l.nfse.CondicaoPagamento.Parcelas.Count(), 20000);
  // Checking the last item's number tests order as well as count.
  EXPECT_EQ(l.nfse.CondicaoPagamento.Parcelas[19999].Parcela, 20000);
}

}  // namespace
}  // namespace vorn::teste
