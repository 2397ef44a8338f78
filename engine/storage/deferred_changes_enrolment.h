#pragma once
// Keeps one holder of deferred page changes listed with its page manager for as long as it keeps
// something for a session's commit: Enrol lists it (once, however often it is called), Withdraw
// takes it off, and the end of the enrolment takes it off whatever is left. A manager that keeps
// counts for its appends holds one of these instead of its own flag and calls.

#include "engine/storage/deferred_page_changes.h"
#include "engine/storage/page_manager.h"

namespace qvx {

class TQVXDeferredChangesEnrolment {
 public:
  TQVXDeferredChangesEnrolment(TQVXPageManager& pages, TQVXDeferredPageChanges& changes)
      : pages_(pages), changes_(changes) {}
  ~TQVXDeferredChangesEnrolment() { Withdraw(); }
  TQVXDeferredChangesEnrolment(const TQVXDeferredChangesEnrolment&) = delete;
  TQVXDeferredChangesEnrolment& operator=(const TQVXDeferredChangesEnrolment&) = delete;

  void Enrol() {
    if (enrolled_) return;
    pages_.AddDeferredChanges(changes_);
    enrolled_ = true;
  }
  void Withdraw() noexcept {
    if (!enrolled_) return;
    pages_.RemoveDeferredChanges(changes_);
    enrolled_ = false;
  }
  bool Enrolled() const { return enrolled_; }

 private:
  TQVXPageManager& pages_;
  TQVXDeferredPageChanges& changes_;
  bool enrolled_ = false;
};

}  // namespace qvx
