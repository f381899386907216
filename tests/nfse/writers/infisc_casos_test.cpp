/*
 * Tests the Infisc writer. The main table builds a model from modifiers, writes it with CfgInfisc,
 * and requires well-formed XML plus chosen substrings present or absent. Separate tests cover the
 * Id and file name taken from Numero, the alert for an empty number, and a rerun that must start
 * from nothing. Two more cover the regional time separator in hEmi and alert-free retention texts.
 * The small factories return Modificador closures that capture their argument by value, so the
 * table can hold them after the call returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_rps.h"
#include "infisc_modelos.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/regional_settings.h"
#include "tests/support/nota_teste.h"
#include "tests/support/scoped_globals.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;
using R = TnfseRegimeEspecialTributacao;

// Whole units; Reais(1) is written as 1.00.
Currency Reais(int64_t inteiro) { return Currency::FromInt(inteiro); }

Modificador Regime(R regime) {
  return [regime](TNFSe& n) { n.RegimeEspecialTributacao = regime; };
}
Modificador Documento(std::string cpf_cnpj) {
  return [cpf_cnpj](TNFSe& n) { n.Tomador.IdentificacaoTomador.CpfCnpj = cpf_cnpj; };
}
Modificador Incidencia(int32_t codigo) {
  return [codigo](TNFSe& n) { n.Servico.MunicipioIncidencia = codigo; };
}
Modificador Chave(std::string chave) {
  return [chave](TNFSe& n) { n.ChaveNFSe = chave; };
}
Modificador Observacao(std::string texto) {
  return [texto](TNFSe& n) { n.OutrasInformacoes = texto; };
}
// Adds an item with a code and description but no ISS values, for the cases on zero ISS and on the
// item class.
void ItemSemIss(TNFSe& n) {
  auto& item = n.Servico.ItemServico.New();
  item.CodServ = "01";
  item.Descricao = "Conserto";
}
// Raw is the value times 100: 10000 becomes 1000000 raw (100.00) and 5050 becomes 505000 (50.50),
// so the base totals 150.50. The ISS values 2.00 and 1.01 total 3.01.
void DuasBases(TNFSe& n) {
  for (auto [base, iss] : {std::pair{10000, 200}, std::pair{5050, 101}}) {
    auto& item = n.Servico.ItemServico.New();
    item.BaseCalculo = Currency::FromRaw(base * 100);
    item.ValorIss = Currency::FromRaw(iss * 100);
  }
}
void SoPis(TNFSe& n) {
  auto& item = n.Servico.ItemServico.New();
  // 15000 raw is written as 1.50 in vRetLei10833-PIS-PASEP.
  item.ValorPis = Currency::FromRaw(15000);
}
void SemRetencoesFederais(TNFSe& n) {
  auto& v = n.Servico.Valores;
  // Clears the note-level federal retentions, so only the item's PIS can bring a retention
  // element.
  v.ValorIr = v.ValorPis = v.ValorCofins = v.ValorCsll = v.ValorInss = Currency();
}
void ObraSemEmpreitada(TNFSe& n) {
  ObraInfisc(n);
  // Turning off the global contract is enough to drop the whole site group.
  n.EmpreitadaGlobal = TnfseTEmpreitadaGlobal::EgOutros;
}
void TransportadoraSemDocumento(TNFSe& n) {
  TransportadoraInfisc(n);
  // Without a carrier document, the carrier group is left out entirely.
  n.Transportadora.xCpfCnpjTrans.clear();
}
void OutroPais(TNFSe& n) { n.PrestadorServico.Endereco.CodigoPais = 0; }

TEST(InfiscEscritor, ContentFollowsTheModel) {
  struct Case {
    const char* name;
    std::vector<Modificador> modelo;
    std::vector<std::string> presente;
    std::vector<std::string> ausente;
    std::string prefixo = "";
  };
  // The 39-character key puts its last nine characters, "ABCDEFGHI", in cNFS-e and the whole key
  // in refNF. A 30-character key gives an empty cNFS-e.
  const std::string chave39 = "123456789012345678901234567890ABCDEFGHI";
  // By document length, 11 characters go as CPF and 14 as CNPJ, while an empty document still goes
  // as an empty CNPJ. Regimes none and estimate write no regimeTrib. Simples writes 1, small
  // company 2, and both profit regimes 3.
  const Case cases[] = {
      {"key of 39 characters",
       {Chave(chave39)},
       {"<cNFS-e>ABCDEFGHI</cNFS-e>", "<refNF>" + chave39 + "</refNF>"},
       {}},
      {"key of 30 characters", {Chave(chave39.substr(0, 30))}, {"<cNFS-e/>"}, {}},
      {"taker of 11 characters is a CPF",
       {Documento("12345678909")},
       {"<TomS><CPF>12345678909</CPF>"},
       {"<TomS><CNPJ>"}},
      {"taker of 14 characters is a CNPJ",
       {Documento("11444777000161")},
       {"<TomS><CNPJ>11444777000161</CNPJ>"},
       {"<CPF>"}},
      {"taker without document is a CNPJ", {Documento("")}, {"<TomS><CNPJ/>"}, {"<CPF>"}},
      {"issuer municipality cut, taker's whole",
       {PrestadorInfisc, TomadorCnpjInfisc},
       {"<xMun>Caxias Do Sul</xMun>", "<xMun>Sao Paulo/SP</xMun>"},
       {}},
      {"no place of incidence", {Incidencia(0)}, {}, {"<Praca"}},
      {"Campo Bom", {Incidencia(4303905)}, {"<Praca>Campo Bom-RS</Praca>"}, {}},
      {"other place of incidence", {Incidencia(3550308)}, {"<Praca>Sao Paulo/SP</Praca>"}, {}},
      {"regime none", {Regime(R::retNenhum)}, {}, {"<regimeTrib>"}},
      {"regime estimate", {Regime(R::retEstimativa)}, {}, {"<regimeTrib>"}},
      {"regime Simples", {Regime(R::retSimplesNacional)}, {"<regimeTrib>1</regimeTrib>"}, {}},
      {"regime small company",
       {Regime(R::retMicroempresarioEmpresaPP)},
       {"<regimeTrib>2</regimeTrib>"},
       {}},
      {"regime real profit", {Regime(R::retLucroReal)}, {"<regimeTrib>3</regimeTrib>"}, {}},
      {"regime presumed profit",
       {Regime(R::retLucroPresumido)},
       {"<regimeTrib>3</regimeTrib></emit>"},
       {}},
      {"ISS totals summed from the items",
       {DuasBases},
       {"<ISS><vBCISS>150.50</vBCISS><vISS>3.01</vISS><vBCSTISS>"},
       {}},
      {"no items", {}, {"</totalAproxTrib><ISS><vBCSTISS>0.00</vBCSTISS>"}, {"<det>"}},
      {"zero ISS left out outside Simples",
       {ItemSemIss},
       {"<vUnit>0.000</vUnit><pRed>0.00</pRed></serv>"},
       {"<vBCISS>0.00"}},
      {"zero ISS written for a Simples opt-in",
       {ItemSemIss, OptanteSimples},
       {"<vBCISS>0.00</vBCISS><pISS>0.00</pISS><vISS>0.00</vISS><pRed>"},
       {}},
      {"zero ISS written under the Simples regime",
       {ItemSemIss, Regime(R::retSimplesNacional)},
       {"<vBCISS>0.00</vBCISS><pISS>0.00</pISS><vISS>0.00</vISS><pRed>"},
       {}},
      {"only the PIS withholding of an item",
       {SoPis, SemRetencoesFederais},
       {"<pRed>0.00</pRed><xRetLei10833-PIS-PASEP>Retencao PIS</xRetLei10833-PIS-PASEP>"
        "<vRetLei10833-PIS-PASEP>1.50</vRetLei10833-PIS-PASEP></serv>"},
       {"<Ret>", "vRetINSS", "IRF", "COFINS", "CSLL", "<vRed>"}},
      {"item code and class",
       {ItemSemIss, [](TNFSe& n) { n.Servico.ItemListaServico = "14.01"; }},
       {"<xServ>Conserto (Class.: 14.01)</xServ>"},
       {}},
      {"item without class",
       {ItemSemIss, [](TNFSe& n) { n.Servico.ItemListaServico.clear(); }},
       {"<xServ>Conserto</xServ>"},
       {}},
      {"blank other information", {Observacao("   ")}, {}, {"<Observacoes>"}},
      {"three instalments",
       {ComParcelas(3)},
       {"<cobr><dup><nDup>1</nDup><dVenc>2024-04-05</dVenc><vDup>750.00</vDup><bBol>2</bBol></dup>"
        "<dup><nDup>2</nDup>",
        "<nDup>3</nDup><dVenc>2024-06-05</dVenc><vDup>750.00</vDup><bBol>2</bBol></dup></cobr>"},
       {}},
      {"no instalment", {}, {}, {"<cobr>"}},
      {"site without global contract", {ObraSemEmpreitada}, {}, {"dadosDaObra"}},
      {"carrier without document", {TransportadoraSemDocumento}, {}, {"transportadora"}},
      {"issuer country zero is still written", {OutroPais}, {"<cPais>0</cPais>"}, {}},
      {"prefix on root, version and closing tags",
       {},
       {"<p:NFS-e><p:infNFSe versao=\"1.00\"><p:Id><p:cNFS-e/>", "</p:infNFSe></p:NFS-e>"},
       {"<NFS-e>", "<Id>"},
       "p:"},
  };
  // Every case is also checked for well-formedness, so escaping or prefix errors fail even where
  // the substrings match.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nfse = Modelo(c.modelo);
    const ResultadoEscrita r = Escrever(*nfse, CfgInfisc(proInfisc, c.prefixo));
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
    for (const std::string& s : c.presente) EXPECT_NE(r.xml.find(s), std::string::npos) << s;
    for (const std::string& s : c.ausente) EXPECT_EQ(r.xml.find(s), std::string::npos) << s;
  }
}

TEST(InfiscEscritor, IdAndFileNameComeFromTheDocumentNumber) {
  struct Case {
    const char* name;
    const char* numero;
    const char* id;
    const char* arquivo;
  };
  const Case cases[] = {
      {"leading zeros kept", "000123", "000123", "000123.xml"},
      {"taken unfiltered", "12-A", "12-A", "12.xml"},
      {"empty", "", "", ".xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nfse = Modelo({});
    nfse->Numero = c.numero;
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(TLayOutXML::loInfisc);
    // Before any run the file name is only the extension, since the Id comes from the document
    // number during GerarXml.
    EXPECT_STREQ(facade.NFSeWClass().ClassName(), "TNFSeW_Infisc");
    EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), ".xml");
    Configurar(facade.NFSeWClass(), CfgInfisc(proInfisc));
    facade.GerarXml();
    EXPECT_EQ(nfse->InfID.ID, c.id);
    // "12-A" keeps the whole text as its Id but gives "12.xml" as its file name, while an empty
    // number leaves only ".xml".
    EXPECT_EQ(facade.NFSeWClass().ObterNomeArquivo(), c.arquivo);
  }
}

TEST(InfiscEscritor, EmptyNumberIsAnAlertedEmptyElement) {
  auto nfse = Modelo({PrestadorInfisc, TomadorCnpjInfisc, DocumentoInfisc});
  nfse->Numero.clear();
  // An empty number still writes <nNFS-e/>, with one alert, and the run reports failure.
  const ResultadoEscrita r = Escrever(*nfse, CfgInfisc(proInfisc));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.xml.find("<nNFS-e/>"), std::string::npos);
  EXPECT_EQ(r.alertas,
            std::vector<std::string>{"TAG:<NFS-e><Id> ID:/nNFS-e() - Nenhum valor informado."});
}

// Sums and output belong to one run: a second run on the same writer starts
// from nothing.
TEST(InfiscEscritor, SecondRunStartsAfresh) {
  auto nfse = Modelo({PrestadorInfisc, TomadorCnpjInfisc, DocumentoInfisc, ItensInfisc});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loInfisc);
  Configurar(facade.NFSeWClass(), CfgInfisc(proInfisc));
  ASSERT_TRUE(facade.GerarXml());
  const std::string primeira = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
  ASSERT_TRUE(facade.GerarXml());
  EXPECT_EQ(facade.NFSeWClass().Gerador.ArquivoFormatoXML, primeira);

  // With the items cleared, a third run must drop the ISS totals and item groups, showing that the
  // sums of earlier runs are not carried over.
  nfse->Servico.ItemServico.Clear();
  ASSERT_TRUE(facade.GerarXml());
  const std::string& sem_itens = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
  EXPECT_EQ(sem_itens.find("<vBCISS>"), std::string::npos);
  EXPECT_EQ(sem_itens.find("<det>"), std::string::npos);
}

// The emission time takes the time separator of the regional settings.
TEST(InfiscEscritor, EmissionTimeUsesTheRegionalTimeSeparator) {
  RegionalSettings ponto;
  ponto.time_separator = '.';
  // The expected "14.07" shows the hour and minute of the model's emission time joined by '.'
  // rather than ':'.
  testing::ScopedRegionalSettings guarda(ponto);
  auto nfse = Modelo({});
  const ResultadoEscrita r = Escrever(*nfse, CfgInfisc(proInfisc));
  EXPECT_NE(r.xml.find("<dEmi>2024-03-05</dEmi><hEmi>14.07</hEmi>"), std::string::npos);
}

// The fixed retention texts are valid as they stand.
TEST(InfiscEscritor, RetentionTextsRaiseNoAlert) {
  auto nfse = Modelo({PrestadorInfisc, TomadorCnpjInfisc, DocumentoInfisc, [](TNFSe& n) {
                        auto& item = n.Servico.ItemServico.New();
                        item.CodServ = "01";
                        item.Descricao = "Conserto";
                        item.Quantidade = Reais(1);
                        // Every federal retention is set to 1.00 on the item and on the note
                        // totals, so each fixed retention text is written.
                        item.ValorIr = item.ValorPis = item.ValorCofins = item.ValorCsll =
                            item.ValorInss = Reais(1);
                        auto& v = n.Servico.Valores;
                        v.ValorIr = v.ValorPis = v.ValorCofins = v.ValorCsll = v.ValorInss =
                            Reais(1);
                      }});
  const ResultadoEscrita r = Escrever(*nfse, CfgInfisc(proInfisc));
  EXPECT_TRUE(r.ok);
  // On failure, prints the first alert to show which text was rejected.
  EXPECT_TRUE(r.alertas.empty()) << (r.alertas.empty() ? "" : r.alertas.front());
  EXPECT_NE(r.xml.find("<xRetLei10833-COFINS>Retencao COFINS</xRetLei10833-COFINS>"),
            std::string::npos);
  EXPECT_NE(r.xml.find("<xRetINSS>Retencao INSS</xRetINSS><vRetINSS>1.00</vRetINSS></Ret>"),
            std::string::npos);
}

}  // namespace
}  // namespace vorn::teste
