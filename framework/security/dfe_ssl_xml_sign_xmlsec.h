#ifndef VORN_FRAMEWORK_SECURITY_DFE_SSL_XML_SIGN_XMLSEC_H_
#define VORN_FRAMEWORK_SECURITY_DFE_SSL_XML_SIGN_XMLSEC_H_

#include <libxml/tree.h>

#include <memory>
#include <string>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/xml_sign_common.h"

struct _xmlSecDSigCtx;
struct _xmlSecKey;

namespace vorn {

// The signature library on xmlsec and its OpenSSL engine (xsXmlSec): xmlsec
// computes and checks the enveloped signature with the key and certificate
// of the opening of the certificate's PKCS#12 data (CertPFXData), the one
// the load made and kept: nothing is derived again where no stop reaches.
class TDFeSSLXmlSignXmlSec : public TDFeSSLXmlSignLibXml2 {
 public:
  explicit TDFeSSLXmlSignXmlSec(TDFeSSL* ADFeSSL);
  ~TDFeSSLXmlSignXmlSec() override;

  const char* ClassName() const override { return "TDFeSSLXmlSignXmlSec"; }

  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                      const std::string& InfElement, const std::string& SignatureNode,
                      const std::string& SelectionNamespaces, const std::string& IdSignature,
                      const std::string& IdAttr) override;
  bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
               std::string& MsgErro) override;
  bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                           const std::string& InfElement, const std::string& SignatureNode,
                           const std::string& SelectionNamespaces, const std::string& IdSignature,
                           const std::string& IdAttr) override;
  // Frees the key opened from the certificate's PKCS#12 data.
  void CertificadoDescarregado() override;

 protected:
  // Name: the local part of SignatureNode ("Signature" when empty).
  // Namespace: the first quoted value of SelectionNamespaces when it is the
  // XML-DSig one, the XML-DSig namespace when there is none.
  void AjustarNoAssinatura(std::string& SignatureNode, std::string& SelectionNamespaces) override;

 private:
  void InicializarXmlSec();
  void CriarContexto();
  void DestruirContexto();
  std::string AssinarDocumento(xmlDocPtr doc, const std::string& SignatureNode,
                               const std::string& SelectionNamespaces,
                               const std::string& InfElement, const std::string& URI,
                               const std::string& IdSignature, const std::string& docElement);

  struct DestruirChave {
    void operator()(_xmlSecKey* chave) const;
  };

  _xmlSecDSigCtx* FdsigCtx = nullptr;
  // The signing key, opened once per certificate.
  ChaveDoCertificado<std::unique_ptr<_xmlSecKey, DestruirChave>> FChave;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_DFE_SSL_XML_SIGN_XMLSEC_H_
