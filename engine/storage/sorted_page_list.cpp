#include "engine/storage/sorted_page_list.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>

#include "engine/core/qvx_exception.h"

namespace qvx {

TQVXPage* TQVXSortedPageList::Add(std::unique_ptr<TQVXPage> page) {
  TQVXPage* raw = page.get();
  const int32_t page_no = raw->PageNo();
  // The node of the last page taken out carries the new one: a cache that reads a page for each
  // one it gives up allocates no node.
  bool added = false;
  if (spare_page_node_.empty()) {
    added = pages_.try_emplace(page_no, std::move(page)).second;
  } else {
    spare_page_node_.key() = page_no;
    spare_page_node_.mapped() = std::move(page);
    auto result = pages_.insert(std::move(spare_page_node_));
    added = result.inserted;
    if (!added) spare_page_node_ = std::move(result.node);
  }
  if (!added) {
    // Two objects for one page would let one of them overwrite the other's changes.
    throw EQVXException(20161, "TSortedPageList.Add - duplicate key = %d, itemCount = %d",
                        {page_no, Count()});
  }
  raw->use_stamp_ = ++stamp_counter_;
  raw->entry_stamp_ = raw->use_stamp_;
  raw->kept_segment_ = false;
  if (kept_limit_ > 0) {
    if (const std::optional<uint64_t> last_use = given_up_.Recall(page_no);
        last_use && KeepsFoundAgain(*last_use)) {
      Keep(*raw);
      return raw;
    }
  }
  LinkNewest(trial_, *raw);
  return raw;
}

bool TQVXSortedPageList::KeepsFoundAgain(uint64_t last_use) const {
  // The kept page least recently used was still used after the found page: in a round over the
  // same pages each kept page has been used again since, and none gives way.
  return kept_count_ < kept_limit_ || kept_.oldest->use_stamp_ < last_use;
}

std::unique_ptr<TQVXPage> TQVXSortedPageList::GiveUp(int32_t page_no) {
  bool was_kept = false;
  std::unique_ptr<TQVXPage> page = TakeListed(page_no, was_kept);
  given_up_.Remember(page_no, page->use_stamp_);
  if (!was_kept) HandBackStaleKept();
  return page;
}

std::unique_ptr<TQVXPage> TQVXSortedPageList::Take(int32_t page_no) {
  bool was_kept = false;
  return TakeListed(page_no, was_kept);
}

std::unique_ptr<TQVXPage> TQVXSortedPageList::TakeListed(int32_t page_no, bool& was_kept) {
  if (pages_.empty()) throw EQVXException(20165, "TSortedPageList.Delete - no elements in array!");
  auto where = pages_.find(page_no);
  if (where == pages_.end()) {
    throw EQVXException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                        {page_no, Count()});
  }
  spare_page_node_ = pages_.extract(where);
  std::unique_ptr<TQVXPage> page = std::move(spare_page_node_.mapped());
  TQVXPage*& recent = recent_[RecentSlot(page_no)];
  if (recent == page.get()) recent = nullptr;
  Unlink(SegmentOf(*page), *page);
  was_kept = page->kept_segment_;
  if (was_kept) --kept_count_;
  page->kept_segment_ = false;
  return page;
}

void TQVXSortedPageList::Touch(TQVXPage& page) {
  // A page that names this list as its own is listed here (the page manager keeps that mark as it
  // moves pages between lists): only another page is looked up.
  if (page.list_ != this && recent_[RecentSlot(page.PageNo())] != &page) {
    auto where = pages_.find(page.PageNo());
    if (where == pages_.end() || where->second.get() != &page) throw EQVXException(20167, "Page not found");
  }
  page.use_stamp_ = ++stamp_counter_;
  Segment& segment = SegmentOf(page);
  if (!page.kept_segment_ && kept_limit_ > 0 && page.use_stamp_ - page.entry_stamp_ >= promotion_age_) {
    Unlink(segment, page);
    Keep(page);
    return;
  }
  // A page used in a burst (the rows of one record page) is its segment's newest already.
  if (segment.newest == &page) return;
  Unlink(segment, page);
  LinkNewest(segment, page);
}

void TQVXSortedPageList::Keep(TQVXPage& page) {
  page.kept_segment_ = true;
  page.entry_stamp_ = page.use_stamp_;
  LinkNewest(kept_, page);
  ++kept_count_;
  if (kept_count_ > kept_limit_) HandBackOldestKept();
}

void TQVXSortedPageList::HandBackOldestKept() {
  TQVXPage& page = *kept_.oldest;
  Unlink(kept_, page);
  --kept_count_;
  page.kept_segment_ = false;
  // Back on trial it must earn its place anew.
  page.entry_stamp_ = stamp_counter_;
  LinkNewest(trial_, page);
}

void TQVXSortedPageList::HandBackStaleKept() {
  if (kept_.oldest == nullptr) return;
  if (stamp_counter_ - kept_.oldest->use_stamp_ >= promotion_age_ * kStaleAgeInPromotionAges)
    HandBackOldestKept();
}

void TQVXSortedPageList::SetScanResistance(int32_t kept_limit, uint64_t promotion_age,
                                           int32_t given_up_limit) {
  kept_limit_ = kept_limit < 0 ? 0 : kept_limit;
  promotion_age_ = promotion_age;
  while (kept_count_ > kept_limit_) HandBackOldestKept();
  const int32_t remembered = kept_limit_ > 0 ? std::max(0, given_up_limit) : 0;
  if (remembered != given_up_.Limit()) given_up_.SetLimit(remembered);
}

TQVXPage* TQVXSortedPageList::Find(int32_t page_no) const {
  TQVXPage*& recent = recent_[RecentSlot(page_no)];
  if (recent != nullptr && recent->page_no_ == page_no) return recent;
  auto where = pages_.find(page_no);
  if (where == pages_.end()) return nullptr;
  recent = where->second.get();
  return recent;
}

TQVXPage* TQVXSortedPageList::EvictionCandidate() const {
  return trial_.oldest != nullptr ? trial_.oldest : kept_.oldest;
}

void TQVXSortedPageList::Clear() {
  recent_.fill(nullptr);
  // The buffers go back from the lowest address up. Each freed in turn then joins the free block
  // before it, and the heap's top comes back to the system at once with the last; freed from the
  // top down in the map's order, every page (a database's whole cache at its close) moved the top
  // and gave it back a page at a time, one system call each.
  std::vector<std::unique_ptr<TQVXPage>> by_address;
  try {
    by_address.reserve(pages_.size());
  } catch (const std::bad_alloc&) {  // without room to order them the pages simply go in any order
    pages_.clear();
  }
  for (auto& [page_no, page] : pages_) by_address.push_back(std::move(page));
  pages_.clear();
  std::sort(by_address.begin(), by_address.end(), [](const auto& a, const auto& b) {
    return std::less<const uint8_t*>()(a->GetBuffer(), b->GetBuffer());
  });
  for (std::unique_ptr<TQVXPage>& page : by_address) page.reset();
  trial_ = Segment{};
  kept_ = Segment{};
  kept_count_ = 0;
  given_up_.Clear();
}

std::vector<TQVXPage*> TQVXSortedPageList::PagesInNumberOrder() const {
  std::vector<TQVXPage*> ordered;
  ordered.reserve(pages_.size());
  for (const auto& [page_no, page] : pages_) ordered.push_back(page.get());
  std::sort(ordered.begin(), ordered.end(),
            [](const TQVXPage* a, const TQVXPage* b) { return a->PageNo() < b->PageNo(); });
  return ordered;
}

void TQVXSortedPageList::LinkNewest(Segment& segment, TQVXPage& page) {
  page.lru_older_ = segment.newest;
  page.lru_newer_ = nullptr;
  if (segment.newest != nullptr) {
    segment.newest->lru_newer_ = &page;
  } else {
    segment.oldest = &page;
  }
  segment.newest = &page;
}

void TQVXSortedPageList::Unlink(Segment& segment, TQVXPage& page) {
  if (page.lru_older_ != nullptr) {
    page.lru_older_->lru_newer_ = page.lru_newer_;
  } else {
    segment.oldest = page.lru_newer_;
  }
  if (page.lru_newer_ != nullptr) {
    page.lru_newer_->lru_older_ = page.lru_older_;
  } else {
    segment.newest = page.lru_older_;
  }
  page.lru_older_ = page.lru_newer_ = nullptr;
}

}  // namespace qvx
