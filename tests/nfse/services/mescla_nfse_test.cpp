/*
 * Tests NotaDaNFSe, which takes an invoice read from an answer and returns the note of the
 * collection whose RPS it belongs to. It adds a new note when none matches, and returns null when
 * the invoice has neither an invoice number nor an RPS number. Each row builds a fresh collection
 * holding one note and calls the function with the provider and the homologation flag. It then
 * checks where the result points and that the first note's RPS fields are unchanged.
 */
#include "nfse/services/mescla_nfse.h"

#include <gtest/gtest.h>

#include <memory>

#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using T = TnfseTipoRPS;

// An RPS as the rows give it: number, series, type, and the value put in the note's InfID.ID.
struct Rps {
  const char* numero;
  const char* serie;
  T tipo;
  const char* id;
};

TEST(NotaDaNFSe, FindsTheNoteOfTheRpsOrAddsOne) {
  // Where the result must point: the existing note, a second note just added, or nowhere.
  enum class Destino { kNota, kNova, kNenhuma };
  struct Caso {
    const char* nome;
    P provedor;
    bool goiania_homologacao;
    Rps nota;
    const char* numero_nfse;
    Rps nfse;
    Destino destino;
  };
  // The RPS most rows use on one side or both.
  const Rps rps10{"10", "A", T::trRPS, ""};
  // Rows fix the matching rules. The number compares numerically, so 0010 equals 10 and
  // non-numeric text reads as 0. The series ignores case and surrounding blanks, and a different
  // type still matches when the IDs agree. The "so pelo numero" providers match on the number
  // alone. An invoice number without an RPS adds a note, while an RPS number without an invoice
  // number matches. In homologation only, the Goiania rule matches answered RPS 14 UNICA to the
  // note when type or ID agree.
  const Caso casos[] = {
      {"numero e serie", P::proGINFES, false, rps10, "500", rps10, Destino::kNota},
      {"numero com zeros",
       P::proGINFES,
       false,
       {"0010", "A", T::trRPS, ""},
       "500",
       rps10,
       Destino::kNota},
      {"outra serie", P::proGINFES, false, {"10", "B", T::trRPS, ""}, "500", rps10, Destino::kNova},
      // Municipalities write the series in either case, with blanks.
      {"serie em minusculas",
       P::proGINFES,
       false,
       {"10", "a", T::trRPS, ""},
       "500",
       rps10,
       Destino::kNota},
      {"serie com brancos",
       P::proGINFES,
       false,
       {"10", " A ", T::trRPS, ""},
       "500",
       rps10,
       Destino::kNota},
      {"outro tipo, mesmo Id",
       P::proGINFES,
       false,
       {"10", "A", T::trCupom, "n10"},
       "500",
       {"10", "A", T::trRPS, "n10"},
       Destino::kNota},
      {"outro tipo e outro Id",
       P::proGINFES,
       false,
       {"10", "A", T::trCupom, "x"},
       "500",
       {"10", "A", T::trRPS, "n10"},
       Destino::kNova},
      {"outro numero",
       P::proGINFES,
       false,
       {"11", "A", T::trRPS, ""},
       "500",
       rps10,
       Destino::kNova},
      {"texto nao numerico le 0",
       P::proGINFES,
       false,
       {"abc", "A", T::trRPS, ""},
       "500",
       {"0", "A", T::trRPS, ""},
       Destino::kNota},
      {"Equiplano so pelo numero",
       P::proEquiplano,
       false,
       {"0010", "X", T::trCupom, "x"},
       "500",
       rps10,
       Destino::kNota},
      {"EL so pelo numero",
       P::proEL,
       false,
       {"10", "", T::trCupom, ""},
       "500",
       rps10,
       Destino::kNota},
      {"NFSeBrasil so pelo numero",
       P::proNFSeBrasil,
       false,
       {"10", "B", T::trRPS, ""},
       "500",
       rps10,
       Destino::kNota},
      {"Equiplano outro numero",
       P::proEquiplano,
       false,
       {"11", "A", T::trRPS, ""},
       "500",
       rps10,
       Destino::kNova},
      {"sem numero de nota nem de RPS",
       P::proGoverna,
       false,
       rps10,
       "",
       {"", "", T::trRPS, ""},
       Destino::kNenhuma},
      {"so o numero da nota",
       P::proGINFES,
       false,
       rps10,
       "500",
       {"", "", T::trRPS, ""},
       Destino::kNova},
      {"so o numero do RPS", P::proGINFES, false, rps10, "", rps10, Destino::kNota},
      // Goiânia's homologation answers every RPS as 14 of series "UNICA".
      {"Goiania homologacao",
       P::proGoiania,
       true,
       {"8", "C", T::trRPS, "y"},
       "900",
       {"14", "UNICA", T::trRPS, "z"},
       Destino::kNota},
      {"Goiania homologacao, outro tipo e Id",
       P::proGoiania,
       true,
       {"8", "C", T::trCupom, "y"},
       "900",
       {"14", "UNICA", T::trRPS, "z"},
       Destino::kNova},
      {"Goiania producao",
       P::proGoiania,
       false,
       {"8", "C", T::trRPS, "y"},
       "900",
       {"14", "UNICA", T::trRPS, "z"},
       Destino::kNova},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    std::unique_ptr<TVornNFSe> componente = TVornNFSe::Criar();
    TNotasFiscais notas(*componente);
    // The note being searched for; IdentificacaoRps takes number, series and type in that order.
    TNFSe& nota = notas.Add().NFSe();
    nota.IdentificacaoRps = {k.nota.numero, k.nota.serie, k.nota.tipo};
    nota.InfID.ID = k.nota.id;
    TNFSe nfse;
    nfse.Numero = k.numero_nfse;
    nfse.IdentificacaoRps = {k.nfse.numero, k.nfse.serie, k.nfse.tipo};
    nfse.InfID.ID = k.nfse.id;

    // The last argument pairs the provider with whether the Goiania homologation rule is in force.
    const NotaFiscal* achada = NotaDaNFSe(notas, nfse, {k.provedor, k.goiania_homologacao});
    switch (k.destino) {
      case Destino::kNota:
        EXPECT_EQ(notas.Count(), 1);
        // Pointer identity: the result must be the note already held, not a copy.
        EXPECT_EQ(achada, &notas[0]);
        break;
      case Destino::kNova:
        // ASSERT so that notas[1] is never read when no note was added.
        ASSERT_EQ(notas.Count(), 2);
        EXPECT_EQ(achada, &notas[1]);
        break;
      case Destino::kNenhuma:
        EXPECT_EQ(notas.Count(), 1);
        EXPECT_EQ(achada, nullptr);
        break;
    }
    // Finding never changes the note.
    EXPECT_EQ(notas[0].NFSe().IdentificacaoRps.Numero, k.nota.numero);
    EXPECT_EQ(notas[0].NFSe().IdentificacaoRps.Serie, k.nota.serie);
  }
}

}  // namespace
}  // namespace vorn
