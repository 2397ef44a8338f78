// The page input and output of TQVXDiskPageManager: reading and writing pages with their
// encryption, freeing and allocating through the free-space maps, page currency in multi-user
// files and the commit protocol.
#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/compress/crc32.h"
#include "engine/core/qvx_exception.h"
#include "engine/storage/commit_undo.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/held_database_lock.h"
#include "engine/storage/page_header.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// Cipher failures become engine errors: a page must never go to the file or the cache half
// done.
template <class Step>
void RunCipher(Step step) {
  try {
    step();
  } catch (const EQVXException&) {
    throw;
  } catch (const std::exception& error) {
    throw EQVXException(10467, "Page cipher error: %s", {error.what()});
  }
}

}  // namespace

bool TQVXDiskPageManager::IsEncipheredPage(const TQVXPage& page) const {
  return cipher_ != nullptr && header_.Encrypted() && page.MayBeEncrypted() &&
         (free_space_ == nullptr || !free_space_->IsMapPage(page.PageNo()));
}

int32_t TQVXDiskPageManager::GetPageCount() {
  {
    // Another process may hold the database lock for the length of its commit: wait like every
    // other user of the lock instead of failing at the first refusal.
    THeldDatabaseLock lock(*this, 20236);
    ReadHeader();
  }
  SetPageCountField(header_.PageCount());
  return header_.PageCount();
}

bool TQVXDiskPageManager::IsCachedPageCurrent(int32_t session_id, TQVXPage& page) {
  if (!MultiUser()) return true;
  int32_t page_table = 0;
  int32_t page_stamp = 0;
  int32_t table_stamp = 0;
  return page.GetSessionStamp(session_id, page_table, page_stamp) &&
         table_pages_cache_.GetTableStamp(session_id, page_table, table_stamp) && page_stamp == table_stamp;
}

void TQVXDiskPageManager::RememberPageStamp(int32_t session_id, TQVXPage& page) {
  if (!MultiUser()) return;
  int32_t table_id = 0;
  int32_t table_stamp = 0;
  if (table_pages_cache_.GetCurrentTableStamp(session_id, table_id, table_stamp)) {
    page.SetSessionStamp(session_id, table_id, table_stamp);
  }
}

void TQVXDiskPageManager::AllocatePage(TQVXPage& page) {
  page.SetPageNo(FreeSpaceManager().AllocatePage(-1));
  page.AllocBuffer();
}

void TQVXDiskPageManager::WritePageWriteCounter(int32_t page_no, int32_t counter) {
  uint8_t bytes[4];
  rtl::StoreLEInt32(bytes, counter);
  file_.WriteBuffer(bytes, 20198, GetPageOffset(page_no) + page_header::kWriteCounterOffset, 4);
}

void TQVXDiskPageManager::FreePage(int32_t page_no) {
  CheckPageNumber(page_no);
  WritePageWriteCounter(page_no, page_header::kFailedReadCounter);
  FreeSpaceManager().FreePage(page_no);
}

void TQVXDiskPageManager::FreePages(const std::vector<int32_t>& page_nos) {
  for (const int32_t page_no : page_nos) {
    CheckPageNumber(page_no);
    WritePageWriteCounter(page_no, page_header::kFailedReadCounter);
  }
  FreeSpaceManager().FreePages(page_nos);
}

int32_t TQVXDiskPageManager::ReadPageWriteCounter(int32_t page_no) {
  try {
    uint8_t bytes[4];
    file_.ReadBufferEx(bytes, 20197, GetPageOffset(page_no) + page_header::kWriteCounterOffset, 4);
    return rtl::LoadLEInt32(bytes);
  } catch (...) {
    return page_header::kFailedReadCounter;
  }
}

bool TQVXDiskPageManager::ReadPage(TQVXPage& page) {
  const bool fresh = page.GetBuffer() == nullptr;
  if (fresh) page.AllocBufferForRead();
  uint8_t* buffer = page.GetBuffer();
  if (page.PageNo() < 0 || !file_.ReadBuffer(buffer, GetPageOffset(page.PageNo()), PageSize())) {
    // A fresh buffer that a short read filled in part holds no bytes it was not given.
    if (fresh) {
      std::memset(buffer, 0, static_cast<size_t>(PageSize()));
      page_header::Init(buffer);
    }
    page_header::SetWriteCounter(buffer, page_header::kFailedReadCounter);
    return false;
  }
  if (IsEncipheredPage(page)) {
    const uint8_t algorithm = page_header::Algorithm(buffer);
    if (algorithm != cipher_->Code()) {
      throw EQVXException(10466, "Invalid page encryption algorithm %d, expected %d. PageNo: %d",
                          {int{algorithm}, int{cipher_->Code()}, page.PageNo()});
    }
    RunCipher([&] { cipher_->Decrypt(page.GetData(), PageDataSize()); });
    if (CRC32(0, page.GetData(), PageDataSize()) != page_header::DataCrc(buffer)) {
      throw EQVXException(30446, "Decrypt page error. Check CRC failed. PageNo: %d", {page.PageNo()});
    }
  }
  page.SetLoaded(true);
  return true;
}

void TQVXDiskPageManager::PrepareStoredPage(TQVXPage& page, uint8_t* target) {
  page.ZeroUnsetTail();
  uint8_t* buffer = page.GetBuffer();
  page_header::SetWriteCounter(buffer, page_header::NextWriteCounter(page_header::WriteCounter(buffer)));
  if (IsEncipheredPage(page)) {
    page_header::SetAlgorithm(buffer, cipher_->Code());
    page_header::SetDataCrc(buffer, CRC32(0, page.GetData(), PageDataSize()));
  }
  std::memcpy(target, buffer, PageSize());
  // The cached buffer stays plain: the copy is enciphered.
  if (IsEncipheredPage(page)) {
    RunCipher([&] { cipher_->Encrypt(target + PageHeaderSize(), PageDataSize()); });
  }
}

void TQVXDiskPageManager::WritePage(TQVXPage& page) {
  const int64_t offset = GetPageOffset(page.PageNo());
  if (!IsEncipheredPage(page)) {
    page.ZeroUnsetTail();
    uint8_t* buffer = page.GetBuffer();
    page_header::SetWriteCounter(buffer, page_header::NextWriteCounter(page_header::WriteCounter(buffer)));
    file_.WriteBuffer(buffer, 10469, offset, PageSize());
    return;
  }
  write_scratch_.resize(PageSize());
  PrepareStoredPage(page, write_scratch_.data());
  file_.WriteBuffer(write_scratch_.data(), 10469, offset, PageSize());
}

void TQVXDiskPageManager::WritePageRun(TQVXPage* const* pages, int32_t count) {
  if (count == 1) {
    WritePage(*pages[0]);
    return;
  }
  const size_t page_size = PageSize();
  if (std::none_of(pages, pages + count, [this](TQVXPage* page) { return IsEncipheredPage(*page); })) {
    // The bytes a page's buffer holds are the bytes the file gets: nothing to copy them for.
    write_pieces_.clear();
    for (int32_t i = 0; i < count; ++i) {
      pages[i]->ZeroUnsetTail();
      uint8_t* buffer = pages[i]->GetBuffer();
      page_header::SetWriteCounter(buffer, page_header::NextWriteCounter(page_header::WriteCounter(buffer)));
      write_pieces_.emplace_back(buffer, page_size);
    }
    file_.WriteGathered(write_pieces_, 10469, GetPageOffset(pages[0]->PageNo()));
    return;
  }
  if (write_scratch_.size() < page_size * static_cast<size_t>(count)) {
    write_scratch_.resize(page_size * static_cast<size_t>(count));
  }
  for (int32_t i = 0; i < count; ++i) {
    PrepareStoredPage(*pages[i], write_scratch_.data() + page_size * static_cast<size_t>(i));
  }
  file_.WriteBuffer(write_scratch_.data(), 10469, GetPageOffset(pages[0]->PageNo()),
                    static_cast<int64_t>(page_size) * count);
}

void TQVXDiskPageManager::CheckPageNumber(int32_t page_no) {
  if (page_no >= 0 && page_no < header_.PageCount()) return;
  // Another process may have grown the file since the header was read.
  if (page_no >= 0 && MultiUser() && page_no < GetPageCount()) return;
  throw EQVXException(10471, "Invalid PageNo = %d", {page_no});
}

void TQVXDiskPageManager::RemovePage(int32_t session_id, int32_t page_no) {
  FreeSpaceManager().CheckNotMapPage(page_no);
  CheckPageNumber(page_no);
  TQVXPageManager::RemovePage(session_id, page_no);
}

TQVXPage* TQVXDiskPageManager::GetPage(int32_t session_id, int32_t page_no, uint16_t page_type,
                                       bool synchronize) {
  // A commit of this open that could not be put back left its pages in the file, perhaps half
  // written: a read would meet them and report them as some other damage, or not at all. It
  // hears what every reader of the marked file hears, until the file is opened again.
  if (commits_refused_) throw EQVXException(20384, "The database was not closed correctly and needs repair");
  FreeSpaceManager().CheckNotMapPage(page_no);
  CheckPageNumber(page_no);
  return TQVXPageManager::GetPage(session_id, page_no, page_type, synchronize);
}

void TQVXDiskPageManager::ReloadPage(TQVXPage& page) {
  if (!MultiUser()) return;
  const int32_t stored = ReadPageWriteCounter(page.PageNo());
  uint8_t* buffer = page.GetBuffer();
  if (stored == page_header::kFailedReadCounter || stored == page_header::WriteCounter(buffer)) {
    page_header::SetWriteCounter(buffer, stored);
    return;
  }
  if (!ReadPage(page)) throw EQVXException(10468, "Cannot read page %d", {page.PageNo()});
}

std::unique_ptr<TQVXPage> TQVXDiskPageManager::NewMapPage(int32_t page_no) {
  std::unique_ptr<TQVXPage> page = NewPage();
  page->SetPageNo(page_no);
  page->AllocBuffer();
  return page;
}

void TQVXDiskPageManager::ReadMapPage(TQVXPage& page) {
  if (!ReadPage(page)) throw EQVXException(10468, "Cannot read page %d", {page.PageNo()});
}

void TQVXDiskPageManager::WriteMapPage(TQVXPage& page) {
  WritePage(page);
}

bool TQVXDiskPageManager::StoredStateNeedsRepair() {
  if (!file_.Opened() || (free_space_ != nullptr && free_space_->RepairMode())) return false;
  // This open's own commit left the mark: it is known without reading the header.
  if (commits_refused_) return true;
  try {
    // Every multi-user read asks, so the sound file answers with one byte read without the lock:
    // nothing but a repair writes over the mark of a commit cut short, so a consistent state
    // means no such commit came before the read. A state 1 may be the mark of a commit that is
    // still running: under the lock, which that commit holds to its end, the header tells.
    uint8_t state = 0;
    if (file_.ReadBuffer(&state, base_offset_ + TQVXDatabaseHeader::kStateOffset, 1) &&
        state == kStateConsistent)
      return false;
    THeldDatabaseLock lock(*this, 20213);
    ReadHeader();
  } catch (const EQVXException&) {
    // Asked on the way out of another error: that one stands.
    return false;
  }
  return header_.State() != kStateConsistent;
}

void TQVXDiskPageManager::ApplySessionPages(int32_t session_id) {
  GiveBackHeldPages();
  WriteDeferredChanges(session_id);
  SessionPages* entry = FindSessionPages(session_id);
  if (entry == nullptr || !entry->HasChanges()) return;
  // Everything that can refuse the commit is checked before the file is touched.
  if (commits_refused_) {
    throw EQVXException(20385,
                        "Cannot commit changes. An earlier commit failed while writing; the database must be "
                        "opened again");
  }
  CheckSessionPagesReleased(session_id);
  THeldDatabaseLock lock(*this, 20213);
  const bool repairing = free_space_ != nullptr && free_space_->RepairMode();
  // A file whose syncs are held back is read by this open alone until the hold ends, and a crash
  // before then leaves it half written in any case: the commit writes its pages, and the maps,
  // the id counter and the header follow once, when the hold ends.
  const bool pages_only = HeldForThisOpenAlone() && !repairing;
  if (!pages_only) {
    // What allocations left in memory reaches the file before anything of the commit, as if
    // they had written it themselves: a page of the commit is never in a file whose maps call
    // it free.
    if (free_space_ != nullptr) free_space_->WriteDeferredChanges();
    // So do the ids taken alone: the pages of the commit may name them.
    WriteNextObjectID();
  }
  // No other open changes the sole writer's file: its header in memory is the stored one (a
  // write of it that failed refused every later commit).
  if (!SoleWriter() || repairing) ReadHeader();
  // State 1 in the file: a commit (of another process, or of an earlier open of this one) was
  // cut short and its pages may be half written. Marking the file consistent now would hide
  // that for good, so only a repair (which copies the file) may write to it, and it leaves the
  // mark in place.
  const bool damaged = header_.State() != kStateConsistent;
  if (damaged && !(free_space_ != nullptr && free_space_->RepairMode())) {
    throw EQVXException(20384,
                        "Cannot commit changes. The database was not closed correctly and needs repair");
  }
  // From here on pages of this commit may reach the file. A failure puts back every byte of the
  // file that the commit overwrote (see TQVXCommitUndo), so that the file is again as the last
  // commit left it and the session holds its changes for the rollback. Only a put back that
  // fails too leaves state 1 in the file, and this open then commits nothing more.
  const TQVXDatabaseHeader committed = header_;
  TQVXCommitUndo undo(file_, committed, base_offset_, page0_offset_, PageSize(), entry->added,
                      entry->removed);
  rtl::ScopeGuard put_back([&] { PutBackFailedCommit(*entry, undo, committed); });
  // Where asked, the pages the commit added go first, made durable by the sync of state 1: no
  // page in the file refers to them yet, so a crash before state 1 leaves them unseen, and one
  // after it finds them whole. A new table's pages (a copy's rows) are then in the file before
  // any page that names the table, so that a repair after a crash keeps all of its rows or none.
  if (AddedPagesFirst(session_id)) WriteAddedSessionPages(*entry);
  if (!pages_only) {
    header_.SetState(kStateCommitting);
    WriteHeader();
  }
  // State 1 must be on the disk before any page it covers is: a crash from here on is detected.
  file_.FlushFileBuffers();
  WriteSessionPages(*entry);
  // And every page before state 2.
  file_.FlushFileBuffers();
  header_.SetCommitCounter(static_cast<int32_t>(static_cast<uint32_t>(header_.CommitCounter()) + 1u) &
                           0x7FFFFFFF);
  if (!damaged) header_.SetState(kStateConsistent);
  if (pages_only) {
    header_unstored_ = true;
  } else {
    WriteHeader();
  }
  // The commit is durable only once state 2 is.
  if (flush_on_commit_) file_.FlushFileBuffers();
  put_back.Dismiss();
  EndSessionCommit(*entry);
}

void TQVXDiskPageManager::PutBackFailedCommit(SessionPages& entry, TQVXCommitUndo& undo,
                                              const TQVXDatabaseHeader& committed) {
  ReopenSessionPages(entry);
  // The maps kept in memory may hold the frees of the commit: they are read from the file again.
  if (free_space_ != nullptr) free_space_->ForgetKeptMaps();
  // Should the put back fail, the file may hold pages of this commit under state 1.
  commits_refused_ = true;
  undo.PutBack();
  commits_refused_ = false;
  header_ = committed;
  SetPageCountField(header_.PageCount());
}

}  // namespace qvx
