#ifndef VORN_NFSE_SERVICES_PNFS_NFSE_CONSULTAS_H_
#define VORN_NFSE_SERVICES_PNFS_NFSE_CONSULTAS_H_

#include <memory>
#include <string>

#include "nfse/services/vorn_nfse_web_services.h"
#include "platform/base/datetime.h"

namespace vorn {

class TretSitLote;

// What the queries share: the caller's protocol survives the preparation
// (it is an input here), and the provider rewrites of a query request.
class TNFSeConsulta : public TNFSeOperacao {
 public:
  void Clear() override;

 protected:
  using TNFSeOperacao::TNFSeOperacao;

  // Tinus' root element renamed (and its homologation host), DSFSJC's
  // single-slash namespace.
  void ReescreverConsulta(const std::string& Raiz);
  // After the body: DadosMsg signed when the provider asks for it and there
  // is something to sign, its declaration, the envelope, the rewrites.
  void ConcluirPedido(bool Assina, const std::string& MsgErro, const std::string& Raiz);
  // The answer as an invoice list merged into the notes.
  bool TratarListaNFSe();
};

// Asks for the situation of a sent lot, and asks again, a bounded number of
// times with a wait in between, while the lot is not processed yet.
class TNFSeConsultarSituacaoLoteRPS : public TNFSeConsulta {
 public:
  static std::unique_ptr<TNFSeConsultarSituacaoLoteRPS> Criar(TVornNFSe* AOwner,
                                                              TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeConsultarSituacaoLoteRPS>(AOwner, ANotasFiscais);
  }
  ~TNFSeConsultarSituacaoLoteRPS() override;
  const char* ClassName() const override { return "TNFSeConsultarSituacaoLoteRPS"; }

  std::string NumeroLote;
  const std::string& Situacao() const { return FSituacao; }
  // The reader of the last answer; null before the first one.
  TretSitLote* RetSitLote() const { return FRetSitLote.get(); }

  void Clear() override;
  // True when the final answer carries no provider message.
  bool Executar() override;

 protected:
  friend class TDFeWebService;
  TNFSeConsultarSituacaoLoteRPS(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais);

  void DefinirDadosMsg() override;
  // True while the lot is not processed yet.
  bool TratarResposta() override;
  std::string PrefixoDaClasse() override { return Protocolo; }

 private:
  bool ProcessarSituacao();
  std::string TextoSituacao() const;

  std::string FSituacao;
  std::unique_ptr<TretSitLote> FRetSitLote;
};

// Asks for the invoices of a sent lot; one exchange.
class TNFSeConsultarLoteRPS : public TNFSeConsulta {
 public:
  static std::unique_ptr<TNFSeConsultarLoteRPS> Criar(TVornNFSe* AOwner,
                                                      TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeConsultarLoteRPS>(AOwner, ANotasFiscais);
  }
  const char* ClassName() const override { return "TNFSeConsultarLoteRPS"; }

  const std::string& Situacao() const { return FSituacao; }
  std::string NumeroLote;

 protected:
  friend class TDFeWebService;
  TNFSeConsultarLoteRPS(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
      : TNFSeConsulta(AOwner, ANotasFiscais, TOperacaoNFSe::ConsultarLote) {}

  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  // The protocol without blanks and "( ) , - . /".
  std::string PrefixoDaClasse() override;

 private:
  std::string FSituacao;
};

// Asks for the invoice issued from one RPS.
class TNFSeConsultarNFSeRPS : public TNFSeConsulta {
 public:
  static std::unique_ptr<TNFSeConsultarNFSeRPS> Criar(TVornNFSe* AOwner,
                                                      TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeConsultarNFSeRPS>(AOwner, ANotasFiscais);
  }
  const char* ClassName() const override { return "TNFSeConsultarNFSeRPS"; }

  std::string NumeroRps;
  std::string Serie;
  // The RPS type as its code ("1", "2", "3", "0").
  std::string Tipo;
  // Used by IssDSF and CTA.
  std::string NumeroLote;

 protected:
  friend class TDFeWebService;
  TNFSeConsultarNFSeRPS(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
      : TNFSeConsulta(AOwner, ANotasFiscais, TOperacaoNFSe::ConsultarNFSeRps) {}

  void DefinirDadosMsg() override;
  bool TratarResposta() override { return TratarListaNFSe(); }
  std::string PrefixoDaClasse() override { return NumeroRps + Serie; }

 private:
  // IssDSF's and CTA's list of the notes to look up.
  std::string ListaDeNotas() const;
};

// Asks for the invoices of a period, or by number, page, taker,
// intermediary and series.
class TNFSeConsultarNFSe : public TNFSeConsulta {
 public:
  static std::unique_ptr<TNFSeConsultarNFSe> Criar(TVornNFSe* AOwner,
                                                   TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeConsultarNFSe>(AOwner, ANotasFiscais);
  }
  const char* ClassName() const override { return "TNFSeConsultarNFSe"; }

  // 0 means none.
  TDateTime DataInicial;
  TDateTime DataFinal;
  std::string NumeroNFSe;
  int Pagina = 0;
  std::string CNPJTomador;
  std::string IMTomador;
  std::string NomeInter;
  std::string CNPJInter;
  std::string IMInter;
  std::string Serie;

 protected:
  friend class TDFeWebService;
  TNFSeConsultarNFSe(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
      : TNFSeConsulta(AOwner, ANotasFiscais, TOperacaoNFSe::ConsultarNFSe) {}

  void DefinirDadosMsg() override;
  bool TratarResposta() override { return TratarListaNFSe(); }
  // The two dates, each "yyyymmdd".
  std::string PrefixoDaClasse() override;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_PNFS_NFSE_CONSULTAS_H_
