#ifndef VORN_TESTS_NFSE_MODEL_ENUM_PRINTERS_H_
#define VORN_TESTS_NFSE_MODEL_ENUM_PRINTERS_H_

// gtest printing of the model enumerations by name: a failing row shows
// "proVirtual", not "23". The names come from the enumeration table the
// model tests check every ordinal against.

#include <ostream>
#include <string_view>

#include "nfse/model/pnfs_enumerados.h"
#include "platform/base/enum_ordinal.h"

namespace vorn {

namespace enum_printers_detail {

template <class E>
inline constexpr std::string_view kTipo = {};

#define CONTAGEM(E, n) \
  template <>          \
  inline constexpr std::string_view kTipo<E> = #E;
#define NOME(E, v, o)
#include "tests/nfse/model/data/enumerados.inc"
#undef NOME
#undef CONTAGEM

struct Nome {
  std::string_view tipo;
  int ordinal;
  std::string_view nome;
};

inline constexpr Nome kNomes[] = {
#define CONTAGEM(E, n)
#define NOME(E, v, o) {#E, o, #v},
#include "tests/nfse/model/data/enumerados.inc"
#undef NOME
#undef CONTAGEM
};

}  // namespace enum_printers_detail

template <class E>
requires(!enum_printers_detail::kTipo<E>.empty()) void PrintTo(const E& valor, std::ostream* os) {
  for (const auto& n : enum_printers_detail::kNomes) {
    if (n.tipo == enum_printers_detail::kTipo<E> && n.ordinal == Ordinal(valor)) {
      *os << n.nome;
      return;
    }
  }
  *os << enum_printers_detail::kTipo<E> << "(" << Ordinal(valor) << ")";
}

}  // namespace vorn

#endif  // VORN_TESTS_NFSE_MODEL_ENUM_PRINTERS_H_
