/*
 * Writes one RPS in the ABRASF 2 layout for many providers, with each provider's differences held
 * in the tables below rather than in subclasses. The ConjuntoProvedores sets and the LinhaId,
 * LinhaAbertura and LinhaAliquota rows choose, per provider, which fields appear, in what order,
 * how many decimals they carry and whether they are mandatory. GerarXml opens the root Rps
 * element, stores the RPS Id in NFSe->InfID.ID, and then calls GerarInfDeclaracaoPrestacaoServico,
 * which runs the group writers in a fixed order. AberturaDeclaracao and AberturaRps read that
 * stored Id, so IdRps must run before them. Leitura reports, for a given provider, the decimal
 * places and item fields that this layout puts in a note.
 */
#include "nfse/writers/pnfs_nfse_w_abrasf_v2.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "framework/pcn_aux.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_conversao.h"
#include "nfse/model/pnfs_namespaces.h"
#include "nfse/writers/ajuste_texto.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using enum TnfseProvedor;
using enum TpcnTipoCampo;

// Namespace suffix from the send-lot schema instead of the common types.
constexpr ConjuntoProvedores kProvedoresDefTiposDoServicoEnviar{
    profintelISS,       proDigifred,
    proSaatri,          proGoiania,
    proISSDigital,      pro4R,
    proGovDigital,      proFiorilli,
    proCoplan,          proProdata,
    proVirtual,         proPVH,
    proLink3,           proVitoria,
    ProTecnos,          proSisPMJP,
    proSystemPro,       proNEAInformatica,
    proNotaInteligente, proABase,
    proVersaTecnologia, proSH3,
    proSIAPNet};
// GerarXml opens the root Rps of these providers without Atributo, so the namespace built from the
// schema prefix is not written on it.
constexpr ConjuntoProvedores kProvedoresRaizSemNamespace{proNotaInteligente, proPronimv2,
                                                         proTiplanv2, proiiBrasilv2};
// Whole values without decimals.
constexpr ConjuntoProvedores kProvedoresSemDecimais{proPronimv2};

// The RPS Id, one rule per group of providers.
enum class RegraId {
  kPadrao,              // digits of the number, then the series
  kRpsNumeroSerie,      // "rps" + digits + series
  kRPSNumeroSerieTipo,  // "RPS" + digits + series + type code
  kLoteDoPrestador,     // provider CNPJ, registration, lot and number, digits only
  kRpsMaiusculo,        // "Rps" + digits
  // No Id at all; for proVirtual, AberturaDeclaracao and AberturaRps also write an empty
  // Identificador.
  kVazio,
  kTecnos,  // "1" + provider CNPJ + the number in 16 digits
  // Only the digits of the number, with no prefix and no series.
  kSoDigitos,
  kRpsNumero,  // "rps" + digits
};

// Pairs a set of providers with the Id rule that IdRps applies to them.
struct LinhaId {
  ConjuntoProvedores provedores;
  RegraId regra;
};

// No provider appears in two rows, so each provider gets exactly one rule; a provider that is in
// no row gets RegraId::kPadrao through RegraIdDoProvedor.
constexpr LinhaId kRegrasId[] = {
    {{proDigifred, proISSe, proFiorilli, proPVH, proMitra, proSisPMJP, proNEAInformatica},
     RegraId::kRpsNumeroSerie},
    {{proSaatri}, RegraId::kRPSNumeroSerieTipo},
    {{proISSDigital}, RegraId::kLoteDoPrestador},
    {{proGovDigital, proABase, proSiam}, RegraId::kRpsMaiusculo},
    {{proVirtual, proPronimv2, proSigep}, RegraId::kVazio},
    {{ProTecnos}, RegraId::kTecnos},
    {{proNotaInteligente}, RegraId::kSoDigitos},
    {{proBethav2, proSIAPNet}, RegraId::kRpsNumero},
};

// How the declaration group opens.
enum class Abertura {
  // The default for any provider that is in no row of kAberturasDeclaracao: the group name alone.
  kSemAtributo,
  kId,              // Identificador = the RPS Id
  kDeclaracaoCnpj,  // Identificador = "Declaracao_" + provider CNPJ digits
  kIdNamespace,     // the Id, then the national namespace
  kTecnos,          // an enclosing tcDeclaracaoPrestacaoServico, then kIdNamespace
  kIdVazio,         // Identificador with an empty value
  kNamespaceId,     // the national namespace, then the Id
  kDec,             // Identificador = "dec" + the RPS Id
};

// Pairs a set of providers with the way AberturaDeclaracao opens InfDeclaracaoPrestacaoServico.
struct LinhaAbertura {
  ConjuntoProvedores provedores;
  Abertura abertura;
};

// No provider appears in two rows. The Id used by kId, kIdNamespace, kNamespaceId and kDec is the
// value IdRps stored in NFSe->InfID.ID.
constexpr LinhaAbertura kAberturasDeclaracao[] = {
    {{proWebISSv2,        proDigifred,     proISSe,       proGovDigital,
      proFiorilli,        proCoplan,       proPVH,        proMitra,
      proSisPMJP,         proSystemPro,    proEReceita,   proNEAInformatica,
      proNotaInteligente, proABase,        proBethav2,    proSIAPNet,
      proBelford,         proISSJoinville, proDesenvolve, proCenti,
      proiiBrasilv2},
     Abertura::kId},
    {{proSaatri, proSiam}, Abertura::kDeclaracaoCnpj},
    {{proISSDigital}, Abertura::kIdNamespace},
    {{ProTecnos}, Abertura::kTecnos},
    {{proVirtual}, Abertura::kIdVazio},
    {{proTiplanv2}, Abertura::kNamespaceId},
    {{proDeISS, proRLZ, proSigCorp, proSimplISSv2}, Abertura::kDec},
};

// The inner Rps group opens without attribute for these.
constexpr ConjuntoProvedores kProvedoresRpsSemAtributo{
    proDigifred,        proISSe,       proGovDigital, proFiorilli,  proCoplan,   proPVH,
    proMitra,           ProTecnos,     proSisPMJP,    proSystemPro, proEReceita, proNEAInformatica,
    proNotaInteligente, proPronimv2,   proABase,      proBethav2,   proSigep,    proSIAPNet,
    proTiplanv2,        proDesenvolve, proCenti};
// These providers give Rps the RPS Id, while their declaration group gets the "Declaracao_" + CNPJ
// value, so the two Identificador values differ.
constexpr ConjuntoProvedores kProvedoresRpsComIdRps{proSaatri, proSiam};

// DataEmissao of the RPS with its time; a plain date for the others.
constexpr ConjuntoProvedores kProvedoresDataEmissaoComHora{
    profintelISS, proDigifred, proGoiania, pro4R,      proLink3,
    ProTecnos,    proABRASFv2, proSigep,   proSafeWeb, proCenti};
// Status is the fixed two-letter "CO" instead of the note's status, so its maximum length is 2
// rather than 1.
constexpr ConjuntoProvedores kProvedoresStatusCO{proSigep};
// Selects the other Sigep-only shapes: Tipo "R1" without Serie, a zero-padded ExigibilidadeISS, no
// CodigoPais in Servico, TipoLogradouro/Logradouro in the address, and Ddd/TipoTelefone in the
// contact.
constexpr ConjuntoProvedores kProvedoresSigep{proSigep};

// The service list and then the competence, instead of competence and Servico.
constexpr ConjuntoProvedores kProvedoresListaServicos{profintelISS, proSystemPro};
// Wraps the item Servico groups in one ListaServicos element. The other list provider,
// proSystemPro, writes the items bare and adds the tourism-tax and federal fields to each item.
constexpr ConjuntoProvedores kProvedoresListaServicosAgrupada{profintelISS};
// Adds a ValoresServico group near the end of the declaration. In Leitura it also keeps the
// retentions out of the items.
constexpr ConjuntoProvedores kProvedoresValoresServico{profintelISS};
// Each item of the list states its rate so.
constexpr TpcnTipoCampo kTipoAliquotaItem = tcDe2;

// Competencia given: as a date, as a 10-character text, as a date-time
// (optional), or else as a 19-character text.
constexpr ConjuntoProvedores kProvedoresCompetenciaData{
    proWebISSv2,   proGovDigital,   proNotaInteligente,
    proPronimv2,   proABase,        proVersaTecnologia,
    proBethav2,    proFriburgo,     proSmarAPDABRASF,
    proActconv202, proSH3,          proSIAPNet,
    proBelford,    proISSJoinville, proAsten,
    proELv2,       proTiplanv2,     proGiss,
    proDeISS,      proTcheInfov2,   proDataSmart,
    proDesenvolve, proRLZ,          proSigCorp,
    proiiBrasilv2, proSimplISSv2};
// The text is written as typed and must be exactly 10 characters; nothing checks that it is a
// date.
constexpr ConjuntoProvedores kProvedoresCompetenciaTexto10{
    proISSDigital, proVirtual, proPVH, proMitra, proSisPMJP, proEReceita, proNEAInformatica};
// Parsed to a date-time and written as an optional 19-character field, so a text that cannot be
// parsed still produces the default TDateTime.
constexpr ConjuntoProvedores kProvedoresCompetenciaDataHora{ProTecnos, proCenti};
// Competencia empty: DataEmissao as a date, nothing, or else DataEmissao as
// an optional date-time.
constexpr ConjuntoProvedores kProvedoresCompetenciaVaziaData{
    proWebISSv2,   proSaatri,     proISSDigital,      proISSe,
    proGovDigital, proFiorilli,   proCoplan,          proProdata,
    proVirtual,    proPVH,        proVitoria,         proMitra,
    proSisPMJP,    proEReceita,   proNEAInformatica,  proNotaInteligente,
    proPronimv2,   proABase,      proVersaTecnologia, proSiam,
    proBethav2,    proFriburgo,   proSmarAPDABRASF,   proActconv202,
    proSH3,        proSIAPNet,    proBelford,         proISSJoinville,
    proAsten,      proELv2,       proTiplanv2,        proGiss,
    proDeISS,      proTcheInfov2, proDataSmart,       proDesenvolve,
    proRLZ,        proSigCorp,    proiiBrasilv2,      proSimplISSv2};
// These providers write no Competencia at all when the note has none; any provider in neither of
// these two empty-value sets writes DataEmissao as an optional date-time.
constexpr ConjuntoProvedores kProvedoresCompetenciaVaziaOmitida{proGoiania, proSigep, proCenti};
// IdCidade is written right after Competencia and before Servico.
constexpr ConjuntoProvedores kProvedoresComIdCidade{ProTecnos};

// Servico: ProTecnos wraps its content in tcDadosServico.
constexpr ConjuntoProvedores kProvedoresDadosServico{ProTecnos};
// Deductions, federal taxes and other retentions all mandatory, no ValorIss
// among them.
constexpr ConjuntoProvedores kProvedoresRetencoesObrigatorias{
    proCoplan, proVirtual, proPronimv2, proABase, proVersaTecnologia, proSigCorp};
// Only ValorDeducoes becomes mandatory here; in GerarValores the federal taxes for this provider
// come from kProvedoresSimplISSv2.
constexpr ConjuntoProvedores kProvedoresDeducoesObrigatorias{proSimplISSv2};
// The federal retention fields are written as mandatory. ValorDeducoes and OutrasRetencoes stay
// optional.
constexpr ConjuntoProvedores kProvedoresFederaisObrigatorios{proISSe, proProdata, proVitoria,
                                                             ProTecnos, proNEAInformatica};
// Federal taxes mandatory; other retentions and the total of taxes after ValorIss.
constexpr ConjuntoProvedores kProvedoresSimplISSv2{proSimplISSv2};
// ValorIss is left out of the retention block. Of these providers, only proSimplISSv2 gets it
// later through kProvedoresValorIssAposRetencoes, so proGoiania, proProdata, proSigep and proCenti
// write no ValorIss in Valores.
constexpr ConjuntoProvedores kProvedoresSemValorIssNasRetencoes{proGoiania, proProdata, proSigep,
                                                                proCenti, proSimplISSv2};
// ValorIss is mandatory in the retention block; any other provider that reaches that branch writes
// it as optional.
constexpr ConjuntoProvedores kProvedoresValorIssObrigatorio{proSaatri, proISSDigital,     proISSe,
                                                            pro4R,     proFiorilli,       proLink3,
                                                            ProTecnos, proNEAInformatica, proSH3};
// BaseCalculo is written after the retentions, and it is optional.
constexpr ConjuntoProvedores kProvedoresComBaseCalculo{ProTecnos};
// ValorIss written after the retentions.
constexpr ConjuntoProvedores kProvedoresValorIssAposRetencoes{proVirtual, proPronimv2, proABase,
                                                              proVersaTecnologia, proSimplISSv2};
// proCoplan takes the mandatory-retention branch, which has no ValorIss, so ValorIss comes here as
// an optional field. proSigCorp is in that branch too and is in neither list, so it never writes
// ValorIss.
constexpr ConjuntoProvedores kProvedoresValorIssOpcionalAposRetencoes{proCoplan};

// A field type for Aliquota and its occurrence flag (1 mandatory, 0 optional) for a set of
// providers. Leitura turns the type into decimal places through CasasDoCampo.
struct LinhaAliquota {
  ConjuntoProvedores provedores;
  TpcnTipoCampo tipo;
  int ocorrencias;
};

// No provider is in two rows. Providers that are in none take kAliquotaDemais, and proGoiania
// bypasses the table in GerarValores.
constexpr LinhaAliquota kAliquotas[] = {
    {{proSaatri, proISSDigital, proISSe, pro4R, proVirtual, proLink3, proVersaTecnologia, proSH3},
     tcDe4,
     1},
    {{proDigifred, proCoplan, proVitoria, proSisPMJP, proNEAInformatica, proNotaInteligente,
      proPronimv2, proActconv2, proFriburgo, proSmarAPDABRASF, proISSJoinville, proELv2, proGiss,
      proDeISS, proTcheInfov2, proCenti, proRLZ, proiiBrasilv2},
     tcDe2,
     0},
    {{proProdata, ProTecnos, proEReceita, proABase, proSafeWeb, proDesenvolve, proSimplISSv2},
     tcDe2,
     1},
};
// The fallback row for providers that kAliquotas does not list: tcDe4 and optional. Its empty
// provider set matches no provider.
constexpr LinhaAliquota kAliquotaDemais{{}, tcDe4, 0};
// The rate only for a provider that opted for Simples Nacional.
constexpr ConjuntoProvedores kProvedoresAliquotaSoOptante{proGoiania};

// Both discounts are written as mandatory, unconditioned first.
constexpr ConjuntoProvedores kProvedoresDescontosObrigatorios{
    proCoplan, proVirtual,         ProTecnos,  proPronimv2,
    proABase,  proVersaTecnologia, proSigCorp, proSimplISSv2};
// The unconditioned discount comes first, and both are optional. proCenti is also in
// kProvedoresSemDescontoCondicionado, so it writes only the unconditioned one.
constexpr ConjuntoProvedores kProvedoresDescontoIncondicionadoPrimeiro{
    proSaatri,          proGoiania, proISSDigital, proISSe,    pro4R,
    proFiorilli,        proPVH,     proLink3,      proVitoria, proNEAInformatica,
    proNotaInteligente, proSH3,     proSIAPNet,    proCenti};
constexpr ConjuntoProvedores kProvedoresSemDescontoCondicionado{proCenti};
// Only DescontoIncondicionado is written, and it is mandatory. Every provider in none of these
// sets writes the conditioned discount first, then the unconditioned one, both optional.
constexpr ConjuntoProvedores kProvedoresSoDescontoIncondicionado{proProdata};

// No IssRetido field, and IssRetido never triggers ResponsavelRetencao for these providers.
// Leitura reports iss_retido as false for them.
constexpr ConjuntoProvedores kProvedoresSemIssRetido{proGoiania, proSigep};
// ResponsavelRetencao is written even when IssRetido is stNormal.
constexpr ConjuntoProvedores kProvedoresResponsavelRetencaoSempre{proProdata, proVirtual,
                                                                  proVersaTecnologia};
// Neither ItemListaServico nor CodigoCnae is written.
constexpr ConjuntoProvedores kProvedoresSemItemListaNemCnae{proGoiania};
// The item code is reduced to its digits, so "14.01" is written as "1401".
constexpr ConjuntoProvedores kProvedoresItemListaSoDigitos{proVirtual, proSisPMJP, proBethav2};
// The item code without its leading "0".
constexpr ConjuntoProvedores kProvedoresItemListaSemZeroInicial{proVitoria};
// ItemListaServico is mandatory. For every other provider it is optional, whatever form it takes.
constexpr ConjuntoProvedores kProvedoresItemListaObrigatorio{proNotaInteligente};
// CodigoCnae is mandatory; it is always reduced to digits.
constexpr ConjuntoProvedores kProvedoresCnaeObrigatorio{proVersaTecnologia, proDesenvolve};
// CodigoTributacaoMunicipio is mandatory and digits only.
constexpr ConjuntoProvedores kProvedoresTributacaoObrigatoria{proGoiania, proVirtual,
                                                              proVersaTecnologia};
// CodigoTributacaoMunicipio is written as typed, not reduced to digits, and it is optional.
constexpr ConjuntoProvedores kProvedoresTributacaoSemFiltro{proSIAPNet, proSimplISSv2};
constexpr ConjuntoProvedores kProvedoresCodigoPaisObrigatorio{proVirtual, proVersaTecnologia,
                                                              proSimplISSv2};
// Both ExigibilidadeISS and MunicipioIncidencia are skipped.
constexpr ConjuntoProvedores kProvedoresSemExigibilidade{proGoiania};
// Only ExigibilidadeISS is skipped. proiiBrasilv2 is also in kProvedoresSemMunicipioIncidencia, so
// it writes neither field.
constexpr ConjuntoProvedores kProvedoresExigibilidadeSemISS{proiiBrasilv2};
constexpr ConjuntoProvedores kProvedoresSemMunicipioIncidencia{proSigep, proiiBrasilv2};
constexpr ConjuntoProvedores kProvedoresMunicipioIncidenciaObrigatorio{proProdata, proVirtual};

// The provider's RazaoSocial goes into Prestador, taken from PrestadorServico. Leitura also reads
// provider data for these.
constexpr ConjuntoProvedores kProvedoresPrestadorRazaoSocial{ProTecnos};
// Senha and FraseSecreta are written inside Prestador as mandatory fields.
constexpr ConjuntoProvedores kProvedoresPrestadorSenha{proISSDigital};

// The customer group is named TomadorServico whatever the data version.
constexpr ConjuntoProvedores kProvedoresTomadorServico{
    proNotaInteligente, proVersaTecnologia, proSmarAPDABRASF, proISSJoinville, proELv2, proGiss,
    proTcheInfov2,      proiiBrasilv2};
// TomadorServico only with data version "2.01" (a text, not the layout version).
constexpr ConjuntoProvedores kProvedoresTomadorServicoEm201{profintelISS, proActconv2,
                                                            proActconv201};
// When the customer is empty, these providers write an empty TomadorServico element instead of an
// empty Tomador.
constexpr ConjuntoProvedores kProvedoresSemTomadorVazioTomadorServico{proVersaTecnologia,
                                                                      proSmarAPDABRASF};
// When the customer is empty, nothing is written.
constexpr ConjuntoProvedores kProvedoresSemTomadorVazio{proGiss};
// InscricaoEstadual is added to IdentificacaoTomador, and it is optional.
constexpr ConjuntoProvedores kProvedoresTomadorInscricaoEstadual{proCoplan};
// The customer address never gets CodigoPais.
constexpr ConjuntoProvedores kProvedoresSemCodigoPaisTomador{
    proSmarAPDABRASF, proSigep, proISSJoinville, proELv2, proGiss, proTcheInfov2, proiiBrasilv2};
// Country code only for a foreign municipality.
constexpr ConjuntoProvedores kProvedoresCodigoPaisSoExterior{proPronimv2};
// Cep is mandatory in the customer address.
constexpr ConjuntoProvedores kProvedoresCepObrigatorio{proELv2};
// AtualizaTomador and TomadorExterior close the customer group.
constexpr ConjuntoProvedores kProvedoresTomadorAtualizaExterior{proiiBrasilv2};

// Both Cpf and Cnpj, the one that does not apply left empty.
constexpr ConjuntoProvedores kProvedoresIntermediarioCpfECnpj{proVirtual};
// Intermediary InscricaoMunicipal is mandatory.
constexpr ConjuntoProvedores kProvedoresIntermediarioInscricaoObrigatoria{proVirtual};
// Intermediary RazaoSocial is mandatory.
constexpr ConjuntoProvedores kProvedoresIntermediarioRazaoObrigatoria{proVirtual,
                                                                      proVersaTecnologia};

// RegimeEspecialTributacao is not written.
constexpr ConjuntoProvedores kProvedoresSemRegimeEspecial{proSigep, proiiBrasilv2, proSimplISSv2};
// NaturezaOperacao, OptanteSimplesNacional and IncentivoFiscal are written under ids #7 to #9.
constexpr ConjuntoProvedores kProvedoresNaturezaOperacao{ProTecnos};
// Leaves out the common OptanteSimplesNacional/IncentivoFiscal pair. For ProTecnos this keeps the
// pair from appearing twice, since kProvedoresNaturezaOperacao already wrote it.
constexpr ConjuntoProvedores kProvedoresSemOptanteIncentivo{proGoiania, ProTecnos, proSigep,
                                                            proiiBrasilv2};
// OutrasInformacoes is optional, up to 255 characters.
constexpr ConjuntoProvedores kProvedoresComOutrasInformacoes{ProTecnos};
// InformacoesComplementares is optional, up to 2000 characters.
constexpr ConjuntoProvedores kProvedoresComInformacoesComplementares{proSmarAPDABRASF,
                                                                     proISSJoinville, proELv2};
// A mandatory Producao flag is the last field of the declaration.
constexpr ConjuntoProvedores kProvedoresComProducao{proISSDigital};

// Looks up the kRegrasId row that lists the provider; any provider it does not list falls back to
// kPadrao.
RegraId RegraIdDoProvedor(TnfseProvedor provedor) {
  return LinhaDoProvedor(kRegrasId, provedor, LinhaId{{}, RegraId::kPadrao}).regra;
}

// Same lookup over kAberturasDeclaracao, with kSemAtributo as the fallback.
Abertura AberturaDoProvedor(TnfseProvedor provedor) {
  return LinhaDoProvedor(kAberturasDeclaracao, provedor, LinhaAbertura{{}, Abertura::kSemAtributo})
      .abertura;
}

// The xmlns attribute text, with a leading space so that it can be appended straight after an
// element name or another attribute.
std::string NamespaceNacional() {
  return " xmlns=\"" + std::string(kNamespaceAbrasfNacional) + "\"";
}

// Widens a 32-bit code to int64_t before it is passed as a tcInt field value.
int64_t Inteiro(int32_t valor) { return valor; }

}  // namespace

// Builds the LeituraLeiaute for one provider from the same tables the writer uses, so the reported
// decimal places match what GerarValores writes.
LeituraLeiaute TNFSeW_ABRASFv2::Leitura(TnfseProvedor provedor) {
  using Item = LeituraLeiaute::Item;
  LeituraLeiaute l;
  l.nome = "ABRASF 2";
  // Decimal places of the provider's Aliquota field type. For example, a provider in no kAliquotas
  // row gets the places of tcDe4.
  l.aliquota.casas_no_rps =
      CasasDoCampo(LinhaDoProvedor(kAliquotas, provedor, kAliquotaDemais).tipo);
  l.iss_retido = !kProvedoresSemIssRetido.Contem(provedor);
  // Always set: IssRetido is read only as the retained indicator, whatever the provider.
  l.iss_retido_so_indicado = true;
  l.dados_prestador = kProvedoresPrestadorRazaoSocial.Contem(provedor);
  if (kProvedoresListaServicos.Contem(provedor)) {
    // Only the items carry the values.
    l.aliquota.casas_no_rps = std::min(l.aliquota.casas_no_rps, CasasDoCampo(kTipoAliquotaItem));
    l.aliquota_nos_itens = true;
    l.descricao_item = &Item::Discriminacao;
    l.valor_item = &Item::ValorServicos;
    l.desconto_item = &Item::DescontoIncondicionado;
    l.base_item = &Item::BaseCalculo;
    l.iss_item = &Item::ValorIss;
    // SystemPro states the federal retentions only on the items.
    if (!kProvedoresValoresServico.Contem(provedor)) l.retencoes = LugarRetencoes::kItens;
  }
  return l;
}

// Tries four patterns in order: the local day-month-year date, ISO date, ISO date-time, then local
// date plus local time. It returns the first successful parse, or a default-constructed TDateTime
// when none matches, including for empty or blank input.
TDateTime CompetenciaComoData(const std::string& competencia) {
  const std::string texto = Trim(competencia);
  const RegionalSettings& regional = CurrentRegionalSettings();
  // The local patterns use the current regional separators, so the same text can parse on one
  // machine and fail on another.
  const std::string sep(1, regional.date_separator);
  const std::string data_local = "dd" + sep + "mm" + sep + "yyyy";
  const std::string hora_local =
      std::string("hh") + regional.time_separator + "nn" + regional.time_separator + "ss";
  const std::string padroes[] = {
      data_local,
      "yyyy-mm-dd",
      "yyyy-mm-ddThh:nn:ss",
      data_local + " " + hora_local,
  };
  for (const std::string& padrao : padroes) {
    TDateTime data;
    if (TryParseDateTime(texto, padrao, data)) return data;
  }
  return TDateTime();
}

std::string TNFSeW_ABRASFv2::ObterNomeArquivo() { return NomeArquivoPadrao(); }

// Builds the Id from the rule of the provider's kRegrasId row. numero keeps only the digits of the
// RPS number; the series and the other parts are added as they stand.
std::string TNFSeW_ABRASFv2::IdRps() const {
  const auto& rps = NFSe->IdentificacaoRps;
  const std::string numero = SomenteDigitos(rps.Numero);
  switch (RegraIdDoProvedor(Provedor)) {
    case RegraId::kPadrao:
      return IdRpsPadrao();
    case RegraId::kRpsNumeroSerie:
      return "rps" + numero + rps.Serie;
    case RegraId::kRPSNumeroSerieTipo:
      return "RPS" + numero + rps.Serie + TipoRPSParaTexto(rps.Tipo);
    case RegraId::kLoteDoPrestador:
      // Only digits are kept from each part. For example, CNPJ "12.345.678/0001-90", registration
      // "55", lot "7" and number "15" give "1234567800019055715".
      return SomenteDigitos(NFSe->Prestador.Cnpj) +
             SomenteDigitos(NFSe->Prestador.InscricaoMunicipal) + SomenteDigitos(NFSe->NumeroLote) +
             numero;
    case RegraId::kRpsMaiusculo:
      return "Rps" + numero;
    case RegraId::kVazio:
      return "";
    // The trimmed number is parsed as an integer, and a value that does not parse becomes 1. The
    // result is zero-padded to 16 digits, so number "42" becomes "1" + CNPJ digits +
    // "0000000000000042".
    case RegraId::kTecnos: {
      int64_t valor = 0;
      if (!TryStrToInt(Trim(rps.Numero), valor)) valor = 1;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%016lld", static_cast<long long>(valor));
      return "1" + SomenteDigitos(NFSe->Prestador.Cnpj) + buf;
    }
    case RegraId::kSoDigitos:
      return numero;
    case RegraId::kRpsNumero:
      return "rps" + numero;
  }
  // Reached only if the enum holds a value outside the listed cases.
  return IdRpsPadrao();
}

// Produces the whole RPS: writer options and root attributes first, then the Id, then the
// declaration content, and the result of FinalizarGeracao is returned.
bool TNFSeW_ABRASFv2::GerarXml() {
  IniciarGeracao();
  // From the provider on every run, so that a writer whose provider changes
  // never carries the option over to the next one.
  Gerador.Opcoes.SuprimirDecimais = kProvedoresSemDecimais.Contem(Provedor);

  // Computed locally, so that the writer's DefTipos never carries a previous
  // provider's choice into the next run.
  const std::string& def_tipos =
      kProvedoresDefTiposDoServicoEnviar.Contem(Provedor) ? ServicoEnviar : DefTipos;
  // The root's namespace attribute text, also reused by the branches below.
  Atributo = MontarAtributo(def_tipos);
  // For proISSDigital with a lot number, the root also gets an Id holding the raw RPS number,
  // escaped for XML. The Rps group inside uses digits only.
  if (Provedor == proISSDigital && !NFSe->NumeroLote.empty()) {
    Atributo += " Id=\"" + EscaparXml(NFSe->IdentificacaoRps.Numero) + "\"";
  }

  if (kProvedoresRaizSemNamespace.Contem(Provedor)) {
    Gerador.wGrupo("Rps");
  } else {
    Gerador.wGrupo("Rps" + Atributo);
  }

  // Must come before GerarInfDeclaracaoPrestacaoServico: AberturaDeclaracao and AberturaRps read
  // InfID.ID. The value is stored on the note itself, so it stays there after this run.
  NFSe->InfID.ID = IdRps();

  GerarInfDeclaracaoPrestacaoServico();

  return FinalizarGeracao();
}

// Returns the full opening text of InfDeclaracaoPrestacaoServico, name plus attributes, for the
// provider's Abertura. The closing tag is written by the caller with the bare name.
std::string TNFSeW_ABRASFv2::AberturaDeclaracao() const {
  const std::string& id = NFSe->InfID.ID;
  const std::string nome = "InfDeclaracaoPrestacaoServico";
  switch (AberturaDoProvedor(Provedor)) {
    case Abertura::kSemAtributo:
      return nome;
    case Abertura::kId:
      return nome + AtributoIdentificador(Identificador, id);
    case Abertura::kDeclaracaoCnpj:
      return nome + AtributoIdentificador(Identificador,
                                          "Declaracao_" + SomenteDigitos(NFSe->Prestador.Cnpj));
    // kTecnos opens the same way as kIdNamespace here. The enclosing tcDeclaracaoPrestacaoServico
    // element is added by GerarInfDeclaracaoPrestacaoServico.
    case Abertura::kIdNamespace:
    case Abertura::kTecnos:
      return nome + AtributoIdentificador(Identificador, id) + NamespaceNacional();
    case Abertura::kIdVazio:
      return nome + AtributoIdentificador(Identificador, "");
    case Abertura::kNamespaceId:
      return nome + NamespaceNacional() + AtributoIdentificador(Identificador, id);
    // For example, with an Id of "R15" from the provider's rule, Identificador becomes "decR15".
    case Abertura::kDec:
      return nome + AtributoIdentificador(Identificador, "dec" + id);
  }
  return nome;
}

// Checks run in order: bare Rps, then the declaration Id, then proISSDigital's lot-plus-number
// digits (lot "7" and number "15" give "715"), then an empty Identificador for proVirtual. Any
// other provider gets "rps" + InfID.ID.
std::string TNFSeW_ABRASFv2::AberturaRps() const {
  if (kProvedoresRpsSemAtributo.Contem(Provedor)) return "Rps";
  if (kProvedoresRpsComIdRps.Contem(Provedor)) {
    return "Rps" + AtributoIdentificador(Identificador, NFSe->InfID.ID);
  }
  if (Provedor == proISSDigital) {
    return "Rps" +
           AtributoIdentificador(Identificador, SomenteDigitos(NFSe->NumeroLote) +
                                                    SomenteDigitos(NFSe->IdentificacaoRps.Numero));
  }
  if (Provedor == proVirtual) return "Rps" + AtributoIdentificador(Identificador, "");
  return "Rps" + AtributoIdentificador(Identificador, "rps" + NFSe->InfID.ID);
}

// Writes the declaration in a fixed order: Rps, services and competence, Prestador, Tomador,
// Intermediario, ConstrucaoCivil, then the provider-specific flags and trailers. Groups close in
// reverse order of opening.
void TNFSeW_ABRASFv2::GerarInfDeclaracaoPrestacaoServico() {
  const bool tecnos = AberturaDoProvedor(Provedor) == Abertura::kTecnos;
  if (tecnos) Gerador.wGrupoNFSe("tcDeclaracaoPrestacaoServico");
  Gerador.wGrupoNFSe(AberturaDeclaracao());

  // A note whose RPS type is trNone gets no Rps group at all.
  if (NFSe->IdentificacaoRps.Tipo != TnfseTipoRPS::trNone) GerarRps();

  // For list providers, Competencia follows the items. It is the note's text when present (10 to
  // 19 characters), otherwise DataEmissao as a date-time.
  if (kProvedoresListaServicos.Contem(Provedor)) {
    GerarListaServicos();
    if (!NFSe->Competencia.empty()) {
      Gerador.wCampoNFSe(tcStr, "#4", "Competencia", 10, 19, 1, NFSe->Competencia, "Competência");
    } else {
      Gerador.wCampoNFSe(tcDatHor, "#4", "Competencia", 19, 19, 1, NFSe->DataEmissao,
                         "Competência");
    }
  } else {
    GerarCompetencia();
    if (kProvedoresComIdCidade.Contem(Provedor)) {
      std::string cidade = NFSe->PrestadorServico.Endereco.CodigoMunicipio;
      // Falls back to the service municipality when the provider's address has no municipality
      // code.
      if (cidade.empty()) cidade = NFSe->Servico.CodigoMunicipio;
      Gerador.wCampoNFSe(tcStr, "#4", "IdCidade", 7, 7, 1, cidade, "Código da Cidade");
    }
    GerarServico();
  }

  GerarPrestador();
  GerarTomador();
  GerarIntermediarioServico();
  GerarConstrucaoCivil();

  if (!kProvedoresSemRegimeEspecial.Contem(Provedor)) GerarRegimeEspecialTributacao();

  // Only ProTecnos is in this set, and the same provider is excluded from the common pair below.
  if (kProvedoresNaturezaOperacao.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#7", "NaturezaOperacao", 1, 1, 1,
                       NaturezaOperacaoParaTexto(NFSe->NaturezaOperacao), "Natureza da Operação");
    Gerador.wCampoNFSe(tcStr, "#8", "OptanteSimplesNacional", 1, 1, 1,
                       SimNaoParaTexto(NFSe->OptanteSimplesNacional),
                       "Optante pelo Simples Nacional");
    Gerador.wCampoNFSe(tcStr, "#9", "IncentivoFiscal", 1, 1, 1,
                       SimNaoParaTexto(NFSe->IncentivadorCultural), "Incentivo Fiscal");
  }

  // The common Optante/Incentivo pair, written for every provider outside
  // kProvedoresSemOptanteIncentivo.
  if (!kProvedoresSemOptanteIncentivo.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#7", "OptanteSimplesNacional", 1, 1, 1,
                       SimNaoParaTexto(NFSe->OptanteSimplesNacional),
                       "Optante pelo Simples Nacional");
    Gerador.wCampoNFSe(tcStr, "#8", "IncentivoFiscal", 1, 1, 1,
                       SimNaoParaTexto(NFSe->IncentivadorCultural), "Incentivo Fiscal");
  }

  if (kProvedoresComOutrasInformacoes.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#9", "OutrasInformacoes", 0, 255, 0, NFSe->OutrasInformacoes,
                       "Outras Informações");
  }
  if (kProvedoresComInformacoesComplementares.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#9", "InformacoesComplementares", 0, 2000, 0,
                       NFSe->InformacoesComplementares, "Informações Complementares");
  }
  if (kProvedoresValoresServico.Contem(Provedor)) GerarValoresServico();
  if (kProvedoresComProducao.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#9", "Producao", 1, 1, 1, SimNaoParaTexto(NFSe->Producao),
                       "Produção");
  }

  // The bare name is enough to close; the attributes exist only on the opening tag.
  Gerador.wGrupoNFSe("/InfDeclaracaoPrestacaoServico");
  if (tecnos) Gerador.wGrupoNFSe("/tcDeclaracaoPrestacaoServico");
}

// Writes the Rps group: identification, emission date, status, then the optional replaced RPS.
void TNFSeW_ABRASFv2::GerarRps() {
  Gerador.wGrupoNFSe(AberturaRps());
  GerarIdentificacaoRps();

  // Emission date with its time (19 characters) for these providers, a plain 10-character date for
  // the rest.
  if (kProvedoresDataEmissaoComHora.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDatHor, "#4", "DataEmissao", 19, 19, 1, NFSe->DataEmissao,
                       "Data de Emissão");
  } else {
    Gerador.wCampoNFSe(tcDat, "#4", "DataEmissao", 10, 10, 1, NFSe->DataEmissao, "Data de Emissão");
  }

  if (kProvedoresStatusCO.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#9", "Status", 1, 2, 1, std::string("CO"), "Status");
  } else {
    Gerador.wCampoNFSe(tcStr, "#9", "Status", 1, 1, 1, StatusRPSParaTexto(NFSe->Status), "Status");
  }

  GerarRpsSubstituido();
  Gerador.wGrupoNFSe("/Rps");
}

// RPS identification. The number is reduced to digits, at most 15.
void TNFSeW_ABRASFv2::GerarIdentificacaoRps() {
  const auto& rps = NFSe->IdentificacaoRps;
  Gerador.wGrupoNFSe("IdentificacaoRps");
  Gerador.wCampoNFSe(tcStr, "#1", "Numero", 1, 15, 1, SomenteDigitos(rps.Numero), "Número do RPS");
  // Sigep writes no Serie and a fixed two-character Tipo "R1" instead of the note's type.
  if (kProvedoresSigep.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#3", "Tipo", 1, 2, 1, std::string("R1"), "Tipo do RPS");
  } else {
    Gerador.wCampoNFSe(tcStr, "#2", "Serie", 1, 5, 1, rps.Serie, "Série do RPS");
    Gerador.wCampoNFSe(tcStr, "#3", "Tipo", 1, 1, 1, TipoRPSParaTexto(rps.Tipo), "Tipo do RPS");
  }
  Gerador.wGrupoNFSe("/IdentificacaoRps");
}

// Writes the replaced RPS only when its number is filled. Series and type are written as they
// stand, so an empty series still goes out as a mandatory field.
void TNFSeW_ABRASFv2::GerarRpsSubstituido() {
  const auto& rps = NFSe->RpsSubstituido;
  if (rps.Numero.empty()) return;
  Gerador.wGrupoNFSe("RpsSubstituido");
  Gerador.wCampoNFSe(tcStr, "#10", "Numero", 1, 15, 1, SomenteDigitos(rps.Numero),
                     "Número do RPS Substituído");
  Gerador.wCampoNFSe(tcStr, "#11", "Serie", 1, 5, 1, rps.Serie, "Série do RPS Substituído");
  Gerador.wCampoNFSe(tcStr, "#12", "Tipo", 1, 1, 1, TipoRPSParaTexto(rps.Tipo),
                     "Tipo do RPS Substituído");
  Gerador.wGrupoNFSe("/RpsSubstituido");
}

// With a Competencia text, the provider's set picks date, 10-character text, optional date-time or
// 19-character text. Without one, DataEmissao is written as a date, nothing, or an optional
// date-time.
void TNFSeW_ABRASFv2::GerarCompetencia() {
  const std::string& competencia = NFSe->Competencia;
  const char* descricao = "Competência";
  if (!competencia.empty()) {
    if (kProvedoresCompetenciaData.Contem(Provedor)) {
      // A text that none of CompetenciaComoData's patterns can parse is written as the default
      // TDateTime, not as an error.
      Gerador.wCampoNFSe(tcDat, "#4", "Competencia", 10, 10, 1, CompetenciaComoData(competencia),
                         descricao);
    } else if (kProvedoresCompetenciaTexto10.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcStr, "#4", "Competencia", 10, 10, 1, competencia, descricao);
    } else if (kProvedoresCompetenciaDataHora.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcDatHor, "#4", "Competencia", 19, 19, 0, CompetenciaComoData(competencia),
                         descricao);
    } else {
      // Any provider in none of the three sets gets the raw text as a 19-character field.
      Gerador.wCampoNFSe(tcStr, "#4", "Competencia", 19, 19, 1, competencia, descricao);
    }
    return;
  }
  if (kProvedoresCompetenciaVaziaData.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDat, "#4", "Competencia", 10, 10, 1, NFSe->DataEmissao, descricao);
  } else if (!kProvedoresCompetenciaVaziaOmitida.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDatHor, "#4", "Competencia", 19, 19, 0, NFSe->DataEmissao, descricao);
  }
}

// Order matters per provider. ValorServicos comes first, then either the mandatory retention block
// or the optional one with ValorIss inside. SimplISSv2's extra totals, BaseCalculo, a late
// ValorIss, Aliquota and the discounts follow.
void TNFSeW_ABRASFv2::GerarValores() {
  const auto& v = NFSe->Servico.Valores;
  Gerador.wGrupoNFSe("Valores");
  Gerador.wCampoNFSe(tcDe2, "#13", "ValorServicos", 1, 15, 1, v.ValorServicos,
                     "Valor dos Serviços");

  if (kProvedoresRetencoesObrigatorias.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#14", "ValorDeducoes", 1, 15, 1, v.ValorDeducoes,
                       "Valor das Deduções");
    GerarRetencoesFederais(v, 1);
    Gerador.wCampoNFSe(tcDe2, "#23", "OutrasRetencoes", 1, 15, 1, v.OutrasRetencoes,
                       "Outras Retenções");
  } else {
    // Deductions are mandatory only for proSimplISSv2 in this branch.
    Gerador.wCampoNFSe(tcDe2, "#14", "ValorDeducoes", 1, 15,
                       kProvedoresDeducoesObrigatorias.Contem(Provedor) ? 1 : 0, v.ValorDeducoes,
                       "Valor das Deduções");
    // SimplISSv2 is not in kProvedoresFederaisObrigatorios but still needs mandatory federal
    // taxes, so both sets are tested.
    const bool federais =
        kProvedoresFederaisObrigatorios.Contem(Provedor) || kProvedoresSimplISSv2.Contem(Provedor);
    GerarRetencoesFederais(v, federais ? 1 : 0);
    // SimplISSv2 writes OutrasRetencoes further down instead, after ValorIss, so it is skipped
    // here.
    if (!kProvedoresSimplISSv2.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcDe2, "#23", "OutrasRetencoes", 1, 15, 0, v.OutrasRetencoes,
                         "Outras Retenções");
    }
    if (!kProvedoresSemValorIssNasRetencoes.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcDe2, "#21", "ValorIss", 1, 15,
                         kProvedoresValorIssObrigatorio.Contem(Provedor) ? 1 : 0, v.ValorIss,
                         "Valor do ISS");
    }
  }

  // ValTotTributos is written from a default-constructed Currency, not from a value of the note.
  if (kProvedoresSimplISSv2.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#23", "OutrasRetencoes", 1, 15, 1, v.OutrasRetencoes,
                       "Outras Retenções");
    Gerador.wCampoNFSe(tcDe2, "#22", "ValTotTributos", 1, 15, 1, Currency(),
                       "Valor Total dos Tributos");
  }
  if (kProvedoresComBaseCalculo.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#24", "BaseCalculo", 1, 15, 0, v.BaseCalculo, "Base de Cálculo");
  }
  if (kProvedoresValorIssAposRetencoes.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#21", "ValorIss", 1, 15, 1, v.ValorIss, "Valor do ISS");
  } else if (kProvedoresValorIssOpcionalAposRetencoes.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#21", "ValorIss", 1, 15, 0, v.ValorIss, "Valor do ISS");
  }

  // proGoiania writes Aliquota only when the provider opted for Simples Nacional, then as an
  // optional tcDe4 value. Every other provider takes its kAliquotas row or the default.
  if (!kProvedoresAliquotaSoOptante.Contem(Provedor)) {
    const LinhaAliquota& aliquota = LinhaDoProvedor(kAliquotas, Provedor, kAliquotaDemais);
    Gerador.wCampoNFSe(aliquota.tipo, "#25", "Aliquota", 1, 5, aliquota.ocorrencias, v.Aliquota,
                       "Alíquota");
  } else if (NFSe->OptanteSimplesNacional == TnfseSimNao::snSim) {
    Gerador.wCampoNFSe(tcDe4, "#25", "Aliquota", 1, 5, 0, v.Aliquota, "Alíquota");
  }

  if (kProvedoresDescontosObrigatorios.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#27", "DescontoIncondicionado", 1, 15, 1, v.DescontoIncondicionado,
                       "Desconto Incondicionado");
    Gerador.wCampoNFSe(tcDe2, "#28", "DescontoCondicionado", 1, 15, 1, v.DescontoCondicionado,
                       "Desconto Condicionado");
  } else if (kProvedoresDescontoIncondicionadoPrimeiro.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#27", "DescontoIncondicionado", 1, 15, 0, v.DescontoIncondicionado,
                       "Desconto Incondicionado");
    if (!kProvedoresSemDescontoCondicionado.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcDe2, "#28", "DescontoCondicionado", 1, 15, 0, v.DescontoCondicionado,
                         "Desconto Condicionado");
    }
  } else if (kProvedoresSoDescontoIncondicionado.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcDe2, "#27", "DescontoIncondicionado", 1, 15, 1, v.DescontoIncondicionado,
                       "Desconto Incondicionado");
  } else {
    Gerador.wCampoNFSe(tcDe2, "#27", "DescontoCondicionado", 1, 15, 0, v.DescontoCondicionado,
                       "Desconto Condicionado");
    Gerador.wCampoNFSe(tcDe2, "#28", "DescontoIncondicionado", 1, 15, 0, v.DescontoIncondicionado,
                       "Desconto Incondicionado");
  }
  Gerador.wGrupoNFSe("/Valores");
}

// Writes Servico: Valores, ISS retention, item and CNAE, municipal code, description,
// municipality, country, exigibility, incidence and process number. For ProTecnos the content sits
// inside tcDadosServico.
void TNFSeW_ABRASFv2::GerarServico() {
  const auto& s = NFSe->Servico;
  const auto& v = s.Valores;
  const bool dados_servico = kProvedoresDadosServico.Contem(Provedor);

  Gerador.wGrupoNFSe("Servico");
  if (dados_servico) Gerador.wGrupoNFSe("tcDadosServico");
  GerarValores();

  if (!kProvedoresSemIssRetido.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#20", "IssRetido", 1, 1, 1, SituacaoTributariaParaTexto(v.IssRetido),
                       "ISS Retido");
  }
  // ResponsavelRetencao goes out always for the listed providers. For the others it goes out only
  // when ISS is retained and the provider writes IssRetido at all.
  if (kProvedoresResponsavelRetencaoSempre.Contem(Provedor) ||
      (v.IssRetido != TnfseSituacaoTributaria::stNormal &&
       !kProvedoresSemIssRetido.Contem(Provedor))) {
    Gerador.wCampoNFSe(tcStr, "#21", "ResponsavelRetencao", 1, 1, 1,
                       ResponsavelRetencaoParaTexto(s.ResponsavelRetencao),
                       "Responsável pela Retenção");
  }

  if (!kProvedoresSemItemListaNemCnae.Contem(Provedor)) {
    std::string item = s.ItemListaServico;
    int ocorrencias = 0;
    if (kProvedoresItemListaSoDigitos.Contem(Provedor)) {
      item = SomenteDigitos(item);
    } else if (kProvedoresItemListaSemZeroInicial.Contem(Provedor)) {
      // Only an item that starts with '0' is cut; any other code is written whole.
      if (!item.empty() && item[0] == '0') item = Utf8Substr(item, 1, 4);
    } else if (kProvedoresItemListaObrigatorio.Contem(Provedor)) {
      ocorrencias = 1;
    }
    Gerador.wCampoNFSe(tcStr, "#29", "ItemListaServico", 1, 5, ocorrencias, item,
                       "Item da Lista de Serviços");
    Gerador.wCampoNFSe(tcStr, "#30", "CodigoCnae", 1, 7,
                       kProvedoresCnaeObrigatorio.Contem(Provedor) ? 1 : 0,
                       SomenteDigitos(s.CodigoCnae), "Código CNAE");
  }

  // SIAPNet and SimplISSv2 keep the code as typed and optional; the rest get digits only,
  // mandatory for the kProvedoresTributacaoObrigatoria set.
  if (kProvedoresTributacaoSemFiltro.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#31", "CodigoTributacaoMunicipio", 1, 20, 0,
                       s.CodigoTributacaoMunicipio, "Código de Tributação do Município");
  } else {
    Gerador.wCampoNFSe(tcStr, "#31", "CodigoTributacaoMunicipio", 1, 20,
                       kProvedoresTributacaoObrigatoria.Contem(Provedor) ? 1 : 0,
                       SomenteDigitos(s.CodigoTributacaoMunicipio),
                       "Código de Tributação do Município");
  }

  GerarDiscriminacao(s.Discriminacao);
  Gerador.wCampoNFSe(tcStr, "#33", "CodigoMunicipio", 1, 7, 1, SomenteDigitos(s.CodigoMunicipio),
                     "Código do Município");

  if (!kProvedoresSigep.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcInt, "#34", "CodigoPais", 4, 4,
                       kProvedoresCodigoPaisObrigatorio.Contem(Provedor) ? 1 : 0,
                       Inteiro(s.CodigoPais), "Código do País");
  }

  if (!kProvedoresSemExigibilidade.Contem(Provedor)) {
    // Sigep puts "0" before the one-character exigibility code, which is why its maximum is 2.
    if (kProvedoresSigep.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcStr, "#35", "ExigibilidadeISS", 1, 2, 1,
                         "0" + ExigibilidadeISSParaTexto(s.ExigibilidadeISS),
                         "Exigibilidade do ISS");
    } else if (!kProvedoresExigibilidadeSemISS.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcStr, "#35", "ExigibilidadeISS", 1, 1, 1,
                         ExigibilidadeISSParaTexto(s.ExigibilidadeISS), "Exigibilidade do ISS");
    }
    if (!kProvedoresSemMunicipioIncidencia.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcInt, "#36", "MunicipioIncidencia", 7, 7,
                         kProvedoresMunicipioIncidenciaObrigatorio.Contem(Provedor) ? 1 : 0,
                         Inteiro(s.MunicipioIncidencia), "Município de Incidência");
    }
  }

  Gerador.wCampoNFSe(tcStr, "#37", "NumeroProcesso", 1, 30, 0, s.NumeroProcesso,
                     "Número do Processo");

  if (dados_servico) Gerador.wGrupoNFSe("/tcDadosServico");
  Gerador.wGrupoNFSe("/Servico");
}

// One Servico group per item, with item values and rate. The item list, CNAE, municipality and
// retention fields come from the note-level Servico, so they repeat unchanged in every item. An
// empty list writes no Servico, only the empty ListaServicos wrapper for proIntelISS.
void TNFSeW_ABRASFv2::GerarListaServicos() {
  const auto& s = NFSe->Servico;
  const bool agrupada = kProvedoresListaServicosAgrupada.Contem(Provedor);
  // Inside kProvedoresListaServicos, "not grouped" means proSystemPro, which alone gets the
  // tourism-tax, federal and ResponsavelRetencao fields per item.
  const bool system_pro = !agrupada;

  if (agrupada) Gerador.wGrupoNFSe("ListaServicos");
  for (int i = 0; i < s.ItemServico.Count(); ++i) {
    const auto& item = s.ItemServico[i];
    Gerador.wGrupoNFSe("Servico");
    Gerador.wGrupoNFSe("Valores");
    Gerador.wCampoNFSe(tcDe2, "#13", "ValorServicos", 1, 15, 1, item.ValorServicos,
                       "Valor dos Serviços");
    Gerador.wCampoNFSe(tcDe2, "#14", "ValorDeducoes", 1, 15, 1, item.ValorDeducoes,
                       "Valor das Deduções");
    Gerador.wCampoNFSe(tcDe2, "#21", "ValorIss", 1, 15, 1, item.ValorIss, "Valor do ISS");
    if (system_pro) {
      Gerador.wCampoNFSe(tcDe2, "", "ValorTTS", 1, 15, 0, item.ValorTaxaTurismo,
                         "Valor da Taxa de Turismo");
      Gerador.wCampoNFSe(tcDe2, "", "QuantDiarias", 1, 15, 0, item.QuantidadeDiaria,
                         "Quantidade de Diárias");
    }
    Gerador.wCampoNFSe(kTipoAliquotaItem, "#25", "Aliquota", 1, 5, 1, item.Aliquota, "Alíquota");
    Gerador.wCampoNFSe(tcDe2, "#24", "BaseCalculo", 1, 15, 1, item.BaseCalculo, "Base de Cálculo");
    Gerador.wCampoNFSe(tcDe2, "#27", "DescontoIncondicionado", 1, 15, 0,
                       item.DescontoIncondicionado, "Desconto Incondicionado");
    Gerador.wCampoNFSe(tcDe2, "#28", "DescontoCondicionado", 1, 15, 0, item.DescontoCondicionado,
                       "Desconto Condicionado");
    if (system_pro) {
      Gerador.wCampoNFSe(tcDe2, "#15", "ValorPis", 1, 15, 1, item.ValorPis, "Valor do PIS");
      Gerador.wCampoNFSe(tcDe2, "#16", "ValorCofins", 1, 15, 1, item.ValorCofins,
                         "Valor do COFINS");
      Gerador.wCampoNFSe(tcDe2, "#17", "ValorInss", 1, 15, 1, item.ValorInss, "Valor do INSS");
      Gerador.wCampoNFSe(tcDe2, "#18", "ValorIr", 1, 15, 1, item.ValorIr, "Valor do IR");
      Gerador.wCampoNFSe(tcDe2, "#19", "ValorCsll", 1, 15, 1, item.ValorCsll, "Valor do CSLL");
    }
    Gerador.wGrupoNFSe("/Valores");

    Gerador.wCampoNFSe(tcStr, "#20", "IssRetido", 1, 1, 1,
                       SituacaoTributariaParaTexto(s.Valores.IssRetido), "ISS Retido");
    Gerador.wCampoNFSe(tcStr, "#29", "ItemListaServico", 1, 5, 1, s.ItemListaServico,
                       "Item da Lista de Serviços");
    Gerador.wCampoNFSe(tcStr, "#30", "CodigoCnae", 1, 7, 0, SomenteDigitos(s.CodigoCnae),
                       "Código CNAE");
    Gerador.wCampoNFSe(tcStr, "#31", "CodigoTributacaoMunicipio", 1, 20, 0,
                       SomenteDigitos(s.CodigoTributacaoMunicipio),
                       "Código de Tributação do Município");
    GerarDiscriminacao(item.Discriminacao);
    Gerador.wCampoNFSe(tcStr, "#33", "CodigoMunicipio", 1, 7, 1, SomenteDigitos(s.CodigoMunicipio),
                       "Código do Município");
    Gerador.wCampoNFSe(tcInt, "#34", "CodigoPais", 4, 4, 0, Inteiro(s.CodigoPais),
                       "Código do País");
    Gerador.wCampoNFSe(tcStr, "#35", "ExigibilidadeISS", 1, 1, 1,
                       ExigibilidadeISSParaTexto(s.ExigibilidadeISS), "Exigibilidade do ISS");
    Gerador.wCampoNFSe(tcInt, "#36", "MunicipioIncidencia", 7, 7, 0, Inteiro(s.MunicipioIncidencia),
                       "Município de Incidência");
    Gerador.wCampoNFSe(tcStr, "#37", "NumeroProcesso", 1, 30, 0, s.NumeroProcesso,
                       "Número do Processo");
    // SystemPro adds ResponsavelRetencao to each item only when the note-level ISS is retained.
    if (system_pro && s.Valores.IssRetido != TnfseSituacaoTributaria::stNormal) {
      Gerador.wCampoNFSe(tcStr, "#21", "ResponsavelRetencao", 1, 1, 1,
                         ResponsavelRetencaoParaTexto(s.ResponsavelRetencao),
                         "Responsável pela Retenção");
    }
    Gerador.wGrupoNFSe("/Servico");
  }
  if (agrupada) Gerador.wGrupoNFSe("/ListaServicos");
}

// The closing value summary for kProvedoresValoresServico. The federal retentions are optional
// here, while ValorIss, ValorLiquidoNfse and ValorServicos are mandatory.
void TNFSeW_ABRASFv2::GerarValoresServico() {
  const auto& v = NFSe->Servico.Valores;
  Gerador.wGrupoNFSe("ValoresServico");
  GerarRetencoesFederais(v, 0);
  Gerador.wCampoNFSe(tcDe2, "#21", "ValorIss", 1, 15, 1, v.ValorIss, "Valor do ISS");
  Gerador.wCampoNFSe(tcDe2, "#13", "ValorLiquidoNfse", 1, 15, 1, v.ValorLiquidoNfse,
                     "Valor Líquido da NFS-e");
  Gerador.wCampoNFSe(tcDe2, "#13", "ValorServicos", 1, 15, 1, v.ValorServicos,
                     "Valor dos Serviços");
  Gerador.wGrupoNFSe("/ValoresServico");
}

// Writes CpfCnpj from the digits of the document. More than 11 digits selects Cnpj, anything else
// Cpf: "123.456.789-01" gives an 11-digit Cpf, and an empty document gives an empty mandatory Cpf.
void TNFSeW_ABRASFv2::GerarCpfCnpj(const std::string& documento, const char* id) {
  const std::string digitos = SomenteDigitos(documento);
  Gerador.wGrupoNFSe("CpfCnpj");
  if (digitos.size() > 11) {
    Gerador.wCampoNFSe(tcStr, id, "Cnpj", 14, 14, 1, digitos, "CNPJ");
  } else {
    Gerador.wCampoNFSe(tcStr, id, "Cpf", 11, 11, 1, digitos, "CPF");
  }
  Gerador.wGrupoNFSe("/CpfCnpj");
}

void TNFSeW_ABRASFv2::GerarPrestador() {
  const auto& p = NFSe->Prestador;
  Gerador.wGrupoNFSe("Prestador");
  GerarCpfCnpj(p.Cnpj, "#34");
  if (kProvedoresPrestadorRazaoSocial.Contem(Provedor)) {
    // The provider name comes from PrestadorServico, not Prestador, and is limited to 15
    // characters.
    Gerador.wCampoNFSe(tcStr, "#35", "RazaoSocial", 1, 15, 1, NFSe->PrestadorServico.RazaoSocial,
                       "Razão Social");
  }
  Gerador.wCampoNFSe(tcStr, "#35", "InscricaoMunicipal", 1, 15, 0, p.InscricaoMunicipal,
                     "Inscrição Municipal");
  if (kProvedoresPrestadorSenha.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#36", "Senha", 1, 255, 1, p.Senha, "Senha");
    Gerador.wCampoNFSe(tcStr, "#37", "FraseSecreta", 1, 255, 1, p.FraseSecreta, "Frase Secreta");
  }
  Gerador.wGrupoNFSe("/Prestador");
}

// Writes the customer. An empty customer gives one empty element or nothing. Otherwise the group
// holds identification, name, address, contact and, for iiBrasilv2, the update and foreign flags,
// under the name chosen from the provider and the data version.
void TNFSeW_ABRASFv2::GerarTomador() {
  const auto& t = NFSe->Tomador;
  const auto& id = t.IdentificacaoTomador;
  const auto& end = t.Endereco;
  const auto& contato = t.Contato;

  // Empty customer: proGiss writes nothing. The others write one empty element, named
  // TomadorServico or Tomador, and return before any child group.
  if (TomadorVazio()) {
    if (kProvedoresSemTomadorVazio.Contem(Provedor)) return;
    const char* vazio =
        kProvedoresSemTomadorVazioTomadorServico.Contem(Provedor) ? "TomadorServico" : "Tomador";
    Gerador.wCampoNFSe(tcStr, "#", vazio, 0, 1, 1, std::string(), "");
    return;
  }

  const std::string grupo =
      kProvedoresTomadorServico.Contem(Provedor) ||
              (kProvedoresTomadorServicoEm201.Contem(Provedor) && VersaoDados == "2.01")
          ? "TomadorServico"
          : "Tomador";
  Gerador.wGrupoNFSe(grupo);

  // Identification is written only for a non-empty UF other than "EX" and with at least one
  // identifier. A foreign customer, or one without a UF, gets no IdentificacaoTomador.
  if (!end.UF.empty() && end.UF != "EX" &&
      (!id.CpfCnpj.empty() || !id.InscricaoMunicipal.empty() || !id.InscricaoEstadual.empty())) {
    Gerador.wGrupoNFSe("IdentificacaoTomador");
    if (!id.CpfCnpj.empty()) GerarCpfCnpj(id.CpfCnpj, "#36");
    Gerador.wCampoNFSe(tcStr, "#37", "InscricaoMunicipal", 1, 15, 0, id.InscricaoMunicipal,
                       "Inscrição Municipal");
    if (kProvedoresTomadorInscricaoEstadual.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcStr, "#38", "InscricaoEstadual", 1, 30, 0, id.InscricaoEstadual,
                         "Inscrição Estadual");
    }
    Gerador.wGrupoNFSe("/IdentificacaoTomador");
  }

  Gerador.wCampoNFSe(tcStr, "#38", "RazaoSocial", 1, 115, 0, t.RazaoSocial, "Razão Social ou Nome");

  // The address group depends only on the street; without it, the municipality, UF and CEP are not
  // written either.
  if (!end.Endereco.empty()) {
    const std::string municipio = SomenteDigitos(end.CodigoMunicipio);
    Gerador.wGrupoNFSe("Endereco");
    if (kProvedoresSigep.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcStr, "#39", "TipoLogradouro", 1, 50, 0, end.TipoLogradouro,
                         "Tipo de Logradouro");
      Gerador.wCampoNFSe(tcStr, "#39", "Logradouro", 1, 125, 0, end.Endereco, "Logradouro");
    } else {
      Gerador.wCampoNFSe(tcStr, "#39", "Endereco", 1, 125, 0, end.Endereco, "Logradouro");
    }
    Gerador.wCampoNFSe(tcStr, "#40", "Numero", 1, 10, 0, end.Numero, "Número");
    Gerador.wCampoNFSe(tcStr, "#41", "Complemento", 1, 60, 0, end.Complemento, "Complemento");
    Gerador.wCampoNFSe(tcStr, "#42", "Bairro", 1, 60, 0, end.Bairro, "Bairro");
    Gerador.wCampoNFSe(tcStr, "#43", "CodigoMunicipio", 7, 7, 0, municipio, "Código do Município");
    Gerador.wCampoNFSe(tcStr, "#44", "Uf", 2, 2, 0, end.UF, "Sigla da UF");
    // For proPronimv2, CodigoPais appears only when the municipality digits are "9999999". Any
    // other code leaves it out, and providers in kProvedoresSemCodigoPaisTomador never write it.
    const bool codigo_pais =
        !kProvedoresSemCodigoPaisTomador.Contem(Provedor) &&
        (!kProvedoresCodigoPaisSoExterior.Contem(Provedor) || municipio == "9999999");
    if (codigo_pais) {
      Gerador.wCampoNFSe(tcInt, "#34", "CodigoPais", 4, 4, 0, Inteiro(end.CodigoPais),
                         "Código do País");
    }
    Gerador.wCampoNFSe(tcStr, "#45", "Cep", 8, 8,
                       kProvedoresCepObrigatorio.Contem(Provedor) ? 1 : 0, SomenteDigitos(end.CEP),
                       "CEP");
    Gerador.wGrupoNFSe("/Endereco");
  }

  // Contact is written when there is a phone or an e-mail. The phone is reduced to digits, at most
  // 11.
  if (!contato.Telefone.empty() || !contato.Email.empty()) {
    Gerador.wGrupoNFSe("Contato");
    Gerador.wCampoNFSe(tcStr, "#46", "Telefone", 1, 11, 0, SomenteDigitos(contato.Telefone),
                       "Telefone");
    if (kProvedoresSigep.Contem(Provedor)) {
      Gerador.wCampoNFSe(tcStr, "#048", "Ddd", 1, 3, 0, contato.DDD, "DDD");
      Gerador.wCampoNFSe(tcStr, "#049", "TipoTelefone", 1, 2, 0, contato.TipoTelefone,
                         "Tipo de Telefone");
    }
    Gerador.wCampoNFSe(tcStr, "#47", "Email", 1, 80, 0, contato.Email, "E-mail");
    Gerador.wGrupoNFSe("/Contato");
  }

  if (kProvedoresTomadorAtualizaExterior.Contem(Provedor)) {
    Gerador.wCampoNFSe(tcStr, "#", "AtualizaTomador", 1, 1, 1, SimNaoParaTexto(t.AtualizaTomador),
                       "Atualiza Tomador");
    Gerador.wCampoNFSe(tcStr, "#", "TomadorExterior", 1, 1, 1, SimNaoParaTexto(t.TomadorExterior),
                       "Tomador Exterior");
  }

  Gerador.wGrupoNFSe("/" + grupo);
}

// Writes the intermediary only when it has a name or a document. Its identification uses the
// shared CpfCnpj writer, except for proVirtual, which writes both Cpf and Cnpj.
void TNFSeW_ABRASFv2::GerarIntermediarioServico() {
  const auto& i = NFSe->IntermediarioServico;
  if (i.RazaoSocial.empty() && i.CpfCnpj.empty()) return;

  Gerador.wGrupoNFSe("Intermediario");
  Gerador.wGrupoNFSe("IdentificacaoIntermediario");
  if (kProvedoresIntermediarioCpfECnpj.Contem(Provedor)) {
    const std::string digitos = SomenteDigitos(i.CpfCnpj);
    // The same more-than-11-digits rule as GerarCpfCnpj picks which of the two mandatory fields
    // gets the digits; the other is written empty.
    const bool cnpj = digitos.size() > 11;
    Gerador.wGrupoNFSe("CpfCnpj");
    Gerador.wCampoNFSe(tcStr, "#49", "Cpf", 11, 11, 1, cnpj ? std::string() : digitos, "CPF");
    Gerador.wCampoNFSe(tcStr, "#49", "Cnpj", 14, 14, 1, cnpj ? digitos : std::string(), "CNPJ");
    Gerador.wGrupoNFSe("/CpfCnpj");
  } else {
    GerarCpfCnpj(i.CpfCnpj, "#49");
  }
  Gerador.wCampoNFSe(tcStr, "#50", "InscricaoMunicipal", 1, 15,
                     kProvedoresIntermediarioInscricaoObrigatoria.Contem(Provedor) ? 1 : 0,
                     i.InscricaoMunicipal, "Inscrição Municipal");
  Gerador.wGrupoNFSe("/IdentificacaoIntermediario");
  Gerador.wCampoNFSe(tcStr, "#48", "RazaoSocial", 1, 115,
                     kProvedoresIntermediarioRazaoObrigatoria.Contem(Provedor) ? 1 : 0,
                     i.RazaoSocial, "Razão Social ou Nome");
  Gerador.wGrupoNFSe("/Intermediario");
}

// Written only when CodigoObra is filled. Art is then mandatory even if the note leaves it empty.
void TNFSeW_ABRASFv2::GerarConstrucaoCivil() {
  const auto& c = NFSe->ConstrucaoCivil;
  if (c.CodigoObra.empty()) return;
  Gerador.wGrupoNFSe("ConstrucaoCivil");
  Gerador.wCampoNFSe(tcStr, "#51", "CodigoObra", 1, 15, 1, c.CodigoObra, "Código da Obra");
  Gerador.wCampoNFSe(tcStr, "#52", "Art", 1, 15, 1, c.Art, "ART");
  Gerador.wGrupoNFSe("/ConstrucaoCivil");
}

}  // namespace vorn
