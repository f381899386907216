/*
 * Checks how TNFSeR fills a TNFSe from the NFe or CompNfse invoice groups and from the RPS group,
 * read under proSP and proNotaBlu. Each test loads XML, either a fixture or inline text, through
 * teste::Leitura or directly through TNFSeR::Leitor().SetArquivo and LerXml, and then compares the
 * filled fields. Table-driven cases pin the defaults used when flags or the RPS key are absent.
 * Other cases show that values set before reading, such as the Id or the RPS number, survive a
 * read that does not supply them.
 */
#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using TT = TnfseTTributacaoRPS;

using teste::C;
using teste::Fixture;
using teste::Leitura;

// The same fixture is read under both providers, and only the expected rate differs. proNotaBlu
// keeps the rate as written, as the 0.05 row in CodesAndMissingKey shows, while proSP yields 5 for
// the same file. Both rate fields, in ValoresNfse and in Servico.Valores, carry that one value.
TEST(LerNotaSP, InvoiceOfBothProviders) {
  struct Case {
    P provedor;
    Currency aliquota;
  } casos[] = {{P::proSP, C(5)}, {P::proNotaBlu, C(0.05)}};
  for (const Case& c : casos) {
    Leitura l(c.provedor, Fixture("nota_sp.xml"));
    // ASSERT returns from the whole test, so a failed read under proSP also skips the proNotaBlu
    // pass.
    ASSERT_TRUE(l.resultado);
    const TNFSe& n = l.nfse;
    EXPECT_EQ(n.ValoresNfse.Aliquota, c.aliquota);
    EXPECT_EQ(n.Servico.Valores.Aliquota, c.aliquota);
    EXPECT_EQ(n.Protocolo, "8899");
    EXPECT_EQ(n.NumeroLote, "8899");
    EXPECT_EQ(n.DataEmissao, TDateTime::EncodeDateTime(2024, 3, 6, 10, 20, 30));
    EXPECT_EQ(n.DataEmissaoRps, TDateTime::EncodeDate(2024, 3, 5));
    // Only checks that a receipt time was filled in; its value is not compared.
    EXPECT_NE(n.dhRecebimento.Ms(), 0);
    EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
    EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);
    EXPECT_EQ(n.TipoTributacaoRPS, TT::ttTribforaMun);
    EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snNao);
    EXPECT_EQ(n.ValoresNfse.ValorLiquidoNfse, C(1500));
    EXPECT_EQ(n.ValoresNfse.BaseCalculo, C(1500));
    EXPECT_EQ(n.ValoresNfse.ValorIss, C(75));
    EXPECT_EQ(n.Servico.ItemListaServico, "29.19");
    EXPECT_EQ(n.Servico.Discriminacao, "Manutencao de sistemas");
    EXPECT_EQ(n.Servico.Valores.ValorServicos, C(1500));
    EXPECT_EQ(n.Servico.Valores.BaseCalculo, C(1500));
    EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stNormal);
    // The two net values differ, 1500 in ValoresNfse and 1490.25 here, so the reader fills the two
    // fields separately.
    EXPECT_EQ(n.Servico.Valores.ValorLiquidoNfse, C(1490.25));
    EXPECT_EQ(n.PrestadorServico.RazaoSocial, "Tech Sistemas Ltda");
    EXPECT_EQ(n.PrestadorServico.Contato.Email, "fiscal@tech.com.br");
    EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal, "12345678");
    EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");
    EXPECT_EQ(n.Numero, "4711");
    EXPECT_EQ(n.CodigoVerificacao, "AB12CD34");
    EXPECT_EQ(n.IdentificacaoRps.Numero, "0123");
    EXPECT_EQ(n.IdentificacaoRps.Serie, "A");
    // For the invoice the Id joins the RPS number and series: 0123 with A gives 0123A. The RPS
    // layout below uses the number alone.
    EXPECT_EQ(n.InfID.ID, "0123A");
    EXPECT_EQ(n.PrestadorServico.Endereco.TipoLogradouro, "R");
    EXPECT_EQ(n.PrestadorServico.Endereco.Complemento, "Cj 5");
    EXPECT_EQ(n.PrestadorServico.Endereco.xMunicipio, "Sao Paulo/SP");
    EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "12345678909");
    EXPECT_EQ(n.Tomador.RazaoSocial, "Jose da Silva");
    EXPECT_EQ(n.Tomador.Contato.Email, "jose@exemplo.com");
    EXPECT_EQ(n.Tomador.Endereco.CodigoMunicipio, "3304557");
    EXPECT_EQ(n.Tomador.Endereco.xMunicipio, "Rio De Janeiro/RJ");
    EXPECT_EQ(n.Tomador.Endereco.UF, "RJ");
  }
}

// The Simples flag, ISS retention and Id depend on which group the root reaches and on what the
// TNFSe held before the read.
TEST(LerNotaSP, GroupsAndDefaults) {
  struct Case {
    const char* nome;
    const char* texto;
    const char* id_antes;
    bool resultado;
    TnfseSimNao simples;
    TnfseSituacaoTributaria iss;
    const char* id_depois;
  } casos[] = {
      {"absent flags", "<NFe><StatusNFe>N</StatusNFe></NFe>", "", true, TnfseSimNao::snSim,
       TnfseSituacaoTributaria::stRetencao, ""},
      {"CompNfse without NFe",
       "<CompNfse><OpcaoSimples>0</OpcaoSimples><ChaveRPS><NumeroRPS>12-3</NumeroRPS>"
       "<SerieRPS>B</SerieRPS></ChaveRPS></CompNfse>",
       "", true, TnfseSimNao::snNao, TnfseSituacaoTributaria::stRetencao, "123B"},
      {"an Id already set stays",
       "<NFe><ChaveRPS><NumeroRPS>123</NumeroRPS><SerieRPS>A</SerieRPS></ChaveRPS></NFe>", "999",
       true, TnfseSimNao::snSim, TnfseSituacaoTributaria::stRetencao, "999"},
      {"neither group", "<NFe-Lote><Numero>1</Numero></NFe-Lote>", "", false, TnfseSimNao::snNao,
       TnfseSituacaoTributaria::stNormal, ""},
  };
  for (const Case& c : casos) {
    // The lambda runs on the TNFSe before the XML is read, so id_antes is the state the reader
    // finds. A bare NFe yields snSim and stRetencao. OpcaoSimples 0 gives snNao. NumeroRPS 12-3
    // with series B gives Id 123B, with the dash dropped. A preset 999 is kept. An NFe-Lote root
    // is not taken for NFe, so the result is false and the flags keep snNao and stNormal.
    Leitura l(P::proSP, c.texto, [&](TNFSe& n) { n.InfID.ID = c.id_antes; });
    EXPECT_EQ(l.resultado, c.resultado) << c.nome;
    EXPECT_EQ(l.nfse.OptanteSimplesNacional, c.simples) << c.nome;
    EXPECT_EQ(l.nfse.Servico.Valores.IssRetido, c.iss) << c.nome;
    EXPECT_EQ(l.nfse.InfID.ID, c.id_depois) << c.nome;
  }
}

// A standalone RPS read under proSP. The service text fills both Discriminacao and
// OutrasInformacoes. The dotted item 29.19 is set beside the undotted municipal code 2919. The Id
// is the RPS number alone, without the series A.
TEST(LerRpsSP, RpsOfTheLayout) {
  Leitura l(P::proSP, Fixture("rps_sp.xml"));
  ASSERT_TRUE(l.resultado);
  const TNFSe& n = l.nfse;
  EXPECT_EQ(n.DataEmissaoRps, TDateTime::EncodeDate(2024, 3, 5));
  EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
  EXPECT_EQ(n.TipoTributacaoRPS, TT::ttTribnoMunSuspensa);
  EXPECT_EQ(n.Servico.Discriminacao, "Suporte mensal");
  EXPECT_EQ(n.OutrasInformacoes, "Suporte mensal");
  EXPECT_EQ(n.Servico.CodigoTributacaoMunicipio, "2919");
  EXPECT_EQ(n.Servico.ItemListaServico, "29.19");
  EXPECT_EQ(n.Servico.Valores.ValorServicos, C(1500.5));
  EXPECT_EQ(n.Servico.Valores.ValorPis, C(10));
  EXPECT_EQ(n.Servico.Valores.Aliquota, C(2.5));
  EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.InscricaoMunicipal, "87654321");
  EXPECT_EQ(n.Tomador.RazaoSocial, "Souza & Filhos Ltda");
  EXPECT_EQ(n.Tomador.Contato.Email, "contato@souza.com.br");
  EXPECT_EQ(n.Tomador.Endereco.Endereco, "Rua das Flores");
  EXPECT_EQ(n.Tomador.Endereco.Complemento, "Sala 2");
  EXPECT_EQ(n.Tomador.Endereco.CodigoMunicipio, "3550308");
  EXPECT_EQ(n.Tomador.Endereco.UF, "SP");
  EXPECT_EQ(n.Tomador.Endereco.CEP, "01001000");
  EXPECT_EQ(n.Prestador.InscricaoMunicipal, "12345678");
  EXPECT_EQ(n.IdentificacaoRps.Numero, "0123");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "A");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
  EXPECT_EQ(n.InfID.ID, "0123");
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
}

// The RPS number and Id are preset to 55, and the RPS roots carry no ChaveRPS.
TEST(LerRpsSP, CodesAndMissingKey) {
  struct Case {
    const char* nome;
    P provedor;
    const char* corpo;
    TT tributacao;
    TnfseSituacaoTributaria iss;
    Currency aliquota;
  } casos[] = {
      {"absent taxation, NotaBlu rate as read", P::proNotaBlu,
       "<AliquotaServicos>0.05</AliquotaServicos>", TT::ttTribnoMun,
       TnfseSituacaoTributaria::stNormal, C(0.05)},
      {"false", P::proSP, "<ISSRetido>false</ISSRetido><TributacaoRPS>T</TributacaoRPS>",
       TT::ttTribnoMun, TnfseSituacaoTributaria::stNormal, C(0)},
      {"true", P::proSP, "<ISSRetido>true</ISSRetido><TributacaoRPS>x</TributacaoRPS>",
       TT::ttTribnoMunSuspensa, TnfseSituacaoTributaria::stRetencao, C(0)},
  };
  for (const Case& c : casos) {
    TNFSe nfse;
    nfse.IdentificacaoRps.Numero = "55";
    nfse.InfID.ID = "55";
    // The reader writes into the TNFSe given to its constructor, so the checks below inspect nfse
    // itself.
    TNFSeR leitor(nfse);
    leitor.Provedor = c.provedor;
    leitor.Leitor().SetArquivo(std::string("<RPS>") + c.corpo + "</RPS>");
    // Traced rows: no TributacaoRPS gives ttTribnoMun, T gives ttTribnoMun and x gives
    // ttTribnoMunSuspensa. ISSRetido false or absent gives stNormal, and true gives stRetencao.
    // Without a rate element the rate stays 0 under proSP.
    ASSERT_TRUE(leitor.LerXml()) << c.nome;
    EXPECT_EQ(nfse.TipoTributacaoRPS, c.tributacao) << c.nome;
    EXPECT_EQ(nfse.Servico.Valores.IssRetido, c.iss) << c.nome;
    EXPECT_EQ(nfse.Servico.Valores.Aliquota, c.aliquota) << c.nome;
    // No ChaveRPS: the RPS keeps its number and Id.
    EXPECT_EQ(nfse.IdentificacaoRps.Numero, "55") << c.nome;
    EXPECT_EQ(nfse.InfID.ID, "55") << c.nome;
    // With no item element the item falls back to 00.01, the same default LerItemListaServico
    // gives for a group without an item.
    EXPECT_EQ(nfse.Servico.ItemListaServico, "00.01") << c.nome;
  }
}

}  // namespace
}  // namespace vorn
