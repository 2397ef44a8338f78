#include "engine/storage/page_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "engine/storage/page_header.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// The write counters need only differ between page managers and runs, not resist guessing: the
// clock's ticks mixed with the manager's address seed them. The system's random device took a
// table open about an eighth of its time.
uint32_t WriteCounterSeed(const void* manager) {
  uint64_t mixed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   static_cast<uint64_t>(reinterpret_cast<uintptr_t>(manager));
  mixed ^= mixed >> 33;
  mixed *= 0xff51afd7ed558ccdULL;
  mixed ^= mixed >> 33;
  return static_cast<uint32_t>(mixed);
}

}  // namespace

TQVXPageManager::TQVXPageManager() : random_(WriteCounterSeed(this)) {
  SetCacheCapacity(CacheCapacityFor(kMaxCacheCapacity));
}

int32_t TQVXPageManager::CacheCapacityFor(int32_t max_pages) {
  const int64_t by_memory = EngineMemoryManager().GetAvailableMemory() / 65536;
  return static_cast<int32_t>(std::clamp<int64_t>(by_memory, 1, std::max(1, max_pages)));
}

void TQVXPageManager::SetCacheCapacity(int32_t capacity) {
  cache_capacity_ = capacity;
  // A page used again after the cache has seen as many uses as it holds pages is no scan's
  // passing touch, nor one read again while the cache remembers it among as many pages as it
  // holds given up last. A put that fills the cache gives a page up at once, so at most
  // capacity - 1 pages stay between uses: a twentieth of the cache is left of them for the pages
  // on trial, and two places at least, so that a page just read stays through its burst of uses
  // even where those alternate with another page's (a record page and its index leaf, a join's
  // outer page and each of its inner ones).
  cache_.SetScanResistance(capacity - 1 - std::max(2, capacity / 20),
                           static_cast<uint64_t>(std::max(1, capacity)), std::max(1, capacity));
}

TQVXPageManager::~TQVXPageManager() = default;

int32_t TQVXPageManager::GetPageCount() {
  return page_count_;
}
bool TQVXPageManager::IsCachedPageCurrent(int32_t, TQVXPage&) {
  return false;
}
void TQVXPageManager::RememberPageStamp(int32_t, TQVXPage&) {}
void TQVXPageManager::LoadFromStream(rtl::TStream&) {}
void TQVXPageManager::SaveToStream(rtl::TStream&) {}
void TQVXPageManager::ReloadPage(TQVXPage&) {}

void TQVXPageManager::SetPageSizes(uint16_t page_size, uint16_t header_size) {
  page_size_ = page_size;
  page_header_size_ = header_size;
  page_data_size_ = static_cast<uint16_t>(page_size - header_size);
}

TQVXPageManager::SessionPages* TQVXPageManager::FindSessionPages(int32_t session_id) const {
  if (last_session_ != nullptr && last_session_->session_id == session_id) return last_session_;
  for (const auto& entry : sessions_) {
    if (entry->session_id == session_id) {
      last_session_ = entry.get();
      return last_session_;
    }
  }
  return nullptr;
}

TQVXPageManager::SessionPages& TQVXPageManager::SessionEntry(int32_t session_id) {
  if (SessionPages* entry = FindSessionPages(session_id)) return *entry;
  sessions_.push_back(std::make_unique<SessionPages>(session_id));
  last_session_ = sessions_.back().get();
  return *last_session_;
}

int32_t TQVXPageManager::RandomWriteCounter() {
  if (seed_source_) {
    const std::function<uint32_t()> source = std::move(seed_source_);
    seed_source_ = nullptr;
    random_.Seed(source());
  }
  return static_cast<int32_t>(random_.Below(page_header::kRandomCounterBound));
}

TQVXPage* TQVXPageManager::AddPage(int32_t session_id, uint16_t page_type, int32_t unset_from) {
  SessionPages& entry = SessionEntry(session_id);
  auto page = NewPage();
  if (unset_from < page_size_) page->LeaveUnsetOnAlloc(unset_from);
  AllocatePage(*page);
  // A manager that lends its pages buffers of its own took no buffer for it to shape.
  page->LeaveUnsetOnAlloc(page_size_);
  if (page->PageNo() == -1) throw EQVXException(20064, "Invalid page number");
  page->use_count_ = 1;
  page->dirty_ = true;
  page->loaded_ = false;
  if (page_header_size_ > 0) {
    page_header::SetPageType(page->GetBuffer(), page_type);
    page_header::SetWriteCounter(page->GetBuffer(), RandomWriteCounter());
  }
  page->session_id_ = session_id;
  page->list_ = &entry.dirty;
  // A stale cached copy of a number that was freed and handed out again must not survive.
  FreeListPage(cache_, page->PageNo());
  const int32_t page_no = page->PageNo();
  TQVXPage* added = entry.dirty.Add(std::move(page));
  entry.added.push_back(page_no);
  return added;
}

TQVXPage* TQVXPageManager::GetPage(int32_t session_id, int32_t page_no, uint16_t page_type,
                                   bool synchronize) {
  if (session_id == -1) throw EQVXException(20186, "Invalid Session ID");
  SessionPages& entry = SessionEntry(session_id);
  TQVXPage* page = entry.dirty.Find(page_no);
  if (page == nullptr) {
    page = cache_.Find(page_no);
    if (page == nullptr) {
      page = ReadIntoCache(session_id, page_no, page_type);
    } else {
      // Checked before a reload, which would change the bytes under the other session.
      if (page->use_count_ > 0 && page->session_id_ != session_id) {
        // Pages given back may have left the cache (a changed one to its session's dirty list,
        // an unused one evicted): the page is looked up again.
        if (GiveBackHeldPages()) return TQVXPageManager::GetPage(session_id, page_no, page_type, synchronize);
        throw EQVXException(20090, "Page is used by other session");
      }
      if (synchronize && !IsCachedPageCurrent(session_id, *page)) {
        rtl::ScopeGuard forget_page([&] {
          if (page->use_count_ == 0) cache_.Delete(page_no);
        });
        ReloadPage(*page);
        forget_page.Dismiss();
        RememberPageStamp(session_id, *page);
      }
    }
    if (page->use_count_ == 0) ++entry.cached_pages_in_use;
  } else if (page->use_count_ > 0 && page->session_id_ != session_id) {
    if (GiveBackHeldPages()) return TQVXPageManager::GetPage(session_id, page_no, page_type, synchronize);
    throw EQVXException(20090, "Page is used by other session");
  }
  page->session_id_ = session_id;
  ++page->use_count_;
  return page;
}

std::unique_ptr<TQVXPage> TQVXPageManager::TakePageForReading() {
  // A cache that the new page fills would give back its least recently used unused page when
  // that page is put back: that page leaves now instead and lends its object and buffer, so that
  // a long read (a scan larger than the cache) allocates nothing per page.
  if (cache_.Count() + 1 >= cache_capacity_) {
    TQVXPage* oldest = cache_.EvictionCandidate();
    if (oldest != nullptr && oldest->use_count_ == 0 && oldest->OwnsBuffer() &&
        oldest->GetBuffer() != nullptr) {
      std::unique_ptr<TQVXPage> reused = cache_.GiveUp(oldest->PageNo());
      reused->ResetForReuse();
      return reused;
    }
  }
  return NewPage();
}

TQVXPage* TQVXPageManager::ReadIntoCache(int32_t session_id, int32_t page_no, uint16_t page_type) {
  std::unique_ptr<TQVXPage> fresh = TakePageForReading();
  fresh->page_no_ = page_no;
  fresh->session_id_ = session_id;
  fresh->list_ = &cache_;
  TQVXPage* page = cache_.Add(std::move(fresh));
  // A page that could not be read or is not what was asked for is never served later.
  rtl::ScopeGuard forget_page([&] { cache_.Delete(page_no); });
  if (!ReadPage(*page)) throw EQVXException(10468, "Cannot read page %d", {page_no});
  if (page_header_size_ > 0 && page_type != kAnyPageType) {
    const uint16_t found = page_header::PageType(page->GetBuffer());
    if (found != page_type) {
      throw EQVXException(20153,
                          "Invalid page type. Possibly data is corrupted. Expected type %d, but found %d",
                          {static_cast<int>(page_type), static_cast<int>(found)});
    }
  }
  forget_page.Dismiss();
  RememberPageStamp(session_id, *page);
  return page;
}

void TQVXPageManager::PutPage(TQVXPage* page) {
  if (page == nullptr || page->use_count_ <= 0) {
    // Giving a page back twice would let its buffer go while someone still works on it.
    throw EQVXException(20163, "Page %d is not in use", {page == nullptr ? -1 : page->PageNo()});
  }
  --page->use_count_;
  if (page->use_count_ > 0) return;
  page->loaded_ = false;
  if (page->list_ != &cache_) return;

  SessionPages& entry = SessionEntry(page->session_id_);
  --entry.cached_pages_in_use;
  if (page->dirty_) {
    std::unique_ptr<TQVXPage> owned = cache_.Take(page->PageNo());
    owned->list_ = &entry.dirty;
    entry.dirty.Add(std::move(owned));
    return;
  }
  cache_.Touch(*page);
  if (cache_.Count() >= cache_capacity_) EvictLeastRecentlyUsed();
}

void TQVXPageManager::EvictLeastRecentlyUsed() {
  // At most the first candidate leaves, and not while it is in use: the cache may stay above its
  // capacity until a later call.
  TQVXPage* candidate = cache_.EvictionCandidate();
  if (candidate == nullptr || candidate->use_count_ != 0) return;
  cache_.GiveUp(candidate->PageNo());
}

void TQVXPageManager::RemovePage(int32_t session_id, int32_t page_no) {
  SessionPages& entry = SessionEntry(session_id);
  if (entry.removed_set.insert(page_no).second) entry.removed.push_back(page_no);
}

void TQVXPageManager::CheckSessionPagesReleased(int32_t session_id) const {
  const SessionPages* entry = FindSessionPages(session_id);
  if (entry == nullptr) return;
  if (entry->cached_pages_in_use > 0) throw EQVXException(20152, "Some session pages are not released");
  for (const auto& [page_no, page] : entry->dirty.Pages()) {
    if (!page->dirty_) throw EQVXException(20085, "Invalid dirty page");
    if (page->use_count_ > 0) throw EQVXException(20086, "Cannot write used page");
  }
}

void TQVXPageManager::AddDeferredChanges(TQVXDeferredPageChanges& changes) {
  if (std::find(deferred_changes_.begin(), deferred_changes_.end(), &changes) == deferred_changes_.end()) {
    deferred_changes_.push_back(&changes);
  }
}

void TQVXPageManager::RemoveDeferredChanges(TQVXDeferredPageChanges& changes) {
  std::erase(deferred_changes_, &changes);
}

void TQVXPageManager::AddPageHolder(TPageHolder& holder) {
  if (std::find(page_holders_.begin(), page_holders_.end(), &holder) == page_holders_.end()) {
    page_holders_.push_back(&holder);
  }
}

void TQVXPageManager::RemovePageHolder(TPageHolder& holder) {
  std::erase(page_holders_, &holder);
}

bool TQVXPageManager::GiveBackHeldPages() noexcept {
  bool gave = false;
  for (TPageHolder* holder : page_holders_) gave = holder->GiveBackPage() || gave;
  return gave;
}

void TQVXPageManager::WriteDeferredChanges(int32_t session_id) {
  for (TQVXDeferredPageChanges* changes : deferred_changes_) changes->WriteDeferred(session_id);
}

void TQVXPageManager::ApplySessionPages(int32_t session_id) {
  GiveBackHeldPages();
  WriteDeferredChanges(session_id);
  CheckSessionPagesReleased(session_id);
  SessionPages* entry = FindSessionPages(session_id);
  if (entry == nullptr) return;
  rtl::ScopeGuard reopen([entry, this] { ReopenSessionPages(*entry); });
  WriteSessionPages(*entry);
  reopen.Dismiss();
  EndSessionCommit(*entry);
}

void TQVXPageManager::ReturnToCache(std::unique_ptr<TQVXPage> page) {
  if (cache_.Count() >= cache_capacity_) return;  // freed
  if (TQVXPage* cached = cache_.Find(page->PageNo())) {
    // Another session read the old version meanwhile; the written one replaces it unless
    // that copy is in use.
    if (cached->use_count_ > 0) return;
    cache_.Delete(page->PageNo());
  }
  page->list_ = &cache_;
  cache_.Add(std::move(page));
}

void TQVXPageManager::WritePageRun(TQVXPage* const* pages, int32_t count) {
  for (int32_t i = 0; i < count; ++i) WritePage(*pages[i]);
}

void TQVXPageManager::FreePages(const std::vector<int32_t>& page_nos) {
  for (const int32_t page_no : page_nos) FreePage(page_no);
}

namespace {

// Writes the dirty pages of the entry that pass the filter and are not written yet, in
// page-number order, with write_run; pages queued for removal are not written. A bulk load
// dirties long runs of neighbouring pages: each run goes to the file in one write. A page is
// marked written (by mark_written) once its run is.
template <class Filter, class WriteRun, class MarkWritten>
void WriteDirtyPages(const TQVXSortedPageList& dirty, const std::unordered_set<int32_t>& removed,
                     const Filter& filter, const WriteRun& write_run, const MarkWritten& mark_written) {
  constexpr int32_t kMaxRun = TQVXPageManager::kMaxPageRun;
  const std::vector<TQVXPage*> pages = dirty.PagesInNumberOrder();
  TQVXPage* run[kMaxRun];
  for (auto next = pages.begin(); next != pages.end();) {
    int32_t count = 0;
    for (; next != pages.end() && count < kMaxRun; ++next) {
      const int32_t page_no = (*next)->PageNo();
      if (!(*next)->Dirty() || removed.count(page_no) != 0 || !filter(page_no)) continue;
      if (count > 0 && page_no != run[count - 1]->PageNo() + 1) break;
      run[count++] = *next;
    }
    if (count == 0) continue;
    write_run(run, count);
    for (int32_t i = 0; i < count; ++i) mark_written(*run[i]);
  }
}

}  // namespace

void TQVXPageManager::SetAddedPagesFirst(int32_t session_id, bool first) {
  if (first) {
    added_pages_first_.insert(session_id);
  } else {
    added_pages_first_.erase(session_id);
  }
}

void TQVXPageManager::WriteAddedSessionPages(SessionPages& entry) {
  if (entry.added.empty()) return;
  // The dirty pages come in number order: a sorted copy of the added ones is walked beside them.
  std::vector<int32_t> added = entry.added;
  std::sort(added.begin(), added.end());
  auto next_added = added.begin();
  WriteDirtyPages(
      entry.dirty, entry.removed_set,
      [&](int32_t page_no) {
        next_added = std::lower_bound(next_added, added.end(), page_no);
        return next_added != added.end() && *next_added == page_no;
      },
      [this](TQVXPage* const* run, int32_t count) { WritePageRun(run, count); },
      [](TQVXPage& page) { page.dirty_ = false; });
}

void TQVXPageManager::WriteSessionPages(SessionPages& entry) {
  ++session_end_count_;
  // Dirty pages first.
  WriteDirtyPages(
      entry.dirty, entry.removed_set, [](int32_t) { return true; },
      [this](TQVXPage* const* run, int32_t count) { WritePageRun(run, count); },
      [](TQVXPage& page) { page.dirty_ = false; });
  // Then the removed pages, so that a failed write never leaves a page freed whose
  // replacement was not stored.
  FreePages(entry.removed);
}

void TQVXPageManager::EndSessionCommit(SessionPages& entry) {
  for (const int32_t page_no : entry.removed) {
    FreeListPage(entry.dirty, page_no);
    FreeListPage(cache_, page_no);
  }
  for (TQVXPage* page : entry.dirty.PagesInNumberOrder()) ReturnToCache(entry.dirty.Take(page->PageNo()));
  entry.removed.clear();
  entry.removed_set.clear();
  entry.added.clear();
  entry.return_point.reset();
}

void TQVXPageManager::ReopenSessionPages(SessionPages& entry) noexcept {
  for (const auto& [page_no, page] : entry.dirty.Pages()) page->dirty_ = true;
}

void TQVXPageManager::FreeListPage(TQVXSortedPageList& list, int32_t page_no) {
  TQVXPage* page = list.Find(page_no);
  if (page == nullptr) return;
  // A cursor keeps the page its last read stood on until its next read: such a page goes back
  // first, so that no holder is left pointing at a page that is gone.
  if (&list == &cache_ && page->use_count_ > 0 && GiveBackHeldPages()) {
    page = list.Find(page_no);
    if (page == nullptr) return;
  }
  if (&list == &cache_ && page->use_count_ > 0) {
    if (SessionPages* holder = FindSessionPages(page->session_id_)) --holder->cached_pages_in_use;
  }
  list.Delete(page_no);
}

void TQVXPageManager::DropCachedPages() {
  // A cache none of whose pages is held (a database closing) goes at once, not page by page.
  const auto& pages = cache_.Pages();
  if (std::all_of(pages.begin(), pages.end(),
                  [](const auto& entry) { return entry.second->use_count_ == 0; })) {
    cache_.Clear();
    return;
  }
  std::vector<int32_t> unused;
  for (const auto& [page_no, page] : cache_.Pages()) {
    if (page->use_count_ == 0) unused.push_back(page_no);
  }
  for (int32_t page_no : unused) cache_.Delete(page_no);
}

void TQVXPageManager::CancelSessionPages(int32_t session_id) {
  GiveBackHeldPages();
  for (TQVXDeferredPageChanges* changes : deferred_changes_) changes->DropDeferred(session_id);
  SessionPages* entry = FindSessionPages(session_id);
  if (entry == nullptr) return;
  ++session_end_count_;
  for (const auto& [page_no, page] : entry->dirty.Pages()) {
    if (!page->dirty_) throw EQVXException(20087, "Invalid index page");
    if (page->use_count_ > 0) throw EQVXException(20088, "Cannot remove used page");
  }
  if (entry->return_point != nullptr) {
    ReturnSessionPages(*entry);
    return;
  }
  entry->dirty.Clear();
  // The lists are emptied before any page goes back: a page whose release fails (a failing
  // disk) stays allocated and is lost, but the session is left clean and the others still go.
  std::vector<int32_t> added = std::move(entry->added);
  entry->removed.clear();
  entry->removed_set.clear();
  entry->added.clear();
  std::exception_ptr failure;
  for (const int32_t page_no : added) {
    try {
      FreePage(page_no);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void TQVXPageManager::HandOverSessionPages(int32_t from, int32_t to) {
  if (from == to) return;
  GiveBackHeldPages();
  // What to holds now is where its rollbacks return to: its deferred changes belong in it.
  WriteDeferredChanges(from);
  WriteDeferredChanges(to);
  SessionEntry(from);
  SessionPages& target = SessionEntry(to);
  SessionPages& source = *FindSessionPages(from);
  // Everything is checked before anything moves.
  CheckSessionPagesReleased(from);
  std::vector<int32_t> moved;
  for (const auto& [page_no, page] : source.dirty.Pages()) {
    if (target.dirty.Contains(page_no)) throw EQVXException(20090, "Page is used by other session");
    moved.push_back(page_no);
  }
  for (const int32_t page_no : moved) {
    std::unique_ptr<TQVXPage> page = source.dirty.Take(page_no);
    page->session_id_ = to;
    page->list_ = &target.dirty;
    target.dirty.Add(std::move(page));
  }
  target.added.insert(target.added.end(), source.added.begin(), source.added.end());
  for (const int32_t page_no : source.removed) {
    if (target.removed_set.insert(page_no).second) target.removed.push_back(page_no);
  }
  source.added.clear();
  source.removed.clear();
  source.removed_set.clear();

  auto point = std::make_unique<ReturnPoint>();
  for (const auto& [page_no, page] : target.dirty.Pages()) {
    page->ZeroUnsetTail();
    point->pages.emplace_back(page_no,
                              std::vector<uint8_t>(page->GetBuffer(), page->GetBuffer() + page_size_));
  }
  point->added = target.added;
  point->removed = target.removed;
  target.return_point = std::move(point);
}

void TQVXPageManager::WriteSessionPagesAhead(int32_t session_id, const std::vector<int32_t>& page_nos) {
  const SessionPages* entry = FindSessionPages(session_id);
  if (entry == nullptr) return;
  for (const int32_t page_no : page_nos) {
    if (TQVXPage* page = entry->dirty.Find(page_no)) WritePage(*page);
  }
}

void TQVXPageManager::ReturnSessionPages(SessionPages& entry) {
  ++session_end_count_;
  const ReturnPoint& point = *entry.return_point;
  // The pages changed since the point go unwritten; the point's own get their bytes of then.
  std::unordered_set<int32_t> kept;
  for (const auto& [page_no, bytes] : point.pages) kept.insert(page_no);
  std::vector<int32_t> dropped;
  for (const auto& [page_no, page] : entry.dirty.Pages()) {
    if (kept.count(page_no) == 0) dropped.push_back(page_no);
  }
  for (const int32_t page_no : dropped) entry.dirty.Delete(page_no);
  for (const auto& [page_no, bytes] : point.pages) {
    TQVXPage* page = entry.dirty.Find(page_no);
    if (page == nullptr) throw EQVXException(20087, "Invalid index page");
    std::copy(bytes.begin(), bytes.end(), page->GetBuffer());
  }
  // Pages added since the point go back to the free pool, as a plain rollback gives them back.
  const std::unordered_set<int32_t> added_before(point.added.begin(), point.added.end());
  std::vector<int32_t> added_since;
  for (const int32_t page_no : entry.added) {
    if (added_before.count(page_no) == 0) added_since.push_back(page_no);
  }
  entry.added = point.added;
  entry.removed = point.removed;
  entry.removed_set = std::unordered_set<int32_t>(point.removed.begin(), point.removed.end());
  std::exception_ptr failure;
  for (const int32_t page_no : added_since) {
    try {
      FreePage(page_no);
    } catch (...) {  // the other pages still go back; the first failure is reported
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

bool TQVXPageManager::HasUncommittedPages() const {
  return std::any_of(sessions_.begin(), sessions_.end(),
                     [](const auto& entry) { return !entry->dirty.Empty(); });
}

void TQVXPageManager::CheckAllCommitted() const {
  if (HasUncommittedPages()) throw EQVXException(20097, "Cannot free not commited pages");
}

const TQVXSortedPageList* TQVXPageManager::SessionDirtyPages(int32_t session_id) const {
  const SessionPages* entry = FindSessionPages(session_id);
  return entry == nullptr ? nullptr : &entry->dirty;
}

std::vector<int32_t> TQVXPageManager::SessionAddedPages(int32_t session_id) const {
  const SessionPages* entry = FindSessionPages(session_id);
  if (entry == nullptr) return {};
  return entry->added;
}

std::vector<int32_t> TQVXPageManager::SessionRemovedPages(int32_t session_id) const {
  const SessionPages* entry = FindSessionPages(session_id);
  if (entry == nullptr) return {};
  return entry->removed;
}

}  // namespace qvx
