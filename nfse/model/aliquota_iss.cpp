#include "nfse/model/aliquota_iss.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/base/exception.h"

namespace vorn {

namespace {

// A decimal as its significant digits and how many of them follow the
// point: 2.795 is {"2795", 3}, 0.05 {"5", 2}, 0 {"", 0}.
struct Decimal {
  bool negativo = false;
  std::string digitos;
  int casas = 0;

  // Leading zeros and the zeros that end the decimals go.
  void Normalizar() {
    while (casas > 0 && !digitos.empty() && digitos.back() == '0') {
      digitos.pop_back();
      --casas;
    }
    const size_t primeiro = digitos.find_first_not_of('0');
    digitos.erase(0, primeiro == std::string::npos ? digitos.size() : primeiro);
    if (digitos.empty()) {
      casas = 0;
      negativo = false;
    }
  }

  // The whole part, or -1 when it has more than three digits.
  int64_t Inteiro() const {
    const int tamanho = static_cast<int>(digitos.size()) - casas;
    if (tamanho <= 0) return 0;
    if (tamanho > 3) return -1;
    return std::stoll(digitos.substr(0, static_cast<size_t>(tamanho)));
  }

  // In the office's writing: a comma before the decimals.
  std::string Texto() const {
    std::string d = digitos.empty() ? "0" : digitos;
    if (static_cast<int>(d.size()) <= casas)
      d.insert(0, static_cast<size_t>(casas) + 1 - d.size(), '0');
    std::string texto = negativo ? "-" : "";
    texto += d.substr(0, d.size() - static_cast<size_t>(casas));
    if (casas > 0) texto += "," + d.substr(d.size() - static_cast<size_t>(casas));
    return texto;
  }
};

// Plain decimal text with an optional sign and "."; false on anything else.
bool LerDecimal(std::string_view texto, Decimal& d) {
  size_t i = 0;
  if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) d.negativo = texto[i++] == '-';
  bool ponto = false, algum = false;
  for (; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == '.' && !ponto) {
      ponto = true;
    } else if (c >= '0' && c <= '9') {
      algum = true;
      d.digitos += c;
      if (ponto) ++d.casas;
    } else {
      return false;
    }
  }
  d.Normalizar();
  return algum;
}

}  // namespace

Currency AliquotaNaForma(std::string_view percentual, FormaAliquota forma) {
  Decimal d;
  if (!LerDecimal(percentual, d))
    throw Exception("Alíquota de ISS '" + std::string(percentual) + "' não é um número");
  const std::string digitada = d.Texto() + "%";
  if (d.negativo) throw Exception("Alíquota de ISS de " + digitada + " é negativa");
  const int64_t inteiro = d.Inteiro();
  if (inteiro < 0 || inteiro > 100 || (inteiro == 100 && d.casas > 0))
    throw Exception("Alíquota de ISS de " + digitada + " passa de 100%");

  if (forma.fracao) {
    d.casas += 2;
    d.Normalizar();
  }
  const int casas = std::clamp(forma.casas, 0, 4);
  if (d.casas > casas)
    throw Exception("Alíquota de ISS de " + digitada + " não cabe no RPS, cujo layout a informa " +
                    (forma.fracao ? "como fração (" + d.Texto() + ") " : std::string()) + "com " +
                    std::to_string(casas) + " casas decimais");
  // At most 100 with four decimals: seven digits.
  int64_t raw = d.digitos.empty() ? 0 : std::stoll(d.digitos);
  for (int k = d.casas; k < 4; ++k) raw *= 10;
  return Currency::FromRaw(raw);
}

Currency AoCentavo(Currency valor) { return Currency::Parse(valor.Format(2)); }

Currency IssDaAliquota(Currency base, Currency aliquota, FormaAliquota forma) {
  // Both in ten-thousandths: the product is in 10^-8, or 10^-10 of a
  // percentage; so many of them make a cent.
  const __int128 produto = static_cast<__int128>(base.Raw()) * aliquota.Raw();
  const __int128 por_centavo = forma.fracao ? 1'000'000 : 100'000'000;
  __int128 centavos = produto / por_centavo;
  if (produto > 0 && produto % por_centavo * 2 >= por_centavo) ++centavos;
  const __int128 raw = centavos * 100;
  if (raw > std::numeric_limits<int64_t>::max() || raw < -std::numeric_limits<int64_t>::max())
    throw EConvertError("Valor do ISS fora da faixa para moeda");
  return Currency::FromRaw(static_cast<int64_t>(raw));
}

}  // namespace vorn
