/*
 * Checks the string helpers the answer readers share: taking a code out of a reason text,
 * splitting a code-and-message line, reading messages from attributes, and finding elements by
 * their exact opening tag.
 */
#include "nfse/readers/pnfs_ret_estruturas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retorno_teste.h"

namespace vorn {
namespace {

using teste::Msg;

// The code is the digits after the first character, up to the first blank, and only when "Error"
// follows that blank: "E302 Error no campo" gives "302".
TEST(RetEstruturas, MotCode) {
  struct Case {
    const char* name;
    const char* mot;
    const char* codigo;
  };
  const Case casos[] = {
      {"code before the blank", "E302 Error no campo", "302"},
      {"no Error", "E302 Falha", ""},
      {"no blank", "E302Error", ""},
      {"digits after the blank ignored", "X Error 99", ""},
      {"empty", "", ""},
  };
  for (const Case& c : casos) EXPECT_EQ(CodigoMotInfisc(c.mot), c.codigo) << c.name;
}

// The code is the first four characters and the message is everything from the eighth character
// on, so "L001 -  Lote recebido" gives " Lote recebido" unless trimmed. An empty or blank rest
// fails and leaves both outputs empty.
TEST(RetEstruturas, ElSplit) {
  struct Case {
    const char* name;
    const char* texto;
    bool aparar;
    bool ok;
    const char* codigo;
    const char* mensagem;
  };
  const Case casos[] = {
      {"kept untrimmed", "L001 -  Lote recebido", false, true, "L001", " Lote recebido"},
      {"trimmed", "L001 -  Lote recebido ", true, true, "L001", "Lote recebido"},
      {"seven characters", "E003 -Z", false, false, "", ""},
      {"blank message", "E003 -     ", false, false, "", ""},
      {"short", "E0", true, false, "", ""},
  };
  for (const Case& c : casos) {
    std::string codigo, mensagem;
    EXPECT_EQ(DividirMensagemEL(c.texto, c.aparar, codigo, mensagem), c.ok) << c.name;
    EXPECT_EQ(codigo, c.codigo) << c.name;
    EXPECT_EQ(mensagem, c.mensagem) << c.name;
  }
}

// The code gets a trailing blank, and the message splits at its last colon into message and
// correction, so "Texto: dica: fim" gives "Texto: dica" and " fim". Without a colon, all of the
// text is the correction, and an element without a message attribute adds nothing.
TEST(RetEstruturas, GiapMessages) {
  struct Case {
    const char* name;
    std::string texto;
    std::vector<Msg> mensagens;
  };
  const Case casos[] = {
      {"two colons",
       R"(<notaFiscal><messages code="E1" message="Texto: dica: fim"/></notaFiscal>)",
       {{"E1 ", "Texto: dica", " fim"}}},
      {"no colon", R"(<messages code="E2" message="Sem dica"/>)", {{"E2 ", "", "Sem dica"}}},
      {"two messages",
       R"(<notaFiscal><messages code="A" message="x: y"/><messages code="B" message="z"/></notaFiscal>)",
       {{"A ", "x", " y"}, {"B ", "", "z"}}},
      {"single line is no message", R"(<messages code="E3"/>)", {}},
  };
  for (const Case& c : casos) {
    SCOPED_TRACE(c.name);
    TMsgRetornoColecao lidas;
    LerMensagensGiap(c.texto, lidas);
    teste::VerificarMensagens(lidas, c.mensagens);
  }
}

TEST(RetEstruturas, LiteralElementsOnly) {
  const std::vector<std::string> achados = ElementosLiterais(
      "<Alerta>1</Alerta><Alerta x=\"1\">2</Alerta><ns:Alerta>3</ns:Alerta><Alerta>4</Alerta>"
      "<Alerta>aberto",
      "Alerta");
  // Only two of the five openings count.
  ASSERT_EQ(achados.size(), 2u);
  EXPECT_EQ(achados[0], "<Alerta>1</Alerta>");
  // With attributes or a prefix it is not one; an unclosed one ends the scan.
  EXPECT_EQ(achados[1], "<Alerta>4</Alerta>");
}

}  // namespace
}  // namespace vorn
