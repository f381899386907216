#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_H_

#include <memory>

#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// The RPS writer facade of one note: bound to the note's TNFSe for its whole
// life, it holds exactly one layout writer, chosen by LayOutXML.
class TNFSeW {
 public:
  explicit TNFSeW(TNFSe* nfse);
  ~TNFSeW();

  TNFSeW(const TNFSeW&) = delete;
  TNFSeW& operator=(const TNFSeW&) = delete;

  TLayOutXML LayOutXML() const { return layout_; }
  // Keeps the current writer, with everything set on it, when the layout is
  // unchanged; otherwise replaces it by a fresh writer of the new layout.
  void SetLayOutXML(TLayOutXML layout);

  // Never absent.
  TNFSeWClass& NFSeWClass() { return *writer_; }
  TNFSe* NFSe() const { return nfse_; }

  // Back to no layout with a plain TNFSeWClass.
  void Clear();
  bool GerarXml();

 private:
  TNFSe* nfse_;  // not owned
  TLayOutXML layout_ = TLayOutXML::loNone;
  std::unique_ptr<TNFSeWClass> writer_;
};

// The writer class of a layout; a plain TNFSeWClass where there is none.
std::unique_ptr<TNFSeWClass> CriarNFSeWClass(TLayOutXML layout, TNFSeW* owner);

// Whether `layout` has a writer: without one, every RPS of it is refused
// with "não implementado".
bool TemEscritor(TLayOutXML layout);

// What the writer of `provedor`'s layout reads of a note, as the writer
// states it; for a layout without a writer, `escritor` is false (but with
// no provider yet, proNenhum).
LeituraLeiaute LeituraDoProvedor(TnfseProvedor provedor);

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_H_
