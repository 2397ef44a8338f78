// The data set: opening and closing, the window of buffers, navigation, bookmarks, record
// operations, states and data events.
#include <algorithm>
#include <cstring>

#include "platform/data/controls_disabled.h"
#include "platform/data/data_set.h"
#include "platform/data/data_source.h"
#include "platform/data/field_names.h"
#include "platform/rtl/scope_guard.h"

namespace data {

// Runs a data set over a cursor that concrete data sets supply through the Internal* and record
// hooks, and classifies which states write into a record. SetActive opens through OpenCursor and
// DoInternalOpen, which allocate buffer_count_ + 1 record buffers and fill a window of up to
// buffer_count_ rows; the one past the window is the spare that the next row is read into.
// Navigation, Resync and the insert paths keep that window in step with the cursor by rotating
// buffers and tracking record_count_, active_record_ and current_record_. Edit, insert, post,
// cancel and delete move through the dsBrowse, dsEdit and dsInsert states. Each change is passed
// to the attached data sources through DataEvent, unless DisableControls or a temporary state has
// raised disable_count_. When set_aside_ exists, a close keeps the default fields and buffers, and
// the next open of the same layout takes them back.
bool IsWriteState(TDataSetState state) {
  switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return true;
    default:
      return false;
  }
}

// Exists only while fields are kept between opens; whether set_aside_ is null is itself that
// switch.
struct TDataSet::TSetAside {
  explicit TSetAside(TDataSet& data_set) : Fields(data_set) {}
  // The default fields of the last open, while closed, and the sizes of the definitions the
  // fields of the last CreateFields were made from (a field of a fixed size keeps none of its own).
  TFields Fields;
  std::vector<int32_t> MadeFromSizes;
  // The buffers of the last open, while closed, and their size.
  std::vector<std::unique_ptr<uint8_t[]>> Buffers;
  size_t BufferSize = 0;
  // The size of the buffers of the open data set.
  size_t OpenBufferSize = 0;
};

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fields_(*this), field_defs_(this) {}

TDataSet::~TDataSet() {
  BeginDestroy();
  // The descendant closed the cursor in its own destructor; what the base holds goes here.
  set_aside_.reset();
  // set_aside_ is already reset, so this frees the buffers instead of moving them aside.
  ReleaseBuffers();
  fields_.Clear();
  // The state is inactive before the sources are detached, so each source's UpdateState sees a
  // closed data set.
  state_ = dsInactive;
  while (!data_sources_.empty()) RemoveDataSource(data_sources_.back());
}

// ---- Opening and closing ----

void TDataSet::SetActive(bool value) {
  if (Active() == value) return;
  if (value) {
    Fire(before_open_);
    // Runs only if OpenCursor throws: the state stays inactive, after_open is not fired and what
    // the cursor opened is closed again.
    rtl::ScopeGuard close_failed_open([&] {
      internal_open_complete_ = false;
      state_ = dsInactive;
      CloseCursor();
    });
    OpenCursor(false);
    close_failed_open.Dismiss();
    // The state changes only once the window is filled, so sources told of dsBrowse find rows to
    // show.
    SetState(dsBrowse);
    Fire(after_open_);
    // After-scroll fires only when the opened data set has a row to stand on.
    if (!IsEmpty()) DoAfterScroll();
    return;
  }
  if (!Destroying()) Fire(before_close_);
  // An edit or insert in progress is cancelled at the cursor, so that what it holds (a row lock)
  // is given back at once.
  if (state_ == dsEdit || state_ == dsInsert) {
    // The cursor is first put on the active row, so InternalCancel cancels that row.
    UpdateCursorPos();
    InternalCancel();
  }
  SetState(dsInactive);
  CloseCursor();
  if (!Destroying()) Fire(after_close_);
}

void TDataSet::OpenCursor(bool info_query) {
  // An info query only reads the field definitions; no rows or buffers are set up.
  if (info_query) {
    InternalInitFieldDefs();
  } else {
    DoInternalOpen();
  }
}

void TDataSet::DoInternalOpen() {
  // Fields made here from the definitions are marked as default, so the close removes or sets them
  // aside; persistent fields are left alone.
  default_fields_ = fields_.Count() == 0;
  InternalOpen();
  internal_open_complete_ = true;
  field_defs_.SetUpdated(true);
  // The buffers are sized from RecordBufferSize only after InternalOpen has returned.
  AllocateBuffers();
  ClearBuffers();
  GetNextRecords();
  bof_ = true;
  // With buffer_count_ 3 and two rows, the window holds two rows, bof_ is true and eof_ is false;
  // eof_ is true only when no row was read.
  eof_ = record_count_ == 0;
}

void TDataSet::CloseCursor() {
  internal_open_complete_ = false;
  ClearBuffers();
  ReleaseBuffers();
  calc_buffer_ = nullptr;
  filter_buffer_ = nullptr;
  // InternalClose runs only while the cursor is open, so this also serves an open that failed
  // partway.
  if (IsCursorOpen()) InternalClose();
  // Only fields made at open leave here; persistent fields stay in fields_.
  if (default_fields_) {
    if (set_aside_) {
      // Out of the list, as a close frees them; the next open of the same layout takes them back.
      set_aside_->Fields.Clear();
      // After the swap the set-aside list holds the fields and fields_ is empty.
      set_aside_->Fields.Swap(fields_);
    } else {
      DestroyFields();
    }
  }
  default_fields_ = false;
}

void TDataSet::SetKeepsFieldsBetweenOpens(bool value) {
  // Asking for the current setting does nothing; turning it off frees whatever was set aside.
  if (value == (set_aside_ != nullptr)) return;
  if (!value) {
    set_aside_.reset();
    return;
  }
  // The fields and buffers of a data set open now were not made to be set aside: they go at its
  // close as they would have (no size of theirs is known here).
  set_aside_ = std::make_unique<TSetAside>(*this);
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // The guard closes the info cursor also when OpenCursor throws; RunNow closes it at once on
  // success.
  rtl::ScopeGuard close([&] { CloseCursor(); });
  OpenCursor(true);
  close.RunNow();
}

bool TDataSet::FieldsSetAsideServe() const {
  const TFields& fields = set_aside_->Fields;
  const std::vector<int32_t>& sizes = set_aside_->MadeFromSizes;
  // The set-aside fields fit only if there is one per definition and a recorded size for each.
  if (fields.Count() == 0 || fields.Count() != field_defs_.Count() ||
      sizes.size() != static_cast<size_t>(field_defs_.Count()))
    return false;
  for (int32_t i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_[i];
    const TField& field = fields[i];
    // A BLOB field keeps what it was told of its value (modified): only new ones are taken.
    if (field.IsBlob() || field.DataType() != def.DataType() || sizes[static_cast<size_t>(i)] != def.Size() ||
        field.FieldName() != def.Name())
      return false;
  }
  return true;
}

void TDataSet::CreateFields() {
  // Without set-aside, one field per definition is appended after any persistent ones.
  if (!set_aside_) {
    fields_.Reserve(static_cast<size_t>(fields_.Count() + field_defs_.Count()));
    for (int32_t i = 0; i < field_defs_.Count(); ++i) fields_.Add(field_defs_[i].CreateField(*this));
    return;
  }
  // Reuse needs an empty list, since a persistent field would shift every index against the
  // definitions.
  if (fields_.Count() == 0 && FieldsSetAsideServe()) {
    fields_.Swap(set_aside_->Fields);
    for (int32_t i = 0; i < field_defs_.Count(); ++i) {
      const TFieldDef& def = field_defs_[i];
      TField& field = fields_[i];
      // Reused fields take their number and required flag from the current definitions, and are
      // made writable again.
      field.SetFieldNo(def.FieldNo());
      field.SetRequired(def.Required());
      field.SetReadOnly(false);
    }
    return;
  }
  // Fields that do not fit are dropped, and a new set is recorded below.
  set_aside_->Fields.Clear();
  std::vector<int32_t>& sizes = set_aside_->MadeFromSizes;
  sizes.clear();
  fields_.Reserve(static_cast<size_t>(fields_.Count() + field_defs_.Count()));
  for (int32_t i = 0; i < field_defs_.Count(); ++i) {
    fields_.Add(field_defs_[i].CreateField(*this));
    // fields_.Count() == i + 1 holds only when the list started empty and each add so far gave one
    // field, so the sizes reach the definitions' count only for a complete set; any other set
    // fails FieldsSetAsideServe.
    if (fields_.Count() == i + 1) sizes.push_back(field_defs_[i].Size());
  }
}

// ---- Buffers ----

void TDataSet::SetBufferCount(int32_t value) {
  // Ignored while open, since the buffers are already allocated; a value of 0 or less becomes 1.
  if (Active()) return;
  buffer_count_ = std::max(value, 1);
}

void TDataSet::AllocateBuffers() {
  if (!buffers_.empty()) ReleaseBuffers();
  const size_t size = RecordBufferSize();
  // One spare beyond the window: the buffer that the next row is read into.
  const auto count = static_cast<size_t>(buffer_count_) + 1;
  if (set_aside_ && set_aside_->Buffers.size() == count && set_aside_->BufferSize == size) {
    // Those of the last open, zeroed as new ones are.
    buffers_.swap(set_aside_->Buffers);
    // make_unique<uint8_t[]> value-initialises to zero, so reused buffers are zeroed to match.
    for (const std::unique_ptr<uint8_t[]>& buffer : buffers_) std::memset(buffer.get(), 0, size);
  } else {
    // Set-aside buffers of another count or size are freed here.
    if (set_aside_) set_aside_->Buffers.clear();
    for (size_t i = 0; i < count; ++i) buffers_.push_back(std::make_unique<uint8_t[]>(size));
  }
  // Remembered so that ReleaseBuffers can tag the set-aside buffers with their size.
  if (set_aside_) set_aside_->OpenBufferSize = size;
}

void TDataSet::ReleaseBuffers() {
  if (!set_aside_) {
    buffers_.clear();
    return;
  }
  // Set aside for the next open of the same record size.
  set_aside_->Buffers.clear();
  // set_aside_->Buffers was emptied first, so after the swap buffers_ is empty.
  set_aside_->Buffers.swap(buffers_);
  set_aside_->BufferSize = set_aside_->OpenBufferSize;
}

TRecordBuffer TDataSet::ActiveBuffer() const {
  // Null while no buffers are allocated, as when closed.
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(active_record_)].get();
}

TRecordBuffer TDataSet::TempBuffer() const {
  // The spare past the window; in range because there are buffer_count_ + 1 buffers and
  // record_count_ never exceeds buffer_count_.
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(record_count_)].get();
}

TRecordBuffer TDataSet::CursorRecordBuffer() const {
  // Null when the cursor's row is unknown (current_record_ is -1) or outside the window.
  if (current_record_ < 0 || current_record_ >= record_count_ || buffers_.empty()) return nullptr;
  return buffers_[static_cast<size_t>(current_record_)].get();
}

void TDataSet::MoveBuffer(int32_t from, int32_t to) {
  if (from == to) return;
  // One rotation in place: stepping a data set of one buffer moves a buffer every row.
  const auto first = buffers_.begin();
  // The buffer at from moves to to and those between shift toward from: with buffers A B C D,
  // MoveBuffer(0, 3) gives B C D A.
  if (from < to) {
    std::rotate(first + from, first + from + 1, first + to + 1);
  } else {
    // MoveBuffer(3, 0) on A B C D gives D A B C.
    std::rotate(first + to, first + from, first + from + 1);
  }
}

void TDataSet::ClearBuffers() {
  // Only the counts are reset; the buffers and their contents stay allocated.
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  // The first row read goes into buffer 0, which is the spare while the window is empty.
  record_count_ = 1;
  active_record_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::SetCurrentRecord(int32_t index) {
  // current_record_ caches where the cursor stands, so a repeat call leaves the cursor alone.
  if (current_record_ == index) return;
  TRecordBuffer buffer = buffers_[static_cast<size_t>(index)].get();
  // The buffer's flag picks how to reach it: a cursor row or a new row goes by its record, and a
  // placeholder before the first or past the last row goes to that end of the cursor.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  current_record_ = index;
}

void TDataSet::UpdateCursorPos() {
  // Does nothing while the window is empty.
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (record_count_ > 0) {
    // The cursor is put on the window's last row, so the read gets the row after it.
    SetCurrentRecord(record_count_ - 1);
    // A row being inserted at the end is not in the cursor yet: the row after it is the
    // cursor's current one.
    if (state_ == dsInsert && current_record_ == active_record_ &&
        GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
      mode = gmCurrent;
    }
  }
  // The read goes into the spare, so a failed read leaves the window as it was.
  if (GetRecord(buffers_[static_cast<size_t>(record_count_)].get(), mode, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  // Full window: buffer_count_ 3 holding r1 r2 r3 with r4 read into the spare; MoveBuffer(0, 3)
  // gives r2 r3 r4, and r1's buffer becomes the spare. active_record_ is left for the caller to
  // adjust.
  if (record_count_ == 0) {
    ActivateBuffers();
  } else if (record_count_ < buffer_count_) {
    ++record_count_;
  } else {
    MoveBuffer(0, record_count_);
  }
  // The row just read is the cursor's row.
  current_record_ = record_count_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  // The cursor is put on the window's first row, so the read gets the row before it.
  if (record_count_ > 0) SetCurrentRecord(0);
  if (GetRecord(buffers_[static_cast<size_t>(record_count_)].get(), gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else {
    // The new row rotates from the spare to the front: r2 r3 r4 with r1 read gives r1 r2 r3. When
    // the window grows instead, active_record_ moves down one to stay on the same row.
    MoveBuffer(record_count_, 0);
    if (record_count_ < buffer_count_) {
      ++record_count_;
      ++active_record_;
    }
  }
  current_record_ = 0;
  return true;
}

int32_t TDataSet::GetNextRecords() {
  int32_t count = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++count;
  return count;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t count = 0;
  while (record_count_ < buffer_count_ && GetPriorRecord()) ++count;
  return count;
}

void TDataSet::Resync(TResyncMode mode) {
  TRecordBuffer spare = buffers_[static_cast<size_t>(record_count_)].get();
  // Exact mode requires the cursor's own row to still exist, or it raises; otherwise the current,
  // next and prior rows are tried in that order.
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError("Record not found", this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    // No row could be read, so the window is emptied and the sources are told.
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // How many rows to read above the found row: centred with buffer_count_ 5 gives 2; otherwise the
  // active row keeps its index.
  int32_t before = mode.Contains(rmCenter) ? (buffer_count_ - 1) / 2 : active_record_;
  // The found row moves from the spare to the front, and the window becomes that one row.
  MoveBuffer(record_count_, 0);
  ActivateBuffers();
  current_record_ = 0;
  rtl::ScopeGuard announce([&] { DataEvent(deDataSetChange); });
  while (before > 0 && GetPriorRecord()) --before;
  GetNextRecords();
  GetPriorRecords();
  announce.RunNow();
}

// ---- Navigation ----

void TDataSet::First() {
  // A pending edit is posted or cancelled before the window is rebuilt.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  rtl::ScopeGuard announce([&] {
    // Set after the reads, because ActivateBuffers cleared bof_.
    bof_ = true;
    DataEvent(deDataSetChange);
  });
  InternalFirst();
  GetNextRecord();
  GetNextRecords();
  announce.RunNow();
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  rtl::ScopeGuard announce([&] {
    // Set after the reads, because ActivateBuffers cleared eof_.
    eof_ = true;
    DataEvent(deDataSetChange);
  });
  InternalLast();
  // Each prior read while there is room also moves active_record_ down, so the active row stays on
  // the last row: with buffer_count_ 3 the window ends as x y z with index 2 active.
  GetPriorRecord();
  GetPriorRecords();
  announce.RunNow();
  DoAfterScroll();
}

int32_t TDataSet::MoveBy(int32_t distance) {
  CheckBrowseMode();
  int32_t moved = 0;
  // Before-scroll fires even when the check below leaves the position unchanged; after-scroll
  // fires only when it passes.
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    int32_t scrolled = 0;
    // The controls learn of the rows moved so far also when a move fails. A plain exit guard
    // with a flag: the guard that tells failure from success costs a look-up of the thread's
    // exception state, and a data set is moved row by row.
    bool announced = false;
    const auto announce_on_failure = rtl::ScopeExit([&] {
      if (!announced) DataEvent(deDataSetScroll, nullptr, scrolled);
    });
    while (distance > 0) {
      // Within the window the active index moves and nothing is read.
      if (active_record_ < record_count_ - 1) {
        ++active_record_;
      } else {
        // Taken before the read, because GetNextRecord grows record_count_: only a full window
        // slides its rows.
        const int32_t shift = record_count_ < buffer_count_ ? 0 : 1;
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        // With a full window of 3 at index 2, MoveBy(2) reads two rows, so scrolled is -2 and
        // moved is 2.
        scrolled -= shift;
        active_record_ = record_count_ - 1;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (active_record_ > 0) {
        --active_record_;
      } else {
        const int32_t shift = record_count_ < buffer_count_ ? 0 : 1;
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        scrolled += shift;
        active_record_ = 0;
      }
      ++distance;
      --moved;
    }
    // Set first, so that the exit guard does not send the event a second time.
    announced = true;
    DataEvent(deDataSetScroll, nullptr, scrolled);
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::NextRow() {
  if (state_ != dsBrowse || buffer_count_ != 1 || record_count_ != 1 || active_record_ != 0 || eof_ ||
      !data_sources_.empty() || before_scroll_ || after_scroll_) {
    MoveBy(1);
    return;
  }
  bof_ = false;
  if (!GetNextRecord()) eof_ = true;
}

void TDataSet::SetRecNo(int64_t) {}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(before_refresh_);
  // The cursor is put on the active row before the refresh, and Resync then rebuilds the window
  // around that row or its nearest neighbour.
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
  Fire(after_refresh_);
}

// ---- Bookmarks ----

TBookmark TDataSet::GetBookmark() {
  // An empty bookmark is returned when the state is wrong, the set is empty, bookmarks have no
  // size, or the active row is a new or placeholder row and not a cursor row.
  if ((state_ != dsBrowse && state_ != dsEdit && state_ != dsInsert) || IsEmpty() || bookmark_size_ <= 0 ||
      GetBookmarkFlag(ActiveBuffer()) != bfCurrent) {
    return {};
  }
  TBookmark bookmark(static_cast<size_t>(bookmark_size_));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  // A bookmark of another length is rejected before the cursor moves.
  if (bookmark.size() != static_cast<size_t>(bookmark_size_)) DatabaseError("Invalid bookmark", this);
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // Resync raises if the bookmarked row is gone, and otherwise centres it in the window.
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
  return false;
}

int32_t TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) {
  return 0;
}

// ---- Record operations ----

void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& error_event) {
  // Retries until the operation succeeds: daFail, which is also the result when there is no
  // handler, rethrows; daAbort throws EAbort; any other action runs it again after repositioning
  // the cursor. Errors other than EDatabaseError pass straight through.
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (EDatabaseError& error) {
      TDataAction action = daFail;
      if (error_event) error_event(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) throw rtl::EAbort("Operation aborted");
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  // CheckBrowseMode has already posted or cancelled a pending edit, so this checks only for a
  // read-only data set.
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  Fire(before_insert_);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  // If OnNewRecord throws, the data set returns to browse and the window drops the new row.
  rtl::ScopeGuard back_to_browse([&] {
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync({});
  });
  DoOnNewRecord();
  back_to_browse.Dismiss();
  // Values set by OnNewRecord do not count as changes, so CheckBrowseMode cancels such a row
  // unless the user edits it.
  modified_ = false;
  DataEvent(deDataSetChange);
  Fire(after_insert_);
  DoAfterScroll();
}

void TDataSet::DoOnNewRecord() {
  Fire(on_new_record_);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  // The flag makes SetCurrentRecord reach the row with InternalSetToRecord.
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the buffers move, while the active buffer still holds the row the new one goes
  // before.
  const TBookmark current = GetBookmark();
  // The spare moves to the active index: A B C with B active becomes A S B, and C's buffer is now
  // the spare when the window was full.
  MoveBuffer(record_count_, active_record_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  // The new row remembers the row it stands before, so that a cancel finds its way back.
  if (record_count_ == 0) {
    // In an empty set the new row is marked as standing before the first row.
    SetBookmarkFlag(buffer, bfBOF);
  } else if (!current.empty()) {
    SetBookmarkData(buffer, current.data());
  }
  // record_count_ grows only when the window had room; otherwise the last row has gone to the
  // spare.
  if (record_count_ < buffer_count_) ++record_count_;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0].get();
  InitRecord(buffer);
  // Flagged as past the last row: GetPriorRecord's SetCurrentRecord(0) then calls InternalLast
  // before it reads.
  SetBookmarkFlag(buffer, bfEOF);
  record_count_ = 1;
  bof_ = false;
  // Each prior read while there is room moves active_record_ down, so the new row stays active at
  // the bottom.
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // With no row to edit, Edit starts an insert.
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  Fire(before_edit_);
  CheckOperation(&TDataSet::CallInternalEdit, on_edit_error_);
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Fire(after_edit_);
}

void TDataSet::Post() {
  UpdateRecord();
  // UpdateRecord raises in every state but these three and dsSetKey, so only dsSetKey returns
  // here.
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  Fire(before_post_);
  CheckOperation(&TDataSet::CallInternalPost, on_post_error_);
  SetState(dsBrowse);
  Resync({});
  Fire(after_post_);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  Fire(before_cancel_);
  // Cancelling an insert takes the new row out of the window, so it counts as a scroll.
  const bool scrolls = state_ == dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync({});
  Fire(after_cancel_);
  if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A row being inserted or a key being set is dropped and not deleted.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (record_count_ == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
  DataEvent(deCheckBrowseMode);
  Fire(before_delete_);
  DoBeforeScroll();
  CheckOperation(&TDataSet::CallInternalDelete, on_delete_error_);
  SetState(dsBrowse);
  Resync({});
  Fire(after_delete_);
  DoAfterScroll();
}

void TDataSet::AddRecord(std::span<const rtl::Variant> values, bool append) {
  BeginInsertAppend();
  // An insert puts the cursor on the active row; an append leaves the position to
  // InternalAddRecord.
  if (!append) UpdateCursorPos();
  TControlsDisabled controls(*this);
  MoveBuffer(record_count_, active_record_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  // Set directly, not through SetState, so no state event reaches the disabled controls.
  state_ = dsInsert;
  rtl::ScopeGuard drop_new_row([&] {
    state_ = dsBrowse;
    modified_ = false;
    // On failure the new row's buffer moves back to the spare; record_count_ was never raised, so
    // this reverses the earlier move.
    MoveBuffer(active_record_, record_count_);
  });
  DoOnNewRecord();
  Fire(after_insert_);
  // Values go to fields by position; empty variants leave a field as initialised, and values
  // beyond the field count are ignored.
  for (size_t i = 0; i < values.size() && i < static_cast<size_t>(fields_.Count()); ++i) {
    if (!values[i].IsEmpty()) fields_[static_cast<int32_t>(i)].SetAsVariant(values[i]);
  }
  Fire(before_post_);
  CheckRequiredFields();
  InternalAddRecord(buffer, append);
  drop_new_row.Dismiss();
  state_ = dsBrowse;
  modified_ = false;
  Resync({});
  controls.Enable();
  Fire(after_post_);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // Sources are first asked to write pending input into the fields.
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      // A row with changes is posted, and one without is cancelled.
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) {
    DatabaseError("Dataset not in edit or insert mode", this);
  }
  // Linked controls write their pending values into the fields on this event.
  DataEvent(deUpdateRecord);
}

void TDataSet::CheckRequiredFields() {
  for (const auto& field : fields_) {
    // A read-only required field is not checked, since nothing can set it.
    if (field->Required() && !field->ReadOnly() && field->IsNull()) {
      RequiredFieldMissing(field->DisplayName(), this);
    }
  }
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

// ---- Fields ----

std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
  std::vector<TField*> list;
  // Each name must exist; FieldByName decides what happens when it does not.
  for (const std::string& name : SplitFieldNames(names)) list.push_back(&FieldByName(name));
  return list;
}

rtl::Variant TDataSet::FieldValues(std::string_view names) const {
  const std::vector<TField*> list = GetFieldList(names);
  // One name gives the plain value; several give a zero-based variant array in name order.
  if (list.size() == 1) return list.front()->AsVariant();
  rtl::Variant values = rtl::VarArrayCreate({{0, static_cast<int32_t>(list.size()) - 1}}, rtl::varVariant);
  for (size_t i = 0; i < list.size(); ++i) values.PutElement({static_cast<int32_t>(i)}, list[i]->AsVariant());
  return values;
}

void TDataSet::SetFieldValues(std::string_view names, const rtl::Variant& value) {
  const std::vector<TField*> list = GetFieldList(names);
  if (list.size() == 1 && !value.IsArray()) {
    list.front()->SetAsVariant(value);
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    // Elements are read from the array's low bound, so an array with bounds 1..2 gives elements 1
    // and 2 to the first and second field.
    list[i]->SetAsVariant(value.GetElement({value.ArrayLowBound(1) + static_cast<int32_t>(i)}));
  }
}

rtl::Variant TDataSet::GetStateFieldValue(TDataSetState state, TField& field) {
  // A row being inserted has no old value, so the old value is Null.
  if (state == dsOldValue && state_ == dsInsert) return rtl::Variant::Null();
  const TDataSetState prior = SetTempState(state);
  // The temporary state makes the field read through that state's buffer, and the guard restores
  // the state even if the read throws.
  auto restore = rtl::ScopeExit([&] { RestoreState(prior); });
  return field.AsVariant();
}

std::unique_ptr<rtl::TStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) {
  return nullptr;
}

bool TDataSet::GetCurrentRecord(TRecordBuffer) {
  return false;
}

TRecordBuffer TDataSet::GetActiveRecBuf() {
  // Picks the buffer that field reads and writes use in each state; a browsed empty set has none.
  switch (state_) {
    case dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
      return calc_buffer_;
    case dsFilter:
      return filter_buffer_;
    default:
      return nullptr;
  }
}

bool TDataSet::FindRecord(bool, bool) {
  return false;
}

bool TDataSet::Locate(std::string_view, const rtl::Variant&, TLocateOptions) {
  return false;
}

rtl::Variant TDataSet::Lookup(std::string_view, const rtl::Variant&, std::string_view) {
  return rtl::Variant::Null();
}

bool TDataSet::RecordFilterAccepts(TRecordBuffer buffer) {
  if (!filtered_ || !on_filter_record_) return true;
  // Saved and restored so that a nested filter call gets back its outer buffer.
  const TRecordBuffer saved = filter_buffer_;
  filter_buffer_ = buffer;
  // dsFilter makes GetActiveRecBuf return the candidate buffer to the handler's field reads.
  const TDataSetState prior = SetTempState(dsFilter);
  bool accept = true;
  try {
    on_filter_record_(*this, accept);
  } catch (...) {  // a filter handler's error goes to the data set's handler, not into the navigation
    InternalHandleException();
  }
  RestoreState(prior);
  filter_buffer_ = saved;
  // If the handler threw, accept holds whatever it had set before throwing, true by default.
  return accept;
}

// ---- States and events ----

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  // Any real state change starts with no pending modification.
  modified_ = false;
  DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState prior = state_;
  // The modified flag is stacked, and disable_count_ is raised, so no control hears of the
  // temporary state.
  temp_modified_.push_back(modified_);
  state_ = value;
  ++disable_count_;
  return prior;
}

void TDataSet::RestoreState(TDataSetState value) {
  // Calls must pair with SetTempState in nested order, since the saved flags form a stack.
  state_ = value;
  --disable_count_;
  if (!temp_modified_.empty()) {
    modified_ = temp_modified_.back();
    temp_modified_.pop_back();
  }
}

void TDataSet::DisableControls() {
  // The first disable records the state and a default change event to send when enabling.
  if (disable_count_ == 0) {
    disable_state_ = state_;
    enable_event_ = deDataSetChange;
  }
  ++disable_count_;
}

void TDataSet::EnableControls() {
  // An extra enable is ignored; only the last one sends events.
  if (disable_count_ == 0) return;
  if (--disable_count_ != 0) return;
  if (disable_state_ != state_) DataEvent(deUpdateState);
  // The deferred event is sent only when the data set was open both when disabled and now.
  if (disable_state_ != dsInactive && state_ != dsInactive) DataEvent(enable_event_);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int32_t distance) {
  switch (event) {
    case deFieldChange:
      // Recorded even while controls are disabled, so a field change still marks the row modified.
      modified_ = true;
      break;
    case dePropertyChange:
      field_defs_.SetUpdated(false);
      break;
    default:
      break;
  }
  if (ControlsDisabled()) {
    // A close or layout change while disabled makes the deferred event deLayoutChange.
    if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange)
      enable_event_ = deLayoutChange;
    return;
  }
  // A copy: a handler may attach or detach data sources.
  const std::vector<TDataSource*> sources = data_sources_;
  for (TDataSource* source : sources) {
    // A source that an earlier handler has removed is skipped.
    if (std::find(data_sources_.begin(), data_sources_.end(), source) != data_sources_.end()) {
      source->DataEvent(event, field, distance);
    }
  }
}

// ---- Data sources ----

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
  // Follows the chain of master sources toward this data set; the 1000-step bound ends a chain
  // that loops.
  for (int guard = 0; source != nullptr && guard < 1000; ++guard) {
    const TDataSet* data_set = source->DataSet();
    if (data_set == nullptr) return false;
    if (data_set == this) return true;
    source = data_set->GetDataSource();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* source) {
  data_sources_.push_back(source);
  // UpdateState lets the new source pick up the data set's present state.
  source->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  // Removes every copy of the source and clears its back pointer.
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), source), data_sources_.end());
  source->data_set_ = nullptr;
  source->UpdateState();
}

}  // namespace data
