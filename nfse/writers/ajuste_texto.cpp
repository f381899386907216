/*
 * Fits texts to fixed widths and reduces amounts to digits by composing the platform's UTF-8 pad,
 * trim, cut and digit-filter helpers.
 */
#include "nfse/writers/ajuste_texto.h"

#include "platform/base/text.h"

namespace vorn {

std::string PreencherZerosEsquerda(std::string_view texto, size_t largura) {
  return Utf8Left(Utf8PadLeft(Trim(texto), largura, '0'), largura);
}

std::string PreencherBrancosDireita(std::string_view texto, size_t largura) {
  return Utf8Left(Utf8PadRight(texto, largura, ' '), largura);
}

std::string DigitosDoValor(Currency valor) { return SomenteDigitos(valor.Format(2, '.')); }

}  // namespace vorn
