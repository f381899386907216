/*
 * Helpers shared by the layout readers. The first group cuts and searches text by code point and
 * parses dates and municipality codes, raising EConvertError on malformed dates. The second group
 * does Currency arithmetic on the raw scaled integers. Sums and differences are overflow-checked
 * on 64 bits. Products use 128-bit intermediates, are rounded half away from zero in one place,
 * and raise when the result leaves the 64-bit range.
 */
#include "nfse/readers/pnfs_nfse_r_regras.h"

#include <cstdint>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "tables/nome_municipio.h"

namespace vorn {

namespace {

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

// Whole-text unsigned decimal with at most `max_digitos` digits.
bool LerNumero(std::string_view s, size_t max_digitos, int& out) {
  // Capping the digit count keeps the value inside int, since every caller passes 9 or fewer. An
  // empty or longer text fails.
  if (s.empty() || s.size() > max_digitos) return false;
  int v = 0;
  for (char c : s) {
    if (!EhDigito(c)) return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Splits at every separator character and keeps empty parts: "1//2" gives three parts and "" gives
// one empty part.
std::vector<std::string_view> Partes(std::string_view s, std::string_view separadores) {
  std::vector<std::string_view> partes;
  size_t inicio = 0;
  // The extra pass at i == size emits the last part, which has no separator after it.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || separadores.find(s[i]) != std::string_view::npos) {
      partes.push_back(s.substr(inicio, i - inicio));
      inicio = i + 1;
    }
  }
  return partes;
}

[[noreturn]] void DataInvalida(std::string_view texto) {
  throw EConvertError("'" + std::string(texto) + "' não é uma data e hora válida");
}

}  // namespace

std::string Copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count) {
  if (count <= 0) return std::string();
  // An index below 1 is clamped rather than shifting the count, so Copy(s, 0, 3) equals Copy(s, 1,
  // 3).
  if (index < 1) index = 1;
  return Utf8Substr(s, static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

size_t Pos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  size_t byte = s.find(sub);
  if (byte == std::string_view::npos) return 0;
  // The byte offset of the match becomes a 1-based code point position. In "é-x", "-" is at byte 2
  // but is returned as position 2, because "é" is one code point.
  return Utf8Length(s.substr(0, byte)) + 1;
}

std::string CompletarCodigoMunicipio(std::string_view codigo) {
  if (Utf8Length(codigo) >= 7) return std::string(codigo);
  int numero = 0;
  // Characters 3 to 7 are read as a number, and anything non-numeric or empty becomes 0. "3550"
  // keeps "50" and becomes "35" + "000" + "50" = "3500050".
  if (!LerNumero(Copy(codigo, 3, 5), 5, numero)) numero = 0;
  std::string cinco = std::to_string(numero);
  // At most five digits are parsed, so the pad count is never negative.
  return Copy(codigo, 1, 2) + std::string(5 - cinco.size(), '0') + cinco;
}

std::string RepararLogradouro(std::string_view logradouro) {
  if (Copy(logradouro, 1, 10) != "<Endereco>") return std::string(logradouro);
  return Copy(logradouro, 11, 125);
}

std::string NomeMunicipioDoTexto(std::string_view codigo) {
  int numero = 0;
  if (!LerNumero(codigo, 9, numero)) return std::string();
  return NomeMunicipioPorCodigo(numero);
}

TDateTime LerDataPorOrdem(std::string_view texto, OrdemData ordem) {
  std::string t = Trim(texto);
  // Both the empty text and "0" mean "no date" and give the zero date rather than an error.
  if (t.empty() || t == "0") return TDateTime();

  std::string_view resto = t;
  // Only the first blank separates the date from the time, and whatever follows it is parsed as
  // the time.
  size_t espaco = resto.find(' ');
  std::string_view data = resto.substr(0, espaco);
  std::string_view hora =
      espaco == std::string_view::npos ? std::string_view() : resto.substr(espaco + 1);

  // Either separator may appear in any position, so mixed separators between the three parts are
  // accepted.
  std::vector<std::string_view> d = Partes(data, "/-");
  if (d.size() != 3) DataInvalida(texto);
  std::string_view sd, sm, sa;
  switch (ordem) {
    case OrdemData::kDiaMesAno:
      sd = d[0];
      sm = d[1];
      sa = d[2];
      break;
    case OrdemData::kMesDiaAno:
      sm = d[0];
      sd = d[1];
      sa = d[2];
      break;
    case OrdemData::kAnoMesDia:
      sa = d[0];
      sm = d[1];
      sd = d[2];
      break;
  }
  int dia = 0, mes = 0, ano = 0;
  // These checks limit only the digit counts. Whether the day and month form a real date is
  // checked at encoding.
  if (!LerNumero(sd, 2, dia) || !LerNumero(sm, 2, mes) || !LerNumero(sa, 4, ano))
    DataInvalida(texto);

  int h = 0, n = 0, s = 0;
  std::string marca;
  if (!hora.empty()) {
    std::string hs = Trim(hora);
    size_t blank = hs.find(' ');
    if (blank != std::string::npos) {
      // Everything after the first blank of the time is the mark, upper-cased so "pm" is accepted.
      marca = UpperCase(Trim(std::string_view(hs).substr(blank + 1)));
      hs.resize(blank);
    }
    std::vector<std::string_view> p = Partes(hs, ":");
    if (p.size() < 2 || p.size() > 3) DataInvalida(texto);
    if (!LerNumero(p[0], 2, h) || !LerNumero(p[1], 2, n) ||
        (p.size() == 3 && !LerNumero(p[2], 2, s)))
      DataInvalida(texto);
    if (!marca.empty()) {
      if ((marca != "AM" && marca != "PM") || h < 1 || h > 12) DataInvalida(texto);
      // The hour is converted to 24-hour form: 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
      h = h % 12 + (marca == "PM" ? 12 : 0);
    }
  }
  TDateTime resultado;
  // A month of 13, or a day past the month's end, fails here and raises with the original text.
  if (!TDateTime::TryEncodeDateTime(ano, mes, dia, h, n, s, 0, resultado)) DataInvalida(texto);
  return resultado;
}

namespace {

[[noreturn]] void MoedaForaDoLimite() { throw EConvertError("Valor monetário fora dos limites"); }

// p / divisor rounded half away from zero, as money.
Currency DividirArredondando(__int128 p, __int128 divisor) {
  // Division truncates toward zero and the remainder keeps p's sign, so each sign is rounded on
  // its own side. With divisor 10, 15 gives 2 and -15 gives -2.
  __int128 q = p / divisor;
  const __int128 resto = p % divisor;
  if (resto * 2 >= divisor) ++q;
  if (resto * 2 <= -divisor) --q;
  // The rounded quotient must fit the 64-bit raw value, or the helper raises instead of wrapping.
  if (q > INT64_MAX || q < INT64_MIN) MoedaForaDoLimite();
  return Currency::FromRaw(static_cast<int64_t>(q));
}

}  // namespace

Currency SomarMoeda(Currency a, Currency b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a.Raw(), b.Raw(), &r)) MoedaForaDoLimite();
  return Currency::FromRaw(r);
}

Currency SubtrairMoeda(Currency a, Currency b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a.Raw(), b.Raw(), &r)) MoedaForaDoLimite();
  return Currency::FromRaw(r);
}

Currency MultiplicarMoeda(Currency a, Currency b) {
  // The product of two raw values carries the scale twice, so one division by the scale restores
  // it.
  return DividirArredondando(static_cast<__int128>(a.Raw()) * b.Raw(), Currency::kScale);
}

Currency PercentualDe(Currency valor, Currency aliquota) {
  return DividirArredondando(static_cast<__int128>(valor.Raw()) * aliquota.Raw(),
                             static_cast<__int128>(Currency::kScale) * 100);
}

}  // namespace vorn
