#ifndef VORN_NFSE_SERVICES_VORN_NFSE_DANFSE_H_
#define VORN_NFSE_SERVICES_VORN_NFSE_DANFSE_H_

#include <string>

#include "nfse/model/pnfs_enumerados.h"

namespace vorn {

class TNFSe;

// What the invoice component and its notes ask of the invoice report they
// print through, whatever report technology stands behind it.
class IVornNFSeDANFSe {
 public:
  virtual ~IVornNFSeDANFSe() = default;

  // Provider whose layout the note being printed follows.
  virtual TnfseProvedor Provedor() const = 0;
  virtual void SetProvedor(TnfseProvedor AProvedor) = 0;
  // One note, or every note of the linked component when null.
  virtual void ImprimirDANFSe(TNFSe* NFSe = nullptr) = 0;
  virtual void ImprimirDANFSePDF(TNFSe* NFSe = nullptr) = 0;
  // The file the last PDF export wrote.
  virtual std::string ArquivoPDF() const = 0;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_VORN_NFSE_DANFSE_H_
