#ifndef VORN_PLATFORM_BASE_SCOPE_GUARD_H_
#define VORN_PLATFORM_BASE_SCOPE_GUARD_H_

#include <exception>
#include <utility>

namespace vorn {

// Runs a clean-up when the scope ends, however it ends, unless dismissed.
// For the odd handle or state that has no owning type of its own. On a
// normal exit a failing clean-up raises as usual; while another failure is
// already on its way out, the clean-up's own failure is dropped, so the
// first failure is the one reported (two at once would end the program).
template <class F>
class ScopeGuard {
 public:
  explicit ScopeGuard(F f) : f_(std::move(f)), exceptions_(std::uncaught_exceptions()) {}
  ~ScopeGuard() noexcept(false) {
    if (!active_) return;
    if (std::uncaught_exceptions() == exceptions_) {
      f_();
      return;
    }
    try {
      f_();
    } catch (...) {
    }
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  void Dismiss() { active_ = false; }

 private:
  F f_;
  int exceptions_;
  bool active_ = true;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_SCOPE_GUARD_H_
