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
#include "platform/openssl/openssl_handles.h"
#include "platform/xml/libxml2_handles.h"
#include "platform/xml/xmlsec_handles.h"
#include "platform/xml/xmlsec_runtime.h"

namespace vorn::platform::msxml {

namespace {

// Raised by CreateKeyFromCSP for any provider type other than kProvRsaFull.
constexpr HRESULT kTipoNaoSuportado = static_cast<HRESULT>(0x80090017u);
// Raised by NoDaAssinatura when no signature node is set or the node is not a Signature element.
constexpr HRESULT kSemAssinatura = static_cast<HRESULT>(0x80004005u);

// Parses the first DER certificate in `der`; returns null when the bytes do not parse. d2i_X509
// advances the local pointer `p`, not `der`.
X509Ptr LerCertificado(const Bytes& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// References name their element by an Id attribute; no DTD says which
// attributes are IDs, so every Id, ID and id attribute is one.
void DeclararIds(xmlDocPtr doc, xmlNodePtr node) {
  // An attribute already typed as an ID is skipped, and a value already registered in the document
  // is not registered again, so the first element reached with a given value keeps it.
  static const char* const kNomes[] = {"Id", "ID", "id"};
  // Walks siblings in a loop and recurses into children, so one call from the root covers every
  // element of the document.
  for (xmlNodePtr n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    for (const char* nome : kNomes) {
      xmlAttrPtr attr = xmlHasNsProp(n, reinterpret_cast<const xmlChar*>(nome), nullptr);
      if (attr == nullptr || attr->atype == XML_ATTRIBUTE_ID) continue;
      // The final 1 substitutes entity references, so the ID is registered under the value as
      // read.
      XmlCharPtr valor(xmlNodeListGetString(doc, attr->children, 1));
      if (valor && xmlGetID(doc, valor.get()) == nullptr) {
        xmlAddID(nullptr, doc, valor.get(), attr);
      }
    }
    DeclararIds(doc, n->children);
  }
}

// An xmlsec key holding the key and its certificates (the last one written
// last).
XmlSecKeyOwner ChaveXmlSec(const DSigKey& chave) {
  // Takes a reference of its own, so the DSigKey keeps its own reference whatever happens to the
  // xmlsec key.
  auto* handle = static_cast<EVP_PKEY*>(chave.Handle());
  if (handle == nullptr || EVP_PKEY_up_ref(handle) != 1) return nullptr;
  EvpPkeyPtr pkey(handle);
  // Each release below follows only a successful handover, so a failure at any step frees just
  // what was not yet transferred and returns null.
  XmlSecKeyDataOwner valor(xmlSecOpenSSLEvpKeyAdopt(pkey.get()));
  if (!valor) return nullptr;
  pkey.release();  // the key data owns it now
  XmlSecKeyOwner key(xmlSecKeyCreate());
  if (!key || xmlSecKeySetValue(key.get(), valor.get()) < 0) return nullptr;
  valor.release();  // the key owns it now
  if (!chave.Certificates().empty()) {
    // Every certificate goes into a single X509 key data. One certificate that fails to parse
    // makes the whole key null, and Sign and Verify then fail.
    XmlSecKeyDataOwner x509(xmlSecKeyDataCreate(xmlSecOpenSSLKeyDataX509Id));
    if (!x509 || xmlSecKeyAdoptData(key.get(), x509.get()) < 0) return nullptr;
    xmlSecKeyDataPtr dados = x509.release();  // the key owns it now
    for (const Bytes& der : chave.Certificates()) {
      X509Ptr cert = LerCertificado(der);
      if (!cert || xmlSecOpenSSLKeyDataX509AdoptCert(dados, cert.get()) < 0) return nullptr;
      cert.release();  // the key data owns it now
    }
  }
  return key;
}

// Owns an xmlsec signature context that borrows the key cached in a DSigKey. get() is null when
// the context could not be created or a transform could not be enabled.
class Contexto {
 public:
  // `key` stays the caller's: lent to the context, taken back before it goes.
  explicit Contexto(xmlSecKeyPtr key) : ctx_(xmlSecDSigCtxCreate(nullptr)) {
    if (!ctx_) return;
    // Cleared in the destructor, because destroying the context also destroys its signKey, while
    // this key stays cached in the DSigKey for later signatures.
    ctx_->signKey = key;
    // A signature from outside references its own document only, through
    // the enveloped-signature, canonical and digest transforms: no file,
    // no network, no stylesheet.
    ctx_->enabledReferenceUris = static_cast<xmlSecTransformUriType>(
        xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument);
    // Any reference transform not in this list, such as XPath or XSLT, makes xmlsec refuse the
    // reference, so signing or verifying fails.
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
      if (xmlSecDSigCtxEnableReferenceTransform(ctx_.get(), id) < 0) {
        // A context that is only partly restricted is dropped, and callers treat the null as
        // failure.
        ctx_.reset();
        return;
      }
    }
  }
  ~Contexto() {
    if (ctx_) ctx_->signKey = nullptr;
  }
  Contexto(const Contexto&) = delete;
  Contexto& operator=(const Contexto&) = delete;
  xmlSecDSigCtxPtr get() const { return ctx_.get(); }

 private:
  XmlSecDSigCtxOwner ctx_;
};

// Resolves the node set with SetSignature to its libxml node. It must be a Signature element in
// the XML-DSig namespace, or the call raises.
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
  // Existing KeyInfo and X509Data elements are reused, so signing the same element twice adds no
  // second X509Data.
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

// Frees the cached xmlsec key, which holds its own reference taken in ChaveXmlSec, and then this
// object's reference.
DSigKey::~DSigKey() {
  if (xmlsec_key_ != nullptr) xmlSecKeyDestroy(static_cast<xmlSecKeyPtr>(xmlsec_key_));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey_));
}

xmlSecKeyPtr DigitalSignature::ChaveEmprestada(const DSigKey& key) {
  // Builds the xmlsec key on first use only. A failed build stays null, so the next call tries
  // again. The pointer returned stays owned by the DSigKey.
  if (key.xmlsec_key_ == nullptr) key.xmlsec_key_ = ChaveXmlSec(key).release();
  return static_cast<xmlSecKeyPtr>(key.xmlsec_key_);
}

std::shared_ptr<DigitalSignature> DigitalSignature::Create() {
  // Sets up xmlsec with its OpenSSL backend before any signature object exists.
  InicializarLibXmlSec("openssl");
  return std::shared_ptr<DigitalSignature>(new DigitalSignature());
}

DSigKeyPtr DigitalSignature::CreateKeyFromCSP(uint32_t provider_type,
                                              const std::string& /*provider_name*/,
                                              const std::string& container, int /*flags*/) {
  // provider_name and flags are not used.
  if (provider_type != kProvRsaFull) {
    throw EOleException(kTipoNaoSuportado, "The provider type is not supported.");
  }
  EvpPkeyPtr owned(OpenKeyContainer(container, nullptr));
  EVP_PKEY* pkey = owned.get();
  // A null key is turned into an exception carrying the platform's last error code.
  if (pkey == nullptr) throw EOleException(HResultFromWin32(LastError()));
  std::vector<Bytes> certificados;
  // Without a store the key carries no certificates. With one, each certificate whose public key
  // equals this key is kept, in store order. The list is indexed from 1.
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
  auto chave = std::make_shared<DSigKey>(pkey, std::move(certificados));
  // Released only after make_shared succeeds, so a throw there still frees the key.
  owned.release();  // the key object owns it now
  return chave;
}

DSigKeyPtr DigitalSignature::CreateKeyFromNode(const NodePtr& node) {
  if (!node) throw EOleException(E_POINTER);
  Bytes der;
  try {
    std::string texto;
    // Blanks, tabs and line breaks are removed before decoding, because certificate text in XML is
    // often wrapped across lines.
    for (char c : node->Text()) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') texto += c;
    }
    der = DecodeBase64(texto);
  } catch (const Exception&) {
    // Bad base64, a certificate that does not parse, or a missing public key all give null instead
    // of an exception.
    return nullptr;
  }
  X509Ptr cert = LerCertificado(der);
  if (!cert) return nullptr;
  EvpPkeyPtr pkey(X509_get_pubkey(cert.get()));
  if (!pkey) return nullptr;
  // The decoded certificate becomes the key's only certificate.
  auto chave = std::make_shared<DSigKey>(pkey.get(), std::vector<Bytes>{der});
  pkey.release();  // the key object owns it now
  return chave;
}

DSigKeyPtr DigitalSignature::Sign(const DSigKeyPtr& key, int flags) {
  if (!key) throw EOleException(E_POINTER);
  xmlNodePtr assinatura = NoDaAssinatura(signature_);
  // IDs are declared before signing so that references by Id resolve, and X509Data is ensured
  // before signing so that xmlsec writes the certificates into it.
  DeclararIds(assinatura->doc, xmlDocGetRootElement(assinatura->doc));
  if ((flags & kDSigWriteCertificates) != 0) GarantirX509Data(assinatura);
  Contexto ctx(ChaveEmprestada(*key));
  // Unlike Verify, a context or key failure returns null here instead of raising.
  if (ctx.get() == nullptr || ctx.get()->signKey == nullptr) return nullptr;
  if (xmlSecDSigCtxSign(ctx.get(), assinatura) < 0) return nullptr;
  // Returns the same key object on success.
  return key;
}

DSigKeyPtr DigitalSignature::Verify(const DSigKeyPtr& key) {
  if (!key) throw EOleException(E_POINTER);
  xmlNodePtr assinatura = NoDaAssinatura(signature_);
  DeclararIds(assinatura->doc, xmlDocGetRootElement(assinatura->doc));
  Contexto ctx(ChaveEmprestada(*key));
  // An error while processing raises. A signature that processes but does not match returns null
  // below.
  if (ctx.get() == nullptr || ctx.get()->signKey == nullptr) throw EOleException(E_FAIL);
  if (xmlSecDSigCtxVerify(ctx.get(), assinatura) < 0) {
    throw EOleException(E_FAIL, "The signature could not be processed.");
  }
  return ctx.get()->status == xmlSecDSigStatusSucceeded ? key : nullptr;
}

}  // namespace vorn::platform::msxml
