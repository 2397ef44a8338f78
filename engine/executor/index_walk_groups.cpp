/*
 * Builds GROUP BY groups while walking an index's leaves in key order, so each group's rows arrive
 * together and a group ends when its key changes. Start checks the index against the plan and
 * chooses readers. They take fields straight from key entries when every needed field is whole in
 * them, and otherwise from records fetched by ID. Each row is compared with the current group's
 * kept key bytes, then handed to the aggregates, which accumulate into states lent from that
 * group. Finish must be called after the last leaf to close the last group.
 */
#include "engine/executor/index_walk_groups.h"

#include <cstring>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"

namespace qvx {

TQVXIndexWalkGroups::TQVXIndexWalkGroups(Plan plan, TQVXTableData& table, int32_t session_id,
                                         std::vector<std::unique_ptr<TQVXGroupTable::Group>>& groups)
    : plan_(std::move(plan)), table_(table), session_id_(session_id), groups_(groups) {}

bool TQVXIndexWalkGroups::Start(const TQVXRecordKeyRef& key_ref) {
  const std::vector<TQVXKeyColumn>& columns = key_ref.Columns();
  // The group fields must be the index's leading columns in the same order; a descending or
  // case-insensitive one returns false and the walk is not used.
  if (columns.size() < plan_.group_fields.size()) return false;
  for (size_t g = 0; g < plan_.group_fields.size(); ++g) {
    const TQVXKeyColumn& column = columns[g];
    if (column.FieldNo != plan_.group_fields[g] || column.Descending != 0 || column.CaseInsensitive != 0)
      return false;
  }
  const TQVXFieldDefs& defs = table_.FieldManager()->FieldDefs();
  std::vector<int32_t> needed = plan_.group_fields;
  needed.insert(needed.end(), plan_.kept_fields.begin(), plan_.kept_fields.end());
  // kAccumulates marks an aggregate that evaluates its own operand, so it needs no field read.
  for (const int32_t field_no : plan_.aggregate_fields)
    if (field_no != kAccumulates) needed.push_back(field_no);
  for (const int32_t field_no : plan_.view_fields)
    if (field_no >= 0) needed.push_back(field_no);
  // The rows come from the keys when every field read is whole in them.
  from_keys_ = true;
  for (const int32_t field_no : needed) {
    if (field_no < 0 || field_no >= defs.GetCount()) return false;
    const TQVXFieldDef& def = *defs.GetFieldDef(field_no);
    // A BLOB's value is no part of the record buffer.
    if (IsBlobBaseType(def.BaseType())) return false;
    bool whole_in_key = false;
    for (const TQVXKeyColumn& column : columns)
      whole_in_key = whole_in_key || (column.FieldNo == field_no && TQVXRowField::WholeInKey(column, def));
    // A single needed field not whole in any key column sends every field to the record buffer.
    from_keys_ = from_keys_ && whole_in_key;
  }
  readers_.assign(static_cast<size_t>(defs.GetCount()), TQVXRowField{});
  for (const int32_t field_no : needed) {
    const TQVXFieldDef& def = *defs.GetFieldDef(field_no);
    if (!from_keys_) {
      Reader(field_no) = TQVXRowField::InRecord(field_no, def);
      continue;
    }
    for (const TQVXKeyColumn& column : columns) {
      if (column.FieldNo != field_no) continue;
      Reader(field_no) = TQVXRowField::InKey(column, def);
      break;
    }
  }
  if (!from_keys_) record_ = TQVXValueBuffer::Zeroed(table_.GetRecordBufferSize());
  size_t key_bytes = 0;
  for (const int32_t field_no : plan_.group_fields)
    key_bytes += 1 + static_cast<size_t>(Reader(field_no).Size());
  key_bytes_.assign(key_bytes, 0);
  key_prefix_ = from_keys_ ? LeadingColumnsKeyBytes(columns, plan_.group_fields.size()) : 0;
  // The key's front is compared in place only where it is laid out as key_bytes_ keeps it.
  if (key_prefix_ != key_bytes) key_prefix_ = 0;
  size_t kept_bytes = 0;
  for (const int32_t field_no : plan_.kept_fields)
    kept_bytes += 1 + static_cast<size_t>(Reader(field_no).Size());
  kept_bytes_.assign(kept_bytes, 0);
  view_.clear();
  for (const int32_t field_no : plan_.view_fields)
    view_.push_back(field_no >= 0 ? std::make_unique<TQVXVariant>() : nullptr);
  return true;
}

void TQVXIndexWalkGroups::Read(const TQVXRowField& field, const uint8_t* row, TQVXVariant& value) {
  if (field.IsNull(row)) {
    value.Clear();
    return;
  }
  value.SetData(field.Data(row), field.Size(), field.Type(), false);
}

void TQVXIndexWalkGroups::Leaf(const TQVXBTree::LeafEntries& entries) {
  const uint8_t* entry = entries.FirstKey;
  for (int32_t i = 0; i < entries.Count; ++i, entry += entries.EntrySize) {
    if (from_keys_) {
      Row(entry);
      // Only a pointer to the key entry is held, and its kept fields are copied when the leaf ends
      // or the next row starts a new group, so the kept values come from a group's last row.
      if (!plan_.kept_fields.empty()) last_row_ = entry;
      continue;
    }
    TQVXFetchRequest request;
    request.Mode = gmCurrent;
    // The record ID is stored right after the key bytes of each entry.
    request.RecordID = TQVXRecordID::Load(entry + entries.KeySize);
    request.Buffer = record_.Data();
    table_.RecordManager()->FetchRecord(session_id_, request);
    if (request.Result != frOK) throw EQVXException(20170, "Cannot retreive record for index");
    Row(record_.Data());
    // The record buffer takes the next row.
    if (!plan_.kept_fields.empty()) KeepRowBytes(record_.Data());
  }
  // The group may continue into the next leaf, so the last row's kept bytes are copied out before
  // this leaf's entries go.
  if (last_row_ != nullptr) KeepRowBytes(last_row_);
  last_row_ = nullptr;
}

void TQVXIndexWalkGroups::Row(const uint8_t* row) {
  if (group_ == nullptr) {
    StartGroup(row);
  } else if (!SameKeyBytes(row)) {
    if (SameKeyValues(row)) {
      KeepKeyBytes(row);
    } else {
      EndGroup();
      StartGroup(row);
    }
  }
  Accumulate(row);
}

bool TQVXIndexWalkGroups::SameKeyBytes(const uint8_t* row) const {
  const uint8_t* kept = key_bytes_.data();
  // Compared eight bytes at a time, then byte by byte: a 10-byte key takes one word and then two
  // single bytes.
  if (key_prefix_ > 0) {
    // Most keys are a few bytes: compared in place, without a call per row.
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= key_prefix_; i += sizeof(uint64_t)) {
      uint64_t a = 0;
      uint64_t b = 0;
      std::memcpy(&a, kept + i, sizeof a);
      std::memcpy(&b, row + i, sizeof b);
      if (a != b) return false;
    }
    for (; i < key_prefix_; ++i)
      if (kept[i] != row[i]) return false;
    return true;
  }
  for (const int32_t field_no : plan_.group_fields) {
    const TQVXRowField& field = readers_[static_cast<size_t>(field_no)];
    const bool null = field.IsNull(row);
    // Data bytes are compared only for non-null fields, because CopyFieldBytes leaves a null
    // field's data bytes as they were.
    if (null != (kept[0] != 0)) return false;
    if (!null && std::memcmp(kept + 1, field.Data(row), static_cast<size_t>(field.Size())) != 0) return false;
    kept += 1 + field.Size();
  }
  return true;
}

bool TQVXIndexWalkGroups::SameKeyValues(const uint8_t* row) {
  const uint8_t* kept = key_bytes_.data();
  for (size_t g = 0; g < plan_.group_fields.size(); ++g) {
    const TQVXRowField& field = Reader(plan_.group_fields[g]);
    // value_ points at the kept bytes without copying them, only for this comparison.
    if (kept[0] != 0) {
      value_.Clear();
    } else {
      value_.SetData(kept + 1, field.Size(), field.Type(), false);
    }
    Read(field, row, other_value_);
    if (!SameGroupValue(value_, other_value_, plan_.group_names[g])) return false;
    kept += 1 + field.Size();
  }
  return true;
}

namespace {

// Copies the fields' null flags and bytes of row into bytes, one after another.
template <class FieldOf>
void CopyFieldBytes(const std::vector<int32_t>& field_nos, const uint8_t* row, uint8_t* bytes,
                    FieldOf field_of) {
  for (const int32_t field_no : field_nos) {
    const TQVXRowField& field = field_of(field_no);
    const bool null = field.IsNull(row);
    bytes[0] = null ? 1 : 0;
    if (!null) std::memcpy(bytes + 1, field.Data(row), static_cast<size_t>(field.Size()));
    bytes += 1 + field.Size();
  }
}

}  // namespace

void TQVXIndexWalkGroups::KeepKeyBytes(const uint8_t* row) {
  CopyFieldBytes(plan_.group_fields, row, key_bytes_.data(),
                 [this](int32_t field_no) -> const TQVXRowField& { return Reader(field_no); });
}

void TQVXIndexWalkGroups::KeepRowBytes(const uint8_t* row) {
  CopyFieldBytes(plan_.kept_fields, row, kept_bytes_.data(),
                 [this](int32_t field_no) -> const TQVXRowField& { return Reader(field_no); });
}

void TQVXIndexWalkGroups::StartGroup(const uint8_t* row) {
  auto group = std::make_unique<TQVXGroupTable::Group>();
  for (size_t g = 0; g < plan_.group_fields.size(); ++g)
    group->key.push_back(std::make_unique<TQVXVariant>());
  for (size_t k = 0; k < plan_.kept_fields.size(); ++k)
    group->kept.push_back(std::make_unique<TQVXVariant>());
  // Each aggregate gets its own State in the group, lent through UseState, so groups already ended
  // keep their values.
  group->states = std::make_unique<TQVXExprNodeAggregated::State[]>(plan_.aggregates.size());
  group_ = group.get();
  groups_.push_back(std::move(group));
  for (size_t a = 0; a < plan_.aggregates.size(); ++a) plan_.aggregates[a]->UseState(&group_->states[a]);
  KeepKeyBytes(row);
}

void TQVXIndexWalkGroups::EndGroup() {
  if (last_row_ != nullptr) KeepRowBytes(last_row_);
  // The values are copied: the bytes are overwritten by the next group's.
  const auto take = [this](const std::vector<int32_t>& field_nos, const uint8_t* bytes,
                           TQVXGroupKey& values) {
    for (size_t i = 0; i < field_nos.size(); ++i) {
      const TQVXRowField& field = Reader(field_nos[i]);
      if (bytes[0] != 0) {
        values[i]->Clear();
      } else {
        values[i]->SetData(bytes + 1, field.Size(), field.Type(), true);
      }
      bytes += 1 + field.Size();
    }
  };
  take(plan_.group_fields, key_bytes_.data(), group_->key);
  take(plan_.kept_fields, kept_bytes_.data(), group_->kept);
}

void TQVXIndexWalkGroups::Finish() {
  // With no rows at all there is no group to close.
  if (group_ != nullptr) EndGroup();
}

void TQVXIndexWalkGroups::Accumulate(const uint8_t* row) {
  for (size_t i = 0; i < view_.size(); ++i)
    if (view_[i]) Read(Reader(plan_.view_fields[i]), row, *view_[i]);
  for (size_t a = 0; a < plan_.aggregates.size(); ++a) {
    const int32_t field_no = plan_.aggregate_fields[a];
    if (field_no == kAccumulates) {
      plan_.aggregates[a]->Accumulate();
      continue;
    }
    // value_ is reused for each aggregate that takes a field and is handed over through
    // AccumulateValue.
    Read(Reader(field_no), row, value_);
    plan_.aggregates[a]->AccumulateValue(value_);
  }
}

}  // namespace qvx
