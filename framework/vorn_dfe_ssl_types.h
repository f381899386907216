/*
 * Declares the enumerations that the certificate, signature and transport facade chooses among,
 * plus a kEnumCount specialisation for each one. The counts size the per-family registration
 * tables, which index by ordinal. The static_asserts check each count against the enumerator
 * written as last. Adding a value means appending it, raising its count and naming the new last
 * enumerator in the assert.
 */
#ifndef VORN_FRAMEWORK_VORN_DFE_SSL_TYPES_H_
#define VORN_FRAMEWORK_VORN_DFE_SSL_TYPES_H_

#include <cstdint>

#include "platform/base/enum_ordinal.h"

namespace vorn {

// Choices of the certificate, signature and transport facade. Ordinals are
// stored in settings files, so the declared order is a contract.

enum class TSSLCryptLib : uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum class TSSLHttpLib : uint8_t { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum class TSSLXmlSignLib : uint8_t { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum class TSSLLib : uint8_t {
  libNone,
  libOpenSSL,
  libCapicom,
  libCapicomSoap,
  libWinCrypt,
  libCustom
};
// DigestDaAssinatura maps SignatureMethod names onto this type and returns only SHA1, SHA256 or
// SHA512.
enum class TSSLDgst : uint8_t {
  dgstMD2,
  dgstMD4,
  dgstMD5,
  dgstRMD160,
  dgstSHA,
  dgstSHA1,
  dgstSHA256,
  dgstSHA512
};
enum class TSSLHashOutput : uint8_t { outHexa, outBase64, outBinary };
enum class TSSLTipoCertificado : uint8_t { tpcDesconhecido, tpcA1, tpcA3 };
enum class TSSLStoreLocation : uint8_t {
  slMemory,
  slLocalMachine,
  slCurrentUser,
  slActiveDirectory,
  slSmartCard
};
enum class TSSLType : uint8_t {
  LT_all,
  LT_SSLv2,
  LT_SSLv3,
  LT_TLSv1,
  LT_TLSv1_1,
  LT_TLSv1_2,
  LT_SSHv2
};

// A count lower than the number of enumerators would leave the last choices without a registration
// slot: Registrar would ignore them and Classe would yield the base class.
template <>
inline constexpr int kEnumCount<TSSLCryptLib> = 4;
template <>
inline constexpr int kEnumCount<TSSLHttpLib> = 5;
template <>
inline constexpr int kEnumCount<TSSLXmlSignLib> = 5;
template <>
inline constexpr int kEnumCount<TSSLLib> = 6;
template <>
inline constexpr int kEnumCount<TSSLDgst> = 8;
template <>
inline constexpr int kEnumCount<TSSLHashOutput> = 3;
template <>
inline constexpr int kEnumCount<TSSLTipoCertificado> = 3;
template <>
inline constexpr int kEnumCount<TSSLStoreLocation> = 5;
template <>
inline constexpr int kEnumCount<TSSLType> = 7;

// Each assert catches a count that disagrees with the named last value, but not a value appended
// after it.
static_assert(Ordinal(TSSLCryptLib::cryWinCrypt) + 1 == kEnumCount<TSSLCryptLib>);
static_assert(Ordinal(TSSLHttpLib::httpIndy) + 1 == kEnumCount<TSSLHttpLib>);
static_assert(Ordinal(TSSLXmlSignLib::xsLibXml2) + 1 == kEnumCount<TSSLXmlSignLib>);
static_assert(Ordinal(TSSLLib::libCustom) + 1 == kEnumCount<TSSLLib>);
static_assert(Ordinal(TSSLDgst::dgstSHA512) + 1 == kEnumCount<TSSLDgst>);
static_assert(Ordinal(TSSLHashOutput::outBinary) + 1 == kEnumCount<TSSLHashOutput>);
static_assert(Ordinal(TSSLTipoCertificado::tpcA3) + 1 == kEnumCount<TSSLTipoCertificado>);
static_assert(Ordinal(TSSLStoreLocation::slSmartCard) + 1 == kEnumCount<TSSLStoreLocation>);
static_assert(Ordinal(TSSLType::LT_SSHv2) + 1 == kEnumCount<TSSLType>);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_SSL_TYPES_H_
