#pragma once
// TQVXDataSet: the data-set layer's TDataSet over an engine cursor (TQVXLocalCursor), the common
// base of the table and query components. It lays out the record buffers as the cursor does
// (record data, the 6-byte record id, the bookmark flag), navigates, counts and numbers rows,
// keeps bookmarks (the record id), filters, locates and looks up, moves field values between the
// buffers and the fields, hands out BLOB streams, and turns the cursor's result codes of the
// record operations into EQVXEngineError.
//
// The data set uses its database component while at least one of sixteen use flags is set
// (0 open cursor, 1 prepared query, 2 query being executed, 3 table created, deleted or renamed,
// 4 field definitions being read, 5 index definitions changed or read, 10 provider work,
// 11 table repair): setting the first one finds (or has the session make) the database component
// named DatabaseName and connects it; clearing the last one gives it back.
//
// A descendant makes its cursor (CreateCursor), may act once it is open (AfterOpenCursor), and
// must Close in its own destructor.

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/advanced_definitions.h"
#include "engine/components/field_spot.h"
#include "engine/components/field_value_bridge.h"
#include "engine/components/progress_event.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/values/qvx_variant.h"
#include "platform/data/data_set.h"
#include "platform/data/index_defs.h"
#include "platform/data/update_record_event.h"

namespace qvx {

struct TQVXEngineOptions;

class TQVXColumnSource;
class TQVXDatabase;
class TQVXExpression;
class TQVXLocalBLOBStream;
class TQVXLocalCursor;
class TQVXWhereCondition;

// Who else sees the data set that a row copy fills: anyone (Shown), or no one but the operation
// that made it for the copy (OwnNewTable: no control, event or other user of its rows).
enum class TQVXCopyTarget : uint8_t { Shown, OwnNewTable };

class TQVXDataSet : public data::TDataSet {
 public:
  // The database-use flags of the components.
  enum TDatabaseUseFlag {
    dufOpenCursor = 0,
    dufPreparedQuery = 1,
    dufExecutingQuery = 2,
    dufTableChange = 3,
    dufFieldDefs = 4,
    dufIndexDefs = 5,
    dufProvider = 10,
    dufTableRepair = 11,
  };

  explicit TQVXDataSet(data::TComponent* owner = nullptr);
  ~TQVXDataSet() override;

  // "5.12 ".
  static std::string CurrentVersion();

  TQVXLocalCursor* Cursor() const { return cursor_.get(); }
  TQVXDatabase* Database() const { return database_; }
  // The options of the engine context the data set's database belongs to (the engine's own while
  // no database is connected; the defaults while no engine runs).
  const TQVXEngineOptions& EngineOptions() const;
  // The options of a data set bound to no database (never opened): the engine's own.
  static const TQVXEngineOptions& UnboundEngineOptions();
  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& value);
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool value);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  data::TIndexDefs& IndexDefs() { return index_defs_; }
  const TQVXIndexDefs& EngineIndexDefs() const { return engine_index_defs_; }
  TQVXAdvFieldDefs& CurrentAdvFieldDefs() {
    TakeDeferredAdvFieldDefs();
    return current_adv_field_defs_;
  }
  TQVXAdvIndexDefs& CurrentAdvIndexDefs() { return current_adv_index_defs_; }
  TQVXAdvFieldDefs& AdvFieldDefs() {
    TakeDeferredAdvFieldDefs();
    return adv_field_defs_;
  }
  // A data set that only the query operators read makes its definitions for restructuring and
  // its index definitions when they are asked for, not at every open or change of index.
  void SetDefinitionsOnDemand(bool value) { definitions_on_demand_ = value; }
  bool DefinitionsOnDemand() const { return definitions_on_demand_; }
  // Only the definitions for restructuring wait until they are asked for; the index definitions
  // are made at every open as always. For a table whose columns no one alters while it is open
  // (a query's result), whose readers may still list its indexes.
  void SetFieldDefinitionsOnDemand(bool value) { field_definitions_on_demand_ = value; }
  // The next open leaves the data set before its first row, as an empty one, instead of reading
  // that row: for a caller that positions the data set itself (First) once it has set its
  // condition and order, the row read on opening would be read again at once. Only that one
  // read is left out; any move reads as always.
  void SetNextOpenWithoutRow(bool value) { next_open_without_row_ = value; }
  TQVXAdvIndexDefs& AdvIndexDefs() { return adv_index_defs_; }

  // Closes the data set; its database calls it when it disconnects.
  virtual void Disconnect();
  // Queries close before tables when their database disconnects.
  virtual bool IsQuery() const { return false; }
  virtual void SetDatabaseUseFlag(int flag, bool value);
  // Clears every use flag and gives the database back.
  void ReleaseDatabase();

  // The platform's data-set operations.
  void SetRecNo(int64_t value) override;
  bool FindRecord(bool restart, bool go_forward) override;
  bool BookmarkValid(const data::TBookmark& bookmark) override;
  int32_t CompareBookmarks(const data::TBookmark& first, const data::TBookmark& second) override;
  bool Locate(std::string_view key_fields, const rtl::Variant& key_values,
              data::TLocateOptions options) override;
  rtl::Variant Lookup(std::string_view key_fields, const rtl::Variant& key_values,
                      std::string_view result_fields) override;
  void SetFilterText(const std::string& text) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(data::TFilterOptions value) override;
  void SetOnFilterRecord(data::TFilterRecordEvent handler) override;
  bool GetFieldData(data::TField& field, void* buffer) override;
  void SetFieldData(data::TField& field, const void* buffer) override;
  std::unique_ptr<rtl::TStream> CreateBlobStream(data::TField& field, data::TBlobStreamMode mode) override;
  bool GetCurrentRecord(data::TRecordBuffer buffer) override;

  // The engine stream of a BLOB field of the current state's row (for TQVXBLOBStream); nullptr
  // when the cursor gave none (the row is gone, or its table's read lock was refused).
  TQVXLocalBLOBStream* OpenBLOBForField(data::TField& field, data::TBlobStreamMode mode);
  void CloseBlob(data::TField& field);
  // A BLOB stream wrote into the field.
  void BlobFieldChanged(data::TField& field);
  // Hands the error being handled to the engine dialogs' exception display.
  void HandleException() { InternalHandleException(); }

  const data::TUpdateRecordEvent& OnUpdateRecord() const { return on_update_record_; }
  void SetOnUpdateRecord(data::TUpdateRecordEvent handler) { on_update_record_ = std::move(handler); }
  // The provider's step that applies one changed row of delta: the OnUpdateRecord handler gets
  // delta, the kind and an action starting at uaFail; true exactly when it answered uaApplied.
  // Without a handler false (the provider then applies the row itself). The handler's errors
  // pass on.
  bool PSUpdateRecord(data::TUpdateKind kind, data::TDataSet& delta);

  // ---- services of the query engine's relational operators; without a cursor each raises
  // "Nil pointer occured" with its own code ----
  // An extra row condition on the cursor: the expression is bound to the cursor's fields, with
  // outer (may be nullptr) for the columns of an enclosing query. nullptr removes it. The
  // expression must live while the condition is set.
  void SetWhereCondition(TQVXExpression* expression, TQVXColumnSource* outer);
  // Shows only the named table fields under the alias names, by reopening on the same cursor.
  // When that fails, the data set opens again with every field and the error passes on.
  void SetFieldProjection(const std::vector<std::string>& field_names,
                          const std::vector<std::string>& alias_names);
  // Shows the named table fields under the alias names as SetFieldProjection does, without
  // reopening, where the data set is open browsing on the default fields of the cursor's last
  // projection and each field keeps its type and size: the cursor takes the new projection, the
  // fields and their definitions are renamed in place, and the data set reads the rows from the
  // start. False, with nothing changed, where it does not serve.
  bool ShowProjectionInPlace(const std::vector<std::string>& field_names,
                             const std::vector<std::string>& alias_names);
  // Field field_no of the current state's row (a table field number with by_table_field_no,
  // else a visible one); a BLOB arrives whole, in a block of its own.
  void GetFieldValue(TQVXVariant& value, int32_t field_no, bool by_table_field_no);
  // The same, but a value that lies in the row's buffer (no BLOB) is lent, not copied: it holds
  // until the data set moves, changes its row or closes.
  void LendFieldValue(TQVXVariant& value, int32_t field_no, bool by_table_field_no);
  // The same for a data set that is open and not empty, where the field is found by spot (found
  // anew when the layout changed since). Value may hold anything before: the result is what
  // LendFieldValue gives a cleared value.
  void LendFieldAt(TQVXFieldSpot& spot, TQVXVariant& value, int32_t field_no, bool by_table_field_no);
  // Where field field_no lies in the row buffers, in spot, found anew where the layout changed
  // since: for a reader of a row of the table that another reader of its records lent (a key
  // seek's, engine/table/row_loan.h), which reads the field there as LendFieldAt reads it in the
  // data set's own row. TableFieldNo -1: the field's value is not read from the row's bytes.
  const TQVXFieldSpot& FieldSpot(TQVXFieldSpot& spot, int32_t field_no, bool by_table_field_no) const {
    if (spot.Layout != layout_changes_) FindFieldSpot(spot, field_no, by_table_field_no);
    return spot;
  }
  // Counts the changes of the cursor and of the fields it shows (an open, a close, a projection).
  uint64_t LayoutChanges() const { return layout_changes_; }
  void SetFieldValue(const TQVXVariant& value, int32_t field_no, bool by_table_field_no);
  // Field field_no of this data set's current state into the visible field dest_field_no of
  // dest's current state (BLOBs go over as stored).
  void CopyFieldValue(int32_t field_no, bool by_table_field_no, int32_t dest_field_no, TQVXDataSet* dest);
  // The cursor skips rows whose leading key fields repeat the previous row's.
  bool IsDistinct() const;

  // What a reader of the data set's rows keeps of its own between the statements that read it (a
  // cursor over one of the table's indexes, opened once, not once a statement; a join's hash table
  // of its records): held while the data set stays open, and let go before its cursor closes. A
  // closed data set takes none. One reader's parts at a time, held by their class: parts held
  // replace those held before (nullptr lets them go), and a reader takes back only parts of its
  // own class (nullptr, with the parts held left in place, where they are another's).
  template <class TParts>
  void HoldReaderParts(std::unique_ptr<TParts> parts) {
    if (cursor_ == nullptr) return;
    reader_parts_.reset();
    if (parts != nullptr) reader_parts_ = std::make_unique<THeldReaderParts<TParts>>(std::move(parts));
  }
  // Whether some reader's parts are held.
  bool HoldsReaderParts() const { return reader_parts_ != nullptr; }
  template <class TParts>
  std::unique_ptr<TParts> TakeReaderParts() {
    auto* held = dynamic_cast<THeldReaderParts<TParts>*>(reader_parts_.get());
    if (held == nullptr) return nullptr;
    std::unique_ptr<TParts> parts = std::move(held->Parts);
    reader_parts_.reset();
    return parts;
  }

  // A cursor of another data set over this one's table data, left here when that data set
  // closed, for its next open over the same table (a prepared query's reader of the result table
  // its kept tree fills again in place: TQVXQuery). It stays open on the table data while parked
  // and goes before this data set's cursor closes; one at a time (a new one replaces the last).
  void ParkReader(std::unique_ptr<TQVXLocalCursor> reader) noexcept;
  const TQVXLocalCursor* ParkedReader() const { return parked_reader_.get(); }
  std::unique_ptr<TQVXLocalCursor> TakeParkedReader() noexcept { return std::move(parked_reader_); }
  void LetParkedReaderGo() noexcept { parked_reader_.reset(); }

  // The name the row copy's messages carry: a table's TableName, else "unknown".
  virtual std::string LogTableName() const { return "unknown"; }
  // Appends every row of source to dest (see record_copy.cpp). The progress event is called
  // with source as sender and a percentage between progress_from and progress_to; clearing its
  // flag stops the copy ("Terminated by User."). Answers false when a field or a row was not
  // copied or the copy was stopped. A target that the calling operation made for the copy and
  // that nothing else shows or watches (OwnNewTable) may take whole rows through its cursor.
  bool CopyRecords(data::TDataSet& source, data::TDataSet& dest, std::string& log, bool& continue_work,
                   bool continue_on_errors, bool match_fields_by_id, const TQVXProgressEvent& progress_event,
                   int32_t progress_from, int32_t progress_to, TQVXCopyTarget target = TQVXCopyTarget::Shown);

 protected:
  // The cursor of the descendant; nullptr here.
  virtual std::unique_ptr<TQVXLocalCursor> CreateCursor() { return nullptr; }
  virtual void DestroyCursor();
  virtual void AfterOpenCursor() {}
  // Sets the cursor the descendant made (CreateCursor's result goes here too).
  void SetCursor(std::unique_ptr<TQVXLocalCursor> cursor) {
    LayoutChanged();
    reader_parts_.reset();
    cursor_ = std::move(cursor);
  }
  // Takes the cursor from the data set (a DestroyCursor that keeps it elsewhere).
  std::unique_ptr<TQVXLocalCursor> ReleaseCursor();
  // Called by a CreateCursor whose cursor has just opened its table and so holds the table's
  // definitions as they are now: the open that follows takes them without asking the table for
  // them again. The mark lasts only until that open ends.
  void MarkCursorDefinitionsCurrent() { cursor_definitions_current_ = true; }

  size_t RecordBufferSize() override;
  data::TGetResult GetRecord(data::TRecordBuffer buffer, data::TGetMode mode, bool do_check) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursor_ != nullptr; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(data::TRecordBuffer buffer) override;
  void GetBookmarkData(data::TRecordBuffer buffer, uint8_t* data) override;
  void SetBookmarkData(data::TRecordBuffer buffer, const uint8_t* data) override;
  data::TBookmarkFlag GetBookmarkFlag(data::TRecordBuffer buffer) override;
  void SetBookmarkFlag(data::TRecordBuffer buffer, data::TBookmarkFlag flag) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalInitRecord(data::TRecordBuffer buffer) override;
  void InternalAddRecord(data::TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalHandleException() override;
  void InitRecord(data::TRecordBuffer buffer) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalRefresh() override;
  bool GetCanModify() override;
  int64_t GetRecordCount() override;
  int64_t GetRecNo() override;
  // Final: GetFieldData calls it for every field of every row, without a virtual hop.
  data::TRecordBuffer GetActiveRecBuf() final;
  void OpenCursor(bool info_query) override;
  void CloseCursor() override;

  // Key buffers: lookup key, range start, range end, current range start, current range end,
  // saved key.
  enum TKeyBufferIndex { kbLookup, kbRangeStart, kbRangeEnd, kbCurRangeStart, kbCurRangeEnd, kbSavedKey };
  // Made at the first use while open: most data sets (those of the query operators above all)
  // never look a key up or set a range.
  uint8_t* KeyBuffer(TKeyBufferIndex index) const;
  uint8_t* CurrentKeyBuffer() const { return current_key_buffer_; }
  void SetCurrentKeyBuffer(uint8_t* buffer) { current_key_buffer_ = buffer; }
  // The index field count and numbers (1-based among the visible fields) of the cursor's index.
  void GetIndexInfo();
  int32_t IndexFieldCount() const { return static_cast<int32_t>(index_field_numbers_.size()); }
  int32_t IndexFieldNo(int32_t index) const { return index_field_numbers_.at(static_cast<size_t>(index)); }
  // False when no current range was set; otherwise clears it.
  bool ClearCurrentRange();
  // A cursor that the next CreateCursor hands back instead of making one (projection).
  TQVXLocalCursor* SharedCursor() const { return shared_cursor_; }
  std::unique_ptr<TQVXLocalCursor> TakeSharedCursor();
  // Fills the definitions from a cursor that has read them (InitFieldDefs).
  void TakeDefinitionsFrom(TQVXLocalCursor& cursor);
  // Makes the definitions for restructuring that opening left to their first use.
  void TakeDeferredAdvFieldDefs();
  void ApplyFilter();
  TQVXIndexDefs& MutableEngineIndexDefs() { return engine_index_defs_; }

 private:
  class TRecordFilter;

  // Reads field field_no (as GetFieldValue) where its value lies in the row's buffer, lent or
  // copied; false, with value untouched, for a BLOB or a field the row's buffer does not show.
  bool ReadBufferedField(TQVXVariant& value, int32_t field_no, bool by_table_field_no, bool lend);
  // Where ReadBufferedField would read field field_no, into spot.
  void FindFieldSpot(TQVXFieldSpot& spot, int32_t field_no, bool by_table_field_no) const;
  void LayoutChanged() { ++layout_changes_; }
  // The record data size D of the cursor.
  int32_t DataSize() const;
  uint8_t* RecordIDOf(data::TRecordBuffer buffer) const;
  // Points the cursor at the record buffer's row.
  void PositionCursorAt(data::TRecordBuffer buffer);
  // The buffer that holds the row the cursor stands on, lent with the buffer a step reads into
  // (another one): a step from a row that another cursor or process has deleted goes on from
  // that row's key. nullptr when no buffer holds it, or buffer itself does.
  const uint8_t* StandingRowFor(data::TRecordBuffer buffer);
  void FreeEditCopy();
  void FreeKeyBuffers();
  TQVXVariant& ScratchFor(const data::TField& field);
  // The place of field's value in the row buffers, found anew where the layout or the field
  // changed since it was last found.
  const TQVXStoredFieldPlace& StoredPlaceOf(const data::TField& field);
  // GetFieldData of any state and any field, finding the field's place where it is not kept.
  bool ReadFieldData(data::TField& field, void* buffer);
  // Positions the cursor on the first row whose key fields hold the values; when result_values is
  // given, the found row's result_fields are read into it.
  bool LocateRecord(std::string_view key_fields, const rtl::Variant& key_values, data::TLocateOptions options,
                    std::string_view result_fields = {}, rtl::Variant* result_values = nullptr);
  // The row of a bookmark, read into a scratch buffer, and its record number; -1 when it is gone.
  int64_t RecordNumberOfBookmark(const data::TBookmark& bookmark, uint8_t* scratch);

  // Declared before the cursor, which points at it, so that it outlives the cursor.
  std::unique_ptr<TQVXWhereCondition> where_condition_;
  std::unique_ptr<TQVXLocalCursor> cursor_;
  // Starts above a spot never found (LayoutChanges).
  uint64_t layout_changes_ = 1;
  // Set only while a projection reopens the data set on its own cursor.
  TQVXLocalCursor* shared_cursor_ = nullptr;
  std::unique_ptr<TQVXLocalCursor> shared_cursor_owner_;
  std::string session_name_;
  std::string database_name_;
  bool in_memory_ = false;
  bool read_only_ = false;
  std::bitset<16> database_use_flags_;
  TQVXDatabase* database_ = nullptr;
  uint8_t* edit_copy_ = nullptr;
  data::TIndexDefs index_defs_;
  TQVXIndexDefs engine_index_defs_;
  TQVXAdvIndexDefs current_adv_index_defs_;
  TQVXAdvFieldDefs current_adv_field_defs_;
  TQVXAdvIndexDefs adv_index_defs_;
  TQVXAdvFieldDefs adv_field_defs_;
  std::vector<int32_t> index_field_numbers_;
  int32_t index_key_size_ = 0;
  mutable std::array<uint8_t*, 6> key_buffers_{};
  uint8_t* current_key_buffer_ = nullptr;
  bool refreshing_ = false;
  bool cursor_definitions_current_ = false;
  bool definitions_on_demand_ = false;
  bool field_definitions_on_demand_ = false;
  bool next_open_without_row_ = false;
  bool adv_field_defs_deferred_ = false;
  std::unique_ptr<TRecordFilter> record_filter_;
  data::TUpdateRecordEvent on_update_record_;
  // One value per field, reused row after row: each keeps a block of its field's size, so that
  // reading and writing fields allocates nothing per row.
  std::vector<std::unique_ptr<TQVXVariant>> field_scratch_;
  // Where each field's native value lies in the row buffers, by field number: a field read row
  // after row finds its column once per layout, not at every read.
  std::vector<TQVXStoredFieldPlace> stored_field_places_;
  // The parts a reader keeps (HoldReaderParts), of whichever class.
  class TReaderParts {
   public:
    virtual ~TReaderParts() = default;
  };
  template <class TParts>
  class THeldReaderParts final : public TReaderParts {
   public:
    explicit THeldReaderParts(std::unique_ptr<TParts> parts) : Parts(std::move(parts)) {}
    std::unique_ptr<TParts> Parts;
  };
  // Declared after the cursor, so that it goes first: it is open on the cursor's table data.
  std::unique_ptr<TQVXLocalCursor> parked_reader_;
  // Declared last, so that it goes first: its cursor reads the table the data set's cursor opened.
  std::unique_ptr<TReaderParts> reader_parts_;
};

}  // namespace qvx
