#include "engine/disk/disk_stored_record_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/disk/blob_reference.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/disk_table_data.h"
#include "engine/schema/constraint_def.h"
#include "engine/table/blob_header.h"
#include "engine/table/btree_record_index.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/cursor.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_fields.h"
#include "engine/table/session.h"
#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// Whether the field keeps its BLOB values as their plain bytes, which a copy takes as they are.
bool StoresPlainBlobs(const TQVXFieldDef& def) {
  return def.BlobCompressionAlgorithm() == caNone && def.BlobBlockSize() > 0;
}

// Whether a record of one table is, byte for byte, a record of the other: the same fields of the
// same kinds at the same places in both record forms.
bool SameLayout(const TQVXDiskTableData& source, const TQVXDiskTableData& target) {
  const TQVXFieldDefs& from = source.FieldManager()->FieldDefs();
  const TQVXFieldDefs& to = target.FieldManager()->FieldDefs();
  if (from.GetCount() != to.GetCount() ||
      source.DiskRecordManager()->StoredRecordSize() != target.DiskRecordManager()->StoredRecordSize()) {
    return false;
  }
  for (int32_t i = 0; i < from.GetCount(); ++i) {
    const TQVXFieldDef& a = *from.GetFieldDef(i);
    const TQVXFieldDef& b = *to.GetFieldDef(i);
    if (a.FieldType() != b.FieldType() || a.BaseType() != b.BaseType() || a.BufferSize() != b.BufferSize() ||
        a.BufferOffset() != b.BufferOffset() || a.StoredSize() != b.StoredSize() ||
        a.StoredOffset() != b.StoredOffset()) {
      return false;
    }
    const bool blob = IsBlobFieldType(a.FieldType());
    // A damaged definition whose kinds disagree goes the way that checks each value.
    if (blob != IsBlobBaseType(a.BaseType())) return false;
    if (blob && (!StoresPlainBlobs(a) || !StoresPlainBlobs(b) || a.StoredSize() != TQVXBlobRef::kStoredSize))
      return false;
    // An auto-increment value given to a null field goes from the buffer into the stored record.
    if (IsAutoincFieldType(a.FieldType()) && a.StoredSize() != a.BufferSize()) return false;
  }
  return true;
}

int32_t FieldNoOf(const TQVXFieldDefs& defs, int32_t object_id) {
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    if (defs.GetFieldDef(i)->ObjectID() == object_id) return i;
  }
  return -1;
}

bool SameValue(const TQVXVariant& a, const TQVXVariant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  return a.BaseType() == b.BaseType() && a.GetAsString() == b.GetAsString();
}

// Whether the source's constraint def holds the target's: the same kind on the same fields (the
// keys of a unique or primary constraint are the unique indexes' matter).
bool HoldsConstraint(const TQVXConstraintDef& source, const TQVXFieldDefs& source_fields,
                     const TQVXConstraintDef& target, const TQVXFieldDefs& target_fields) {
  if (source.ConstraintType() != target.ConstraintType()) return false;
  switch (target.ConstraintType()) {
    case ctNotNull: {
      const int32_t field_no = FieldNoOf(target_fields, target.TargetID());
      return field_no >= 0 && field_no == FieldNoOf(source_fields, source.TargetID());
    }
    case ctCheck: {
      const int32_t field_no = FieldNoOf(target_fields, target.TargetID());
      const auto& a = static_cast<const TQVXConstraintDefCheck&>(source);
      const auto& b = static_cast<const TQVXConstraintDefCheck&>(target);
      return field_no >= 0 && field_no == FieldNoOf(source_fields, source.TargetID()) &&
             SameValue(a.MinValue(), b.MinValue()) && SameValue(a.MaxValue(), b.MaxValue());
    }
    case ctPrimaryKey:
    case ctUnique: {
      const auto& a = static_cast<const TQVXConstraintDefUnique&>(source);
      const auto& b = static_cast<const TQVXConstraintDefUnique&>(target);
      if (a.GetColumnCount() != b.GetColumnCount()) return false;
      for (int32_t c = 0; c < b.GetColumnCount(); ++c) {
        const int32_t field_no = FieldNoOf(target_fields, b.GetColumn(c).FieldID());
        if (field_no < 0 || field_no != FieldNoOf(source_fields, a.GetColumn(c).FieldID())) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// Whether every constraint of the target is one the source's records satisfied.
bool SourceHoldsConstraints(const TQVXDiskTableData& source, const TQVXDiskTableData& target) {
  const TQVXConstraintDefs& from = source.ConstraintManager()->ConstraintDefs();
  const TQVXConstraintDefs& to = target.ConstraintManager()->ConstraintDefs();
  const TQVXFieldDefs& source_fields = source.FieldManager()->FieldDefs();
  const TQVXFieldDefs& target_fields = target.FieldManager()->FieldDefs();
  for (int32_t i = 0; i < to.GetCount(); ++i) {
    bool held = false;
    for (int32_t j = 0; !held && j < from.GetCount(); ++j) {
      held =
          HoldsConstraint(*from.GetConstraintDef(j), source_fields, *to.GetConstraintDef(i), target_fields);
    }
    if (!held) return false;
  }
  return true;
}

bool SameKeyColumns(const TQVXIndexDef& a, const TQVXIndexDef& b) {
  if (a.GetColumnCount() != b.GetColumnCount()) return false;
  for (int32_t c = 0; c < a.GetColumnCount(); ++c) {
    const TQVXIndexColumn& x = *a.GetColumn(c);
    const TQVXIndexColumn& y = *b.GetColumn(c);
    if (!rtl::AnsiSameText(x.FieldName(), y.FieldName()) || x.CaseInsensitive() != y.CaseInsensitive() ||
        x.MaxIndexedLength() != y.MaxIndexedLength()) {
      return false;
    }
  }
  return true;
}

// Whether the two indexes put keys in the same order: the same columns, each the same way.
bool SameKeyOrder(const TQVXIndexDef& a, const TQVXIndexDef& b) {
  if (!SameKeyColumns(a, b)) return false;
  for (int32_t c = 0; c < a.GetColumnCount(); ++c) {
    if (a.GetColumn(c)->Descending() != b.GetColumn(c)->Descending()) return false;
  }
  return true;
}

// Whether each unique or primary index of the target has one of the source on the same columns,
// whose keys are the target's: the source's records bring no two equal keys.
bool SourceHoldsUniqueKeys(TQVXDiskTableData& source, TQVXDiskTableData& target) {
  const TQVXIndexDefs& from = source.IndexManager()->IndexDefs();
  const TQVXIndexDefs& to = target.IndexManager()->IndexDefs();
  for (int32_t i = 0; i < to.GetCount(); ++i) {
    const TQVXIndexDef& def = *to.GetIndexDef(i);
    if (!def.Unique() && !def.Primary()) continue;
    bool held = false;
    for (int32_t j = 0; !held && j < from.GetCount(); ++j) {
      const TQVXIndexDef& other = *from.GetIndexDef(j);
      held = !other.Temporary() && (other.Unique() || other.Primary()) && SameKeyColumns(other, def);
    }
    if (!held) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TQVXDiskStoredRecordCopy> TQVXDiskStoredRecordCopy::Plan(TQVXDiskTableData& source,
                                                                         int32_t source_session_id,
                                                                         TQVXDiskTableData& target,
                                                                         TQVXCursor& target_cursor) {
  const int32_t session_id = target_cursor.SessionID();
  if (&source == &target || source.SharedWithOtherProcesses() || target.SharedWithOtherProcesses() ||
      source.DiskRecordManager() == nullptr || target.DiskRecordManager() == nullptr ||
      target.IndexManager() == nullptr || source.IndexManager() == nullptr ||
      source.ConstraintManager() == nullptr || target.ConstraintManager() == nullptr) {
    return nullptr;
  }
  if (!target.IndexManager()->KeysDeferred(session_id) || target.DiskRecordManager()->RecordCount() != 0)
    return nullptr;
  if (!SameLayout(source, target) || !SourceHoldsConstraints(source, target) ||
      !SourceHoldsUniqueKeys(source, target)) {
    return nullptr;
  }
  if (target.FieldManager()->HasBlobFields() &&
      (source.BlobManager() == nullptr || target.BlobManager() == nullptr))
    return nullptr;
  std::unique_ptr<TQVXDiskStoredRecordCopy> copy(
      new TQVXDiskStoredRecordCopy(source, source_session_id, target, target_cursor));
  target.IndexManager()->DeferUniqueKeys(session_id);
  return copy;
}

TQVXDiskStoredRecordCopy::TQVXDiskStoredRecordCopy(TQVXDiskTableData& source, int32_t source_session_id,
                                                   TQVXDiskTableData& target, TQVXCursor& target_cursor)
    : source_(source),
      source_session_id_(source_session_id),
      target_(target),
      target_cursor_(target_cursor),
      session_id_(target_cursor.SessionID()),
      record_size_(target.DiskRecordManager()->StoredRecordSize()),
      row_size_(target.GetRecordBufferSize()) {
  const TQVXFieldDefs& defs = target.FieldManager()->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TQVXFieldDef& def = *defs.GetFieldDef(i);
    fields_.push_back(TStoredField{i, def.StoredOffset(), def.StoredSize()});
    if (IsBlobFieldType(def.FieldType())) blob_fields_.push_back(fields_.back());
  }
  blob_values_.resize(blob_fields_.size());
  autoinc_fields_ = target.FieldManager()->AutoincFieldNos();
  counter_before_.resize(autoinc_fields_.size());
  owed_session_value_.resize(autoinc_fields_.size());
  owed_session_value_set_.resize(autoinc_fields_.size());
  // A new record starts with every null flag set, those past the last field included.
  const int32_t count = defs.GetCount();
  last_flag_byte_ = count > 0 ? NullFlagByte(count - 1) : -1;
  if (count % 8 != 0) unused_flags_ = static_cast<uint8_t>(0xFFu << (count % 8));
  needs_row_ = target.IndexManager()->IndexDefs().GetCount() > 0 || !autoinc_fields_.empty();
  capacity_ = std::max(1, target.DiskRecordManager()->RecordsPerPage());
  pending_records_.resize(static_cast<size_t>(capacity_) * static_cast<size_t>(record_size_));
  pending_rows_.resize(static_cast<size_t>(capacity_) * static_cast<size_t>(row_size_));
}

bool TQVXDiskStoredRecordCopy::CopyEach(const std::function<bool()>& after_each,
                                        const std::function<int64_t()>& quiet_rows,
                                        const std::function<void(int64_t)>& count_quiet) {
  count_quiet_ = &count_quiet;
  source_ids_.clear();
  pending_ = 0;
  // However the copy ends, the session hears the values the records prepared gave.
  auto pass_owed = rtl::ScopeExit([this] { PassOwedSessionValues(); });
  const size_t record_size = static_cast<size_t>(record_size_);
  // Records wait, a page of them at most, only within one page of the source: the walk's reads
  // of the next page, which may fail, find none waiting.
  const bool all = source_.ForEachStoredPage(
      source_session_id_, [&](const uint8_t* records, const TQVXRecordID* ids, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
          const uint8_t* stored = records + static_cast<size_t>(i) * record_size;
          source_ids_.push_back(ids[i]);
          if (pending_ == capacity_ && !StorePending(after_each)) return false;
          // Counted from the first record that waits.
          if (pending_ == 0) quiet_ = quiet_rows();
          if (!PrepareWaitingRecord(stored, after_each)) return false;
          ++pending_;
          // A record whose after_each may do more than count it is stored at once, with the
          // ones waiting before it, so that its after_each comes with every record before it
          // stored, its own too.
          if (quiet_ < pending_ && !StorePending(after_each)) return false;
        }
        return StorePending(after_each);
      });
  if (all) SuggestKeyOrders();
  source_ids_ = {};
  return all;
}

bool TQVXDiskStoredRecordCopy::PrepareWaitingRecord(const uint8_t* stored,
                                                    const std::function<bool()>& after_each) {
  uint8_t* record =
      pending_records_.data() + static_cast<size_t>(pending_) * static_cast<size_t>(record_size_);
  uint8_t* row = pending_rows_.data() + static_cast<size_t>(pending_) * static_cast<size_t>(row_size_);
  try {
    PrepareRecord(stored, record, row);
  } catch (const std::exception&) {
    // As one record at a time: the records before this one are stored, each with its after_each,
    // before its failure passes on, and an after_each that ends the copy ends it before this
    // record, whose failure is then never met. Nothing is undone here: the BLOB values this
    // record wrote before it failed are left as a record that cannot be stored leaves them.
    const int32_t failed_field = failed_field_;
    if (!StorePending(after_each)) return false;
    failed_field_ = failed_field;
    throw;
  }
  return true;
}

void TQVXDiskStoredRecordCopy::PrepareRecord(const uint8_t* stored, uint8_t* record, uint8_t* row) {
  failed_field_ = -1;
  std::memcpy(record, stored, static_cast<size_t>(record_size_));
  ClearNullFields(record);
  if (!blob_fields_.empty()) CopyBlobValues(record);
  if (!needs_row_) return;
  const TQVXBaseFieldManager& fields = *target_.FieldManager();
  fields.StoredRecordToBuffer(record, row);
  if (autoinc_fields_.empty()) return;
  TQVXTableLock lock(target_);
  TQVXBaseFieldManager& counters = *target_.FieldManager();
  for (size_t i = 0; i < autoinc_fields_.size(); ++i)
    counter_before_[i] = counters.LastAutoincValue(nullptr, autoinc_fields_[i]);
  {
    // A field whose counter moved told the session its new value in the record's own post (a
    // value given, or one that raised the counter): owed now, the fields before a failing one
    // included.
    auto note_owed = rtl::ScopeExit([&] {
      for (size_t i = 0; i < autoinc_fields_.size(); ++i) {
        const int64_t counter = counters.LastAutoincValue(nullptr, autoinc_fields_[i]);
        if (counter == counter_before_[i]) continue;
        owed_session_value_[i] = counter;
        owed_session_value_set_[i] = 1;
      }
    });
    counters.ApplyAutoincs(nullptr, row);
  }
  for (const int32_t field_no : autoinc_fields_) {
    const TQVXFieldDef& def = *fields.FieldDefs().GetFieldDef(field_no);
    std::memcpy(record + def.StoredOffset(), row + def.BufferOffset(), static_cast<size_t>(def.StoredSize()));
    SetFieldNull(record, field_no, IsFieldNull(row, field_no));
  }
}

void TQVXDiskStoredRecordCopy::CopyBlobValues(uint8_t* record) {
  // The source's values are read under its own lock alone, before the target's is taken.
  for (size_t i = 0; i < blob_fields_.size(); ++i) {
    const TStoredField& field = blob_fields_[i];
    blob_values_[i].written = TQVXBlobBytes();
    if (!IsFieldNull(record, field.field_no))
      ReadBlobValue(field.field_no, field.offset, record, blob_values_[i]);
  }
  TQVXTableLock lock(target_);
  for (size_t i = 0; i < blob_fields_.size(); ++i) {
    if (blob_values_[i].written.BlobSize == 0) continue;
    TQVXBlobRef copy_ref;
    target_.BlobManager()->WriteBlobBytes(session_id_, blob_values_[i].written, copy_ref);
    copy_ref.Store(record + blob_fields_[i].offset);
  }
}

void TQVXDiskStoredRecordCopy::PassOwedSessionValues() {
  TQVXBaseSession* session = target_cursor_.Session();
  const TQVXFieldDefs& defs = target_.FieldManager()->FieldDefs();
  for (size_t i = 0; i < autoinc_fields_.size(); ++i) {
    if (owed_session_value_set_[i] == 0) continue;
    owed_session_value_set_[i] = 0;
    if (session == nullptr) continue;
    const TQVXFieldDef& def = *defs.GetFieldDef(autoinc_fields_[i]);
    session->AddNamedObject(std::make_unique<TQVXSessionNamedObjectSequenceValue>(def.ObjectID(), def.Name(),
                                                                                  owed_session_value_[i]));
  }
}

bool TQVXDiskStoredRecordCopy::StorePending(const std::function<bool()>& after_each) {
  // Before anything the records' calls may do asks the session.
  PassOwedSessionValues();
  if (pending_ == 0) return true;
  const int32_t count = pending_;
  pending_ = 0;
  failed_field_ = -1;
  int32_t stored = 0;
  {
    TQVXTableLock lock(target_);
    stored = target_.AppendStoredRecords(session_id_, pending_records_.data(), count, pending_rows_.data(),
                                         row_size_);
  }
  // The records stored are counted, the quiet ones at once, and the one whose call does more
  // (the last that waited) gets its after_each, before a failure passes on.
  const auto quiet = static_cast<int32_t>(std::min<int64_t>(quiet_, stored));
  if (quiet > 0) (*count_quiet_)(quiet);
  bool go_on = true;
  for (int32_t i = quiet; i < stored; ++i) go_on = after_each() && go_on;
  if (stored < count) target_.RaiseAppendFailure(session_id_);
  return go_on;
}

void TQVXDiskStoredRecordCopy::SuggestKeyOrders() {
  const TQVXIndexDefs& to = target_.IndexManager()->IndexDefs();
  const TQVXIndexDefs& from = source_.IndexManager()->IndexDefs();
  // Each copied record's place in the copy, by its packed id in the source.
  std::vector<std::pair<int64_t, uint32_t>> places_by_id;
  for (int32_t i = 0; i < to.GetCount(); ++i) {
    const TQVXIndexDef& def = *to.GetIndexDef(i);
    const TQVXIndexDef* same_order = nullptr;
    for (int32_t j = 0; same_order == nullptr && j < from.GetCount(); ++j) {
      const TQVXIndexDef& other = *from.GetIndexDef(j);
      if (!other.Temporary() && SameKeyOrder(other, def)) same_order = &other;
    }
    if (same_order == nullptr) continue;
    auto* target_index =
        dynamic_cast<TQVXBTreeRecordIndex*>(&target_.IndexManager()->GetIndex(def.ObjectID()));
    auto* source_index =
        dynamic_cast<TQVXBTreeRecordIndex*>(&source_.IndexManager()->GetIndex(same_order->ObjectID()));
    // Keys that came in order need none (the pass that tells is the fill's own).
    if (target_index == nullptr || source_index == nullptr || source_index->KeyRef() == nullptr ||
        source_index->Tree().RootPageNo() == -1 || target_index->KeyRef() == nullptr ||
        target_index->GatheredKeysInOrder(session_id_)) {
      continue;
    }
    if (places_by_id.empty()) {
      places_by_id.reserve(source_ids_.size());
      for (size_t at = 0; at < source_ids_.size(); ++at)
        places_by_id.emplace_back(PackedID(source_ids_[at]), static_cast<uint32_t>(at));
      // The walk went through the source in the order of its ids: sorted already, as a rule.
      if (!std::is_sorted(places_by_id.begin(), places_by_id.end()))
        std::sort(places_by_id.begin(), places_by_id.end());
    }
    std::vector<uint32_t> places;
    const bool known = PlacesInIndexOrder(*source_index, places_by_id, places);
    // An index that names records the copy did not take, or not each of them once, suggests
    // nothing (the fill ignores such an order).
    if (known) target_index->SuggestGatheredOrder(std::move(places));
  }
}

bool TQVXDiskStoredRecordCopy::PlacesInIndexOrder(
    TQVXBTreeRecordIndex& source_index, const std::vector<std::pair<int64_t, uint32_t>>& places_by_id,
    std::vector<uint32_t>& places) {
  places.reserve(places_by_id.size());
  // Where the entry before was found: an index whose keys follow the records names the one after.
  size_t next = 0;
  bool known = true;
  try {
    TQVXTableLock lock(source_);
    TQVXBTree& tree = source_index.Tree();
    TQVXKeyPath path;
    for (bool more = tree.GoFirst(source_session_id_, path); known && more;
         more = tree.GoNext(source_session_id_, path)) {
      int32_t count = 0;
      tree.LookAtLeaf(
          source_session_id_, path,
          [&](const TQVXBTree::LeafEntries& entries) {
            count = entries.Count;
            const uint8_t* entry = entries.FirstKey;
            for (int32_t e = 0; known && e < count; ++e, entry += entries.EntrySize) {
              const int64_t id = PackedID(TQVXRecordID::Load(entry + entries.KeySize));
              if (next >= places_by_id.size() || places_by_id[next].first != id) {
                next = static_cast<size_t>(std::lower_bound(places_by_id.begin(), places_by_id.end(),
                                                            std::pair<int64_t, uint32_t>(id, 0)) -
                                           places_by_id.begin());
              }
              known = next < places_by_id.size() && places_by_id[next].first == id;
              if (known) places.push_back(places_by_id[next++].second);
            }
          },
          20068);
      if (count == 0) break;
      // From the leaf's last entry the next step lands on the first entry of the leaf after it.
      TQVXKeyPathLevel& leaf = path.Level(path.LevelCount() - 1);
      leaf.EntryNo = count - 1;
      leaf.EntryCount = count;
    }
  } catch (const EQVXException&) {
    // The order is only a hint the fill checks: a source index that cannot be read costs the
    // sort, not the copy, whose records were read without it.
    return false;
  }
  return known;
}

void TQVXDiskStoredRecordCopy::ClearNullFields(uint8_t* record) const {
  if (last_flag_byte_ >= 0) record[last_flag_byte_] |= unused_flags_;
  // A null field holds the zeroed bytes of a new record, whatever the source kept there: the
  // flags are read a byte at a time, most records having few nulls.
  for (int32_t byte = 0; byte <= last_flag_byte_; ++byte) {
    uint32_t nulls = record[byte];
    if (byte == last_flag_byte_) nulls &= static_cast<uint8_t>(~unused_flags_);
    for (; nulls != 0; nulls &= nulls - 1) {
      const TStoredField& field = fields_[static_cast<size_t>(byte * 8 + std::countr_zero(nulls))];
      std::memset(record + field.offset, 0, static_cast<size_t>(field.size));
    }
  }
}

void TQVXDiskStoredRecordCopy::ReadBlobValue(int32_t field_no, int32_t stored_offset, uint8_t* record,
                                             TBlobValue& value) {
  failed_field_ = field_no;
  const TQVXBlobRef ref = TQVXBlobRef::Load(record + stored_offset);
  if (!ref.NamesStoredValue()) throw EQVXException(20291, "Cannot read BLOB field value");
  int32_t block_count = 0;
  int64_t blob_size = 0;
  {
    TQVXTableLock lock(source_);
    source_.BlobManager()->ReadBlobBytes(source_session_id_, ref, value.bytes, block_count, blob_size);
  }
  const TQVXBLOBHeader header{block_count, blob_size, static_cast<int64_t>(value.bytes.size())};
  // What a read stream refuses at open; an uncompressed value has nothing more to check.
  if (header.BLOBSize < 0) throw EQVXException(20248, "Invalid blob field size");
  if (header.StoredSize < header.BLOBSize) {
    throw EQVXException(10081, "Stream size = %d too small. Should be at least = %d",
                        {header.StoredSize, header.BLOBSize});
  }
  failed_field_ = -1;
  if (header.BLOBSize == 0) {
    // As a write stream stores an empty value: the field is null, naming no value.
    SetFieldNull(record, field_no, true);
    TQVXBlobRef().Store(record + stored_offset);
    return;
  }
  // The value's own bytes and no block count, as a write stream stores them (bytes a damaged
  // item holds past its value stay behind).
  value.written =
      TQVXBlobBytes{0, header.BLOBSize, value.bytes.data(), static_cast<int32_t>(header.BLOBSize)};
}

}  // namespace qvx
