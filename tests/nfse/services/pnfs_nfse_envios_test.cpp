/*
 * Tests the NFS-e send services by running each operation against a scenario whose fake transport
 * records every request in `envios` and replays the queued `respostas`. The scenario also records
 * every signing in `assinados`. Each test builds a text definition, loads notes through
 * `CenarioEnvio::Notas`, and queues a response before `Executar`. It then checks the action,
 * envelope and body that were sent, the fields parsed from the reply, and any files saved.
 * Provider limits and missing templates are checked by catching the raised message through
 * `Mensagem` and confirming that nothing was sent.
 */
#include "nfse/services/pnfs_nfse_envios.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/security/registro_openssl.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/cenario_teste.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/nfse/services/verificacao.h"
#include "tests/support/nota_teste.h"

namespace vorn {
namespace {

using testing::Ler;
using testing::Mensagem;

// Base definition that every other definition here appends to: production and homologation
// sections for the lot reception service, with schema validation turned off so that the hand-made
// XML is not rejected.
const std::string kURL =
    "[URL_P]\nRecepcaoLoteRPS=https://pro.exemplo/ws\n[URL_H]\n"
    "RecepcaoLoteRPS=https://hom.exemplo/ws\n[Schemas]\nValidar=0\n";

// The scenario with notes given their RPS text by hand.
struct CenarioEnvio : testing::Cenario {
  // The scenario name gets an `envios_` prefix, and each test passes its own suffix. The
  // environment defaults to production unless a test overrides it, as the Centi test does.
  CenarioEnvio(const std::string& nome, const std::string& provedor, const std::string& definicao,
               TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taProducao)
      : testing::Cenario("envios_" + nome, provedor, definicao, ambiente) {}
  // Adds `n` notes whose RPS numbers run from 1 to `n`, so `n = 3` gives RPS 1, 2 and 3. Each
  // note's original XML is set to the component's RPS text for that number, so the services send
  // that text. With zero, no note is added, which is how the empty-lot error is reached.
  void Notas(int n) {
    for (int i = 0; i < n; ++i) {
      NotaFiscal& nota = notas->Add();
      teste::NotaTeste().Rps(std::to_string(i + 1)).Preencher(nota.NFSe());
      nota.SetXMLOriginal(testing::RpsTexto(*comp, i + 1));
    }
  }
};

// --- test send ---------------------------------------------------------------

const std::string kSP = kURL +
                        "[SoapAction]\nRecepcionar=acaolote\nTeste=acaoteste\n"
                        "[Recepcionar]\nTexto1=<lote>%DadosMsg%</lote>\n"
                        "[Teste]\nTexto1=<teste>%DadosMsg%</teste>\n";

// The test send caps the lot at 50 RPS no matter what `qMaxRps` says. Here it is set to 100, yet
// 51 notes still raise the 50-RPS message before anything is sent.
TEST(NFSeTesteEnvioLoteRPS, FixedLimitTestEnvelopeAndSuccessFromSucesso) {
  CenarioEnvio s("teste", "SP", kSP);
  auto op = TNFSeTesteEnvioLoteRPS::Criar(s.comp.get(), *s.notas);
  op->NumeroLote = "7";
  op->qMaxRps = 100;
  s.Notas(51);
  EXPECT_EQ(Mensagem([&] { op->Executar(); }),
            "ERRO: Conjunto de RPS transmitidos (máximo de 50 RPS) excedido. Quantidade atual: 51");
  EXPECT_TRUE(s.transporte.envios.empty());

  // Two notes fit. The reply's `Sucesso` of false makes `Executar` return false, yet the lot
  // number 44 from the reply still becomes both `Protocolo` and `NumeroLote`.
  s.notas->Clear();
  s.Notas(2);
  s.transporte.respostas = {
      "<RetornoEnvioLoteRPS><Cabecalho><Sucesso>false</Sucesso><InformacoesLote>"
      "<NumeroLote>44</NumeroLote></InformacoesLote></Cabecalho></RetornoEnvioLoteRPS>"};
  EXPECT_FALSE(op->Executar());
  ASSERT_EQ(s.transporte.envios.size(), 1u);
  // The test send uses the `Teste` action and `Teste` envelope, not the `Recepcionar` ones, even
  // though both are defined.
  EXPECT_EQ(s.transporte.envios[0].acao, "acaoteste");
  EXPECT_NE(s.transporte.envios[0].dados.find("<teste><EnviarLoteRpsEnvio"), std::string::npos)
      << s.transporte.envios[0].dados;
  EXPECT_NE(op->DadosMsg().find("<QtdRPS>2</QtdRPS>"), std::string::npos) << op->DadosMsg();
  EXPECT_EQ(op->Protocolo, "44");
  EXPECT_EQ(op->NumeroLote, "44");
  EXPECT_NE(op->aMsg.find("Protocolo..... : 44"), std::string::npos) << op->aMsg;
  // A test send leaves the notes' own protocol untouched.
  EXPECT_EQ((*s.notas)[0].NFSe().Protocolo, "");
}

// With IPM at XML version 1.00, the lot limit is 1. Two notes make both the test send and the
// synchronous send fail before any signing or transport.
TEST(NFSeEnvios, OneRpsWhereTheJoinKeepsTheLastNote) {
  const std::string ipm = kURL +
                          "[XML]\nVersaoXML=1.00\n[Assinar]\nRPS=1\n[SoapAction]\nTeste=t\n"
                          "RecSincrono=s\n[Teste]\nTexto1=<e>%DadosMsg%</e>\n"
                          "[RecSincrono]\nTexto1=<e>%DadosMsg%</e>\n";
  const std::string esperado =
      "ERRO: Conjunto de RPS transmitidos (máximo de 1 RPS) excedido. Quantidade atual: 2";
  CenarioEnvio s("ipm", "IPM", ipm);
  s.Notas(2);
  auto teste = TNFSeTesteEnvioLoteRPS::Criar(s.comp.get(), *s.notas);
  auto sincrono = TNFSeEnviarSincrono::Criar(s.comp.get(), *s.notas);
  EXPECT_EQ(Mensagem([&] { teste->Executar(); }), esperado);
  EXPECT_EQ(Mensagem([&] { sincrono->Executar(); }), esperado);
  EXPECT_TRUE(s.assinados.empty());
  EXPECT_TRUE(s.transporte.envios.empty());
}

// --- synchronous send --------------------------------------------------------

const std::string kSincrono = kURL +
                              "[XML]\nVersaoXML=2.00\n[SoapAction]\nRecSincrono=acaos\n"
                              "[RecSincrono]\nTexto1=<e>%DadosMsg%</e>\nTagElemento=LoteRps\n"
                              "[RetornoNFSe]\nTexto1=%DadosNFSe%\n";

// The first reply carries a lot number and a protocol but only an empty lowercase `compnfse`. No
// invoice is treated as returned, so only the receipt fields are applied: the lot number becomes 8
// and note 0 gets protocol P9.
TEST(NFSeEnviarSincrono, InvoicesMergedElseAReceipt) {
  CenarioEnvio s("sincrono", "Belford", kSincrono);
  s.Notas(1);
  auto op = TNFSeEnviarSincrono::Criar(s.comp.get(), *s.notas);
  op->NumeroLote = "7";
  s.transporte.respostas = {
      "<EnviarLoteRpsSincronoResposta><NumeroLote>8</NumeroLote><Protocolo>P9</Protocolo>"
      "<compnfse/></EnviarLoteRpsSincronoResposta>"};
  EXPECT_TRUE(op->Executar());
  EXPECT_FALSE(op->NotaRetornada);
  EXPECT_EQ(op->NumeroLote, "8");
  EXPECT_EQ((*s.notas)[0].NFSe().Protocolo, "P9");
  EXPECT_NE(op->aMsg.find("Método........ : Enviar Lote - Síncrono"), std::string::npos)
      << op->aMsg;
  // The receipt object is kept so that the second run can be checked to reuse it rather than
  // replace it.
  TretEnvLote* recibo = op->RetEnvLote();
  ASSERT_NE(recibo, nullptr);

  // The second reply has a full `ListaNfse` for RPS 1. The invoice number 900 must be merged into
  // one of the loaded notes, and `RetornoNFSe` must be filled.
  s.transporte.respostas = {
      "<EnviarLoteRpsSincronoResposta><ListaNfse><CompNfse><Nfse><InfNfse><Numero>900</Numero>"
      "<CodigoVerificacao>AB</CodigoVerificacao><IdentificacaoRps><Numero>1</Numero><Serie>A1"
      "</Serie><Tipo>1</Tipo></IdentificacaoRps></InfNfse></Nfse></CompNfse></ListaNfse>"
      "</EnviarLoteRpsSincronoResposta>"};
  op->Executar();
  EXPECT_TRUE(op->NotaRetornada);
  EXPECT_EQ(op->RetEnvLote(), recibo);
  bool fundida = false;
  for (int i = 0; i < s.notas->Count(); ++i)
    fundida = fundida || (*s.notas)[i].NFSe().Numero == "900";
  EXPECT_TRUE(fundida);
  ASSERT_NE(op->RetornoNFSe, nullptr);
}

// The CTA definition gives a namespace prefix. Only the synchronous send applies it to
// `TagElemento`; the plain lot send keeps the bare name. Both runs go through `Mensagem` because
// the minimal `<r/>` reply may raise, and only the tag is checked.
TEST(NFSeEnviarSincrono, CtaKeepsItsPrefixHereOnly) {
  const std::string cta = kURL +
                          "[Geral]\nPrefixo3=ns:\n[SoapAction]\nRecSincrono=s\nRecepcionar=r\n"
                          "[RecSincrono]\nTexto1=<e>%DadosMsg%</e>\nTagElemento=LoteRps\n"
                          "[Recepcionar]\nTexto1=<e>%DadosMsg%</e>\nTagElemento=LoteRps\n";
  CenarioEnvio s("cta", "CTA", cta);
  s.Notas(1);
  s.transporte.respostas = {"<r/>"};
  auto sincrono = TNFSeEnviarSincrono::Criar(s.comp.get(), *s.notas);
  Mensagem([&] { sincrono->Executar(); });
  EXPECT_EQ(sincrono->TagElemento, "ns:LoteRps");
  auto lote = TNFSeEnviarLoteRPS::Criar(s.comp.get(), *s.notas);
  lote->qMaxRps = 50;
  Mensagem([&] { lote->Executar(); });
  EXPECT_EQ(lote->TagElemento, "LoteRps");
}

// --- direct generation -------------------------------------------------------

std::string DefinicaoGerar(const std::string& extra = "") {
  // The `extra` text goes last, so a caller can add sections after the `Gerar` template, its
  // action, its group tag, the `LoteGerar` signing flag and the return template.
  return kURL +
         "[SoapAction]\nGerar=http://x/GerarNfse\n[Gerar]\nTexto1=<GerarNfse>%DadosMsg%"
         "</GerarNfse>\nTagGrupo=GerarNfseEnvio\n[Assinar]\nLoteGerar=1\n[RetornoNFSe]\n"
         "Texto1=%DadosNFSe%\n" +
         extra;
}

// Each case runs a fresh scenario named after the case. `(nada)` marks a run that must reach the
// transport exactly once. Any other value is the exact message expected, with nothing sent. WebISS
// allows 3 notes, WebISSv2 allows 1, Tiplanv2 accepts 2, and zero notes raise the empty-component
// error.
TEST(NFSeGerarNFSe, NoteLimitsByProvider) {
  struct Caso {
    const char* nome;
    const char* provedor;
    int notas;
    const char* esperado;
  };
  const Caso casos[] = {
      {"WebISSThree", "WebISS", 3, "(nada)"},
      {"WebISSFour", "WebISS", 4,
       "ERRO: Conjunto de RPS transmitidos (máximo de 3 RPS) excedido. Quantidade atual: 4"},
      {"WebISSv2Two", "WebISSv2", 2,
       "ERRO: Conjunto de RPS transmitidos (máximo de 1 RPS) excedido. Quantidade atual: 2"},
      {"Tiplanv2Two", "Tiplanv2", 2, "(nada)"},
      {"None", "WebISS", 0, "ERRO: Nenhum RPS adicionado ao componente"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioEnvio s(std::string("limite_") + c.nome, c.provedor, DefinicaoGerar());
    s.Notas(c.notas);
    s.transporte.respostas = {"<r/>"};
    auto op = TNFSeGerarNFSe::Criar(s.comp.get(), *s.notas);
    op->NumeroRps = "1";
    const std::string msg = Mensagem([&] { op->Executar(); });
    if (std::string(c.esperado) == "(nada)") {
      EXPECT_EQ(s.transporte.envios.size(), 1u) << msg;
    } else {
      EXPECT_EQ(msg, c.esperado);
      EXPECT_TRUE(s.transporte.envios.empty());
    }
  }
}

// Centi picks the homologation action and envelope element only in the homologation environment.
// In production, the expected element is searched as `<GerarNfse>`, so that
// `<GerarNfseHomologacao` cannot match it.
TEST(NFSeGerarNFSe, CentiHomologationActionAndEnvelope) {
  for (auto ambiente : {TpcnTipoAmbiente::taHomologacao, TpcnTipoAmbiente::taProducao}) {
    const bool hom = ambiente == TpcnTipoAmbiente::taHomologacao;
    CenarioEnvio s(hom ? "centi_h" : "centi_p", "Centi", DefinicaoGerar(), ambiente);
    s.Notas(1);
    s.transporte.respostas = {"<r/>"};
    auto op = TNFSeGerarNFSe::Criar(s.comp.get(), *s.notas);
    op->Executar();
    ASSERT_EQ(s.transporte.envios.size(), 1u);
    const std::string nome = hom ? "GerarNfseHomologacao" : "GerarNfse>";
    EXPECT_NE(s.transporte.envios[0].acao.find(hom ? "GerarNfseHomologacao" : "GerarNfse"),
              std::string::npos);
    EXPECT_EQ(s.transporte.envios[0].acao.find("Homologacao") != std::string::npos, hom);
    EXPECT_NE(s.transporte.envios[0].dados.find("<" + nome), std::string::npos)
        << s.transporte.envios[0].dados;
  }
}

// For iiBrasilv2 with OpenSSL selected, the `Integridade` element must start exactly where
// `</Rps>` ends, which is 6 characters after that tag begins. Its value must not be empty.
TEST(NFSeGerarNFSe, IntegrityAfterTheRpsAndPublicaSignsInsideTheRequest) {
  RegistrarBibliotecasOpenSSL();
  CenarioEnvio ii("iibrasil", "iiBrasilv2", DefinicaoGerar());
  ii.comp->Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
  ii.Notas(1);
  ii.transporte.respostas = {"<r/>"};
  auto op = TNFSeGerarNFSe::Criar(ii.comp.get(), *ii.notas);
  op->Executar();
  const std::string& d = op->DadosMsg();
  const size_t rps = d.find("</Rps>");
  ASSERT_NE(rps, std::string::npos) << d;
  EXPECT_EQ(d.find("<Integridade>" + op->Integridade + "</Integridade>"), rps + 6) << d;
  EXPECT_FALSE(op->Integridade.empty());

  // Publica must be signed exactly once, and the document recorded for that signing is compared as
  // a whole string.
  CenarioEnvio pub("publica", "Publica", DefinicaoGerar());
  pub.Notas(1);
  pub.transporte.respostas = {"<r/>"};
  auto gp = TNFSeGerarNFSe::Criar(pub.comp.get(), *pub.notas);
  gp->Executar();
  ASSERT_EQ(pub.assinados.size(), 1u);
  EXPECT_EQ(pub.assinados[0].doc, "Rps></GerarNfseEnvio");
}

// The definition has an action but no `Gerar` template. IPM still builds and sends its request,
// and the message it yields contains `(nada)`. WebISS instead raises the unavailable-feature
// message naming the provider.
TEST(NFSeGerarNFSe, OnlyIpmGoesOnWithoutATemplate) {
  const std::string sem = kURL + "[SoapAction]\nGerar=g\n[RetornoNFSe]\nTexto1=%DadosNFSe%\n";
  CenarioEnvio ipm("ipm_sem", "IPM", sem);
  ipm.Notas(1);
  ipm.transporte.respostas = {"<r/>"};
  auto op = TNFSeGerarNFSe::Criar(ipm.comp.get(), *ipm.notas);
  EXPECT_NE(Mensagem([&] { op->Executar(); }).find("(nada)"), std::string::npos);
  EXPECT_EQ(ipm.transporte.envios.size(), 1u);

  CenarioEnvio web("webiss_sem", "WebISS", sem);
  web.Notas(1);
  auto ow = TNFSeGerarNFSe::Criar(web.comp.get(), *web.notas);
  EXPECT_EQ(Mensagem([&] { ow->Executar(); }),
            "A funcionalidade [Gerar NFSe] não foi disponibilizada pelo provedor: WebISS");
}

// --- substitution ------------------------------------------------------------

std::string DefinicaoSubstituir(const std::string& geral) {
  // The caller's text is placed inside the `[Geral]` section, so a case can add `Identificador=Id`
  // or pass nothing.
  return kURL + "[Geral]\n" + geral +
         "[SoapAction]\nSubstituir=sub\n[Substituir]\nTexto1=<e>%DadosMsg%</e>\n";
}

TEST(NFSeSubstituirNFSe, RequestAssembly) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string geral;
    const char* numero;
    // The value is taken as a request prefix when it starts with `<`, and as an exact error
    // message otherwise.
    std::string inicio;  // the request's start, or the message raised
  };
  // With an identifier, the substitution element gets an `Id` of `sub` plus the invoice number, so
  // 55 gives `sub55`. Siam's request has no `Pedido`, so the RPS comes right after the
  // substitution element. Tecnos rejects a non-integer number with a conversion message and sends
  // nothing.
  const Caso casos[] = {
      {"NoIdentifier", "Belford", "", "55", "<SubstituirNfseEnvio><SubstituicaoNfse><Pedido>"},
      {"Identifier", "Belford", "Identificador=Id\n", "55",
       "<SubstituirNfseEnvio><SubstituicaoNfse Id=\"sub55\"><Pedido>"},
      {"NoPedido", "Siam", "", "55", "<SubstituirNfseEnvio><SubstituicaoNfse><Rps>"},
      {"TecnosNotANumber", "Tecnos", "", "12a", "'12a' não é um valor inteiro válido"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioEnvio s(std::string("sub_") + c.nome, c.provedor, DefinicaoSubstituir(c.geral));
    s.Notas(1);
    s.transporte.respostas = {"<SubstituirNfseResposta/>"};
    auto op = TNFSeSubstituirNFSe::Criar(s.comp.get(), *s.notas);
    op->NumeroNFSe = c.numero;
    op->CodigoCancelamento = "1";
    const std::string msg = Mensagem([&] { op->Executar(); });
    if (c.inicio.rfind("<", 0) == 0) {
      EXPECT_EQ(op->DadosMsg().rfind(c.inicio, 0), 0u) << op->DadosMsg();
      // The note added by `Notas(1)` must appear in the request as RPS number 1.
      EXPECT_NE(op->DadosMsg().find("<Numero>1</Numero></InfRps></Rps>"), std::string::npos);
    } else {
      EXPECT_EQ(msg, c.inicio);
      EXPECT_TRUE(s.transporte.envios.empty());
    }
  }
}

// For Tecnos, the URI is 31 characters long and ends with the invoice number 123. A reply that
// holds any return message, even a notice, makes `Executar` return false and puts that text in
// `Msg`.
TEST(NFSeSubstituirNFSe, TecnosIdAndEveryMessageFails) {
  CenarioEnvio s("sub_tecnos", "Tecnos", DefinicaoSubstituir(""));
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.Notas(1);
  s.transporte.respostas = {
      "<SubstituirNfseResposta><ListaMensagemRetorno><MensagemRetorno><Codigo>L000</Codigo>"
      "<Mensagem>Aviso</Mensagem></MensagemRetorno></ListaMensagemRetorno>"
      "</SubstituirNfseResposta>"};
  auto op = TNFSeSubstituirNFSe::Criar(s.comp.get(), *s.notas);
  op->NumeroNFSe = "123";
  EXPECT_FALSE(op->Executar());
  EXPECT_EQ(op->URI, "2112223330001810000000000000123");
  EXPECT_EQ(op->URI.size(), 31u);
  EXPECT_NE(op->Msg().find("Aviso"), std::string::npos);
  // With saving on, the request and reply files are named by the invoice number being substituted.
  EXPECT_TRUE(std::filesystem::exists(s.pasta + "salvos/123-ped-sub.xml"));
  EXPECT_TRUE(std::filesystem::exists(s.pasta + "salvos/123-sub.xml"));
}

// --- sessions and the free call ----------------------------------------------

const std::string kEL =
    kURL +
    "[Geral]\nPrefixo3=el:\n[SoapAction]\nAbrirSessao=abrir\nFecharSessao=fechar\n"
    "[AbrirSessao]\nTexto1=<a xmlns:el=\"http://el\">%DadosMsg%</a>\n"
    "[FecharSessao]\nTexto1=<f xmlns:el=\"http://el\">%DadosMsg%</f>\n"
    "[GrupoMsgRet]\nGrupoMsg=autenticarContribuinteResponse\n";

// Opening the session reads the hash from `return` inside the group named in `[GrupoMsgRet]`.
// Closing sends that hash as `hashIdentificador`, and any reply counts as success. With saving on,
// the four files are named by lot number 7.
TEST(NFSeSessao, OpenHashClosesAndFilesAreNamedByLot) {
  CenarioEnvio s("sessao", "EL", kEL);
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.transporte.respostas = {
      "<autenticarContribuinteResponse><return>HASH42</return>"
      "</autenticarContribuinteResponse>"};
  auto abrir = TNFSeAbrirSessao::Criar(s.comp.get(), *s.notas);
  abrir->NumeroLote = "7";
  abrir->Executar();
  auto fechar = TNFSeFecharSessao::Criar(s.comp.get(), *s.notas);
  fechar->NumeroLote = "7";
  fechar->HashIdent = abrir->HashIdent;
  s.transporte.respostas = {"<qualquer/>"};
  EXPECT_TRUE(fechar->Executar());
  ASSERT_EQ(s.transporte.envios.size(), 2u);
  EXPECT_EQ(abrir->HashIdent, "HASH42");
  EXPECT_NE(s.transporte.envios[1].dados.find("hashIdentificador>HASH42<"), std::string::npos)
      << s.transporte.envios[1].dados;
  EXPECT_NE(s.transporte.envios[0].dados.find("autenticarContribuinte"), std::string::npos);
  for (const char* nome : {"7-abr-ses.xml", "7-sesA.xml", "7-fec-ses.xml", "7-sesF.xml"})
    EXPECT_TRUE(std::filesystem::exists(s.pasta + "salvos/" + nome)) << nome;
}

// The lot goes in the session the answer names, or not at all.
TEST(NFSeSessao, AnOpeningThatNamesNoSessionFails) {
  // This definition has no `[GrupoMsgRet]` section, so the hash in the reply cannot be found.
  const std::string sem_grupo = kURL +
                                "[Geral]\nPrefixo3=el:\n[SoapAction]\nAbrirSessao=abrir\n"
                                "[AbrirSessao]\nTexto1=<a xmlns:el=\"http://el\">%DadosMsg%</a>\n";
  const std::string sem_sessao =
      "A prefeitura não informou o identificador da sessão; o lote não foi enviado";
  // `aberta` is what `Executar` must return, `hash` is the `HashIdent` expected afterwards, and an
  // empty `mensagem` means `Msg` must be empty.
  struct Case {
    const char* name;
    std::string definicao;
    const char* resposta;
    bool aberta;
    const char* hash;
    std::string mensagem;  // found in Msg
  };
  // Only the first case finds a hash. Without the group, or without a `return`, opening fails with
  // the missing-session message. A `mensagens` element is reported as the municipality's own text.
  const Case cases[] = {
      {"hash in the definition's group", kEL,
       "<autenticarContribuinteResponse><return>HASH42</return></autenticarContribuinteResponse>",
       true, "HASH42", ""},
      {"group already cut to the return's text", sem_grupo,
       "<autenticarContribuinteResponse><return>HASH42</return></autenticarContribuinteResponse>",
       false, "", sem_sessao},
      {"no return", kEL, "<autenticarContribuinteResponse/>", false, "", sem_sessao},
      {"the municipality's message", kEL,
       "<autenticarContribuinteResponse><mensagens>E001 - Senha invalida</mensagens>"
       "</autenticarContribuinteResponse>",
       false, "", "Senha invalida"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CenarioEnvio s("sessao_sem_hash", "EL", c.definicao);
    s.transporte.respostas = {c.resposta};
    auto abrir = TNFSeAbrirSessao::Criar(s.comp.get(), *s.notas);
    abrir->NumeroLote = "7";
    EXPECT_EQ(abrir->Executar(), c.aberta);
    EXPECT_EQ(abrir->HashIdent, c.hash);
    if (c.mensagem.empty()) {
      EXPECT_EQ(abrir->Msg(), "");
    } else {
      EXPECT_NE(abrir->Msg().find(c.mensagem), std::string::npos) << abrir->Msg();
    }
  }
}

// Without an `AbrirSessao` template, opening raises the unavailable-feature message for the
// provider.
TEST(NFSeSessao, NoEnvelopeNoSession) {
  CenarioEnvio s("sessao_sem", "EL", kURL + "[SoapAction]\nAbrirSessao=abrir\n");
  auto abrir = TNFSeAbrirSessao::Criar(s.comp.get(), *s.notas);
  EXPECT_EQ(Mensagem([&] { abrir->Executar(); }),
            "A funcionalidade [Abrir Sessão] não foi disponibilizada pelo provedor: EL");
}

// The free call wraps the caller's XML in a header and a data element, both namespaced with the
// given SOAP action. The header holds the configured state code and a `versaoDados` copied from
// the request's `versao` attribute, left empty when that attribute is absent. The URL and action
// are used exactly as given.
TEST(NFSeEnvioWebService, CallersXmlInTheExchangeEnvelope) {
  struct Caso {
    const char* nome;
    const char* xml;
    const char* resposta;
    const char* versao;
    const char* retws;
  };
  // `RetWS` is the content of the SOAP body. The body tag is matched regardless of case and even
  // behind an extra prefix. A reply with no body yields an empty string while `Executar` still
  // returns true.
  const Caso casos[] = {
      {"Versao", "<Pedido versao='2.01'><x/></Pedido>",
       "<soap:Envelope><SOAP:BODY><r>ok</r></SOAP:BODY></soap:Envelope>", "2.01", "<r>ok</r>"},
      {"NoVersao", "<Pedido/>", "<semCorpo/>", "", ""},
      {"PrefixedBody", "<Pedido/>", "<e><x:soap:Body><r/></x:soap:Body></e>", "", "<r/>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioEnvio s(std::string("livre_") + c.nome, "Belford", kURL);
    s.comp->Configuracoes().Geral().SetSalvar(true);
    s.transporte.respostas = {c.resposta};
    auto op = TNFSeEnvioWebService::Criar(s.comp.get());
    op->XMLEnvio = c.xml;
    op->URLEnvio = "https://livre.exemplo/ws";
    op->SoapActionEnvio = "http://livre/Acao";
    EXPECT_TRUE(op->Executar());
    ASSERT_EQ(s.transporte.envios.size(), 1u);
    EXPECT_EQ(s.transporte.envios[0].url, "https://livre.exemplo/ws");
    EXPECT_EQ(s.transporte.envios[0].acao, "http://livre/Acao");
    const std::string uf =
        "<cUF>" + std::to_string(s.comp->Configuracoes().WebServices().UFCodigo()) + "</cUF>";
    EXPECT_NE(s.transporte.envios[0].dados.find("<nfeCabecMsg xmlns=\"http://livre/Acao\">" + uf +
                                                "<versaoDados>" + c.versao +
                                                "</versaoDados></nfeCabecMsg>"),
              std::string::npos)
        << s.transporte.envios[0].dados;
    EXPECT_NE(s.transporte.envios[0].dados.find("<nfeDadosMsg xmlns=\"http://livre/Acao\">" +
                                                std::string(c.xml) + "</nfeDadosMsg>"),
              std::string::npos);
    EXPECT_EQ(op->RetWS(), c.retws);
    // Even with saving on, the free call creates no `salvos` folder.
    EXPECT_FALSE(std::filesystem::exists(s.pasta + "salvos"));
  }
}

}  // namespace
}  // namespace vorn
