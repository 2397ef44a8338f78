#pragma once
// A change a layer above the page manager keeps in memory for a while instead of making it in a
// session's pages at once (a count that many small changes add up, made once for all of them).
// While such a change is registered with the page manager, the change is made in the session's
// pages before they are committed or handed over, and forgotten when they are rolled back, so that
// no commit goes out without it and no rollback leaves it behind.

#include <cstdint>

namespace qvx {

class TQVXDeferredPageChanges {
 public:
  // Makes in the session's pages what is kept for it; an error refuses the commit.
  virtual void WriteDeferred(int32_t session_id) = 0;
  // The session's pages are dropped: what is kept for it is dropped with them.
  virtual void DropDeferred(int32_t session_id) noexcept = 0;

 protected:
  ~TQVXDeferredPageChanges() = default;
};

}  // namespace qvx
