/*
 * Checks, per provider, which return message marks an RPS as already issued and which invoice
 * number is read from it. Each case builds a collection whose first message is an unrelated "L000"
 * and whose second carries the case's code, text and key number. MensagemRpsJaEmitido must return
 * that second item exactly when the case expects it, and NotaDoRpsJaEmitido is checked only then.
 */
#include "nfse/services/rps_ja_emitido.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

using P = TnfseProvedor;

// Which answer says, in each layout, that the RPS is already an invoice,
// and the invoice's number where it gives one.
TEST(RpsJaEmitido, ByLayoutsCode) {
  struct Caso {
    const char* nome;
    P provedor;
    const char* codigo;
    const char* mensagem;
    const char* chave_numero;  // the invoice key's number the message carries
    bool ja_emitido;
    // Expected invoice number. For example, SP yields "9001" from "...NFS-e 9001." (stop dropped)
    // or "9002" from the key, while ABRASF's E10 yields nothing even with "77" in the text.
    const char* nota;
  };
  const Caso casos[] = {
      {"AbrasfE10", P::proCIGA, "E10", "RPS ja informado", "", true, ""},
      {"AbrasfE10Trimmed", P::proBelford, " e10 ", "RPS ja informado.", "", true, ""},
      {"AbrasfNumberInTextIsNotTaken", P::proCIGA, "E10", "RPS ja informado na NFS-e 77", "", true,
       ""},
      {"AbrasfPlainError", P::proCIGA, "E4", "RPS nao informado", "", false, ""},
      {"SpNumberInText", P::proSP, "1305", "RPS ja convertido em NFS-e 9001", "", true, "9001"},
      {"SpNumberInTextWithStop", P::proSP, "1305", "RPS ja convertido em NFS-e 9001.", "", true,
       "9001"},
      {"SpNumberInKey", P::proSP, "1305", "RPS ja convertido em NFS-e", "9002", true, "9002"},
      {"SpWithoutNumber", P::proSP, "1305", "RPS ja convertido em NFS-e", "", true, ""},
      {"NotaBluAsSp", P::proNotaBlu, "1305", "RPS ja convertido em NFS-e 12", "", true, "12"},
      {"SpOtherCode", P::proSP, "1204", "Assinatura invalida 1305", "", false, ""},
      {"SpNotAbrasfsCode", P::proSP, "E10", "RPS ja informado", "", false, ""},
      {"Ipm00220", P::proIPM, "00220", "00220 - Já existe nota fiscal emitida para o RPS informado",
       "", true, ""},
      {"IpmOtherCode", P::proIPM, "00183", "00183 - Nota ja cancelada", "", false, ""},
      {"OwnLayoutNotAbrasf", P::proEquiplano, "E10", "Outro sentido", "", false, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TMsgRetornoColecao mensagens;
    // A leading message that matches nothing, so the search must look past the first item.
    mensagens.New().Codigo = "L000";
    TMsgRetornoItem& m = mensagens.New();
    m.Codigo = c.codigo;
    m.Mensagem = c.mensagem;
    m.ChaveNFeRPS.Numero = c.chave_numero;
    const TMsgRetornoItem* achada = MensagemRpsJaEmitido(c.provedor, mensagens);
    // A pointer comparison, so the match must be that very item, not the first or a copy.
    EXPECT_EQ(achada == &m, c.ja_emitido);
    if (c.ja_emitido) {
      EXPECT_EQ(NotaDoRpsJaEmitido(c.provedor, m), c.nota);
    }
  }
}

}  // namespace
}  // namespace vorn
