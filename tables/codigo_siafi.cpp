#include "tables/codigo_siafi.h"

#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "tables/tabela_constante.h"
#include "tables/tabelas_geradas.h"

namespace vorn {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `texto` as a signed 64-bit integer the way documents of this layout
// are read back: leading U+0020 blanks, one sign, decimal digits or a "$",
// "x" or "0x" hexadecimal form of at most sixteen significant digits taken
// as a two's complement pattern, and nothing after the digits. The value is
// returned as its 64-bit pattern.
uint64_t TextoParaInt64(std::string_view texto) {
  auto falha = [&] {
    return EConvertError("''" + std::string(texto) + "'' is not a valid integer value");
  };
  size_t i = 0;
  while (i < texto.size() && texto[i] == ' ') ++i;
  bool negativo = false;
  if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) negativo = texto[i++] == '-';

  uint64_t valor = 0;
  size_t digitos = 0;
  bool hexadecimal = false;
  if (i < texto.size() && (texto[i] == '$' || texto[i] == 'x' || texto[i] == 'X')) {
    hexadecimal = true;
    i += 1;
  } else if (i + 1 < texto.size() && texto[i] == '0' &&
             (texto[i + 1] == 'x' || texto[i + 1] == 'X')) {
    hexadecimal = true;
    i += 2;
  }
  if (hexadecimal) {
    size_t significativos = 0;
    for (; i < texto.size() && HexDigit(texto[i]) >= 0; ++i, ++digitos) {
      if (valor == 0 && texto[i] == '0') continue;
      if (++significativos > 16) throw falha();
      valor = (valor << 4) | static_cast<uint64_t>(HexDigit(texto[i]));
    }
  } else {
    // Magnitude limit: 2^63 - 1, or 2^63 for a negative value.
    const uint64_t limite = negativo ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
    for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i, ++digitos) {
      const uint64_t d = static_cast<uint64_t>(texto[i] - '0');
      if (valor > (limite - d) / 10) throw falha();
      valor = valor * 10 + d;
    }
  }
  if (digitos == 0 || i != texto.size()) throw falha();
  return negativo ? ~valor + 1 : valor;
}

}  // namespace

std::string CodigoSiafiPorCodigoIbge(int32_t codigo) {
  std::string resultado;
  tabelas::GrupoDoCodigo(codigo).siafi(codigo, resultado);
  if (Trim(resultado).empty() && codigo <= 9999) resultado = std::to_string(codigo);
  return resultado;
}

std::string CodigoIbgePorCodigoSiafi(std::string_view codigo_siafi) {
  const uint32_t chave = static_cast<uint32_t>(TextoParaInt64(codigo_siafi));
  const int32_t codigo = chave < tabelas::kCodigoIbgePorChaveSiafi.size()
                             ? tabelas::kCodigoIbgePorChaveSiafi[chave]
                             : -1;
  return std::to_string(codigo);
}

}  // namespace vorn
