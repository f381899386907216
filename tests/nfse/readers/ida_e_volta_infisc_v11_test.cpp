// A version 1.1 document written by the Infisc writer and read back by the
// Infisc invoice reader. Only what survives is compared: the verification
// code is cut out of the key, hours and minutes only, the first expense of
// the group, and the item ISS only where the writer wrote it.

#include <gtest/gtest.h>

#include <string>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using S = TnfseSituacaoTributaria;

using teste::C;

// Fills a version 1.1 document in which only the withholding depends on iss_retido. The withheld
// value is 3 (item ISS 1 + 2) for stRetencao and 0 otherwise.
void PreencherDocumento(TNFSe& n, S iss_retido) {
  n.Numero = "000123";
  n.SeriePrestacao = "1";
  n.ChaveNFSe = "43051081122233300018155001000000123ABCD";
  n.DataEmissao = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
  n.Cancelada = TnfseSimNao::snSim;
  n.Producao = TnfseSimNao::snNao;
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retLucroReal;
  // Builds a 600-character text (60 × "0123456789"), which the reader is expected to return whole.
  for (int k = 0; k < 60; ++k) n.OutrasInformacoes += "0123456789";
  n.Prestador.Cnpj = "11222333000181";
  n.Prestador.InscricaoMunicipal = "12345";
  n.Prestador.InscricaoEstadual = "0960012345";
  auto& p = n.PrestadorServico;
  p.RazaoSocial = "Vorn Sistemas Ltda";
  p.NomeFantasia = "Vorn";
  p.Contato.Email = "nfe@vorn.com.br";
  p.Contato.Telefone = "5432221234";
  p.Endereco.Endereco = "Rua Sinimbu";
  p.Endereco.Numero = "1500";
  p.Endereco.Bairro = "Centro";
  p.Endereco.CodigoMunicipio = "4305108";
  p.Endereco.UF = "RS";
  p.Endereco.CEP = "95020000";
  p.Endereco.CodigoPais = 1058;
  p.Endereco.xPais = "Brasil";
  auto& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "11444777000161";
  t.IdentificacaoTomador.InscricaoEstadual = "0240012345";
  t.IdentificacaoTomador.InscricaoMunicipal = "778899";
  t.RazaoSocial = "Souza & Filhos";
  t.Endereco.Endereco = "Avenida Ipiranga";
  t.Endereco.Numero = "6681";
  t.Endereco.Complemento = "Sala 2";
  t.Endereco.Bairro = "Partenon";
  t.Endereco.CodigoMunicipio = "4314902";
  t.Endereco.UF = "RS";
  t.Endereco.CEP = "90619900";
  t.Endereco.CodigoPais = 1058;
  t.Endereco.xPais = "Brasil";
  t.Contato.Email = "contato@souza.com.br";
  t.Contato.Telefone = "5133334444";
  n.Transportadora.xNomeTrans = "Transportes Sul";
  n.Transportadora.xCpfCnpjTrans = "22333444000190";
  n.Transportadora.cMunTrans = 4305108;
  n.Transportadora.cPaisTrans = 1058;
  n.Transportadora.vTipoFreteTrans = TnfseFrete::tfTomador;

  // PreencherDocumento never sets Servico.CodigoMunicipio, yet the reader is expected to return
  // "4305108" there as well.
  n.Servico.MunicipioIncidencia = 4305108;
  // Item i has base 50 × i and ISS i, so the ordinary case expects base 150 and ISS 3. IR 0.75 × i
  // sums to 2.25, PIS 2 × 0.3 to 0.6, and the discounts 2 × 0.5 to 1.
  for (int i = 1; i <= 2; ++i) {
    auto& item = n.Servico.ItemServico.New();
    item.CodServ = "0" + std::to_string(i);
    item.CodLCServ = "0107";
    item.Descricao = "Servico " + std::to_string(i);
    item.Quantidade = C(i);
    item.ValorUnitario = C(50);
    item.ValorServicos = C(50 * i);
    item.DescontoIncondicionado = C(0.5);
    item.BaseCalculo = C(50 * i);
    item.Aliquota = C(2);
    item.ValorIss = C(i);
    item.ValorIr = C(0.75 * i);
    item.ValorPis = C(0.3);
    // The ISSST rate and value are expected back only in the withheld case; the ordinary case
    // reads a default Currency.
    item.AlicotaISSST = C(2);
    item.ValorISSST = C(i);
  }
  auto& v = n.Servico.Valores;
  v.IssRetido = iss_retido;
  v.ValorServicos = C(150);
  v.DescontoIncondicionado = C(1);
  v.ValorIr = C(2.25);
  v.ValorPis = C(0.6);
  v.ValorIssRetido = iss_retido == S::stRetencao ? C(3) : C(0);
  // The net value is expected back as 143.15 in both cases, even though the withheld amount
  // differs, so the reader does not recompute it.
  v.ValorLiquidoNfse = C(143.15);
  v.ValorDespesasNaoTributaveis = C(15);

  auto& d = n.Despesa.New();
  d.nItemDesp = "1";
  d.xDesp = "Frete";
  d.dDesp = TDateTime::EncodeDate(2024, 3, 1);
  d.vDesp = C(15);
  // Two parcels fall due on the 5th of April and of May 2024 (month 3 + i); the test checks only
  // the second one.
  for (int i = 1; i <= 2; ++i) {
    auto& f = n.CondicaoPagamento.Parcelas.New();
    f.Parcela = i;
    f.DataVencimento = TDateTime::EncodeDate(2024, 3 + i, 5);
    // The two parcels of 71.575 add up to the net value 143.15.
    f.Valor = C(71.575);
  }
}

TEST(IdaEVoltaInfiscV11, DocumentReadsBack) {
  struct Case {
    const char* name;
    S iss_retido;
    double base;  // Valores.BaseCalculo read from total/ISS
    double iss;   // Valores.ValorIss
    // This is Valores.ValorIssRetido as read: 3 only in the withheld case.
    double iss_retido_valor;
    double item_iss[2];  // each item's ValorIss as read
  };
  // In the withheld case, the total base and ISS and each item's ISS read as 0. The ISS then
  // appears only as the withheld 3 and as the items' ISSST.
  const Case cases[] = {
      {"ordinary", S::stNormal, 150, 3, 0, {1, 2}},
      {"withheld", S::stRetencao, 0, 0, 3, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNFSe original;
    PreencherDocumento(original, c.iss_retido);
    TNFSeW escritor(&original);
    escritor.SetLayOutXML(TLayOutXML::loInfisc);
    escritor.NFSeWClass().Provedor = P::proInfiscv11;
    escritor.NFSeWClass().VersaoNFSe = TVersaoNFSe::ve110;
    escritor.GerarXml();
    // No prefix is set on the writer, and the output is read exactly as generated, with no
    // clean-up.
    const std::string xml = escritor.NFSeWClass().Gerador.ArquivoFormatoXML;

    TNFSe lida;
    TNFSeR leitor(lida);
    leitor.Provedor = P::proInfiscv11;
    leitor.Leitor().SetArquivo(xml);
    ASSERT_TRUE(leitor.LerXml()) << xml;

    // The version found in the document is expected as "1.1" for the writer's ve110.
    EXPECT_EQ(leitor.VersaoXML, "1.1");
    EXPECT_EQ(lida.Numero, "000123");
    EXPECT_EQ(lida.SeriePrestacao, "1");
    EXPECT_EQ(lida.ChaveNFSe, original.ChaveNFSe);
    // As in the version 1.00 test, this is expected to be the key's last nine characters.
    EXPECT_EQ(lida.CodigoVerificacao, "00123ABCD");
    EXPECT_EQ(lida.ModeloNFSe, "55");
    EXPECT_EQ(lida.DataEmissao, TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 0));
    EXPECT_EQ(lida.Cancelada, TnfseSimNao::snSim);
    EXPECT_EQ(lida.Producao, TnfseSimNao::snNao);
    EXPECT_EQ(lida.Servico.CodigoMunicipio, "4305108");
    EXPECT_EQ(lida.Servico.MunicipioIncidencia, 4305108);
    EXPECT_EQ(lida.OutrasInformacoes, original.OutrasInformacoes);

    EXPECT_EQ(lida.Prestador.Cnpj, "11222333000181");
    EXPECT_EQ(lida.Prestador.InscricaoEstadual, "0960012345");
    EXPECT_EQ(lida.Prestador.InscricaoMunicipal, "12345");
    EXPECT_EQ(lida.RegimeEspecialTributacao, TnfseRegimeEspecialTributacao::retLucroReal);
    const TDadosPrestador& p = lida.PrestadorServico;
    EXPECT_EQ(p.RazaoSocial, "Vorn Sistemas Ltda");
    EXPECT_EQ(p.NomeFantasia, "Vorn");
    EXPECT_EQ(p.Contato.Email, "nfe@vorn.com.br");
    EXPECT_EQ(p.Contato.Telefone, "5432221234");
    EXPECT_EQ(p.Endereco.Endereco, "Rua Sinimbu");
    EXPECT_EQ(p.Endereco.Numero, "1500");
    EXPECT_EQ(p.Endereco.CodigoMunicipio, "4305108");
    EXPECT_EQ(p.Endereco.xMunicipio, "Caxias Do Sul/RS");
    EXPECT_EQ(p.Endereco.CodigoPais, 1058);
    EXPECT_EQ(p.Endereco.xPais, "Brasil");

    const TDadosTomador& t = lida.Tomador;
    EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "11444777000161");
    EXPECT_EQ(t.IdentificacaoTomador.InscricaoEstadual, "0240012345");
    EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "778899");
    EXPECT_EQ(t.RazaoSocial, "Souza & Filhos");
    EXPECT_EQ(t.Contato.Email, "contato@souza.com.br");
    EXPECT_EQ(t.Contato.Telefone, "5133334444");
    EXPECT_EQ(t.Endereco.Complemento, "Sala 2");
    // The name is expected in "Name/UF" form for the taker's code 4314902.
    EXPECT_EQ(t.Endereco.xMunicipio, "Porto Alegre/RS");
    EXPECT_EQ(t.Endereco.CEP, "90619900");

    EXPECT_EQ(lida.Transportadora.xCpfCnpjTrans, "22333444000190");
    EXPECT_EQ(lida.Transportadora.cMunTrans, 4305108);
    // The carrier's name and country are written but not compared.
    EXPECT_EQ(lida.Transportadora.vTipoFreteTrans, TnfseFrete::tfTomador);

    ASSERT_EQ(lida.Servico.ItemServico.Count(), 2);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const auto& o = original.Servico.ItemServico[i];
      const auto& r = lida.Servico.ItemServico[i];
      EXPECT_EQ(r.CodServ, o.CodServ);
      EXPECT_EQ(r.CodLCServ, "0107");
      // The description is expected as code, " - ", then description, e.g. "01 - Servico 1".
      EXPECT_EQ(r.Discriminacao, o.CodServ + " - " + o.Descricao);
      EXPECT_EQ(r.Quantidade, o.Quantidade);
      EXPECT_EQ(r.ValorUnitario, o.ValorUnitario);
      EXPECT_EQ(r.ValorServicos, o.ValorServicos);
      EXPECT_EQ(r.DescontoIncondicionado, o.DescontoIncondicionado);
      EXPECT_EQ(r.ValorIss, C(c.item_iss[i]));
      EXPECT_EQ(r.ValorIr, o.ValorIr);
      EXPECT_EQ(r.ValorPis, o.ValorPis);
      // Currency() is the value expected when the writer left ISSST out, as in the ordinary case.
      EXPECT_EQ(r.ValorISSST, c.iss_retido == S::stRetencao ? o.ValorISSST : Currency());
    }

    const TValores& v = lida.Servico.Valores;
    EXPECT_EQ(v.ValorServicos, C(150));
    EXPECT_EQ(v.DescontoIncondicionado, C(1));
    EXPECT_EQ(v.ValorLiquidoNfse, C(143.15));
    EXPECT_EQ(v.ValorDespesasNaoTributaveis, C(15));
    EXPECT_EQ(v.ValorIr, C(2.25));
    EXPECT_EQ(v.ValorPis, C(0.6));
    EXPECT_EQ(v.BaseCalculo, C(c.base));
    EXPECT_EQ(v.ValorIss, C(c.iss));
    EXPECT_EQ(v.ValorIssRetido, C(c.iss_retido_valor));
    EXPECT_EQ(v.IssRetido, c.iss_retido);

    // The expense's date has no time part and is expected back exactly as written.
    ASSERT_EQ(lida.Despesa.Count(), 1);
    EXPECT_EQ(lida.Despesa[0].xDesp, "Frete");
    EXPECT_EQ(lida.Despesa[0].dDesp, TDateTime::EncodeDate(2024, 3, 1));
    EXPECT_EQ(lida.Despesa[0].vDesp, C(15));
    ASSERT_EQ(lida.CondicaoPagamento.Parcelas.Count(), 2);
    EXPECT_EQ(lida.CondicaoPagamento.Parcelas[1].Parcela, 2);
    EXPECT_EQ(lida.CondicaoPagamento.Parcelas[1].DataVencimento, TDateTime::EncodeDate(2024, 5, 5));
    // The original's 71.575 is expected back rounded to 71.58.
    EXPECT_EQ(lida.CondicaoPagamento.Parcelas[1].Valor, C(71.58));
  }
}

}  // namespace
}  // namespace vorn
