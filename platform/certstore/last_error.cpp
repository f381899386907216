/*
 * Keeps one error code per thread, starting at 0, so no locking is needed.
 */
#include "platform/certstore/last_error.h"

namespace vorn::platform {

namespace {
thread_local uint32_t t_last_error = 0;
}

uint32_t LastError() { return t_last_error; }
void SetLastError(uint32_t code) { t_last_error = code; }

}  // namespace vorn::platform
