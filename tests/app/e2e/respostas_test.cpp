// What the municipality answers is what the office is told, through the real
// program: the loopback municipality answers each trigger's lot in one of
// the forms real municipalities use, and the result file, the confirmed-note
// folder and the program's lines say only what the answer proves.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"
#include "programa_na_pasta.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

// A repository script made into another answer: `numero` is the script's
// invoice for the first RPS, `outra` the number of another RPS's invoice.
using FormaDaResposta = std::string (*)(const std::string& base, const std::string& numero,
                                        const std::string& outra);

// One answer served to one trigger, and what the office reads of it.
struct Resposta {
  const char* nome;
  int linha;            // the office's invoice row, and so the lot and the RPS
  std::string roteiro;  // the municipality's script
  bool autorizada;
  // Each in the result file, as the office reads it (UTF-8 here).
  std::vector<std::string> no_resultado;
  std::vector<std::string> fora_do_resultado;
  std::vector<std::string> na_saida;  // the program's lines
  size_t pedidos;                     // the requests the trigger sent
  // When not empty: a saved answer holds it whole, and no line of the
  // result or of the program is longer than kLinhaMaxima.
  std::string salvo_inteiro = {};
  // Large files another user left at the next names of the invoice's file
  // (those after the last invoice saved): the save looks at a bounded
  // start of each and takes the free name after them.
  int plantados = 0;
  // No path the run leaves under its folder holds any of these.
  std::vector<std::string> sem_arquivo = {};
  // The invoice file NOME_ARQ names is the only one the trigger saved: the
  // next name after it stays free.
  bool uma_copia = false;
};

// Each planted file: 512 MiB, sparse, another user's.
constexpr off_t kPlantado = off_t{512} * 1024 * 1024;
constexpr uid_t kOutroUsuario = 65534;

// A municipality's text as large as the transport takes nearly, its start
// and end told apart.
constexpr size_t kTextoGrande = 30 * 1000 * 1000;
const std::string& TextoGrande() {
  static const std::string t =
      "INICIO-DO-TEXTO " + std::string(kTextoGrande, 'x') + " FIM-DO-TEXTO";
  return t;
}
// A line that holds a cut text: its 4,000 characters, and the code, the
// doubt or the trigger's name the program says beside them.
constexpr size_t kLinhaMaxima = 4400;
constexpr char kCortado[] =
    " [texto cortado: o texto inteiro está na resposta da prefeitura salva]";

// The lot's answer with no invoice and a 30 MB message in its list.
std::string MensagemGrande(const std::string& r, const std::string&, const std::string&) {
  const std::string de = "\"{{#cada_rps}}\",", ate = "\"{{/cada_rps}}\",";
  std::string t = r;
  const size_t i = t.find(de);
  t.erase(i, t.find(ate) + ate.size() - i);
  return ReplaceAll(t, "</ListaNfse></ConsultarLoteRpsResposta>",
                    "</ListaNfse><ListaMensagemRetorno><MensagemRetorno><Codigo>E160</Codigo>"
                    "<Mensagem>" +
                        TextoGrande() +
                        "</Mensagem></MensagemRetorno></ListaMensagemRetorno>"
                        "</ConsultarLoteRpsResposta>");
}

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

std::string Igual(const std::string& r, const std::string&, const std::string&) { return r; }

// The lot query's invoice of the trigger's RPS, issued by another office:
// another CNPJ, or the same CNPJ and another municipal registration.
std::string OutroCnpj(const std::string& r, const std::string&, const std::string&) {
  std::string t = r;
  const std::string bloco = BlocoDaNota(r);
  t.replace(t.find(bloco), bloco.size(), ReplaceAll(bloco, "11222333000181", "99888777000166"));
  return t;
}

std::string OutraInscricao(const std::string& r, const std::string&, const std::string&) {
  std::string t = r;
  const std::string bloco = BlocoDaNota(r);
  t.replace(t.find(bloco), bloco.size(), ReplaceAll(bloco, "{{prestador.im}}", "777"));
  return t;
}

// The trigger's own invoice, its series written in lower case with blanks.
std::string SerieMinuscula(const std::string& r, const std::string&, const std::string&) {
  std::string t = r;
  const std::string bloco = BlocoDaNota(r);
  t.replace(t.find(bloco), bloco.size(),
            ReplaceAll(bloco, "<Serie>{{rps.serie}}</Serie>", "<Serie> unica </Serie>"));
  return t;
}

// The lot query's answers with every element under "ns2:", and the
// invoice's signature under "ns2:" too, bound again there to the
// signature's namespace.
std::string PrefixoReligado(const std::string& r, const std::string&, const std::string&) {
  const std::string fila = "\"ConsultarLoteRpsEnvio\": [";
  const size_t i = r.find(fila, r.find("\"respostas\""));
  const size_t fim = r.find("\"ConsultarNfseRpsEnvio\": [", i);
  std::string lote;
  const std::string de = r.substr(i, fim - i);
  for (size_t k = 0; k < de.size(); ++k) {
    lote += de[k];
    if (de[k] != '<') continue;
    if (k + 1 < de.size() && de[k + 1] == '/') lote += de[++k];
    if (k + 1 < de.size() && std::isalpha(static_cast<unsigned char>(de[k + 1]))) lote += "ns2:";
  }
  lote = ReplaceAll(lote, "xmlns=\\\"", "xmlns:ns2=\\\"");
  lote = ReplaceAll(lote, "</ns2:InfNfse>",
                    "</ns2:InfNfse><ns2:Signature "
                    "xmlns:ns2=\\\"http://www.w3.org/2000/09/xmldsig#\\\"><ns2:SignedInfo>"
                    "<ns2:Reference URI=\\\"#nfse\\\"><ns2:DigestValue>AAAA</ns2:DigestValue>"
                    "</ns2:Reference></ns2:SignedInfo><ns2:SignatureValue>BBBB"
                    "</ns2:SignatureValue></ns2:Signature>");
  return r.substr(0, i) + lote + r.substr(fim);
}

// The trigger's own invoice with a number that is a path, or that holds
// letters.
std::string NumeroCaminho(const std::string& r, const std::string& numero, const std::string&) {
  const std::string base = numero.substr(0, numero.size() - 1);
  return ReplaceAll(r, "<Numero>" + base + "{{n}}</Numero>", "<Numero>../../x/58585</Numero>");
}

std::string NumeroComLetras(const std::string& r, const std::string& numero, const std::string&) {
  const std::string base = numero.substr(0, numero.size() - 1);
  return ReplaceAll(r, "<Numero>" + base + "{{n}}</Numero>", "<Numero>5B858</Numero>");
}

// The trigger's own invoice twice in the list, without a verification code.
std::string MesmaNotaDuasVezes(const std::string& r, const std::string&, const std::string&) {
  const std::string ate = "\"{{/cada_rps}}\",";
  std::string t = r;
  const size_t c = t.find("<CodigoVerificacao>", t.find("{{#cada_rps}}"));
  t.erase(c, t.find("</CodigoVerificacao>", c) + std::string("</CodigoVerificacao>").size() - c);
  t.insert(t.find(ate), BlocoDaNota(t));
  return t;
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
  void Atender(const std::vector<Resposta>& respostas) {
    ASSERT_NO_FATAL_FAILURE(Linhas(respostas));
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    std::string ultima_nota;  // the last invoice file saved
    for (const Resposta& r : respostas) {
      SCOPED_TRACE(r.nome);
      const std::string disparo = std::to_string(r.linha) + ".txt";
      servidor_->LoadScript(r.roteiro);
      std::vector<std::string> plantados;
      std::string livre;
      if (r.plantados > 0) {
        ASSERT_NE(ultima_nota, "") << "a row with an invoice saved comes first";
        livre = Plantar(ultima_nota, r.plantados, plantados);
      }
      const size_t antes = servidor_->Records().size();
      Disparar(disparo);
      ASSERT_TRUE(AguardarResultados({disparo})) << Saida();
      if (r.plantados > 0) {
        TStringList lido;
        lido.SetText(Windows1252ToUtf8(ReadFileBytes(Processada(disparo))));
        EXPECT_EQ(lido.Values("NOME_ARQ"), livre);
        for (const std::string& p : plantados) {
          struct stat st {};
          EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
          EXPECT_EQ(st.st_size, kPlantado) << p;
          EXPECT_EQ(st.st_uid, kOutroUsuario) << p;
        }
        // None was read whole: the program's peak is far below one of them.
        EXPECT_LT(PicoDoProgramaMb(), 500) << Saida();
      }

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
        EXPECT_NE(Saida().find("Disparo " + disparo + ": " + t), std::string::npos)
            << t << "\n"
            << Saida().substr(0, 20000);
      if (r.autorizada) {
        TStringList lido;
        lido.SetText(Windows1252ToUtf8(ReadFileBytes(Processada(disparo))));
        ultima_nota = lido.Values("NOME_ARQ");
        if (r.uma_copia) {
          EXPECT_TRUE(FileExists(ultima_nota)) << ultima_nota;
          EXPECT_FALSE(FileExists(ProximoNome(ultima_nota))) << ProximoNome(ultima_nota);
        }
      }
      for (const auto& f : std::filesystem::recursive_directory_iterator(raiz_))
        for (const std::string& t : r.sem_arquivo)
          EXPECT_EQ(f.path().string().substr(raiz_.size() - 1).find(t), std::string::npos)
              << t << ": " << f.path();
      if (!r.salvo_inteiro.empty()) {
        EXPECT_TRUE(LinhasCurtas(resultado)) << resultado.size();
        EXPECT_TRUE(LinhasCurtas(Saida())) << Saida().size();
        EXPECT_TRUE(SalvoInteiro(r.salvo_inteiro));
      }
    }
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_TRUE(SemPosse());
    // Two invoices never share a file: each authorised result's NOME_ARQ
    // still holds its own RPS's invoice.
    for (const Resposta& r : respostas) {
      if (!r.autorizada) continue;
      TStringList resultado;
      resultado.SetText(
          Windows1252ToUtf8(ReadFileBytes(Processada(std::to_string(r.linha) + ".txt"))));
      const std::string nota = ReadFileBytes(resultado.Values("NOME_ARQ"));
      EXPECT_NE(nota.find(">" + std::to_string(r.linha) + "<"), std::string::npos)
          << r.nome << ": " << resultado.Values("NOME_ARQ");
    }
  }

  // The name an invoice saved again after `nota` would take.
  static std::string ProximoNome(const std::string& nota) {
    std::string base = nota.substr(0, nota.size() - std::string("-nfse.xml").size());
    int n = 2;
    if (const size_t traco = base.rfind('-');
        traco != std::string::npos && traco + 1 < base.size() &&
        base.find_first_not_of("0123456789", traco + 1) == std::string::npos) {
      n = std::stoi(base.substr(traco + 1)) + 1;
      base.resize(traco);
    }
    return base + "-" + std::to_string(n) + "-nfse.xml";
  }

  // `quantos` sparse files of another user at the free names that follow
  // the invoice file `nota` (its name, "-2", "-3"...), in `plantados`; the
  // free name after them.
  static std::string Plantar(const std::string& nota, int quantos,
                             std::vector<std::string>& plantados) {
    std::string base = nota.substr(0, nota.size() - std::string("-nfse.xml").size());
    if (const size_t traco = base.rfind('-');
        traco != std::string::npos &&
        base.find_first_not_of("0123456789", traco + 1) == std::string::npos)
      base.resize(traco);
    auto nome = [&](int n) { return base + (n == 1 ? "" : "-" + std::to_string(n)) + "-nfse.xml"; };
    int n = 1;
    for (; FileExists(nome(n)); ++n) {
    }
    for (int i = 0; i < quantos; ++i, ++n) {
      const std::string p = nome(n);
      const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      EXPECT_GE(fd, 0) << p;
      EXPECT_EQ(ftruncate(fd, kPlantado), 0) << p;
      close(fd);
      EXPECT_EQ(chown(p.c_str(), kOutroUsuario, kOutroUsuario), 0) << p;
      plantados.push_back(p);
    }
    return nome(n);
  }

  // The program's peak resident memory so far, in MB.
  double PicoDoProgramaMb() const {
    const std::string status =
        ReadFileBytes("/proc/" + std::to_string(programa_.pid()) + "/status");
    const size_t i = status.find("VmHWM:");
    return i == std::string::npos ? -1 : std::strtod(status.c_str() + i + 6, nullptr) / 1024;
  }

  // Every line of `texto` at most kLinhaMaxima characters.
  static bool LinhasCurtas(const std::string& texto) {
    size_t linha = 0;
    for (const char c : texto) {
      if (c == '\n') {
        linha = 0;
        continue;
      }
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++linha > kLinhaMaxima) return false;
    }
    return true;
  }

  // Whether one of the files the run saved holds `texto` whole.
  bool SalvoInteiro(const std::string& texto) const {
    for (const auto& f : std::filesystem::recursive_directory_iterator(pasta_)) {
      // The answers saved, not the large files planted beside them.
      if (!f.is_regular_file() || f.file_size() < texto.size() || f.file_size() > 2 * texto.size())
        continue;
      if (ReadFileBytes(f.path().string()).find(texto) != std::string::npos) return true;
    }
    return false;
  }

  // The answers of a layout whose lot query answers invoice `numero`
  // (`alerta` the script's alert form, `pedidos` the requests of a lot).
  static std::vector<Resposta> Respostas(const std::string& base, const std::string& numero,
                                         const std::string& outra, FormaDaResposta alerta,
                                         size_t pedidos) {
    auto roteiro = [&](FormaDaResposta forma) {
      return forma(Imediato(Roteiro(base)), numero, outra);
    };
    const std::string duvida = " foi recebido pela prefeitura com o protocolo PROT-";
    return {
        {"another RPS's invoice only",
         1021,
         roteiro(SoOutroRps),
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
         roteiro(PropriaEOutra),
         true,
         {"NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\n",
          "PROTOCOLO_RETORNO=CV" + numero},
         {outra, "ERRO_ENVIO_NFE", "ALERTA_ENVIO_NFE"},
         {"A resposta da prefeitura trouxe também a nota " + outra + " do RPS 777777"},
         pedidos},
        {"own invoice without its number",
         1023,
         roteiro(SemNumero),
         false,
         {"ERRO_ENVIO_NFE=A resposta da prefeitura deu o RPS 1023 como autorizado sem o número "
          "da nota",
          "o lote 1023" + duvida + "1023"},
         {"NUMERO_NOTA", "NOME_ARQ"},
         {},
         pedidos},
        {"receipt of another lot",
         1024,
         roteiro(OutroLote),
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
         roteiro(alerta),
         true,
         {"NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\n",
          "\r\nALERTA_ENVIO_NFE=A01 - Aliquota diverge do cadastro (Confira a aliquota)\r\n"
          "NOME_ARQ="},
         {"ERRO_ENVIO_NFE"},
         {"alerta da prefeitura: A01 - Aliquota diverge do cadastro (Confira a aliquota)"},
         pedidos},
        {"large files of another user at the invoice's next names",
         1028,
         roteiro(Igual),
         true,
         {"NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\n"},
         {"ERRO_ENVIO_NFE"},
         {},
         pedidos,
         "",
         8},
        // Hostile answers: each proves nothing the office can record beyond
        // what it holds.
        {"the trigger's RPS issued under another CNPJ",
         1071,
         roteiro(OutroCnpj),
         false,
         {"ERRO_ENVIO_NFE=A resposta da prefeitura não trouxe a nota do RPS 1071 deste "
          "prestador: trouxe a nota " +
              numero + " do RPS 1071 da série UNICA (CNPJ/CPF 99888777000166), de outro prestador",
          "o lote 1071" + duvida + "1071"},
         {"NUMERO_NOTA", "NOME_ARQ"},
         {"falha: A resposta da prefeitura não trouxe a nota do RPS 1071 deste prestador"},
         pedidos,
         "",
         0,
         {"99888777000166"}},
        {"the trigger's RPS issued under another municipal registration",
         1072,
         roteiro(OutraInscricao),
         false,
         {"ERRO_ENVIO_NFE=A resposta da prefeitura não trouxe a nota do RPS 1072 deste "
          "prestador: trouxe a nota " +
              numero + " do RPS 1072 da série UNICA (inscrição municipal 777), de outro prestador",
          "o lote 1072" + duvida + "1072"},
         {"NUMERO_NOTA", "NOME_ARQ"},
         {"falha: A resposta da prefeitura não trouxe a nota do RPS 1072 deste prestador"},
         pedidos},
        {"own invoice, its series in lower case with blanks",
         1073,
         roteiro(SerieMinuscula),
         true,
         {"NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\n"},
         {"ERRO_ENVIO_NFE", "de outro RPS"},
         {},
         pedidos},
        {"elements under ns2, bound again to the signature's namespace inside it",
         1074,
         roteiro(PrefixoReligado),
         true,
         {"NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\n"},
         {"ERRO_ENVIO_NFE", "sem mensagem do provedor"},
         {},
         pedidos},
        {"own invoice numbered with a path",
         1075,
         roteiro(NumeroCaminho),
         false,
         {"ERRO_ENVIO_NFE=A resposta da prefeitura deu o RPS 1075 com o número \"../../x/58585\", "
          "que não é um número de nota",
          "o lote 1075" + duvida + "1075"},
         {"NUMERO_NOTA", "NOME_ARQ"},
         {"falha: A resposta da prefeitura deu o RPS 1075 com o número \"../../x/58585\""},
         pedidos,
         "",
         0,
         {"58585", "/x/"}},
        {"own invoice numbered with letters",
         1076,
         roteiro(NumeroComLetras),
         false,
         {"ERRO_ENVIO_NFE=A resposta da prefeitura deu o RPS 1076 com o número \"5B858\", que "
          "não é um número de nota",
          "o lote 1076" + duvida + "1076"},
         {"NUMERO_NOTA", "NOME_ARQ"},
         {"falha: A resposta da prefeitura deu o RPS 1076 com o número \"5B858\""},
         pedidos,
         "",
         0,
         {"5B858", "5858"}},
        {"own invoice twice, without a verification code",
         1077,
         roteiro(MesmaNotaDuasVezes),
         true,
         {"NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\n"},
         {"ERRO_ENVIO_NFE"},
         {},
         pedidos,
         "",
         0,
         {},
         true},
        // A 30 MB message, and a 30 MB alert beside the invoice: each cut in
        // the result and in the program's lines, whole in the saved answer.
        {"a 30 MB message",
         1026,
         roteiro(MensagemGrande),
         false,
         {"ERRO_ENVIO_NFE=INICIO-DO-TEXTO xxx", std::string("xxx") + kCortado},
         {"NUMERO_NOTA", "NOME_ARQ", "FIM-DO-TEXTO"},
         {"falha: INICIO-DO-TEXTO xxx"},
         pedidos,
         TextoGrande()},
        {"a 30 MB alert beside the invoice",
         1027,
         ReplaceAll(roteiro(alerta), "Aliquota diverge do cadastro", TextoGrande()),
         true,
         {"NUMERO_NOTA=" + numero + "\r\nRETORNO_ENVIO=AUTORIZADA\r\n",
          "\r\nALERTA_ENVIO_NFE=A01 - INICIO-DO-TEXTO xxx",
          std::string("xxx") + kCortado + "\r\nNOME_ARQ="},
         {"ERRO_ENVIO_NFE", "FIM-DO-TEXTO"},
         {"alerta da prefeitura: A01 - INICIO-DO-TEXTO xxx"},
         pedidos,
         TextoGrande()},
    };
  }
};

// ABRASF 1 (situation, then the lot) and ABRASF 2 (the lot), each answered in
// turn with another RPS's invoice, its own beside another's, its own without
// a number, a receipt of another lot, an alert beside its invoice, and the
// hostile answers: its RPS under another issuer, its series in lower case,
// a prefix bound again for the signature, a number that is a path or holds
// letters, the same invoice twice, planted large files and 30 MB texts.
TEST_F(RespostasPontaAPonta, Abrasf1ResultNamesOnlyWhatTheAnswerProves) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  Atender(Respostas("abrasf1_enviar.json", "70001", "79999", AlertaAbrasf1, 3));
}

TEST_F(RespostasPontaAPonta, Abrasf2ResultNamesOnlyWhatTheAnswerProves) {
  Preparar(kBelford, Imediato(Roteiro("abrasf2_enviar.json")));
  Atender(Respostas("abrasf2_enviar.json", "80001", "89999", AlertaAbrasf2, 2));
}

// SP: an office's definition in SOAP 1.1 with raw data messages, each
// operation answered in an element named after its section.
constexpr char kMunicipioSP[] = "3543402";

std::string DefinicaoSP() {
  std::string ini =
      "[Geral]\r\nVersaoSoap=1.1\r\nIdentificador=Id\r\nUseCertificado=1\r\n"
      "[NameSpace]\r\nProducao=http://%NomeURL_P%/nfse\r\nHomologacao=http://%NomeURL_H%/nfse\r\n"
      "[Assinar]\r\nLote=0\r\n[XML]\r\nVersaoXML=1.00\r\nNameSpace=http://127.0.0.1/nfse/lote\r\n"
      "[Schemas]\r\nValidar=0\r\n[SoapAction]\r\n";
  const char* secoes[] = {"Recepcionar", "ConsSit", "ConsLote"};
  for (const char* s : secoes) ini += std::string(s) + "=http://%NomeURL_HP%/nfse/" + s + "\r\n";
  ini +=
      "[URL_H]\r\nRecepcaoLoteRPS=https://%NomeURL_H%/nfse\r\n"
      "[URL_P]\r\nRecepcaoLoteRPS=https://%NomeURL_P%/nfse\r\n";
  for (const char* s : secoes)
    ini += "[" + std::string(s) +
           "]\r\nTexto1=<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><" +
           s + ">%DadosMsg%</" + s + "></soap:Body></soap:Envelope>\r\n";
  return ini;
}

// One invoice or RPS key of an SP answer.
struct ChaveSP {
  const char* nota;  // empty: the answer gives no number
  std::string rps;
};

std::string ChavesSP(const std::vector<ChaveSP>& chaves, const char* elemento) {
  std::string t;
  for (const ChaveSP& c : chaves)
    t += std::string("<") + elemento +
         "><ChaveNFe><InscricaoPrestador>05544332</InscricaoPrestador><NumeroNFe>" + c.nota +
         "</NumeroNFe><CodigoVerificacao>SP" + c.nota +
         "</CodigoVerificacao></ChaveNFe><ChaveRPS><InscricaoPrestador>05544332"
         "</InscricaoPrestador><SerieRPS>UNICA</SerieRPS><NumeroRPS>" +
         c.rps + "</NumeroRPS></ChaveRPS>" +
         (std::string(elemento) == "NFe"
              ? "<DataEmissaoNFe>2026-03-05T10:00:00</DataEmissaoNFe><StatusNFe>N</StatusNFe>"
                "<ValorServicos>1000.00</ValorServicos><AliquotaServicos>0.05</AliquotaServicos>"
                "<ValorISS>50.00</ValorISS><CodigoServico>17191</CodigoServico>"
                "<Discriminacao>Honorarios contabeis</Discriminacao>"
              : "") +
         "</" + elemento + ">";
  return t;
}

// The municipality's script for one SP trigger: the receipt with its keys
// (and `alertas`), the lot processed, and the lot's invoices.
std::string RoteiroSP(const std::vector<ChaveSP>& recibo, const std::vector<ChaveSP>& notas,
                      const std::string& alertas = "", const std::string& consulta = "") {
  auto resposta = [](const std::string& corpo) {
    std::string escapado = ReplaceAll(corpo, "\"", "\\\"");
    return "[{\"corpo\": \"" + escapado + "\"}]";
  };
  const std::string cabecalho =
      "<Cabecalho><Sucesso>true</Sucesso><InformacoesLote><NumeroLote>4321</NumeroLote>"
      "<InscricaoPrestador>05544332</InscricaoPrestador><DataEnvioLote>2026-03-05T10:00:00"
      "</DataEnvioLote></InformacoesLote></Cabecalho>";
  return "{\"respostas\": {\"Recepcionar\": " +
         resposta("<RetornoEnvioLoteRPS>" + cabecalho + alertas + ChavesSP(recibo, "ChaveNFeRPS") +
                  "</RetornoEnvioLoteRPS>") +
         ", \"ConsSit\": " +
         resposta("<RetornoInformacoesLote>" + cabecalho + "</RetornoInformacoesLote>") +
         ", \"ConsLote\": " +
         (consulta.empty() ? resposta("<RetornoConsulta><Cabecalho><Sucesso>true</Sucesso>"
                                      "</Cabecalho>" +
                                      ChavesSP(notas, "NFe") + "</RetornoConsulta>")
                           : consulta) +
         "}}";
}

// SP copies the receipt's keys by the RPS they name, and its lot query is
// merged as any other: answered in turn with another RPS's invoice, another
// RPS's key first beside its own, its own without a number, and an alert.
TEST_F(RespostasPontaAPonta, SpResultNamesOnlyWhatTheAnswerProves) {
  const std::string duvida = " foi recebido pela prefeitura com o protocolo 4321, e o RPS ";
  const std::string alerta =
      "<Alerta><Codigo>203</Codigo><Descricao>Aliquota diverge do cadastro</Descricao>"
      "<ChaveRPS><NumeroRPS>1034</NumeroRPS></ChaveRPS></Alerta>";
  const std::vector<Resposta> casos = {
      {"another RPS's invoice only",
       1031,
       RoteiroSP({{"79999", "777777"}}, {{"79999", "777777"}}),
       false,
       {"ERRO_ENVIO_NFE=A resposta da prefeitura não trouxe a nota do RPS 1031: trouxe a nota "
        "79999 do RPS 777777",
        "o lote 1031" + duvida + "1031 pode já ser uma nota"},
       {"NUMERO_NOTA", "PROTOCOLO_RETORNO", "NOME_ARQ"},
       {"O recibo da prefeitura trouxe a nota 79999 do RPS 777777 da série UNICA, que não é do "
        "RPS 1031: não foi registrada",
        "falha: A resposta da prefeitura não trouxe a nota do RPS 1031"},
       3},
      {"another RPS's key first, then its own",
       1032,
       RoteiroSP({{"79999", "777777"}, {"90001", "1032"}},
                 {{"79999", "777777"}, {"90001", "1032"}}),
       true,
       {"NUMERO_NOTA=90001\r\nRETORNO_ENVIO=AUTORIZADA\r\nPROTOCOLO_RETORNO=SP90001\r\n"},
       {"79999", "ERRO_ENVIO_NFE"},
       {"A resposta da prefeitura trouxe também a nota 79999 do RPS 777777"},
       3},
      {"own invoice without its number",
       1033,
       RoteiroSP({{"", "1033"}}, {{"", "1033"}}),
       false,
       {"ERRO_ENVIO_NFE=A resposta da prefeitura deu o RPS 1033 como autorizado sem o número da "
        "nota",
        "o lote 1033" + duvida + "1033 pode já ser uma nota"},
       {"NUMERO_NOTA", "NOME_ARQ", "PROTOCOLO_RETORNO"},
       {},
       3},
      {"alert beside the invoice",
       1034,
       RoteiroSP({{"90004", "1034"}}, {{"90004", "1034"}}, alerta),
       true,
       {"NUMERO_NOTA=90004\r\nRETORNO_ENVIO=AUTORIZADA\r\n",
        "\r\nALERTA_ENVIO_NFE=203 - Aliquota diverge do cadastro\r\nNOME_ARQ="},
       {"ERRO_ENVIO_NFE"},
       {"alerta da prefeitura: 203 - Aliquota diverge do cadastro"},
       3},
  };
  Preparar({kMunicipioSP, "SP"}, casos[0].roteiro);
  const std::string ini = raiz_ + "ini/";
  WriteFileBytes(ini + "SP.ini", DefinicaoSP());
  WriteFileBytes(ini + "Cidades.ini",
                 ReadFileBytes(ini + "Cidades.ini") + "\n[" + kMunicipioSP +
                     "]\nNome=Ribeirao Preto\nUF=SP\nProvedor=SP\nNomeURL_H=127.0.0.1:" +
                     std::to_string(servidor_->port()) +
                     "\nNomeURL_P=127.0.0.1:" + std::to_string(servidor_->port()) + "\n");
  Atender(casos);
}

// --- The municipality's own invoice --------------------------------------

// How a municipality writes the invoice it signed.
struct Forma {
  const char* nome;
  bool indentada;  // a line break and blanks between tags
  bool escapes;    // "&amp;" and "&lt;" in the description and a name, blanks at its end
  bool ns6;        // every element of the invoice under "ns6:"
  bool ds;         // the signature under "ds:", declared outside the invoice
};
constexpr Forma kFormas[] = {
    {"compact", false, false, false, false},
    {"indented", true, false, false, false},
    {"escapes and trailing blanks", false, true, false, false},
    {"under ns6", false, false, true, false},
    {"signature under ds, indented, with escapes", true, true, false, true},
};

constexpr char kDsig[] = "http://www.w3.org/2000/09/xmldsig#";
constexpr char kSoap11[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kSoap12[] = "http://www.w3.org/2003/05/soap-envelope";

// A layout's lot query answer, into which the signed invoice goes.
struct LeiauteAssinado {
  const char* ns;        // the answer's default namespace
  const char* assinado;  // the element the signature's Id is on
  const char* raiz;      // the invoice's own element
  const char* cabeca;    // the answer up to the invoice ("{ns}" the declarations)
  const char* cauda;
  const char* soap;  // the envelope's namespace; empty: the answer goes escaped
};

// Every element name of `xml` under "ns6:".
std::string ComNs6(const std::string& xml) {
  std::string t;
  for (size_t i = 0; i < xml.size(); ++i) {
    t += xml[i];
    if (xml[i] != '<') continue;
    if (i + 1 < xml.size() && xml[i + 1] == '/') t += xml[++i];
    if (i + 1 < xml.size() && std::isalpha(static_cast<unsigned char>(xml[i + 1]))) t += "ns6:";
  }
  return t;
}

std::string ModeloAssinatura(const std::string& id, bool ds) {
  const std::string p = ds ? "ds:" : "";
  std::string t = "<" + p + "Signature" + (ds ? "" : std::string(" xmlns=\"") + kDsig + "\"") +
                  "><" + p + "SignedInfo><" + p +
                  "CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/"
                  "REC-xml-c14n-20010315\"/><" +
                  p + "SignatureMethod Algorithm=\"" + kDsig + "rsa-sha1\"/><" + p +
                  "Reference URI=\"#" + id + "\"><" + p + "Transforms><" + p +
                  "Transform Algorithm=\"" + kDsig + "enveloped-signature\"/><" + p +
                  "Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></" +
                  p + "Transforms><" + p + "DigestMethod Algorithm=\"" + kDsig + "sha1\"/><" + p +
                  "DigestValue></" + p + "DigestValue></" + p + "Reference></" + p +
                  "SignedInfo><" + p + "SignatureValue></" + p + "SignatureValue><" + p +
                  "KeyInfo><" + p + "X509Data><" + p + "X509Certificate></" + p +
                  "X509Certificate></" + p + "X509Data></" + p + "KeyInfo></" + p + "Signature>";
  return t;
}

// The text between the first "<" `nome` ... and its end tag, both included.
std::string ElementoEm(const std::string& xml, const std::string& nome) {
  size_t i = xml.find("<" + nome + ">");
  if (i == std::string::npos) i = xml.find("<" + nome + " ");
  const size_t f = xml.find("</" + nome + ">", i);
  if (i == std::string::npos || f == std::string::npos) return "";
  return xml.substr(i, f + nome.size() + 3 - i);
}

std::string Json(const std::string& t) {
  std::string j;
  for (char c : t) {
    if (c == '"' || c == '\\')
      j += '\\', j += c;
    else if (c == '\n')
      j += "\\n";
    else if (c == '\r')
      j += "\\r";
    else if (c == '\t')
      j += "\\t";
    else
      j += c;
  }
  return j;
}

class NotaDoMunicipio : public RespostasPontaAPonta {
 protected:
  // The invoice `nota` in the form `f`, signed by the municipality's key
  // where it stands in the answer: the answer's text as served (escaped by
  // the script where the layout goes escaped), and the invoice element as
  // it stands there.
  std::pair<std::string, std::string> Assinar(const LeiauteAssinado& l, const Forma& f,
                                              std::string nota, const std::string& id) {
    if (f.escapes) {
      for (const auto& [de, para] :
           {std::pair{"Manutencao de sistemas", "Manutenção &amp; suporte &lt;24h&gt;   "},
            {"Honorarios contabeis", "Honorários &amp; consultoria &lt;24h&gt;   "},
            {"Cliente Tomador SA", "Silva &amp; Filhos"}})
        nota = ReplaceAll(nota, de, para);
      if (std::string(l.raiz) == "NFe")
        nota = ReplaceAll(nota, "<Discriminacao>",
                          "<RazaoSocialTomador>Silva &amp; Filhos</RazaoSocialTomador>"
                          "<Discriminacao>");
    }
    if (f.ns6) nota = ComNs6(nota);
    const std::string p = f.ns6 ? "ns6:" : "";
    // Enveloped in the invoice, beside or inside what it signs.
    const std::string depois = "</" + p + l.assinado + ">";
    const bool dentro = std::string(l.assinado) == l.raiz;
    const size_t onde = dentro ? nota.rfind(depois) : nota.find(depois) + depois.size();
    nota.insert(onde, ModeloAssinatura(id, f.ds));
    if (f.indentada) nota = ReplaceAll(nota, "><", ">\n    <");
    std::string decl;
    if (f.ns6) decl += " xmlns:ns6=\"" + std::string(l.ns) + "\"";
    if (f.ds) decl += " xmlns:ds=\"" + std::string(kDsig) + "\"";
    const std::string dados = ReplaceAll(l.cabeca, "{ns}", decl) + nota + l.cauda;
    const std::string resp = "ConsultarLoteRpsResponse";
    const std::string doc = *l.soap ? "<soap:Envelope xmlns:soap=\"" + std::string(l.soap) +
                                          "\"><soap:Body><" + resp + ">" + dados + "</" + resp +
                                          "></soap:Body></soap:Envelope>"
                                    : dados;
    const std::string entrada = raiz_ + "assinar-" + id + ".xml";
    WriteFileBytes(entrada, doc);
    const std::string cmd = "xmlsec1 --sign --privkey-pem '" + kit_.Path("server.key") + "," +
                            kit_.Path("server.crt") + "' --id-attr:Id '" + l.ns + ":" + l.assinado +
                            "' --output '" + entrada + ".ok' '" + entrada + "' >'" + entrada +
                            ".log' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFileBytes(entrada + ".log");
    std::string assinado = ReadFileBytes(entrada + ".ok");
    assinado = assinado.substr(assinado.find("?>") + 3);  // the declaration and its line break
    if (*l.soap) {
      const size_t i = assinado.find("<" + resp + ">") + resp.size() + 2;
      assinado = assinado.substr(i, assinado.find("</" + resp + ">") - i);
    }
    return {assinado, ElementoEm(assinado, p + l.raiz)};
  }

  // The saved invoice of each authorised row is the municipality's: well
  // formed, its own root, the served text, and its signature verifies.
  void ConferirNotas(const LeiauteAssinado& l, const std::vector<Resposta>& respostas,
                     const std::vector<std::string>& servidas) {
    for (size_t k = 0; k < respostas.size(); ++k) {
      SCOPED_TRACE(respostas[k].nome);
      TStringList resultado;
      resultado.SetText(Windows1252ToUtf8(
          ReadFileBytes(Processada(std::to_string(respostas[k].linha) + ".txt"))));
      const std::string arquivo = resultado.Values("NOME_ARQ");
      ASSERT_TRUE(FileExists(arquivo)) << arquivo;
      const std::string nota = ReadFileBytes(arquivo);
      const std::string log = arquivo + ".log";
      EXPECT_EQ(std::system(("xmllint --noout '" + arquivo + "' >'" + log + "' 2>&1").c_str()), 0)
          << ReadFileBytes(log) << nota;
      const std::string verificar = "xmlsec1 --verify --trusted-pem '" + kit_.Path("ca.crt") +
                                    "' --id-attr:Id '" + l.ns + ":" + l.assinado + "' '" + arquivo +
                                    "' >'" + log + "' 2>&1";
      EXPECT_EQ(std::system(verificar.c_str()), 0) << ReadFileBytes(log) << nota;
      EXPECT_TRUE(nota.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << nota;
      // Its root is the invoice's, and from there on it is the served text.
      const std::string& servida = servidas[k];
      const size_t nome = servida.find_first_of(" >");
      EXPECT_EQ(nota.find(servida.substr(0, nome)), nota.find('<', 2)) << nota;
      EXPECT_NE(nota.find(servida.substr(nome)), std::string::npos) << servida << "\n" << nota;
    }
  }

  void Servir(const LeiauteAssinado& l, const std::string& roteiro_de_base, int primeira_linha,
              const std::string& numero, size_t pedidos, const char* mun_bloco) {
    std::vector<Resposta> respostas;
    std::vector<std::string> servidas;
    for (size_t k = 0; k < std::size(kFormas); ++k) {
      const Forma& f = kFormas[k];
      const int linha = primeira_linha + static_cast<int>(k);
      const std::string n = std::to_string(k + 1);
      const std::string base = numero.substr(0, numero.size() - 1);
      std::string roteiro = roteiro_de_base;
      std::string nota;
      if (mun_bloco != nullptr) {
        nota = BlocoDaNota(roteiro);
        nota = ReplaceAll(nota, "\",\n     \"", "");
        nota = nota.substr(nota.find('"') + 1);
        nota = nota.substr(0, nota.rfind('"'));
        nota = ReplaceAll(nota, "\\\"", "\"");
        for (const auto& [de, para] :
             {std::pair<std::string, std::string>{"{{rps.numero}}", std::to_string(linha)},
              {"{{rps.serie}}", "UNICA"},
              {"{{rps.tipo}}", "1"},
              {"{{rps.id}}", "rps" + std::to_string(linha)},
              {"{{prestador.im}}", "5544332"},
              {"{{n}}", n}})
          nota = ReplaceAll(nota, de, para);
      } else {
        nota = ChavesSP({{"", std::to_string(linha)}}, "NFe");
        nota =
            ReplaceAll(nota, "<NumeroNFe></NumeroNFe>", "<NumeroNFe>" + base + n + "</NumeroNFe>");
        nota = ReplaceAll(nota, "<CodigoVerificacao>SP</CodigoVerificacao>",
                          "<CodigoVerificacao>SP" + base + n + "</CodigoVerificacao>");
        nota = ReplaceAll(nota, "<NFe>", "<NFe Id=\"nfe" + base + n + "\">");
      }
      const std::string id = (mun_bloco != nullptr ? std::string(mun_bloco) : "nfe") + base + n;
      const auto [texto, servida] = Assinar(l, f, nota, id);
      ASSERT_NE(servida, "") << texto;
      servidas.push_back(servida);
      if (mun_bloco != nullptr) {
        const std::string fila = "\"ConsultarLoteRpsEnvio\": [";
        const size_t i = roteiro.find(fila, roteiro.find("\"respostas\""));
        const size_t fim = roteiro.find("\"ConsultarNfseRpsEnvio\": [", i);
        roteiro.replace(i, fim - i,
                        fila + "{\"embrulho\": \"" + (*l.soap ? "cru" : "escapado") +
                            "\", \"corpo\": \"" + Json(texto) + "\"}],\n  ");
      } else {
        roteiro = RoteiroSP({{"", std::to_string(linha)}}, {}, "",
                            "[{\"corpo\": \"" + Json(texto) + "\"}]");
        // The receipt names the invoice the query then gives.
        roteiro = ReplaceAll(roteiro, "<NumeroNFe></NumeroNFe>",
                             "<NumeroNFe>" + base + n + "</NumeroNFe>");
      }
      respostas.push_back(
          {f.nome, linha, roteiro, true, {"RETORNO_ENVIO=AUTORIZADA"}, {}, {}, pedidos});
    }
    ASSERT_NO_FATAL_FAILURE(Atender(respostas));
    ConferirNotas(l, respostas, servidas);
  }
};

constexpr char kNsAbrasf1[] = "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd";
constexpr char kNsAbrasf2[] = "http://www.abrasf.org.br/nfse.xsd";
constexpr char kNsSP[] = "http://www.prefeitura.sp.gov.br/nfe";

// ABRASF 1 answers its lot query escaped inside a string element, ABRASF 2
// and SP raw in the envelope: each invoice, signed by the municipality over
// its InfNfse (SP over its NFe) and written in each form municipalities use,
// is kept as the municipality's document.
TEST_F(NotaDoMunicipio, Abrasf1KeepsTheSignedInvoiceAsServed) {
  const LeiauteAssinado l{kNsAbrasf1,
                          "InfNfse",
                          "CompNfse",
                          "<ConsultarLoteRpsResposta xmlns=\"http://www.abrasf.org.br/ABRASF/"
                          "arquivos/nfse.xsd\"{ns}><ListaNfse>",
                          "</ListaNfse></ConsultarLoteRpsResposta>",
                          ""};
  const std::string base = Imediato(Roteiro("abrasf1_enviar.json"));
  Preparar(kCiga, base);
  Servir(l, base, 1041, "70001", 3, "nfse");
}

TEST_F(NotaDoMunicipio, Abrasf2KeepsTheSignedInvoiceAsServed) {
  const LeiauteAssinado l{kNsAbrasf2,
                          "InfNfse",
                          "CompNfse",
                          "<ConsultarLoteRpsResposta xmlns=\"http://www.abrasf.org.br/nfse.xsd\""
                          "{ns}><Situacao>4</Situacao><ListaNfse>",
                          "</ListaNfse></ConsultarLoteRpsResposta>",
                          kSoap12};
  const std::string base = Imediato(Roteiro("abrasf2_enviar.json"));
  Preparar(kBelford, base);
  Servir(l, base, 1051, "80001", 2, "nf");
}

TEST_F(NotaDoMunicipio, SpKeepsTheSignedInvoiceAsServed) {
  const LeiauteAssinado l{kNsSP,
                          "NFe",
                          "NFe",
                          "<RetornoConsulta xmlns=\"http://www.prefeitura.sp.gov.br/nfe\"{ns}>"
                          "<Cabecalho><Sucesso>true</Sucesso></Cabecalho>",
                          "</RetornoConsulta>",
                          kSoap11};
  Preparar({kMunicipioSP, "SP"}, RoteiroSP({}, {}));
  const std::string ini = raiz_ + "ini/";
  WriteFileBytes(ini + "SP.ini", DefinicaoSP());
  WriteFileBytes(ini + "Cidades.ini",
                 ReadFileBytes(ini + "Cidades.ini") + "\n[" + kMunicipioSP +
                     "]\nNome=Ribeirao Preto\nUF=SP\nProvedor=SP\nNomeURL_H=127.0.0.1:" +
                     std::to_string(servidor_->port()) +
                     "\nNomeURL_P=127.0.0.1:" + std::to_string(servidor_->port()) + "\n");
  Servir(l, "", 1061, "90001", 3, nullptr);
}

}  // namespace
}  // namespace vorn
