// TQVXAO: result materialisation; the class is in ao.h. The result table an operator stores its
// rows in (a temporary table of its own, one its keeper kept from the last run, or the
// statement's INTO table), the rows stored, sorted on the way where memory allows, and the links
// turned to the stored columns once the children go.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/result_table_keeper.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/executor/ao.h"
#include "engine/executor/projection_row_scan.h"
#include "engine/executor/refill_key_read.h"
#include "engine/executor/result_row_sorter.h"
#include "engine/executor/result_table_rows.h"
#include "engine/executor/top_rows_scan.h"
#include "engine/expressions/expression.h"
#include "engine/schema/index_def.h"
#include "engine/table/engine_options.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// An index keeps only the first bytes of a text column unless told otherwise, and orders its
// entries by that cut part first: with case or punctuation significant that is not the order of
// the whole texts, and texts the collator calls equal may differ in their cut parts (an accent
// that straddles the cut). The indexes a result is sorted by or kept distinct by key texts
// whole as far as an index can.
std::string WholeTextLengths(size_t column_count) {
  std::string lengths;
  for (size_t i = 0; i < column_count; ++i) {
    if (i > 0) lengths += ';';
    lengths += std::to_string(TQVXIndexColumn::kWholeTextKeyLength);
  }
  return lengths;
}

// The links as the stored table reads them are copies without the expressions that computed
// the values: the originals stay for the next fill.
std::vector<TQVXFieldLink> CopiesWithoutExpressions(const std::vector<TQVXFieldLink>& links) {
  std::vector<TQVXFieldLink> copies(links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    const TQVXFieldLink& link = links[i];
    TQVXFieldLink& copy = copies[i];
    copy.Name = link.Name;
    copy.DisplayName = link.DisplayName;
    copy.FieldType = link.FieldType;
    copy.ReservedAttribute = link.ReservedAttribute;
    copy.Size = link.Size;
    copy.BlobCompressionAlgorithm = link.BlobCompressionAlgorithm;
    copy.BlobCompressionMode = link.BlobCompressionMode;
    copy.BlobBlockSize = link.BlobBlockSize;
    copy.Child = link.Child;
    copy.SourceDataSet = link.SourceDataSet;
    copy.Hidden = link.Hidden;
    copy.SourceFieldNo = link.SourceFieldNo;
    copy.IsExpression = link.IsExpression;
    copy.IsAggregate = link.IsAggregate;
    copy.Origin = link.Origin;
    copy.OriginColumn = link.OriginColumn;
  }
  return copies;
}

}  // namespace

// ---- the result table ----

void TQVXAO::SetResultTable(bool in_memory, bool immediate, std::string table_name,
                            std::string database_name) {
  result_in_memory_ = in_memory;
  result_immediate_ = immediate;
  result_table_name_ = std::move(table_name);
  result_database_name_ = std::move(database_name);
}

void TQVXAO::Materialize() {
  if (rows_in_result_table_) return;
  // An operator opened to stream its rows may be asked to store them after all.
  streams_ = false;
  // The fill sorts by the ORDER BY and lets it go: the next fill sorts by it again.
  if (keeps_children_for_refill_) refill_order_ = order_;
  TFillColumns own_columns;
  TFillColumns& columns = keeps_children_for_refill_ ? filled_columns_ : own_columns;
  if (refill_in_place_) {
    // The table of the last fill, emptied: it stores the columns chosen then.
    order_ = columns.Order;
  } else {
    columns = TFillColumns();
    CreateResultTable(columns.FieldNames, columns.DisplayNames, columns.Stored);
    if (keeps_children_for_refill_) columns.Order = order_;
  }
  if (FillResultTable(columns.Stored)) {
    // The rows are stored in sort order: the table is read as it is, without a sort index.
    ClearOrder();
  } else if (HasOrder() && result_table_->IndexName().empty()) {
    // A temporary result gets its sort index once it holds every row: the keys are sorted in
    // one go and the index written in order, instead of each row's key searched into it. Its
    // order (the ties in row order) is the one the index kept up row by row would give.
    ApplyOrderToTable(*result_table_, order_);
    plan_note_.Sort = TQVXPlanSort::kIndex;
  }
  FinishResultTable(columns);
}

void TQVXAO::CreateResultTable(std::vector<std::string>& field_names, std::vector<std::string>& display_names,
                               std::vector<int32_t>& stored) {
  distinct_in_memory_ = false;
  // Without a select list to keep to, every column the operator keeps is stored.
  std::vector<bool> read_above(links_.size(), !StoresSelectListOnly());
  // ORDER BY may name a column by its display name, or a column kept only for sorting: the
  // stored table names every field by its link name and stores every sort column.
  for (TQVXOrderColumn& column : order_) {
    const int32_t field_no = OrderLink(column.Column);
    if (field_no < 0) continue;
    links_[static_cast<size_t>(field_no)].Hidden = false;
    read_above[static_cast<size_t>(field_no)] = true;
    column.Column = Link(field_no).Name;
  }
  // Rows that no column above reads (COUNT(*) over a cross join) are still rows: a table of no
  // fields cannot hold them, so the first column that can still be read is kept.
  if (std::all_of(links_.begin(), links_.end(), [](const TQVXFieldLink& link) { return link.Hidden; })) {
    for (int32_t i = 0; i < LinkCount(); ++i) {
      if (!Readable(i)) continue;
      links_[static_cast<size_t>(i)].Hidden = false;
      break;
    }
  }
  // Without IMMEDIATE the statement copies the rows into its INTO table afterwards, also when this
  // operator (TOP above the select list) shows no select list of its own.
  if (!(opened_as_result_ && result_immediate_)) {
    result_table_name_.clear();
    result_database_name_.clear();
  }
  // Room for every name and column at once: the statement makes its result table at every run.
  const auto named =
      static_cast<size_t>(visible_columns_.Count() > 0 ? visible_columns_.Count() : LinkCount());
  field_names.reserve(named);
  display_names.reserve(named);
  if (visible_columns_.Count() > 0) {
    for (int32_t i = 0; i < visible_columns_.Count(); ++i) {
      const int32_t field_no = visible_columns_[i];
      const TQVXFieldLink& link = Link(field_no);
      if (link.Hidden) RaiseHidden(10312, field_no);
      read_above[static_cast<size_t>(field_no)] = true;
      if (link.DisplayName.empty()) continue;
      field_names.push_back(link.Name);
      display_names.push_back(link.DisplayName);
    }
  }
  // A column that only the operators below read (a join's key, a WHERE column) is not stored
  // where nothing above reads it; a computed one is, as its value may fail.
  stored.reserve(links_.size());
  for (int32_t i = 0; i < LinkCount(); ++i) {
    if (!Link(i).Hidden && (read_above[static_cast<size_t>(i)] || !PassesTableField(i))) stored.push_back(i);
  }
  result_layout_ = TQVXResultLayout();
  result_shown_ = TQVXResultProjection();
  result_layout_.Columns.reserve(stored.size());
  for (const int32_t field_no : stored) {
    const TQVXFieldLink& link = Link(field_no);
    TQVXResultColumn& column = result_layout_.Columns.emplace_back();
    column.Name = link.Name;
    column.FieldType = IsAutoincFieldType(link.FieldType)
                           ? BaseTypeToFieldType(FieldTypeToBaseType(link.FieldType))
                           : link.FieldType;
    column.Size = link.Size;
    column.BlobCompressionAlgorithm = link.BlobCompressionAlgorithm;
    column.BlobCompressionMode = link.BlobCompressionMode;
    column.BlobBlockSize = link.BlobBlockSize > 0 ? link.BlobBlockSize : TQVXFieldDef::kDefaultBlobBlockSize;
    if (visible_columns_.Count() == 0) {
      field_names.push_back(link.Name);
      display_names.emplace_back();
    }
  }
  if (result_table_name_.empty()) {
    // The session the table is made in, made or to be made.
    const std::string* session_name = ResultSessionName();
    result_layout_.SessionName = session_name != nullptr ? *session_name : std::string();
    result_layout_.DisableTempFiles = disable_temp_files_;
    // A kept table takes the place of one not made yet: none is made only to be dropped.
    if (result_keeper_ != nullptr && !distinct_ && TakeKeptResultTable(field_names, stored)) return;
  }
  TQVXTable& table = MadeResultTable();
  table.FieldDefs().Clear();
  table.IndexDefs().Clear();
  table.CurrentAdvFieldDefs().Clear();
  table.CurrentAdvIndexDefs().Clear();
  std::string order_index_name;
  // A table of the statement's (INTO) keeps the index in its definition.
  if (HasOrder() && !result_table_name_.empty()) {
    std::string fields, desc_fields, no_case_fields;
    OrderLists(fields, desc_fields, no_case_fields);
    TQVXAdvIndexDef& index = table.CurrentAdvIndexDefs().AddIndexDef();
    order_index_name = MakeRandomName("TEMPORARY_INDEX_");
    index.Name = order_index_name;
    index.Fields = fields;
    index.DescFields = desc_fields;
    index.CaseInsFields = no_case_fields;
    index.MaxIndexedSizes = WholeTextLengths(order_.size());
  }
  if (!result_table_name_.empty()) {
    table.SetDatabaseName(result_database_name_);
    table.SetTableName(result_table_name_);
    table.SetInMemory(result_in_memory_);
    table.SetTemporary(false);
  } else {
    // Without an order of its own the rows' repeats may be dropped in memory, the first row of
    // each key kept in its place: the order a unique index would sort them by is then no one's.
    distinct_in_memory_ = distinct_ && !HasOrder() && table.EngineOptions().DistinctInMemory;
    MakeTemporaryResultTable(!distinct_in_memory_);
    return;
  }
  AddResultTableDefinitions(table, distinct_);
  table.CreateTable();
  table.Open();
  if (!order_index_name.empty()) table.SetIndexName(order_index_name);
}

void TQVXAO::AddResultTableDefinitions(TQVXTable& table, bool distinct_index) const {
  for (const TQVXResultColumn& column : result_layout_.Columns) {
    TQVXAdvFieldDef& def = table.CurrentAdvFieldDefs().AddFieldDef();
    def.Name = column.Name;
    def.FieldType = column.FieldType;
    def.Size = column.Size;
    def.BlobCompressionAlgorithm = column.BlobCompressionAlgorithm;
    def.BlobCompressionMode = column.BlobCompressionMode;
    def.BlobBlockSize = column.BlobBlockSize;
  }
  if (distinct_index) {
    TQVXAdvIndexDef& index = table.CurrentAdvIndexDefs().AddIndexDef();
    index.Name = MakeRandomName("TEMPORARY_INDEX_");
    index.Fields = distinct_field_names_;
    index.Options = {data::ixUnique};
    index.MaxIndexedSizes = WholeTextLengths(SplitFieldNames(distinct_field_names_).size());
  }
  // Nothing alters a result's columns while it is open: the definitions for restructuring are
  // made only for a reader that asks for them, not at the open after making it and again at the
  // reopen for its select list.
  table.SetFieldDefinitionsOnDemand(true);
}

void TQVXAO::MakeTemporaryResultTable(bool distinct_index) {
  TQVXTable& table = *result_table_;
  table.SetInMemory(false);
  table.SetTemporary(true);
  table.SetTableDisableTempFiles(disable_temp_files_);
  do {
    table.SetTableName(MakeRandomName("TEMPORARY_TABLE_"));
  } while (table.Exists());
  owns_temporary_table_ = true;
  AddResultTableDefinitions(table, distinct_ && distinct_index);
  table.CreateTable();
  table.Open();
}

void TQVXAO::RemakeResultTableWithDistinctIndex() {
  // The table holds no row yet: a new one of the same columns takes its place, keyed by the
  // unique index that drops the repeats as the rows come.
  const std::string session_name = result_table_->SessionName();
  DropTemporaryResultTable(*result_table_);
  owns_temporary_table_ = false;
  result_table_ = std::make_unique<TQVXTable>();
  result_table_->SetSessionName(session_name);
  distinct_in_memory_ = false;
  MakeTemporaryResultTable(true);
}

bool TQVXAO::TakeKeptResultTable(std::vector<std::string>& field_names, const std::vector<int32_t>& stored) {
  const auto stored_at = [&](const std::string& name) {
    return std::find_if(result_layout_.Columns.begin(), result_layout_.Columns.end(),
                        [&](const TQVXResultColumn& column) { return column.Name == name; }) -
           result_layout_.Columns.begin();
  };
  TQVXKeptResultTable kept = result_keeper_->Take(result_layout_);
  if (kept.Table == nullptr) {
    // Where the statement's result shows its select list through a projection alone, no one
    // reads the stored columns by their names but the projection and the ORDER BY, which names
    // stored columns only.
    const auto columns = static_cast<ptrdiff_t>(result_layout_.Columns.size());
    if (!StoresSelectListOnly() ||
        !std::all_of(order_.begin(), order_.end(),
                     [&](const TQVXOrderColumn& column) { return stored_at(column.Column) < columns; }))
      return false;
    kept = result_keeper_->TakeUnderOtherNames(result_layout_);
    if (kept.Table == nullptr) return false;
  }
  // The table of the last run, emptied: it is open on the same columns already.
  result_table_ = std::move(kept.Table);
  result_table_on_demand_ = false;
  owns_temporary_table_ = true;
  kept_shown_ = std::move(kept.Shown);
  if (kept.ColumnNames.empty()) return true;
  for (TQVXOrderColumn& column : order_)
    column.Column = kept.ColumnNames[static_cast<size_t>(stored_at(column.Column))];
  for (size_t t = 0; t < stored.size(); ++t) result_layout_.Columns[t].Name = std::move(kept.ColumnNames[t]);
  // Every column of the select list is stored, and shown by its stored name.
  for (int32_t i = 0; i < visible_columns_.Count(); ++i) {
    const auto at = std::find(stored.begin(), stored.end(), visible_columns_[i]);
    if (at != stored.end())
      field_names[static_cast<size_t>(i)] =
          result_layout_.Columns[static_cast<size_t>(at - stored.begin())].Name;
  }
  return true;
}

bool TQVXAO::FillResultTable(const std::vector<int32_t>& stored) {
  std::unique_ptr<TQVXResultRowWriter> writer;
  const bool sorted = FillResultTableThrough(stored, writer);
  // Only a table the operator owns is filled again by it alone, with rows of the same layout.
  if (writer != nullptr && owns_temporary_table_ && !distinct_ && result_table_ != nullptr &&
      result_table_->EngineOptions().ResultRowWriterKept)
    result_table_->HoldReaderParts(std::move(writer));
  return sorted;
}

bool TQVXAO::FillResultTableThrough(const std::vector<int32_t>& stored,
                                    std::unique_ptr<TQVXResultRowWriter>& writer) {
  // DISTINCT held in memory: the rows are kept in the sorter until the repeats are known.
  std::unique_ptr<TQVXResultRowSorter> held;
  if (distinct_in_memory_) {
    if (result_table_->Cursor() != nullptr)
      held = TQVXResultRowSorter::For(*result_table_->Cursor(), DistinctOrder(), result_keeper_);
    if (!held) RemakeResultTableWithDistinctIndex();
  }
  TQVXTable* table = result_table_.get();
  // The writer of the table's last fill, where it stays with the table.
  writer = owns_temporary_table_ && !distinct_ ? table->TakeReaderParts<TQVXResultRowWriter>() : nullptr;
  // A refill in place copies from the same tree's tables.
  if (writer == nullptr || !writer->StartAgain(refill_in_place_))
    writer = std::make_unique<TQVXResultRowWriter>(*table);
  // The rows of a temporary table of the operator's own go in batches, without a post per row:
  // no one reads the table before the fill is done, and no unique index checks its rows.
  if (owns_temporary_table_ && !distinct_ && table->EngineOptions().ResultRowsAppended)
    writer->HoldRowsUpTo(table->EngineOptions().ResultRowsAppendBytes);
  // A temporary table that is to be read in sort order gets its rows sorted in memory and
  // stored in that order; rows past what memory may hold go the way of a sort index.
  std::unique_ptr<TQVXResultRowSorter> sorter = InMemorySortOfFill(*table);
  // The rows of the range are known once every row is sorted: the sorter keeps them all.
  const bool range_after_sort = sorts_before_row_range_;
  if (range_after_sort && sorter == nullptr)
    throw EQVXException(10041, "Rows to sort before their range cannot be sorted in memory");
  // Of a range sorted in memory only the rows up to its end are ever stored.
  if (range_after_sort && row_limit_ > 0 && table->EngineOptions().TopRowsSortBounded)
    sorter->KeepFirstOnly(static_cast<size_t>((first_row_ > 1 ? first_row_ - 1 : 0) + row_limit_));
  const auto kept_rows = [&] {
    return writer->RowCount() + static_cast<int64_t>(sorter ? sorter->Count() : 0);
  };
  int64_t counter = 0;
  // A refill (or a first fill) may read Left's rows by key: Left shows each row it read, lent by
  // the read, until the fill is done with them. Taken once: the caller sees that this fill met it.
  TQVXRefillKeyRead* key_read = std::exchange(refill_key_read_, nullptr);
  if (key_read != nullptr && !key_read->Read()) key_read = nullptr;
  if (key_read != nullptr) plan_note_.TreeReadByKey = true;
  TQVXLentRow* key_read_shown = key_read != nullptr ? &left_->LentRow() : nullptr;
  auto withdraw_key_read_row = rtl::ScopeExit([key_read_shown] {
    if (key_read_shown != nullptr) key_read_shown->Withdraw();
  });
  // Else TOP over a table sorted in memory may keep only its range's rows of one search of the
  // table, lent to Left in sort order.
  TQVXTopRowsScan range_rows;
  if (key_read == nullptr && range_after_sort && row_limit_ > 0 && !range_rows_table_order_.empty() &&
      range_rows.Read(*this, range_rows_table_order_,
                      static_cast<size_t>((first_row_ > 1 ? first_row_ - 1 : 0) + row_limit_)))
    plan_note_.RangeRowsScanned = true;
  // Else a projection may read its table whole from the records, each row lent to Left in turn.
  TQVXProjectionRowScan row_scan;
  if (key_read == nullptr && !range_rows.Held() && row_scan.Read(*this)) plan_note_.TableReadWhole = true;
  const auto first = [&] {
    if (key_read != nullptr) return key_read->First(*key_read_shown);
    if (range_rows.Held()) return range_rows.First();
    row_scan.Held() ? row_scan.First() : First();
  };
  const auto next = [&] {
    if (key_read != nullptr) return key_read->Next(*key_read_shown);
    if (range_rows.Held()) return range_rows.Next();
    row_scan.Held() ? row_scan.Next() : Next();
  };
  const auto eof = [&] {
    if (key_read != nullptr) return key_read->Eof();
    if (range_rows.Held()) return range_rows.Eof();
    return row_scan.Held() ? row_scan.Eof() : Eof();
  };
  for (first(); !eof(); next()) {
    ++counter;
    if (!range_after_sort) {
      if (row_limit_ >= 0 && kept_rows() >= row_limit_) break;
      if (first_row_ >= 0 && counter < first_row_) continue;
    }
    if (condition_ && !condition_->GetBooleanValue()) continue;
    // A row to be sorted or held is built in its place among the sorter's rows.
    writer->Begin(sorter ? sorter->NextRow() : held ? held->NextRow() : nullptr);
    for (size_t target = 0; target < stored.size(); ++target) {
      int32_t source_field_no = 0;
      bool by_table_field_no = false;
      const TQVXLentRow* lent_row = nullptr;
      if (TQVXTable* source = FindSourceTable(stored[target], source_field_no, by_table_field_no, lent_row)) {
        writer->CopyField(*source, source_field_no, static_cast<int32_t>(target), by_table_field_no,
                          lent_row);
      } else if (const TQVXVariant* kept = KeptValue(stored[target])) {
        writer->SetField(static_cast<int32_t>(target), *kept);
      } else {
        GetFieldValue(scratch_value_, stored[target], true);
        writer->SetField(static_cast<int32_t>(target), scratch_value_);
        scratch_value_.Clear();
      }
    }
    if (held) {
      held->Add();
      if (!held->Full()) continue;
      // More rows than memory may hold: the unique index drops the repeats after all, of the
      // rows held in the order they came and of the rest as they come.
      writer.reset();
      RemakeResultTableWithDistinctIndex();
      table = result_table_.get();
      writer = std::make_unique<TQVXResultRowWriter>(*table);
      for (size_t i = 0; i < held->Count(); ++i) writer->PostRow(held->Row(i), true);
      held.reset();
      continue;
    }
    if (!sorter) {
      writer->Post(distinct_);
      continue;
    }
    sorter->Add();
    if (sorter->Full() && !range_after_sort) {
      for (size_t i = 0; i < sorter->Count(); ++i) writer->PostRow(sorter->Row(i), false);
      sorter.reset();
    }
  }
  writer->Flush();
  if (range_after_sort) {
    // Only the rows up to the range's end need their places.
    const size_t rows = sorter->Count();
    const auto skipped = std::min(static_cast<size_t>(first_row_ > 1 ? first_row_ - 1 : 0), rows);
    const auto shown = std::min(static_cast<size_t>(std::max<int64_t>(row_limit_, 0)), rows - skipped);
    const std::vector<const uint8_t*>& sorted = sorter->FirstSorted(skipped + shown);
    writer->PostRows(
        std::vector<const uint8_t*>(sorted.begin() + static_cast<std::ptrdiff_t>(skipped),
                                    sorted.begin() + static_cast<std::ptrdiff_t>(skipped + shown)));
    row_limit_ = -1;
    plan_note_.Sort = sorter->Method();
    plan_note_.TopRowsSorted = true;
    return true;
  }
  row_limit_ = -1;
  if (held) {
    writer->PostRows(held->FirstOfEachKey(table->EngineOptions().DistinctNumbersByBytes));
    plan_note_.DistinctInMemory = true;
    return false;
  }
  if (!sorter) return false;
  // The parent reads only the first rows: the rest need no place in the order and no storing.
  const bool first_rows_only =
      first_sorted_rows_kept_ >= 0 && static_cast<size_t>(first_sorted_rows_kept_) < sorter->Count();
  writer->PostRows(first_rows_only ? sorter->FirstSorted(static_cast<size_t>(first_sorted_rows_kept_))
                                   : sorter->Sorted());
  plan_note_.Sort = sorter->Method();
  plan_note_.TopRowsSorted = plan_note_.TopRowsSorted || first_rows_only;
  return true;
}

std::vector<TQVXOrderColumn> TQVXAO::DistinctOrder() const {
  // The unique index's columns: ascending, case significant.
  std::vector<TQVXOrderColumn> order;
  for (std::string& name : SplitFieldNames(distinct_field_names_))
    order.push_back({std::move(name), false, false});
  return order;
}

void TQVXAO::FinishResultTable(TFillColumns& columns) {
  const std::vector<std::string>& field_names = columns.FieldNames;
  const std::vector<std::string>& display_names = columns.DisplayNames;
  const std::vector<int32_t>& stored = columns.Stored;
  TQVXTable& table = *result_table_;
  // The rows were posted past the data set: it reads them afresh. The statement's result shows
  // its select list under the names the user gave, and setting them reopens the data set on
  // its cursor, which reads the rows afresh as well.
  const bool projects = opened_as_result_ && !field_names.empty();
  TQVXResultProjection kept_shown = std::move(kept_shown_);
  kept_shown_ = TQVXResultProjection();
  if (projects && !ShowsStoredColumnsAsTheyAre(field_names, display_names, stored)) {
    const bool same_fields_shown = kept_shown.FieldNames == field_names &&
                                   kept_shown.DisplayNames == display_names && table.Cursor() != nullptr;
    if (same_fields_shown) {
      // A kept table whose data set still shows these very fields: its cursor shows them again,
      // and the data set reads the rows from the start.
      table.Cursor()->SetProjectionSet(true);
      table.First();
    } else if (kept_shown.FieldNames.empty() || table.Cursor() == nullptr ||
               !table.ShowProjectionInPlace(field_names, display_names)) {
      // A kept table whose data set shows columns of the same types through a projection shows
      // this select list on the same fields, renamed; any other on a data set opened anew.
      table.SetFieldProjection(field_names, display_names);
    }
    // Only once shown: a projection that fails leaves the data set on the stored columns. The
    // names go to it, unless a refill keeps them.
    if (same_fields_shown) {
      result_shown_ = std::move(kept_shown);
      kept_shown = TQVXResultProjection();
    } else if (keeps_children_for_refill_) {
      result_shown_ = TQVXResultProjection{field_names, display_names};
    } else {
      result_shown_.FieldNames = std::move(columns.FieldNames);
      result_shown_.DisplayNames = std::move(columns.DisplayNames);
    }
  } else if (projects && kept_shown.FieldNames.empty()) {
    // The select list is the stored table under its own names: the fields the data set made on
    // opening are those a projection would make, and it only has to read the rows from the start.
    table.First();
  } else {
    // Also a kept table whose data set showed a projection: it shows the stored columns again.
    const std::string index_name = table.IndexName();
    table.Close();
    table.Open();
    if (!index_name.empty()) table.SetIndexName(index_name);
  }
  rows_in_result_table_ = true;
  // The links turn to the stored columns.
  LinksChanged();
  if (keeps_children_for_refill_) {
    // The links below turn to the stored columns; the next fill reads through them as they are.
    refill_links_ = std::move(links_);
    if (refill_in_place_ && filled_links_.size() == refill_links_.size()) {
      // The same table, the same columns: the links turn as they turned at the last fill.
      links_ = std::move(filled_links_);
      filled_links_.clear();
      LinksChanged();
      return;
    }
    links_ = CopiesWithoutExpressions(refill_links_);
  }
  std::vector<bool> in_table(links_.size(), false);
  for (const int32_t field_no : stored) in_table[static_cast<size_t>(field_no)] = true;
  int32_t position = 0;
  for (size_t i = 0; i < links_.size(); ++i) {
    TQVXFieldLink& link = links_[i];
    if (!in_table[i]) {
      // Not stored: the children it read from are gone.
      link.Child = nullptr;
      link.SourceDataSet = nullptr;
      link.Expression.reset();
      link.IsExpression = false;
      continue;
    }
    link.Child = nullptr;
    link.SourceDataSet = &table;
    link.SourceFieldNo = position++;
    link.IsExpression = false;
    link.IsAggregate = false;
    link.Expression.reset();
  }
  if (projects) {
    // The projection numbers the shown columns by their place in the select list; a stored
    // column outside it (kept for sorting) is no longer readable through a link.
    std::vector<bool> shown(links_.size(), false);
    for (int32_t p = 0; p < visible_columns_.Count(); ++p) {
      links_[static_cast<size_t>(visible_columns_[p])].SourceFieldNo = p;
      shown[static_cast<size_t>(visible_columns_[p])] = true;
    }
    if (visible_columns_.Count() > 0) {
      for (size_t i = 0; i < links_.size(); ++i)
        if (!shown[i]) links_[i].SourceDataSet = nullptr;
    }
  }
  if (!keeps_children_for_refill_) FreeChildren();
}

void TQVXAO::LetRefillGo() {
  if (!keeps_children_for_refill_) return;
  keeps_children_for_refill_ = false;
  // The expressions read the children: they go first.
  refill_links_.clear();
  refill_order_.clear();
  filled_columns_ = TFillColumns();
  filled_links_.clear();
  if (rows_in_result_table_) FreeChildren();
}

void TQVXAO::RefillResult(const std::function<void(const TQVXExpression&)>& rebind,
                          TQVXRefillKeyRead* key_read) {
  // The rows were stored past the table's data set and its projection shows them. Where the
  // keeper would keep the table, it is emptied where it stands and filled again; else it goes to
  // the keeper (or is dropped) and the fill takes or makes one as a new run's would.
  // A table whose data set shows the select list through a projection stays as well: the fill
  // reads past the projection, and FinishResultTable shows the same fields again.
  const bool shows_projection = !result_shown_.FieldNames.empty();
  refill_in_place_ = owns_temporary_table_ && result_table_ != nullptr && result_keeper_ != nullptr &&
                     !distinct_ && !filled_columns_.Stored.empty() && kept_shown_.FieldNames.empty() &&
                     result_keeper_->EmptyForNextFill(*result_table_, shows_projection);
  auto end_in_place = rtl::ScopeExit([this] { refill_in_place_ = false; });
  if (refill_in_place_) {
    filled_links_ = std::move(links_);
    // Until shown again the data set shows the fields of the last run while its cursor reads the
    // stored columns: a failing fill leaves the table to be dropped, as a kept one taken.
    if (shows_projection) {
      kept_shown_ = std::move(result_shown_);
      result_shown_ = TQVXResultProjection();
    }
  } else {
    if (owns_temporary_table_ && result_table_ != nullptr) HandBackResultTable();
    owns_temporary_table_ = false;
    result_table_ = std::make_unique<TQVXTable>();
    if (const std::string* session_name = ChildrenSessionName()) result_table_->SetSessionName(*session_name);
  }
  links_ = std::move(refill_links_);
  refill_links_.clear();
  LinksChanged();
  order_ = std::move(refill_order_);
  refill_order_.clear();
  rows_in_result_table_ = false;
  plan_note_.TreeRunAgain = true;
  plan_note_.TreeReadByKey = false;
  plan_note_.TableReadWhole = false;
  plan_note_.RangeRowsScanned = false;
  if (rebind) {
    ForEachExpression(rebind);
    if (left_) left_->ForEachExpression(rebind);
    if (right_) right_->ForEachExpression(rebind);
  }
  refill_key_read_ = key_read;
  auto forget_key_read = rtl::ScopeExit([this] { refill_key_read_ = nullptr; });
  Materialize();
  if (HasOrder() && rows_in_result_table_ && result_table_->Active() && result_table_->IndexName().empty() &&
      result_table_->IndexFieldNames().empty()) {
    ApplyOrderToTable(*result_table_, order_);
    plan_note_.Sort = TQVXPlanSort::kIndex;
  }
  ClearOrder();
}

void TQVXAO::HandBackResultTable() noexcept {
  // A kept table taken but never shown (its fill failed) has a data set that shows the fields of
  // its last run while its cursor reads the stored columns: no later run could tell.
  if (result_keeper_ != nullptr && kept_shown_.FieldNames.empty()) {
    result_keeper_->Keep(std::move(result_table_), std::move(result_layout_), std::move(result_shown_));
  } else {
    DropTemporaryResultTable(*result_table_);
  }
  kept_shown_ = TQVXResultProjection();
}

bool TQVXAO::ShowsStoredColumnsAsTheyAre(const std::vector<std::string>& field_names,
                                         const std::vector<std::string>& display_names,
                                         const std::vector<int32_t>& stored) const {
  if (display_names != field_names || stored.size() != field_names.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i)
    if (field_names[i] != result_layout_.Columns[i].Name) return false;
  return true;
}

bool TQVXAO::StoresSelectListOnly() const {
  // Once the statement's rows are stored its result shows the select list, and no link but the
  // select list's stays readable (FinishResultTable). An INTO table keeps every column, and
  // DISTINCT keys the stored rows as they are.
  if (!opened_as_result_ || !result_table_name_.empty() || distinct_ || visible_columns_.Count() == 0)
    return false;
  for (int32_t i = 0; i < visible_columns_.Count(); ++i)
    if (Link(visible_columns_[i]).DisplayName.empty()) return false;
  return true;
}

bool TQVXAO::PassesTableField(int32_t field_no) const {
  const TQVXFieldLink& link = Link(field_no);
  if (link.IsExpression || link.IsAggregate || IsBlobFieldType(link.FieldType)) return false;
  if (link.SourceDataSet != nullptr) return true;
  if (link.Child == nullptr || link.Child == this) return false;
  return link.Child->PassesTableField(link.SourceFieldNo);
}

}  // namespace qvx
