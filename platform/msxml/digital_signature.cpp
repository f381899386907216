// xmlsec.h first: the other xmlsec headers rely on its types.
#include <xmlsec/xmlsec.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/keys.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include "platform/base/text.h"
#include "platform/certstore/key_container.h"
#include "platform/certstore/last_error.h"
#include "platform/msxml/document_state.h"
#include "platform/msxml/msxml.h"
#include "platform/xml/xmlsec_runtime.h"

namespace vorn::platform::msxml {

namespace {

constexpr HRESULT kTipoNaoSuportado = static_cast<HRESULT>(0x80090017u);
constexpr HRESULT kSemAssinatura = static_cast<HRESULT>(0x80004005u);

X509* LerCertificado(const Bytes& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

// References name their element by an Id attribute; no DTD says which
// attributes are IDs, so every Id, ID and id attribute is one.
void DeclararIds(xmlDocPtr doc, xmlNodePtr node) {
  static const char* const kNomes[] = {"Id", "ID", "id"};
  for (xmlNodePtr n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    for (const char* nome : kNomes) {
      xmlAttrPtr attr = xmlHasNsProp(n, reinterpret_cast<const xmlChar*>(nome), nullptr);
      if (attr == nullptr || attr->atype == XML_ATTRIBUTE_ID) continue;
      xmlChar* valor = xmlNodeListGetString(doc, attr->children, 1);
      if (valor != nullptr) {
        if (xmlGetID(doc, valor) == nullptr) xmlAddID(nullptr, doc, valor, attr);
        xmlFree(valor);
      }
    }
    DeclararIds(doc, n->children);
  }
}

// An xmlsec key holding the key and its certificates (the last one written
// last).
xmlSecKeyPtr ChaveXmlSec(const DSigKey& chave) {
  auto* pkey = static_cast<EVP_PKEY*>(chave.Handle());
  if (pkey == nullptr || EVP_PKEY_up_ref(pkey) != 1) return nullptr;
  xmlSecKeyDataPtr valor = xmlSecOpenSSLEvpKeyAdopt(pkey);
  if (valor == nullptr) {
    EVP_PKEY_free(pkey);
    return nullptr;
  }
  xmlSecKeyPtr key = xmlSecKeyCreate();
  if (key == nullptr || xmlSecKeySetValue(key, valor) < 0) {
    xmlSecKeyDataDestroy(valor);
    if (key != nullptr) xmlSecKeyDestroy(key);
    return nullptr;
  }
  if (!chave.Certificates().empty()) {
    xmlSecKeyDataPtr x509 = xmlSecKeyDataCreate(xmlSecOpenSSLKeyDataX509Id);
    if (x509 == nullptr || xmlSecKeyAdoptData(key, x509) < 0) {
      if (x509 != nullptr) xmlSecKeyDataDestroy(x509);
      xmlSecKeyDestroy(key);
      return nullptr;
    }
    for (const Bytes& der : chave.Certificates()) {
      X509* cert = LerCertificado(der);
      if (cert == nullptr || xmlSecOpenSSLKeyDataX509AdoptCert(x509, cert) < 0) {
        X509_free(cert);
        xmlSecKeyDestroy(key);
        return nullptr;
      }
    }
  }
  return key;
}

class Contexto {
 public:
  explicit Contexto(xmlSecKeyPtr key) : ctx_(xmlSecDSigCtxCreate(nullptr)) {
    if (ctx_ == nullptr) {
      if (key != nullptr) xmlSecKeyDestroy(key);
      return;
    }
    ctx_->signKey = key;
    // A signature from outside references its own document only, through
    // the enveloped-signature, canonical and digest transforms: no file,
    // no network, no stylesheet.
    ctx_->enabledReferenceUris = static_cast<xmlSecTransformUriType>(
        xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument);
    const xmlSecTransformId permitidas[] = {
        xmlSecTransformEnvelopedId,
        xmlSecTransformInclC14NId,
        xmlSecTransformInclC14NWithCommentsId,
        xmlSecTransformInclC14N11Id,
        xmlSecTransformInclC14N11WithCommentsId,
        xmlSecTransformExclC14NId,
        xmlSecTransformExclC14NWithCommentsId,
        xmlSecOpenSSLTransformSha1Id,
        xmlSecOpenSSLTransformSha224Id,
        xmlSecOpenSSLTransformSha256Id,
        xmlSecOpenSSLTransformSha384Id,
        xmlSecOpenSSLTransformSha512Id,
    };
    for (xmlSecTransformId id : permitidas) {
      if (xmlSecDSigCtxEnableReferenceTransform(ctx_, id) < 0) {
        xmlSecDSigCtxDestroy(ctx_);
        ctx_ = nullptr;
        return;
      }
    }
  }
  ~Contexto() {
    if (ctx_ != nullptr) xmlSecDSigCtxDestroy(ctx_);
  }
  Contexto(const Contexto&) = delete;
  Contexto& operator=(const Contexto&) = delete;
  xmlSecDSigCtxPtr get() const { return ctx_; }

 private:
  xmlSecDSigCtxPtr ctx_;
};

xmlNodePtr NoDaAssinatura(const NodePtr& assinatura) {
  if (!assinatura) throw EOleException(kSemAssinatura, "The signature element has not been set.");
  auto* no = static_cast<xmlNodePtr>(assinatura->Handle());
  if (no == nullptr || !xmlSecCheckNodeName(no, xmlSecNodeSignature, xmlSecDSigNs)) {
    throw EOleException(kSemAssinatura, "The node is not an XML digital signature element.");
  }
  return no;
}

// KeyInfo/X509Data of the signature, made when missing, so that the
// certificates have their place.
void GarantirX509Data(xmlNodePtr assinatura) {
  xmlNodePtr key_info = xmlSecFindChild(assinatura, xmlSecNodeKeyInfo, xmlSecDSigNs);
  if (key_info == nullptr) key_info = xmlSecTmplSignatureEnsureKeyInfo(assinatura, nullptr);
  if (key_info == nullptr) throw EOleException(E_FAIL);
  if (xmlSecFindChild(key_info, xmlSecNodeX509Data, xmlSecDSigNs) == nullptr &&
      xmlSecTmplKeyInfoAddX509Data(key_info) == nullptr) {
    throw EOleException(E_FAIL);
  }
}

}  // namespace

DSigKey::DSigKey(void* evp_pkey, std::vector<Bytes> certificates)
    : pkey_(evp_pkey), certificates_(std::move(certificates)) {}

DSigKey::~DSigKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey_)); }

std::shared_ptr<DigitalSignature> DigitalSignature::Create() {
  InicializarLibXmlSec("openssl");
  return std::shared_ptr<DigitalSignature>(new DigitalSignature());
}

DSigKeyPtr DigitalSignature::CreateKeyFromCSP(uint32_t provider_type,
                                              const std::string& /*provider_name*/,
                                              const std::string& container, int /*flags*/) {
  if (provider_type != kProvRsaFull) {
    throw EOleException(kTipoNaoSuportado, "The provider type is not supported.");
  }
  EVP_PKEY* pkey = OpenKeyContainer(container, nullptr);
  if (pkey == nullptr) throw EOleException(HResultFromWin32(LastError()));
  std::vector<Bytes> certificados;
  if (store_) {
    auto lista = store_->GetCertificates();
    for (int i = 1; i <= lista->Count(); ++i) {
      const CertContextPtr& ctx = lista->Item(i)->Context();
      X509* cert = static_cast<X509*>(ctx->x509());
      if (cert != nullptr && EVP_PKEY_eq(X509_get0_pubkey(cert), pkey) == 1) {
        certificados.push_back(ctx->Encoded());
      }
    }
  }
  return std::make_shared<DSigKey>(pkey, std::move(certificados));
}

DSigKeyPtr DigitalSignature::CreateKeyFromNode(const NodePtr& node) {
  if (!node) throw EOleException(E_POINTER);
  Bytes der;
  try {
    std::string texto;
    for (char c : node->Text()) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') texto += c;
    }
    der = DecodeBase64(texto);
  } catch (const Exception&) {
    return nullptr;
  }
  X509* cert = LerCertificado(der);
  if (cert == nullptr) return nullptr;
  EVP_PKEY* pkey = X509_get_pubkey(cert);
  X509_free(cert);
  if (pkey == nullptr) return nullptr;
  return std::make_shared<DSigKey>(pkey, std::vector<Bytes>{der});
}

DSigKeyPtr DigitalSignature::Sign(const DSigKeyPtr& key, int flags) {
  if (!key) throw EOleException(E_POINTER);
  xmlNodePtr assinatura = NoDaAssinatura(signature_);
  DeclararIds(assinatura->doc, xmlDocGetRootElement(assinatura->doc));
  if ((flags & kDSigWriteCertificates) != 0) GarantirX509Data(assinatura);
  Contexto ctx(ChaveXmlSec(*key));
  if (ctx.get() == nullptr || ctx.get()->signKey == nullptr) return nullptr;
  if (xmlSecDSigCtxSign(ctx.get(), assinatura) < 0) return nullptr;
  return key;
}

DSigKeyPtr DigitalSignature::Verify(const DSigKeyPtr& key) {
  if (!key) throw EOleException(E_POINTER);
  xmlNodePtr assinatura = NoDaAssinatura(signature_);
  DeclararIds(assinatura->doc, xmlDocGetRootElement(assinatura->doc));
  Contexto ctx(ChaveXmlSec(*key));
  if (ctx.get() == nullptr || ctx.get()->signKey == nullptr) throw EOleException(E_FAIL);
  if (xmlSecDSigCtxVerify(ctx.get(), assinatura) < 0) {
    throw EOleException(E_FAIL, "The signature could not be processed.");
  }
  return ctx.get()->status == xmlSecDSigStatusSucceeded ? key : nullptr;
}

}  // namespace vorn::platform::msxml
