#ifndef VORN_PLATFORM_OPENSSL_OPENSSL_HANDLES_H_
#define VORN_PLATFORM_OPENSSL_OPENSSL_HANDLES_H_

// Owning handles for the OpenSSL objects the system holds: each frees its
// object however the scope is left, so no early return or exception leaks it.

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace vorn {

namespace openssl_detail {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};

inline void FreeBio(BIO* b) { BIO_free(b); }
inline void FreeX509Stack(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
inline void FreeBuffer(unsigned char* p) { OPENSSL_free(p); }

}  // namespace openssl_detail

template <class T, void (*Free)(T*)>
using OpenSslPtr = std::unique_ptr<T, openssl_detail::Deleter<T, Free>>;

using X509Ptr = OpenSslPtr<X509, X509_free>;
using X509NamePtr = OpenSslPtr<X509_NAME, X509_NAME_free>;
using X509StackPtr = OpenSslPtr<STACK_OF(X509), openssl_detail::FreeX509Stack>;
using EvpPkeyPtr = OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using EvpPkeyCtxPtr = OpenSslPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using EvpMdPtr = OpenSslPtr<EVP_MD, EVP_MD_free>;
using EvpMdCtxPtr = OpenSslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;
using EvpCipherCtxPtr = OpenSslPtr<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using Pkcs12Ptr = OpenSslPtr<PKCS12, PKCS12_free>;
using BioPtr = OpenSslPtr<BIO, openssl_detail::FreeBio>;
using Asn1ObjectPtr = OpenSslPtr<ASN1_OBJECT, ASN1_OBJECT_free>;
using GeneralNamesPtr = OpenSslPtr<GENERAL_NAMES, GENERAL_NAMES_free>;
// A buffer OpenSSL allocated for us (i2d_*, ASN1_STRING_to_UTF8).
using OpenSslBufferPtr = OpenSslPtr<unsigned char, openssl_detail::FreeBuffer>;

}  // namespace vorn

#endif  // VORN_PLATFORM_OPENSSL_OPENSSL_HANDLES_H_
