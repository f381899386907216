// An RPS written by the Agili writer and read back by the Agili RPS reader,
// in both versions. Only what survives is compared: the date loses its
// time, item codes come back in the reader's form, and the item's unit
// value comes back as its service value.

#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::C;

// Fills a cupom-type RPS with every federal tax, an access key, a punctuated CPF taker and two
// items. Both Agili versions are written from it.
void PreencherRps(TNFSe& n) {
  n.IdentificacaoRps.Numero = "00123";
  n.IdentificacaoRps.Serie = "A1";
  n.IdentificacaoRps.Tipo = TnfseTipoRPS::trCupom;
  n.DataEmissao = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retCooperativa;
  n.OptanteSimplesNacional = TnfseSimNao::snNao;
  n.OutrasInformacoes = "Pedido 42";
  // No replaced invoice: an RPS holding "<NfseSubstituida" is taken for an
  // invoice by the root dispatch.
  TDadosServico& s = n.Servico;
  s.CodigoCnae = "6201501";
  s.CodigoTributacaoMunicipio = "0107";
  s.ExigibilidadeISS = TnfseExigibilidadeISS::exiSuspensaProcessoAdministrativo;
  s.ResponsavelRetencao = TnfseResponsavelRetencao::rtIntermediario;
  s.MunicipioIncidencia = 3550308;
  s.NumeroProcesso = "PROC-9";
  TValores& v = s.Valores;
  v.ValorServicos = C(1500);
  v.DescontoIncondicionado = C(10);
  v.ValorPis = C(1);
  v.ValorCofins = C(2);
  v.ValorInss = C(3);
  v.ValorIr = C(4);
  v.ValorCsll = C(5);
  // The figures agree: base 1500 − 10 = 1490, ISS 5% of 1490 = 74.5, and net 1500 − (1+2+3+4+5) −
  // 74.5 − 10 = 1400.5.
  v.BaseCalculo = C(1490);
  v.Aliquota = C(5);
  v.ValorIss = C(74.5);
  v.IssRetido = TnfseSituacaoTributaria::stRetencao;
  v.ValorLiquidoNfse = C(1400.5);
  n.Prestador.ChaveAcesso = "0123456789abcdef0123456789abcdef";
  n.Prestador.Cnpj = "11222333000181";
  n.Prestador.InscricaoMunicipal = "12345";
  TDadosTomador& t = n.Tomador;
  // Written with punctuation; expected back as "12345678909".
  t.IdentificacaoTomador.CpfCnpj = "123.456.789-09";
  t.IdentificacaoTomador.InscricaoMunicipal = "4321";
  t.RazaoSocial = "Souza e Filhos Ltda";
  t.Endereco.TipoLogradouro = "Rua";
  t.Endereco.Endereco = "Rua das Acacias";
  t.Endereco.Numero = "10";
  t.Endereco.Complemento = "Sala 2";
  t.Endereco.Bairro = "Centro";
  t.Endereco.CodigoMunicipio = "3106200";
  t.Endereco.UF = "MG";
  t.Endereco.CEP = "30140-000";
  t.Contato.Telefone = "(31) 3333-4444";
  t.Contato.Email = "contato@souza.com.br";
  // Item 1 has code "1.07", quantity 1.5, unit value 100 and discount 1. Item 2 has "14.01", 3,
  // 200 and 2. The first code is expected back as "01.07".
  for (int i = 1; i <= 2; ++i) {
    TItemServicoCollectionItem& item = s.ItemServico.New();
    item.Discriminacao = "Servico " + std::to_string(i);
    item.CodLCServ = i == 1 ? "1.07" : "14.01";
    item.Quantidade = C(i * 1.5);
    item.ValorUnitario = C(100 * i);
    item.DescontoIncondicionado = C(i);
  }
}

// Runs the same RPS through both Agili versions. The v1 flag picks the expectations that differ
// between them.
TEST(IdaEVoltaAgili, WriterRpsReadsBack) {
  struct Case {
    const char* name;
    P provedor;
    TVersaoNFSe versao;
  };
  const Case cases[] = {
      {"version 1", P::proAgili, TVersaoNFSe::ve100},
      {"version 2", P::proAgiliv2, TVersaoNFSe::ve200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool v1 = c.versao == TVersaoNFSe::ve100;
    TNFSe origem;
    PreencherRps(origem);
    TNFSeW escritor(&origem);
    escritor.SetLayOutXML(TLayOutXML::loAgili);
    escritor.NFSeWClass().Provedor = c.provedor;
    escritor.NFSeWClass().VersaoNFSe = c.versao;
    escritor.NFSeWClass().URL = "http://www.exemplo.gov.br/nfse";
    escritor.NFSeWClass().ServicoEnviar = "envio.xsd";
    escritor.NFSeWClass().Identificador = "Id";
    escritor.GerarXml();
    const std::string xml = escritor.NFSeWClass().Gerador.ArquivoFormatoXML;

    // Reads directly with TNFSeR and checks LerXml's result.
    TNFSe lida;
    TNFSeR leitor(lida);
    leitor.Provedor = c.provedor;
    leitor.Leitor().SetArquivo(xml);
    ASSERT_TRUE(leitor.LerXml()) << xml;

    EXPECT_EQ(lida.IdentificacaoRps.Numero, "00123");
    EXPECT_EQ(lida.IdentificacaoRps.Serie, "A1");
    EXPECT_EQ(lida.IdentificacaoRps.Tipo, TnfseTipoRPS::trCupom);
    // Compared with the Id the writer left on origem, not with a fixed text.
    EXPECT_EQ(lida.InfID.ID, origem.InfID.ID);
    EXPECT_EQ(lida.DataEmissao, TDateTime::EncodeDate(2024, 3, 5));
    EXPECT_EQ(lida.DataEmissaoRps, TDateTime::EncodeDate(2024, 3, 5));
    EXPECT_EQ(lida.RegimeEspecialTributacao, origem.RegimeEspecialTributacao);
    EXPECT_EQ(lida.OptanteSimplesNacional, TnfseSimNao::snNao);
    EXPECT_EQ(lida.Servico.ExigibilidadeISS, origem.Servico.ExigibilidadeISS);
    // Version 2 reads the withholding party back as rtPrestador although rtIntermediario was
    // written.
    EXPECT_EQ(lida.Servico.ResponsavelRetencao, v1 ? TnfseResponsavelRetencao::rtIntermediario
                                                   : TnfseResponsavelRetencao::rtPrestador);
    EXPECT_EQ(lida.Servico.MunicipioIncidencia, 3550308);
    EXPECT_EQ(lida.Servico.CodigoTributacaoMunicipio, "0107");
    // Only version 1 brings back the CNAE, in punctuated form, along with the process number and
    // the other information. Version 2 leaves all three empty.
    EXPECT_EQ(lida.Servico.CodigoCnae, v1 ? "62.0.1-5.01" : "");
    // PreencherRps sets no note-level item, yet the second item's code comes back here.
    EXPECT_EQ(lida.Servico.ItemListaServico, "14.01");
    EXPECT_EQ(lida.Servico.NumeroProcesso, v1 ? "PROC-9" : "");
    EXPECT_EQ(lida.OutrasInformacoes, v1 ? "Pedido 42" : "");

    const TValores& v = lida.Servico.Valores;
    EXPECT_EQ(v.ValorServicos, C(1500));
    EXPECT_EQ(v.DescontoIncondicionado, C(10));
    EXPECT_EQ(v.ValorPis, C(1));
    EXPECT_EQ(v.ValorCofins, C(2));
    EXPECT_EQ(v.ValorInss, C(3));
    EXPECT_EQ(v.ValorIr, C(4));
    EXPECT_EQ(v.ValorCsll, C(5));
    EXPECT_EQ(v.BaseCalculo, C(1490));
    EXPECT_EQ(v.Aliquota, C(5));
    EXPECT_EQ(v.ValorIss, C(74.5));
    // ValorIssRetido is not set on origem, yet it reads back as the full 74.5 of ISS.
    EXPECT_EQ(v.ValorIssRetido, C(74.5));
    EXPECT_EQ(v.ValorLiquidoNfse, C(1400.5));

    EXPECT_EQ(lida.Prestador.ChaveAcesso, origem.Prestador.ChaveAcesso);
    EXPECT_EQ(lida.Prestador.Cnpj, "11222333000181");
    EXPECT_EQ(lida.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");
    EXPECT_EQ(lida.Prestador.InscricaoMunicipal, "12345");

    const TDadosTomador& t = lida.Tomador;
    EXPECT_EQ(t.RazaoSocial, "Souza e Filhos Ltda");
    EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "12345678909");
    EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "4321");
    EXPECT_EQ(t.Endereco.TipoLogradouro, "Rua");
    EXPECT_EQ(t.Endereco.Endereco, "Rua das Acacias");
    EXPECT_EQ(t.Endereco.Numero, "10");
    EXPECT_EQ(t.Endereco.Complemento, "Sala 2");
    EXPECT_EQ(t.Endereco.Bairro, "Centro");
    EXPECT_EQ(t.Endereco.CodigoMunicipio, "3106200");
    EXPECT_EQ(t.Endereco.xMunicipio, "Belo Horizonte/MG");
    EXPECT_EQ(t.Endereco.UF, "MG");
    EXPECT_EQ(t.Endereco.CEP, "30140000");
    // Written as "(31) 3333-4444", read back as digits only.
    EXPECT_EQ(t.Contato.Telefone, "3133334444");
    EXPECT_EQ(t.Contato.Email, "contato@souza.com.br");

    ASSERT_EQ(lida.Servico.ItemServico.Count(), 2);
    for (int i = 0; i < 2; ++i) {
      const TItemServicoCollectionItem& item = lida.Servico.ItemServico[i];
      EXPECT_EQ(item.Discriminacao, "Servico " + std::to_string(i + 1));
      EXPECT_EQ(item.CodLCServ, i == 0 ? "01.07" : "14.01");
      EXPECT_EQ(item.Quantidade, C((i + 1) * 1.5));
      // The unit value comes back in ValorServicos, not multiplied by the quantity: item 1 gives
      // 100, not 150.
      EXPECT_EQ(item.ValorServicos, C(100 * (i + 1)));
      EXPECT_EQ(item.DescontoIncondicionado, C(i + 1));
    }
  }
}

}  // namespace
}  // namespace vorn
