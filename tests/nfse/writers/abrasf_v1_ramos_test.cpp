// The provider branch points of the ABRASF 1 writer, one row per provider of
// the layout, transcribed from the layout's provider lists. Each column is
// checked on the output of three probe models.
#include <gtest/gtest.h>

#include <string>

#include "golden_rps.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/nfse/model/enum_printers.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

// Expected outcome of each provider branch for one provider. EachProviderBranchesAsItsRow checks
// every field against the XML of probe A (zeros), B (everything filled) or C (foreign taker), as
// the notes below say.
struct Ramos {
  TnfseProvedor provedor;
  const char* sufixo;  // namespace suffix: "tipos.xsd", "envio.xsd" or ""
  // Whether the Rps root itself carries the xmlns attribute, read at the start of probe B.
  bool raiz_com_namespace;
  const char* id;         // RPS Id of number 12-3, series A1
  const char* id_infrps;  // value of the InfRps attribute
  bool regime;            // RegimeEspecialTributacao
  bool optante;           // OptanteSimplesNacional and IncentivadorCultural
  // Presence of OutrasInformacoes in probe B.
  bool outras_informacoes;
  bool valores_obrigatorios;  // deductions, federal taxes, ValorIss
  // Whether probe B's 9 comes out as ValorTotalRecebido 9.00.
  bool valor_total_recebido;
  int iss_retido;  // 0 absent, 1 after ValorIss, 2 after ValorLiquidoNfse
  // Whether OutrasRetencoes is written even at zero, in probe A.
  bool outras_retencoes_obrigatorias;
  char base_calculo;     // '-' absent, 'o' optional, 'm' mandatory
  const char* aliquota;  // text written for rate 5
  bool aliquota_obrigatoria;
  // Presence of ValorLiquidoNfse in probe B.
  bool valor_liquido;
  // Both unconditional and conditional discounts written as 0.00 in probe A.
  bool descontos_obrigatorios;
  const char* item_lista;  // text written for "01.07"; "" when absent
  const char* cnae_trib;   // "CT" optional Cnae then Trib; "TC" Trib then mandatory Cnae; ""
  // Whether probe B carries InformacoesComplementares with Pedido 42.
  bool informacoes_complementares;
  bool municipio_prestacao;  // MunicipioPrestacaoServico instead of CodigoMunicipio
  // Presence of ItensServico in probe B, which has one item.
  bool itens_servico;
  // Provider Cnpj wrapped in CpfCnpj, or bare under Prestador.
  bool prestador_cpfcnpj;
  bool tomador_sempre;  // IdentificacaoTomador even for a foreign taker
  // Taker state registration written in probe B.
  bool tomador_ie;
  // Taker address as Cidade and Estado, otherwise as CodigoMunicipio and Uf.
  bool cidade_estado;
  // An empty complement written as an empty Complemento element in probe A.
  bool complemento_obrigatorio;
  bool contato_direto;  // Email and Telefone straight under Tomador
  char condicao;        // '-', 'b' Betha form, 'p' Publica form
  bool contrucao;       // the construction-work group spelled "ContrucaoCivil"
};

using enum TnfseProvedor;
// S and N keep each row on one line aligned under the header comment.
constexpr bool S = true;
constexpr bool N = false;

// clang-format off
const Ramos kRamos[] = {
//  provider              suffix       ns  id        idInfRps  reg opt out s1 vtr iss ret base aliquota   aobr liq desc item    cnae infc mun itn pcp tse tie cid cpl dir cond ctr
  {proTiplan,             "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proISSNET,             "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  S,  N,  1,  N,  'o', "5.0000",  S,  S,  N,  "0107",  "CT", N,  S,  N,  S,  S,  N,  S,  N,  N, '-', S},
  {proWebISS,             "",          S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  S,  S,  N,  "0107",  "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proGINFES,             "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  S,  N,  1,  N,  'o', "0.0500",  S,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proProdemge,           "envio.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proAbaco,              "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "0.0500",  N,  S,  N,  "0107",  "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proBetha,              "tipos.xsd", N, "123A1", "123A1",   S,  S,  S,  N,  N,  2,  N,  'o', "5.0000",  N,  S,  N,  "0107",  "CT", N,  N,  N,  N,  N,  S,  N,  N,  N, 'b', N},
  {proISSIntel,           "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proGovBR,              "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  2,  N,  'o', "5.0000",  S,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proRecife,             "tipos.xsd", S, "rps123", "rps123", S,  S,  N,  S,  S,  1,  N,  'o', "5.0000",  S,  S,  N,  "0107",  "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proSimplISS,           "tipos.xsd", S, "123A1", "123A1",   S,  S,  S,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "1.07",  "CT", N,  N,  S,  N,  S,  S,  N,  N,  N, '-', N},
  {proThema,              "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  S,  N,  1,  N,  'o', "0.0500",  S,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proRJ,                 "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "0.0500",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proPublica,            "tipos.xsd", S, "123A1", "123A1",   N,  S,  N,  N,  N,  1,  N,  'o', "0.0500",  N,  S,  N,  "01.07", "",   S,  N,  N,  N,  N,  N,  N,  N,  N, 'p', N},
  {proFISSLEX,            "tipos.xsd", S, "123A1", "123A1",   S,  S,  S,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proIssCuritiba,        "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "0107",  "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', S},
  {proBHISS,              "envio.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "0.0500",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proNatal,              "envio.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'm', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proSpeedGov,           "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proPronim,             "envio.xsd", S, "123A1", "123A1",   S,  S,  N,  S,  N,  2,  S,  'm', "5.0000",  S,  S,  N,  "01.07", "CT", N,  N,  N,  N,  S,  N,  N,  N,  N, '-', N},
  {proActcon,             "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proSalvador,           "tipos.xsd", S, "rps123", "rps123", S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proDBSeller,           "tipos.xsd", S, "123A1", "123A1",   N,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proLexsom,             "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  S,  N,  N,  N,  N, '-', N},
  {proABRASFv1,           "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proNFSeBrasil,         "envio.xsd", N, "123A1", "12-3",    S,  N,  N,  S,  N,  0,  S,  '-', "500.00",  S,  N,  S,  "",      "TC", N,  N,  N,  N,  N,  N,  N,  S,  S, '-', N},
  {proTinus,              "envio.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proSJP,                "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proCIGA,               "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proMetropolisWeb,      "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proSilTecnologia,      "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {proDSFSJC,             "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  S,  N,  1,  N,  'o', "5.0000",  S,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
  {progeNFe,              "tipos.xsd", S, "123A1", "123A1",   S,  S,  N,  N,  N,  1,  N,  'o', "5.0000",  N,  S,  N,  "01.07", "CT", N,  N,  N,  N,  N,  N,  N,  N,  N, '-', N},
};
// clang-format on

bool Tem(const std::string& xml, const std::string& trecho) {
  return xml.find(trecho) != std::string::npos;
}

// Returns npos when absent, so in the order checks an absent tag counts as later than any present
// one.
size_t Pos(const std::string& xml, const std::string& trecho) { return xml.find(trecho); }

// Text of the first element `tag`, or "" when absent.
std::string Conteudo(const std::string& xml, const std::string& tag) {
  const std::string abre = "<" + tag + ">";
  const size_t i = xml.find(abre);
  if (i == std::string::npos) return "";
  // A missing closing tag leaves f at npos, and substr then returns the rest of the string. A
  // self-closing tag never matches the opening pattern and yields "".
  const size_t f = xml.find("</" + tag + ">", i);
  return xml.substr(i + abre.size(), f - i - abre.size());
}

// Probe A: every optional amount zero, an empty complement and CNAE.
void SondaZeros(TNFSe& n) {
  ComTomadorCnpj(n);
  auto& v = n.Servico.Valores;
  // Chained assignment puts the default Currency, zero, into all four amounts.
  v.ValorIss = v.BaseCalculo = v.Aliquota = v.ValorLiquidoNfse = Currency();
  n.Tomador.Endereco.Complemento = "";
  n.Servico.CodigoCnae = "";
}

// Probe B: everything filled.
void SondaCompleta(TNFSe& n) {
  ComTomadorCnpj(n);
  n.IdentificacaoRps.Numero = "12-3";
  n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "5555";
  n.Tomador.IdentificacaoTomador.InscricaoEstadual = "110042490114";
  auto& v = n.Servico.Valores;
  v.ValorIssRetido = Currency::FromInt(7);
  v.OutrasRetencoes = Currency::FromInt(3);
  v.ValorTotalRecebido = Currency::FromInt(9);
  // ComItens and ComParcelas return a modifier, applied here directly to n.
  ComItens(1)(n);
  ComParcelas(1)(n);
  ComConstrucaoCivil(n);
}

// Probe C: a foreign taker with a municipal registration.
void SondaEstrangeiro(TNFSe& n) {
  ComTomadorEstrangeiro(n);
  n.Tomador.IdentificacaoTomador.InscricaoMunicipal = "777";
}

// A provider ordinal must be in the table exactly when its layout is ABRASF 1. Finding 33 distinct
// providers in 33 rows also rules out a repeated row.
TEST(AbrasfV1Ramos, TableCoversTheLayoutsProviders) {
  int na_tabela = 0;
  for (int i = 0; i < kEnumCount<TnfseProvedor>; ++i) {
    const auto p = static_cast<TnfseProvedor>(i);
    bool achou = false;
    for (const Ramos& r : kRamos) achou = achou || r.provedor == p;
    EXPECT_EQ(achou, LayoutPorProvedor(p) == TLayOutXML::loABRASFv1) << "ordinal " << i;
    na_tabela += achou;
  }
  EXPECT_EQ(na_tabela, 33);
  EXPECT_EQ(std::size(kRamos), 33u);
}

TEST(AbrasfV1Ramos, EachProviderBranchesAsItsRow) {
  for (const Ramos& r : kRamos) {
    SCOPED_TRACE(::testing::PrintToString(r.provedor));
    ConfiguracaoEscritor cfg;
    cfg.provedor = r.provedor;

    // Probes A and C go through Escrever; probe B uses the facade so that Atributo can be read
    // from the writer after the run.
    auto zeros = Modelo({SondaZeros});
    const std::string a = Escrever(*zeros, cfg).xml;

    auto completa = Modelo({SondaCompleta});
    TNFSeW facade(completa.get());
    facade.SetLayOutXML(TLayOutXML::loABRASFv1);
    Configurar(facade.NFSeWClass(), cfg);
    facade.GerarXml();
    const std::string b = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
    const std::string atributo = facade.NFSeWClass().Atributo;

    auto estrangeiro = Modelo({SondaEstrangeiro});
    const std::string c = Escrever(*estrangeiro, cfg).xml;

    // The base namespace, plus /tipos.xsd or /envio.xsd when the row has a suffix.
    const std::string ns = std::string("http://www.exemplo.gov.br/nfse") +
                           (*r.sufixo ? std::string("/") + r.sufixo : "");
    EXPECT_EQ(atributo, " xmlns=\"" + ns + "\"");
    // rfind at 0 asks whether b starts with the root: with Atributo when raiz_com_namespace is
    // set, bare Rps otherwise.
    EXPECT_EQ(b.rfind(r.raiz_com_namespace ? "<Rps" + atributo + "><InfRps" : "<Rps><InfRps", 0),
              0u);
    EXPECT_EQ(completa->InfID.ID, r.id);
    EXPECT_TRUE(Tem(b, std::string("<InfRps Id=\"") + r.id_infrps + "\">"));
    EXPECT_EQ(Tem(b, "<RegimeEspecialTributacao>"), r.regime);
    EXPECT_EQ(Tem(b, "<OptanteSimplesNacional>"), r.optante);
    EXPECT_EQ(Tem(b, "<IncentivadorCultural>"), r.optante);
    EXPECT_EQ(Tem(b, "<OutrasInformacoes>"), r.outras_informacoes);

    for (const char* tag : {"ValorDeducoes", "ValorPis", "ValorCofins", "ValorInss", "ValorIr",
                            "ValorCsll", "ValorIss"}) {
      // Probe A holds these amounts at zero, so a 0.00 here means the tag is mandatory for the
      // provider.
      EXPECT_EQ(Tem(a, std::string("<") + tag + ">0.00</" + tag + ">"), r.valores_obrigatorios)
          << tag;
    }
    EXPECT_EQ(Tem(b, "<ValorTotalRecebido>9.00</ValorTotalRecebido>"), r.valor_total_recebido);

    // Pos gives npos when absent, so in case 1 a missing OutrasRetencoes still passes the second
    // comparison.
    const size_t retido = Pos(b, "<ValorIssRetido>");
    switch (r.iss_retido) {
      case 0:
        EXPECT_EQ(retido, std::string::npos);
        break;
      case 1:
        EXPECT_LT(Pos(b, "<ValorIss>"), retido);
        EXPECT_LT(retido, Pos(b, "<OutrasRetencoes>"));
        break;
      default:
        EXPECT_LT(Pos(b, "<ValorLiquidoNfse>"), retido);
        break;
    }
    EXPECT_EQ(Tem(a, "<OutrasRetencoes>"), r.outras_retencoes_obrigatorias);
    // Probe B's base of 1500.00 appears unless the row says '-'; in probe A, where the base is
    // zero, only 'm' still writes it.
    EXPECT_EQ(Tem(b, "<BaseCalculo>1500.00</BaseCalculo>"), r.base_calculo != '-');
    EXPECT_EQ(Tem(a, "<BaseCalculo>"), r.base_calculo == 'm');
    // Rate 5 as the provider prints it: 5.0000, 0.0500 after dividing by 100, or 500.00 for
    // NFSeBrasil.
    EXPECT_EQ(Conteudo(b, "Aliquota"), r.aliquota);
    EXPECT_EQ(Tem(a, "<Aliquota>"), r.aliquota_obrigatoria);
    EXPECT_EQ(Tem(b, "<ValorLiquidoNfse>"), r.valor_liquido);
    EXPECT_EQ(Tem(a, "<DescontoIncondicionado>0.00</DescontoIncondicionado>"),
              r.descontos_obrigatorios);
    EXPECT_EQ(Tem(a, "<DescontoCondicionado>0.00</DescontoCondicionado>"),
              r.descontos_obrigatorios);

    // The local Conteudo returns "" for an absent tag, which is what rows without a list item
    // expect.
    EXPECT_EQ(Conteudo(b, "ItemListaServico"), r.item_lista);
    const std::string cnae_trib = r.cnae_trib;
    if (cnae_trib.empty()) {
      EXPECT_FALSE(Tem(b, "<CodigoCnae>"));
      EXPECT_FALSE(Tem(b, "<CodigoTributacaoMunicipio>"));
    } else {
      // When both codes are present, their order decides between CT and TC, and
      // CodigoTributacaoMunicipio must be present either way. Probe A's empty CNAE becomes an
      // empty CodigoCnae element only where the row says TC.
      const bool cnae_primeiro = Pos(b, "<CodigoCnae>") < Pos(b, "<CodigoTributacaoMunicipio>");
      EXPECT_EQ(cnae_primeiro, cnae_trib == "CT");
      EXPECT_LT(Pos(b, "<CodigoTributacaoMunicipio>"), std::string::npos);
      EXPECT_EQ(Tem(a, "<CodigoCnae/>"), cnae_trib == "TC");
    }
    EXPECT_EQ(Tem(b, "<InformacoesComplementares>Pedido 42</InformacoesComplementares>"),
              r.informacoes_complementares);
    EXPECT_EQ(Tem(b, "<MunicipioPrestacaoServico>3550308</MunicipioPrestacaoServico>"),
              r.municipio_prestacao);
    // CodigoMunicipio counts as the service municipality only where it closes Servico or comes
    // just before ItensServico, so the taker's CodigoMunicipio, which is followed by Uf, is not
    // matched.
    EXPECT_EQ(Tem(b, "<CodigoMunicipio>3550308</CodigoMunicipio></Servico>") ||
                  Tem(b, "<CodigoMunicipio>3550308</CodigoMunicipio><ItensServico>"),
              !r.municipio_prestacao);
    EXPECT_EQ(Tem(b, "<ItensServico>"), r.itens_servico);

    EXPECT_EQ(Tem(b, "<Prestador><CpfCnpj><Cnpj>11222333000181</Cnpj></CpfCnpj>"),
              r.prestador_cpfcnpj);
    EXPECT_EQ(Tem(b, "<Prestador><Cnpj>11222333000181</Cnpj>"), !r.prestador_cpfcnpj);
    // In probe C, tomador_sempre means the foreign taker's registration 777 opens
    // IdentificacaoTomador; otherwise that element is absent altogether.
    EXPECT_EQ(Tem(c, "<IdentificacaoTomador><InscricaoMunicipal>777</InscricaoMunicipal>"),
              r.tomador_sempre);
    EXPECT_EQ(Tem(c, "<IdentificacaoTomador>"), r.tomador_sempre);
    EXPECT_EQ(Tem(b, "<InscricaoEstadual>110042490114</InscricaoEstadual>"), r.tomador_ie);
    EXPECT_EQ(Tem(b, "<Cidade>3550308</Cidade><Estado>SP</Estado>"), r.cidade_estado);
    EXPECT_EQ(Tem(b, "<CodigoMunicipio>3550308</CodigoMunicipio><Uf>SP</Uf>"), !r.cidade_estado);
    EXPECT_EQ(Tem(a, "<Complemento/>"), r.complemento_obrigatorio);
    // Email and Telefone come straight after Endereco, or else Telefone sits under Contato.
    EXPECT_EQ(
        Tem(b, "</Endereco><Email>contato@souza.com.br</Email><Telefone>1133334444</Telefone>"),
        r.contato_direto);
    EXPECT_EQ(Tem(b, "<Contato><Telefone>1133334444</Telefone>"), !r.contato_direto);

    // Probe B's construction group must appear under exactly the spelling the row names, and the
    // other spelling must appear nowhere.
    const std::string obra = r.contrucao ? "ContrucaoCivil" : "ConstrucaoCivil";
    EXPECT_TRUE(
        Tem(b, "<" + obra + "><CodigoObra>OB-77</CodigoObra><Art>ART123</Art></" + obra + ">"));
    EXPECT_FALSE(Tem(b, r.contrucao ? "ConstrucaoCivil" : "ContrucaoCivil"));

    // Probe B has one instalment: the Betha form gives A_PRAZO with QtdParcela 1, the Publica form
    // gives a Parcelas list, and every other provider gives no CondicaoPagamento.
    switch (r.condicao) {
      case 'b':
        EXPECT_TRUE(
            Tem(b, "<CondicaoPagamento><Condicao>A_PRAZO</Condicao><QtdParcela>1</QtdParcela>"));
        break;
      case 'p':
        EXPECT_TRUE(Tem(b, "<CondicaoPagamento><Parcelas><Condicao>3</Condicao>"));
        break;
      default:
        EXPECT_FALSE(Tem(b, "<CondicaoPagamento>"));
        break;
    }
  }
}

}  // namespace
}  // namespace vorn::teste
