/*
 * Exercises the Equiplano reader through LerXml on an RPS fixture with every group, and on
 * item-code building with ISS-withholding defaults. It also covers the nfse and nfs invoice forms,
 * including provider detection, along with root and cancellation details and conversion failures.
 * A final round trip reads back the Equiplano writer's output. Ler sets the provider, loads the
 * text into the reader's parser and returns LerXml's result, and each case starts from a fresh
 * TNFSe.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/exception.h"
#include "tables/item_servico.h"
#include "tests/support/nota_teste.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::C;
using teste::Data;
using teste::Fixture;

// The provider defaults to Equiplano; passing proNenhum leaves the choice to the reader's own
// provider search, which one case below relies on.
bool Ler(TNFSe& nfse, const std::string& texto, P provedor = P::proEquiplano) {
  TNFSeR leitor(nfse);
  leitor.Provedor = provedor;
  leitor.Leitor().SetArquivo(texto);
  return leitor.LerXml();
}

TEST(LerRpsEquiplano, ReadsEveryGroup) {
  TNFSe n;
  ASSERT_TRUE(Ler(n, Fixture("rps_equiplano.xml")));
  EXPECT_EQ(n.IdentificacaoRps.Numero, "456");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "B");
  // DataEmissao keeps the time of day, while DataEmissaoRps holds only the date.
  EXPECT_EQ(n.DataEmissao, Data(2024, 3, 6, 10, 11, 12));
  EXPECT_EQ(n.DataEmissaoRps, Data(2024, 3, 5));
  EXPECT_EQ(n.NaturezaOperacao, TnfseNaturezaOperacao::no2);

  const TDadosPrestador& p = n.PrestadorServico;
  EXPECT_EQ(p.RazaoSocial, "Sistemas Alfa Ltda");
  EXPECT_EQ(p.IdentificacaoPrestador.Cnpj, "11222333000181");
  EXPECT_EQ(p.IdentificacaoPrestador.InscricaoMunicipal, "9988");
  EXPECT_EQ(p.Endereco.Endereco, "Rua A");
  EXPECT_EQ(p.Endereco.Numero, "10");
  EXPECT_EQ(p.Endereco.xPais, "Brasil");
  EXPECT_EQ(p.Endereco.xMunicipio, "Curitiba");
  EXPECT_EQ(p.Endereco.Bairro, "Centro");
  EXPECT_EQ(p.Endereco.UF, "PR");
  EXPECT_EQ(p.Endereco.CEP, "80010000");

  const TDadosTomador& t = n.Tomador;
  EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(t.IdentificacaoTomador.DocTomadorEstrangeiro, "P9");
  EXPECT_EQ(t.IdentificacaoTomador.InscricaoEstadual, "110042490114");
  EXPECT_EQ(t.RazaoSocial, "Souza & Filhos");
  EXPECT_EQ(t.Endereco.Endereco, "Rua das Flores");
  EXPECT_EQ(t.Endereco.Numero, "100");
  EXPECT_EQ(t.Endereco.Complemento, "Sala 2");
  EXPECT_EQ(t.Endereco.Bairro, "Batel");
  EXPECT_EQ(t.Endereco.CodigoMunicipio, "4106902");
  EXPECT_EQ(t.Endereco.UF, "PR");
  EXPECT_EQ(t.Endereco.xPais, "Brasil");
  EXPECT_EQ(t.Endereco.CEP, "80420000");
  EXPECT_EQ(t.Contato.Telefone, "4133334444");
  EXPECT_EQ(t.Contato.Email, "contato@souza.com.br");

  // Only the first of the two service blocks; decimals with a comma.
  const TDadosServico& s = n.Servico;
  EXPECT_EQ(s.ItemListaServico, "14.01");
  // The description is looked up in the service table with the code stripped of its dot. It must
  // also be non-empty, so the equality cannot pass on two empty strings.
  EXPECT_EQ(s.xItemListaServico, DescricaoItemServico("1401"));
  EXPECT_FALSE(s.xItemListaServico.empty());
  // The code goes to ItemListaServico only; no entries are added to ItemServico.
  EXPECT_EQ(s.ItemServico.Count(), 0);
  EXPECT_EQ(s.Discriminacao, "Conserto de maquinas");
  const TValores& v = s.Valores;
  EXPECT_EQ(v.ValorServicos, C(1234.56));
  EXPECT_EQ(v.Aliquota, C(2));
  EXPECT_EQ(v.ValorDeducoes, C(10.5));
  EXPECT_EQ(v.JustificativaDeducao, "Materiais");
  // The expected figures agree with each other: 1234.56 less 10.50 is 1224.06, and 2% of that,
  // 24.4812, appears as 24.48.
  EXPECT_EQ(v.BaseCalculo, C(1224.06));
  EXPECT_EQ(v.ValorIss, C(24.48));
  EXPECT_EQ(v.IssRetido, TnfseSituacaoTributaria::stRetencao);
  EXPECT_EQ(v.ValorLiquidoNfse, C(1200));

  EXPECT_EQ(v.ValorCofins, C(1.1));
  EXPECT_EQ(v.ValorCsll, C(2.2));
  EXPECT_EQ(v.ValorInss, C(3.3));
  EXPECT_EQ(v.ValorIr, C(4.4));
  EXPECT_EQ(v.ValorPis, C(5.5));
  // With ISS withheld, ValorIssRetido equals ValorIss.
  EXPECT_EQ(v.ValorIssRetido, C(24.48));
  EXPECT_EQ(v.AliquotaCofins, C(3));
  EXPECT_EQ(v.AliquotaCsll, C(1));
  EXPECT_EQ(v.AliquotaInss, C(11));
  EXPECT_EQ(v.AliquotaIr, C(1.5));
  EXPECT_EQ(v.AliquotaPis, C(0.65));
}

// Item and subitem become a two-digit pair joined by a dot. isIssRetido 2 maps to normal and 3 to
// substitution, while an absent tag leaves ISS withheld.
TEST(LerRpsEquiplano, ItemCodeAndDefaults) {
  struct Case {
    const char* nome;
    std::string corpo;  // inside <rps>
    const char* codigo;
    TnfseSituacaoTributaria retido;
  } const kCases[] = {
      {"14 and 1",
       "<listaServicos><nrServicoItem>14</nrServicoItem>"
       "<nrServicoSubItem>1</nrServicoSubItem></listaServicos><isIssRetido>2</isIssRetido>",
       "14.01", TnfseSituacaoTributaria::stNormal},
      {"7 and 2",
       "<listaServicos><nrServicoItem> 7 </nrServicoItem>"
       "<nrServicoSubItem>2</nrServicoSubItem></listaServicos>",
       "07.02", TnfseSituacaoTributaria::stRetencao},
      {"0 and 5",
       "<listaServicos><nrServicoItem>0</nrServicoItem>"
       "<nrServicoSubItem>5</nrServicoSubItem></listaServicos>",
       "05.01", TnfseSituacaoTributaria::stRetencao},
      {"both missing", "<listaServicos></listaServicos><isIssRetido>3</isIssRetido>", "00.01",
       TnfseSituacaoTributaria::stSubstituicao},
      {"long texts keep two characters",
       "<listaServicos><nrServicoItem>123</nrServicoItem>"
       "<nrServicoSubItem>4567</nrServicoSubItem></listaServicos>",
       "12.45", TnfseSituacaoTributaria::stRetencao},
      {"no list leaves the code", "<nrRps>1</nrRps>", "", TnfseSituacaoTributaria::stRetencao},
  };
  // Spaces around the item are trimmed, so 7 gives 07.02, and longer texts keep their first two
  // characters, so 123 and 4567 give 12.45. Without listaServicos the code stays empty.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    TNFSe n;
    ASSERT_TRUE(Ler(n, "<rps>" + c.corpo + "</rps>"));
    EXPECT_EQ(n.Servico.ItemListaServico, c.codigo);
    EXPECT_EQ(n.Servico.Valores.IssRetido, c.retido);
    // No natureza tag is given in any case, so each one expects no0.
    EXPECT_EQ(n.NaturezaOperacao, TnfseNaturezaOperacao::no0);
  }
}

TEST(LerNotaEquiplano, BothFormsOfTheInvoice) {
  {
    // The nfse form with a cancellation sets both Status and Cancelada and carries the
    // cancellation time and reason.
    SCOPED_TRACE("nfse form, cancelled");
    TNFSe n;
    ASSERT_TRUE(Ler(n, Fixture("nota_equiplano_nfse.xml")));
    EXPECT_EQ(n.Numero, "2024");
    EXPECT_EQ(n.CodigoVerificacao, "AB12CD");
    EXPECT_EQ(n.DataEmissao, Data(2024, 3, 6, 10, 11, 12));
    EXPECT_EQ(n.IdentificacaoRps.Numero, "123");
    EXPECT_EQ(n.NfseCancelamento.DataHora, Data(2024, 3, 7, 8, 0, 0));
    EXPECT_EQ(n.MotivoCancelamento, "Erro na emissao");
    EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
    EXPECT_EQ(n.Cancelada, TnfseSimNao::snSim);
    EXPECT_EQ(n.Tomador.RazaoSocial, "Souza e Filhos");
    EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
    EXPECT_EQ(n.Tomador.Endereco.xMunicipio, "Sao Paulo");
    EXPECT_EQ(n.Tomador.Endereco.CodigoMunicipio, "3550308");
    EXPECT_EQ(n.Tomador.Endereco.CEP, "01001000");
  }
  {
    SCOPED_TRACE("nfs form found by the provider search, ISS withheld");
    TNFSe n;
    // proNenhum makes the reader pick the provider from the document. The nfs form copies the
    // company name into NomeFantasia, and with ISS withheld ValorIssRetido equals ValorIss.
    ASSERT_TRUE(Ler(n, Fixture("nota_equiplano_nfs.xml"), P::proNenhum));
    EXPECT_EQ(n.Numero, "88");
    EXPECT_EQ(n.CodigoVerificacao, "ZZ9");
    EXPECT_EQ(n.DataEmissao, Data(2024, 2, 1, 9, 30, 0));
    EXPECT_EQ(n.IdentificacaoRps.Numero, "77");
    const TDadosPrestador& p = n.PrestadorServico;
    EXPECT_EQ(p.RazaoSocial, "Sistemas Alfa Ltda");
    EXPECT_EQ(p.NomeFantasia, "Sistemas Alfa Ltda");
    EXPECT_EQ(p.IdentificacaoPrestador.Cnpj, "11222333000181");
    EXPECT_EQ(p.IdentificacaoPrestador.InscricaoMunicipal, "9988");
    EXPECT_EQ(p.Endereco.CEP, "80010000");
    EXPECT_EQ(p.Endereco.xMunicipio, "Curitiba");
    EXPECT_EQ(n.Servico.Discriminacao, "Suporte");
    const TValores& v = n.Servico.Valores;
    EXPECT_EQ(v.ValorServicos, C(1234.56));
    EXPECT_EQ(v.Aliquota, C(2));
    EXPECT_EQ(v.ValorIss, C(5));
    EXPECT_EQ(v.ValorIssRetido, C(5));
    EXPECT_EQ(v.BaseCalculo, C(1234.56));
    EXPECT_EQ(v.ValorIr, C(3));
    EXPECT_EQ(v.ValorInss, C(5.5));
    EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
    EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);
    EXPECT_EQ(n.Tomador.RazaoSocial, "Jose da Silva");
    EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "12345678909");
    EXPECT_EQ(n.Tomador.Endereco.CodigoMunicipio, "3304557");
  }
}

TEST(LerNotaEquiplano, FormDetailsAndFailures) {
  struct Case {
    const char* nome;
    std::string texto;
    const char* numero;
    Currency iss_retido;
    TnfseStatusRPS status;
    TnfseSimNao cancelada;
  } const kCases[] = {
      {"nfse root with attributes reads as nfs",
       "<nfse versao=\"1\"><nrNfse>1</nrNfse><nrNfs>2</nrNfs></nfse>", "2", Currency(),
       TnfseStatusRPS::srNormal, TnfseSimNao::snNao},
      {"withheld only for Sim",
       "<nfs><vlImposto>5.00</vlImposto><isIssRetido>sim</isIssRetido></nfs>", "", Currency(),
       TnfseStatusRPS::srNormal, TnfseSimNao::snNao},
      {"nfs cancelled keeps Cancelada",
       "<nfs><nrNfs>3</nrNfs><cancelamento><dsCancelamento>x</dsCancelamento></cancelamento></nfs>",
       "3", Currency(), TnfseStatusRPS::srCancelado, TnfseSimNao::snNao},
  };
  // An nfse root with an attribute is read as the nfs form, so Numero comes from nrNfs rather than
  // nrNfse. Lowercase sim does not mark ISS withheld. A cancelled nfs sets Status but leaves
  // Cancelada at snNao.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    TNFSe n;
    ASSERT_TRUE(Ler(n, c.texto));
    EXPECT_EQ(n.Numero, c.numero);
    EXPECT_EQ(n.Servico.Valores.ValorIssRetido, c.iss_retido);
    EXPECT_EQ(n.Status, c.status);
    EXPECT_EQ(n.Cancelada, c.cancelada);
  }

  // LerNotaEquiplano, called directly, returns false for any other root and leaves Numero with its
  // earlier value.
  TNFSe n;
  n.Numero = "antes";
  TNFSeR leitor(n);
  leitor.Leitor().SetArquivo("<Nota><nrNfse>9</nrNfse></Nota>");
  EXPECT_FALSE(leitor.LerNotaEquiplano());
  EXPECT_EQ(n.Numero, "antes");

  // An unreadable emission date throws EConvertError out of LerXml instead of making it return
  // false.
  TNFSe m;
  EXPECT_THROW(Ler(m, "<nfse><dtEmissaoNfs>2024-xx-01T00:00:00</dtEmissaoNfs></nfse>"),
               EConvertError);
}

// The writer's RPS read back: what survives of it.
TEST(IdaEVoltaEquiplano, WriterRpsReadsBack) {
  // The builder applies the RPS number, series and taker helper first. The lambda then overrides
  // the taker name, CEP and country and sets the dates and service values.
  TNFSe origem;
  teste::NotaTeste()
      .Rps("000123")
      .Serie("A")
      .Com(teste::ComTomadorCnpj)
      .Com([](TNFSe& n) {
        n.DataEmissao = Data(2019, 10, 1, 14, 5, 9);
        n.NaturezaOperacao = TnfseNaturezaOperacao::no2;
        TDadosServico& s = n.Servico;
        s.ItemListaServico = "17.01";
        s.Discriminacao = "Consultoria";
        s.Valores.ValorServicos = C(1000);
        s.Valores.Aliquota = C(2.5);
        s.Valores.BaseCalculo = C(990);
        s.Valores.ValorIss = C(24.75);
        s.Valores.ValorDeducoes = C(10);
        s.Valores.JustificativaDeducao = "Materiais";
        s.Valores.ValorLiquidoNfse = C(975.25);
        s.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao;
        s.Valores.ValorPis = C(6.5);
        s.Valores.AliquotaPis = C(0.65);
        n.Tomador.RazaoSocial = "Souza e Filhos";
        n.Tomador.Endereco.CEP = "80420-000";
        n.Tomador.Endereco.xPais = "Brasil";
      })
      .Preencher(origem);

  // The writer is switched to the Equiplano layout before GerarXml, and its generated text is what
  // the reader parses.
  TNFSeW escritor(&origem);
  escritor.SetLayOutXML(TLayOutXML::loEquiplano);
  escritor.GerarXml();

  TNFSe lida;
  ASSERT_TRUE(Ler(lida, escritor.NFSeWClass().Gerador.ArquivoFormatoXML));
  // Leading zeros are dropped from 000123, while the series survives.
  EXPECT_EQ(lida.IdentificacaoRps.Numero, "123");
  EXPECT_EQ(lida.IdentificacaoRps.Serie, "A");
  // The emission timestamp does not come back: DataEmissao stays default, while DataEmissaoRps
  // keeps only the date 2019-10-01.
  EXPECT_EQ(lida.DataEmissao, TDateTime());
  EXPECT_EQ(lida.DataEmissaoRps, Data(2019, 10, 1));
  // NaturezaOperacao no2 is not carried through, so no0 is read back.
  EXPECT_EQ(lida.NaturezaOperacao, TnfseNaturezaOperacao::no0);
  const TValores& v = lida.Servico.Valores;
  EXPECT_EQ(v.IssRetido, TnfseSituacaoTributaria::stSubstituicao);
  EXPECT_EQ(lida.Servico.ItemListaServico, "17.01");
  EXPECT_EQ(lida.Servico.Discriminacao, "Consultoria");
  EXPECT_EQ(v.ValorServicos, C(1000));
  EXPECT_EQ(v.Aliquota, C(2.5));
  EXPECT_EQ(v.BaseCalculo, C(990));
  EXPECT_EQ(v.ValorIss, C(24.75));
  EXPECT_EQ(v.ValorDeducoes, C(10));
  EXPECT_EQ(v.JustificativaDeducao, "Materiais");
  EXPECT_EQ(v.ValorLiquidoNfse, C(975.25));
  EXPECT_EQ(v.ValorPis, C(6.5));
  EXPECT_EQ(v.AliquotaPis, C(0.65));
  EXPECT_EQ(lida.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(lida.Tomador.RazaoSocial, "Souza e Filhos");
  // Street and e-mail were not set in the lambda and come from the earlier helpers; the CEP loses
  // its hyphen along the way.
  EXPECT_EQ(lida.Tomador.Endereco.Endereco, "Rua das Flores");
  EXPECT_EQ(lida.Tomador.Endereco.CEP, "80420000");
  EXPECT_EQ(lida.Tomador.Endereco.xPais, "Brasil");
  EXPECT_EQ(lida.Tomador.Contato.Email, "contato@souza.com.br");
}

}  // namespace
}  // namespace vorn
