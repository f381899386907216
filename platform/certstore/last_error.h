#ifndef VORN_PLATFORM_CERTSTORE_LAST_ERROR_H_
#define VORN_PLATFORM_CERTSTORE_LAST_ERROR_H_

#include <cstdint>

namespace vorn::platform {

// The calling thread's last error, as the certificate-store calls leave it:
// a call that fails sets the code of its failure; a call that succeeds leaves
// the value alone unless its header says otherwise. Callers build their
// messages from it (" , erro: $80090008").
uint32_t LastError();
void SetLastError(uint32_t code);

// Error codes the store layer reports. The values are those the certificate
// messages of the program have always shown, so that users and support can
// look them up.
namespace err {
inline constexpr uint32_t kFileNotFound = 0x00000002;
inline constexpr uint32_t kAccessDenied = 0x00000005;
inline constexpr uint32_t kInvalidPassword = 0x00000056;
inline constexpr uint32_t kInvalidParameter = 0x00000057;
inline constexpr uint32_t kMoreData = 0x000000EA;
inline constexpr uint32_t kNotFound = 0x00000490;
inline constexpr uint32_t kCancelled = 0x000004C7;
inline constexpr uint32_t kBadKey = 0x80090003;
inline constexpr uint32_t kBadData = 0x80090005;
inline constexpr uint32_t kBadSignature = 0x80090006;
inline constexpr uint32_t kBadAlgId = 0x80090008;
inline constexpr uint32_t kBadKeyState = 0x8009000B;
inline constexpr uint32_t kBadType = 0x8009000A;
inline constexpr uint32_t kNoKey = 0x8009000D;
inline constexpr uint32_t kBadHashState = 0x80090007;
inline constexpr uint32_t kBadProvType = 0x80090014;
inline constexpr uint32_t kBadKeyset = 0x80090016;
inline constexpr uint32_t kKeysetNotDef = 0x80090019;
inline constexpr uint32_t kKeysetEntryBad = 0x8009001A;
inline constexpr uint32_t kNotSupported = 0x80090029;
inline constexpr uint32_t kCryptNotFound = 0x80092004;
inline constexpr uint32_t kNoKeyProperty = 0x8009200B;
inline constexpr uint32_t kAsn1Bad = 0x8009310B;
inline constexpr uint32_t kWrongPin = 0x8010006B;
inline constexpr uint32_t kPinBlocked = 0x8010006C;
inline constexpr uint32_t kCardNotAuthenticated = 0x8010006F;
}  // namespace err

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_CERTSTORE_LAST_ERROR_H_
