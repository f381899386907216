#ifndef VORN_TESTS_SUPPORT_INSTANTE_UTC_H_
#define VORN_TESTS_SUPPORT_INSTANTE_UTC_H_

#include <cstdint>
#include <ctime>

namespace vorn::test {

// Seconds since 1970 of a UTC date and time.
inline int64_t Utc(int ano, int mes, int dia, int hora, int minuto) {
  std::tm t{};
  t.tm_year = ano - 1900;
  t.tm_mon = mes - 1;
  t.tm_mday = dia;
  t.tm_hour = hora;
  t.tm_min = minuto;
  return static_cast<int64_t>(timegm(&t));
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_INSTANTE_UTC_H_
