#include "engine/executor/subquery_keyed_answers.h"

#include <algorithm>
#include <cstring>

#include "engine/values/qvx_variant.h"

namespace qvx {

using TKind = TQVXSubqueryValueSet::TKind;

namespace {

// The whole number that a non-null INTEGER or LARGEINT value keys as among numbers, as
// TQVXSubqueryValueSet::WholeKey gives it, read in place: nearly every key and value looked up
// is one, and the value set's way takes a call to find its kind and another to read it. False for
// any other type.
inline bool IntegerKey(const TQVXVariant& value, uint64_t& number) {
  if (value.BaseType() == bdtInt32) {
    int32_t read = 0;
    std::memcpy(&read, value.Data(), sizeof read);
    number = static_cast<uint64_t>(static_cast<int64_t>(read));
    return true;
  }
  if (value.BaseType() == bdtInt64) {
    int64_t read = 0;
    std::memcpy(&read, value.Data(), sizeof read);
    number = static_cast<uint64_t>(read);
    return true;
  }
  return false;
}

}  // namespace

TQVXSubqueryKeyedAnswers::TQVXSubqueryKeyedAnswers(std::span<const TQVXBaseDataType> key_types,
                                                   bool keeps_values, int64_t byte_limit)
    : keeps_values_(keeps_values), byte_limit_(byte_limit) {
  for (const TQVXBaseDataType type : key_types) {
    const TKind kind = TQVXSubqueryValueSet::KindOf(static_cast<uint8_t>(type));
    keys_surely_ = keys_surely_ && kind != TKind::None;
    key_kinds_.push_back(kind);
  }
  keys_surely_ = keys_surely_ && !key_kinds_.empty();
  integer_keys_ = key_kinds_.size() <= 2 && std::all_of(key_kinds_.begin(), key_kinds_.end(),
                                                        [](TKind kind) { return kind == TKind::Number; });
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

bool TQVXSubqueryKeyedAnswers::WholeNumberKey(std::span<const TQVXVariant* const> values,
                                              TWholeKey& key) const {
  if (key_kinds_.size() > 2 || values.size() != key_kinds_.size()) return false;
  key = {0, 0};
  for (size_t i = 0; i < values.size(); ++i) {
    const TQVXVariant& value = *values[i];
    uint64_t& number = i == 0 ? key.first : key.second;
    if (value.IsNull()) return false;
    if (key_kinds_[i] == TKind::Number && IntegerKey(value, number)) continue;
    if (TQVXSubqueryValueSet::KindOf(value.BaseType()) != key_kinds_[i] ||
        !TQVXSubqueryValueSet::WholeKey(value, key_kinds_[i], number))
      return false;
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
  TWholeKey whole = {0, 0};
  const bool whole_key = WholeNumberKey(keys, whole);
  auto entry = entries_.find(key_);
  if (entry == entries_.end()) {
    if (!Take(static_cast<int64_t>(key_.size()) + kEntryOverhead)) return false;
    entry = entries_.emplace(key_, TEntry{}).first;
    if (whole_key) whole_entries_.Insert(whole.first, whole.second, &*entry);
  }
  ++entry->second.Rows;
  if (!keeps_values_) return true;
  if (value->IsNull()) {
    entry->second.HasNullValue = true;
    any_null_value_ = true;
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
  uint64_t value_number = 0;
  if (whole_key && key_kinds_.size() == 1 && TQVXSubqueryValueSet::WholeKey(*value, kind, value_number))
    whole_values_.Insert(whole.first, value_number, true);
  return true;
}

TQVXSubqueryKeyedAnswers::TLookup TQVXSubqueryKeyedAnswers::Find(std::span<const TQVXVariant* const> probes) {
  found_ = nullptr;
  found_key_ = nullptr;
  found_whole_ = false;
  if (probes.size() != key_kinds_.size()) return TLookup::Unsure;
  TWholeKey key = {0, 0};
  // Nearly every probe of number keys is an INTEGER or LARGEINT value: its key is read in place,
  // as WholeNumberKey would read it, and any other probe takes the way below.
  bool whole = integer_keys_;
  for (size_t i = 0; whole && i < probes.size(); ++i) {
    if (probes[i]->IsNull()) return TLookup::Missing;
    whole = IntegerKey(*probes[i], i == 0 ? key.first : key.second);
  }
  if (!whole) {
    for (const TQVXVariant* probe : probes)
      if (probe->IsNull()) return TLookup::Missing;
    whole = WholeNumberKey(probes, key);
  }
  if (whole) return FindWhole(key.first, key.second);
  if (!WriteKey(probes)) return TLookup::Unsure;
  const auto entry = entries_.find(key_);
  if (entry == entries_.end()) return TLookup::Missing;
  found_key_ = &entry->first;
  found_ = &entry->second;
  return TLookup::Found;
}

TQVXSubqueryKeyedAnswers::TLookup TQVXSubqueryKeyedAnswers::FindWhole(uint64_t first, uint64_t second) {
  const auto* entry = whole_entries_.Find(first, second);
  if (entry == nullptr) {
    found_ = nullptr;
    found_key_ = nullptr;
    found_whole_ = false;
    return TLookup::Missing;
  }
  found_key_ = &(*entry)->first;
  found_ = &(*entry)->second;
  found_whole_ = key_kinds_.size() == 1;
  found_number_ = first;
  return TLookup::Found;
}

std::optional<int> TQVXSubqueryKeyedAnswers::InAnswer(std::span<const TQVXVariant* const> probes,
                                                      const TQVXVariant& value) {
  if (!keeps_values_ || !integer_keys_ || key_kinds_.size() != 1 || probes.size() != 1) return std::nullopt;
  // The probe's key as Find reads it: a null finds no row, and IN over no row is false.
  const TQVXVariant& probe = *probes[0];
  if (probe.IsNull()) return 0;
  uint64_t key = 0;
  if (!IntegerKey(probe, key)) {
    TWholeKey whole = {0, 0};
    if (!WholeNumberKey(probes, whole)) return std::nullopt;
    key = whole.first;
  }
  // An INTEGER or LARGEINT value among numbers keys as its whole number, and the pairs of whole
  // keys and whole values hold every such pair the rows have: a pair found is a row of the key
  // whose value equals. Where none is, no row of the key has an equal value, and without values
  // (only nulls, or no row) no value equals, of whatever type: the answer is 0 unless the key
  // has rows and a null value among them, or the value is null and the key has rows.
  if (value.IsNull()) return whole_entries_.Find(key, 0) != nullptr ? -1 : 0;
  if (value_kind_ == TKind::Number) {
    uint64_t number = 0;
    if (!IntegerKey(value, number)) return std::nullopt;
    if (whole_values_.Contains(key, number)) return 1;
  } else if (value_kind_ != TKind::None) {
    return std::nullopt;
  }
  if (!any_null_value_) return 0;
  const auto* entry = whole_entries_.Find(key, 0);
  return entry != nullptr && (*entry)->second.HasNullValue ? -1 : 0;
}

TQVXSubqueryValueSet::TMatch TQVXSubqueryKeyedAnswers::Contains(const TQVXVariant& value) {
  // Only nulls among all values: no value equals the probe, whatever its type.
  if (value_kind_ == TKind::None) return TQVXSubqueryValueSet::TMatch::NotFound;
  if (value.IsNull()) return TQVXSubqueryValueSet::TMatch::Unsure;
  uint64_t number = 0;
  if (found_whole_ && value_kind_ == TKind::Number && IntegerKey(value, number))
    return whole_values_.Contains(found_number_, number) ? TQVXSubqueryValueSet::TMatch::Found
                                                         : TQVXSubqueryValueSet::TMatch::NotFound;
  if (TQVXSubqueryValueSet::KindOf(value.BaseType()) != value_kind_)
    return TQVXSubqueryValueSet::TMatch::Unsure;
  if (found_whole_ && TQVXSubqueryValueSet::WholeKey(value, value_kind_, number))
    return whole_values_.Contains(found_number_, number) ? TQVXSubqueryValueSet::TMatch::Found
                                                         : TQVXSubqueryValueSet::TMatch::NotFound;
  value_key_ = *found_key_;
  TQVXSubqueryValueSet::AppendKey(value, value_kind_, value_key_);
  return values_.contains(value_key_) ? TQVXSubqueryValueSet::TMatch::Found
                                      : TQVXSubqueryValueSet::TMatch::NotFound;
}

}  // namespace qvx
