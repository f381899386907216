#include "app/posse_disparo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/resultado_disparo.h"
#include "platform/base/files.h"
#include "platform/base/string_list.h"
#include "platform/base/windows1252.h"
#include "tests/support/firebird_test.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

using namespace std::string_literals;

// Bytes as a failure message shows them: CR, LF and NUL by name.
std::string Visivel(std::string_view bytes) {
  std::string s;
  for (const char c : bytes) {
    if (c == '\r')
      s += "\\r";
    else if (c == '\n')
      s += "\\n";
    else if (c == '\0')
      s += "\\0";
    else
      s += c;
  }
  return s;
}

// All a claim records, as one text to compare and show.
std::string Descricao(const PosseDisparo& p) {
  std::string s;
  switch (p.fase) {
    case PosseDisparo::Fase::kTomado:
      s = "tomado";
      break;
    case PosseDisparo::Fase::kEnviando:
      s = "enviando";
      break;
    case PosseDisparo::Fase::kResultado:
      s = "resultado";
      break;
  }
  s += " tomadas=" + std::to_string(p.tomadas) + (p.cancelamento ? " cancelamento" : "") +
       " lote=" + p.lote + " rps=" + p.rps + " nota=" + p.nota + " resultado=[" +
       Visivel(p.resultado) + "]";
  for (const PosseDisparo::Salvo& a : p.salvos) {
    s += " salvo=[" + a.caminho + " modo=" + std::to_string(static_cast<int>(a.modo)) + " [";
    for (const std::string& t : a.temporarios) s += t + ";";
    s += "] " + Visivel(a.dados) + "]";
  }
  return s;
}

constexpr std::string_view kIncompleta = "EPosseIncompleta";

// What LerPosse makes of the claim at `caminho`: kIncompleta when it raises
// EPosseIncompleta, another failure by its message, else what it read.
std::string ComoLida(const std::string& caminho) {
  try {
    return Descricao(LerPosse(caminho));
  } catch (const EPosseIncompleta&) {
    return std::string(kIncompleta);
  } catch (const std::exception& e) {
    return std::string("falha: ") + e.what();
  }
}

PosseDisparo Tomado(int tomadas) {
  PosseDisparo p;
  p.tomadas = tomadas;
  return p;
}

PosseDisparo Enviando(bool cancelamento, const char* lote, const char* rps, const char* nota) {
  PosseDisparo p;
  p.fase = PosseDisparo::Fase::kEnviando;
  p.tomadas = 1;
  p.cancelamento = cancelamento;
  p.lote = lote;
  p.rps = rps;
  p.nota = nota;
  return p;
}

PosseDisparo Resultado(std::string resultado, std::vector<PosseDisparo::Salvo> salvos = {}) {
  PosseDisparo p;
  p.fase = PosseDisparo::Fase::kResultado;
  p.resultado = std::move(resultado);
  p.salvos = std::move(salvos);
  return p;
}

const std::string kResultadoAutorizado =
    "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\nLINK_NFSE=https://nfse.exemplo/?a=1\r\n";

// Every record GravarPosse writes reads back as written, and the same
// record cut short anywhere (a disk that lost the end of a write it said it
// made), or run on, is refused: never taken for the office's trigger, which
// would send its lot again, nor for a record with fields or a result cut
// short.
TEST(PosseDisparoTest, ARecordCutAnywhereIsRefused) {
  struct Case {
    const char* nome;
    PosseDisparo posse;
    // Cuts by name, each right after the first `ate` in the record.
    std::vector<std::pair<const char*, std::string>> cortes;
  };
  const std::string dados1 = "<Nfse>\r\n\0RESULTADO\r\nARQUIVO novo 1 0 1\r\n\0</Nfse>\r\n"s;
  const std::string dados2 = "\0\r\n\0soap"s;
  const Case cases[] = {
      {"tomado",
       Tomado(2),
       {{"inside the kind", "#vorn-nfse: tom"},
        {"after the kind", "#vorn-nfse: tomado"},
        {"inside TOMADAS", "TOMA"},
        {"before TOMADAS's value", "TOMADAS="},
        {"before TOMADAS's line break", "TOMADAS=2"},
        {"inside TOMADAS's line break", "TOMADAS=2\r"}}},
      {"enviando, an emission",
       Enviando(false, "31", "1205", ""),
       {{"inside the kind", "#vorn-nfse: envi"},
        {"after the kind", "#vorn-nfse: enviando"},
        {"after TOMADAS", "TOMADAS=1\r\n"},
        {"inside OPERACAO's value", "OPERACAO=emi"},
        {"after OPERACAO", "emissao\r\n"},
        {"before LOTE's value", "LOTE="},
        {"inside LOTE's value", "LOTE=3"},
        {"before RPS's line break", "RPS=1205"},
        {"after RPS", "RPS=1205\r\n"},
        {"before NOTA's line break", "NOTA="},
        {"inside NOTA's line break", "NOTA=\r"}}},
      {"enviando, a cancellation",
       Enviando(true, "31", "1205", "2026000000045"),
       {{"after the kind", "#vorn-nfse: enviando"},
        {"inside OPERACAO's value", "OPERACAO=cancel"},
        {"after OPERACAO", "cancelamento\r\n"},
        {"inside NOTA's value", "NOTA=2026"},
        {"before NOTA's line break", "NOTA=2026000000045"},
        {"inside NOTA's line break", "NOTA=2026000000045\r"}}},
      {"resultado",
       Resultado(kResultadoAutorizado),
       {{"inside the kind", "#vorn-nfse: result"},
        {"after the kind", "#vorn-nfse: resultado"},
        {"inside the result's first line", "NUMERO_NOTA=700"},
        {"after the result's first line", "NUMERO_NOTA=70001\r\n"},
        {"before the result's last line break", "a=1"},
        {"inside the result's last line break", "a=1\r"}}},
      {"resultado com arquivos",
       Resultado(kResultadoAutorizado,
                 {{"/s/202603/NFSe/Notas/70001-nfse.xml",
                   {"/s/202603/NFSe/Notas/.tmp0123456789abcdef", "/s/.tmp00000000ffffffff"},
                   dados1,
                   FileMode::kAsNew},
                  {"/s/77-soap.xml", {}, dados2, FileMode::kOwnerOnly}}),
       {{"inside the kind", "#vorn-nfse: resultado com"},
        {"after the kind", "#vorn-nfse: resultado com arquivos"},
        {"inside the first save's line", "ARQUIVO no"},
        {"after the first save's path", "70001-nfse.xml"},
        {"inside its partial files", ".tmp0123456789abcdef\n/s/"},
        {"inside its data, after a line break", "<Nfse>\r\n"},
        {"inside its data, after a NUL", "<Nfse>\r\n\0"s},
        {"inside its data, after a line that starts a result", "<Nfse>\r\n\0RESULTADO\r\n"},
        {"right after the first save", "</Nfse>\r\n\r\n"},
        {"inside the second save's line", "ARQUIVO dono"},
        {"right after the second save, before its result", "soap\r\n"},
        {"after RESULTADO, before the result's bytes", "soap\r\nRESULTADO\r\n"},
        {"inside the result", "NUMERO_NOTA=700"},
        {"before the result's last line break", "a=1"}}},
  };
  const std::string caminho = test::TestFolder() + "/123.txt";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    GravarPosse(caminho, k.posse);
    EXPECT_EQ(ComoLida(caminho), Descricao(k.posse));
    const std::string inteira = ReadFileBytes(caminho);
    const size_t linha = inteira.find("\r\n");
    ASSERT_NE(linha, std::string::npos);
    std::vector<std::pair<std::string, size_t>> cortes = {
        {"inside the mark", 3},
        {"inside the first line's size", linha - 1},
        {"before the first line's break", linha},
        {"inside the first line's break", linha + 1},
        {"right after the first line", linha + 2}};
    for (const auto& [nome, ate] : k.cortes) {
      const size_t onde = inteira.find(ate);
      ASSERT_NE(onde, std::string::npos) << nome;
      cortes.emplace_back(nome, onde + ate.size());
    }
    for (const auto& [nome, tamanho] : cortes) {
      ASSERT_LT(tamanho, inteira.size()) << nome;
      WriteFileBytes(caminho, inteira.substr(0, tamanho));
      EXPECT_EQ(ComoLida(caminho), kIncompleta)
          << "cut " << nome << ": \"" << Visivel(inteira.substr(0, tamanho)) << "\"";
    }
    for (const std::string& mais : {"\r\n"s, "X"s, "\0"s}) {
      WriteFileBytes(caminho, inteira + mais);
      EXPECT_EQ(ComoLida(caminho), kIncompleta) << "run on with \"" << Visivel(mais) << "\"";
    }
    // Every other byte boundary, as a truncated file.
    WriteFileBytes(caminho, inteira);
    std::vector<std::string> lidas;
    for (size_t tamanho = inteira.size() - 1; tamanho >= 1; --tamanho) {
      ASSERT_EQ(::truncate(caminho.c_str(), static_cast<off_t>(tamanho)), 0);
      if (const std::string lida = ComoLida(caminho); lida != kIncompleta)
        lidas.push_back(std::to_string(tamanho) + " bytes: " + lida);
    }
    EXPECT_TRUE(lidas.empty()) << "of " << inteira.size() << " bytes, cut at "
                               << ::testing::PrintToString(lidas);
  }
}

// The refusal names the claim and says what is wrong with it, and is a
// failure to read a file as any other.
TEST(PosseDisparoTest, ARefusedClaimIsNamed) {
  const std::string caminho = test::TestFolder() + "/123.txt";
  WriteFileBytes(caminho, "#vorn-nfse: envi");
  try {
    LerPosse(caminho);
    ADD_FAILURE() << "read";
  } catch (const EFileError& e) {
    EXPECT_NE(dynamic_cast<const EPosseIncompleta*>(&e), nullptr) << e.what();
    EXPECT_EQ(std::string(e.what()),
              "O disparo em andamento \"" + caminho + "\" está incompleto e não pode ser lido");
  }
}

// A content that starts as a record's first line but is not one GravarPosse
// writes, or a record that is not the size its first line says, is
// refused: the first line of an earlier version cut short, one with no size
// or a size that is no number, a record shorter or longer than it says.
TEST(PosseDisparoTest, ARecordNotAsItsFirstLineSaysIsRefused) {
  struct Case {
    const char* nome;
    std::string conteudo;
  };
  std::vector<Case> cases = {
      {"longer than it says", "#vorn-nfse: tomado 5\r\nTOMADAS=1\r\n"},
      {"shorter than it says", "#vorn-nfse: tomado 12\r\nTOMADAS=1\r\n"},
      {"a result shorter than it says", "#vorn-nfse: resultado 9\r\nA=1\r\n"},
      {"a size with no record after it", "#vorn-nfse: resultado 3\r\n"},
      {"no size", "#vorn-nfse: tomado \r\nTOMADAS=1\r\n"},
      {"a size that is no number", "#vorn-nfse: enviando x\r\nTOMADAS=1\r\n"},
      {"a size with a sign", "#vorn-nfse: tomado +11\r\nTOMADAS=1\r\n"},
      {"a size with a leading zero", "#vorn-nfse: tomado 011\r\nTOMADAS=1\r\n"},
      {"a size past what a claim holds", "#vorn-nfse: resultado 33554433\r\nA=1\r\n"},
      {"a size past any number", "#vorn-nfse: resultado 184467440737095516160\r\nA=1\r\n"},
      {"a size followed by more", "#vorn-nfse: tomado 11 x\r\nTOMADAS=1\r\n"},
      {"a CR alone after the kind", "#vorn-nfse: enviando\rTOMADAS=1\r\n"},
      {"NULs where the size goes", "#vorn-nfse: enviando \0\0\0\0"s},
      {"an earlier result with saves cut short",
       "#vorn-nfse: resultado com arquivos\r\nARQUIVO novo 8 0 3\r\n/s/a.xml<a>\r\n"},
  };
  // Every proper prefix of an earlier version's first line: the going-out
  // mark cut inside its first line is no trigger to send.
  for (const char* linha : {"#vorn-nfse: tomado\r\n", "#vorn-nfse: enviando\r\n",
                            "#vorn-nfse: resultado\r\n", "#vorn-nfse: resultado com arquivos\r\n"})
    for (size_t tamanho = 1; tamanho < std::string_view(linha).size(); ++tamanho)
      cases.push_back(
          {"a first line of an earlier version cut short", std::string(linha).substr(0, tamanho)});
  const std::string caminho = test::TestFolder() + "/123.txt";
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.nome) + ": \"" + Visivel(k.conteudo) + "\"");
    WriteFileBytes(caminho, k.conteudo);
    EXPECT_EQ(ComoLida(caminho), kIncompleta);
  }
}

// A claim left by the previous version of the program, whose first line
// holds no size, reads as that version read it; those with saves are
// refused when cut short, as that version did.
TEST(PosseDisparoTest, AnEarlierVersionsRecordReadsAsBefore) {
  struct Case {
    const char* nome;
    std::string conteudo;
    std::string lida;  // Descricao, or kIncompleta
  };
  const Case cases[] = {
      {"tomado", "#vorn-nfse: tomado\r\nTOMADAS=2\r\n", Descricao(Tomado(2))},
      {"tomado, no run counted", "#vorn-nfse: tomado\r\n", Descricao(Tomado(0))},
      {"tomado, no last line break", "#vorn-nfse: tomado\r\nTOMADAS=3", Descricao(Tomado(3))},
      {"enviando, an emission",
       "#vorn-nfse: enviando\r\nTOMADAS=1\r\nOPERACAO=emissao\r\nLOTE=31\r\nRPS=1205\r\nNOTA=\r\n",
       Descricao(Enviando(false, "31", "1205", ""))},
      {"enviando, a cancellation",
       "#vorn-nfse: enviando\r\nTOMADAS=1\r\nOPERACAO=cancelamento\r\nLOTE=31\r\nRPS=1205\r\n"
       "NOTA=2026000000045\r\n",
       Descricao(Enviando(true, "31", "1205", "2026000000045"))},
      {"resultado", "#vorn-nfse: resultado\r\n" + kResultadoAutorizado,
       Descricao(Resultado(kResultadoAutorizado))},
      {"resultado, empty", "#vorn-nfse: resultado\r\n", Descricao(Resultado(""))},
      {"resultado that starts as a record of this version",
       "#vorn-nfse: resultado\r\n#vorn-nfse: tomado 11\r\n",
       Descricao(Resultado("#vorn-nfse: tomado 11\r\n"))},
      {"resultado com arquivos",
       "#vorn-nfse: resultado com arquivos\r\nARQUIVO manter 8 0 3\r\n/s/a.xml<a>\r\n"
       "RESULTADO\r\nNUMERO_NOTA=1\r\n",
       Descricao(Resultado("NUMERO_NOTA=1\r\n", {{"/s/a.xml", {}, "<a>", FileMode::kKeep}}))},
      {"resultado com arquivos cut inside a save",
       "#vorn-nfse: resultado com arquivos\r\nARQUIVO manter 8 0 3\r\n/s/a.xml<",
       std::string(kIncompleta)},
  };
  const std::string caminho = test::TestFolder() + "/123.txt";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    WriteFileBytes(caminho, k.conteudo);
    EXPECT_EQ(ComoLida(caminho), k.lida);
  }
}

// The office's own trigger, whatever it holds, is a claim of no run: one
// that starts with "#" too, unless it starts as a record's first line.
TEST(PosseDisparoTest, TheOfficesContentIsAClaimOfNoRun) {
  struct Case {
    const char* nome;
    std::string conteudo;
  };
  const Case cases[] = {
      {"empty", ""},
      {"a number", "123"},
      {"text", "CNPJ=12345678000199\r\nVALOR=10,00\r\n"},
      {"a comment", "#comentario"},
      {"a comment, line broken", "#comentario\r\nA=1\r\n"},
      {"a mark of no record", "#vorn-nfse: outro\r\n"},
      {"a kind that goes on", "#vorn-nfse: tomados 11\r\nTOMADAS=1\r\n"},
      {"a record's first line after a space", " #vorn-nfse: enviando\r\n"},
      {"a NUL, then a record's first line", "\0#vorn-nfse: enviando\r\n"s},
  };
  const std::string caminho = test::TestFolder() + "/123.txt";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    WriteFileBytes(caminho, k.conteudo);
    EXPECT_EQ(ComoLida(caminho), Descricao(Tomado(0)));
  }
}

// The result of an incomplete claim of a gone run: one line, which says
// where it was, that nothing tells whether it went out and nothing is sent.
// A claim is the program's own file whatever the trigger it replaces was
// (set-id and writable by all, another user's): 0644 less the umask, the
// runner's, never set-id.
TEST(PosseDisparoTest, ClaimTakesTheProgramsOwnModeNeverTheTriggers) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega o disparo a outro dono";
  const std::string posse = test::TestFolder() + "/123.txt";
  struct Case {
    const char* nome;
    mode_t modo;
  };
  const Case cases[] = {{"set-id, writable by all", 06666},
                        {"the office's, group-writable", 02664},
                        {"its owner's alone", 0600}};
  const mode_t mascara = umask(0);
  umask(mascara);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    WriteFileBytes(posse, "conteúdo do disparo");
    ASSERT_EQ(chown(posse.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
    ASSERT_EQ(chmod(posse.c_str(), k.modo), 0);
    GravarPosse(posse, Tomado(1));
    struct stat st {};
    ASSERT_EQ(lstat(posse.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0644 & ~mascara);
    EXPECT_EQ(ComoLida(posse), Descricao(Tomado(1)));
  }
}

// A record that another user could have written (its owner, or a group or
// others that may write it, as claims of earlier versions took the
// trigger's mode) is not read for what it says: EPosseDeOutro. The
// office's own content, whoever owns it, is the trigger, as ever.
TEST(PosseDisparoTest, RecordAnotherUserCouldHaveWrittenIsNotTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega o disparo a outro dono";
  const std::string posse = test::TestFolder() + "/123.txt";
  const PosseDisparo registro = Resultado(kResultadoAutorizado);
  struct Case {
    const char* nome;
    bool do_escritorio;
    uid_t dono;
    mode_t modo;
    bool tomado;
  };
  const Case cases[] = {
      {"the program's", false, 0, 0644, true},
      {"another user's", false, test::kOutroUsuario, 0644, false},
      {"group-writable", false, 0, 0664, false},
      {"writable by others", false, 0, 0646, false},
      {"the office's content, another user's", true, test::kOutroUsuario, 0664, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    if (k.do_escritorio)
      WriteFileBytes(posse, "conteúdo do disparo");
    else
      GravarPosse(posse, registro);
    ASSERT_EQ(chown(posse.c_str(), k.dono, k.dono), 0);
    ASSERT_EQ(chmod(posse.c_str(), k.modo), 0);
    if (k.tomado) {
      EXPECT_EQ(ComoLida(posse), Descricao(k.do_escritorio ? PosseDisparo{} : registro));
      continue;
    }
    try {
      LerPosse(posse);
      ADD_FAILURE() << "lido";
    } catch (const EPosseDeOutro& e) {
      EXPECT_EQ(std::string(e.what()), "O disparo em andamento \"" + posse +
                                           "\" pode ter sido alterado por outro usuário e não "
                                           "é lido");
    }
  }
}

TEST(ResultadoDePosseIncompletaTest, SaysToCheckTheMunicipalityBeforeDroppingItAgain) {
  const std::string r =
      Windows1252ToUtf8(ResultadoDePosseIncompleta("/p/XML/ANDAMENTO/execucao-1/123.txt"));
  TStringList linhas;
  linhas.SetText(r);
  ASSERT_EQ(linhas.Count(), 1) << r;
  const std::string erro = linhas.Values("ERRO_ENVIO_NFE");
  for (const char* parte :
       {"/p/XML/ANDAMENTO/execucao-1 ", "está incompleto", "nada diz se o lote",
        "pode ter chegado à prefeitura", "nada dele é enviado",
        "confira na prefeitura se foi processado antes de soltar o disparo de novo"})
    EXPECT_NE(erro.find(parte), std::string::npos) << parte << " in " << r;
}

}  // namespace
}  // namespace vorn
