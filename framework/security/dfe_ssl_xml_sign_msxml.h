#ifndef VORN_FRAMEWORK_SECURITY_DFE_SSL_XML_SIGN_MSXML_H_
#define VORN_FRAMEWORK_SECURITY_DFE_SSL_XML_SIGN_MSXML_H_

#include <memory>
#include <string>

#include "framework/security/xml_sign_common.h"
#include "framework/vorn_dfe_ssl_classes.h"

namespace vorn {

namespace platform::msxml {
class DSigKey;
}  // namespace platform::msxml

// The signature library on the XML signature object (xsMsXml): puts the
// signature template into the text, signs the signature that an XPath
// selects with the key of the certificate's key container, validates
// against an XML Schema and verifies signatures.
class TDFeSSLXmlSignMsXml : public TDFeSSLXmlSignClass {
 public:
  using TDFeSSLXmlSignClass::TDFeSSLXmlSignClass;

  const char* ClassName() const override { return "TDFeSSLXmlSignMsXml"; }

  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& SignatureNode,
                      const std::string& SelectionNamespaces, const std::string& IdSignature,
                      const std::string& IdAttr) override;
  bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
               std::string& MsgErro) override;
  bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                           const std::string& infElement, const std::string& SignatureNode,
                           const std::string& SelectionNamespaces, const std::string& IdSignature,
                           const std::string& IdAttr) override;
  // Frees the key taken from the certificate.
  void CertificadoDescarregado() override;

 protected:
  // Which key signs: that of the certificate context's key container here.
  enum class Origem { kContexto, kCapicom };
  std::string AssinarCom(Origem origem, const std::string& ConteudoXML,
                         const std::string& docElement, const std::string& SignatureNode,
                         const std::string& SelectionNamespaces, const std::string& IdSignature,
                         const std::string& IdAttr);

 private:
  // The signing key, taken once per certificate.
  ChaveDoCertificado<std::shared_ptr<platform::msxml::DSigKey>> FChave;
};

// The MSXML signer signing with the certificate of the CAPICOM library
// (xsMsXmlCapicom), which it requires.
class TDFeSSLXmlSignMsXmlCapicom : public TDFeSSLXmlSignMsXml {
 public:
  using TDFeSSLXmlSignMsXml::TDFeSSLXmlSignMsXml;

  const char* ClassName() const override { return "TDFeSSLXmlSignMsXmlCapicom"; }

  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& SignatureNode,
                      const std::string& SelectionNamespaces, const std::string& IdSignature,
                      const std::string& IdAttr) override;
};

// Default XPath ".//ds:Signature" for an empty SignatureNode; the ds prefix
// declared first in SelectionNamespaces.
void AjustarParametrosAssinatura(std::string& SignatureNode, std::string& SelectionNamespaces);

// Registers both MSXML signers (xsMsXml, xsMsXmlCapicom).
void RegistrarAssinadoresMsXml();

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_DFE_SSL_XML_SIGN_MSXML_H_
