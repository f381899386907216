/*
 * Checks the ISSDSF RPS and invoice readers. A batch fixture with a header pins the RPS mapping,
 * and an invoice fixture checks that the first occurrence of each element is read while every item
 * is collected. Tables cover how the operation and taxation letters give the nature of the
 * operation, and how municipality codes convert or raise. A separate test shows the defaults left
 * when values are absent.
 */
#include <gtest/gtest.h>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/exception.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using NO = TnfseNaturezaOperacao;

using teste::C;
using teste::Fixture;
using teste::Leitura;

TEST(LerRpsISSDSF, BatchWithHeader) {
  Leitura l(P::proIssDSF, Fixture("rps_issdsf_lote.xml"));
  ASSERT_TRUE(l.resultado);
  const TNFSe& n = l.nfse;
  EXPECT_EQ(n.Prestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.PrestadorServico.RazaoSocial, "Tech Sistemas Ltda");
  EXPECT_EQ(n.PrestadorServico.Endereco.CodigoMunicipio, "3304557");
  EXPECT_EQ(n.IdentificacaoRps.Numero, "0077");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "NF");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
  EXPECT_EQ(n.InfID.ID, "0077");
  // Emission date and time, seconds included, are combined into one value.
  EXPECT_EQ(n.DataEmissaoRps, TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
  EXPECT_EQ(n.SeriePrestacao, "99");
  EXPECT_EQ(n.Prestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(n.PrestadorServico.Contato.Telefone, "01198765432");
  EXPECT_EQ(n.Tomador.Contato.Telefone, "33334444");
  EXPECT_EQ(n.Tomador.RazaoSocial, "Souza & Filhos Ltda");
  EXPECT_EQ(n.Tomador.Endereco.TipoLogradouro, "Rua");
  EXPECT_EQ(n.Tomador.Endereco.Complemento, "Sala 2");
  EXPECT_EQ(n.Tomador.Endereco.TipoBairro, "Bairro");
  EXPECT_EQ(n.Tomador.Endereco.CodigoMunicipio, "3550308");
  EXPECT_EQ(n.Tomador.Endereco.xMunicipio, "Sao Paulo");
  EXPECT_EQ(n.Tomador.Endereco.UF, "SP");
  // Both the foreign document and the CNPJ are kept for the taker.
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.DocTomadorEstrangeiro, "P1234567");
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(n.Servico.CodigoCnae, "6201501");
  EXPECT_EQ(n.Servico.CodigoMunicipio, "3304557");
  EXPECT_EQ(n.Servico.Valores.Aliquota, C(5));
  EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
  EXPECT_EQ(n.TipoRecolhimento, "R");
  // Operation b, taxation t, in lower case.
  EXPECT_EQ(n.NaturezaOperacao, NO::no1);
  // The same letters also fill the material-deduction flag, the operation and the taxation fields.
  EXPECT_EQ(n.DeducaoMateriais, TnfseSimNao::snSim);
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snNao);
  EXPECT_EQ(n.Servico.Operacao, TOperacao::toComDeducaoMateriais);
  EXPECT_EQ(n.Servico.Tributacao, TTributacao::ttTributavel);
  EXPECT_EQ(n.Servico.Valores.AliquotaPis, C(0.65));
  EXPECT_EQ(n.OutrasInformacoes, "Pedido 42");
  EXPECT_EQ(n.MotivoCancelamento, "Emitido por engano");
  EXPECT_EQ(n.IntermediarioServico.CpfCnpj, "22333444000190");
  ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
  EXPECT_EQ(n.Servico.ItemServico[1].Descricao, "Visita");
  EXPECT_EQ(n.Servico.ItemServico[1].Tributavel, TnfseSimNao::snNao);
  EXPECT_EQ(n.Servico.ItemServico[1].Quantidade, C(2));
  // The RPS reader subtracts no federal taxes.
  EXPECT_EQ(n.Servico.Valores.ValorServicos, C(150));
  EXPECT_EQ(n.Servico.Valores.ValorLiquidoNfse, C(150));
  EXPECT_EQ(n.Servico.Valores.BaseCalculo, C(150));
  // The batch yields no deduction entries.
  EXPECT_EQ(n.Servico.Deducao.Count(), 0);
}

TEST(LerNotaISSDSF, FirstOccurrenceOfEachElementAndEveryItem) {
  Leitura l(P::proIssDSF, Fixture("nota_issdsf.xml"));
  ASSERT_TRUE(l.resultado);
  const TNFSe& n = l.nfse;
  EXPECT_EQ(n.Numero, "456");
  EXPECT_EQ(n.NumeroLote, "31");
  EXPECT_EQ(n.CodigoVerificacao, "AB12CD34");
  EXPECT_EQ(n.DataEmissaoRps, TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9));
  // The invoice's emission date equals the RPS emission date.
  EXPECT_EQ(n.DataEmissao, n.DataEmissaoRps);
  // The period is formatted as year and month: 202403 for March 2024.
  EXPECT_EQ(n.Competencia, "202403");
  EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
  EXPECT_EQ(n.IdentificacaoRps.Numero, "0077");
  EXPECT_EQ(n.InfID.ID, "0077");
  EXPECT_EQ(n.Prestador.InscricaoMunicipal, "");
  EXPECT_EQ(n.PrestadorServico.Contato.Telefone, "01198765432");
  EXPECT_EQ(n.Tomador.Endereco.CodigoMunicipio, "3550308");
  // Unlike the batch, the invoice reader's municipality name carries "/SP".
  EXPECT_EQ(n.Tomador.Endereco.xMunicipio, "Sao Paulo/SP");
  EXPECT_EQ(n.Tomador.Endereco.UF, "SP");
  EXPECT_EQ(n.Tomador.Contato.Telefone, "1133334444");
  EXPECT_EQ(n.Servico.CodigoCnae, "6201501");
  EXPECT_EQ(n.Servico.CodigoTributacaoMunicipio, "6201501");
  EXPECT_EQ(n.Servico.CodigoMunicipio, "3304557");
  // Service municipality differs from the provider's (which the note lacks).
  EXPECT_EQ(n.NaturezaOperacao, NO::no2);
  EXPECT_EQ(n.Servico.Valores.IssRetido, TnfseSituacaoTributaria::stNormal);
  EXPECT_EQ(n.Servico.Discriminacao, "Manutencao de sistemas");
  EXPECT_EQ(n.OutrasInformacoes, "");
  ASSERT_EQ(n.Servico.Deducao.Count(), 1);
  EXPECT_EQ(n.Servico.Deducao[0].DeducaoPor, TnfseDeducaoPor::dpValor);
  EXPECT_EQ(n.Servico.Deducao[0].TipoDeducao, TnfseTipoDeducao::tdSubEmpreitada);
  // One deduction by value, of the sub-contracting type, for 10.
  EXPECT_EQ(n.Servico.Deducao[0].ValorDeduzir, C(10));
  ASSERT_EQ(n.Servico.ItemServico.Count(), 2);
  EXPECT_EQ(n.Servico.Valores.ValorServicos, C(150));
  EXPECT_EQ(n.Servico.Valores.ValorLiquidoNfse, C(149));
  EXPECT_EQ(n.Servico.Valores.BaseCalculo, C(149));
}

// Wraps the body in the Nota root used by the invoice cases.
std::string Nota(const std::string& corpo) { return "<Nota>" + corpo + "</Nota>"; }

// Operation A with taxation N gives no7. A with T gives no1 when the place of service is the
// provider's municipality, and no2 otherwise. Taxation K gives no5 whatever the operation. C with
// C gives no3 and C with F gives no4, in either letter case. Without an Operacao the preset value
// is kept.
TEST(LerNotaISSDSF, NatureOfTheOperation) {
  struct Case {
    const char* nome;
    const char* corpo;
    const char* municipio_prestador;
    NO esperada;
  } casos[] = {
      {"A with N", "<Operacao>A</Operacao><Tributacao>N</Tributacao>", "", NO::no7},
      {"A with T, same municipality",
       "<Operacao>A</Operacao><Tributacao>T</Tributacao><MunicipioPrestacao>7107</"
       "MunicipioPrestacao>",
       "3550308", NO::no1},
      {"A with T, other municipality",
       "<Operacao>A</Operacao><Tributacao>T</Tributacao><MunicipioPrestacao>6001</"
       "MunicipioPrestacao>",
       "3550308", NO::no2},
      {"K whatever the operation", "<Operacao>C</Operacao><Tributacao>K</Tributacao>", "", NO::no5},
      {"C with C", "<Operacao>C</Operacao><Tributacao>C</Tributacao>", "", NO::no3},
      {"C with F", "<Operacao>c</Operacao><Tributacao>f</Tributacao>", "", NO::no4},
      {"no operation leaves it", "<Tributacao>T</Tributacao>", "", NO::no8},
  };
  for (const Case& c : casos) {
    TNFSe nfse;
    // The preset no8 lets the last case show that the reader left the field unchanged.
    nfse.NaturezaOperacao = NO::no8;
    // MunicipioPrestacao 7107 counts as the same municipality as 3550308, the conversion that
    // MunicipalityCodes expects for CidadeTomador.
    nfse.PrestadorServico.Endereco.CodigoMunicipio = c.municipio_prestador;
    TNFSeR leitor(nfse);
    leitor.Provedor = P::proIssDSF;
    leitor.Leitor().SetArquivo(Nota(c.corpo));
    ASSERT_TRUE(leitor.LerXml()) << c.nome;
    EXPECT_EQ(nfse.NaturezaOperacao, c.esperada) << c.nome;
  }
}

TEST(LerNotaISSDSF, AbsentValues) {
  Leitura l(P::proIssDSF, Nota("<NumeroNFe>9</NumeroNFe>"));
  EXPECT_EQ(l.nfse.Numero, "9");
  // The zero date formats as 189912, that is year 1899, month 12.
  EXPECT_EQ(l.nfse.Competencia, "189912");
  EXPECT_EQ(l.nfse.DataEmissao.Ms(), 0);
  EXPECT_EQ(l.nfse.Tomador.Endereco.CodigoMunicipio, "");
  EXPECT_EQ(l.nfse.Servico.CodigoMunicipio, "");

  // A SIAFI code without IBGE code names no municipality.
  Leitura sem(P::proIssDSF, Nota("<CidadeTomador>9999</CidadeTomador>"));
  // An unmapped code yields "-1" with an empty name and state.
  EXPECT_EQ(sem.nfse.Tomador.Endereco.CodigoMunicipio, "-1");
  EXPECT_EQ(sem.nfse.Tomador.Endereco.xMunicipio, "");
  EXPECT_EQ(sem.nfse.Tomador.Endereco.UF, "");

  // Without any of its texts the invoice reader only sets the totals.
  TNFSe nfse;
  nfse.Servico.Valores.ValorServicos = C(10);
  nfse.Servico.Valores.ValorPis = C(1);
  TNFSeR leitor(nfse);
  leitor.Provedor = P::proIssDSF;
  leitor.Leitor().SetArquivo("<NFS-e><Numero>1</Numero></NFS-e>");
  EXPECT_TRUE(leitor.LerXml());
  EXPECT_EQ(nfse.Numero, "");
  // 9 is the preset ValorServicos of 10 less the preset PIS of 1.
  EXPECT_EQ(nfse.Servico.Valores.ValorLiquidoNfse, C(9));
}

// Runs with proCTA. Absent or empty codes stay empty, and 7107 gives 3550308 even under an empty
// header. Letters raise EConvertError.
TEST(LerRpsISSDSF, MunicipalityCodes) {
  struct Case {
    const char* nome;
    const char* texto;
    const char* cidade_tomador;  // nullptr: EConvertError
  } casos[] = {
      {"absent", "<RPS><NumeroRPS>1</NumeroRPS></RPS>", ""},
      {"empty", "<RPS><CidadeTomador></CidadeTomador><MunicipioPrestacao/></RPS>", ""},
      {"header without city",
       "<Cabecalho></Cabecalho><RPS><CidadeTomador>7107</CidadeTomador></RPS>", "3550308"},
      {"letters", "<RPS><CidadeTomador>71A7</CidadeTomador></RPS>", nullptr},
  };
  for (const Case& c : casos) {
    TNFSe nfse;
    TNFSeR leitor(nfse);
    leitor.Provedor = P::proCTA;
    leitor.Leitor().SetArquivo(c.texto);
    // The letters case only has to throw, so nothing else is checked for it.
    if (c.cidade_tomador == nullptr) {
      EXPECT_THROW(leitor.LerXml(), EConvertError) << c.nome;
      continue;
    }
    EXPECT_TRUE(leitor.LerXml()) << c.nome;
    EXPECT_EQ(nfse.Tomador.Endereco.CodigoMunicipio, c.cidade_tomador) << c.nome;
  }
}

}  // namespace
}  // namespace vorn
