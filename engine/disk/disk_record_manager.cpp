#include "engine/disk/disk_record_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/stream_integers.h"
#include "engine/disk/record_page_source.h"
#include "engine/disk/small_record_page.h"
#include "engine/storage/held_page.h"
#include "engine/storage/page_header.h"
#include "engine/storage/page_type.h"
#include "engine/storage/system_session.h"
#include "engine/table/record_page_hold.h"
#include "platform/rtl/byte_order.h"

namespace qvx {

TQVXDiskRecordManager::TQVXDiskRecordManager(TQVXPageManager& page_manager,
                                             TQVXDiskRecordPageOwner& table_data,
                                             TQVXBaseFieldManager& field_manager)
    : TQVXBaseRecordManager(0),
      record_page_index_(std::make_unique<TQVXBTreeRecordPageIndex>(page_manager)),
      page_manager_(page_manager),
      field_manager_(field_manager),
      table_data_(table_data) {}

TQVXDiskRecordManager::~TQVXDiskRecordManager() {
  EngineMemoryManager().FreeAndNillMemOrAbort(stored_record_);
}

void TQVXDiskRecordManager::Init(int32_t record_buffer_size, int32_t stored_record_size,
                                 int32_t field_count) {
  const int32_t records_per_page =
      TQVXSmallRecordPage::RecordsPerPageFor(page_manager_.PageDataSize(), stored_record_size);
  if (records_per_page <= 0) {
    throw EQVXException(
        20174,
        "Cannot create table. Record is too large to fit in current database page. Please increase "
        "page size of database file or decrease record size");
  }
  auto* buffer = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(stored_record_size));
  EngineMemoryManager().FreeAndNillMemOrAbort(stored_record_);
  stored_record_ = buffer;
  SetRecordSize(record_buffer_size);
  stored_record_size_ = stored_record_size;
  field_count_ = field_count;
  records_per_page_ = records_per_page;
  record_page_index_->SetRecordsPerPage(records_per_page);
  DropAppendCount();
  SetRecordCount(0);
  SetChangeStamp(0);
}

void TQVXDiskRecordManager::BeginAppendOnly() {
  WriteAppendCount();
  append_only_ = true;
  ForgetAppendPage();
  ForgetIndexFull();
  enrolment_.Enrol();
}

void TQVXDiskRecordManager::EndAppendOnly() {
  append_only_ = false;
  ForgetAppendPage();
  ForgetIndexFull();
  WriteAppendCount();  // an error leaves the count to the next use of the index or the commit
  enrolment_.Withdraw();
}

void TQVXDiskRecordManager::LeaveAppendOnly() noexcept {
  append_only_ = false;
  ForgetAppendPage();
  ForgetIndexFull();
  // The page manager still tells the session's commit and rollback of a kept count.
  if (uncounted_ != 0) return;
  enrolment_.Withdraw();
}

void TQVXDiskRecordManager::WriteUncounted() {
  // Only records already on the page are counted: the page has the room, and its entry stands
  // where the first count of the run found it (nothing changed the index since).
  const int32_t count = uncounted_;
  ForgetAppendPage();
  // Only a page the run added and filled keeps every listed page full.
  if (!uncounted_page_unlisted_ || count < records_per_page_) ForgetIndexFull();
  if (uncounted_page_unlisted_) {
    // A page the run added goes into the index with all its records in one entry.
    record_page_index_->IncRecordCount(uncounted_session_, uncounted_page_no_, count);
  } else {
    record_page_index_->IncRecordCountAt(uncounted_session_, uncounted_page_no_, count, place_);
  }
  uncounted_ = 0;
  uncounted_page_unlisted_ = false;
}

void TQVXDiskRecordManager::KeepPageForNextInsert(int32_t session_id, int32_t page_no) {
  // The session's commit or rollback must forget the page: the page manager tells of both.
  enrolment_.Enrol();
  append_page_no_ = page_no;
  hint_session_ = session_id;
}

void TQVXDiskRecordManager::KeepTailPage(int32_t session_id, int32_t page_no, bool full) {
  enrolment_.Enrol();
  tail_ = TailPage{session_id, page_no, full};
}

void TQVXDiskRecordManager::WriteDeferred(int32_t session_id) {
  if (uncounted_session_ == session_id) WriteAppendCount();
  // Any session's commit changes what the others see of the index pages they did not change.
  ForgetAppendPage();
  ForgetIndexFull();
}

void TQVXDiskRecordManager::DropDeferred(int32_t session_id) noexcept {
  if (uncounted_session_ == session_id) DropAppendCount();
  ForgetAppendPage();
  ForgetIndexFull();
}

TQVXSmallRecordPage TQVXDiskRecordManager::RecordPage(TQVXPage& page) const {
  return TQVXSmallRecordPage(page, stored_record_size_, records_per_page_);
}

bool TQVXDiskRecordManager::IsTableRecordPage(const TQVXPage& page) const {
  // Every record fetched asks: the page's own header answers first, and only a page that does
  // not pass asks whether the file's pages are trusted without it.
  const uint8_t* header = page.GetBuffer();
  return (page_header::WriteCounter(header) <= page_header::kCounterWrapValue &&
          page_header::PageType(header) == ptTableRecord &&
          page_header::OwnerTable(header) == table_data_.ObjectID()) ||
         table_data_.TrustsEveryPage();
}

void TQVXDiskRecordManager::EmptyTable(int32_t session_id) {
  // A page a run added is freed through the index like the others, so it is listed first.
  if (uncounted_page_unlisted_) WriteAppendCount();
  DropAppendCount();
  int32_t page_no = -1;
  for (bool more = record_page_index_->FirstPage(session_id, page_no); more;) {
    page_manager_.RemovePage(session_id, page_no);
    int32_t next_page_no = -1;
    more = record_page_index_->NextPage(session_id, page_no, next_page_no);
    page_no = next_page_no;
  }
  record_page_index_->Clear(session_id);
  SetRecordCount(0);
  SetChangeStamp(0);
}

bool TQVXDiskRecordManager::InsertRecord(int32_t session_id, const uint8_t* record_buffer,
                                         TQVXRecordID& record_id) {
  return Insert(session_id, record_buffer, false, record_id);
}

bool TQVXDiskRecordManager::InsertStoredRecord(int32_t session_id, const uint8_t* stored_record,
                                               TQVXRecordID& record_id) {
  return Insert(session_id, stored_record, true, record_id);
}

bool TQVXDiskRecordManager::Insert(int32_t session_id, const uint8_t* record, bool stored,
                                   TQVXRecordID& record_id) {
  last_insert_error_ = nullptr;
  int32_t added_page_no = -1;
  // A failed insert leaves the choice of page to the index's search.
  const int32_t append_page_no = append_page_no_;
  const int32_t hint_session = hint_session_;
  const TailPage tail = tail_;
  ForgetAppendPage();
  try {
    int32_t page_no = -1;
    TQVXPage* raw_page = nullptr;
    // Without a page with room, the highest page number the index lists (-2: not looked at).
    int32_t last_listed_page_no = -2;
    // Where the index lists the page found, so that counting the record there needs no search
    // (kept for the next append-only insert; a path is large to set up and copy).
    TQVXKeyPath& place = place_;
    bool placed = false;
    // The run's page: the record is counted in the index when the run leaves the page.
    const bool uncounted = append_only_ && append_page_no >= 0 && uncounted_session_ == session_id;
    if (uncounted) {
      page_no = append_page_no;
      raw_page = page_manager_.GetPage(session_id, page_no, ptTableRecord, true);
    } else if (append_page_no >= 0 && hint_session == session_id) {
      // The page the search chose for the previous insert, still with a free slot, at the place
      // the index lists it: the search would choose it again (see ForgetAppendPage).
      placed = true;
      page_no = append_page_no;
      raw_page = page_manager_.GetPage(session_id, page_no, ptTableRecord, true);
    } else {
      WriteAppendCount();  // the search reads the counts, and place_ takes its result
      const bool all_full = tail.Session == session_id && tail.Full;
      const bool index_full = append_only_ && index_full_session_ == session_id;
      if (!all_full && !index_full && record_page_index_->FindPageWithFreeSlot(session_id, page_no, &place)) {
        placed = true;
        raw_page = page_manager_.GetPage(session_id, page_no, ptTableRecord, true);
      } else {
        // The page added goes to the end of the index when its number is above every listed one.
        if (all_full) {
          last_listed_page_no = tail.PageNo;
        } else if (!append_only_ && !page_manager_.MultiUser() &&
                   !record_page_index_->LastPage(session_id, last_listed_page_no)) {
          last_listed_page_no = -1;
        }
        // A run whose search met an empty index lists only the pages it fills from here on.
        int32_t first_listed_page_no = -1;
        if (append_only_ && !index_full && !page_manager_.MultiUser() &&
            record_page_index_->RootPageNo() != -1 &&
            !record_page_index_->FirstPage(session_id, first_listed_page_no)) {
          index_full_session_ = session_id;
        }
        raw_page = page_manager_.AddPage(
            session_id, ptTableRecord,
            TQVXSmallRecordPage::FirstSlotOffset(page_manager_.PageHeaderSize(), records_per_page_));
        added_page_no = page_no = raw_page->PageNo();
        page_header::SetOwnerTable(raw_page->GetBuffer(), table_data_.ObjectID());
        raw_page->SetDirty(true);
      }
    }
    THeldPage page(page_manager_, raw_page);
    TQVXSmallRecordPage record_page = RecordPage(*page);
    int32_t slot = 0;
    if (!record_page.FindFreeSlot(slot))
      throw EQVXException(20141, "Cannot add record to page. Page is full");
    // The index first: once it accepted the page, adding to a page with a free slot cannot fail,
    // so a failure leaves the page, the index and the counters as they were. It refuses a page
    // whose bitmap holds other than the records it counts: a damaged bitmap may call a slot free
    // whose record the table's indexes still list, and writing over that record would leave
    // two index entries naming one record, one of them with a key the record does not carry.
    int32_t count_after = -1;
    // A page an append-only run adds is listed in the index when the run leaves it, with every
    // record the run put there: the next insert takes it as the run's page without a search.
    const bool unlisted = append_only_ && added_page_no >= 0;
    if (uncounted || unlisted) {
      count_after = unlisted ? 1 : append_page_count_ + 1;
    } else {
      const auto held = static_cast<int32_t>(record_page.GetRecordCount());
      if (placed) {
        count_after = record_page_index_->IncRecordCountAt(session_id, page_no, 1, place, held);
      } else {
        record_page_index_->IncRecordCount(session_id, page_no, 1, held);
      }
    }
    // Made in its slot: the stored form of a record cannot fail.
    uint8_t* const slot_bytes = record_page.TakeFoundSlot(slot, record_id);
    if (stored) {
      std::memcpy(slot_bytes, record, static_cast<size_t>(stored_record_size_));
    } else {
      field_manager_.BufferToStoredRecord(record, slot_bytes);
    }
    if (uncounted) ++uncounted_;
    if (unlisted) {
      // The search before the page was added wrote the count of the page before.
      uncounted_ = 1;
      uncounted_page_no_ = page_no;
      uncounted_session_ = session_id;
      uncounted_page_unlisted_ = true;
    }
    if (append_only_ && (placed || uncounted || unlisted) && count_after >= 0 &&
        count_after < records_per_page_) {
      append_page_no_ = page_no;
      append_page_count_ = count_after;
      uncounted_page_no_ = page_no;
      uncounted_session_ = session_id;
    } else if (!append_only_ && !page_manager_.MultiUser()) {
      if (placed && count_after >= 0 && count_after < records_per_page_) {
        KeepPageForNextInsert(session_id, page_no);
      }
      if (!placed && last_listed_page_no >= -1 && page_no > last_listed_page_no) {
        // The search found no room, and the page went to the end of the index: only it may have
        // room now.
        KeepTailPage(session_id, page_no, 1 >= records_per_page_);
      } else if (placed && count_after >= 0 && tail.Session == session_id && tail.PageNo == page_no) {
        KeepTailPage(session_id, page_no, count_after >= records_per_page_);
      }
    }
  } catch (...) {
    last_insert_error_ = std::current_exception();
    if (added_page_no >= 0) {
      try {
        page_manager_.RemovePage(session_id, added_page_no);
      } catch (...) {  // the first failure is the one to report
      }
    }
    return false;
  }
  SetRecordCount(RecordCount() + 1);
  BumpChangeStamp();
  return true;
}

int32_t TQVXDiskRecordManager::InsertStoredRecords(int32_t session_id, const uint8_t* stored_records,
                                                   int32_t count, TQVXRecordID* record_ids) {
  const auto record_size = static_cast<size_t>(stored_record_size_);
  int32_t done = 0;
  while (done < count) {
    const uint8_t* record = stored_records + static_cast<size_t>(done) * record_size;
    if (append_only_ && append_page_no_ >= 0 && uncounted_session_ == session_id) {
      const int32_t filled = FillAppendPage(session_id, record, count - done, record_ids + done);
      if (filled < 0) return done;
      done += filled;
      if (done == count) break;
      record = stored_records + static_cast<size_t>(done) * record_size;
    }
    // A page to choose or add, or a page that turned out to have no free slot: Insert's way,
    // which reports the latter as it does.
    if (!Insert(session_id, record, true, record_ids[done])) return done;
    ++done;
  }
  return done;
}

int32_t TQVXDiskRecordManager::FillAppendPage(int32_t session_id, const uint8_t* stored_records,
                                              int32_t count, TQVXRecordID* record_ids) {
  last_insert_error_ = nullptr;
  const auto record_size = static_cast<size_t>(stored_record_size_);
  int32_t filled = 0;
  try {
    THeldPage page(page_manager_, page_manager_.GetPage(session_id, append_page_no_, ptTableRecord, true));
    TQVXSmallRecordPage record_page = RecordPage(*page);
    // Each record as Insert puts it on the run's page: counted in the index when the run leaves
    // the page. The slots before the ones just taken are used: the next free one lies past them.
    // Free slots side by side take records side by side in one copy.
    int32_t slot = -1;
    while (filled < count && append_page_count_ < records_per_page_) {
      if (!record_page.FindFreeSlot(slot, slot + 1)) break;
      int32_t taken = 0;
      uint8_t* const slots = record_page.TakeFoundSlots(
          slot, std::min(count - filled, records_per_page_ - append_page_count_), record_ids + filled, taken);
      std::memcpy(slots, stored_records + static_cast<size_t>(filled) * record_size,
                  static_cast<size_t>(taken) * record_size);
      filled += taken;
      slot += taken - 1;
      uncounted_ += taken;
      append_page_count_ += taken;
      SetRecordCount(RecordCount() + taken);
      for (int32_t i = 0; i < taken; ++i) BumpChangeStamp();
    }
  } catch (...) {  // the result reports it, as Insert's does: LastInsertError keeps the cause
    last_insert_error_ = std::current_exception();
    ForgetAppendPage();
    return -1;
  }
  // A full page is left, as Insert leaves it: the next insert searches, counting the run first.
  if (append_page_count_ >= records_per_page_) ForgetAppendPage();
  return filled;
}

bool TQVXDiskRecordManager::UpdateRecord(int32_t session_id, const uint8_t* record_buffer,
                                         const TQVXRecordID& record_id) {
  THeldPage page(page_manager_, page_manager_.GetPage(session_id, record_id.PageNo, ptTableRecord, true));
  TQVXSmallRecordPage record_page = RecordPage(*page);
  field_manager_.BufferToStoredRecord(record_buffer, stored_record_);
  if (!record_page.UpdateRecord(stored_record_, record_id)) return false;
  BumpChangeStamp();
  return true;
}

bool TQVXDiskRecordManager::DeleteRecord(int32_t session_id, TQVXRecordID& record_id) {
  WriteAppendCount();
  ForgetAppendPage();
  ForgetIndexFull();
  THeldPage page(page_manager_, page_manager_.GetPage(session_id, record_id.PageNo, ptTableRecord, true));
  TQVXSmallRecordPage record_page = RecordPage(*page);
  if (!record_page.DeleteRecord(record_id)) return false;
  const auto remaining = static_cast<int32_t>(record_page.GetRecordCount());
  page.Put();
  SetRecordCount(RecordCount() - 1);
  BumpChangeStamp();
  if (remaining == 0) page_manager_.RemovePage(session_id, record_id.PageNo);
  record_page_index_->DecRecordCount(session_id, record_id.PageNo, remaining);
  return true;
}

void TQVXDiskRecordManager::ReadInto(const TQVXSmallRecordPage& page, const TQVXRecordID& record_id,
                                     TQVXFetchRequest& request, int32_t free_slot_error) {
  // Every row a scan reads comes through here: it goes from the held page into the buffer in one step.
  const uint8_t* stored = page.RecordBytes(record_id);
  if (stored == nullptr) throw EQVXException(free_slot_error, "Record not found");
  if (request.Buffer != nullptr) field_manager_.StoredRecordToBuffer(stored, request.Buffer);
  request.RecordID = record_id;
  request.Result = frOK;
  request.BOF = 0;
  request.EOF_ = 0;
}

void TQVXDiskRecordManager::RaisePageLeftTable(int32_t page_no) const {
  // The record the cursor stands on was on a page that is no longer this table's (another
  // process deleted the page's last record and the page was freed or reused). Going on from an
  // end of the table would skip or repeat records, so the caller learns it.
  throw EQVXException(20340, "Record page %d no longer belongs to table %d. Please refresh",
                      {page_no, table_data_.ObjectID()});
}

void TQVXDiskRecordManager::EndReadAhead() noexcept {
  if (!read_ahead_) return;
  read_ahead_ = false;
  ahead_first_page_no_ = ahead_end_page_no_ = -1;
  page_manager_.EndPagesReadAhead();
}

void TQVXDiskRecordManager::ReadAheadFrom(int32_t session_id, int32_t page_no) {
  if (page_no >= ahead_first_page_no_ && page_no < ahead_end_page_no_) return;
  if (page_manager_.MultiUser() || page_manager_.Cache().Find(page_no) != nullptr) return;
  // A window of the file bounds the bytes read at once, and so what a table whose pages lie far
  // apart reads in vain; few enough bytes that the buffer comes from the heap's reused memory
  // instead of a fresh mapping to fault in at every table.
  const int32_t window = std::max(2, ahead_window_bytes_ / std::max<int32_t>(page_manager_.PageSize(), 1));
  // The run ends where two or more pages of other tables lie before the table's next page: the
  // tables of a file filled in turn (samples and their readings) interleave their pages, and a run
  // across them would copy each other table's pages out of the system, and then once more from
  // the run, to throw them away, for each table copied. A single page between is read with the
  // run: that costs less than a read of its own.
  constexpr int32_t kMostPagesBetween = 1;
  int32_t last_page_no = page_no;
  for (int32_t next_page_no = -1; record_page_index_->NextPage(session_id, last_page_no, next_page_no) &&
                                  next_page_no > last_page_no && next_page_no - page_no < window &&
                                  next_page_no - last_page_no - 1 <= kMostPagesBetween;) {
    last_page_no = next_page_no;
  }
  ahead_first_page_no_ = page_no;
  ahead_end_page_no_ = last_page_no + 1;
  if (last_page_no > page_no) page_manager_.ReadPagesAhead(page_no, last_page_no - page_no + 1);
}

void TQVXDiskRecordManager::FetchFirst(int32_t session_id, TQVXFetchRequest& request) {
  request.Result = frRecordDeleted;
  int32_t page_no = -1;
  if (!record_page_index_->FirstPage(session_id, page_no)) return;
  if (read_ahead_) ReadAheadFrom(session_id, page_no);
  THeldPage page(page_manager_, page_manager_.GetPage(session_id, page_no, kAnyPageType, true));
  if (!IsTableRecordPage(*page)) return;
  TQVXSmallRecordPage record_page = RecordPage(*page);
  TQVXRecordID record_id;
  record_page.FirstRecord(record_id);
  ReadInto(record_page, record_id, request, 20145);
}

void TQVXDiskRecordManager::FetchLast(int32_t session_id, TQVXFetchRequest& request) {
  request.Result = frRecordDeleted;
  int32_t page_no = -1;
  if (!record_page_index_->LastPage(session_id, page_no)) return;
  THeldPage page(page_manager_, page_manager_.GetPage(session_id, page_no, kAnyPageType, true));
  if (!IsTableRecordPage(*page)) return;
  TQVXSmallRecordPage record_page = RecordPage(*page);
  TQVXRecordID record_id;
  record_page.LastRecord(record_id);
  ReadInto(record_page, record_id, request, 20147);
}

template <class PageSource>
void TQVXDiskRecordManager::FetchNext(int32_t session_id, TQVXFetchRequest& request, PageSource& pages) {
  request.Result = frEmptyTable;
  const int32_t page_no = request.RecordID.PageNo;
  TQVXPage& page = pages.Take(session_id, page_no, kAnyPageType);
  if (!IsTableRecordPage(page)) {
    pages.Put();
    RaisePageLeftTable(page_no);
  }
  const TQVXSmallRecordPage record_page = RecordPage(page);
  TQVXRecordID record_id = request.RecordID;
  if (record_page.NextRecord(record_id)) {
    ReadInto(record_page, record_id, request, 20145);
    return;
  }
  pages.Put();
  int32_t next_page_no = -1;
  if (!record_page_index_->NextPage(session_id, page_no, next_page_no)) return;
  if (read_ahead_) ReadAheadFrom(session_id, next_page_no);
  const TQVXSmallRecordPage next_record_page =
      RecordPage(pages.Take(session_id, next_page_no, ptTableRecord));
  next_record_page.FirstRecord(record_id);
  ReadInto(next_record_page, record_id, request, 20146);
}

template <class PageSource>
void TQVXDiskRecordManager::FetchCurrent(int32_t session_id, TQVXFetchRequest& request, PageSource& pages) {
  request.Result = frRecordDeleted;
  TQVXPage& page = pages.Take(session_id, request.RecordID.PageNo, kAnyPageType);
  if (!IsTableRecordPage(page)) return;
  const TQVXSmallRecordPage record_page = RecordPage(page);
  if (!record_page.IsSlotUsed(static_cast<uint16_t>(request.RecordID.Slot))) return;
  ReadInto(record_page, request.RecordID, request, 20145);
}

template <class PageSource>
void TQVXDiskRecordManager::Fetch(int32_t session_id, TQVXFetchRequest& request, PageSource& pages) {
  WriteAppendCount();
  if (RecordCount() == 0) {
    pages.Put();
    request.Result = frEmptyTable;
    return;
  }
  if (request.BOF == 0 && request.EOF_ == 0) {
    if (request.Mode == gmNext) {
      FetchNext(session_id, request, pages);
      return;
    }
    if (request.Mode != gmPrior) {
      FetchCurrent(session_id, request, pages);
      return;
    }
  }
  pages.Put();
  FetchFromEndOrPrior(session_id, request);
}

void TQVXDiskRecordManager::FetchFromEndOrPrior(int32_t session_id, TQVXFetchRequest& request) {
  if (request.BOF != 0) {
    if (request.Mode == gmNext) {
      FetchFirst(session_id, request);
    } else {
      request.Result = request.Mode == gmPrior ? frNoRecord : frRecordDeleted;
    }
    return;
  }
  if (request.EOF_ != 0) {
    if (request.Mode == gmPrior) {
      FetchLast(session_id, request);
    } else {
      request.Result = request.Mode == gmNext ? frEmptyTable : frRecordDeleted;
    }
    return;
  }
  FetchPrior(session_id, request);
}

void TQVXDiskRecordManager::FetchRecord(int32_t session_id, TQVXFetchRequest& request) {
  TQVXPagePerRead pages(page_manager_);
  Fetch(session_id, request, pages);
}

void TQVXDiskRecordManager::FetchHolding(int32_t session_id, TQVXFetchRequest& request,
                                         TQVXRecordPageHold& hold) {
  if (page_manager_.MultiUser()) {
    // Another process may write the file: each read asks anew whether the cached page is current.
    hold.Release();
    FetchRecord(session_id, request);
    return;
  }
  TQVXPageFromHold pages(page_manager_, *this, hold);
  Fetch(session_id, request, pages);
}

bool TQVXDiskRecordManager::ForEachStoredRecord(
    int32_t session_id, const std::function<bool(const uint8_t*, const TQVXRecordID&)>& visit) {
  const auto record_size = static_cast<size_t>(stored_record_size_);
  return ForEachStoredPage(session_id, [&](const uint8_t* records, const TQVXRecordID* ids, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (!visit(records + static_cast<size_t>(i) * record_size, ids[i])) return false;
    }
    return true;
  });
}

bool TQVXDiskRecordManager::ForEachStoredPage(
    int32_t session_id, const std::function<bool(const uint8_t*, const TQVXRecordID*, int32_t)>& visit) {
  WriteAppendCount();
  if (RecordCount() == 0) return true;
  int32_t page_no = -1;
  if (!record_page_index_->FirstPage(session_id, page_no)) return true;
  const auto record_size = static_cast<size_t>(stored_record_size_);
  // Room for the records of a small page up front: a small table is read in one page, and
  // growing the buffers record by record would take most of its reading.
  constexpr size_t kFirstRoom = 16;
  std::vector<uint8_t> records;
  std::vector<TQVXRecordID> ids;
  records.reserve(kFirstRoom * record_size);
  ids.reserve(kFirstRoom);
  for (bool first_page = true;; first_page = false) {
    records.clear();
    ids.clear();
    bool own_page = true;
    int32_t missing = 0;  // the error of a record that cannot be read, raised after the ones before
    if (read_ahead_) ReadAheadFrom(session_id, page_no);
    {
      // As FetchFirst takes the first page, and FetchNext each page after it.
      const uint16_t page_type = first_page ? kAnyPageType : static_cast<uint16_t>(ptTableRecord);
      THeldPage page(page_manager_, page_manager_.GetPage(session_id, page_no, page_type, true));
      own_page = IsTableRecordPage(*page);
      if (first_page && !own_page) return true;
      const TQVXSmallRecordPage record_page = RecordPage(*page);
      TQVXRecordID record_id;
      record_page.FirstRecord(record_id);
      int32_t missing_error = first_page ? 20145 : 20146;
      // FetchNext reads the first record of a page it stepped to before it asks whose the page is.
      for (bool more = true; more; more = own_page && record_page.NextRecord(record_id)) {
        const uint8_t* stored = record_page.RecordBytes(record_id);
        if (stored == nullptr) {
          missing = missing_error;
          break;
        }
        records.insert(records.end(), stored, stored + record_size);
        ids.push_back(record_id);
        missing_error = 20145;
      }
    }
    if (!ids.empty() && !visit(records.data(), ids.data(), static_cast<int32_t>(ids.size()))) return false;
    if (missing != 0) throw EQVXException(missing, "Record not found");
    if (!own_page) RaisePageLeftTable(page_no);
    int32_t next_page_no = -1;
    if (!record_page_index_->NextPage(session_id, page_no, next_page_no)) return true;
    page_no = next_page_no;
  }
}

bool TQVXDiskRecordManager::ReadRows(int32_t session_id, int64_t most_records, size_t row_size,
                                     std::vector<uint8_t>& rows, std::vector<TQVXRecordID>& ids) {
  WriteAppendCount();
  if (RecordCount() == 0) return true;
  // The record page index is walked a leaf at a time, not sought again from its root for each
  // page: nothing between two pages changes it.
  TQVXKeyPath index_path;
  std::vector<int32_t> page_nos;
  if (!record_page_index_->FirstLeafPages(session_id, index_path, page_nos)) return true;
  // Room for the rows the table holds, so that they are decoded without moving.
  const auto expected =
      static_cast<size_t>(std::clamp<int64_t>(std::min(RecordCount(), most_records), 0, int64_t{1} << 16));
  rows.reserve(rows.size() + expected * row_size);
  ids.reserve(ids.size() + expected);
  const size_t ids_before = ids.size();
  bool first_page = true;
  do {
    for (const int32_t page_no : page_nos) {
      const TPageRows read = ReadPageRows(session_id, page_no, first_page, most_records,
                                          static_cast<int64_t>(ids.size() - ids_before), row_size, rows, ids);
      if (read != TPageRows::kRead) return read == TPageRows::kLast;
      first_page = false;
    }
  } while (record_page_index_->NextLeafPages(session_id, index_path, page_nos));
  return true;
}

TQVXDiskRecordManager::TPageRows TQVXDiskRecordManager::ReadPageRows(int32_t session_id, int32_t page_no,
                                                                     bool first_page, int64_t most_records,
                                                                     int64_t records_read, size_t row_size,
                                                                     std::vector<uint8_t>& rows,
                                                                     std::vector<TQVXRecordID>& ids) {
  if (read_ahead_) ReadAheadFrom(session_id, page_no);
  // As FetchFirst takes the first page, and FetchNext each page after it.
  const uint16_t page_type = first_page ? kAnyPageType : static_cast<uint16_t>(ptTableRecord);
  THeldPage page(page_manager_, page_manager_.GetPage(session_id, page_no, page_type, true));
  const bool own_page = IsTableRecordPage(*page);
  // A first page that is not the table's ends the walk as FetchFirst finds no record there.
  if (first_page && !own_page) return TPageRows::kLast;
  const TQVXSmallRecordPage record_page = RecordPage(*page);
  TQVXRecordID record_id;
  record_page.FirstRecord(record_id);
  // Room at once for the records the table holds beyond those read (at most a page of them):
  // growing the rows record by record would take much of the reading, and counting the page's
  // slots as much again.
  const size_t page_start = rows.size();
  const int64_t unread =
      std::clamp<int64_t>(RecordCount() - records_read, 1, own_page ? RecordsPerPage() : 1);
  rows.resize(page_start + static_cast<size_t>(unread) * row_size);
  size_t at = page_start;
  int32_t missing_error = first_page ? 20145 : 20146;
  // FetchNext reads the first record of a page it stepped to before it asks whose the page is.
  for (bool more = true; more; more = own_page && record_page.NextRecord(record_id)) {
    const uint8_t* stored = record_page.RecordBytes(record_id);
    if (stored == nullptr) throw EQVXException(missing_error, "Record not found");
    if (static_cast<int64_t>(ids.size()) >= most_records) {
      rows.resize(at);
      return TPageRows::kTooMany;
    }
    // A damaged bitmap may name more records than its count said.
    if (at + row_size > rows.size()) rows.resize(at + row_size);
    field_manager_.StoredRecordToBuffer(stored, rows.data() + at);
    at += row_size;
    ids.push_back(record_id);
    missing_error = 20145;
  }
  rows.resize(at);
  if (!own_page) RaisePageLeftTable(page_no);
  return TPageRows::kRead;
}

void TQVXDiskRecordManager::FetchPrior(int32_t session_id, TQVXFetchRequest& request) {
  const int32_t page_no = request.RecordID.PageNo;
  THeldPage page(page_manager_, page_manager_.GetPage(session_id, page_no, kAnyPageType, true));
  if (!IsTableRecordPage(*page)) RaisePageLeftTable(page_no);
  request.Result = frNoRecord;
  TQVXSmallRecordPage record_page = RecordPage(*page);
  TQVXRecordID record_id = request.RecordID;
  if (record_page.PriorRecord(record_id)) {
    ReadInto(record_page, record_id, request, 20147);
    return;
  }
  page.Put();
  int32_t prior_page_no = -1;
  if (!record_page_index_->PriorPage(session_id, page_no, prior_page_no)) return;
  THeldPage prior_page(page_manager_, page_manager_.GetPage(session_id, prior_page_no, ptTableRecord, true));
  TQVXSmallRecordPage prior_record_page = RecordPage(*prior_page);
  prior_record_page.LastRecord(record_id);
  ReadInto(prior_record_page, record_id, request, 20148);
}

bool TQVXDiskRecordManager::FetchRecords(int32_t session_id, const TQVXRecordID* ids, int32_t count,
                                         uint8_t* rows, int32_t row_size) {
  if (count > 0 && RecordCount() == 0) return false;
  int32_t i = 0;
  while (i < count) {
    const int32_t page_no = ids[i].PageNo;
    THeldPage page(page_manager_, page_manager_.GetPage(session_id, page_no, kAnyPageType, true));
    if (!IsTableRecordPage(*page)) return false;
    TQVXSmallRecordPage record_page = RecordPage(*page);
    // The records go from the held page straight into the rows, as ReadInto reads one.
    for (; i < count && ids[i].PageNo == page_no; ++i) {
      if (!record_page.IsSlotUsed(static_cast<uint16_t>(ids[i].Slot))) return false;
      const uint8_t* stored = record_page.RecordBytes(ids[i]);
      if (stored == nullptr) throw EQVXException(20145, "Record not found");
      field_manager_.StoredRecordToBuffer(stored, rows + static_cast<ptrdiff_t>(i) * row_size);
    }
  }
  return true;
}

int32_t TQVXDiskRecordManager::CompareRecordIDs(const TQVXRecordID& id1, const TQVXRecordID& id2) const {
  if (id1.PageNo != id2.PageNo) return id1.PageNo < id2.PageNo ? -1 : 1;
  const auto slot1 = static_cast<uint16_t>(id1.Slot);
  const auto slot2 = static_cast<uint16_t>(id2.Slot);
  if (slot1 == slot2) return 0;
  return slot1 < slot2 ? -1 : 1;
}

int64_t TQVXDiskRecordManager::ApproximateRecNo(int32_t, const TQVXRecordID&) {
  return RecordCount() / 2;
}

void TQVXDiskRecordManager::CreateRecordPageIndex() {
  DropAppendCount();
  record_page_index_->CreateRoot(kSystemSession);
}

void TQVXDiskRecordManager::DropTable(int32_t session_id) {
  EmptyTable(session_id);
  record_page_index_->DropPages(session_id);
}

void TQVXDiskRecordManager::LoadFromStream(rtl::TStream& stream) {
  DropAppendCount();
  record_page_index_->SetRootPageNo(StreamReadInt32(stream, 20341));
}

void TQVXDiskRecordManager::SaveToStream(rtl::TStream& stream) {
  StreamWriteInt32(stream, record_page_index_->RootPageNo(), 20342);
}

void TQVXDiskRecordManager::LoadState(const uint8_t* buffer, int32_t& offset) {
  SetChangeStamp(rtl::LoadLEInt32(buffer + offset));
  const int32_t count = rtl::LoadLEInt32(buffer + offset + 4);
  if (count < 0)
    throw EQVXException(20343, "Invalid record count %d in the table's most-updated data", {count});
  SetRecordCount(count);
  offset += kStateSize;
}

void TQVXDiskRecordManager::SaveState(uint8_t* buffer, int32_t& offset) const {
  rtl::StoreLEInt32(buffer + offset, ChangeStamp());
  // The stored count is 32 bits wide; a table never holds more records than a file has slots.
  rtl::StoreLEInt32(buffer + offset + 4, static_cast<int32_t>(RecordCount()));
  offset += kStateSize;
}

void TQVXDiskRecordManager::RecNoToRecordID(int32_t session_id, TQVXRecordID& record_id, int64_t rec_no) {
  WriteAppendCount();
  int32_t page_no = -1;
  int32_t index_in_page = 0;
  record_page_index_->RecNoToPage(session_id, page_no, rec_no - 1, index_in_page);
  THeldPage page(page_manager_, page_manager_.GetPage(session_id, page_no, ptTableRecord, true));
  RecordPage(*page).RecordAtIndex(index_in_page, record_id);
}

void TQVXDiskRecordManager::RecordIDToRecNo(int32_t session_id, const TQVXRecordID& record_id,
                                            int64_t& rec_no) {
  WriteAppendCount();
  THeldPage page(page_manager_, page_manager_.GetPage(session_id, record_id.PageNo, ptTableRecord, true));
  int32_t before = 0;
  RecordPage(*page).CountRecordsBefore(record_id, before);
  page.Put();
  record_page_index_->PageToRecNo(session_id, record_id.PageNo, before, rec_no);
  rec_no += 1;
}

std::vector<std::pair<int32_t, int32_t>> TQVXDiskRecordManager::ScanRecordPages(int32_t session_id) {
  std::vector<std::pair<int32_t, int32_t>> pages;
  const int32_t page_count = page_manager_.GetPageCount();
  for (int32_t page_no = 1; page_no < page_count; ++page_no) {
    TQVXPage* raw_page = nullptr;
    try {
      raw_page = page_manager_.GetPage(session_id, page_no, ptTableRecord, true);
    } catch (const rtl::Exception&) {
      continue;  // not a record page, or unreadable
    }
    THeldPage page(page_manager_, raw_page);
    // Each page is judged by its own header: a freed page carries the failed-read counter, so
    // the free-space maps (which may be the damaged part) need not be asked.
    const uint8_t* header = page->GetBuffer();
    if (page_header::WriteCounter(header) > page_header::kCounterWrapValue ||
        page_header::PageType(header) != ptTableRecord ||
        page_header::OwnerTable(header) != table_data_.ObjectID()) {
      continue;
    }
    const auto count = static_cast<int32_t>(RecordPage(*page).GetRecordCount());
    if (count == 0) continue;  // an empty page holds nothing to index; a page at 0 leaves the index
    pages.emplace_back(page_no, count);
  }
  return pages;
}

bool TQVXDiskRecordManager::RecordPageIndexMatchesPages(int32_t session_id) {
  WriteAppendCount();
  const std::vector<std::pair<int32_t, int32_t>> found = ScanRecordPages(session_id);
  int64_t total = 0;
  for (const auto& page : found) total += page.second;
  if (total != RecordCount()) return false;
  std::vector<std::pair<int32_t, int32_t>> listed;
  try {
    if (!record_page_index_->ListPages(session_id, found.size() + 1, listed)) return false;
  } catch (const rtl::Exception&) {
    return false;
  }
  return listed == found;
}

void TQVXDiskRecordManager::RebuildRecordPageIndex(int32_t session_id) {
  DropAppendCount();
  const std::vector<std::pair<int32_t, int32_t>> found = ScanRecordPages(session_id);
  // The old tree may be damaged: its pages are left alone rather than walked.
  record_page_index_->CreateRoot(session_id);
  int64_t total = 0;
  for (const auto& [page_no, count] : found) {
    record_page_index_->IncRecordCount(session_id, page_no, count);
    total += count;
  }
  SetRecordCount(total);
}

void TQVXDiskRecordManager::CheckRecordCount(int32_t session_id) {
  WriteAppendCount();
  record_page_index_->CheckRecordCount(session_id, RecordCount());
}

}  // namespace qvx
