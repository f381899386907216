/*
 * Tests for reading CONAM returns with TNFSeR, where a note comes as a Reg20Item record or a
 * CompNfse group and its federal taxes as Reg30 items. Most cases go through Leitura, which takes
 * a provider and text and exposes the filled nfse together with the boolean result. The date cases
 * instead drive LerNota on a preset TNFSe, to see which fields are overwritten. A final round trip
 * feeds this reader the text produced by the CONAM writer.
 */
#include <gtest/gtest.h>

#include <string>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/exception.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;
using enum TnfseSituacaoTributaria;

// Every record built here carries the RPS date 14/04/2021. A missing or impossible DtEmiRps is
// tested separately.
std::string Registro(const std::string& campos) {
  return "<Reg20Item><DtEmiRps>14/04/2021</DtEmiRps>" + campos + "</Reg20Item>";
}

TEST(LerNotaCONAM, ReadsTheReturnedRecord) {
  const Leitura l(P::proCONAM, Fixture("nota_conam.xml"));
  const TNFSe& n = l.nfse;
  ASSERT_TRUE(l.resultado);
  EXPECT_EQ(n.Numero, "4521");
  EXPECT_EQ(n.SeriePrestacao, "E");
  EXPECT_EQ(n.DataEmissao, Data(2021, 4, 15));
  // The competence follows the issue date: 15/04/2021 gives "04/2021".
  EXPECT_EQ(n.Competencia, "04/2021");
  EXPECT_EQ(n.DataEmissaoRps, Data(2021, 4, 14));
  EXPECT_EQ(n.dhRecebimento, Data(2021, 4, 15, 10, 20, 30));
  EXPECT_EQ(n.CodigoVerificacao, "AB12CD34");
  EXPECT_EQ(n.OptanteSimplesNacional, TnfseSimNao::snSim);
  // The date of joining Simples stays zero, because this record gives the option without a DtAdeSN
  // date.
  EXPECT_TRUE(n.DataOptanteSimplesNacional.IsZero());
  EXPECT_EQ(n.PrestadorServico.RazaoSocial, "Oficina Modelo Ltda");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.Cnpj, "11222333000181");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.InscricaoEstadual, "ISENTO");
  EXPECT_EQ(n.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal, "12345");
  EXPECT_EQ(n.PrestadorServico.Endereco.Complemento, "Loja 1");
  EXPECT_EQ(n.PrestadorServico.Endereco.xMunicipio, "CAMPINAS");
  EXPECT_EQ(n.PrestadorServico.Endereco.UF, "SP");
  EXPECT_EQ(n.Tomador.RazaoSocial, "Souza & Filhos Ltda");
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(n.Tomador.Endereco.xMunicipio, "SANTA BARBARA D OESTE");
  EXPECT_EQ(n.Tomador.Endereco.CEP, "13450000");
  EXPECT_EQ(n.Servico.ItemListaServico, "01.07");
  EXPECT_FALSE(n.Servico.xItemListaServico.empty());
  EXPECT_EQ(n.Servico.Discriminacao, "Manutencao de sistemas");
  EXPECT_EQ(n.Situacao, "1");
  EXPECT_EQ(n.ValoresNfse.BaseCalculo, C(1000));
  EXPECT_EQ(n.ValoresNfse.Aliquota, C(3));
  EXPECT_EQ(n.ValoresNfse.ValorIss, C(30));
  // Retention: 30 withheld from 1000.
  const TValores& v = n.Servico.Valores;
  EXPECT_EQ(v.IssRetido, stRetencao);
  EXPECT_EQ(v.ValorIssRetido, C(30));
  // With retention the 30 moves to ValorIssRetido and the service ISS becomes zero. The net is
  // 1000 - 30 = 970, in both value groups.
  EXPECT_EQ(v.ValorIss, C(0));
  EXPECT_EQ(v.ValorLiquidoNfse, C(970));
  EXPECT_EQ(n.ValoresNfse.ValorLiquidoNfse, C(970));
  // Reg30: PIS and INSS only; the ISS record is skipped.
  EXPECT_EQ(v.AliquotaPis, C(0.65));
  EXPECT_EQ(v.ValorPis, C(6.5));
  EXPECT_EQ(v.AliquotaInss, C(11));
  EXPECT_EQ(v.ValorInss, C(110));
  EXPECT_EQ(v.ValorCofins, C(0));
  EXPECT_EQ(v.ValorIr, C(0));
  EXPECT_EQ(n.InfID.ID, "121");
  EXPECT_EQ(n.Status, TnfseStatusRPS::srNormal);
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snNao);
}

TEST(LerNotaCONAM, RetentionAndSimplesRules) {
  struct Case {
    const char* name;
    std::string campos;
    TnfseSituacaoTributaria retido;
    Currency valor_iss;
    Currency liquido;
    TnfseSimNao optante;
  } const cases[] = {
      {"retained",
       "<VlIssRet>30,00</VlIssRet><VlNFS>1000,00</VlNFS><VlIss>30,00</VlIss>"
       "<TipoTribPre>SN</TipoTribPre>",
       stRetencao, C(0), C(970), TnfseSimNao::snSim},
      {"not retained", "<VlIssRet>0</VlIssRet><VlNFS>1000.00</VlNFS><VlIss>30.00</VlIss>", stNormal,
       C(30), C(1000), TnfseSimNao::snNao},
      {"no retention element, other regime",
       "<VlNFS>1000,00</VlNFS><VlIss>30,00</VlIss><TipoTribPre>ME</TipoTribPre>", stNormal, C(30),
       C(1000), TnfseSimNao::snNao},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Leitura l(P::proCONAM, Registro(c.campos));
    const TValores& v = l.nfse.Servico.Valores;
    EXPECT_EQ(v.IssRetido, c.retido);
    EXPECT_EQ(v.ValorIss, c.valor_iss);
    EXPECT_EQ(v.ValorLiquidoNfse, c.liquido);
    EXPECT_EQ(l.nfse.ValoresNfse.ValorLiquidoNfse, c.liquido);
    // ValoresNfse.ValorIss keeps the full 30 even when the service ISS is zeroed by retention.
    EXPECT_EQ(l.nfse.ValoresNfse.ValorIss, C(30));
    EXPECT_EQ(l.nfse.OptanteSimplesNacional, c.optante);
  }
}

TEST(LerNotaCONAM, DatesAndMissingRecord) {
  struct Case {
    const char* name;
    std::string texto;
    bool lanca;
    TDateTime emissao;  // DataEmissao after the reading
    const char* competencia;
    bool recebimento_zero;
  } const cases[] = {
      {"both issue dates empty keep the earlier value", Registro("<DtEmi/><DtEmiNf/>"), false,
       Data(2020, 1, 2), "01/2020", true},
      {"DtEmi before DtEmiNf", Registro("<DtEmi>03/05/2022</DtEmi><DtEmiNf>15/04/2021</DtEmiNf>"),
       false, Data(2022, 5, 3), "05/2022", true},
      {"missing RPS date reads as zero", "<Reg20Item><NumNf>1</NumNf></Reg20Item>", false,
       Data(2020, 1, 2), "01/2020", true},
      {"impossible RPS date raises", "<Reg20Item><DtEmiRps>31/02/2021</DtEmiRps></Reg20Item>", true,
       Data(2020, 1, 2), "01/2020", true},
      {"unreadable issue date raises", Registro("<DtEmi>amanha</DtEmi>"), true, Data(2020, 1, 2),
       "01/2020", true},
      {"unreadable generation time falls back to now", Registro("<DtHrGerNf>ontem</DtHrGerNf>"),
       false, Data(2020, 1, 2), "01/2020", false},
      {"neither record nor CompNfse", "<Retorno><Erro>1</Erro></Retorno>", false, Data(2020, 1, 2),
       "01/2020", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNFSe nfse;
    // The preset issue date and competence show whether a case overwrites them.
    nfse.DataEmissao = Data(2020, 1, 2);
    nfse.Competencia = "01/2020";
    TNFSeR leitor(nfse);
    leitor.Provedor = P::proCONAM;
    leitor.Leitor().SetArquivo(c.texto);
    if (c.lanca) {
      EXPECT_THROW(leitor.LerNota(), EConvertError);
      // Cases that raise skip the result checks, since the reader never returned.
      continue;
    }
    EXPECT_TRUE(leitor.LerNota());
    EXPECT_EQ(nfse.DataEmissao, c.emissao);
    EXPECT_EQ(nfse.Competencia, c.competencia);
    EXPECT_EQ(nfse.dhRecebimento.IsZero(), c.recebimento_zero);
  }
}

// CompNfse holds the same fields as Reg20Item. Of the two IR tax items, the later one overwrites
// the earlier, so 15 at 1,5% replaces 5.
TEST(LerNotaCONAM, CompNfseGroupAndLaterTaxRecordWins) {
  const Leitura l(
      P::proCONAM,
      "<CompNfse><NumNf>88</NumNf><DtEmiRps>01/02/2021</DtEmiRps><NumRps>0042</NumRps>"
      "<SerRps>B</SerRps><DtAdeSN>10/01/2019</DtAdeSN></CompNfse>"
      "<Reg30><Reg30Item><TributoSigla>IR</TributoSigla><TributoValor>5</TributoValor>"
      "</Reg30Item><Reg30Item><TributoSigla>IR</TributoSigla>"
      "<TributoAliquota>1,5</TributoAliquota><TributoValor>15</TributoValor></Reg30Item>"
      "</Reg30>");
  EXPECT_TRUE(l.resultado);
  EXPECT_EQ(l.nfse.Numero, "88");
  // The RPS number keeps its leading zeros in the ID: "0042" + "B".
  EXPECT_EQ(l.nfse.InfID.ID, "0042B");
  EXPECT_EQ(l.nfse.DataOptanteSimplesNacional, Data(2019, 1, 10));
  EXPECT_EQ(l.nfse.Servico.Valores.AliquotaIr, C(1.5));
  EXPECT_EQ(l.nfse.Servico.Valores.ValorIr, C(15));
}

// What the CONAM writer sends and the reader takes back: the RPS date is
// read as the issue date, the taker document tag differs and stays empty.
TEST(LerNotaCONAM, WriterRecordReadsBack) {
  TNFSe origem;
  // NotaTeste supplies the base note and ComTomadorCnpj gives the taker a CNPJ. The lambda then
  // sets the fields this test checks after the round trip.
  NotaTeste()
      .Com(ComTomadorCnpj)
      .Com([](TNFSe& n) {
        n.DataEmissaoRps = Data(2024, 3, 5);
        n.Servico.Discriminacao = "Manutencao de sistemas";
        TValores& v = n.Servico.Valores;
        v.ValorDeducoes = C(100);
        v.BaseCalculo = C(1400);
        v.ValorIss = C(70);
        v.AliquotaCofins = C(3);
        v.ValorCofins = C(45);
        n.Tomador.Endereco.xMunicipio = "Campinas";
        n.Tomador.Endereco.CEP = "13010-000";
      })
      .Preencher(origem);

  TNFSeW escritor(&origem);
  escritor.SetLayOutXML(TLayOutXML::loCONAM);
  escritor.GerarXml();
  // The writer's generated text is read straight back as a CONAM return.
  const Leitura l(P::proCONAM, escritor.NFSeWClass().Gerador.ArquivoFormatoXML);
  const TNFSe& n = l.nfse;
  ASSERT_TRUE(l.resultado);
  EXPECT_EQ(n.IdentificacaoRps.Numero, "123");
  EXPECT_EQ(n.IdentificacaoRps.Serie, "A1");
  EXPECT_EQ(n.InfID.ID, "123A1");
  EXPECT_EQ(n.DataEmissao, Data(2024, 3, 5));
  EXPECT_EQ(n.Servico.ItemListaServico, "01.07");
  EXPECT_EQ(n.Servico.Discriminacao, "Manutencao de sistemas");
  EXPECT_EQ(n.Servico.Valores.ValorServicos, C(1500));
  EXPECT_EQ(n.Servico.Valores.ValorDeducoes, C(100));
  EXPECT_EQ(n.Servico.Valores.BaseCalculo, C(1400));
  // The rate of 5 matches 70 of ISS over the 1400 base.
  EXPECT_EQ(n.Servico.Valores.Aliquota, C(5));
  EXPECT_EQ(n.Servico.Valores.ValorIss, C(70));
  EXPECT_EQ(n.Servico.Valores.IssRetido, stNormal);
  EXPECT_EQ(n.Servico.Valores.AliquotaCofins, C(3));
  EXPECT_EQ(n.Servico.Valores.ValorCofins, C(45));
  EXPECT_EQ(n.Tomador.RazaoSocial, "Souza & Filhos Ltda");
  EXPECT_EQ(n.Tomador.IdentificacaoTomador.CpfCnpj, "");
  // The municipality name comes back in upper case, and the hyphen is stripped from the CEP.
  EXPECT_EQ(n.Tomador.Endereco.xMunicipio, "CAMPINAS");
  EXPECT_EQ(n.Tomador.Endereco.CEP, "13010000");
}

}  // namespace
}  // namespace vorn::teste
