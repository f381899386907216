#ifndef VORN_TESTS_NFSE_READERS_LEITURA_TESTE_H_
#define VORN_TESTS_NFSE_READERS_LEITURA_TESTE_H_

#include <functional>
#include <string>

#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_nfse_r.h"
#include "platform/base/currency.h"
#include "platform/base/datetime.h"
#include "tests/nfse/model/enum_printers.h"

namespace vorn::teste {

// Helpers shared by the reader tests.

// A file of the test data folder, as bytes; empty when it cannot be read.
std::string Fixture(const std::string& nome);

Currency C(double v);
TDateTime Data(int a, int m, int d, int h = 0, int n = 0, int s = 0);

// A reader that shows the level at which the invoice group was found. Its
// city file is the one of the test data.
class LeitorDeTeste : public TNFSeR {
 public:
  explicit LeitorDeTeste(TNFSe& nfse);
  using TNFSeR::FNivel;
};

// Readings for `provedor` into one model. Given a text, it is read at once,
// after `preparar` has filled the model with what it held before.
struct Leitura {
  explicit Leitura(TnfseProvedor provedor);
  Leitura(TnfseProvedor provedor, const std::string& texto,
          const std::function<void(TNFSe&)>& preparar = nullptr);
  // Reads `texto` with the same reader and model; also kept in `resultado`.
  bool Ler(const std::string& texto);

  TNFSe nfse;
  LeitorDeTeste leitor;
  bool resultado = false;
};

// One invoice text and the keys its reading must leave behind, by which
// returned invoices are later merged into their notes.
struct CasoChaves {
  const char* name;
  TnfseProvedor provedor;
  std::string texto;
  const char* numero;
  const char* codigo_verificacao;
  const char* rps_numero;
  const char* rps_serie;
  TnfseTipoRPS rps_tipo;
  const char* id;
};

// Reads the case's text and checks every key (gtest expectations).
void VerificarChaves(const CasoChaves& c);
// Checks the keys of an invoice read elsewhere (an answer's item).
void VerificarChavesDaNota(const TNFSe& nfse, const CasoChaves& c);

}  // namespace vorn::teste

#endif  // VORN_TESTS_NFSE_READERS_LEITURA_TESTE_H_
