#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_SMARAPD_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_SMARAPD_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the SMARAPD layout: the root tbnfd holding one nfd record
// with the taker inline, instalments, service lines, carrier, federal taxes
// and deductions.
class TNFSeW_SMARAPD : public TNFSeWClass {
 public:
  explicit TNFSeW_SMARAPD(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_SMARAPD"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarNfd();
  void GerarIdentificacao();
  void GerarTomador();
  void GerarFaturas();
  void GerarServicos();
  void GerarTransportadora();
  void GerarTributos();
  void GerarDeducoes();
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_SMARAPD_H_
