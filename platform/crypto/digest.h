#ifndef VORN_PLATFORM_CRYPTO_DIGEST_H_
#define VORN_PLATFORM_CRYPTO_DIGEST_H_

#include <string_view>

#include "platform/base/text.h"

namespace vorn {

// The 20-byte SHA-1 digest of `data`, taken as bytes. Used where a file
// format or a peer fixes SHA-1 as a plain checksum, not for security.
Bytes Sha1(std::string_view data);

}  // namespace vorn

#endif  // VORN_PLATFORM_CRYPTO_DIGEST_H_
