#ifndef VORN_PLATFORM_BASE_CHARACTER_REFERENCE_H_
#define VORN_PLATFORM_BASE_CHARACTER_REFERENCE_H_

#include <string_view>

namespace vorn {

// The code point of a numeric character reference's body between "&" and
// ";" ("#233", "#xE9"); false when it is none or names no character.
bool NumericCharacterReference(std::string_view body, char32_t& cp);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_CHARACTER_REFERENCE_H_
