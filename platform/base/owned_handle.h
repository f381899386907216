#ifndef VORN_PLATFORM_BASE_OWNED_HANDLE_H_
#define VORN_PLATFORM_BASE_OWNED_HANDLE_H_

#include <memory>

namespace vorn {

// A C library object owned through its free function: freed however the
// scope is left. The library layers name one alias per type they hold.
template <class T, void (*Free)(T*)>
struct FreeWith {
  void operator()(T* p) const { Free(p); }
};

template <class T, void (*Free)(T*)>
using OwnedHandle = std::unique_ptr<T, FreeWith<T, Free>>;

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_OWNED_HANDLE_H_
