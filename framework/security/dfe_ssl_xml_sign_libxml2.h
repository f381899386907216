#ifndef VORN_FRAMEWORK_SECURITY_DFE_SSL_XML_SIGN_LIBXML2_H_
#define VORN_FRAMEWORK_SECURITY_DFE_SSL_XML_SIGN_LIBXML2_H_

#include <libxml/tree.h>

#include <string>

#include "framework/vorn_dfe_ssl_classes.h"

namespace vorn {

// The signature library that signs with libxml2 alone (xsLibXml2): libxml2
// parses and canonicalises, the digest and the RSA signature come from the
// facade's cryptographic library, so any of them will do. Also validates
// against an XML Schema and verifies signatures.
class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
 public:
  using TDFeSSLXmlSignClass::TDFeSSLXmlSignClass;

  const char* ClassName() const override { return "TDFeSSLXmlSignLibXml2"; }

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

 protected:
  // Name and namespace of the signature element searched for: here always
  // "Signature" in the XML-DSig namespace.
  virtual void AjustarNoAssinatura(std::string& SignatureNode, std::string& SelectionNamespaces);

  // The signature an earlier signing left after the signed element (or, with
  // no signed element, as the document element's last child); null if none.
  xmlNodePtr BuscarNoAssinatura(xmlDocPtr doc, const std::string& SignatureNode,
                                const std::string& SelectionNamespaces,
                                const std::string& infElement);

  // Signs a text the serialiser would write back unchanged by inserting the
  // Signature text into it, without writing the tree out; false (nothing
  // signed) for any other text, which is signed in the tree and serialised.
  // The result is the same either way.
  virtual bool AssinarNoTexto(xmlDocPtr doc, const std::string& texto, bool utf8,
                              const std::string& uri, const std::string& docElement,
                              const std::string& infElement, const std::string& SignatureNode,
                              const std::string& SelectionNamespaces,
                              const std::string& IdSignature, std::string& saida);
};

// Registers both XML signers with the facade (xsLibXml2 and xsXmlSec). Called
// once at program start, before a facade chooses its signature library.
void RegistrarAssinadoresXml();

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_DFE_SSL_XML_SIGN_LIBXML2_H_
