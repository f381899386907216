/*
 * Checks the description functions used by the DANFSe report against full tables. Each table has
 * one row per enumerator in declared order, checked by ordinal, and its length is checked against
 * kEnumCount. Adding, removing or reordering an enumerator therefore fails here until the table is
 * updated. DescricaoNaturezaOperacao is checked with two providers. The other converters go
 * through the template ConfereTabela, which also requires an empty string for ordinals past the
 * last enumerator.
 */
#include "report/danfse_descricoes.h"

#include <gtest/gtest.h>

#include "platform/base/enum_ordinal.h"

namespace vorn {
namespace {

using N = TnfseNaturezaOperacao;

// Every nature in declared order: the text with any provider and with
// Publica (they differ only for 511).
TEST(DescricoesDanfse, NaturezaOperacaoEveryValue) {
  // One row: a nature and the text expected with proNenhum and with proPublica.
  struct Caso {
    N valor;
    const char* comNenhum;
    const char* comPublica;
  };
  // An empty text marks a nature with no description. The number at the head of a text need not
  // match the enumerator, for example no52 prints "9" and no114 prints "104", so texts must be
  // copied into this table rather than derived from enumerator names.
  const Caso casos[] = {
      {N::no0, "", ""},
      {N::no1, "1 - Tributação no município", "1 - Tributação no município"},
      {N::no2, "2 - Tributação fora do município", "2 - Tributação fora do município"},
      {N::no3, "3 - Isenção", "3 - Isenção"},
      {N::no4, "4 - Imune", "4 - Imune"},
      {N::no5, "5 - Exigibilidade susp. por decisão judicial",
       "5 - Exigibilidade susp. por decisão judicial"},
      {N::no6, "6 - Exigibilidade susp. por proced. adm.",
       "6 - Exigibilidade susp. por proced. adm."},
      {N::no7, "", ""},
      {N::no8, "", ""},
      {N::no9, "", ""},
      {N::no10, "", ""},
      {N::no11, "", ""},
      {N::no12, "", ""},
      {N::no13, "", ""},
      {N::no14, "", ""},
      {N::no15, "", ""},
      {N::no50, "", ""},
      {N::no51, "5.1 - Tributacao No Municipio com retenção de ISS",
       "5.1 - Tributacao No Municipio com retenção de ISS"},
      {N::no52, "9 - Tributacao No Municipio Sem Retenção de ISS",
       "9 - Tributacao No Municipio Sem Retenção de ISS"},
      {N::no53, "", ""},
      {N::no54, "", ""},
      {N::no55, "", ""},
      {N::no56, "", ""},
      {N::no57, "", ""},
      {N::no58, "5.8 - Não tributável", "5.8 - Não tributável"},
      {N::no59, "7 - Simples Nacional (Dentro Estado)", "7 - Simples Nacional (Dentro Estado)"},
      {N::no60, "", ""},
      {N::no61, "6.1 - Tributacao No Municipio Com Retenção de ISS",
       "6.1 - Tributacao No Municipio Com Retenção de ISS"},
      {N::no62, "6.2 - Tributacao No Municipio Sem Retenção de ISS",
       "6.2 - Tributacao No Municipio Sem Retenção de ISS"},
      {N::no63, "6.3 - Tributação fora do municipio com retenção de ISS",
       "6.3 - Tributação fora do municipio com retenção de ISS"},
      {N::no64, "6.4 - Tributacao fora do municipio sem retenção de ISS",
       "6.4 - Tributacao fora do municipio sem retenção de ISS"},
      {N::no65, "", ""},
      {N::no66, "", ""},
      {N::no67, "", ""},
      {N::no68, "6.8 - Não tributável", "6.8 - Não tributável"},
      {N::no69, "8 - Simples Nacional (Fora Estado)", "8 - Simples Nacional (Fora Estado)"},
      {N::no70, "", ""},
      {N::no71, "", ""},
      {N::no72, "", ""},
      {N::no78, "7.8 - Não tributável", "7.8 - Não tributável"},
      {N::no79, "7.9 - Imposto recolhido pelo regime único de arrecadação",
       "7.9 - Imposto recolhido pelo regime único de arrecadação"},
      {N::no101, "101 - ISS devido no município", "101 - ISS devido no município"},
      {N::no102, "", ""},
      {N::no103, "103 - ISENTO", "103 - ISENTO"},
      {N::no104, "", ""},
      {N::no105, "", ""},
      {N::no106, "106 - ISS FIXO", "106 - ISS FIXO"},
      {N::no107, "", ""},
      {N::no108, "", ""},
      {N::no109, "", ""},
      {N::no110, "", ""},
      {N::no111, "111 - ISS devido para outro município", "111 - ISS devido para outro município"},
      {N::no112, "112 - ISS NÃO TRIBUTÁVEL", "112 - ISS NÃO TRIBUTÁVEL"},
      {N::no113, "", ""},
      {N::no114, "104 - ISS devido para origem prestado outro Município",
       "104 - ISS devido para origem prestado outro Município"},
      {N::no115, "", ""},
      {N::no121, "121 - ISS Fixo (Sociedade de Profissionais)",
       "121 - ISS Fixo (Sociedade de Profissionais)"},
      {N::no201, "201 - ISS retido pelo tomador ou intermediário do serviço",
       "201 - ISS retido pelo tomador ou intermediário do serviço"},
      {N::no301, "301 - Operação imune, isenta ou não tributada",
       "301 - Operação imune, isenta ou não tributada"},
      {N::no501, "501 - ISS devido no município (Simples Nacional)",
       "501 - ISS devido no município (Simples Nacional)"},
      {N::no511, "511 - Prestação de serviço no município - iss mensal sem retenção na fonte",
       "511 - ISS devido para outro município (Simples Nacional)"},
      {N::no512, "512 - Prestação de serviço no município - iss mensal com retenção na fonte",
       "512 - Prestação de serviço no município - iss mensal com retenção na fonte"},
      {N::no515, "515 - Prestação de serviço iss distribuido por rateio com retenção na fonte",
       "515 - Prestação de serviço iss distribuido por rateio com retenção na fonte"},
      {N::no521, "521 - Construção civil - no município - iss mensal sem retenção na fonte",
       "521 - Construção civil - no município - iss mensal sem retenção na fonte"},
      {N::no522, "522 - Construção civil - no município - iss mensal com retenção na fonte",
       "522 - Construção civil - no município - iss mensal com retenção na fonte"},
      {N::no539, "539 - Prestacao de serviço - recolhimento antecipado",
       "539 - Prestacao de serviço - recolhimento antecipado"},
      {N::no541, "541 - MEI (Simples Nacional)", "541 - MEI (Simples Nacional)"},
      {N::no549, "549 - Prestacao de serviço - isento ou imune - nao tributavel",
       "549 - Prestacao de serviço - isento ou imune - nao tributavel"},
      {N::no551, "", ""},
      {N::no601, "601 - ISS retido pelo tomador ou intermediário do serviço (Simples Nacional)",
       "601 - ISS retido pelo tomador ou intermediário do serviço (Simples Nacional)"},
      {N::no611, "611 - Prestação de serviço em outro município - iss mensal sem retenção na fonte",
       "611 - Prestação de serviço em outro município - iss mensal sem retenção na fonte"},
      {N::no612, "612 - Prestação de serviço em outro município - iss mensal com retenção na fonte",
       "612 - Prestação de serviço em outro município - iss mensal com retenção na fonte"},
      {N::no613,
       "613 - Prestação de serviço em outro município - iss mensal devido no local da prestaçâo",
       "613 - Prestação de serviço em outro município - iss mensal devido no local da prestaçâo"},
      {N::no615,
       "615 - Prestação de serviço em outro município - devido em outro município - semretenção na "
       "fonte",
       "615 - Prestação de serviço em outro município - devido em outro município - semretenção na "
       "fonte"},
      {N::no621, "621 - Construção civil - outro município - iss mensal sem retenção na fonte",
       "621 - Construção civil - outro município - iss mensal sem retenção na fonte"},
      {N::no622, "622 - Construção civil - em outro município - iss mensal com retenção na fonte",
       "622 - Construção civil - em outro município - iss mensal com retenção na fonte"},
      {N::no701, "701 - Operação imune, isenta ou não tributada (Simples Nacional)",
       "701 - Operação imune, isenta ou não tributada (Simples Nacional)"},
      {N::no711, "711 - Prestação de serviço para o exterior - iss mensal sem retenção na fonte",
       "711 - Prestação de serviço para o exterior - iss mensal sem retenção na fonte"},
      {N::no712, "712 - Prestação de serviço para o exterior - iss mensal com retenção na fonte",
       "712 - Prestação de serviço para o exterior - iss mensal com retenção na fonte"},
      {N::no901, "901 - ISS retido ou sujeito à substituição tributária devido no município",
       "901 - ISS retido ou sujeito à substituição tributária devido no município"},
      {N::no902,
       "902 - ISS retido ou sujeito à substituição tributária devido para outro município",
       "902 - ISS retido ou sujeito à substituição tributária devido para outro município"},
      {N::no911,
       "911 - Prestação de serviço não enquadrada nas situações anteriores - sem retenção",
       "911 - Prestação de serviço não enquadrada nas situações anteriores - sem retenção"},
      {N::no912,
       "912 - Prestação de serviço não enquadrada nas situações anteriores - com retenção",
       "912 - Prestação de serviço não enquadrada nas situações anteriores - com retenção"},
      {N::no921, "921 - ISS a ser recolhido pelo prestador do serviço",
       "921 - ISS a ser recolhido pelo prestador do serviço"},
      {N::no931, "931 - Serviço imune, isento ou não tributado",
       "931 - Serviço imune, isento ou não tributado"},
      {N::no951,
       "951 - ISS retido ou sujeito à substituição tributária no município (prestador optante pelo "
       "Simples Nacional)",
       "951 - ISS retido ou sujeito à substituição tributária no município (prestador optante pelo "
       "Simples Nacional)"},
      {N::no952,
       "952 - ISS retido ou sujeito à substituição tributária, devido para outro município "
       "(prestador optante pelo Simples",
       "952 - ISS retido ou sujeito à substituição tributária, devido para outro município "
       "(prestador optante pelo Simples"},
      {N::no971,
       "971 - ISS a ser recolhido pelo prestador do serviço (prestador optante pelo Simples "
       "Nacional)",
       "971 - ISS a ser recolhido pelo prestador do serviço (prestador optante pelo Simples "
       "Nacional)"},
      {N::no981,
       "981 - Serviço imune, isento ou não tributado (prestador optante pelo Simples Nacional)",
       "981 - Serviço imune, isento ou não tributado (prestador optante pelo Simples Nacional)"},
      {N::no991, "991 - Nota Fiscal de Serviços Avulsa (ISS pago antecipadamente pelo prestador)",
       "991 - Nota Fiscal de Serviços Avulsa (ISS pago antecipadamente pelo prestador)"},
  };
  // The size is checked first, so a missing row stops the test instead of shifting every later
  // comparison by one.
  ASSERT_EQ(std::size(casos), static_cast<size_t>(kEnumCount<N>));
  // Ordinals are positions, not the numbers in the names. no50 has ordinal 16 because it directly
  // follows no15, which has ordinal 15.
  int ordinal = 0;
  for (const Caso& c : casos) {
    // The row's position must equal the enumerator's ordinal, so a row out of order fails here
    // before its text is compared.
    EXPECT_EQ(Ordinal(c.valor), ordinal++);
    // Streaming the ordinal makes a failure name its row, because the enum value alone may not
    // print readably.
    EXPECT_EQ(DescricaoNaturezaOperacao(c.valor, TnfseProvedor::proNenhum), c.comNenhum)
        << Ordinal(c.valor);
    EXPECT_EQ(DescricaoNaturezaOperacao(c.valor, TnfseProvedor::proPublica), c.comPublica)
        << Ordinal(c.valor);
  }
}

// One row of an expected table for the enumeration E: a value and the text its converter must
// return.
template <class E>
struct Linha {
  E valor;
  const char* texto;
};

// Each table covers its enumeration in order, then an ordinal beyond it.
template <class E, size_t K>
void ConfereTabela(const Linha<E> (&linhas)[K], std::string (*converte)(E)) {
  // K comes from the array's type, so the length check needs no separate count, and a row missing
  // or extra fails before any text is compared.
  ASSERT_EQ(K, static_cast<size_t>(kEnumCount<E>));
  for (size_t i = 0; i < K; ++i) {
    // Row i must hold the enumerator whose ordinal is i, for example row 0 of regimes is
    // retNenhum.
    EXPECT_EQ(Ordinal(linhas[i].valor), static_cast<int>(i));
    EXPECT_EQ(converte(linhas[i].valor), linhas[i].texto) << i;
  }
  // static_cast<E>(K) is the first ordinal past the last enumerator, for example 2 for
  // TnfseSimNao. 200 lies beyond every enumeration checked here. Both must give an empty string,
  // not a neighbouring entry's text.
  EXPECT_EQ(converte(static_cast<E>(K)), "");
  EXPECT_EQ(converte(static_cast<E>(200)), "");
}

TEST(DescricoesDanfse, OtherConvertersEveryValue) {
  using R = TnfseRegimeEspecialTributacao;
  // Here the printed numbers start at 0, so each text's number equals its row's ordinal, from 0
  // for retNenhum to 14 for retOutros.
  const Linha<R> regimes[] = {
      {R::retNenhum, "0 - Nenhum"},
      {R::retMicroempresaMunicipal, "1 - Microempresa municipal"},
      {R::retEstimativa, "2 - Estimativa"},
      {R::retSociedadeProfissionais, "3 - Sociedade de profissionais"},
      {R::retCooperativa, "4 - Cooperativa"},
      {R::retMicroempresarioIndividual, "5 - Microempresário Individual (MEI)"},
      {R::retMicroempresarioEmpresaPP, "6 - Microempresário e Empresa de Pequeno Porte (ME EPP)"},
      {R::retLucroReal, "7 - Lucro Real"},
      {R::retLucroPresumido, "8 - Lucro Presumido"},
      {R::retSimplesNacional, "9 - Simples Nacional"},
      {R::retImune, "10 - Imune"},
      {R::retEmpresaIndividualRELI, "11 - Empresa Individual de Resp. Limitada (EIRELI)"},
      {R::retEmpresaPP, "12 - Empresa de Pequeno Porte (EPP)"},
      {R::retMicroEmpresario, "13 - Microempresário"},
      {R::retOutros, "14 - Outros/Sem Vinculo"},
  };
  // The converter is passed as a pointer and must match std::string(*)(E): it takes the enumerator
  // by value and returns a string.
  ConfereTabela(regimes, &DescricaoRegimeEspecialTributacao);

  using X = TnfseExigibilidadeISS;
  // Printed numbers start at 1 while ordinals start at 0, so exiExigivel has ordinal 0 and prints
  // "1". The out-of-range checks then use ordinal 8.
  const Linha<X> exigibilidades[] = {
      {X::exiExigivel, "1 - Exigível"},
      {X::exiNaoIncidencia, "2 - Não Incidência"},
      {X::exiIsencao, "3 - Isenção"},
      {X::exiExportacao, "4 - Exportação"},
      {X::exiImunidade, "5 - Imunidade"},
      {X::exiSuspensaDecisaoJudicial, "6 - Suspensa Decisao Judicial"},
      {X::exiSuspensaProcessoAdministrativo, "7 - Suspensa Processo Administrativo"},
      {X::exiISSFixo, "8 - ISS Fixo"},
  };
  ConfereTabela(exigibilidades, &DescricaoExigibilidadeISS);

  using S = TnfseSituacaoTributaria;
  // stRetencao has ordinal 0 and prints "1 - Sim". The texts answer yes or no rather than repeat
  // the enumerator's name.
  const Linha<S> situacoes[] = {
      {S::stRetencao, "1 - Sim"},
      {S::stNormal, "2 - Não"},
      {S::stSubstituicao, "3 - Substituição"},
  };
  ConfereTabela(situacoes, &DescricaoSituacaoTributaria);

  using B = TnfseSimNao;
  // Two rows, so ConfereTabela's out-of-range check starts at ordinal 2.
  const Linha<B> simNao[] = {
      {B::snSim, "Sim"},
      {B::snNao, "Não"},
  };
  ConfereTabela(simNao, &DescricaoSimNao);
}

// kEnumCount<N> is the first ordinal past no991, and 255 lies further beyond. Each is checked with
// one of the two providers and must give an empty text.
TEST(DescricoesDanfse, NaturezaOutOfRange) {
  EXPECT_EQ(DescricaoNaturezaOperacao(static_cast<N>(kEnumCount<N>), TnfseProvedor::proNenhum), "");
  EXPECT_EQ(DescricaoNaturezaOperacao(static_cast<N>(255), TnfseProvedor::proPublica), "");
}

}  // namespace
}  // namespace vorn
