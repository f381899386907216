#ifndef VORN_TESTS_NFSE_SERVICES_RELATORIO_FALSO_H_
#define VORN_TESTS_NFSE_SERVICES_RELATORIO_FALSO_H_

#include <string>
#include <utility>
#include <vector>

#include "nfse/services/vorn_nfse.h"
#include "platform/base/component.h"
#include "tests/nfse/services/apoio.h"

namespace vorn::testing {

// A report that records its calls and writes a PDF when asked (or not). It
// links back like the real report; its own end is left to the component's
// removal notice.
class RelatorioFalso : public TVornComponent, public IVornNFSeDANFSe {
 public:
  explicit RelatorioFalso(std::string pdf = "") : pdf_(std::move(pdf)) {}
  TnfseProvedor Provedor() const override { return provedor_; }
  void SetProvedor(TnfseProvedor p) override { provedor_ = p; }
  void ImprimirDANFSe(TNFSe* n) override { chamadas.push_back(n ? "nota" : "todas"); }
  void ImprimirDANFSePDF(TNFSe* n) override {
    chamadas.push_back(n ? "pdf-nota" : "pdf-todas");
    if (!pdf_.empty()) Escrever(pdf_, "%PDF-1.4");
  }
  std::string ArquivoPDF() const override { return pdf_; }

  TVornComponent& ComponenteDANFSe() override { return *this; }
  TVornNFSe* VornNFSe() const override { return vorn_nfse_; }
  void SetVornNFSe(TVornNFSe* c) override {
    if (c == vorn_nfse_) return;
    TVornNFSe* anterior = vorn_nfse_;
    vorn_nfse_ = c;
    if (anterior != nullptr && anterior->DANFSE() == this) anterior->SetDANFSE(nullptr);
    if (c != nullptr && c->DANFSE() != this) c->SetDANFSE(this);
  }

  std::vector<std::string> chamadas;

 private:
  std::string pdf_;
  TnfseProvedor provedor_ = TnfseProvedor::proCIGA;
  TVornNFSe* vorn_nfse_ = nullptr;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_NFSE_SERVICES_RELATORIO_FALSO_H_
