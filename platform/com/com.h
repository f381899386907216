#ifndef VORN_PLATFORM_COM_COM_H_
#define VORN_PLATFORM_COM_COM_H_

// What the certificate and XML objects (platform/capicom, platform/msxml)
// share: the per-thread start-up count their callers balance, and the one
// exception every failed object call raises.

#include <cstdint>
#include <string>

#include "platform/base/exception.h"

namespace vorn::platform {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

// The result code of a failed certificate-store call (its last error).
HRESULT HResultFromWin32(uint32_t code);

// Joins the calling thread: S_OK the first time, S_FALSE when it had
// already joined (each call still counts). CoUninitialize undoes one call.
HRESULT CoInitialize();
void CoUninitialize();
// How many CoInitialize calls of this thread are not undone yet.
int ComInitCount();

// The readable text of a result code.
std::string ComErrorText(HRESULT code);

// Raised by every object call that fails; the message is the code's text.
class EOleException : public Exception {
 public:
  explicit EOleException(HRESULT code);
  EOleException(HRESULT code, const std::string& message);
  const char* ClassName() const override { return "EOleException"; }
  HRESULT ErrorCode() const { return code_; }

 private:
  HRESULT code_;
};

// Undoes a CoInitialize that succeeded when it goes out of scope.
class ComInitializacao {
 public:
  ComInitializacao() : hr_(CoInitialize()) {}
  ~ComInitializacao() {
    if (hr_ == S_OK || hr_ == S_FALSE) CoUninitialize();
  }
  ComInitializacao(const ComInitializacao&) = delete;
  ComInitializacao& operator=(const ComInitializacao&) = delete;
  HRESULT Resultado() const { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_COM_COM_H_
