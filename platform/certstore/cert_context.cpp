/*
 * CertContext keeps a certificate's DER bytes together with the OpenSSL X509 parsed from them. It
 * answers questions about the certificate through OpenSSL: serial number, names as DER, SHA-1
 * hash, expiry in local time, extensions, public key info and the properties of an attached key
 * slot. Create builds one and the context frees its X509 when destroyed. Failing lookups record a
 * reason with SetLastError and return false, empty or null rather than raising. DecodeAltNames
 * turns a subject-alternative-name extension value into AltName entries.
 */
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

#include "platform/base/time_zone.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"
#include "platform/openssl/openssl_handles.h"
#include "platform/openssl/openssl_startup.h"

namespace vorn::platform {

namespace {

X509* AsX509(void* p) { return static_cast<X509*>(p); }

Bytes NameDer(const X509_NAME* name) {
  unsigned char* out = nullptr;
  int len = i2d_X509_NAME(name, &out);
  // Owns the buffer i2d allocated so it is freed on every return; a name that does not encode
  // gives empty bytes.
  OpenSslBufferPtr owned(out);
  if (len <= 0) return {};
  return Bytes(reinterpret_cast<char*>(out), static_cast<size_t>(len));
}

}  // namespace

std::shared_ptr<CertContext> CertContext::Create(std::string_view der) {
  // OpenSSL is set up before the first parse, and empty input never reaches d2i_X509.
  IniciarOpenSSL();
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr x(der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // Trailing bytes mean it was not one certificate.
  if (!x || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    // Drops OpenSSL's queued errors so they cannot surface in a later, unrelated check; the caller
    // sees only the ASN.1 error.
    ERR_clear_error();
    SetLastError(err::kAsn1Bad);
    return nullptr;
  }
  std::shared_ptr<CertContext> ctx(new CertContext());
  ctx->der_ = Bytes(der);
  ctx->x509_ = x.release();  // freed by the context
  return ctx;
}

CertContext::~CertContext() { X509_free(AsX509(x509_)); }

Bytes CertContext::SerialNumberBlob() const {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(AsX509(x509_));
  unsigned char* out = nullptr;
  int len = i2d_ASN1_INTEGER(serial, &out);
  OpenSslBufferPtr owned(out);
  Bytes blob;
  if (len > 2) {
    // Skip tag and length; the content octets keep their sign byte.
    int pos = 1;
    int first = out[pos++];
    // For a serial 0x00A1 the DER is 02 02 00 A1: len 4, a short-form length, so pos ends at 2 and
    // the blob is A1 00. A long-form length byte 0x8n skips n more bytes.
    if (first & 0x80) pos += first & 0x7F;
    for (int i = len - 1; i >= pos; --i) blob.push_back(static_cast<char>(out[i]));
  }
  return blob;
}

Bytes CertContext::Sha1Hash() const {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Taken over the stored DER, so it is the 20-byte SHA-1 of exactly the bytes Create was given.
  EVP_Digest(der_.data(), der_.size(), md, &len, EVP_sha1(), nullptr);
  return Bytes(reinterpret_cast<char*>(md), len);
}

Bytes CertContext::SubjectNameBlob() const { return NameDer(X509_get_subject_name(AsX509(x509_))); }

Bytes CertContext::IssuerNameBlob() const { return NameDer(X509_get_issuer_name(AsX509(x509_))); }

TDateTime CertContext::NotAfterLocal() const {
  struct tm utc {};
  // An unreadable date gives a default TDateTime. Otherwise timegm reads the broken-down time as
  // UTC before it is moved to the program's zone.
  if (ASN1_TIME_to_tm(X509_get0_notAfter(AsX509(x509_)), &utc) != 1) return TDateTime();
  // In the zone the program keeps its dates in, as Now().
  return LocalDateTimeAt(timegm(&utc));
}

bool CertContext::FindExtension(std::string_view oid, Bytes* value) const {
  // The 1 makes OBJ_txt2obj accept only dotted numbers, so a short name finds nothing; only the
  // first extension with that OID is looked at.
  Asn1ObjectPtr obj(OBJ_txt2obj(std::string(oid).c_str(), 1));
  int index = !obj ? -1 : X509_get_ext_by_OBJ(AsX509(x509_), obj.get(), -1);
  if (index < 0) {
    SetLastError(err::kCryptNotFound);
    return false;
  }
  const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(X509_get_ext(AsX509(x509_), index));
  // value may be null to test only for presence. The bytes given are the inner OCTET STRING
  // content, the form DecodeAltNames takes.
  if (value != nullptr) {
    *value = Bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                   static_cast<size_t>(ASN1_STRING_length(data)));
  }
  return true;
}

Bytes CertContext::PublicKeyInfo() const {
  unsigned char* out = nullptr;
  int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(AsX509(x509_)), &out);
  OpenSslBufferPtr owned(out);
  if (len <= 0) return {};
  return Bytes(reinterpret_cast<char*>(out), static_cast<size_t>(len));
}

bool CertContext::KeyProviderInfo(KeyProperties* out) const {
  if (!key_) {
    SetLastError(err::kCryptNotFound);
    return false;
  }
  // out may be null to ask only whether a key slot is attached.
  if (out != nullptr) *out = key_->props();
  return true;
}

bool DecodeAltNames(std::string_view extension_value, std::vector<AltName>* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(extension_value.data());
  GeneralNamesPtr owned(d2i_GENERAL_NAMES(nullptr, &p, static_cast<long>(extension_value.size())));
  GENERAL_NAMES* names = owned.get();
  if (names == nullptr) {
    ERR_clear_error();
    SetLastError(err::kAsn1Bad);
    return false;
  }
  // out is cleared only after a successful decode, so a failure leaves it as it was.
  out->clear();
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* gn = sk_GENERAL_NAME_value(names, i);
    AltName alt;
    // Kinds numbered from 1 in the order of the GeneralName choice.
    alt.kind = gn->type + 1;
    if (gn->type == GEN_OTHERNAME) {
      char oid[128];
      OBJ_obj2txt(oid, sizeof oid, gn->d.otherName->type_id, 1);
      alt.oid = oid;
      unsigned char* der = nullptr;
      int len = i2d_ASN1_TYPE(gn->d.otherName->value, &der);
      OpenSslBufferPtr der_owned(der);
      // value holds the DER of the other name's value, tag and length included.
      if (len > 0) alt.value.assign(reinterpret_cast<char*>(der), static_cast<size_t>(len));
    } else if (gn->type == GEN_EMAIL || gn->type == GEN_DNS || gn->type == GEN_URI) {
      const ASN1_IA5STRING* s = gn->d.ia5;
      alt.text.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                      static_cast<size_t>(ASN1_STRING_length(s)));
    } else if (gn->type == GEN_IPADD) {
      // The address's raw octets go in value and text stays empty; kinds not handled here keep
      // only their kind.
      const ASN1_OCTET_STRING* s = gn->d.iPAddress;
      alt.value.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
    }
    out->push_back(std::move(alt));
  }
  return true;
}

}  // namespace vorn::platform
