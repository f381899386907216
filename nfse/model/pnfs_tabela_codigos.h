#ifndef VORN_NFSE_MODEL_PNFS_TABELA_CODIGOS_H_
#define VORN_NFSE_MODEL_PNFS_TABELA_CODIGOS_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/text.h"

namespace vorn {

// A code table: two parallel constant arrays, the i-th text pairing with the
// i-th value. Internal to the model's converters.
template <typename E, size_t N>
struct TabelaCodigos {
  std::array<std::string_view, N> textos;
  std::array<E, N> valores;
};

// Value to code: the last row holding the value, "" when none does.
template <typename E, size_t N>
std::string ParaTexto(const TabelaCodigos<E, N>& t, E valor) {
  std::string r;
  for (size_t i = 0; i < N; ++i)
    if (t.valores[i] == valor) r = std::string(t.textos[i]);
  return r;
}

// Code to value: whole text, ignoring case, last matching row wins; no match
// gives the first row's value with ok = false.
template <typename E, size_t N>
E ParaEnumerado(bool& ok, std::string_view texto, const TabelaCodigos<E, N>& t) {
  static_assert(N > 0);
  ok = false;
  E r = t.valores[0];
  for (size_t i = 0; i < N; ++i) {
    if (SameText(texto, t.textos[i])) {
      r = t.valores[i];
      ok = true;
    }
  }
  return r;
}

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_TABELA_CODIGOS_H_
