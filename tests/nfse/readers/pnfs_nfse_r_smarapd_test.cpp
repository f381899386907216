/*
 * Checks the SMARAPD reading of an nfdok document in three ways. First it reads a full fixture.
 * Then single-field rules are tested by wrapping fragments in nfdok with Nfdok. Finally the totals
 * and conversion errors are read through TNFSeR directly, so values can be set on the note before
 * the reading. In the field-rule table each fragment is paired with an accessor lambda that
 * returns one field as text, so the status and withholding flags are compared as short letter
 * codes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/exception.h"

namespace vorn::teste {
namespace {

using P = TnfseProvedor;

std::string Nfdok(const std::string& campos) { return "<nfdok>" + campos + "</nfdok>"; }

TEST(LerNotaSMARAPD, ReadsTheAcceptedInvoice) {
  // The fixture is read with no provider set and still reads as true with version "1".
  const Leitura l(P::proNenhum, Fixture("nota_smarapd.xml"));
  const TNFSe& n = l.nfse;
  ASSERT_TRUE(l.resultado);
  EXPECT_EQ(l.leitor.VersaoXML, "1");
  EXPECT_EQ(n.Numero, "NF-15");
  EXPECT_EQ(n.InfID.ID, "15");
  EXPECT_EQ(n.CodigoVerificacao, "9F3A-77C1");
  EXPECT_EQ(n.DataEmissao, Data(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(n.DataEmissaoRps, Data(2024, 3, 5, 14, 7, 9));
  // The competence keeps the issue date-time as text in day/month/year form, and the RPS and
  // cancellation times equal the issue time.
  EXPECT_EQ(n.Competencia, "05/03/2024 14:07:09");
  EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
  EXPECT_EQ(n.Cancelada, TnfseSimNao::snSim);
  EXPECT_EQ(n.NfseCancelamento.DataHora, Data(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(n.IdentificacaoRps.Numero, "123");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);

  const TDadosPrestador& pre = n.PrestadorServico;
  EXPECT_EQ(pre.RazaoSocial, "Oficina Modelo Ltda");
  EXPECT_EQ(pre.Endereco.Endereco, "Rua das Flores");
  EXPECT_EQ(pre.Endereco.Numero, "123");
  EXPECT_EQ(pre.Endereco.Bairro, "Centro");
  EXPECT_EQ(pre.Endereco.xMunicipio, "Guarapari");
  EXPECT_EQ(pre.Endereco.UF, "ES");
  EXPECT_EQ(pre.IdentificacaoPrestador.InscricaoMunicipal, "12345");
  // The issuer's CNPJ keeps its punctuation, while the taker's below is digits only.
  EXPECT_EQ(pre.IdentificacaoPrestador.Cnpj, "11.222.333/0001-81");

  const TDadosTomador& tom = n.Tomador;
  EXPECT_EQ(tom.IdentificacaoTomador.InscricaoMunicipal, "98765");
  EXPECT_EQ(tom.IdentificacaoTomador.CpfCnpj, "11444777000161");
  EXPECT_EQ(tom.RazaoSocial, "Souza & Filhos Ltda");
  EXPECT_EQ(tom.Endereco.Endereco, "Av. Central");
  EXPECT_EQ(tom.Endereco.Bairro, "Praia do Morro");
  EXPECT_EQ(tom.Endereco.CodigoMunicipio, "0");
  EXPECT_EQ(tom.Endereco.xMunicipio, "Guarapari");
  EXPECT_EQ(tom.Endereco.CEP, "29216000");
  EXPECT_EQ(tom.Contato.Telefone, "2733334444");

  const TDadosServico& s = n.Servico;
  EXPECT_EQ(s.CodigoCnae, "620150100");
  EXPECT_EQ(s.CodigoTributacaoMunicipio, "620150100");
  EXPECT_EQ(s.Valores.IssRetido, TnfseSituacaoTributaria::stRetencao);
  EXPECT_EQ(s.Valores.ValorPis, C(1.5));
  EXPECT_EQ(s.Valores.ValorCofins, C(2.5));
  EXPECT_EQ(s.Valores.ValorInss, C(3.5));
  EXPECT_EQ(s.Valores.ValorIr, C(4.5));
  EXPECT_EQ(s.Valores.ValorCsll, C(5.5));
  // Three items are read. Index 1 is the second item: quantity 2.5 at 20 each is 50, the middle
  // term of the total.
  ASSERT_EQ(s.ItemServico.Count(), 3);
  EXPECT_EQ(s.Discriminacao, "Manutencao");
  EXPECT_EQ(s.ItemServico[1].Descricao, "Suporte");
  EXPECT_EQ(s.ItemServico[1].Quantidade, C(2.5));
  EXPECT_EQ(s.ItemServico[1].ValorUnitario, C(20));
  EXPECT_EQ(s.ItemServico[1].Aliquota, C(2));
  // 100 + 50 + 25 at 2%, nothing deducted.
  EXPECT_EQ(s.Valores.ValorServicos, C(175));
  // 2 percent of 175 is 3.50.
  EXPECT_EQ(s.Valores.ValorIss, C(3.5));
  EXPECT_EQ(s.Valores.ValorLiquidoNfse, C(175));
  EXPECT_EQ(s.Valores.BaseCalculo, C(175));
}

TEST(LerNotaSMARAPD, FieldRules) {
  using Campo = std::function<std::string(const TNFSe&)>;
  const Campo telefone = [](const TNFSe& n) { return n.Tomador.Contato.Telefone; };
  const Campo municipio = [](const TNFSe& n) { return n.PrestadorServico.Endereco.xMunicipio; };
  const Campo uf = [](const TNFSe& n) { return n.PrestadorServico.Endereco.UF; };
  const Campo rua = [](const TNFSe& n) { return n.PrestadorServico.Endereco.Endereco; };
  const Campo numero = [](const TNFSe& n) { return n.PrestadorServico.Endereco.Numero; };
  const Campo bairro = [](const TNFSe& n) { return n.PrestadorServico.Endereco.Bairro; };
  const Campo cnpj = [](const TNFSe& n) { return n.PrestadorServico.IdentificacaoPrestador.Cnpj; };
  const Campo im = [](const TNFSe& n) {
    return n.PrestadorServico.IdentificacaoPrestador.InscricaoMunicipal;
  };
  // Two letters: C or N for the status, then S or N for the cancelled flag.
  const Campo situacao = [](const TNFSe& n) {
    return std::string(n.Status == TnfseStatusRPS::srCancelado ? "C" : "N") +
           (n.Cancelada == TnfseSimNao::snSim ? "S" : "N");
  };
  const Campo retido = [](const TNFSe& n) {
    return std::string(n.Servico.Valores.IssRetido == TnfseSituacaoTributaria::stRetencao ? "R"
                                                                                          : "N");
  };
  struct Case {
    const char* name;
    std::string campos;
    Campo campo;
    const char* esperado;
  } const cases[] = {
      {"area code and number joined",
       "<ClienteFone>27</ClienteFone><TelefoneTomador>3333</TelefoneTomador>", telefone, "273333"},
      {"number only", "<TelefoneTomador>33334444</TelefoneTomador>", telefone, "33334444"},
      {"area code only", "<ClienteFone>27</ClienteFone>", telefone, "27"},
      {"postal code with its dash: town",
       "<TimbreContribuinteLinha3>29200-000 - Guarapari - ES</TimbreContribuinteLinha3>", municipio,
       "000"},
      {"postal code with its dash: state",
       "<TimbreContribuinteLinha3>29200-000 - Guarapari - ES</TimbreContribuinteLinha3>", uf,
       "Guarapari - ES"},
      {"line 3 without dashes", "<TimbreContribuinteLinha3>Guarapari ES</TimbreContribuinteLinha3>",
       uf, "Guarapari ES"},
      {"line 2 without comma: no street",
       "<TimbreContribuinteLinha2>Rua A 10 - Centro</TimbreContribuinteLinha2>", rua, ""},
      {"line 2 without comma: number takes the start",
       "<TimbreContribuinteLinha2>Rua A 10 - Centro</TimbreContribuinteLinha2>", numero,
       "Rua A 10"},
      {"line 2 without dash: district is the whole line",
       "<TimbreContribuinteLinha2>Rua A, 10</TimbreContribuinteLinha2>", bairro, "Rua A, 10"},
      {"line 4 without the document mark: no registration",
       "<TimbreContribuinteLinha4>Inscricao Municipal : 12345</TimbreContribuinteLinha4>", im, ""},
      {"line 4 shorter than its positions",
       "<TimbreContribuinteLinha4>CPF/CNPJ:</TimbreContribuinteLinha4>", cnpj, ""},
      {"situation Normal", "<SituacaoNf>Normal</SituacaoNf>", situacao, "NN"},
      {"situation Cancelada", "<SituacaoNf>Cancelada</SituacaoNf>", situacao, "CS"},
      {"withheld R", "<ImpostoRetido>R</ImpostoRetido>", retido, "R"},
      {"A is not withheld", "<ImpostoRetido>A</ImpostoRetido>", retido, "N"},
      {"empty is not withheld", "<ImpostoRetido></ImpostoRetido>", retido, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Leitura l(P::proSMARAPD, Nfdok(c.campos));
    EXPECT_TRUE(l.resultado);
    EXPECT_EQ(c.campo(l.nfse), c.esperado);
  }
}

TEST(LerNotaSMARAPD, TotalsAndConversionErrors) {
  // Totals are added to what the note held; deductions as it held them.
  TNFSe nfse;
  nfse.Servico.Valores.ValorServicos = C(10);
  nfse.Servico.Valores.ValorDeducoes = C(5);
  nfse.Servico.Valores.ValorIssRetido = C(1);
  // TNFSeR is used directly so that the note keeps the values set above.
  TNFSeR leitor(nfse);
  leitor.Provedor = P::proSMARAPD;
  leitor.Leitor().SetArquivo(
      Nfdok("<Aliquota>5</Aliquota><ITENS><ValorTotal>90,00</ValorTotal></ITENS>"));
  EXPECT_TRUE(leitor.LerXml());
  // 10 held plus 90 read gives 100. The rate of 5 gives ISS 5, and the net is 100 - 5 deductions -
  // 1 withheld = 94, which is also the base.
  EXPECT_EQ(nfse.Servico.Valores.ValorServicos, C(100));
  EXPECT_EQ(nfse.Servico.Valores.ValorIss, C(5));
  EXPECT_EQ(nfse.Servico.Valores.ValorLiquidoNfse, C(94));
  EXPECT_EQ(nfse.Servico.Valores.BaseCalculo, C(94));

  struct Case {
    const char* name;
    std::string texto;
  } const erros[] = {
      {"issue date not a date", Nfdok("<DataEmissao>ontem</DataEmissao>")},
      {"quantity not a number", Nfdok("<ITENS><Quantidade>duas</Quantidade></ITENS>")},
      {"quantity with a point on a comma system",
       Nfdok("<ITENS><Quantidade>1.5</Quantidade></ITENS>")},
  };
  for (const Case& c : erros) {
    SCOPED_TRACE(c.name);
    TNFSe outra;
    TNFSeR r(outra);
    r.Provedor = P::proSMARAPD;
    r.Leitor().SetArquivo(c.texto);
    EXPECT_THROW(r.LerXml(), EConvertError);
  }
}

}  // namespace
}  // namespace vorn::teste
