#include "engine/storage/sorted_page_list.h"

#include "engine/core/qvx_exception.h"

namespace qvx {

TQVXPage* TQVXSortedPageList::Add(std::unique_ptr<TQVXPage> page) {
  TQVXPage* raw = page.get();
  const int32_t page_no = raw->PageNo();
  if (index_.count(page_no) != 0) {
    // Two objects for one page would let one of them overwrite the other's changes.
    throw EQVXException(20161, "TSortedPageList.Add - duplicate key = %d, itemCount = %d",
                        {page_no, Count()});
  }
  // The nodes of the last page taken out carry the new one: a cache that reads a page for each
  // one it gives up allocates no node.
  if (spare_page_node_.empty()) {
    pages_.emplace(page_no, std::move(page));
  } else {
    spare_page_node_.key() = page_no;
    spare_page_node_.mapped() = std::move(page);
    pages_.insert(std::move(spare_page_node_));
  }
  if (spare_index_node_.empty()) {
    index_.emplace(page_no, raw);
  } else {
    spare_index_node_.key() = page_no;
    spare_index_node_.mapped() = raw;
    index_.insert(std::move(spare_index_node_));
  }
  raw->use_stamp_ = ++stamp_counter_;
  LinkNewest(*raw);
  return raw;
}

std::unique_ptr<TQVXPage> TQVXSortedPageList::Take(int32_t page_no) {
  if (pages_.empty()) throw EQVXException(20165, "TSortedPageList.Delete - no elements in array!");
  auto where = pages_.find(page_no);
  if (where == pages_.end()) {
    throw EQVXException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                        {page_no, Count()});
  }
  spare_page_node_ = pages_.extract(where);
  std::unique_ptr<TQVXPage> page = std::move(spare_page_node_.mapped());
  spare_index_node_ = index_.extract(page_no);
  TQVXPage*& recent = recent_[RecentSlot(page_no)];
  if (recent == page.get()) recent = nullptr;
  Unlink(*page);
  return page;
}

void TQVXSortedPageList::Touch(TQVXPage& page) {
  if (recent_[RecentSlot(page.PageNo())] != &page) {
    auto where = index_.find(page.PageNo());
    if (where == index_.end() || where->second != &page) throw EQVXException(20167, "Page not found");
  }
  page.use_stamp_ = ++stamp_counter_;
  Unlink(page);
  LinkNewest(page);
}

TQVXPage* TQVXSortedPageList::Find(int32_t page_no) const {
  TQVXPage*& recent = recent_[RecentSlot(page_no)];
  if (recent != nullptr && recent->page_no_ == page_no) return recent;
  auto where = index_.find(page_no);
  if (where == index_.end()) return nullptr;
  recent = where->second;
  return recent;
}

TQVXPage* TQVXSortedPageList::FindLeastRecentlyUsed() {
  if (oldest_ == nullptr) return nullptr;
  last_found_stamp_ = oldest_->use_stamp_;
  return oldest_;
}

TQVXPage* TQVXSortedPageList::FindNextLeastRecentlyUsed() {
  // The oldest page has the smallest stamp: when it is not below the last found one, none is.
  if (oldest_ == nullptr || oldest_->use_stamp_ >= last_found_stamp_) return nullptr;
  last_found_stamp_ = oldest_->use_stamp_;
  return oldest_;
}

void TQVXSortedPageList::Clear() {
  recent_.fill(nullptr);
  pages_.clear();
  index_.clear();
  oldest_ = newest_ = nullptr;
}

void TQVXSortedPageList::LinkNewest(TQVXPage& page) {
  page.lru_older_ = newest_;
  page.lru_newer_ = nullptr;
  if (newest_ != nullptr) {
    newest_->lru_newer_ = &page;
  } else {
    oldest_ = &page;
  }
  newest_ = &page;
}

void TQVXSortedPageList::Unlink(TQVXPage& page) {
  if (page.lru_older_ != nullptr) {
    page.lru_older_->lru_newer_ = page.lru_newer_;
  } else {
    oldest_ = page.lru_newer_;
  }
  if (page.lru_newer_ != nullptr) {
    page.lru_newer_->lru_older_ = page.lru_older_;
  } else {
    newest_ = page.lru_older_;
  }
  page.lru_older_ = page.lru_newer_ = nullptr;
}

}  // namespace qvx
