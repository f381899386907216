#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_ABRASF_V1_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_ABRASF_V1_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the ABRASF 1 layout (the Rps element with its InfRps
// content) for the providers mapped to loABRASFv1; provider differences are
// branches on Provedor inside the group writers.
class TNFSeW_ABRASFv1 : public TNFSeWClass {
 public:
  explicit TNFSeW_ABRASFv1(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_ABRASFv1"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarInfRps();
  void GerarIdentificacaoRps();
  void GerarRpsSubstituido();
  void GerarServico();
  void GerarValores();
  void GerarItensSimplISS();
  void GerarPrestador();
  void GerarTomador();
  void GerarIntermediarioServico();
  void GerarConstrucaoCivil();
  void GerarCondicaoPagamento();
  void GerarCondicaoPagamentoPublica();
  // A CpfCnpj group holding Cnpj when the digits are more than 11, else Cpf.
  void GerarCpfCnpj(const std::string& documento, const char* id);
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_ABRASF_V1_H_
