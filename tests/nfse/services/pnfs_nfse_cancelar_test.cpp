/*
 * Tests the NFS-e cancellation operation against a scripted transport. Each test builds a
 * CenarioCancelamento, which configures the issuer, queues a dated confirmation and creates the
 * operation. It then adds notes, sets fields on the operation and calls Executar. Checks read the
 * built request through DadosMsg, the posted exchanges in transporte.envios, what reached the
 * signer in assinados, and the files saved under the scenario folder. The provider name and a
 * definition text select the behaviour; that text names URLs, the SOAP action, the envelope around
 * %DadosMsg% and whether schemas are validated.
 */
#include "nfse/services/pnfs_nfse_cancelar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/pcn_aux.h"
#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/registro_openssl.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_canc_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/text.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/cenario_teste.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/nfse/services/verificacao.h"
#include "tests/support/cert_kit.h"
#include "tests/support/nota_teste.h"

namespace vorn {
namespace {

using testing::kMarcaAssinatura;
using testing::Ler;
using testing::Mensagem;

// What every inline definition needs to cancel; its envelope declares the
// prefixes the tests give the groups, as a provider's does.
const std::string kBase =
    "[URL_P]\nRecepcaoLoteRPS=https://pro.exemplo/ws\n[URL_H]\n"
    "RecepcaoLoteRPS=https://hom.exemplo/ws\n[SoapAction]\nCancelar=acao\n"
    "[Cancelar]\nTexto1=<e xmlns:p3=\"urn:p3\" xmlns:p4=\"urn:p4\" xmlns:ws=\"urn:ws\" "
    "xmlns:rgm=\"urn:rgm\">%DadosMsg%</e>\n[Schemas]\nValidar=0\n";

// The issuer's CNPJ. Several expected request ids are built by concatenating it, so changing it
// changes those expectations too.
constexpr const char* kCNPJ = "11222333000181";

// The answer every scenario queues by default: a confirmation carrying a DataHora. SuccessRule
// counts it as success, and aMsg shows its value reformatted with the day first.
const std::string kRespostaData =
    "<CancelarNfseResposta><Cancelamento><Confirmacao><DataHora>2019-10-01T10:20:30</DataHora>"
    "</Confirmacao></Cancelamento></CancelarNfseResposta>";

// The scenario with the cancellation, its answer a date and its web login
// one that the saved copies must not show.
struct CenarioCancelamento : testing::Cenario {
  // Created in the constructor, after the issuer is set, over the scenario's component and note
  // list. The tests add notes after creation and rely on Executar seeing them.
  std::unique_ptr<TNFSeCancelarNFSe> op;

  // The name gets a prefix that keeps these scenarios apart from the query ones. The environment
  // defaults to production.
  CenarioCancelamento(const std::string& nome, const std::string& provedor,
                      const std::string& definicao,
                      TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taProducao)
      : testing::Cenario("canc_" + nome, provedor, definicao, ambiente) {
    // The issuer is filled in before Criar runs. SigepCredentialsSentButNotSaved looks for the web
    // login in the posted XML and makes sure it is absent from the saved XML.
    TEmitenteConfNFSe& e = comp->Configuracoes().Geral().Emitente();
    e.CNPJ = kCNPJ;
    e.WebUser = "usuario1";
    e.WebSenha = "segredo9";
    // One queued answer. Tests that need a different answer overwrite respostas before calling
    // Executar.
    transporte.respostas = {kRespostaData};
    op = TNFSeCancelarNFSe::Criar(comp.get(), *notas);
    // Code and reason are the same for every test. The code shows up in some requests as
    // <motivo>1</motivo>. The reason comes out as Erro de digitacao wherever a writer folds
    // accents.
    op->CodigoCancelamento = "1";
    op->MotivoCancelamento = "Erro de digitação";
  }
  // Appends a note filled by the test note builder with only its number changed. It returns the
  // note so the caller can adjust more fields on it at once.
  NotaFiscal& Nota(const std::string& numero) {
    NotaFiscal& nota = notas->Add();
    teste::NotaTeste().Numero(numero).Preencher(nota.NFSe());
    return nota;
  }
};

// A full bundled definition read from the test data folder. Cases for that provider use it in
// place of kBase.
std::string DefinicaoCiga() { return Ler(testing::Dados() + "CIGA.ini"); }

// Checks the request Id (URI) each provider derives from the CNPJ and the number. A number that
// does not parse as a 32-bit integer raises before anything is posted; for example 4294967296, one
// past the 32-bit range, and 7a.
TEST(NFSeCancelarNFSe, RequestIdByProvider) {
  struct Caso {
    const char* nome;
    const char* provedor;
    const char* numero;
    std::string esperado;  // URI, or the message raised
    // When false, nothing is posted and esperado holds the raised message instead of a URI.
    bool enviado;
  };
  // Worked example: one provider writes 2, then the CNPJ, then the number zero-padded to 16
  // digits, so 77 becomes 0000000000000077. The empty-URI case still posts.
  const Caso casos[] = {
      {"Default", "CIGA", "15", std::string("pedidoCancelamento_") + kCNPJ + "1234515", true},
      {"Tecnos", "Tecnos", "77", std::string("2") + kCNPJ + "0000000000000077", true},
      {"ABaseBeyond32Bits", "ABase", "4294967296", "'4294967296' não é um valor inteiro válido",
       false},
      {"TecnosNotANumber", "Tecnos", "7a", "'7a' não é um valor inteiro válido", false},
      {"Recife", "Recife", "15", "Cancelamento_NF15", true},
      {"Saatri", "Saatri", "15", std::string("Cancelamento_") + kCNPJ, true},
      {"ISSNETEmpty", "ISSNET", "15", "", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Every provider other than the bundled one gets kBase plus an Identificador setting, which
    // names the Id attribute.
    const std::string definicao =
        std::string(c.provedor) == "CIGA" ? DefinicaoCiga() : kBase + "[Geral]\nIdentificador=Id\n";
    CenarioCancelamento s(std::string("uri_") + c.nome, c.provedor, definicao);
    // A note must be loaded even though NumeroNFSe supplies the number; with no note at all,
    // Executar raises before it builds anything.
    s.Nota("1");
    s.op->NumeroNFSe = c.numero;
    // Mensagem runs the call and yields the raised text, or "(nada)" when nothing was raised;
    // every expectation in these tests reads it that way.
    const std::string msg = Mensagem([&] { s.op->Executar(); });
    if (c.enviado) {
      EXPECT_EQ(msg, "(nada)");
      EXPECT_EQ(s.op->URI, c.esperado);
      ASSERT_EQ(s.transporte.envios.size(), 1u);
      // An empty URI gives no quoted attribute value to search for, so only non-empty ids are
      // looked up in the request.
      if (!c.esperado.empty()) {
        EXPECT_NE(s.op->DadosMsg().find("\"" + c.esperado + "\""), std::string::npos)
            << s.op->DadosMsg();
      }
    } else {
      EXPECT_EQ(msg, c.esperado);
      EXPECT_TRUE(s.transporte.envios.empty());
    }
    // Whether the request was posted or refused, the component has to end idle.
    EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
  }
}

// When NumeroNFSe is empty, the first loaded note's number (15, not 16) is taken and written back
// into the operation. Because the field is then no longer empty, a later run keeps 15 even after
// the notes are replaced with note 99.
TEST(NFSeCancelarNFSe, EmptyNumberTakesTheFirstNotesAndKeepsIt) {
  CenarioCancelamento s("primeira", "CIGA", DefinicaoCiga());
  s.Nota("15");
  s.Nota("16");
  EXPECT_TRUE(s.op->Executar());
  EXPECT_EQ(s.op->NumeroNFSe, "15");
  EXPECT_NE(s.op->DadosMsg().find("<Numero>15</Numero>"), std::string::npos) << s.op->DadosMsg();
  s.notas->Clear();
  s.Nota("99");
  EXPECT_TRUE(s.op->Executar());
  EXPECT_NE(s.op->DadosMsg().find("<Numero>15</Numero>"), std::string::npos);
}

// Covers two guards: no note loaded, and a loaded note whose number is empty. Neither lets the
// request reach the signer or the transport.
TEST(NFSeCancelarNFSe, NothingIsCancelledWithoutANumber) {
  CenarioCancelamento s("sem_numero", "CIGA", DefinicaoCiga());
  EXPECT_EQ(Mensagem([&] { s.op->Executar(); }), "ERRO: Nenhuma NFS-e carregada ao componente");
  s.Nota("");
  EXPECT_EQ(Mensagem([&] { s.op->Executar(); }), "ERRO: Numero da NFS-e não informada");
  EXPECT_TRUE(s.transporte.envios.empty());
  EXPECT_TRUE(s.assinados.empty());

  // Infisc names the note by its access key: no number needed; its answer
  // is saved under the empty number.
  CenarioCancelamento i("infisc", "Infisc", kBase);
  // With saving on, the answer file is named after the empty number, which yields the bare name
  // -can.xml.
  i.comp->Configuracoes().Geral().SetSalvar(true);
  i.Nota("").NFSe().ChaveNFSe = "CHAVE123";
  i.transporte.respostas = {"<cancelamento><sucesso>S</sucesso></cancelamento>"};
  EXPECT_EQ(Mensagem([&] { i.op->Executar(); }), "(nada)");
  ASSERT_EQ(i.transporte.envios.size(), 1u);
  EXPECT_NE(i.op->DadosMsg().find("<chvAcessoNFS-e>CHAVE123</chvAcessoNFS-e><motivo>1</motivo>"),
            std::string::npos)
      << i.op->DadosMsg();
  EXPECT_TRUE(std::filesystem::exists(i.pasta + "salvos/-can.xml"));
}

// Every loaded note is written, not just the one matching NumeroNFSe. The Id keeps the raw number,
// while NumeroNota keeps only its digits, so N-16 becomes 16.
TEST(NFSeCancelarNFSe, IssDsfListsEveryNote) {
  CenarioCancelamento s("issdsf", "IssDSF", kBase);
  s.Nota("15").NFSe().CodigoVerificacao = "AB1";
  s.Nota("N-16").NFSe().CodigoVerificacao = "CD2";
  s.op->NumeroNFSe = "15";
  s.op->Executar();
  // A writer of its own, with the default options: accents folded.
  const std::string d = s.op->DadosMsg();
  EXPECT_NE(d.find("<Nota Id=\"nota:15\"><InscricaoMunicipalPrestador>12345"
                   "</InscricaoMunicipalPrestador><NumeroNota>15</NumeroNota><CodigoVerificacao>AB1"
                   "</CodigoVerificacao><MotivoCancelamento>Erro de digitacao</MotivoCancelamento>"
                   "</Nota>"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("<Nota Id=\"nota:N-16\"><InscricaoMunicipalPrestador>12345"
                   "</InscricaoMunicipalPrestador><NumeroNota>16</NumeroNota>"),
            std::string::npos);
  // The operation's CodigoVerificacao ends as AB1, the code of note 15, which is both the first
  // note and the one named by NumeroNFSe.
  EXPECT_EQ(s.op->CodigoVerificacao, "AB1");
}

// A table of request shapes per provider. Each case prepares notes, runs Executar once and checks
// fragments that must be present or absent. Where the case gives them, it also checks the group
// tag and document element the operation settled on.
TEST(NFSeCancelarNFSe, RequestsByProvider) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string extra;  // of the definition
    std::function<void(CenarioCancelamento&)> preparar;
    std::vector<std::string> contem;
    std::vector<std::string> nao_contem;
    const char* tag_grupo = nullptr;  // afterwards, when given
    const char* doc_elemento = nullptr;
  };
  // These prefixes match namespaces that kBase's envelope declares, so the prefixed requests still
  // parse inside it.
  const std::string prefixos = "[Geral]\nPrefixo3=p3:\nPrefixo4=p4:\n";
  // Two notes; the reason, the issuer's registration and each note's
  // number, code and key.
  auto duas_notas = [](CenarioCancelamento& s) {
    NotaFiscal& a = s.Nota("15");
    a.NFSe().CodigoVerificacao = "AB1";
    a.NFSe().ChaveNFSe = "K1";
    // Only the first note has an issuer access key. The case that sends a TokenEnvio expects that
    // key never to appear in the request.
    a.NFSe().Prestador.ChaveAcesso = "chave-da-nota";
    NotaFiscal& b = s.Nota("N-16");
    b.NFSe().CodigoVerificacao = "CD2";
    b.NFSe().ChaveNFSe = "K2";
  };
  // Returns a preparer that sets one note's Producao and the list's Transacao. With snNao and
  // false the request flags Homologacao true; with snSim and true it flags false.
  auto producao = [](TnfseSimNao producao, bool transacao) {
    return [producao, transacao](CenarioCancelamento& s) {
      s.Nota("15").NFSe().Producao = producao;
      s.notas->Transacao = transacao;
    };
  };
  const Caso casos[] = {
      {"CtaNotesAndAccessKey",
       "CTA",
       "",
       duas_notas,
       {"<TokenEnvio>chave</TokenEnvio>",
        "<Nota Id=\"nota:15\"><InscricaoMunicipalPrestador>12345</InscricaoMunicipalPrestador>"
        "<NumeroNota>15</NumeroNota><CodigoVerificacao>AB1</CodigoVerificacao>"
        "<MotivoCancelamento>Erro de digitacao</MotivoCancelamento></Nota><Nota Id=\"nota:N-16\">"
        "<InscricaoMunicipalPrestador>12345</InscricaoMunicipalPrestador><NumeroNota>16"
        "</NumeroNota><CodigoVerificacao>CD2</CodigoVerificacao><MotivoCancelamento>"
        "Erro de digitacao</MotivoCancelamento></Nota>"},
       {"chave-da-nota"}},
      {"IssDSFNoAccessKey", "IssDSF", "", duas_notas, {"<Nota Id=\"nota:N-16\">"}, {"TokenEnvio"}},
      {"InfiscEveryNote",
       "Infisc",
       "",
       duas_notas,
       {"<chvAcessoNFS-e>K1</chvAcessoNFS-e><motivo>1</motivo><chvAcessoNFS-e>K2</chvAcessoNFS-e>"
        "<motivo>1</motivo>"},
       {}},
      {"Infiscv11EveryNote",
       "Infisc-v11",
       "",
       duas_notas,
       {"<chvAcessoNFS-e>K2</chvAcessoNFS-e><motivo>1</motivo>"},
       {}},
      {"GovernaEveryNote",
       "Governa",
       prefixos,
       duas_notas,
       {"<p4:NotCan><p4:InfNotCan><p3:NumNot>15</p3:NumNot><p3:CodVer>AB1</p3:CodVer>"
        "<p3:DesMotCan>Erro de digitacao</p3:DesMotCan></p4:InfNotCan></p4:NotCan><p4:NotCan>"
        "<p4:InfNotCan><p3:NumNot>16</p3:NumNot><p3:CodVer>CD2</p3:CodVer>"},
       {}},
      {"EgoverneIssHomologationNote",
       "EgoverneISS",
       "",
       producao(TnfseSimNao::snNao, false),
       {"<rgm:Homologacao>true</rgm:Homologacao>"},
       {}},
      {"EgoverneIssProductionNote",
       "EgoverneISS",
       "",
       producao(TnfseSimNao::snSim, true),
       {"<rgm:Homologacao>false</rgm:Homologacao>"},
       {}},
      {"GroupPrefix",
       "Thema",
       prefixos,
       [](CenarioCancelamento& s) { s.Nota("15"); },
       {"<p3:CancelarNfseEnvio"},
       {},
       "p3:CancelarNfseEnvio",
       "p3:Pedido"},
      {"GinfesNoGroupPrefix",
       "GINFES",
       prefixos,
       [](CenarioCancelamento& s) { s.Nota("15"); },
       {"<CancelarNfseEnvio"},
       {"<p3:CancelarNfseEnvio"},
       "CancelarNfseEnvio",
       "Pedido"},
      {"DsfsjcNoGroupPrefix",
       "DSFSJC",
       prefixos,
       [](CenarioCancelamento& s) { s.Nota("15"); },
       {"<CancelarNfseEnvio"},
       {"<p3:CancelarNfseEnvio"},
       "CancelarNfseEnvio",
       "Pedido"},
      {"BethaPrefixOnTheGroupOnly",
       "Betha",
       prefixos,
       [](CenarioCancelamento& s) { s.Nota("15"); },
       {},
       {},
       "p3:CancelarNfseEnvio",
       "Pedido"},
      {"TinusArg",
       "Tinus",
       "",
       [](CenarioCancelamento& s) { s.Nota("15"); },
       {"<Arg", "</Arg>"},
       {"CancelarNfseEnvio"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Sections in extra are appended after kBase, so a [Geral] section there adds prefixes to the
    // definition.
    CenarioCancelamento s(std::string("pedido_") + c.nome, c.provedor, kBase + c.extra);
    c.preparar(s);
    EXPECT_EQ(Mensagem([&] { s.op->Executar(); }), "(nada)");
    ASSERT_EQ(s.transporte.envios.size(), 1u);
    const std::string d = s.op->DadosMsg();
    testing::VerificarTrechos(d, c.contem, c.nao_contem);
    // Checked only when the case gives a value. A prefixed group means the provider kept the
    // definition's prefix; a bare group means the prefix was dropped.
    if (c.tag_grupo) {
      EXPECT_EQ(s.op->TagGrupo, c.tag_grupo);
    }
    if (c.doc_elemento) {
      EXPECT_EQ(s.op->DocElemento, c.doc_elemento);
    }
  }
}

// The signer sees the namespace on the inner element, but DadosMsg does not keep it. TagI opens
// the data exactly once, and the signature mark sits right before TagF.
TEST(NFSeCancelarNFSe, IssnetNamespaceIsSignedButNotSent) {
  const std::string def = kBase +
                          "[Geral]\nIdentificador=Id\nPrefixo3=p1:\nPrefixo4=tc:\n"
                          "[Assinar]\nCancelar=1\n[Cancelar]\nTexto1=<e>%DadosMsg%</e>\n"
                          "InfElemento=InfPedidoCancelamento\nTagGrupo=CancelarNfseEnvio\n";
  struct Caso {
    const char* nome;
    TpcnTipoAmbiente ambiente;
    const char* municipio;
  };
  // Both environments run; the expected municipality code differs between them, 999 in
  // homologation and 1234567 in production.
  for (const Caso& c : {Caso{"Homologacao", TpcnTipoAmbiente::taHomologacao, "999"},
                        Caso{"Producao", TpcnTipoAmbiente::taProducao, "1234567"}}) {
    SCOPED_TRACE(c.nome);
    CenarioCancelamento s(std::string("issnet_") + c.nome, "ISSNET", def, c.ambiente);
    s.Nota("15");
    // This definition's group prefix doubles the layout's own ("p1:p1:"):
    // built and signed, then refused before it goes.
    EXPECT_NE(Mensagem([&] { s.op->Executar(); }).find("Failed to parse QName 'p1:p1:'"),
              std::string::npos);
    EXPECT_TRUE(s.transporte.envios.empty());
    ASSERT_EQ(s.assinados.size(), 1u);
    const std::string& ns = s.op->NameSpaceCan;
    // The namespace must be non-empty, otherwise the searches below would trivially match or fail.
    ASSERT_FALSE(ns.empty());
    EXPECT_NE(s.assinados[0].xml.find(ns + "><tc:InfPedido"), std::string::npos)
        << s.assinados[0].xml;
    const std::string d = s.op->DadosMsg();
    // Absent from the data: after signing, the namespace is no longer on the inner element.
    EXPECT_EQ(d.find(ns + "><tc:InfPedido"), std::string::npos) << d;
    // rfind with position 0 can only match at offset 0. Since it equals find, the first TagI is at
    // the very start.
    EXPECT_EQ(d.rfind(s.op->TagI, 0), d.find(s.op->TagI)) << d;
    EXPECT_NE(d.find(s.op->TagI + "<p1:Pedido><tc:InfPedido"), std::string::npos) << d;
    EXPECT_NE(d.find(std::string("<tc:CodigoMunicipio>") + c.municipio), std::string::npos) << d;
    EXPECT_NE(d.find(kMarcaAssinatura + s.op->TagF), std::string::npos) << d;
  }
}

// A non-numeric municipality code, 43x, is written as 0. The request is the Pedido wrapped in the
// group tag, which carries NameSpaceDad.
TEST(NFSeCancelarNFSe, BethaMunicipalityAndWrapper) {
  CenarioCancelamento s(
      "betha", "Betha",
      kBase + "[Cancelar]\nTexto1=<e>%DadosMsg%</e>\nTagGrupo=CancelarNfseEnvio\n");
  s.Nota("15").NFSe().PrestadorServico.Endereco.CodigoMunicipio = "43x";
  s.op->Executar();
  const std::string d = s.op->DadosMsg();
  EXPECT_NE(d.find("<CodigoMunicipio>0</CodigoMunicipio>"), std::string::npos) << d;
  EXPECT_EQ(d.rfind("<CancelarNfseEnvio" + s.op->NameSpaceDad + "><Pedido>", 0), 0u) << d;
  // 20 is the length of </CancelarNfseEnvio>, so the data ends exactly with the group's closing
  // tag.
  EXPECT_EQ(d.substr(d.size() - 20), "</CancelarNfseEnvio>");
}

// Executar returns true for a date, for Sucesso true, or for a provider's free-text message, and
// that free text goes into Msg. It returns false when return messages come back; each message and
// its correction are added to Msg, each followed by CRLF.
TEST(NFSeCancelarNFSe, SuccessRule) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string resposta;
    bool sucesso;
    const char* msg;
  };
  const Caso casos[] = {
      {"Date", "CIGA", kRespostaData, true, ""},
      {"TrueWithoutDate", "CIGA",
       "<CancelarNfseResposta><Sucesso>true</Sucesso></CancelarNfseResposta>", true, ""},
      {"GiapFreeText", "Giap",
       "<nfeResposta><notaFiscal><statusEmissao>200</statusEmissao>"
       "<messages message=\"Cancelada pelo contribuinte\"/></notaFiscal></nfeResposta>",
       true, "Cancelada pelo contribuinte"},
      {"NWithoutDate", "CIGA",
       "<CancelarNfseResposta><ListaMensagemRetorno><MensagemRetorno><Codigo>E1</Codigo>"
       "<Mensagem>Nota inexistente</Mensagem><Correcao>Ver</Correcao></MensagemRetorno>"
       "</ListaMensagemRetorno></CancelarNfseResposta>",
       false, "Nota inexistente\r\nVer\r\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioCancelamento s(std::string("sucesso_") + c.nome, c.provedor,
                          std::string(c.provedor) == "CIGA" ? DefinicaoCiga() : kBase);
    s.Nota("15").NFSe().ChaveNFSe = "K";
    s.transporte.respostas = {c.resposta};
    EXPECT_EQ(s.op->Executar(), c.sucesso);
    EXPECT_EQ(s.op->Msg(), c.msg);
    // The parsed answer is kept whichever way the result goes.
    ASSERT_NE(s.op->RetCancNFSe(), nullptr);
  }
  // A fresh scenario checks the summary in aMsg: the method, the number, and the date shown day
  // first with its time.
  CenarioCancelamento s("sucesso_data", "CIGA", DefinicaoCiga());
  s.Nota("15");
  EXPECT_TRUE(s.op->Executar());
  EXPECT_EQ(s.op->aMsg,
            "Método........ : Cancelar NFS-e\r\nNumero da NFSe : 15\r\n"
            "Data Hora..... : 01/10/2019 10:20:30\r\n");
}

// The number ../x is sent unchanged, but in file names its slash becomes an underscore. Both
// copies land inside their folders as .._x-can.xml, and nothing is written to the scenario folder
// itself.
TEST(NFSeCancelarNFSe, AnswerSavedTwiceUnderASafeName) {
  CenarioCancelamento s("gravar", "CIGA", DefinicaoCiga());
  // Geral saving writes to salvos; Arquivos saving writes a second copy to the notes path.
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.comp->Configuracoes().Arquivos().SetSalvar(true);
  s.comp->Configuracoes().Arquivos().SetPathNFSe(s.pasta + "notas");
  s.Nota("1");
  s.op->NumeroNFSe = "../x";
  EXPECT_TRUE(s.op->Executar());
  EXPECT_NE(s.op->DadosMsg().find("<Numero>../x</Numero>"), std::string::npos);
  const std::string nfse = s.comp->Configuracoes().Arquivos().GetPathNFSe();
  EXPECT_NE(Ler(s.pasta + "salvos/.._x-can.xml").find("DataHora"), std::string::npos);
  EXPECT_NE(Ler(nfse + "/.._x-can.xml").find("DataHora"), std::string::npos) << nfse;
  EXPECT_FALSE(std::filesystem::exists(s.pasta + "x-can.xml"));
}

TEST(NFSeCancelarNFSe, SigepCredentialsSentButNotSaved) {
  // ws: matches the ws namespace that kBase's envelope declares.
  CenarioCancelamento s("sigep", "Sigep", kBase + "[Geral]\nPrefixo4=ws:\n");
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.Nota("15");
  s.op->Executar();
  // The web password is posted inside the request, yet the saved copy keeps the credentials
  // element and drops both login values.
  EXPECT_NE(s.transporte.envios[0].dados.find("<ws:senha>segredo9</ws:senha>"), std::string::npos)
      << s.transporte.envios[0].dados;
  const std::string salvo = Ler(s.pasta + "salvos/15-ped-can.xml");
  EXPECT_NE(salvo.find("<ws:credenciais>"), std::string::npos) << salvo;
  EXPECT_EQ(salvo.find("segredo9"), std::string::npos) << salvo;
  EXPECT_EQ(salvo.find("usuario1"), std::string::npos) << salvo;
}

// The signer's certificate from the kit's PFX.
void CertificadoReal(TVornNFSe& comp) {
  RegistrarBibliotecasOpenSSL();
  RegistrarAssinadoresXml();
  comp.SetOnAntesDeAssinar(nullptr);
  TConfiguracoesNFSe& conf = comp.Configuracoes();
  conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
  conf.Certificados().SetArquivoPFX(testing::TestCertKit().Path("cnpj.pfx"));
  conf.Certificados().SetSenha(testing::CertKit::kPassword);
}

// Signs with the kit certificate for two bundled definitions and verifies each result, using Id as
// the id attribute of InfPedidoCancelamento. On failure, the request and the verifier's log are
// printed.
TEST(NFSeCancelarNFSe, SignedRequestsVerify) {
  for (const char* provedor : {"CIGA", "Belford"}) {
    SCOPED_TRACE(provedor);
    CenarioCancelamento s(std::string("assinado_") + provedor, provedor,
                          Ler(testing::Dados() + provedor + ".ini"));
    CertificadoReal(*s.comp);
    s.Nota("15");
    EXPECT_TRUE(s.op->Executar());
    EXPECT_TRUE(testing::Xmlsec1Verifica(s.op->DadosMsg(), s.pasta + "canc.xml",
                                         "--id-attr:Id InfPedidoCancelamento"))
        << s.op->DadosMsg() << Ler(s.pasta + "canc.xml.log");
  }
}

// This signature covers a plain text string, not XML. The test writes the text it expects to be
// signed, decodes the base64 AssinaturaCancelamento, and verifies it with SHA-1 against the public
// key of the kit certificate.
TEST(NFSeCancelarNFSe, SpSignatureOverFittedWindows1252Bytes) {
  CenarioCancelamento s("sp", "SP", kBase);
  CertificadoReal(*s.comp);
  s.comp->Configuracoes().Geral().Emitente().InscMun = "123456789";
  s.Nota("1");
  s.op->NumeroNFSe = "15";
  s.transporte.respostas = {
      "<RetornoCancelamentoNFe><Cabecalho><Sucesso>true</Sucesso>"
      "</Cabecalho></RetornoCancelamentoNFe>"};
  EXPECT_TRUE(s.op->Executar());
  const std::string assinatura = ConteudoElementoXml(s.op->DadosMsg(), "AssinaturaCancelamento");
  ASSERT_FALSE(assinatura.empty()) << s.op->DadosMsg();
  testing::Escrever(s.pasta + "dados.txt", "12345678000000000015");
  testing::Escrever(s.pasta + "assinatura.bin", DecodeBase64(assinatura));
  const std::string cmd = "openssl x509 -in '" + testing::TestCertKit().Path("cnpj.crt") +
                          "' -pubkey -noout > '" + s.pasta + "pub.pem' && openssl dgst -sha1 " +
                          "-verify '" + s.pasta + "pub.pem' -signature '" + s.pasta +
                          "assinatura.bin' '" + s.pasta + "dados.txt' >/dev/null 2>&1";
  // system returns 0 only when both chained openssl commands succeed. The second one exits 0 only
  // if the signature verifies; its output is discarded.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace vorn
