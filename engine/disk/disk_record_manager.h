#pragma once
// TQVXDiskRecordManager: the records of one disk table in record pages of the database file,
// in physical order (pages by number, slots by number). The table's record page index knows
// each record page and its record count, so inserts find room and walks step from page to page
// without scanning the file. A record id is the record page's number and the slot.
//
// RecordCount and ChangeStamp live in memory; the table data saves them (SaveState) with its
// most-updated data. Every page change goes to the session's page lists until it commits.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/btree/page_index.h"
#include "engine/core/qvx_exception.h"
#include "engine/disk/disk_record_page_owner.h"
#include "engine/storage/deferred_changes_enrolment.h"
#include "engine/storage/deferred_page_changes.h"
#include "engine/storage/page_manager.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_manager.h"
#include "engine/table/record_page_hold.h"
#include "platform/rtl/stream.h"

namespace qvx {

class TQVXSmallRecordPage;

class TQVXDiskRecordManager : public TQVXBaseRecordManager, private TQVXDeferredPageChanges {
 public:
  TQVXDiskRecordManager(TQVXPageManager& page_manager, TQVXDiskRecordPageOwner& table_data,
                        TQVXBaseFieldManager& field_manager);
  ~TQVXDiskRecordManager() override;

  // Sizes of the table's records. A stored record that leaves no room for one slot raises
  // native 20174. RecordCount and ChangeStamp start at 0.
  void Init(int32_t record_buffer_size, int32_t stored_record_size, int32_t field_count);

  void EmptyTable(int32_t session_id) override;
  // False on any failure; the error is kept in LastInsertError and the counters stay as they were.
  bool InsertRecord(int32_t session_id, const uint8_t* record_buffer, TQVXRecordID& record_id) override;
  // The same with the record in its stored form (StoredRecordSize bytes), stored as it is.
  bool InsertStoredRecord(int32_t session_id, const uint8_t* stored_record, TQVXRecordID& record_id);
  // InsertStoredRecord of count records one after another (StoredRecordSize bytes each), their
  // ids into record_ids; in an append-only run the run's page is taken once for all the records
  // it has room for. The result is how many were stored: fewer than count when one could not
  // be, whose error LastInsertError keeps (the ones before it stay).
  int32_t InsertStoredRecords(int32_t session_id, const uint8_t* stored_records, int32_t count,
                              TQVXRecordID* record_ids);
  bool UpdateRecord(int32_t session_id, const uint8_t* record_buffer, const TQVXRecordID& record_id) override;
  bool DeleteRecord(int32_t session_id, TQVXRecordID& record_id) override;
  void FetchRecord(int32_t session_id, TQVXFetchRequest& request) override;
  // A step forward from a record, or a read of a record, keeps the page it reads from in hold for
  // the walk's next one, in a file no other process writes (there each read asks again whether the
  // cached page is current). The held page serves while the hold serves (see TQVXRecordPageHold),
  // and each read asks of it whose page it is, as a read without a hold asks.
  void FetchHolding(int32_t session_id, TQVXFetchRequest& request, TQVXRecordPageHold& hold) override;
  // A read writes the record's fields as the field manager takes them from the stored record.
  bool CopyReadRecord(const uint8_t* read_buffer, uint8_t* record_buffer) const override {
    field_manager_.CopyReadRecord(read_buffer, record_buffer);
    return true;
  }
  // Records on one page one after another are read with the page taken once.
  bool FetchRecords(int32_t session_id, const TQVXRecordID* ids, int32_t count, uint8_t* rows,
                    int32_t row_size) override;
  // The stored bytes of every record, in the order and with the checks of FetchRecord stepping
  // from the first record to the last, each page taken once: a page's records are copied out
  // and visited after the page is let go (the visit may change other tables of the file). A
  // visit that returns false ends the walk; so does the last record, and either way the result
  // is whether every record was visited. Pages are read ahead as FetchNext reads them. Each
  // visit is told the record's id beside its bytes.
  bool ForEachStoredRecord(int32_t session_id,
                           const std::function<bool(const uint8_t*, const TQVXRecordID&)>& visit);
  // The same a page at a time: visit gets the records read from one page (count of them, each
  // StoredRecordSize bytes, one after another) with their ids, and between two visits lie the
  // walk's reads and checks of a page.
  bool ForEachStoredPage(int32_t session_id,
                         const std::function<bool(const uint8_t*, const TQVXRecordID*, int32_t)>& visit);
  // Every record in the order and with the checks and errors of ForEachStoredPage, each page
  // taken once and its records decoded from the held page straight into record buffers of the
  // field manager's layout (row_size bytes each, which hold all that it writes), appended to
  // rows with their ids appended to ids. Nothing is visited between pages, so the walk keeps its
  // place in the record page index from one page to the next. False, with the rows read so far,
  // at a record past the first most_records.
  bool ReadRows(int32_t session_id, int64_t most_records, size_t row_size, std::vector<uint8_t>& rows,
                std::vector<TQVXRecordID>& ids);
  int32_t CompareRecordIDs(const TQVXRecordID& id1, const TQVXRecordID& id2) const override;
  int64_t ApproximateRecNo(int32_t session_id, const TQVXRecordID& record_id) override;

  // While a copy fills a table it made itself (nothing else writes to it, deletes from it or
  // rolls it back meanwhile), an insert puts its record on the page the previous insert chose
  // for as long as that page has a free slot, at the place the index lists it, instead of
  // searching the index for room: the search would choose the same page, since only that
  // page's count changed since it was chosen. A full page or a new page asks the index again.
  // The records such inserts add to the page are counted in the index once, when the run leaves
  // the page: before the index is searched, read or changed otherwise, at EndAppendOnly, and
  // (through the page manager) before the session's pages are committed or handed over; a
  // rollback of the session drops the count with the records.
  void BeginAppendOnly();
  // Errors of writing the kept count pass on; the count is then written before the next use of
  // the index or at the commit, which reports a failure again.
  void EndAppendOnly();
  // Ends the run without writing: a count the run kept stays with the session, written before
  // the next use of the index or at its commit (which reports a failure), dropped with the
  // records by its rollback.
  void LeaveAppendOnly() noexcept;
  bool AppendsOnly() const { return append_only_; }
  // A change the table data rolled back may have taken the page or its index entry with it.
  // Outside such a run, an insert that the search put on a page that keeps a free slot leaves
  // that page to the next insert of its session, counted in the index at once: only that page's
  // count changed since the search chose it, so the search would choose it again. Every other
  // change of the index forgets the page, as does the end of any session's transaction (commit
  // or rollback, through the page manager), and a file shared with other processes keeps none.
  // So too, once a search found no room and the page added went to the end of the index, the
  // session's inserts know that only that page may have room, and once it is full the next
  // insert adds a page without the search: such a search looks at the first and the last leaf
  // of the index, whose entries it found full, and adding pages at the end of the index shows
  // it no other entries.
  void ForgetAppendPage() {
    append_page_no_ = -1;
    hint_session_ = -1;
    tail_ = TailPage{};
  }

  // While a copy reads every record in order (the source of a backup or restructure), a step
  // to a record page that is not cached first reads the table's record pages that follow it,
  // as far as they lie within a window of the file and no two pages of other tables lie between
  // two of them, in one read: the scan's reads of them then take their bytes from memory, with
  // the checks of a page read. Only where no other process writes the file; a write of this
  // process ends the bytes read ahead. EndReadAhead lets the bytes go.
  // window_bytes: the most bytes read at once (the engine options' RecordReadAheadBytes).
  void BeginReadAhead(int32_t window_bytes) {
    read_ahead_ = true;
    ahead_window_bytes_ = window_bytes;
  }
  void EndReadAhead() noexcept;

  // Why the last InsertRecord returned false (disk full, a page that could not be read, ...).
  // Null after a successful insert; the caller may rethrow it.
  std::exception_ptr LastInsertError() const { return last_insert_error_; }

  // The index with every record counted (a count an append-only run keeps is written first).
  TQVXBTreeRecordPageIndex& RecordPageIndex() {
    WriteAppendCount();
    return *record_page_index_;
  }
  int32_t RecordsPerPage() const { return records_per_page_; }
  int32_t StoredRecordSize() const { return stored_record_size_; }

  // A new record page index root, made under the system session when the table is created.
  void CreateRecordPageIndex();
  void DropTable(int32_t session_id);
  // The record page index's root page number, 4 bytes of the table's metadata stream.
  void LoadFromStream(rtl::TStream& stream);
  void SaveToStream(rtl::TStream& stream);
  // int32 ChangeStamp, then the record count as int32, at offset (which advances by 8).
  void LoadState(const uint8_t* buffer, int32_t& offset);
  void SaveState(uint8_t* buffer, int32_t& offset) const;
  static constexpr int32_t kStateSize = 8;

  // Record numbers are 1-based, in physical order.
  void RecNoToRecordID(int32_t session_id, TQVXRecordID& record_id, int64_t rec_no);
  void RecordIDToRecNo(int32_t session_id, const TQVXRecordID& record_id, int64_t& rec_no);
  // Repair: builds the record page index anew from the file's pages that belong to the table.
  void RebuildRecordPageIndex(int32_t session_id);
  // Repair: whether the stored record page index lists exactly the table's record pages, with
  // the records each holds, and the counters the same total (so that nothing needs rebuilding).
  bool RecordPageIndexMatchesPages(int32_t session_id);
  // "Invalid table RecordPageIndex or MostUpdated..." (20292) when the index disagrees.
  void CheckRecordCount(int32_t session_id);

  // Whether the page is one of this table's record pages and was read correctly.
  bool IsTableRecordPage(const TQVXPage& page) const;

 private:
  void WriteDeferred(int32_t session_id) override;
  void DropDeferred(int32_t session_id) noexcept override;
  TQVXSmallRecordPage RecordPage(TQVXPage& page) const;
  // InsertRecord of a record buffer, or (stored) of a stored record.
  bool Insert(int32_t session_id, const uint8_t* record, bool stored, TQVXRecordID& record_id);
  // InsertStoredRecords' records on the append-only run's page, as many as it has free slots:
  // how many went there, or -1 when the page could not be taken (LastInsertError says why).
  int32_t FillAppendPage(int32_t session_id, const uint8_t* stored_records, int32_t count,
                         TQVXRecordID* record_ids);
  // The table's record pages that hold records, found from the pages' own headers, with the
  // records each holds, in page order.
  std::vector<std::pair<int32_t, int32_t>> ScanRecordPages(int32_t session_id);
  // Reads the record into the work buffer and, when asked, into the request's buffer.
  void ReadInto(const TQVXSmallRecordPage& page, const TQVXRecordID& record_id, TQVXFetchRequest& request,
                int32_t free_slot_error);
  // See BeginReadAhead: the pages from page_no on, when page_no is a step outside the run read last.
  void ReadAheadFrom(int32_t session_id, int32_t page_no);
  // FetchRecord with the steps that read the record stood on and step forward from it taking
  // their pages from pages (a TQVXPagePerRead or a TQVXPageFromHold, record_page_source.h); the
  // steps from an end and backward give pages' page back first and take their own. A row of a
  // scan comes through here: the steps go whole into FetchRecord and FetchHolding, as each was
  // once written out in them, so that sharing them costs no call per row.
  template <class PageSource>
  [[gnu::always_inline]] inline void Fetch(int32_t session_id, TQVXFetchRequest& request, PageSource& pages);
  template <class PageSource>
  [[gnu::always_inline]] inline void FetchNext(int32_t session_id, TQVXFetchRequest& request,
                                               PageSource& pages);
  template <class PageSource>
  [[gnu::always_inline]] inline void FetchCurrent(int32_t session_id, TQVXFetchRequest& request,
                                                  PageSource& pages);
  void FetchFromEndOrPrior(int32_t session_id, TQVXFetchRequest& request);
  void FetchFirst(int32_t session_id, TQVXFetchRequest& request);
  void FetchLast(int32_t session_id, TQVXFetchRequest& request);
  void FetchPrior(int32_t session_id, TQVXFetchRequest& request);
  [[noreturn]] void RaisePageLeftTable(int32_t page_no) const;
  // ReadRows of one page: kRead, or kLast where the walk ends there (a first page that is not
  // the table's), or kTooMany at a record past most_records. records_read: those ReadRows read
  // before this page.
  enum class TPageRows : uint8_t { kRead, kLast, kTooMany };
  TPageRows ReadPageRows(int32_t session_id, int32_t page_no, bool first_page, int64_t most_records,
                         int64_t records_read, size_t row_size, std::vector<uint8_t>& rows,
                         std::vector<TQVXRecordID>& ids);
  // Counts in the index the records an append-only run added to its page and did not count yet.
  void WriteAppendCount() {
    if (uncounted_ > 0) WriteUncounted();
  }
  void WriteUncounted();
  void KeepPageForNextInsert(int32_t session_id, int32_t page_no);
  void KeepTailPage(int32_t session_id, int32_t page_no, bool full);
  // The index is replaced or emptied: the records not counted yet need no count.
  void DropAppendCount() {
    ForgetAppendPage();
    ForgetIndexFull();
    uncounted_ = 0;
    uncounted_page_unlisted_ = false;
  }
  void ForgetIndexFull() { index_full_session_ = -1; }

  std::unique_ptr<TQVXBTreeRecordPageIndex> record_page_index_;
  TQVXPageManager& page_manager_;
  TQVXBaseFieldManager& field_manager_;
  int32_t records_per_page_ = 0;
  int32_t stored_record_size_ = 0;
  uint8_t* stored_record_ = nullptr;
  TQVXDiskRecordPageOwner& table_data_;
  int32_t field_count_ = 0;
  std::exception_ptr last_insert_error_;
  bool append_only_ = false;
  // Listed with the page manager while a count or a kept page waits for the session's commit.
  TQVXDeferredChangesEnrolment enrolment_{page_manager_, *this};
  // The page the last append-only insert chose, listed in the index at place_; -1: search.
  int32_t append_page_no_ = -1;
  // The records on append_page_no_ (counted or not), and those of them the index does not count
  // yet, added by session uncounted_session_ on the page uncounted_page_no_ (listed at place_).
  int32_t append_page_count_ = 0;
  int32_t uncounted_ = 0;
  int32_t uncounted_page_no_ = -1;
  int32_t uncounted_session_ = -1;
  // Whether uncounted_page_no_ is a page the run added, not listed in the index yet.
  bool uncounted_page_unlisted_ = false;
  // The session whose next insert (outside an append-only run) takes append_page_no_.
  int32_t hint_session_ = -1;
  // The page last added, at the end of the index, by the inserts of Session, the only page the
  // search could find with room; Full: none left, the next insert adds a page.
  struct TailPage {
    int32_t Session = -1;
    int32_t PageNo = -1;
    bool Full = false;
  };
  TailPage tail_;
  // The session of an append-only run that found the index empty and since listed only pages it
  // filled: every page the index lists is full, so the search before a page is added would find
  // none and is left out. Any other change of the index, the end of the run and the end of any
  // session's transaction forget it (-1), as does a file shared with other processes.
  int32_t index_full_session_ = -1;
  TQVXKeyPath place_;
  // Whether a scan reads ahead (see BeginReadAhead), and the pages of the run read last.
  bool read_ahead_ = false;
  int32_t ahead_window_bytes_ = 0;
  int32_t ahead_first_page_no_ = -1;
  int32_t ahead_end_page_no_ = -1;
};

}  // namespace qvx
