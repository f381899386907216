/*
 * Maps the note's enumerations to the texts the invoice report prints. The nature of operation is
 * found by a linear search of a table of value and text pairs, with one provider-dependent wording
 * checked before it. The other four enumerations are indexed by the value's ordinal in fixed
 * arrays sized by the enumeration's count, through one shared helper. Every table is a
 * compile-time constant and nothing keeps state, so the functions may be called in any order and
 * from any caller.
 */
#include "report/danfse_descricoes.h"

#include <array>

#include "platform/base/enum_ordinal.h"

namespace vorn {
namespace {

using N = TnfseNaturezaOperacao;

// One row of the nature table; rows are matched by value, not by position, so the table may list
// natures in any order and leave some out.
struct TextoNatureza {
  N valor;
  // Points at a string literal with static storage; the functions return it as a new std::string.
  const char* texto;
};

// Natures without a row print nothing.
constexpr TextoNatureza kNaturezas[] = {
    {N::no1, "1 - Tributação no município"},
    {N::no2, "2 - Tributação fora do município"},
    {N::no3, "3 - Isenção"},
    {N::no4, "4 - Imune"},
    {N::no5, "5 - Exigibilidade susp. por decisão judicial"},
    {N::no6, "6 - Exigibilidade susp. por proced. adm."},
    {N::no51, "5.1 - Tributacao No Municipio com retenção de ISS"},
    {N::no52, "9 - Tributacao No Municipio Sem Retenção de ISS"},
    {N::no58, "5.8 - Não tributável"},
    {N::no59, "7 - Simples Nacional (Dentro Estado)"},
    {N::no61, "6.1 - Tributacao No Municipio Com Retenção de ISS"},
    {N::no62, "6.2 - Tributacao No Municipio Sem Retenção de ISS"},
    {N::no63, "6.3 - Tributação fora do municipio com retenção de ISS"},
    {N::no64, "6.4 - Tributacao fora do municipio sem retenção de ISS"},
    {N::no68, "6.8 - Não tributável"},
    {N::no69, "8 - Simples Nacional (Fora Estado)"},
    {N::no78, "7.8 - Não tributável"},
    {N::no79, "7.9 - Imposto recolhido pelo regime único de arrecadação"},
    {N::no101, "101 - ISS devido no município"},
    {N::no103, "103 - ISENTO"},
    {N::no106, "106 - ISS FIXO"},
    {N::no111, "111 - ISS devido para outro município"},
    {N::no112, "112 - ISS NÃO TRIBUTÁVEL"},
    {N::no114, "104 - ISS devido para origem prestado outro Município"},
    {N::no121, "121 - ISS Fixo (Sociedade de Profissionais)"},
    {N::no201, "201 - ISS retido pelo tomador ou intermediário do serviço"},
    {N::no301, "301 - Operação imune, isenta ou não tributada"},
    {N::no501, "501 - ISS devido no município (Simples Nacional)"},
    {N::no511, "511 - Prestação de serviço no município - iss mensal sem retenção na fonte"},
    {N::no512, "512 - Prestação de serviço no município - iss mensal com retenção na fonte"},
    {N::no515, "515 - Prestação de serviço iss distribuido por rateio com retenção na fonte"},
    {N::no521, "521 - Construção civil - no município - iss mensal sem retenção na fonte"},
    {N::no522, "522 - Construção civil - no município - iss mensal com retenção na fonte"},
    {N::no539, "539 - Prestacao de serviço - recolhimento antecipado"},
    {N::no541, "541 - MEI (Simples Nacional)"},
    {N::no549, "549 - Prestacao de serviço - isento ou imune - nao tributavel"},
    {N::no601, "601 - ISS retido pelo tomador ou intermediário do serviço (Simples Nacional)"},
    {N::no611, "611 - Prestação de serviço em outro município - iss mensal sem retenção na fonte"},
    {N::no612, "612 - Prestação de serviço em outro município - iss mensal com retenção na fonte"},
    {N::no613,
     "613 - Prestação de serviço em outro município - iss mensal devido no local da prestaçâo"},
    {N::no615,
     "615 - Prestação de serviço em outro município - devido em outro município - semretenção "
     "na fonte"},
    {N::no621, "621 - Construção civil - outro município - iss mensal sem retenção na fonte"},
    {N::no622, "622 - Construção civil - em outro município - iss mensal com retenção na fonte"},
    {N::no701, "701 - Operação imune, isenta ou não tributada (Simples Nacional)"},
    {N::no711, "711 - Prestação de serviço para o exterior - iss mensal sem retenção na fonte"},
    {N::no712, "712 - Prestação de serviço para o exterior - iss mensal com retenção na fonte"},
    {N::no901, "901 - ISS retido ou sujeito à substituição tributária devido no município"},
    {N::no902, "902 - ISS retido ou sujeito à substituição tributária devido para outro município"},
    {N::no911, "911 - Prestação de serviço não enquadrada nas situações anteriores - sem retenção"},
    {N::no912, "912 - Prestação de serviço não enquadrada nas situações anteriores - com retenção"},
    {N::no921, "921 - ISS a ser recolhido pelo prestador do serviço"},
    {N::no931, "931 - Serviço imune, isento ou não tributado"},
    {N::no951,
     "951 - ISS retido ou sujeito à substituição tributária no município (prestador optante pelo "
     "Simples Nacional)"},
    {N::no952,
     "952 - ISS retido ou sujeito à substituição tributária, devido para outro município "
     "(prestador optante pelo Simples"},
    {N::no971,
     "971 - ISS a ser recolhido pelo prestador do serviço (prestador optante pelo Simples "
     "Nacional)"},
    {N::no981,
     "981 - Serviço imune, isento ou não tributado (prestador optante pelo Simples Nacional)"},
    {N::no991, "991 - Nota Fiscal de Serviços Avulsa (ISS pago antecipadamente pelo prestador)"},
};

// Takes the place of the 511 row only for the provider tested in DescricaoNaturezaOperacao; every
// other provider gets the table's 511 text.
constexpr const char* kNatureza511Publica =
    "511 - ISS devido para outro município (Simples Nacional)";

// Indexed by the regime's ordinal, e.g. ordinal 0 gives "0 - Nenhum" and ordinal 9 gives "9 -
// Simples Nacional". The size comes from kEnumCount, so listing more rows than the enumeration has
// values does not compile.
constexpr std::array<const char*, kEnumCount<TnfseRegimeEspecialTributacao>> kRegimes = {
    "0 - Nenhum",
    "1 - Microempresa municipal",
    "2 - Estimativa",
    "3 - Sociedade de profissionais",
    "4 - Cooperativa",
    "5 - Microempresário Individual (MEI)",
    "6 - Microempresário e Empresa de Pequeno Porte (ME EPP)",
    "7 - Lucro Real",
    "8 - Lucro Presumido",
    "9 - Simples Nacional",
    "10 - Imune",
    "11 - Empresa Individual de Resp. Limitada (EIRELI)",
    "12 - Empresa de Pequeno Porte (EPP)",
    "13 - Microempresário",
    "14 - Outros/Sem Vinculo",
};

// Ordinal 0 gives "1 - Exigível": the number printed is one above the index, so the row's
// position, not the number in its text, decides which value gets it.
constexpr std::array<const char*, kEnumCount<TnfseExigibilidadeISS>> kExigibilidades = {
    "1 - Exigível",
    "2 - Não Incidência",
    "3 - Isenção",
    "4 - Exportação",
    "5 - Imunidade",
    "6 - Suspensa Decisao Judicial",
    "7 - Suspensa Processo Administrativo",
    "8 - ISS Fixo",
};

// Ordinal 0 gives "1 - Sim"; the report keeps only the first character of these texts for its
// IssRetido field.
constexpr std::array<const char*, kEnumCount<TnfseSituacaoTributaria>> kSituacoes = {
    "1 - Sim",
    "2 - Não",
    "3 - Substituição",
};

// Ordinal 0 gives "Sim" and ordinal 1 gives "Não".
constexpr std::array<const char*, kEnumCount<TnfseSimNao>> kSimNao = {"Sim", "Não"};

// The row of the value, or the empty text outside the table.
template <class E, size_t K>
std::string Texto(const std::array<const char*, K>& tabela, E valor) {
  // The ordinal is converted to size_t, so a negative one wraps to a huge index and takes the
  // empty branch below rather than reading before the array.
  const auto i = static_cast<size_t>(Ordinal(valor));
  // Example: with kSimNao, whose size is 2, ordinal 1 returns "Não" and ordinal 5 returns the
  // empty text.
  return i < tabela.size() ? tabela[i] : "";
}

}  // namespace

// Returns on the first row whose value matches, so a value listed twice would always print its
// first text.
std::string DescricaoNaturezaOperacao(TnfseNaturezaOperacao t, TnfseProvedor AProvedor) {
  // Tested before the table so that this provider's wording wins over the 511 row.
  if (t == N::no511 && AProvedor == TnfseProvedor::proPublica) return kNatureza511Publica;
  for (const TextoNatureza& linha : kNaturezas)
    if (linha.valor == t) return linha.texto;
  // A nature with no row yields an empty string, which the report prints as nothing.
  return {};
}

// The template arguments of Texto are deduced from the table passed, so each of these functions
// reads only its own enumeration's array.
std::string DescricaoRegimeEspecialTributacao(TnfseRegimeEspecialTributacao t) {
  return Texto(kRegimes, t);
}

std::string DescricaoExigibilidadeISS(TnfseExigibilidadeISS t) { return Texto(kExigibilidades, t); }

// The text still carries its code, e.g. "3 - Substituição"; callers that need only the code cut it
// themselves.
std::string DescricaoSituacaoTributaria(TnfseSituacaoTributaria t) { return Texto(kSituacoes, t); }

std::string DescricaoSimNao(TnfseSimNao t) { return Texto(kSimNao, t); }

}  // namespace vorn
