#ifndef VORN_APP_NOME_DISPARO_H_
#define VORN_APP_NOME_DISPARO_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// What a trigger file's name asks for. Only "<digits>.txt" (issue) and
// "canc_<digits>.txt" (cancellation) are accepted, the extension in any case
// and the number within the Integer range; any other name is refused rather
// than read as invoice 0.
struct Disparo {
  enum class Tipo { kEmissao, kCancelamento, kInvalido };
  Tipo tipo = Tipo::kInvalido;
  int32_t numero = 0;
};
Disparo InterpretaNomeDisparo(std::string_view nome_arquivo);

// A trigger's name as the log shows it: as it is, its control characters
// and backslashes escaped (a line break would hide one, and "2<LF>12.txt"
// read as the name of another trigger).
std::string NomeVisivel(std::string_view nome);

// The name of a trigger's result and confirmed-note files: one per name,
// never another's. A name the sanitiser keeps as it is (every trigger that
// is handled) stays; in any other, each byte outside [0-9A-Za-z._-] becomes
// "%" and its two hex digits, so that two names never give one file, and
// none gives a name that stays (none has a "%"). One too long for the file
// system keeps its start and ends in "%H" and a hash of the whole name. Made
// only of [0-9A-Za-z._%-]: never a folder, "." or "..".
std::string NomeDoResultado(std::string_view nome);

// A trigger's name as a result file's text shows it: the visible name where
// the file's code page holds it, else the result file's own name (a "?" for
// each character it lacks would make names alike).
std::string NomeNoResultado(std::string_view nome);

}  // namespace vorn

#endif  // VORN_APP_NOME_DISPARO_H_
