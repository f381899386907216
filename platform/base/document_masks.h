#ifndef VORN_PLATFORM_BASE_DOCUMENT_MASKS_H_
#define VORN_PLATFORM_BASE_DOCUMENT_MASKS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Brazilian documents as they are printed. Each takes the digits of the
// text (dots, dashes and blanks typed by the user do not matter). A text
// without digits gives the empty text; digits that fit no mask (more than
// the mask holds, a count the mask does not know) are returned as given,
// never cut.

// 99.999.999/9999-99; fewer digits are left-padded with zeros to 14.
std::string FormatarCNPJ(std::string_view texto);
// 999.999.999-99; fewer digits are left-padded with zeros to 11.
std::string FormatarCPF(std::string_view texto);
// 99999-999: fewer than 5 digits are left-padded to 5, exactly 5 get "000"
// (the city's general code), 6 or 7 are left-padded to 8.
std::string FormatarCEP(std::string_view texto);
// 8 digits 9999-9999, 9 99999-9999, 10 (99) 9999-9999, 11 (99) 99999-9999.
std::string FormatarFone(std::string_view texto);
// The state registration with the mask of the state (two letters, any case)
// for its number of digits. A text holding a letter ("ISENTO", a rural
// producer's "P-" registration) stays as given.
std::string FormatarInscricaoEstadual(std::string_view texto, std::string_view uf);
// Characters of the longest registration mask: what a printed field must hold.
size_t TamanhoMaximoInscricaoEstadual();

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_DOCUMENT_MASKS_H_
