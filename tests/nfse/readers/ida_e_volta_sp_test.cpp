// An RPS written by the SP writer and read back by the SP RPS reader. Only
// what survives is compared: the issue date comes back as the RPS date, the
// service code as the municipal taxation code and the normalised item, and
// the rate as a percentage only for proSP (NotaBlu keeps the fraction).

#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

using teste::C;

// Fills a cancelled RPS with a deduction and ISS withheld. It sets DataEmissao, not
// DataEmissaoRps, and the reader is expected to fill DataEmissaoRps.
void PreencherRps(TNFSe& n) {
  n.Assinatura = "c2lnbmF0dXJl";
  n.IdentificacaoRps.Numero = "123";
  n.IdentificacaoRps.Serie = "A";
  n.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
  // The time part 14:07:09 is expected to be lost; only 2024-03-05 comes back.
  n.DataEmissao = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
  n.Status = TnfseStatusRPS::srCancelado;
  n.TipoTributacaoRPS = TnfseTTributacaoRPS::ttTribforaMunIsento;
  n.Prestador.InscricaoMunicipal = "12345678";
  // This is expected back twice: as "0701", with the dot removed, in CodigoTributacaoMunicipio,
  // and unchanged in ItemListaServico.
  n.Servico.ItemListaServico = "07.01";
  n.Servico.Discriminacao = "Manutencao de sistemas";
  n.Servico.CodigoMunicipio = "3550308";
  n.Servico.Valores.ValorServicos = C(1500.5);
  n.Servico.Valores.ValorDeducoes = C(100);
  n.Servico.Valores.ValorPis = C(9.75);
  // For NotaBlu the expected value is 2.5 / 100 = 0.025.
  n.Servico.Valores.Aliquota = C(2.5);
  n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stRetencao;
  n.Tomador.IdentificacaoTomador.CpfCnpj = "11.444.777/0001-61";
  n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "87654321";
  n.Tomador.IdentificacaoTomador.InscricaoEstadual = "110042490114";
  n.Tomador.RazaoSocial = "Souza e Filhos Ltda";
  n.Tomador.Endereco.Endereco = "Rua das Flores";
  n.Tomador.Endereco.Numero = "100";
  n.Tomador.Endereco.Complemento = "Sala 2";
  n.Tomador.Endereco.Bairro = "Centro";
  n.Tomador.Endereco.CodigoMunicipio = "3550308";
  n.Tomador.Endereco.UF = "SP";
  n.Tomador.Endereco.CEP = "01001-000";
  n.Tomador.Contato.Email = "contato@souza.com.br";
}

TEST(IdaEVoltaSP, WriterRpsReadsBack) {
  struct Case {
    const char* nome;
    P provedor;
    Currency aliquota_lida;
  } casos[] = {{"SP", P::proSP, C(2.5)}, {"NotaBlu", P::proNotaBlu, C(0.025)}};
  for (const Case& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFSe origem;
    PreencherRps(origem);
    TNFSeW escritor(&origem);
    escritor.SetLayOutXML(TLayOutXML::loSP);
    escritor.NFSeWClass().Provedor = c.provedor;
    // When generation fails, the writer's alert list is printed.
    ASSERT_TRUE(escritor.GerarXml()) << escritor.NFSeWClass().Gerador.ListaDeAlertas.Text();
    const std::string xml = escritor.NFSeWClass().Gerador.ArquivoFormatoXML;

    TNFSe lida;
    TNFSeR leitor(lida);
    leitor.Provedor = c.provedor;
    leitor.Leitor().SetArquivo(xml);
    ASSERT_TRUE(leitor.LerXml()) << xml;

    EXPECT_EQ(lida.IdentificacaoRps.Numero, "123");
    EXPECT_EQ(lida.IdentificacaoRps.Serie, "A");
    // The writer is expected to fill the original's ID while generating, so the two IDs are
    // compared with each other rather than with a fixed value.
    EXPECT_EQ(lida.InfID.ID, origem.InfID.ID);
    EXPECT_EQ(lida.DataEmissaoRps, TDateTime::EncodeDate(2024, 3, 5));
    EXPECT_EQ(lida.Status, TnfseStatusRPS::srCancelado);
    EXPECT_EQ(lida.TipoTributacaoRPS, origem.TipoTributacaoRPS);
    EXPECT_EQ(lida.Prestador.InscricaoMunicipal, "12345678");
    EXPECT_EQ(lida.Servico.Discriminacao, origem.Servico.Discriminacao);
    EXPECT_EQ(lida.Servico.CodigoTributacaoMunicipio, "0701");
    EXPECT_EQ(lida.Servico.ItemListaServico, "07.01");
    EXPECT_EQ(lida.Servico.Valores.ValorServicos, C(1500.5));
    EXPECT_EQ(lida.Servico.Valores.ValorDeducoes, C(100));
    EXPECT_EQ(lida.Servico.Valores.ValorPis, C(9.75));
    EXPECT_EQ(lida.Servico.Valores.Aliquota, c.aliquota_lida);
    EXPECT_EQ(lida.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
    EXPECT_EQ(lida.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
    EXPECT_EQ(lida.Tomador.IdentificacaoTomador.InscricaoMunicipal, "87654321");
    EXPECT_EQ(lida.Tomador.IdentificacaoTomador.InscricaoEstadual, "110042490114");
    EXPECT_EQ(lida.Tomador.RazaoSocial, "Souza e Filhos Ltda");
    EXPECT_EQ(lida.Tomador.Endereco.Endereco, "Rua das Flores");
    EXPECT_EQ(lida.Tomador.Endereco.Numero, "100");
    EXPECT_EQ(lida.Tomador.Endereco.Complemento, "Sala 2");
    EXPECT_EQ(lida.Tomador.Endereco.Bairro, "Centro");
    EXPECT_EQ(lida.Tomador.Endereco.CodigoMunicipio, "3550308");
    EXPECT_EQ(lida.Tomador.Endereco.UF, "SP");
    // The hyphen is expected to be dropped, so "01001-000" reads back as "01001000".
    EXPECT_EQ(lida.Tomador.Endereco.CEP, "01001000");
    EXPECT_EQ(lida.Tomador.Contato.Email, "contato@souza.com.br");
  }
}

}  // namespace
}  // namespace vorn
