/*
 * Tests the Equiplano writer in two ways. Golden cases compare whole RPS documents with files on
 * disk. Table cases read single elements out of the written XML through Conteudo. Cfg gives each
 * test the Equiplano writer configuration, and the small modifiers shape the model that Modelo
 * builds. Most cases go through Escrever. Some drive TNFSeW directly, because they need the writer
 * itself after GerarXml: its output after an exception, or its file name and namespace attribute.
 */
#include <gtest/gtest.h>

#include <string>

#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/exception.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Only the provider and prefixo4 differ from the ConfiguracaoEscritor defaults, and the prefix is
// empty unless a case passes one.
ConfiguracaoEscritor Cfg(std::string prefixo4 = "") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proEquiplano;
  cfg.prefixo4 = std::move(prefixo4);
  return cfg;
}

// Only the plain opening form "<tag>" is matched, so a self-closed "<tag/>" or an opening with
// attributes reads as "(ausente)". Example: for "<a><b>7</b></a>" and tag "b", i=3 and f=7, so
// substr(6, 1) gives "7". When no closing tag follows, f is npos and the rest of the text is
// returned.
std::string Conteudo(const std::string& xml, const std::string& tag) {
  const std::string abre = "<" + tag + ">";
  const size_t i = xml.find(abre);
  if (i == std::string::npos) return "(ausente)";
  const size_t f = xml.find("</" + tag + ">", i);
  return xml.substr(i + abre.size(), f - i - abre.size());
}

// A number with leading zeros plus a series; the first golden expects the Id "000123A", the number
// as typed followed by the series.
void NumeroZeradoSerieA(TNFSe& n) {
  n.IdentificacaoRps.Numero = "000123";
  n.IdentificacaoRps.Serie = "A";
}
// Used together with ComTomadorCpf, so the taker carries both a CPF and a foreign document.
void EstrangeiroComCpf(TNFSe& n) {
  n.Tomador.IdentificacaoTomador.DocTomadorEstrangeiro = "P1234567";
  n.Tomador.Endereco.xPais = "Brasil";
}
// Each item gets its own text, a base equal to its unit value, and ISS raw 5100. That raw value is
// 0.51 on the scale where 105000 raw writes as 10.50.
void ItensDetalhados(TNFSe& n) {
  for (int i = 0; i < n.Servico.ItemServico.Count(); ++i) {
    auto& item = n.Servico.ItemServico[i];
    item.Discriminacao = "Parte " + std::to_string(i + 1);
    item.BaseCalculo = item.ValorUnitario;
    item.ValorIss = Currency::FromRaw(5100);
  }
}
// Gives the deduction group its justification text.
void Justificada(TNFSe& n) { n.Servico.Valores.JustificativaDeducao = "Materiais"; }

TEST(EquiplanoGolden, WritesEachGolden) {
  const CasoGolden kCasos[] = {
      {"CNPJ taker, one block from the totals",
       Cfg(),
       {NumeroZeradoSerieA, ComTomadorCnpj},
       "equiplano/tomador_cnpj",
       "000123A"},
      {"prefix eq:, foreign document, three items, deductions, ISS withheld",
       Cfg("eq:"),
       {ComTomadorCpf, EstrangeiroComCpf, ComItens(3), ItensDetalhados, ComDeducoes, Justificada,
        ComIssRetido},
       "equiplano/prefixo_tres_itens",
       "123A1"},
  };
  // VerificarGolden also runs the maximum-length probe for each case, so both cases are written
  // many more times than once.
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

// The table pins down the precedence of the document type. A non-blank foreign document gives "3"
// even beside a CNPJ, and a blank one counts as none, giving "2" for the CNPJ. A CPF gives "1".
// The taker group needs both CpfCnpj and a name; a foreign document alone does not bring it.
TEST(EquiplanoCasos, TakerGroupAndDocumentType) {
  struct Case {
    const char* nome;
    std::string cpf_cnpj;
    std::string nome_tomador;
    std::string estrangeiro;
    const char* tipo;  // "(ausente)" when there is no taker group
    std::string telefone;
    const char* nr_telefone;  // written only with a value
  } const kCases[] = {
      {"foreign document wins over CNPJ", "11.444.777/0001-61", "Souza", "P1", "3",
       "(11) 3333-4444", "(11) 3333-4444"},
      {"blank foreign document is none", "11.444.777/0001-61", "Souza", "  ", "2", "  ",
       "(ausente)"},
      {"CPF", "123.456.789-09", "Jose", "", "1", "", "(ausente)"},
      {"document without name", "123.456.789-09", "", "", "(ausente)", "1133334444", "(ausente)"},
      {"name without document", "", "Jose", "P1", "(ausente)", "", "(ausente)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({});
    nfse->Tomador.IdentificacaoTomador.CpfCnpj = c.cpf_cnpj;
    nfse->Tomador.RazaoSocial = c.nome_tomador;
    nfse->Tomador.IdentificacaoTomador.DocTomadorEstrangeiro = c.estrangeiro;
    nfse->Tomador.Contato.Telefone = c.telefone;
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Conteudo(r.xml, "tpDocumento"), c.tipo);
    EXPECT_EQ(Conteudo(r.xml, "nrTelefone"), c.nr_telefone);
    // Checks that a blank or absent telephone never produces a self-closed element.
    EXPECT_EQ(r.xml.find("<nrTelefone/>"), std::string::npos);
    // The taker element must be present exactly when a document type is expected.
    EXPECT_EQ(r.xml.find("<tomador>") != std::string::npos, std::string(c.tipo) != "(ausente)");
  }
}

// The cases show the rule: the item and subitem are split at the dot with leading zeros dropped,
// as in "0010.00" giving 10 and 0. A bare "17" splits into its two digits.
TEST(EquiplanoCasos, ItemAndSubItemOfTheListCode) {
  struct Case {
    const char* codigo;
    const char* item;
    const char* subitem;
  } const kCases[] = {
      {"01.07", "1", "7"},  {"17.01", "17", "1"}, {"7.02", "7", "2"},
      {"14.01", "14", "1"}, {"17", "1", "7"},     {"0010.00", "10", "0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.codigo);
    auto nfse = Modelo({ComItens(2)});
    nfse->Servico.ItemListaServico = c.codigo;
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Conteudo(r.xml, "nrServicoItem"), c.item);
    EXPECT_EQ(Conteudo(r.xml, "nrServicoSubItem"), c.subitem);
  }
}

// Empty, single-digit, all-zero, non-numeric and over-long codes all make GerarXml raise
// EConvertError.
TEST(EquiplanoCasos, CodeWithoutSubItemRaisesBeforeWriting) {
  const char* const kCodigos[] = {"", "5", "00.00", "abc", "9999999999999999999999.01"};
  for (const char* codigo : kCodigos) {
    SCOPED_TRACE(codigo);
    auto nfse = Modelo({});
    nfse->Servico.ItemListaServico = codigo;
    // The facade is built by hand so the writer is still reachable after the throw, to check that
    // no output was left behind.
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(TLayOutXML::loEquiplano);
    Configurar(facade.NFSeWClass(), Cfg());
    EXPECT_THROW(facade.GerarXml(), EConvertError);
    EXPECT_EQ(facade.NFSeWClass().Gerador.ArquivoFormatoXML, "");
  }
}

// With a zero deduction, the justification alone does not bring the group. Raw 105000 is written
// as 10.50.
TEST(EquiplanoCasos, DeductionGroupOnlyAboveZero) {
  struct Case {
    const char* nome;
    int64_t deducao_raw;
    const char* esperado;
  } const kCases[] = {
      {"zero", 0, "(ausente)"},
      {"10.5", 105000, "10.50"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({});
    nfse->Servico.Valores.ValorDeducoes = Currency::FromRaw(c.deducao_raw);
    nfse->Servico.Valores.JustificativaDeducao = "Materiais";
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Conteudo(r.xml, "vlDeducao"), c.esperado);
    EXPECT_EQ(r.xml.find("<deducao>") != std::string::npos, c.deducao_raw > 0);
  }
}

// nrRps drops the leading zeros of "000123", and a non-numeric "sem" becomes 0. The Id keeps the
// number as typed plus the series, so "sem" with series B yields "B", and the file name is the
// number with ".xml".
TEST(EquiplanoCasos, NumberIdAndFileName) {
  struct Case {
    const char* numero;
    const char* serie;
    const char* nr_rps;
    const char* id;
    const char* arquivo;
  } const kCases[] = {
      {"000123", "A", "123", "000123A", "000123.xml"},
      {"sem", "B", "0", "B", ".xml"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.numero);
    auto nfse = Modelo({});
    nfse->IdentificacaoRps.Numero = c.numero;
    nfse->IdentificacaoRps.Serie = c.serie;
    nfse->DataEmissao = TDateTime::EncodeDateTime(2019, 10, 1, 14, 5, 9);
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(TLayOutXML::loEquiplano);
    Configurar(facade.NFSeWClass(), Cfg());
    facade.GerarXml();
    const std::string& xml = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
    EXPECT_EQ(Conteudo(xml, "nrRps"), c.nr_rps);
    EXPECT_EQ(Conteudo(xml, "dtEmissaoRps"), "2019-10-01T14:05:09");
    EXPECT_EQ(nfse->InfID.ID, c.id);
    EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), c.arquivo);
    EXPECT_EQ(facade.NFSeWClass().Atributo, " xmlns=\"http://www.exemplo.gov.br/nfse/tipos.xsd\"");
  }
}

}  // namespace
}  // namespace vorn::teste
