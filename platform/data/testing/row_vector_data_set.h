#pragma once
// TRowVectorDataSet: a data set over rows kept in a vector, for the tests of the data-set layer.
// Columns are declared before opening (AddColumn); rows come through the data set itself.
//
// Record buffer: null flags (one bit per field, set = null), the fields' native values one after
// another, the row id (int32; all bits set for a row not yet posted) and the bookmark flag.
// Bookmarks are row ids. BLOB values live beside the rows; an edit or insert keeps its own copy
// until it is posted.
//
// For the tests it also has: a read-only switch, one unique column (a post that repeats a value
// raises "Key violation"), a filter text of the form Name=Value (a trailing * matches a prefix
// unless foNoPartialCompare), SetKey/GotoKey over the columns given in the key, and a record of
// the errors handed to InternalHandleException.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/data_set.h"

namespace data::testing {

class TRowVectorDataSet : public TDataSet {
 public:
  explicit TRowVectorDataSet(TComponent* owner = nullptr) : TDataSet(owner), columns_(nullptr) {}
  ~TRowVectorDataSet() override;

  void AddColumn(const std::string& name, TFieldType type, int32_t size = 0, bool required = false);
  void SetReadOnly(bool value) { read_only_ = value; }
  void SetUniqueColumn(const std::string& name) { unique_column_ = name; }
  int32_t StoredRowCount() const { return static_cast<int32_t>(rows_.size()); }
  const std::vector<std::string>& HandledErrors() const { return handled_errors_; }

  // Key edit: SetKey enters the set-key state with an empty key; fields written then form the
  // key; GotoKey moves to the first row whose values equal every field given in the key.
  void SetKey();
  bool GotoKey();
  void Post() override;
  void Cancel() override;

  int32_t InsertCallCount() const { return internal_insert_calls_; }

  // Locate: the key fields' texts compared (options: letter case, prefix); Lookup answers the
  // result fields of the row found, without moving.
  bool Locate(std::string_view key_fields, const rtl::Variant& key_values, TLocateOptions options) override;
  rtl::Variant Lookup(std::string_view key_fields, const rtl::Variant& key_values,
                      std::string_view result_fields) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int32_t CompareBookmarks(const TBookmark& first, const TBookmark& second) override;
  void SetRecNo(int64_t value) override;
  void SetFiltered(bool value) override;
  void SetFilterText(const std::string& text) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;

  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<rtl::TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;

  // Used by the BLOB stream when it closes.
  void StoreBlob(TField& field, std::string bytes, TRecordBuffer buffer);

 protected:
  size_t RecordBufferSize() override { return data_size_ + 5; }
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = static_cast<int64_t>(rows_.size()); }
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalHandleException() override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  bool GetCanModify() override { return !read_only_; }
  int64_t GetRecordCount() override;
  int64_t GetRecNo() override;
  TRecordBuffer GetActiveRecBuf() override;

 private:
  struct Row {
    int32_t id = 0;
    std::vector<uint8_t> data;
    std::vector<std::optional<std::string>> blobs;
  };

  int32_t RowId(TRecordBuffer buffer) const;
  void SetRowId(TRecordBuffer buffer, int32_t id) const;
  bool IsNullIn(TRecordBuffer buffer, int32_t field_index) const;
  void SetNullIn(TRecordBuffer buffer, int32_t field_index, bool null) const;
  int64_t IndexOfId(int32_t id) const;
  void FillBuffer(TRecordBuffer buffer, const Row& row) const;
  bool Visible(size_t index);
  bool MatchesFilterText(TRecordBuffer buffer);
  int64_t VisibleNumber(int64_t index);
  bool LocateRecord(std::string_view key_fields, const rtl::Variant& key_values, TLocateOptions options);
  void WriteRow(TRecordBuffer buffer, bool is_insert, int64_t insert_at);

  TFieldDefs columns_;
  std::vector<Row> rows_;
  std::vector<size_t> offsets_;
  size_t data_size_ = 0;
  size_t null_bytes_ = 0;
  int32_t next_id_ = 1;
  int64_t cursor_ = -1;
  bool open_ = false;
  bool read_only_ = false;
  std::string unique_column_;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> old_values_;
  std::vector<std::optional<std::string>> pending_blobs_;
  std::vector<uint8_t> key_buffer_;
  std::vector<uint8_t> saved_key_;
  std::vector<std::string> handled_errors_;
  int32_t internal_insert_calls_ = 0;
};

}  // namespace data::testing
