#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_EL_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_EL_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the EL layout: a flat Rps element (no InfRps, no
// namespace) whose first child is the 15-character RPS id.
class TNFSeW_EL : public TNFSeWClass {
 public:
  explicit TNFSeW_EL(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_EL"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarRps();
  void GerarIdentificacaoRps();
  void GerarDadosPrestador();
  void GerarDadosTomador();
  void GerarIntermediarioServico();
  void GerarServicos();
  void GerarValores();
  void GerarRpsSubstituido();
  // Endereco and Contato of the provider or the taker; `id` is the alert ID
  // number of LogradouroTipo, the others follow it.
  void GerarEnderecoContato(const TEndereco& endereco, const TContato& contato, int id);
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_EL_H_
