// The real program reading what the loopback municipality answers in the
// forms real web services write: elements under a prefix of the writer's
// choice, and texts in ISO-8859-1, declared in the answer or only in the
// HTTP charset. The office's result and its copy of the invoice keep every
// letter.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "programa_na_pasta.h"

namespace vorn {
namespace {

// The part of `roteiro` from the queue of `operacao` up to the next queue,
// changed by `mudar`.
std::string MudarFila(const std::string& roteiro, const std::string& operacao,
                      const std::function<std::string(std::string)>& mudar) {
  const size_t inicio = roteiro.find("\"" + operacao + "\": [");
  EXPECT_NE(inicio, std::string::npos) << operacao;
  if (inicio == std::string::npos) return roteiro;
  const size_t fim = roteiro.find("\n  ],", inicio);
  return roteiro.substr(0, inicio) + mudar(roteiro.substr(inicio, fim - inicio)) +
         roteiro.substr(fim);
}

// Every element of the answers under prefix `p`, declared where the
// default namespace was.
std::string ComPrefixo(std::string fila, const std::string& p) {
  fila = ReplaceAll(ReplaceAll(fila, "</", "\x01"), "<", "<" + p + ":");
  fila = ReplaceAll(fila, "\x01", "</" + p + ":");
  return ReplaceAll(fila, "xmlns=\\\"", "xmlns:" + p + "=\\\"");
}

// The answers written in ISO-8859-1, declared in the envelope (`declarada`)
// and named in the HTTP charset (`no_http`).
std::string EmLatin1(const std::string& fila, bool declarada, bool no_http) {
  std::string chaves = "\"codificacao\": \"iso-8859-1\", ";
  if (!declarada) chaves += "\"declaracao\": false, ";
  if (no_http) chaves += "\"content_type\": \"application/soap+xml; charset=ISO-8859-1\", ";
  return ReplaceAll(fila, "\"embrulho\": \"cru\",", "\"embrulho\": \"cru\", " + chaves);
}

// The invoice's letters that ASCII lacks.
std::string ComAcentos(const std::string& fila) {
  return ReplaceAll(ReplaceAll(fila, "Manutencao de sistemas", "Manutenção de sistemas"),
                    "EMPRESA TESTE LTDA", "EMPRESA TÉSTE LTDA");
}

class PrefixosPontaAPonta : public ProgramaNaPasta {};

// One start; each row its own trigger and answer, its result read as the
// office reads it (Windows-1252).
TEST_F(PrefixosPontaAPonta, EveryPrefixAndEveryEncodingIsReadWithEveryLetter) {
  struct Case {
    const char* name;
    const char* disparo;
    std::function<std::string(std::string)> consulta;  // the lot query's answers
    const char* numero;                                // the invoice authorised
    std::vector<std::string> nota;                     // in the saved invoice
  };
  const Case cases[] = {
      {"prefix_ns6",
       "123.txt",
       [](std::string f) { return ComPrefixo(ReplaceAll(f, "8000", "8100"), "ns6"); },
       "81001",
       // The saved invoice is the municipality's, prefix and all.
       {"<ns6:Numero>81001</ns6:Numero>"}},
      {"prefix_q1",
       "211.txt",
       [](std::string f) { return ComPrefixo(ReplaceAll(f, "8000", "8200"), "q1"); },
       "82001",
       {"<q1:Numero>82001</q1:Numero>"}},
      {"latin1_declared_and_in_http",
       "212.txt",
       [](std::string f) {
         return EmLatin1(ComAcentos(ReplaceAll(f, "8000", "8300")), true, true);
       },
       "83001",
       {"Manutenção de sistemas", "EMPRESA TÉSTE LTDA"}},
      {"latin1_in_http_only",
       "123.txt",
       [](std::string f) {
         return EmLatin1(ComAcentos(ReplaceAll(f, "8000", "8400")), false, true);
       },
       "84001",
       {"Manutenção de sistemas", "EMPRESA TÉSTE LTDA"}},
  };
  const std::string base = Imediato(Roteiro("abrasf2_enviar.json"));
  Preparar(kBelford, base);
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    servidor_->LoadScript(MudarFila(base, "ConsultarLoteRpsEnvio", c.consulta));
    DeleteFile(Processada(c.disparo));
    Disparar(c.disparo);
    ASSERT_TRUE(AguardarResultados({c.disparo})) << Saida();
    const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada(c.disparo)));
    EXPECT_NE(resultado.find("NUMERO_NOTA=" + std::string(c.numero) + "\r\n"), std::string::npos)
        << resultado;
    EXPECT_NE(resultado.find("RETORNO_ENVIO=AUTORIZADA\r\n"), std::string::npos) << resultado;
    const std::string nota = NotaSalva(c.numero);
    ASSERT_NE(nota, "") << resultado;
    const std::string salva = ReadFileBytes(nota);
    for (const std::string& trecho : c.nota)
      EXPECT_NE(salva.find(trecho), std::string::npos) << trecho << "\n" << salva;
  }

  // A refusal in ISO-8859-1: its error list reaches the result whole.
  const std::string recusa =
      "\"EnviarLoteRpsEnvio\": [\n   {\"embrulho\": \"cru\", \"codificacao\": \"iso-8859-1\", "
      "\"content_type\": \"application/soap+xml; charset=ISO-8859-1\", \"corpo\": "
      "\"<EnviarLoteRpsResposta xmlns=\\\"http://www.abrasf.org.br/nfse.xsd\\\">"
      "<ListaMensagemRetorno><MensagemRetorno><Codigo>E4</Codigo>"
      "<Mensagem>Número do RPS inválido</Mensagem><Correcao>Informe o número da série</Correcao>"
      "</MensagemRetorno></ListaMensagemRetorno></EnviarLoteRpsResposta>\"}";
  servidor_->LoadScript(
      MudarFila(base, "EnviarLoteRpsEnvio", [&](const std::string&) { return recusa; }));
  DeleteFile(Processada("211.txt"));
  Disparar("211.txt");
  ASSERT_TRUE(AguardarResultados({"211.txt"})) << Saida();
  const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada("211.txt")));
  EXPECT_EQ(resultado.rfind("ERRO_ENVIO_NFE=", 0), 0u) << resultado;
  for (const char* trecho : {"Número do RPS inválido", "Informe o número da série"})
    EXPECT_NE(resultado.find(trecho), std::string::npos) << trecho << "\n" << resultado;
  EXPECT_EQ(Parar(), 0) << Saida();
}

}  // namespace
}  // namespace vorn
