/*
 * Tests the SP and NotaBlu writers with two goldens and with checks on the rate format, the
 * service municipality and the taker and intermediary document groups. It also checks the
 * fixed-width signature text from TextoAssinaturaSP and what a single GerarXml run leaves on the
 * writer. Most checks build a bare model with Modelo, write it through Xml and look for snippets
 * in the output.
 */
#include <gtest/gtest.h>

#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "nfse/writers/pnfs_nfse_w_sp.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

ConfiguracaoEscritor Cfg(TnfseProvedor provedor, std::string prefixo4 = "") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = provedor;
  cfg.prefixo4 = std::move(prefixo4);
  return cfg;
}

// The signature text only has to be non-empty, so that the written RPS starts with an Assinatura
// element.
void Assinado(TNFSe& n) { n.Assinatura = "c2lnbmF0dXJl"; }
void ForaDoMunicipio(TNFSe& n) { n.TipoTributacaoRPS = TnfseTTributacaoRPS::ttTribforaMun; }

// Raw Currency values carry four decimal places: 15005000 is 1500.50. The rate 25000 is 2.5, which
// the SP layout writes as 0.025.
void NotaBluCancelada(TNFSe& n) {
  n.IdentificacaoRps.Tipo = TnfseTipoRPS::trNone;
  n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao;
  n.Servico.Valores.ValorServicos = Currency::FromRaw(15005000);
  n.Servico.Valores.ValorPis = Currency::FromInt(10);
  n.Servico.Valores.Aliquota = Currency::FromRaw(25000);
  n.ConstrucaoCivil.nCei = "123456789012";
}

const CasoGolden kCasos[] = {
    {"SP with prefix ns3:, CNPJ taker, intermediary, outside the municipality",
     Cfg(proSP, "ns3:"),
     {Assinado, ComTomadorCnpj, ComIntermediario, ForaDoMunicipio},
     "sp/sp_cnpj_intermediario",
     "123"},
    {"NotaBlu, CPF taker, cancelled, unsigned, no RPS type, ISS by substitution",
     Cfg(proNotaBlu),
     {ComTomadorCpf, Cancelado, ForaDoMunicipio, NotaBluCancelada},
     "sp/notablu_cpf_cancelado",
     "123"},
};

TEST(SpGolden, WritesEachGolden) {
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

// Applies only the given modifiers, so there is no taker document unless one is added. It writes
// with no prefix and keeps just the XML.
std::string Xml(const std::vector<Modificador>& modelo, TnfseProvedor provedor) {
  auto nfse = Modelo(modelo);
  return Escrever(*nfse, Cfg(provedor)).xml;
}

// The percentage rate is written as a fraction, rounded to at most four decimals. For example, raw
// 123456 is 12.3456, which becomes 0.123456 and rounds to 0.1235, while zero is a bare 0.
TEST(SpEscritor, RateAsFraction) {
  struct Case {
    int64_t aliquota_raw;
    const char* esperado;
  } casos[] = {
      {50000, "<AliquotaServicos>0.05<"},   {25000, "<AliquotaServicos>0.025<"},
      {33333, "<AliquotaServicos>0.0333<"}, {123456, "<AliquotaServicos>0.1235<"},
      {0, "<AliquotaServicos>0<"},
  };
  for (const Case& c : casos) {
    const int64_t raw = c.aliquota_raw;
    const std::string xml =
        Xml({[raw](TNFSe& n) { n.Servico.Valores.Aliquota = Currency::FromRaw(raw); }}, proSP);
    // Each expectation ends in <, so a value with extra trailing digits would not match.
    EXPECT_NE(xml.find(c.esperado), std::string::npos) << c.esperado;
  }
}

// MunicipioPrestacao is written only for SP, only when the service is taxed outside the
// municipality and only when a code is given.
TEST(SpEscritor, ServiceMunicipality) {
  struct Case {
    const char* nome;
    TnfseProvedor provedor;
    TnfseTTributacaoRPS tributacao;
    const char* municipio;
    bool escrito;
  } casos[] = {
      {"NotaBlu never", proNotaBlu, TnfseTTributacaoRPS::ttTribforaMun, "3550308", false},
      {"SP taxed in the municipality", proSP, TnfseTTributacaoRPS::ttTribnoMun, "3550308", false},
      {"SP taxed outside", proSP, TnfseTTributacaoRPS::ttTribforaMunIsento, "3550308", true},
      {"SP without a code", proSP, TnfseTTributacaoRPS::ttTribforaMun, "", false},
  };
  for (const Case& c : casos) {
    // The lambda captures a copy of the case, so the Modificador holds its own values.
    const Case caso = c;
    const std::string xml = Xml({[caso](TNFSe& n) {
                                  n.TipoTributacaoRPS = caso.tributacao;
                                  n.Servico.CodigoMunicipio = caso.municipio;
                                }},
                                c.provedor);
    EXPECT_EQ(xml.find("<MunicipioPrestacao>") != std::string::npos, c.escrito) << c.nome;
  }
}

TEST(SpEscritor, TakerAndIntermediaryDocuments) {
  // No document: no document group, the address group all the same.
  const std::string sem = Xml({}, proSP);
  EXPECT_EQ(sem.find("CPFCNPJTomador"), std::string::npos);
  EXPECT_NE(sem.find("<EnderecoTomador></EnderecoTomador><Discriminacao>"), std::string::npos);

  // Thirteen digits are zero-filled into a CNPJ.
  const std::string treze = Xml({[](TNFSe& n) {
                                  n.Tomador.IdentificacaoTomador.CpfCnpj = "1234567890123";
                                  n.IntermediarioServico.CpfCnpj = "123";
                                }},
                                proSP);
  EXPECT_NE(treze.find("<CPFCNPJTomador><CNPJ>01234567890123</CNPJ></CPFCNPJTomador>"),
            std::string::npos);
  // The three-digit intermediary document is zero-filled to eleven digits, written as a CPF and
  // followed by ISSRetidoIntermediario true.
  EXPECT_NE(treze.find("<CPFCNPJIntermediario><CPF>00000000123</CPF></CPFCNPJIntermediario>"
                       "<ISSRetidoIntermediario>true<"),
            std::string::npos);
}

// The expected text has fixed-width fields: an eight-digit provider registration, A1 space-padded
// to five, a twelve-digit number and an eight-digit date. Then come three flag fields of at most
// one letter, two fifteen-digit amounts in cents, a five-digit code, a kind digit and a
// fourteen-digit document, 86 characters in all. An intermediary appends its kind, its document
// and S, for 102.
TEST(SpEscritor, SignatureText) {
  struct Case {
    const char* nome;
    Modificador modelo;
    const char* esperado;
  } casos[] = {
      {"CNPJ taker, 86 characters", ComTomadorCnpj,
       "00012345"
       "A1   "
       "000000000123"
       "20240305"
       "T"
       "N"
       "N"
       "000000000150000"
       "000000000000000"
       "00107"
       "2"
       "11444777000161"},
      {"intermediary, 102 characters",
       [](TNFSe& n) {
         ComTomadorCnpj(n);
         ComIntermediario(n);
       },
       "00012345"
       "A1   "
       "000000000123"
       "20240305"
       "T"
       "N"
       "N"
       "000000000150000"
       "000000000000000"
       "00107"
       "2"
       "11444777000161"
       "2"
       "22333444000190"
       "S"},
      {"13-digit taker, intermediary of another length, ISS by substitution",
       [](TNFSe& n) {
         // The kind digit is 3 for this 13-digit document, which is still zero-filled to fourteen
         // digits. The three-digit intermediary adds nothing, and substitution leaves the third
         // flag empty, so this text is 85 characters.
         n.Tomador.IdentificacaoTomador.CpfCnpj = "1234567890123";
         n.IntermediarioServico.CpfCnpj = "123";
         n.Servico.Valores.IssRetido = TnfseSituacaoTributaria::stSubstituicao;
       },
       "00012345"
       "A1   "
       "000000000123"
       "20240305"
       "T"
       "N"
       ""
       "000000000150000"
       "000000000000000"
       "00107"
       "3"
       "01234567890123"},
      {"CPF taker, 1500.5, nine-digit registration cut to eight",
       [](TNFSe& n) {
         // A CPF gives kind 1 and is zero-filled to fourteen digits. The nine-digit registration
         // keeps its first eight digits, and 1500.50 becomes 150050 cents.
         n.Tomador.IdentificacaoTomador.CpfCnpj = "123.456.789-09";
         n.Servico.Valores.ValorServicos = Currency::FromRaw(15005000);
         n.Prestador.InscricaoMunicipal = "123456789";
       },
       "12345678"
       "A1   "
       "000000000123"
       "20240305"
       "T"
       "N"
       "N"
       "000000000150050"
       "000000000000000"
       "00107"
       "1"
       "00012345678909"},
      {"taker without document", [](TNFSe& n) { n.Tomador.IdentificacaoTomador.CpfCnpj = ""; },
       "00012345"
       "A1   "
       "000000000123"
       "20240305"
       "T"
       "N"
       "N"
       "000000000150000"
       "000000000000000"
       "00107"
       "3"
       "00000000000000"},
  };
  for (const Case& c : casos) {
    auto nfse = Modelo({c.modelo});
    EXPECT_EQ(TextoAssinaturaSP(*nfse), c.esperado) << c.nome;
  }
}

TEST(SpEscritor, OptionsAndAttributePerRun) {
  auto nfse = Modelo(
      {Assinado, [](TNFSe& n) { n.Servico.Valores.ValorServicos = Currency::FromRaw(15005000); }});
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loSP);
  Configurar(facade.NFSeWClass(), Cfg(proSP, "ns3:"));
  facade.GerarXml();
  TNFSeWClass& w = facade.NFSeWClass();
  // Decimals are not suppressed, so 1500.50 keeps its two decimals, as checked below.
  EXPECT_FALSE(w.Gerador.Opcoes.SuprimirDecimais);
  // The ns3: prefix from the settings becomes a namespace declaration held in the writer's
  // attribute.
  EXPECT_EQ(w.Atributo, " xmlns:ns3=\"http://www.exemplo.gov.br/nfse/envio.xsd\"");
  EXPECT_EQ(w.DefTipos, "tipos.xsd");
  // rfind from position 0 can only match at the start, so this checks that the output begins with
  // the signature.
  EXPECT_EQ(w.Gerador.ArquivoFormatoXML.rfind("<RPS><Assinatura>", 0), 0u);
  EXPECT_NE(w.Gerador.ArquivoFormatoXML.find("<ValorServicos>1500.50<"), std::string::npos);
  EXPECT_EQ(w.ObterNomeArquivo(), "123.xml");
}

}  // namespace
}  // namespace vorn::teste
