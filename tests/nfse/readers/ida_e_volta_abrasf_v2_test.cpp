// An RPS written by the ABRASF 2 writer and read back by the ABRASF 2 RPS
// reader. Only what survives is compared: the reader forms its own Id, takes
// the emission as a date and gives the service item in its own form.

#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/date_format.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;

// Fills a whole RPS directly, without NotaTeste. The 100 of deductions makes the base read back as
// 1500 − 100 = 1400.
void PreencherRps(TNFSe& n) {
  n.IdentificacaoRps.Numero = "00123";
  n.IdentificacaoRps.Serie = "A1";
  n.IdentificacaoRps.Tipo = TnfseTipoRPS::trRPS;
  n.DataEmissao = TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9);
  // Given as text with a time, so each provider's reading of the competence can be checked against
  // what it wrote.
  n.Competencia = "01/03/2024 00:00:00";
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retMicroempresarioEmpresaPP;
  n.OptanteSimplesNacional = TnfseSimNao::snSim;
  n.IncentivadorCultural = TnfseSimNao::snNao;
  n.Status = TnfseStatusRPS::srCancelado;
  n.Servico.ItemListaServico = "01.07";
  n.Servico.CodigoCnae = "6201501";
  n.Servico.CodigoTributacaoMunicipio = "0107";
  // The semicolon here, and the ampersand and the hyphenated CEP below, check escaping and
  // punctuation stripping in the round trip.
  n.Servico.Discriminacao = "Manutencao;mensal";
  n.Servico.CodigoMunicipio = "3550308";
  n.Servico.ExigibilidadeISS = TnfseExigibilidadeISS::exiIsencao;
  n.Servico.ResponsavelRetencao = TnfseResponsavelRetencao::rtPrestador;
  TValores& v = n.Servico.Valores;
  v.ValorServicos = C(1500);
  v.ValorDeducoes = C(100);
  v.ValorPis = C(9.75);
  v.ValorIss = C(70);
  v.Aliquota = C(5);
  v.IssRetido = TnfseSituacaoTributaria::stRetencao;
  n.Prestador.Cnpj = "11222333000181";
  n.Prestador.InscricaoMunicipal = "12345";
  n.PrestadorServico.RazaoSocial = "Vorn Sistemas";
  n.Tomador.IdentificacaoTomador.CpfCnpj = "11444777000161";
  n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "4321";
  n.Tomador.RazaoSocial = "Souza & Filhos Ltda";
  n.Tomador.Endereco.Endereco = "Rua das Acacias";
  n.Tomador.Endereco.Numero = "10";
  n.Tomador.Endereco.Bairro = "Centro";
  n.Tomador.Endereco.CodigoMunicipio = "3106200";
  n.Tomador.Endereco.UF = "MG";
  n.Tomador.Endereco.CEP = "30140-000";
  n.Tomador.Contato.Telefone = "3133334444";
  n.Tomador.Contato.Email = "contato@souza.com.br";
}

TEST(IdaEVoltaABRASFv2, WriterRpsReadsBack) {
  struct Case {
    const char* name;
    P provedor;
    const char* prefixo;
    const char* competencia_lida;  // the competence text as written
    Currency iss_retido;           // the RPS set takes the ISS value
    // Most providers keep the exemption that was written, so this defaults to it.
    TnfseExigibilidadeISS exigibilidade = TnfseExigibilidadeISS::exiIsencao;
  };
  const Case cases[] = {
      {"abrasf", P::proABRASFv2, "", "01/03/2024 00:00:00", C(0)},
      {"abrasf_prefix_cleaned", P::proABRASFv2, "ns4:", "01/03/2024 00:00:00", C(0)},
      {"webiss", P::proWebISSv2, "", "2024-03-01", C(0)},
      {"tecnos_date_time_text", P::ProTecnos, "", "01/03/2024 00:00:00", C(0)},
      {"virtual", P::proVirtual, "", "01/03/2024 00:00:00", C(0)},
      {"iibrasil_tomadorservico_no_exigibility", P::proiiBrasilv2, "", "2024-03-01", C(0),
       TnfseExigibilidadeISS::exiExigivel},
      {"digifred_cpfcnpj", P::proDigifred, "", "01/03/2024 00:00:00", C(0)},
      {"isse_iss_withheld", P::proISSe, "", "01/03/2024 00:00:00", C(70)},
      {"pronim_whole_values", P::proPronimv2, "", "2024-03-01", C(70)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNFSe origem;
    PreencherRps(origem);
    TNFSeW escritor(&origem);
    escritor.SetLayOutXML(TLayOutXML::loABRASFv2);
    TNFSeWClass& w = escritor.NFSeWClass();
    w.Provedor = c.provedor;
    w.Prefixo4 = c.prefixo;
    w.Identificador = "Id";
    w.URL = "http://www.exemplo.gov.br/nfse";
    w.DefTipos = "tipos.xsd";
    w.ServicoEnviar = "envio.xsd";
    escritor.GerarXml();
    std::string xml = w.Gerador.ArquivoFormatoXML;
    if (!std::string(c.prefixo).empty()) xml = RemoverPrefixosXml(xml, c.provedor);

    const Leitura leitura(c.provedor, xml);
    ASSERT_TRUE(leitura.resultado) << xml;
    const TNFSe& lida = leitura.nfse;

    EXPECT_EQ(lida.IdentificacaoRps.Numero, "00123");
    EXPECT_EQ(lida.IdentificacaoRps.Serie, "A1");
    EXPECT_EQ(lida.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
    EXPECT_EQ(lida.InfID.ID, "00123A1");
    // The reader takes the emission as a date only, so 14:07:09 is lost.
    EXPECT_EQ(lida.DataEmissao, TDateTime::EncodeDate(2024, 3, 5));
    EXPECT_EQ(lida.DataEmissaoRps, TDateTime::EncodeDate(2024, 3, 5));
    EXPECT_EQ(lida.Status, TnfseStatusRPS::srCancelado);
    EXPECT_EQ(lida.Competencia, c.competencia_lida);
    EXPECT_EQ(lida.OptanteSimplesNacional, TnfseSimNao::snSim);

    const TDadosServico& s = lida.Servico;
    EXPECT_EQ(s.ItemListaServico, "01.07");
    EXPECT_EQ(s.Discriminacao, "Manutencao;mensal");
    EXPECT_EQ(s.CodigoMunicipio, "3550308");
    EXPECT_EQ(s.ExigibilidadeISS, c.exigibilidade);
    EXPECT_EQ(s.ResponsavelRetencao, TnfseResponsavelRetencao::rtPrestador);
    EXPECT_EQ(s.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
    EXPECT_EQ(s.Valores.ValorServicos, C(1500));
    EXPECT_EQ(s.Valores.ValorDeducoes, C(100));
    EXPECT_EQ(s.Valores.ValorPis, C(9.75));
    EXPECT_EQ(s.Valores.ValorIss, C(70));
    EXPECT_EQ(s.Valores.Aliquota, C(5));
    EXPECT_EQ(s.Valores.ValorIssRetido, c.iss_retido);
    // Net value is services less PIS less withheld ISS: 1500 − 9.75 − 0 = 1490.25, or 1420.25 when
    // 70 is withheld. The deductions do not enter it.
    EXPECT_EQ(s.Valores.ValorLiquidoNfse, C(1500) - C(9.75) - c.iss_retido);
    // 1500 of services less 100 of deductions.
    EXPECT_EQ(s.Valores.BaseCalculo, C(1400));

    EXPECT_EQ(lida.Prestador.Cnpj, "11222333000181");
    EXPECT_EQ(lida.Prestador.InscricaoMunicipal, "12345");
    EXPECT_EQ(lida.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");

    const TDadosTomador& t = lida.Tomador;
    EXPECT_EQ(t.IdentificacaoTomador.CpfCnpj, "11444777000161");
    EXPECT_EQ(t.IdentificacaoTomador.InscricaoMunicipal, "4321");
    EXPECT_EQ(t.RazaoSocial, "Souza & Filhos Ltda");
    EXPECT_EQ(t.Endereco.Endereco, "Rua das Acacias");
    EXPECT_EQ(t.Endereco.Numero, "10");
    EXPECT_EQ(t.Endereco.CodigoMunicipio, "3106200");
    // Only the code was written; the city name and UF come back from the reader.
    EXPECT_EQ(t.Endereco.xMunicipio, "Belo Horizonte/MG");
    EXPECT_EQ(t.Endereco.UF, "MG");
    // Written as "30140-000", read back as digits only.
    EXPECT_EQ(t.Endereco.CEP, "30140000");
    EXPECT_EQ(t.Contato.Telefone, "3133334444");
    EXPECT_EQ(t.Contato.Email, "contato@souza.com.br");
  }
}

}  // namespace
}  // namespace vorn::teste
