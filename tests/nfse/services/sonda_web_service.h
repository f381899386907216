/*
 * Test probe over the NFSe web-service base: it fixes the service to lot reception, takes the
 * reception envelope, header and data flags and send schema from the loaded provider definition,
 * and sends whatever `corpo` holds as the message data. The using-declarations and setters open
 * protected steps and fields, so a test can run PrepararServico, DefinirDadosMsg and
 * MontarEnvelopeSoap itself through AteOEnvelope and then read the envelope built.
 */
#ifndef VORN_TESTS_NFSE_SERVICES_SONDA_WEB_SERVICE_H_
#define VORN_TESTS_NFSE_SERVICES_SONDA_WEB_SERVICE_H_

#include <memory>
#include <string>

#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "nfse/services/vorn_nfse_web_service.h"

namespace vorn::testing {

// An operation that sends a fixed body with the reception settings of the
// provider definition, and reads the answer's default group.
class Sonda : public TNFSeWebService {
 public:
  static std::unique_ptr<Sonda> Criar(TVornNFSe* c) { return Construir<Sonda>(c); }
  const char* ClassName() const override { return "Sonda"; }

  using TNFSeWebService::DefinirServicoEAction;
  using TNFSeWebService::DefinirURL;
  using TNFSeWebService::GerarVersaoDadosSoap;
  using TNFSeWebService::MontarCabecalhoSoap;
  using TNFSeWebService::MontarEnvelopeSoap;
  using TNFSeWebService::PrepararServico;

  void SetDados(const std::string& d) { FPDadosMsg = d; }
  void SetRetorno(const std::string& r) { FPRetornoWS = r; }
  void SetAcao(const std::string& a) { FPSoapAction = a; }
  void SetArqEnv(const std::string& a) { FPArqEnv = a; }
  void ReescreverAcao() { TNFSeWebService::DefinirServicoEAction(); }
  // Runs the steps up to the envelope, as Executar does.
  void AteOEnvelope() {
    PrepararServico();
    DefinirDadosMsg();
    MontarEnvelopeSoap();
  }

  std::string corpo;

 protected:
  friend class TDFeWebService;
  explicit Sonda(TVornNFSe* c) : TNFSeWebService(c) {}

  // Sets the service name and the raw reception action from the settings first, then lets the base
  // step run with them in place.
  void DefinirServicoEAction() override {
    FPServico = "RecepcionarLoteRps";
    FPSoapAction = ConfiguracoesNFSe().Geral().ConfigSoapAction().Recepcionar;
    TNFSeWebService::DefinirServicoEAction();
  }
  void DefinirDadosMsg() override {
    const TGeralConfNFSe& geral = ConfiguracoesNFSe().Geral();
    const TParamEnvelope& env = geral.ConfigEnvelope().Recepcionar;
    DadosEnvelope = env.Envelope;
    CabecalhoStr = env.CabecalhoStr;
    DadosStr = env.DadosStr;
    xsdServico = geral.ConfigSchemas().ServicoEnviar;
    PrepararNameSpaces(env.IncluiEncodingCab);
    // `corpo` is copied last, so a test must fill it before AteOEnvelope; an empty `corpo` gives
    // an empty message body.
    FPDadosMsg = corpo;
  }
  bool TratarResposta() override {
    // Always reports success; the isolated answer is left in FPRetWS for the test to read.
    FPRetWS = IsolarRetorno("", "");
    return true;
  }
  std::string PrefixoArquivos() override { return "123"; }
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_NFSE_SERVICES_SONDA_WEB_SERVICE_H_
