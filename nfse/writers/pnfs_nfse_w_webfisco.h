#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_WEBFISCO_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_WEBFISCO_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// The credentials the homologation environment of this provider accepts in
// place of the taxpayer's own. The provider publishes them; the office can
// change them here without a new build. The two test taxpayer CNPJs are not
// known in advance: until the office fills them, "usr" goes empty and alerts.
struct TWebFiscoHomologacao {
  std::string UsuarioOptante = "530917";
  std::string UsuarioNaoOptante = "264083";
  std::string Senha = "718043";
  std::string CnpjPrefeitura = "00.000.000/0000-00";
  std::string CnpjOptante;
  std::string CnpjNaoOptante;
};

// Writes one RPS in the WebFisco layout: a flat EnvNfe message of 129
// elements, most of them fixed placeholders, each typed as a SOAP-encoded
// string. The RPS Id is never set.
class TNFSeW_WebFisco : public TNFSeWClass {
 public:
  explicit TNFSeW_WebFisco(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_WebFisco"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  // Raises EVornDFeException, with nothing written, for a note without
  // service items.
  bool GerarXml() override;

  TWebFiscoHomologacao Homologacao;

 private:
  void GerarEnvNfe();
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_WEBFISCO_H_
