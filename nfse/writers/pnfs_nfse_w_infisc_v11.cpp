// Version 1.1 of the Infisc layout. Until its groups are written here, a
// writer set to that version refuses to write rather than write something
// else in its place.

#include "framework/vorn_dfe_exception.h"
#include "nfse/writers/pnfs_nfse_w_infisc.h"

namespace vorn {

void TNFSeW_Infisc::GerarNFSeV11() {
  throw EVornDFeException(std::string(ClassName()) + ".GerarNFSeV11, não implementado");
}

}  // namespace vorn
