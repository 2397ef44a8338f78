#include "engine/storage/free_space_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/qvx_exception.h"
#include "engine/storage/page_header.h"
#include "engine/storage/page_type.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// The first byte of a map that is not 0xFF (a byte with a free page or extent), or end. A file
// that grows by a bulk load looks past every used page's bits at each allocation: eight bytes
// are looked at in one step.
const uint8_t* FirstByteWithRoom(const uint8_t* data, const uint8_t* end) {
  for (; end - data >= 8; data += 8) {
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    if (word != ~uint64_t{0}) break;
  }
  return std::find_if(data, end, [](uint8_t b) { return b != 0xFF; });
}

}  // namespace

TQVXDatabaseFreeSpaceManager::TQVXDatabaseFreeSpaceManager(TQVXFreeSpaceHost& host)
    : host_(&host),
      pages_per_extent_(host.Header().PagesPerExtent()),
      pages_per_pfs_(int64_t{host.MapDataSize()} * 8),
      extents_per_eam_(int64_t{host.MapDataSize()} * 4),
      pages_per_eam_(extents_per_eam_ * pages_per_extent_),
      map_tests_fit_(pages_per_pfs_ > 0 && pages_per_pfs_ <= UINT32_MAX && pages_per_eam_ > 0 &&
                     pages_per_eam_ <= UINT32_MAX),
      pfs_multiple_(map_tests_fit_ ? static_cast<uint32_t>(pages_per_pfs_) : 1),
      eam_multiple_(map_tests_fit_ ? static_cast<uint32_t>(pages_per_eam_) : 1),
      last_used_page_(host.Header().LastUsedPage()),
      page_count_(host.Header().PageCount()) {}

bool TQVXDatabaseFreeSpaceManager::IsMapPage(int32_t page_no) const {
  // Asked at every page fetch: a multiplication per test instead of a division.
  if (page_no > 0 && map_tests_fit_) {
    const uint32_t n = static_cast<uint32_t>(page_no);
    if (pfs_multiple_.Divides(n) || eam_multiple_.Divides(n)) return true;
    return pfs_multiple_.Divides(n - 1) && eam_multiple_.Divides(n - 1);
  }
  const int64_t n = page_no;
  if (n % pages_per_pfs_ == 0 || n % pages_per_eam_ == 0) return true;
  return (n - 1) % pages_per_pfs_ == 0 && (n - 1) % pages_per_eam_ == 0;
}

void TQVXDatabaseFreeSpaceManager::CheckNotMapPage(int32_t page_no) const {
  if (IsMapPage(page_no)) throw EQVXException(30434, "Cannot delete PFS or EAM page. PageNo=%d", {page_no});
}

int64_t TQVXDatabaseFreeSpaceManager::EamPageNo(int64_t eam_index) const {
  const int64_t first = eam_index * pages_per_eam_;
  return first % pages_per_pfs_ == 0 ? first + 1 : first;
}

int32_t TQVXDatabaseFreeSpaceManager::GrowthStep() const {
  if (page_count_ == 0) return 6;
  // Every growth waits for the disk (the new size is synced before the header counts it), so a
  // file grows by a quarter of itself: a bulk load waits some thirty times for 10 000 pages, and
  // at most a quarter of the file stands empty at its end.
  return static_cast<int32_t>(std::max<int64_t>(page_count_ / 4, pages_per_extent_));
}

TQVXDatabaseFreeSpaceManager::WritingThrough::WritingThrough(TQVXDatabaseFreeSpaceManager& maps)
    : maps_(maps), was_writing_through_(maps.writing_through_) {
  maps_.writing_through_ = true;
}

bool TQVXDatabaseFreeSpaceManager::DefersWrites() const {
  return !writing_through_ && !repair_mode_ && host_->SoleWriter();
}

void TQVXDatabaseFreeSpaceManager::Refresh() {
  // No other open changes the sole writer's file: its header in memory is the stored one. An
  // operation that writes through first writes what allocations left in memory, onto the header
  // just read.
  if (!DefersWrites()) {
    host_->ReadHeader();
    StoreDeferredChanges(true);
  }
  const int32_t previous_page_count = page_count_;
  last_used_page_ = host_->Header().LastUsedPage();
  page_count_ = host_->Header().PageCount();
  // Map pages cut off the end of the file are made anew when it grows again.
  if (page_count_ < previous_page_count) DropMapsFrom(page_count_);
}

void TQVXDatabaseFreeSpaceManager::StoreHeaderWhenChanged() {
  TQVXDatabaseHeader& header = host_->Header();
  if (!header_unstored_ && header.LastUsedPage() == last_used_page_ && header.PageCount() == page_count_)
    return;
  header.SetLastUsedPage(last_used_page_);
  header.SetPageCount(page_count_);
  if (DefersWrites()) {
    header_unstored_ = true;
    return;
  }
  host_->WriteHeader();
  header_unstored_ = false;
}

void TQVXDatabaseFreeSpaceManager::WriteDeferredChanges() {
  if (!HasDeferredChanges()) return;
  THeldDatabaseLock lock(*host_, 20231);
  StoreDeferredChanges(false);
}

void TQVXDatabaseFreeSpaceManager::StoreDeferredChanges(bool header_read) {
  // The maps first, as each allocation wrote them before its header: a header never counts a
  // last used page whose map bit is not in the file. Each page leaves the list once written,
  // so a failing write leaves the rest listed for the next attempt.
  while (!unstored_maps_.empty()) {
    const int64_t page_no = *unstored_maps_.begin();
    auto kept = maps_.find(page_no);
    if (kept != maps_.end()) host_->WriteMapPage(*kept->second);
    unstored_maps_.erase(unstored_maps_.begin());
  }
  if (header_unstored_) {
    // The header as stored, with this open's last used page: its state byte and counters stay
    // whatever the file says now, which for the sole writer is the header in memory.
    if (!header_read) {
      if (host_->SoleWriter()) {
        KeepDeferredCounts(host_->Header());
      } else {
        host_->ReadHeader();
      }
    }
    host_->WriteHeader();
    header_unstored_ = false;
  }
}

void TQVXDatabaseFreeSpaceManager::KeepDeferredCounts(TQVXDatabaseHeader& header) const {
  if (header_unstored_) header.SetLastUsedPage(last_used_page_);
}

void TQVXDatabaseFreeSpaceManager::DropKeptMaps() {
  ForgetLastMaps();
  std::erase_if(maps_, [this](const auto& entry) { return unstored_maps_.count(entry.first) == 0; });
}

void TQVXDatabaseFreeSpaceManager::BeginOperation() {
  if (host_->SharedWithOtherProcesses()) DropKeptMaps();
}

void TQVXDatabaseFreeSpaceManager::DropMapsFrom(int64_t first_gone_page) {
  ForgetLastMaps();
  std::erase_if(maps_, [first_gone_page](const auto& entry) { return entry.first >= first_gone_page; });
  unstored_maps_.erase(unstored_maps_.lower_bound(first_gone_page), unstored_maps_.end());
}

TQVXPage& TQVXDatabaseFreeSpaceManager::ReadMap(int64_t page_no, uint16_t wanted_type, int32_t error_code) {
  // A run of allocations asks for the same PFS and EAM page several times each: the one of each
  // kind found last answers without a lookup.
  TLastMap& last = wanted_type == ptEAM ? last_eam_ : last_pfs_;
  if (last.page != nullptr && last.page_no == page_no &&
      page_header::PageType(last.page->GetBuffer()) == wanted_type)
    return *last.page;
  auto kept = maps_.find(page_no);
  if (kept == maps_.end()) {
    std::unique_ptr<TQVXPage> page = host_->NewMapPage(static_cast<int32_t>(page_no));
    host_->ReadMapPage(*page);
    kept = maps_.emplace(page_no, std::move(page)).first;
  }
  TQVXPage& page = *kept->second;
  rtl::ScopeGuard forget_map([&] {
    ForgetLastMaps();
    maps_.erase(kept);
  });
  CheckPageType(page_header::PageType(page.GetBuffer()), wanted_type, error_code);
  forget_map.Dismiss();
  last = TLastMap{page_no, &page};
  return page;
}

void TQVXDatabaseFreeSpaceManager::WriteMap(TQVXPage& page) {
  if (DefersWrites() || gathering_map_writes_) {
    unstored_maps_.insert(page.PageNo());
    return;
  }
  // The kept copy was changed but not stored.
  rtl::ScopeGuard forget_map([&] {
    unstored_maps_.erase(page.PageNo());
    ForgetLastMaps();
    maps_.erase(page.PageNo());
  });
  host_->WriteMapPage(page);
  forget_map.Dismiss();
  unstored_maps_.erase(page.PageNo());
}

void TQVXDatabaseFreeSpaceManager::MakeMapPage(int64_t page_no, uint16_t page_type) {
  std::unique_ptr<TQVXPage> page = host_->NewMapPage(static_cast<int32_t>(page_no));
  page_header::SetPageType(page->GetBuffer(), page_type);
  page->GetData()[0] = 1;
  ForgetLastMaps();
  maps_.erase(page_no);
  unstored_maps_.erase(page_no);
  host_->WriteMapPage(*page);
  maps_.emplace(page_no, std::move(page));
}

int32_t TQVXDatabaseFreeSpaceManager::AllocateDeferred() {
  // A failure may leave a kept map page half changed: at worst a page marked in use that
  // nobody got, lost but never handed out twice.
  rtl::ScopeGuard forget_maps([this] { DropKeptMaps(); });
  Refresh();
  const int32_t page_no = FindFreePage();
  if (page_no >= 0) {
    last_used_page_ = std::max(last_used_page_, page_no);
    StoreHeaderWhenChanged();
  }
  forget_maps.Dismiss();
  return page_no;
}

int32_t TQVXDatabaseFreeSpaceManager::GrowDeferred() {
  // As AllocateDeferred: a failure may leave a kept map page half changed. The header that
  // AppendPages writes may carry a last used page whose map bit is not in the file yet: only a
  // crash could show it, and a crash leaves such a file half written in any case.
  rtl::ScopeGuard forget_maps([this] { DropKeptMaps(); });
  Refresh();
  const int32_t page_no = Grow();
  last_used_page_ = std::max(last_used_page_, page_no);
  StoreHeaderWhenChanged();
  forget_maps.Dismiss();
  return page_no;
}

int32_t TQVXDatabaseFreeSpaceManager::AllocatePage(int32_t /*hint*/) {
  // A bulk load allocates thousands of pages: the sole writer takes each from the kept maps
  // without the lock or a system call. Its map bits and last used page reach the file before
  // the commit that writes the pages (or the next operation that writes through), in the order
  // and under the lock of the allocations themselves. A crash before that finds the file as
  // before the allocations: none of the pages was written, so none is lost or handed out
  // twice, and the file stays consistent.
  if (DefersWrites()) {
    const int32_t page_no = AllocateDeferred();
    if (page_no >= 0) return page_no;
    if (host_->SyncsHeldBack()) return GrowDeferred();
  }
  THeldDatabaseLock lock(*host_, 20231);
  // A failure may leave a kept map page different from the file.
  rtl::ScopeGuard forget_maps([this] { DropKeptMaps(); });
  const WritingThrough writing_through(*this);
  BeginOperation();
  Refresh();
  int32_t page_no = FindFreePage();
  if (page_no < 0) page_no = Grow();
  last_used_page_ = std::max(last_used_page_, page_no);
  StoreHeaderWhenChanged();
  return page_no;
}

void TQVXDatabaseFreeSpaceManager::FreePage(int32_t page_no) {
  FreePages({page_no});
}

void TQVXDatabaseFreeSpaceManager::FreePages(const std::vector<int32_t>& page_nos) {
  if (page_nos.empty()) return;
  THeldDatabaseLock lock(*host_, 20232);
  rtl::ScopeGuard forget_maps([this] { DropKeptMaps(); });
  const WritingThrough writing_through(*this);
  BeginOperation();
  // Writing through, Refresh stores whatever was left unstored: what is listed after it is ours.
  Refresh();
  // Should a write fail, the map pages changed and not yet written are no longer listed, so that
  // forget_maps drops them with the rest (they are read again from the file), and the counts go
  // back to the header's.
  rtl::ScopeGuard unlist_changed([this] {
    unstored_maps_.clear();
    last_used_page_ = host_->Header().LastUsedPage();
    page_count_ = host_->Header().PageCount();
  });
  bool sought = false;
  for (const int32_t page_no : page_nos) {
    {
      gathering_map_writes_ = true;
      auto stop_gathering = rtl::ScopeExit([this] { gathering_map_writes_ = false; });
      SetPageUsed(page_no, false);
    }
    // The first search walks down from the end of the file; after it only freeing the last used
    // page can change it.
    if (!sought || page_no >= last_used_page_) last_used_page_ = FindLastUsedPage();
    sought = true;
    const int32_t spare = page_count_ - last_used_page_ - 1;
    const int32_t step = GrowthStep();
    if (spare >= step) {
      // The maps as they are now reach the file before it shrinks. The new last used page is
      // stored before the header stops counting the pages behind it, in a write of its own. The
      // header that drops them with the old last used page (past the new end of the file) and a
      // process killed before the next header write, or that write torn after its page count,
      // left a header counting fewer pages than its last used page: no open accepts that as a
      // database, so no repair could be offered.
      WriteGatheredMaps();
      StoreHeaderWhenChanged();
      host_->DropLastPages(spare / step * step);
      page_count_ = host_->Header().PageCount();
      DropMapsFrom(page_count_);
    }
  }
  WriteGatheredMaps();
  unlist_changed.Dismiss();
  StoreHeaderWhenChanged();
}

void TQVXDatabaseFreeSpaceManager::WriteGatheredMaps() {
  while (!unstored_maps_.empty()) {
    auto kept = maps_.find(*unstored_maps_.begin());
    if (kept != maps_.end()) host_->WriteMapPage(*kept->second);
    unstored_maps_.erase(unstored_maps_.begin());
  }
}

int32_t TQVXDatabaseFreeSpaceManager::RecountLastUsedPage() {
  THeldDatabaseLock lock(*host_, 20231);
  rtl::ScopeGuard forget_maps([this] { DropKeptMaps(); });
  const WritingThrough writing_through(*this);
  BeginOperation();
  Refresh();
  // The search walks down from the end of the file whatever the header said.
  last_used_page_ = page_count_ - 1;
  last_used_page_ = FindLastUsedPage();
  StoreHeaderWhenChanged();
  return last_used_page_;
}

int32_t TQVXDatabaseFreeSpaceManager::FindFreePage() {
  if (last_used_page_ == -1) return -1;
  const int64_t last_eam = std::max(page_count_ - 1, 0) / pages_per_eam_;
  int32_t page_no = SearchEam(last_eam);
  for (int64_t eam = 0; page_no < 0 && eam < last_eam; ++eam) page_no = SearchEam(eam);
  if (page_no >= 0) SetPageUsed(page_no, true);
  return page_no;
}

int32_t TQVXDatabaseFreeSpaceManager::SearchEam(int64_t eam_index) {
  const int32_t data_size = host_->MapDataSize();
  int64_t extent = -1;
  {
    const uint8_t* data = ReadMap(EamPageNo(eam_index), ptEAM, 30423).GetData();
    const uint8_t* end = data + data_size;
    const uint8_t* byte = FirstByteWithRoom(data, end);
    if (byte == end) return -1;
    for (int pair = 0; pair < 4; ++pair) {
      if ((*byte & (2 << (2 * pair))) == 0) {
        extent = eam_index * extents_per_eam_ + (byte - data) * 4 + pair;
        break;
      }
    }
    if (extent < 0) return -1;
  }
  const int64_t first_pfs = extent * pages_per_extent_ / pages_per_pfs_;
  int64_t last_pfs = ((extent + 1) * pages_per_extent_ - 1) / pages_per_pfs_;
  if (first_pfs * pages_per_pfs_ >= page_count_) return -1;
  while (last_pfs * pages_per_pfs_ >= page_count_) --last_pfs;
  for (int64_t pfs_index = first_pfs; pfs_index <= last_pfs; ++pfs_index) {
    const uint8_t* data = ReadMap(pfs_index * pages_per_pfs_, ptPFS, 30423).GetData();
    const uint8_t* end = data + data_size;
    const uint8_t* byte = FirstByteWithRoom(data, end);
    if (byte == end) continue;
    int bit = 0;
    while ((*byte >> bit) & 1) ++bit;
    const int64_t page_no = pfs_index * pages_per_pfs_ + (byte - data) * 8 + bit;
    return page_no < page_count_ ? static_cast<int32_t>(page_no) : -1;
  }
  return -1;
}

int32_t TQVXDatabaseFreeSpaceManager::Grow() {
  const bool empty = last_used_page_ == -1;
  const int64_t before = std::max(page_count_ - 1, 0);
  const int64_t old_last_pfs = empty ? -1 : before / pages_per_pfs_;
  const int64_t old_last_eam = empty ? -1 : before / pages_per_eam_;

  // A page already marked in use past the header's last used page was taken by an allocation
  // that died before it wrote the header: it stays taken (lost, not handed out twice).
  int32_t candidate = last_used_page_ + 1;
  while (IsMapPage(candidate) || IsMarkedUsed(candidate)) ++candidate;
  // An expected fill is served by one growth; the pages it does not take go back as any
  // trailing spare pages do.
  const int64_t room = std::numeric_limits<int32_t>::max() - int64_t{page_count_} - pages_per_extent_;
  int32_t step = static_cast<int32_t>(
      std::clamp<int64_t>(expected_pages_, GrowthStep(), std::max<int64_t>(room, GrowthStep())));
  expected_pages_ = 0;
  if (candidate >= int64_t{page_count_} + step) step = candidate - page_count_ + 1;
  // The file never ends with a map page.
  while (IsMapPage(page_count_ + step - 1)) ++step;

  host_->AppendPages(step);
  page_count_ = host_->Header().PageCount();
  const int64_t new_last_pfs = (page_count_ - 1) / pages_per_pfs_;
  const int64_t new_last_eam = (page_count_ - 1) / pages_per_eam_;
  for (int64_t pfs = old_last_pfs + 1; pfs <= new_last_pfs; ++pfs) MakeMapPage(pfs * pages_per_pfs_, ptPFS);
  for (int64_t eam = old_last_eam + 1; eam <= new_last_eam; ++eam) MakeMapPage(EamPageNo(eam), ptEAM);

  last_used_page_ = candidate;
  for (int64_t eam = old_last_eam + 1; eam <= new_last_eam; ++eam) {
    SetPageUsed(static_cast<int32_t>(EamPageNo(eam)), true);
  }
  for (int64_t pfs = old_last_pfs + 1; pfs <= new_last_pfs; ++pfs) {
    UpdateEamPair(static_cast<int32_t>(pfs * pages_per_pfs_));
  }
  SetPageUsed(last_used_page_, true);
  return last_used_page_;
}

bool TQVXDatabaseFreeSpaceManager::IsPageUsed(int32_t page_no) {
  const int64_t pfs_page = page_no / pages_per_pfs_ * pages_per_pfs_;
  if (page_no < 0 || pfs_page > last_used_page_) return false;
  BeginOperation();
  const int64_t offset = page_no - pfs_page;
  return (ReadMap(pfs_page, ptPFS, 30430).GetData()[offset / 8] >> (offset % 8)) & 1;
}

bool TQVXDatabaseFreeSpaceManager::IsMarkedUsed(int32_t page_no) {
  const int64_t pfs_page = page_no / pages_per_pfs_ * pages_per_pfs_;
  if (page_no < 0 || page_no >= page_count_ || pfs_page >= page_count_) return false;
  const int64_t offset = page_no - pfs_page;
  return (ReadMap(pfs_page, ptPFS, 30430).GetData()[offset / 8] >> (offset % 8)) & 1;
}

void TQVXDatabaseFreeSpaceManager::SetPageUsed(int32_t page_no, bool used) {
  if (page_no < 0 || page_no >= page_count_) {
    throw EQVXException(30430, "Page: %d cannot be addressed. TotalPageCount=%d", {page_no, page_count_});
  }
  const int64_t pfs_page = page_no / pages_per_pfs_ * pages_per_pfs_;
  TQVXPage& pfs = ReadMap(pfs_page, ptPFS, 30424);
  const int64_t offset = page_no - pfs_page;
  uint8_t& byte = pfs.GetData()[offset / 8];
  const uint8_t mask = static_cast<uint8_t>(1 << (offset % 8));
  if (used && (byte & mask)) throw EQVXException(30425, "Page: %d already used", {page_no});
  if (!used && !(byte & mask)) throw EQVXException(30427, "Page: %d already free", {page_no});
  byte = static_cast<uint8_t>(used ? byte | mask : byte & ~mask);
  WriteMap(pfs);
  UpdateEamPair(page_no);
}

void TQVXDatabaseFreeSpaceManager::UpdateEamPair(int32_t page_no) {
  if (page_no < 0 || page_no >= page_count_) {
    throw EQVXException(30431, "Page: %d cannot be addressed. TotalPageCount=%d", {page_no, page_count_});
  }
  const int64_t eam_index = page_no / pages_per_eam_;
  const int64_t extent = page_no / pages_per_extent_;
  const int64_t first = extent * pages_per_extent_;
  const int64_t end = std::min<int64_t>(first + pages_per_extent_, page_count_);
  // The extent's bits come from at most two PFS pages, each read once.
  const TQVXPage* pfs = nullptr;
  bool seen_used = false;
  bool seen_free = false;
  for (int64_t page = first; page < end && !(seen_used && seen_free); ++page) {
    const int64_t pfs_page = page / pages_per_pfs_ * pages_per_pfs_;
    bool used = false;
    if (pfs_page <= last_used_page_) {
      if (pfs == nullptr || pfs->PageNo() != pfs_page) {
        pfs = &ReadMap(pfs_page, ptPFS, 30430);
      }
      const int64_t offset = page - pfs_page;
      used = (pfs->GetData()[offset / 8] >> (offset % 8)) & 1;
    }
    (used ? seen_used : seen_free) = true;
  }
  const uint8_t pair = first >= end ? 0 : (seen_free ? 1 : 3);

  TQVXPage& eam = ReadMap(EamPageNo(eam_index), ptEAM, 30428);
  const int64_t local = extent - eam_index * extents_per_eam_;
  uint8_t& byte = eam.GetData()[local / 4];
  const int shift = static_cast<int>(local % 4) * 2;
  const uint8_t updated = static_cast<uint8_t>((byte & ~(3 << shift)) | (pair << shift));
  if (updated == byte) return;
  byte = updated;
  WriteMap(eam);
}

int32_t TQVXDatabaseFreeSpaceManager::FindLastUsedPage() {
  if (last_used_page_ == -1) return -1;
  const int32_t data_size = host_->MapDataSize();
  for (int64_t pfs_index = std::max(page_count_ - 1, 0) / pages_per_pfs_; pfs_index >= 0; --pfs_index) {
    const uint8_t* data = ReadMap(pfs_index * pages_per_pfs_, ptPFS, 30432).GetData();
    for (int64_t i = data_size - 1; i >= 0; --i) {
      if (data[i] == 0) continue;
      for (int bit = 7; bit >= 0; --bit) {
        const int64_t page_no = pfs_index * pages_per_pfs_ + i * 8 + bit;
        // A bit past the end of the file marks nothing (a damaged map).
        if (((data[i] >> bit) & 1) && page_no < page_count_ && !IsMapPage(static_cast<int32_t>(page_no))) {
          return static_cast<int32_t>(page_no);
        }
      }
    }
  }
  return -1;
}

}  // namespace qvx
