#pragma once
// TQVXChangeStamp: the one rule by which the engine's caches let go of what they keep. A counter
// of the process's databases (the database data list owns it) that moves whenever the definitions
// of a stored table change: a table created, dropped, renamed or restructured, a field
// renamed, an index added or deleted, through a statement or a table component alike. The
// tables of the TEMP database, where results live, move it not: they come and go with every
// query. Rows move it not either: no cache keeps rows beyond the statement that read them.
//
// A cache notes the stamp with what it keeps (TQVXStampWatch) and, before it serves anything,
// drops all it keeps once the stamp has moved since. So a cache never has to know which table a
// change touched, and a new cache has to follow no rule of its own. Changes that another process
// makes to a file are outside it: what depends on the file's bytes is checked against them.

#include <atomic>
#include <cstdint>

namespace qvx {

class TQVXChangeStamp {
 public:
  uint64_t Value() const noexcept { return value_.load(std::memory_order_acquire); }
  // Sessions of several threads change tables of one process.
  void Move() noexcept { value_.fetch_add(1, std::memory_order_acq_rel); }

 private:
  std::atomic<uint64_t> value_{0};
};

// What a cache keeps beside its entries: the stamp's value when they were made.
class TQVXStampWatch {
 public:
  // False when the stamp moved since the last call (the caller drops what it keeps, which is
  // then taken to be made under the value now); true without a stamp to watch.
  bool StillCurrent(const TQVXChangeStamp* stamp) noexcept {
    if (stamp == nullptr) return true;
    const uint64_t now = stamp->Value();
    if (now == seen_) return true;
    seen_ = now;
    return false;
  }

 private:
  uint64_t seen_ = 0;
};

}  // namespace qvx
