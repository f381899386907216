// The provider branch points of the ABRASF 2 writer, one row per provider of
// the layout, transcribed from the layout's provider lists. Each column is
// checked on the output of probe models.
#include <gtest/gtest.h>

#include <string>

#include "golden_rps.h"
#include "nfse/model/pnfs_provedor.h"
#include "tests/nfse/model/enum_printers.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

struct Ramos {
  TnfseProvedor provedor;
  const char* sufixo;  // namespace suffix: "tipos.xsd" or "envio.xsd"
  bool raiz_com_namespace;
  const char* id;               // RPS 123 A1, lot 7
  const char* declaracao;       // attributes of the declaration group
  const char* rps;              // attributes of the inner Rps group
  char data_emissao;            // 'd' date, 'h' date-time
  const char* competencia;      // written for "01/03/2024"
  const char* sem_competencia;  // written without competence; "-" none
  const char* aliquota;         // written for rate 5; "-" none
  const char* descontos;        // order: "IC", "CI", "I"; "-" none
  int valores_iss;              // ValorIss elements
  bool iss_retido;
  const char* tomador;        // group name with data version 1.0
  const char* tomador_201;    // group name with data version 2.01
  const char* tomador_vazio;  // empty element without taker; "-" none
  bool regime;
  bool optante;
};

using enum TnfseProvedor;
constexpr bool S = true;
constexpr bool N = false;
constexpr const char* T = "Tomador";
constexpr const char* TS = "TomadorServico";
constexpr const char* D = "2024-03-01";  // competence as a date
constexpr const char* X = "01/03/2024";  // competence as text
constexpr const char* H = "2024-03-01T00:00:00";
constexpr const char* ED = "2024-03-05";  // emission as a date
constexpr const char* EH = "2024-03-05T14:07:09";
constexpr const char* NS = " xmlns=\"http://www.abrasf.org.br/nfse.xsd\"";

// clang-format off
const Ramos kRamos[] = {
//  provider              suffix       root id                                  declaration attributes                            rps attributes              emi comp sem  aliq      desc  iss ret  tom tom201 vazio reg opt
  {proWebISSv2,           "tipos.xsd", S, "123A1",                           " Id=\"123A1\"",                                " Id=\"rps123A1\"",          'd', D,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {profintelISS,          "envio.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'h', X,  EH,  "-",      "-",  1, N,  T,  TS, T,  S, S},
  {proDigifred,           "envio.xsd", S, "rps123A1",                        " Id=\"rps123A1\"",                             "",                          'h', X,  EH,  "5.00",   "CI", 1, S,  T,  T,  T,  S, S},
  {proSaatri,             "envio.xsd", S, "RPS123A11",                       " Id=\"Declaracao_11222333000181\"",            " Id=\"RPS123A11\"",         'd', X,  ED,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {proGoiania,            "envio.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'h', X,  "-", "-",      "IC", 0, N,  T,  T,  T,  S, N},
  {proISSDigital,         "envio.xsd", S, "11222333000181123457123",         " Id=\"11222333000181123457123\"",              " Id=\"7123\"",              'd', X,  ED,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {proISSe,               "tipos.xsd", S, "rps123A1",                        " Id=\"rps123A1\"",                             "",                          'd', X,  ED,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {pro4R,                 "envio.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'h', X,  EH,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {proGovDigital,         "envio.xsd", S, "Rps123",                          " Id=\"Rps123\"",                               "",                          'd', D,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {proFiorilli,           "envio.xsd", S, "rps123A1",                        " Id=\"rps123A1\"",                             "",                          'd', X,  ED,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {proCoplan,             "envio.xsd", S, "123A1",                           " Id=\"123A1\"",                                "",                          'd', X,  ED,  "5.00",   "IC", 1, S,  T,  T,  T,  S, S},
  {proProdata,            "envio.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', X,  ED,  "5.00",   "I",  0, S,  T,  T,  T,  S, S},
  {proVirtual,            "envio.xsd", S, "",                                " Id=\"\"",                                     " Id=\"\"",                  'd', X,  ED,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {proPVH,                "envio.xsd", S, "rps123A1",                        " Id=\"rps123A1\"",                             "",                          'd', X,  ED,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {proLink3,              "envio.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'h', X,  EH,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {proVitoria,            "envio.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', X,  ED,  "5.00",   "IC", 1, S,  T,  T,  T,  S, S},
  {proMitra,              "tipos.xsd", S, "rps123A1",                        " Id=\"rps123A1\"",                             "",                          'd', X,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {ProTecnos,             "envio.xsd", S, "1112223330001810000000000000123", " Id=\"1112223330001810000000000000123\"",      "",                          'h', H,  EH,  "5.00",   "IC", 1, S,  T,  T,  T,  S, S},
  {proSisPMJP,            "envio.xsd", S, "rps123A1",                        " Id=\"rps123A1\"",                             "",                          'd', X,  ED,  "5.00",   "CI", 1, S,  T,  T,  T,  S, S},
  {proSystemPro,          "envio.xsd", S, "123A1",                           " Id=\"123A1\"",                                "",                          'd', X,  EH,  "-",      "-",  0, N,  T,  T,  T,  S, S},
  {proABRASFv2,           "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'h', X,  EH,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {proEReceita,           "tipos.xsd", S, "123A1",                           " Id=\"123A1\"",                                "",                          'd', X,  ED,  "5.00",   "CI", 1, S,  T,  T,  T,  S, S},
  {proNEAInformatica,     "envio.xsd", S, "rps123A1",                        " Id=\"rps123A1\"",                             "",                          'd', X,  ED,  "5.00",   "IC", 1, S,  T,  T,  T,  S, S},
  {proNotaInteligente,    "envio.xsd", N, "123",                             " Id=\"123\"",                                  "",                          'd', D,  ED,  "5.00",   "IC", 1, S,  TS, TS, T,  S, S},
  {proPronimv2,           "tipos.xsd", N, "",                                "",                                             "",                          'd', D,  ED,  "5",      "IC", 1, S,  T,  T,  T,  S, S},
  {proABase,              "envio.xsd", S, "Rps123",                          " Id=\"Rps123\"",                               "",                          'd', D,  ED,  "5.00",   "IC", 1, S,  T,  T,  T,  S, S},
  {proVersaTecnologia,    "envio.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.0000", "IC", 1, S,  TS, TS, TS, S, S},
  {proSiam,               "tipos.xsd", S, "Rps123",                          " Id=\"Declaracao_11222333000181\"",            " Id=\"Rps123\"",            'd', X,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {proBethav2,            "tipos.xsd", S, "rps123",                          " Id=\"rps123\"",                               "",                          'd', D,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {proActconv2,           "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', X,  EH,  "5.00",   "CI", 1, S,  T,  TS, T,  S, S},
  {proFriburgo,           "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "CI", 1, S,  T,  T,  T,  S, S},
  {proSmarAPDABRASF,      "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "CI", 1, S,  TS, TS, TS, S, S},
  {proActconv201,         "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', X,  EH,  "5.0000", "CI", 1, S,  T,  TS, T,  S, S},
  {proActconv202,         "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {proSigep,              "tipos.xsd", S, "",                                "",                                             "",                          'h', X,  "-", "5.0000", "CI", 0, N,  T,  T,  T,  N, N},
  {proSafeWeb,            "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'h', X,  EH,  "5.00",   "CI", 1, S,  T,  T,  T,  S, S},
  {proSH3,                "envio.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {proSIAPNet,            "envio.xsd", S, "rps123",                          " Id=\"rps123\"",                               "",                          'd', D,  ED,  "5.0000", "IC", 1, S,  T,  T,  T,  S, S},
  {proBelford,            "tipos.xsd", S, "123A1",                           " Id=\"123A1\"",                                " Id=\"rps123A1\"",          'd', D,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {proISSJoinville,       "tipos.xsd", S, "123A1",                           " Id=\"123A1\"",                                " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "CI", 1, S,  TS, TS, T,  S, S},
  {proAsten,              "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {proELv2,               "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "CI", 1, S,  TS, TS, T,  S, S},
  {proTiplanv2,           "tipos.xsd", N, "123A1",                           " xmlns=\"http://www.abrasf.org.br/nfse.xsd\" Id=\"123A1\"", "",          'd', D,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {proGiss,               "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "CI", 1, S,  TS, TS, "-", S, S},
  {proDeISS,              "tipos.xsd", S, "123A1",                           " Id=\"dec123A1\"",                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "CI", 1, S,  T,  T,  T,  S, S},
  {proTcheInfov2,         "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "CI", 1, S,  TS, TS, T,  S, S},
  {proDataSmart,          "tipos.xsd", S, "123A1",                           "",                                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.0000", "CI", 1, S,  T,  T,  T,  S, S},
  {proDesenvolve,         "tipos.xsd", S, "123A1",                           " Id=\"123A1\"",                                "",                          'd', D,  ED,  "5.00",   "CI", 1, S,  T,  T,  T,  S, S},
  {proCenti,              "tipos.xsd", S, "123A1",                           " Id=\"123A1\"",                                "",                          'h', H,  "-", "5.00",   "I",  0, S,  T,  T,  T,  S, S},
  {proRLZ,                "tipos.xsd", S, "123A1",                           " Id=\"dec123A1\"",                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "CI", 1, S,  T,  T,  T,  S, S},
  {proSigCorp,            "tipos.xsd", S, "123A1",                           " Id=\"dec123A1\"",                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.0000", "IC", 0, S,  T,  T,  T,  S, S},
  {proiiBrasilv2,         "tipos.xsd", N, "123A1",                           " Id=\"123A1\"",                                " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "CI", 1, S,  TS, TS, T,  N, N},
  {proSimplISSv2,         "tipos.xsd", S, "123A1",                           " Id=\"dec123A1\"",                             " Id=\"rps123A1\"",          'd', D,  ED,  "5.00",   "IC", 1, S,  T,  T,  T,  N, S},
};
// clang-format on

// Attributes of the n-th opening tag `nome` (1-based); "?" when absent.
std::string Atributos(const std::string& xml, const std::string& nome, int n) {
  size_t pos = 0;
  for (int i = 0;; ++pos) {
    pos = xml.find("<" + nome, pos);
    if (pos == std::string::npos) return "?";
    const char seguinte = xml[pos + 1 + nome.size()];
    if ((seguinte == ' ' || seguinte == '>' || seguinte == '/') && ++i == n) break;
  }
  const size_t inicio = pos + 1 + nome.size();
  return xml.substr(inicio, xml.find('>', inicio) - inicio);
}

// Content of the first element `tag`; "-" when absent.
std::string Conteudo(const std::string& xml, const std::string& tag) {
  const size_t a = xml.find("<" + tag + ">");
  if (a == std::string::npos) return "-";
  const size_t inicio = a + tag.size() + 2;
  return xml.substr(inicio, xml.find("</" + tag + ">", inicio) - inicio);
}

int Contar(const std::string& xml, const std::string& texto) {
  int n = 0;
  for (size_t p = xml.find(texto); p != std::string::npos; p = xml.find(texto, p + 1)) ++n;
  return n;
}

std::string OrdemDescontos(const std::string& xml) {
  const size_t i = xml.find("<DescontoIncondicionado>");
  const size_t c = xml.find("<DescontoCondicionado>");
  if (i == std::string::npos && c == std::string::npos) return "-";
  if (c == std::string::npos) return "I";
  if (i == std::string::npos) return "C";
  return i < c ? "IC" : "CI";
}

void Sonda(TNFSe& n) {
  n.NumeroLote = "7";
  n.Servico.Valores.DescontoCondicionado = Currency::FromInt(1);
  n.Servico.Valores.DescontoIncondicionado = Currency::FromInt(2);
}
void Competencia(TNFSe& n) { n.Competencia = "01/03/2024"; }

ConfiguracaoEscritor Cfg(TnfseProvedor provedor, const char* versao_dados = "1.0") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = provedor;
  cfg.versao_xml = "2.00";
  cfg.versao_dados = versao_dados;
  return cfg;
}

TEST(AbrasfV2Ramos, EveryProviderOfTheLayoutHasARow) {
  int n = 0;
  for (int i = 0; i < kEnumCount<TnfseProvedor>; ++i) {
    const auto p = static_cast<TnfseProvedor>(i);
    if (LayoutPorProvedor(p) != TLayOutXML::loABRASFv2) continue;
    ++n;
    bool achou = false;
    for (const Ramos& r : kRamos) achou |= r.provedor == p;
    EXPECT_TRUE(achou) << i;
  }
  EXPECT_EQ(n, 53);
  EXPECT_EQ(std::size(kRamos), 53u);
}

TEST(AbrasfV2Ramos, EachProviderBranchesAsItsRow) {
  for (const Ramos& r : kRamos) {
    SCOPED_TRACE(::testing::PrintToString(r.provedor));
    auto nfse = Modelo({ComTomadorCnpj, Sonda, Competencia});
    const ResultadoEscrita a = Escrever(*nfse, Cfg(r.provedor));
    const std::string& xml = a.xml;
    EXPECT_EQ(ErroDeBoaFormacao(xml), "");

    const std::string ns =
        " xmlns=\"http://www.exemplo.gov.br/nfse/" + std::string(r.sufixo) + "\"";
    const std::string raiz = Atributos(xml, "Rps", 1);
    if (r.raiz_com_namespace) {
      // Whole: only ISSDigital adds the RPS number to the root (the sample has a lot).
      EXPECT_EQ(raiz, r.provedor == TnfseProvedor::proISSDigital ? ns + " Id=\"123\"" : ns);
    } else {
      EXPECT_EQ(raiz, "");
    }
    EXPECT_EQ(a.id, r.id);
    std::string declaracao = r.declaracao;
    if (r.provedor == TnfseProvedor::proISSDigital || r.provedor == TnfseProvedor::ProTecnos)
      declaracao += NS;
    EXPECT_EQ(Atributos(xml, "InfDeclaracaoPrestacaoServico", 1), declaracao);
    EXPECT_EQ(Atributos(xml, "Rps", 2), r.rps);
    EXPECT_EQ(Conteudo(xml, "DataEmissao").size(), r.data_emissao == 'h' ? 19u : 10u);
    EXPECT_EQ(Conteudo(xml, "Competencia"), r.competencia);
    EXPECT_EQ(Conteudo(xml, "Aliquota"), r.aliquota);
    EXPECT_EQ(OrdemDescontos(xml), r.descontos);
    EXPECT_EQ(Contar(xml, "<ValorIss>"), r.valores_iss);
    EXPECT_EQ(Contar(xml, "<IssRetido>"), r.iss_retido ? 1 : 0);
    EXPECT_EQ(Contar(xml, "<" + std::string(r.tomador) + ">"), 1);
    EXPECT_EQ(Contar(xml, "<RegimeEspecialTributacao>"), r.regime ? 1 : 0);
    EXPECT_EQ(Contar(xml, "<OptanteSimplesNacional>"), r.optante ? 1 : 0);

    auto sem_competencia = Modelo({ComTomadorCnpj, Sonda});
    EXPECT_EQ(Conteudo(Escrever(*sem_competencia, Cfg(r.provedor)).xml, "Competencia"),
              r.sem_competencia);

    auto v201 = Modelo({ComTomadorCnpj, Sonda});
    EXPECT_EQ(Contar(Escrever(*v201, Cfg(r.provedor, "2.01")).xml,
                     "<" + std::string(r.tomador_201) + ">"),
              1);

    auto sem_tomador = Modelo({Sonda});
    const std::string vazio = Escrever(*sem_tomador, Cfg(r.provedor)).xml;
    if (std::string(r.tomador_vazio) == "-") {
      EXPECT_EQ(Contar(vazio, "Tomador"), 0);
    } else {
      EXPECT_EQ(Contar(vazio, "<" + std::string(r.tomador_vazio) + "/>"), 1);
    }
  }
}

}  // namespace
}  // namespace vorn::teste
