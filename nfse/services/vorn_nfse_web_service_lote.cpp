// Request group tags, the joining of the lot's RPS and the lot signature's
// selection data.

#include <string>
#include <vector>

#include "framework/vorn_dfe_util.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_namespaces.h"
#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "nfse/services/vorn_nfse_web_service.h"
#include "platform/base/datetime.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using L = TLayOutNFSe;

// Municipality code for which FormaI::Abaco writes the bare group tag; it is compared with
// geral.CodigoMunicipio(), and every other municipality gets the namespaced form.
constexpr int kMunicipioAbacoSimples = 1302603;

// The opening tag forms.
enum class FormaI {
  Padrao,   // "<" G N ">"
  Simples,  // "<" G ">"
  // No opening tag at all: the generated body goes out unwrapped.
  Vazia,
  Abaco,        // Simples in one municipality, else Padrao
  Equiplano,    // with the Equiplano namespaces and the row's schema
  Unidade,      // Padrao + the city hall's managing unit
  SP,           // the SP namespace as default
  NotaBlu,      // the NotaBlu namespace as default, with xsi
  Saatri,       // Padrao with xsi and xsd
  ABase,        // Padrao with xsi
  CTA,          // CTA's local lot namespaces
  DBSellerRps,  // "<ConsultarNfsePorRps>" + Padrao
  CancPadrao,   // Padrao, N as NameSpaceCan
  // Padrao wrapped in "<CancelarNfse>", with NameSpaceCan set to N.
  CancDBSeller,
  // A "p1:" prefixed group carrying ISSNET's three namespaces, which are also kept in
  // NameSpaceCan.
  CancISSNET,
  // GINFES's cancellation namespace as the default, plus its types namespace under ns4, also kept
  // in NameSpaceCan.
  CancGINFES,
  // One namespace bound as the default and again under ns3 and ns4, also kept in NameSpaceCan.
  CancDSFSJC,
  // Prefixo3 + "EnviarLoteRpsSincronoEnvio" + N, which does not use the group tag G.
  Sincrono,
  // The substitution envelope followed by the city hall's managing unit.
  SubstAgili,
  // The substitution envelope alone.
  SubstAgiliv2,
  // The substitution envelope followed by an opening SubstituicaoNfse element.
  SubstPadrao,
};

// The closing tag forms.
enum class FormaF {
  Fechamento,  // "</" G ">"
  Vazia,
  // Closes G, then the "ConsultarNfsePorRps" element that FormaI::DBSellerRps opened outside it.
  DBSellerRps,
  // "</p1:" G ">", matching the prefixed opening.
  CancISSNET,
  // Closes G, then the outer "CancelarNfse".
  CancDBSeller,
  // Closes the synchronous envelope, not G.
  Sincrono,
  // Closes only SubstituirNfseEnvio. The managing-unit element that FormaI::SubstAgili adds is
  // already closed inside TagI, so Agili and Agiliv2 share this closing.
  SubstAgili,
  // Closes SubstituicaoNfse, then SubstituirNfseEnvio, the reverse of the order
  // FormaI::SubstPadrao opened them in.
  SubstPadrao,
};

// One row of a rule: every provider in the set gets this form.
template <class Forma>
struct Linha {
  ConjuntoProvedores provedores;
  Forma forma;
};

// The forms for one layout. Rows are scanned in order and the first row holding the provider wins;
// demais applies when no row holds it. xsd_equiplano is read only by FormaI::Equiplano and stays
// empty for layouts whose rule has no Equiplano row.
template <class Forma>
struct Regra {
  L layout;
  std::vector<Linha<Forma>> linhas;
  Forma demais;
  const char* xsd_equiplano = "";
};

// Opening-tag rules, built once on first call as a function-local static. A layout missing from
// the table leaves TagI empty. Within a rule, row order decides the form when a provider is listed
// twice.
const std::vector<Regra<FormaI>>& RegrasTagI() {
  using F = FormaI;
  // LayNfseConsultaNfse and LayNfseGerar have no Equiplano or Abaco-specific rows beyond those
  // shown, so providers not listed there fall to the layout's demais form; Equiplano, for
  // instance, gets Padrao for LayNfseConsultaNfse.
  static const std::vector<Regra<FormaI>> regras = {
      {L::LayNfseRecepcaoLote,
       {{{P::proAbaco}, F::Abaco},
        {{P::proEquiplano}, F::Equiplano},
        {{P::proSimplISS, P::proFISSLEX, P::proEL, P::proCONAM, P::proGiap}, F::Simples},
        {{P::proSaatri}, F::Saatri},
        {{P::proABase}, F::ABase},
        {{P::proCTA}, F::CTA},
        {{P::proInfisc, P::proGoverna, P::proInfiscv11, P::proSMARAPD, P::proIPM,
          P::proAssessorPublico},
         F::Vazia}},
       F::Padrao,
       "esRecepcionarLoteRpsEnvio_v01.xsd"},
      {L::LayNfseConsultaLote,
       {{{P::proAbaco}, F::Abaco},
        {{P::proEquiplano}, F::Equiplano},
        {{P::proSimplISS, P::proEL, P::proTinus, P::proSimplISSv2}, F::Simples},
        {{P::proFISSLEX, P::proSMARAPD, P::proIPM, P::proGiap, P::proAssessorPublico}, F::Vazia},
        {{P::proAgili}, F::Unidade},
        {{P::proSP}, F::SP},
        {{P::proNotaBlu}, F::NotaBlu}},
       F::Padrao,
       "esConsultarLoteRpsEnvio_v01.xsd"},
      {L::LayNfseConsultaNfseRps,
       {{{P::proAbaco}, F::Abaco},
        {{P::proEquiplano}, F::Equiplano},
        {{P::proSimplISS, P::proEL, P::proTinus, P::proSimplISSv2}, F::Simples},
        {{P::proFISSLEX, P::proGoverna, P::proSMARAPD, P::proIPM, P::proGiap,
          P::proAssessorPublico},
         F::Vazia},
        {{P::proDBSeller}, F::DBSellerRps},
        {{P::proSP}, F::SP},
        {{P::proNotaBlu}, F::NotaBlu}},
       F::Padrao,
       "esConsultarNfsePorRpsEnvio_v01.xsd"},
      {L::LayNfseConsultaSitLoteRps,
       {{{P::proAbaco}, F::Abaco},
        {{P::proEquiplano}, F::Equiplano},
        {{P::proSimplISS, P::proEL, P::proInfisc, P::proTinus, P::proInfiscv11, P::proSimplISSv2},
         F::Simples},
        {{P::proFISSLEX, P::proSMARAPD, P::proIPM, P::proGiap, P::proAssessorPublico}, F::Vazia},
        {{P::proSP}, F::SP},
        {{P::proNotaBlu}, F::NotaBlu}},
       F::Padrao,
       "esConsultarSituacaoLoteRpsEnvio_v01.xsd"},
      {L::LayNfseConsultaNfse,
       {{{P::proAbaco}, F::Abaco},
        {{P::proSimplISS, P::proEL, P::proInfisc, P::proTinus, P::proSP, P::proInfiscv11,
          P::proNotaBlu, P::proSimplISSv2},
         F::Simples},
        {{P::proFISSLEX, P::proSMARAPD, P::proIPM, P::proGiap, P::proAssessorPublico}, F::Vazia}},
       F::Padrao},
      {L::LayNfseCancelaNfse,
       {{{P::proISSNET}, F::CancISSNET},
        {{P::proGINFES}, F::CancGINFES},
        {{P::proAbaco}, F::Abaco},
        {{P::proBetha, P::proGoverna, P::proSMARAPD, P::proIPM, P::proGiap, P::proAssessorPublico},
         F::Vazia},
        {{P::proEquiplano}, F::Equiplano},
        {{P::proSimplISS, P::proEL, P::proInfisc, P::proTinus, P::proCONAM, P::proPronimv2,
          P::proInfiscv11, P::proSimplISSv2},
         F::Simples},
        {{P::proAgili}, F::Unidade},
        {{P::proSP}, F::SP},
        {{P::proDSFSJC}, F::CancDSFSJC},
        {{P::proDBSeller}, F::CancDBSeller}},
       F::CancPadrao,
       "esCancelarNfseEnvio_v01.xsd"},
      {L::LayNfseGerar,
       {{{P::proSimplISS, P::proEgoverneISS, P::proTinus}, F::Simples},
        {{P::proSMARAPD, P::proIPM, P::proGiap, P::proAssessorPublico, P::proWebFisco,
          P::proLencois},
         F::Vazia}},
       F::Padrao},
      {L::LayNfseRecepcaoLoteSincrono, {{{P::proAssessorPublico}, F::Vazia}}, F::Sincrono},
      {L::LayNfseSubstituiNfse,
       {{{P::proAgili}, F::SubstAgili},
        {{P::proAgiliv2}, F::SubstAgiliv2},
        {{P::proSMARAPD, P::proIPM, P::proGiap, P::proAssessorPublico}, F::Vazia}},
       F::SubstPadrao},
      {L::LayNfseAbrirSessao, {}, F::Vazia},
      {L::LayNfseFecharSessao, {}, F::Vazia},
  };
  return regras;
}

// Closing-tag rules. They are looked up separately from RegrasTagI, so a layout and provider only
// get a correct closing when their row here matches the opening chosen there; moving a provider in
// one table means moving it in the other.
const std::vector<Regra<FormaF>>& RegrasTagF() {
  using F = FormaF;
  // The providers that get no tags for three consultation layouts, shared so those rows stay
  // identical.
  static const ConjuntoProvedores kConsultasVazias{P::proFISSLEX, P::proSMARAPD, P::proIPM,
                                                   P::proGiap, P::proAssessorPublico};
  static const std::vector<Regra<FormaF>> regras = {
      {L::LayNfseRecepcaoLote,
       {{{P::proInfisc, P::proGoverna, P::proInfiscv11, P::proSMARAPD, P::proIPM,
          P::proAssessorPublico},
         F::Vazia}},
       F::Fechamento},
      {L::LayNfseConsultaLote, {{kConsultasVazias, F::Vazia}}, F::Fechamento},
      {L::LayNfseConsultaSitLoteRps, {{kConsultasVazias, F::Vazia}}, F::Fechamento},
      {L::LayNfseConsultaNfse, {{kConsultasVazias, F::Vazia}}, F::Fechamento},
      {L::LayNfseConsultaNfseRps,
       {{{P::proFISSLEX, P::proGoverna, P::proSMARAPD, P::proIPM, P::proGiap,
          P::proAssessorPublico},
         F::Vazia},
        {{P::proDBSeller}, F::DBSellerRps}},
       F::Fechamento},
      {L::LayNfseCancelaNfse,
       {{{P::proISSNET}, F::CancISSNET},
        {{P::proBetha, P::proGoverna, P::proSMARAPD, P::proIPM, P::proGiap, P::proAssessorPublico},
         F::Vazia},
        {{P::proDBSeller}, F::CancDBSeller}},
       F::Fechamento},
      {L::LayNfseGerar,
       {{{P::proIPM, P::proAssessorPublico, P::proWebFisco}, F::Vazia}},
       F::Fechamento},
      {L::LayNfseRecepcaoLoteSincrono, {{{P::proAssessorPublico}, F::Vazia}}, F::Sincrono},
      {L::LayNfseSubstituiNfse,
       {{{P::proAgili, P::proAgiliv2}, F::SubstAgili},
        {{P::proSMARAPD, P::proIPM, P::proGiap, P::proAssessorPublico}, F::Vazia}},
       F::SubstPadrao},
      {L::LayNfseAbrirSessao, {}, F::Vazia},
      {L::LayNfseFecharSessao, {}, F::Vazia},
  };
  return regras;
}

// Linear scan for the rule of a layout. nullptr tells MontarTagsGrupo to leave the tag empty.
template <class Forma>
const Regra<Forma>* RegraDoLayout(const std::vector<Regra<Forma>>& regras, L layout) {
  for (const Regra<Forma>& r : regras) {
    if (r.layout == layout) return &r;
  }
  return nullptr;
}

// First row containing the provider wins; otherwise the rule's default form.
template <class Forma>
Forma FormaDoProvedor(const Regra<Forma>& regra, P provedor) {
  for (const Linha<Forma>& l : regra.linhas) {
    if (l.provedores.Contem(provedor)) return l.forma;
  }
  return regra.demais;
}

// Xmlns("xsi", u) gives ` xmlns:xsi="u"`, and an empty prefix gives the default declaration `
// xmlns="u"`. The leading space lets the result follow an element name or another attribute
// directly.
std::string Xmlns(std::string_view prefixo, std::string_view uri) {
  return " xmlns" + (prefixo.empty() ? std::string() : ":" + std::string(prefixo)) + "=\"" +
         std::string(uri) + "\"";
}

// Removes the kDeclaracaoUTF8 text through ReplaceAll, so a fragment can sit inside a larger
// document.
std::string SemDeclaracoes(const std::string& xml) { return ReplaceAll(xml, kDeclaracaoUTF8, ""); }

// Zero-pads single digits for the competence month: 7 gives "07", 12 gives "12".
std::string DoisDigitos(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The prefix without its first ":" ("ns1:" gives "ns1").
std::string NomeDoPrefixo(std::string prefixo) {
  // Only the first colon is removed wherever it is, so "ns1:" gives "ns1".
  size_t p = prefixo.find(':');
  if (p != std::string::npos) prefixo.erase(p, 1);
  return prefixo;
}

// The four XML whitespace characters.
bool EhBranco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The words of a schema location: namespace and location pairs.
size_t ContarPalavras(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Counts word starts, a non-blank character at the beginning or after a blank: "a b  c" counts
    // 3.
    if (!EhBranco(s[i]) && (i == 0 || EhBranco(s[i - 1]))) ++n;
  }
  return n;
}

// The first attribute of the opening tags in `tags` that declares an empty
// namespace, or a schema location that lacks its namespace; empty when none
// does.
std::string DeclaracaoVazia(std::string_view tags) {
  // Visits every '<' in turn, each starting a candidate tag.
  for (size_t i = tags.find('<'); i != std::string_view::npos; i = tags.find('<', i + 1)) {
    size_t fim = tags.find('>', i);
    // An unterminated last tag runs to the end of the text.
    if (fim == std::string_view::npos) fim = tags.size();
    const std::string_view tag = tags.substr(i + 1, fim - i - 1);
    // Closing tags, processing instructions, comments and doctypes declare nothing.
    if (tag.empty() || tag[0] == '/' || tag[0] == '?' || tag[0] == '!') continue;
    size_t j = 0;
    while (j < tag.size() && !EhBranco(tag[j])) ++j;
    while (j < tag.size()) {
      while (j < tag.size() && (EhBranco(tag[j]) || tag[j] == '/')) ++j;
      const size_t ini = j;
      while (j < tag.size() && tag[j] != '=' && !EhBranco(tag[j])) ++j;
      const std::string_view nome = tag.substr(ini, j - ini);
      while (j < tag.size() && EhBranco(tag[j])) ++j;
      // A name with no '=' after it has no value: the scan moves on to the next attribute.
      if (j >= tag.size() || tag[j] != '=') continue;
      ++j;
      while (j < tag.size() && EhBranco(tag[j])) ++j;
      // An unquoted value ends the scan of this tag.
      if (j >= tag.size() || (tag[j] != '"' && tag[j] != '\'')) break;
      // The value ends at the next quote of the same kind that opened it, so an apostrophe inside
      // double quotes is kept.
      const size_t fecha = tag.find(tag[j], j + 1);
      if (fecha == std::string_view::npos) break;
      const std::string_view valor = tag.substr(j + 1, fecha - j - 1);
      // The whole attribute, name through closing quote, as it is quoted in the error message.
      const std::string_view atributo = tag.substr(ini, fecha + 1 - ini);
      j = fecha + 1;
      const bool xmlns = nome == "xmlns" || nome.starts_with("xmlns:");
      const bool local = nome == "schemaLocation" || nome.ends_with(":schemaLocation");
      const size_t palavras = ContarPalavras(valor);
      // xmlns="" or a blank xmlns:p value has no words. xsi:schemaLocation="urn:a" has one word,
      // an odd count, so a location lacks its namespace. "urn:a a.xsd" has two words and passes.
      if ((xmlns && palavras == 0) || (local && (palavras == 0 || palavras % 2 != 0)))
        return std::string(atributo);
    }
  }
  return "";
}

// Providers for which, when a URI is set, CalcularDadosAssinatura leaves all three signature
// fields empty.
constexpr ConjuntoProvedores kSemAssinaturaComURI{P::proAbaco,      P::proBetha,   P::proRecife,
                                                  P::proRJ,         P::proPublica, P::proFISSLEX,
                                                  P::proIssCuritiba};

}  // namespace

// True where the join replaces vNotas with each RPS instead of appending, so only the last note
// reaches the lot. Under ve200 both joins append, hence false. The signed set mirrors the
// assignment in JuntarRpsAssinados, and the unsigned set mirrors the assignments in
// JuntarRpsOriginais.
bool LoteGuardaSoUltimaNota(TnfseProvedor Provedor, TVersaoNFSe Versao, bool RpsAssinados) {
  static constexpr ConjuntoProvedores kAssinados{P::proSMARAPD, P::proIPM, P::proGiap};
  static constexpr ConjuntoProvedores kOriginais{P::proSMARAPD, P::proIPM, P::proWebFisco,
                                                 P::proLencois, P::proAssessorPublico};
  if (Versao == TVersaoNFSe::ve200) return false;
  return (RpsAssinados ? kAssinados : kOriginais).Contem(Provedor);
}

// Builds the lot's opening tag TagI and closing tag TagF from the rule tables for the current
// Layout and Provedor, and for cancellation also NameSpaceCan. G is TagGrupo as it stands, so a
// prefix that PrefixarTags added beforehand appears in every tag built here. N goes right after G
// with nothing between, so any spacing must come from NameSpaceDad itself.
void TNFSeWebService::MontarTagsGrupo() {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  const std::string& G = TagGrupo;
  const std::string& N = NameSpaceDad;
  const std::string xsi = Xmlns("xsi", kNamespaceXmlSchemaInstance);
  const std::string padrao = "<" + G + N + ">";
  // The city hall's CNPJ with its formatting removed.
  const std::string unidade =
      "<UnidadeGestora>" + SomenteDigitos(geral.CNPJPrefeitura()) + "</UnidadeGestora>";
  // Prefixo3 is placed before the element name so the substitution envelope shares the lot's
  // prefix.
  const std::string substituir = "<" + Prefixo3 + "SubstituirNfseEnvio" + N + ">";

  // Cleared for cancellation so that forms which do not set NameSpaceCan leave it empty rather
  // than keeping a previous call's value.
  if (Layout == L::LayNfseCancelaNfse) NameSpaceCan.clear();
  // TagI starts empty; a layout with no rule keeps it that way.
  TagI.clear();
  if (const Regra<FormaI>* regra = RegraDoLayout(RegrasTagI(), Layout)) {
    switch (FormaDoProvedor(*regra, Provedor)) {
      case FormaI::Padrao:
        TagI = padrao;
        break;
      case FormaI::Simples:
        TagI = "<" + G + ">";
        break;
      case FormaI::Vazia:
        break;
      case FormaI::Abaco:
        TagI = geral.CodigoMunicipio() == kMunicipioAbacoSimples ? "<" + G + ">" : padrao;
        break;
      case FormaI::Equiplano:
        // Ignores N and writes the Equiplano namespaces plus a schema location pairing the service
        // namespace with the rule's xsd.
        TagI = "<" + G + Xmlns("es", kNamespaceEquiplano) + xsi + " xsi:schemaLocation=\"" +
               std::string(kNamespaceEquiplanoServico) + " " + regra->xsd_equiplano + "\">";
        break;
      case FormaI::Unidade:
        TagI = padrao + unidade;
        break;
      case FormaI::SP:
        TagI = "<" + G + Xmlns("", kNamespaceSP) + ">";
        break;
      case FormaI::NotaBlu:
        TagI = "<" + G + Xmlns("", kNamespaceNotaBlu) + xsi + ">";
        break;
      case FormaI::Saatri:
        TagI = "<" + G + N + xsi + Xmlns("xsd", kNamespaceXmlSchema) + ">";
        break;
      case FormaI::ABase:
        TagI = "<" + G + N + xsi + ">";
        break;
      case FormaI::CTA:
        // CTA's lot and types namespaces and a schema location pointing at ReqEnvioLoteRPS.xsd in
        // its schema folder.
        TagI = "<" + G + Xmlns("ns1", kNamespaceCTALote) + Xmlns("tipos", kNamespaceCTATipos) +
               xsi + " xsi:schemaLocation=\"" + std::string(kNamespaceCTALote) + " " +
               std::string(kPastaSchemasCTA) + "ReqEnvioLoteRPS.xsd\">";
        break;
      case FormaI::DBSellerRps:
        TagI = "<ConsultarNfsePorRps>" + padrao;
        break;
      case FormaI::CancPadrao:
        // Cancellation reuses the data namespace as NameSpaceCan.
        NameSpaceCan = N;
        TagI = padrao;
        break;
      case FormaI::CancDBSeller:
        NameSpaceCan = N;
        TagI = "<CancelarNfse>" + padrao;
        break;
      case FormaI::CancISSNET:
        // The same string serves both as NameSpaceCan and as the attributes of the opening tag.
        NameSpaceCan = Xmlns("p1", kNamespaceIssNetCancelamento) +
                       Xmlns("tc", kNamespaceIssNetTiposComplexos) +
                       Xmlns("ts", kNamespaceIssNetTiposSimples);
        TagI = "<p1:" + G + NameSpaceCan + ">";
        break;
      case FormaI::CancGINFES:
        NameSpaceCan =
            Xmlns("", kNamespaceGinfesCancelamento) + Xmlns("ns4", kNamespaceGinfesTipos);
        TagI = "<" + G + NameSpaceCan + ">";
        break;
      case FormaI::CancDSFSJC:
        NameSpaceCan = Xmlns("", kNamespaceAbrasfNacionalBarraUnica) +
                       Xmlns("ns3", kNamespaceAbrasfNacionalBarraUnica) +
                       Xmlns("ns4", kNamespaceAbrasfNacionalBarraUnica);
        TagI = "<" + G + NameSpaceCan + ">";
        break;
      case FormaI::Sincrono:
        TagI = "<" + Prefixo3 + "EnviarLoteRpsSincronoEnvio" + N + ">";
        break;
      case FormaI::SubstAgili:
        TagI = substituir + unidade;
        break;
      case FormaI::SubstAgiliv2:
        TagI = substituir;
        break;
      case FormaI::SubstPadrao:
        TagI = substituir + "<" + Prefixo3 + "SubstituicaoNfse>";
        break;
    }
  }

  // The plain closing, reused by the forms that close G before an outer element.
  const std::string fechamento = "</" + G + ">";
  TagF.clear();
  if (const Regra<FormaF>* regra = RegraDoLayout(RegrasTagF(), Layout)) {
    switch (FormaDoProvedor(*regra, Provedor)) {
      case FormaF::Fechamento:
        TagF = fechamento;
        break;
      case FormaF::Vazia:
        break;
      case FormaF::DBSellerRps:
        TagF = fechamento + "</ConsultarNfsePorRps>";
        break;
      case FormaF::CancISSNET:
        TagF = "</p1:" + G + ">";
        break;
      case FormaF::CancDBSeller:
        TagF = fechamento + "</CancelarNfse>";
        break;
      case FormaF::Sincrono:
        TagF = "</" + Prefixo3 + "EnviarLoteRpsSincronoEnvio>";
        break;
      case FormaF::SubstAgili:
        TagF = "</" + Prefixo3 + "SubstituirNfseEnvio>";
        break;
      case FormaF::SubstPadrao:
        TagF = "</" + Prefixo3 + "SubstituicaoNfse></" + Prefixo3 + "SubstituirNfseEnvio>";
        break;
    }
  }
}

// Reports through LevantarErro an empty namespace declaration or incomplete schema location in
// Involucro, naming the layout, the provider and the offending attribute. DefinirDadosMsg passes
// TagI right after MontarTagsGrupo.
void TNFSeWebService::RecusarNameSpaceVazio(const std::string& Involucro) {
  const std::string declaracao = DeclaracaoVazia(Involucro);
  if (declaracao.empty()) return;
  LevantarErro("A requisição [" + DescricaoLayOutNFSe(Layout) + "] do provedor " +
               ConfiguracoesNFSe().Geral().xProvedor() +
               " declara um namespace vazio: " + declaracao);
}

// Appends one signed RPS to vNotas. TextoEntre returns what lies between two markers, so each
// marker is written back around the cut. The "<P4Rps>" + a + cut + "</Signature></P4Rps>" result
// keeps the signature and drops whatever follows the first "</Signature>" in X.
void TNFSeWebService::JuntarRpsAssinados(const std::string& X) {
  const std::string& P4 = Prefixo4;
  const std::string S = "</Signature>";
  const std::string rps_fim = S + "</" + P4 + "Rps>";
  auto entre = [&](const std::string& a, const std::string& b) { return TextoEntre(X, a, b); };
  if (VersaoNFSe == TVersaoNFSe::ve200) {
    switch (Provedor) {
      case P::ProTecnos: {
        const std::string a = "<" + P4 + "tcDeclaracaoPrestacaoServico";
        vNotas += "<" + P4 + "Rps>" + a + entre(a, S) + rps_fim;
        break;
      }
      case P::proFriburgo: {
        const std::string a = "<" + P4 + "InfDeclaracaoPrestacaoServico";
        // Inserts Id="<Numero>" right after the element name, so the original tag's attributes
        // follow it: Numero 15 gives `<...InfDeclaracaoPrestacaoServico Id="15"...`.
        vNotas += "<" + P4 + "Rps>" + a + " Id=\"" + entre("<Numero>", "</Numero>") + "\"" +
                  entre(a, S) + rps_fim;
        break;
      }
      case P::proSimplISSv2: {
        // The cut starts at the Rps element itself, so no extra Rps wrapper is added.
        const std::string a = "<" + P4 + "Rps";
        vNotas += a + entre(a, S) + rps_fim;
        break;
      }
      default: {
        const std::string a = "<" + P4 + "InfDeclaracaoPrestacaoServico";
        vNotas += "<" + P4 + "Rps>" + a + entre(a, S) + rps_fim;
      }
    }
    return;
  }
  // Only outside ve200: the RGM note is cut up to its signature and closed again.
  if (Provedor == P::proEgoverneISS) {
    vNotas += "<rgm:NotaFiscal" + entre("<rgm:NotaFiscal", S) + S + "</rgm:NotaFiscal>";
  } else if (LoteGuardaSoUltimaNota(Provedor, VersaoNFSe, true)) {
    // These providers keep only the latest RPS, which is why VerificarNotas refuses more than one
    // for them.
    vNotas = X;
  } else {
    const std::string a = "<" + P4 + "InfRps";
    vNotas += "<" + P4 + "Rps>" + a + entre(a, S) + rps_fim;
  }
}

void TNFSeWebService::JuntarRpsOriginais(const std::string& X) {
  const std::string& P4 = Prefixo4;
  auto entre = [&](const std::string& a, const std::string& b) { return TextoEntre(X, a, b); };
  const std::string inf_decl = "<" + P4 + "InfDeclaracaoPrestacaoServico";
  const std::string fim_inf_decl = "</" + P4 + "InfDeclaracaoPrestacaoServico>";
  // Renames the element. The cut after "<P4InfDeclaracaoPrestacaoServico" starts with its
  // attributes, so the result is `<P4DeclaracaoPrestacaoServico` with the inner element's
  // attributes and contents, and the InfDeclaracao wrapper disappears. It is built for every
  // provider but only the Agili cases use it.
  const std::string declaracao_agili = "<" + P4 + "DeclaracaoPrestacaoServico" +
                                       entre(inf_decl, fim_inf_decl) + "</" + P4 +
                                       "DeclaracaoPrestacaoServico>";
  if (VersaoNFSe == TVersaoNFSe::ve200) {
    switch (Provedor) {
      case P::ProTecnos: {
        const std::string a = "<" + P4 + "tcDeclaracaoPrestacaoServico";
        const std::string b = "</" + P4 + "tcDeclaracaoPrestacaoServico>";
        // Copies the tcDeclaracaoPrestacaoServico element whole and wraps it in Rps.
        vNotas += "<" + P4 + "Rps>" + a + entre(a, b) + b + "</" + P4 + "Rps>";
        break;
      }
      case P::proCONAM:
      case P::proGiap:
        // A declaration inside the lot would leave it not well-formed.
        vNotas += SemDeclaracoes(X);
        break;
      case P::proAgiliv2:
        vNotas += declaracao_agili;
        break;
      case P::proSigep: {
        // Cut from the credenciais group through the end of the declaration. RecusaDoProvedor
        // refuses Sigep's lot, generation and substitution operations in PrepararServico, ahead of
        // DefinirDadosMsg where the join runs.
        const std::string a = "<" + P4 + "credenciais>";
        vNotas += a + entre(a, fim_inf_decl) + fim_inf_decl + "</" + P4 + "Rps>";
        break;
      }
      default:
        vNotas += "<" + P4 + "Rps>" + inf_decl + entre(inf_decl, fim_inf_decl) + fim_inf_decl +
                  "</" + P4 + "Rps>";
    }
    return;
  }
  switch (Provedor) {
    case P::proIssDSF:
    case P::proEquiplano:
      // These providers take the whole RPS document, minus its declaration.
      vNotas += SemDeclaracoes(X);
      break;
    case P::proAgili:
      vNotas += declaracao_agili;
      break;
    case P::proEL:
    case P::proGoverna:
      vNotas += SemDeclaracoes(X);
      break;
    case P::proEgoverneISS:
      vNotas +=
          "<rgm:NotaFiscal>" + entre("<rgm:NotaFiscal>", "</rgm:NotaFiscal>") + "</rgm:NotaFiscal>";
      break;
    case P::proInfisc:
    case P::proInfiscv11:
      vNotas += "<NFS-e" + entre("<NFS-e", "</NFS-e>") + "</NFS-e>";
      break;
    case P::proNFSeBrasil: {
      std::string resto = SemDeclaracoes(X);
      // Removes the Rps and InfRps wrappers from the RPS so a single Rps wrapper can be put around
      // what remains.
      for (const char* tag : {"</Rps>", "<Rps>", "<InfRps>"}) resto = ReplaceAll(resto, tag, "");
      vNotas += "<Rps>" + resto + "</Rps>";
      break;
    }
    case P::proSP:
    case P::proCTA:
    case P::proNotaBlu:
      // xmlns="" takes the RPS out of the lot's default namespace. DefinirDadosMsg keeps it for SP
      // and NotaBlu through kMantemNamespaceVazio but strips it for CTA.
      vNotas += "<RPS xmlns=\"\"" + entre("<RPS", "</RPS>") + "</RPS>";
      break;
    case P::proSMARAPD:
    case P::proIPM:
    case P::proWebFisco:
    case P::proLencois:
      // Each call replaces vNotas, so only the last RPS remains.
      vNotas = X;
      break;
    case P::proAssessorPublico: {
      const TDateTime agora = Now();
      // Replaces vNotas with a whole NFSE document whose competence is the current month and year
      // from the clock (March gives "03"), wrapping the RPS without its declaration.
      vNotas = "<NFSE><IDENTIFICACAO><MESCOMP>" + DoisDigitos(agora.Month()) +
               "</MESCOMP><ANOCOMP>" + std::to_string(agora.Year()) + "</ANOCOMP><INSCRICAO>" +
               ConfiguracoesNFSe().Geral().Emitente().InscMun + "</INSCRICAO><VERSAO>" + VersaoXML +
               "</VERSAO></IDENTIFICACAO><NOTAS>" + SemDeclaracoes(X) + "</NOTAS></NFSE>";
      break;
    }
    default: {
      // The ABRASF 1 writer writes the root Rps without prefix, so "</Rps>"
      // ends the RPS whatever Prefixo4 is.
      const std::string a = "<" + P4 + "InfRps";
      vNotas += "<" + P4 + "Rps>" + a + entre(a, "</Rps>") + "</" + P4 + "Rps>";
    }
  }
}

// Sets xSignatureNode, xDSIGNSLote and xIdSignature, which AssinarLote passes to the lot signer.
// All three are cleared first and stay empty unless the layout is a lot send, a generation or a
// synchronous send, and RPS or RpsGerar signing is configured.
void TNFSeWebService::CalcularDadosAssinatura(const std::string& Grupo) {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  // The '<' lets RemoverPrefixosXml see an element start; it is dropped again, leaving the group
  // name.
  std::string T = RemoverPrefixosXml("<" + Grupo, Provedor);
  if (!T.empty()) T.erase(0, 1);
  xSignatureNode.clear();
  xDSIGNSLote.clear();
  xIdSignature.clear();
  const std::string& I = geral.ConfigGeral().Identificador;

  const bool layout_assinavel = Layout == L::LayNfseRecepcaoLote || Layout == L::LayNfseGerar ||
                                Layout == L::LayNfseRecepcaoLoteSincrono;
  if (!layout_assinavel || !(geral.ConfigAssinar().RPS || geral.ConfigAssinar().RpsGerar)) return;

  // With a URI the signature is selected by its identifier attribute, "AssLote_" + URI, rather
  // than by namespace.
  if (!URI.empty()) {
    if (kSemAssinaturaComURI.Contem(Provedor)) return;
    xSignatureNode = ".//ds:Signature[@" + I + "=\"AssLote_" + URI + "\"]";
    xIdSignature = " " + I + "=\"AssLote_" + URI;
    return;
  }

  // Without Prefixo3 the prefix ds1: is used for the declaration's name.
  const std::string prefixo = Prefixo3.empty() ? "ds1:" : Prefixo3;
  const std::string nome = NomeDoPrefixo(prefixo);
  // The opening of the group's namespace declaration: ` xmlns="` without a prefix, ` xmlns:ds1="`
  // style with one.
  const std::string cabeca = Prefixo3.empty() ? " xmlns=\"" : " xmlns:" + nome + "=\"";
  const std::string& dados = FPDadosMsg;
  // Positions are 1-based; 0 means absent.
  size_t b = 0;
  if (Provedor == P::proInfisc || Provedor == P::proInfiscv11) {
    xSignatureNode = ".//ds:Signature";
    const size_t p = dados.find(T);
    // Infisc searches for the name alone and skips the length of name plus declaration head.
    if (p != std::string::npos) b = p + 1 + (T + cabeca).size();
  } else {
    xSignatureNode = ".//" + prefixo + T + "/ds:Signature";
    const size_t p = dados.find(T + cabeca);
    // Worked example: name plus head found at index 10 with length 25 gives b = 35, whose 0-based
    // index 34 is the opening quote itself.
    if (p != std::string::npos) b = p + 1 + (T + cabeca).size() - 1;
  }
  // The first `">` in the whole message, not only after b; its quote at 0-based fim is 1-based c =
  // fim + 1.
  const size_t fim = dados.find("\">");
  const size_t c = fim == std::string::npos ? 1 : fim + 1;
  // The namespace value: from b through c, when both are inside the text.
  std::string valor;
  // Continuing the example, with the closing quote at index 60, c = 61 and valor holds indexes 34
  // through 60, the quoted URI with both quotes. valor stays empty when either end is missing or
  // the quote precedes b.
  if (b >= 1 && c >= b && c <= dados.size()) valor = dados.substr(b - 1, c - b + 1);

  if (Provedor == P::proIssDSF)
    xDSIGNSLote = "xmlns:" + nome + "=\"" + Trim(NameSpace) + "\"";
  else
    xDSIGNSLote = "xmlns:" + nome + "=" + valor;
  // Sigep overrides all of this with a bare "xmlns:ds=".
  if (Provedor == P::proSigep) xDSIGNSLote = "xmlns:ds=";
}

}  // namespace vorn
