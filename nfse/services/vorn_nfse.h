#ifndef VORN_NFSE_SERVICES_VORN_NFSE_H_
#define VORN_NFSE_SERVICES_VORN_NFSE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "framework/vorn_dfe.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "nfse/services/vorn_nfse_danfse.h"
#include "nfse/services/vorn_nfse_exception.h"
#include "platform/base/datetime.h"

namespace vorn {

class TNFSe;
class TNotasFiscais;
class TWebServices;
enum class TOperacaoNFSe;

// The long invoice key of a note's files: UF code, year and month of `Data`,
// the CNPJ digits, model 56 and every digit of `Numero`, left-padded with
// zeros to 15.
std::string ChaveLongaNFSe(int UFCodigo, const std::string& Cnpj, TDateTime Data,
                           const std::string& Numero);

// The invoice component: the one object the program configures and calls.
// It holds the NFS-e configuration and status and answers what the notes
// and the web-service operations ask of it (note identifiers, service
// addresses, schema names, invoice links, the integrity digest, mailing).
//
// Every wait and time stamp of the workflow goes through the process-wide
// Now() and Sleep() (platform/base/datetime.h); the component holds no
// clock of its own.
class TVornNFSe : public TVornDFe {
 public:
  static std::unique_ptr<TVornNFSe> Criar() { return Construir<TVornNFSe>(); }
  ~TVornNFSe() override;

  const char* ClassName() const override { return "TVornNFSe"; }

  TConfiguracoesNFSe& Configuracoes() const {
    return static_cast<TConfiguracoesNFSe&>(TVornDFe::Configuracoes());
  }
  // Takes the configuration (made with TConfiguracoesNFSe::Criar(this)) and
  // releases the one held; null is refused.
  void SetConfiguracoes(std::unique_ptr<TConfiguracoesNFSe> AValue);

  TStatusVornNFSe Status() const { return FStatus; }
  // OnStatusChange fires only when the status changes.
  void SetStatus(TStatusVornNFSe stNewStatus);

  // The report the notes print through; not owned. Linking sets the
  // report's link back too, and replacing a report unlinks the old one.
  IVornNFSeDANFSe* DANFSE() const { return FDANFSE; }
  void SetDANFSE(IVornNFSeDANFSe* AValue);
  // Empties DANFSE when the linked report goes away.
  void Notification(TVornComponent* AComponent, TOperation Operation) override;

  // The notes of the lot, owned for the component's life.
  TNotasFiscais& NotasFiscais() const { return *FNotasFiscais; }
  // One object per web-service operation, owned for the component's life.
  TWebServices& WebServices() const { return *FWebServices; }

  // --- operations --------------------------------------------------------
  // Each checks its preconditions first; a failed one raises its message
  // (or, when the log handler takes it, gives false and does nothing). The
  // sending ones sign the notes when the provider definition asks for it;
  // with a linked report and Imprimir they print the confirmed notes.
  bool GerarLote(const std::string& ALote, int AqMaxRps, bool ASincrono);
  bool GerarLote(int ALote, int AqMaxRps, bool ASincrono);
  bool Enviar(const std::string& ALote, bool Imprimir);
  bool Enviar(int ALote, bool Imprimir);
  bool TesteEnviar(const std::string& ALote);
  bool TesteEnviar(int ALote);
  bool EnviarSincrono(const std::string& ALote, bool Imprimir);
  bool EnviarSincrono(int ALote, bool Imprimir);
  bool Gerar(int ARps, int ALote, bool Imprimir);
  bool ConsultarSituacao(const std::string& AProtocolo, const std::string& ANumLote);
  bool ConsultarLoteRps(const std::string& ANumLote, const std::string& AProtocolo);
  bool ConsultarNFSeporRps(const std::string& ANumero, const std::string& ASerie,
                           const std::string& ATipo, const std::string& ANumLote);
  bool ConsultarNFSe(TDateTime ADataInicial, TDateTime ADataFinal, const std::string& ANumeroNFSe,
                     int APagina, const std::string& ACNPJTomador, const std::string& AIMTomador,
                     const std::string& ANomeInter, const std::string& ACNPJInter,
                     const std::string& AIMInter, const std::string& ASerie);
  bool CancelarNFSe(const std::string& ACodigoCancelamento, const std::string& ANumeroNFSe,
                    const std::string& AMotivoCancelamento, const std::string& ANumLote);
  bool SubstituirNFSe(const std::string& ACodigoCancelamento, const std::string& ANumeroNFSe,
                      const std::string& AMotivoCancelamento);

  // The note's identifier: invoice number (RPS number when empty) and RPS
  // series, or with NomeLongoNFSe the long key. Callers that make a file
  // name of it pass it through SanitizeFileName. A null note raises
  // EVornNFSeException.
  std::string GetNumID(const TNFSe* ANFSe) const;
  std::string NumID(const TNFSe* ANFSe) const { return GetNumID(ANFSe); }

  // The municipality's link to an invoice, for the configured environment.
  std::string LinkNFSe(int64_t ANumeroNFSe, const std::string& ACodVerificacao,
                       const std::string& AChaveAcesso = "");
  // Lower-case hexadecimal SHA-512 of the printable ASCII of AXML followed
  // by the issuer's access key, in Windows-1252.
  std::string GerarIntegridade(const std::string& AXML);

  // The provider definition's address of the service for the configured
  // environment; Versao stays as passed.
  using TVornDFe::LerServicoDeParams;
  void LerServicoDeParams(TLayOutNFSe LayOutServico, double& Versao, std::string& URL);
  // The service's version in the services definition, as "9.99".
  using TVornDFe::LerVersaoDeParams;
  std::string LerVersaoDeParams(TLayOutNFSe LayOutServico);
  // The schema file of the layout's service and version; empty when none.
  std::string GerarNomeArqSchema(TLayOutNFSe ALayOut, double VersaoServico);
  TSchemaNFSe IdentificaSchema(const std::string& AXML) const;
  static bool cStatConfirmada(int AValue);
  static bool cStatProcessado(int AValue);

  std::string NomeServicoParaNomeSchema(const std::string& NomeServico) override;
  std::string GetNomeModeloDFe() override { return "NFSe"; }
  std::string GetNameSpaceURI() override { return {}; }

  // Status stNFSeEmail while mailing, idle afterwards, also on failure.
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                   const TStringList* sMensagem = nullptr, const TStringList* sCC = nullptr,
                   const TStringList* Anexos = nullptr, std::istream* StreamNFe = nullptr,
                   const std::string& NomeArq = "", const TStringList* sReplyTo = nullptr) override;

 protected:
  friend class TVornDFe;
  TVornNFSe();

  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override;
  // The base's creation, then the notes, then the operations (which keep a
  // reference to the notes).
  void Inicializar() override;

 private:
  // Raises a failed precondition; true when the log handler took it.
  bool FalhaPrevia(const std::string& Msg);
  bool VerificarLote(int Maximo);
  // Raises an operation the provider cannot build (RecusaDoProvedor), before
  // any RPS is signed; true when the log handler took it.
  bool RecusadaPeloProvedor(TOperacaoNFSe Operacao);
  // Gerar's checks and signing; false when the log handler took a failed
  // check.
  bool PrepararGeracao();
  // Prints the confirmed notes (when asked) and goes idle, only with a
  // linked report.
  void ImprimirConfirmadas(bool Imprimir);

  TStatusVornNFSe FStatus = TStatusVornNFSe::stNFSeIdle;
  IVornNFSeDANFSe* FDANFSE = nullptr;
  // The linked report as a component, kept to recognise it in its removal
  // notice, when only its base part is left.
  TVornComponent* FDANFSEComponente = nullptr;
  std::unique_ptr<TNotasFiscais> FNotasFiscais;
  std::unique_ptr<TWebServices> FWebServices;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_VORN_NFSE_H_
