#ifndef VORN_NFSE_MODEL_PNFS_TABELA_CODIGOS_H_
#define VORN_NFSE_MODEL_PNFS_TABELA_CODIGOS_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "framework/pcn_conversao.h"

namespace vorn {

// A code table of the model's converters: the two parallel constant arrays
// that TextoParaEnumerado and EnumeradoParaTexto walk.
template <typename E, size_t N>
struct TabelaCodigos {
  std::array<std::string_view, N> textos;
  std::array<E, N> valores;
};

template <typename E, size_t N>
std::string Texto(const TabelaCodigos<E, N>& t, E valor) {
  return EnumeradoParaTexto(valor, t.textos, t.valores);
}

template <typename E, size_t N>
E Enumerado(bool& ok, std::string_view texto, const TabelaCodigos<E, N>& t) {
  return TextoParaEnumerado(ok, texto, t.textos, t.valores);
}

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_TABELA_CODIGOS_H_
