#ifndef VORN_PLATFORM_MSXML_MSXML_H_
#define VORN_PLATFORM_MSXML_MSXML_H_

// XML document, schema cache and XML-signature objects in the shape the
// MSXML signers expect of them, over libxml2 and xmlsec1. Documents are
// always parsed without network access, external entities or DTD loading,
// and keep their text in UTF-8. Failing calls raise EOleException.

#include <memory>
#include <string>
#include <vector>

#include "platform/capicom/capicom.h"
#include "platform/com/com.h"

struct _xmlSecKey;

namespace vorn::platform::msxml {

// Why a document did not load or validate; code 0 when it did.
struct ParseError {
  long errorCode = 0;
  long line = 0;
  long linepos = 0;
  std::string reason;
};

struct DocumentState;
class Node;
using NodePtr = std::shared_ptr<Node>;

class SchemaCache {
 public:
  static std::shared_ptr<SchemaCache> Create();
  ~SchemaCache();
  // Reads the schema file (its local includes and imports too); raises when
  // it cannot be read or its target namespace is not `namespace_uri`.
  void Add(const std::string& namespace_uri, const std::string& schema_file);

  struct Entry;

 private:
  friend class DOMDocument;
  SchemaCache() = default;
  std::vector<std::unique_ptr<Entry>> entries_;
};

class DOMDocument {
 public:
  static std::shared_ptr<DOMDocument> Create();

  // Loading is always synchronous, and never reads anything outside the
  // text, whatever these say.
  void SetAsync(bool v) { async_ = v; }
  void SetResolveExternals(bool v) { resolve_externals_ = v; }
  void SetValidateOnParse(bool v) { validate_on_parse_ = v; }
  void SetPreserveWhiteSpace(bool v) { preserve_white_space_ = v; }

  // False when the text is not well formed; GetParseError says why.
  bool LoadXML(const std::string& xml);
  const ParseError& GetParseError() const { return parse_error_; }
  // The document as UTF-8 text, with a declaration when the loaded text had
  // one.
  std::string Xml() const;

  // Removes CR and LF from every text and attribute value of the loaded
  // document, also those written as character references, so that a
  // signature covers text without line breaks.
  void RemoveLineBreaks();

  // "SelectionNamespaces": blank-separated xmlns:prefix="uri" declarations
  // for the prefixes of XPath expressions.
  void SetProperty(const std::string& name, const std::string& value);
  // First node the XPath selects from the document; null when none.
  NodePtr SelectSingleNode(const std::string& xpath) const;
  // The root element; null when nothing is loaded.
  NodePtr DocumentElement() const;

  void SetSchemas(std::shared_ptr<SchemaCache> schemas) { schemas_ = std::move(schemas); }
  // Validates against the cached schema of the document element's namespace.
  ParseError Validate() const;

 private:
  DOMDocument() = default;
  std::shared_ptr<DocumentState> state_;
  ParseError parse_error_;
  std::shared_ptr<SchemaCache> schemas_;
  bool async_ = true;
  bool resolve_externals_ = false;
  bool validate_on_parse_ = false;
  bool preserve_white_space_ = false;
};

class Node {
 public:
  Node(std::shared_ptr<DocumentState> doc, void* node) : doc_(std::move(doc)), node_(node) {}
  // Relative to this node, with the document's selection namespaces.
  NodePtr SelectSingleNode(const std::string& xpath) const;
  std::string Text() const;
  std::string Xml() const;

  const std::shared_ptr<DocumentState>& Document() const { return doc_; }
  void* Handle() const { return node_; }

 private:
  std::shared_ptr<DocumentState> doc_;
  void* node_;
};

// A key for signing (private, with the certificates to write) or for
// verifying (public).
class DSigKey {
 public:
  DSigKey(void* evp_pkey, std::vector<Bytes> certificates);  // takes the reference
  ~DSigKey();
  DSigKey(const DSigKey&) = delete;
  DSigKey& operator=(const DSigKey&) = delete;
  void* Handle() const { return pkey_; }
  const std::vector<Bytes>& Certificates() const { return certificates_; }

 private:
  friend class DigitalSignature;
  void* pkey_;
  std::vector<Bytes> certificates_;
  // The xmlsec key made from it on first use and lent to each signature, so
  // that a key kept between signatures is not rebuilt for each.
  mutable void* xmlsec_key_ = nullptr;
};
using DSigKeyPtr = std::shared_ptr<DSigKey>;

inline constexpr int kDSigWriteCertificates = 2;
inline constexpr uint32_t kProvRsaFull = 1;

// The enveloped XML-DSig signature of a document: the Signature element is
// signed or verified in place.
class DigitalSignature {
 public:
  static std::shared_ptr<DigitalSignature> Create();

  void SetSignature(NodePtr signature) { signature_ = std::move(signature); }
  NodePtr GetSignature() const { return signature_; }
  // Certificates of this store that belong to a key are written with it.
  void SetStore(std::shared_ptr<capicom::Store> store) { store_ = std::move(store); }

  // The private key of a provider's key container. Provider types other than
  // kProvRsaFull are refused with a message holding "provider type" and "not
  // supported".
  DSigKeyPtr CreateKeyFromCSP(uint32_t provider_type, const std::string& provider_name,
                              const std::string& container, int flags);
  // The public key of an X509Certificate element; null when it holds none.
  DSigKeyPtr CreateKeyFromNode(const NodePtr& node);
  // Computes the digest and the signature value; with
  // kDSigWriteCertificates also writes the key's certificates into KeyInfo.
  // Null when signing failed.
  DSigKeyPtr Sign(const DSigKeyPtr& key, int flags);
  // The key when the signature and its reference verify, null otherwise.
  DSigKeyPtr Verify(const DSigKeyPtr& key);

 private:
  static _xmlSecKey* ChaveEmprestada(const DSigKey& key);
  DigitalSignature() = default;
  NodePtr signature_;
  std::shared_ptr<capicom::Store> store_;
};

}  // namespace vorn::platform::msxml

#endif  // VORN_PLATFORM_MSXML_MSXML_H_
