/*
 * Checks the Lencois writer: two golden files, single-model cases that count exact occurrences of
 * XML fragments after Escrever, the handling of rates of ten or more, and the values the facade
 * leaves on the writer after generation. Each case starts from PreencherBasico through Modelo, so
 * the expected fragments reflect the basic model plus the listed adjustments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_rps.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "tests/support/nota_teste.h"
#include "trechos_xml.h"

namespace vorn::teste {
namespace {

using enum TnfseProvedor;

// Every case targets proLencois; only the namespace prefix varies.
ConfiguracaoEscritor Cfg(std::string prefixo4 = "") {
  ConfiguracaoEscritor cfg;
  cfg.provedor = proLencois;
  cfg.prefixo4 = std::move(prefixo4);
  return cfg;
}

// Converts whole cents to raw units: 975 becomes 97500, read as 9.75 in the ten-thousandth scale
// the value helpers use.
Currency Centavos(int64_t centavos) { return Currency::FromRaw(centavos * 100); }

void NotaComDescricao(TNFSe& n) {
  n.Numero = "42";
  // The ampersand makes the golden output exercise text escaping.
  n.Servico.Descricao = "Suporte & manutenção";
}
void PisCofins(TNFSe& n) {
  n.Servico.Valores.ValorPis = Centavos(975);
  n.Servico.Valores.ValorCofins = Centavos(4500);
}
// A non-zero incidence municipality is what brings in RecolhimentoFora, as the incidence-0 case
// confirms.
void RecolhidoFora(TNFSe& n) { n.Servico.MunicipioIncidencia = 3550308; }
void SemCidadeComIrrf(TNFSe& n) {
  // An empty service municipality together with IRRF feeds the prefixed golden case.
  n.Servico.CodigoMunicipio.clear();
  n.Servico.Valores.ValorIr = Centavos(1500);
}

TEST(LencoisGolden, WritesEachGolden) {
  const CasoGolden kCasos[] = {
      {"CNPJ taker, invoice 42, tax collected elsewhere by the taker",
       Cfg(),
       {ComTomadorCnpj, NotaComDescricao, PisCofins, RecolhidoFora},
       "lencois/tomador_cnpj_recolhimento_fora",
       "123A1"},
      {"prefix ln:, no taker, Simples Nacional, new RPS without description",
       Cfg("ln:"),
       {OptanteSimples, PisCofins, SemCidadeComIrrf},
       "lencois/prefixo_sem_tomador_simples",
       "123A1"},
  };
  for (const CasoGolden& caso : kCasos) VerificarGolden(caso);
}

// Each present fragment must occur exactly once and each absent one never, and every output must
// be well formed whatever the adjustment.
TEST(LencoisCasos, ElementsPresentOrLeftOut) {
  struct Case {
    const char* nome;
    Modificador ajuste;
    std::vector<std::string> presentes;
    std::vector<std::string> ausentes;
  } const kCases[] = {
      {"new RPS writes invoice number 0",
       [](TNFSe& n) { n.Numero = ""; },
       {"<PASNF><Numero>0</Numero>"},
       {}},
      {"invoice number that is no number writes 0",
       [](TNFSe& n) { n.Numero = "12-A"; },
       {"<PASNF><Numero>0</Numero>"},
       {}},
      {"invoice number with leading zeros",
       [](TNFSe& n) { n.Numero = "00042"; },
       {"<PASNF><Numero>42</Numero>"},
       {}},
      {"foreign taker keeps the group without CPF_CNPJ",
       ComTomadorEstrangeiro,
       {"<Tomador><Nome>Acme Corporation</Nome><Endereco>", "<Municipio>9999999</Municipio>"},
       {"<CPF_CNPJ"}},
      {"taker with only an e-mail is not empty",
       [](TNFSe& n) { n.Tomador.Contato.Email = "a@b.com"; },
       {"<Tomador><CPF_CNPJ/>", "<Email>a@b.com</Email><Particular>0</Particular>"},
       {"<Tomador/>", "<Nome>"}},
      {"Simples Nacional drops ValorPIS and ValorCOFINS only",
       OptanteSimples,
       {"<RetencaoPIS>", "<RetencaoCOFINS>"},
       {"<ValorPIS>", "<ValorCOFINS>"}},
      {"incidence 0 has no RecolhimentoFora",
       [](TNFSe& n) { n.Servico.MunicipioIncidencia = 0; },
       {"<TributacaoISS>0</TributacaoISS></Nota>"},
       {"RecolhimentoFora"}},
      {"withheld by the provider elsewhere gives Obrigacao 0",
       [](TNFSe& n) {
         // Incidence 1 with retention by the provider gives Obrigacao 0 inside RecolhimentoFora,
         // with the rate 5 written to six decimals.
         n.Servico.MunicipioIncidencia = 1;
         n.Servico.ResponsavelRetencao = TnfseResponsavelRetencao::rtPrestador;
       },
       {"<RecolhimentoFora><Aliquota>5.000000</Aliquota><Obrigacao>0</Obrigacao>"},
       {}},
      {"provider CNPJ gives Particular 0", ComTomadorCpf, {"<Particular>0</Particular>"}, {}},
      {"provider CPF gives Particular 1",
       [](TNFSe& n) {
         // ComTomadorCpf runs first and the provider document is then replaced by a CPF; both
         // Particular cases share the same CPF taker, so Particular follows the provider's
         // document.
         ComTomadorCpf(n);
         n.Prestador.Cnpj = "123.456.789-09";
       },
       {"<Particular>1</Particular>"},
       {}},
      {"municipality code of the service written as a number",
       [](TNFSe& n) { n.Servico.CodigoMunicipio = "0123"; },
       {"<CidadeExecucao>123</CidadeExecucao>"},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({c.ajuste});
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(ErroDeBoaFormacao(r.xml), "");
    for (const std::string& t : c.presentes) EXPECT_EQ(Ocorrencias(r.xml, t), 1u) << t;
    for (const std::string& t : c.ausentes) EXPECT_EQ(Ocorrencias(r.xml, t), 0u) << t;
  }
}

// The rate under Nota allows seven characters plus the point; the one in
// RecolhimentoFora one more, so only the first flags a rate of 10.
TEST(LencoisCasos, RateOfTenOrMoreIsFlaggedAndStillWritten) {
  struct Case {
    const char* nome;
    int64_t centavos;
    const char* escrito;
    size_t alertas;
  } const kCases[] = {
      {"9.99", 999, "9.990000", 0},
      {"10", 1000, "10.000000", 1},
      {"100", 10000, "100.000000", 2},
  };
  // Aliquota appears twice because RecolhidoFora adds RecolhimentoFora; 10.000000 exceeds only the
  // Nota limit, giving one alert, while 100.000000 exceeds both, giving two, and any alert makes
  // r.ok false although the value is written unchanged.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    auto nfse = Modelo({ComTomadorCnpj, NotaComDescricao, RecolhidoFora});
    // Centavos(1000) is 10.00, written with the six decimals this provider uses.
    nfse->Servico.Valores.Aliquota = Centavos(c.centavos);
    const ResultadoEscrita r = Escrever(*nfse, Cfg());
    EXPECT_EQ(Ocorrencias(r.xml, std::string("<Aliquota>") + c.escrito + "</Aliquota>"), 2u);
    ASSERT_EQ(r.alertas.size(), c.alertas);
    for (const std::string& a : r.alertas) {
      EXPECT_NE(a.find("/Aliquota() - Tamanho maior que o máximo permitido"), std::string::npos)
          << a;
    }
    EXPECT_EQ(r.ok, c.alertas == 0);
  }
}

TEST(LencoisCasos, SendingSchemaFileNameAndCallerProperties) {
  auto nfse = Modelo({});
  nfse->IdentificacaoRps.Numero = "12-3";
  nfse->IdentificacaoRps.Serie = "B";
  TNFSeW facade(nfse.get());
  facade.SetLayOutXML(TLayOutXML::loLencois);
  Configurar(facade.NFSeWClass(), Cfg());
  // Generating twice must still leave a single Nota element, so each GerarXml replaces the
  // previous document rather than appending.
  facade.GerarXml();
  facade.GerarXml();
  TNFSeWClass& w = facade.NFSeWClass();
  EXPECT_STREQ(w.ClassName(), "TNFSeW_Lencois");
  // The attribute carries no prefix and DefTipos keeps the configured value.
  EXPECT_EQ(w.Atributo, " xmlns=\"http://www.exemplo.gov.br/nfse/envio.xsd\"");
  EXPECT_EQ(w.DefTipos, "tipos.xsd");
  // The identifier joins the digits of the RPS number 12-3 with the series B, while the file name
  // uses those digits alone.
  EXPECT_EQ(nfse->InfID.ID, "123B");
  EXPECT_EQ(w.ObterNomeArquivo(), "123.xml");
  EXPECT_EQ(Ocorrencias(w.Gerador.ArquivoFormatoXML, "<Nota "), 1u);
}

}  // namespace
}  // namespace vorn::teste
