#ifndef VORN_NFSE_SERVICES_VORN_NFSE_WEB_SERVICES_H_
#define VORN_NFSE_SERVICES_VORN_NFSE_WEB_SERVICES_H_

#include <memory>
#include <string>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/readers/pnfs_ret_mensagem.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "nfse/services/vorn_nfse_web_service.h"

namespace vorn {

class NotaFiscal;
class TNotasFiscais;
class TretEnvLote;
struct TInfRec;

// The operation classes, each with one row of fixed settings.
enum class TOperacaoNFSe {
  EnviarLote,
  GerarLote,
  TesteEnvio,
  EnviarSincrono,
  GerarNFSe,
  SubstituirNFSe,
  AbrirSessao,
  FecharSessao,
  CancelarNFSe,
  ConsultarSituacao,
  ConsultarLote,
  ConsultarNFSeRps,
  ConsultarNFSe,
};

// What an operation class reads of the provider definition and how it names
// its files: the members of its settings group in the envelope, SOAP action
// and answer-group records, its schema setting, layout, status and the
// suffixes of its saved request and answer.
struct TConfigOperacao {
  TOperacaoNFSe operacao;
  const char* Servico;
  TParamEnvelope TConfigEnvelope::*Envelope;
  std::string TConfigSoapAction::*SoapAction;
  std::string TConfigGrupoMsgRet::*GrupoMsgRet;
  std::string TConfigSchemas::*Schema;
  // The schema the lot is validated against (the test send's differs).
  std::string TConfigSchemas::*SchemaValidacao;
  TLayOutNFSe Layout;
  TStatusVornNFSe Status;
  const char* ArqEnv;
  const char* ArqResp;
};

const TConfigOperacao& ConfigOperacao(TOperacaoNFSe operacao);

// A status with which the municipality answered without refusing the
// request before acting on it: a failure of its own (5xx) or a time-out
// (408).
bool StatusSemRecusa(int Status);
// A 2xx status: the municipality took the request.
bool StatusAceito(int Status);

// The refusal, naming the provider (`xProvedor`, its name) and the
// operation, of an operation whose request `provedor` cannot build; empty
// when it can. Such a request is never signed or sent.
std::string RecusaDoProvedor(TnfseProvedor provedor, const std::string& xProvedor,
                             TOperacaoNFSe operacao);

// Creates the request-body generator and releases it however the request
// step ends.
class GeradorDaRequisicao {
 public:
  explicit GeradorDaRequisicao(std::unique_ptr<TNFSeG>& g);
  ~GeradorDaRequisicao();
  GeradorDaRequisicao(const GeradorDaRequisicao&) = delete;
  GeradorDaRequisicao& operator=(const GeradorDaRequisicao&) = delete;

 private:
  std::unique_ptr<TNFSeG>& g_;
};

// The local date-time text, empty for the zero date.
std::string DataHoraOuVazio(TDateTime d);

// The shape every operation class shares: its fixed settings, the common
// steps of building a request and reading an answer, and file names that
// no remote value can move out of the save folder.
class TNFSeOperacao : public TNFSeWebService {
 public:
  const TConfigOperacao& Config() const { return *FConfig; }

  void Clear() override;
  // Sending a lot (synchronous or not), generating, cancelling and
  // substituting.
  bool AlteraEstado() const override;
  // Such an operation answered with a 2xx, or with a 5xx or 408 status, and
  // not with a SOAP refusal: the municipality may have acted on it.
  bool RespostaSemRecusa() const override;

 protected:
  TNFSeOperacao(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais, TOperacaoNFSe AOperacao);

  // Refuses first an operation the provider cannot build (RecusaDoProvedor).
  void PrepararServico() override;
  // A failed post whose answer came is a send that may have arrived when
  // the answer is no refusal (RespostaSemRecusa): a 5xx or 408 status, or a
  // 2xx the library would not take (empty, an HTML page).
  void TransmitirEnvelope() override;

  void DefinirServicoEAction() override;
  void DefinirURL() override;
  std::string TextoLogResposta() override { return aMsg; }
  // The class's prefix made safe for a file name; "", "." and ".." stay.
  std::string PrefixoArquivos() final;
  // The class's file prefix as the operation names it (lot number, RPS number...).
  virtual std::string PrefixoDaClasse() = 0;

  const TParamEnvelope& Envelope() const;
  // Request steps 2 and 3: envelope flags, element names, schema, namespaces.
  void CarregarEnvelope();
  // Step 5: Prefixo3 before TagGrupo and, unless exempt, TagElemento.
  void PrefixarTags(const ConjuntoProvedores& TagElementoSemPrefixo);
  // Step 6: every note's RPS into vNotas, signed when Assinados (by default
  // when the provider signs its RPS). Unsigned RPS that do not join into
  // well-formed XML are refused, naming the definition's version.
  void JuntarNotas();
  void JuntarNotas(bool Assinados);
  // The lot checks: no note, more than Maximo, and more than one where the
  // join keeps only the last note.
  void VerificarNotas(int Maximo);
  // The size check of the lot operations.
  void VerificarTamanho();
  // A lot receipt read into `Ret`: receipt date, protocol and, when the
  // answer has one, the lot number; Msg and aMsg emptied.
  const TInfRec& LerRecibo(std::unique_ptr<TretEnvLote>& Ret, std::string& NumeroLote);
  // The receipt summary of aMsg.
  std::string ResumoRecibo(const std::string& NumeroLoteResposta) const;
  // Step 12's signing (CalcularDadosAssinatura and the collection's lot
  // signing).
  void AssinarLote(bool Assina);
  // Before any signing: a lot to sign without its group element is refused
  // naming the definition's entry.
  void RecusarLoteInvalido(bool Assina);
  // Step 12's validation, when the provider asks for it.
  void ValidarLote();
  std::string MensagemSemServico() const;
  // The same naming the feature as the provider's users know it, where that
  // differs from the operation's display name.
  std::string MensagemSemServico(const std::string& Funcionalidade) const;
  // The invoice number goes into the Id that the request's signature
  // references, where a quote cannot be quoted: refused before anything is
  // signed.
  void RecusarAspasNoNumero(const std::string& Numero);

  // Answer step 1.
  const std::string& IsolarResposta();

  TNotasFiscais& FNotasFiscais;

 private:
  const TConfigOperacao* FConfig;
};

// Sends the notes as one lot of RPS and reads the lot receipt.
class TNFSeEnviarLoteRPS : public TNFSeOperacao {
 public:
  static std::unique_ptr<TNFSeEnviarLoteRPS> Criar(TVornNFSe* AOwner,
                                                   TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeEnviarLoteRPS>(AOwner, ANotasFiscais, TOperacaoNFSe::EnviarLote);
  }
  ~TNFSeEnviarLoteRPS() override;
  const char* ClassName() const override { return "TNFSeEnviarLoteRPS"; }

  std::string NumeroLote;
  int qMaxRps = 0;
  // The reader of the last lot receipt; null before the first answer.
  TretEnvLote* RetEnvLote() const { return FRetEnvLote.get(); }

 protected:
  friend class TDFeWebService;
  TNFSeEnviarLoteRPS(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais, TOperacaoNFSe AOperacao);

  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string PrefixoDaClasse() override { return NumeroLote; }

 protected:
  // The generator inputs of the lot (send and test send).
  void CarregarLote();

  std::unique_ptr<TretEnvLote> FRetEnvLote;

 private:
  void ReescreverAposAssinatura();
  void CopiarChaves();
  // SP's keys, each into the note of the RPS it names; another RPS's key
  // is only told in the notes' notices.
  void CopiarChavesPorRps();
  // False, the sent lot number kept and the answer in doubt, when the
  // receipt names another lot than `enviado`.
  bool ReciboDoLoteEnviado(const TInfRec& rec, const std::string& enviado);
  void AutorizarNotaIPM(NotaFiscal& Nota);
};

// Builds, signs, validates and saves the same lot without sending it,
// optionally as a synchronous lot.
class TNFSeGerarLoteRPS : public TNFSeEnviarLoteRPS {
 public:
  static std::unique_ptr<TNFSeGerarLoteRPS> Criar(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais) {
    return Construir<TNFSeGerarLoteRPS>(AOwner, ANotasFiscais);
  }
  const char* ClassName() const override { return "TNFSeGerarLoteRPS"; }

  // The caller's inputs; they hide the send's and are copied into them.
  std::string NumeroLote;
  int qMaxRps = 0;
  bool Sincrono = false;

  // Nothing is sent and no answer saved; true unless a step raised.
  bool Executar() override;

 protected:
  friend class TDFeWebService;
  TNFSeGerarLoteRPS(TVornNFSe* AOwner, TNotasFiscais& ANotasFiscais)
      : TNFSeEnviarLoteRPS(AOwner, ANotasFiscais, TOperacaoNFSe::GerarLote) {}

  void DefinirDadosMsg() override;
  bool TratarResposta() override;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_VORN_NFSE_WEB_SERVICES_H_
