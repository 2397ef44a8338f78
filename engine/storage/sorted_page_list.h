#pragma once
// TQVXSortedPageList: pages ordered by page number, each with a 64-bit use stamp. The page
// cache and every session's dirty list are one of these. The list owns its pages: a page
// leaves it either freed (Delete) or handed over to the caller (Take).
//
// The pages are held in a hash map by number (every page taken from a cache or dirty list is
// looked up first, most of them more than once, and a cache smaller than a scan gives up and
// takes in a page for each one read): only the write of a dirty list walks in page-number order,
// and it sorts the list's pages once instead of every page keeping a place in an ordered tree.
// The use order is an intrusive list through the pages, so that finding the page to give up costs
// no scan.
//
// A cache smaller than a query's pages would, evicting least recently used, lose every page before
// the query's next run needs it again. So a list that is told to (SetScanResistance) keeps its
// pages in two segments: a page comes in on trial, and one still used after the list has seen
// promotion_age uses since it came in joins the kept segment. Pages leave from the trial segment
// first, least recently used first; the kept segment, when full, hands its least recently used page
// back to trial. The uses of one page in quick succession (the rows of one record page) never earn
// it a place, while pages that stay in use over a long stretch (index pages, the pages of a table
// read again and again) stay put; pages that a scan touches once pass through the trial segment.
// A working set somewhat larger than the cache, each page of it used in one burst per round (a
// join run again and again), never shows a page used again while still on trial: between two
// uses of a page the rest of the round passes, more pages than the trial segment holds. So the
// list remembers the numbers of the pages it gave up last (TQVXGivenUpPages, as many as the
// cache holds), and a page read again while remembered comes in found again: it joins the kept
// segment where that has room, or in place of the kept page least recently used when that page
// was last used before the found page's last use. A round that uses every kept page
// again hands none back that way, so the kept pages of a working set stay from round to round
// and only the rest passes through trial; pages that a scan touches once are never read again
// while remembered.
// Without a kept segment (the default, and every session's dirty list) the order is plain least
// recently used.
//
// A few pages found last stand in a small table keyed by the low bits of their numbers: an insert
// asks for the same index leaf and record page several times in a row, and such a repeat costs no
// hash lookup.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/storage/given_up_pages.h"
#include "engine/storage/page.h"

namespace qvx {

class TQVXSortedPageList {
 public:
  using PageMap = std::unordered_map<int32_t, std::unique_ptr<TQVXPage>>;

  TQVXSortedPageList() = default;
  ~TQVXSortedPageList() = default;
  TQVXSortedPageList(const TQVXSortedPageList&) = delete;
  TQVXSortedPageList& operator=(const TQVXSortedPageList&) = delete;

  // Inserts the page under its number with the next stamp (it becomes the most recently
  // used), on trial or, found again (see above), kept. The list takes it over; it must not hold
  // that number yet.
  TQVXPage* Add(std::unique_ptr<TQVXPage> page);
  // Removes the entry of exactly this page number and hands the page over.
  // Errors: an empty list "TSortedPageList.Delete - no elements in array!" (20165); a number
  // not in the list "TSortedPageList.Delete - element not found, key = %d, itemCount = %d"
  // (20166).
  std::unique_ptr<TQVXPage> Take(int32_t page_no);
  // Take, and frees the page.
  void Delete(int32_t page_no) { Take(page_no); }
  // Take, for a cache that gives the page up to make room: the list remembers the page for a
  // while, and a kept page long unused goes back to trial (see HandBackStaleKept).
  std::unique_ptr<TQVXPage> GiveUp(int32_t page_no);
  // Gives the page the next stamp; "Page not found" (20167) when it is not in the list.
  void Touch(TQVXPage& page);

  TQVXPage* Find(int32_t page_no) const;
  bool Contains(int32_t page_no) const { return pages_.count(page_no) != 0; }
  int32_t Count() const { return static_cast<int32_t>(pages_.size()); }
  bool Empty() const { return pages_.empty(); }

  // Keeps up to kept_limit pages in the kept segment, which a page joins when it is used again at
  // least promotion_age uses after it came in, or when it is read again while one of the
  // given_up_limit pages given up last; kept_limit 0 makes the order least recently used and
  // remembers no page. Pages listed already stay where they are until their next use.
  void SetScanResistance(int32_t kept_limit, uint64_t promotion_age, int32_t given_up_limit);
  // The page to give up first: the least recently used of the trial segment, or of the kept one
  // when no page is on trial; nullptr for an empty list.
  TQVXPage* EvictionCandidate() const;
  // At each page given up from the trial segment, the kept segment's least recently used page
  // goes back to trial when it has not been used for kStaleAgeInPromotionAges promotion ages:
  // pages kept for a working set the queries no longer use make room even where no page is
  // found again. A page still in use comes round again well within that age: a query's round
  // over the cache's pages is far shorter.
  static constexpr uint64_t kStaleAgeInPromotionAges = 64;
  // Whether the page stands in the kept segment.
  static bool IsKept(const TQVXPage& page) { return page.kept_segment_; }
  int32_t KeptCount() const { return kept_count_; }

  // Frees every page, their buffers from the lowest address up (see the definition).
  void Clear();

  // Entries in no particular order.
  const PageMap& Pages() const { return pages_; }
  // The pages in page-number order.
  std::vector<TQVXPage*> PagesInNumberOrder() const;

 private:
  // One segment's use order, oldest to newest.
  struct Segment {
    TQVXPage* oldest = nullptr;
    TQVXPage* newest = nullptr;
  };
  Segment& SegmentOf(const TQVXPage& page) { return page.kept_segment_ ? kept_ : trial_; }
  // Take, telling whether the page stood in the kept segment.
  std::unique_ptr<TQVXPage> TakeListed(int32_t page_no, bool& was_kept);
  static void LinkNewest(Segment& segment, TQVXPage& page);
  static void Unlink(Segment& segment, TQVXPage& page);
  // Moves the page into the kept segment, handing that segment's oldest page back to trial when
  // it is full.
  void Keep(TQVXPage& page);
  // The kept segment's least recently used page goes back on trial, as its newest page.
  void HandBackOldestKept();
  // HandBackOldestKept when that page has not been used for kStaleAgeInPromotionAges promotion ages.
  void HandBackStaleKept();
  // Whether a page found again whose last use before it left was at last_use joins the kept segment.
  bool KeepsFoundAgain(uint64_t last_use) const;

  static constexpr size_t kRecentSlots = 8;
  static size_t RecentSlot(int32_t page_no) { return static_cast<uint32_t>(page_no) % kRecentSlots; }

  PageMap pages_;
  // The pages Find returned last, by the low bits of their numbers: a page is mostly looked up
  // again soon after (taken, touched when given back, or read on). Pages of this list only: a
  // page leaves its slot when it leaves the list.
  mutable std::array<TQVXPage*, kRecentSlots> recent_{};
  // The emptied node of the last page taken out, kept for the next page added.
  PageMap::node_type spare_page_node_;
  Segment trial_;
  Segment kept_;
  int32_t kept_count_ = 0;
  int32_t kept_limit_ = 0;
  uint64_t promotion_age_ = 0;
  uint64_t stamp_counter_ = 0;
  TQVXGivenUpPages given_up_;
};

}  // namespace qvx
