/*
 * Decodes a DER X.509 name and writes it as KEY=value text in entry order. Entries of different
 * sets are joined by ", " and entries of one multi-valued set by " + ". Known attributes get short
 * keys and the rest get "OID." plus the dotted number. Values are quoted when NeedsQuotes says so,
 * and non-text values become "#" and hex.
 */
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string>

#include "platform/base/text.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/last_error.h"
#include "platform/openssl/openssl_handles.h"

namespace vorn::platform {

namespace {

struct AttributeKey {
  const char* oid;
  const char* key;
};

constexpr AttributeKey kAttributeKeys[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "S"},
    {"2.5.4.6", "C"},
    {"1.2.840.113549.1.9.1", "E"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.12", "T"},
    {"2.5.4.42", "G"},
    {"2.5.4.5", "SERIALNUMBER"},
};

std::string KeyOf(const ASN1_OBJECT* obj) {
  char oid[128];
  OBJ_obj2txt(oid, sizeof oid, obj, 1);
  for (const auto& k : kAttributeKeys) {
    if (std::string_view(oid) == k.key || std::string_view(oid) == k.oid) return k.key;
  }
  return std::string("OID.") + oid;
}

bool NeedsQuotes(std::string_view v) {
  if (v.empty()) return false;
  if (v.front() == ' ' || v.back() == ' ') return true;
  return v.find_first_of(",+=\"\n<>#;") != std::string_view::npos;
}

std::string ValueOf(const X509_NAME_ENTRY* entry) {
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
  unsigned char* utf8 = nullptr;
  // A negative length means there is no UTF-8 form; the owned buffer frees the result either way.
  int len = ASN1_STRING_to_UTF8(&utf8, data);
  OpenSslBufferPtr owned(utf8);
  std::string v;
  if (len >= 0) {
    v.assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
  } else {
    // Not a text: "#" and the value's octets in hexadecimal.
    v = "#" +
        BytesToHex(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                                    static_cast<size_t>(ASN1_STRING_length(data))));
    return v;
  }
  if (!NeedsQuotes(v)) return v;
  std::string quoted = "\"";
  for (char c : v) {
    // Inner quotes are doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

bool NameToString(std::string_view encoded_name, size_t buffer_chars, std::string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(encoded_name.data());
  X509NamePtr owned(d2i_X509_NAME(nullptr, &p, static_cast<long>(encoded_name.size())));
  X509_NAME* name = owned.get();
  if (name == nullptr) {
    ERR_clear_error();
    SetLastError(err::kAsn1Bad);
    return false;
  }
  std::string text;
  int last_set = -1;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
    int set = X509_NAME_ENTRY_set(e);
    // For sets 0, 1, 1 the text reads "C=BR, O=x + OU=y".
    if (i > 0) text += set == last_set ? " + " : ", ";
    last_set = set;
    text += KeyOf(X509_NAME_ENTRY_get_object(e)) + "=" + ValueOf(e);
  }
  *out = buffer_chars == 0 ? std::string() : Utf8Left(text, buffer_chars - 1);
  // buffer_chars counts room for a terminator: 0 gives empty text, and otherwise at most
  // buffer_chars - 1 are kept; true is returned even when the text was cut.
  return true;
}

}  // namespace vorn::platform
