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

#include "platform/base/owned_handle.h"

namespace vorn {

namespace openssl_detail {

inline void FreeBio(BIO* b) { BIO_free(b); }
inline void FreeX509Stack(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
inline void FreeBuffer(unsigned char* p) { OPENSSL_free(p); }
inline void FreeSafeBagStack(STACK_OF(PKCS12_SAFEBAG) * s) {
  sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free);
}
inline void FreePkcs7Stack(STACK_OF(PKCS7) * s) { sk_PKCS7_pop_free(s, PKCS7_free); }

}  // namespace openssl_detail

using X509Ptr = OwnedHandle<X509, X509_free>;
using X509NamePtr = OwnedHandle<X509_NAME, X509_NAME_free>;
using X509StackPtr = OwnedHandle<STACK_OF(X509), openssl_detail::FreeX509Stack>;
using EvpPkeyPtr = OwnedHandle<EVP_PKEY, EVP_PKEY_free>;
using EvpPkeyCtxPtr = OwnedHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using EvpMdPtr = OwnedHandle<EVP_MD, EVP_MD_free>;
using EvpMdCtxPtr = OwnedHandle<EVP_MD_CTX, EVP_MD_CTX_free>;
using EvpCipherCtxPtr = OwnedHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using Pkcs12Ptr = OwnedHandle<PKCS12, PKCS12_free>;
// A PKCS#12's parts and the bags of one part.
using Pkcs7StackPtr = OwnedHandle<STACK_OF(PKCS7), openssl_detail::FreePkcs7Stack>;
using SafeBagStackPtr = OwnedHandle<STACK_OF(PKCS12_SAFEBAG), openssl_detail::FreeSafeBagStack>;
using BioPtr = OwnedHandle<BIO, openssl_detail::FreeBio>;
using Asn1ObjectPtr = OwnedHandle<ASN1_OBJECT, ASN1_OBJECT_free>;
using GeneralNamesPtr = OwnedHandle<GENERAL_NAMES, GENERAL_NAMES_free>;
// A buffer OpenSSL allocated for us (i2d_*, ASN1_STRING_to_UTF8).
using OpenSslBufferPtr = OwnedHandle<unsigned char, openssl_detail::FreeBuffer>;

}  // namespace vorn

#endif  // VORN_PLATFORM_OPENSSL_OPENSSL_HANDLES_H_
