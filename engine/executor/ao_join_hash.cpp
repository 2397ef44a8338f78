#include "engine/executor/ao_join_hash.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/ascending_index_search.h"
#include "engine/table/field_manager.h"
#include "engine/table/index_manager.h"
#include "engine/table/record_fields.h"
#include "engine/table/record_manager.h"
#include "engine/table/table_data.h"
#include "engine/table/table_row_scan.h"

namespace qvx {

namespace {

// Whether the operator's column is a field of a table, passed up unchanged through the joins in
// between: a base table's field, or a column an operator stored in its result table. Either
// gives values of the type it declares, where a computed column, or a set operation's column
// read from its children in turn, may not.
bool ReadsTableField(const TQVXAO& source, int32_t field_no) {
  const TQVXAO* op = &source;
  for (;;) {
    const TQVXFieldLink& link = op->Link(field_no);
    if (link.IsExpression) return false;
    if (link.SourceDataSet != nullptr) return link.SourceDataSet == op->ResultTable();
    if (link.Child == nullptr || link.Child == op || !op->IsJoin()) return false;
    field_no = link.SourceFieldNo;
    op = link.Child;
  }
}

// Whether a pair may key a hash table: both whole-number types, the driving column (of the
// driving child, by its link number there) a table's field: a computed driving column may give a
// value of another type than it declares, a table field gives its own.
bool PairHashes(TQVXFieldType left, TQVXFieldType right, const TQVXAO& driving, int32_t driving_field_no) {
  return TQVXJoinHashTable::IsKeyType(FieldTypeToBaseType(left)) &&
         TQVXJoinHashTable::IsKeyType(FieldTypeToBaseType(right)) &&
         ReadsTableField(driving, driving_field_no);
}

// Whether the scanned side's rows may be kept in memory: no BLOB column, which would be read whole
// for every kept row. The join passes every column of the scanned side through, so the side's own
// columns are the ones read for each kept row.
bool SideHashes(const TQVXAO& scanned) {
  for (int32_t i = 0; i < scanned.LinkCount(); ++i)
    if (IsBlobBaseType(FieldTypeToBaseType(scanned.Link(i).FieldType))) return false;
  return true;
}

}  // namespace

TQVXAOHashJoin::TQVXAOHashJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                               TQVXJoinKind kind, bool natural, const TQVXFields& fields1,
                               const TQVXFields& fields2, std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOKeyProbeJoin(std::move(left), std::move(right), kind, natural, fields1, fields2,
                         std::move(on_condition)) {}

TQVXAOHashJoin::TQVXAOHashJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                               const TFoundPairs& found, std::unique_ptr<TQVXExpression>&& on_condition)
    : TQVXAOKeyProbeJoin(std::move(left), std::move(right), found, std::move(on_condition)) {}

TQVXAOHashJoin::~TQVXAOHashJoin() {
  KeepHashTableWithTable();
}

void TQVXAOHashJoin::FreeChildren() {
  KeepHashTableWithTable();
  hash_.reset();
  hash_rows_ = {};
  hash_ready_ = false;
  hash_key_from_row_ = false;
  TQVXAOKeyProbeJoin::FreeChildren();
}

bool TQVXAOHashJoin::LeaveScannedSideForMemory(TQVXAO& scanned) {
  // An index made for the statement costs more than reading a small table whole; the rows of
  // each key then come in the order the index would give them.
  // A unique index of exactly the key columns gives each key one row at most, in whatever order
  // the table is read: read whole from its records, the side needs that index no more than a side
  // no index serves (the choice of a read by key is left as it was).
  // The table and its indexes are looked at once: the unique index is sought only where an index
  // leads with the key.
  std::vector<int32_t> key_fields;
  const TTableOrderFit fit = ScannedTableOrderFit(scanned, key_fields);
  const bool order_serves = fit == TTableOrderFit::kServes;
  const bool unique_key = row_scan_allowed_ && fit == TTableOrderFit::kIndexLeads &&
                          UniqueIndexOfKey(*scanned.ResultTable(), std::move(key_fields));
  return (order_serves || unique_key) && HashMayServe(scanned, order_serves, unique_key);
}

bool TQVXAOHashJoin::ScannedSideMayBeHeld(TQVXAO& scanned) {
  return HashMayServe(scanned, hash_without_index_, false);
}

void TQVXAOHashJoin::InternalFirst() {
  BeginPass();
  if (hash_planned_) {
    hash_ready_ = BuildHashTable();
    scanned_side_in_memory_ = hash_ready_;
    if (!hash_ready_) {
      hash_planned_ = false;
      hash_.reset();
      TQVXAO& scanned = Scanned();
      TQVXTable& scanned_table = *scanned.ResultTable();
      // A side left in its table's order gets its index now.
      if (hash_without_index_) OrderScannedTable();
      if (TQVXJoinKeyProbe::IndexServes(scanned_table, probe_field_nos_)) {
        probe_ =
            std::make_unique<TQVXJoinKeyProbe>(scanned_table, scanned.LentRow(), std::move(probe_field_nos_));
      } else {
        // The merge then needs the driving side (a base table, as the hash had it) in key order.
        OrderDrivingSide();
      }
    }
  }
  if (!hash_ready_) {
    StartProbePass();
    return;
  }
  NoteStrategy(TQVXPlanStrategy::kJoinHash);
  PlanHashKeyFromRow();
  StartKeyedPass();
  AdvanceByHash();
}

TQVXAOHashJoin::TTableOrderFit TQVXAOHashJoin::ScannedTableOrderFit(TQVXAO& scanned,
                                                                    std::vector<int32_t>& key_fields) {
  // Asked of a base table only: a join's table would be made for nothing.
  TQVXTable* table = scanned.IsBaseTable() ? scanned.ResultTable() : nullptr;
  if (!scanned.IsBaseTable() || scanned.Distinct() || table == nullptr || table->Cursor() == nullptr ||
      !table->IndexName().empty() || !table->IndexFieldNames().empty() || table->Cursor()->HasRange() ||
      table->IsDistinct())
    return TTableOrderFit::kNone;
  const std::vector<int32_t>& scanned_columns = kind_ == jkRight ? left_join_columns_ : right_join_columns_;
  key_fields.clear();
  key_fields.reserve(scanned_columns.size());
  for (const int32_t column : scanned_columns) {
    const TQVXFieldLink& child_link = scanned.Link(Link(column).SourceFieldNo);
    if (child_link.IsExpression || child_link.SourceDataSet != table) return TTableOrderFit::kNone;
    key_fields.push_back(child_link.SourceFieldNo);
  }
  // An index that leads with the join columns and holds more would order each key's rows by
  // those further columns. The fields are named as the table's definitions hold them, found by
  // the numbers the links keep: no list of names is made for the search.
  TQVXLocalCursor& cursor = *table->Cursor();
  TQVXTableData* data = cursor.TableData();
  if (data == nullptr) throw EQVXException(20221, "Pointer is nil");
  const TQVXFieldDefs& fields = cursor.FieldDefs();
  constexpr size_t kNamesInPlace = 8;
  std::array<std::string_view, kNamesInPlace> names_in_place;
  std::vector<std::string_view> names_beyond;
  std::span<std::string_view> names(names_in_place.data(), std::min(key_fields.size(), kNamesInPlace));
  if (key_fields.size() > kNamesInPlace) {
    names_beyond.resize(key_fields.size());
    names = names_beyond;
  }
  for (size_t k = 0; k < key_fields.size(); ++k) {
    if (key_fields[k] < 0 || key_fields[k] >= fields.GetCount()) return TTableOrderFit::kNone;
    names[k] = fields.GetFieldDef(key_fields[k])->Name();
  }
  TQVXTableLock lock(*data);
  const TQVXFieldDefs* table_fields = data->FieldManager() ? &data->FieldManager()->FieldDefs() : nullptr;
  return FindAscendingIndexForFields(data->IndexManager()->IndexDefs(), names, cursor.SessionID(),
                                     table_fields) >= 0
             ? TTableOrderFit::kIndexLeads
             : TTableOrderFit::kServes;
}

bool TQVXAOHashJoin::UniqueIndexOfKey(TQVXTable& table, std::vector<int32_t> key_fields) {
  std::sort(key_fields.begin(), key_fields.end());
  key_fields.erase(std::unique(key_fields.begin(), key_fields.end()), key_fields.end());
  const TQVXLocalCursor& cursor = *table.Cursor();
  const TQVXFieldDefs& fields = cursor.FieldDefs();
  const TQVXIndexDefs& indexes = cursor.IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TQVXIndexDef& index = *indexes.GetIndexDef(i);
    if ((index.Unique() == 0 && index.Primary() == 0) ||
        index.GetColumnCount() != static_cast<int32_t>(key_fields.size()))
      continue;
    std::vector<int32_t> index_fields;
    for (int32_t c = 0; c < index.GetColumnCount(); ++c)
      index_fields.push_back(fields.IndexOfName(index.GetColumn(c)->FieldName()));
    std::sort(index_fields.begin(), index_fields.end());
    if (index_fields == key_fields) return true;
  }
  return false;
}

bool TQVXAOHashJoin::HashMayServe(TQVXAO& scanned, bool table_order_serves,
                                  bool unique_key_read_whole) const {
  if (hashed_row_limit_ <= 0) return false;
  TQVXAO& driving = kind_ == jkRight ? *Right() : *Left();
  const bool driven_by_table = driving.IsBaseTable();
  const std::vector<int32_t>& driving_columns = kind_ == jkRight ? right_join_columns_ : left_join_columns_;
  for (size_t i = 0; i < left_join_columns_.size(); ++i)
    if (!PairHashes(Link(left_join_columns_[i]).FieldType, Link(right_join_columns_[i]).FieldType, driving,
                    Link(driving_columns[i]).SourceFieldNo))
      return false;
  // BLOB values would be read whole for every kept row, whether read above or not.
  if (!SideHashes(scanned)) return false;
  TQVXLocalCursor* cursor = scanned.ResultTable()->Cursor();
  if (cursor == nullptr || cursor->TableData() == nullptr) return false;
  const int64_t scanned_rows = cursor->TableData()->GetPhysicalRecordCount(cursor);
  if (scanned_rows > hashed_row_limit_) return false;
  // A join that drives counts its rows only as it makes them. A scanned side that no index of its
  // own serves would be read whole for the index that a read by key makes, so reading it whole
  // into memory instead costs no more. A side of a few rows that its unique index serves is read
  // whole for about what a couple of its key reads cost, and is kept with its table for the next
  // statement (a join in a subquery, run once per enclosing row, would read it at every run).
  if (!driven_by_table) {
    if (table_order_serves) return true;
    return unique_key_read_whole && runs_once_per_statement_ &&
           scanned_rows <= scanned.ResultTable()->EngineOptions().HashJoinUniqueSideRows;
  }
  // A side that no index of its own serves would be read whole for the index a read by key
  // makes, which costs more than a hash table over the same rows, however few rows drive.
  if (table_order_serves && runs_once_per_statement_) return true;
  // Reading the scanned table whole pays when it has no more rows than the driving table, each
  // of whose rows would search it once (a join in a subquery runs once per enclosing row).
  TQVXLocalCursor* driving_cursor = driving.ResultTable()->Cursor();
  return driving_cursor != nullptr && driving_cursor->TableData() != nullptr &&
         scanned_rows <= driving_cursor->TableData()->GetPhysicalRecordCount(driving_cursor);
}

bool TQVXAOHashJoin::BuildHashTable() {
  const bool right_drives = kind_ == jkRight;
  TQVXAO& scanned = right_drives ? *Left() : *Right();
  const std::vector<int32_t>& scanned_columns = right_drives ? left_join_columns_ : right_join_columns_;
  // The scanned side is a base table: each key part is its field's bytes in the record, as the
  // table gives them to GetFieldValue, and each row is kept as the record itself.
  TQVXTable& scanned_table = *scanned.ResultTable();
  TQVXLocalCursor& cursor = *scanned_table.Cursor();
  const TQVXFieldDefs& defs = cursor.FieldDefs();
  std::vector<TRowKeyPart>& row_key = scanned_row_key_;
  row_key.clear();
  for (const int32_t field_no : probe_field_nos_) {
    const TQVXFieldDef& def = *defs.GetFieldDef(field_no);
    row_key.push_back({field_no, def.BufferOffset(), def.BufferSize(), def.BaseType()});
  }
  if (row_key.size() != scanned_columns.size()) return false;
  const auto data_size = static_cast<size_t>(cursor.DataSize());
  // The driving rows' keys go here, whether the rows are read now or kept from before.
  hash_key_.assign(scanned_columns.size(), 0);
  hash_keepable_ = false;
  MutablePlanNote().RowScan = false;
  const THashRowScan row_scan = row_scan_allowed_ ? HashRowScanOrder(scanned_table) : THashRowScan::kNone;
  if (row_scan != THashRowScan::kNone && TakeKeptHashTable(scanned_table, row_scan, data_size)) {
    MutablePlanNote().RowScan = true;
    return true;
  }
  if (!hash_) hash_ = std::make_unique<TQVXJoinHashTable>(static_cast<int32_t>(scanned_columns.size()));
  hash_->Clear(data_size);
  // False: a key part is no whole number, and the side is read by key after all.
  const auto keep = [&](const TQVXRowLoan& row) {
    for (size_t i = 0; i < row_key.size(); ++i) {
      const TRowKeyPart& part = row_key[i];
      // A null key meets no driving row.
      if (IsFieldNull(row.Record, part.FieldNo)) return true;
      if (!TQVXJoinHashTable::KeyPartOf(row.Record + part.Offset, part.Size, part.Type, hash_key_[i]))
        return false;
    }
    hash_->AddRow(hash_key_.data(), row);
    return true;
  };
  const auto give_up = [&] {
    hash_->Clear(data_size);
    return false;
  };
  if (row_scan != THashRowScan::kNone) {
    // The table's records read a page at a time, its row condition tested on them, without a step
    // of its data set.
    TQVXTableRowScan scan(cursor, cursor.Restrictions().ConditionExpression);
    if (scan.Read(hashed_row_limit_)) {
      if (row_scan == THashRowScan::kByRecordID) scan.SortByRecordID();
      hash_->Reserve(static_cast<size_t>(scan.Count()));
      for (int32_t i = 0; i < scan.Count(); ++i)
        if (!keep(scan.Row(i))) return give_up();
      MutablePlanNote().RowScan = true;
      hash_->Finish();
      NoteHashSource(scanned_table, row_scan, data_size);
      return true;
    }
  }
  if (cursor.TableData() != nullptr)
    hash_->Reserve(static_cast<size_t>(
        std::min<int64_t>(hashed_row_limit_, cursor.TableData()->GetPhysicalRecordCount(&cursor))));
  for (scanned.First(); !scanned.Eof(); scanned.Next()) {
    if (hash_->RowCount() >= hashed_row_limit_) return give_up();
    const uint8_t* record =
        scanned_table.Active() && !scanned_table.IsEmpty() ? scanned_table.ActiveRowBuffer() : nullptr;
    if (record == nullptr) return give_up();
    // The data set's buffer holds the record's id after its data.
    if (!keep({record, TQVXRecordID::Load(record + data_size)})) return give_up();
  }
  hash_->Finish();
  return true;
}

// The hash tables kept with one table: one for each way a join reads the table into memory (its
// key columns and key parts, the order of a key's rows, the row layout), so that statements that
// join the table by one key and by another in turn each find theirs. The last kept come last.
class TQVXAOHashJoin::TKeptHashTable final {
 public:
  struct TEntry {
    std::unique_ptr<TQVXJoinHashTable> Hash;
    THashSource Source;
  };
  std::vector<TEntry> Entries;
};

bool TQVXAOHashJoin::TakeKeptHashTable(TQVXTable& scanned_table, THashRowScan order, size_t row_size) {
  TQVXLocalCursor& cursor = *scanned_table.Cursor();
  const TQVXTableData* data = cursor.AttachedTableData();
  // The statement's own WHERE on the table picks other rows than a hash read whole.
  if (!scanned_table.EngineOptions().JoinHashKeptWithTable ||
      cursor.Restrictions().ConditionExpression != nullptr || data == nullptr ||
      data->RecordManager() == nullptr)
    return false;
  std::unique_ptr<TKeptHashTable> kept = scanned_table.TakeReaderParts<TKeptHashTable>();
  // Another reader's parts, or none: they stay with the table.
  if (kept == nullptr) return false;
  // The tables are kept while the records stand as they were: once they moved on, none serves.
  const TQVXHeldWalkRecords::TState state = TQVXHeldWalkRecords::StateOf(*data, cursor);
  std::erase_if(kept->Entries,
                [&](const TKeptHashTable::TEntry& entry) { return !(entry.Source.State == state); });
  const auto found =
      std::find_if(kept->Entries.begin(), kept->Entries.end(), [&](const TKeptHashTable::TEntry& entry) {
        const THashSource& source = entry.Source;
        return source.Order == order && source.RowSize == row_size && source.FieldNos == probe_field_nos_ &&
               source.KeyParts == scanned_row_key_ && entry.Hash->RowCount() <= hashed_row_limit_;
      });
  const bool served = found != kept->Entries.end();
  if (served) {
    hash_ = std::move(found->Hash);
    hash_source_ = std::move(found->Source);
    hash_keepable_ = true;
    kept->Entries.erase(found);
  }
  // The others stay with the table for the statements that read it their ways.
  if (!kept->Entries.empty()) scanned_table.HoldReaderParts(std::move(kept));
  return served;
}

void TQVXAOHashJoin::NoteHashSource(TQVXTable& scanned_table, THashRowScan order, size_t row_size) {
  TQVXLocalCursor& cursor = *scanned_table.Cursor();
  const TQVXTableData* data = cursor.AttachedTableData();
  // Another process may change the rows without the generation moving here.
  hash_keepable_ =
      scanned_table.EngineOptions().JoinHashKeptWithTable &&
      cursor.Restrictions().ConditionExpression == nullptr && data != nullptr &&
      data->RecordManager() != nullptr && !data->SharedWithOtherProcesses() &&
      static_cast<size_t>(hash_->RowCount()) * row_size <= scanned_table.EngineOptions().KeptJoinHashBytes;
  if (!hash_keepable_) return;
  hash_source_.State = TQVXHeldWalkRecords::StateOf(*data, cursor);
  hash_source_.FieldNos = probe_field_nos_;
  hash_source_.KeyParts = scanned_row_key_;
  hash_source_.Order = order;
  hash_source_.RowSize = row_size;
}

void TQVXAOHashJoin::KeepHashTableWithTable() noexcept {
  if (!hash_keepable_ || hash_ == nullptr) return;
  hash_keepable_ = false;
  TQVXAO* scanned = kind_ == jkRight ? Left() : Right();
  TQVXTable* table = scanned != nullptr && scanned->IsBaseTable() ? scanned->ResultTable() : nullptr;
  if (table == nullptr || table->Cursor() == nullptr) return;
  // One taken from the table was kept under the limit of its statement, which may have been
  // another.
  const size_t limit = table->EngineOptions().KeptJoinHashBytes;
  size_t bytes = static_cast<size_t>(hash_->RowCount()) * hash_source_.RowSize;
  if (bytes > limit) return;
  try {
    // Another reader's parts give way: a table keeps one reader's parts at a time.
    std::unique_ptr<TKeptHashTable> kept = table->TakeReaderParts<TKeptHashTable>();
    if (kept == nullptr) kept = std::make_unique<TKeptHashTable>();
    // This one replaces the one kept for the same read, and of the others the first kept give
    // way while the rows of all would be more than the limit.
    std::erase_if(kept->Entries, [&](const TKeptHashTable::TEntry& entry) {
      const THashSource& source = entry.Source;
      return source.Order == hash_source_.Order && source.RowSize == hash_source_.RowSize &&
             source.FieldNos == hash_source_.FieldNos && source.KeyParts == hash_source_.KeyParts;
    });
    const auto bytes_of = [](const TKeptHashTable::TEntry& entry) {
      return static_cast<size_t>(entry.Hash->RowCount()) * entry.Source.RowSize;
    };
    for (const TKeptHashTable::TEntry& entry : kept->Entries) bytes += bytes_of(entry);
    size_t first_kept = 0;
    while (bytes > limit && first_kept < kept->Entries.size()) bytes -= bytes_of(kept->Entries[first_kept++]);
    kept->Entries.erase(kept->Entries.begin(),
                        kept->Entries.begin() + static_cast<std::ptrdiff_t>(first_kept));
    kept->Entries.push_back({std::move(hash_), std::move(hash_source_)});
    table->HoldReaderParts(std::move(kept));
  } catch (const std::bad_alloc&) {
    // Kept only to spare the next statement a read: without the room, the next one reads.
  }
}

TQVXAOHashJoin::THashRowScan TQVXAOHashJoin::HashRowScanOrder(TQVXTable& scanned_table) const {
  // Left in its table's own order, the side reads as the scan does.
  if (hash_without_index_) return THashRowScan::kAsRead;
  // Read in index order, the rows of one key would come in the index's order. An index of exactly
  // the key columns keeps the rows of one key in the order of their record ids (the whole-number
  // keys of one value are equal whatever the columns' directions); a unique (or primary) one
  // holds one row a key, whose order is no matter. The null keys meet no driving row.
  TQVXLocalCursor& cursor = *scanned_table.Cursor();
  const TQVXIndexDef* index = cursor.IndexDefs().FindIndexDef(cursor.IndexName());
  if (index == nullptr || index->GetColumnCount() != static_cast<int32_t>(probe_field_nos_.size()) ||
      !TQVXJoinKeyProbe::IndexServes(scanned_table, probe_field_nos_))
    return THashRowScan::kNone;
  return index->Unique() != 0 || index->Primary() != 0 ? THashRowScan::kAsRead : THashRowScan::kByRecordID;
}

void TQVXAOHashJoin::PlanHashKeyFromRow() {
  hash_key_from_row_ = false;
  hash_row_key_.clear();
  const std::optional<std::vector<int32_t>> field_nos = DrivingTableFieldNos();
  if (!field_nos) return;
  TQVXAO& driving = kind_ == jkRight ? *Right() : *Left();
  const TQVXFieldDefs& defs = driving.ResultTable()->Cursor()->FieldDefs();
  for (const int32_t field_no : *field_nos) {
    // A table field's value is its record's bytes, as the table gives it to GetFieldValue.
    const TQVXFieldDef& def = *defs.GetFieldDef(field_no);
    if (!TQVXJoinHashTable::IsKeyType(def.BaseType())) return;
    hash_row_key_.push_back({field_no, def.BufferOffset(), def.BufferSize(), def.BaseType()});
  }
  hash_key_from_row_ = true;
}

std::span<const int32_t> TQVXAOHashJoin::DrivingRowsInHash() {
  const bool right_drives = kind_ == jkRight;
  TQVXAO& driving = right_drives ? *Right() : *Left();
  const std::vector<int32_t>& driving_columns = right_drives ? right_join_columns_ : left_join_columns_;
  if (hash_key_from_row_) {
    const uint8_t* row = DrivingRowBuffer(driving);
    for (size_t i = 0; i < hash_row_key_.size(); ++i) {
      const TRowKeyPart& part = hash_row_key_[i];
      // A null key never finds a match.
      if (row == nullptr || IsFieldNull(row, part.FieldNo)) return {};
      if (!TQVXJoinHashTable::KeyPartOf(row + part.Offset, part.Size, part.Type, hash_key_[i]))
        throw EQVXException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                            {Link(left_join_columns_[i]).Name, Link(right_join_columns_[i]).Name,
                             std::string("not a whole number")});
    }
    return hash_->Find(hash_key_.data());
  }
  for (size_t i = 0; i < driving_columns.size(); ++i) {
    TQVXVariant& value = *driving_key_[i];
    // Lent where the driving side lends its columns: the key part is taken before it moves.
    driving.GetColumnValue(value, Link(driving_columns[i]).SourceFieldNo);
    if (!TQVXJoinHashTable::KeyPartOf(value, hash_key_[i])) {
      // A null key never finds a match; the column types let no other kind of value through.
      if (value.IsNull()) return {};
      throw EQVXException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                          {Link(left_join_columns_[i]).Name, Link(right_join_columns_[i]).Name,
                           std::string("not a whole number")});
    }
  }
  return hash_->Find(hash_key_.data());
}

void TQVXAOHashJoin::AdvanceByHash() {
  SetNullRows(false, false);
  const bool right_drives = kind_ == jkRight;
  TQVXAO& driving = right_drives ? *Right() : *Left();
  TQVXLentRow& scanned_row = (right_drives ? Left() : Right())->LentRow();
  for (;;) {
    if (!StepKeyedDrivingSide(driving)) {
      at_end_ = true;
      return;
    }
    if (!scanning_) {
      scanning_ = true;
      match_count_ = 0;
      hash_rows_ = DrivingRowsInHash();
      hash_row_pos_ = 0;
    }
    while (hash_row_pos_ < hash_rows_.size()) {
      // The scanned side shows the kept row, as it shows the rows a read by key finds.
      scanned_row.Show(hash_->Row(hash_rows_[hash_row_pos_++]));
      if (OnConditionHolds()) {
        ++match_count_;
        return;
      }
    }
    if (EndDrivingRow(kind_ != jkInner, right_drives)) return;
  }
}

}  // namespace qvx
