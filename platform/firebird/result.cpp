/*
 * Builds cells from the engine's column values and reads cells back in the form the caller asks
 * for. The detail functions decode text by character set, keep CHAR columns padded to their
 * declared length, keep integers with their scale, and turn engine dates into milliseconds counted
 * from 1899-12-30. Each Field::As method switches on the cell's kind: NULL reads as empty or zero,
 * and a kind that cannot be converted raises EConvertError through NotConvertible. A Result owns
 * the names and rows, and the Field it hands out points into them (or into its own null cell), so
 * a Field must not outlive its Result.
 */
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/base/files.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"
#include "platform/firebird/firebird_detail.h"

namespace vorn::platform::firebird {

namespace detail {

namespace {

// 1858-11-17, the engine's day zero, is this many days before 1899-12-30.
constexpr int64_t kEngineEpochOffsetDays = 15018;

// The character set ids the engine describes a text in.
constexpr int kCharsetNone = 0;
constexpr int kCharsetOctets = 1;
constexpr int kCharsetUnicodeFss = 3;
constexpr int kCharsetUtf8 = 4;

// UNICODE_FSS and UTF8 are both read as UTF-8 text.
bool IsUnicode(int charset_id) {
  return charset_id == kCharsetUtf8 || charset_id == kCharsetUnicodeFss;
}

// The bytes per character the engine reserves in a CHAR column. A CHAR(10) column in UTF8 arrives
// as 40 bytes, and 40 / 4 gives back its 10 characters.
int BytesPerCharacter(int charset_id) {
  switch (charset_id) {
    case kCharsetUnicodeFss:
      return 3;
    case kCharsetUtf8:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

std::string TextOfCharset(std::string_view bytes, int charset_id) {
  // The engine has checked what it hands as UTF-8; bytes that are not are
  // still read, never dropped.
  if (IsUnicode(charset_id)) return DecodeText(bytes);
  // A column of NONE holds the bytes as the office's programs wrote them, in
  // their code page; any other 8-bit charset reaches only a connection that
  // does not ask for UTF-8, and reads alike in its letters.
  return Windows1252ToUtf8(bytes);
}

std::string BytesForCharset(std::string_view text, int charset_id) {
  // The server turns UTF-8 into any declared charset, but copies it into a
  // column of NONE as it is, where the office's programs read their code
  // page. Bytes that are not UTF-8 are already such bytes.
  if (charset_id == kCharsetNone && IsValidUtf8(text)) return Utf8ToWindows1252(text);
  return std::string(text);
}

Cell TextCell(std::string_view bytes, int charset_id, int byte_length) {
  Cell cell;
  // OCTETS columns stay raw bytes, with no decoding, trimming or padding.
  cell.kind = charset_id == kCharsetOctets ? Cell::Kind::kBytes : Cell::Kind::kText;
  if (cell.kind == Cell::Kind::kBytes) {
    cell.text.assign(bytes);
    return cell;
  }
  cell.text = TextOfCharset(bytes, charset_id);
  if (byte_length >= 0) {
    size_t length = static_cast<size_t>(byte_length / BytesPerCharacter(charset_id));
    // The trailing blanks of the byte padding are dropped and the text is padded back to the
    // declared character count, so the result has exactly that many characters whatever their byte
    // widths are.
    cell.text = Utf8PadRight(TrimRight(cell.text), length);
  }
  return cell;
}

Cell IntegerCell(int64_t value, int scale) {
  Cell cell;
  cell.kind = Cell::Kind::kInteger;
  cell.integer = value;
  cell.scale = scale;
  return cell;
}

Cell DateCell(Cell::Kind kind, int32_t days, uint32_t time) {
  Cell cell;
  cell.kind = kind;
  int64_t date_ms =
      kind == Cell::Kind::kTime
          ? 0
          : (static_cast<int64_t>(days) - kEngineEpochOffsetDays) * TDateTime::kMsPerDay;
  // For days = 15019 and time = 36000000 (one hour in ten-thousandths of a second), this gives 1 *
  // kMsPerDay + 3600000. Dividing by 10 turns ten-thousandths into milliseconds and drops the last
  // digit. A kTime cell keeps only the time of day.
  cell.integer = date_ms + static_cast<int64_t>(time) / 10;
  return cell;
}

}  // namespace detail

namespace {

int64_t Pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// integer / 10^digits, rounded half away from zero.
int64_t DivideRounded(int64_t value, int digits) {
  // 10^19 does not fit in int64_t, so divisions by more than 18 digits give 0.
  if (digits > 18) return 0;
  int64_t divisor = Pow10(digits);
  int64_t quotient = value / divisor;
  int64_t rest = value % divisor;
  // |rest| < divisor <= 10^18, so rest * 2 cannot overflow. For 12345 over 2 digits, the rest 45
  // gives 90 < 100 and the result is 123. For -150, the rest -50 gives -100 <= -100 and the result
  // is -2.
  if (rest * 2 >= divisor) ++quotient;
  if (rest * 2 <= -divisor) --quotient;
  return quotient;
}

std::string ScaledText(int64_t value, int scale,
                       char decimal_separator = CurrentRegionalSettings().decimal_separator) {
  if (scale >= 0) {
    std::string text = std::to_string(value);
    // A positive scale appends zeros: 5 with scale 2 reads "500", and 0 stays "0".
    if (value != 0) text.append(static_cast<size_t>(scale), '0');
    return text;
  }
  size_t places = static_cast<size_t>(-scale);
  bool negative = value < 0;
  std::string digits = std::to_string(value);
  if (negative) digits.erase(0, 1);
  // Left-pads with zeros so that at least one whole digit remains. For -5 with scale -3, "5"
  // becomes "0005", giving whole "0" and fraction "005", which reads "-0,005" with a ','
  // separator.
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - places);
  std::string fraction = digits.substr(digits.size() - places);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = negative ? "-" + whole : whole;
  if (!fraction.empty()) {
    text += decimal_separator;
    text += fraction;
  }
  return text;
}

std::string DateText(const Cell& cell) {
  TDateTime value = TDateTime::FromMs(cell.integer);
  const RegionalSettings& rs = CurrentRegionalSettings();
  char buf[64];
  std::string text;
  if (cell.kind != Cell::Kind::kTime) {
    int y, m, d;
    value.DecodeDate(y, m, d);
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", d, rs.date_separator, m, rs.date_separator,
                  y);
    text = buf;
  }
  int h, n, s, ms;
  value.DecodeTime(h, n, s, ms);
  // A date or timestamp at exactly midnight shows only its date. Milliseconds are never shown.
  if (cell.kind == Cell::Kind::kTime || h != 0 || n != 0 || s != 0) {
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", h, rs.time_separator, n, rs.time_separator,
                  s);
    if (!text.empty()) text += ' ';
    text += buf;
  }
  return text;
}

[[noreturn]] void NotConvertible(const std::string& name, const char* to) {
  throw EConvertError("O valor do campo '" + name + "' não pode ser lido como " + to);
}

}  // namespace

std::string Field::AsString() const {
  switch (cell_->kind) {
    case Cell::Kind::kNull:
      return "";
    case Cell::Kind::kText:
    case Cell::Kind::kBytes:
      return cell_->text;
    case Cell::Kind::kInteger:
      return ScaledText(cell_->integer, cell_->scale);
    case Cell::Kind::kDouble:
      return FloatToStr(cell_->real);
    case Cell::Kind::kBoolean:
      return cell_->integer != 0 ? "True" : "False";
    case Cell::Kind::kDate:
    case Cell::Kind::kTime:
    case Cell::Kind::kTimestamp:
      return DateText(*cell_);
  }
  return "";
}

int64_t Field::AsInteger() const {
  switch (cell_->kind) {
    case Cell::Kind::kNull:
      return 0;
    case Cell::Kind::kInteger:
      return cell_->scale >= 0 ? cell_->integer * Pow10(cell_->scale)
                               : DivideRounded(cell_->integer, -cell_->scale);
    case Cell::Kind::kBoolean:
      return cell_->integer;
    case Cell::Kind::kDouble: {
      double r = std::round(cell_->real);
      // The bound lies just below the int64_t limit. Because the test is negated, NaN also fails
      // it.
      if (!(std::fabs(r) < 9.2e18)) NotConvertible(Name(), "inteiro");
      return static_cast<int64_t>(r);
    }
    case Cell::Kind::kText: {
      int64_t value = 0;
      if (!TryStrToInt(Trim(cell_->text), value)) NotConvertible(Name(), "inteiro");
      return value;
    }
    default:
      // Bytes and dates are not read as integers. NotConvertible does not return, so no value
      // follows.
      NotConvertible(Name(), "inteiro");
  }
}

double Field::AsFloat() const {
  switch (cell_->kind) {
    case Cell::Kind::kNull:
      return 0;
    case Cell::Kind::kInteger:
      return cell_->scale >= 0
                 ? static_cast<double>(cell_->integer * Pow10(cell_->scale))
                 : static_cast<double>(cell_->integer) / static_cast<double>(Pow10(-cell_->scale));
    case Cell::Kind::kDouble:
      return cell_->real;
    case Cell::Kind::kBoolean:
      return static_cast<double>(cell_->integer);
    case Cell::Kind::kText: {
      double value = 0;
      std::string text = Trim(cell_->text);
      // Text in the regional form is tried first, then text with '.'.
      if (!TryParseDouble(text, value, CurrentRegionalSettings().decimal_separator) &&
          !TryParseDouble(text, value, '.'))
        NotConvertible(Name(), "número");
      return value;
    }
    case Cell::Kind::kDate:
    case Cell::Kind::kTime:
    case Cell::Kind::kTimestamp:
      return TDateTime::FromMs(cell_->integer).ToDouble();
    default:
      NotConvertible(Name(), "número");
  }
}

std::string Field::AsDecimal() const {
  switch (cell_->kind) {
    case Cell::Kind::kNull:
      return "0";
    case Cell::Kind::kInteger:
      return ScaledText(cell_->integer, cell_->scale, '.');
    case Cell::Kind::kDouble:
      return cell_->single ? ShortestDecimal(static_cast<float>(cell_->real))
                           : ShortestDecimal(cell_->real);
    case Cell::Kind::kText: {
      const std::string text = Trim(cell_->text);
      const char separador = CurrentRegionalSettings().decimal_separator;
      double value = 0;
      // Text with an exponent is refused, so only plain decimal text passes. "1,5" under a ','
      // separator is returned as "1.5".
      if (TryParseDouble(text, value, separador) && text.find_first_of("eE") == std::string::npos)
        return ReplaceAll(text, std::string(1, separador), ".");
      if (TryParseDouble(text, value, '.') && text.find_first_of("eE") == std::string::npos)
        return text;
      NotConvertible(Name(), "número");
    }
    default:
      NotConvertible(Name(), "número");
  }
}

Currency Field::AsCurrency() const {
  switch (cell_->kind) {
    case Cell::Kind::kNull:
      return Currency();
    case Cell::Kind::kInteger: {
      // Currency counts ten-thousandths. 12345 with scale -2 (123.45) shifts by 2 to the raw value
      // 1234500. Scale -6 shifts by -2 instead and is rounded half away from zero.
      int shift = cell_->scale + 4;  // to ten-thousandths
      if (shift < 0) return Currency::FromRaw(DivideRounded(cell_->integer, -shift));
      int64_t factor = Pow10(shift);
      // Refuses a factor that does not fit in int64_t and a product that would overflow.
      if (shift > 18 || (cell_->integer != 0 &&
                         std::llabs(cell_->integer) > std::numeric_limits<int64_t>::max() / factor))
        NotConvertible(Name(), "valor monetário");
      return Currency::FromRaw(cell_->integer * factor);
    }
    case Cell::Kind::kText: {
      Currency value;
      std::string text = Trim(cell_->text);
      if (!Currency::TryParse(text, value, CurrentRegionalSettings().decimal_separator) &&
          !Currency::TryParse(text, value, '.'))
        NotConvertible(Name(), "valor monetário");
      return value;
    }
    default:
      // Doubles, booleans and dates go through AsFloat. Bytes raise there.
      return Currency::FromDouble(AsFloat());
  }
}

TDateTime Field::AsDateTime() const {
  switch (cell_->kind) {
    case Cell::Kind::kNull:
      return TDateTime();
    case Cell::Kind::kDate:
    case Cell::Kind::kTime:
    case Cell::Kind::kTimestamp:
      return TDateTime::FromMs(cell_->integer);
    default:
      NotConvertible(Name(), "data");
  }
}

Result::Result(std::vector<std::string> names, std::vector<std::vector<Cell>> rows)
    : names_(std::move(names)), rows_(std::move(rows)) {}

int Result::IndexOf(std::string_view name) const {
  // A linear search that compares without regard to case. The first match wins, which decides
  // duplicate names.
  for (size_t i = 0; i < names_.size(); ++i)
    if (SameText(names_[i], name)) return static_cast<int>(i);
  return -1;
}

bool Result::HasField(std::string_view name) const { return IndexOf(name) >= 0; }

Field Result::Fields(int index) const {
  if (index < 0 || index >= FieldCount())
    throw EDatabaseError("Índice de campo fora do intervalo: " + std::to_string(index));
  // Past the last row, or on an empty result, every column reads from the shared null cell.
  if (Eof()) return Field(names_[index], null_);
  return Field(names_[index], rows_[row_][index]);
}

Field Result::FieldByName(std::string_view name) const {
  int index = IndexOf(name);
  if (index < 0) throw EFieldNotFound("Campo '" + std::string(name) + "' não encontrado");
  return Fields(index);
}

}  // namespace vorn::platform::firebird
