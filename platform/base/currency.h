#ifndef VORN_PLATFORM_BASE_CURRENCY_H_
#define VORN_PLATFORM_BASE_CURRENCY_H_

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Fixed-point money: a signed count of ten-thousandths.
class Currency {
 public:
  static constexpr int64_t kScale = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromRaw(int64_t ten_thousandths) {
    Currency c;
    c.raw_ = ten_thousandths;
    return c;
  }
  static constexpr Currency FromInt(int64_t units) { return FromRaw(units * kScale); }
  // Rounds the shortest decimal that reads back as `value` to the nearest
  // ten-thousandth, half away from zero: 2.795 / 100 is 0.02795 as written,
  // so 0.0280, though its binary value lies just below. NaN, infinities and
  // values out of range raise EConvertError.
  static Currency FromDouble(double value);
  // Parses "-1234.5678" style text with the given decimal separator; at most
  // four decimals. Raises EConvertError on anything else.
  static Currency Parse(std::string_view text, char decimal_separator = '.');
  static bool TryParse(std::string_view text, Currency& out, char decimal_separator = '.');

  constexpr int64_t Raw() const { return raw_; }
  double ToDouble() const { return static_cast<double>(raw_) / kScale; }

  // Exact value rounded half away from zero to `decimals` places (0..4);
  // no thousands separator.
  std::string Format(int decimals, char decimal_separator = '.') const;

  constexpr auto operator<=>(const Currency&) const = default;
  constexpr Currency operator+(Currency o) const { return FromRaw(raw_ + o.raw_); }
  constexpr Currency operator-(Currency o) const { return FromRaw(raw_ - o.raw_); }
  constexpr Currency operator-() const { return FromRaw(-raw_); }
  Currency& operator+=(Currency o) {
    raw_ += o.raw_;
    return *this;
  }
  Currency& operator-=(Currency o) {
    raw_ -= o.raw_;
    return *this;
  }

 private:
  int64_t raw_ = 0;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_CURRENCY_H_
