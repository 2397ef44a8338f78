#pragma once
// TQVXGivenUpPages: the numbers of the pages a cache gave up last to make room, each with the use
// stamp its page had when it left: a page is remembered until limit more pages have been given up
// after it, or until it is recalled.
//
// A page read again soon after the cache gave it up was no scan's passing touch: it belongs to a
// working set that the cache could not hold whole. The cache asks here when it takes a page in
// (Recall), and a page found is used again at once, so the entry goes. The entries stand in a
// table of a power of two slots, at least twice the limit, by the low bits of the page number:
// remembering and recalling cost a few instructions and allocate nothing, and the pages of a
// table's runs of neighbouring numbers take neighbouring slots. A page whose slot a later one
// takes is forgotten early; it then comes in as a page never seen. The table is made at the first
// page given up, so a cache that never gives one up holds none.

#include <cstdint>
#include <optional>
#include <vector>

namespace qvx {

class TQVXGivenUpPages {
 public:
  // Remembers each page until limit more have been given up; 0 remembers none. Forgets every
  // page remembered so far.
  void SetLimit(int32_t limit);
  int32_t Limit() const { return limit_; }

  // Notes that the page left with the given use stamp.
  void Remember(int32_t page_no, uint64_t use_stamp);
  // The use stamp the page had when it left, when it is remembered; the entry goes.
  std::optional<uint64_t> Recall(int32_t page_no);
  void Clear();

 private:
  struct Entry {
    int32_t page_no = -1;
    uint64_t use_stamp = 0;
    uint64_t given_up_at = 0;  // the count of pages given up when this one left
  };
  size_t SlotOf(int32_t page_no) const { return static_cast<uint32_t>(page_no) & (slots_.size() - 1); }

  int32_t limit_ = 0;
  uint64_t given_up_count_ = 0;
  std::vector<Entry> slots_;
};

}  // namespace qvx
