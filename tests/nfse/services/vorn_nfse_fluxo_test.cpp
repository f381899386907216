/*
 * Tests the NFSe component's send, query, cancellation and substitution flows against a transport
 * that replays queued answers in order and a sleeper that records each wait. Every scenario sets a
 * first wait of 2000 ms, 10 attempts and a 3000 ms interval, and turns on the lot query after
 * sending, so each expected wait list can be traced from those three numbers. Helpers build
 * provider answers as XML text; each case queues them in the order the flow posts, then checks the
 * SOAP actions posted, the waits, the notes' state and the message raised. Later tests cover the
 * preconditions checked before any signing or post, IPM's cancellation and the two-way link
 * between component and report.
 */
#include "nfse/services/vorn_nfse_fluxo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/vorn_dfe_exception.h"
#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/text.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/cenario_teste.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/nfse/services/relatorio_falso.h"
#include "tests/nfse/services/web_services_conf_teste.h"
#include "tests/support/nota_teste.h"
#include "tests/support/scoped_globals.h"

namespace vorn {

namespace {

using testing::Ler;
using testing::Mensagem;
using testing::RelatorioFalso;

// Every service of the flows with an address, an action and an envelope.
std::string Definicao(const std::string& versao = "1.00") {
  // Each service's action is named after its section, so the action lists in the tests read as
  // service names; every envelope wraps %DadosMsg% in <e> and schema validation is off.
  std::string urls, acoes, envelopes;
  const char* servicos[][3] = {
      {"RecepcaoLoteRPS", "Recepcionar", "Recepcionar"},
      {"ConsultaSitLoteRPS", "ConsSit", "ConsSit"},
      {"ConsultaLoteRPS", "ConsLote", "ConsLote"},
      {"ConsultaNFSeRPS", "ConsNFSeRps", "ConsNFSeRps"},
      {"ConsultaNFSe", "ConsNFSe", "ConsNFSe"},
      {"CancelaNFSe", "Cancelar", "Cancelar"},
      {"RecepcaoSincrono", "RecSincrono", "RecSincrono"},
      {"SubstituiNFSe", "Substituir", "Substituir"},
      {"AbrirSessao", "AbrirSessao", "AbrirSessao"},
      {"FecharSessao", "FecharSessao", "FecharSessao"},
  };
  // Each row gives the URL key, the action key and the envelope section; the same addresses serve
  // production and homologation.
  for (const auto& s : servicos) {
    urls += std::string(s[0]) + "=https://ws.exemplo/" + s[0] + "\n";
    acoes += std::string(s[1]) + "=" + s[1] + "\n";
    envelopes += "[" + std::string(s[2]) + "]\nTexto1=<e>%DadosMsg%</e>\n";
  }
  return "[URL_P]\n" + urls + "[URL_H]\n" + urls + "[SoapAction]\n" + acoes + envelopes +
         "[XML]\nVersaoXML=" + versao + "\n[Schemas]\nValidar=0\n";
}

// A receipt for lot 7 with protocol P7, which later queries must carry.
const std::string kRecibo =
    "<EnviarLoteRpsResposta><NumeroLote>7</NumeroLote><Protocolo>P7</Protocolo>"
    "</EnviarLoteRpsResposta>";

// The situation query's answer for lot 7; "4" ends the situation loop in the tests below, "2"
// repeats it.
std::string Sit(const std::string& situacao) {
  return "<ConsultarSituacaoLoteRpsResposta><NumeroLote>7</NumeroLote><Situacao>" + situacao +
         "</Situacao></ConsultarSituacaoLoteRpsResposta>";
}

// An invoice of RPS `rps`; `cancelamento` goes beside it.
std::string CompNfse(const std::string& numero, const std::string& cancelamento = "",
                     const std::string& rps = "123") {
  // The invoice carries CV plus its number as the verification code and RPS `rps`, series A1, type
  // 1, matching the note the tests fill.
  return "<CompNfse><Nfse><InfNfse><Numero>" + numero + "</Numero><CodigoVerificacao>CV" + numero +
         "</CodigoVerificacao><DataEmissao>2024-03-05T10:00:00</DataEmissao><IdentificacaoRps>"
         "<Numero>" +
         rps + "</Numero><Serie>A1</Serie><Tipo>1</Tipo></IdentificacaoRps></InfNfse></Nfse>" +
         cancelamento + "</CompNfse>";
}

// The cancellation an invoice the query returns carries.
std::string Cancelamento(const std::string& numero) {
  return "<NfseCancelamento><Confirmacao><Pedido><InfPedidoCancelamento><IdentificacaoNfse>"
         "<Numero>" +
         numero +
         "</Numero></IdentificacaoNfse><CodigoCancelamento>1</CodigoCancelamento>"
         "</InfPedidoCancelamento></Pedido><DataHora>2024-03-05T11:00:00</DataHora></Confirmacao>"
         "</NfseCancelamento>";
}

// An empty situation or note list leaves its element out, so Lote("2", "") reads as not yet
// processed with no invoice.
std::string Lote(const std::string& situacao, const std::string& notas) {
  return "<ConsultarLoteRpsResposta>" +
         (situacao.empty() ? "" : "<Situacao>" + situacao + "</Situacao>") +
         (notas.empty() ? "" : "<ListaNfse>" + notas + "</ListaNfse>") +
         "</ConsultarLoteRpsResposta>";
}

// An ABRASF message list of one message with `campos`.
std::string Erros(const std::string& campos) {
  // The message text is the provider's "not processed" wording, which the version 2 flow treats
  // like situation 2.
  return "<ListaMensagemRetorno><MensagemRetorno>" + campos +
         "<Mensagem>Lote ainda nao processado</Mensagem></MensagemRetorno></ListaMensagemRetorno>";
}

// The scenario with a sleeper that records every wait, the waits and
// attempts of the settings, and the lot queried after it is sent. The flows
// work on the component's own notes.
struct CenarioFluxo : testing::Cenario {
  testing::SonoGravado sono;

  CenarioFluxo(const std::string& nome, const std::string& provedor, const std::string& definicao,
               TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taProducao)
      : testing::Cenario("fluxo_" + nome, provedor, definicao, ambiente) {
    // These values set the waits: the first wait is 2000, each repeat waits 3000, up to 10
    // attempts.
    TWebServicesConf& ws = comp->Configuracoes().WebServices();
    ws.SetAguardarConsultaRet(2000);
    ws.SetTentativas(10);
    ws.SetIntervaloTentativas(3000);
    comp->Configuracoes().Geral().SetConsultaLoteAposEnvio(true);
  }
  TNFSe& Nota() {
    TNFSe& n = comp->NotasFiscais().Add().NFSe();
    // The filled note carries RPS 123, series A1, type 1, which the answers and queries below
    // expect.
    teste::NotaTeste().Preencher(n);
    return n;
  }
  TWebServices& WS() { return comp->WebServices(); }
  // The SOAP action of every post, in order.
  std::vector<std::string> Acoes() const {
    std::vector<std::string> a;
    // Taken from the recorded posts, so each element is one post in order.
    for (const auto& e : transporte.envios) a.push_back(e.acao);
    return a;
  }
};

using Acoes = std::vector<std::string>;
using Esperas = std::vector<int64_t>;

TEST(Fluxo, WithoutQueryAfterSendingTheSendDecides) {
  CenarioFluxo s("sem_consulta", "CIGA", Ler(testing::Dados() + "CIGA.ini"));
  // With the lot query off, the send alone decides the result.
  s.comp->Configuracoes().Geral().SetConsultaLoteAposEnvio(false);
  s.Nota();
  s.transporte.respostas = {kRecibo};
  EXPECT_TRUE(s.comp->Enviar(7, false));
  EXPECT_EQ(s.transporte.envios.size(), 1u);
  EXPECT_TRUE(s.sono.duracoes.empty());
  // The receipt's protocol and lot number are stored for the queries even though none is made.
  EXPECT_EQ(s.WS().ConsLote().Protocolo, "P7");
  EXPECT_EQ(s.WS().ConsSitLoteRPS().NumeroLote, "7");
}

TEST(Fluxo, Ve100AsksTheSituationThenTheLot) {
  CenarioFluxo s("ve100", "CIGA", Ler(testing::Dados() + "CIGA.ini"));
  s.Nota();
  // Traced: 2000 before the first situation query, 3000 after each of the two "2" answers, then
  // 2000 before the lot query once "4" arrives: four waits and five posts.
  s.transporte.respostas = {kRecibo, Sit("2"), Sit("2"), Sit("4"), Lote("", CompNfse("900"))};
  EXPECT_TRUE(s.comp->Enviar("7", false));
  EXPECT_EQ(s.transporte.envios.size(), 5u);
  EXPECT_EQ(s.sono.duracoes, (Esperas{2000, 3000, 3000, 2000}));
  NotaFiscal& nota = s.comp->NotasFiscais().Items(0);
  EXPECT_TRUE(nota.Confirmada());
  EXPECT_EQ(nota.NFSe().Numero, "900");
  EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
}

TEST(Fluxo, Ve200RepeatsTheLotQueryWhileNotProcessed) {
  struct Caso {
    const char* nome;
    std::vector<std::string> respostas;  // after the receipt
    int32_t tentativas;
    uint32_t intervalo;
    bool pelo_setter;
    size_t consultas;
    Esperas esperas;
  };
  const std::string comNota = Lote("", CompNfse("900"));
  // NotProcessedThenInvoice: situation 2, a 3000 wait, then the invoice, two queries. Situation 3
  // without an invoice stops after one query. Zero attempts stop after the first. An interval of
  // 500 written without the setter yields a 1000 ms wait. Two "not processed" messages, one with
  // blanks around E92, count as situation 2, giving three queries.
  const Caso casos[] = {
      {"NotProcessedThenInvoice", {Lote("2", ""), comNota}, 10, 3000, true, 2, {2000, 3000}},
      {"NoInvoiceNotTwo", {Lote("3", ""), comNota}, 10, 3000, true, 1, {2000}},
      {"NoAttempts", {Lote("2", ""), comNota}, 0, 3000, false, 1, {2000}},
      {"Interval500", {Lote("2", ""), comNota}, 10, 500, false, 2, {2000, 1000}},
      // "Lote ainda nao processado" without a situation says the same.
      {"E92ThenInvoice",
       {"<ConsultarLoteRpsResposta>" + Erros("<Codigo>E92</Codigo>") +
            "</ConsultarLoteRpsResposta>",
        "<ConsultarLoteRpsResposta>" + Erros("<Codigo> E92 </Codigo>") +
            "</ConsultarLoteRpsResposta>",
        comNota},
       10,
       3000,
       true,
       3,
       {2000, 3000, 3000}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioFluxo s(std::string("ve200_") + c.nome, "Belford",
                   Ler(testing::Dados() + "Belford.ini"));
    if (c.pelo_setter) {
      s.comp->Configuracoes().WebServices().SetTentativas(c.tentativas);
      s.comp->Configuracoes().WebServices().SetIntervaloTentativas(c.intervalo);
    } else {
      // Writes the attempts and interval without the setters, so values the setters would not keep
      // reach the flow.
      TWebServicesConfTeste::Definir(s.comp->Configuracoes().WebServices(), c.tentativas,
                                     c.intervalo);
    }
    s.Nota();
    s.transporte.respostas = {kRecibo};
    for (const std::string& r : c.respostas) s.transporte.respostas.push_back(r);
    // Some cases end in a raise; running the send through Mensagem keeps the loop going to the
    // checks.
    Mensagem([&] { s.comp->Enviar("7", false); });
    // One post for the send plus one for each lot query.
    EXPECT_EQ(s.transporte.envios.size(), 1 + c.consultas);
    EXPECT_EQ(s.sono.duracoes, c.esperas);
    EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
  }
}

// What the lot's answers say, in the failure's text and in the mark a lot
// processed with errors leaves on its notes.
TEST(Fluxo, WhatTheLotsAnswersSay) {
  auto mensagem = [](const char* codigo, const char* texto, const char* correcao = "") {
    return std::string("<MensagemRetorno><Codigo>") + codigo + "</Codigo><Mensagem>" + texto +
           "</Mensagem>" + (*correcao ? std::string("<Correcao>") + correcao + "</Correcao>" : "") +
           "</MensagemRetorno>";
  };
  auto lista = [](const std::string& m) {
    return "<ListaMensagemRetorno>" + m + "</ListaMensagemRetorno>";
  };
  const std::string e10 = lista(mensagem("E10", "RPS ja informado"));
  const std::string erros = lista(mensagem("E4", "Aliquota invalida"));
  // An E10 answer is prefixed with a sentence naming the RPS and joined to the provider's text by
  // CRLF.
  const std::string ja_e_nota =
      "O RPS 123 já é uma nota na prefeitura: consulte a nota na prefeitura antes de enviar o RPS "
      "de novo\r\nRPS ja informado";
  struct Caso {
    const char* nome;
    const char* provedor;
    std::vector<std::string> respostas;
    std::string mensagem;
    std::string situacao;  // the notes' mark
  };
  // Cases: E10 at the send gives that text and marks nothing; an E10 naming RPS 124 names that
  // RPS; plain errors join by CRLF with the empty Correcao left out; situation 3 followed by the
  // lot's errors, or with its own errors, gives their text and marks the notes "3"; situation 3
  // whose lot answers E10 gives the E10 text; version 2 errors mark "3" only when a situation is
  // present.
  const Caso casos[] = {
      {"E10AtTheSend",
       "CIGA",
       {"<EnviarLoteRpsResposta>" + e10 + "</EnviarLoteRpsResposta>"},
       ja_e_nota,
       ""},
      {"E10NamingItsRps",
       "CIGA",
       {"<EnviarLoteRpsResposta>" +
        lista("<MensagemRetorno><IdentificacaoRps><Numero>124</Numero></IdentificacaoRps>"
              "<Codigo>E10</Codigo><Mensagem>RPS ja informado</Mensagem></MensagemRetorno>") +
        "</EnviarLoteRpsResposta>"},
       ReplaceAll(ja_e_nota, "RPS 123", "RPS 124"),
       ""},
      {"PlainErrorsWithoutEmptyParts",
       "CIGA",
       {"<EnviarLoteRpsResposta>" +
        lista(mensagem("E4", "Campo ausente") +
              mensagem("E11", "Numero do RPS invalido", "Informe o numero")) +
        "</EnviarLoteRpsResposta>"},
       "Campo ausente\r\nNumero do RPS invalido\r\nInforme o numero",
       ""},
      {"Situation3ThenTheLotsErrors",
       "CIGA",
       {kRecibo, Sit("3"), "<ConsultarLoteRpsResposta>" + erros + "</ConsultarLoteRpsResposta>"},
       "Aliquota invalida",
       "3"},
      {"Situation3WithItsErrors",
       "CIGA",
       {kRecibo,
        "<ConsultarSituacaoLoteRpsResposta><NumeroLote>7</NumeroLote><Situacao>3"
        "</Situacao>" +
            erros + "</ConsultarSituacaoLoteRpsResposta>"},
       "Aliquota invalida",
       "3"},
      {"Situation3ButTheRpsIsAnInvoice",
       "CIGA",
       {kRecibo, Sit("3"), "<ConsultarLoteRpsResposta>" + e10 + "</ConsultarLoteRpsResposta>"},
       ja_e_nota,
       ""},
      {"Ve200Situation3WithItsErrors",
       "Belford",
       {kRecibo,
        "<ConsultarLoteRpsResposta><Situacao>3</Situacao>" + erros + "</ConsultarLoteRpsResposta>"},
       "Aliquota invalida",
       "3"},
      {"Ve200ErrorsWithoutSituation",
       "Belford",
       {kRecibo, "<ConsultarLoteRpsResposta>" + erros + "</ConsultarLoteRpsResposta>"},
       "Aliquota invalida",
       ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioFluxo s(std::string("respostas_") + c.nome, c.provedor,
                   Ler(testing::Dados() + c.provedor + ".ini"));
    s.Nota();
    // Answers are consumed in this order, one per post.
    s.transporte.respostas = {c.respostas.begin(), c.respostas.end()};
    EXPECT_EQ(Mensagem([&] { s.comp->Enviar("7", false); }), c.mensagem);
    // The mark is the note's Situacao field after the flow.
    EXPECT_EQ(s.comp->NotasFiscais().Items(0).NFSe().Situacao, c.situacao);
  }
}

TEST(Fluxo, FailureWithoutProviderMessageIsNamed) {
  struct Caso {
    const char* nome;
    std::string resposta;
  };
  const Caso casos[] = {
      {"Empty", "<ConsultarLoteRpsResposta/>"},
      {"Blank", "\r\n\r\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The failure names the layout description and the provider when the answer has no message of
    // its own, whether empty XML or blank lines.
    CenarioFluxo s(std::string("sem_mensagem_") + c.nome, "Betha", Definicao("2.00"));
    s.Nota();
    s.transporte.respostas = {c.resposta};
    EXPECT_EQ(Mensagem([&] { s.WS().ConsultaLoteRps("7", "P"); }),
              "Falha na operação [" + DescricaoLayOutNFSe(TLayOutNFSe::LayNfseConsultaLote) +
                  "] sem mensagem do provedor: Betha");
  }
}

TEST(Fluxo, SynchronousSendQueriesTheNewLot) {
  CenarioFluxo s("sincrono", "Belford", Definicao("2.00"));
  s.Nota();
  // A stale lot number, which the synchronous answer must replace.
  s.WS().ConsLote().NumeroLote = "antigo";
  s.transporte.respostas = {
      "<EnviarLoteRpsSincronoResposta><NumeroLote>8</NumeroLote><Protocolo>P8</Protocolo>"
      "</EnviarLoteRpsSincronoResposta>",
      Lote("", CompNfse("900"))};
  EXPECT_TRUE(s.comp->EnviarSincrono("8", false));
  EXPECT_EQ(s.WS().ConsLote().NumeroLote, "8");
  EXPECT_EQ(s.WS().ConsLote().Protocolo, "P8");
  // Belford goes straight to the lot query after one 2000 wait, with no situation query.
  EXPECT_EQ(s.Acoes(), (Acoes{"RecSincrono", "ConsLote"}));
  EXPECT_EQ(s.sono.duracoes, (Esperas{2000}));
}

TEST(Fluxo, CancellationIsFollowedByTheProvidersQuery) {
  // SystemPro queries by invoice number, page 1; the default by the first
  // note's RPS.
  CenarioFluxo s("canc_rps", "CIGA", Ler(testing::Dados() + "CIGA.ini"));
  // The note is invoice 55; the queued answers accept the cancellation, then return invoice 55
  // cancelled to the RPS query.
  s.Nota().Numero = "55";
  s.transporte.respostas = {
      "<CancelarNfseResposta><Cancelamento><Confirmacao><DataHora>2024-03-05T10:00:00</DataHora>"
      "</Confirmacao></Cancelamento></CancelarNfseResposta>",
      "<ConsultarNfseRpsResposta>" + CompNfse("55", Cancelamento("55")) +
          "</ConsultarNfseRpsResposta>"};
  EXPECT_TRUE(s.comp->CancelarNFSe("1", "55", "motivo", ""));
  ASSERT_EQ(s.transporte.envios.size(), 2u);
  // The query takes the RPS of the first note, not the invoice number.
  EXPECT_EQ(s.WS().ConsNFSeRps().NumeroRps, "123");
  EXPECT_EQ(s.WS().ConsNFSeRps().Serie, "A1");
  EXPECT_EQ(s.WS().ConsNFSeRps().Tipo, "1");
  EXPECT_EQ(s.sono.duracoes, (Esperas{2000}));
}

// A cancellation is done only when the query that follows it shows the
// invoice asked for cancelled; otherwise it was accepted, in doubt, and the
// text says what the query showed. An invoice already cancelled is said as
// one, with no query.
TEST(Fluxo, CancellationIsDoneOnlyWhenTheQueryShowsIt) {
  // The expected messages are aceito, then what the query showed, then duvida.
  const std::string aceito =
      "O cancelamento da nota 55 foi aceito pela prefeitura em 05/03/2024 10:00:00, mas a "
      "consulta que o confirma trouxe ";
  const std::string duvida =
      ", e não a nota 55 cancelada: confira na prefeitura se ela está cancelada antes de pedir "
      "o cancelamento de novo";
  struct Case {
    const char* nome;
    std::string cancelamento;  // the answer to the cancellation
    std::string consulta;      // the invoices the query returns
    const char* classe;        // what is raised; empty: nothing
    std::string mensagem;
    bool confirmada;
  };
  const std::string aceita =
      "<CancelarNfseResposta><Cancelamento><Confirmacao><DataHora>2024-03-05T10:00:00</DataHora>"
      "</Confirmacao></Cancelamento></CancelarNfseResposta>";
  auto recusa = [](const std::string& codigo, const std::string& texto) {
    return "<CancelarNfseResposta><ListaMensagemRetorno><MensagemRetorno><Codigo>" + codigo +
           "</Codigo><Mensagem>" + texto +
           "</Mensagem></MensagemRetorno></ListaMensagemRetorno></CancelarNfseResposta>";
  };
  // An invoice matches 55 with leading zeros and among others. When it is not shown cancelled,
  // EVornDFeCancelamentoAceito is raised; the note is still confirmed whenever an invoice of its
  // RPS 123 came back, as "another RPS's invoice" shows. E79 raises EVornDFeNotaJaCancelada and
  // any other refusal the provider's text, both without a query.
  const Case cases[] = {
      {"the invoice cancelled", aceita, CompNfse("55", Cancelamento("55")), "", "", true},
      {"its number with leading zeros", aceita, CompNfse("0055", Cancelamento("0055")), "", "",
       true},
      {"it among others", aceita,
       CompNfse("79999", "", "777777") + CompNfse("55", Cancelamento("55")), "", "", true},
      {"the invoice not cancelled", aceita, CompNfse("55"), "EVornDFeCancelamentoAceito",
       aceito + "a nota 55 (RPS 123) sem cancelamento" + duvida, true},
      {"another RPS's invoice", aceita, CompNfse("79999", "", "777777"),
       "EVornDFeCancelamentoAceito", aceito + "a nota 79999 (RPS 777777) sem cancelamento" + duvida,
       false},
      {"another invoice cancelled", aceita, CompNfse("79999", Cancelamento("79999")),
       "EVornDFeCancelamentoAceito", aceito + "a nota 79999 (RPS 123) cancelada" + duvida, true},
      {"two others", aceita, CompNfse("56") + CompNfse("79999", "", "777777"),
       "EVornDFeCancelamentoAceito",
       aceito +
           "a nota 56 (RPS 123) sem cancelamento e a nota 79999 (RPS 777777) sem cancelamento" +
           duvida,
       true},
      {"already cancelled", recusa("E79", "Nfse ja cancelada"), "", "EVornDFeNotaJaCancelada",
       "A nota 55 já estava cancelada na prefeitura; não foi este pedido que a cancelou: E79 - "
       "Nfse ja cancelada",
       false},
      {"another refusal", recusa("E4", "Nfse inexistente"), "", "EVornDFeException",
       "Nfse inexistente", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    CenarioFluxo s(std::string("canc_mostra_") + c.nome, "CIGA",
                   Ler(testing::Dados() + "CIGA.ini"));
    s.Nota();
    s.transporte.respostas = {
        c.cancelamento, "<ConsultarNfseRpsResposta>" + c.consulta + "</ConsultarNfseRpsResposta>"};
    std::string classe, mensagem;
    try {
      EXPECT_TRUE(s.comp->CancelarNFSe("1", "55", "motivo", ""));
    } catch (const EVornDFeException& e) {
      classe = e.ClassName();
      mensagem = e.Message();
    }
    EXPECT_EQ(classe, c.classe);
    EXPECT_EQ(mensagem, c.mensagem);
    // Refused, nothing is queried.
    EXPECT_EQ(s.transporte.envios.size(), c.consulta.empty() ? 1u : 2u);
    EXPECT_EQ(s.comp->NotasFiscais().Items(0).Confirmada(), c.confirmada);
  }
}

TEST(Fluxo, ElSessionWrapsTheSend) {
  CenarioFluxo s("el", "EL",
                 Definicao() + "[GrupoMsgRet]\nGrupoMsg=autenticarContribuinteResponse\n");
  s.comp->Configuracoes().Geral().SetConsultaLoteAposEnvio(false);
  s.Nota();
  // The close fails in transport after a good send.
  int posts = 0;
  // This handler replaces the queued answers: the first post returns hash H123, later posts return
  // protocol P7, and the third post reports an internal failure.
  s.comp->OnTransmit = [&](const std::string& dados, const std::string&, const std::string& acao,
                           const std::string&, std::string& resposta, int& http, int& interno) {
    s.transporte.envios.push_back({dados, "", acao, ""});
    ++posts;
    http = 200;
    // An internal code of 1 on the third post, the session close, is the transport failure.
    interno = posts == 3 ? 1 : 0;
    resposta = "<autenticarContribuinteResponse>" +
               std::string(posts == 1 ? "<return>H123</return>"
                                      : "<numeroProtocolo>P7</numeroProtocolo>") +
               "</autenticarContribuinteResponse>";
  };
  // The send succeeds, but the failed close still raises a message.
  EXPECT_NE(Mensagem([&] { s.comp->Enviar("7", false); }), "");
  EXPECT_EQ(s.Acoes(), (Acoes{"AbrirSessao", "Recepcionar", "FecharSessao"}));
  EXPECT_EQ(s.WS().EnviarLoteRPS().HashIdent, "H123");
  EXPECT_EQ(s.WS().FecharSessao().HashIdent, "H123");
  // The close's data carries the hash taken from the session opening.
  EXPECT_NE(s.transporte.envios[2].dados.find("hashIdentificador>H123<"), std::string::npos);
}

// The flow goes on past a failure the log handler takes, so what follows
// each provider's cancellation shows without its own answers.
TEST(Fluxo, WhatFollowsTheCancellation) {
  struct Caso {
    const char* provedor;
    Acoes acoes;
    bool resultado;
  };
  // Only WebISSv2 and Tiplanv2 return true; SystemPro follows with an invoice query and GINFES
  // with an RPS query, the rest with nothing.
  const Caso casos[] = {
      {"ISSNet", {"Cancelar"}, false},
      {"EL", {"Cancelar"}, false},
      {"CONAM", {"Cancelar"}, false},
      {"SystemPro", {"Cancelar", "ConsNFSe"}, false},
      {"WebISSv2", {"Cancelar"}, true},
      {"Tiplanv2", {"Cancelar"}, true},
      {"GINFES", {"Cancelar", "ConsNFSeRps"}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.provedor);
    CenarioFluxo s(std::string("apos_canc_") + c.provedor, c.provedor, Definicao());
    // Marking each log handled lets the flow continue past the failures the "<x/>" answer causes.
    s.comp->OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
    TNFSe& n = s.Nota();
    n.Numero = "55";
    s.transporte.respostas = {"<x/>"};
    EXPECT_EQ(s.comp->CancelarNFSe("1", "55", "m", ""), c.resultado);
    EXPECT_EQ(s.Acoes(), c.acoes);
    const bool consulta = c.acoes.size() > 1;
    // Exactly one 2000 wait precedes a follow-up query, and none is made without it.
    EXPECT_EQ(s.sono.duracoes, consulta ? Esperas{2000} : Esperas{});
    if (std::string(c.provedor) == "SystemPro") {
      EXPECT_EQ(s.WS().ConsNFSe().NumeroNFSe, "55");
      // SystemPro queries by the invoice number, page 1.
      EXPECT_EQ(s.WS().ConsNFSe().Pagina, 1);
    }
  }
}

TEST(Fluxo, SynchronousFollowUpByProvider) {
  const std::string recibo =
      "<EnviarLoteRpsSincronoResposta><NumeroLote>8</NumeroLote><Protocolo>P8</Protocolo>"
      "</EnviarLoteRpsSincronoResposta>";
  const std::string recibo_dsf =
      "<RetornoEnvioLoteRPS><Cabecalho><Sucesso>true</Sucesso><NumeroLote>8</NumeroLote>"
      "</Cabecalho></RetornoEnvioLoteRPS>";
  const std::string com_nota = Lote("", CompNfse("900"));
  // ISSDSF's invoice, in its own fields.
  const std::string com_nota_dsf =
      Lote("",
           "<CompNfse><Nota><NumeroNota>900</NumeroNota><CodigoVerificacao>CV900"
           "</CodigoVerificacao><DataProcessamento>2024-03-05T10:00:00</DataProcessamento>"
           "<NumeroRPS>123</NumeroRPS><SerieRPS>A1</SerieRPS></Nota></CompNfse>");
  struct Caso {
    const char* nome;
    const char* provedor;
    TpcnTipoAmbiente ambiente;
    std::vector<std::string> respostas;
    Acoes acoes;
    bool resultado = true;
    bool consulta_apos_envio = true;
    std::string versao = "1.00";  // of the definition
  };
  const auto P = TpcnTipoAmbiente::taProducao;
  // Invoices in the answer end the flow; CIGA asks the situation then the lot, which has no
  // invoice, so the result is false; 4R in homologation asks nothing; the follow-up off or a
  // failed send asks nothing; version 2 repeats the lot query while it reads "2"; IssDSF asks the
  // situation, then repeats the lot query until its own invoice fields arrive.
  const Caso casos[] = {
      {"InvoicesAtOnce",
       "Belford",
       P,
       {"<EnviarLoteRpsSincronoResposta><ListaNfse>" + CompNfse("900") +
        "</ListaNfse></EnviarLoteRpsSincronoResposta>"},
       {"RecSincrono"}},
      {"Ve100SituationThenLot",
       "CIGA",
       P,
       {recibo, Sit("4"), Lote("", "")},
       {"RecSincrono", "ConsSit", "ConsLote"},
       false},
      {"FourRHomologation", "4R", TpcnTipoAmbiente::taHomologacao, {recibo}, {"RecSincrono"}},
      {"FollowUpOff", "Belford", P, {recibo, com_nota}, {"RecSincrono"}, true, false, "2.00"},
      {"FailedSendAsksNothing",
       "Belford",
       P,
       {"<EnviarLoteRpsSincronoResposta/>", com_nota},
       {"RecSincrono"},
       false,
       true,
       "2.00"},
      {"Ve200RepeatsWhileNotProcessed",
       "Belford",
       P,
       {recibo, Lote("2", ""), Lote("2", ""), com_nota},
       {"RecSincrono", "ConsLote", "ConsLote", "ConsLote"},
       true,
       true,
       "2.00"},
      {"IssDSFRepeatsWhileNotProcessed",
       "IssDSF",
       P,
       {recibo_dsf, Sit("4"), Lote("2", ""), com_nota_dsf},
       {"RecSincrono", "ConsSit", "ConsLote", "ConsLote"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioFluxo s(std::string("sinc_") + c.nome, c.provedor, Definicao(c.versao), c.ambiente);
    s.comp->Configuracoes().Geral().SetConsultaLoteAposEnvio(c.consulta_apos_envio);
    s.comp->OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
    s.Nota();
    s.transporte.respostas.assign(c.respostas.begin(), c.respostas.end());
    EXPECT_EQ(s.comp->EnviarSincrono("8", false), c.resultado);
    EXPECT_EQ(s.Acoes(), c.acoes);
    EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
  }
}

TEST(Fluxo, TestSendQueriesOnceWithoutWaiting) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string versao;
    std::vector<std::string> respostas;
    Acoes acoes;
    Esperas esperas;
    bool resultado;
    const char* lote;  // the lot queries ask for
  };
  // SP waits only before its situation query and queries lot 44 from its receipt; Giap queries lot
  // 7 once without waiting; Governa stops after its send.
  const Caso casos[] = {
      // Only the situation query's own first wait.
      {"Ve100SituationThenLot",
       "SP",
       "1.00",
       {"<RetornoEnvioLoteRPS><Cabecalho><Sucesso>true</Sucesso><InformacoesLote>"
        "<NumeroLote>44</NumeroLote></InformacoesLote></Cabecalho></RetornoEnvioLoteRPS>",
        "<x/>"},
       {"Teste", "ConsSit", "ConsLote"},
       {2000},
       false,
       "44"},
      // No situation query, and a lot not yet processed is not asked again.
      {"Ve200LotOnce",
       "Giap",
       "2.00",
       {"<nfeResposta><notaFiscal><statusEmissao>200</statusEmissao><numeroNota>55</numeroNota>"
        "</notaFiscal></nfeResposta>",
        Lote("2", "")},
       {"Teste", "ConsLote"},
       {},
       false,
       "7"},
      // Governa's receipt never reads "true": its test send stops there.
      {"GovernaSendOnly",
       "Governa",
       "1.00",
       {"<RetornoLoteRps><InfRetRps><FlgRet>V</FlgRet><NumNot>5</NumNot><CodVer>C5</CodVer>"
        "</InfRetRps></RetornoLoteRps>",
        "<x/>"},
       {"Teste"},
       {},
       false,
       "7"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioFluxo s(
        std::string("teste_") + c.nome, c.provedor,
        Definicao(c.versao) + "[SoapAction]\nTeste=Teste\n[Teste]\nTexto1=<t>%DadosMsg%</t>\n");
    s.comp->OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
    NotaFiscal& nota = s.comp->NotasFiscais().Add();
    teste::NotaTeste().Preencher(nota.NFSe());
    // The note carries an original XML of its own alongside the filled fields.
    nota.SetXMLOriginal("<RPS><NumeroRPS>123</NumeroRPS></RPS>");
    // Zero attempts, so no query is repeated.
    TWebServicesConfTeste::Definir(s.comp->Configuracoes().WebServices(), 0, 3000);
    s.transporte.respostas.assign(c.respostas.begin(), c.respostas.end());
    EXPECT_EQ(s.WS().TestaEnvio("7"), c.resultado);
    EXPECT_EQ(s.Acoes(), c.acoes);
    EXPECT_EQ(s.sono.duracoes, c.esperas);
    EXPECT_EQ(s.WS().ConsLote().NumeroLote, c.lote);
    EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
  }
}

TEST(Fluxo, SubstitutionTakesTheLoadedNote) {
  CenarioFluxo s("subst_nota", "GINFES", Definicao());
  s.Nota().IdentificacaoRps.Numero = "321";
  s.transporte.respostas = {"<x/>"};
  s.comp->OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
  // The RPS number comes from the loaded note, and the invoice number, code and reason from the
  // call.
  s.WS().SubstituiNFSe("1", "55", "motivo");
  EXPECT_EQ(s.Acoes(), (Acoes{"Substituir"}));
  EXPECT_EQ(s.WS().SubNFSe().NumeroRps, "321");
  EXPECT_EQ(s.WS().SubNFSe().NumeroNFSe, "55");
  EXPECT_EQ(s.WS().SubNFSe().CodigoCancelamento, "1");
  EXPECT_EQ(s.WS().SubNFSe().MotivoCancelamento, "motivo");
  EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
}

// What Gera and ConsultaNFSe return is their operation's verdict.
TEST(Fluxo, GenerationAndInvoiceQueryReturnTheirResult) {
  struct Caso {
    const char* nome;
    std::string resposta;
    bool resultado;
  };
  const Caso casos[] = {
      {"Invoice", Lote("", CompNfse("900")), true},
      {"NoInvoice", "<ConsultarLoteRpsResposta/>", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioFluxo s(std::string("resultado_") + c.nome, "BHISS",
                   Definicao() +
                       "[URL_P]\nGerarNFSe=https://ws.exemplo/GerarNFSe\n[SoapAction]\n"
                       "Gerar=Gerar\n[Gerar]\nTexto1=<e>%DadosMsg%</e>\n");
    s.comp->OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
    s.Nota();
    // Builds the notes' XML before Gera sends it.
    s.comp->NotasFiscais().GerarNFSe();
    s.transporte.respostas = {c.resposta};
    EXPECT_EQ(s.WS().Gera(123, 7), c.resultado);
    EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
    EXPECT_EQ(
        s.WS().ConsultaNFSe(TDateTime::EncodeDate(2024, 5, 1), TDateTime::EncodeDate(2024, 5, 31),
                            "", 2, "", "", "", "", "", ""),
        c.resultado);
    // The page given to the query is stored with its other parameters.
    EXPECT_EQ(s.WS().ConsNFSe().Pagina, 2);
    EXPECT_EQ(s.Acoes(), (Acoes{"Gerar", "ConsNFSe"}));
    EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
  }
}

TEST(Fluxo, SubstitutionWithoutNotes) {
  CenarioFluxo s("subst", "GINFES", Definicao());
  EXPECT_EQ(Mensagem([&] { s.WS().SubstituiNFSe("1", "2", "m"); }),
            "ERRO: Nenhum RPS adicionado ao Lote");
  EXPECT_TRUE(s.transporte.envios.empty());
}

// --- preconditions ------------------------------------------------------------------

TEST(Componente, PreconditionsRaiseTheirMessagesBeforeAnything) {
  CenarioFluxo s("previas", "GINFES", Definicao());
  int assinados = 0;
  s.comp->SetOnAntesDeAssinar([&](std::string& xml, const std::string&, const std::string&,
                                  const std::string&, const std::string&,
                                  const std::string&) { ++assinados, xml += "<!---->"; });
  // Each call fails on its own precondition: no notes, then missing code, missing number, and for
  // substitution no notes last.
  EXPECT_EQ(Mensagem([&] { s.comp->Enviar("1", false); }), "ERRO: Nenhum RPS adicionado ao Lote");
  EXPECT_EQ(Mensagem([&] { s.comp->Gerar(1, 1, false); }),
            "ERRO: Nenhum RPS adicionado ao componente");
  EXPECT_EQ(Mensagem([&] { s.comp->CancelarNFSe("1", "2", "", ""); }),
            "ERRO: Nenhuma NFS-e carregada ao componente");
  EXPECT_EQ(Mensagem([&] { s.comp->ConsultarNFSeporRps("1", "A", "1", ""); }),
            "ERRO: Nenhum RPS carregado ao componente");
  EXPECT_EQ(Mensagem([&] { s.comp->SubstituirNFSe("", "2", ""); }),
            "ERRO: Código de Cancelamento não informado");
  EXPECT_EQ(Mensagem([&] { s.comp->SubstituirNFSe("1", "", ""); }),
            "ERRO: Numero da NFS-e não informada");
  EXPECT_EQ(Mensagem([&] { s.comp->SubstituirNFSe("1", "2", ""); }),
            "ERRO: Nenhum RPS adicionado ao Lote");
  // 51 notes exceed Enviar's 50 and a lot limit of 10 given to GerarLote.
  for (int i = 0; i < 51; ++i) s.Nota();
  EXPECT_EQ(Mensagem([&] { s.comp->Enviar("1", false); }),
            "ERRO: Conjunto de RPS transmitidos (máximo de 50 RPS) excedido. Quantidade atual: 51");
  EXPECT_EQ(Mensagem([&] { s.comp->GerarLote("1", 10, false); }),
            "ERRO: Conjunto de RPS transmitidos (máximo de 10 RPS) excedido. Quantidade atual: 51");
  // No precondition reaches signing or a post.
  EXPECT_EQ(assinados, 0);
  EXPECT_TRUE(s.transporte.envios.empty());
}

TEST(Componente, DirectGenerationLimitByProvider) {
  struct Caso {
    const char* provedor;
    const char* esperado;
  };
  const Caso casos[] = {
      {"GINFES",
       "ERRO: Conjunto de RPS transmitidos (máximo de 1 RPS) excedido. Quantidade atual: 2"},
      {"BHISS", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.provedor);
    CenarioFluxo s(std::string("gerar_") + c.provedor, c.provedor, Definicao());
    s.Nota();
    s.Nota();
    const std::string msg = Mensagem([&] { s.comp->Gerar(1, 1, false); });
    if (*c.esperado)
      EXPECT_EQ(msg, c.esperado);
    else
      EXPECT_EQ(msg.find("máximo"), std::string::npos) << msg;
  }
}

TEST(Componente, HandledPreconditionGivesFalse) {
  CenarioFluxo s("tratada", "GINFES", Definicao());
  std::vector<std::string> log;
  s.comp->OnGerarLog = [&](const std::string& linha, bool& tratado) {
    log.push_back(linha);
    tratado = true;
  };
  // A handled precondition returns false instead of raising; the logged line adds "ERRO: " before
  // the message, which already starts with it.
  EXPECT_FALSE(s.comp->CancelarNFSe("1", "2", "", ""));
  EXPECT_FALSE(s.comp->Enviar("1", false));
  EXPECT_TRUE(s.transporte.envios.empty());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "ERRO: ERRO: Nenhuma NFS-e carregada ao componente");
}

TEST(Componente, IpmCancellationRegeneratesTheNote) {
  CenarioFluxo s("ipm", "IPM", Definicao());
  TNFSe& n = s.Nota();
  n.OutrasInformacoes = "mantida";
  // Without the IPM writer the generation fails after the note was set.
  Mensagem([&] { s.comp->CancelarNFSe("1", "77", "", ""); });
  EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
  EXPECT_EQ(n.Numero, "77");
  EXPECT_EQ(n.OutrasInformacoes, "mantida");
}

TEST(Componente, IpmCancellationWithoutTheInvoiceNumberSendsNothing) {
  CenarioFluxo s("ipm_sem_numero", "IPM", Definicao());
  // Without an invoice number, neither in the call nor in the note, nothing is sent.
  s.Nota().Numero.clear();
  EXPECT_EQ(Mensagem([&] { s.comp->CancelarNFSe("1", "", "", ""); }),
            "ERRO: Numero da NFS-e não informada");
  EXPECT_TRUE(s.transporte.envios.empty());
}

// IPM's cancellation is the note sent again: done, and the note confirmed,
// only when the answer shows the invoice asked for cancelled.
TEST(Componente, IpmCancellationIsDoneOnlyWhenTheAnswerShowsIt) {
  auto retorno = [](const std::string& codigo, const std::string& numero,
                    const std::string& situacao) {
    return "<retorno><mensagem><codigo>" + codigo + "</codigo></mensagem>" +
           (numero.empty() ? ""
                           : "<numero_nfse>" + numero +
                                 "</numero_nfse><data_nfse>05/03/2024</data_nfse><hora_nfse>"
                                 "10:00:00</hora_nfse><situacao_descricao_nfse>" +
                                 situacao + "</situacao_descricao_nfse>") +
           "</retorno>";
  };
  struct Case {
    const char* nome;
    std::string resposta;
    const char* classe;  // what is raised; empty: nothing
    std::string mensagem;
    bool confirmada;
  };
  // "Cancelada" for the invoice asked for confirms it; another invoice, or itself still "Emitida",
  // raises EVornDFeCancelamentoAceito; code 00183 raises EVornDFeNotaJaCancelada, none confirming
  // the note.
  const Case cases[] = {
      {"cancelled", retorno("00001 - Sucesso", "51000", "Cancelada"), "", "", true},
      {"another invoice issued", retorno("00001 - Sucesso", "51082", "Emitida"),
       "EVornDFeCancelamentoAceito",
       "O cancelamento da nota 51000 foi aceito pela prefeitura, mas a resposta trouxe a nota "
       "51082 sem cancelamento, e não a nota 51000 cancelada: confira na prefeitura se ela está "
       "cancelada antes de pedir o cancelamento de novo",
       false},
      {"itself, issued", retorno("00001 - Sucesso", "51000", "Emitida"),
       "EVornDFeCancelamentoAceito",
       "O cancelamento da nota 51000 foi aceito pela prefeitura, mas a resposta trouxe a nota "
       "51000 sem cancelamento, e não a nota 51000 cancelada: confira na prefeitura se ela está "
       "cancelada antes de pedir o cancelamento de novo",
       false},
      {"already cancelled", retorno("00183 - Nota fiscal ja cancelada", "", ""),
       "EVornDFeNotaJaCancelada",
       "A nota 51000 já estava cancelada na prefeitura; não foi este pedido que a cancelou: "
       "00183 - Nota fiscal ja cancelada",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    CenarioFluxo s(std::string("ipm_canc_") + c.nome, "IPM", Definicao());
    s.Nota();
    s.transporte.respostas = {c.resposta};
    std::string classe, mensagem;
    try {
      EXPECT_TRUE(s.comp->CancelarNFSe("1", "51000", "motivo", ""));
    } catch (const EVornDFeException& e) {
      classe = e.ClassName();
      mensagem = e.Message();
    }
    EXPECT_EQ(classe, c.classe);
    EXPECT_EQ(mensagem, c.mensagem);
    ASSERT_EQ(s.transporte.envios.size(), 1u);
    // The single post is the note sent again with situation C and the invoice number.
    EXPECT_NE(s.transporte.envios[0].dados.find("<situacao>C</situacao><numero>51000</numero>"),
              std::string::npos)
        << s.transporte.envios[0].dados;
    EXPECT_EQ(s.comp->NotasFiscais().Items(0).Confirmada(), c.confirmada);
  }
}

// --- printing and the report link ---------------------------------------------------

TEST(Componente, PrintingOnlyWithALinkedReport) {
  CenarioFluxo s("imprime", "CIGA", Ler(testing::Dados() + "CIGA.ini"));
  s.comp->Configuracoes().Geral().SetConsultaLoteAposEnvio(false);
  s.Nota();
  s.transporte.respostas = {kRecibo};
  std::vector<TStatusVornNFSe> status;
  s.comp->OnStatusChange = [&](TVornDFe&) { status.push_back(s.comp->Status()); };
  s.comp->NotasFiscais().Items(0).SetConfirmada(true);
  EXPECT_TRUE(s.comp->Enviar("7", true));
  // The status changes of a send without a report, used as the reference below.
  const std::vector<TStatusVornNFSe> semRelatorio = status;

  RelatorioFalso r;
  s.comp->SetDANFSE(&r);
  status.clear();
  s.comp->NotasFiscais().Items(0).SetConfirmada(true);
  EXPECT_TRUE(s.comp->Enviar("7", true));
  // With a report linked, printing calls it once for the note.
  EXPECT_EQ(r.chamadas, (std::vector<std::string>{"nota"}));
  // The same exchanges as without the report: the final idle is already in
  // place, so no further change is seen.
  EXPECT_EQ(status, semRelatorio);
}

TEST(Componente, ReportLinkBothWays) {
  auto a = TVornNFSe::Criar();
  auto r1 = std::make_unique<RelatorioFalso>();
  RelatorioFalso r2;
  a->SetDANFSE(r1.get());
  EXPECT_EQ(r1->VornNFSe(), a.get());
  // Linking the same report again must leave both sides unchanged.
  a->SetDANFSE(r1.get());  // the same again changes nothing
  a->SetDANFSE(&r2);
  // Linking another report clears the previous report's pointer to the component.
  EXPECT_EQ(r1->VornNFSe(), nullptr);
  EXPECT_EQ(r2.VornNFSe(), a.get());
  EXPECT_EQ(a->DANFSE(), &r2);

  // From the report's side.
  r1->SetVornNFSe(a.get());
  // Linking from the report's side moves the component's pointer and clears the old report's.
  EXPECT_EQ(a->DANFSE(), r1.get());
  EXPECT_EQ(r2.VornNFSe(), nullptr);

  // The report goes first: no pointer is left behind.
  r1.reset();
  // Destroying the report clears the component's pointer to it.
  EXPECT_EQ(a->DANFSE(), nullptr);

  // The component goes first.
  a->SetDANFSE(&r2);
  a.reset();
  // Destroying the component clears the report's pointer to it.
  EXPECT_EQ(r2.VornNFSe(), nullptr);
}

}  // namespace
}  // namespace vorn
