/*
 * Formats the current UTC offset as "±HH:MM", read from a replaceable source or from the machine's
 * zone, and keeps the shared time-zone setting. TTimeZoneConf's setters fill a blank manual text
 * with FusoHorarioLocal and run ValidarTimeZone before storing a typed one, so a rejected value
 * leaves the stored text unchanged.
 */
#include "framework/pcn_time_zone.h"

#include <ctime>

#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "platform/base/time_zone.h"

namespace vorn {
namespace {

// The offset at the current instant, divided by 60 into the minutes that a replaceable source also
// gives.
int OffsetDasDatas() { return LocalOffsetAt(std::time(nullptr)) / 60; }

std::function<int()>& FonteFusoHorario() {
  static std::function<int()> fonte;
  return fonte;
}

// Two decimal digits as a number; -1 when either is not a digit.
int DoisDigitos(char32_t a, char32_t b) {
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return static_cast<int>((a - '0') * 10 + (b - '0'));
}

void ValidarTimeZone(const std::string& valor) {
  std::u32string c;
  // Decoded to code points, so the length and the positions count characters, not UTF-8 bytes.
  for (size_t pos = 0; pos < valor.size();) c += Utf8Next(valor, pos);
  if (c.size() != 6) throw Exception("Tamanho de TimeZone deve ser 6. Ex: -03:00");
  if (c[0] != '+' && c[0] != '-')
    throw Exception("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
  if (c[3] != ':') throw Exception("Quarto caractere deve ser \":\". Ex: -03:00");
  int horas = DoisDigitos(c[1], c[2]);
  // For '-' the hours are negated before the bound, so "-11:00" passes and "-12:00" fails; for
  // '+', up to 14 passes.
  if (horas < 0 || (c[0] == '-' ? -horas < -11 : horas > 14))
    throw Exception("Hora deve estar entre -11 a +14. Ex: -03:00");
  int minutos = DoisDigitos(c[4], c[5]);
  if (minutos < 0 || minutos > 59) throw Exception("Minuto deve estar entre 0 a 59. Ex: -03:00");
}

}  // namespace

std::string FusoHorarioLocal() {
  const auto& fonte = FonteFusoHorario();
  int minutos = fonte ? fonte() : OffsetDasDatas();
  // Example: a source returning -180 gives abs_min 180, h 3 and m 0, so the text is "-03:00"; zero
  // gives "+00:00".
  std::string r = minutos < 0 ? "-" : "+";
  int abs_min = minutos < 0 ? -minutos : minutos;
  int h = abs_min / 60, m = abs_min % 60;
  r += static_cast<char>('0' + h / 10 % 10);
  r += static_cast<char>('0' + h % 10);
  r += ':';
  r += static_cast<char>('0' + m / 10);
  r += static_cast<char>('0' + m % 10);
  return r;
}

void DefinirFonteFusoHorario(std::function<int()> minutos_a_leste_de_utc) {
  FonteFusoHorario() = std::move(minutos_a_leste_de_utc);
}

void TTimeZoneConf::Assign(const TTimeZoneConf* origem) {
  if (!origem) return;
  modo_ = origem->modo_;
  time_zone_ = origem->time_zone_;
}

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao modo) {
  if (modo == modo_) return;
  modo_ = modo;
  if (modo_ != TTimeZoneModoDeteccao::tzManual)
    time_zone_.clear();
  else if (time_zone_.empty())
    time_zone_ = FusoHorarioLocal();
}

void TTimeZoneConf::SetTimeZoneStr(const std::string& valor) {
  if (valor == time_zone_) return;
  if (modo_ != TTimeZoneModoDeteccao::tzManual) {
    time_zone_.clear();
    return;
  }
  if (Trim(valor).empty()) {
    time_zone_ = FusoHorarioLocal();
    return;
  }
  ValidarTimeZone(valor);
  time_zone_ = valor;
}

TTimeZoneConf& ObterTimeZoneConf() {
  static TTimeZoneConf conf;
  return conf;
}

}  // namespace vorn
