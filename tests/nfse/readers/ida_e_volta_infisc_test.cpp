// A version 1.00 document written by the Infisc writer and read back by the
// Infisc invoice reader. Only what survives is compared: the writer cuts the
// verification code out of the key, keeps hours and minutes only, puts the
// taker's e-mail outside the address the reader looks in, and adds the
// service class to each item's description.

#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;

void PreencherDocumento(TNFSe& n) {
  n.Numero = "000123";
  n.SeriePrestacao = "1";
  // The test expects the verification code to come back as this key's last nine characters,
  // "00123ABCD", and the ID as the first five of those nine, "00123".
  n.ChaveNFSe = "43051081122233300018155001000000123ABCD";
  n.NaturezaOperacao = TnfseNaturezaOperacao::no2;
  // The reader is expected to drop the 9 seconds, so this reads back as 14:07:00.
  n.DataEmissao = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retSimplesNacional;
  n.OutrasInformacoes = "Pedido 42";
  n.Servico.CodigoMunicipio = "4305108";
  n.Servico.ItemListaServico = "14.01";
  n.Prestador.Cnpj = "11222333000181";
  n.Prestador.InscricaoMunicipal = "12345";
  auto& p = n.PrestadorServico;
  p.RazaoSocial = "Vorn Sistemas Ltda";
  p.NomeFantasia = "Vorn";
  p.Endereco.Endereco = "Rua Sinimbu";
  p.Endereco.Numero = "1500";
  p.Endereco.Complemento = "Sala 3";
  p.Endereco.Bairro = "Centro";
  p.Endereco.CodigoMunicipio = "4305108";
  p.Endereco.UF = "RS";
  p.Endereco.CEP = "95020000";
  p.Endereco.CodigoPais = 1058;
  p.Endereco.xPais = "Brasil";
  p.Contato.Telefone = "5432221234";
  auto& t = n.Tomador;
  t.IdentificacaoTomador.CpfCnpj = "12345678909";
  t.IdentificacaoTomador.InscricaoMunicipal = "777";
  t.RazaoSocial = "Souza & Filhos";
  t.Endereco.Endereco = "Avenida Brasil";
  t.Endereco.Numero = "2000";
  t.Endereco.Complemento = "Casa";
  t.Endereco.Bairro = "Centro";
  // This code is never copied into Servico.MunicipioIncidencia, yet the reader is expected to
  // return 4303905 as the incidence municipality.
  t.Endereco.CodigoMunicipio = "4303905";
  t.Endereco.UF = "RS";
  t.Endereco.CEP = "93700000";
  t.Contato.Telefone = "5135981234";
  t.Contato.Email = "jose@exemplo.com";
  // Item i gets quantity i, base 50 × i and ISS i, so the read totals expected later are base 50 +
  // 100 = 150 and ISS 1 + 2 = 3.
  for (int i = 1; i <= 2; ++i) {
    auto& item = n.Servico.ItemServico.New();
    item.CodServ = "0" + std::to_string(i);
    item.Descricao = "Servico " + std::to_string(i);
    item.Quantidade = C(i);
    item.ValorUnitario = C(50.125);
    item.ValorServicos = C(50.13 * i);
    item.DescontoIncondicionado = C(0.13);
    item.BaseCalculo = C(50 * i);
    item.Aliquota = C(2);
    item.ValorIss = C(i);
    item.ValorInss = C(1.1);
    item.ValorCsll = C(0.5);
  }
  auto& v = n.Servico.Valores;
  v.ValorServicos = C(150.39);
  v.DescontoIncondicionado = C(0.26);
  v.ValorLiquidoNfse = C(144.93);
  v.ValorInss = C(2.2);
  v.ValorCsll = C(1);
  // IssRetido is left unset here, yet the reader is still expected to report stRetencao next to
  // this withheld value of 3.
  v.ValorIssRetido = C(3);
}

TEST(IdaEVoltaInfisc, Version100DocumentReadsBack) {
  struct Case {
    const char* name;
    const char* prefixo;
  };
  // A prefixed document is read after the answer clean-up drops the prefix.
  const Case cases[] = {{"plain", ""}, {"prefix cleaned", "ns1:"}};
  // Each case builds its own original, writer and reader, so no state carries over between the
  // plain and the prefixed run.
  for (const Case& c : cases) {
    // SCOPED_TRACE labels every failure in the loop body with the case name.
    SCOPED_TRACE(c.name);
    TNFSe original;
    PreencherDocumento(original);
    TNFSeW escritor(&original);
    escritor.SetLayOutXML(TLayOutXML::loInfisc);
    escritor.NFSeWClass().Provedor = P::proInfisc;
    escritor.NFSeWClass().Prefixo4 = c.prefixo;
    escritor.NFSeWClass().VersaoNFSe = TVersaoNFSe::ve100;
    // ASSERT ends this case when generation fails, so no read-back checks run against a document
    // the writer rejected.
    ASSERT_TRUE(escritor.GerarXml());
    // The clean-up runs in both cases, so the plain case also requires its output to stay readable
    // after it.
    const std::string xml =
        RemoverPrefixosXml(escritor.NFSeWClass().Gerador.ArquivoFormatoXML, P::proInfisc);

    TNFSe lida;
    TNFSeR leitor(lida);
    leitor.Provedor = P::proInfisc;
    leitor.Leitor().SetArquivo(xml);
    // On failure the generated XML is printed, so the text the reader refused can be seen.
    ASSERT_TRUE(leitor.LerXml()) << xml;

    EXPECT_EQ(lida.Numero, original.Numero);
    EXPECT_EQ(lida.SeriePrestacao, original.SeriePrestacao);
    EXPECT_EQ(lida.ChaveNFSe, original.ChaveNFSe);
    EXPECT_EQ(lida.CodigoVerificacao, "00123ABCD");
    EXPECT_EQ(lida.InfID.ID, "00123");
    EXPECT_EQ(lida.NaturezaOperacao, original.NaturezaOperacao);
    EXPECT_EQ(lida.DataEmissao, TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 0));
    // Competence is expected as the date part of the issue date, in the form "2024-03-05".
    EXPECT_EQ(lida.Competencia, "2024-03-05");
    EXPECT_EQ(lida.Status, TnfseStatusRPS::srNormal);
    EXPECT_EQ(lida.Servico.CodigoMunicipio, "4305108");

    EXPECT_EQ(lida.Prestador.Cnpj, original.Prestador.Cnpj);
    EXPECT_EQ(lida.Prestador.InscricaoMunicipal, original.Prestador.InscricaoMunicipal);
    EXPECT_EQ(lida.PrestadorServico.RazaoSocial, original.PrestadorServico.RazaoSocial);
    EXPECT_EQ(lida.PrestadorServico.NomeFantasia, original.PrestadorServico.NomeFantasia);
    const TEndereco& pe = lida.PrestadorServico.Endereco;
    EXPECT_EQ(pe.Endereco, "Rua Sinimbu");
    EXPECT_EQ(pe.Complemento, "Sala 3");
    EXPECT_EQ(pe.CodigoMunicipio, "4305108");
    // The name is expected in "Name/UF" form for code 4305108, even though the original never sets
    // xMunicipio.
    EXPECT_EQ(pe.xMunicipio, "Caxias Do Sul/RS");
    EXPECT_EQ(pe.CEP, "95020000");
    EXPECT_EQ(lida.PrestadorServico.Contato.Telefone, "5432221234");

    EXPECT_EQ(lida.Tomador.IdentificacaoTomador.CpfCnpj, "12345678909");
    EXPECT_EQ(lida.Tomador.IdentificacaoTomador.InscricaoMunicipal, "777");
    EXPECT_EQ(lida.Tomador.RazaoSocial, "Souza & Filhos");
    EXPECT_EQ(lida.Tomador.Endereco.Numero, "2000");
    EXPECT_EQ(lida.Tomador.Endereco.xMunicipio, "Campo Bom/RS");
    EXPECT_EQ(lida.Tomador.Contato.Telefone, "5135981234");
    EXPECT_EQ(lida.Tomador.Contato.Email, "");

    ASSERT_EQ(lida.Servico.ItemServico.Count(), 2);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const auto& o = original.Servico.ItemServico[i];
      const auto& r = lida.Servico.ItemServico[i];
      // The reader puts the item code in Codigo while the writer took it from CodServ, so the
      // check compares across the two names.
      EXPECT_EQ(r.Codigo, o.CodServ);
      // The appended class is Servico.ItemListaServico, which PreencherDocumento sets to "14.01".
      EXPECT_EQ(r.Descricao, o.Descricao + " (Class.: 14.01)");
      EXPECT_EQ(r.Quantidade, o.Quantidade);
      EXPECT_EQ(r.ValorUnitario, o.ValorUnitario);
      EXPECT_EQ(r.ValorServicos, o.ValorServicos);
      EXPECT_EQ(r.DescontoIncondicionado, o.DescontoIncondicionado);
      EXPECT_EQ(r.BaseCalculo, o.BaseCalculo);
      EXPECT_EQ(r.Aliquota, o.Aliquota);
      EXPECT_EQ(r.ValorIss, o.ValorIss);
      EXPECT_EQ(r.ValorInss, o.ValorInss);
      EXPECT_EQ(r.ValorCsll, o.ValorCsll);
    }

    const TValores& v = lida.Servico.Valores;
    EXPECT_EQ(v.ValorServicos, C(150.39));
    EXPECT_EQ(v.DescontoIncondicionado, C(0.26));
    EXPECT_EQ(v.ValorLiquidoNfse, C(144.93));
    // The totals the writer summed from the items.
    EXPECT_EQ(v.BaseCalculo, C(150));
    EXPECT_EQ(v.ValorIss, C(3));
    EXPECT_EQ(v.ValorIssRetido, C(3));
    EXPECT_EQ(v.IssRetido, TnfseSituacaoTributaria::stRetencao);
    // This is expected to equal the taker's address municipality from PreencherDocumento, not a
    // value set on the service.
    EXPECT_EQ(lida.Servico.MunicipioIncidencia, 4303905);
    EXPECT_EQ(lida.OutrasInformacoes, "Pedido 42");
  }
}

}  // namespace
}  // namespace vorn::teste
