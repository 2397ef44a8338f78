#pragma once
// The components' own form of a table's structure, between the data-set layer's TFieldDefs and
// TIndexDefs and the engine's definitions: everything the engine needs of a field (its id,
// default, bounds, auto-increment settings, BLOB compression) and of an index (descending and
// case-insensitive columns, indexed lengths) in a form the components can edit. A data set keeps
// two sets: what the table is, and what it shall become when created or restructured.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"
#include "platform/data/index_defs.h"

namespace data {
class TDataSet;
}

namespace qvx {

class TQVXAdvFieldDef {
 public:
  TQVXAdvFieldDef();
  TQVXAdvFieldDef(const TQVXAdvFieldDef&) = delete;
  TQVXAdvFieldDef& operator=(const TQVXAdvFieldDef&) = delete;
  // Copies every part; the values get buffers of their own.
  void Assign(const TQVXAdvFieldDef& source);

  std::string Name;
  int32_t ObjectID = -1;  // the engine's id of the field; -1 for a new field
  TQVXFieldType FieldType = qftNone;
  bool Required = false;
  int32_t Size = 0;
  // Null when not set.
  TQVXVariant DefaultValue;
  TQVXVariant MinValue;
  TQVXVariant MaxValue;
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = INT64_MAX;
  bool AutoincCycled = false;
  uint8_t BlobCompressionAlgorithm = 0;  // 0 none, 1 zlib, 2 bzip2, 3 PPM
  uint8_t BlobCompressionMode = 0;       // level 1 .. 9 when compressed
  int32_t BlobBlockSize;
};

class TQVXAdvFieldDefs {
 public:
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  TQVXAdvFieldDef& GetItem(int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
  // A new definition with the defaults, appended.
  TQVXAdvFieldDef& AddFieldDef();
  // The first definition of that name, letter case ignored; none: "Field '%s' not found" (30349).
  void Delete(std::string_view name);
  TQVXAdvFieldDef* Find(std::string_view name) const;
  void Clear() { items_.clear(); }
  void Assign(const TQVXAdvFieldDefs& source);

 private:
  std::vector<std::unique_ptr<TQVXAdvFieldDef>> items_;
};

class TQVXAdvIndexDef {
 public:
  void Assign(const TQVXAdvIndexDef& source) { *this = source; }

  std::string Name;
  std::string Fields;           // column names separated by ";"
  std::string DescFields;       // the descending ones
  std::string CaseInsFields;    // the case-insensitive ones
  data::TIndexOptions Options;  // the engine keeps primary and unique
  std::string MaxIndexedSizes;  // one decimal length per column, separated by ";"
  bool Temporary = false;
};

class TQVXAdvIndexDefs {
 public:
  explicit TQVXAdvIndexDefs(data::TDataSet* data_set = nullptr) : data_set_(data_set) {}

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  TQVXAdvIndexDef& GetItem(int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
  TQVXAdvIndexDef& AddIndexDef();
  void Clear() { items_.clear(); }
  // With skip_temporary a temporary definition, or one whose name holds "TEMPORARY" in any
  // letter case, is left out.
  void Assign(const TQVXAdvIndexDefs& source, bool skip_temporary);
  data::TDataSet* DataSet() const { return data_set_; }

 private:
  data::TDataSet* data_set_;
  std::vector<std::unique_ptr<TQVXAdvIndexDef>> items_;
};

}  // namespace qvx
