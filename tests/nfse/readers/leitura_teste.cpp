/*
 * Helpers shared by the reader tests: loading fixtures from the test data folder, building money
 * and date values, and Leitura, which ties a reader to its own TNFSe, optionally pre-fills it and
 * reads XML into it. The key checks run one read and compare six identifying fields.
 */
#include "leitura_teste.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vorn::teste {

// A missing file yields an empty string, because nothing is streamed into s.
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

LeitorDeTeste::LeitorDeTeste(TNFSe& nfse) : TNFSeR(nfse) { PathIniCidades = VORN_TEST_DATA; }

Leitura::Leitura(TnfseProvedor provedor) : leitor(nfse) { leitor.Provedor = provedor; }

Leitura::Leitura(TnfseProvedor provedor, const std::string& texto,
                 const std::function<void(TNFSe&)>& preparar)
    : Leitura(provedor) {
  // This runs before Ler, so any fields it sets are already in place when the reader starts.
  if (preparar) preparar(nfse);
  Ler(texto);
}

bool Leitura::Ler(const std::string& texto) {
  leitor.Leitor().SetArquivo(texto);
  resultado = leitor.LerXml();
  return resultado;
}

void VerificarChaves(const CasoChaves& c) {
  SCOPED_TRACE(c.name);
  Leitura l(c.provedor, c.texto);
  // EXPECT rather than ASSERT, so the field checks still run after a failed read and show what was
  // read.
  EXPECT_TRUE(l.resultado);
  VerificarChavesDaNota(l.nfse, c);
}

void VerificarChavesDaNota(const TNFSe& nfse, const CasoChaves& c) {
  EXPECT_EQ(nfse.Numero, c.numero);
  EXPECT_EQ(nfse.CodigoVerificacao, c.codigo_verificacao);
  EXPECT_EQ(nfse.IdentificacaoRps.Numero, c.rps_numero);
  EXPECT_EQ(nfse.IdentificacaoRps.Serie, c.rps_serie);
  EXPECT_EQ(nfse.IdentificacaoRps.Tipo, c.rps_tipo);
  EXPECT_EQ(nfse.InfID.ID, c.id);
}

}  // namespace vorn::teste
