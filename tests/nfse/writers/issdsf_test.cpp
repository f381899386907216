/*
 * Checks the ISSDSF writer, which the CTA provider also uses here, against golden files and
 * through targeted cases. Each case builds a model with Modelo plus modifiers and creates a TNFSeW
 * facade on it. It then selects loISSDSF and applies the provider configuration before GerarXml
 * runs. The concrete writer is reached through NFSeWClass to read its signature text, namespace
 * attribute, file name and generated XML. The cases pin the fixed-width signature layout, how the
 * taker's telephone splits into area code and number, attribute escaping, municipality code
 * conversion and the elements each provider adds.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "nfse/writers/pnfs_nfse_w_issdsf.h"
#include "platform/base/exception.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Only the provider and the namespace prefix vary between cases; every other setting keeps the
// ConfiguracaoEscritor defaults.
ConfiguracaoEscritor Cfg(TnfseProvedor provedor, std::string prefixo4 = "") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = provedor;
  cfg.prefixo4 = std::move(prefixo4);
  return cfg;
}

void PrestadorComTelefone(TNFSe& n) {
  n.PrestadorServico.RazaoSocial = "Tech Sistemas Ltda";
  n.PrestadorServico.Contato.Telefone = "(011) 8765-4321";
}

void InscricaoTomador(TNFSe& n) { n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "54321"; }

// Combines an empty RPS series with a separate SeriePrestacao and ISS by substitution; the
// signature cases show that substitution leaves the retention character out of the signature text.
void SemSerieSubstituicaoTributaria(TNFSe& n) {
  n.IdentificacaoRps.Serie = "";
  n.SeriePrestacao = "5";
  n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao;
}

// Each golden case pairs a description, a writer configuration, the modifiers applied after
// PreencherBasico in order, and the golden file path; the second case uses proCTA instead of
// proIssDSF.
const CasoGolden kCasos[] = {
    {"IssDSF with prefix ns1:, CNPJ taker, deductions, two items",
     Cfg(proIssDSF, "ns1:"),
     {PrestadorComTelefone, ComTomadorCnpj, InscricaoTomador, ComDeducoes, ComItens(2)},
     "issdsf/issdsf_cnpj_itens_deducoes",
     "123"},
    {"CTA, CPF taker, cancelled replacing 122, no series, ISS by substitution",
     Cfg(proCTA),
     {PrestadorComTelefone, ComTomadorCpf, Cancelado, SemSerieSubstituicaoTributaria},
     "issdsf/cta_cpf_cancelado_substituicao",
     "123"},
};

TEST(IssdsfGolden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

// The writer of a model, configured as the note's generation does.
struct Escrita {
  // Owns the model; it is declared before facade, so it is destroyed after the facade that points
  // at it.
  std::unique_ptr<TNFSe> nfse;
  // Holds a raw pointer to *nfse set in Escritor; moving an Escrita keeps that pointer valid
  // because the model stays where it is on the heap.
  std::unique_ptr<TNFSeW> facade;
  // The static_cast holds only after SetLayOutXML(loISSDSF), which Escritor always calls, so both
  // proIssDSF and proCTA reach the writer through this layout here.
  TNFSeW_ISSDSF& escritor() { return static_cast<TNFSeW_ISSDSF&>(facade->NFSeWClass()); }
};

// Builds the model, then the facade on it, selects the layout and only then configures, because
// Configurar acts on the writer object SetLayOutXML installed; selecting another layout afterwards
// would replace that writer and its settings, as
// TNFSeW.SameLayoutKeepsTheWriterAnotherGivesAFreshOne shows.
Escrita Escritor(const std::vector<Modificador>& modelo, const ConfiguracaoEscritor& cfg) {
  // facade starts null because it needs the address of the model created in this same initialiser.
  Escrita e{Modelo(modelo), nullptr};
  e.facade = std::make_unique<TNFSeW>(e.nfse.get());
  e.facade->SetLayOutXML(TLayOutXML::loISSDSF);
  Configurar(e.facade->NFSeWClass(), cfg);
  return e;
}

// The signature text concatenates fixed-width fields: 11 digits of municipal registration, the
// series blank-padded to 5, 12 digits of RPS number, eight date digits, a two-character taxation
// code, one status character, one ISS-retention character, service and deduction values as 15
// digits each, 10 CNAE digits and 14 digits of taker document.
TEST(IssdsfAssinatura, FixedWidthText) {
  struct Case {
    const char* nome;
    Modificador modelo;
    const char* esperado;
  } casos[] = {
      {"empty series gives five blanks", [](TNFSe& n) { n.IdentificacaoRps.Serie = ""; },
       "00000012345"
       "     "
       "000000000123"
       "20240305"
       "C "
       "N"
       "N"
       "000000000150000"
       "000000000000000"
       "0006201501"
       "00000000000000"},
      {"ISS by substitution leaves the text one shorter",
       [](TNFSe& n) { n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao; },
       "00000012345"
       "A1   "
       "000000000123"
       "20240305"
       "C "
       "N"
       ""
       "000000000150000"
       "000000000000000"
       "0006201501"
       "00000000000000"},
      {"1234.50 without deductions, withheld, cancelled, long fields cut",
       [](TNFSe& n) {
         // Raw units are ten-thousandths, so 12345000 is 1234.50 and appears as 123450 zero-padded
         // to 15; the 12-digit registration and the series ABCDEFG are cut to their first 11 and 5
         // characters, and the CPF loses its punctuation and is zero-padded to 14.
         n.Servico.Valores.ValorServicos = Currency::FromRaw(12345000);
         n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stRetencao;
         // Cancelled status puts C in the status position and ttTributavel puts "T " in the
         // taxation code, where the basic model gives N and "C ".
         n.Status = TnfseStatusRPS::srCancelado;
         n.Prestador.InscricaoMunicipal = "123456789012";
         n.IdentificacaoRps.Serie = "ABCDEFG";
         n.Servico.Tributacao = TTributacao::ttTributavel;
         n.Tomador.IdentificacaoTomador.CpfCnpj = "123.456.789-09";
       },
       "12345678901"
       "ABCDE"
       "000000000123"
       "20240305"
       "T "
       "C"
       "S"
       "000000000123450"
       "000000000000000"
       "0006201501"
       "00012345678909"},
      {"negative difference and extreme amounts keep their digits",
       [](TNFSe& n) {
         // Even the extreme raw values must fill exactly 15 positions per amount, so the CNAE and
         // taker fields after them stay in place.
         n.Servico.Valores.ValorServicos = Currency::FromRaw(INT64_MIN);
         n.Servico.Valores.ValorDeducoes = Currency::FromRaw(INT64_MAX);
       },
       "00000012345"
       "A1   "
       "000000000123"
       "20240305"
       "C "
       "N"
       "N"
       "184467440737095"
       "922337203685477"
       "0006201501"
       "00000000000000"},
      {"a difference below one real",
       [](TNFSe& n) { n.Servico.Valores.ValorServicos = Currency::FromRaw(500); },
       "00000012345"
       "A1   "
       "000000000123"
       "20240305"
       "C "
       "N"
       "N"
       "000000000000005"
       "000000000000000"
       "0006201501"
       "00000000000000"},
  };
  // A fresh model and writer per case keeps one case's modifier out of the next; every case runs
  // under proIssDSF.
  for (const Case& c : casos) {
    Escrita e = Escritor({c.modelo}, Cfg(proIssDSF));
    // The case name goes into the failure message because all cases share one test.
    EXPECT_EQ(e.escritor().TextoAssinatura(), c.esperado) << c.nome;
  }
}

// GerarXml must run before ArquivoFormatoXML is read; its return value is ignored here, so tests
// that care about alerts call GerarXml themselves.
std::string Xml(Escrita& e) {
  e.facade->GerarXml();
  return e.escritor().Gerador.ArquivoFormatoXML;
}

// In these cases ten or more digits give an area code made of the digits before the last eight,
// nine digits give an empty DDDTomador with the last eight digits, and seven digits are written
// whole.
TEST(IssdsfTelefone, AreaCodeAndLastEightDigits) {
  struct Case {
    const char* nome;
    const char* telefone;
    const char* esperado;
  } casos[] = {
      {"11 digits", "(011) 3333-4444", "<DDDTomador>011</DDDTomador><TelefoneTomador>33334444<"},
      {"10 digits", "(11) 3333-4444", "<DDDTomador>11</DDDTomador><TelefoneTomador>33334444<"},
      {"9 digits", "9 8765-4321", "<DDDTomador/><TelefoneTomador>87654321<"},
      {"7 digits", "333-4444", "<DDDTomador/><TelefoneTomador>3334444<"},
  };
  for (const Case& c : casos) {
    // Copied into a string the lambda captures by reference; the lambda runs only inside Escritor
    // during this iteration, so the reference never outlives it.
    const std::string telefone = c.telefone;
    Escrita e = Escritor({ComTomadorCnpj, [&](TNFSe& n) { n.Tomador.Contato.Telefone = telefone; }},
                         Cfg(proIssDSF));
    // The expected fragment ends with '<' so a longer telephone number would not match.
    EXPECT_NE(Xml(e).find(c.esperado), std::string::npos) << c.nome;
  }
}

// With prefix ns1: the writer still builds a prefixed xmlns attribute, but no ns1: appears in the
// output, which starts directly with the RPS element.
TEST(IssdsfEscritor, NamespaceAttributeBuiltButNotWritten) {
  Escrita e = Escritor({ComTomadorCnpj}, Cfg(proIssDSF, "ns1:"));
  const std::string xml = Xml(e);
  EXPECT_EQ(e.escritor().Atributo, " xmlns:ns1=\"http://www.exemplo.gov.br/nfse/envio.xsd\"");
  EXPECT_EQ(e.escritor().DefTipos, "tipos.xsd");  // the caller's, untouched
  EXPECT_EQ(xml.find("ns1:"), std::string::npos);
  // rfind at position 0 checks that the document starts with this text; the Id joins rps: with the
  // RPS number.
  EXPECT_EQ(xml.rfind("<RPS Id=\"rps:123\"><Assinatura>", 0), 0u);
  // Situacao and TipoRecolhimento stay readable on the writer after generation; N and A are what
  // the basic model produces.
  EXPECT_EQ(e.escritor().Situacao, "N");
  EXPECT_EQ(e.escritor().TipoRecolhimento, "A");
}

TEST(IssdsfEscritor, AttributeValueEscapedAndBlankIdentifierOmitted) {
  ConfiguracaoEscritor cfg = Cfg(proIssDSF);
  Escrita e = Escritor({[](TNFSe& n) { n.IdentificacaoRps.Numero = "1\"2"; }}, cfg);
  // The quote is escaped as &quot; inside the Id attribute, while InfID.ID keeps the raw number
  // and the file name keeps only its digits.
  EXPECT_EQ(Xml(e).rfind("<RPS Id=\"rps:1&quot;2\">", 0), 0u);
  EXPECT_EQ(e.nfse->InfID.ID, "1\"2");
  EXPECT_EQ(e.escritor().ObterNomeArquivo(), "12.xml");

  // A blank identifier setting drops the Id attribute entirely, leaving the RPS element without
  // attributes.
  cfg.identificador = "  ";
  Escrita sem = Escritor({}, cfg);
  EXPECT_EQ(Xml(sem).rfind("<RPS><Assinatura>", 0), 0u);
}

TEST(IssdsfEscritor, MunicipalityCodes) {
  // A blank code alerts as missing; a code that is no number stops the run
  // before anything is written.
  Escrita vazio = Escritor({ComTomadorCnpj,
                            [](TNFSe& n) {
                              n.Tomador.Endereco.CodigoMunicipio = "";
                              n.Servico.CodigoMunicipio = " ";
                            }},
                           Cfg(proIssDSF));
  // Blank codes do not throw: generation completes, writes empty city elements, and reports
  // failure through the return value.
  EXPECT_FALSE(vazio.facade->GerarXml());
  const std::string xml = vazio.escritor().Gerador.ArquivoFormatoXML;
  EXPECT_NE(xml.find("<CidadeTomador/><CidadeTomadorDescricao/>"), std::string::npos);
  EXPECT_NE(xml.find("<MunicipioPrestacao/><MunicipioPrestacaoDescricao/>"), std::string::npos);

  Escrita pequeno = Escritor({ComTomadorCnpj, [](TNFSe& n) { n.Servico.CodigoMunicipio = "0042"; }},
                             Cfg(proIssDSF));
  // The leading zeros vanish because the code is written as a number.
  EXPECT_NE(Xml(pequeno).find("<MunicipioPrestacao>42</MunicipioPrestacao>"), std::string::npos);

  Escrita letras = Escritor({ComTomadorCnpj, [](TNFSe& n) { n.Servico.CodigoMunicipio = "35A"; }},
                            Cfg(proIssDSF));
  // Letters make the numeric conversion throw EConvertError, and the test expects no XML to have
  // been produced.
  EXPECT_THROW(letras.facade->GerarXml(), EConvertError);
  EXPECT_EQ(letras.escritor().Gerador.ArquivoFormatoXML, "");
}

// Only the provider differs: proIssDSF writes the foreign taker's document, proCTA writes
// CodigoServico, whose 0107 matches the digits of the basic item 01.07.
TEST(IssdsfEscritor, ProviderElements) {
  struct Case {
    TnfseProvedor provedor;
    bool doc_estrangeiro;
    bool codigo_servico;
  } casos[] = {{proIssDSF, true, false}, {proCTA, false, true}};
  for (const Case& c : casos) {
    Escrita e = Escritor(
        {ComTomadorEstrangeiro, [](TNFSe& n) { n.Tomador.Endereco.CodigoMunicipio = "3550308"; }},
        Cfg(c.provedor));
    const std::string xml = Xml(e);
    EXPECT_EQ(xml.find("<DocTomadorEstrangeiro>P1234567<") != std::string::npos, c.doc_estrangeiro);
    EXPECT_EQ(xml.find("<CodigoServico>0107<") != std::string::npos, c.codigo_servico);
  }
}

// ok is the expected return of GerarXml; the fragment must be in the XML whether or not generation
// reports success, as in the substitution case, which expects false yet still checks the replaced
// RPS series and number before NumeroNFSeSubstituida.
TEST(IssdsfEscritor, EverydayNotesTheSchemaAccepts) {
  struct Case {
    const char* nome;
    TnfseProvedor provedor;
    std::vector<Modificador> modelo;
    const char* trecho;
    bool ok;
  } const casos[] = {
      {"substitution: RPS number before invoice number",
       proIssDSF,
       {PrestadorComTelefone, ComTomadorCnpj, InscricaoTomador, Cancelado},
       "<SerieRPSSubstituido>A1</SerieRPSSubstituido><NumeroRPSSubstituido>122"
       "</NumeroRPSSubstituido><NumeroNFSeSubstituida>122</NumeroNFSeSubstituida><SeriePrestacao>",
       false},
      {"person taker without registration",
       proIssDSF,
       {PrestadorComTelefone, ComTomadorCpf},
       "<InscricaoMunicipalTomador/><CPFCNPJTomador>12345678909<",
       true},
      {"RPS without description",
       proCTA,
       {PrestadorComTelefone, ComTomadorCpf, [](TNFSe& n) { n.OutrasInformacoes = ""; }},
       "<DescricaoRPS/><DDDPrestador>",
       true},
  };
  for (const Case& c : casos) {
    SCOPED_TRACE(c.nome);
    Escrita e = Escritor(c.modelo, Cfg(c.provedor));
    // The alert list is printed only when the return value disagrees, to show why generation
    // succeeded or failed.
    EXPECT_EQ(e.facade->GerarXml(), c.ok) << e.escritor().Gerador.ListaDeAlertas.Text();
    EXPECT_NE(e.escritor().Gerador.ArquivoFormatoXML.find(c.trecho), std::string::npos)
        << e.escritor().Gerador.ArquivoFormatoXML;
  }
}

}  // namespace
}  // namespace vorn::teste
