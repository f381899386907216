/*
 * Tests four NFS-e query operations: lot status, lot, invoice by RPS, and invoice. They run
 * against a scripted transport and a sleeper that records each wait. CenarioConsulta builds its
 * definition from kConsultas, which gives every query an address, an action and an envelope, plus
 * any extra sections. SemEnvelope strips one query's envelope so that query reads as not offered.
 * The lot status query repeats while the lot is unprocessed; when it makes more exchanges than
 * answers are queued, the last answer is returned again.
 */
#include "nfse/services/pnfs_nfse_consultas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_util.h"
#include "nfse/model/pnfs_namespaces.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/readers/pnfs_ret_sit_lote.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/text.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/cenario_teste.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/nfse/services/verificacao.h"
#include "tests/nfse/services/web_services_conf_teste.h"
#include "tests/support/scoped_globals.h"

namespace vorn {

namespace {

using testing::Ler;
using testing::Mensagem;

// The envelope of every query: it declares the prefix the tests give the
// data, as a provider's does.
const std::string kEnvelope = "Texto1=<e xmlns:tc=\"urn:tc\">%DadosMsg%</e>\n";

// Every query with an address, an action and an envelope.
const std::string kConsultas =
    std::string(
        "[URL_P]\nConsultaSitLoteRPS=https://pro.exemplo/sit\nConsultaLoteRPS=https://pro.exemplo/"
        "lote\n"
        "ConsultaNFSeRPS=https://pro.exemplo/rps\nConsultaNFSe=https://pro.exemplo/nfse\n"
        "[URL_H]\nConsultaSitLoteRPS=https://hom.exemplo/sit\nConsultaLoteRPS=https://hom.exemplo/"
        "lote\n"
        "ConsultaNFSeRPS=https://hom.exemplo/rps\nConsultaNFSe=https://hom.exemplo/nfse\n"
        "[SoapAction]\nConsSit=a\nConsLote=a\nConsNFSeRps=a\nConsNFSe=a\n[ConsSit]\n") +
    kEnvelope + "[ConsLote]\n" + kEnvelope + "[ConsNFSeRps]\n" + kEnvelope + "[ConsNFSe]\n" +
    kEnvelope + "[XML]\nVersaoXML=1.00\n[Schemas]\nValidar=0\n";

// The definition without the envelope of `secao`.
std::string SemEnvelope(const std::string& secao) {
  // Removes the section header and its envelope line together, so the matched text must appear in
  // kConsultas exactly. Without the envelope, the tests expect the query to be reported as not
  // offered by the provider.
  return ReplaceAll(kConsultas, "[" + secao + "]\n" + kEnvelope, "");
}

// An answer for lot 7 with the given situation. The tests use 2 for a lot not yet processed and 4
// for a processed one, as the aMsg texts they check show.
std::string Sit(const std::string& situacao) {
  return "<ConsultarSituacaoLoteRpsResposta><NumeroLote>7</NumeroLote><Situacao>" + situacao +
         "</Situacao></ConsultarSituacaoLoteRpsResposta>";
}

// An answer holding only one return message with the given code, message m and correction c. Msg
// therefore becomes m and c, each followed by CRLF.
std::string SitMensagem(const std::string& codigo) {
  return "<ConsultarSituacaoLoteRpsResposta><ListaMensagemRetorno><MensagemRetorno><Codigo>" +
         codigo +
         "</Codigo><Mensagem>m</Mensagem><Correcao>c</Correcao></MensagemRetorno>"
         "</ListaMensagemRetorno></ConsultarSituacaoLoteRpsResposta>";
}

// The scenario with a sleeper that records every wait.
struct CenarioConsulta : testing::Cenario {
  // The length of each wait the operation asked for, in the order they happened.
  testing::SonoGravado sono;

  // The definition defaults to kConsultas. extra is appended after it, so its sections add to the
  // ones already there.
  CenarioConsulta(const std::string& nome, const std::string& provedor,
                  const std::string& extra = "",
                  TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taProducao,
                  const std::string& definicao = kConsultas)
      : testing::Cenario("consulta_" + nome, provedor, definicao + extra, ambiente) {}
  TWebServicesConf& WebServices() { return comp->Configuracoes().WebServices(); }
  // Adds a note and returns its NFSe part, for tests that only set fields.
  TNFSe& Nota() { return notas->Add().NFSe(); }
  // Creates a lot-status query for protocol P and lot 7. Each call makes a new operation, while
  // the scenario's notes stay shared.
  std::unique_ptr<TNFSeConsultarSituacaoLoteRPS> Situacao() {
    auto op = TNFSeConsultarSituacaoLoteRPS::Criar(comp.get(), *notas);
    op->Protocolo = "P";
    op->NumeroLote = "7";
    return op;
  }
};

// In every case the first wait is the AguardarConsultaRet value, 2000. After that, each attempt
// adds one exchange and one interval wait; an interval below 1000 is raised to 1000, so 0 and 500
// both wait 1000 while 1001 is kept. Zero or negative attempts give a single exchange.
TEST(NFSeConsultarSituacaoLoteRPS, AttemptsAndWaits) {
  struct Caso {
    const char* nome;
    int32_t tentativas;
    uint32_t intervalo;
    bool pelo_setter;
    size_t trocas;
    std::vector<int64_t> esperas;
  };
  const Caso casos[] = {
      {"NoAttempts", 0, 3000, false, 1, {2000}},
      {"NegativeAttempts", -1, 3000, false, 1, {2000}},
      {"IntervalZero", 2, 0, false, 3, {2000, 1000, 1000}},
      {"Interval500", 2, 500, false, 3, {2000, 1000, 1000}},
      {"Interval1000", 1, 1000, false, 2, {2000, 1000}},
      {"Interval1001", 1, 1001, false, 2, {2000, 1001}},
      {"OneAttemptThroughSetters", 1, 3000, true, 2, {2000, 3000}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioConsulta s(std::string("tentativas_") + c.nome, "Betha");
    s.WebServices().SetAguardarConsultaRet(2000);
    // Chooses between the public setters and the test helper for setting attempts and interval.
    if (c.pelo_setter) {
      s.WebServices().SetTentativas(c.tentativas);
      s.WebServices().SetIntervaloTentativas(c.intervalo);
    } else {
      TWebServicesConfTeste::Definir(s.WebServices(), c.tentativas, c.intervalo);
    }
    s.transporte.respostas = {Sit("2")};
    auto op = s.Situacao();
    EXPECT_TRUE(op->Executar());
    EXPECT_EQ(s.transporte.envios.size(), c.trocas);
    EXPECT_EQ(s.sono.duracoes, c.esperas);
  }
}

// Ten attempts, and every answer is 2. That gives eleven exchanges and eleven waits, every note
// receives the situation, and Msg stays empty.
TEST(NFSeConsultarSituacaoLoteRPS, NotProcessedUntilTheAttemptsRunOut) {
  CenarioConsulta s("nao_processado", "Betha", "[Assinar]\nConsSit=1\n");
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.WebServices().SetTentativas(10);
  s.WebServices().SetIntervaloTentativas(3000);
  s.Nota();
  s.Nota();
  s.transporte.respostas = {Sit("2")};
  auto op = s.Situacao();
  EXPECT_TRUE(op->Executar());
  EXPECT_EQ(s.transporte.envios.size(), 11u);
  EXPECT_EQ(s.sono.duracoes.size(), 11u);  // the initial wait and ten intervals
  // Ten of the waits are 3000; the remaining one is the initial wait, which is a different value.
  EXPECT_EQ(std::count(s.sono.duracoes.begin(), s.sono.duracoes.end(), 3000), 10);
  // Every exchange builds and signs its request again.
  EXPECT_EQ(s.assinados.size(), 11u);
  EXPECT_EQ(op->Situacao(), "2");
  for (int i = 0; i < 2; ++i) EXPECT_EQ((*s.notas)[i].NFSe().Situacao, "2");
  EXPECT_EQ(op->aMsg,
            "Método........ : Consultar Situação do Lote\r\nNumero do Lote : 7\r\n"
            "Situação...... : 2-Lote não Processado.\r\n");
  EXPECT_EQ(op->Msg(), "");

  // "2", "2", "4": three exchanges; the saved copies hold the last one.
  s.transporte.envios.clear();
  s.transporte.respostas = {Sit("2"), Sit("2"), Sit("4")};
  EXPECT_TRUE(op->Executar());
  EXPECT_EQ(s.transporte.envios.size(), 3u);
  EXPECT_EQ(op->aMsg,
            "Método........ : Consultar Situação do Lote\r\nNumero do Lote : 7\r\n"
            "Situação...... : 4-Lote Processado com Sucesso.\r\n");
  // Each exchange overwrites the saved files, so the answer file ends with situation 4. The
  // request copy carries the signing mark.
  EXPECT_NE(Ler(s.pasta + "salvos/P-sit.xml").find("<Situacao>4</Situacao>"), std::string::npos);
  EXPECT_NE(Ler(s.pasta + "salvos/P-con-sit.xml").find("<!--assinado-->"), std::string::npos);
}

// Per answer: code E92 repeats until the attempts run out and then fails, leaving the notes
// untouched; with two attempts that is three exchanges. Other codes stop at once. Providers with
// their own codes repeat on 1 and stop on 3, setting the notes to 3.
TEST(NFSeConsultarSituacaoLoteRPS, AnswersDecideRepeatAndResult) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::vector<std::string> respostas;
    size_t trocas;
    bool resultado;
    std::string situacao_notas;
    std::string fim_amsg;  // the end of aMsg
    std::string msg;
  };
  const std::string equiplano1 = "<mensagemRetorno><nrLoteRps>7</nrLoteRps><stLote>1</stLote>";
  const std::string equiplano3 = "<mensagemRetorno><nrLoteRps>7</nrLoteRps><stLote>3</stLote>";
  const std::string el1 = "<retorno><numeroLote>7</numeroLote><situacaoLoteRps>1";
  const std::string el3 = "<retorno><numeroLote>7</numeroLote><situacaoLoteRps>3";
  const Caso casos[] = {
      {"E92RepeatsAndFails",
       "Betha",
       {SitMensagem("E92")},
       3,
       false,
       "antes",
       "Provedor... : Betha\r\n",
       "m\r\nc\r\n"},
      {"OtherCodeNoRepeat",
       "Betha",
       {SitMensagem("E4")},
       1,
       false,
       "antes",
       "Provedor... : Betha\r\n",
       "m\r\nc\r\n"},
      {"Equiplano",
       "Equiplano",
       {equiplano1 + "</mensagemRetorno>", equiplano3 + "</mensagemRetorno>"},
       2,
       true,
       "3",
       "3-Lote Processado com sucesso\r\n",
       ""},
      {"EL",
       "EL",
       {el1 + "</situacaoLoteRps></retorno>", el3 + "</situacaoLoteRps></retorno>"},
       2,
       true,
       "3",
       "3-Lote Processado com avisos\r\n",
       ""},
      // "2" is not their waiting code: no repeat.
      {"EquiplanoTwo",
       "Equiplano",
       {"<mensagemRetorno><nrLoteRps>7</nrLoteRps><stLote>2</stLote></mensagemRetorno>"},
       1,
       true,
       "2",
       "Situação...... : 2-Não Processado, lote com erro\r\n",
       ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioConsulta s(std::string("respostas_") + c.nome, c.provedor);
    s.WebServices().SetTentativas(2);
    // A marker that shows whether any answer reached the notes.
    s.Nota().Situacao = "antes";
    s.transporte.respostas.assign(c.respostas.begin(), c.respostas.end());
    auto op = s.Situacao();
    EXPECT_EQ(op->Executar(), c.resultado);
    EXPECT_EQ(s.transporte.envios.size(), c.trocas);
    EXPECT_EQ((*s.notas)[0].NFSe().Situacao, c.situacao_notas);
    EXPECT_TRUE(op->aMsg.ends_with(c.fim_amsg)) << op->aMsg;
    EXPECT_EQ(op->Msg(), c.msg);
  }
}

TEST(NFSeConsultarSituacaoLoteRPS, StatusAndFailures) {
  CenarioConsulta s("estado", "Betha");
  s.WebServices().SetTentativas(1);
  std::vector<TStatusVornNFSe> estados;
  // Records the status at each change so the sequence can be compared afterwards.
  s.comp->OnStatusChange = [&](TVornDFe&) { estados.push_back(s.comp->Status()); };
  s.transporte.respostas = {Sit("2"), Sit("4")};
  auto op = s.Situacao();
  EXPECT_TRUE(op->Executar());
  using S = TStatusVornNFSe;
  // Changes only: the query's status already shows during the first wait,
  // each exchange ends idle, the next one shows the query again.
  EXPECT_EQ(estados, (std::vector<S>{S::stNFSeConsultaSituacao, S::stNFSeIdle,
                                     S::stNFSeConsultaSituacao, S::stNFSeIdle}));

  // A transport failure reaches the caller; the status is idle.
  s.comp->OnTransmit = [](const std::string&, const std::string&, const std::string&,
                          const std::string&, std::string&, int&, int& interno) { interno = 1; };
  EXPECT_TRUE(Mensagem([&] { op->Executar(); }).ends_with("Erro ao Transmitir"));
  EXPECT_EQ(s.comp->Status(), S::stNFSeIdle);

  // A failure the log handler takes ends the loop: nothing was read, so the
  // situation is empty (not the earlier query's) and no note is touched by
  // an old answer.
  s.comp->OnGerarLog = [](const std::string& linha, bool& tratado) {
    // Only lines that start with ERRO are marked handled, so the transport failure is logged
    // instead of raised, and Executar returns true.
    tratado = linha.starts_with("ERRO");
  };
  s.Nota().Situacao = "antes";
  EXPECT_TRUE(op->Executar());
  EXPECT_EQ(op->RetSitLote(), nullptr);
  EXPECT_EQ(op->Situacao(), "");
  // An empty situation prints as a dash before the not-received text.
  EXPECT_TRUE(op->aMsg.ends_with("Situação...... : -Lote não Recebido.\r\n")) << op->aMsg;
  EXPECT_EQ(s.comp->Status(), S::stNFSeIdle);
}

// Checks request shapes for the lot status query. These cover where Protocolo falls relative to a
// signature, the Prestador block, the Arg wrapper some providers use in place of the envelope
// element, and the homologation address.
TEST(NFSeConsultarSituacaoLoteRPS, Requests) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string extra;
    TpcnTipoAmbiente ambiente;
    std::function<void(std::string&)> assinar;
    std::function<void(const CenarioConsulta&, const TNFSeConsultarSituacaoLoteRPS&)> verificar;
  };
  // Acts like a signer that appends a Signature before the closing tag. The signed case then
  // expects exactly one Protocolo, placed after the signature.
  auto com_assinatura = [](std::string& xml) {
    xml = ReplaceAll(xml, "</ConsultarSituacaoLoteRpsEnvio>",
                     "<Signature>S</Signature></ConsultarSituacaoLoteRpsEnvio>");
  };
  const Caso casos[] = {
      {"PublicaSigned", "Publica", "[Assinar]\nConsSit=1\n", TpcnTipoAmbiente::taProducao,
       com_assinatura,
       [](const CenarioConsulta&, const TNFSeConsultarSituacaoLoteRPS& op) {
         EXPECT_TRUE(op.DadosMsg().ends_with(
             "</Signature><Protocolo>P</Protocolo></ConsultarSituacaoLoteRpsEnvio>"))
             << op.DadosMsg();
         EXPECT_EQ(testing::Contar(op.DadosMsg(), "<Protocolo>"), 1u);
       }},
      {"PublicaUnsigned", "Publica", "", TpcnTipoAmbiente::taProducao, nullptr,
       [](const CenarioConsulta&, const TNFSeConsultarSituacaoLoteRPS& op) {
         EXPECT_NE(op.DadosMsg().find("<Prestador>"), std::string::npos) << op.DadosMsg();
         EXPECT_NE(op.DadosMsg().find(">P</Protocolo>"), std::string::npos);
         EXPECT_TRUE(op.DadosMsg().ends_with("</ConsultarSituacaoLoteRpsEnvio>"));
       }},
      {"TinusProduction", "Tinus", "", TpcnTipoAmbiente::taProducao, nullptr,
       [](const CenarioConsulta&, const TNFSeConsultarSituacaoLoteRPS& op) {
         EXPECT_NE(op.DadosMsg().find("<Arg"), std::string::npos) << op.DadosMsg();
         EXPECT_EQ(op.DadosMsg().find("ConsultarSituacaoLoteRpsEnvio"), std::string::npos);
       }},
      {"TinusHomologation", "Tinus", "", TpcnTipoAmbiente::taHomologacao, nullptr,
       [](const CenarioConsulta& s, const TNFSeConsultarSituacaoLoteRPS& op) {
         EXPECT_NE(op.DadosMsg().find("</Arg>"), std::string::npos) << op.DadosMsg();
         // Homologation posts to the URL_H address for ConsultaSitLoteRPS.
         EXPECT_EQ(s.transporte.envios[0].url, "https://hom.exemplo/sit");
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioConsulta s(std::string("pedido_") + c.nome, c.provedor, c.extra, c.ambiente);
    // The scenario's signing hook is replaced only when the case supplies one.
    if (c.assinar) s.assinar = c.assinar;
    s.WebServices().SetTentativas(1);
    s.transporte.respostas = {Sit("4")};
    auto op = s.Situacao();
    op->Executar();
    ASSERT_EQ(s.transporte.envios.size(), 1u);
    c.verificar(s, *op);
  }
}

// Without its envelope, the query is reported as not offered; nothing is posted and the status
// returns to idle.
TEST(NFSeConsultarSituacaoLoteRPS, WithoutTheServiceNothingIsSent) {
  CenarioConsulta s("sem_servico", "Betha", "", TpcnTipoAmbiente::taProducao,
                    SemEnvelope("ConsSit"));
  auto op = s.Situacao();
  EXPECT_EQ(Mensagem([&] { op->Executar(); }),
            "A funcionalidade [Consultar Situação do Lote] não foi disponibilizada pelo "
            "provedor: Betha");
  EXPECT_TRUE(s.transporte.envios.empty());
  EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
}

// A protocol containing ../ is sent unchanged but saved with its slash replaced, which keeps both
// files inside salvos.
TEST(NFSeConsultarSituacaoLoteRPS, ProtocolNamesNoFolder) {
  CenarioConsulta s("protocolo_hostil", "Betha");
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.WebServices().SetTentativas(1);
  s.transporte.respostas = {Sit("2"), Sit("4")};
  auto op = s.Situacao();
  op->Protocolo = "../x";
  EXPECT_TRUE(op->Executar());
  EXPECT_EQ(s.transporte.envios.size(), 2u);
  EXPECT_NE(Ler(s.pasta + "salvos/.._x-con-sit.xml").find("../x"), std::string::npos);
  EXPECT_FALSE(Ler(s.pasta + "salvos/.._x-sit.xml").empty());
  EXPECT_FALSE(std::filesystem::exists(s.pasta + "x-sit.xml"));
}

// --- lot query ----------------------------------------------------------------

TEST(NFSeConsultarLoteRPS, RequestsAndFileNames) {
  // prefixo is the expected start of the saved file names. The characters /, -, space and the
  // parentheses are dropped, so 12/34-5 (6) gives 123456; characters such as * and : are replaced
  // with _, so a*b:c gives a_b_c.
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string extra;
    std::string protocolo;
    std::string prefixo;  // of the saved files
    std::function<void(const CenarioConsulta&, const TNFSeConsultarLoteRPS&)> verificar;
  };
  const Caso casos[] = {
      {"NFSeBrasilBareSigned", "NFSeBrasil", "[Assinar]\nConsLote=1\n", "PR1", "PR1",
       [](const CenarioConsulta& s, const TNFSeConsultarLoteRPS& op) {
         ASSERT_EQ(s.assinados.size(), 1u);
         // That provider's bare request is just the protocol text, and that text alone is what
         // gets signed.
         EXPECT_EQ(s.assinados[0].xml, "PR1");
         EXPECT_TRUE(op.DadosMsg().starts_with("PR1")) << op.DadosMsg();
       }},
      {"NFSeBrasilBare", "NFSeBrasil", "", "PR1", "PR1",
       [](const CenarioConsulta& s, const TNFSeConsultarLoteRPS& op) {
         EXPECT_TRUE(s.assinados.empty());
         EXPECT_EQ(op.DadosMsg(), "PR1");
       }},
      {"IpmEmptyTemplate", "IPM", "", "PR1", "PR1",
       [](const CenarioConsulta& s, const TNFSeConsultarLoteRPS&) {
         EXPECT_EQ(s.transporte.envios.size(), 1u);
       }},
      {"PartRule", "Betha", "", "12/34-5 (6)", "123456",
       [](const CenarioConsulta&, const TNFSeConsultarLoteRPS& op) {
         EXPECT_NE(op.DadosMsg().find(">12/34-5 (6)</"), std::string::npos) << op.DadosMsg();
       }},
      {"ThenSanitised", "Betha", "", "a*b:c", "a_b_c", nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioConsulta s(std::string("lote_") + c.nome, c.provedor, c.extra,
                      TpcnTipoAmbiente::taProducao,
                      c.provedor == std::string("IPM") ? SemEnvelope("ConsLote") : kConsultas);
    s.comp->Configuracoes().Geral().SetSalvar(true);
    s.transporte.respostas = {"<ConsultarLoteRpsResposta/>"};
    auto op = TNFSeConsultarLoteRPS::Criar(s.comp.get(), *s.notas);
    op->Protocolo = c.protocolo;
    op->NumeroLote = "7";
    EXPECT_EQ(Mensagem([&] { op->Executar(); }), "(nada)");
    if (c.verificar) c.verificar(s, *op);
    EXPECT_TRUE(std::filesystem::exists(s.pasta + "salvos/" + c.prefixo + "-con-lot.xml"));
    EXPECT_TRUE(std::filesystem::exists(s.pasta + "salvos/" + c.prefixo + "-lista-nfse.xml"));
  }
}

// A lot answer with situation 2 sets LoteNaoProc and is not repeated, so there is a single
// exchange.
TEST(NFSeConsultarLoteRPS, NotProcessedAnswerSetsTheFlag) {
  CenarioConsulta s("lote_nao_processado", "Betha");
  s.transporte.respostas = {
      "<ConsultarLoteRpsResposta><Situacao>2</Situacao></ConsultarLoteRpsResposta>"};
  auto op = TNFSeConsultarLoteRPS::Criar(s.comp.get(), *s.notas);
  op->Protocolo = "P";
  op->Executar();
  EXPECT_TRUE(op->LoteNaoProc);
  EXPECT_EQ(op->Situacao(), "2");
  ASSERT_NE(op->RetornoNFSe, nullptr);
  EXPECT_EQ(s.transporte.envios.size(), 1u);
}

TEST(NFSeConsultarLoteRPS, WithoutTheService) {
  CenarioConsulta s("lote_sem_servico", "Betha", "", TpcnTipoAmbiente::taProducao,
                    SemEnvelope("ConsLote"));
  auto op = TNFSeConsultarLoteRPS::Criar(s.comp.get(), *s.notas);
  op->Protocolo = "P";
  EXPECT_EQ(Mensagem([&] { op->Executar(); }),
            "A funcionalidade [Consultar Lote] não foi disponibilizada pelo provedor: Betha");
  EXPECT_TRUE(s.transporte.envios.empty());
}

// --- invoice queries ----------------------------------------------------------

TEST(NFSeConsultarNFSeRPS, Requests) {
  // Needed because each scenario below selects OpenSSL as its SSL library.
  RegistrarBibliotecasOpenSSL();
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string extra;
    std::function<void(CenarioConsulta&)> notas;
    std::string erro;
    std::vector<std::string> contem;
    std::vector<std::string> nao_contem;
    std::string numero_rps = "55";
    std::string definicao = kConsultas;
    int declaracoes = -1;  // when given, how many UTF-8 declarations, the first in front
  };
  // The first note has an invoice number, the second only an RPS number. The request lists
  // invoices only, so only nota:12 appears and RPSConsulta is absent.
  auto duas_notas = [](CenarioConsulta& s) {
    TNFSe& a = s.Nota();
    a.Numero = "12";
    a.CodigoVerificacao = "V1";
    a.IdentificacaoRps.Numero = "1";
    s.Nota().IdentificacaoRps.Numero = "2";
  };
  // No invoice numbers, and one empty RPS number. The RPS list skips the empty one, so no Id ends
  // at rps:, and rps:1 is followed directly by rps:3.
  auto sem_numero = [](CenarioConsulta& s) {
    for (const char* rps : {"1", "", "3"}) {
      TNFSe& n = s.Nota();
      n.IdentificacaoRps.Numero = rps;
      n.Prestador.InscricaoMunicipal = "999";
    }
  };
  auto uma_nota = [](CenarioConsulta& s) {
    TNFSe& n = s.Nota();
    n.IdentificacaoRps.Numero = "5";
    n.CodigoVerificacao = "CV";
    n.Prestador.ChaveAcesso = "CHV";
  };
  // What the batch issuer always has: one note, with its invoice number.
  auto nota_emitida = [](CenarioConsulta& s) {
    TNFSe& n = s.Nota();
    n.Numero = "12";
    n.CodigoVerificacao = "V1";
  };
  // The signer hands the data back with a declaration in front.
  auto declaracao_do_assinador = [](CenarioConsulta& s) {
    s.assinar = [](std::string& xml) { xml = std::string(kDeclaracaoUTF8) + xml; };
  };
  const std::string abrasf = std::string(kNamespaceAbrasfNacional);
  const std::string barra_unica = std::string(kNamespaceAbrasfNacionalBarraUnica);
  // One provider writes the national namespace in its single-slash form; the other cases keep it
  // as configured.
  const std::string com_namespace =
      "[XML]\nNameSpace=" + abrasf + "\n[Schemas]\nServicoConRps=consulta.xsd\n";
  const std::string assinado = "[Assinar]\nConsNFSeRps=1\n";
  const Caso casos[] = {
      {"IssDSFInvoiceList",
       "IssDSF",
       "",
       duas_notas,
       "(nada)",
       {"<NotaConsulta><Nota Id=\"nota:12\"><InscricaoMunicipalPrestador>12345"
        "</InscricaoMunicipalPrestador><NumeroNota>12</NumeroNota><CodigoVerificacao>V1"
        "</CodigoVerificacao></Nota></NotaConsulta>"},
       {"RPSConsulta"}},
      {"IssDSFRpsList",
       "IssDSF",
       "",
       sem_numero,
       "(nada)",
       {"<RPSConsulta><RPS Id=\"rps:1\"><InscricaoMunicipalPrestador>999"
        "</InscricaoMunicipalPrestador><NumeroRPS>1</NumeroRPS><SeriePrestacao/>"
        "</RPS><RPS Id=\"rps:3\">"},
       {"rps:\"", "NotaConsulta"}},
      {"CtaSeries99", "CTA", "", sem_numero, "(nada)", {"<SeriePrestacao>99</SeriePrestacao>"}, {}},
      {"IssDSFWithoutNotes",
       "IssDSF",
       "",
       nullptr,
       "ERRO: Nenhum RPS carregado ao componente",
       {},
       {}},
      {"GovernaWithoutNotes",
       "Governa",
       "",
       nullptr,
       "ERRO: Nenhum RPS carregado ao componente",
       {},
       {}},
      {"GiapWithoutNotes", "Giap", "", nullptr, "ERRO: Nenhum RPS carregado ao componente", {}, {}},
      {"NFSeBrasilBare", "NFSeBrasil", "", nullptr, "(nada)", {"55"}, {"<"}},
      {"TinusProduction", "Tinus", "", nullptr, "(nada)", {"<Arg"}, {"ConsultarNfseRpsEnvio"}},
      {"IiBrasilv2Integrity",
       "iiBrasilv2",
       "[XML]\nVersaoXML=2.00\n",
       uma_nota,
       "(nada)",
       {"<Integridade>"},
       {}},
      {"GovernaFirstNote", "Governa", "", uma_nota, "(nada)", {"CHV"}, {}},
      {"IssDSFOneNote",
       "IssDSF",
       "",
       nota_emitida,
       "(nada)",
       {"<NotaConsulta><Nota Id=\"nota:12\"><InscricaoMunicipalPrestador>12345"
        "</InscricaoMunicipalPrestador><NumeroNota>12</NumeroNota><CodigoVerificacao>V1"
        "</CodigoVerificacao></Nota></NotaConsulta>"},
       {"RPSConsulta"}},
      {"CtaOneNote",
       "CTA",
       "",
       nota_emitida,
       "(nada)",
       {"<NotaConsulta><Nota Id=\"nota:12\">"},
       {"RPSConsulta"}},
      {"EmptyDataRaises",
       "NFSeBrasil",
       "",
       nullptr,
       "A funcionalidade [Consultar NFSe por RPS] não foi disponibilizada pelo provedor: "
       "NFSeBrasil",
       {},
       {},
       ""},
      {"NoEnvelopeRaises",
       "Betha",
       "",
       nullptr,
       "A funcionalidade [Consultar NFSe por RPS] não foi disponibilizada pelo provedor: Betha",
       {},
       {},
       "55",
       SemEnvelope("ConsNFSeRps")},
      {"DsfsjcOneSlash", "DSFSJC", com_namespace, nullptr, "(nada)", {barra_unica}, {abrasf}},
      {"OthersKeepTheNamespace",
       "Betha",
       com_namespace,
       nullptr,
       "(nada)",
       {abrasf},
       {barra_unica}},
      {"DeclarationOnceInFront",
       "Betha",
       assinado + "[ConsNFSeRps]\nIncluiEncodingDados=1\n",
       declaracao_do_assinador,
       "(nada)",
       {},
       {},
       "55",
       kConsultas,
       1},
      {"DeclarationRemoved",
       "Betha",
       assinado,
       declaracao_do_assinador,
       "(nada)",
       {},
       {},
       "55",
       kConsultas,
       0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioConsulta s(std::string("rps_") + c.nome, c.provedor, c.extra,
                      TpcnTipoAmbiente::taProducao, c.definicao);
    s.comp->Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
    if (c.notas) c.notas(s);
    s.transporte.respostas = {"<ConsultarNfseRpsResposta/>"};
    auto op = TNFSeConsultarNFSeRPS::Criar(s.comp.get(), *s.notas);
    // An empty RPS number leaves the bare provider's data empty, and that is reported as a service
    // not offered.
    op->NumeroRps = c.numero_rps;
    op->Serie = "A";
    op->Tipo = "1";
    op->NumeroLote = "7";
    EXPECT_EQ(Mensagem([&] { op->Executar(); }), c.erro);
    if (c.erro != "(nada)") {
      EXPECT_TRUE(s.transporte.envios.empty());
      // A raised case posts nothing, and its request checks are skipped.
      continue;
    }
    testing::VerificarTrechos(op->DadosMsg(), c.contem, c.nao_contem);
    // With IncluiEncodingDados set, the signer's declaration stays once, at the front. Without it,
    // the declaration is removed.
    if (c.declaracoes >= 0) {
      ASSERT_EQ(s.assinados.size(), 1u);
      EXPECT_EQ(testing::Contar(op->DadosMsg(), std::string(kDeclaracaoUTF8)),
                static_cast<size_t>(c.declaracoes))
          << op->DadosMsg();
      EXPECT_EQ(op->DadosMsg().starts_with(kDeclaracaoUTF8), c.declaracoes == 1);
    }
  }
}

// Saved names join the RPS number and series, so ../5 and A give .._5A, with the slash replaced.
TEST(NFSeConsultarNFSeRPS, FilesNamedByRpsNumberAndSeries) {
  CenarioConsulta s("rps_arquivos", "Betha");
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.transporte.respostas = {"<ConsultarNfseRpsResposta/>"};
  auto op = TNFSeConsultarNFSeRPS::Criar(s.comp.get(), *s.notas);
  op->NumeroRps = "../5";
  op->Serie = "A";
  op->Tipo = "1";
  op->Executar();
  EXPECT_TRUE(std::filesystem::exists(s.pasta + "salvos/.._5A-con-nfse-rps.xml"));
  EXPECT_TRUE(std::filesystem::exists(s.pasta + "salvos/.._5A-comp-nfse.xml"));
}

// Without its envelope, the invoice query is reported as not offered and nothing is posted.
TEST(NFSeConsultarNFSe, WithoutTheService) {
  CenarioConsulta s("nfse_sem_servico", "Betha", "", TpcnTipoAmbiente::taProducao,
                    SemEnvelope("ConsNFSe"));
  auto op = TNFSeConsultarNFSe::Criar(s.comp.get(), *s.notas);
  op->NumeroNFSe = "321";
  EXPECT_EQ(Mensagem([&] { op->Executar(); }),
            "A funcionalidade [Consultar NFSe] não foi disponibilizada pelo provedor: Betha");
  EXPECT_TRUE(s.transporte.envios.empty());
}

TEST(NFSeConsultarNFSe, Requests) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string extra;
    TDateTime inicial, final_;
    TpcnTipoAmbiente ambiente;
    std::string prefixo;  // of the saved files
    std::vector<std::string> contem;
    std::vector<std::string> nao_contem;
    std::string tag_grupo = "?";  // when given, the group element afterwards
    int pagina = 1;
    std::string erro = "(nada)";  // otherwise nothing is posted
  };
  // Saved names join both dates as yyyymmdd. A default TDateTime formats as 18991230.
  const TDateTime maio1 = TDateTime::EncodeDate(2024, 5, 1);
  const TDateTime maio31 = TDateTime::EncodeDate(2024, 5, 31);
  const auto P = TpcnTipoAmbiente::taProducao;
  // Two set dates give the period request. With one of them zero, the period request is not used.
  const Caso casos[] = {
      {"SpPeriod",
       "SP",
       "",
       maio1,
       maio31,
       P,
       "2024050120240531",
       {"<PedidoConsultaNFePeriodo"},
       {}},
      {"SpOneZeroDate",
       "SP",
       "",
       maio1,
       TDateTime(),
       P,
       "2024050118991230",
       {},
       {"PedidoConsultaNFePeriodo"}},
      {"GovernaEmptyGroup",
       "Governa",
       "[Geral]\nPrefixo4=tc:\n[ConsNFSe]\nTagGrupo=\n",
       maio1,
       maio31,
       P,
       "2024050120240531",
       {},
       {},
       "tc:",
       1,
       // A group named by its prefix alone is no element a municipality reads.
       "A requisição [Consultar NFS-e] do provedor Governa não segue as regras de namespaces do "
       "XML (linha 1: Failed to parse QName 'tc:'); nada foi enviado à prefeitura"},
      {"GovernaGroup",
       "Governa",
       "[Geral]\nPrefixo4=tc:\n[ConsNFSe]\nTagGrupo=G\n",
       maio1,
       maio31,
       P,
       "2024050120240531",
       {},
       {},
       "tc:G"},
      {"NFSeBrasilBare",
       "NFSeBrasil",
       "",
       TDateTime(),
       TDateTime(),
       P,
       "1899123018991230",
       {"321"},
       {"<"}},
      {"TinusProduction",
       "Tinus",
       "",
       maio1,
       maio31,
       P,
       "2024050120240531",
       {"<Arg"},
       {"ConsultarNfseEnvio"}},
      {"TinusHomologation",
       "Tinus",
       "",
       maio1,
       maio31,
       TpcnTipoAmbiente::taHomologacao,
       "2024050120240531",
       {"<Arg"},
       {"ConsultarNfseEnvio"}},
      {"TecnosThirdPage",
       "Tecnos",
       "",
       maio1,
       maio31,
       P,
       "2024050120240531",
       {"<Pagina>3</Pagina>", "<DataInicial>2024-05-01</DataInicial>"},
       {},
       "?",
       3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioConsulta s(std::string("nfse_") + c.nome, c.provedor, c.extra, c.ambiente);
    s.comp->Configuracoes().Geral().SetSalvar(true);
    s.transporte.respostas = {"<ConsultarNfseResposta/>"};
    auto op = TNFSeConsultarNFSe::Criar(s.comp.get(), *s.notas);
    op->DataInicial = c.inicial;
    op->DataFinal = c.final_;
    op->NumeroNFSe = "321";
    // The paging provider writes this number into the request as <Pagina>.
    op->Pagina = c.pagina;
    EXPECT_EQ(Mensagem([&] { op->Executar(); }), c.erro);
    // "?" means the group is not checked. An empty TagGrupo leaves the prefix alone as the element
    // name, which is refused before anything is posted.
    if (c.tag_grupo != "?") {
      EXPECT_EQ(op->TagGrupo, c.tag_grupo);
    }
    if (c.erro != "(nada)") {
      EXPECT_TRUE(s.transporte.envios.empty());
      continue;
    }
    ASSERT_EQ(s.transporte.envios.size(), 1u);
    testing::VerificarTrechos(op->DadosMsg(), c.contem, c.nao_contem);
    // Both the request copy and the answer list are saved under the date prefix.
    EXPECT_TRUE(std::filesystem::exists(s.pasta + "salvos/" + c.prefixo + "-con-nfse.xml"));
    EXPECT_TRUE(std::filesystem::exists(s.pasta + "salvos/" + c.prefixo + "-lista-nfse.xml"));
  }
}

}  // namespace
}  // namespace vorn
