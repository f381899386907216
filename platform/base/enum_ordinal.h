#ifndef VORN_PLATFORM_BASE_ENUM_ORDINAL_H_
#define VORN_PLATFORM_BASE_ENUM_ORDINAL_H_

#include <cstdint>
#include <optional>

namespace vorn {

// Number of values of an enumeration whose ordinals run 0..count-1.
// Each enumeration that is stored by ordinal specialises it next to its
// declaration:  template <> inline constexpr int kEnumCount<TFoo> = 3;
template <class E>
inline constexpr int kEnumCount = 0;

template <class E>
constexpr int Ordinal(E value) {
  return static_cast<int>(value);
}

// The value of `ordinal`, or nothing when it lies outside the enumeration
// (ordinals come from settings files and databases).
template <class E>
constexpr std::optional<E> EnumFromOrdinal(int64_t ordinal) {
  static_assert(kEnumCount<E> > 0, "kEnumCount is not specialised for this enumeration");
  if (ordinal < 0 || ordinal >= kEnumCount<E>) return std::nullopt;
  return static_cast<E>(ordinal);
}

// As EnumFromOrdinal, with `fallback` for an ordinal out of range.
template <class E>
constexpr E EnumFromOrdinalOr(int64_t ordinal, E fallback) {
  return EnumFromOrdinal<E>(ordinal).value_or(fallback);
}

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_ENUM_ORDINAL_H_
