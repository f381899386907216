// An RPS written by the ABRASF 1 writer and read back by the ABRASF 1 RPS
// reader. The two are not exact inverses, so only what survives is compared:
// rates come back as each provider writes them, the service item comes back
// in the reader's form and codes are completed.

#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;

// The basic note as these providers are sent it: nature 2, replacing RPS
// 122, codes without punctuation, a taker of Belo Horizonte and an
// intermediary.
void ComoABRASFv1(TNFSe& n) {
  n.NaturezaOperacao = TnfseNaturezaOperacao::no2;
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retMicroempresarioEmpresaPP;
  n.OptanteSimplesNacional = TnfseSimNao::snSim;
  n.RpsSubstituido.Numero = "122";
  n.RpsSubstituido.Serie = "A1";
  // Written without its dot and read back as "07.01", while CodigoTributacaoMunicipio keeps
  // "0701".
  n.Servico.ItemListaServico = "0701";
  n.Servico.CodigoCnae = "6201501";
  n.Servico.CodigoTributacaoMunicipio = "0701";
  n.Servico.Discriminacao = "Manutencao de sistemas";
  n.Prestador.Cnpj = "11222333000181";
  n.Tomador.IdentificacaoTomador.CpfCnpj = "11444777000161";
  n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "4321";
  n.Tomador.RazaoSocial = "Souza e Filhos Ltda";
  n.Tomador.Endereco.Endereco = "Rua das Acacias";
  n.Tomador.Endereco.Numero = "10";
  n.Tomador.Endereco.Complemento = "Sala 2";
  n.Tomador.Endereco.Bairro = "Centro";
  n.Tomador.Endereco.CodigoMunicipio = "3106200";
  n.Tomador.Endereco.UF = "MG";
  n.Tomador.Endereco.CEP = "30140000";
  n.Tomador.Contato.Telefone = "3133334444";
  n.Tomador.Contato.Email = "contato@souza.com.br";
  n.IntermediarioServico.RazaoSocial = "Agencia Intermediaria Ltda";
  n.IntermediarioServico.CpfCnpj = "22333444000190";
  n.IntermediarioServico.InscricaoMunicipal = "998877";
}

// For each provider, writes the note in the ABRASF 1 layout, reads the XML back through Leitura
// and compares field by field. SCOPED_TRACE puts the case name on every failure.
TEST(IdaEVoltaABRASFv1, WriterRpsReadsBack) {
  struct Case {
    const char* name;
    P provedor;
    Currency aliquota_lida;  // as this provider writes the rate of 5
    // The Id the writer leaves in origem.InfID.ID: number plus series, except Recife's "rps" plus
    // number.
    const char* id_escrito;
  };
  // GINFES writes the rate as a fraction, so a rate of 5 reads back as 0.05.
  const Case cases[] = {
      {"abrasf", P::proABRASFv1, C(5), "00123A1"},
      {"ginfes_rate_in_hundredths", P::proGINFES, C(0.05), "00123A1"},
      {"issnet", P::proISSNET, C(5), "00123A1"},
      {"isscuritiba", P::proIssCuritiba, C(5), "00123A1"},
      {"betha", P::proBetha, C(5), "00123A1"},
      {"recife_other_id", P::proRecife, C(5), "rps00123"},
      {"simpliss_items", P::proSimplISS, C(5), "00123A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNFSe origem;
    // ComoABRASFv1 sets no emission date, service value, municipal registration or work code.
    // Those expected values come from NotaTeste's base note or from ComConstrucaoCivil.
    NotaTeste().Rps("00123").Com(ComoABRASFv1).Com(ComConstrucaoCivil).Preencher(origem);
    // Only the SimplISS case adds items, and only that case expects any to be read back.
    if (c.provedor == P::proSimplISS) {
      TItemServicoCollectionItem& a = origem.Servico.ItemServico.New();
      a.Descricao = "Peca";
      a.Quantidade = C(2);
      a.ValorUnitario = C(10.5);
      TItemServicoCollectionItem& b = origem.Servico.ItemServico.New();
      b.Descricao = "Hora";
      b.Quantidade = C(1.5);
      b.ValorUnitario = C(10);
    }
    TNFSeW escritor(&origem);
    escritor.SetLayOutXML(TLayOutXML::loABRASFv1);
    escritor.NFSeWClass().Provedor = c.provedor;
    escritor.NFSeWClass().URL = "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd";
    escritor.NFSeWClass().Identificador = "Id";
    escritor.GerarXml();
    const std::string xml = escritor.NFSeWClass().Gerador.ArquivoFormatoXML;
    // GerarXml fills InfID.ID on origem as it writes.
    EXPECT_EQ(origem.InfID.ID, c.id_escrito);

    const Leitura leitura(c.provedor, xml);
    ASSERT_TRUE(leitura.resultado) << xml;
    const TNFSe& lida = leitura.nfse;

    EXPECT_EQ(lida.IdentificacaoRps.Numero, "00123");
    EXPECT_EQ(lida.IdentificacaoRps.Serie, "A1");
    EXPECT_EQ(lida.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
    // The reader builds the Id from number and series, so Recife's written "rps00123" still reads
    // back as "00123A1".
    EXPECT_EQ(lida.InfID.ID, "00123A1");
    EXPECT_EQ(lida.DataEmissao, origem.DataEmissao);
    EXPECT_EQ(lida.DataEmissaoRps, TDateTime::EncodeDate(2024, 3, 5));
    EXPECT_EQ(lida.NaturezaOperacao, origem.NaturezaOperacao);
    EXPECT_EQ(lida.OptanteSimplesNacional, origem.OptanteSimplesNacional);
    EXPECT_EQ(lida.IncentivadorCultural, origem.IncentivadorCultural);
    EXPECT_EQ(lida.Status, origem.Status);
    EXPECT_EQ(lida.RpsSubstituido.Numero, "122");
    EXPECT_EQ(lida.Servico.ItemListaServico, "07.01");
    EXPECT_EQ(lida.Servico.CodigoTributacaoMunicipio, "0701");
    EXPECT_EQ(lida.Servico.Discriminacao, origem.Servico.Discriminacao);
    // ComoABRASFv1 does not set the service municipality, so this value comes from the base note.
    EXPECT_EQ(lida.Servico.CodigoMunicipio, "3550308");
    EXPECT_EQ(lida.Servico.Valores.ValorServicos, C(1500));
    // 5% of 1500 is 75.
    EXPECT_EQ(lida.Servico.Valores.ValorIss, C(75));
    EXPECT_EQ(lida.Servico.Valores.Aliquota, c.aliquota_lida);
    EXPECT_EQ(lida.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stNormal);
    EXPECT_EQ(lida.Prestador.Cnpj, "11222333000181");
    EXPECT_EQ(lida.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");
    EXPECT_EQ(lida.Prestador.InscricaoMunicipal, "12345");
    EXPECT_EQ(lida.Tomador.RazaoSocial, origem.Tomador.RazaoSocial);
    EXPECT_EQ(lida.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
    EXPECT_EQ(lida.Tomador.IdentificacaoTomador.InscricaoMunicipal, "4321");
    EXPECT_EQ(lida.Tomador.Endereco.Endereco, "Rua das Acacias");
    EXPECT_EQ(lida.Tomador.Endereco.Numero, "10");
    EXPECT_EQ(lida.Tomador.Endereco.Bairro, "Centro");
    EXPECT_EQ(lida.Tomador.Endereco.CodigoMunicipio, "3106200");
    // ComoABRASFv1 gives only the code 3106200, yet the city is read back as name and UF joined by
    // a slash.
    EXPECT_EQ(lida.Tomador.Endereco.xMunicipio, "Belo Horizonte/MG");
    EXPECT_EQ(lida.Tomador.Endereco.UF, "MG");
    EXPECT_EQ(lida.Tomador.Endereco.CEP, "30140000");
    EXPECT_EQ(lida.Tomador.Contato.Email, "contato@souza.com.br");
    EXPECT_EQ(lida.IntermediarioServico.RazaoSocial, "Agencia Intermediaria Ltda");
    EXPECT_EQ(lida.IntermediarioServico.CpfCnpj, "22333444000190");
    EXPECT_EQ(lida.ConstrucaoCivil.CodigoObra, "OB-77");
    EXPECT_EQ(lida.ConstrucaoCivil.Art, "ART123");

    const int itens = c.provedor == P::proSimplISS ? 2 : 0;
    ASSERT_EQ(lida.Servico.ItemServico.Count(), itens);
    if (itens == 2) {
      EXPECT_EQ(lida.Servico.ItemServico[0].Descricao, "Peca");
      // ValorTotal is quantity times unit value: 2 × 10.5 = 21 and 1.5 × 10 = 15.
      EXPECT_EQ(lida.Servico.ItemServico[0].ValorTotal, C(21));
      EXPECT_EQ(lida.Servico.ItemServico[1].Quantidade, C(1.5));
      EXPECT_EQ(lida.Servico.ItemServico[1].ValorTotal, C(15));
    }
  }
}

}  // namespace
}  // namespace vorn::teste
