#ifndef VORN_PLATFORM_BASE_ACCENT_FOLDING_H_
#define VORN_PLATFORM_BASE_ACCENT_FOLDING_H_

#include <string>
#include <string_view>

namespace vorn {

// Folds UTF-8 text to printable ASCII for documents that must not carry
// accents: an accented Latin-1 letter becomes its base letter, and every
// other character outside printable ASCII becomes a blank, except backspace,
// line feed and carriage return, which stay.
//
// The accented letters are those of U+00C0..U+00FF that are a base letter
// with a mark: À-Å, Ç, È-Ë, Ì-Ï, Ñ, Ò-Ö, Ø, Ù-Ü, Ý and their lower-case
// forms, and ÿ. Ligatures and letters of their own (Æ, æ, Ð, ð, Þ, þ, ß),
// the signs º and ª, and letters outside Latin-1 (Š, Ž, Œ, ...) are not,
// so they become blanks.
std::string FoldAccents(std::string_view utf8);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_ACCENT_FOLDING_H_
