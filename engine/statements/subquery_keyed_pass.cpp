#include "engine/statements/subquery_keyed_pass.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/core/integer_array.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/ao.h"
#include "engine/executor/ao_table_expr.h"
#include "engine/expressions/column_find_probe.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/select_list_item.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/field_def.h"
#include "engine/schema/field_defs.h"
#include "engine/statements/sql_cursor_command.h"
#include "engine/statements/sql_select.h"
#include "engine/statements/sql_union.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/row_field.h"
#include "engine/table/table_data.h"
#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// The AND terms of a condition, in the order written.
std::vector<TQVXExprNode*> AndTerms(const TQVXExpression* condition) {
  std::vector<TQVXExprNode*> terms;
  TQVXExprNode* root = condition != nullptr ? condition->Root() : nullptr;
  if (root == nullptr) return terms;
  if (root->Operator() == opAnd && dynamic_cast<TQVXExprNodeBoolean*>(root) != nullptr) {
    for (int32_t i = 0; i < root->OperandCount(); ++i) terms.push_back(&root->Operand(i));
  } else {
    terms.push_back(root);
  }
  return terms;
}

// Whether node reads columns of the enclosing rows only (at least one), and nothing whose value
// is not the row's alone: no subquery, no aggregate. Asked of a term an operator took, whose
// columns know whether they are outer.
bool ReadsOnlyOuterColumns(const TQVXExprNode& node, bool& reads_column) {
  if (node.AsSubquery() != nullptr || node.IsAggregated()) return false;
  if (node.IsFieldReference()) {
    reads_column = true;
    return static_cast<const TQVXExprNodeField&>(node).IsOuter();
  }
  for (int32_t i = 0; i < node.OperandCount(); ++i)
    if (!ReadsOnlyOuterColumns(node.Operand(i), reads_column)) return false;
  return true;
}

// The operand of term that is the subquery's own column where term is "inner column = outer
// value" compared as `=` compares in a WHERE (nulls unknown, case kept); -1 otherwise.
int InnerSide(const TQVXExprNode& term) {
  const auto* comparison = dynamic_cast<const TQVXExprNodeComparison*>(&term);
  if (comparison == nullptr || comparison->Operator() != opEqual || comparison->Quantifier() != 0 ||
      comparison->OperandCount() != 2 || !comparison->KeepNullResults() || comparison->IgnoreCase() ||
      comparison->PartialKey())
    return -1;
  for (int side = 0; side < 2; ++side) {
    const auto* column = dynamic_cast<const TQVXExprNodeField*>(&comparison->Operand(side));
    if (column == nullptr || column->IsOuter()) continue;
    bool reads_column = false;
    if (ReadsOnlyOuterColumns(comparison->Operand(1 - side), reads_column) && reads_column) return side;
  }
  return -1;
}

// Whether an item of the select list is a plain column or a constant: one whose value no row can
// fail to give, so that EXISTS does not need it computed.
bool IsPlainItem(const TQVXSelectListItem& item) {
  if (item.AllFields) return true;
  const TQVXExprNode* root = item.Expression != nullptr ? item.Expression->Root() : nullptr;
  return root != nullptr && (root->IsFieldReference() || root->IsConstant());
}

// Whether the select list serves form once the key columns replace (EXISTS, COUNT(*)) or follow
// (IN) it.
bool SelectListServes(const TQVXSQLSelect& select, TQVXKeyedForm form) {
  const std::vector<TQVXSelectListItem>& items = select.SelectList();
  switch (form) {
    case TQVXKeyedForm::Exists:
      if (select.SelectAll()) return true;
      for (const TQVXSelectListItem& item : items)
        if (!IsPlainItem(item)) return false;
      return true;
    case TQVXKeyedForm::In:
      return !select.SelectAll() && items.size() == 1 && !items[0].AllFields &&
             (items[0].Expression == nullptr || !items[0].Expression->IsAggregated());
    case TQVXKeyedForm::CountAll:
      return !select.SelectAll() && !select.Distinct() && items.size() == 1 && items[0].IsExpression &&
             items[0].Expression != nullptr && items[0].Expression->IsCountAll();
  }
  return false;
}

// A statement of one base table that a keyed pass may run: nothing in it but the WHERE decides
// which rows belong to an outer row, and nothing orders or cuts them.
TQVXSQLSelect* KeyableBlock(const TQVXSQLUnion& statement, TQVXKeyedForm form) {
  TQVXSQLSelect* select = statement.SingleSelect();
  if (select == nullptr || !statement.SortSpecs().empty() || !select->SortSpecs().empty()) return nullptr;
  if (select->FromCount() != 1 || select->From(0).Kind != TQVXFromReference::rkBaseTable) return nullptr;
  if (select->Grouped() || select->TopCount() >= 0 || select->Where() == nullptr) return nullptr;
  return SelectListServes(*select, form) ? select : nullptr;
}

// The enclosing row as the outer values read it: they are bound to it once, and each of their
// columns is read from the row as it stands at the read (from the record buffer the row lends
// now, else through the row), as a column reference bound anew at each row would read it.
class TLiveRow final : public TQVXColumnSource {
 public:
  explicit TLiveRow(TQVXColumnSource& row) : row_(row) {}
  bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                  TQVXColumnInfo& info) override {
    if (!row_.FindColumn(table_name, field_name, visible_only, info)) return false;
    columns_[info.FieldNo] = {info.ValueOffset, info.DataSize, FieldTypeToBaseType(info.FieldType)};
    return true;
  }
  // No buffer of its own: every read goes through GetColumnValue.
  const uint8_t* CurrentRecordBuffer() override { return nullptr; }
  // value comes cleared to the column's type, which is its null.
  void GetColumnValue(TQVXVariant& value, int32_t field_no) override { Read(value, field_no); }
  // Where column field_no lies in a record buffer of the row, as its find noted it.
  struct TColumn {
    int32_t ValueOffset = 0;
    int32_t DataSize = 0;
    TQVXBaseDataType BaseType = bdtNone;
  };
  // The column found as field_no, or nullptr.
  const TColumn* ColumnOf(int32_t field_no) const {
    const auto column = columns_.find(field_no);
    return column != columns_.end() ? &column->second : nullptr;
  }
  void Read(TQVXVariant& value, int32_t field_no) {
    const uint8_t* record = row_.CurrentRecordBuffer();
    ReadAt(value, field_no, record, record != nullptr ? ColumnOf(field_no) : nullptr);
  }
  // GetColumnValue without the virtual call, for the pass's own reads of its key columns, with
  // their columns looked up once (nullptr: read through the row).
  void Read(TQVXVariant& value, int32_t field_no, const TColumn* column) {
    ReadAt(value, field_no, row_.CurrentRecordBuffer(), column);
  }
  std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override {
    return row_.ReadBlob(field_no, record_buffer);
  }
  TQVXColumnSource* EnclosingSource() override {
    if (enclosing_ == nullptr) {
      TQVXColumnSource* next = row_.EnclosingSource();
      if (next == nullptr) return nullptr;
      enclosing_ = std::make_unique<TLiveRow>(*next);
    }
    return enclosing_.get();
  }
  bool QueryItemGoesBy(std::string_view qualifier) override { return row_.QueryItemGoesBy(qualifier); }

 private:
  // The column from record, the buffer the row lends now, where there is one and the column's
  // place in it is known, else through the row.
  void ReadAt(TQVXVariant& value, int32_t field_no, const uint8_t* record, const TColumn* column) {
    if (record == nullptr || column == nullptr) {
      row_.GetColumnValue(value, field_no);
      return;
    }
    if ((record[field_no / 8] & (1u << (field_no % 8))) != 0) return;
    const TColumn& at = *column;
    if (at.BaseType == bdtClob || at.BaseType == bdtWideClob) {
      const std::string bytes = row_.ReadBlob(field_no, record);
      value.Clear(bdtNone);
      if (at.BaseType == bdtClob) {
        value.SetAsString(bytes);
      } else {
        // A WideClob holds UTF-16 code units.
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        value.SetAsWideString(text);
      }
      return;
    }
    value.SetData(record + at.ValueOffset, at.DataSize, at.BaseType, false);
  }

  TQVXColumnSource& row_;
  std::unordered_map<int32_t, TColumn> columns_;
  std::unique_ptr<TLiveRow> enclosing_;
};

// The base type that column index of the result stores.
TQVXBaseDataType StoredType(const TQVXTable& result, int32_t index) {
  const TQVXLocalCursor* cursor = result.Cursor();
  if (cursor == nullptr) return bdtNone;
  const TQVXFieldDefs& visible = cursor->VisibleFieldDefs();
  if (index >= visible.GetCount()) return bdtNone;
  const int32_t table_field = visible.GetFieldDef(index)->TableFieldNo();
  if (table_field < 0 || table_field >= cursor->FieldDefs().GetCount()) return bdtNone;
  return cursor->FieldDefs().GetFieldDef(table_field)->BaseType();
}

}  // namespace

// The rows of the pass's run hashed as its operator tree makes them, where the tree streams:
// the run then stores none. Only the key columns are read (EXISTS and COUNT(*) keep no value), and
// only numbers, which the result table would keep byte for byte in a column of their type.
class TQVXSubqueryKeyedPass::TKeyStream final : public TQVXResultStreamReader {
 public:
  TKeyStream(TQVXSubqueryKeyedPass& pass, int32_t first_key, int32_t key_count, int64_t byte_limit,
             bool searched)
      : pass_(pass),
        first_key_(first_key),
        key_count_(key_count),
        byte_limit_(byte_limit),
        searched_(searched) {}

  bool Accepts(const TQVXAO& root) override {
    // The result table would show the select list's columns, each under its name: the streamed
    // row gives the same columns only where every one of them is stored and named.
    const TQVXIntegerArray& visible = root.VisibleColumns();
    if (first_key_ != 0 || visible.Count() != key_count_ ||
        (root.IsBaseTable() && !root.SelectListExpanded()))
      return false;
    key_types_.clear();
    for (int32_t p = 0; p < visible.Count(); ++p) {
      const TQVXFieldLink& link = root.Link(visible[p]);
      const TQVXBaseDataType type = FieldTypeToBaseType(link.FieldType);
      if (link.Hidden || link.DisplayName.empty() || !IsNumericBaseType(type)) return false;
      key_types_.push_back(type);
    }
    return true;
  }

  void Read(TQVXAO& root) override {
    read_ = true;
    pass_.answers_ = std::make_unique<TQVXSubqueryKeyedAnswers>(key_types_, false, byte_limit_);
    if (!pass_.answers_->KeysSurely()) return;
    const TQVXIntegerArray& visible = root.VisibleColumns();
    while (row_.size() < static_cast<size_t>(root.LinkCount()))
      row_.push_back(std::make_unique<TQVXVariant>());
    std::vector<const TQVXVariant*> keys;
    for (int32_t i = 0; i < key_count_; ++i) keys.push_back(row_[static_cast<size_t>(visible[i])].get());
    if (searched_ && SearchKeys(root, keys)) return;
    for (root.First(); !root.Eof(); root.Next()) {
      // Every column the result table would store, read once and in the order it would be.
      for (int32_t i = 0; i < root.LinkCount(); ++i)
        if (!root.Link(i).Hidden) root.GetFieldValue(*row_[static_cast<size_t>(i)], i, true);
      for (int32_t i = 0; i < key_count_; ++i) {
        // The table keeps a number of the column's own type and size as it is (a null reads
        // back without a type); any other value it would convert.
        TQVXVariant& key = *row_[static_cast<size_t>(visible[i])];
        if (key.IsNull()) {
          key.Clear();
        } else if (key.BaseType() != key_types_[static_cast<size_t>(i)] ||
                   key.DataSize() != FixedBaseTypeSize(key_types_[static_cast<size_t>(i)])) {
          return;
        }
      }
      if (!pass_.answers_->Add(keys, nullptr)) return;
    }
    answered_ = true;
  }

  // Whether the tree streamed its rows here, and whether they all went into the answers.
  bool Read() const { return read_; }
  bool Answered() const { return answered_; }

 private:
  // The table's field that shown column link_no of root reads as it is: a column of root's base
  // table itself, or a reference to one of its columns (a key column of the pass); nullptr where
  // it is anything else.
  static const TQVXFieldDef* TableFieldOf(const TQVXAO& root, int32_t link_no, const TQVXTable& table,
                                          const TQVXFieldDefs& defs, int32_t& field_no) {
    const TQVXFieldLink& link = root.Link(link_no);
    field_no = -1;
    if (link.IsAggregate) return nullptr;
    if (link.IsExpression) {
      const TQVXExprNode* node = link.Expression ? link.Expression->Root() : nullptr;
      if (node == nullptr || !node->IsFieldReference()) return nullptr;
      const auto& column = static_cast<const TQVXExprNodeField&>(*node);
      if (column.IsOuter()) return nullptr;
      field_no = defs.IndexOfName(column.FieldName());
      if (field_no < 0 || defs.GetFieldDef(field_no)->BaseType() != column.BaseType()) return nullptr;
    } else if (link.SourceDataSet == &table) {
      field_no = link.SourceFieldNo;
    } else {
      return nullptr;
    }
    return field_no >= 0 && field_no < defs.GetCount() ? defs.GetFieldDef(field_no) : nullptr;
  }

  // The keys read off the qualifying records of the base table at root (or under a projection
  // at root that has no condition of its own), in one search of the table
  // (TQVXTableData::VisitQualifyingRecords) instead of stepping the tree: the rows are hashed,
  // so their order does not matter. False, with nothing read, where the tree must be stepped.
  bool SearchKeys(TQVXAO& root, const std::vector<const TQVXVariant*>& keys) {
    TQVXAO* table_operator = &root;
    // The block has no TOP (no pass is made for one): only a condition or DISTINCT of the
    // projection's own would change its rows.
    if (!root.IsBaseTable()) {
      if (dynamic_cast<TQVXAOTableExpr*>(&root) == nullptr || root.Condition() != nullptr ||
          root.Distinct() || root.Left() == nullptr || !root.Left()->IsBaseTable())
        return false;
      table_operator = root.Left();
    }
    if (table_operator->Distinct()) return false;
    TQVXTable* table = table_operator->ResultTable();
    TQVXLocalCursor* cursor = table != nullptr ? table->Cursor() : nullptr;
    TQVXTableData* table_data = cursor != nullptr ? cursor->AttachedTableData() : nullptr;
    if (table_data == nullptr || table_data->FieldManager() == nullptr) return false;
    const TQVXFieldDefs& defs = table_data->FieldManager()->FieldDefs();
    const TQVXIntegerArray& visible = root.VisibleColumns();
    std::vector<TQVXRowField> fields;
    for (int32_t i = 0; i < key_count_; ++i) {
      int32_t field_no = -1;
      const TQVXFieldDef* def = TableFieldOf(root, visible[i], *table, defs, field_no);
      if (def == nullptr || def->BaseType() != key_types_[static_cast<size_t>(i)]) return false;
      fields.push_back(TQVXRowField::InRecord(field_no, *def));
    }
    bool going = true;
    const bool searched = table_data->VisitQualifyingRecords(*cursor, [&](const uint8_t* record) {
      if (!going) return;
      for (int32_t i = 0; i < key_count_; ++i) {
        const TQVXRowField& field = fields[static_cast<size_t>(i)];
        TQVXVariant& key = *row_[static_cast<size_t>(visible[i])];
        if (field.IsNull(record)) {
          key.Clear();
        } else {
          key.SetData(field.Data(record), field.Size(), field.Type(), true);
          if (key.DataSize() != FixedBaseTypeSize(key_types_[static_cast<size_t>(i)])) going = false;
        }
      }
      if (going) going = pass_.answers_->Add(keys, nullptr);
    });
    if (searched) answered_ = going;
    return searched;
  }

  TQVXSubqueryKeyedPass& pass_;
  int32_t first_key_;
  int32_t key_count_;
  int64_t byte_limit_;
  bool searched_;
  std::vector<TQVXBaseDataType> key_types_;
  std::vector<std::unique_ptr<TQVXVariant>> row_;
  bool read_ = false;
  bool answered_ = false;
};

struct TQVXSubqueryKeyedPass::TColumnRead {
  // The column's number in live_row_; -1: the outer value is evaluated as an expression.
  int32_t FieldNo = -1;
  TQVXBaseDataType BaseType = bdtNone;
  // Where the column lies in the row's record buffers, or nullptr.
  const TLiveRow::TColumn* Column = nullptr;
  TQVXVariant Value;
};

TQVXSubqueryKeyedPass::TQVXSubqueryKeyedPass() = default;
TQVXSubqueryKeyedPass::~TQVXSubqueryKeyedPass() = default;

std::unique_ptr<TQVXSubqueryKeyedPass> TQVXSubqueryKeyedPass::Make(
    const std::function<std::unique_ptr<TQVXSQLUnion>()>& parse, TQVXKeyedForm form, TQVXDataSet& query,
    TQVXColumnSource& outer_row, int64_t byte_limit) {
  std::unique_ptr<TQVXSQLUnion> statement = parse();
  TQVXSQLSelect* select = KeyableBlock(*statement, form);
  if (select == nullptr) return nullptr;
  const std::vector<TQVXExprNode*> terms = AndTerms(select->Where());
  // Most correlated subqueries that are no candidates show it before a second parse and a build.
  const bool has_candidate = std::any_of(terms.begin(), terms.end(), [](const TQVXExprNode* term) {
    const auto* comparison = dynamic_cast<const TQVXExprNodeComparison*>(term);
    return comparison != nullptr && comparison->Operator() == opEqual && comparison->OperandCount() == 2 &&
           (comparison->Operand(0).IsFieldReference() || comparison->Operand(1).IsFieldReference());
  });
  if (!has_candidate) return nullptr;
  std::unique_ptr<TQVXSQLUnion> probe = parse();
  TQVXSQLSelect* probe_select = KeyableBlock(*probe, form);
  if (probe_select == nullptr) return nullptr;
  const std::vector<TQVXExprNode*> probe_terms = AndTerms(probe_select->Where());
  if (probe_terms.size() != terms.size()) return nullptr;

  // Building the statement over the enclosing row sinks every term into the operator that
  // evaluates it, which tells each column whether it is the table's or the enclosing row's (a
  // build error is the one a run would raise).
  std::vector<int> inner_sides;
  {
    std::unique_ptr<TQVXAO> tree = probe->BuildOperatorTree(query, true, nullptr, &outer_row, true);
    if (!probe_select->ConditionsResolved()) return nullptr;
    for (TQVXExprNode* term : probe_terms) inner_sides.push_back(InnerSide(*term));
  }

  auto pass = std::unique_ptr<TQVXSubqueryKeyedPass>(new TQVXSubqueryKeyedPass());
  std::vector<TQVXExprNodeComparison*> keyed_terms;
  std::vector<TQVXSelectListItem> key_items;
  for (size_t i = 0; i < terms.size(); ++i) {
    const int inner = inner_sides[i];
    if (inner < 0) continue;
    auto& comparison = static_cast<TQVXExprNodeComparison&>(*terms[i]);
    const auto& column = static_cast<const TQVXExprNodeField&>(comparison.Operand(inner));
    TQVXSelectListItem item;
    item.IsExpression = true;
    item.Alias = "qvx_key_" + std::to_string(key_items.size());
    item.Expression = std::make_unique<TQVXExpression>(
        std::make_unique<TQVXExprNodeField>(nullptr, column.FieldName(), column.TableName()));
    key_items.push_back(std::move(item));
    pass->outer_values_.push_back(std::make_unique<TQVXExpression>(comparison.ReleaseOperand(1 - inner)));
    keyed_terms.push_back(&comparison);
  }
  if (keyed_terms.empty()) return nullptr;
  select->Where()->RemoveTerms(keyed_terms);
  std::vector<TQVXSelectListItem> items;
  std::vector<TQVXSelectListItem> written = select->ReplaceSelectList({});
  if (form == TQVXKeyedForm::In) items.push_back(std::move(written.front()));
  const int32_t first_key = static_cast<int32_t>(items.size());
  for (TQVXSelectListItem& item : key_items) items.push_back(std::move(item));
  select->ReplaceSelectList(std::move(items));

  // The run reads the enclosing row nowhere now, or its rows are not the same for every outer
  // row and no pass is made.
  TQVXColumnFindProbe reads(outer_row, TQVXColumnFindProbe::TFurtherOut::Probed);
  const int32_t key_count = static_cast<int32_t>(pass->outer_values_.size());
  TKeyStream stream(*pass, first_key, key_count, byte_limit, query.EngineOptions().SubqueryKeyedPassSearched);
  if (query.EngineOptions().SubqueryKeyedPassStreamed) statement->SetStreamReader(&stream);
  bool read_only = true;
  try {
    rtl::ScopeExit forget_reader([&statement] { statement->SetStreamReader(nullptr); });
    statement->ExecuteWithin(query, true, true, read_only, nullptr, &reads);
  } catch (const EQVXException&) {
    // Without the dropped terms the run meets rows that no run for an outer value would have
    // evaluated its other terms or columns on: their failure is no answer. The subquery runs
    // per outer value instead, and fails there where such a run fails.
    return nullptr;
  }
  if (reads.AnyFound()) return nullptr;
  if (stream.Read()) {
    if (!stream.Answered()) return nullptr;
    pass->streamed_ = true;
    return BoundToRow(std::move(pass), outer_row);
  }
  TQVXTable* result = statement->GetResultDataSet();
  if (result == nullptr || result->Fields().Count() != first_key + key_count) return nullptr;
  std::vector<TQVXBaseDataType> key_types;
  for (int32_t i = 0; i < key_count; ++i) key_types.push_back(StoredType(*result, first_key + i));
  pass->answers_ =
      std::make_unique<TQVXSubqueryKeyedAnswers>(key_types, form == TQVXKeyedForm::In, byte_limit);
  if (!pass->answers_->KeysSurely()) return nullptr;
  std::vector<TQVXVariant> values(static_cast<size_t>(first_key + key_count));
  std::vector<const TQVXVariant*> keys;
  for (int32_t i = 0; i < key_count; ++i) keys.push_back(&values[static_cast<size_t>(first_key + i)]);
  for (result->First(); !result->Eof(); result->Next()) {
    for (int32_t i = 0; i < first_key + key_count; ++i)
      result->GetFieldValue(values[static_cast<size_t>(i)], i, false);
    if (!pass->answers_->Add(keys, first_key > 0 ? &values[0] : nullptr)) return nullptr;
  }
  return BoundToRow(std::move(pass), outer_row);
}

std::unique_ptr<TQVXSubqueryKeyedPass> TQVXSubqueryKeyedPass::BoundToRow(
    std::unique_ptr<TQVXSubqueryKeyedPass> pass, TQVXColumnSource& outer_row) {
  pass->probes_.resize(pass->outer_values_.size());
  pass->live_row_ = std::make_unique<TLiveRow>(outer_row);
  try {
    for (auto& value : pass->outer_values_) value->Bind(nullptr, pass->live_row_.get());
  } catch (const EQVXException&) {
    // A column no enclosing row has: the run per outer value refuses it where it reads it.
    return nullptr;
  }
  // Nearly every outer value is a plain column of the enclosing row: its reference, bound to the
  // live row (no record buffer, no hold), reads it as the column's null and then through the row
  // on every evaluation, which the pass does itself without the calls between.
  pass->column_reads_ = std::vector<TColumnRead>(pass->outer_values_.size());
  for (size_t i = 0; i < pass->outer_values_.size(); ++i) {
    const TQVXExprNode* root = pass->outer_values_[i]->Root();
    if (root == nullptr || !root->IsFieldReference()) continue;
    const auto& column = static_cast<const TQVXExprNodeField&>(*root);
    if (column.Source() != pass->live_row_.get() || column.FieldNo() < 0) continue;
    pass->column_reads_[i].FieldNo = column.FieldNo();
    pass->column_reads_[i].BaseType = column.BaseType();
    pass->column_reads_[i].Column = static_cast<TLiveRow&>(*pass->live_row_).ColumnOf(column.FieldNo());
  }
  return pass;
}

bool TQVXSubqueryKeyedPass::ReadProbes() {
  auto& live_row = static_cast<TLiveRow&>(*live_row_);
  try {
    for (size_t i = 0; i < outer_values_.size(); ++i) {
      TColumnRead& read = column_reads_[i];
      if (read.FieldNo < 0) {
        probes_[i] = outer_values_[i]->GetValue(true);
        continue;
      }
      read.Value.Clear(read.BaseType);
      live_row.Read(read.Value, read.FieldNo, read.Column);
      probes_[i] = &read.Value;
    }
  } catch (const EQVXException&) {
    // A value that cannot be made here is for the run to meet (or not, over no rows).
    return false;
  }
  return true;
}

TQVXSubqueryKeyedAnswers::TLookup TQVXSubqueryKeyedPass::Find() {
  return ReadProbes() ? answers_->Find(probes_) : TQVXSubqueryKeyedAnswers::TLookup::Unsure;
}

std::optional<bool> TQVXSubqueryKeyedPass::HasRows() {
  switch (Find()) {
    case TQVXSubqueryKeyedAnswers::TLookup::Found:
      return true;
    case TQVXSubqueryKeyedAnswers::TLookup::Missing:
      return false;
    case TQVXSubqueryKeyedAnswers::TLookup::Unsure:
      break;
  }
  return std::nullopt;
}

std::optional<int64_t> TQVXSubqueryKeyedPass::Rows() {
  switch (Find()) {
    case TQVXSubqueryKeyedAnswers::TLookup::Found:
      return answers_->Rows();
    case TQVXSubqueryKeyedAnswers::TLookup::Missing:
      return 0;
    case TQVXSubqueryKeyedAnswers::TLookup::Unsure:
      break;
  }
  return std::nullopt;
}

std::optional<int> TQVXSubqueryKeyedPass::Contains(const TQVXVariant& value) {
  if (!ReadProbes()) return std::nullopt;
  // Most probes and values are whole numbers: one look-up of the pair answers.
  if (const std::optional<int> truth = answers_->InAnswer(probes_, value)) return truth;
  switch (answers_->Find(probes_)) {
    case TQVXSubqueryKeyedAnswers::TLookup::Found:
      break;
    case TQVXSubqueryKeyedAnswers::TLookup::Missing:
      // No row: IN is false whatever the value, a null too.
      return 0;
    case TQVXSubqueryKeyedAnswers::TLookup::Unsure:
      return std::nullopt;
  }
  if (value.IsNull()) return -1;
  switch (answers_->Contains(value)) {
    case TQVXSubqueryValueSet::TMatch::Found:
      return 1;
    case TQVXSubqueryValueSet::TMatch::NotFound:
      return answers_->HasNullValue() ? -1 : 0;
    case TQVXSubqueryValueSet::TMatch::Unsure:
      break;
  }
  return std::nullopt;
}

}  // namespace qvx
