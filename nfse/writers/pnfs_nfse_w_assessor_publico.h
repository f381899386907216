#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_ASSESSOR_PUBLICO_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_ASSESSOR_PUBLICO_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the AssessorPublico layout: a flat upper-case NOTA
// element with a SERVICOS list. No namespace, no signature, no RPS Id.
class TNFSeW_AssesorPublico : public TNFSeWClass {
 public:
  explicit TNFSeW_AssesorPublico(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_AssesorPublico"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarNota();
  void GerarServicos();
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_ASSESSOR_PUBLICO_H_
