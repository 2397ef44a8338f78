#include "engine/executor/unsorted_groups.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// Equal bytes of one type are one value (a NaN equals itself as well): the collator need not
// look at two texts that are the same text.
bool SameBytes(const TQVXVariant& a, const TQVXVariant& b) {
  if (a.IsNull() || b.IsNull() || a.BaseType() != b.BaseType() || a.DataSize() != b.DataSize()) return false;
  // Whole numbers and floats: compared in place rather than through a call per row.
  switch (a.DataSize()) {
    case 4:
      return std::memcmp(a.Data(), b.Data(), 4) == 0;
    case 8:
      return std::memcmp(a.Data(), b.Data(), 8) == 0;
    default:
      return std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.DataSize())) == 0;
  }
}

// Whole numbers of one type, neither null: compared by value in place. Such values are equal
// exactly when their bytes are.
bool SameWholeNumberType(const TQVXVariant& a, const TQVXVariant& b) {
  return a.BaseType() == b.BaseType() && IsIntegerBaseType(a.BaseType()) && !a.IsNull() && !b.IsNull();
}

template <typename Number>
int64_t StoredNumber(const uint8_t* data) {
  Number number;
  std::memcpy(&number, data, sizeof number);
  return static_cast<int64_t>(number);
}

int64_t WholeNumberOf(const TQVXVariant& value) {
  const uint8_t* data = value.Data();
  switch (value.BaseType()) {
    case bdtInt8:
      return StoredNumber<int8_t>(data);
    case bdtUInt8:
      return StoredNumber<uint8_t>(data);
    case bdtInt16:
      return StoredNumber<int16_t>(data);
    case bdtUInt16:
      return StoredNumber<uint16_t>(data);
    case bdtInt32:
      return StoredNumber<int32_t>(data);
    case bdtUInt32:
      return StoredNumber<uint32_t>(data);
    default:
      return StoredNumber<int64_t>(data);
  }
}

TQVXCompareResult CompareGroupValues(const TQVXVariant& a, const TQVXVariant& b,
                                     const std::string& column_name) {
  try {
    return a.Compare(b, false, false, false);
  } catch (const std::exception& error) {
    throw EQVXException(10340, "Cannot compare values for fields: %s, %s. Error: %s",
                        {column_name, column_name, std::string(error.what())});
  }
}

}  // namespace

bool SameGroupValue(const TQVXVariant& a, const TQVXVariant& b, const std::string& column_name) {
  if (SameBytes(a, b)) return true;
  if (SameWholeNumberType(a, b)) return false;
  return CompareGroupValues(a, b, column_name) == crEqual;
}

TQVXGroupTable::TQVXGroupTable(std::vector<std::string> column_names, size_t kept_count,
                               size_t aggregate_count, bool numbers_hashed)
    : column_names_(std::move(column_names)),
      kept_count_(kept_count),
      aggregate_count_(aggregate_count),
      index_(KeyOrder{this}),
      numbers_hashed_(numbers_hashed) {}

void TQVXGroupTable::Clear() {
  last_ = nullptr;
  index_.clear();
  group_count_ = 0;
  by_numbers_ = numbers_hashed_;
  if (by_numbers_) number_keys_.Reset(column_names_.size());
}

bool TQVXGroupTable::Less(const TQVXGroupKey& a, const TQVXGroupKey& b) const {
  for (size_t i = 0; i < column_names_.size(); ++i) {
    if (SameBytes(*a[i], *b[i])) continue;
    if (SameWholeNumberType(*a[i], *b[i])) return WholeNumberOf(*a[i]) < WholeNumberOf(*b[i]);
    const TQVXCompareResult result = CompareGroupValues(*a[i], *b[i], column_names_[i]);
    if (result != crEqual) return result == crLess;
  }
  return false;
}

bool TQVXGroupTable::Same(const TQVXGroupKey& a, const TQVXGroupKey& b) const {
  for (size_t i = 0; i < column_names_.size(); ++i)
    if (!SameGroupValue(*a[i], *b[i], column_names_[i])) return false;
  return true;
}

TQVXGroupTable::Group& TQVXGroupTable::Take(TQVXGroupKey& key) {
  if (by_numbers_) {
    if (number_keys_.Encode(key)) {
      const int32_t found = number_keys_.Find();
      if (found >= 0) {
        Group& group = *groups_[static_cast<size_t>(found)];
        std::swap(group.key, key);
        return group;
      }
      // The keys have room before the group is listed, so that a group is in both or neither.
      number_keys_.Reserve();
      Group& created = AddGroup(key);
      number_keys_.Add(static_cast<int32_t>(group_count_ - 1));
      return created;
    }
    IndexByComparison();
  }
  Group* group = nullptr;
  if (last_ != nullptr && Same(last_->key, key)) {
    group = last_;
  } else if (const auto found = index_.find(key); found != index_.end()) {
    group = found->second;
  }
  if (group != nullptr) {
    std::swap(group->key, key);
    last_ = group;
    return *group;
  }
  TQVXGroupKey index_key;
  index_key.reserve(key.size());
  for (const std::unique_ptr<TQVXVariant>& value : key) {
    index_key.push_back(std::make_unique<TQVXVariant>());
    index_key.back()->Assign(*value, true);
  }
  // The index has the group's entry before the group is listed, so that a group is in both or
  // neither: the entry goes again when the listing fails.
  const auto entry = index_.emplace(std::move(index_key), nullptr).first;
  rtl::ScopeGuard unindex([this, entry] { index_.erase(entry); });
  group = &AddGroup(key);
  entry->second = group;
  unindex.Dismiss();
  last_ = group;
  return *group;
}

TQVXGroupTable::Group& TQVXGroupTable::AddGroup(TQVXGroupKey& key) {
  if (group_count_ == groups_.size()) {
    auto created = std::make_unique<Group>();
    for (size_t i = 0; i < key.size(); ++i) created->key.push_back(std::make_unique<TQVXVariant>());
    for (size_t i = 0; i < kept_count_; ++i) created->kept.push_back(std::make_unique<TQVXVariant>());
    created->states = std::make_unique<TQVXExprNodeAggregated::State[]>(aggregate_count_);
    groups_.push_back(std::move(created));
  }
  // A group of an earlier fill starts afresh: its kept columns are written by every row it takes.
  Group& group = *groups_[group_count_];
  group.number = static_cast<int32_t>(group_count_);
  for (size_t a = 0; a < aggregate_count_; ++a) group.states[a].Reset();
  // Nothing fails past here: the group takes the key's values, and the key the group's old ones
  // to overwrite.
  std::swap(group.key, key);
  ++group_count_;
  return group;
}

void TQVXGroupTable::IndexByComparison() {
  by_numbers_ = false;
  for (size_t g = 0; g < group_count_; ++g) {
    Group* group = groups_[g].get();
    // Any value of the group's key stands for it: all compare equal to the one it was made with.
    TQVXGroupKey index_key;
    index_key.reserve(group->key.size());
    for (const std::unique_ptr<TQVXVariant>& value : group->key) {
      index_key.push_back(std::make_unique<TQVXVariant>());
      index_key.back()->Assign(*value, true);
    }
    index_.emplace(std::move(index_key), group);
  }
}

void TQVXGroupTable::Ordered(std::vector<Group*>& ordered) const {
  ordered.clear();
  if (by_numbers_) {
    for (size_t g = 0; g < group_count_; ++g) ordered.push_back(groups_[g].get());
    std::sort(ordered.begin(), ordered.end(),
              [this](const Group* a, const Group* b) { return number_keys_.Less(a->number, b->number); });
    return;
  }
  ordered.reserve(index_.size());
  for (const auto& entry : index_) ordered.push_back(entry.second);
}

}  // namespace qvx
