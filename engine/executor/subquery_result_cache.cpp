#include "engine/executor/subquery_result_cache.h"

#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/expressions/expression.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

namespace {

// A kept value: its type, its null flag, its size (little-endian) and its bytes.
constexpr size_t kValueHeader = 6;

uint32_t ReadSize(const char* at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(at);
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The name the kept column answers to in the conditions built over it.
constexpr std::string_view kColumnName = "KeptValue";

}  // namespace

// ---- kept values ----

void TQVXKeptValues::AppendValue(std::string& bytes, TQVXBaseDataType type, bool is_null, const void* data,
                                 int32_t size) {
  const uint32_t length = is_null || size < 0 ? 0 : static_cast<uint32_t>(size);
  const char header[kValueHeader] = {static_cast<char>(type),
                                     static_cast<char>(is_null ? 1 : 0),
                                     static_cast<char>(length & 0xFF),
                                     static_cast<char>((length >> 8) & 0xFF),
                                     static_cast<char>((length >> 16) & 0xFF),
                                     static_cast<char>((length >> 24) & 0xFF)};
  bytes.append(header, kValueHeader);
  if (length > 0) bytes.append(static_cast<const char*>(data), length);
}

void TQVXKeptValues::AppendValue(std::string& bytes, const TQVXVariant& value) {
  AppendValue(bytes, value.BaseType(), value.IsNull(), value.Data(), value.DataSize());
}

void TQVXKeptValues::Append(const TQVXVariant& value) {
  starts_.push_back(static_cast<uint32_t>(bytes_.size()));
  AppendValue(bytes_, value);
}

void TQVXKeptValues::Read(int32_t index, TQVXVariant& value, bool copy) const {
  if (index < 0 || index >= Count()) throw EQVXException(30196, "Kept value %d out of range", {index});
  const char* at = bytes_.data() + starts_[static_cast<size_t>(index)];
  const auto type = static_cast<TQVXBaseDataType>(static_cast<unsigned char>(at[0]));
  if (at[1] != 0) {
    value.Clear(type);
    return;
  }
  value.SetData(at + kValueHeader, static_cast<int32_t>(ReadSize(at + 2)), type, copy);
}

bool TQVXKeptValues::IsNull(int32_t index) const {
  if (index < 0 || index >= Count()) throw EQVXException(30196, "Kept value %d out of range", {index});
  return bytes_[starts_[static_cast<size_t>(index)] + 1] != 0;
}

int64_t TQVXKeptValues::BytesOfValue(bool is_null, int32_t size) {
  return static_cast<int64_t>(kValueHeader + sizeof(uint32_t)) + (is_null || size < 0 ? 0 : size);
}

int64_t TQVXKeptValues::Bytes() const {
  return static_cast<int64_t>(bytes_.size() + starts_.size() * sizeof(uint32_t));
}

// ---- the kept column ----

TQVXKeptColumn::TQVXKeptColumn(TQVXFieldType field_type, int32_t data_size, int64_t hash_bytes)
    : field_type_(field_type), data_size_(data_size), hash_bytes_(hash_bytes) {}

TQVXKeptColumn::~TQVXKeptColumn() = default;

void TQVXKeptColumn::Append(const TQVXVariant& value) {
  // Values appended after the hashing are hashed anew at the next probe.
  value_set_tried_ = false;
  value_set_.reset();
  values_.Append(value);
  has_null_ = has_null_ || value.IsNull();
}

bool TQVXKeptColumn::FindColumn(std::string_view, std::string_view, bool, TQVXColumnInfo& info) {
  info.FieldNo = 0;
  info.OutputName = kColumnName;
  info.FieldType = field_type_;
  info.DataSize = data_size_;
  info.ValueOffset = 0;
  info.ReservedAttribute = 0;
  return true;
}

void TQVXKeptColumn::GetColumnValue(TQVXVariant& value, int32_t) {
  // A null stays the null of the column's type that the column reference prepared, as it reads
  // a null from a record buffer; a value is lent, as a record buffer lends it.
  if (!values_.IsNull(current_)) values_.Read(current_, value, false);
}

std::string TQVXKeptColumn::ReadBlob(int32_t, const uint8_t*) {
  // Only a record buffer's BLOB columns are read through here, and the kept column lends none.
  throw EQVXException(30196, "Dataset and AO not assigned");
}

bool TQVXKeptColumn::AnyPasses(TQVXExpression& condition) {
  for (current_ = 0; current_ < values_.Count(); ++current_)
    if (condition.GetBooleanValue()) return true;
  return false;
}

TQVXSubqueryValueSet* TQVXKeptColumn::ValueSet() {
  if (value_set_tried_) return value_set_.get();
  value_set_tried_ = true;
  if (hash_bytes_ <= 0) return nullptr;
  auto set = std::make_unique<TQVXSubqueryValueSet>(hash_bytes_);
  TQVXVariant kept;
  for (int32_t i = 0; i < values_.Count(); ++i) {
    values_.Read(i, kept, false);
    if (!set->Add(kept)) return nullptr;
  }
  value_set_ = std::move(set);
  return value_set_.get();
}

bool TQVXKeptColumn::Contains(const TQVXVariant& value) {
  // The value set keys two values alike exactly where the condition below calls them equal; it
  // takes no null probe, and leaves a probe whose type it does not pair surely to the search.
  if (!value.IsNull()) {
    if (TQVXSubqueryValueSet* set = ValueSet()) {
      const TQVXSubqueryValueSet::TMatch match = set->Match(value);
      if (match != TQVXSubqueryValueSet::TMatch::Unsure) return match == TQVXSubqueryValueSet::TMatch::Found;
    }
  }
  // The condition TQVXDataSet::Locate builds for the result's first column and the value.
  TQVXExpression condition;
  condition.BuildLocateCondition(this, kColumnName, value.GetAsVariant(), false, false);
  return AnyPasses(condition);
}

bool TQVXKeptColumn::AnyCompares(uint8_t operator_code, const TQVXVariant& value) {
  // The condition TQVXLocalCursor::LocateByComparison builds.
  TQVXExpression condition;
  condition.BuildFieldComparison(this, kColumnName, operator_code, value);
  return AnyPasses(condition);
}

// ---- the cache ----

TQVXSubqueryResultCache::TQVXSubqueryResultCache(int64_t byte_limit) : byte_limit_(byte_limit) {}

TQVXSubqueryResultCache::~TQVXSubqueryResultCache() = default;

TQVXSubqueryResultCache::TEntry* TQVXSubqueryResultCache::Find(const std::string& key) {
  const auto found = entries_.find(key);
  return found != entries_.end() ? &found->second : nullptr;
}

TQVXSubqueryResultCache::TEntry* TQVXSubqueryResultCache::FindOrAdd(const std::string& key) {
  // Where a new entry would pass the limit only one there already serves; else the key is
  // looked up once, and counted when it is new.
  const int64_t bytes = kEntryOverhead + static_cast<int64_t>(key.size());
  if (bytes > Room()) return Find(key);
  const auto [entry, added] = entries_.try_emplace(key);
  if (added) bytes_ += bytes;
  return &entry->second;
}

bool TQVXSubqueryResultCache::Take(int64_t bytes) {
  if (bytes < 0 || bytes > byte_limit_ - bytes_) return false;
  bytes_ += bytes;
  return true;
}

void TQVXSubqueryResultCache::Clear() {
  entries_.clear();
  bytes_ = 0;
}

}  // namespace qvx
