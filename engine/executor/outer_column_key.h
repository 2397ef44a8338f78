#pragma once
// TQVXOuterColumnKey: the columns of the enclosing rows that a subquery's statement reads, and
// the key those columns give now: their values one after the other, as stored (type, null and
// bytes; TQVXKeptValues::AppendValue).
//
// The statement runs over Watch(row) in place of row: a view of the row, and of every row that
// encloses it, that passes everything on unchanged and notes each column the statement finds
// there. A column reference finds its column when it binds, so a run notes every outer column
// that it reads. A column is read for the key as its reference reads it: from the record buffer
// its row lends, else through the row.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/column_source.h"
#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

class TQVXOuterColumnKey {
 public:
  TQVXOuterColumnKey();
  ~TQVXOuterColumnKey();
  TQVXOuterColumnKey(const TQVXOuterColumnKey&) = delete;
  TQVXOuterColumnKey& operator=(const TQVXOuterColumnKey&) = delete;

  // The view of row that notes the columns found; the same row gives the same view.
  TQVXColumnSource& Watch(TQVXColumnSource& row);
  // Whether columns were noted since the last call: keys written before lack them.
  bool TakeGrowth();
  // Forgets the columns noted (the subquery was bound to other rows); keys written before lack
  // the columns noted after.
  void Reset();
  // The key of the rows as they stand now, written over key.
  void WriteKey(std::string& key);
  size_t ColumnCount() const { return columns_.size(); }
  // Every column found, as the statement asked for it: the depth of its row, its place in the
  // key, its type and size, and the table and field names asked, one after the other. With the
  // statement's text it fixes what each outer name of the text reads and where its value stands
  // in the key.
  const std::string& Names() const { return names_; }
  // Moves whenever Names changes.
  uint64_t NamesVersion() const { return names_version_; }

 private:
  class TWatchedRow;
  struct TColumn {
    TQVXColumnSource* Row = nullptr;
    TQVXColumnInfo Info;
    TQVXBaseDataType BaseType = bdtNone;
  };
  // The view of row at a depth of enclosing (0: the subquery's own outer row).
  TQVXColumnSource& ViewAt(size_t depth, TQVXColumnSource& row);
  void Note(TQVXColumnSource& row, size_t depth, const TQVXColumnInfo& info, std::string_view table_name,
            std::string_view field_name);

  // Every view made, with the depth of its row (0: the subquery's own outer row).
  std::vector<std::unique_ptr<TWatchedRow>> views_;
  std::vector<TColumn> columns_;
  bool grew_ = false;
  // Names: each find one after the other, and each apart, so that a find is noted once.
  std::string names_;
  std::vector<std::string> finds_;
  uint64_t names_version_ = 0;
  TQVXVariant scratch_;
};

}  // namespace qvx
