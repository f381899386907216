/*
 * Checks the Agili NFS-e writer four ways: whole RPS documents against stored golden files, layout
 * rules found by searching the written XML and its alerts for fragments, CNAE formatting per
 * schema version called directly on the Agili writer, and item codes and caller-set properties
 * after repeated runs. Each note is built from a list of modifier functions, and the rule cases
 * rely on them being applied in order (SemTomador only makes sense after ComTomadorCnpj). Escrever
 * returns the XML text, an ok flag and alert strings; the direct tests reach the Agili writer
 * through the TNFSeW facade after SetLayOutXML picks the layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_rps.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "nfse/writers/pnfs_nfse_w_agili.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Takes a count of centavos and multiplies it by 100 to get the raw Currency value, so Reais(1025)
// stores raw 102500.
Currency Reais(int64_t centavos) { return Currency::FromRaw(centavos * 100); }

// Sets only provider, XML version, namespace prefix and identifier attribute name; the prefix
// defaults to none and the identifier to "Id", and an empty identifier is passed through as given,
// as the v2 golden case does.
ConfiguracaoEscritor Cfg(TnfseProvedor provedor, std::string versao, std::string prefixo4 = "",
                         std::string identificador = "Id") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = provedor;
  cfg.versao_xml = std::move(versao);
  cfg.prefixo4 = std::move(prefixo4);
  cfg.identificador = std::move(identificador);
  return cfg;
}

// Everything version 1 can carry: coded regime, withholding by the
// intermediary, a replaced invoice, a process and two items.
void CompletoV1(TNFSe& n) {
  n.Prestador.ChaveAcesso = "0123456789abcdef0123456789abcdef";
  n.NfseSubstituida = "NF-55";
  n.RegimeEspecialTributacao = TnfseRegimeEspecialTributacao::retEstimativa;
  n.Servico.ResponsavelRetencao = TnfseResponsavelRetencao::rtIntermediario;
  n.Servico.NumeroProcesso = "PROC-9";
  n.Servico.MunicipioIncidencia = 3550308;
  n.Tomador.Endereco.TipoLogradouro = "Rua";
  n.Tomador.Endereco.CodigoPais = 1058;
  n.Tomador.Endereco.xPais = "Brasil";
  // Each New() appends an item and returns it for filling; a is completed before b is created.
  auto& a = n.Servico.ItemServico.New();
  a.Discriminacao = "Linha a;Linha b";
  a.CodLCServ = "01.07";
  a.Quantidade = Reais(200);
  a.ValorUnitario = Reais(1025);
  auto& b = n.Servico.ItemServico.New();
  b.Discriminacao = "Consultoria";
  b.CodLCServ = "14.01";
  b.Quantidade = Reais(150);
  b.ValorUnitario = Reais(10000);
  // Only the second item carries an unconditional discount, so the golden output can show a
  // discount on one item and none on the other.
  b.DescontoIncondicionado = Reais(500);
}

// Clears the municipal taxation code and adds one item with no CodLCServ, which leaves the values
// the v2 golden case expects to be alerted as missing.
void SemTributacaoUmItem(TNFSe& n) {
  n.Servico.CodigoTributacaoMunicipio.clear();
  auto& a = n.Servico.ItemServico.New();
  a.Discriminacao = "Suporte";
  a.Quantidade = Reais(300);
  a.ValorUnitario = Reais(1025);
}

// Each golden case gives a description, the writer configuration, the modifiers for the note, the
// golden path under agili/, and a last string set to "123A1" in both cases, the same tail the rule
// test expects in the Rps Id rps123A1.
const CasoGolden kCasos[] = {
    {"Agili v1 with prefix, CNPJ taker, intermediary, two items",
     Cfg(proAgili, "1.00", "ns1:"),
     {ComTomadorCnpj, ComIntermediario, ComIssRetido, CompletoV1},
     "agili/agili_v1_completo",
     "123A1"},
    {"Agili v2, CPF taker, no identifier, missing values",
     Cfg(proAgiliv2, "2.00", "", ""),
     {ComTomadorCpf, SemTributacaoUmItem},
     "agili/agiliv2_cpf_alertas",
     "123A1"},
};

// Every case in kCasos goes through VerificarGolden inside this one test.
TEST(AgiliGolden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

// Makes no change, so the base note with a CNPJ taker is written as it is.
void Nada(TNFSe&) {}
// Replaces the taker with a default-constructed one; the rule case expects a self-closing Tomador,
// no DadosTomador and no alert that mentions Tomador.
void SemTomador(TNFSe& n) { n.Tomador = TDadosTomador(); }
void TomadorEstrangeiro(TNFSe& n) { ComTomadorEstrangeiro(n); }
// Starts from the CNPJ taker and then overwrites its document with a punctuated CPF, so only the
// 11 CPF digits may be written and the CNPJ digits must not appear.
void TomadorCpfFormatado(TNFSe& n) {
  ComTomadorCnpj(n);
  n.Tomador.IdentificacaoTomador.CpfCnpj = "123.456.789-09";
}
void Optante(TNFSe& n) { OptanteSimples(n); }
// trNone and exiISSFixo have no code in version 1.00, so both are expected as empty elements, each
// with a "Nenhum valor informado" alert.
void SemCodigos(TNFSe& n) {
  n.IdentificacaoRps.Tipo = TnfseTipoRPS::trNone;
  n.Servico.ExigibilidadeISS = TnfseExigibilidadeISS::exiISSFixo;
}
// Zeroes base, rate, ISS and service value; in 2.00 the first three elements are expected to be
// left out while ValorServicos is still written as 0.00.
void SemBaseAliquotaIss(TNFSe& n) {
  n.Servico.Valores.BaseCalculo = Currency();
  n.Servico.Valores.Aliquota = Currency();
  n.Servico.Valores.ValorIss = Currency();
  n.Servico.Valores.ValorServicos = Currency();
}
// Drops the municipal taxation code and sets a six-digit CNAE, which FormatsCnaeByVersion shows is
// returned unchanged in version 1.00.
void CnaeSeisDigitos(TNFSe& n) {
  n.Servico.CodigoTributacaoMunicipio.clear();
  n.Servico.CodigoCnae = "620150";
}

// Pieces of the RPS that the layout's rules decide, checked by presence.
struct Caso {
  const char* nome;
  std::string versao;
  // Applied after ComTomadorCnpj when each case builds its note.
  Modificador modelo;
  // Fragments that must each occur somewhere in the XML text.
  std::vector<std::string> contem;
  std::vector<std::string> nao_contem;
  std::vector<std::string> alertas_com;       // each must appear in some alert
  std::vector<std::string> alertas_sem = {};  // none may appear in any alert
};

TEST(AgiliEscritor, RulesOfTheLayout) {
  const Caso casos[] = {
      {"no taker data gives one empty Tomador",
       "1.00",
       SemTomador,
       {"<Tomador/>"},
       {"DadosTomador"},
       {},
       {"Tomador"}},
      {"taker abroad",
       "1.00",
       TomadorEstrangeiro,
       {"<LocalEndereco>2</LocalEndereco><EnderecoExterior><Descricao>5th Avenue</Descricao>"
        "<Pais><CodigoPaisBacen>0</CodigoPaisBacen><Descricao>Estados Unidos</Descricao>"
        "</Pais></EnderecoExterior>"},
       {"IdentificacaoTomador", "<Endereco>"},
       {}},
      {"formatted CPF is written as Cpf digits",
       "2.00",
       TomadorCpfFormatado,
       {"<CpfCnpj><Cpf>12345678909</Cpf></CpfCnpj>"},
       {"<Cnpj>11444777000161"},
       {}},
      {"v1 order: provider, then inner Rps; zero incidence padded",
       "1.00",
       Nada,
       {"</IdentificacaoPrestador><Rps Id=\"rps123A1\">",
        "<MunicipioIncidencia><CodigoMunicipioIBGE>0000000</CodigoMunicipioIBGE>",
        "<ValorDeducaoConstCivil>0.00</ValorDeducaoConstCivil>",
        "<ValorISSQNRecolher>75.00</ValorISSQNRecolher>", "<Versao>1.00</Versao>"},
       {"NfseSubstituida", "RegimeEspecialTributacao"},
       {}},
      {"Simples opt-in leaves out the ISS to pay",
       "1.00",
       Optante,
       {"<OptanteSimplesNacional>1</OptanteSimplesNacional>"},
       {"ValorISSQNRecolher"},
       {}},
      {"v1 codes without a value are empty and alerted",
       "1.00",
       SemCodigos,
       {"<Tipo/>", "<ExigibilidadeISSQN><Codigo/></ExigibilidadeISSQN>"},
       {},
       {"/Tipo(Tipo do RPS) - Nenhum valor informado", "/Codigo() - Nenhum valor informado"}},
      {"v1.10 writes no CNAE in the declaration",
       "1.10",
       CnaeSeisDigitos,
       {"<Rps Id=\"rps123A1\"><IdentificacaoRps>",
        "<CodigoAtividadeEconomica>620150</CodigoAtividadeEconomica>"},
       {"CodigoCnae", "NfseSubstituida"},
       {}},
      {"zero base, rate and ISS are left out, zero amounts are not",
       "2.00",
       SemBaseAliquotaIss,
       {"<ValorServicos>0.00</ValorServicos><ValorDescontos>0.00</ValorDescontos>",
        "<ValorOutrasRetencoes>0.00</ValorOutrasRetencoes><ValorDeducaoConstCivil>0.00<"},
       {"ValorBaseCalculoIss", "<Aliquota>", "<ValorIss>"},
       {}},
      {"v1 six-digit CNAE stays digits",
       "1.00",
       CnaeSeisDigitos,
       {"<CodigoAtividadeEconomica>620150</CodigoAtividadeEconomica>"},
       {},
       {}},
  };
  // Every case writes with provider proAgili and only the version string varies, even for "2.00";
  // the XML must be well-formed before the fragment checks count.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({ComTomadorCnpj, c.modelo});
    ConfiguracaoEscritor cfg = Cfg(proAgili, c.versao);
    const ResultadoEscrita r = Escrever(*nfse, cfg);
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
    // A plain substring search, so a fragment spanning two elements also checks their order, e.g.
    // the provider's closing tag directly followed by the inner Rps.
    for (const std::string& s : c.contem) EXPECT_NE(r.xml.find(s), std::string::npos) << s;
    for (const std::string& s : c.nao_contem) EXPECT_EQ(r.xml.find(s), std::string::npos) << s;
    for (const std::string& s : c.alertas_com) {
      bool achou = false;
      // achou stays true once any alert contains s; with no alerts at all it stays false and the
      // case fails.
      for (const std::string& a : r.alertas) achou = achou || a.find(s) != std::string::npos;
      EXPECT_TRUE(achou) << s;
    }
    // Every alert is checked against every forbidden fragment, so an empty alertas_sem checks
    // nothing.
    for (const std::string& a : r.alertas)
      for (const std::string& s : c.alertas_sem) EXPECT_EQ(a.find(s), std::string::npos) << a;
  }
}

// "6201-5/01" becomes "62.0.1-5.01" in 1.00 and "6201-501" in 2.00, while plain digit strings and
// the empty string come back unchanged.
TEST(AgiliEscritor, FormatsCnaeByVersion) {
  struct CasoCnae {
    TVersaoNFSe versao;
    const char* cnae;
    const char* esperado;
  };
  const CasoCnae casos[] = {
      {TVersaoNFSe::ve100, "6201-5/01", "62.0.1-5.01"},
      {TVersaoNFSe::ve200, "6201-5/01", "6201-501"},
      {TVersaoNFSe::ve100, "620150", "620150"},
      {TVersaoNFSe::ve200, "62015011", "62015011"},
      {TVersaoNFSe::ve100, "", ""},
  };
  // The note stays empty because FormatarCnae is called directly and needs no note data.
  TNFSe nfse;
  TNFSeW facade(&nfse);
  facade.SetLayOutXML(TLayOutXML::loAgili);
  // dynamic_cast on a reference throws std::bad_cast if the facade did not create the Agili writer
  // for loAgili.
  auto& w = dynamic_cast<TNFSeW_Agili&>(facade.NFSeWClass());
  for (const CasoCnae& c : casos) {
    // VersaoNFSe is set before each call because the expected format depends on it.
    w.VersaoNFSe = c.versao;
    EXPECT_EQ(w.FormatarCnae(c.cnae), c.esperado) << c.cnae;
  }
}

TEST(AgiliEscritor, ItemCodesAndCallerPropertiesSurviveARun) {
  struct CasoItem {
    const char* codigo;
    const char* esperado;
  };
  // Expected ItemLei116: a leading zero of the first part is dropped ("01.07" to 1.07), a lone
  // digit is kept, an empty code becomes 0, and a long zero-padded digit string becomes 1234.56.
  const CasoItem casos[] = {{"01.07", "<ItemLei116>1.07</"},
                            {"14.01", "<ItemLei116>14.01</"},
                            {"7", "<ItemLei116>7</"},
                            {"", "<ItemLei116>0</"},
                            {"0000000000000000000000123456", "<ItemLei116>1234.56</"}};
  for (const CasoItem& c : casos) {
    // Captures c by reference and only adds one item whose service code is the case's code.
    auto nfse = Modelo({[&](TNFSe& n) {
      auto& i = n.Servico.ItemServico.New();
      i.Discriminacao = "x";
      i.CodLCServ = c.codigo;
    }});
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(TLayOutXML::loAgili);
    Configurar(facade.NFSeWClass(), Cfg(proAgili, "1.00"));
    // Two runs on the same writer, so the checks below see the state after the second run: the
    // item code, DefTipos, the namespaced Rps element and the file name must all still hold.
    facade.GerarXml();
    facade.GerarXml();
    const auto& w = facade.NFSeWClass();
    EXPECT_NE(w.Gerador.ArquivoFormatoXML.find(c.esperado), std::string::npos) << c.codigo;
    EXPECT_EQ(w.DefTipos, "tipos.xsd");
    EXPECT_NE(w.Gerador.ArquivoFormatoXML.find(
                  "<Rps xmlns=\"http://www.exemplo.gov.br/nfse/envio.xsd\">"),
              std::string::npos);
    // The expected name is the same for every item code, so it depends on nothing the lambda
    // changes.
    EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), "1231.xml");
  }
}

}  // namespace
}  // namespace vorn::teste
