#pragma once
// TQVXIndexDef: one index of a table with its key columns. Temporary indexes, made for one
// session's sort or search, are never written to a stream.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema/meta_object_def.h"

namespace qvx {

class TQVXIndexColumn {
 public:
  // The most bytes of a text that the indexes made for a sort, a grouping or a distinct walk
  // keep: every text up to that length whole, so that they give the order of the whole texts
  // (an index that cuts texts orders them by the cut part first). A bound still, since a key
  // must leave room for several entries on a page.
  static constexpr int32_t kWholeTextKeyLength = 240;

  const std::string& FieldName() const { return field_name_; }
  // The stored form holds at most 255 bytes: a longer name raises
  // "Name '%s' is too long to be stored: %d bytes, at most %d" (10354).
  void SetFieldName(std::string_view field_name);
  uint8_t Descending() const { return descending_; }
  void SetDescending(uint8_t descending) { descending_ = descending; }
  uint8_t CaseInsensitive() const { return case_insensitive_; }
  void SetCaseInsensitive(uint8_t case_insensitive) { case_insensitive_ = case_insensitive; }
  // The most bytes of the column's value that a key holds.
  int32_t MaxIndexedLength() const { return max_indexed_length_; }
  void SetMaxIndexedLength(int32_t length) { max_indexed_length_ = length; }

  bool operator==(const TQVXIndexColumn& other) const = default;

 private:
  std::string field_name_;
  uint8_t descending_ = 0;
  uint8_t case_insensitive_ = 0;
  int32_t max_indexed_length_ = 0;
};

class TQVXIndexDef : public TQVXMetaObjectDef {
 public:
  static constexpr uint8_t kTemporaryMark = 255;

  TQVXIndexDef() = default;
  ~TQVXIndexDef() override = default;

  void Assign(const TQVXMetaObjectDef& source) override;
  // Whether Assign(other) would leave this definition as it stands: the same name, object id,
  // flags, root page, owner, change stamp and columns.
  bool SameAs(const TQVXIndexDef& other) const;
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;

  TQVXIndexColumn* GetColumn(int32_t index) const { return columns_.at(static_cast<size_t>(index)).get(); }
  int32_t GetColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  // Adds new zeroed columns or frees the columns past n.
  void SetColumnCount(int32_t n);
  // One column per field name: "DESC" makes it descending and "NO_CASE" case-insensitive (exact
  // texts); MaxIndexedLength 20. Lists of different counts raise
  // "Error - different lists length. L1 = %d, L2 = %d" (10278 directions, 10279 cases).
  void SetColumns(const std::vector<std::string>& field_names, const std::vector<std::string>& directions,
                  const std::vector<std::string>& cases);

  uint8_t IndexReserved() const { return index_reserved_; }
  void SetIndexReserved(uint8_t value) { index_reserved_ = value; }
  uint8_t Unique() const { return unique_; }
  void SetUnique(uint8_t value) { unique_ = value; }
  uint8_t Primary() const { return primary_; }
  void SetPrimary(uint8_t value) { primary_ = value; }
  // Page of the B-tree root; -1 while the index is not built.
  int32_t RootPageNo() const { return root_page_no_; }
  void SetRootPageNo(int32_t value) { root_page_no_ = value; }
  // 255 for a temporary index.
  uint8_t Temporary() const { return temporary_; }
  void SetTemporary(uint8_t value) { temporary_ = value; }
  // The session that made a temporary index; other sessions do not use it.
  int32_t OwnerSessionID() const { return owner_session_id_; }
  void SetOwnerSessionID(int32_t value) { owner_session_id_ = value; }
  // The table's change count when a temporary index was last brought up to date.
  int32_t ChangeStamp() const { return change_stamp_; }
  void SetChangeStamp(int32_t value) { change_stamp_ = value; }

 private:
  uint8_t index_reserved_ = 0;
  std::vector<std::unique_ptr<TQVXIndexColumn>> columns_;
  uint8_t unique_ = 0;
  uint8_t primary_ = 0;
  int32_t root_page_no_ = -1;
  uint8_t temporary_ = 0;
  int32_t owner_session_id_ = -1;
  int32_t change_stamp_ = 0;
};

}  // namespace qvx
