// TQVXAO: result materialisation; the class is in ao.h. The result table an operator stores its
// rows in (a temporary table of its own, one its keeper kept from the last run, or the
// statement's INTO table), the rows stored, sorted on the way where memory allows, and the links
// turned to the stored columns once the children go.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/core/random_name.h"
#include "engine/executor/ao.h"
#include "engine/executor/refill_key_read.h"
#include "engine/executor/result_row_sorter.h"
#include "engine/executor/result_table_rows.h"
#include "engine/expressions/expression.h"
#include "engine/schema/index_def.h"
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
    copy.OriginQualifiers = link.OriginQualifiers;
    copy.OriginName = link.OriginName;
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
  std::vector<std::string> field_names;
  std::vector<std::string> display_names;
  std::vector<int32_t> stored;
  CreateResultTable(field_names, display_names, stored);
  if (FillResultTable(stored)) {
    // The rows are stored in sort order: the table is read as it is, without a sort index.
    ClearOrder();
  } else if (HasOrder() && result_table_->IndexName().empty()) {
    // A temporary result gets its sort index once it holds every row: the keys are sorted in
    // one go and the index written in order, instead of each row's key searched into it. Its
    // order (the ties in row order) is the one the index kept up row by row would give.
    ApplyOrderToTable(*result_table_, order_);
    plan_note_.Sort = TQVXPlanSort::kIndex;
  }
  FinishResultTable(field_names, display_names, stored);
}

void TQVXAO::CreateResultTable(std::vector<std::string>& field_names, std::vector<std::string>& display_names,
                               std::vector<int32_t>& stored) {
  TQVXTable& table = *result_table_;
  // Without a select list to keep to, every column the operator keeps is stored.
  std::vector<bool> read_above(links_.size(), !StoresSelectListOnly());
  table.FieldDefs().Clear();
  table.IndexDefs().Clear();
  table.CurrentAdvFieldDefs().Clear();
  table.CurrentAdvIndexDefs().Clear();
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
    result_layout_.SessionName = table.SessionName();
    result_layout_.DisableTempFiles = disable_temp_files_;
    if (result_keeper_ != nullptr && !distinct_) {
      if (std::unique_ptr<TQVXTable> kept = result_keeper_->Take(result_layout_)) {
        // The table of the last run, emptied: it is open on the same fields already.
        result_table_ = std::move(kept);
        owns_temporary_table_ = true;
        return;
      }
    }
    table.SetInMemory(false);
    table.SetTemporary(true);
    table.SetTableDisableTempFiles(disable_temp_files_);
    do {
      table.SetTableName(MakeRandomName("TEMPORARY_TABLE_"));
    } while (table.Exists());
    owns_temporary_table_ = true;
  }
  for (const TQVXResultColumn& column : result_layout_.Columns) {
    TQVXAdvFieldDef& def = table.CurrentAdvFieldDefs().AddFieldDef();
    def.Name = column.Name;
    def.FieldType = column.FieldType;
    def.Size = column.Size;
    def.BlobCompressionAlgorithm = column.BlobCompressionAlgorithm;
    def.BlobCompressionMode = column.BlobCompressionMode;
    def.BlobBlockSize = column.BlobBlockSize;
  }
  if (distinct_) {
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
  table.CreateTable();
  table.Open();
  if (!order_index_name.empty()) table.SetIndexName(order_index_name);
}

bool TQVXAO::FillResultTable(const std::vector<int32_t>& stored) {
  TQVXTable& table = *result_table_;
  TQVXResultRowWriter writer(table);
  // A temporary table that is to be read in sort order gets its rows sorted in memory and
  // stored in that order; rows past what memory may hold go the way of a sort index.
  std::unique_ptr<TQVXResultRowSorter> sorter;
  if (HasOrder() && !distinct_ && owns_temporary_table_ && table.IndexName().empty() &&
      table.Cursor() != nullptr)
    sorter = TQVXResultRowSorter::For(*table.Cursor(), order_, result_keeper_);
  const auto kept_rows = [&] {
    return writer.RowCount() + static_cast<int64_t>(sorter ? sorter->Count() : 0);
  };
  int64_t counter = 0;
  // A refill may read Left's rows by key: Left's data set shows each row it read.
  TQVXRefillKeyRead* key_read = refill_key_read_;
  if (key_read != nullptr && !key_read->Read()) key_read = nullptr;
  if (key_read != nullptr) plan_note_.TreeReadByKey = true;
  const auto first = [&] { key_read != nullptr ? key_read->First() : First(); };
  const auto next = [&] { key_read != nullptr ? key_read->Next() : Next(); };
  const auto eof = [&] { return key_read != nullptr ? key_read->Eof() : Eof(); };
  for (first(); !eof(); next()) {
    ++counter;
    if (row_limit_ >= 0 && kept_rows() >= row_limit_) break;
    if (first_row_ >= 0 && counter < first_row_) continue;
    if (condition_ && !condition_->GetBooleanValue()) continue;
    // A row to be sorted is built in its place among the sorter's rows.
    writer.Begin(sorter ? sorter->NextRow() : nullptr);
    for (size_t target = 0; target < stored.size(); ++target) {
      int32_t source_field_no = 0;
      bool by_table_field_no = false;
      if (TQVXTable* source = FindSourceTable(stored[target], source_field_no, by_table_field_no)) {
        writer.CopyField(*source, source_field_no, static_cast<int32_t>(target), by_table_field_no);
      } else if (const TQVXVariant* kept = KeptValue(stored[target])) {
        writer.SetField(static_cast<int32_t>(target), *kept);
      } else {
        GetFieldValue(scratch_value_, stored[target], true);
        writer.SetField(static_cast<int32_t>(target), scratch_value_);
        scratch_value_.Clear();
      }
    }
    if (!sorter) {
      writer.Post(distinct_);
      continue;
    }
    sorter->Add();
    if (sorter->Full()) {
      for (size_t i = 0; i < sorter->Count(); ++i) writer.PostRow(sorter->Row(i), false);
      sorter.reset();
    }
  }
  row_limit_ = -1;
  if (!sorter) return false;
  writer.PostRows(sorter->Sorted());
  plan_note_.Sort = sorter->Method();
  return true;
}

void TQVXAO::FinishResultTable(const std::vector<std::string>& field_names,
                               const std::vector<std::string>& display_names,
                               const std::vector<int32_t>& stored) {
  TQVXTable& table = *result_table_;
  // The rows were posted past the data set: it reads them afresh. The statement's result shows
  // its select list under the names the user gave, and setting them reopens the data set on
  // its cursor, which reads the rows afresh as well.
  const bool projects = opened_as_result_ && !field_names.empty();
  if (projects && !ShowsStoredColumnsAsTheyAre(field_names, display_names, stored)) {
    table.SetFieldProjection(field_names, display_names);
  } else if (projects) {
    // The select list is the stored table under its own names: the fields the data set made on
    // opening are those a projection would make, and it only has to read the rows from the start.
    table.First();
  } else {
    const std::string index_name = table.IndexName();
    table.Close();
    table.Open();
    if (!index_name.empty()) table.SetIndexName(index_name);
  }
  std::vector<bool> in_table(links_.size(), false);
  for (const int32_t field_no : stored) in_table[static_cast<size_t>(field_no)] = true;
  // The links turn to the stored columns.
  LinksChanged();
  if (keeps_children_for_refill_) {
    // The links below turn to the stored columns; the next fill reads through them as they are.
    refill_links_ = std::move(links_);
    links_ = CopiesWithoutExpressions(refill_links_);
  }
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
  if (opened_as_result_ && !field_names.empty()) {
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
  rows_in_result_table_ = true;
  if (!keeps_children_for_refill_) FreeChildren();
}

void TQVXAO::LetRefillGo() {
  if (!keeps_children_for_refill_) return;
  keeps_children_for_refill_ = false;
  // The expressions read the children: they go first.
  refill_links_.clear();
  refill_order_.clear();
  if (rows_in_result_table_) FreeChildren();
}

void TQVXAO::RefillResult(const std::function<void(const TQVXExpression&)>& rebind,
                          TQVXRefillKeyRead* key_read) {
  // The rows were stored past the table's data set and its projection shows them: the table
  // goes to the keeper, which empties it, and the fill takes it back as a new run's would.
  if (owns_temporary_table_ && result_table_ != nullptr) {
    if (result_keeper_ != nullptr)
      result_keeper_->Keep(std::move(result_table_), std::move(result_layout_));
    else
      DropTemporaryResultTable(*result_table_);
  }
  owns_temporary_table_ = false;
  result_table_ = std::make_unique<TQVXTable>();
  const TQVXAO* session_source = right_ ? right_.get() : left_.get();
  if (session_source != nullptr && session_source->result_table_)
    result_table_->SetSessionName(session_source->result_table_->SessionName());
  links_ = std::move(refill_links_);
  refill_links_.clear();
  LinksChanged();
  order_ = std::move(refill_order_);
  refill_order_.clear();
  rows_in_result_table_ = false;
  plan_note_.TreeRunAgain = true;
  plan_note_.TreeReadByKey = false;
  ForEachExpression(rebind);
  if (left_) left_->ForEachExpression(rebind);
  if (right_) right_->ForEachExpression(rebind);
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

bool TQVXAO::ShowsStoredColumnsAsTheyAre(const std::vector<std::string>& field_names,
                                         const std::vector<std::string>& display_names,
                                         const std::vector<int32_t>& stored) const {
  if (display_names != field_names || stored.size() != field_names.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i)
    if (field_names[i] != Link(stored[i]).Name) return false;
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
