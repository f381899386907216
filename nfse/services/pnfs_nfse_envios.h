#ifndef VORN_NFSE_SERVICES_PNFS_NFSE_ENVIOS_H_
#define VORN_NFSE_SERVICES_PNFS_NFSE_ENVIOS_H_

#include <memory>
#include <string>

#include "nfse/services/vorn_nfse_web_services.h"
#include "platform/base/datetime.h"

namespace vorn {

class TretEnvLote;

// Sends the lot to the provider's test service; no note is changed.
class TNFSeTesteEnvioLoteRPS : public TNFSeEnviarLoteRPS {
 public:
  static std::unique_ptr<TNFSeTesteEnvioLoteRPS> Criar(TVornNFSe* AOwner,
                                                       TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeTesteEnvioLoteRPS>(AOwner, ANotasFiscais);
  }
  const char* ClassName() const override { return "TNFSeTesteEnvioLoteRPS"; }

 protected:
  friend class TDFeWebService;
  TNFSeTesteEnvioLoteRPS(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
      : TNFSeEnviarLoteRPS(AOwner, ANotasFiscais, TOperacaoNFSe::TesteEnvio) {}

  void DefinirDadosMsg() override;
  bool TratarResposta() override;
};

// Sends the lot to the synchronous service: the answer holds the invoices,
// merged into the notes, or a lot receipt.
class TNFSeEnviarSincrono : public TNFSeOperacao {
 public:
  static std::unique_ptr<TNFSeEnviarSincrono> Criar(TVornNFSe* AOwner,
                                                    TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeEnviarSincrono>(AOwner, ANotasFiscais);
  }
  ~TNFSeEnviarSincrono() override;
  const char* ClassName() const override { return "TNFSeEnviarSincrono"; }

  std::string NumeroLote;
  // The last answer carried invoices.
  bool NotaRetornada = false;
  // The reader of the last answer read as a lot receipt.
  TretEnvLote* RetEnvLote() const { return FRetEnvLote.get(); }

 protected:
  friend class TDFeWebService;
  TNFSeEnviarSincrono(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais);

  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string PrefixoDaClasse() override { return NumeroLote; }

 private:
  std::unique_ptr<TretEnvLote> FRetEnvLote;
};

// Asks the provider to generate the invoice of the RPS at once.
class TNFSeGerarNFSe : public TNFSeOperacao {
 public:
  static std::unique_ptr<TNFSeGerarNFSe> Criar(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeGerarNFSe>(AOwner, ANotasFiscais);
  }
  const char* ClassName() const override { return "TNFSeGerarNFSe"; }

  std::string NumeroRps;
  std::string NumeroLote;
  std::string Situacao;

  void Clear() override;

 protected:
  friend class TDFeWebService;
  TNFSeGerarNFSe(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
      : TNFSeOperacao(AOwner, ANotasFiscais, TOperacaoNFSe::GerarNFSe) {}

  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string PrefixoDaClasse() override { return NumeroRps; }
};

// Replaces an issued invoice by the RPS of the notes: one request with the
// cancellation of the old invoice and the new RPS. The answer's reader
// lives only while the answer is read.
class TNFSeSubstituirNFSe : public TNFSeOperacao {
 public:
  static std::unique_ptr<TNFSeSubstituirNFSe> Criar(TVornNFSe* AOwner,
                                                    TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeSubstituirNFSe>(AOwner, ANotasFiscais);
  }
  const char* ClassName() const override { return "TNFSeSubstituirNFSe"; }

  std::string NumeroNFSe;
  std::string CodigoCancelamento;
  std::string MotivoCancelamento;
  std::string NumeroRps;
  TDateTime DataHora;
  std::string Situacao;

  void Clear() override;

 protected:
  friend class TDFeWebService;
  TNFSeSubstituirNFSe(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
      : TNFSeOperacao(AOwner, ANotasFiscais, TOperacaoNFSe::SubstituirNFSe) {}

  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string PrefixoDaClasse() override { return NumeroNFSe; }

 private:
  void DefinirURI();
};

// What opening and closing a session share: the request of a body without
// RPS, signed when asked, never validated.
class TNFSeSessao : public TNFSeOperacao {
 public:
  // The lot the session serves; the prefix of the saved files.
  std::string NumeroLote;

 protected:
  TNFSeSessao(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais, TOperacaoNFSe AOperacao)
      : TNFSeOperacao(AOwner, ANotasFiscais, AOperacao) {}

  void DefinirDadosMsg() override;
  std::string PrefixoDaClasse() override { return NumeroLote; }
  // The session body of the generator, its inputs set.
  virtual std::string Corpo() = 0;
  virtual bool Assina() const = 0;
};

// Opens a session and takes its hash into HashIdent (EL).
class TNFSeAbrirSessao : public TNFSeSessao {
 public:
  static std::unique_ptr<TNFSeAbrirSessao> Criar(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeAbrirSessao>(AOwner, ANotasFiscais);
  }
  const char* ClassName() const override { return "TNFSeAbrirSessao"; }

  void Clear() override;

 protected:
  friend class TDFeWebService;
  TNFSeAbrirSessao(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
      : TNFSeSessao(AOwner, ANotasFiscais, TOperacaoNFSe::AbrirSessao) {}

  bool TratarResposta() override;
  std::string Corpo() override;
  bool Assina() const override;
};

// Closes the session of HashIdent, which the caller sets; its answer is
// not read.
class TNFSeFecharSessao : public TNFSeSessao {
 public:
  static std::unique_ptr<TNFSeFecharSessao> Criar(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeFecharSessao>(AOwner, ANotasFiscais);
  }
  const char* ClassName() const override { return "TNFSeFecharSessao"; }

 protected:
  friend class TDFeWebService;
  TNFSeFecharSessao(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
      : TNFSeSessao(AOwner, ANotasFiscais, TOperacaoNFSe::FecharSessao) {}

  bool TratarResposta() override;
  std::string Corpo() override;
  bool Assina() const override;
};

// Posts the caller's XML to the caller's address and SOAP action, inside
// the exchange's own SOAP 1.2 envelope, and takes the SOAP body of the
// answer. Nothing is saved.
class TNFSeEnvioWebService : public TNFSeWebService {
 public:
  static std::unique_ptr<TNFSeEnvioWebService> Criar(TVornNFSe* AOwner) {
    return Construir<TNFSeEnvioWebService>(AOwner);
  }
  const char* ClassName() const override { return "TNFSeEnvioWebService"; }

  std::string XMLEnvio;
  std::string URLEnvio;
  std::string SoapActionEnvio;

  void Clear() override;

 protected:
  friend class TDFeWebService;
  explicit TNFSeEnvioWebService(TVornNFSe* AOwner) : TNFSeWebService(AOwner) {}

  void DefinirServicoEAction() override;
  void DefinirURL() override;
  void DefinirDadosMsg() override;
  void MontarEnvelopeSoap() override;
  std::string MontarCabecalhoSoap() override;
  std::string GerarVersaoDadosSoap() override;
  bool TratarResposta() override;
  std::string TextoLogErro(const std::exception& E) override;

 private:
  std::string FVersao;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_PNFS_NFSE_ENVIOS_H_
