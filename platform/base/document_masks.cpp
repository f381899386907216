/*
 * Formats Brazilian document numbers by laying their digits into masks, where each '9' is a digit
 * place and every other character is copied. Each formatter takes the digits with SomenteDigitos
 * and picks a mask by digit count, or by state for registrations. When no mask fits, the input
 * text is returned. The state table also gives the widest printed registration.
 */
#include "platform/base/document_masks.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/base/text.h"

namespace vorn {
namespace {

// Puts the digits into the "9" places of the mask; the caller checks the count.
std::string Aplicar(std::string_view digitos, std::string_view mascara) {
  std::string out;
  size_t i = 0;
  for (char c : mascara) out += c == '9' ? digitos[i++] : c;
  return out;
}

size_t Posicoes(std::string_view mascara) {
  // A mask's digit capacity is its count of '9' characters.
  return static_cast<size_t>(std::count(mascara.begin(), mascara.end(), '9'));
}

std::string ZerosAEsquerda(const std::string& digitos, size_t n) {
  // Pads on the left; a string already long enough is returned whole, never cut.
  return digitos.size() >= n ? digitos : std::string(n - digitos.size(), '0') + digitos;
}

// Digits left-padded to the mask's places; more digits than places stay as given.
std::string Preenchido(std::string_view texto, std::string_view mascara) {
  const std::string d = SomenteDigitos(texto);
  if (d.empty()) return {};
  const size_t n = Posicoes(mascara);
  if (d.size() > n) return std::string(texto);
  // Example for CPF: "123" pads to 00000000123 and prints 000.000.001-23.
  return Aplicar(ZerosAEsquerda(d, n), mascara);
}

// The registration masks each state publishes, by their number of digits.
struct MascarasUF {
  const char* uf;
  // Up to two masks per state; an unused slot is nullptr.
  std::array<const char*, 2> mascaras;
};
// Within each state the masks differ in their count of '9', so the digit count selects at most
// one.
constexpr MascarasUF kMascarasIE[] = {
    {"AC", {"99.999.999/999-99", nullptr}},
    {"AL", {"999999999", nullptr}},
    {"AM", {"99.999.999-9", nullptr}},
    {"AP", {"999999999", nullptr}},
    {"BA", {"999999-99", "9999999-99"}},
    {"CE", {"99999999-9", nullptr}},
    {"DF", {"99999999999-99", nullptr}},
    {"ES", {"999.999.99-9", nullptr}},
    {"GO", {"99.999.999-9", nullptr}},
    {"MA", {"999999999", nullptr}},
    {"MG", {"999.999.999/9999", nullptr}},
    {"MS", {"999999999", nullptr}},
    {"MT", {"9999999999-9", nullptr}},
    {"PA", {"99-999999-9", nullptr}},
    {"PB", {"99999999-9", nullptr}},
    {"PE", {"9999999-99", "99.9.999.9999999-9"}},
    {"PI", {"999999999", nullptr}},
    {"PR", {"99999999-99", nullptr}},
    {"RJ", {"99.999.99-9", nullptr}},
    {"RN", {"99.999.999-9", "99.9.999.999-9"}},
    {"RO", {"999.99999-9", "9999999999999-9"}},
    {"RR", {"99999999-9", nullptr}},
    {"RS", {"999/9999999", nullptr}},
    {"SC", {"999.999.999", nullptr}},
    {"SE", {"99999999-9", nullptr}},
    {"SP", {"999.999.999.999", nullptr}},
    {"TO", {"99.999.999-9", "99.99.999999-9"}},
};

}  // namespace

std::string FormatarCNPJ(std::string_view texto) { return Preenchido(texto, "99.999.999/9999-99"); }

std::string FormatarCPF(std::string_view texto) { return Preenchido(texto, "999.999.999-99"); }

std::string FormatarCEP(std::string_view texto) {
  std::string d = SomenteDigitos(texto);
  if (d.empty()) return {};
  if (d.size() < 5) d = ZerosAEsquerda(d, 5);
  // Example: "1234" pads to 01234 and gets "000", printing 01234-000; 123456 pads to 00123456,
  // printing 00123-456.
  if (d.size() == 5)
    d += "000";
  else
    d = ZerosAEsquerda(d, 8);
  // Only texts with more than eight digits get here.
  if (d.size() != 8) return std::string(texto);
  return Aplicar(d, "99999-999");
}

std::string FormatarFone(std::string_view texto) {
  const std::string d = SomenteDigitos(texto);
  // The choice rests on digit count alone; 10 and 11 digits take a two-digit area code in
  // parentheses.
  switch (d.size()) {
    case 0:
      return {};
    case 8:
      return Aplicar(d, "9999-9999");
    case 9:
      return Aplicar(d, "99999-9999");
    case 10:
      return Aplicar(d, "(99) 9999-9999");
    case 11:
      return Aplicar(d, "(99) 99999-9999");
    default:
      return std::string(texto);
  }
}

std::string FormatarInscricaoEstadual(std::string_view texto, std::string_view uf) {
  // Letters are checked in the raw text because SomenteDigitos would drop them.
  if (std::any_of(texto.begin(), texto.end(), [](unsigned char c) { return std::isalpha(c) != 0; }))
    return std::string(texto);
  const std::string d = SomenteDigitos(texto);
  if (d.empty()) return {};
  // The state goes through Trim and UpperCase before comparing, so "sp" matches "SP".
  const std::string estado = UpperCase(Trim(uf));
  for (const MascarasUF& linha : kMascarasIE) {
    if (estado != linha.uf) continue;
    for (const char* m : linha.mascaras)
      if (m != nullptr && Posicoes(m) == d.size()) return Aplicar(d, m);
    // Only the matching state's row is tried; an unknown state or a digit count with no mask falls
    // through to the input text.
    break;
  }
  return std::string(texto);
}

size_t TamanhoMaximoInscricaoEstadual() {
  size_t maior = 0;
  for (const MascarasUF& linha : kMascarasIE)
    for (const char* m : linha.mascaras)
      if (m != nullptr) maior = std::max(maior, std::string_view(m).size());
  return maior;
}

}  // namespace vorn
