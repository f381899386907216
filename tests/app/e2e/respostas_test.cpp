// What the municipality answers is what the office is told, through the real
// program: the loopback municipality answers each trigger's lot in one of
// the forms real municipalities use, and the result file, the confirmed-note
// folder and the program's lines say only what the answer proves.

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

using FormaDaResposta = std::string (*)(const std::string& base, const std::string& numero,
                                        const std::string& outra);

// One answer served to one trigger, and what the office reads of it.
struct Resposta {
  const char* nome;
  int linha;  // the office's invoice row, and so the lot and the RPS
  // The repository script made into this answer: `numero` is the script's
  // invoice for the first RPS, `outra` the number of another RPS's invoice.
  FormaDaResposta roteiro;
  bool autorizada;
  // Each in the result file, as the office reads it (UTF-8 here).
  std::vector<std::string> no_resultado;
  std::vector<std::string> fora_do_resultado;
  std::vector<std::string> na_saida;  // the program's lines
  size_t pedidos;                     // the requests the trigger sent
};

// The invoice block of the lot query's answer, repeated for every RPS.
std::string BlocoDaNota(const std::string& r) {
  const std::string de = "\"{{#cada_rps}}\",", ate = "\"{{/cada_rps}}\",";
  const size_t i = r.find(de) + de.size();
  return r.substr(i, r.find(ate) - i);
}

// The invoice `outra` of RPS 777777, in the script's form.
std::string DeOutroRps(const std::string& r, const std::string& numero, const std::string& outra) {
  const std::string base = numero.substr(0, numero.size() - 1);
  return ReplaceAll(ReplaceAll(BlocoDaNota(r), "{{rps.numero}}", "777777"), base + "{{n}}", outra);
}

std::string SoOutroRps(const std::string& r, const std::string& numero, const std::string& outra) {
  std::string t = r;
  const std::string bloco = BlocoDaNota(r);
  t.replace(t.find(bloco), bloco.size(), DeOutroRps(r, numero, outra));
  return t;
}

std::string PropriaEOutra(const std::string& r, const std::string& numero,
                          const std::string& outra) {
  const std::string ate = "\"{{/cada_rps}}\",";
  std::string t = r;
  t.insert(t.find(ate) + ate.size(), DeOutroRps(r, numero, outra));
  return t;
}

std::string SemNumero(const std::string& r, const std::string& numero, const std::string&) {
  const std::string base = numero.substr(0, numero.size() - 1);
  return ReplaceAll(r, "<Numero>" + base + "{{n}}</Numero>", "<Numero></Numero>");
}

std::string OutroLote(const std::string& r, const std::string&, const std::string&) {
  return ReplaceAll(r, "\"<NumeroLote>{{lote}}</NumeroLote>\",",
                    "\"<NumeroLote>999999</NumeroLote>\",");
}

// ABRASF 1 writes its alerts in its message list beside the invoices.
std::string AlertaAbrasf1(const std::string& r, const std::string&, const std::string&) {
  return ReplaceAll(r, "</ListaNfse></ConsultarLoteRpsResposta>",
                    "</ListaNfse><ListaMensagemRetorno><MensagemRetorno><Codigo>A01</Codigo>"
                    "<Mensagem>Aliquota diverge do cadastro</Mensagem><Correcao>Confira a "
                    "aliquota</Correcao></MensagemRetorno></ListaMensagemRetorno>"
                    "</ConsultarLoteRpsResposta>");
}

// ABRASF 2 writes them in a list of alerts inside the invoice list.
std::string AlertaAbrasf2(const std::string& r, const std::string&, const std::string&) {
  return ReplaceAll(r, "</ListaNfse></ConsultarLoteRpsResposta>",
                    "<ListaMensagemAlertaRetorno><MensagemRetorno><Codigo>A01</Codigo>"
                    "<Mensagem>Aliquota diverge do cadastro</Mensagem><Correcao>Confira a "
                    "aliquota</Correcao></MensagemRetorno></ListaMensagemAlertaRetorno>"
                    "</ListaNfse></ConsultarLoteRpsResposta>");
}

class RespostasPontaAPonta : public ProgramaNaPasta {
 protected:
  // Rows like row 123 (same client and month), one per answer.
  void Linhas(const std::vector<Resposta>& respostas) const {
    const std::string config = ReadFileBytes(raiz_ + "config.txt");
    platform::firebird::Connection c;
    c.Open(test::TestParams(Trim(config.substr(config.find('\n') + 1))));
    for (const Resposta& r : respostas)
      c.Execute("insert into NFSE values (" + std::to_string(r.linha) +
                ", 1, 10, 2026, 1000.00, 6.50, 30.00, 0, 15.00, 10.00, 0, 0, null, null)");
  }

  // One program start serves every answer in turn: each trigger is dropped
  // once the municipality answers the way of its row.
  void Servir(const Municipio& m, const std::string& base, const std::string& numero,
              const std::string& outra, const std::vector<Resposta>& respostas) {
    Preparar(m, Imediato(Roteiro(base)));
    ASSERT_NO_FATAL_FAILURE(Linhas(respostas));
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    for (const Resposta& r : respostas) {
      SCOPED_TRACE(r.nome);
      const std::string disparo = std::to_string(r.linha) + ".txt";
      servidor_->LoadScript(r.roteiro(Imediato(Roteiro(base)), numero, outra));
      const size_t antes = servidor_->Records().size();
      Disparar(disparo);
      ASSERT_TRUE(AguardarResultados({disparo})) << Saida();

      // Each RPS goes out once, and nothing is sent again.
      EXPECT_EQ(servidor_->Records().size() - antes, r.pedidos) << Saida();
      const std::string resultado = Windows1252ToUtf8(ReadFileBytes(Processada(disparo)));
      EXPECT_EQ(resultado.find("RETORNO_ENVIO=AUTORIZADA") != std::string::npos, r.autorizada)
          << resultado;
      // The RPS is kept as confirmed only when its own invoice came, and
      // never beside another RPS's.
      EXPECT_EQ(FileExists(pasta_ + "XML/AUTORIZADAS/" + disparo), r.autorizada);
      EXPECT_FALSE(FileExists(pasta_ + "XML/AUTORIZADAS/" + std::to_string(r.linha) + "-2.txt"));
      for (const std::string& t : r.no_resultado)
        EXPECT_NE(resultado.find(t), std::string::npos) << t << "\n" << resultado;
      for (const std::string& t : r.fora_do_resultado)
        EXPECT_EQ(resultado.find(t), std::string::npos) << t << "\n" << resultado;
      for (const std::string& t : r.na_saida)
        EXPECT_NE(Saida().find("Disparo " + disparo + ": " + t), std::string::npos) << t << "\n"
                                                                                    << Saida();
    }
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_TRUE(SemPosse());
  }

  // The answers of a layout whose lot query answers invoice `numero`
  // (`alerta` the script's alert form, `pedidos` the requests of a lot).
  static std::vector<Resposta> Respostas(const std::string& numero, const std::string& outra,
                                         FormaDaResposta alerta, size_t pedidos) {
    const std::string duvida = " foi recebido pela prefeitura com o protocolo PROT-";
    return {
        {"another RPS's invoice only",
         1021,
         SoOutroRps,
         false,
         {"ERRO_ENVIO_NFE=A resposta da prefeitura não trouxe a nota do RPS 1021: trouxe a nota " +
              outra + " do RPS 777777",
          "o lote 1021" + duvida +
              "1021, e o RPS 1021 pode já ser uma nota: confira na "
              "prefeitura antes de soltar o disparo de novo"},
         {"NUMERO_NOTA", "NOME_ARQ", "PROTOCOLO_RETORNO"},
         {"falha: A resposta da prefeitura não trouxe a nota do RPS 1021"},
         pedidos},
        {"own invoice and another RPS's",
         1022,
         PropriaEOutra,
         true,
         {"NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\n",
          "PROTOCOLO_RETORNO=CV" + numero},
         {outra, "ERRO_ENVIO_NFE", "ALERTA_ENVIO_NFE"},
         {"A resposta da prefeitura trouxe também a nota " + outra + " do RPS 777777"},
         pedidos},
        {"own invoice without its number",
         1023,
         SemNumero,
         false,
         {"ERRO_ENVIO_NFE=A resposta da prefeitura deu o RPS 1023 como autorizado sem o número "
          "da nota",
          "o lote 1023" + duvida + "1023"},
         {"NUMERO_NOTA", "NOME_ARQ"},
         {},
         pedidos},
        {"receipt of another lot",
         1024,
         OutroLote,
         false,
         {"ERRO_ENVIO_NFE=A prefeitura respondeu com o recibo do lote 999999 (protocolo "
          "PROT-1024), e não do lote 1024 enviado - o lote 1024 (RPS 1024) pode ter chegado à "
          "prefeitura: confira na prefeitura se foi processado antes de soltar o disparo de "
          "novo\r\n"},
         {"NUMERO_NOTA"},
         {"falha: A prefeitura respondeu com o recibo do lote 999999"},
         1},
        {"alert beside the invoice",
         1025,
         alerta,
         true,
         {"NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\n",
          "\r\nALERTA_ENVIO_NFE=A01 - Aliquota diverge do cadastro (Confira a aliquota)\r\n"},
         {"ERRO_ENVIO_NFE"},
         {"alerta da prefeitura: A01 - Aliquota diverge do cadastro (Confira a aliquota)"},
         pedidos},
    };
  }
};

// ABRASF 1 (situation, then the lot) and ABRASF 2 (the lot), each answered in
// turn with another RPS's invoice, its own beside another's, its own without
// a number, a receipt of another lot and an alert beside its invoice.
TEST_F(RespostasPontaAPonta, Abrasf1ResultNamesOnlyWhatTheAnswerProves) {
  Servir(kCiga, "abrasf1_enviar.json", "70001", "79999",
         Respostas("70001", "79999", AlertaAbrasf1, 3));
}

TEST_F(RespostasPontaAPonta, Abrasf2ResultNamesOnlyWhatTheAnswerProves) {
  Servir(kBelford, "abrasf2_enviar.json", "80001", "89999",
         Respostas("80001", "89999", AlertaAbrasf2, 2));
}

}  // namespace
}  // namespace vorn
