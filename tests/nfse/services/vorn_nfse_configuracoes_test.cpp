/*
 * Tests the loading of NFSe provider settings: setting a municipality code reads that code's
 * section in Cidades.ini, then the definition file of the provider it names, and fills the
 * general, XML, schema, action, URL and envelope groups from them. The cases check the two
 * fixtures field by field, the loader's rules on small files written inline, letter case and
 * single-byte text, what a failed load leaves in place, how the file folders are derived, and
 * which settings Assign and the issuer setters copy. Each test builds its own configuration and
 * writes its files into a folder of its own, so no case depends on another.
 */
#include "nfse/services/vorn_nfse_configuracoes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "framework/vorn_dfe_exception.h"
#include "platform/base/files.h"
#include "tests/framework/fake_configuracoes_owner.h"
#include "tests/nfse/services/apoio.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::Dados;
using testing::Escrever;

// Prefixes every folder these tests ask for with "conf_", keeping their names apart from the
// folders of other suites.
std::string PastaNova(const std::string& nome) { return testing::PastaNova("conf_" + nome); }

// Configuration reading the fixtures of the data folder.
std::unique_ptr<TConfiguracoesNFSe> ComFixtures() {
  // Both folders point at the data folder; nothing is read yet, because the tests load by setting
  // a municipality code afterwards.
  auto c = TConfiguracoesNFSe::Criar();
  c->Geral().SetPathIniCidades(Dados());
  c->Geral().SetPathIniProvedor(Dados());
  return c;
}

TEST(ConfiguracoesNFSe, CigaFixtureFieldByField) {
  auto c = ComFixtures();
  TGeralConfNFSe& g = c->Geral();
  // 9999901 is the fixture municipality whose list entry names CIGA; setting it reads Cidades.ini
  // and CIGA.ini at once.
  g.SetCodigoMunicipio(9999901);

  EXPECT_EQ(g.Provedor(), TnfseProvedor::proCIGA);
  EXPECT_EQ(g.xProvedor(), "CIGA");
  EXPECT_EQ(g.xMunicipio(), "Cidade Teste Um");
  EXPECT_EQ(g.xUF(), "SP");
  EXPECT_EQ(g.xNomeURL_H(), "127.0.0.1:8443");
  EXPECT_EQ(g.xNomeURL_P(), "127.0.0.1:8443");
  EXPECT_EQ(g.Banco_H(), "BANCO_DEMONSTRACAO");
  // CIGA's definition gives no production database, while homologation has one.
  EXPECT_EQ(g.Banco_P(), "");

  const TConfigGeral& geral = g.ConfigGeral();
  EXPECT_EQ(geral.VersaoSoap, "1.1");
  EXPECT_EQ(geral.Identificador, "Id");
  EXPECT_EQ(geral.QuebradeLinha, ";");
  EXPECT_TRUE(geral.UseCertificateHTTP);
  EXPECT_EQ(geral.Prefixo3, "");
  EXPECT_EQ(geral.DadosSenha, "<ws:Usuario>%Usuario%</ws:Usuario><ws:Senha>%Senha%</ws:Senha>");
  EXPECT_EQ(geral.RetornoNFSe,
            "<CompNfse xmlns=\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\">%DadosNFSe%"
            "</CompNfse>");
  EXPECT_EQ(geral.ProLinkNFSe,
            "https://127.0.0.1:8443/nfse1/"
            "consulta?numero=%NumeroNFSe%&codigo=%CodVerif%&im=%InscMunic%");
  // Both environments share the same invoice link in this fixture.
  EXPECT_EQ(geral.HomLinkNFSe, geral.ProLinkNFSe);

  EXPECT_TRUE(g.ConfigRemover().QuebradeLinhaRetorno);
  EXPECT_FALSE(g.ConfigRemover().EComercial);
  EXPECT_EQ(g.ConfigNameSpace().Producao, "http://127.0.0.1:8443/nfse1/ws");
  EXPECT_EQ(g.ConfigNameSpace().Homologacao, "http://127.0.0.1:8443/nfse1/ws");

  const TConfigAssinar& a = g.ConfigAssinar();
  EXPECT_FALSE(a.RPS);
  EXPECT_TRUE(a.Lote);
  EXPECT_TRUE(a.URI);
  EXPECT_TRUE(a.Cancelar);
  EXPECT_FALSE(a.ConsSit);

  const TConfigXML& x = g.ConfigXML();
  EXPECT_EQ(x.Layout, "ABRASFv1");
  EXPECT_EQ(x.VersaoXML, "1.00");
  EXPECT_EQ(x.NameSpace, "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd");
  EXPECT_TRUE(x.CabecalhoStr);
  EXPECT_TRUE(x.DadosStr);
  EXPECT_EQ(x.VersaoDados, "");

  EXPECT_FALSE(g.ConfigSchemas().Validar);
  // A schema the definition does not list, such as ServicoGerar, stays empty.
  EXPECT_EQ(g.ConfigSchemas().ServicoEnviar, "servico_enviar_lote_rps_envio.xsd");
  EXPECT_EQ(g.ConfigSchemas().ServicoCancelar, "servico_cancelar_nfse_envio.xsd");
  EXPECT_EQ(g.ConfigSchemas().ServicoGerar, "");

  // Actions keep their placeholder: the exchange replaces it by environment.
  const TConfigSoapAction& s = g.ConfigSoapAction();
  EXPECT_EQ(s.Recepcionar, "http://%NomeURL_HP%/nfse1/ws/RecepcionarLoteRps");
  EXPECT_EQ(s.Cancelar, "http://%NomeURL_HP%/nfse1/ws/CancelarNfse");
  EXPECT_EQ(s.Gerar, "*");
  EXPECT_EQ(s.Teste, "*");

  const TConfigURL& u = g.ConfigURL();
  EXPECT_EQ(u.HomRecepcaoLoteRPS, "https://127.0.0.1:8443/nfse1/ws");
  EXPECT_EQ(u.HomCancelaNFSe, "https://127.0.0.1:8443/nfse1/ws");
  // Production addresses are filled as well as homologation ones for this provider.
  EXPECT_EQ(u.ProConsultaSitLoteRPS, "https://127.0.0.1:8443/nfse1/ws");
  // ConsultaSeqRPS is not filled from the reception address, unlike the other operations (see the
  // ReceptionAddressForEveryOperation case).
  EXPECT_EQ(u.ProConsultaSeqRPS, "");

  const TConfigEnvelope& e = g.ConfigEnvelope();
  EXPECT_EQ(e.CabecalhoMsg,
            "<cabecalho versao=\"1\" xmlns=\"%NameSpaceXML%\"><versaoDados>1</versaoDados>"
            "</cabecalho>");
  EXPECT_EQ(e.Recepcionar.Envelope,
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:ws=\"%NameSpace%\"><soap:Header><ws:Autenticacao>%SenhaMsg%</"
            "ws:Autenticacao></soap:Header><soap:Body><ws:RecepcionarLoteRps><nfseCabecMsg>%"
            "CabMsg%</nfseCabecMsg><nfseDadosMsg>%DadosMsg%</nfseDadosMsg></"
            "ws:RecepcionarLoteRps></soap:Body></soap:Envelope>");
  EXPECT_TRUE(e.Recepcionar.CabecalhoStr);  // from [XML]
  EXPECT_TRUE(e.Recepcionar.DadosStr);
  EXPECT_EQ(e.Recepcionar.TagGrupo, "EnviarLoteRpsEnvio");
  // Only a fragment is matched because the situation envelope is long; it confirms the section was
  // read.
  EXPECT_NE(e.ConsSit.Envelope.find("ws:ConsultarSituacaoLoteRps>"), std::string::npos);
  EXPECT_EQ(e.Cancelar.InfElemento, "InfPedidoCancelamento");
  EXPECT_EQ(e.Cancelar.DocElemento, "Pedido");
  // CIGA's definition has no text lines for generation or the test send, so their envelopes stay
  // empty.
  EXPECT_EQ(e.Gerar.Envelope, "");
  EXPECT_EQ(e.Teste.Envelope, "");
}

TEST(ConfiguracoesNFSe, BelfordFixtureFieldByField) {
  auto c = ComFixtures();
  TGeralConfNFSe& g = c->Geral();
  // The second fixture municipality, whose list entry names Belford, a version 2 ABRASF provider.
  g.SetCodigoMunicipio(9999902);

  EXPECT_EQ(g.Provedor(), TnfseProvedor::proBelford);
  EXPECT_EQ(g.xMunicipio(), "Cidade Teste Dois");
  EXPECT_EQ(g.xUF(), "PR");
  EXPECT_EQ(g.ConfigGeral().VersaoSoap, "1.2");
  EXPECT_TRUE(g.ConfigAssinar().RPS);
  EXPECT_TRUE(g.ConfigAssinar().Lote);

  const TConfigXML& x = g.ConfigXML();
  EXPECT_EQ(x.Layout, "ABRASFv2");
  EXPECT_EQ(x.VersaoXML, "2.00");
  EXPECT_EQ(x.VersaoDados, "2.01");  // the municipality list wins
  EXPECT_EQ(x.VersaoAtrib, "2.01");
  EXPECT_EQ(x.NameSpace, "http://www.abrasf.org.br/nfse.xsd");
  // Unlike CIGA, Belford's [XML] turns the header and data string flags off.
  EXPECT_FALSE(x.CabecalhoStr);
  EXPECT_FALSE(x.DadosStr);
  EXPECT_EQ(g.ConfigSchemas().ServicoConRps, "nfse.xsd");

  EXPECT_EQ(g.ConfigSoapAction().ConsSit, "*");
  EXPECT_EQ(g.ConfigURL().ProRecepcaoLoteRPS, "https://127.0.0.1:8443/nfse2/ws");
  EXPECT_EQ(g.ConfigURL().ProConsultaLoteRPS, "https://127.0.0.1:8443/nfse2/ws");
  EXPECT_EQ(g.ConfigEnvelope().CabecalhoMsg,
            "<cabecalho versao=\"%VersaoAtrib%\" xmlns=\"%NameSpaceXML%\"><versaoDados>%"
            "VersaoDados%</versaoDados></cabecalho>");
  // An envelope without text still has its default group tag, so tag defaults do not depend on the
  // envelope lines.
  EXPECT_EQ(g.ConfigEnvelope().ConsSit.Envelope, "");
  EXPECT_EQ(g.ConfigEnvelope().ConsSit.TagGrupo, "ConsultarSituacaoLoteRpsEnvio");
  EXPECT_NE(g.ConfigEnvelope().Cancelar.Envelope.find("ws:CancelarNfseRequest>"),
            std::string::npos);
  // Belford has no password block in the header, CIGA does.
  EXPECT_EQ(g.ConfigGeral().DadosSenha, "");
  EXPECT_EQ(g.ConfigGeral().ProLinkNFSe,
            "https://127.0.0.1:8443/nfse2/nota/%NumeroNFSe%/%CodVerif%");
}

// --- The loader's rules over small inline files --------------------------------

constexpr int kCodigo = 1234567;

// Keeps the folder beside the configuration so a test can rewrite a file there and reload, as the
// Windows-1252 test does.
struct Carga {
  std::string pasta;
  std::unique_ptr<TConfiguracoesNFSe> conf;
};

// Cidades.ini lists kCodigo under `provedor` with `cidade` lines added; the
// provider file (named `arquivo`) holds `definicao`.
Carga Carregar(const std::string& nome, const std::string& definicao,
               const std::string& cidade = "", const std::string& provedor = "Ginfes",
               const std::string& arquivo = "Ginfes.ini") {
  Carga r{PastaNova(nome), TConfiguracoesNFSe::Criar()};
  // The list section gives hom.exemplo and pro.exemplo as the URL names the cases expect in place
  // of %NomeURL_H% and %NomeURL_P%; `cidade` lines are appended to that same section.
  Escrever(r.pasta + "Cidades.ini", "[1234567]\nNome=Teste\nUF=RS\nProvedor=" + provedor +
                                        "\nNomeURL_H=hom.exemplo\nNomeURL_P=pro.exemplo\n" +
                                        cidade);
  Escrever(r.pasta + arquivo, definicao);
  r.conf->Geral().SetPathIniCidades(r.pasta);
  r.conf->Geral().SetPathIniProvedor(r.pasta);
  // Setting the code is what loads, so both files must be written and both folders set before this
  // line.
  r.conf->Geral().SetCodigoMunicipio(kCodigo);
  return r;
}

// One loader rule: a provider definition and extra list lines, loaded in their own folder, then
// checked by `verificar`.
struct CasoRegra {
  const char* nome;
  const char* definicao;
  const char* cidade;
  std::function<void(const TGeralConfNFSe&)> verificar;
};

TEST(ConfiguracoesNFSe, LoaderRules) {
  // First cases: a QuebradeLinha of ENTER with blanks around it becomes CRLF; Layout=ABRASF
  // becomes ABRASFv1 with VersaoXML 1.00 and ABRASFv2 with 2.00 or with no version at all; a
  // layout in another letter case than ABRASF is kept as written.
  const CasoRegra casos[] = {
      {"EnterWithBlanks", "[Geral]\nQuebradeLinha=  ENTER  \n", "",
       [](const TGeralConfNFSe& g) { EXPECT_EQ(g.ConfigGeral().QuebradeLinha, "\r\n"); }},
      {"AbrasfV1", "[XML]\nLayout=ABRASF\nVersaoXML=1.00\n", "",
       [](const TGeralConfNFSe& g) { EXPECT_EQ(g.ConfigXML().Layout, "ABRASFv1"); }},
      {"AbrasfV2", "[XML]\nLayout=ABRASF\nVersaoXML=2.00\n", "",
       [](const TGeralConfNFSe& g) { EXPECT_EQ(g.ConfigXML().Layout, "ABRASFv2"); }},
      {"AbrasfWithoutVersion", "[XML]\n", "",
       [](const TGeralConfNFSe& g) { EXPECT_EQ(g.ConfigXML().Layout, "ABRASFv2"); }},
      {"LayoutOtherCaseKept", "[XML]\nLayout=abrasf\nVersaoXML=1.00\n", "",
       [](const TGeralConfNFSe& g) { EXPECT_EQ(g.ConfigXML().Layout, "abrasf"); }},
      {"UrlFormsChosenPerSection",
       "[URL_H]\nRecepcaoLoteRPS_1234567=https://%NomeURL_H%/mun\nCancelaNFSe_1234567=https://c/"
       "mun\nRecepcaoLoteRPS=https://comum\n[URL_P]\nRecepcaoLoteRPS=https://%NomeURL_P%/"
       "comum\nRecepcaoLoteRPS_7654321=https://outro\n",
       "",
       [](const TGeralConfNFSe& g) {
         const TConfigURL& u = g.ConfigURL();
         // [URL_H] has a form suffixed with the municipality code and a plain one; the suffixed
         // form wins, and %NomeURL_H% is replaced by hom.exemplo from the list.
         EXPECT_EQ(u.HomRecepcaoLoteRPS, "https://hom.exemplo/mun");
         EXPECT_EQ(u.HomCancelaNFSe, "https://c/mun");
         // ConsultaNFSe is not in the file, so it takes the reception address, already resolved.
         EXPECT_EQ(u.HomConsultaNFSe, "https://hom.exemplo/mun");
         // [URL_P] has only the plain reception entry and one suffixed for 7654321, another code,
         // which is ignored.
         EXPECT_EQ(u.ProRecepcaoLoteRPS, "https://pro.exemplo/comum");
       }},
      {"ReceptionAddressForEveryOperation", "[URL_P]\nRecepcaoLoteRPS=https://p\n", "",
       [](const TGeralConfNFSe& g) {
         const TConfigURL& u = g.ConfigURL();
         // With only the production reception address given, each operation listed here copies it.
         for (const std::string* s :
              {&u.ProRecepcaoLoteRPS, &u.ProConsultaLoteRPS, &u.ProConsultaNFSeRPS,
               &u.ProConsultaSitLoteRPS, &u.ProConsultaNFSe, &u.ProCancelaNFSe, &u.ProGerarNFSe,
               &u.ProRecepcaoSincrono, &u.ProSubstituiNFSe, &u.ProAbrirSessao, &u.ProFecharSessao})
           EXPECT_EQ(*s, "https://p");
         // ConsultaSeqRPS is left empty and nothing reaches the homologation addresses.
         EXPECT_EQ(u.ProConsultaSeqRPS, "");
         EXPECT_EQ(u.HomRecepcaoLoteRPS, "");
       }},
      {"TextLinesStopAtGap",
       "[Recepcionar]\nTexto1=a\nTexto2=b\nTexto4=d\n[Gerar]\nTexto1=a\n"
       "Texto2=b\nTexto3=FIM\nTexto4=d\n[ConsLote]\nTexto1=a\nTexto2=\nTexto3=c\n",
       "",
       [](const TGeralConfNFSe& g) {
         // Texto lines join in order and reading stops at the first missing number: Texto1,
         // Texto2, then Texto4 gives "ab".
         EXPECT_EQ(g.ConfigEnvelope().Recepcionar.Envelope, "ab");
         // A line whose value is FIM ends the text and is not part of it, so Texto4 is never
         // reached and the result is again "ab".
         EXPECT_EQ(g.ConfigEnvelope().Gerar.Envelope, "ab");
         // An empty Texto2 ends the text too, so Texto3 is dropped and only "a" remains.
         EXPECT_EQ(g.ConfigEnvelope().ConsLote.Envelope, "a");
       }},
      {"AbsentSectionDefaults", "[XML]\nCabecalho=1\n[Substituir]\nDadosStr=1\n", "",
       [](const TGeralConfNFSe& g) {
         const TConfigEnvelope& e = g.ConfigEnvelope();
         // [Substituir] holds only DadosStr, so the envelope is empty and the group and element
         // names take their defaults.
         EXPECT_EQ(e.Substituir.Envelope, "");
         EXPECT_EQ(e.Substituir.TagGrupo, "SubstituirNfseEnvio");
         EXPECT_EQ(e.Substituir.DocElemento, "Pedido");
         EXPECT_EQ(e.Substituir.InfElemento, "InfPedidoCancelamento");
         // CabecalhoStr is true although [Substituir] does not set it: it follows Cabecalho=1 in
         // [XML].
         EXPECT_TRUE(e.Substituir.CabecalhoStr);
         EXPECT_TRUE(e.Substituir.DadosStr);
         // Gerar has no section at all: CabecalhoStr comes from [XML], while DadosStr stays false
         // since [XML] does not set it.
         EXPECT_TRUE(e.Gerar.CabecalhoStr);
         EXPECT_FALSE(e.Gerar.DadosStr);
         EXPECT_EQ(e.Gerar.TagElemento, "Rps");
         // AbrirSessao has no default group tag, while the synchronous reception has one.
         EXPECT_EQ(e.AbrirSessao.TagGrupo, "");
         EXPECT_EQ(e.RecSincrono.TagGrupo, "EnviarLoteRpsSincronoEnvio");
       }},
      {"BancoDefaults", "", "",
       [](const TGeralConfNFSe& g) {
         // With an empty definition the homologation database still has its default, and
         // production's stays empty.
         EXPECT_EQ(g.Banco_H(), "BANCO_DEMONSTRACAO");
         EXPECT_EQ(g.Banco_P(), "");
       }},
      {"CityVersionsWin", "[XML]\nVersaoDados=2.00\nVersaoAtrib=2.00\n",
       "VersaoDados=2.02\nVersaoAtrib=\n",
       [](const TGeralConfNFSe& g) {
         // List lines override the provider's versions: VersaoDados 2.02 replaces 2.00, but the
         // empty VersaoAtrib= leaves the provider's 2.00.
         EXPECT_EQ(g.ConfigXML().VersaoDados, "2.02");
         EXPECT_EQ(g.ConfigXML().VersaoAtrib, "2.00");
       }},
      {"SoapActionPerMunicipality",
       "[SoapAction]\nTeste=t\nRecepcionar=comum\nRecepcionar_1234567=r\nCancelar_1234567=c\n", "",
       [](const TGeralConfNFSe& g) {
         const TConfigSoapAction& s = g.ConfigSoapAction();
         // The suffixed forms win over the plain Recepcionar=comum.
         EXPECT_EQ(s.Recepcionar, "r");
         EXPECT_EQ(s.Cancelar, "c");
         // ConsLote has no entry and reads as "*".
         EXPECT_EQ(s.ConsLote, "*");
         EXPECT_EQ(s.Teste, "");
       }},
      {"SchemasAndBooleans",
       "[Schemas]\nServicoEnviar=e.xsd\n[Assinar]\nRPS=7\nLote=x\n[Geral]\nUseCertificado=0\n", "",
       [](const TGeralConfNFSe& g) {
         // No Validar key is given, and validation reads as on; CIGA's fixture reads it as off.
         EXPECT_TRUE(g.ConfigSchemas().Validar);
         EXPECT_EQ(g.ConfigSchemas().ServicoEnviar, "e.xsd");
         // RPS=7 reads as true and Lote=x as false; UseCertificado=0 turns UseCertificateHTTP off.
         EXPECT_TRUE(g.ConfigAssinar().RPS);
         EXPECT_FALSE(g.ConfigAssinar().Lote);
         EXPECT_FALSE(g.ConfigGeral().UseCertificateHTTP);
       }},
      {"LinksAndNameSpaces",
       "[NameSpace]\nProducao=http://%NomeURL_P%/%NomeURL_H%\nHomologacao=%NomeURL_H%%NomeURL_H%"
       "\n[LinkNFSe]\nProducao=https://%NomeURL_P%/%NumeroNFSe%\nHomologacao=*******\n"
       "Homologacao_1234567=h/%NomeURL_H%\n[GrupoMsgRet]\nConsNFSeRPS=g\n",
       "",
       [](const TGeralConfNFSe& g) {
         // Only the placeholder of the matching environment is replaced: in Producao %NomeURL_P%
         // becomes pro.exemplo and %NomeURL_H% stays; in Homologacao both %NomeURL_H% become
         // hom.exemplo.
         EXPECT_EQ(g.ConfigNameSpace().Producao, "http://pro.exemplo/%NomeURL_H%");
         EXPECT_EQ(g.ConfigNameSpace().Homologacao, "hom.exemplohom.exemplo");
         // Invoice placeholders such as %NumeroNFSe% stay for later filling; the homologation link
         // takes the suffixed form over the plain one.
         EXPECT_EQ(g.ConfigGeral().ProLinkNFSe, "https://pro.exemplo/%NumeroNFSe%");
         EXPECT_EQ(g.ConfigGeral().HomLinkNFSe, "h/hom.exemplo");
         // The key ConsNFSeRPS fills the field ConsNFSeRps.
         EXPECT_EQ(g.ConfigGrupoMsgRet().ConsNFSeRps, "g");
       }},
  };
  // Each case loads into a folder named after it, and SCOPED_TRACE names the case in any failure.
  for (const CasoRegra& c : casos) {
    SCOPED_TRACE(c.nome);
    Carga r = Carregar(c.nome, c.definicao, c.cidade);
    c.verificar(r.conf->Geral());
  }
}

TEST(ConfiguracoesNFSe, IssFortalezaReadsItsOwnFile) {
  // The list names ISSFortaleza: the provider value maps to proGINFES, yet the definition read is
  // ISSFortaleza.ini, as VersaoSoap 9 shows.
  Carga r =
      Carregar("fortaleza", "[Geral]\nVersaoSoap=9\n", "", "ISSFortaleza", "ISSFortaleza.ini");
  EXPECT_EQ(r.conf->Geral().Provedor(), TnfseProvedor::proGINFES);
  EXPECT_EQ(r.conf->Geral().xProvedor(), "ISSFortaleza");
  EXPECT_EQ(r.conf->Geral().ConfigGeral().VersaoSoap, "9");
}

// File, section and key names match in any letter case (CIDADES.INI, PROVEDOR=gInFeS, [geral],
// versaoxml) and still produce ABRASFv1.
TEST(ConfiguracoesNFSe, LetterCaseOfFilesSectionsAndKeys) {
  const std::string pasta = PastaNova("caixa");
  Escrever(pasta + "CIDADES.INI", "[1234567]\nPROVEDOR=gInFeS\nnome=Caixa\n");
  Escrever(pasta + "GINFES.ini", "[geral]\nVERSAOSOAP=1.2\n[xml]\nlayout=ABRASF\nversaoxml=1.00\n");
  auto c = TConfiguracoesNFSe::Criar();
  c->Geral().SetPathIniCidades(pasta);
  c->Geral().SetPathIniProvedor(pasta);
  c->Geral().SetCodigoMunicipio(kCodigo);
  EXPECT_EQ(c->Geral().Provedor(), TnfseProvedor::proGINFES);
  EXPECT_EQ(c->Geral().xMunicipio(), "Caixa");
  EXPECT_EQ(c->Geral().ConfigGeral().VersaoSoap, "1.2");
  EXPECT_EQ(c->Geral().ConfigXML().Layout, "ABRASFv1");
}

TEST(ConfiguracoesNFSe, Windows1252CityName) {
  Carga r = Carregar("cp1252", "", "");
  // The list is rewritten after the first load with single-byte characters in the name;
  // SetConfigMunicipio reloads without changing the code, and the name must come back as the text
  // expected below.
  Escrever(r.pasta + "Cidades.ini", "[1234567]\nProvedor=Ginfes\nNome=S\xe3o Jo\xe3o\n");
  r.conf->Geral().SetConfigMunicipio();
  EXPECT_EQ(r.conf->Geral().xMunicipio(), "São João");
}

// The message and type of a failed load.
std::string FalhaDaCarga(TGeralConfNFSe& g) {
  try {
    g.SetConfigMunicipio();
  } catch (const EVornDFeException&) {
    return "EVornDFeException";
  } catch (const EConfiguracaoMunicipio& e) {
    return e.Message();
  }
  return "nada";
}

TEST(ConfiguracoesNFSe, FailuresLeaveNoMixedDefinition) {
  const std::string pasta = PastaNova("falhas");
  // Copies the fixtures into the test's own folder so the list can be extended without touching
  // the data folder.
  for (const char* f : {"Cidades.ini", "CIGA.ini"}) fs::copy_file(Dados() + f, pasta + f);
  const std::string cidades = testing::Ler(pasta + "Cidades.ini");
  // 9999903 names Ginfes, whose definition file is not copied, so its load must fail after the
  // list is read.
  Escrever(pasta + "Cidades.ini",
           cidades + "[9999903]\nNome=Sem Arquivo\nProvedor=Ginfes\nNomeURL_P=outro\n");
  auto c = TConfiguracoesNFSe::Criar();
  TGeralConfNFSe& g = c->Geral();
  g.SetPathIniCidades(pasta);
  g.SetPathIniProvedor(pasta);
  g.SetCodigoMunicipio(9999901);
  const std::string urlCiga = g.ConfigURL().ProRecepcaoLoteRPS;
  ASSERT_EQ(urlCiga, "https://127.0.0.1:8443/nfse1/ws");

  // A folder without the municipality list: only the folder changes.
  const std::string vazia = PastaNova("falhas_vazia");
  g.SetPathIniCidades(vazia);
  EXPECT_EQ(FalhaDaCarga(g), "Arquivo de Parâmetro não encontrado: " + vazia + "Cidades.ini");
  // Nothing loaded before is cleared: provider, name and URLs stay CIGA's while the folder records
  // the new path.
  EXPECT_EQ(g.Provedor(), TnfseProvedor::proCIGA);
  EXPECT_EQ(g.xMunicipio(), "Cidade Teste Um");
  EXPECT_EQ(g.ConfigURL().ProRecepcaoLoteRPS, urlCiga);
  EXPECT_EQ(g.PathIniCidades(), vazia);

  // A municipality the list does not name.
  g.SetPathIniCidades(pasta);
  try {
    g.SetCodigoMunicipio(4242);
    ADD_FAILURE() << "no exception";
  } catch (const EConfiguracaoMunicipio& e) {
    EXPECT_EQ(e.Message(), "Código do Municipio [4242] não Encontrado.");
  }
  // An unknown code clears the provider and the name, but the URLs loaded before remain.
  EXPECT_EQ(g.Provedor(), TnfseProvedor::proNenhum);
  EXPECT_EQ(g.xMunicipio(), "");
  EXPECT_EQ(g.ConfigURL().ProRecepcaoLoteRPS, urlCiga);

  // A listed municipality whose provider has no definition file.
  g.SetCodigoMunicipio(9999901);
  try {
    g.SetCodigoMunicipio(9999903);
    ADD_FAILURE() << "no exception";
  } catch (const EConfiguracaoMunicipio& e) {
    EXPECT_EQ(e.Message(), "Arquivo de Parâmetro não encontrado: " + pasta + "Ginfes.ini");
  }
  // The list data of 9999903 are taken before its definition file is missed: provider text, name
  // and URL name are new, the provider value falls to proNenhum, and the definition groups keep
  // CIGA's values.
  EXPECT_EQ(g.Provedor(), TnfseProvedor::proNenhum);
  EXPECT_EQ(g.xProvedor(), "Ginfes");
  EXPECT_EQ(g.xMunicipio(), "Sem Arquivo");
  EXPECT_EQ(g.xNomeURL_P(), "outro");
  EXPECT_EQ(g.ConfigURL().ProRecepcaoLoteRPS, urlCiga);
  EXPECT_EQ(g.ConfigXML().Layout, "ABRASFv1");
}

TEST(ConfiguracoesNFSe, EmptyCityFolderIsTheProgramFolder) {
  auto c = TConfiguracoesNFSe::Criar();
  // An empty list folder resolves to the program folder with a trailing slash; the assertion
  // guards the case, since a list file there would make the load succeed.
  const std::string esperado = ProgramFolder() + "/";
  ASSERT_FALSE(FileExists(esperado + "Cidades.ini"));
  EXPECT_EQ(FalhaDaCarga(c->Geral()),
            "Arquivo de Parâmetro não encontrado: " + esperado + "Cidades.ini");
  EXPECT_EQ(c->Geral().PathIniCidades(), esperado);
}

TEST(ConfiguracoesNFSe, CodeZeroChangesNothing) {
  auto c = ComFixtures();
  c->Geral().SetCodigoMunicipio(9999901);
  // Code 0 skips loading, so the missing folder is never read and CIGA's data stay.
  c->Geral().SetPathIniCidades("/nao/existe/");
  c->Geral().SetCodigoMunicipio(0);
  EXPECT_EQ(c->Geral().CodigoMunicipio(), 0);
  EXPECT_EQ(c->Geral().Provedor(), TnfseProvedor::proCIGA);
  EXPECT_EQ(c->Geral().ConfigXML().Layout, "ABRASFv1");
}

// The test-send action, envelope and group tag of one provider must not survive a load of another.
TEST(ConfiguracoesNFSe, TestSendSettingsResetAfterOtherProvider) {
  const std::string pasta = PastaNova("teste_sp");
  Escrever(pasta + "Cidades.ini", "[1]\nProvedor=SP\n[2]\nProvedor=CIGA\n");
  Escrever(pasta + "SP.ini", "[SoapAction]\nTeste=acao\n[Teste]\nTexto1=env\nTagGrupo=g\n");
  fs::copy_file(Dados() + "CIGA.ini", pasta + "CIGA.ini");
  auto c = TConfiguracoesNFSe::Criar();
  TGeralConfNFSe& g = c->Geral();
  g.SetPathIniCidades(pasta);
  g.SetPathIniProvedor(pasta);
  g.SetCodigoMunicipio(1);
  EXPECT_EQ(g.ConfigSoapAction().Teste, "acao");
  EXPECT_EQ(g.ConfigEnvelope().Teste.Envelope, "env");
  EXPECT_EQ(g.ConfigEnvelope().Teste.TagGrupo, "g");

  g.SetCodigoMunicipio(2);
  // After CIGA's load these read as the defaults again, not SP's values.
  EXPECT_EQ(g.ConfigSoapAction().Teste, "*");  // CIGA: the common form's default
  EXPECT_EQ(g.ConfigEnvelope().Teste.Envelope, "");
  EXPECT_EQ(g.ConfigEnvelope().Teste.TagGrupo, "EnviarLoteRpsEnvio");
  EXPECT_TRUE(g.ConfigEnvelope().Teste.CabecalhoStr);  // CIGA's [XML] default
}

// --- Folders ---------------------------------------------------------------------

TEST(ConfiguracoesNFSe, FolderRules) {
  // Each case names a folder getter through a member pointer so one loop covers them all.
  struct Caso {
    const char* nome;
    bool literal;
    const char* pathRPS;  // relative to the test folder, "" for none
    std::string (TArquivosConfNFSe::*getter)(TDateTime, const std::string&);
    const char* esperado;  // relative to the test folder
  };
  // With the literal option GetPathGer adds NFSe below ger, notes go to Notas and RPS to Recibos
  // below it; Can is added even without the option; an RPS folder of its own replaces ger as the
  // base and gets Recibos only with the option.
  const Caso casos[] = {
      {"GerWithoutLiteral", false, "", &TArquivosConfNFSe::GetPathGer, "ger"},
      {"GerWithLiteral", true, "", &TArquivosConfNFSe::GetPathGer, "ger/NFSe"},
      {"NFSeBelowGer", true, "", &TArquivosConfNFSe::GetPathNFSe, "ger/NFSe/Notas"},
      {"CanBelowGer", false, "", &TArquivosConfNFSe::GetPathCan, "ger/Can"},
      {"RpsBelowGer", true, "", &TArquivosConfNFSe::GetPathRPS, "ger/NFSe/Recibos"},
      {"RpsOwnFolder", true, "rps", &TArquivosConfNFSe::GetPathRPS, "rps/Recibos"},
      {"RpsOwnFolderNoLiteral", false, "rps", &TArquivosConfNFSe::GetPathRPS, "rps"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string pasta = PastaNova(std::string("pastas_") + c.nome);
    auto conf = TConfiguracoesNFSe::Criar();
    TArquivosConfNFSe& a = conf->Arquivos();
    a.SetAdicionarLiteral(c.literal);
    a.SetPathGer(pasta + "ger");
    if (*c.pathRPS) a.SetPathRPS(pasta + c.pathRPS);
    // Called with a default date and an empty CNPJ; the check below shows the getter also creates
    // the folder it returns.
    const std::string p = (a.*c.getter)(TDateTime(), "");
    EXPECT_EQ(p, pasta + c.esperado);
    EXPECT_TRUE(DirectoryExists(p));
  }
}

// --- Copying and value semantics ----------------------------------------------------

TEST(ConfiguracoesNFSe, AssignCopiesOnlyWhatItShould) {
  auto origem = ComFixtures();
  TGeralConfNFSe& g = origem->Geral();
  g.SetCodigoMunicipio(9999901);
  g.SetSenhaWeb("s");
  g.SetUserWeb("u");
  g.SetCNPJPrefeitura("1");
  g.SetConsultaLoteAposEnvio(true);
  g.SetSalvar(false);
  g.Emitente().CNPJ = "11222333000181";
  g.Emitente().WebSenha = "segredo";
  g.Emitente().DadosSenhaParams().Add().Param = "origem";
  origem->WebServices().SetUF("PR");
  origem->Certificados().SetNumeroSerie("AB");
  origem->RespTec().SetIdCSRT(7);
  TArquivosConfNFSe& a = origem->Arquivos();
  a.SetEmissaoPathNFSe(true);
  a.SetSalvarApenasNFSeProcessadas(true);
  a.SetPathGer("g");
  a.SetPathRPS("r");
  a.SetPathNFSe("n");
  a.SetPathCan("c");
  a.SetNomeLongoNFSe(true);
  a.SetTabServicosExt(true);
  a.SetSepararPorCNPJ(true);

  auto copia = TConfiguracoesNFSe::Criar();
  // The copy holds one parameter of its own before Assign, to show whether the collection is
  // replaced.
  copia->Geral().Emitente().DadosSenhaParams().Add().Param = "destino";
  copia->Assign(*origem);

  const TGeralConfNFSe& cg = copia->Geral();
  // Provider and Salvar are copied, but the loaded definition, the municipality code, name and
  // folder, the web credentials, CNPJPrefeitura and ConsultaLoteAposEnvio are not.
  EXPECT_EQ(cg.Provedor(), TnfseProvedor::proCIGA);
  EXPECT_FALSE(cg.Salvar());
  EXPECT_EQ(cg.ConfigURL().ProRecepcaoLoteRPS, "");
  EXPECT_EQ(cg.ConfigXML().Layout, "");
  EXPECT_EQ(cg.CodigoMunicipio(), 0);
  EXPECT_EQ(cg.xMunicipio(), "");
  EXPECT_EQ(cg.PathIniCidades(), "");
  EXPECT_EQ(cg.SenhaWeb(), "");
  EXPECT_EQ(cg.UserWeb(), "");
  EXPECT_EQ(cg.CNPJPrefeitura(), "");
  EXPECT_FALSE(cg.ConsultaLoteAposEnvio());
  // The issuer's CNPJ and password are copied, yet its parameter collection keeps the
  // destination's single entry.
  EXPECT_EQ(cg.Emitente().CNPJ, "11222333000181");
  EXPECT_EQ(cg.Emitente().WebSenha, "segredo");
  ASSERT_EQ(cg.Emitente().DadosSenhaParams().Count(), 1);
  EXPECT_EQ(cg.Emitente().DadosSenhaParams().Items(0).Param, "destino");
  // UF and the certificate serial are copied; the technical responsible's CSRT id stays 0.
  EXPECT_EQ(copia->WebServices().UF(), "PR");
  EXPECT_EQ(copia->Certificados().NumeroSerie(), "AB");
  EXPECT_EQ(copia->RespTec().IdCSRT(), 0);

  const TArquivosConfNFSe& ca = copia->Arquivos();
  // Every file setting is copied.
  EXPECT_TRUE(ca.EmissaoPathNFSe());
  EXPECT_TRUE(ca.SalvarApenasNFSeProcessadas());
  EXPECT_EQ(ca.PathGer(), "g");
  EXPECT_EQ(ca.PathRPS(), "r");
  EXPECT_EQ(ca.PathNFSe(), "n");
  EXPECT_EQ(ca.PathCan(), "c");
  EXPECT_TRUE(ca.NomeLongoNFSe());
  EXPECT_TRUE(ca.TabServicosExt());
  EXPECT_TRUE(ca.SepararPorCNPJ());
}

TEST(ConfiguracoesNFSe, IssuerSettersCopyTheirArgument) {
  auto c = TConfiguracoesNFSe::Criar();
  TEmitenteConfNFSe emitente;
  emitente.CNPJ = "1";
  emitente.DadosSenhaParams().Add().Param = "a";
  c->Geral().SetEmitente(emitente);
  TDadosSenhaParamsCollection params;
  params.Add().Conteudo = "x";
  c->Geral().Emitente().SetDadosSenhaParams(params);

  // Changing the argument objects after the setters must not reach the configuration.
  emitente.CNPJ = "2";
  emitente.DadosSenhaParams().Items(0).Param = "b";
  params.Items(0).Conteudo = "y";
  params.Add();

  EXPECT_EQ(c->Geral().Emitente().CNPJ, "1");
  ASSERT_EQ(c->Geral().Emitente().DadosSenhaParams().Count(), 1);
  EXPECT_EQ(c->Geral().Emitente().DadosSenhaParams().Items(0).Conteudo, "x");
  // The collection holds one item, so index 1 raises EVornDFeException.
  EXPECT_THROW(c->Geral().Emitente().DadosSenhaParams().Items(1), EVornDFeException);
}

TEST(ConfiguracoesNFSe, ServicesFileNamedAfterTheResource) {
  testing::RecordingOwner owner;
  auto c = TConfiguracoesNFSe::Criar(&owner);
  // With an owner, the services resource is named VornNFSeServicos and its ini file sits in the
  // program folder under that name.
  EXPECT_EQ(c->WebServices().ResourceName(), "VornNFSeServicos");
  EXPECT_EQ(c->Arquivos().IniServicos(), ProgramFolder() + "/VornNFSeServicos.ini");
}

}  // namespace
}  // namespace vorn
