/*
 * Turns store-layer error codes into result codes and readable texts, and keeps a per-thread count
 * of CoInitialize calls. EOleException gets the text of its code unless a message is passed.
 */
#include "platform/com/com.h"

#include <cstdio>

namespace vorn::platform {

namespace {

// Each thread starts at 0 and counts only its own calls.
thread_local int init_count = 0;

struct Texto {
  uint32_t code;
  const char* text;
};

// The texts users and support know these codes by.
constexpr Texto kTextos[] = {
    {0x80004001u, "Not implemented."},
    {0x80004003u, "Invalid pointer."},
    {0x80004005u, "Unspecified error."},
    {0x80070002u, "The system cannot find the file specified."},
    {0x80070005u, "Access is denied."},
    {0x80070056u, "The specified network password is not correct."},
    {0x80070057u, "The parameter is incorrect."},
    {0x80070490u, "Element not found."},
    {0x800704C7u, "The operation was canceled by the user."},
    {0x80090003u, "Bad Key."},
    {0x80090005u, "Bad Data."},
    {0x80090006u, "Invalid Signature."},
    {0x80090008u, "Invalid algorithm specified."},
    {0x8009000Bu, "Key not valid for use in specified state."},
    {0x8009000Du, "Key does not exist."},
    {0x80090016u, "Keyset does not exist."},
    {0x8009001Au, "Keyset as registered is invalid."},
    {0x80090029u, "The requested operation is not supported."},
    {0x80092004u, "Cannot find object or property."},
    {0x8009310Bu, "ASN1 bad tag value met."},
    {0x8010006Bu, "The card cannot be accessed because the wrong PIN was presented."},
    {0x8010006Cu,
     "The card cannot be accessed because the maximum number of PIN entry attempts has been "
     "reached."},
    {0x8010006Fu, "The smart card is not authenticated."},
};

}  // namespace

HRESULT HResultFromWin32(uint32_t code) {
  // A failure that left no error code still reports a failure rather than S_OK.
  if (code == 0) return E_FAIL;
  // Codes that already are result codes pass unchanged.
  if ((code & 0x80000000u) != 0) return static_cast<HRESULT>(code);
  // Win32 codes map into the 0x8007 range and keep their low 16 bits: kAccessDenied 5 becomes
  // 0x80070005, which matches the table's text.
  return static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

// Post-increment: the first call sees 0, returns S_OK and leaves 1; the next returns S_FALSE and
// leaves 2.
HRESULT CoInitialize() { return init_count++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Extra calls never take the count below 0.
  if (init_count > 0) --init_count;
}

int ComInitCount() { return init_count; }

std::string ComErrorText(HRESULT code) {
  const auto c = static_cast<uint32_t>(code);
  for (const Texto& t : kTextos) {
    if (t.code == c) return t.text;
  }
  char buf[48];
  // Codes not in the table are shown in hex, e.g. 0x12345678 as "Unknown error 0x12345678".
  std::snprintf(buf, sizeof buf, "Unknown error 0x%08X", c);
  return buf;
}

EOleException::EOleException(HRESULT code) : Exception(ComErrorText(code)), code_(code) {}

EOleException::EOleException(HRESULT code, const std::string& message)
    : Exception(message), code_(code) {}

}  // namespace vorn::platform
