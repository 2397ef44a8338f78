// TQVXDataSet: its rows; the class is in data_set_component.h. The database it reads, opening and
// closing its cursor, the buffers and rows it shows, and the filters and searches over them.

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/components/blob_stream_component.h"
#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/definition_conversions.h"
#include "engine/components/engine_dialogs.h"
#include "engine/components/engine_error.h"
#include "engine/components/engine_globals.h"
#include "engine/components/field_value_bridge.h"
#include "engine/components/session_component.h"
#include "engine/components/where_condition.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/local_cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_condition.h"
#include "engine/table/table_data.h"
#include "platform/data/database_error.h"
#include "platform/data/field.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// A bookmark is the 6-byte record id plus one more byte: GetBookmarkData copies kRecordIDSize
// bytes and then writes a zero at index 6, so all 7 bytes are written.
constexpr int32_t kBookmarkSize = 7;
// A record buffer holds DataSize() bytes of field data, then these 6 record-id bytes, then one
// bookmark-flag byte. With DataSize() of 100 the id fills bytes 100 to 105 and the flag is byte
// 106.
constexpr int32_t kRecordIDSize = 6;

// The cursor's position, put back when the scope ends.
class TCursorPositionKeeper {
 public:
  // The position is taken at construction and put back in the destructor, so it is restored even
  // when an exception leaves the scope. Copying is deleted so that it is restored only once.
  explicit TCursorPositionKeeper(TQVXLocalCursor& cursor)
      : cursor_(cursor), position_(cursor.SavePosition()) {}
  ~TCursorPositionKeeper() { cursor_.RestorePosition(position_); }
  TCursorPositionKeeper(const TCursorPositionKeeper&) = delete;
  TCursorPositionKeeper& operator=(const TCursorPositionKeeper&) = delete;

 private:
  TQVXLocalCursor& cursor_;
  TQVXCursorPosition position_;
};

// A record buffer of the cursor, freed when the scope ends.
class TScratchRecord {
 public:
  // The buffer comes from this cursor and goes back to the same cursor. It cannot be copied, so it
  // is freed exactly once.
  explicit TScratchRecord(TQVXLocalCursor& cursor) : cursor_(cursor), buffer_(cursor.AllocRecordBuffer()) {}
  ~TScratchRecord() { cursor_.FreeRecordBuffer(buffer_); }
  TScratchRecord(const TScratchRecord&) = delete;
  TScratchRecord& operator=(const TScratchRecord&) = delete;
  uint8_t* Get() const { return buffer_; }

 private:
  TQVXLocalCursor& cursor_;
  uint8_t* buffer_;
};

// BOF and EOF are cleared, so restoring this position lands on the row with that id rather than
// before the first row or after the last.
TQVXCursorPosition PositionAt(const uint8_t* record_id) {
  TQVXCursorPosition position;
  position.CurrentRecordID = TQVXRecordID::Load(record_id);
  position.BOF = 0;
  position.EOF_ = 0;
  return position;
}

}  // namespace

// The data set's OnFilterRecord, as the cursor's record callback.
class TQVXDataSet::TRecordFilter final : public TQVXRecordCondition {
 public:
  explicit TRecordFilter(TQVXDataSet& data_set) : data_set_(data_set) {}
  // Holds a reference to the data set, which owns this object in record_filter_. The const is cast
  // away only because RecordFilterAccepts takes a non-const buffer.
  bool Evaluate(const uint8_t* record_buffer) override {
    return data_set_.RecordFilterAccepts(const_cast<uint8_t*>(record_buffer));
  }

 private:
  TQVXDataSet& data_set_;
};

TQVXDataSet::TQVXDataSet(data::TComponent* owner)
    : data::TDataSet(owner), index_defs_(this), current_adv_index_defs_(this), adv_index_defs_(this) {}

// The edit copy and key buffers are freed through cursor_, so they go while the cursor is still
// held and before the database is released.
TQVXDataSet::~TQVXDataSet() {
  FreeEditCopy();
  FreeKeyBuffers();
  ReleaseDatabase();
}

std::string TQVXDataSet::CurrentVersion() {
  return "5.12 ";
}

// ---- properties ----

void TQVXDataSet::SetDatabaseName(const std::string& value) {
  // An unchanged name returns before CheckInactive, so assigning the current name to an open data
  // set does not raise. Any other name needs a closed data set with no database held. "MEMORY" in
  // any letter case sets in_memory_, and every other name clears it.
  if (value == database_name_) return;
  CheckInactive();
  if (database_ != nullptr) data::DatabaseError("Cannot perform this operation on an open database", this);
  database_name_ = value;
  in_memory_ = rtl::AnsiSameText(value, "MEMORY");
  DataEvent(data::dePropertyChange);
}

void TQVXDataSet::SetSessionName(const std::string& value) {
  CheckInactive();
  session_name_ = value;
  DataEvent(data::dePropertyChange);
}

// Setting true also renames the database to MEMORY. Setting false leaves the name as it is. Unlike
// the setters above, this one sends no dePropertyChange.
void TQVXDataSet::SetInMemory(bool value) {
  CheckInactive();
  in_memory_ = value;
  if (value) database_name_ = "MEMORY";
}

// ---- the database ----

void TQVXDataSet::SetDatabaseUseFlag(int flag, bool value) {
  // Each flag is one holder of the database. The database is opened when the first bit is set and
  // released when the last bit is cleared. Setting a bit that is already set, or clearing one that
  // is already clear, does nothing, so each flag needs no balancing of its own.
  const auto bit = static_cast<size_t>(flag);
  if (database_use_flags_.test(bit) == value) return;
  if (value) {
    if (database_use_flags_.none()) {
      // Only when both names are given: if the named session lacks this database but the default
      // session has one of that name, that database is moved to the named session. OpenDatabase
      // then finds it instead of making a second one.
      TQVXSessionList& sessions = TQVXEngineGlobals::Current().Sessions();
      if (!session_name_.empty() && !database_name_.empty()) {
        TQVXSession* own = sessions.FindSession(session_name_);
        TQVXSession* default_session = sessions.DefaultSession();
        if (own != nullptr && own->FindDatabase(database_name_) == nullptr && default_session != nullptr) {
          if (TQVXDatabase* shared = default_session->FindDatabase(database_name_)) {
            shared->SetSessionName(own->SessionName());
            shared->ResolveSession(true);
          }
        }
      }
      TQVXSession& session = sessions.GetSession(session_name_);
      TQVXDatabase& database = session.OpenDatabase(database_name_, Owner());
      // database_ is set before AddDataSet, so the data set already refers to its database while
      // it is being registered.
      database_ = &database;
      database.AddDataSet(*this);
    }
    database_use_flags_.set(bit);
    return;
  }
  database_use_flags_.reset(bit);
  if (database_use_flags_.none()) ReleaseDatabase();
}

void TQVXDataSet::ReleaseDatabase() {
  // Every flag is cleared, not just one. database_ is nulled before the database is told, so a
  // call that reaches back into this data set sees no database held.
  database_use_flags_.reset();
  if (database_ == nullptr) return;
  TQVXDatabase* database = database_;
  database_ = nullptr;
  database->RemoveDataSet(*this);
  if (TQVXSession* session = database->Session()) session->CloseDatabase(*database);
}

void TQVXDataSet::Disconnect() {
  Close();
}

// ---- opening and closing ----

void TQVXDataSet::OpenCursor(bool info_query) {
  // A blank name is refused before any flag is set, so no database is opened for it.
  if (database_name_.empty()) data::DatabaseError("DatabaseName property is blank", this);
  SetDatabaseUseFlag(dufOpenCursor, true);
  // Nothing between making the cursor and reading the definitions can change the table, but
  // anything after this open may: the mark never outlives it.
  auto forget_current = rtl::ScopeExit([&] { cursor_definitions_current_ = false; });
  LayoutChanged();
  // A cursor still held is used again. Only a null result from CreateCursor raises, and it does so
  // before the base open can read fields from a missing cursor.
  if (cursor_ == nullptr) cursor_ = CreateCursor();
  if (cursor_ == nullptr) throw EQVXException(20001, "Error creating table handle");
  data::TDataSet::OpenCursor(info_query);
}

void TQVXDataSet::CloseCursor() {
  // A reader's cursor of its own, and another data set's reader parked here, go before the table
  // they read closes.
  reader_parts_.reset();
  parked_reader_.reset();
  LayoutChanged();
  data::TDataSet::CloseCursor();
  // The cursor is destroyed before the use flag is dropped, so the database is never released
  // while a cursor still works on it.
  if (cursor_ != nullptr) DestroyCursor();
  SetDatabaseUseFlag(dufOpenCursor, false);
}

void TQVXDataSet::DestroyCursor() {
  // When the cursor is the shared one, ownership moves to shared_cursor_owner_ and the where
  // condition is kept. Otherwise the cursor and the where condition are both freed.
  if (cursor_ != nullptr && cursor_.get() == shared_cursor_) {
    // A projection reopens on this cursor: it is kept for the next CreateCursor.
    shared_cursor_owner_ = std::move(cursor_);
    return;
  }
  cursor_.reset();
  where_condition_.reset();
}

void TQVXDataSet::TakeDefinitionsFrom(TQVXLocalCursor& cursor) {
  // The engine's own definitions stay the cursor's: a copy here would be made again at every
  // open, once for each statement. A projection shows its own fields under their alias names.
  EngineDefsToFieldDefs(cursor.ProjectionSet() ? cursor.VisibleFieldDefs() : cursor.FieldDefs(),
                        cursor.ConstraintDefs(), FieldDefs());
  // Building the definitions is deferred only when an on-demand option is set and the cursor is
  // the data set's own. Any other cursor builds them here.
  adv_field_defs_deferred_ =
      (definitions_on_demand_ || field_definitions_on_demand_) && &cursor == cursor_.get();
  if (adv_field_defs_deferred_) return;
  EngineDefsToAdvFieldDefs(cursor.FieldDefs(), cursor.VisibleFieldDefs(), cursor.ConstraintDefs(),
                           current_adv_field_defs_);
  adv_field_defs_.Assign(current_adv_field_defs_);
}

void TQVXDataSet::TakeDeferredAdvFieldDefs() {
  // std::exchange clears the flag first. A second call does nothing, and so does a call with no
  // cursor, which also drops the deferral.
  if (!std::exchange(adv_field_defs_deferred_, false) || cursor_ == nullptr) return;
  EngineDefsToAdvFieldDefs(cursor_->FieldDefs(), cursor_->VisibleFieldDefs(), cursor_->ConstraintDefs(),
                           current_adv_field_defs_);
  adv_field_defs_.Assign(current_adv_field_defs_);
}

void TQVXDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  if (cursor_ == nullptr) return;
  // A cursor that has just opened its table took the definitions while opening.
  if (!std::exchange(cursor_definitions_current_, false)) cursor_->InitFieldDefs();
  TakeDefinitionsFrom(*cursor_);
}

void TQVXDataSet::InternalOpen() {
  if (cursor_ == nullptr) return;
  SetBookmarkSize(kBookmarkSize);
  // Definitions kept from an earlier open hold only while the cursor still has those columns: a
  // table altered, or dropped and made anew, between two opens gives its fields anew.
  if (FieldDefs().Updated() &&
      !FieldDefsShowEngineDefs(FieldDefs(),
                               cursor_->ProjectionSet() ? cursor_->VisibleFieldDefs() : cursor_->FieldDefs()))
    FieldDefs().SetUpdated(false);
  // The last close cleared the current definitions for restructuring. An open that keeps the
  // field definitions (they still show the cursor's columns) reads none, so these are made from
  // this cursor when first asked for; an open that reads the field definitions settles them there.
  adv_field_defs_deferred_ = true;
  FieldDefs().Update();
  // The index columns are read again at each open from the cursor's current index.
  GetIndexInfo();
  // An edit copy left over from an earlier open is freed through the new cursor before any
  // editing.
  FreeEditCopy();
  // Every Guid field is given size 38 before CreateFields runs, so the created fields take that
  // size.
  for (int32_t i = 0; i < FieldDefs().Count(); ++i) {
    if (FieldDefs()[i].DataType() == data::ftGuid) FieldDefs()[i].SetSize(38);
  }
  if (DefaultFields()) CreateFields();
  // The filter is applied before the range is cleared and AfterOpenCursor runs, so the first rows
  // read already pass the filter.
  ApplyFilter();
  ClearCurrentRange();
  AfterOpenCursor();
}

void TQVXDataSet::InternalClose() {
  // The buffers belong to the cursor, so they are freed only while one exists. The fields below
  // are reset in any case.
  if (cursor_ != nullptr) {
    FreeEditCopy();
    FreeKeyBuffers();
  }
  // This is nulled even without a cursor, so dsSetKey never hands out a buffer freed with the key
  // buffers.
  current_key_buffer_ = nullptr;
  current_adv_field_defs_.Clear();
  adv_field_defs_deferred_ = false;
  current_adv_index_defs_.Clear();
  engine_index_defs_.Clear();
  index_field_numbers_.clear();
  index_key_size_ = 0;
}

void TQVXDataSet::FreeEditCopy() {
  // The pointer is nulled even when there is no cursor to free it through, so a later call never
  // frees it twice.
  if (edit_copy_ != nullptr && cursor_ != nullptr) cursor_->FreeRecordBuffer(edit_copy_);
  edit_copy_ = nullptr;
}

void TQVXDataSet::FreeKeyBuffers() {
  for (uint8_t*& buffer : key_buffers_) {
    if (buffer != nullptr && cursor_ != nullptr) cursor_->FreeRecordBuffer(buffer);
    buffer = nullptr;
  }
}

// index_field_numbers_ stores 1-based positions in the visible definitions, in the same numbering
// as TField::FieldNo, which SetFieldData compares against. For example, visible columns A, B, C
// with an index on C, A give {3, 1}. A column that is not visible gives IndexOfName -1, so 0 is
// stored and no size is added. With no index name the list stays empty.
void TQVXDataSet::GetIndexInfo() {
  index_field_numbers_.clear();
  index_key_size_ = 0;
  if (cursor_ == nullptr || cursor_->IndexName().empty()) return;
  const TQVXIndexDef* index = cursor_->IndexDefs().FindIndexDef(cursor_->IndexName());
  if (index == nullptr) throw EQVXException(10325, "Cannot find index %s", {cursor_->IndexName()});
  for (int32_t i = 0; i < index->GetColumnCount(); ++i) {
    const int32_t visible = cursor_->VisibleFieldDefs().IndexOfName(index->GetColumn(i)->FieldName());
    index_field_numbers_.push_back(visible + 1);
    if (visible >= 0) index_key_size_ += cursor_->VisibleFieldDefs().GetFieldDef(visible)->BufferSize();
  }
}

uint8_t* TQVXDataSet::KeyBuffer(TKeyBufferIndex index) const {
  // The buffer is allocated and initialised on first use, then kept until FreeKeyBuffers runs.
  // Without a cursor the null slot is returned.
  uint8_t*& buffer = key_buffers_[index];
  if (buffer == nullptr && cursor_ != nullptr) {
    uint8_t* made = cursor_->AllocKeyBuffer();
    cursor_->InitKeyBuffer(made);
    buffer = made;
  }
  return buffer;
}

bool TQVXDataSet::ClearCurrentRange() {
  // A range buffer not made yet holds no range.
  const uint8_t* start = key_buffers_[kbCurRangeStart];
  const uint8_t* end = key_buffers_[kbCurRangeEnd];
  const int32_t data_size = DataSize();
  const bool set = (start != nullptr && start[data_size] != 0) || (end != nullptr && end[data_size] != 0);
  if (set) {
    cursor_->InitKeyBuffer(KeyBuffer(kbCurRangeStart));
    cursor_->InitKeyBuffer(KeyBuffer(kbCurRangeEnd));
  }
  if (cursor_ != nullptr) cursor_->ClearRange();
  return set;
}

// ---- buffers and rows ----

int32_t TQVXDataSet::DataSize() const {
  return cursor_ != nullptr ? cursor_->DataSize() : 0;
}

uint8_t* TQVXDataSet::RecordIDOf(data::TRecordBuffer buffer) const {
  return buffer + DataSize();
}

size_t TQVXDataSet::RecordBufferSize() {
  return static_cast<size_t>(cursor_->RecordBufferSize());
}

data::TGetResult TQVXDataSet::GetRecord(data::TRecordBuffer buffer, data::TGetMode mode, bool do_check) {
  if (cursor_ == nullptr) throw EQVXException(10041, "Nil pointer occured");
  // The read of the opening itself (the data set is not browsing yet) finds no row.
  if (next_open_without_row_ && State() == data::dsInactive) return data::grEOF;
  // Lent only where a buffer holds it: the cursor has none lent otherwise.
  std::optional<TQVXStandingRecordLoan> standing;
  // A gmCurrent read stays in place. For moves, a standing loan is made only when another buffer
  // still holds the cursor's current row.
  if (mode != data::gmCurrent) {
    if (const uint8_t* row = StandingRowFor(buffer)) standing.emplace(*cursor_, row);
  }
  TQVXRecordBufferLoan loan(*cursor_, buffer);
  const TQVXGetResult result = cursor_->GetRecord(static_cast<TQVXGetMode>(mode));
  switch (result) {
    case qvx::grOK:
      // The record id and the bfCurrent flag are written into the buffer's trailer. StandingRowFor
      // and the bookmark methods later read the row from there.
      cursor_->CurrentRecordID().Store(RecordIDOf(buffer));
      buffer[DataSize() + kRecordIDSize] = data::bfCurrent;
      return data::grOK;
    case qvx::grBOF:
      return data::grBOF;
    case qvx::grEOF:
      return data::grEOF;
    default:
      // With do_check set, an engine error raises. Without it, the caller gets grError.
      if (do_check) throw EQVXException(10026, "Cannot retreive record");
      return data::grError;
  }
}

const uint8_t* TQVXDataSet::StandingRowFor(data::TRecordBuffer buffer) {
  // Asked at every step: the buffer's trailer (record id, then the bookmark flag) is read in
  // place, without the calls that read it for the data set's other users.
  const data::TRecordBuffer row = CursorRecordBuffer();
  // A row is returned only when it is a different buffer, is flagged bfCurrent, and holds the id
  // of the cursor's current record. Every other case returns null, so no loan is made.
  if (row == nullptr || row == buffer) return nullptr;
  const uint8_t* trailer = row + cursor_->DataSize();
  if (trailer[kRecordIDSize] != data::bfCurrent ||
      !(TQVXRecordID::Load(trailer) == cursor_->CurrentRecordID()))
    return nullptr;
  return row;
}

bool TQVXDataSet::GetCurrentRecord(data::TRecordBuffer buffer) {
  // The result is false without a cursor, on an empty set, or when the active buffer is not a
  // current row, such as one being inserted. UpdateCursorPos moves the cursor to the active row
  // before the read.
  if (cursor_ == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != data::bfCurrent) return false;
  UpdateCursorPos();
  TQVXRecordBufferLoan loan(*cursor_, buffer);
  return cursor_->GetRecord(gmCurrent) == qvx::grOK;
}

void TQVXDataSet::InternalFirst() {
  if (cursor_ == nullptr) throw EQVXException(10044, "Nil pointer occured");
  cursor_->First();
}

void TQVXDataSet::InternalLast() {
  if (cursor_ == nullptr) throw EQVXException(10045, "Nil pointer occured");
  cursor_->Last();
}

void TQVXDataSet::InternalSetToRecord(data::TRecordBuffer buffer) {
  if (cursor_ == nullptr) throw EQVXException(10046, "Nil pointer occured");
  // The buffer's stored record id serves as a bookmark, which works because a bookmark's first 6
  // bytes are that id.
  InternalGotoBookmark(RecordIDOf(buffer));
}

void TQVXDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
  if (cursor_ == nullptr) throw EQVXException(10038, "Nil pointer occured");
  cursor_->RestorePosition(PositionAt(bookmark));
}

void TQVXDataSet::PositionCursorAt(data::TRecordBuffer buffer) {
  // There is no cursor check here, so callers must check cursor_ first.
  cursor_->RestorePosition(PositionAt(RecordIDOf(buffer)));
}

void TQVXDataSet::GetBookmarkData(data::TRecordBuffer buffer, uint8_t* data) {
  // The destination must hold kBookmarkSize bytes, since index 6 is written.
  std::memcpy(data, RecordIDOf(buffer), kRecordIDSize);
  data[kRecordIDSize] = 0;
}

void TQVXDataSet::SetBookmarkData(data::TRecordBuffer buffer, const uint8_t* data) {
  // A null source leaves the id unchanged. Only the 6 id bytes are copied, and the flag byte is
  // left alone.
  if (data == nullptr) return;
  std::memcpy(RecordIDOf(buffer), data, kRecordIDSize);
}

data::TBookmarkFlag TQVXDataSet::GetBookmarkFlag(data::TRecordBuffer buffer) {
  return static_cast<data::TBookmarkFlag>(buffer[DataSize() + kRecordIDSize]);
}

void TQVXDataSet::SetBookmarkFlag(data::TRecordBuffer buffer, data::TBookmarkFlag flag) {
  // Only flags up to bfInserted are stored. A flag ordered after it leaves the trailer byte as it
  // was.
  if (flag <= data::bfInserted) buffer[DataSize() + kRecordIDSize] = flag;
}

void TQVXDataSet::InitRecord(data::TRecordBuffer buffer) {
  data::TDataSet::InitRecord(buffer);
  // The id bytes are all 0xFF and the flag is bfInserted, so StandingRowFor and GetCurrentRecord
  // never take a new row for a current one.
  std::memset(RecordIDOf(buffer), 0xFF, kRecordIDSize);
  SetBookmarkFlag(buffer, data::bfInserted);
}

void TQVXDataSet::InternalInitRecord(data::TRecordBuffer buffer) {
  cursor_->InitRecord(buffer, true);
}

int64_t TQVXDataSet::GetRecordCount() {
  if (cursor_ == nullptr) return 0;
  return cursor_->GetRecordCount();
}

int64_t TQVXDataSet::GetRecNo() {
  // The result is -1 when inserting, when there is no buffer or cursor, or when the set is empty.
  // The cursor is moved to the row being asked about and then put back, so asking does not scroll.
  if (State() == data::dsInsert) return -1;
  data::TRecordBuffer buffer = State() == data::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (buffer == nullptr || cursor_ == nullptr || IsEmpty()) return -1;
  TCursorPositionKeeper keep(*cursor_);
  PositionCursorAt(buffer);
  return cursor_->GetRecNo();
}

void TQVXDataSet::SetRecNo(int64_t value) {
  CheckActive();
  CheckBrowseMode();
  DoBeforeScroll();
  cursor_->SetRecNo(value);
  // rmCenter resyncs the shown rows with the new row in the middle.
  Resync({data::rmCenter});
  DoAfterScroll();
}

bool TQVXDataSet::GetCanModify() {
  return !read_only_;
}

data::TRecordBuffer TQVXDataSet::GetActiveRecBuf() {
  // dsSetKey returns the current key buffer and dsOldValue returns the edit copy. Either may be
  // null, for example when no edit is under way.
  switch (State()) {
    case data::dsBrowse:
      return BrowseRecordBuffer();
    case data::dsSetKey:
      return current_key_buffer_;
    case data::dsOldValue:
      return edit_copy_;
    default:
      return data::TDataSet::GetActiveRecBuf();
  }
}

// ---- bookmarks ----

int64_t TQVXDataSet::RecordNumberOfBookmark(const data::TBookmark& bookmark, uint8_t* scratch) {
  // The cursor is moved and not restored here, so the caller must keep the position. A bookmark
  // whose row is gone gives -1.
  cursor_->RestorePosition(PositionAt(bookmark.data()));
  TQVXRecordBufferLoan loan(*cursor_, scratch);
  if (cursor_->GetRecord(gmCurrent) != qvx::grOK) return -1;
  return cursor_->GetRecNo();
}

int32_t TQVXDataSet::CompareBookmarks(const data::TBookmark& first, const data::TBookmark& second) {
  // Empty bookmarks sort after non-empty ones. Two bookmarks whose rows are both gone both give -1
  // and compare equal. Rows 3 and 7 give -1.
  if (first.empty() && second.empty()) return 0;
  if (first.empty()) return 1;
  if (second.empty()) return -1;
  if (cursor_ == nullptr) throw EQVXException(10063, "Nil pointer occured");
  TCursorPositionKeeper keep(*cursor_);
  TScratchRecord scratch(*cursor_);
  const int64_t first_no = RecordNumberOfBookmark(first, scratch.Get());
  const int64_t second_no = RecordNumberOfBookmark(second, scratch.Get());
  if (first_no == second_no) return 0;
  return first_no > second_no ? 1 : -1;
}

bool TQVXDataSet::BookmarkValid(const data::TBookmark& bookmark) {
  // Anything shorter than a record id is invalid. CursorPosChanged runs before the cursor is
  // moved, and the keeper restores the cursor position afterwards.
  if (cursor_ == nullptr || bookmark.size() < static_cast<size_t>(kRecordIDSize)) return false;
  CursorPosChanged();
  TCursorPositionKeeper keep(*cursor_);
  TScratchRecord scratch(*cursor_);
  cursor_->RestorePosition(PositionAt(bookmark.data()));
  TQVXRecordBufferLoan loan(*cursor_, scratch.Get());
  return cursor_->GetRecord(gmCurrent) == qvx::grOK;
}

// ---- filters, locate, lookup ----

void TQVXDataSet::ApplyFilter() {
  if (cursor_ == nullptr) return;
  // The text filter is set only when filtering is on and the text is not empty. Partial compare is
  // on unless foNoPartialCompare is given.
  if (Filtered() && !Filter().empty()) {
    cursor_->SetFilter(Filter(), FilterOptions().Contains(data::foCaseInsensitive),
                       !FilterOptions().Contains(data::foNoPartialCompare));
  } else {
    cursor_->ClearFilter();
  }
  // The callback is installed only when filtering is on and a handler exists. record_filter_ is
  // made once and reused afterwards.
  if (Filtered() && OnFilterRecord()) {
    if (!record_filter_) record_filter_ = std::make_unique<TRecordFilter>(*this);
    cursor_->SetFilterRecordCallback(record_filter_.get());
  } else {
    cursor_->SetFilterRecordCallback(nullptr);
  }
}

void TQVXDataSet::SetFiltered(bool value) {
  // While inactive the value is only stored. While active the set goes to First even when the
  // value is unchanged.
  if (!Active()) {
    data::TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  if (value != Filtered()) {
    data::TDataSet::SetFiltered(value);
    ApplyFilter();
  }
  First();
}

void TQVXDataSet::SetFilterText(const std::string& text) {
  if (Active()) CheckBrowseMode();
  data::TDataSet::SetFilterText(text);
  // When filtering is off the text is only stored, to be applied when filtering is turned on.
  if (Active() && Filtered()) {
    ApplyFilter();
    First();
  }
}

void TQVXDataSet::SetFilterOptions(data::TFilterOptions value) {
  if (Active()) CheckBrowseMode();
  data::TDataSet::SetFilterOptions(value);
  // As with the text, new options take effect at once only while filtering is on.
  if (Active() && Filtered()) {
    ApplyFilter();
    First();
  }
}

void TQVXDataSet::SetOnFilterRecord(data::TFilterRecordEvent handler) {
  if (!Active()) {
    data::TDataSet::SetOnFilterRecord(std::move(handler));
    return;
  }
  CheckBrowseMode();
  data::TDataSet::SetOnFilterRecord(std::move(handler));
  // The filter is applied whether or not filtering is on, but the set moves to First only when it
  // is.
  ApplyFilter();
  if (Filtered()) First();
}

void TQVXDataSet::InternalRefresh() {
  // The bitmap is reset only when a handler filters rows, so the handler judges every row again.
  if (cursor_ != nullptr && Filtered() && OnFilterRecord()) cursor_->ResetFilterBitmap();
}

bool TQVXDataSet::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  bool found = false;
  UpdateCursorPos();
  // Filtering is turned on for the search alone. The scope guard turns it back off even when the
  // read throws.
  const bool was_filtered = Filtered();
  if (!was_filtered) {
    data::TDataSet::SetFiltered(true);
    ApplyFilter();
  }
  auto unfilter = rtl::ScopeExit([&] {
    if (!was_filtered) {
      data::TDataSet::SetFiltered(false);
      ApplyFilter();
    }
  });
  TScratchRecord scratch(*cursor_);
  // The found row is read into scratch, not into a shown buffer. Resync with rmExact then reloads
  // the shown rows around the cursor. When nothing is found DoAfterScroll does not run.
  TQVXRecordBufferLoan loan(*cursor_, scratch.Get());
  if (go_forward) {
    if (restart) InternalFirst();
    found = cursor_->GetRecord(gmNext) == qvx::grOK;
  } else {
    if (restart) InternalLast();
    found = cursor_->GetRecord(gmPrior) == qvx::grOK;
  }
  if (found) {
    Resync({data::rmExact, data::rmCenter});
    DoAfterScroll();
  }
  return found;
}

bool TQVXDataSet::LocateRecord(std::string_view key_fields, const rtl::Variant& key_values,
                               data::TLocateOptions options, std::string_view result_fields,
                               rtl::Variant* result_values) {
  if (cursor_ == nullptr) throw EQVXException(10271, "Cannot perform LOCATE on a closed dataset");
  CheckBrowseMode();
  CursorPosChanged();
  TScratchRecord scratch(*cursor_);
  // The temporary dsFilter state with scratch as the filter buffer lets FieldValues read the found
  // row. State and buffer are restored on exit. The cursor itself stays on the found row.
  const data::TDataSetState saved_state = SetTempState(data::dsFilter);
  SetFilterBuffer(scratch.Get());
  TQVXRecordBufferLoan loan(*cursor_, scratch.Get());
  auto restore = rtl::ScopeExit([&] {
    SetFilterBuffer(nullptr);
    RestoreState(saved_state);
  });
  const bool found =
      cursor_->Locate(std::string(key_fields), key_values, options.Contains(data::loCaseInsensitive),
                      options.Contains(data::loPartialKey));
  // The fields are read while the found row is still the filter buffer's.
  if (found && result_values != nullptr) *result_values = FieldValues(result_fields);
  return found;
}

bool TQVXDataSet::Locate(std::string_view key_fields, const rtl::Variant& key_values,
                         data::TLocateOptions options) {
  DoBeforeScroll();
  // The buffers are resynced only on a hit, since a miss does not leave the shown rows in a new
  // place.
  const bool found = LocateRecord(key_fields, key_values, options);
  if (found) {
    Resync({data::rmExact, data::rmCenter});
    DoAfterScroll();
  }
  return found;
}

rtl::Variant TQVXDataSet::Lookup(std::string_view key_fields, const rtl::Variant& key_values,
                                 std::string_view result_fields) {
  // The result stays Null when no row matches. The options are empty, so the match is
  // case-sensitive and on whole keys. The cursor position is put back even when LocateRecord
  // throws.
  rtl::Variant result = rtl::Variant::Null();
  if (cursor_ == nullptr) throw EQVXException(10271, "Cannot perform LOCATE on a closed dataset");
  const TQVXCursorPosition position = cursor_->SavePosition();
  auto back = rtl::ScopeExit([&] {
    cursor_->RestorePosition(position);
    CursorPosChanged();
  });
  LocateRecord(key_fields, key_values, {}, result_fields, &result);
  return result;
}

// ---- fields ----

TQVXVariant& TQVXDataSet::ScratchFor(const data::TField& field) {
  // A FieldNo of 0 or less maps to slot 0. The list grows to at least FieldCount. For example,
  // FieldNo 3 with FieldCount 10 and an empty list gives size 10 and slot 2.
  const auto index = static_cast<size_t>(std::max(field.FieldNo(), 1) - 1);
  // Room for every field at once, so that filling a row does not grow the list field by field.
  if (index >= field_scratch_.size())
    field_scratch_.resize(std::max(index + 1, static_cast<size_t>(std::max(FieldCount(), 0))));
  if (!field_scratch_[index]) field_scratch_[index] = std::make_unique<TQVXVariant>();
  return *field_scratch_[index];
}

const TQVXStoredFieldPlace& TQVXDataSet::StoredPlaceOf(const data::TField& field) {
  const auto index = static_cast<size_t>(field.FieldNo() - 1);
  if (index >= stored_field_places_.size())
    stored_field_places_.resize(std::max(index + 1, static_cast<size_t>(std::max(FieldCount(), 0))));
  TQVXStoredFieldPlace& place = stored_field_places_[index];
  // A kept place is found again when the layout count has moved or when another TField object now
  // has this number. Callers must pass a field with FieldNo above 0.
  if (place.Layout != layout_changes_ || place.Field != &field) {
    FindStoredFieldPlace(*cursor_, field.FieldNo() - 1, field, place);
    place.Layout = layout_changes_;
    place.Field = &field;
  }
  return place;
}

bool TQVXDataSet::GetFieldData(data::TField& field, void* buffer) {
  // A shown row's field of a kept place (every field of every row a data set shows, once the
  // first row found the places) is read here with no call but the copy; all else goes the
  // general way.
  if (State() == data::dsBrowse && cursor_ != nullptr) {
    // FieldNo 0 becomes 4294967295 here and is never below the size. This path only reads places;
    // it never fills them.
    const size_t index = static_cast<size_t>(static_cast<uint32_t>(field.FieldNo() - 1));
    if (index < stored_field_places_.size()) {
      const TQVXStoredFieldPlace& place = stored_field_places_[index];
      const data::TRecordBuffer record = BrowseRecordBuffer();
      if (place.Layout == layout_changes_ && place.Field == &field &&
          place.Form == TQVXStoredFieldPlace::TForm::kFixed && record != nullptr)
        return ReadStoredFieldAt(place, record, field, buffer);
    }
  }
  return ReadFieldData(field, buffer);
}

// Kept out of GetFieldData, so that its quick way needs no frame of its own.
[[gnu::noinline]] bool TQVXDataSet::ReadFieldData(data::TField& field, void* buffer) {
  if (cursor_ == nullptr) return false;
  data::TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) return false;
  // A field of no number (calculated, lookup) wraps to past the end.
  const size_t index = static_cast<size_t>(static_cast<uint32_t>(field.FieldNo() - 1));
  // The first step uses a place already kept, in any form. The second finds the place for a stored
  // field. The last reads through the engine using the field's scratch value.
  if (index < stored_field_places_.size()) {
    const TQVXStoredFieldPlace& place = stored_field_places_[index];
    if (place.Layout == layout_changes_ && place.Field == &field &&
        place.Form != TQVXStoredFieldPlace::TForm::kNone)
      return ReadStoredFieldAt(place, record, field, buffer);
  }
  if (field.FieldNo() > 0) {
    const TQVXStoredFieldPlace& place = StoredPlaceOf(field);
    if (place.Form != TQVXStoredFieldPlace::TForm::kNone)
      return ReadStoredFieldAt(place, record, field, buffer);
  }
  return ReadNativeFieldValue(*cursor_, field.FieldNo() - 1, record, field, buffer, ScratchFor(field));
}

void TQVXDataSet::SetFieldData(data::TField& field, const void* buffer) {
  const data::TDataSetState state = State();
  // Writing needs a write state. In dsSetKey only fields of the current index are allowed, and
  // when no index is set any field with a positive number is.
  if (!data::IsWriteState(state)) throw EQVXException(10007, "Dataset not in edit or insert mode");
  if (cursor_ == nullptr) throw EQVXException(10051, "Nil pointer occured");
  if (state == data::dsSetKey) {
    const bool in_index =
        index_field_numbers_.empty() || std::find(index_field_numbers_.begin(), index_field_numbers_.end(),
                                                  field.FieldNo()) != index_field_numbers_.end();
    if (field.FieldNo() <= 0 || !in_index) {
      throw EQVXException(20019, "Field %s is not in the current index", {field.DisplayName()});
    }
  }
  data::TRecordBuffer record = GetActiveRecBuf();
  if (record == nullptr) throw EQVXException(10051, "Nil pointer occured");
  WriteNativeFieldValue(*cursor_, field.FieldNo() - 1, record, field, buffer, ScratchFor(field));
  // No deFieldChange is sent while calculating, filtering or setting new values.
  if (state != data::dsCalcFields && state != data::dsFilter && state != data::dsNewValue) {
    DataEvent(data::deFieldChange, &field);
  }
}

// ---- record operations ----

void TQVXDataSet::InternalInsert() {
  // A read-only data set or a missing cursor does nothing here, and nothing is raised.
  if (!read_only_ && cursor_ != nullptr) cursor_->InsertRecord();
}

void TQVXDataSet::InternalEdit() {
  // A read-only data set returns here silently without making an edit copy.
  if (read_only_) return;
  if (cursor_ == nullptr) throw EQVXException(10065, "Nil pointer occured");
  data::TRecordBuffer active = ActiveBuffer();
  if (active == nullptr) throw EQVXException(10067, "Nil pointer occured");
  FreeEditCopy();
  edit_copy_ = cursor_->AllocRecordBuffer();
  auto drop_copy = rtl::ScopeGuard([&] { FreeEditCopy(); });
  // The old row is copied before EditRecord so that dsOldValue and the post can see it. The guard
  // frees the copy if EditRecord or the result check throws. On success the guard is dismissed and
  // the copy stays.
  std::memcpy(edit_copy_, active, static_cast<size_t>(cursor_->RecordPartSize()));
  TQVXRecordBufferLoan loan(*cursor_, active);
  cursor_->EditRecord();
  CheckEngineResult(cursor_->ResultCode(), cursor_->ErrorText());
  drop_copy.Dismiss();
}

void TQVXDataSet::InternalPost() {
  // The base post runs first, before the checks below.
  data::TDataSet::InternalPost();
  if (!Active()) throw EQVXException(10029, "Dataset is not opened");
  const data::TDataSetState state = State();
  if (state != data::dsInsert && state != data::dsEdit) {
    throw EQVXException(10030, "Dataset is not in insert or edit mode");
  }
  if (read_only_) throw EQVXException(10032, "Dataset is in read only mode");
  if (cursor_ == nullptr) throw EQVXException(10048, "Nil pointer occured");
  {
    TQVXRecordBufferLoan loan(*cursor_, GetActiveRecBuf());
    // The edit copy is lent for the post alone: a stored edit frees it below.
    TQVXOldRecordBufferLoan old_loan(*cursor_, state == data::dsEdit ? edit_copy_ : nullptr);
    cursor_->PostRecord(state == data::dsInsert);
  }
  // The loans ended with the block above. The copy is freed only when the edit was stored, so on
  // failure it stays for another post or a cancel.
  if (state == data::dsEdit && cursor_->ResultCode() == 0) FreeEditCopy();
  CheckEngineResult(cursor_->ResultCode(), cursor_->ErrorText());
}

void TQVXDataSet::InternalCancel() {
  if (cursor_ == nullptr) throw EQVXException(10066, "Nil pointer occured");
  // The edit copy is freed before the cancel, whatever the cancel's result.
  FreeEditCopy();
  TQVXRecordBufferLoan loan(*cursor_, GetActiveRecBuf());
  cursor_->CancelRecord(State() == data::dsInsert);
  CheckEngineResult(cursor_->ResultCode(), cursor_->ErrorText());
}

void TQVXDataSet::InternalDelete() {
  if (!Active()) throw EQVXException(10068, "Dataset is not opened");
  if (read_only_) throw EQVXException(10069, "Dataset is in read only mode");
  if (cursor_ == nullptr) throw EQVXException(10070, "Nil pointer occured");
  data::TRecordBuffer active = ActiveBuffer();
  if (active == nullptr) throw EQVXException(10071, "Nil pointer occured");
  TQVXRecordBufferLoan loan(*cursor_, active);
  cursor_->DeleteRecord();
  CheckEngineResult(cursor_->ResultCode(), cursor_->ErrorText());
}

// The append flag is ignored: the row is always posted as an insert.
void TQVXDataSet::InternalAddRecord(data::TRecordBuffer buffer, bool /*append*/) {
  if (!Active()) throw EQVXException(10075, "Dataset is not opened");
  if (State() != data::dsInsert) throw EQVXException(10076, "Dataset is not in insert or edit mode");
  if (read_only_) throw EQVXException(10077, "Dataset is in read only mode");
  if (cursor_ == nullptr) throw EQVXException(10078, "Nil pointer occured");
  TQVXRecordBufferLoan loan(*cursor_, buffer);
  cursor_->PostRecord(true);
  // Every refusal is reported, not only a failed insert: a locked table or a failed check must
  // not look like a stored row.
  CheckEngineResult(cursor_->ResultCode(), cursor_->ErrorText());
}

void TQVXDataSet::InternalHandleException() {
  // The database's dialogs are used when there is one. Otherwise the global dialogs are used only
  // once the engine has started, and with neither nothing is done.
  if (database_ != nullptr) {
    database_->Dialogs().HandleException();
  } else if (TQVXEngineGlobals::Started()) {
    TQVXEngineGlobals::Current().Dialogs().HandleException();
  }
}

// ---- BLOB fields ----

std::unique_ptr<rtl::TStream> TQVXDataSet::CreateBlobStream(data::TField& field, data::TBlobStreamMode mode) {
  // Write modes are refused on a read-only data set.
  if (mode != data::bmRead && read_only_) throw EQVXException(10107, "Dataset is in read only mode");
  auto stream = std::make_unique<TQVXBLOBStream>(field, mode);
  // refreshing_ stops a nested call from refreshing again while this refresh runs, and it is reset
  // even if Refresh throws.
  if (!stream->HasEngineStream() && !refreshing_ && Active() && State() == data::dsBrowse) {
    refreshing_ = true;
    auto reset = rtl::ScopeExit([&] { refreshing_ = false; });
    Refresh();
  }
  return stream;
}

TQVXLocalBLOBStream* TQVXDataSet::OpenBLOBForField(data::TField& field, data::TBlobStreamMode mode) {
  if (cursor_ == nullptr) throw EQVXException(10108, "Nil pointer occured");
  const data::TDataSetState state = State();
  if (mode != data::bmRead && state != data::dsEdit && state != data::dsInsert) {
    throw EQVXException(10111, "Dataset not in edit or insert mode");
  }
  // bmRead maps to bomRead and bmWrite to bomWrite. Every other mode maps to bomReadWrite.
  const TQVXBlobOpenMode engine_mode = mode == data::bmRead    ? bomRead
                                       : mode == data::bmWrite ? bomWrite
                                                               : bomReadWrite;
  data::TRecordBuffer record = GetActiveRecBuf();
  // With no active buffer the BLOB is opened as for an insert, without moving the cursor.
  if (record == nullptr) return cursor_->OpenBLOB(true, false, field.FieldNo() - 1, engine_mode, false);
  // The cursor is moved to the buffer's record for the open and put back when the scope ends.
  TCursorPositionKeeper keep(*cursor_);
  cursor_->RestorePosition(PositionAt(RecordIDOf(record)));
  TQVXRecordBufferLoan loan(*cursor_, record);
  TQVXLocalBLOBStream* stream = cursor_->OpenBLOB(state == data::dsInsert, state == data::dsEdit,
                                                  field.FieldNo() - 1, engine_mode, state == data::dsBrowse);
  // A table lock the storage refused is an error, not an empty value.
  if (stream == nullptr && cursor_->ResultCode() == -13) RaiseEngineError(-13, "");
  return stream;
}

void TQVXDataSet::CloseBlob(data::TField& field) {
  if (cursor_ == nullptr) return;
  data::TRecordBuffer record = GetActiveRecBuf();
  // With no active buffer the cursor's own record buffer is lent instead.
  TQVXRecordBufferLoan loan(*cursor_, record != nullptr ? record : cursor_->RecordBuffer());
  cursor_->CloseBLOB(field.FieldNo() - 1);
}

void TQVXDataSet::BlobFieldChanged(data::TField& field) {
  // A changed BLOB is reported to the data set's users like any field change.
  DataEvent(data::deFieldChange, &field);
}

}  // namespace qvx
