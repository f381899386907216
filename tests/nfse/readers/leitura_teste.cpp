#include "leitura_teste.h"

#include <fstream>
#include <sstream>

namespace vorn::teste {

std::string Fixture(const std::string& nome) {
  std::ifstream f(std::string(VORN_TEST_DATA) + "/" + nome, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

Currency C(double v) { return Currency::FromDouble(v); }

TDateTime Data(int a, int m, int d, int h, int n, int s) {
  return TDateTime::EncodeDateTime(a, m, d, h, n, s);
}

Leitura::Leitura(TnfseProvedor provedor, const std::string& texto) : leitor(nfse) {
  leitor.Provedor = provedor;
  leitor.Leitor().SetArquivo(texto);
  resultado = leitor.LerXml();
}

}  // namespace vorn::teste
