/*
 * Exercises the lot-sending operation, and once the lot-generating one, through a scenario that
 * bundles a component, a note list, a fake transport with queued answers and a record of every
 * text handed to the signer. Each test builds a CenarioLote from a provider name and an inline or
 * file-read definition. It adds notes either through the provider's writer or with RPS text set by
 * hand, queues the answers, runs Executar and then checks what was signed, sent, saved or written
 * back to the notes. Mensagem runs a call and returns the raised message, which the tests compare
 * against "(nada)" for a run that went through.
 */
#include "nfse/services/vorn_nfse_web_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/registro_openssl.h"
#include "framework/security/xml_sign_common.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/text.h"
#include "platform/xml/xml_bem_formado.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/cenario_teste.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/nfse/services/verificacao.h"
#include "tests/support/cert_kit.h"
#include "tests/support/nota_teste.h"

namespace vorn {
namespace {

using testing::Ler;
using testing::Mensagem;

// What every inline definition needs to send a lot; its envelope declares
// the prefix the tests give the groups, as a provider's does.
const std::string kBase =
    "[URL_P]\nRecepcaoLoteRPS=https://pro.exemplo/ws\n[SoapAction]\nRecepcionar=acao\n"
    "[Recepcionar]\nTexto1=<e xmlns:p3=\"urn:p3\">%DadosMsg%</e>\n[Schemas]\nValidar=0\n";

// The scenario with the lot operation (a signer that leaves the text as it
// is only observes).
struct CenarioLote : testing::Cenario {
  // The operation under test, built in the constructor body so the base scenario's component and
  // note list already exist when Criar receives them.
  std::unique_ptr<TNFSeEnviarLoteRPS> op;

  // The "lote_" prefix keeps these scenario names apart from the names other scenario users pass
  // to the base.
  CenarioLote(const std::string& nome, const std::string& provedor, const std::string& definicao)
      : testing::Cenario("lote_" + nome, provedor, definicao) {
    op = TNFSeEnviarLoteRPS::Criar(comp.get(), *notas);
    // Lot "7" is what later tests expect in saved file names such as 7-env-lot.xml and in receipts
    // that must name the lot sent.
    op->NumeroLote = "7";
    // A roomy maximum so only tests that lower it hit the count check.
    op->qMaxRps = 50;
  }
  // Notes written by the provider's writer.
  void Notas(int n) {
    // RPS numbers run 1..n as text, so note i carries RPS i+1.
    for (int i = 0; i < n; ++i) {
      teste::NotaTeste().Rps(std::to_string(i + 1)).Preencher(notas->Add().NFSe());
    }
    // Generation runs once after every note is added, so each note's XML comes from the provider's
    // writer rather than from hand.
    notas->GerarNFSe();
  }
  // Notes given their RPS text by hand.
  void NotasTexto(int n) {
    // No GerarNFSe here: the RPS text set by hand is what the lot joins, and
    // IdentificacaoRps.Numero keeps whatever Preencher gave it unless a test sets it afterwards.
    for (int i = 0; i < n; ++i) {
      NotaFiscal& nota = notas->Add();
      teste::NotaTeste().Preencher(nota.NFSe());
      // RpsTexto builds the text for RPS i+1 from the component, so the number inside the text
      // follows the note's position.
      nota.SetXMLOriginal(testing::RpsTexto(*comp, i + 1));
    }
  }
};

const std::string kCiga = "CIGA";

// Reads the file again on each call, so every case gets its own copy of the definition to edit.
std::string DefinicaoCiga() { return Ler(testing::Dados() + "CIGA.ini"); }

// The count checks run before anything is signed or sent, and a refused run still leaves the
// component idle.
TEST(NFSeEnviarLoteRPS, NoteCountChecksComeFirst) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string definicao;
    int notas;
    int maximo;
    const char* esperado;
  };
  // "ExactlyMax" shows the limit is inclusive: 3 notes against a maximum of 3 pass, 4 are refused.
  // The IPM and WebFisco cases keep qMaxRps at 50 yet are refused at 2 notes with a maximum of 1
  // reported, signed RPS or not.
  const Caso casos[] = {
      {"None", "CIGA", DefinicaoCiga(), 0, 50, "ERRO: Nenhum RPS adicionado ao Lote"},
      {"ExactlyMax", "CIGA", DefinicaoCiga(), 3, 3, "(nada)"},
      {"OneMore", "CIGA", DefinicaoCiga(), 4, 3,
       "ERRO: Conjunto de RPS transmitidos (máximo de 3 RPS) excedido. Quantidade atual: 4"},
      {"IpmSignedTwoRefused", "IPM", kBase + "[XML]\nVersaoXML=1.00\n[Assinar]\nRPS=1\n", 2, 50,
       "ERRO: Conjunto de RPS transmitidos (máximo de 1 RPS) excedido. Quantidade atual: 2"},
      {"WebFiscoUnsignedTwoRefused", "WebFisco", kBase + "[XML]\nVersaoXML=1.00\n", 2, 50,
       "ERRO: Conjunto de RPS transmitidos (máximo de 1 RPS) excedido. Quantidade atual: 2"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioLote s(std::string("contagem_") + c.nome, c.provedor, c.definicao);
    s.transporte.respostas = {
        "<EnviarLoteRpsResposta><Protocolo>P</Protocolo>"
        "</EnviarLoteRpsResposta>"};
    // CIGA notes come from its writer; every other provider here gets RPS text by hand.
    if (std::string(c.provedor) == "CIGA")
      s.Notas(c.notas);
    else
      s.NotasTexto(c.notas);
    // Overrides the constructor's 50 after the notes are in, before the run reads it.
    s.op->qMaxRps = c.maximo;
    EXPECT_EQ(Mensagem([&] { s.op->Executar(); }), c.esperado);
    // A refused count must leave both the signer's record and the transport untouched; a passing
    // one sends exactly once.
    if (std::string(c.esperado) != "(nada)") {
      EXPECT_TRUE(s.assinados.empty());
      EXPECT_TRUE(s.transporte.envios.empty());
    } else {
      EXPECT_EQ(s.transporte.envios.size(), 1u);
    }
    EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
  }
}

// Checks fragments of the lot request each provider builds from two hand-written notes, and for
// some the group and element tags left on the operation afterwards.
TEST(NFSeEnviarLoteRPS, LotRequestsByProvider) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string extra;  // of the definition
    std::function<void(TNFSe& primeira, TNFSe& segunda)> notas;
    std::vector<std::string> contem;
    std::vector<std::string> nao_contem;
    // Null means the case does not check the tag; the empty fragment lists check nothing either.
    const char* tag_grupo = nullptr;  // afterwards, when given
    const char* tag_elemento = nullptr;
  };
  // The first note is set one way and the second the other; the expected fragments show the lot
  // header taking the first note's flag, its 03/02/2020 date and its 2,50 rate.
  auto optante = [](TnfseSimNao primeira, TnfseSimNao segunda) {
    return [primeira, segunda](TNFSe& a, TNFSe& b) {
      a.OptanteSimplesNacional = primeira;
      a.DataOptanteSimplesNacional = TDateTime::EncodeDate(2020, 2, 3);
      a.Servico.Valores.AliquotaSN = Currency::FromDouble(2.5);
      b.OptanteSimplesNacional = segunda;
      b.DataOptanteSimplesNacional = TDateTime::EncodeDate(2021, 4, 5);
    };
  };
  // Same pattern for the ISS demand: CONAM reads immunity from the first note as TipoTrib 2 and
  // then writes no Simples date.
  auto exigibilidade = [](TnfseExigibilidadeISS primeira, TnfseExigibilidadeISS segunda) {
    return [primeira, segunda](TNFSe& a, TNFSe& b) {
      a.Servico.ExigibilidadeISS = primeira;
      b.Servico.ExigibilidadeISS = segunda;
    };
  };
  // Prefixo3 matches the xmlns:p3 that kBase's envelope declares, so prefixed groups stay well
  // formed inside it.
  const std::string prefixo = "[Geral]\nPrefixo3=p3:\n";
  const Caso casos[] = {
      {"EquiplanoOptanteFromTheFirst",
       "Equiplano",
       "",
       optante(TnfseSimNao::snSim, TnfseSimNao::snNao),
       {"<isOptanteSimplesNacional>1</isOptanteSimplesNacional>"},
       {}},
      {"EquiplanoNotOptanteFromTheFirst",
       "Equiplano",
       "",
       optante(TnfseSimNao::snNao, TnfseSimNao::snSim),
       {"<isOptanteSimplesNacional>2</isOptanteSimplesNacional>"},
       {}},
      {"ConamSimplesFromTheFirst",
       "CONAM",
       "",
       optante(TnfseSimNao::snSim, TnfseSimNao::snNao),
       {"<TipoTrib>4</TipoTrib><DtAdeSN>03/02/2020</DtAdeSN><AlqIssSN_IP>2,50</AlqIssSN_IP>"},
       {}},
      {"ConamExigibilidadeFromTheFirst",
       "CONAM",
       "",
       exigibilidade(TnfseExigibilidadeISS::exiImunidade, TnfseExigibilidadeISS::exiExportacao),
       {"<TipoTrib>2</TipoTrib>"},
       {"DtAdeSN"}},
      {"ConamTaxCountAndSums",
       "CONAM",
       "",
       [](TNFSe& a, TNFSe& b) {
         // The tax values are split over both notes. The expected ValorTributos 4,00 equals 1.50 +
         // 2.25 + 0.25 of the values set, and ValorDed 10,00 comes from the second note alone, so
         // the sums run across the whole lot.
         TValores& va = a.Servico.Valores;
         va.AliquotaPis = Currency::FromDouble(0.65);
         va.AliquotaCofins = Currency::FromDouble(3);
         va.ValorPis = Currency::FromDouble(1.5);
         va.ValorIr = Currency::FromDouble(2.25);
         TValores& vb = b.Servico.Valores;
         vb.AliquotaIr = Currency::FromDouble(1.5);
         // The CSLL rate is left at zero while its value is set.
         vb.AliquotaCsll = Currency();
         vb.ValorCsll = Currency::FromDouble(0.25);
         vb.ValorDeducoes = Currency::FromDouble(10);
       },
       {"<ValorNFS>3000,00</ValorNFS><ValorISS>150,00</ValorISS><ValorDed>10,00</ValorDed>",
        "<ValorTributos>4,00</ValorTributos><QtdReg30>3</QtdReg30>"},
       {}},
      {"GroupPrefix",
       "Thema",
       prefixo,
       nullptr,
       {"<p3:EnviarLoteRpsEnvio"},
       {},
       "p3:EnviarLoteRpsEnvio",
       "p3:LoteRps"},
      {"BethaElementWithoutPrefix",
       "Betha",
       prefixo,
       nullptr,
       {},
       {},
       "p3:EnviarLoteRpsEnvio",
       "LoteRps"},
      {"CtaElementWithoutPrefix",
       "CTA",
       prefixo,
       nullptr,
       {},
       {},
       "p3:EnviarLoteRpsEnvio",
       "LoteRps"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case's extra settings sit between kBase and the XML version, so a [Geral] section can
    // be added without touching the shared text.
    CenarioLote s(std::string("pedido_") + c.nome, c.provedor,
                  kBase + c.extra + "[XML]\nVersaoXML=1.00\n");
    s.NotasTexto(2);
    // The notes' fields change after their RPS text is fixed, and the expected header still
    // reflects them, so the header is built from the note objects.
    if (c.notas) c.notas((*s.notas)[0].NFSe(), (*s.notas)[1].NFSe());
    // The answer's content does not matter here; Mensagem swallows whatever the run raises while
    // reading it.
    s.transporte.respostas = {"<x/>"};
    Mensagem([&] { s.op->Executar(); });
    // Asserted so the data checks below only run on a lot that was actually sent.
    ASSERT_EQ(s.transporte.envios.size(), 1u);
    const std::string d = s.op->DadosMsg();
    testing::VerificarTrechos(d, c.contem, c.nao_contem);
    if (c.tag_grupo) {
      EXPECT_EQ(s.op->TagGrupo, c.tag_grupo);
    }
    if (c.tag_elemento) {
      EXPECT_EQ(s.op->TagElemento, c.tag_elemento);
    }
  }
}

// Betha loses the empty xmlns the signature brought, while SP and NotaBlu keep it.
TEST(NFSeEnviarLoteRPS, EmptyNamespacesGoAfterSigningButForSpAndNotaBlu) {
  struct Caso {
    const char* provedor;
    bool mantido;
  };
  for (const Caso& c : {Caso{"Betha", false}, Caso{"SP", true}, Caso{"NotaBlu", true}}) {
    SCOPED_TRACE(c.provedor);
    CenarioLote s(std::string("xmlns_vazio_") + c.provedor, c.provedor,
                  kBase + "[XML]\nVersaoXML=1.00\n[Assinar]\nLote=1\n");
    // The signature is what brings the empty declaration.
    s.comp->SetOnAntesDeAssinar([](std::string& xml, const std::string&, const std::string&,
                                   const std::string&, const std::string&,
                                   const std::string&) { xml += "<Assinatura xmlns=\"\"/>"; });
    s.NotasTexto(1);
    s.transporte.respostas = {"<x/>"};
    Mensagem([&] { s.op->Executar(); });
    ASSERT_EQ(s.transporte.envios.size(), 1u);
    EXPECT_NE(s.op->DadosMsg().find(c.mantido ? "<Assinatura xmlns=\"\"/>" : "<Assinatura/>"),
              std::string::npos)
        << s.op->DadosMsg();
  }
}

// Giap at version 2.00 without signing puts both RPS into the single send.
TEST(NFSeEnviarLoteRPS, GiapUnsignedVe200SendsEveryNote) {
  CenarioLote s("giap_ve200", "Giap", kBase + "[XML]\nVersaoXML=2.00\n");
  s.NotasTexto(2);
  s.transporte.respostas = {"<nfeResposta/>"};
  s.op->Executar();
  ASSERT_EQ(s.transporte.envios.size(), 1u);
  EXPECT_NE(s.op->DadosMsg().find("<Numero>1</Numero>"), std::string::npos) << s.op->DadosMsg();
  EXPECT_NE(s.op->DadosMsg().find("<Numero>2</Numero>"), std::string::npos);
}

// Full CIGA path: one signed lot holding the sending element, the SOAP answer's escaped receipt
// unwrapped, the protocol and receipt time copied to the notes, the summary message built and both
// files saved.
TEST(NFSeEnviarLoteRPS, CigaLotSignedSentAndReceiptRead) {
  CenarioLote s("ciga", kCiga, DefinicaoCiga());
  // Saving on is what makes the two files checked at the end exist.
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.Notas(2);
  // The receipt arrives escaped inside <return>, so it must be unescaped before its lot number,
  // time and protocol can be read.
  s.transporte.respostas = {
      "<soap:Envelope><soap:Body><RecepcionarLoteRpsResponse><return>"
      "&lt;EnviarLoteRpsResposta&gt;&lt;NumeroLote&gt;7&lt;/NumeroLote&gt;"
      "&lt;DataRecebimento&gt;2019-10-01T10:20:30&lt;/DataRecebimento&gt;"
      "&lt;Protocolo&gt;PROT1&lt;/Protocolo&gt;&lt;/EnviarLoteRpsResposta&gt;"
      "</return></RecepcionarLoteRpsResponse></soap:Body></soap:Envelope>"};
  EXPECT_TRUE(s.op->Executar());
  ASSERT_EQ(s.assinados.size(), 1u);
  EXPECT_NE(s.assinados[0].xml.find("<EnviarLoteRpsEnvio"), std::string::npos);
  EXPECT_EQ(s.op->Protocolo, "PROT1");
  EXPECT_EQ(s.op->NumeroLote, "7");
  // The second note also gets the protocol and time, not just the first.
  EXPECT_EQ((*s.notas)[1].NFSe().Protocolo, "PROT1");
  EXPECT_EQ((*s.notas)[1].NFSe().dhRecebimento, TDateTime::EncodeDateTime(2019, 10, 1, 10, 20, 30));
  // Each summary line ends in CRLF, and the time is shown day first.
  EXPECT_EQ(s.op->aMsg,
            "Método........ : Enviar Lote\r\nNumero do Lote : 7\r\n"
            "Recebimento... : 01/10/2019 10:20:30\r\nProtocolo..... : PROT1\r\n"
            "Provedor...... : CIGA\r\n");
  EXPECT_EQ(s.op->Msg(), "");
  // Two RPS in the lot, sent as escaped text.
  const std::string enviado = s.transporte.envios[0].dados;
  // On the wire the lot travels escaped inside the envelope, while DadosMsg holds it unescaped,
  // which is why "<Rps>" can be counted there.
  EXPECT_NE(enviado.find("&lt;EnviarLoteRpsEnvio"), std::string::npos) << enviado;
  EXPECT_EQ(testing::Contar(s.op->DadosMsg(), "<Rps>"), 2u) << s.op->DadosMsg();
  EXPECT_FALSE(Ler(s.pasta + "salvos/7-env-lot.xml").empty());
  EXPECT_FALSE(Ler(s.pasta + "salvos/7-rec.xml").empty());
}

// The limit is 512000 bytes of message data, inclusive: a lot of exactly 512000 is sent, one more
// byte is refused unsent, so only two of the three runs reach the transport.
TEST(NFSeEnviarLoteRPS, SizeBoundary) {
  CenarioLote s("tamanho", kCiga, DefinicaoCiga());
  s.transporte.respostas = {
      "<EnviarLoteRpsResposta><Protocolo>P</Protocolo>"
      "</EnviarLoteRpsResposta>"};
  // Added directly rather than through Notas so the lambda below can keep changing this one note.
  TNFSe& nfse = s.notas->Add().NFSe();
  teste::NotaTeste().Preencher(nfse);
  const size_t base = 500000;
  // Regenerates on each call because the description changed. Each 'x' adds one byte, so padding
  // by 512000 - tamanho lands on exactly 512000: a measured 500700, say, gives 500000 + 11300.
  auto executar = [&](size_t enchimento) {
    nfse.Servico.Discriminacao = std::string(enchimento, 'x');
    s.notas->GerarNFSe();
    return Mensagem([&] { s.op->Executar(); });
  };
  ASSERT_EQ(executar(base), "(nada)");
  const size_t tamanho = s.op->DadosMsg().size();
  ASSERT_LT(tamanho, 512000u);
  EXPECT_EQ(executar(base + 512000 - tamanho), "(nada)");
  EXPECT_EQ(s.op->DadosMsg().size(), 512000u);
  // 512001 bytes still reads as 500 Kbytes in the message.
  EXPECT_EQ(executar(base + 512001 - tamanho),
            "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: 500 Kbytes");
  EXPECT_EQ(s.transporte.envios.size(), 2u);
}

// The ABRASF namespace is in the text that was signed, and only the data sent afterwards carries
// the rewritten "http:/" form, so provider rewrites come after signing.
TEST(NFSeEnviarLoteRPS, RewritesComeAfterTheSignature) {
  CenarioLote s("reescrita", "DSFSJC",
                "[URL_P]\nRecepcaoLoteRPS=https://pro.exemplo/ws\n[SoapAction]\nRecepcionar=acao\n"
                "[Recepcionar]\nTexto1=<e>%DadosMsg%</e>\n[Schemas]\nValidar=0\n"
                "ServicoEnviar=nfse.xsd\n[XML]\nVersaoXML=2.00\n"
                "NameSpace=http://www.abrasf.org.br/nfse.xsd\n[Assinar]\nLote=1\n");
  s.NotasTexto(1);
  s.transporte.respostas = {"<x/>"};
  s.op->Executar();
  ASSERT_EQ(s.assinados.size(), 1u);
  EXPECT_NE(s.assinados[0].xml.find("http://www.abrasf.org.br/nfse.xsd"), std::string::npos)
      << s.assinados[0].xml;
  EXPECT_EQ(s.op->DadosMsg().find("http://www.abrasf.org.br/nfse.xsd"), std::string::npos);
  EXPECT_NE(s.op->DadosMsg().find("http:/www.abrasf.org.br/nfse.xsd"), std::string::npos)
      << s.op->DadosMsg();
}

// The signed lot is checked against the schema folder before sending; a schema that only declares
// "Outro" refuses it, naming EnviarLoteRpsEnvio, after one signing and with no send.
TEST(NFSeEnviarLoteRPS, SignedLotIsValidatedBeforeSending) {
  CenarioLote s("validacao", kCiga,
                ReplaceAll(DefinicaoCiga(), "[Schemas]\nValidar=0\n", "[Schemas]\nValidar=1\n"));
  testing::Escrever(s.pasta + "servico_enviar_lote_rps_envio.xsd",
                    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                    "<xs:element name=\"Outro\"/></xs:schema>");
  // OpenSSL libraries and XML signers are registered before the component is told to use OpenSSL.
  RegistrarBibliotecasOpenSSL();
  RegistrarAssinadoresXml();
  s.comp->Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
  // Points schema lookup at the scenario folder where the refusing schema was just written.
  s.comp->Configuracoes().Arquivos().SetPathSchemas(s.pasta);
  s.Notas(1);
  s.transporte.respostas = {"<x/>"};
  const std::string erro = Mensagem([&] { s.op->Executar(); });
  EXPECT_NE(erro.find("EnviarLoteRpsEnvio"), std::string::npos) << erro;
  EXPECT_EQ(s.assinados.size(), 1u);
  EXPECT_TRUE(s.transporte.envios.empty());
}

// The definition has no [Recepcionar] section: IPM still sends, Betha refuses by name, and neither
// signs.
TEST(NFSeEnviarLoteRPS, ProviderWithoutTheService) {
  struct Caso {
    const char* nome;
    const char* provedor;
    bool enviado;
    const char* esperado;
  };
  const Caso casos[] = {
      {"IpmGoesOn", "IPM", true, "(nada)"},
      {"OtherRaises", "Betha", false,
       "A funcionalidade [Enviar Lote] não foi disponibilizada pelo provedor: Betha"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioLote s(std::string("sem_servico_") + c.nome, c.provedor,
                  "[URL_P]\nRecepcaoLoteRPS=https://pro.exemplo/ws\n[SoapAction]\nRecepcionar=a\n"
                  "[XML]\nVersaoXML=1.00\n[Schemas]\nValidar=0\n");
    s.NotasTexto(1);
    s.transporte.respostas = {"<x/>"};
    EXPECT_EQ(Mensagem([&] { s.op->Executar(); }), c.esperado);
    EXPECT_EQ(s.transporte.envios.size(), c.enviado ? 1u : 0u);
    EXPECT_TRUE(s.assinados.empty());
  }
}

// IPM answers the send with the invoice: its number with success is an
// authorised invoice, kept as the municipality wrote it.
TEST(NFSeEnviarLoteRPS, IpmNumberWithSuccessIsAnAuthorisedInvoice) {
  struct Caso {
    const char* nome;
    std::string resposta;
    bool sucesso;
    bool confirmada;
    const char* numero;
    const char* msg;
    // An empty default is found in any text, so cases that leave it empty skip that check.
    const char* guardado = "";  // as the saved invoice holds it
  };
  // A full success answer whose number, link and verification code the note must take.
  const std::string sucesso =
      "<retorno><mensagem><codigo>00001 - Sucesso</codigo></mensagem>"
      "<numero_nfse>51000</numero_nfse><serie_nfse>1</serie_nfse><data_nfse>05/03/2026"
      "</data_nfse><hora_nfse>14:07:09</hora_nfse><situacao_codigo_nfse>1</situacao_codigo_nfse>"
      "<link_nfse>https://ipm.teste/51000</link_nfse><cod_verificador_autenticidade>CV51000"
      "</cod_verificador_autenticidade></retorno>";
  // The ISO-8859-1 case carries a raw \xE3 byte under its declared encoding, and the escapes case
  // must keep its entities and trailing spaces as written. A success without a number is not an
  // authorised invoice, and code 00220 fails with a message telling the user to look the invoice
  // up first.
  const Caso casos[] = {
      {"Authorised", sucesso, true, true, "51000", ""},
      {"AuthorisedInIso88591",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
           ReplaceAll(sucesso, "Sucesso", "Sucesso na emiss\xE3o"),
       true, true, "51000", ""},
      {"AuthorisedWithEscapes",
       ReplaceAll(sucesso, "</retorno>",
                  "<observacao>S &amp; F &lt;24h&gt;  </observacao></retorno>"),
       true, true, "51000", "", "<observacao>S &amp; F &lt;24h&gt;  </observacao>"},
      {"SuccessWithoutNumber",
       "<retorno><mensagem><codigo>00001 - Sucesso</codigo></mensagem>"
       "<cod_verificador_autenticidade>CV1</cod_verificador_autenticidade></retorno>",
       true, false, "", ""},
      {"AlreadyAnInvoice",
       "<retorno><mensagem><codigo>00220 - J\xE1 existe nota fiscal emitida para o RPS "
       "informado</codigo></mensagem></retorno>",
       false, false, "",
       "O RPS 1 já é uma nota na prefeitura: consulte a nota na prefeitura antes de enviar o "
       "RPS de novo\r\n00220 - J"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioLote s(std::string("ipm_") + c.nome, "IPM",
                  "[URL_P]\nRecepcaoLoteRPS=https://pro.exemplo/ws\n[SoapAction]\nRecepcionar=a\n"
                  "[XML]\nVersaoXML=1.00\n[Schemas]\nValidar=0\n");
    s.NotasTexto(1);
    (*s.notas)[0].NFSe().IdentificacaoRps.Numero = "1";
    s.transporte.respostas = {c.resposta};
    EXPECT_EQ(s.op->Executar(), c.sucesso);
    const NotaFiscal& nota = (*s.notas)[0];
    EXPECT_EQ(nota.Confirmada(), c.confirmada);
    EXPECT_EQ(nota.NFSe().Numero, c.numero);
    // rfind from position 0 is a starts-with check; an empty expected message therefore always
    // matches.
    EXPECT_EQ(s.op->Msg().rfind(c.msg, 0), 0u) << s.op->Msg();
    if (c.confirmada) {
      EXPECT_EQ(nota.NFSe().Link, "https://ipm.teste/51000");
      EXPECT_EQ(nota.NFSe().CodigoVerificacao, "CV51000");
      // The saved file is named after the invoice number the answer gave.
      EXPECT_TRUE(nota.NomeArq().ends_with("51000-nfse.xml")) << nota.NomeArq();
      EXPECT_NE(nota.XMLNFSe().find("<numero_nfse>51000</numero_nfse>"), std::string::npos)
          << nota.XMLNFSe();
      EXPECT_NE(nota.XMLNFSe().find(c.guardado), std::string::npos) << nota.XMLNFSe();
      // The kept invoice must still be well formed, whatever the encoding or escapes of the
      // answer.
      EXPECT_EQ(MotivoXmlMalFormado(nota.XMLNFSe()), "") << nota.XMLNFSe();
    } else {
      // An unconfirmed note gets no file name at all.
      EXPECT_EQ(nota.NomeArq(), "");
    }
  }
}

// Thema switches to the limited operation, element and SOAP action, when the lot has fewer than
// four notes; four notes keep the plain ones.
TEST(NFSeEnviarLoteRPS, ThemaLimitedOperationBelowFourNotes) {
  for (int n : {3, 4}) {
    SCOPED_TRACE(n);
    CenarioLote s(
        "thema_" + std::to_string(n), "Thema",
        "[URL_P]\nRecepcaoLoteRPS=https://pro.exemplo/ws\n[SoapAction]\n"
        "Recepcionar=urn:recepcionarLoteRps\n[Recepcionar]\n"
        "Texto1=<recepcionarLoteRps>%DadosMsg%</recepcionarLoteRps>\n[XML]\nVersaoXML=1.00\n"
        "[Schemas]\nValidar=0\n");
    s.NotasTexto(n);
    s.transporte.respostas = {"<x/>"};
    s.op->Executar();
    ASSERT_EQ(s.transporte.envios.size(), 1u);
    // The trailing '>' keeps the four-note check from matching the longer limited name.
    const std::string nome = n < 4 ? "recepcionarLoteRpsLimitado" : "recepcionarLoteRps>";
    EXPECT_NE(s.transporte.envios[0].dados.find("<" + nome), std::string::npos);
    EXPECT_EQ(s.transporte.envios[0].acao,
              n < 4 ? "urn:recepcionarLoteRpsLimitado" : "urn:recepcionarLoteRps");
  }
}

// EL sends the issuer's digits and the hash before an <arquivo> element whose whole lot is escaped
// text, with no '<' left in it.
TEST(NFSeEnviarLoteRPS, ElLotIsEscapedWholeInsideItsFile) {
  CenarioLote s("el", "EL", kBase + "[XML]\nVersaoXML=1.00\n");
  TNFSe& nfse = s.notas->Add().NFSe();
  teste::NotaTeste().Preencher(nfse);
  // An ampersand in a note shows the escaping happens twice: once inside the lot and once for the
  // whole file.
  nfse.Tomador.RazaoSocial = "A & B";
  s.notas->GerarNFSe();
  s.op->HashIdent = "HASH";
  s.transporte.respostas = {"<x/>"};
  s.op->Executar();
  const std::string dados = s.op->DadosMsg();
  EXPECT_NE(dados.find("<identificacaoPrestador>11222333000181</identificacaoPrestador>"
                       "<hashIdentificador>HASH</hashIdentificador><arquivo>"),
            std::string::npos)
      << dados;
  const std::string arquivo = TextoEntre(dados, "<arquivo>", "</arquivo>");
  EXPECT_EQ(arquivo.find('<'), std::string::npos);
  // &amp; is replaced last so an escaped "&amp;lt;" is not turned into '<'; the lot's own "&amp;"
  // survives that pass, as checked below.
  const std::string lote =
      ReplaceAll(ReplaceAll(ReplaceAll(arquivo, "&lt;", "<"), "&gt;", ">"), "&amp;", "&");
  // The escaped lot carries no XML declaration of its own.
  EXPECT_EQ(lote.find("<?xml"), std::string::npos);
  EXPECT_NE(lote.find("A &amp; B"), std::string::npos) << lote;
}

// The office may keep its CNPJ formatted; EL's field holds its digits.
TEST(NFSeEnviarLoteRPS, ElLotNamesTheIssuerByItsDigits) {
  struct Caso {
    const char* nome;
    const char* cnpj;  // as the issuer's settings hold it
  };
  const Caso casos[] = {{"digits", "11222333000181"}, {"formatted", "11.222.333/0001-81"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioLote s(std::string("el_cnpj_") + c.nome, "EL", kBase + "[XML]\nVersaoXML=1.00\n");
    // Both forms of the CNPJ must come out as the same fourteen digits in EL's field.
    s.comp->Configuracoes().Geral().Emitente().CNPJ = c.cnpj;
    teste::NotaTeste().Preencher(s.notas->Add().NFSe());
    s.notas->GerarNFSe();
    s.op->HashIdent = "HASH";
    s.transporte.respostas = {"<x/>"};
    s.op->Executar();
    EXPECT_NE(
        s.op->DadosMsg().find("<identificacaoPrestador>11222333000181</identificacaoPrestador>"),
        std::string::npos)
        << s.op->DadosMsg();
  }
}

// Reads each provider's answer to the send: the success flag, the message left on the operation
// and the number each note takes.
TEST(NFSeEnviarLoteRPS, Answers) {
  struct Caso {
    const char* nome;
    const char* provedor;
    int notas;
    std::string resposta;
    bool sucesso;
    // One entry per note, empty where the note must stay without a number.
    std::vector<std::string> numeros;  // every note's number afterwards
    std::string msg;
    // "?" means any raised message will do, and the result and message are then not checked.
    std::string erro = "(nada)";
  };
  // Holds a protocol, an L000 line and an E1 error with a correction: Betha still succeeds and
  // reports only E1's lines, while DBSeller fails on E1.
  const std::string abrasf_msgs =
      "<EnviarLoteRpsResposta><Protocolo>P</Protocolo><ListaMensagemRetorno>"
      "<MensagemRetorno><Codigo>L000</Codigo><Mensagem>ok</Mensagem></MensagemRetorno>"
      "<MensagemRetorno><Codigo>E1</Codigo><Mensagem>m1</Mensagem><Correcao>c1</Correcao>"
      "</MensagemRetorno></ListaMensagemRetorno></EnviarLoteRpsResposta>";
  // Only L000 and A0000 lines: DBSeller then succeeds with no message, so those codes are passed
  // over.
  const std::string so_ok =
      "<EnviarLoteRpsResposta><Protocolo>P</Protocolo><ListaMensagemRetorno>"
      "<MensagemRetorno><Codigo>L000</Codigo><Mensagem>ok</Mensagem></MensagemRetorno>"
      "<MensagemRetorno><Codigo>A0000</Codigo><Mensagem>ok</Mensagem></MensagemRetorno>"
      "</ListaMensagemRetorno></EnviarLoteRpsResposta>";
  // SP's keys name their RPS; each goes to that RPS's note, wherever it
  // stands in the answer.
  auto chave = [](const char* nfe, const char* rps) {
    return std::string("<ChaveNFeRPS><ChaveNFe><NumeroNFe>") + nfe +
           "</NumeroNFe><CodigoVerificacao>V" + nfe +
           "</CodigoVerificacao></ChaveNFe><ChaveRPS><NumeroRPS>" + rps +
           "</NumeroRPS></ChaveRPS></ChaveNFeRPS>";
  };
  // SP's header carries the success text and lot 90 beside the keys.
  auto sp_com = [](const std::string& sucesso, const std::string& chaves) {
    return "<RetornoEnvioLoteRPS><Cabecalho><Sucesso>" + sucesso +
           "</Sucesso><InformacoesLote><NumeroLote>90</NumeroLote></InformacoesLote></Cabecalho>" +
           chaves + "</RetornoEnvioLoteRPS>";
  };
  auto sp = [&](const std::string& sucesso) {
    // Keys for RPS 1 and 2 only, so a third note must stay without a number.
    return sp_com(sucesso, chave("101", "1") + chave("102", "2"));
  };
  // CTA's single key names no RPS, and two notes then make the run raise.
  const std::string cta =
      "<RetornoEnvioLoteRPS><Cabecalho><Sucesso>true</Sucesso><NumeroLote>90</NumeroLote>"
      "</Cabecalho><ChaveNFSeRPS><NumeroNFe>101</NumeroNFe></ChaveNFSeRPS></RetornoEnvioLoteRPS>";
  // SP accepts "true" in any letter case, and even "false" still hands out the keys' numbers. Keys
  // are matched by RPS number, not position, so out-of-order keys land on notes 1 and 3, while a
  // key for an unknown RPS or one without ChaveRPS reaches no note.
  const Caso casos[] = {
      {"AbrasfMessages", "Betha", 1, abrasf_msgs, true, {""}, "m1\r\nc1\r\n"},
      {"AbrasfNoProtocol", "Betha", 1, "<EnviarLoteRpsResposta/>", false, {""}, ""},
      {"DBSellerOtherCode", "DBSeller", 1, abrasf_msgs, false, {""}, "m1\r\nc1\r\n"},
      {"DBSellerOnlySkipped", "DBSeller", 1, so_ok, true, {""}, ""},
      {"SpTwoKeysThreeNotes", "SP", 3, sp("true"), true, {"101", "102", ""}, ""},
      {"SpUpperTrue", "SP", 1, sp("TRUE"), true, {"101"}, ""},
      {"SpMixedTrue", "SP", 1, sp("True"), true, {"101"}, ""},
      {"SpFalse", "SP", 1, sp("false"), false, {"101"}, ""},
      {"SpKeysOutOfOrder",
       "SP",
       3,
       sp_com("true", chave("103", "3") + chave("101", "1")),
       true,
       {"101", "", "103"},
       ""},
      {"SpKeyOfAnotherRps", "SP", 1, sp_com("true", chave("79999", "777777")), true, {""}, ""},
      {"SpKeyWithoutItsRps",
       "SP",
       1,
       sp_com("true", "<ChaveNFeRPS><ChaveNFe><NumeroNFe>101</NumeroNFe></ChaveNFe></ChaveNFeRPS>"),
       true,
       {""},
       ""},
      {"CtaTooFewKeys", "CTA", 2, cta, false, {"", ""}, "", "?"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioLote s(std::string("respostas_") + c.nome, c.provedor,
                  kBase + "[XML]\nVersaoXML=1.00\n");
    s.NotasTexto(c.notas);
    // Numbered 1..n so the answers' keys can be matched to the notes.
    for (int i = 0; i < c.notas; ++i)
      (*s.notas)[i].NFSe().IdentificacaoRps.Numero = std::to_string(i + 1);
    s.transporte.respostas = {c.resposta};
    bool resultado = false;
    const std::string erro = Mensagem([&] { resultado = s.op->Executar(); });
    if (std::string(c.erro) == "?") {
      EXPECT_NE(erro, "(nada)");
    } else {
      EXPECT_EQ(erro, c.erro);
      EXPECT_EQ(resultado, c.sucesso);
      EXPECT_EQ(s.op->Msg(), c.msg);
    }
    for (int i = 0; i < c.notas; ++i) EXPECT_EQ((*s.notas)[i].NFSe().Numero, c.numeros[i]) << i;
  }
}

// Without a protocol Betha fails, and the error block becomes the summary message. The log
// receives exactly two lines: the start line and that same message.
TEST(NFSeEnviarLoteRPS, MessageBlocksInTheLog) {
  CenarioLote s("bloco", "Betha", kBase + "[XML]\nVersaoXML=1.00\n");
  s.NotasTexto(1);
  s.transporte.respostas = {
      "<EnviarLoteRpsResposta><ListaMensagemRetorno><MensagemRetorno><Codigo>E1</Codigo>"
      "<Mensagem>m1</Mensagem><Correcao>c1</Correcao></MensagemRetorno>"
      "</ListaMensagemRetorno></EnviarLoteRpsResposta>"};
  std::vector<std::string> log;
  s.comp->OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
  EXPECT_FALSE(s.op->Executar());
  EXPECT_EQ(s.op->aMsg,
            "Método..... : Enviar Lote\r\nCódigo Erro : E1\r\nMensagem... : m1\r\n"
            "Correção... : c1\r\nProvedor... : Betha\r\n");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Inicio TNFSeEnviarLoteRPS");
  EXPECT_EQ(log[1], s.op->aMsg);
}

// Giap's keys give the note its number and link before the run raises from the regeneration step,
// so the note keeps them despite the error.
TEST(NFSeEnviarLoteRPS, GiapKeysRegenerateTheNotesAndFail) {
  CenarioLote s("giap_chaves", "Giap", kBase + "[XML]\nVersaoXML=1.00\n");
  s.NotasTexto(1);
  s.transporte.respostas = {
      "<nfeResposta><notaFiscal><statusEmissao>200</statusEmissao><numeroNota>55</numeroNota>"
      "<codigoVerificacao>CV</codigoVerificacao><link>L</link></notaFiscal></nfeResposta>"};
  const std::string erro = Mensagem([&] { s.op->Executar(); });
  EXPECT_NE(erro.find("TNFSeWClass.GerarXml, não implementado"), std::string::npos) << erro;
  EXPECT_EQ((*s.notas)[0].NFSe().Numero, "55");
  EXPECT_EQ((*s.notas)[0].NFSe().Link, "L");
}

// A lot number with path parts is saved with every '/' turned into '_', so "../x" gives
// .._x-rec.xml and "/x/y" gives _x_y-rec.xml, and nothing is written outside the saved folder.
TEST(NFSeEnviarLoteRPS, AnswerLotNumberNamesNoFolder) {
  struct Caso {
    const char* nome;
    const char* numero;
    const char* arquivo;
  };
  const Caso casos[] = {
      {"Climbing", "../x", ".._x-rec.xml"},
      {"Absolute", "/x/y", "_x_y-rec.xml"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioLote s(std::string("numero_") + c.nome, "Betha", kBase + "[XML]\nVersaoXML=1.00\n");
    s.comp->Configuracoes().Geral().SetSalvar(true);
    s.NotasTexto(1);
    s.op->NumeroLote = c.numero;
    s.transporte.respostas = {std::string("<EnviarLoteRpsResposta><NumeroLote>") + c.numero +
                              "</NumeroLote><Protocolo>P</Protocolo></EnviarLoteRpsResposta>"};
    EXPECT_TRUE(s.op->Executar());
    EXPECT_EQ(s.op->NumeroLote, c.numero);
    EXPECT_FALSE(Ler(s.pasta + "salvos/" + c.arquivo).empty());
    // Neither a climb out of the folder nor an absolute path may create a file or folder.
    EXPECT_FALSE(std::filesystem::exists(s.pasta + "x"));
    EXPECT_FALSE(std::filesystem::exists("/x/y-rec.xml"));
  }
}

// An ABRASF receipt names the lot sent; one that names another lot proves
// nothing of this one: the lot sent stays the one followed, no note takes
// the protocol, and the lot may have arrived. SP numbers its lots itself.
TEST(NFSeEnviarLoteRPS, ReceiptOfAnotherLotIsADoubt) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string resposta;
    bool sucesso;
    const char* lote;  // followed afterwards
    std::string msg;
  };
  // Builds an ABRASF receipt naming the given lot with protocol P9.
  auto abrasf = [](const char* lote) {
    return std::string("<EnviarLoteRpsResposta><NumeroLote>") + lote +
           "</NumeroLote><Protocolo>P9</Protocolo></EnviarLoteRpsResposta>";
  };
  // A zero-filled "0007" counts as the lot sent and is then followed as written. 999999 fails with
  // the doubt message while lot 7 stays followed. SP takes its own lot 90 from the answer.
  const Caso casos[] = {
      {"the lot sent", "Betha", abrasf("7"), true, "7", ""},
      {"the lot sent, zero-filled", "Betha", abrasf("0007"), true, "0007", ""},
      {"another lot", "Betha", abrasf("999999"), false, "7",
       "A prefeitura respondeu com o recibo do lote 999999 (protocolo P9), e não do lote 7 "
       "enviado"},
      {"SP numbers its lots", "SP",
       "<RetornoEnvioLoteRPS><Cabecalho><Sucesso>true</Sucesso><InformacoesLote><NumeroLote>90"
       "</NumeroLote></InformacoesLote></Cabecalho></RetornoEnvioLoteRPS>",
       true, "90", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Named by index, since the case names hold spaces and commas.
    CenarioLote s(std::string("outro_lote_") + std::to_string(&c - casos), c.provedor,
                  kBase + "[XML]\nVersaoXML=1.00\n");
    s.NotasTexto(1);
    s.op->NumeroLote = "7";
    s.transporte.respostas = {c.resposta};
    EXPECT_EQ(s.op->Executar(), c.sucesso);
    EXPECT_EQ(s.op->NumeroLote, c.lote);
    EXPECT_EQ(s.op->Msg(), c.msg);
    // Only a receipt of another lot leaves the answer in doubt, and only then does the note get no
    // protocol.
    EXPECT_EQ(s.op->RespostaEmDuvida, !c.sucesso);
    EXPECT_EQ((*s.notas)[0].NFSe().Protocolo.empty(), !c.sucesso);
  }
}

// SP's alerts beside the keys reach the note of the RPS they name, or every
// note when they name none; its errors do not.
TEST(NFSeEnviarLoteRPS, SpAlertsReachTheirNotes) {
  CenarioLote s("sp_alertas", "SP", kBase + "[XML]\nVersaoXML=1.00\n");
  s.NotasTexto(2);
  for (int i = 0; i < 2; ++i) (*s.notas)[i].NFSe().IdentificacaoRps.Numero = std::to_string(i + 1);
  s.transporte.respostas = {
      "<RetornoEnvioLoteRPS><Cabecalho><Sucesso>true</Sucesso><InformacoesLote><NumeroLote>90"
      "</NumeroLote></InformacoesLote></Cabecalho>"
      "<Alerta><Codigo>203</Codigo><Descricao>Aliquota diverge</Descricao><ChaveRPS><NumeroRPS>2"
      "</NumeroRPS></ChaveRPS></Alerta>"
      "<Alerta><Codigo>204</Codigo><Descricao>Lote com aviso</Descricao></Alerta>"
      "<Erro><Codigo>1001</Codigo><Descricao>Erro qualquer</Descricao></Erro>"
      "</RetornoEnvioLoteRPS>"};
  EXPECT_TRUE(s.op->Executar());
  EXPECT_EQ((*s.notas)[0].AlertasRetorno(), (std::vector<std::string>{"204 - Lote com aviso"}));
  EXPECT_EQ((*s.notas)[1].AlertasRetorno(),
            (std::vector<std::string>{"203 - Aliquota diverge", "204 - Lote com aviso"}));
}

// ISSNET's password fills the [DadosSenha] text and closes the sending element in the data sent,
// while the saved copy shows "***" in its place and the password nowhere.
TEST(NFSeEnviarLoteRPS, IssnetCredentialsSentButNotSaved) {
  CenarioLote s("issnet", "ISSNET",
                kBase + "[XML]\nVersaoXML=1.00\n[DadosSenha]\nTexto1=<Senha>%Senha%</Senha>\n");
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.comp->Configuracoes().Geral().Emitente().WebSenha = "s3gr3d0";
  s.NotasTexto(1);
  s.transporte.respostas = {"<x/>"};
  s.op->Executar();
  ASSERT_EQ(s.transporte.envios.size(), 1u);
  EXPECT_NE(s.op->DadosMsg().find("<Senha>s3gr3d0</Senha></EnviarLoteRpsEnvio>"), std::string::npos)
      << s.op->DadosMsg();
  const std::string salvo = Ler(s.pasta + "salvos/7-env-lot.xml");
  EXPECT_NE(salvo.find("<Senha>***</Senha>"), std::string::npos) << salvo;
  EXPECT_EQ(salvo.find("s3gr3d0"), std::string::npos);
}

// Generating a synchronous lot writes one file with the synchronous sending element and nothing
// else. It sends nothing, logs nothing, points every note's file name at that lot file and leaves
// the component idle.
TEST(NFSeGerarLoteRPS, SynchronousLotSavedNothingSent) {
  CenarioLote s("gerar", kCiga, DefinicaoCiga());
  s.comp->Configuracoes().Geral().SetSalvar(true);
  s.Notas(2);
  auto gerar = TNFSeGerarLoteRPS::Criar(s.comp.get(), *s.notas);
  gerar->NumeroLote = "9";
  gerar->qMaxRps = 50;
  gerar->Sincrono = true;
  std::vector<std::string> log;
  s.comp->OnGerarLog = [&](const std::string& linha, bool&) { log.push_back(linha); };
  EXPECT_TRUE(gerar->Executar());
  EXPECT_TRUE(s.transporte.envios.empty());
  EXPECT_TRUE(log.empty());
  const std::string salvo = Ler(s.pasta + "salvos/9-lot-rps.xml");
  EXPECT_NE(salvo.find("<EnviarLoteRpsSincronoEnvio"), std::string::npos) << salvo;
  EXPECT_EQ(salvo.find("<EnviarLoteRpsEnvio"), std::string::npos);
  // The note holds the canonical path, so the comparison canonicalises the expected one too.
  EXPECT_EQ((*s.notas)[0].NomeArq(),
            std::filesystem::weakly_canonical(s.pasta + "salvos/9-lot-rps.xml").string());
  // Exactly one entry in the saved folder, so no per-note or request files are written alongside.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.pasta + "salvos"),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(s.comp->Status(), TStatusVornNFSe::stNFSeIdle);
}

// Signs with a real certificate from the test kit and checks the lot with xmlsec1, with Id
// declared as the ID attribute of LoteRps in the ABRASF namespace.
TEST(NFSeEnviarLoteRPS, RealSignerLotVerifies) {
  RegistrarBibliotecasOpenSSL();
  RegistrarAssinadoresXml();
  CenarioLote s("assinado", kCiga, DefinicaoCiga());
  // Clears the before-signing hook so the certificate signer sees the lot unchanged.
  s.comp->SetOnAntesDeAssinar(nullptr);
  TConfiguracoesNFSe& conf = s.comp->Configuracoes();
  conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
  conf.Certificados().SetArquivoPFX(testing::TestCertKit().Path("cnpj.pfx"));
  conf.Certificados().SetSenha(testing::CertKit::kPassword);
  s.Notas(2);
  s.transporte.respostas = {
      "<EnviarLoteRpsResposta><Protocolo>P</Protocolo>"
      "</EnviarLoteRpsResposta>"};
  EXPECT_TRUE(s.op->Executar());
  EXPECT_TRUE(testing::Xmlsec1Verifica(
      s.op->DadosMsg(), s.pasta + "lote.xml",
      "--id-attr:Id http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd:LoteRps"))
      << s.op->DadosMsg();
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The tests' ABRASF definition given to providers whose layout cannot use
// it: what the join and the lot signature would make of their RPS is
// refused, naming the entry, before anything is signed or sent.
TEST(NFSeEnviarLoteRPS, ADefinitionTheLayoutCannotUseIsRefusedBeforeSigning) {
  struct Caso {
    const char* nome;
    const char* provedor;
    std::string definicao;
    const char* esperado;  // the start of the message; empty: signed and sent
  };
  const std::string ciga = DefinicaoCiga();
  const Caso casos[] = {
      {"abrasf1_as_today", "CIGA", ciga, ""},
      {"conam_version_1", "CONAM", ciga,
       "Os RPS do provedor CONAM não formam um lote em XML (linha 1: "},
      {"conam_version_2", "CONAM", ReplaceAll(ciga, "VersaoXML=1.00", "VersaoXML=2.00"), ""},
      {"ipm_lot_signature", "IPM", ciga,
       "O lote do provedor IPM não tem o elemento EnviarLoteRpsEnvio a assinar: o arquivo IPM.ini "
       "pede [Assinar] Lote=1, que o leiaute do provedor não usa"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CenarioLote s(std::string("definicao_") + c.nome, c.provedor, c.definicao);
    s.Notas(1);
    const std::string erro = Mensagem([&] { s.op->Executar(); });
    // An empty expected start marks a case that must sign once; any other must stop before signing
    // or sending.
    if (*c.esperado) {
      // Compares only the start, since the rest of the message depends on the RPS text.
      EXPECT_EQ(erro.substr(0, std::string(c.esperado).size()), c.esperado) << erro;
      EXPECT_TRUE(s.assinados.empty());
      EXPECT_TRUE(s.transporte.envios.empty());
    } else {
      // No answer is queued here, so only the single signing is checked, with the raised message
      // shown if it fails.
      EXPECT_EQ(s.assinados.size(), 1u) << erro;
    }
  }
}

}  // namespace
}  // namespace vorn
