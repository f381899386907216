/*
 * Exercises the NFS-e web service base through a probe (`Sonda`) attached to a component built in
 * its own folder from a provider name and an INI-style definition text. Each test builds the
 * component, creates the probe, sets the fields a step reads, runs one step or a whole exchange,
 * and checks what that step produced. The table-driven tests share one pattern: a `Caso` array, a
 * `SCOPED_TRACE` naming the row, and a fresh folder per row so no definition or saved file carries
 * over. `Mensagem` turns a raised error into its text, or "(nada)" when nothing is raised.
 */
#include "nfse/services/vorn_nfse_web_service.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/vorn_dfe_util.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/nfse/services/sonda_web_service.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

using testing::ComponenteCom;
using testing::ComponenteFixture;
using testing::Escrever;
using testing::Ler;
using testing::Mensagem;
using testing::PastaNova;
using testing::Sonda;

// A definition with what every exchange needs, plus `extra`.
std::string Definicao(const std::string& extra) {
  // Both environments get a `RecepcaoLoteRPS` URL with different hosts, so a test can tell which
  // environment a step used. `extra` is appended after the `[SoapAction]` section, so it must open
  // its own sections; an empty `extra` leaves only these three.
  return "[URL_P]\nRecepcaoLoteRPS=https://pro.exemplo/ws\n[URL_H]\n"
         "RecepcaoLoteRPS=https://hom.exemplo/ws\n[SoapAction]\nRecepcionar=acao\n" +
         extra;
}

// `PrepararServico` picks the MIME type from `VersaoSoap`: empty gives application/xml, "1.2"
// gives application/soap+xml, and "1.1" or any other value gives text/xml. The same step also
// resolves the provider from its name, turns off the HTTP certificate when `UseCertificado=0`, and
// copies the probe's status to the component. The production URL is chosen because no environment
// is passed, and the service version reads "0.00" because the definition gives none.
TEST(NFSeWebService, PreparationTakesMimeTypeCertificateStatusAndVersion) {
  struct Caso {
    const char* nome;
    const char* versao_soap;
    const char* mime;
  };
  const Caso casos[] = {
      {"EmptyVersion", "", "application/xml"},
      {"Soap12", "1.2", "application/soap+xml"},
      {"Soap11", "1.1", "text/xml"},
      {"Other", "2", "text/xml"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("ws_mime_") + c.nome);
    auto comp = ComponenteCom(
        pasta, "Betha",
        Definicao("[Geral]\nUseCertificado=0\nVersaoSoap=" + std::string(c.versao_soap) + "\n"));
    auto op = Sonda::Criar(comp.get());
    // The status must be set before `PrepararServico`, because that step copies it to the
    // component and the check below reads it there.
    op->Status = TStatusVornNFSe::stNFSeRecepcao;
    op->PrepararServico();
    EXPECT_EQ(op->MimeType(), c.mime);
    EXPECT_EQ(op->Provedor, TnfseProvedor::proBetha);
    EXPECT_FALSE(comp->SSL().UseCertificateHTTP());
    EXPECT_EQ(comp->Status(), TStatusVornNFSe::stNFSeRecepcao);
    EXPECT_EQ(op->URL(), "https://pro.exemplo/ws");
    EXPECT_EQ(op->VersaoServico(), "0.00");
  }
}

// `ReescreverAcao` resolves placeholders and provider rules in the SOAP action. `%NomeURL_HP%`
// becomes the host of the URL for the current environment, at every occurrence. `%Ambiente%` is
// resolved only for Actcon and Actconv202; Actconv202 in production gives "nfse" for city 3167202
// and "nfseserv" for any other city, and other providers leave the placeholder as written. Tinus
// and EReceita rewrite the host for homologation (www2, www3), and Tinus in production for city
// 2407104 switches to tempuri.org.
TEST(NFSeWebService, SoapActionRewrites) {
  struct Caso {
    const char* nome;
    const char* provedor;
    TpcnTipoAmbiente ambiente;
    int municipio;
    const char* acao;
    const char* esperado;
  };
  const auto H = TpcnTipoAmbiente::taHomologacao;
  const auto P = TpcnTipoAmbiente::taProducao;
  const Caso casos[] = {
      {"HostHom", "Betha", H, 1234567, "http://%NomeURL_HP%/a/%NomeURL_HP%",
       "http://hom.exemplo/a/hom.exemplo"},
      {"HostPro", "Betha", P, 1234567, "http://%NomeURL_HP%/a", "http://pro.exemplo/a"},
      {"ActconHom", "Actcon", H, 1234567, "x/%Ambiente%/y", "x/homologacao/y"},
      {"ActconPro", "Actcon", P, 1234567, "x/%Ambiente%/y", "x/nfseserv/y"},
      {"Actconv202Hom", "Actconv202", H, 3167202, "x/%Ambiente%", "x/homologacao"},
      {"Actconv202ProCity", "Actconv202", P, 3167202, "x/%Ambiente%", "x/nfse"},
      {"Actconv202ProOther", "Actconv202", P, 1234567, "x/%Ambiente%", "x/nfseserv"},
      {"OtherKeepsAmbiente", "Betha", P, 1234567, "x/%Ambiente%", "x/%Ambiente%"},
      {"TinusHom", "Tinus", H, 1234567, "http://www.tinus.com.br/WSNFSE/Arg",
       "http://www2.tinus.com.br/WSNFSE/Arg"},
      {"TinusPro", "Tinus", P, 1234567, "http://www.tinus.com.br/WSNFSE/Arg",
       "http://www.tinus.com.br/WSNFSE/Arg"},
      {"TinusCity", "Tinus", P, 2407104, "http://www.tinus.com.br/WSNFSE/Arg",
       "http://tempuri.org/WSNFSE/Arg"},
      {"TinusCityHom", "Tinus", H, 2407104, "http://www.tinus.com.br/WSNFSE/Arg",
       "http://www2.tinus.com.br/WSNFSE/Arg"},
      {"EReceitaHom", "EReceita", H, 1234567, "https://www.ereceita.net.br/ws/nfse",
       "https://www3.ereceita.net.br/ws/nfse"},
      {"EReceitaPro", "EReceita", P, 1234567, "https://www.ereceita.net.br/ws/nfse",
       "https://www.ereceita.net.br/ws/nfse"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("ws_acao_") + c.nome);
    auto comp = ComponenteCom(pasta, c.provedor, Definicao(""), c.ambiente, c.municipio);
    auto op = Sonda::Criar(comp.get());
    // `PrepararServico` is not run here, so the provider is copied by hand for the
    // provider-specific rewrites.
    op->Provedor = comp->Configuracoes().Geral().Provedor();
    op->SetAcao(c.acao);
    op->ReescreverAcao();
    EXPECT_EQ(op->SoapAction(), c.esperado);
  }
}

// `PrepararNameSpaces(false)` builds the data namespace attribute. By default it is ` xmlns="ns"`,
// and a `Prefixo3` such as "ns3:" turns it into ` xmlns:ns3="ns"`. A namespace ending in "/" gets
// the service xsd appended, both in the attribute and in the SSL namespace URI. An empty service
// xsd drops the data attribute, and a `DefTipos` schema adds ` xmlns="ns/t.xsd"`, which is why the
// no-service row starts with two spaces. Abaco in city 1302603 clears the URI, WebISS keeps the
// namespace without its xsd, and the remaining providers emit fixed attribute lists.
TEST(NFSeWebService, NameSpacesPerProvider) {
  struct Caso {
    const char* nome;
    const char* provedor;
    const char* namespace_xml;
    const char* xsd;
    const char* def_tipos;
    const char* prefixo3;
    const char* esperado;
    // Expected `SSL().NameSpaceURI()` after the step, which can differ from the configured
    // namespace.
    const char* uri;  // the facade's namespace afterwards
    // Only the Abaco row overrides this, because its rule depends on the city.
    int municipio = testing::kMunicipioTeste;
  };
  const Caso casos[] = {
      {"Default", "Betha", "http://n/x", "s.xsd", "", "", " xmlns=\"http://n/x\"", "http://n/x"},
      {"DefaultPrefixed", "Betha", "http://n/x", "s.xsd", "", "ns3:", " xmlns:ns3=\"http://n/x\"",
       "http://n/x"},
      {"DefaultSlash", "Betha", "http://n/x/", "s.xsd", "", "", " xmlns=\"http://n/x/s.xsd\"",
       "http://n/x/s.xsd"},
      {"NoService", "Betha", "http://n/x", "", "", "", "", "http://n/x"},
      {"DefTipos", "Betha", "http://n/x", "s.xsd", "t.xsd", "",
       " xmlns=\"http://n/x\" xmlns=\"http://n/x/t.xsd\"", "http://n/x"},
      {"DefTiposNoService", "Betha", "http://n/x", "", "t.xsd", "", "  xmlns=\"http://n/x/t.xsd\"",
       "http://n/x"},
      {"Abaco1302603", "Abaco", "http://n/x/", "s.xsd", "", "", " xmlns=\"http://n/x/s.xsd\"", "",
       1302603},
      {"WebISS", "WebISS", "http://n/x/", "s.xsd", "", "p:", " xmlns:p=\"http://n/x/\"",
       "http://n/x/"},
      {"IssDSF", "IssDSF", "http://n", "s.xsd", "", "ns1:",
       " xmlns:ns1=\"http://n\" xmlns:tipos=\"http://localhost:8080/WsNFe2/tp\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:schemaLocation=\"http://localhost:8080/WsNFe2/lote "
       "http://localhost:8080/WsNFe2/xsd/s.xsd\"",
       "http://n"},
      {"GovBR", "GovBR", "http://n", "s.xsd", "", "",
       " xmlns:ns2=\"http://www.w3.org/2000/09/xmldsig#\" "
       "xmlns:ns3=\"http://www.abrasf.org.br/nfse.xsd\"",
       "http://n"},
      {"EL", "EL", "http://n", "s.xsd", "", "",
       " xmlns=\"http://n/s.xsd\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xsi:schemaLocation=\"http://n/s.xsd "
       "s.xsd \"",
       "http://n"},
      {"NFSeBrasil", "NFSeBrasil", "http://n", "s.xsd", "", "",
       " xmlns:xs=\"http://www.nfsebrasil.net.br/nfse/rps/xsd/rps.xsd\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
       "http://n"},
      {"Sigep", "Sigep", "http://n", "s.xsd", "", "",
       " xsi:schemaLocation=\"http://www.abrasf.org.br/nfse.xsd nfse-v2.xsd\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns=\"http://n\" "
       "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"",
       "http://n"},
      {"Tiplanv2", "Tiplanv2", "http://n", "s.xsd", "", "",
       " xmlns=\"http://n\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
       "http://n"},
      {"WebFisco", "WebFisco", "http://n", "s.xsd", "", "",
       " xmlns=\"http://n\" xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"",
       "http://n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("ws_ns_") + c.nome);
    auto comp = ComponenteCom(
        pasta, c.provedor,
        Definicao(std::string("[Geral]\nPrefixo3=") + c.prefixo3 + "\n[XML]\nNameSpace=" +
                  c.namespace_xml + "\nVersaoXML=2.00\n[Schemas]\nDefTipos=" + c.def_tipos + "\n"),
        TpcnTipoAmbiente::taProducao, c.municipio);
    comp->Configuracoes().Geral().SetUserWeb("u");
    comp->Configuracoes().Geral().SetSenhaWeb("s");
    auto op = Sonda::Criar(comp.get());
    op->Provedor = comp->Configuracoes().Geral().Provedor();
    // The service xsd is set directly on the probe, the field that the slash and no-service cases
    // depend on.
    op->xsdServico = c.xsd;
    op->PrepararNameSpaces(false);
    EXPECT_EQ(op->NameSpaceDad, c.esperado);
    EXPECT_EQ(comp->SSL().NameSpaceURI(), c.uri);
    // The separator is empty when the namespace already ends in "/" and "/" otherwise, so joining
    // namespace and xsd never doubles the slash.
    EXPECT_EQ(op->Separador, EndsText("/", c.namespace_xml) ? "" : "/");
    // `VersaoXML=2.00` in the definition maps to `ve200`.
    EXPECT_EQ(op->VersaoNFSe, TVersaoNFSe::ve200);
  }
}

// `PrepararNameSpaces(true)` also prepares the header. `%NomeURL_HP%` in the namespace resolves to
// the homologation host. The header attribute uses `Prefixo2` "c:" as ` xmlns:c=`, joins namespace
// and `Cabecalho` xsd with "/", and ends with the closing ">". The header message is `Texto1`
// prefixed with the UTF-8 declaration, and the SOAP header is that same text. An unrecognised
// `VersaoXML` such as 9 maps to `ve100`, and `QuebradeLinha` is copied into the web service
// settings.
TEST(NFSeWebService, HeaderNamespaceAndTemplate) {
  const std::string pasta = PastaNova("ws_cab");
  auto comp = ComponenteCom(
      pasta, "Betha",
      Definicao("[Geral]\nPrefixo2=c:\nQuebradeLinha=;\n[XML]\nNameSpace=http://n/%NomeURL_HP%\n"
                "VersaoXML=9\n[Schemas]\nCabecalho=cab.xsd\n[CabecalhoMsg]\nTexto1=<c/>\n"),
      TpcnTipoAmbiente::taHomologacao);
  auto op = Sonda::Criar(comp.get());
  op->PrepararNameSpaces(true);
  EXPECT_EQ(op->NameSpace, "http://n/hom.exemplo");
  EXPECT_EQ(op->NameSpaceCab, " xmlns:c=\"http://n/hom.exemplo/cab.xsd\">");
  EXPECT_EQ(op->CabMsg(), std::string(kDeclaracaoUTF8) + "<c/>");
  EXPECT_EQ(op->MontarCabecalhoSoap(), op->CabMsg());
  EXPECT_EQ(op->VersaoNFSe, TVersaoNFSe::ve100);
  EXPECT_EQ(comp->Configuracoes().WebServices().QuebradeLinha(), ";");
}

// `PreencherDadosSenha` fills `%Usuario%` and `%Senha%` in a template. The issuer's values win and
// are trimmed; when they are empty, the trimmed general values are used, and when both are empty
// the placeholders become empty. SimplISS and SafeWeb require a user and IPM requires a password;
// SafeWeb accepts an empty password. Values have &, <, " and ' turned into entities, SMARAPD sends
// a digest instead of the password, and `%Municipio%` is replaced at every occurrence with the
// city code.
TEST(NFSeWebService, Credentials) {
  struct Caso {
    const char* nome;
    const char* provedor;
    const char* emitente_user;
    const char* emitente_senha;
    const char* geral_user;
    const char* geral_senha;
    const char* modelo;
    const char* esperado;
  };
  const Caso casos[] = {
      {"IssuerFirst", "Betha", " eu ", " s1 ", "geral", "g", "%Usuario%|%Senha%", "eu|s1"},
      {"GeneralWhenIssuerEmpty", "Betha", "", "", " geral ", " g ", "%Usuario%|%Senha%", "geral|g"},
      {"NotRequiredMayBeEmpty", "Betha", "", "", "", "", "[%Usuario%][%Senha%]", "[][]"},
      {"UserRequired", "SimplISS", "", "x", "", "", "",
       "O provedor SimplISS necessita que a propriedade: "
       "Configuracoes.Geral.Emitente.WebUser seja informada."},
      {"PasswordRequired", "IPM", "u", "", "", "", "",
       "O provedor IPM necessita que a propriedade: "
       "Configuracoes.Geral.Emitente.WebSenha seja informada."},
      {"SafeWebNeedsNoPassword", "SafeWeb", "u", "", "", "", "%Senha%", ""},
      {"SafeWebNeedsUser", "SafeWeb", "", "", "", "", "",
       "O provedor SafeWeb necessita que a propriedade: "
       "Configuracoes.Geral.Emitente.WebUser seja informada."},
      {"EscapedEverywhere", "Betha", "a&b", "a&b<c\"'", "", "", "%Usuario%|%Senha%",
       "a&amp;b|a&amp;b&lt;c&quot;&#39;"},
      {"EscapedSimplISS", "SimplISS", "u", "a&b<c", "", "", "%Senha%", "a&amp;b&lt;c"},
      {"EscapedIPM", "IPM", "u", "a&b<c", "", "", "%Senha%", "a&amp;b&lt;c"},
      // Base64 of the SHA-1 of "senha" (openssl dgst -sha1 -binary | base64).
      {"SmarapdDigest", "SMARAPD", "u", "senha", "", "", "%Senha%", "d1GiP6VRcKV+kDdN8To6t47+Dpk="},
      {"Municipality", "Betha", "", "", "", "", "%Municipio%%Municipio%", "12345671234567"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("ws_senha_") + c.nome);
    auto comp = ComponenteCom(pasta, c.provedor, Definicao(""));
    TGeralConfNFSe& geral = comp->Configuracoes().Geral();
    geral.Emitente().WebUser = c.emitente_user;
    geral.Emitente().WebSenha = c.emitente_senha;
    geral.SetUserWeb(c.geral_user);
    geral.SetSenhaWeb(c.geral_senha);
    auto op = Sonda::Criar(comp.get());
    op->Provedor = geral.Provedor();
    std::string obtido;
    // `obtido` stays empty when the call raises, so the row compares the error text in that case.
    const std::string erro = Mensagem([&] { obtido = op->PreencherDadosSenha(c.modelo); });
    // A row expects either the filled template or the error message, whichever the call produced.
    EXPECT_EQ(erro == "(nada)" ? obtido : erro, c.esperado);
  }
}

// For DataSmart, `%Municipio%` becomes the `Banco_H` or `Banco_P` entry of the city's section in
// `Cidades.ini`, chosen by environment. `%WebChaveAcesso%` becomes the access key, and each extra
// parameter replaces `%Param%` at every occurrence: here "Extra" becomes "v" twice. The file is
// written after the component is created and the call still finds it.
TEST(NFSeWebService, CredentialsDatabaseAccessKeyAndParameters) {
  for (auto ambiente : {TpcnTipoAmbiente::taHomologacao, TpcnTipoAmbiente::taProducao}) {
    const std::string pasta = PastaNova("ws_senha_datasmart");
    auto comp = ComponenteCom(pasta, "DataSmart", Definicao(""), ambiente);
    Escrever(pasta + "Cidades.ini", "[1234567]\nProvedor=DataSmart\nBanco_H=bh\nBanco_P=bp\n");
    comp->Configuracoes().Geral().SetCodigoMunicipio(testing::kMunicipioTeste);
    TEmitenteConfNFSe& emitente = comp->Configuracoes().Geral().Emitente();
    emitente.WebChaveAcesso = "k";
    auto& p = emitente.DadosSenhaParams().Add();
    p.Param = "Extra";
    p.Conteudo = "v";
    auto op = Sonda::Criar(comp.get());
    op->Provedor = TnfseProvedor::proDataSmart;
    EXPECT_EQ(op->PreencherDadosSenha("%Municipio%/%WebChaveAcesso%/%Extra%/%Extra%"),
              ambiente == TpcnTipoAmbiente::taHomologacao ? "bh/k/v/v" : "bp/k/v/v");
  }
}

// `CarregarDadosEmitente` checks issuer data in a fixed order and raises at the first gap. The
// order is CNPJ, municipal registration (not for Betha or Bethav2), company name, then
// provider-specific fields: user for CONAM, password for EL and ISSDigital, secret phrase for
// ISSDigital, and access key for Giap. Each failure writes one log line, the message prefixed with
// "ERRO: ". On success the message generator receives the CNPJs as digits only, `URI` as `IdCanc`,
// the definition's `Identificador`, the city and the provider, with user, phrase and key trimmed.
TEST(NFSeWebService, IssuerDataChecksInOrder) {
  struct Caso {
    const char* nome;
    const char* provedor;
    const char* falta;  // the issuer value left empty; "" none
    const char* esperado;
  };
  const Caso casos[] = {
      {"AllGiven", "ISSDigital", "", "(nada)"},
      {"Cnpj", "ISSDigital", "CNPJ", "O CNPJ não informado em: Configuracoes.Geral.Emitente.CNPJ"},
      {"CnpjBeforeAll", "ISSDigital", "*",
       "O CNPJ não informado em: Configuracoes.Geral.Emitente.CNPJ"},
      {"InscMun", "ISSDigital", "InscMun",
       "A I.M. não informada em: Configuracoes.Geral.Emitente.InscMun"},
      {"InscMunNotForBetha", "Betha", "InscMun", "(nada)"},
      {"InscMunNotForBethav2", "Bethav2", "InscMun", "(nada)"},
      {"RazSocial", "ISSDigital", "RazSocial",
       "A Razão Social não informada em: Configuracoes.Geral.Emitente.RazSocial"},
      {"UserConam", "CONAM", "WebUser",
       "O provedor CONAM necessita que a propriedade: "
       "Configuracoes.Geral.Emitente.WebUser seja informada."},
      {"UserOthersNot", "ISSDigital", "WebUser", "(nada)"},
      {"PasswordEL", "EL", "WebSenha",
       "O provedor EL necessita que a propriedade: "
       "Configuracoes.Geral.Emitente.WebSenha seja informada."},
      {"PasswordISSDigital", "ISSDigital", "WebSenha",
       "O provedor ISSDigital necessita que a propriedade: "
       "Configuracoes.Geral.Emitente.WebSenha seja informada."},
      {"Phrase", "ISSDigital", "WebFraseSecr",
       "O provedor ISSDigital necessita que a propriedade: "
       "Configuracoes.Geral.Emitente.WebFraseSecr seja informada."},
      {"AccessKeyGiap", "Giap", "WebChaveAcesso",
       "O provedor Giap necessita que a propriedade: "
       "Configuracoes.Geral.Emitente.WebChaveAcesso seja informada."},
      {"AccessKeyOthersNot", "ISSDigital", "WebChaveAcesso", "(nada)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("ws_emitente_") + c.nome);
    auto comp = ComponenteCom(pasta, c.provedor, Definicao("[Geral]\nIdentificador=Id\n"));
    TGeralConfNFSe& geral = comp->Configuracoes().Geral();
    geral.SetCNPJPrefeitura("12.345.678/0001-99");
    TEmitenteConfNFSe& e = geral.Emitente();
    const std::string falta = c.falta;
    // "*" empties every field, to show that CNPJ is reported before anything else.
    const bool tudo = falta == "*";
    e.CNPJ = falta == "CNPJ" || tudo ? "" : "11.222.333/0001-81";
    e.InscMun = falta == "InscMun" || tudo ? "" : "123";
    e.RazSocial = falta == "RazSocial" || tudo ? "" : "Empresa";
    e.WebUser = falta == "WebUser" || tudo ? "" : " usr ";
    e.WebSenha = falta == "WebSenha" || tudo ? "" : "pw";
    e.WebFraseSecr = falta == "WebFraseSecr" || tudo ? "" : " frase ";
    e.WebChaveAcesso = falta == "WebChaveAcesso" || tudo ? "" : "chave";
    std::vector<std::string> log;
    // Collects log lines so a failing row can check that exactly one error line was written.
    comp->OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
    auto op = Sonda::Criar(comp.get());
    op->Provedor = geral.Provedor();
    op->URI = "L1";
    EXPECT_EQ(Mensagem([&] { op->CarregarDadosEmitente(); }), c.esperado);
    if (std::string(c.esperado) != "(nada)") {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], "ERRO: " + std::string(c.esperado));
      continue;
    }
    const TNFSeG& g = *op->GerarDadosMsg;
    EXPECT_EQ(g.CNPJ(), "11222333000181");
    EXPECT_EQ(g.CNPJPrefeitura(), "12345678000199");
    EXPECT_EQ(g.IdCanc, "L1");
    EXPECT_EQ(g.Identificador, "Id");
    EXPECT_EQ(g.CodMunicipio, testing::kMunicipioTeste);
    EXPECT_EQ(g.Provedor, geral.Provedor());
    // Trimmed values are checked only when nothing was left empty, since the other passing rows
    // blank one of them.
    if (falta.empty()) {
      EXPECT_EQ(g.UserWeb, "usr");
      EXPECT_EQ(g.FraseSecreta, "frase");
      EXPECT_EQ(g.ChaveAcessoPrefeitura, "chave");
    }
  }
}

// CIGA puts user and password in a SOAP header, with the password escaped. The header and the data
// travel as escaped text inside their elements, so `&amp;` already in the body becomes
// `&amp;amp;`. The URL comes from the fixture's `nfse1` path, and the SOAP action is that URL plus
// "/RecepcionarLoteRps". `AteOEnvelope` runs the steps that lead up to and build the envelope.
TEST(NFSeWebService, CigaEnvelopeEscapesHeaderAndData) {
  const std::string pasta = PastaNova("ws_env_ciga");
  auto comp = ComponenteFixture(pasta, "CIGA");
  comp->Configuracoes().Geral().Emitente().WebUser = "usr";
  comp->Configuracoes().Geral().Emitente().WebSenha = "p&w";
  auto op = Sonda::Criar(comp.get());
  op->corpo = "<EnviarLoteRpsEnvio><RazaoSocial>A &amp; B</RazaoSocial></EnviarLoteRpsEnvio>";
  op->AteOEnvelope();
  EXPECT_EQ(op->EnvelopeSoap(),
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:ws=\"http://pro.exemplo/nfse1/ws\">"
            "<soap:Header><ws:Autenticacao><ws:Usuario>usr</ws:Usuario>"
            "<ws:Senha>p&amp;w</ws:Senha></ws:Autenticacao></soap:Header>"
            "<soap:Body><ws:RecepcionarLoteRps><nfseCabecMsg>&lt;cabecalho versao=\"1\" "
            "xmlns=\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\"&gt;&lt;versaoDados&gt;1"
            "&lt;/versaoDados&gt;&lt;/cabecalho&gt;</nfseCabecMsg>"
            "<nfseDadosMsg>&lt;EnviarLoteRpsEnvio&gt;&lt;RazaoSocial&gt;A &amp;amp; "
            "B&lt;/RazaoSocial&gt;&lt;/EnviarLoteRpsEnvio&gt;</nfseDadosMsg>"
            "</ws:RecepcionarLoteRps></soap:Body></soap:Envelope>");
  EXPECT_EQ(op->MimeType(), "text/xml");
  EXPECT_EQ(op->URL(), "https://pro.exemplo/nfse1/ws");
  EXPECT_EQ(op->SoapAction(), "http://pro.exemplo/nfse1/ws/RecepcionarLoteRps");
}

TEST(NFSeWebService, BelfordEnvelopeRaw) {
  const std::string pasta = PastaNova("ws_env_belford");
  auto comp = ComponenteFixture(pasta, "Belford", TpcnTipoAmbiente::taHomologacao);
  auto op = Sonda::Criar(comp.get());
  op->corpo = "<EnviarLoteRpsEnvio xmlns=\"http://www.abrasf.org.br/nfse.xsd\"/>";
  op->AteOEnvelope();
  EXPECT_EQ(op->EnvelopeSoap(),
            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
            "xmlns:ws=\"http://hom.exemplo/nfse2/ws\"><soap:Header/>"
            "<soap:Body><ws:RecepcionarLoteRpsRequest><nfseCabecMsg><cabecalho versao=\"2.01\" "
            "xmlns=\"http://www.abrasf.org.br/nfse.xsd\"><versaoDados>2.00</versaoDados>"
            "</cabecalho></nfseCabecMsg>"
            "<nfseDadosMsg><EnviarLoteRpsEnvio xmlns=\"http://www.abrasf.org.br/nfse.xsd\"/>"
            "</nfseDadosMsg></ws:RecepcionarLoteRpsRequest></soap:Body></soap:Envelope>");
  EXPECT_EQ(op->MimeType(), "application/soap+xml");
}

// Fills one template through `MontarEnvelopeSoap` to show provider forms. `%SenhaMsg%` is empty in
// the first rows because they have no `[DadosSenha]` section, hence the leading "|". GINFES
// escapes the data for cancellation and keeps it raw for a lot. Pronim and Pronimv2 drop their
// ABRASF namespace attribute from the data. SafeWeb and TcheInfov2 fill `%SenhaMsg%` inside the
// header from the `[DadosSenha]` template, while Betha leaves it unreplaced.
TEST(NFSeWebService, EnvelopeProviderForms) {
  struct Caso {
    const char* nome;
    const char* provedor;
    const char* definicao;
    TLayOutNFSe layout;
    const char* dados;
    const char* esperado;
  };
  const auto Lote = TLayOutNFSe::LayNfseRecepcaoLote;
  const auto Canc = TLayOutNFSe::LayNfseCancelaNfse;
  const char* kEnv = "[Recepcionar]\nTexto1=%SenhaMsg%|%CabMsg%|%DadosMsg%|%inscricaoMunicipal%\n";
  const Caso casos[] = {
      {"GinfesCancelEscaped", "GINFES", kEnv, Canc, "<a>&amp;</a>",
       "|c|&lt;a&gt;&amp;amp;&lt;/a&gt;|IM"},
      {"GinfesLotRaw", "GINFES", kEnv, Lote, "<a/>", "|c|<a/>|IM"},
      {"Pronim", "Pronim", kEnv, Lote,
       "<a xmlns=\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\"/>", "|c|<a/>|IM"},
      {"Pronimv2", "Pronimv2", kEnv, Lote, "<a xmlns=\"http://www.abrasf.org.br/nfse.xsd\"/>",
       "|c|<a/>|IM"},
      {"SafeWebHeaderPassword", "SafeWeb",
       "[CabecalhoMsg]\nTexto1=<h>%SenhaMsg%</h>\n[DadosSenha]\nTexto1=<u>%Usuario%</u>\n"
       "[Recepcionar]\nTexto1=%CabMsg%\n",
       Lote, "", "<h><u>usr</u></h>"},
      {"TcheInfoHeaderPassword", "TcheInfov2",
       "[CabecalhoMsg]\nTexto1=<h>%SenhaMsg%</h>\n[DadosSenha]\nTexto1=<u>%Usuario%</u>\n"
       "[Recepcionar]\nTexto1=%CabMsg%\n",
       Lote, "", "<h><u>usr</u></h>"},
      {"OtherHeaderKeepsPlaceholder", "Betha",
       "[CabecalhoMsg]\nTexto1=<h>%SenhaMsg%</h>\n[DadosSenha]\nTexto1=<u>%Usuario%</u>\n"
       "[Recepcionar]\nTexto1=%CabMsg%\n",
       Lote, "", "<h>%SenhaMsg%</h>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("ws_envp_") + c.nome);
    const std::string definicao = c.definicao;
    // Rows without their own header get a plain "c" header, which is the "c" seen between the bars
    // in the expected strings.
    auto comp = ComponenteCom(pasta, c.provedor,
                              Definicao(definicao.find("[CabecalhoMsg]") == std::string::npos
                                            ? "[CabecalhoMsg]\nTexto1=c\n" + definicao
                                            : definicao));
    TEmitenteConfNFSe& emitente = comp->Configuracoes().Geral().Emitente();
    emitente.WebUser = "usr";
    emitente.WebSenha = "pw";
    emitente.InscMun = "IM";
    auto op = Sonda::Criar(comp.get());
    op->corpo = c.dados;
    // The steps run in the order the envelope needs: service preparation, layout, envelope
    // template from the configuration, namespaces, data, then assembly.
    op->PrepararServico();
    op->Layout = c.layout;
    const TParamEnvelope& env = comp->Configuracoes().Geral().ConfigEnvelope().Recepcionar;
    op->DadosEnvelope = env.Envelope;
    op->PrepararNameSpaces(false);
    op->SetDados(c.dados);
    op->MontarEnvelopeSoap();
    EXPECT_EQ(op->EnvelopeSoap(), c.esperado);
  }
}

// A fixed random source returning 0x1A2B3C that records the limit it was called with. Printed as
// eight hexadecimal digits, the value gives the "001A2B3C" that opens the multipart boundary.
class AleatorioFixo : public RandomSource {
 public:
  int64_t Next(int64_t limit) override {
    limite = limit;
    return 0x1A2B3C;
  }
  int64_t limite = 0;
};

// IPM sends a multipart form instead of SOAP. The boundary is the random value in eight hex digits
// followed by "_Synapse_boundary", drawn with a limit of 2147483647. The fields are login, senha,
// and the file "f1" named from `ArqEnv` with an .xml suffix and typed text/xml. Each part is
// separated by CRLF lines, and the closing boundary ends in "--". The MIME type repeats the
// boundary in quotes.
TEST(NFSeWebService, IpmMultipartForm) {
  const std::string pasta = PastaNova("ws_ipm");
  auto comp = ComponenteCom(pasta, "IPM", Definicao(""));
  TEmitenteConfNFSe& emitente = comp->Configuracoes().Geral().Emitente();
  // A form field is not XML: the user goes as typed, the password as the
  // provider reads it, with its XML characters as entities.
  emitente.WebUser = "u&s<r";
  emitente.WebSenha = "p<w";
  AleatorioFixo aleatorio;
  // Installs the fixed source for this scope, so the boundary is predictable.
  testing::ScopedRandom guarda(&aleatorio);
  auto op = Sonda::Criar(comp.get());
  op->corpo = "<nfse/>";
  op->SetArqEnv("env-lot");
  op->AteOEnvelope();
  EXPECT_EQ(aleatorio.limite, 2147483647);
  EXPECT_EQ(op->EnvelopeSoap(),
            "--001A2B3C_Synapse_boundary\r\n"
            "Content-Disposition: form-data; name=\"login\"\r\n\r\nu&s<r\r\n"
            "--001A2B3C_Synapse_boundary\r\n"
            "Content-Disposition: form-data; name=\"senha\"\r\n\r\np&lt;w\r\n"
            "--001A2B3C_Synapse_boundary\r\n"
            "Content-Disposition: form-data; name=\"f1\"; filename=\"123-env-lot.xml\"\r\n"
            "Content-Type: text/xml\r\n\r\n<nfse/>\r\n"
            "--001A2B3C_Synapse_boundary--\r\n");
  EXPECT_EQ(op->MimeType(), "multipart/form-data; boundary=\"001A2B3C_Synapse_boundary\"");
}

// During `Executar`, a missing IPM user raises before anything reaches the transport. The error is
// the last log line, and the component's status returns to idle.
TEST(NFSeWebService, IpmWithoutUserRaisesBeforeSending) {
  const std::string pasta = PastaNova("ws_ipm_sem_usuario");
  auto comp = ComponenteCom(pasta, "IPM", Definicao(""));
  comp->Configuracoes().Geral().Emitente().WebSenha = "pw";
  testing::TransporteRoteirizado transporte;
  // Connects the scripted transport, which records each send, so the test can show nothing was
  // sent.
  transporte.Ligar(*comp);
  std::vector<std::string> log;
  comp->OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
  auto op = Sonda::Criar(comp.get());
  EXPECT_EQ(Mensagem([&] { op->Executar(); }),
            "O provedor IPM necessita que a propriedade: "
            "Configuracoes.Geral.Emitente.WebUser seja informada.");
  EXPECT_TRUE(transporte.envios.empty());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(),
            "ERRO: O provedor IPM necessita que a propriedade: "
            "Configuracoes.Geral.Emitente.WebUser seja informada.");
  EXPECT_EQ(comp->Status(), TStatusVornNFSe::stNFSeIdle);
}

// `AjustarDeclaracaoXml` removes every occurrence of the exact UTF-8 declaration and, when asked,
// puts one back at the start. A declaration without an encoding, or one in single quotes, does not
// match and stays. The probe is reused, and `SetDados` replaces the data on each row.
TEST(NFSeWebService, DeclarationAdjustment) {
  const std::string pasta = PastaNova("ws_decl");
  auto comp = ComponenteCom(pasta, "Betha", Definicao(""));
  auto op = Sonda::Criar(comp.get());
  const std::string d(kDeclaracaoUTF8);
  struct Caso {
    const char* nome;
    std::string dados;
    bool inclui;
    std::string esperado;
  };
  const Caso casos[] = {
      {"SignerOutput", GarantirXmlUTF8("<a><b/></a>") + "", false, "<a><b/></a>"},
      {"Several", d + "<a>" + d + "</a>", true, d + "<a></a>"},
      {"OtherDeclarationStays", "<?xml version=\"1.0\"?><a/>", false,
       "<?xml version=\"1.0\"?><a/>"},
      {"SingleQuotesStay", "<?xml version='1.0' encoding='UTF-8'?><a/>", false,
       "<?xml version='1.0' encoding='UTF-8'?><a/>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    op->SetDados(c.dados);
    op->AjustarDeclaracaoXml(c.inclui);
    EXPECT_EQ(op->DadosMsg(), c.esperado);
  }
}

// `LimparRetorno` removes only what the `[Remover]` flags enable, and with no flags returns the
// input unchanged. `Tabulacao` removes the tab character but not the text "#9".
// `QuebradeLinhaRetorno` removes CR, LF, "&#xD;" and "&#xd;". `EComercial` removes "&amp;" and
// keeps the spaces around it. `TagQuebradeLinhaUnica` turns "a&lt;brgt;b</>c" into "a&bc".
TEST(NFSeWebService, AnswerCleanUp) {
  struct Caso {
    const char* nome;
    const char* remover;
    const char* entrada;
    const char* esperado;
  };
  const Caso casos[] = {
      {"Nothing", "", "a\tb\r\n&amp;#9", "a\tb\r\n&amp;#9"},
      {"TabCharacterNotHash9", "Tabulacao=1", "Sala #9\tA", "Sala #9A"},
      {"LineBreaks", "QuebradeLinhaRetorno=1", "a\r\nb&#xD;c&#xd;d", "abcd"},
      {"Ampersand", "EComercial=1", "A &amp; B", "A  B"},
      {"SingleBreakTag", "TagQuebradeLinhaUnica=1", "a&lt;brgt;b</>c", "a&bc"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("ws_limpar_") + c.nome);
    auto comp = ComponenteCom(pasta, "Betha", Definicao(std::string("[Remover]\n") + c.remover));
    auto op = Sonda::Criar(comp.get());
    EXPECT_EQ(op->LimparRetorno(c.entrada), c.esperado);
  }
}

// `IsolarRetorno` drops the declaration and the SOAP envelope and body, and unescapes `<return>`
// content and strips its declaration. A prefixed `ns2:outputXML` is kept as content. A group tag
// matches any prefix and case, an absent group or sub-group falls back to the enclosing content,
// and named, decimal and hex entities are decoded while unknown ones stay. Letters keep their
// accents. IPM answers in Latin-1 bytes, or any answer declared ISO-8859-1, are converted to
// UTF-8, and an empty or unclosed answer is returned as is.
TEST(NFSeWebService, AnswerIsolation) {
  struct Caso {
    const char* nome;
    TnfseProvedor provedor;
    const char* grupo;
    const char* grupo_msg;
    std::string resposta;
    std::string esperado;
    bool retirar_acentos = false;
  };
  const auto Betha = TnfseProvedor::proBetha;
  const Caso casos[] = {
      {"BodyWithoutReturn", Betha, "", "",
       "<?xml version=\"1.0\"?><soapenv:Envelope xmlns:soapenv=\"e\"> <soapenv:Body>\r\n"
       "<R><A>1</A></R></soapenv:Body></soapenv:Envelope>",
       "<R><A>1</A></R>"},
      {"NoWrapper", Betha, "", "", "<R><A>1</A></R>", "<R><A>1</A></R>"},
      {"EscapedReturn", Betha, "", "",
       "<s:Envelope><s:Body><ns2:Resp><return>&lt;?xml version=\"1.0\"?&gt;&lt;R&gt;x&lt;/R&gt;"
       "</return></ns2:Resp></s:Body></s:Envelope>",
       "<R>x</R>"},
      {"PrefixedOutputIsNotOutput", Betha, "", "",
       "<soap:Envelope><soap:Body><ns2:outputXML><R/></ns2:outputXML></soap:Body>"
       "</soap:Envelope>",
       "<ns2:outputXML><R/></ns2:outputXML>"},
      {"GroupAnyPrefixAnyCase", Betha, "RetornoLote", "",
       "<soap:Body><ns3:retornolote><A>1</A></ns3:retornolote></soap:Body>", "<A>1</A>"},
      {"MissingGroupGivesAll", Betha, "Nada", "", "<A>1</A>", "<A>1</A>"},
      {"MessageSubGroup", Betha, "RetornoLote", "ListaMensagemRetorno",
       "<RetornoLote><Protocolo>1</Protocolo><ListaMensagemRetorno><M>x</M>"
       "</ListaMensagemRetorno></RetornoLote>",
       "<M>x</M>"},
      {"MissingSubGroupGivesGroup", Betha, "RetornoLote", "Lista",
       "<RetornoLote><P>1</P></RetornoLote>", "<P>1</P>"},
      {"Entities", Betha, "", "", "<R>A &amp; B &eacute; &#233;&#xE9;&bogus;</R>",
       "<R>A & B \xc3\xa9 \xc3\xa9\xc3\xa9&bogus;</R>"},
      // RetirarAcentos is for what is sent: answers keep every letter.
      {"AccentsKeptWithRetirarAcentos", Betha, "", "", "<R>Opera\xc3\xa7\xc3\xa3o &eacute;</R>",
       "<R>Opera\xc3\xa7\xc3\xa3o \xc3\xa9</R>", true},
      {"IpmWindows1252", TnfseProvedor::proIPM, "", "", "<R>Opera\xe7\xe3o</R>",
       "<R>Opera\xc3\xa7\xc3\xa3o</R>"},
      {"IpmLatin1Declared", TnfseProvedor::proIPM, "", "",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>Opera\xe7\xe3o</R>",
       "<R>Opera\xc3\xa7\xc3\xa3o</R>"},
      {"IpmUtf8", TnfseProvedor::proIPM, "", "", "<R>Opera\xc3\xa7\xc3\xa3o</R>",
       "<R>Opera\xc3\xa7\xc3\xa3o</R>"},
      {"AnyProviderLatin1Declared", Betha, "", "",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>N\xfamero inv\xe1lido</R>",
       "<R>N\xc3\xbamero inv\xc3\xa1lido</R>"},
      {"Hash9StaysTabGoes", Betha, "", "", "<R>Sala #9\tA</R>", "<R>Sala #9A</R>"},
      {"Empty", Betha, "", "", "", ""},
      {"Unclosed", Betha, "", "", "<return><R>", "<return><R>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("ws_isolar_") + c.nome);
    // The component is always Betha; the probe's provider set below selects the IPM handling. Tab
    // and line-break removal are enabled for every row.
    auto comp = ComponenteCom(pasta, "Betha",
                              Definicao("[Remover]\nTabulacao=1\nQuebradeLinhaRetorno=1\n"));
    comp->Configuracoes().Geral().SetRetirarAcentos(c.retirar_acentos);
    auto op = Sonda::Criar(comp.get());
    op->Provedor = c.provedor;
    op->SetRetorno(c.resposta);
    EXPECT_EQ(op->IsolarRetorno(c.grupo, c.grupo_msg), c.esperado);
  }
}

// Isolation also rewrites the stored raw answer: "<?xml version=\"1.0\"?>\r\n<a>
// &lt;b&gt;&amp;</a>" is kept as "<a><b>&amp;</a>", the declaration, line break and leading space
// gone and the escaped tag decoded.
TEST(NFSeWebService, IsolationCleansRawAnswerInPlace) {
  const std::string pasta = PastaNova("ws_isolar_bruto");
  auto comp = ComponenteCom(pasta, "Betha", Definicao("[Remover]\nQuebradeLinhaRetorno=1\n"));
  auto op = Sonda::Criar(comp.get());
  op->SetRetorno("<?xml version=\"1.0\"?>\r\n<a> &lt;b&gt;&amp;</a>");
  op->IsolarRetorno("", "");
  EXPECT_EQ(op->RetornoWS(), "<a><b>&amp;</a>");
}

// With saving on, the envelope sent carries the password escaped once. The saved envelope and data
// copies instead hold "***" in the `Senha` element and in the body element that contained it, and
// the password appears in neither file in any of the listed forms, while other content such as the
// date survives. With the password "1" the date still contains "1", so the forms checked are the
// password between tags or entities, not the digit alone.
TEST(NFSeWebService, SavedCopiesHoldNoCredential) {
  struct Caso {
    const char* nome;
    const char* senha;
    // Raw, once-escaped and twice-escaped spellings, or for a short password the password with its
    // delimiters.
    std::vector<std::string> formas;  // what must not be saved
  };
  const Caso casos[] = {
      {"Escaped", "s&h<1", {"s&h<1", "s&amp;h&lt;1", "s&amp;amp;h&amp;lt;1"}},
      {"ShortPassword", "1", {">1<", ";1&"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("ws_salvar_") + c.nome);
    auto comp = ComponenteFixture(pasta, "CIGA");
    TConfiguracoesNFSe& conf = comp->Configuracoes();
    conf.Geral().SetSalvar(true);
    conf.WebServices().SetSalvar(true);
    conf.Geral().Emitente().WebUser = "usr";
    conf.Geral().Emitente().WebSenha = c.senha;
    testing::TransporteRoteirizado transporte;
    // One scripted answer, which becomes `RetWS` after the exchange.
    transporte.respostas = {"<R>ok</R>"};
    transporte.Ligar(*comp);
    auto op = Sonda::Criar(comp.get());
    op->SetArqEnv("env");
    // The body carries the password escaped once, as a generator writes it.
    op->corpo = "<L><Data>2019-10-01</Data><S>" +
                ReplaceAll(ReplaceAll(c.senha, "&", "&amp;"), "<", "&lt;") + "</S></L>";
    EXPECT_TRUE(op->Executar());
    ASSERT_EQ(transporte.envios.size(), 1u);
    EXPECT_NE(transporte.envios[0].dados.find(
                  std::string("<ws:Senha>") +
                  ReplaceAll(ReplaceAll(c.senha, "&", "&amp;"), "<", "&lt;") + "</ws:Senha>"),
              std::string::npos);
    const std::string soap = Ler(pasta + "salvos/123-env-soap.xml");
    const std::string dados = Ler(pasta + "salvos/123-env.xml");
    ASSERT_FALSE(soap.empty());
    EXPECT_NE(soap.find("<ws:Senha>***</ws:Senha>"), std::string::npos) << soap;
    EXPECT_NE(soap.find("2019-10-01"), std::string::npos);
    EXPECT_NE(dados.find("<S>***</S>"), std::string::npos) << dados;
    EXPECT_NE(dados.find("2019-10-01"), std::string::npos);
    for (const std::string& f : c.formas) {
      EXPECT_EQ(soap.find(f), std::string::npos) << f;
      EXPECT_EQ(dados.find(f), std::string::npos) << f;
    }
    EXPECT_EQ(op->RetWS(), "<R>ok</R>");
    EXPECT_EQ(comp->Status(), TStatusVornNFSe::stNFSeIdle);
  }
}

// After `DefinirURL`, the data version element carries the service version, "0.00" when the
// definition gives none.
TEST(NFSeWebService, DataVersionHeader) {
  const std::string pasta = PastaNova("ws_versao");
  auto comp = ComponenteCom(pasta, "Betha", Definicao(""));
  auto op = Sonda::Criar(comp.get());
  op->DefinirURL();
  EXPECT_EQ(op->GerarVersaoDadosSoap(), "<versaoDados>0.00</versaoDados>");
}

}  // namespace
}  // namespace vorn
