#pragma once
// Scope guards: an undo or release step written once, next to what it undoes, that runs on
// every way out of the scope. They replace catch-all blocks that undid a half-done operation by
// hand.
//   ScopeGuard  runs its step only when the scope is left by an exception (the work failed).
//               RunNow() runs it at once where the work succeeded, for a step that both ways
//               end with (a "finally"): there its error reaches the caller.
//   ScopeExit   runs its step whenever the scope is left.
// A step runs in a destructor, possibly while an error is already on its way out, and that
// first error is the one to report: a step that fails there is ignored. Steps whose failure the
// caller must hear about do not belong in a destructor: ScopeGuard's RunNow() runs them in the
// straight-line code.

#include <exception>
#include <utility>

namespace rtl {

template <class Step>
class ScopeGuard {
 public:
  explicit ScopeGuard(Step step) : step_(std::move(step)), uncaught_(std::uncaught_exceptions()) {}
  ~ScopeGuard() {
    if (!active_ || std::uncaught_exceptions() <= uncaught_) return;
    try {
      step_();
    } catch (...) {  // the error on its way out is the one to report
    }
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // Nothing to undo any more, whatever follows in the scope.
  void Dismiss() noexcept { active_ = false; }
  // The work succeeded up to here and ends with the step: it runs now, once, and its error goes
  // to the caller like that of any other statement.
  void RunNow() {
    active_ = false;
    step_();
  }

 private:
  Step step_;
  int uncaught_;
  bool active_ = true;
};

template <class Step>
class ScopeExit {
 public:
  explicit ScopeExit(Step step) : step_(std::move(step)) {}
  ~ScopeExit() {
    try {
      step_();
    } catch (...) {  // see the file comment
    }
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Step step_;
};

}  // namespace rtl
