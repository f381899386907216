// The item loops of the readers (service items, instalments) walk the n-th
// group for n = 1, 2, ... until one is missing. They must find exactly what
// the group search finds when it starts over for every item, cutting the
// text anew each time.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/pcn_leitor.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

// The group search written as plain text cuts, one copy per step; unclosed
// groups and missing earlier items give the empty text.
std::string ExtrairLiteral(std::string texto, const std::string& tag, int item) {
  const std::string fecha = "</" + tag + ">";
  const std::string fecha_prefixo = "</" + tag + ":";
  for (int k = 1; k < item; ++k) {
    size_t p = texto.find(fecha);
    if (p == std::string::npos) return "";
    texto = texto.substr(p + fecha.size());
  }
  auto fechamento = [&](const std::string& s, size_t de, size_t& tam) {
    size_t p = s.find(fecha, de);
    tam = fecha.size();
    if (p == std::string::npos) {
      p = s.find(fecha_prefixo, de);
      tam = fecha_prefixo.size();
    }
    return p;
  };
  size_t tam = 0;
  size_t fim = fechamento(texto, 0, tam);
  if (fim == std::string::npos) return "";
  texto = texto.substr(0, fim + tam);
  size_t ini = texto.find("<" + tag + ">");
  if (ini == std::string::npos) ini = texto.find("<" + tag + " ");
  if (ini == std::string::npos) ini = texto.find("<" + tag + ":");
  if (ini == std::string::npos) return "";
  size_t ate = fechamento(texto, ini, tam);
  if (ate == std::string::npos) return "";
  return TrimRight(texto.substr(ini, ate + tam - ini));
}

std::vector<std::string> CaminhadaLiteral(const std::string& texto, const std::string& tag) {
  std::vector<std::string> grupos;
  for (int i = 1;; ++i) {
    std::string g = ExtrairLiteral(texto, tag, i);
    if (g.empty()) return grupos;
    grupos.push_back(g);
  }
}

std::vector<std::string> CaminhadaDoLeitor(TLeitor& leitor, const std::string& tag) {
  std::vector<std::string> grupos;
  for (int i = 1;; ++i) {
    std::string g(leitor.rExtrai(2, tag, tag, i));
    if (g.empty()) return grupos;
    EXPECT_EQ(leitor.Grupo(), g);
    grupos.push_back(g);
  }
}

TEST(CaminhadaDeItens, EqualsFreshSearchPerItemOnRandomTexts) {
  const char* pecas[] = {"<I>",   "</I>", "<I a=\"1\">", "<I:", "</I:", "<Ix>",
                         "</Ix>", "<J>",  "</J>",        "x",   " ",    "\r"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> peca(0, std::size(pecas) - 1);
  std::uniform_int_distribution<int> tamanho(0, 16);
  for (int n = 0; n < 20000; ++n) {
    std::string corpo;
    for (int k = tamanho(rng); k > 0; --k) corpo += pecas[peca(rng)];
    TLeitor leitor;
    leitor.SetArquivo("<G>" + corpo + "</G>");
    ASSERT_FALSE(leitor.rExtrai(1, "G").empty());
    const std::string nivel1(leitor.Grupo());
    ASSERT_EQ(CaminhadaDoLeitor(leitor, "I"), CaminhadaLiteral(nivel1, "I")) << corpo;
    // A second walk over the same level starts again from the first item.
    ASSERT_EQ(CaminhadaDoLeitor(leitor, "I"), CaminhadaLiteral(nivel1, "I")) << corpo;
  }
}

}  // namespace
}  // namespace vorn
