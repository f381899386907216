#ifndef VORN_PLATFORM_BASE_SCOPE_GUARD_H_
#define VORN_PLATFORM_BASE_SCOPE_GUARD_H_

#include <utility>

namespace vorn {

// Runs a clean-up when the scope ends, however it ends, unless dismissed.
// For the odd handle that has no owning type of its own.
template <class F>
class ScopeGuard {
 public:
  explicit ScopeGuard(F f) : f_(std::move(f)) {}
  ~ScopeGuard() {
    if (active_) f_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  void Dismiss() { active_ = false; }

 private:
  F f_;
  bool active_ = true;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_SCOPE_GUARD_H_
