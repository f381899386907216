// What the municipality answers is what the office is told: answers real
// municipalities give, served by the loopback municipality to the real
// program, one row (an RPS of its own) per case, every case of a provider
// through one program start.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"
#include "programa_na_pasta.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

// One case: the row sent, what the municipality answers for its RPS, and
// what the office reads in the trigger's result.
struct Caso {
  // Given to SCOPED_TRACE in Rodar, so each failed expectation names its case.
  const char* nome;
  // The row's key in NFSE, the trigger's name ("<rps>.txt"), the key of the case's queues in
  // por_rps, and the file name in XML/AUTORIZADAS. It must differ between the cases of one test.
  int rps;
  // The queues of the RPS, as the mock's "respostas" ("operation": [...]).
  std::string respostas;
  // Each text must be a substring of the result after the result is converted from Windows-1252 to
  // UTF-8.
  std::vector<std::string> le;       // texts the result holds
  std::vector<std::string> nunca;    // texts it never holds
  // Compared both ways with FileExists, so false also requires the file to be absent.
  bool autorizada = false;           // the RPS kept in XML/AUTORIZADAS
  // Checked only when not empty. The invoice is read from the path that follows NOME_ARQ= in the
  // result.
  std::vector<std::string> na_nota;  // texts the saved invoice holds
};

// The quotes are written as \" because these namespaces are pasted inside JSON string values.
// "\\\"" in C++ gives the two characters \" that JSON reads as one quote.
constexpr char kAbrasf1[] = "xmlns=\\\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\\\"";
constexpr char kAbrasf2[] = "xmlns=\\\"http://www.abrasf.org.br/nfse.xsd\\\"";

// A mock entry with embrulho "escapado". The body is not escaped here, so every quote inside it
// must already be \", as in kAbrasf1.
std::string Escapado(const std::string& corpo) {
  return "{\"embrulho\": \"escapado\", \"corpo\": \"" + corpo + "\"}";
}
// A mock entry holding only the body, with no embrulho key. The test comments call this raw.
std::string Cru(const std::string& corpo) { return "{\"corpo\": \"" + corpo + "\"}"; }
// {{lote}} is left as literal text. Nothing in this file fills it.
std::string Recibo(const char* ns) {
  return std::string("<EnviarLoteRpsResposta ") + ns +
         "><NumeroLote>{{lote}}</NumeroLote><DataRecebimento>2026-03-05T14:05:00</DataRecebimento>"
         "<Protocolo>PROT-{{lote}}</Protocolo></EnviarLoteRpsResposta>";
}
// Wraps one or more MensagemRetorno elements. The office's result joins their texts with dashes.
std::string Mensagens(const std::string& lista) {
  return "<ListaMensagemRetorno>" + lista + "</ListaMensagemRetorno>";
}
// Correcao is emitted only when correcao is non-null. Case 1002 combines two of these calls and
// expects "Campo ausente-Numero do RPS invalido-Informe o numero".
std::string Mensagem(const char* codigo, const char* texto, const char* correcao = nullptr) {
  return std::string("<MensagemRetorno><Codigo>") + codigo + "</Codigo><Mensagem>" + texto +
         "</Mensagem>" + (correcao ? std::string("<Correcao>") + correcao + "</Correcao>" : "") +
         "</MensagemRetorno>";
}
// A send answer carrying only the message list and no Protocolo. The cases use it for refusals at
// the send.
std::string RecusaNoEnvio(const char* ns, const std::string& lista) {
  return std::string("<EnviarLoteRpsResposta ") + ns + ">" + Mensagens(lista) +
         "</EnviarLoteRpsResposta>";
}

// The invoice of the RPS in an ABRASF lot query answer.
std::string ListaComNota(const char* ns, const char* numero) {
  // Situacao 4 with one invoice. Its number is numero and its verification code is "CV" plus
  // numero, so "72002" gives CV72002. The {{rps.*}} placeholders stay literal text.
  return std::string("<ConsultarLoteRpsResposta ") + ns +
         "><Situacao>4</Situacao><ListaNfse><CompNfse><Nfse><InfNfse><Numero>" + numero +
         "</Numero><CodigoVerificacao>CV" + numero +
         "</CodigoVerificacao><DataEmissao>2026-03-05T14:07:09</DataEmissao>"
         "<IdentificacaoRps><Numero>{{rps.numero}}</Numero><Serie>{{rps.serie}}</Serie>"
         "<Tipo>{{rps.tipo}}</Tipo></IdentificacaoRps><Servico><Valores>"
         "<ValorServicos>1000.00</ValorServicos></Valores><Discriminacao>Manutencao</Discriminacao>"
         "</Servico><PrestadorServico><IdentificacaoPrestador><Cnpj>11222333000181</Cnpj>"
         "</IdentificacaoPrestador></PrestadorServico></InfNfse></Nfse></CompNfse></ListaNfse>"
         "</ConsultarLoteRpsResposta>";
}

// A whole mock entry rather than a body. It carries a status placeholder, embrulho "nenhum" and a
// SOAP 1.1 fault whose faultstring the result must repeat.
constexpr char kFalha11[] =
    "{\"status\": %d, \"embrulho\": \"nenhum\", \"corpo\": \"<soap:Envelope "
    "xmlns:soap=\\\"http://schemas.xmlsoap.org/soap/envelope/\\\"><soap:Body><soap:Fault>"
    "<faultcode>soap:Server</faultcode><faultstring>Erro ao gravar o lote: timeout no banco de "
    "dados</faultstring></soap:Fault></soap:Body></soap:Envelope>\"}";

// The one %d in kFalha11 becomes the status. Falha11(500) yields "status": 500, which case 1004
// expects to read as "Erro Interno".
std::string Falha11(int status) { return ReplaceAll(kFalha11, "%d", std::to_string(status)); }

// Phrases the result must or must never contain. They are UTF-8 in the source and match the result
// converted from Windows-1252.
constexpr char kPodeTerChegado[] = "pode ter chegado à prefeitura: confira na prefeitura";
constexpr char kPodeSerNota[] = "pode já ser uma nota";
constexpr char kJaENota[] = "já é uma nota na prefeitura";

// Used both as the municipality given to Preparar and as the section name written to Cidades.ini.
constexpr char kMunicipio[] = "3543402";

// A provider's definition for its send alone, answered by the loopback
// municipality in SOAP 1.1.
std::string Definicao() {
  // INI text with CRLF line ends. The %NomeURL_H% and %NomeURL_P% placeholders match the keys
  // PrepararProvedor writes, and only the Recepcionar action is defined.
  return "[Geral]\r\nVersaoSoap=1.1\r\nIdentificador=Id\r\nUseCertificado=1\r\n"
         "[NameSpace]\r\nProducao=http://%NomeURL_P%/nfse\r\n"
         "Homologacao=http://%NomeURL_H%/nfse\r\n[Assinar]\r\nLote=0\r\n"
         "[XML]\r\nVersaoXML=1.00\r\nNameSpace=http://127.0.0.1/nfse/lote\r\n"
         "[Schemas]\r\nValidar=0\r\n[SoapAction]\r\n"
         "Recepcionar=http://%NomeURL_HP%/nfse/Recepcionar\r\n"
         "[URL_H]\r\nRecepcaoLoteRPS=https://%NomeURL_H%/nfse\r\n"
         "[URL_P]\r\nRecepcaoLoteRPS=https://%NomeURL_P%/nfse\r\n"
         "[Recepcionar]\r\nTexto1=<soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Recepcionar>"
         "%DadosMsg%</Recepcionar></soap:Body></soap:Envelope>\r\n";
}

// Test fixture. Each test builds its cases, prepares a municipality and calls Rodar once.
class EnvioPontaAPonta : public ProgramaNaPasta {
 protected:
  // The office's municipality served by `provedor`, whose definition knows
  // the send alone.
  void PrepararProvedor(const char* provedor, const std::string& roteiro) {
    // Preparar runs first because the lines below need raiz_ and servidor_. The provider's ini is
    // then replaced by Definicao(), and a new section for kMunicipio is appended to Cidades.ini.
    Preparar({kMunicipio, provedor}, roteiro);
    const std::string ini = raiz_ + "ini/";
    WriteFileBytes(ini + provedor + ".ini", Definicao());
    const std::string endereco = "127.0.0.1:" + std::to_string(servidor_->port());
    WriteFileBytes(ini + "Cidades.ini", ReadFileBytes(ini + "Cidades.ini") + "\n[" + kMunicipio +
                                            "]\nNome=Ribeirao Preto\nUF=SP\nProvedor=" + provedor +
                                            "\nNomeURL_H=" + endereco + "\nNomeURL_P=" + endereco +
                                            "\n");
  }

  // Each case's row: row 123's client and month, 1,000.00.
  void Linhas(const std::vector<Caso>& casos) const {
    // The connection parameters are the second line onward of config.txt, trimmed. If the file has
    // no newline, npos + 1 wraps to 0 and the whole file is used.
    const std::string config = ReadFileBytes(raiz_ + "config.txt");
    platform::firebird::Connection c;
    c.Open(test::TestParams(Trim(config.substr(config.find('\n') + 1))));
    // One NFSE row per case. The rows differ only in the first column, which is the case's RPS.
    for (const Caso& caso : casos)
      c.Execute("insert into NFSE values (" + std::to_string(caso.rps) +
                ", 1, 10, 2026, 1000.00, 0, 0, 0, 0, 0, 0, 0, null, null)");
  }

  // The repository script's actions, every case's queues by its RPS.
  static std::string Roteiro(const std::string& base, const std::vector<Caso>& casos) {
    // Builds "\"1001\": {...}, \"1002\": {...}" from the cases' rps and queues. An empty list
    // gives "{\"por_rps\": {},...".
    std::string por_rps;
    for (const Caso& c : casos)
      por_rps += std::string(por_rps.empty() ? "" : ", ") + "\"" + std::to_string(c.rps) + "\": {" +
                 c.respostas + "}";
    // Splices por_rps in front of base's own keys by dropping base's first '{'. For example,
    // "{\"acoes\": {}}" becomes {"por_rps": {...},"acoes": {}}. base must be a JSON object.
    return "{\"por_rps\": {" + por_rps + "}," + base.substr(base.find('{') + 1);
  }

  // Every case through one start: each trigger answered once, each lot
  // sent once, and the result read as the office reads it.
  void Rodar(const std::vector<Caso>& casos) {
    // The rows must exist before the triggers and the start. If Linhas fails fatally, Rodar stops
    // here.
    ASSERT_NO_FATAL_FAILURE(Linhas(casos));
    std::vector<std::string> disparos;
    for (const Caso& c : casos) disparos.push_back(std::to_string(c.rps) + ".txt");
    // Every trigger is written before Iniciar, so a single program start handles all cases.
    for (const std::string& d : disparos) Disparar(d);
    Iniciar();
    // Fatal, so no result file is read when the results never arrived. The program's output is
    // printed with the failure.
    ASSERT_TRUE(AguardarResultados(disparos)) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_TRUE(SemPosse());
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nome);
      const std::string disparo = std::to_string(c.rps) + ".txt";
      // Converted to UTF-8 so that the accented texts in this source can be found with find.
      const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada(disparo)));
      for (const std::string& t : c.le)
        EXPECT_NE(resultado.find(t), std::string::npos) << t << "\n" << resultado;
      for (const std::string& t : c.nunca)
        EXPECT_EQ(resultado.find(t), std::string::npos) << t << "\n" << resultado;
      // A dash doubled, after '=' or just before CRLF would mean an empty part was joined. For
      // example, an empty message yields "ERRO_ENVIO_NFE=-..." or "a--b".
      EXPECT_EQ(resultado.find("--"), std::string::npos) << resultado;
      EXPECT_EQ(resultado.find("=-"), std::string::npos) << resultado;
      EXPECT_EQ(resultado.find("-\r\n"), std::string::npos) << resultado;
      // Kept as an authorised invoice only when the case expects it. A refusal must leave no file.
      EXPECT_EQ(FileExists(pasta_ + "XML/AUTORIZADAS/" + disparo), c.autorizada) << resultado;
      if (!c.na_nota.empty()) {
        // The 9 skipped characters are "NOME_ARQ=". Trim on the rest only yields a path when
        // NOME_ARQ= is the result's last key, as in the IPM cases.
        const std::string arquivo = resultado.substr(resultado.find("NOME_ARQ=") + 9);
        const std::string nota = ReadFileBytes(Trim(arquivo));
        for (const std::string& t : c.na_nota)
          EXPECT_NE(nota.find(t), std::string::npos) << t << "\n" << nota;
      }
    }
    // Nothing sent twice: one send per trigger.
    size_t envios = 0;
    // A request counts as a send when its SOAPAction names Recepcionar or is empty. Requests
    // naming any other action, such as the queries, are left out.
    for (const auto& r : servidor_->Records()) {
      const std::string acao = r.Header("SOAPAction");
      if (acao.find("Recepcionar") != std::string::npos || acao.empty()) ++envios;
    }
    // One send per case: a lot queried several times is still sent once.
    EXPECT_EQ(envios, casos.size()) << Saida();
  }
};

// ABRASF 1 (SOAP 1.1, escaped): an RPS already informed, a plain error list,
// a server's fault at 200 and at 500, a lot processed with errors.
TEST_F(EnvioPontaAPonta, Abrasf1) {
  // Five cases with RPS 1001 to 1005, all served through the abrasf1_enviar.json script. Case 1005
  // goes through a situation query and then a lot query.
  const std::vector<Caso> casos = {
      {"E10 at the send: the RPS is already an invoice, to be looked up",
       1001,
       "\"EnviarLoteRpsEnvio\": [" +
           Escapado(RecusaNoEnvio(kAbrasf1, Mensagem("E10", "RPS ja informado"))) + "]",
       {"ERRO_ENVIO_NFE=O RPS 1001 já é uma nota na prefeitura: consulte a nota na prefeitura "
        "antes de enviar o RPS de novo-RPS ja informado\r\n"},
       {"AUTORIZADA", "NUMERO_NOTA"},
       false,
       {}},
      {"E4-like errors at the send: a plain refusal, no empty parts",
       1002,
       "\"EnviarLoteRpsEnvio\": [" +
           Escapado(RecusaNoEnvio(
               kAbrasf1, Mensagem("E4", "Campo ausente") +
                             Mensagem("E11", "Numero do RPS invalido", "Informe o numero"))) +
           "]",
       {"ERRO_ENVIO_NFE=Campo ausente-Numero do RPS invalido-Informe o numero\r\n"},
       {kJaENota, kPodeTerChegado, kPodeSerNota},
       false,
       {}},
      {"A server's fault at 200: the lot may have arrived",
       1003,
       "\"EnviarLoteRpsEnvio\": [" + Falha11(200) + "]",
       {"Erro ao gravar o lote: timeout no banco de dados",
        "o lote 1003 (RPS 1003) " + std::string(kPodeTerChegado)},
       {"AUTORIZADA"},
       false,
       {}},
      {"A server's fault at 500: the lot may have arrived, said without a leading dash",
       1004,
       "\"EnviarLoteRpsEnvio\": [" + Falha11(500) + "]",
       {"ERRO_ENVIO_NFE=Erro Interno", "Erro ao gravar o lote: timeout no banco de dados",
        "o lote 1004 (RPS 1004) " + std::string(kPodeTerChegado)},
       {"AUTORIZADA"},
       false,
       {}},
      {"Situation 3, then the lot's errors: a certain refusal",
       1005,
       "\"EnviarLoteRpsEnvio\": [" + Escapado(Recibo(kAbrasf1)) +
           "], \"ConsultarSituacaoLoteRpsEnvio\": [" +
           Escapado(std::string("<ConsultarSituacaoLoteRpsResposta ") + kAbrasf1 +
                    "><NumeroLote>1005</NumeroLote><Situacao>3</Situacao>"
                    "</ConsultarSituacaoLoteRpsResposta>") +
           "], \"ConsultarLoteRpsEnvio\": [" +
           Escapado(std::string("<ConsultarLoteRpsResposta ") + kAbrasf1 + ">" +
                    Mensagens(Mensagem("E4", "Aliquota invalida")) +
                    "</ConsultarLoteRpsResposta>") +
           "]",
       {"ERRO_ENVIO_NFE=O lote 1005 foi processado pela prefeitura com erros, e o RPS 1005 não "
        "virou nota: Aliquota invalida\r\n"},
       {kPodeSerNota, kPodeTerChegado, "AUTORIZADA"},
       false,
       {}},
  };
  // The repository script supplies the base actions, and Roteiro puts the cases' per-RPS queues in
  // front of them.
  Preparar(kCiga, Roteiro(ReadFileBytes(std::string(VORN_SOURCE_DIR) +
                                        "/tests/support/roteiros/abrasf1_enviar.json"),
                          casos));
  Rodar(casos);
}

// ABRASF 2 (SOAP 1.2, raw): a Receiver fault at 200, E92 twice then the
// invoice, an RPS already informed, a lot processed with errors.
TEST_F(EnvioPontaAPonta, Abrasf2) {
  // Reused twice in case 2002's queue, so the lot query answers "not processed" two times before
  // the invoice.
  const std::string e92 =
      Cru(std::string("<ConsultarLoteRpsResposta ") + kAbrasf2 + ">" +
          Mensagens(Mensagem("E92", "Lote ainda nao processado")) + "</ConsultarLoteRpsResposta>");
  // Four cases with RPS 2001 to 2004. Case 2001 checks that the SOAP 1.2 Text element and its
  // xml:lang never leak into the result.
  const std::vector<Caso> casos = {
      {"A Receiver fault at 200: the lot may have arrived; only the fault's text",
       2001,
       "\"EnviarLoteRpsEnvio\": [{\"embrulho\": \"nenhum\", \"corpo\": \"<soap:Envelope "
       "xmlns:soap=\\\"http://www.w3.org/2003/05/soap-envelope\\\"><soap:Body><soap:Fault>"
       "<soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason>"
       "<soap:Text xml:lang=\\\"pt\\\">Erro ao gravar o lote: timeout no banco de dados"
       "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>\"}]",
       {"ERRO_ENVIO_NFE=Erro ao gravar o lote: timeout no banco de dados",
        "o lote 2001 (RPS 2001) " + std::string(kPodeTerChegado)},
       {"<Text", "</Text>", "xml:lang", "AUTORIZADA"},
       false,
       {}},
      {"E92 twice, then the invoice: waited on, authorised",
       2002,
       "\"EnviarLoteRpsEnvio\": [" + Cru(Recibo(kAbrasf2)) + "], \"ConsultarLoteRpsEnvio\": [" +
           e92 + ", " + e92 + ", " + Cru(ListaComNota(kAbrasf2, "72002")) + "]",
       {"NUMERO_NOTA=72002\r\nRETORNO_ENVIO=AUTORIZADA\r\n"},
       {"ERRO_ENVIO_NFE"},
       true,
       {"<Numero>72002</Numero>"}},
      {"E10 at the send: the RPS is already an invoice",
       2003,
       "\"EnviarLoteRpsEnvio\": [" +
           Cru(RecusaNoEnvio(kAbrasf2, Mensagem("E10", "RPS ja informado", "Consulte a NFS-e"))) +
           "]",
       {"ERRO_ENVIO_NFE=O RPS 2003 " + std::string(kJaENota)},
       {"AUTORIZADA"},
       false,
       {}},
      {"Situation 3 with its errors: a certain refusal",
       2004,
       "\"EnviarLoteRpsEnvio\": [" + Cru(Recibo(kAbrasf2)) + "], \"ConsultarLoteRpsEnvio\": [" +
           Cru(std::string("<ConsultarLoteRpsResposta ") + kAbrasf2 + "><Situacao>3</Situacao>" +
               Mensagens(Mensagem("E4", "Aliquota invalida")) + "</ConsultarLoteRpsResposta>") +
           "]",
       {"ERRO_ENVIO_NFE=O lote 2004 foi processado pela prefeitura com erros, e o RPS 2004 não "
        "virou nota: Aliquota invalida\r\n"},
       {kPodeSerNota, "AUTORIZADA"},
       false,
       {}},
  };
  // Same pattern as Abrasf1, with the abrasf2_enviar.json script.
  Preparar(kBelford, Roteiro(ReadFileBytes(std::string(VORN_SOURCE_DIR) +
                                           "/tests/support/roteiros/abrasf2_enviar.json"),
                             casos));
  Rodar(casos);
}

// SP: "RPS ja convertido em NFS-e 9001" names the invoice the RPS already is.
TEST_F(EnvioPontaAPonta, SP) {
  // A single case, whose expected text carries the invoice number 9001 taken from the refusal's
  // Descricao.
  const std::vector<Caso> casos = {
      {"1305 at the send: the RPS is invoice 9001, to be looked up",
       3001,
       "\"Recepcionar\": [" +
           Cru("<RetornoEnvioLoteRPS xmlns=\\\"http://www.prefeitura.sp.gov.br/nfe\\\">"
               "<Cabecalho Versao=\\\"1\\\"><Sucesso>false</Sucesso></Cabecalho><Erro>"
               "<Codigo>1305</Codigo><Descricao>RPS ja convertido em NFS-e 9001</Descricao>"
               "<ChaveRPS><InscricaoPrestador>05544332</InscricaoPrestador><SerieRPS>UNICA"
               "</SerieRPS><NumeroRPS>3001</NumeroRPS></ChaveRPS></Erro></RetornoEnvioLoteRPS>") +
           "]",
       {"ERRO_ENVIO_NFE=O RPS 3001 já é uma nota na prefeitura (nota 9001): consulte a nota na "
        "prefeitura antes de enviar o RPS de novo-RPS ja convertido em NFS-e 9001\r\n"},
       {"AUTORIZADA", "NUMERO_NOTA"},
       false,
       {}},
  };
  // No repository script here: the base holds only an empty acoes, so the mock answers from
  // por_rps alone.
  PrepararProvedor("SP", Roteiro("{\"acoes\": {}}", casos));
  Rodar(casos);
}

// IPM answers the send with the invoice, in ISO-8859-1 as it does or in
// UTF-8; and "Já existe nota fiscal emitida para o RPS informado".
TEST_F(EnvioPontaAPonta, IPM) {
  // Puts the same encoding in the mock's codificacao, the Content-Type charset and the XML
  // declaration, so one argument switches all three.
  auto resposta = [](const char* codificacao, const std::string& retorno) {
    return std::string("{\"embrulho\": \"nenhum\", \"codificacao\": \"") + codificacao +
           "\", \"content_type\": \"text/xml; charset=" + codificacao +
           "\", \"corpo\": \"<?xml version=\\\"1.0\\\" encoding=\\\"" + codificacao + "\\\"?>" +
           retorno + "\"}";
  };
  auto autorizada = [](const std::string& numero, const char* texto) {
    return "<retorno><mensagem><codigo>00001 - " + std::string(texto) +
           "</codigo></mensagem><numero_nfse>" + numero +
           "</numero_nfse><serie_nfse>1</serie_nfse><data_nfse>05/03/2026</data_nfse>"
           "<hora_nfse>14:07:09</hora_nfse><situacao_codigo_nfse>1</situacao_codigo_nfse>"
           "<situacao_descricao_nfse>Emitida</situacao_descricao_nfse><link_nfse>"
           "https://ipm.teste/nfse/" +
           numero + "</link_nfse><cod_verificador_autenticidade>CV" + numero +
           "</cod_verificador_autenticidade></retorno>";
  };
  // Three cases with RPS 4001 to 4003. Case 4003's expected text stops at "J" and resumes after
  // the accented letter, so the letter itself is never compared.
  const std::vector<Caso> casos = {
      {"Success with the number, in ISO-8859-1: authorised, the invoice kept",
       4001,
       "\"Recepcionar\": [" + resposta("ISO-8859-1", autorizada("51000", "Sucesso na emissão")) +
           "]",
       {"NUMERO_NOTA=51000\r\nRETORNO_ENVIO=AUTORIZADA\r\n"
        "LINKIMPRESSAO=https://ipm.teste/nfse/51000\r\nPROTOCOLO_RETORNO=CV51000\r\nNOME_ARQ="},
       {"ERRO_ENVIO_NFE"},
       true,
       // Its letters as the office's settings keep them (accents folded or not).
       {"<numero_nfse>51000</numero_nfse>", "Sucesso na emiss"}},
      {"Success with the number, in UTF-8: authorised, the invoice kept",
       4002,
       "\"Recepcionar\": [" + resposta("UTF-8", autorizada("51001", "Sucesso")) + "]",
       {"NUMERO_NOTA=51001\r\nRETORNO_ENVIO=AUTORIZADA\r\n"
        "LINKIMPRESSAO=https://ipm.teste/nfse/51001\r\nPROTOCOLO_RETORNO=CV51001\r\nNOME_ARQ="},
       {"ERRO_ENVIO_NFE"},
       true,
       {"<numero_nfse>51001</numero_nfse>"}},
      {"00220: the RPS is already an invoice",
       4003,
       "\"Recepcionar\": [" +
           resposta("ISO-8859-1",
                    "<retorno><mensagem><codigo>00220 - Já existe nota fiscal emitida para o RPS "
                    "informado</codigo></mensagem></retorno>") +
           "]",
       {"ERRO_ENVIO_NFE=O RPS 4003 já é uma nota na prefeitura: consulte a nota na prefeitura "
        "antes de enviar o RPS de novo-00220 - J",
        "existe nota fiscal emitida para o RPS informado\r\n"},
       {"AUTORIZADA", "NUMERO_NOTA"},
       false,
       {}},
  };
  // Registers the IPM definition and a Cidades.ini entry pointing at the loopback server, with the
  // queues from por_rps alone.
  PrepararProvedor("IPM", Roteiro("{\"acoes\": {}}", casos));
  Rodar(casos);
}

}  // namespace
}  // namespace vorn
