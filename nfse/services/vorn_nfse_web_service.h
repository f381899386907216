#ifndef VORN_NFSE_SERVICES_VORN_NFSE_WEB_SERVICE_H_
#define VORN_NFSE_SERVICES_VORN_NFSE_WEB_SERVICE_H_

#include <memory>
#include <string>
#include <string_view>

#include "framework/vorn_dfe_web_service.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/readers/pnfs_ret_mensagem.h"
#include "platform/base/datetime.h"

namespace vorn {

class TConfiguracoesNFSe;
class TNFSeG;
class TNotasFiscais;
class TRetornoNFSe;
class TVornNFSe;

// XML sent as the text of an element: "&" first, then "<" and ">", so the
// server's one unescaping gives back exactly what was built (and signed).
std::string EscaparComoTexto(std::string_view s);

// True where joining the lot's RPS keeps only the last note: such lots can
// hold one note only.
bool LoteGuardaSoUltimaNota(TnfseProvedor Provedor, TVersaoNFSe Versao, bool RpsAssinados);

// True where every exchange needs the municipality's access key
// (Configuracoes.Geral.Emitente.WebChaveAcesso).
bool ExigeChaveAcesso(TnfseProvedor Provedor);

// The credentials without which every exchange of a provider is refused
// before it goes out: the web user (Configuracoes.Geral.Emitente.WebUser),
// its password (WebSenha) and the secret phrase (WebFraseSecr).
struct CredenciaisExigidas {
  bool usuario = false;
  bool senha = false;
  bool frase = false;
};
CredenciaisExigidas CredenciaisDoProvedor(TnfseProvedor Provedor);

// The base of the NFS-e operations: what every exchange with a municipal
// provider shares. It takes the provider, address, SOAP action, namespaces,
// credentials and envelope from the provider definition of the configured
// municipality, and cuts the answer out of whatever the provider wrapped it
// in. The operations set their layout, element names and body.
//
// Created in two steps like every exchange (Construir runs Clear).
class TNFSeWebService : public TDFeWebService {
 public:
  ~TNFSeWebService() override;
  const char* ClassName() const override { return "TNFSeWebService"; }

  TConfiguracoesNFSe& ConfiguracoesNFSe() const { return *FPConfiguracoesNFSe; }
  TVornNFSe& VornNFSe() const { return *FPVornNFSe; }

  // The shared state of one exchange.
  TNotasFiscais* NotasFiscais = nullptr;
  TnfseProvedor Provedor = TnfseProvedor::proNenhum;
  TStatusVornNFSe Status = TStatusVornNFSe::stNFSeIdle;
  TLayOutNFSe Layout = TLayOutNFSe::LayNfseRecepcaoLote;
  std::string NameSpaceCab;
  std::string NameSpaceDad;
  std::string URI;
  std::string URISig;
  std::string URIRef;
  std::string TagI;
  std::string TagF;
  std::string DadosSenha;
  std::string DadosEnvelope;
  std::string aMsg;
  std::string Separador;
  std::string Prefixo2;
  std::string Prefixo3;
  std::string Prefixo4;
  std::string NameSpace;
  std::string DefTipos;
  std::string Cabecalho;
  std::string xsdServico;
  std::string VersaoXML;
  TVersaoNFSe VersaoNFSe = TVersaoNFSe::ve100;
  std::string xSignatureNode;
  std::string xDSIGNSLote;
  std::string xIdSignature;
  std::string HashIdent;
  std::string TagGrupo;
  std::string TagElemento;
  std::string DocElemento;
  std::string InfElemento;
  std::string IDLote;
  bool CabecalhoStr = false;
  bool DadosStr = false;
  std::string vNotas;
  std::string XML_NFSe;
  std::string Protocolo;
  TDateTime DataRecebimento;
  bool LoteNaoProc = false;
  // The last answer said an RPS of the lot is already an invoice (Msg says
  // so first).
  bool RpsJaEmitido = false;
  // The last answer, though a success at HTTP, was a SOAP fault that does
  // not refuse the request (a Server or Receiver fault).
  bool FalhaDoServidor = false;
  std::string NameSpaceCan;
  std::string Integridade;
  // The request-body generator, alive only while a body is built.
  std::unique_ptr<TNFSeG> GerarDadosMsg;
  // The invoice-list reader of the last merge; kept until the next Clear.
  std::unique_ptr<TRetornoNFSe> RetornoNFSe;

  // Namespaces, prefixes, versions and credentials of the provider
  // definition for the current operation (xsdServico set).
  void PrepararNameSpaces(bool IncluiEncodingCab);
  // The credentials template with user, password, municipality, access key
  // and the issuer's extra parameters filled in.
  std::string PreencherDadosSenha(const std::string& Modelo);
  // Every UTF-8 declaration of DadosMsg removed; with Inclui one in front.
  void AjustarDeclaracaoXml(bool Inclui);
  // The request group tags TagI and TagF of Layout (for the cancellation
  // also NameSpaceCan), around the body TagGrupo names.
  void MontarTagsGrupo();
  // Raises, naming the provider and the operation, when the request's
  // wrapper (its opening tags) declares an empty namespace or a schema
  // location without its namespace: such a request is never signed or sent.
  void RecusarNameSpaceVazio(const std::string& Involucro);
  // One note's RPS, signed or as generated, joined into vNotas.
  void JuntarRpsAssinados(const std::string& XML);
  void JuntarRpsOriginais(const std::string& XML);
  // Where the lot signature goes and which namespace it selects, from the
  // group element name and the body in DadosMsg.
  void CalcularDadosAssinatura(const std::string& Grupo);

  // Copies issuer and provider data into GerarDadosMsg (created when
  // absent) and checks what the provider requires.
  void CarregarDadosEmitente();
  // The answer without what the provider's [Remover] settings name.
  std::string LimparRetorno(std::string texto) const;
  // Cleans RetornoWS in place and returns the part the answer readers get;
  // never raises on content (a missing group gives the whole text).
  std::string IsolarRetorno(const std::string& Grupo, const std::string& GrupoMsgRet);
  // The answer as it came, in UTF-8, before IsolarRetorno cleaned it: where
  // the office's copies of the municipality's invoices are cut from.
  const std::string& RetornoOriginal() const { return FPRetornoOriginal; }

  // Reads the invoices of RetWS into their notes (adding notes for unknown
  // RPS), saves each invoice file and builds Msg and aMsg; the answer's
  // verdict.
  bool ProcessarListaNFSe();
  // The provider's invoice file template around one invoice's XML.
  std::string MontarRetornoNFSe(const std::string& XML) const;

  // Also releases the invoice-list reader of the last merge.
  void Clear() override;
  void LiberarRespostas() override;

  // The request changes something at the municipality (a lot, an invoice,
  // a cancellation): an answer that cannot be read leaves it uncertain.
  virtual bool AlteraEstado() const { return false; }

  // The answer, read, does not match what was sent (a receipt of another
  // lot): such a request may have been taken all the same. Emptied by Clear.
  bool RespostaEmDuvida = false;

 protected:
  std::string FPRetornoOriginal;
  // The groups IsolarRetorno took the reading's part from.
  std::string FGrupoIsolado, FGrupoMsgIsolado;

  friend class TDFeWebService;
  explicit TNFSeWebService(TVornNFSe* AOwner);

  void PrepararServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void MontarEnvelopeSoap() override;
  void EncerrarServico() override;
  std::string MontarCabecalhoSoap() override;
  std::string GerarVersaoDadosSoap() override;
  // The answer's copies hold what the municipality wrote, never the
  // reading's clean-ups: the part the reading takes, as it stood (the
  // reading's own text where the answer is not XML that can be followed),
  // and the answer as it came.
  std::string CopiaDaResposta() const override;
  const std::string& CopiaDoEnvelopeDaResposta() const override;

  // Web user and password as the credentials use them (issuer first, then
  // the general settings), trimmed.
  std::string UsuarioWeb() const;
  std::string SenhaWeb() const;

  // Every message (but "L000" and "A0000" when PulaAvisos) into Msg and
  // aMsg; true when one was added. In the lot's operations a message saying
  // that an RPS is already an invoice puts that first in Msg.
  bool AdicionarMensagens(const TMsgRetornoColecao& Mensagens, bool PulaAvisos = true);

  // The notes of a lot the municipality processed with errors (situation
  // "3"): their refusal is certain, unless an answer said an RPS of the lot
  // is already an invoice, which clears that mark.
  void MarcarProcessadoComErros(bool ComErros);

 private:
  void AvisarRpsJaEmitido(const TMsgRetornoColecao& Mensagens);
  // Registers every credential of the exchange, raw and escaped, so no saved
  // copy holds it.
  void RegistrarSegredos();
  std::string MontarFormularioIPM();

  TConfiguracoesNFSe* FPConfiguracoesNFSe = nullptr;
  TVornNFSe* FPVornNFSe = nullptr;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_VORN_NFSE_WEB_SERVICE_H_
