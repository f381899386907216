#ifndef VORN_FRAMEWORK_VORN_DFE_SSL_CLASSES_H_
#define VORN_FRAMEWORK_VORN_DFE_SSL_CLASSES_H_

#include <istream>
#include <memory>
#include <string>

#include "framework/vorn_dfe_certificado.h"
#include "framework/vorn_dfe_ssl_types.h"
#include "platform/base/text.h"

namespace vorn {

class TDFeSSL;

namespace platform {
// The system certificate store's handle of one certificate (supplied by the
// certificate-store layer).
class CertContext;
}  // namespace platform

// The three library families behind the facade TDFeSSL. A library object
// belongs to one facade and reads the facade's settings through FpDFeSSL.
// The base classes are what the facade holds while no library is chosen:
// their operations raise messages naming the object's class.

// Cryptographic libraries: certificate loading and selection, store
// listing, digests and RSA signatures.
class TDFeSSLCryptClass {
 public:
  explicit TDFeSSLCryptClass(TDFeSSL* ADFeSSL);
  virtual ~TDFeSSLCryptClass();
  TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
  TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

  virtual const char* ClassName() const { return "TDFeSSLCryptClass"; }

  // Null in the base.
  virtual const platform::CertContext* CertContextWinApi();
  // The PKCS#12 bytes of the certificate; the facade's DadosPFX in the base.
  virtual Bytes CertPFXData();
  virtual void Clear();
  // Raw digest of the whole stream (read from its start), or with `Assina`
  // the RSA signature of that digest by the loaded certificate's key.
  virtual Bytes CalcHash(std::istream& AStream, TSSLDgst Digest, bool Assina);
  // Whether `Hash` (raw bytes) is the stream's digest, or with `Assinado` a
  // valid signature of it by the loaded certificate.
  virtual bool ValidarHash(std::istream& AStream, TSSLDgst Digest, const Bytes& Hash,
                           bool Assinado);
  // The base loads nothing and only marks the certificate as loaded.
  virtual void CarregarCertificado();
  virtual void DescarregarCertificado();
  // Stores the chosen serial number in the facade's NumeroSerie and
  // returns it; empty when nothing was chosen.
  virtual std::string SelecionarCertificado();
  virtual void LerCertificadosStore();
  virtual bool CarregarCertificadoPublico(const Bytes& DadosX509Base64);

  void GarantirCertificadoCarregado();
  void GarantirDadosCertificado();

  // Each may load the certificate first.
  std::string CertNumeroSerie();
  std::string CertIssuerName();
  std::string CertCertificadora();
  TDateTime CertDataVenc();
  std::string CertSubjectName();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();

  TDadosCertificado& DadosCertificado() { return FDadosCertificado; }
  TListaCertificados& ListaCertificados() { return FListaCertificados; }
  bool CertificadoLido() const { return FCertificadoLido; }
  TDFeSSL* DFeSSL() const { return FpDFeSSL; }

 protected:
  // The whole stream from its start, for the libraries' CalcHash.
  static Bytes LerStream(std::istream& AStream);

  TDadosCertificado FDadosCertificado;
  TListaCertificados FListaCertificados;
  TDFeSSL* FpDFeSSL;
  bool FCertificadoLido = false;
};

// HTTP libraries: one POST with the facade's proxy, time-out, TLS choice and
// client certificate.
class TDFeSSLHttpClass {
 public:
  explicit TDFeSSLHttpClass(TDFeSSL* ADFeSSL) : FpDFeSSL(ADFeSSL) {}
  virtual ~TDFeSSLHttpClass() = default;
  TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
  TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

  virtual const char* ClassName() const { return "TDFeSSLHttpClass"; }

  virtual int HTTPResultCode() const { return 0; }
  virtual int InternalErrorCode() const { return 0; }
  // The status of the answer the last exchange got, as the server sent it
  // (HTTPResultCode follows each library's own habits); 0 when no answer
  // came.
  virtual int StatusRecebido() const { return 0; }
  // The text of the last exchange's answer when it was a SOAP Fault refusing
  // the request as it came (Client, Sender): the server acted on nothing.
  // Empty otherwise. Read on the thread that called Enviar.
  virtual std::string RecusaRecebida() const { return {}; }
  virtual std::string Enviar(const std::string& ConteudoXML, const std::string& AURL,
                             const std::string& ASoapAction, const std::string& AMimeType);
  // May be called from another thread while Enviar runs; makes it return as
  // soon as the library allows.
  virtual void Abortar() {}

  TDFeSSL* DFeSSL() const { return FpDFeSSL; }

 protected:
  // Hands the facade's settings and the request values to the library's
  // request object before a post.
  virtual void ConfigurarHTTP(const std::string& AURL, const std::string& ASoapAction,
                              const std::string& AMimeType);

  TDFeSSL* FpDFeSSL;
};

// XML-signature libraries: enveloped XML-DSig signing, schema validation and
// signature verification.
class TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignClass(TDFeSSL* ADFeSSL) : FpDFeSSL(ADFeSSL) {}
  virtual ~TDFeSSLXmlSignClass() = default;
  TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
  TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

  virtual const char* ClassName() const { return "TDFeSSLXmlSignClass"; }

  virtual std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                              const std::string& infElement, const std::string& SignatureNode,
                              const std::string& SelectionNamespaces,
                              const std::string& IdSignature, const std::string& IdAttr);
  // Schema and signature problems come back in MsgErro with false.
  virtual bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
                       std::string& MsgErro);
  virtual bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                   const std::string& infElement, const std::string& SignatureNode,
                                   const std::string& SelectionNamespaces,
                                   const std::string& IdSignature, const std::string& IdAttr);

  TDFeSSL* DFeSSL() const { return FpDFeSSL; }
  // The facade's certificate was unloaded: what the library keeps of it goes.
  virtual void CertificadoDescarregado() {}

 protected:
  // The signature template placed before the end tag of the last
  // `docElement` element, referencing the Id found by ObterURIReferencia.
  std::string InserirModeloAssinatura(const std::string& ConteudoXML, bool ComX509Data,
                                      const std::string& docElement, const std::string& IdSignature,
                                      const std::string& IdAttr) const;
  // Clean-up after signing: a declaration other than UTF-8 goes, line breaks
  // go, the certificate elements are made to hold `X509DER` (or, when it is
  // empty, only the last certificate element survives) and blanks inside the
  // signature value and key data go.
  static std::string AjustarXmlAssinado(const std::string& ConteudoXML, const std::string& X509DER);
  // The digest a signed document declares in its SignatureMethod.
  static TSSLDgst DigestDaAssinatura(const std::string& ConteudoXML);

  TDFeSSL* FpDFeSSL;
};

// "Class references" of the families: make a new object of one concrete
// class for a facade. The facade makes its objects through these, and the
// send thread makes a second object of the class of the facade's.
using TDFeSSLCryptClassOf = std::unique_ptr<TDFeSSLCryptClass> (*)(TDFeSSL*);
using TDFeSSLHttpClassOf = std::unique_ptr<TDFeSSLHttpClass> (*)(TDFeSSL*);
using TDFeSSLXmlSignClassOf = std::unique_ptr<TDFeSSLXmlSignClass> (*)(TDFeSSL*);

template <class Family, class T>
std::unique_ptr<Family> CriarInstancia(TDFeSSL* ADFeSSL) {
  return std::make_unique<T>(ADFeSSL);
}

// Which class the facade creates for each library choice. A concrete
// library registers itself for its value(s) before a facade selects it;
// several values may share one class. A value without a class gets the base
// class. Registering nullptr removes a registration; each call returns the
// previous one. Registrations are process-wide and may be made from any
// thread. Register from code the program is sure to link: a static
// registrar in an object file nothing else references is dropped by the
// linker when it sits in a static library.
TDFeSSLCryptClassOf RegistrarClasseCrypt(TSSLCryptLib lib, TDFeSSLCryptClassOf classe);
TDFeSSLHttpClassOf RegistrarClasseHttp(TSSLHttpLib lib, TDFeSSLHttpClassOf classe);
TDFeSSLXmlSignClassOf RegistrarClasseXmlSign(TSSLXmlSignLib lib, TDFeSSLXmlSignClassOf classe);

TDFeSSLCryptClassOf ClasseCrypt(TSSLCryptLib lib);
TDFeSSLHttpClassOf ClasseHttp(TSSLHttpLib lib);
TDFeSSLXmlSignClassOf ClasseXmlSign(TSSLXmlSignLib lib);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_SSL_CLASSES_H_
