/*
 * Prepares, fills and unwraps the NFS-e requests and answers of each provider. PrepararServico
 * takes the provider, MIME type and certificate use from configuration and registers the
 * credentials as secrets. DefinirURL and DefinirServicoEAction then fill in the URL, the version
 * and the SOAP action. PrepararNameSpaces derives the prefixes, namespace declarations and
 * password data that CarregarDadosEmitente and MontarEnvelopeSoap read back, so it must run before
 * them. MontarEnvelopeSoap fills the envelope template, or builds a multipart form for IPM, and
 * refuses any request that breaks XML namespace rules. IsolarRetorno cleans an answer and extracts
 * its group, keeping the original for CopiaDaResposta.
 */
#include "nfse/services/vorn_nfse_web_service.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pcn_aux.h"
#include "framework/vorn_dfe_util.h"
#include "framework/xml_declaracao.h"
#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_namespaces.h"
#include "nfse/readers/pnfs_limpeza_resposta.h"
#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/services/nfse_original.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "platform/base/character_reference.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"
#include "platform/base/xml_encoding.h"
#include "platform/crypto/digest.h"
#include "platform/xml/xml_bem_formado.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

// Providers that need WebUser in the password data. SafeWeb needs the user but not the password,
// which is the one difference from kExigemSenha.
constexpr ConjuntoProvedores kExigemUsuario{P::proSimplISS, P::proSaatri,     P::proFiorilli,
                                            P::proEL,       P::proNFSeBrasil, P::proCONAM,
                                            P::proSMARAPD,  P::proSafeWeb,    P::proIPM};
constexpr ConjuntoProvedores kExigemSenha{P::proSimplISS, P::proSaatri,     P::proFiorilli,
                                          P::proEL,       P::proNFSeBrasil, P::proCONAM,
                                          P::proSMARAPD,  P::proIPM};
// Providers that cannot go without WebChaveAcesso; CarregarDadosEmitente checks this through
// ExigeChaveAcesso.
constexpr ConjuntoProvedores kExigemChave{P::proAgili,     P::proEgoverneISS, P::proGoverna,
                                          P::proAgiliv2,   P::proCTA,         P::proGiap,
                                          P::proiiBrasilv2};
// Providers whose data declaration is only the Prefixo3 namespace, with no schema location or
// extra prefixes.
constexpr ConjuntoProvedores kNameSpaceDadSimples{P::proWebISS,    P::proWebISSv2, P::proInfisc,
                                                  P::proInfiscv11, P::proSMARAPD,  P::proGiap};

constexpr std::string_view kQT = "\"";
// The one municipality for which the default branch of PrepararNameSpaces clears the SSL namespace
// URI after setting it.
constexpr int kMunicipioSemNameSpaceURI = 1302603;

// Answer groups tried, in order, when the operation names none.
constexpr std::string_view kGruposPadrao[] = {"return",     "ns:return",    "outputXML",
                                              "RetornoXML", "s:Body",       "soap:Body",
                                              "env:Body",   "soapenv:Body", "SOAP-ENV:Body"};

// Returns the declaration with a leading space, so ("xsi", U) gives ` xmlns:xsi="U"`. Callers drop
// that space with substr(1) where the declaration comes first.
std::string Declaracao(std::string_view nome, std::string_view uri) {
  return " xmlns:" + std::string(nome) + "=\"" + std::string(uri) + "\"";
}

// "xmlns:prefix=" + QT for a prefix ending in ":", "xmlns=" + QT for none.
std::string CabecaDeclaracao(const std::string& prefixo) {
  // The head is left open for the caller to append the URI and the closing quote. "ns3:" gives
  // xmlns:ns3=" and an empty prefix gives the default xmlns="; only the first colon is dropped.
  if (prefixo.empty()) return "xmlns=\"";
  std::string nome = prefixo;
  size_t dois_pontos = nome.find(':');
  if (dois_pontos != std::string::npos) nome.erase(dois_pontos, 1);
  return "xmlns:" + nome + "=\"";
}

struct Entidade {
  std::string_view nome;
  char32_t codigo;
};
// The named entities answers use: XML's own and the Latin-1 letters.
constexpr Entidade kEntidades[] = {
    {"amp", U'&'},    {"lt", U'<'},     {"gt", U'>'},     {"quot", U'"'},   {"apos", U'\''},
    {"nbsp", 0xA0},   {"ordm", 0xBA},   {"ordf", 0xAA},   {"Agrave", 0xC0}, {"Aacute", 0xC1},
    {"Acirc", 0xC2},  {"Atilde", 0xC3}, {"Auml", 0xC4},   {"Ccedil", 0xC7}, {"Egrave", 0xC8},
    {"Eacute", 0xC9}, {"Ecirc", 0xCA},  {"Euml", 0xCB},   {"Igrave", 0xCC}, {"Iacute", 0xCD},
    {"Icirc", 0xCE},  {"Iuml", 0xCF},   {"Ntilde", 0xD1}, {"Ograve", 0xD2}, {"Oacute", 0xD3},
    {"Ocirc", 0xD4},  {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"Ugrave", 0xD9}, {"Uacute", 0xDA},
    {"Ucirc", 0xDB},  {"Uuml", 0xDC},   {"agrave", 0xE0}, {"aacute", 0xE1}, {"acirc", 0xE2},
    {"atilde", 0xE3}, {"auml", 0xE4},   {"ccedil", 0xE7}, {"egrave", 0xE8}, {"eacute", 0xE9},
    {"ecirc", 0xEA},  {"euml", 0xEB},   {"igrave", 0xEC}, {"iacute", 0xED}, {"icirc", 0xEE},
    {"iuml", 0xEF},   {"ntilde", 0xF1}, {"ograve", 0xF2}, {"oacute", 0xF3}, {"ocirc", 0xF4},
    {"otilde", 0xF5}, {"ouml", 0xF6},   {"ugrave", 0xF9}, {"uacute", 0xFA}, {"ucirc", 0xFB},
    {"uuml", 0xFC},
};

// Each `de` in `s` made `para`; no copy where there is none.
void TrocarNoLugar(std::string& s, std::string_view de, std::string_view para) {
  // The search first avoids rebuilding a possibly large answer when nothing matches.
  if (s.find(de) != std::string::npos) s = ReplaceAll(s, de, para);
}

// One pass over the text: named, decimal and hexadecimal references become
// their characters; anything else stays as written.
std::string DecodificarEntidades(std::string_view s) {
  std::string out;
  // Decoding never makes the text longer, since each reference takes at least as many bytes as its
  // UTF-8 form.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    size_t fim = s.find(';', i + 1);
    // No ';', or a ';' more than 12 characters past the '&', means there is no reference. The '&'
    // is then copied and the scan moves one character on, so "A & B" passes unchanged.
    if (fim == std::string_view::npos || fim - i > 12) {
      out += s[i++];
      continue;
    }
    std::string_view nome = s.substr(i + 1, fim - i - 1);
    char32_t codigo = 0;
    bool ok = false;
    // A '#' followed by at least one character, as in "#233" or "#xE9", is left to
    // NumericCharacterReference. A bare "&#;" falls through to the name table and is kept as
    // written.
    if (nome.size() > 1 && nome[0] == '#') {
      ok = NumericCharacterReference(nome, codigo);
    } else {
      // Names are compared exactly, so "&AMP;" or an unknown name stays as written.
      for (const Entidade& e : kEntidades) {
        if (e.nome == nome) {
          codigo = e.codigo;
          ok = true;
          break;
        }
      }
    }
    if (!ok) {
      // Only the '&' is consumed, so the text after a failed reference is still scanned.
      out += s[i++];
      continue;
    }
    // The code point is written as UTF-8 and the scan resumes after the ';'. Because this is a
    // single pass, "&amp;lt;" yields "&lt;", not "<".
    AppendUtf8(out, codigo);
    i = fim + 1;
  }
  return out;
}

// Content of the first element whose name is exactly `nome` (case ignored,
// a prefix only where `nome` has it): "outputXML" is not "ns2:outputXML".
bool ConteudoDoNomeExato(const std::string& texto, std::string_view nome, std::string& conteudo) {
  // Each candidate the lookup returns is checked for the bare name right after '<'. A prefixed
  // candidate is skipped by searching again from one character past its start.
  for (size_t de = 0; de < texto.size();) {
    const std::string_view elemento =
        VistaElementoXmlCompleto(std::string_view(texto).substr(de), nome);
    if (elemento.empty()) return false;
    const size_t fim_nome = 1 + nome.size();
    // The character after the name must end it: '>', '/', or a space or control byte. A longer
    // name that merely starts with `nome` is therefore not taken.
    if (elemento.size() > fim_nome && SameText(elemento.substr(1, nome.size()), nome) &&
        (elemento[fim_nome] == '>' || elemento[fim_nome] == '/' ||
         static_cast<unsigned char>(elemento[fim_nome]) <= 0x20)) {
      conteudo = ConteudoElementoXml(elemento, nome);
      return true;
    }
    de = static_cast<size_t>(elemento.data() - texto.data()) + 1;
  }
  return false;
}

// Content of the first element named `nome` under any prefix.
bool ConteudoDoGrupo(const std::string& texto, std::string_view nome, std::string& conteudo) {
  // Unlike ConteudoDoNomeExato, this takes the first match whatever its prefix.
  const std::string_view elemento = VistaElementoXmlCompleto(texto, nome);
  if (elemento.empty()) return false;
  conteudo = ConteudoElementoXml(elemento, nome);
  return true;
}

// Those the request body carries (CarregarDadosEmitente).
CredenciaisExigidas CredenciaisDoCorpo(TnfseProvedor Provedor) {
  // The body needs the user for CONAM, the password for ISSDigital, EL and CONAM, and the secret
  // phrase for ISSDigital only.
  static constexpr ConjuntoProvedores kExigemUsuarioNoCorpo{P::proCONAM};
  static constexpr ConjuntoProvedores kExigemSenhaNoCorpo{P::proISSDigital, P::proEL, P::proCONAM};
  static constexpr ConjuntoProvedores kExigemFrase{P::proISSDigital};
  return {.usuario = kExigemUsuarioNoCorpo.Contem(Provedor),
          .senha = kExigemSenhaNoCorpo.Contem(Provedor),
          .frase = kExigemFrase.Contem(Provedor)};
}

}  // namespace

bool ExigeChaveAcesso(TnfseProvedor Provedor) { return kExigemChave.Contem(Provedor); }

CredenciaisExigidas CredenciaisDoProvedor(TnfseProvedor Provedor) {
  // Those of the password data every exchange fills (PreencherDadosSenha),
  // and those of the body.
  const CredenciaisExigidas corpo = CredenciaisDoCorpo(Provedor);
  // The result is the union of both sets: ISSDigital needs the password and the phrase but no
  // user, and SafeWeb needs the user only.
  return {.usuario = corpo.usuario || kExigemUsuario.Contem(Provedor),
          .senha = corpo.senha || kExigemSenha.Contem(Provedor),
          .frase = corpo.frase};
}

// Escapes only '&', '<' and '>', which is enough for XML carried as element text. Quotes pass
// unchanged, so "a<b&c" gives "a&lt;b&amp;c".
std::string EscaparComoTexto(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

TNFSeWebService::TNFSeWebService(TVornNFSe* AOwner) : TDFeWebService(AOwner), FPVornNFSe(AOwner) {
  // Configuration is taken from the owner only when an owner is given.
  if (AOwner != nullptr) FPConfiguracoesNFSe = &AOwner->Configuracoes();
}

TNFSeWebService::~TNFSeWebService() = default;

std::string TNFSeWebService::UsuarioWeb() const {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  // The issuer's WebUser wins. When it is empty or only spaces, the general UserWeb is used; both
  // are trimmed.
  std::string usuario = Trim(geral.Emitente().WebUser);
  return usuario.empty() ? Trim(geral.UserWeb()) : usuario;
}

std::string TNFSeWebService::SenhaWeb() const {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  std::string senha = Trim(geral.Emitente().WebSenha);
  // Same rule as UsuarioWeb, applied to the password.
  return senha.empty() ? Trim(geral.SenhaWeb()) : senha;
}

void TNFSeWebService::RegistrarSegredos() {
  const TEmitenteConfNFSe& emitente = ConfiguracoesNFSe().Geral().Emitente();
  const std::string senha = SenhaWeb();
  // Secrets are reset before the current credentials are added. Those credentials include the
  // Base64 of the password's SHA-1 digest, which is what SMARAPD sends.
  LimparSegredos();
  for (const std::string& valor :
       {UsuarioWeb(), senha, Trim(emitente.WebFraseSecr), emitente.WebChaveAcesso,
        senha.empty() ? std::string() : EncodeBase64(Sha1(senha))}) {
    // The escaped form too, so its own escaped form (data sent as text)
    // goes as well.
    AdicionarSegredo(valor);
    AdicionarSegredo(EscaparXml(valor));
  }
}

void TNFSeWebService::PrepararServico() {
  TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  // The provider is reread from configuration on every preparation, so a configuration change
  // takes effect on the next request.
  Provedor = geral.Provedor();
  TDFeWebService::PrepararServico();
  const std::string& versao_soap = geral.ConfigGeral().VersaoSoap;
  // No SOAP version means plain XML, "1.2" gives the SOAP 1.2 type, and any other value, such as
  // "1.1", gives text/xml. MontarFormularioIPM later replaces this with its multipart type.
  if (versao_soap.empty())
    FPMimeType = "application/xml";
  else if (versao_soap == "1.2")
    FPMimeType = "application/soap+xml";
  else
    FPMimeType = "text/xml";
  VornNFSe().SSL().SetUseCertificateHTTP(geral.ConfigGeral().UseCertificateHTTP);
  VornNFSe().SetStatus(Status);
  RegistrarSegredos();
}

void TNFSeWebService::DefinirURL() {
  FPVersaoServico.clear();
  FPURL.clear();
  double versao = 0;
  // The version is read as a number and written with two decimals and a point, so 2.02 stays
  // "2.02" and 1 becomes "1.00".
  VornNFSe().LerServicoDeParams(Layout, versao, FPURL);
  FPVersaoServico = FormatDouble(versao, 2, '.');
}

void TNFSeWebService::DefinirServicoEAction() {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  const bool homologacao =
      ConfiguracoesNFSe().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao;
  std::string& acao = FPSoapAction;
  // The action template is filled in place, and %NomeURL_HP% takes the test or production URL name
  // according to the environment.
  acao = ReplaceAll(acao, "%NomeURL_HP%", homologacao ? geral.xNomeURL_H() : geral.xNomeURL_P());
  switch (Provedor) {
    case P::proActcon:
      acao = ReplaceAll(acao, "%Ambiente%", homologacao ? "homologacao" : "nfseserv");
      break;
    case P::proActconv202:
      // Actconv202 picks the environment path by environment and, in production, by municipality:
      // 3167202 gets "nfse" and the others "nfseserv".
      acao = ReplaceAll(acao, "%Ambiente%",
                        homologacao                          ? "homologacao"
                        : geral.CodigoMunicipio() == 3167202 ? "nfse"
                                                             : "nfseserv");
      break;
    case P::proTinus:
      // Tinus swaps its production host for the test host in homologation; in production,
      // municipality 2407104 gets the generic host instead.
      if (homologacao)
        acao = ReplaceAll(acao, kHostTinusProducao, kHostTinusHomologacao);
      else if (geral.CodigoMunicipio() == 2407104)
        acao = ReplaceAll(acao, kHostTinusProducao, kHostGenerico);
      break;
    case P::proEReceita:
      if (homologacao) acao = ReplaceAll(acao, kHostEReceitaProducao, kHostEReceitaHomologacao);
      break;
    default:
      break;
  }
}

void TNFSeWebService::PrepararNameSpaces(bool IncluiEncodingCab) {
  TConfiguracoesNFSe& conf = ConfiguracoesNFSe();
  const TGeralConfNFSe& geral = conf.Geral();
  const bool homologacao = conf.WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao;
  const int municipio = geral.CodigoMunicipio();

  // State left from the previous request is cleared before anything is derived.
  vNotas.clear();
  URI.clear();
  URISig.clear();
  URIRef.clear();
  conf.WebServices().SetQuebradeLinha(geral.ConfigGeral().QuebradeLinha);
  NameSpace = geral.ConfigXML().NameSpace;
  if (Provedor == P::proActcon)
    NameSpace = ReplaceAll(NameSpace, "%Ambiente%", homologacao ? "homologacao" : "nfseserv");
  // %NomeURL_HP% is filled according to the environment. In homologation, Actcon and Actconv202
  // also move the path to the test one.
  if (NameSpace.find("%NomeURL_HP%") != std::string::npos) {
    if (!homologacao) {
      NameSpace = ReplaceAll(NameSpace, "%NomeURL_HP%", geral.xNomeURL_P());
    } else {
      NameSpace = ReplaceAll(NameSpace, "%NomeURL_HP%", geral.xNomeURL_H());
      if (Provedor == P::proActcon || Provedor == P::proActconv202) {
        // Municipality 3167202 has "//nfse" replaced in its namespace, while the others have
        // "/nfseserv/" replaced.
        NameSpace = municipio == 3167202 ? ReplaceAll(NameSpace, "//nfse", "//homologacao")
                                         : ReplaceAll(NameSpace, "/nfseserv/", "/homologacao/");
      }
    }
  }

  VersaoXML = geral.ConfigXML().VersaoXML;
  bool ok = false;
  VersaoNFSe = TextoParaVersaoNFSe(ok, VersaoXML);
  DefTipos = geral.ConfigSchemas().DefTipos;
  Cabecalho = geral.ConfigSchemas().Cabecalho;
  Prefixo2 = geral.ConfigGeral().Prefixo2;
  Prefixo3 = geral.ConfigGeral().Prefixo3;
  Prefixo4 = geral.ConfigGeral().Prefixo4;
  FPCabMsg = geral.ConfigEnvelope().CabecalhoMsg;

  const std::string d2 = CabecaDeclaracao(Prefixo2);
  const std::string d3 = CabecaDeclaracao(Prefixo3);
  const std::string d4 = CabecaDeclaracao(Prefixo4);
  // The UTF-8 declaration is put before the header message only when the caller asks for it.
  if (IncluiEncodingCab) FPCabMsg = std::string(kDeclaracaoUTF8) + FPCabMsg;

  Separador = !NameSpace.empty() && NameSpace.back() == '/' ? "" : "/";
  // With a header schema, the header element gets a Prefixo2 declaration made of NameSpace, the
  // separator and the schema name.
  NameSpaceCab = Cabecalho.empty() ? ">" : " " + d2 + NameSpace + Separador + Cabecalho + "\">";
  TDFeSSL& ssl = VornNFSe().SSL();
  ssl.SetNameSpaceURI(NameSpace);

  const std::string& ns = NameSpace;
  const std::string xsi(kNamespaceXmlSchemaInstance);
  const std::string xsd(kNamespaceXmlSchema);
  NameSpaceDad.clear();
  // Without a service schema, NameSpaceDad gets no provider declaration, only the DefTipos one
  // below if there is one.
  if (!xsdServico.empty()) {
    if (kNameSpaceDadSimples.Contem(Provedor)) {
      NameSpaceDad = d3 + ns + "\"";
    } else if (Provedor == P::proIssDSF) {
      NameSpaceDad = d3 + ns + "\"" + Declaracao("tipos", kNamespaceIssDSFTipos) +
                     Declaracao("xsi", xsi) + " xsi:schemaLocation=\"" +
                     std::string(kNamespaceIssDSFLote) + " " + std::string(kPastaSchemasIssDSF) +
                     xsdServico + "\"";
    } else if (Provedor == P::proGovBR) {
      NameSpaceDad = Declaracao("ns2", kNamespaceXmlDSig).substr(1) +
                     Declaracao("ns3", kNamespaceAbrasfNacional);
    } else if (Provedor == P::proEL) {
      NameSpaceDad = "xmlns=\"" + ns + Separador + xsdServico + "\" " +
                     Declaracao("xsi", xsi).substr(1) + Declaracao("xsd", xsd) +
                     " xsi:schemaLocation=\"" + ns + Separador + xsdServico + " " + xsdServico +
                     " \"";
    } else if (Provedor == P::proNFSeBrasil) {
      NameSpaceDad = Declaracao("xs", kNamespaceNFSeBrasilRps).substr(1) + Declaracao("xsi", xsi);
    } else if (Provedor == P::proSigep) {
      NameSpaceDad = "xsi:schemaLocation=\"" + std::string(kNamespaceAbrasfNacional) +
                     " nfse-v2.xsd\"" + Declaracao("xsi", xsi) + " " + d3 + ns + "\" " +
                     Declaracao("ds", kNamespaceXmlDSig).substr(1);
    } else if (Provedor == P::proTiplanv2) {
      NameSpaceDad = d3 + ns + "\"" + Declaracao("xsd", xsd) + Declaracao("xsi", xsi);
    } else if (Provedor == P::proWebFisco) {
      // Its parameters are typed with xsi:type="xsd:string".
      NameSpaceDad = d3 + ns + "\"" + Declaracao("enc", kNamespaceSoapEncoding) +
                     Declaracao("xsi", xsi) + Declaracao("xsd", xsd);
    } else {
      // A namespace not ending in '/' is declared as it is. One ending in '/' gets the service
      // schema appended, both in the declaration and as the SSL namespace URI.
      if (!Separador.empty()) {
        NameSpaceDad = d3 + ns + "\"";
      } else {
        NameSpaceDad = d3 + ns + xsdServico + "\"";
        ssl.SetNameSpaceURI(ns + xsdServico);
      }
      if (municipio == kMunicipioSemNameSpaceURI) ssl.SetNameSpaceURI("");
    }
  }
  // The types schema is declared under Prefixo4, after whatever the provider branch built.
  if (!DefTipos.empty()) NameSpaceDad = NameSpaceDad + " " + d4 + ns + Separador + DefTipos + "\"";
  // A leading space lets the text follow an element name directly; an empty text stays empty.
  if (!NameSpaceDad.empty()) NameSpaceDad = " " + NameSpaceDad;

  // The password data is filled last, once the provider is known, from the configured template.
  DadosSenha = PreencherDadosSenha(geral.ConfigGeral().DadosSenha);
}

std::string TNFSeWebService::PreencherDadosSenha(const std::string& Modelo) {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  const std::string usuario = UsuarioWeb();
  const std::string senha = SenhaWeb();
  const std::string pedido = "O provedor " + geral.xProvedor() +
                             " necessita que a propriedade: Configuracoes.Geral.Emitente.";
  // Missing credentials raise before any substitution. Only those of the password data are checked
  // here; the body's are checked in CarregarDadosEmitente.
  if (usuario.empty() && kExigemUsuario.Contem(Provedor))
    LevantarErro(pedido + "WebUser seja informada.");
  if (senha.empty() && kExigemSenha.Contem(Provedor))
    LevantarErro(pedido + "WebSenha seja informada.");

  // Both go in escaped, so no credential can break the template's XML; a
  // Base64 digest has nothing to escape.
  std::string texto = ReplaceAll(Modelo, "%Usuario%", EscaparXml(usuario));
  // SMARAPD gets the Base64 of the password's SHA-1 digest instead of the password itself.
  std::string senha_texto = Provedor == P::proSMARAPD ? EncodeBase64(Sha1(senha)) : senha;
  texto = ReplaceAll(texto, "%Senha%", EscaparXml(senha_texto));

  std::string municipio = std::to_string(geral.CodigoMunicipio());
  if (Provedor == P::proDataSmart) {
    // For DataSmart, %Municipio% takes the database name of the current environment instead of the
    // municipality code.
    municipio = ConfiguracoesNFSe().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao
                    ? geral.Banco_H()
                    : geral.Banco_P();
  }
  texto = ReplaceAll(texto, "%Municipio%", municipio);
  texto = ReplaceAll(texto, "%WebChaveAcesso%", geral.Emitente().WebChaveAcesso);
  const TDadosSenhaParamsCollection& params = geral.Emitente().DadosSenhaParams();
  // Issuer parameters are replaced last and unescaped, so any %Name% placeholder left in the
  // template takes its Conteudo exactly as written.
  for (int i = 0; i < params.Count(); ++i)
    texto = ReplaceAll(texto, "%" + params.Items(i).Param + "%", params.Items(i).Conteudo);
  return texto;
}

void TNFSeWebService::CarregarDadosEmitente() {
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  const TEmitenteConfNFSe& emitente = geral.Emitente();
  // The generator is created once and reused; each call overwrites every field set below.
  if (!GerarDadosMsg) GerarDadosMsg = std::make_unique<TNFSeG>();
  TNFSeG& g = *GerarDadosMsg;
  g.Provedor = Provedor;
  g.VersaoNFSe = VersaoNFSe;
  g.Prefixo3 = Prefixo3;
  g.Prefixo4 = Prefixo4;
  g.NameSpaceDad = NameSpaceDad;
  g.VersaoXML = VersaoXML;
  g.CodMunicipio = geral.CodigoMunicipio();
  g.Identificador = geral.ConfigGeral().Identificador;
  g.VersaoDados = geral.ConfigXML().VersaoDados;
  g.IdCanc = URI;
  g.SetCNPJPrefeitura(geral.CNPJPrefeitura());
  g.SetCNPJ(emitente.CNPJ);
  g.IM = emitente.InscMun;
  g.RazaoSocial = emitente.RazSocial;
  g.UserWeb = UsuarioWeb();
  g.SenhaWeb = SenhaWeb();
  g.FraseSecreta = Trim(emitente.WebFraseSecr);
  g.ChaveAcessoPrefeitura = emitente.WebChaveAcesso;

  static constexpr ConjuntoProvedores kSemIM{P::proBetha, P::proBethav2};
  const CredenciaisExigidas exigidas = CredenciaisDoCorpo(Provedor);
  const std::string pedido = "O provedor " + geral.xProvedor() +
                             " necessita que a propriedade: Configuracoes.Geral.Emitente.";
  // The checks run after filling, in this order: CNPJ, municipal registration (which Betha and
  // Bethav2 do not need), company name, then the credentials the body needs and the access key.
  if (g.CNPJ().empty()) LevantarErro("O CNPJ não informado em: Configuracoes.Geral.Emitente.CNPJ");
  if (g.IM.empty() && !kSemIM.Contem(Provedor))
    LevantarErro("A I.M. não informada em: Configuracoes.Geral.Emitente.InscMun");
  if (g.RazaoSocial.empty())
    LevantarErro("A Razão Social não informada em: Configuracoes.Geral.Emitente.RazSocial");
  if (g.UserWeb.empty() && exigidas.usuario) LevantarErro(pedido + "WebUser seja informada.");
  if (g.SenhaWeb.empty() && exigidas.senha) LevantarErro(pedido + "WebSenha seja informada.");
  if (g.FraseSecreta.empty() && exigidas.frase)
    LevantarErro(pedido + "WebFraseSecr seja informada.");
  if (g.ChaveAcessoPrefeitura.empty() && ExigeChaveAcesso(Provedor))
    LevantarErro(pedido + "WebChaveAcesso seja informada.");
}

// IPM's request is a multipart form appended to the envelope template text. It carries the login,
// the password and the data as an uploaded XML file.
std::string TNFSeWebService::MontarFormularioIPM() {
  const std::string usuario = UsuarioWeb();
  const std::string senha = SenhaWeb();
  const std::string pedido =
      "O provedor IPM necessita que a propriedade: Configuracoes.Geral.Emitente.";
  if (usuario.empty()) LevantarErro(pedido + "WebUser seja informada.");
  if (senha.empty()) LevantarErro(pedido + "WebSenha seja informada.");

  char hexa[17];
  // %08llX gives eight or more hex digits. The 17-byte buffer holds sixteen digits plus the
  // terminator, so any 64-bit value fits.
  std::snprintf(hexa, sizeof hexa, "%08llX", static_cast<unsigned long long>(Random(2147483647)));
  const std::string limite = std::string(hexa) + "_Synapse_boundary";
  const std::string crlf = "\r\n";
  auto parte = [&](const std::string& nome) {
    return "--" + limite + crlf + "Content-Disposition: form-data; name=\"" + nome + "\"";
  };
  std::string corpo = DadosEnvelope;
  // A form field is not XML: the user goes as it is; the password goes with
  // its XML characters written as entities, as the provider reads it.
  corpo += parte("login") + crlf + crlf + usuario + crlf;
  corpo += parte("senha") + crlf + crlf + EscaparXml(senha) + crlf;
  corpo += parte("f1") + "; filename=\"" + PrefixoArquivos() + "-" + FPArqEnv + ".xml\"" + crlf +
           "Content-Type: text/xml" + crlf + crlf + FPDadosMsg + crlf;
  // The closing boundary carries two trailing hyphens, which end the form.
  corpo += "--" + limite + "--" + crlf;
  // The boundary goes quoted in the MIME type, replacing the type PrepararServico chose.
  FPMimeType = "multipart/form-data; boundary=\"" + limite + "\"";
  return corpo;
}

void TNFSeWebService::MontarEnvelopeSoap() {
  if (Provedor == P::proIPM) {
    FPEnvelopeSoap = MontarFormularioIPM();
    return;
  }
  const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
  const std::string ns =
      ConfiguracoesNFSe().WebServices().Ambiente() == TpcnTipoAmbiente::taHomologacao
          ? geral.ConfigNameSpace().Homologacao
          : geral.ConfigNameSpace().Producao;
  // SafeWeb and Tcheinfov2 carry the password data in the header, so it is put in before the
  // header is built.
  if (Provedor == P::proSafeWeb || Provedor == P::proTcheInfov2)
    FPCabMsg = ReplaceAll(FPCabMsg, "%SenhaMsg%", DadosSenha);

  // With CabecalhoStr, the header is escaped before its placeholders are filled, so the values put
  // in below are not escaped.
  std::string cabecalho = CabecalhoStr ? EscaparComoTexto(FPCabMsg) : FPCabMsg;
  cabecalho = ReplaceAll(cabecalho, "%NameSpace%", ns);
  cabecalho = ReplaceAll(cabecalho, "%NameSpaceXML%", NameSpace);
  cabecalho = ReplaceAll(cabecalho, "%VersaoAtrib%", geral.ConfigXML().VersaoAtrib);
  cabecalho = ReplaceAll(cabecalho, "%VersaoDados%", geral.ConfigXML().VersaoDados);

  std::string dados = FPDadosMsg;
  // Pronim drops the default declaration of the ABRASF v1 namespace from the data text, and
  // Pronimv2 drops that of the national one.
  if (Provedor == P::proPronim)
    dados = ReplaceAll(dados, " xmlns=\"" + std::string(kNamespaceAbrasfV1) + "\"", "");
  else if (Provedor == P::proPronimv2)
    dados = ReplaceAll(dados, " xmlns=\"" + std::string(kNamespaceAbrasfNacional) + "\"", "");
  // The data goes as escaped text when configured to, and always for a GINFES cancellation.
  if (DadosStr || (Provedor == P::proGINFES && Layout == TLayOutNFSe::LayNfseCancelaNfse))
    dados = EscaparComoTexto(dados);

  // Header and data go in only after %SenhaMsg% and %NameSpace% are filled, so those placeholders
  // inside them are left alone. %inscricaoMunicipal% is filled last, so it is replaced inside the
  // inserted data too.
  std::string envelope = ReplaceAll(DadosEnvelope, "%SenhaMsg%", DadosSenha);
  envelope = ReplaceAll(envelope, "%NameSpace%", ns);
  envelope = ReplaceAll(envelope, "%CabMsg%", cabecalho);
  envelope = ReplaceAll(envelope, "%DadosMsg%", dados);
  envelope = ReplaceAll(envelope, "%inscricaoMunicipal%", geral.Emitente().InscMun);
  FPEnvelopeSoap = envelope;
  // Whether each prefix is declared shows only in the whole request: the
  // writers' and the generator's pieces take theirs from the envelope. One
  // that a namespace-aware municipality cannot read is never sent. The
  // definition may send the data alone, or several elements: read as a
  // fragment, whose wrapper declares nothing.
  const std::string motivo = MotivoNameSpaces(FPEnvelopeSoap);
  // When this raises, the envelope field already holds the rejected request.
  if (!motivo.empty())
    LevantarErro("A requisição [" + DescricaoLayOutNFSe(Layout) + "] do provedor " +
                 geral.xProvedor() + " não segue as regras de namespaces do XML (" + motivo +
                 "); nada foi enviado à prefeitura");
}

void TNFSeWebService::AjustarDeclaracaoXml(bool Inclui) {
  // Every declaration is removed before one is put back, so repeated calls never leave two.
  FPDadosMsg = ReplaceAll(FPDadosMsg, kDeclaracaoUTF8, "");
  if (Inclui) FPDadosMsg = std::string(kDeclaracaoUTF8) + FPDadosMsg;
}

// Works on its own copy, taken by value, and removes whatever each configured flag names.
std::string TNFSeWebService::LimparRetorno(std::string texto) const {
  const TConfigRemover& remover = ConfiguracoesNFSe().Geral().ConfigRemover();
  // The tab character itself: the two characters "#9" are answer text.
  if (remover.Tabulacao) TrocarNoLugar(texto, "\t", "");
  if (remover.QuebradeLinhaRetorno) {
    for (const char* quebra : {"\n", "\r", "&#xD;", "&#xd;"}) TrocarNoLugar(texto, quebra, "");
  }
  // EComercial removes "&amp;" outright rather than turning it into '&'.
  if (remover.EComercial) TrocarNoLugar(texto, "&amp;", "");
  if (remover.TagQuebradeLinhaUnica) {
    // With EComercial on, an escaped "&amp;lt;br&amp;gt;" is left as "lt;brgt;", which this step
    // then removes.
    TrocarNoLugar(texto, "lt;brgt;", "");
    TrocarNoLugar(texto, "</>", "");
  }
  return texto;
}

// An answer may be as large as the transport takes (32 MiB): each step
// keeps one copy of it at a time beside the municipality's own text.
std::string TNFSeWebService::IsolarRetorno(const std::string& Grupo,
                                           const std::string& GrupoMsgRet) {
  // The transports hand answers over as UTF-8; one that came another way
  // (an integrator, a transmit event) is decoded by what it declares.
  FPRetornoOriginal = XmlToUtf8(FPRetornoWS);
  FGrupoIsolado = Grupo;
  FGrupoMsgIsolado = GrupoMsgRet;
  // Swapping with an empty string frees the raw answer's memory, which clear() could keep.
  std::string().swap(FPRetornoWS);
  // Escaped markup becomes markup before cleaning, so answers that carry their XML as text can be
  // searched by element.
  std::string limpo = ReplaceAll(FPRetornoOriginal, "&lt;", "<");
  TrocarNoLugar(limpo, "&gt;", ">");
  limpo = LimparRetorno(std::move(limpo));
  RemoverDeclaracaoXmlNoLugar(limpo);
  RemoverEspacosEntreTagsNoLugar(limpo);
  FPRetornoWS = std::move(limpo);

  std::string grupo;
  {
    // Every letter kept: RetirarAcentos is for what goes out, and the
    // office's copy of an invoice and the municipality's messages are read
    // as written.
    std::string texto = DecodificarEntidades(FPRetornoWS);
    bool achou = false;
    // A configured group is found under any prefix. Otherwise the usual groups are tried in order,
    // each by its exact name.
    if (!Grupo.empty()) {
      achou = ConteudoDoGrupo(texto, Grupo, grupo);
    } else {
      for (std::string_view nome : kGruposPadrao) {
        if ((achou = ConteudoDoNomeExato(texto, nome, grupo))) break;
      }
    }
    // When no group is found, the whole decoded answer is used.
    if (!achou) grupo = std::move(texto);
  }
  RemoverDeclaracaoXmlNoLugar(grupo);

  std::string mensagens;
  // When a message group is configured and found within the group, its content alone is returned;
  // otherwise the whole group is.
  if (!GrupoMsgRet.empty() && ConteudoDoGrupo(grupo, GrupoMsgRet, mensagens)) return mensagens;
  return grupo;
}

std::string TNFSeWebService::CopiaDaResposta() const {
  // Without a kept original, as before any IsolarRetorno, FPRetWS is returned.
  if (FPRetornoOriginal.empty()) return FPRetWS;
  std::vector<std::string_view> grupos;
  // The configured group is read under any prefix; the usual ones as written.
  if (!FGrupoIsolado.empty())
    grupos.push_back(std::string_view(FGrupoIsolado).substr(FGrupoIsolado.find(':') + 1));
  else
    grupos.assign(std::begin(kGruposPadrao), std::end(kGruposPadrao));
  std::string original = RespostaOriginal(FPRetornoOriginal, grupos, FGrupoMsgIsolado);
  // Moved out, not copied: it may be a whole answer.
  if (original.empty()) return FPRetWS;
  return original;
}

const std::string& TNFSeWebService::CopiaDoEnvelopeDaResposta() const {
  // Returns a reference to the kept original, or to the current answer text when none was kept.
  return FPRetornoOriginal.empty() ? FPRetornoWS : FPRetornoOriginal;
}

void TNFSeWebService::EncerrarServico() { VornNFSe().SetStatus(TStatusVornNFSe::stNFSeIdle); }

// Returns the header as PrepararNameSpaces left it, without the placeholder filling that
// MontarEnvelopeSoap does on its local copy.
std::string TNFSeWebService::MontarCabecalhoSoap() { return FPCabMsg; }

std::string TNFSeWebService::GerarVersaoDadosSoap() {
  // The version is read from the parameters only when DefinirURL left none; "2.02" then gives
  // <versaoDados>2.02</versaoDados>.
  if (FPVersaoServico.empty()) FPVersaoServico = VornNFSe().LerVersaoDeParams(Layout);
  return "<versaoDados>" + FPVersaoServico + "</versaoDados>";
}

}  // namespace vorn
