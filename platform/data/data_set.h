#pragma once
// TDataSet: the abstract data set of the data-set layer. It keeps a window of record buffers
// around the current row, the state machine (browse, edit, insert, set key and the temporary
// states), navigation, bookmarks, the record operations with their events, the required-field
// check, filters, DisableControls, and the data sources that follow it. A descendant supplies
// the rows: it lays out its record buffers, moves its own cursor and reads and writes fields.
//
// The descendant's side, in short (all protected virtuals):
//   RecordBufferSize             bytes of one record buffer (the base allocates them, zeroed)
//   InternalOpen / InternalClose open and close the cursor; InternalOpen reads the definitions
//                                (FieldDefs), makes the fields (CreateFields) and sets
//                                BookmarkSize; InternalClose frees what InternalOpen made
//   IsCursorOpen                 whether the cursor is open
//   InternalInitFieldDefs        fills FieldDefs from the cursor
//   GetRecord                    reads the current, next or prior row into a buffer: grOK,
//                                grBOF, grEOF, or grError (raising instead when DoCheck)
//   InternalFirst / InternalLast put the cursor before the first / after the last row
//   InternalSetToRecord          moves the cursor to the row a buffer holds
//   Get/SetBookmarkData          the bookmark inside a buffer (BookmarkSize bytes)
//   Get/SetBookmarkFlag          the bookmark flag inside a buffer
//   InternalGotoBookmark         moves the cursor to a bookmarked row
//   InternalInitRecord           an empty row in a buffer (defaults); InitRecord adds the
//                                bookmark flag bfInserted
//   InternalInsert / InternalEdit / InternalCancel / InternalPost / InternalDelete /
//   InternalAddRecord            the record operations; InternalPost overrides call the base
//                                first (the required-field check). After a post or an insert
//                                with values the cursor stands on the written row.
//   InternalRefresh              drops what the cursor keeps of rows read before
//   GetFieldData / SetFieldData  a field's native value in the buffer of the current state
//                                (GetActiveRecBuf); a null buffer to GetFieldData only asks
//                                whether the value is not null, a null buffer to SetFieldData
//                                stores null. SetFieldData checks the state (InWriteState) and
//                                ends with DataEvent(deFieldChange, &field).
//   CreateBlobStream             the stream of a BLOB field's value in the current buffer
//   GetRecordCount / GetRecNo / SetRecNo / GetCanModify / Locate / Lookup / FindRecord /
//   BookmarkValid / CompareBookmarks / GetCurrentRecord / SetFiltered / SetFilterText /
//   SetFilterOptions / SetOnFilterRecord   as their names say; the base answers for none of them
//   InternalHandleException      called inside a catch block for errors that must not escape
//                                (an OnFilterRecord handler's, a BLOB stream's field event)
//
// A descendant's destructor must close the data set (Close) itself: once the base destructor
// runs, the descendant's part is gone and no InternalClose can reach it.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/component.h"
#include "platform/data/database_error.h"
#include "platform/data/field_defs.h"
#include "platform/data/fields.h"
#include "platform/data/set_of.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace data {

class TDataSource;
class TDataSet;

using TRecordBuffer = uint8_t*;
// A bookmark: BookmarkSize bytes that the descendant gives a row; empty for none.
using TBookmark = std::vector<uint8_t>;

enum TDataSetState {
  dsInactive = 0,
  dsBrowse = 1,
  dsEdit = 2,
  dsInsert = 3,
  dsSetKey = 4,
  dsCalcFields = 5,
  dsFilter = 6,
  dsNewValue = 7,
  dsOldValue = 8,
  dsInternalCalc = 11,
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

enum TResyncModeItem { rmExact, rmCenter };
using TResyncMode = SetOf<TResyncModeItem>;

enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
};

enum TDataAction { daFail, daAbort, daRetry };

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = SetOf<TLocateOption>;

enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = SetOf<TFilterOption>;

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

// The states in which fields may be written.
bool IsWriteState(TDataSetState state);

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // Opening and closing. Closing a data set that edits or inserts cancels at the cursor first.
  bool Active() const { return state_ != dsInactive; }
  virtual void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  TDataSetState State() const { return state_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return active_record_ >= record_count_; }
  bool Modified() const { return modified_; }
  bool CanModify() { return GetCanModify(); }
  int64_t RecordCount() { return GetRecordCount(); }
  int64_t RecNo() { return GetRecNo(); }
  virtual void SetRecNo(int64_t value);

  void First();
  void Last();
  // A reader stepping through the rows while nothing watches the data set takes the short way of
  // NextRow.
  void Next() { NextRow(); }
  void Prior() { MoveBy(-1); }
  int32_t MoveBy(int32_t distance);
  // MoveBy(1). While nothing watches the data set (no data source, no scroll handler) and it
  // browses with one buffer, the next row comes into that buffer without the checks and
  // announcements of a move, which nobody would hear.
  void NextRow();
  void Refresh();
  // Searches for a row that passes the filter, whether or not Filtered is on: FindRecord from the
  // first (restart) or the current row, forward or backward; true when one was found. The base
  // finds none.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  virtual bool FindRecord(bool restart, bool go_forward);

  // The bookmark of the active row; empty when it has none (an empty data set, a row not yet
  // posted, a temporary state).
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // 0 when equal, 1 when the first comes later, -1 when earlier; two empty bookmarks are equal.
  virtual int32_t CompareBookmarks(const TBookmark& first, const TBookmark& second);

  void Insert();
  void Append();
  void Edit();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // A new row with the values given in field order (an empty Variant leaves a field alone),
  // posted at once through InternalAddRecord.
  void InsertRecord(std::span<const rtl::Variant> values) { AddRecord(values, false); }
  void InsertRecord(std::initializer_list<rtl::Variant> values) {
    AddRecord({values.begin(), values.size()}, false);
  }
  void AppendRecord(std::span<const rtl::Variant> values) { AddRecord(values, true); }
  void AppendRecord(std::initializer_list<rtl::Variant> values) {
    AddRecord({values.begin(), values.size()}, true);
  }
  // Ends an edit or insert: posts it when a field changed, else cancels it; ends a key edit.
  void CheckBrowseMode();
  // Asks the data links to write their pending values into the fields.
  void UpdateRecord();

  TFields& Fields() { return fields_; }
  int32_t FieldCount() const { return fields_.Count(); }
  TField& FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  // The fields of a list of names separated by ";"; a name without a field raises.
  std::vector<TField*> GetFieldList(std::string_view names) const;
  // One name gives the field's value; several ("A;B") an array of their values.
  rtl::Variant FieldValues(std::string_view names) const;
  void SetFieldValues(std::string_view names, const rtl::Variant& value);
  TFieldDefs& FieldDefs() { return field_defs_; }
  virtual void InitFieldDefs();
  virtual void UpdateIndexDefs() {}

  virtual bool Locate(std::string_view key_fields, const rtl::Variant& key_values, TLocateOptions options);
  virtual rtl::Variant Lookup(std::string_view key_fields, const rtl::Variant& key_values,
                              std::string_view result_fields);

  const std::string& Filter() const { return filter_text_; }
  void SetFilter(const std::string& text) { SetFilterText(text); }
  virtual void SetFilterText(const std::string& text) { filter_text_ = text; }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  TFilterOptions FilterOptions() const { return filter_options_; }
  virtual void SetFilterOptions(TFilterOptions value) { filter_options_ = value; }
  const TFilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler) { on_filter_record_ = std::move(handler); }

  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ != 0; }

  // The data source of the data set's master, when it has one (for the check of circular links).
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // Whether the source's data set, or a master of it, is this data set.
  bool IsLinkedTo(const TDataSource* source) const;

  // Field access, used by the fields.
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  virtual void SetFieldData(TField& field, const void* buffer) = 0;
  virtual std::unique_ptr<rtl::TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
  // A field's value as a temporary state (dsOldValue, dsNewValue) shows it.
  rtl::Variant GetStateFieldValue(TDataSetState state, TField& field);
  virtual bool GetCurrentRecord(TRecordBuffer buffer);
  virtual void DataEvent(TDataEvent event, TField* field = nullptr, int32_t distance = 0);

  void SetBeforeOpen(TDataSetNotifyEvent e) { before_open_ = std::move(e); }
  void SetAfterOpen(TDataSetNotifyEvent e) { after_open_ = std::move(e); }
  void SetBeforeClose(TDataSetNotifyEvent e) { before_close_ = std::move(e); }
  void SetAfterClose(TDataSetNotifyEvent e) { after_close_ = std::move(e); }
  void SetBeforeInsert(TDataSetNotifyEvent e) { before_insert_ = std::move(e); }
  void SetAfterInsert(TDataSetNotifyEvent e) { after_insert_ = std::move(e); }
  void SetBeforeEdit(TDataSetNotifyEvent e) { before_edit_ = std::move(e); }
  void SetAfterEdit(TDataSetNotifyEvent e) { after_edit_ = std::move(e); }
  void SetBeforePost(TDataSetNotifyEvent e) { before_post_ = std::move(e); }
  void SetAfterPost(TDataSetNotifyEvent e) { after_post_ = std::move(e); }
  void SetBeforeCancel(TDataSetNotifyEvent e) { before_cancel_ = std::move(e); }
  void SetAfterCancel(TDataSetNotifyEvent e) { after_cancel_ = std::move(e); }
  void SetBeforeDelete(TDataSetNotifyEvent e) { before_delete_ = std::move(e); }
  void SetAfterDelete(TDataSetNotifyEvent e) { after_delete_ = std::move(e); }
  void SetBeforeScroll(TDataSetNotifyEvent e) { before_scroll_ = std::move(e); }
  void SetAfterScroll(TDataSetNotifyEvent e) { after_scroll_ = std::move(e); }
  bool HasScrollEvents() const { return before_scroll_ || after_scroll_; }
  void SetBeforeRefresh(TDataSetNotifyEvent e) { before_refresh_ = std::move(e); }
  void SetAfterRefresh(TDataSetNotifyEvent e) { after_refresh_ = std::move(e); }
  void SetOnNewRecord(TDataSetNotifyEvent e) { on_new_record_ = std::move(e); }
  void SetOnEditError(TDataSetErrorEvent e) { on_edit_error_ = std::move(e); }
  void SetOnPostError(TDataSetErrorEvent e) { on_post_error_ = std::move(e); }
  void SetOnDeleteError(TDataSetErrorEvent e) { on_delete_error_ = std::move(e); }

 protected:
  // The descendant's side (see the top of this file).
  virtual size_t RecordBufferSize() = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalHandleException() = 0;

  virtual void InitRecord(TRecordBuffer buffer);
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalCancel() {}
  virtual void InternalPost() { CheckRequiredFields(); }
  virtual void InternalRefresh() {}
  virtual bool GetCanModify() { return true; }
  virtual int64_t GetRecordCount() { return -1; }
  virtual int64_t GetRecNo() { return -1; }
  // The buffer that field access works on in the current state: the active buffer in browse
  // (none when empty), edit and insert, the calculated-fields buffer, the filter buffer; none
  // in other states. Descendants add the key buffer (dsSetKey) and the old values (dsOldValue).
  virtual TRecordBuffer GetActiveRecBuf();
  // Opening: with info_query only the definitions are read (InternalInitFieldDefs); otherwise
  // the cursor opens (InternalOpen) and the buffers fill. Descendants make their cursor first.
  virtual void OpenCursor(bool info_query);
  virtual void CloseCursor();
  virtual void DoOnNewRecord();

  // Services for descendants.
  void SetState(TDataSetState value);
  // Enters a state for a moment (data links hear nothing meanwhile); RestoreState gives the
  // prior state (and the modified flag) back.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  void SetModified(bool value) { modified_ = value; }
  bool InWriteState() const { return IsWriteState(state_); }

  TRecordBuffer ActiveBuffer() const;
  // GetActiveRecBuf of the browse state, inline for a data set that reads every field of every
  // row it shows: the active row's buffer, none while no row is buffered.
  TRecordBuffer BrowseRecordBuffer() const {
    return IsEmpty() || buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(active_record_)].get();
  }
  TRecordBuffer TempBuffer() const;
  // The buffer of the row the cursor stands on, the row last read or set into it; nullptr
  // while the cursor's place is not one of the buffered rows.
  TRecordBuffer CursorRecordBuffer() const;
  TRecordBuffer CalcBuffer() const { return calc_buffer_; }
  void SetCalcBuffer(TRecordBuffer buffer) { calc_buffer_ = buffer; }
  TRecordBuffer FilterBuffer() const { return filter_buffer_; }
  void SetFilterBuffer(TRecordBuffer buffer) { filter_buffer_ = buffer; }
  int32_t BufferCount() const { return buffer_count_; }
  // The size of the window of buffers (at least 1); takes effect at the next open.
  void SetBufferCount(int32_t value);
  int32_t BufferedRecordCount() const { return record_count_; }
  int32_t ActiveRecord() const { return active_record_; }
  int32_t BookmarkSize() const { return bookmark_size_; }
  void SetBookmarkSize(int32_t size) { bookmark_size_ = size; }

  // Fields made from FieldDefs, and their removal. Where the descendant keeps them between
  // opens, the default fields of the last open, set aside out of sight at its close, serve again
  // where FieldDefs describe them still (the same names, types, sizes and places; no BLOB
  // field): a data set opened again and again on one layout makes its fields once. Each is reset
  // as a new one would be made.
  void CreateFields();
  void DestroyFields() { fields_.Clear(); }
  // On: the default fields and the record buffers of an open are set aside at its close for the
  // next open of the same layout (a data set its user opens again and again, such as a query run
  // with new parameter values); off (as made): they are freed, and whatever is set aside goes.
  void SetKeepsFieldsBetweenOpens(bool value);
  bool DefaultFields() const { return default_fields_; }

  // Reads the rows around the cursor's row again (rmExact: that row must be there; rmCenter:
  // it goes to the middle of the window).
  void Resync(TResyncMode mode);
  void CursorPosChanged() { current_record_ = -1; }
  void UpdateCursorPos();
  void ClearBuffers();
  void DoBeforeScroll() { Fire(before_scroll_); }
  void DoAfterScroll() { Fire(after_scroll_); }
  void CheckActive() const;
  void CheckInactive() const;
  void CheckRequiredFields();
  // Runs OnFilterRecord on a candidate row in the filter state; true when there is no filter
  // event, when Filtered is off, or when the handler accepts. A handler's error goes to
  // InternalHandleException and the row is taken as its Accept stood.
  bool RecordFilterAccepts(TRecordBuffer buffer);

 private:
  friend class TDataSource;

  void DoInternalOpen();
  // What a data set that keeps its fields between opens sets aside at a close.
  struct TSetAside;
  // Whether the fields set aside are those CreateFields would make from FieldDefs.
  bool FieldsSetAsideServe() const;
  void AllocateBuffers();
  void ReleaseBuffers();
  void MoveBuffer(int32_t from, int32_t to);
  void SetCurrentRecord(int32_t index);
  void ActivateBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  int32_t GetNextRecords();
  int32_t GetPriorRecords();
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecord(std::span<const rtl::Variant> values, bool append);
  void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& error_event);
  void CallInternalEdit() { InternalEdit(); }
  void CallInternalPost() { InternalPost(); }
  void CallInternalDelete() { InternalDelete(); }
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  TDataSetState state_ = dsInactive;
  TFields fields_;
  // Null unless the descendant keeps its fields between opens.
  std::unique_ptr<TSetAside> set_aside_;
  TFieldDefs field_defs_;
  std::vector<TDataSource*> data_sources_;
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  int32_t buffer_count_ = 1;
  int32_t record_count_ = 0;
  int32_t active_record_ = 0;
  int32_t current_record_ = -1;
  int32_t bookmark_size_ = 0;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool default_fields_ = false;
  bool internal_open_complete_ = false;
  int32_t disable_count_ = 0;
  TDataSetState disable_state_ = dsInactive;
  TDataEvent enable_event_ = deDataSetChange;
  TRecordBuffer calc_buffer_ = nullptr;
  TRecordBuffer filter_buffer_ = nullptr;
  std::vector<bool> temp_modified_;

  std::string filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_;
  TFilterRecordEvent on_filter_record_;

  TDataSetNotifyEvent before_open_, after_open_, before_close_, after_close_;
  TDataSetNotifyEvent before_insert_, after_insert_, before_edit_, after_edit_;
  TDataSetNotifyEvent before_post_, after_post_, before_cancel_, after_cancel_;
  TDataSetNotifyEvent before_delete_, after_delete_, before_scroll_, after_scroll_;
  TDataSetNotifyEvent before_refresh_, after_refresh_, on_new_record_;
  TDataSetErrorEvent on_edit_error_, on_post_error_, on_delete_error_;
};

// One step from a field to its data set's reading of it (see TField::ReadNative).
inline bool TField::ReadNative(void* buffer) const {
  return data_set_.GetFieldData(const_cast<TField&>(*this), buffer);
}

}  // namespace data
