#include "engine/executor/subquery_keyed_answers.h"

#include "engine/values/qvx_variant.h"

namespace qvx {

using TKind = TQVXSubqueryValueSet::TKind;

TQVXSubqueryKeyedAnswers::TQVXSubqueryKeyedAnswers(std::span<const TQVXBaseDataType> key_types,
                                                   bool keeps_values, int64_t byte_limit)
    : keeps_values_(keeps_values), byte_limit_(byte_limit) {
  for (const TQVXBaseDataType type : key_types) {
    const TKind kind = TQVXSubqueryValueSet::KindOf(static_cast<uint8_t>(type));
    keys_surely_ = keys_surely_ && kind != TKind::None;
    key_kinds_.push_back(kind);
  }
  keys_surely_ = keys_surely_ && !key_kinds_.empty();
}

bool TQVXSubqueryKeyedAnswers::WriteKey(std::span<const TQVXVariant* const> values) {
  key_.clear();
  for (size_t i = 0; i < key_kinds_.size(); ++i) {
    const TQVXVariant& value = *values[i];
    if (value.IsNull() || TQVXSubqueryValueSet::KindOf(value.BaseType()) != key_kinds_[i]) return false;
    TQVXSubqueryValueSet::AppendKey(value, key_kinds_[i], key_);
  }
  return true;
}

bool TQVXSubqueryKeyedAnswers::Take(int64_t bytes) {
  if (bytes > byte_limit_ - bytes_) return false;
  bytes_ += bytes;
  return true;
}

bool TQVXSubqueryKeyedAnswers::Add(std::span<const TQVXVariant* const> keys, const TQVXVariant* value) {
  if (!keys_surely_ || keys.size() != key_kinds_.size()) return false;
  bool has_null_key = false;
  for (const TQVXVariant* key : keys) has_null_key = has_null_key || key->IsNull();
  // `=` with a null is never true: the row answers no outer row.
  if (has_null_key) return true;
  // A key of another type than its column's stored one would not be sure to pair with a probe.
  if (!WriteKey(keys)) return false;
  auto entry = entries_.find(key_);
  if (entry == entries_.end()) {
    if (!Take(static_cast<int64_t>(key_.size()) + kEntryOverhead)) return false;
    entry = entries_.emplace(key_, TEntry{}).first;
  }
  ++entry->second.Rows;
  if (!keeps_values_) return true;
  if (value->IsNull()) {
    entry->second.HasNullValue = true;
    return true;
  }
  const TKind kind = TQVXSubqueryValueSet::KindOf(value->BaseType());
  if (kind == TKind::None || (value_kind_ != TKind::None && kind != value_kind_)) return false;
  value_kind_ = kind;
  value_key_ = key_;
  TQVXSubqueryValueSet::AppendKey(*value, kind, value_key_);
  if (values_.contains(value_key_)) return true;
  if (!Take(static_cast<int64_t>(value_key_.size()) + TQVXSubqueryValueSet::kKeyOverhead)) return false;
  values_.insert(value_key_);
  return true;
}

TQVXSubqueryKeyedAnswers::TLookup TQVXSubqueryKeyedAnswers::Find(std::span<const TQVXVariant* const> probes) {
  found_ = nullptr;
  found_key_ = nullptr;
  if (probes.size() != key_kinds_.size()) return TLookup::Unsure;
  for (const TQVXVariant* probe : probes)
    if (probe->IsNull()) return TLookup::Missing;
  if (!WriteKey(probes)) return TLookup::Unsure;
  const auto entry = entries_.find(key_);
  if (entry == entries_.end()) return TLookup::Missing;
  found_key_ = &entry->first;
  found_ = &entry->second;
  return TLookup::Found;
}

TQVXSubqueryValueSet::TMatch TQVXSubqueryKeyedAnswers::Contains(const TQVXVariant& value) {
  // Only nulls among all values: no value equals the probe, whatever its type.
  if (value_kind_ == TKind::None) return TQVXSubqueryValueSet::TMatch::NotFound;
  if (value.IsNull() || TQVXSubqueryValueSet::KindOf(value.BaseType()) != value_kind_)
    return TQVXSubqueryValueSet::TMatch::Unsure;
  value_key_ = *found_key_;
  TQVXSubqueryValueSet::AppendKey(value, value_kind_, value_key_);
  return values_.contains(value_key_) ? TQVXSubqueryValueSet::TMatch::Found
                                      : TQVXSubqueryValueSet::TMatch::NotFound;
}

}  // namespace qvx
