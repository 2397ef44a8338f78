#pragma once
// TQVXSubqueryResultCache: what a correlated subquery gave, kept per key for one run of the
// statement the subquery belongs to, so that an outer row whose columns the subquery reads hold
// values seen before is answered without running the subquery again. The key is the values of
// exactly the outer columns the subquery reads, as they are stored (TQVXOuterColumnKey writes
// it): type, null and bytes, so two texts that only compare equal (case, collation) are two keys.
//
// Per key an entry holds what the subquery node answers from, each part filled when the node
// first needs it: whether the result has rows (EXISTS), its first row (a scalar or row
// subquery), its first column (IN and ALL/ANY search it as they would search the result) and
// the answers already given per value asked. The cache counts the bytes it holds against a
// limit; what would pass it is not kept, and the node then answers from a run of its own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/executor/subquery_value_set.h"
#include "engine/expressions/column_source.h"
#include "engine/values/base_data_type.h"
#include "engine/values/sql_data_types.h"

namespace qvx {

class TQVXExpression;
class TQVXVariant;

// Values kept one after the other in one byte string, each as it was: its type, whether it is
// null, and its bytes. A value read back is the value kept, byte for byte.
class TQVXKeptValues {
 public:
  // Appends value as one value of a key or of a list: type, null, size and bytes.
  static void AppendValue(std::string& bytes, const TQVXVariant& value);
  static void AppendValue(std::string& bytes, TQVXBaseDataType type, bool is_null, const void* data,
                          int32_t size);

  void Append(const TQVXVariant& value);
  // What Bytes grows by when a value of size bytes (null: none) is appended.
  static int64_t BytesOfValue(bool is_null, int32_t size);
  int32_t Count() const { return static_cast<int32_t>(starts_.size()); }
  bool IsNull(int32_t index) const;
  // Value index into value: a null of its type, or its bytes (borrowed from this list unless
  // copy; a borrowed value is valid while the list is unchanged).
  void Read(int32_t index, TQVXVariant& value, bool copy) const;
  // The bytes the list takes.
  int64_t Bytes() const;

 private:
  std::string bytes_;
  std::vector<uint32_t> starts_;
};

// The first column of a result, kept with its type, and searched as the result's cursor would
// be searched: Contains builds the condition Locate builds for the column, AnyCompares the one
// LocateByComparison builds, and each is evaluated over the kept values instead of the rows.
// Where the column's values are of a kind a value set keys surely (TQVXSubqueryValueSet), Contains
// answers a probe whose type pairs surely with them from the values hashed at the first probe
// (TQVXEngineOptions::KeptColumnValueSet), and searches only for any other probe.
class TQVXKeptColumn final : private TQVXColumnSource {
 public:
  // field_type and data_size: the result column's, as its cursor describes it; hash_bytes: the
  // most the hashed values may take (0: Contains always searches).
  TQVXKeptColumn(TQVXFieldType field_type, int32_t data_size, int64_t hash_bytes = 0);
  TQVXKeptColumn(const TQVXKeptColumn&) = delete;
  TQVXKeptColumn& operator=(const TQVXKeptColumn&) = delete;
  ~TQVXKeptColumn() override;

  void Append(const TQVXVariant& value);
  bool Empty() const { return values_.Count() == 0; }
  // A kept value is null (IN and ALL/ANY are unknown then where no value decides).
  bool HasNull() const { return has_null_; }
  int64_t Bytes() const { return values_.Bytes(); }
  // A kept value equals value (IN).
  bool Contains(const TQVXVariant& value);
  // A kept value v satisfies "v operator_code value" (ALL and ANY).
  bool AnyCompares(uint8_t operator_code, const TQVXVariant& value);

 private:
  bool AnyPasses(TQVXExpression& condition);
  // The values hashed, made at the first call; nullptr where they are not (hash_bytes, a value of a
  // kind not keyed surely, the limit).
  TQVXSubqueryValueSet* ValueSet();

  // The one column under every name, read from the value the search stands on.
  bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                  TQVXColumnInfo& info) override;
  const uint8_t* CurrentRecordBuffer() override { return nullptr; }
  void GetColumnValue(TQVXVariant& value, int32_t field_no) override;
  std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override;

  TQVXFieldType field_type_;
  int32_t data_size_;
  TQVXKeptValues values_;
  bool has_null_ = false;
  int32_t current_ = 0;
  int64_t hash_bytes_;
  bool value_set_tried_ = false;
  std::unique_ptr<TQVXSubqueryValueSet> value_set_;
};

class TQVXSubqueryResultCache {
 public:
  struct TEntry {
    bool HasRowsKept = false;
    bool HasRows = false;
    bool FirstRowKept = false;
    // False: the result had no row, and FirstRow holds nothing.
    bool FirstRowFound = false;
    // The result's columns (a row subquery gives one value per column, null without a row).
    int32_t FieldCount = 0;
    TQVXKeptValues FirstRow;
    std::unique_ptr<TQVXKeptColumn> Column;
    // The answers given from Column, by the value asked (and the comparison, for ALL and ANY).
    std::unordered_map<std::string, bool> Answers;
  };

  // byte_limit: the most the entries may take (their keys, values and answers, roughly).
  explicit TQVXSubqueryResultCache(int64_t byte_limit);
  TQVXSubqueryResultCache(const TQVXSubqueryResultCache&) = delete;
  TQVXSubqueryResultCache& operator=(const TQVXSubqueryResultCache&) = delete;
  ~TQVXSubqueryResultCache();

  // The entry of key, or nullptr.
  TEntry* Find(const std::string& key);
  // The entry of key, made when missing; nullptr when a new one would pass the limit.
  TEntry* FindOrAdd(const std::string& key);
  // Counts bytes that an entry takes on; False, and nothing counted, when they would pass the
  // limit.
  bool Take(int64_t bytes);
  // Drops every entry (the key's columns changed).
  void Clear();

  int64_t Bytes() const { return bytes_; }
  // The bytes that may still be taken.
  int64_t Room() const { return byte_limit_ - bytes_; }
  size_t EntryCount() const { return entries_.size(); }
  // What an entry and an answer take beside their bytes, counted against the limit.
  static constexpr int64_t kEntryOverhead = 160;
  static constexpr int64_t kAnswerOverhead = 48;

 private:
  int64_t byte_limit_;
  int64_t bytes_ = 0;
  std::unordered_map<std::string, TEntry> entries_;
};

}  // namespace qvx
