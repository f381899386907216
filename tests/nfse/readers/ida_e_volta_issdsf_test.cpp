// An RPS written by the ISSDSF writer and read back by the ISSDSF RPS
// reader. Only what survives is compared: the service value comes back as
// the sum of the items, municipalities go out as SIAFI codes and come back
// as IBGE codes, the telephones come back as their digits.

#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

using teste::C;

// Fills an RPS for either status. The cancellation reason is set only for srCancelado, so the
// normal case also checks that an empty reason reads back empty.
void PreencherRps(TNFSe& n, TnfseStatusRPS status) {
  n.IdentificacaoRps.Numero = "0123";
  n.IdentificacaoRps.Serie = "A1";
  n.DataEmissaoRps = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
  n.Status = status;
  n.MotivoCancelamento = status == TnfseStatusRPS::srCancelado ? "Duplicado" : "";
  n.SeriePrestacao = "7";
  n.OutrasInformacoes = "Pedido 42";
  n.Prestador.InscricaoMunicipal = "12345";
  n.PrestadorServico.RazaoSocial = "Tech Sistemas Ltda";
  // Punctuated phones are expected back as digits only: "1133334444" here, and "01187654321" for
  // the taker, keeping its leading zero.
  n.PrestadorServico.Contato.Telefone = "(11) 3333-4444";
  n.Servico.CodigoCnae = "6201501";
  n.Servico.CodigoMunicipio = "3304557";
  n.Servico.Operacao = TOperacao::toSemDeducao;
  // The original never sets OptanteSimplesNacional, yet the reader is expected to set it to snSim
  // from this Simples-taxable value.
  n.Servico.Tributacao = TTributacao::ttTributavelSN;
  n.Servico.Valores.Aliquota = C(2.5);
  n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stRetencao;
  n.Servico.Valores.ValorPis = C(1.5);
  n.Tomador.IdentificacaoTomador.CpfCnpj = "11.444.777/0001-61";
  n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "54321";
  n.Tomador.RazaoSocial = "Souza e Filhos Ltda";
  n.Tomador.Endereco.Endereco = "Rua das Flores";
  n.Tomador.Endereco.Numero = "100";
  n.Tomador.Endereco.Complemento = "Sala 2";
  n.Tomador.Endereco.Bairro = "Centro";
  n.Tomador.Endereco.CodigoMunicipio = "3550308";
  n.Tomador.Endereco.CEP = "01001-000";
  n.Tomador.Contato.Email = "contato@souza.com.br";
  n.Tomador.Contato.Telefone = "(011) 8765-4321";
  n.IntermediarioServico.CpfCnpj = "22.333.444/0001-90";
  // The item totals 1 × 100 and 2 × 12.5 give the 125 expected as ValorServicos, which the
  // original never sets.
  auto& a = n.Servico.ItemServico.New();
  a.Descricao = "Suporte";
  a.Quantidade = C(1);
  a.ValorUnitario = C(100);
  a.ValorTotal = C(100);
  auto& b = n.Servico.ItemServico.New();
  b.Descricao = "Visita";
  b.Quantidade = C(2);
  b.ValorUnitario = C(12.5);
  b.ValorTotal = C(25);
  // This is the only non-taxable item, and the test checks that its flag survives the round trip.
  b.Tributavel = TnfseSimNao::snNao;
}

TEST(IdaEVoltaISSDSF, WriterRpsReadsBack) {
  // The normal status runs under proIssDSF and the cancelled status under proCTA, so each provider
  // covers one status.
  struct Case {
    const char* nome;
    P provedor;
    TnfseStatusRPS status;
  } casos[] = {
      {"IssDSF, normal", P::proIssDSF, TnfseStatusRPS::srNormal},
      {"CTA, cancelled", P::proCTA, TnfseStatusRPS::srCancelado},
  };
  for (const Case& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFSe origem;
    PreencherRps(origem, c.status);
    TNFSeW escritor(&origem);
    escritor.SetLayOutXML(TLayOutXML::loISSDSF);
    escritor.NFSeWClass().Provedor = c.provedor;
    escritor.NFSeWClass().Identificador = "Id";
    ASSERT_TRUE(escritor.GerarXml()) << escritor.NFSeWClass().Gerador.ListaDeAlertas.Text();
    const std::string xml = escritor.NFSeWClass().Gerador.ArquivoFormatoXML;

    TNFSe lida;
    TNFSeR leitor(lida);
    leitor.Provedor = c.provedor;
    leitor.Leitor().SetArquivo(xml);
    ASSERT_TRUE(leitor.LerXml()) << xml;

    EXPECT_EQ(lida.IdentificacaoRps.Numero, "0123");
    EXPECT_EQ(lida.IdentificacaoRps.Serie, "A1");
    EXPECT_EQ(lida.InfID.ID, "0123");
    // The original is checked too, because GerarXml is expected to have filled its ID with "0123",
    // the RPS number.
    EXPECT_EQ(origem.InfID.ID, "0123");
    EXPECT_EQ(lida.DataEmissaoRps, origem.DataEmissaoRps);
    EXPECT_EQ(lida.Status, c.status);
    EXPECT_EQ(lida.MotivoCancelamento, origem.MotivoCancelamento);
    EXPECT_EQ(lida.SeriePrestacao, "7");
    EXPECT_EQ(lida.OutrasInformacoes, "Pedido 42");
    EXPECT_EQ(lida.Prestador.InscricaoMunicipal, "12345");
    EXPECT_EQ(lida.PrestadorServico.Contato.Telefone, "1133334444");
    EXPECT_EQ(lida.Servico.CodigoCnae, "6201501");
    // The code goes out as a SIAFI code and is expected back as the IBGE code "3304557" that was
    // set.
    EXPECT_EQ(lida.Servico.CodigoMunicipio, "3304557");
    EXPECT_EQ(lida.Servico.Operacao, TOperacao::toSemDeducao);
    EXPECT_EQ(lida.Servico.Tributacao, TTributacao::ttTributavelSN);
    EXPECT_EQ(lida.OptanteSimplesNacional, TnfseSimNao::snSim);
    EXPECT_EQ(lida.Servico.Valores.Aliquota, C(2.5));
    EXPECT_EQ(lida.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
    EXPECT_EQ(lida.Servico.Valores.ValorPis, C(1.5));
    EXPECT_EQ(lida.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
    EXPECT_EQ(lida.Tomador.IdentificacaoTomador.InscricaoMunicipal, "54321");
    EXPECT_EQ(lida.Tomador.RazaoSocial, "Souza e Filhos Ltda");
    EXPECT_EQ(lida.Tomador.Endereco.Endereco, "Rua das Flores");
    EXPECT_EQ(lida.Tomador.Endereco.Numero, "100");
    EXPECT_EQ(lida.Tomador.Endereco.Complemento, "Sala 2");
    EXPECT_EQ(lida.Tomador.Endereco.Bairro, "Centro");
    EXPECT_EQ(lida.Tomador.Endereco.CodigoMunicipio, "3550308");
    // The name is expected in "Name/UF" form for code 3550308, which the original sets without a
    // name.
    EXPECT_EQ(lida.Tomador.Endereco.xMunicipio, "Sao Paulo/SP");
    EXPECT_EQ(lida.Tomador.Endereco.CEP, "01001000");
    EXPECT_EQ(lida.Tomador.Contato.Email, "contato@souza.com.br");
    EXPECT_EQ(lida.Tomador.Contato.Telefone, "01187654321");
    EXPECT_EQ(lida.IntermediarioServico.CpfCnpj, "22333444000190");
    ASSERT_EQ(lida.Servico.ItemServico.Count(), 2);
    EXPECT_EQ(lida.Servico.ItemServico[1].Descricao, "Visita");
    EXPECT_EQ(lida.Servico.ItemServico[1].Quantidade, C(2));
    EXPECT_EQ(lida.Servico.ItemServico[1].ValorUnitario, C(12.5));
    EXPECT_EQ(lida.Servico.ItemServico[1].Tributavel, TnfseSimNao::snNao);
    EXPECT_EQ(lida.Servico.Valores.ValorServicos, C(125));
  }
}

}  // namespace
}  // namespace vorn
