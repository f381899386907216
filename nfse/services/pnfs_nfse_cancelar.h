#ifndef VORN_NFSE_SERVICES_PNFS_NFSE_CANCELAR_H_
#define VORN_NFSE_SERVICES_PNFS_NFSE_CANCELAR_H_

#include <memory>
#include <string>

#include "nfse/services/vorn_nfse_web_services.h"
#include "platform/base/datetime.h"

namespace vorn {

class TretCancNFSe;

// The invoice number as the Tecnos request ids carry it: read as a 32-bit
// integer (anything else raises the conversion error) and zero-filled to 16
// digits.
std::string NumeroTecnos(const std::string& Numero);

// The notes named one by one in a cancellation (IssDSF and CTA, Infisc and
// Infiscv11, Governa); empty for the other providers.
std::string ListaNotasCancelamento(TnfseProvedor Provedor, TNotasFiscais& Notas,
                                   const std::string& InscMun,
                                   const std::string& MotivoCancelamento,
                                   const std::string& CodigoCancelamento,
                                   const std::string& Prefixo3, const std::string& Prefixo4);

// Asks the municipality to cancel an issued invoice: the number given (or
// the first note's) with the caller's code and reason. Changes no note; the
// caller's later query merges the invoice's new state.
class TNFSeCancelarNFSe : public TNFSeOperacao {
 public:
  static std::unique_ptr<TNFSeCancelarNFSe> Criar(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeCancelarNFSe>(AOwner, ANotasFiscais);
  }
  ~TNFSeCancelarNFSe() override;
  const char* ClassName() const override { return "TNFSeCancelarNFSe"; }

  // Inputs. An empty NumeroNFSe takes the first note's number and keeps it.
  std::string NumeroNFSe;
  std::string CodigoVerificacao;
  std::string CodigoCancelamento;
  std::string MotivoCancelamento;
  // Used when the collection has no lot number.
  std::string NumeroLote;

  // The moment of the cancellation in the last answer; zero when none.
  TDateTime DataHora;
  // The reader of the last answer; null before the first one.
  TretCancNFSe* RetCancNFSe() const { return FRetCancNFSe.get(); }

  void Clear() override;

 protected:
  friend class TDFeWebService;
  TNFSeCancelarNFSe(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais);

  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  void GravarArquivosResposta() override;
  std::string PrefixoDaClasse() override { return NumeroNFSe; }

 private:
  void DefinirURI();
  std::string AssinaturaCancelamento() const;
  int CodigoMunicipio() const;
  void CarregarPedido();
  std::string MontarDados(const std::string& Corpo);

  std::unique_ptr<TretCancNFSe> FRetCancNFSe;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_PNFS_NFSE_CANCELAR_H_
