#include "report/vorn_nfse_danfse_class.h"

#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/datetime.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {

TVornNFSeDANFSeClass::~TVornNFSeDANFSeClass() {
  // The component must not keep pointing at a report that is gone.
  if (FVornNFSe != nullptr && FVornNFSe->DANFSE() == this) FVornNFSe->SetDANFSE(nullptr);
}

void TVornNFSeDANFSeClass::SetVornNFSe(TVornNFSe* AValue) {
  if (AValue == FVornNFSe) return;
  if (FVornNFSe != nullptr) FVornNFSe->RemoveFreeNotification(this);
  FVornNFSe = AValue;
  FVornNFSeBase = AValue;
  if (FVornNFSe != nullptr) FVornNFSe->FreeNotification(this);
}

TNotasFiscais* TVornNFSeDANFSeClass::NotasFiscais() const {
  if (FVornNFSe == nullptr || FNotasFiscais == nullptr) return nullptr;
  return &FNotasFiscais->VornNFSe() == FVornNFSe ? FNotasFiscais : nullptr;
}

void TVornNFSeDANFSeClass::VisualizarDANFSe(TNFSe*) { throw Exception("VisualizarDANFSe"); }

void TVornNFSeDANFSeClass::ImprimirDANFSe(TNFSe*) { throw Exception("ImprimirDANFSe"); }

void TVornNFSeDANFSeClass::ImprimirDANFSePDF(TNFSe*) { throw Exception("ImprimirDANFSePDF"); }

std::string TVornNFSeDANFSeClass::AplicarSeparadorPathPDF(const std::string& aPath) {
  TNotasFiscais* notas = NotasFiscais();
  if (notas == nullptr || notas->Count() == 0) return aPath;
  const TNFSe& nota = notas->Items(0).NFSe();
  TArquivosConfNFSe& arquivos = FVornNFSe->Configuracoes().Arquivos();
  const TDateTime data = arquivos.EmissaoPathNFSe() ? nota.DataEmissao : Now();
  const std::string literal = arquivos.AdicionarLiteral() ? FVornNFSe->GetNomeModeloDFe() : "";
  return arquivos.GetPath(aPath, literal, SomenteDigitos(nota.Prestador.Cnpj), data);
}

void TVornNFSeDANFSeClass::Notification(TVornComponent* AComponent, TOperation Operation) {
  TVornDFeReport::Notification(AComponent, Operation);
  // Only the linked component's removal ends the link; while it is being
  // destroyed only its base part is left, so the base pointer taken when
  // linking is compared.
  if (Operation == TOperation::opRemove && FVornNFSe != nullptr && AComponent == FVornNFSeBase) {
    FVornNFSe = nullptr;
    FVornNFSeBase = nullptr;
    FNotasFiscais = nullptr;
  }
}

}  // namespace vorn
