#ifndef VORN_FRAMEWORK_VORN_DFE_SSL_H_
#define VORN_FRAMEWORK_VORN_DFE_SSL_H_

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <string>

#include "framework/vorn_dfe_ssl_classes.h"
#include "platform/base/string_list.h"

namespace vorn {

// Called before signing with the XML (which it may replace: a changed text
// means the hook signed it) and the element names of the signature.
using TDFeSSLAntesDeAssinar =
    std::function<void(std::string& ConteudoXML, const std::string& docElement,
                       const std::string& infElement, const std::string& SignatureNode,
                       const std::string& SelectionNamespaces, const std::string& IdSignature)>;

// The one way to certificates, digests, XML signatures and HTTP posts. Holds
// the certificate, proxy and transport settings and one library object of
// each family, chosen by SSLCryptLib, SSLHttpLib and SSLXmlSignLib. Used on
// the thread that owns it; only a threaded post runs elsewhere.
class TDFeSSL {
 public:
  TDFeSSL();
  virtual ~TDFeSSL();
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  // Back to the defaults with base library objects; keeps the hook.
  void Clear();

  // --- library choices (a change replaces the library object) -------------
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib v);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib v);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib v);

  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType v) { FSSLType = v; }
  TSSLDgst SSLDgst() const { return FSSLDgst; }
  void SetSSLDgst(TSSLDgst v) { FSSLDgst = v; }
  TSSLStoreLocation StoreLocation() const { return FStoreLocation; }
  void SetStoreLocation(TSSLStoreLocation v) { FStoreLocation = v; }
  const std::string& StoreName() const { return FStoreName; }
  void SetStoreName(const std::string& v) { FStoreName = v; }

  // --- certificate source: a change unloads a loaded certificate -----------
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(const std::string& v);  // also empties DadosPFX
  const Bytes& DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(const Bytes& v);
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  // Stored without blanks, in upper case; also empties DadosPFX.
  void SetNumeroSerie(const std::string& v);
  // Held only scrambled under a key made from the time of day.
  Bytes Senha() const;
  void SetSenha(const Bytes& v);

  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const std::string& v) { FProxyHost = v; }
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(const std::string& v) { FProxyPort = v; }
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(const std::string& v) { FProxyUser = v; }
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(const std::string& v) { FProxyPass = v; }

  // Milliseconds.
  int32_t TimeOut() const { return FTimeOut; }
  void SetTimeOut(int32_t v) { FTimeOut = v; }
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool v) { FTimeOutPorThread = v; }
  const std::string& NameSpaceURI() const { return FNameSpaceURI; }
  void SetNameSpaceURI(const std::string& v) { FNameSpaceURI = v; }
  bool UseCertificateHTTP() const { return FUseCertificateHTTP; }
  void SetUseCertificateHTTP(bool v) { FUseCertificateHTTP = v; }
  // PEM file of further CAs that server certificates may chain to, trusted
  // besides the system store; empty for the system store alone.
  const std::string& ArquivoCA() const { return FArquivoCA; }
  void SetArquivoCA(const std::string& v) { FArquivoCA = v; }
  const TDFeSSLAntesDeAssinar& AntesDeAssinar() const { return FAntesDeAssinar; }
  void SetAntesDeAssinar(TDFeSSLAntesDeAssinar v) { FAntesDeAssinar = std::move(v); }

  // --- signing, posting, validation -----------------------------------------
  // Signs through the hook or the signature library and keeps the caller's
  // UTF-8 declaration.
  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& SignatureNode = "",
                      const std::string& SelectionNamespaces = "",
                      const std::string& IdSignature = "", const std::string& IdAttr = "");
  // Posts under the send lock, or on a send thread with its own time-out when
  // TimeOutPorThread is set. An empty MIME type means SOAP 1.2 in UTF-8.
  std::string Enviar(const std::string& ConteudoXML, const std::string& AURL,
                     const std::string& ASoapAction, const std::string& AMimeType = "");
  bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro);
  bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                           const std::string& infElement = "",
                           const std::string& SignatureNode = "",
                           const std::string& SelectionNamespaces = "",
                           const std::string& IdSignature = "", const std::string& IdAttr = "");

  // --- digests ----------------------------------------------------------------
  // AStream null raises "Stream inválido"; an empty one "Stream vazio".
  Bytes CalcHash(std::istream* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                 bool Assina = false);
  Bytes CalcHash(const Bytes& BinaryString, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                 bool Assina = false);
  // The list's Text: each line followed by CR LF.
  Bytes CalcHash(const TStringList& AStringList, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                 bool Assina = false);
  // An unreadable file raises EFileError.
  Bytes CalcHashArquivo(const std::string& NomeArquivo, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                        bool Assina = false);
  // `Hash` is raw bytes.
  bool ValidarHash(std::istream* AStream, TSSLDgst Digest, const Bytes& Hash,
                   bool Assinado = false);
  bool ValidarHash(const Bytes& SourceString, TSSLDgst Digest, const Bytes& Hash,
                   bool Assinado = false);
  bool ValidarHash(const TStringList& AStringList, TSSLDgst Digest, const Bytes& Hash,
                   bool Assinado = false);
  // Raw HMAC (RFC 2104) with the cryptographic library's digest.
  Bytes CalcHMAC(const Bytes& BinaryString, const Bytes& AKey, TSSLDgst Digest);

  // --- certificate ------------------------------------------------------------
  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();
  void DescarregarCertificado();
  void LerCertificadosStore();
  std::string SelecionarCertificado();
  virtual bool CarregarCertificadoPublico(const Bytes& DadosX509Base64);
  // Raises when the document's CNPJ belongs to another company than the
  // certificate's; CPFs are not compared.
  void ValidarCNPJCertificado(const std::string& CNPJDocumento);

  bool CertificadoLido() const;
  const platform::CertContext* CertContextWinApi();
  std::string CertNumeroSerie();
  TDateTime CertDataVenc();
  std::string CertCertificadora();
  std::string CertIssuerName();
  std::string CertSubjectName();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();
  TDadosCertificado& DadosCertificado();
  TListaCertificados& ListaCertificados();
  int HTTPResultCode() const;
  int InternalErrorCode() const;
  // The status of the answer the last Enviar got, as the server sent it,
  // on a send thread too; 0 when no answer came.
  int StatusRecebido() const { return FStatusRecebido; }
  // The text of that answer when it was a SOAP Fault refusing the request as
  // it came (Client, Sender), on a send thread too; empty otherwise.
  const std::string& RecusaRecebida() const { return FRecusaRecebida; }

  TDFeSSLCryptClass* SSLCryptClass() const { return FSSLCryptClass.get(); }
  TDFeSSLHttpClass* SSLHttpClass() const { return FSSLHttpClass.get(); }
  TDFeSSLXmlSignClass* SSLXmlSignClass() const { return FSSLXmlSignClass.get(); }

 private:
  friend class TDFeSendThread;

  // A facade with this one's settings and a cryptographic object of the same
  // class, for a send thread. Its certificate is loaded when posts use one.
  std::unique_ptr<TDFeSSL> CopiaParaEnvio() const;
  void DescarregarSeLido();
  void CriarObjetosBase();

  TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
  TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
  TSSLType FSSLType = TSSLType::LT_all;
  TSSLDgst FSSLDgst = TSSLDgst::dgstSHA1;
  TSSLStoreLocation FStoreLocation = TSSLStoreLocation::slCurrentUser;
  std::string FStoreName;
  std::string FArquivoPFX;
  Bytes FDadosPFX;
  std::string FNumeroSerie;
  Bytes FK;      // key of the scrambled password
  Bytes FSenha;  // scrambled password
  std::string FProxyHost;
  std::string FProxyPort;
  std::string FProxyUser;
  std::string FProxyPass;
  int32_t FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  std::string FNameSpaceURI;
  bool FUseCertificateHTTP = true;
  std::string FArquivoCA;
  TDFeSSLAntesDeAssinar FAntesDeAssinar;

  TDFeSSLCryptClassOf FSSLCryptClassOf = nullptr;
  TDFeSSLHttpClassOf FSSLHttpClassOf = nullptr;
  std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
  std::unique_ptr<TDFeSSLHttpClass> FSSLHttpClass;
  std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;
  // Shared with send threads, which may outlive this facade.
  std::shared_ptr<std::mutex> FHttpSendCriticalSection;
  int FStatusRecebido = 0;
  std::string FRecusaRecebida;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_SSL_H_
