#include "engine/executor/refill_key_read.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/components/table_component.h"
#include "engine/executor/table_where_condition.h"
#include "engine/expressions/expr_node.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expr_operators.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/schema/field_def.h"
#include "engine/schema/index_def.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/engine_options.h"
#include "engine/table/field_manager.h"
#include "engine/table/key_seek.h"
#include "engine/table/record_condition.h"
#include "engine/table/record_fields.h"
#include "engine/table/table_data.h"
#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/value_comparison.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// The columns of index the WHERE (condition, on cursor) fixes by equalities from the first on,
// with the values it reads now, written into key (a record buffer of cursor's layout); 0 where
// it fixes none so. A key column must hold whole values that compare as stored (no text, which
// an index may cut or compare without case), and no value may be null. With fixed_key (a key
// buffer as key), the key as it stands after the last column taken is copied there.
int32_t FixedKeyColumns(TQVXRecordCondition& condition, const TQVXLocalCursor& cursor,
                        const TQVXIndexDef& index, uint8_t* key, int32_t at_most,
                        uint8_t* fixed_key = nullptr, std::vector<TQVXExprNode*>* terms = nullptr) {
  TQVXScanSearchCondition fixed(true);
  // Each column taken is an equality: the next may follow it.
  fixed.Kind = sckEqual;
  fixed.KeyBuffer = key;
  fixed.KeySize = cursor.RecordBufferSize();
  fixed.KeyFieldCount = 0;
  fixed.IndexID = index.ObjectID();
  fixed.IndexCondition = 1;
  int32_t count = 0;
  while (count < at_most && count < index.GetColumnCount()) {
    const int32_t field_no = cursor.FieldDefs().IndexOfName(index.GetColumn(count)->FieldName());
    if (field_no < 0) break;
    const TQVXBaseDataType type = cursor.FieldDefs().GetFieldDef(field_no)->BaseType();
    if (IsStringBaseType(type) || IsWideStringBaseType(type) || IsBlobBaseType(type)) break;
    if (!condition.MatchIndexColumn(fixed, index) || fixed.KeyFieldCount != count + 1) break;
    if (fixed.KeyNodes.empty() || fixed.KeyNodes.back() == nullptr ||
        fixed.KeyNodes.back()->Operator() != opEqual || IsFieldNull(key, field_no))
      break;
    ++count;
    if (fixed_key != nullptr) std::memcpy(fixed_key, key, static_cast<size_t>(cursor.KeySize()));
    if (terms != nullptr) terms->push_back(fixed.KeyNodes.back());
  }
  return count;
}

// The whole number a range bound gives the column (of base type column_type), where the value is
// a whole number (not null, no fraction, no text) that the column can hold as it is.
bool WholeBound(const TQVXVariant* value, TQVXBaseDataType column_type, int64_t& bound) {
  if (value == nullptr || value->IsNull() || !IsIntegerBaseType(value->BaseType())) return false;
  const int64_t v = value->GetAsLargeInt();
  int64_t low = std::numeric_limits<int64_t>::min();
  int64_t high = std::numeric_limits<int64_t>::max();
  switch (column_type) {
    case bdtInt8:
      low = std::numeric_limits<int8_t>::min(), high = std::numeric_limits<int8_t>::max();
      break;
    case bdtInt16:
      low = std::numeric_limits<int16_t>::min(), high = std::numeric_limits<int16_t>::max();
      break;
    case bdtInt32:
      low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
      break;
    case bdtInt64:
      break;
    case bdtUInt8:
      low = 0, high = std::numeric_limits<uint8_t>::max();
      break;
    case bdtUInt16:
      low = 0, high = std::numeric_limits<uint16_t>::max();
      break;
    case bdtUInt32:
      low = 0, high = std::numeric_limits<uint32_t>::max();
      break;
    default:
      return false;
  }
  if (v < low || v > high) return false;
  bound = v;
  return true;
}

// The inner column of node, where node names one (no outer column, no function around it). Only
// column nodes call themselves field references: no cast searches the class tree for them.
const TQVXExprNodeField* InnerColumnOf(TQVXExprNode& node) {
  if (!node.IsFieldReference()) return nullptr;
  const auto& column = static_cast<const TQVXExprNodeField&>(node);
  return !column.IsOuter() ? &column : nullptr;
}

// A bound's operand: a constant (a parameter's value among them) or a column of an enclosing row.
TQVXExprNode* BoundOperand(TQVXExprNode& node) {
  if (node.IsConstant()) return &node;
  if (!node.IsFieldReference()) return nullptr;
  return static_cast<const TQVXExprNodeField&>(node).IsOuter() ? &node : nullptr;
}

// The operand giving the value of term where term is an equality of table field field_no with a
// bound's operand (either way round); nullptr otherwise.
TQVXExprNode* EqualityValueOf(TQVXExprNode& term, int32_t field_no) {
  auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&term);
  if (comparison == nullptr || comparison->OperandCount() != 2 || comparison->Quantifier() != 0 ||
      comparison->PartialKey() || comparison->Operator() != opEqual)
    return nullptr;
  for (int32_t i = 0; i < 2; ++i) {
    const TQVXExprNodeField* column = InnerColumnOf(comparison->Operand(i));
    if (column != nullptr && column->FieldNo() == field_no) return BoundOperand(comparison->Operand(1 - i));
  }
  return nullptr;
}

// Whether term is where's root or one of its root's terms.
bool IsTermOf(const TQVXExprNode& root, const TQVXExprNode* term) {
  if (&root == term) return true;
  for (int32_t i = 0; i < root.OperandCount(); ++i) {
    if (&root.Operand(i) == term) return true;
  }
  return false;
}

// The value bounds the AND terms of where set on table field field_no (a whole-number column of
// base type type) as their values read now: the greatest lower and the least upper one, in value
// order. A term whose bound is no whole number the column holds is left out: the bounds taken
// hold every row the WHERE passes all the same, and the WHERE is tested on each row read.
void RangeBounds(const TQVXExpression& where, int32_t field_no, TQVXBaseDataType type,
                 std::optional<int64_t>& lower, std::optional<int64_t>& upper) {
  lower.reset();
  upper.reset();
  TQVXExprNode* root = where.Root();
  if (root == nullptr) return;
  const auto take = [&](bool is_lower, TQVXExprNode* operand) {
    int64_t bound = 0;
    if (operand == nullptr || !WholeBound(operand->GetValue(), type, bound)) return;
    std::optional<int64_t>& side = is_lower ? lower : upper;
    if (!side || (is_lower ? bound > *side : bound < *side)) side = bound;
  };
  const auto term = [&](TQVXExprNode& node) {
    if (auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&node)) {
      if (comparison->OperandCount() != 2 || comparison->Quantifier() != 0 || comparison->PartialKey())
        return;
      uint8_t op = comparison->Operator();
      if (op != opGreater && op != opGreaterOrEqual && op != opLess && op != opLessOrEqual) return;
      int32_t column_at = -1;
      for (int32_t i = 0; i < 2; ++i) {
        const TQVXExprNodeField* column = InnerColumnOf(comparison->Operand(i));
        if (column != nullptr && column->FieldNo() == field_no) column_at = i;
      }
      if (column_at < 0) return;
      if (column_at == 1) op = MirroredOperator(op);
      take(op == opGreater || op == opGreaterOrEqual, BoundOperand(comparison->Operand(1 - column_at)));
      return;
    }
    if (node.Operator() != opBetween || node.OperandCount() != 3 ||
        dynamic_cast<TQVXExprNodeBoolean*>(&node) == nullptr)
      return;
    const TQVXExprNodeField* column = InnerColumnOf(node.Operand(0));
    if (column == nullptr || column->FieldNo() != field_no) return;
    take(true, BoundOperand(node.Operand(1)));
    take(false, BoundOperand(node.Operand(2)));
  };
  if (root->Operator() == opAnd && dynamic_cast<TQVXExprNodeBoolean*>(root) != nullptr) {
    for (int32_t i = 0; i < root->OperandCount(); ++i) term(root->Operand(i));
  } else {
    term(*root);
  }
}

// The table fields (those numbered below 64) that the AND terms of where compare with something
// (=, <, <=, >, >=, BETWEEN): an index whose first column is none of them serves no read.
uint64_t ComparedColumns(const TQVXExpression& where) {
  uint64_t columns = 0;
  TQVXExprNode* root = where.Root();
  if (root == nullptr) return columns;
  const auto note = [&columns](TQVXExprNode& operand) {
    const TQVXExprNodeField* column = InnerColumnOf(operand);
    if (column != nullptr && column->FieldNo() >= 0 && column->FieldNo() < 64)
      columns |= uint64_t{1} << column->FieldNo();
  };
  const auto term = [&](TQVXExprNode& node) {
    const uint8_t op = node.Operator();
    if (op == opBetween && node.OperandCount() == 3) {
      note(node.Operand(0));
    } else if ((op == opEqual || op == opGreater || op == opGreaterOrEqual || op == opLess ||
                op == opLessOrEqual) &&
               node.OperandCount() == 2) {
      note(node.Operand(0));
      note(node.Operand(1));
    }
  };
  // A hint only: any node of the AND operator is taken for the AND of its terms.
  if (root->Operator() == opAnd) {
    for (int32_t i = 0; i < root->OperandCount(); ++i) term(root->Operand(i));
  } else {
    term(*root);
  }
  return columns;
}

// Whether an index of cursor (the one it steps along, where it steps along one) may serve a read
// of where: its first column is compared by a term of where, or is numbered past the columns
// ComparedColumns notes.
bool SomeIndexMayServe(const TQVXLocalCursor& cursor, const TQVXExpression& where, int32_t order_index) {
  const uint64_t compared = ComparedColumns(where);
  if (compared == 0 && cursor.FieldDefs().GetCount() <= 64) return false;
  for (int32_t i = 0; i < cursor.IndexDefs().GetCount(); ++i) {
    const TQVXIndexDef& index = *cursor.IndexDefs().GetIndexDef(i);
    if (index.Temporary() != 0 || index.GetColumnCount() == 0 ||
        (order_index != -1 && index.ObjectID() != order_index))
      continue;
    const int32_t field_no = cursor.FieldDefs().IndexOfName(index.GetColumn(0)->FieldName());
    if (field_no >= 64 || (field_no >= 0 && (compared >> field_no & 1u) != 0)) return true;
  }
  return false;
}

// The range after the first fixed columns of index (the WHERE's equalities, written into key
// already): the column at fixed, a whole-number one, bounded now by the WHERE's terms. Each bound
// found goes into start (the one first in the index's order) or stop as the next key column,
// after the equalities copied there. False where no bound serves: the column is no whole-number
// one, no term bounds it, or (fixed 0) nothing bounds where the index's walk starts.
bool MakeRange(const TQVXExpression& where, TQVXLocalCursor& cursor, const TQVXIndexDef& index, int32_t fixed,
               const uint8_t* key, uint8_t* start, uint8_t* stop, TQVXVariant& scratch, int32_t& field_no,
               bool& descending, int32_t& start_count, int32_t& stop_count) {
  if (fixed >= index.GetColumnCount()) return false;
  field_no = cursor.FieldDefs().IndexOfName(index.GetColumn(fixed)->FieldName());
  if (field_no < 0) return false;
  const TQVXBaseDataType type = cursor.FieldDefs().GetFieldDef(field_no)->BaseType();
  if (!IsIntegerBaseType(type)) return false;
  descending = index.GetColumn(fixed)->Descending() != 0;
  std::optional<int64_t> lower;
  std::optional<int64_t> upper;
  RangeBounds(where, field_no, type, lower, upper);
  // A descending column keeps its greater values first.
  const std::optional<int64_t>& first = descending ? upper : lower;
  const std::optional<int64_t>& last = descending ? lower : upper;
  if ((!first && !last) || (fixed == 0 && !first)) return false;
  const auto size = static_cast<size_t>(cursor.KeySize());
  if (start != key) std::memcpy(start, key, size);
  std::memcpy(stop, key, size);
  start_count = fixed;
  stop_count = fixed;
  if (first) {
    scratch.SetAsLargeInt(*first);
    cursor.SetFieldValue(scratch, field_no, true, start);
    start_count = fixed + 1;
  }
  if (last) {
    scratch.SetAsLargeInt(*last);
    cursor.SetFieldValue(scratch, field_no, true, stop);
    stop_count = fixed + 1;
  }
  return true;
}

}  // namespace

std::unique_ptr<TQVXRefillKeyRead> TQVXRefillKeyRead::For(TQVXTable& table) {
  TQVXLocalCursor* base = table.Cursor();
  if (base == nullptr || base->TableData() == nullptr || !table.Active()) return nullptr;
  TQVXRecordCondition* condition = base->Restrictions().ConditionExpression;
  const TQVXCursorRestrictions& restrictions = base->Restrictions();
  // The table's own restrictions decide which rows it shows. Stepped along an index, it shows
  // them in that index's order: only that index may be read then, and its key's rows are shown
  // in the order the index keeps them.
  const int32_t order_index = base->IndexID();
  if (condition == nullptr || base->HasRange() || base->IsDistinct() ||
      restrictions.FilterExpression != nullptr || restrictions.FilterRecordCallback != nullptr ||
      base->TableData()->FieldManager()->HasBlobFields())
    return nullptr;
  // A range is read from the terms of a query's WHERE.
  const auto* where_condition = dynamic_cast<const TQVXTableWhereCondition*>(condition);
  const TQVXExpression* where = where_condition != nullptr ? where_condition->Expression() : nullptr;
  // Most WHEREs fix no index's first column: they are told apart before any key is made.
  if (where != nullptr && !SomeIndexMayServe(*base, *where, order_index)) return nullptr;
  // The index whose first columns the WHERE fixes most of, a range after them counting half a
  // column; a temporary one may be another's.
  const TQVXIndexDef* chosen = nullptr;
  int32_t chosen_count = 0;
  // The equalities matched to the key columns of the index chosen, and of the one tried.
  std::vector<TQVXExprNode*> chosen_terms;
  std::vector<TQVXExprNode*> index_terms;
  TRange chosen_range;
  uint8_t* trial_key = base->AllocKeyBuffer();
  // The key of the index chosen, as the first Read would make it, and the one tried; the stop
  // key of a range.
  uint8_t* chosen_key = base->AllocKeyBuffer();
  uint8_t* index_key = base->AllocKeyBuffer();
  uint8_t* chosen_stop = base->AllocKeyBuffer();
  uint8_t* index_stop = base->AllocKeyBuffer();
  auto free_keys = rtl::ScopeExit([&] {
    base->FreeRecordBuffer(trial_key);
    base->FreeRecordBuffer(chosen_key);
    base->FreeRecordBuffer(index_key);
    base->FreeRecordBuffer(chosen_stop);
    base->FreeRecordBuffer(index_stop);
  });
  TQVXVariant scratch;
  try {
    for (int32_t i = 0; i < base->IndexDefs().GetCount(); ++i) {
      const TQVXIndexDef& index = *base->IndexDefs().GetIndexDef(i);
      if (index.Temporary() != 0 || index.GetColumnCount() == 0 ||
          (order_index != -1 && index.ObjectID() != order_index))
        continue;
      base->InitKeyBuffer(trial_key);
      base->InitKeyBuffer(index_key);
      index_terms.clear();
      const int32_t count = FixedKeyColumns(*condition, *base, index, trial_key, index.GetColumnCount(),
                                            index_key, &index_terms);
      TRange range;
      if (where != nullptr && table.EngineOptions().TableKeyRowsLent)
        range.Taken = MakeRange(*where, *base, index, count, index_key, index_key, index_stop, scratch,
                                range.FieldNo, range.Descending, range.StartFieldCount, range.StopFieldCount);
      if (count * 2 + (range.Taken ? 1 : 0) > chosen_count * 2 + (chosen_range.Taken ? 1 : 0)) {
        chosen = &index;
        chosen_count = count;
        chosen_range = range;
        std::swap(chosen_key, index_key);
        std::swap(chosen_stop, index_stop);
        std::swap(chosen_terms, index_terms);
      }
    }
  } catch (const std::exception&) {
    // A value the WHERE cannot put in a key now: the table is read its own way.
    chosen = nullptr;
  }
  if (chosen == nullptr) return nullptr;
  std::unique_ptr<TQVXRefillKeyRead> read =
      table.EngineOptions().KeyReadKeptWithTable ? TakeHeld(table, *chosen) : nullptr;
  if (read == nullptr) {
    TQVXCursorTarget target(base->TableName(), chosen->Name(), base->Options());
    target.Options.ReadOnly = 1;
    auto cursor = std::make_unique<TQVXLocalCursor>(base->LocalSession(), std::move(target));
    try {
      cursor->OpenOnTableData(*base->TableData());
    } catch (const std::exception&) {
      // The table is read its own way, as it was when this read was not asked for.
      return nullptr;
    }
    // The rows the cursor reads are read by the table's record layout.
    if (cursor->IndexID() != chosen->ObjectID() || cursor->DataSize() != base->DataSize() ||
        cursor->RecordBufferSize() != base->RecordBufferSize() || cursor->KeySize() != base->KeySize())
      return nullptr;
    read.reset(new TQVXRefillKeyRead(table, std::move(cursor)));
  }
  read->SetShape(chosen_count, chosen_range);
  read->KeepKeyTerms(where, chosen_terms);
  // The first Read follows with the WHERE's values as they are now: it takes the keys made here.
  std::memcpy(read->seek_->Key(), chosen_key, static_cast<size_t>(base->KeySize()));
  if (chosen_range.Taken)
    std::memcpy(read->seek_->StopKey(), chosen_stop, static_cast<size_t>(base->KeySize()));
  read->key_made_ = true;
  read->order_index_ = order_index;
  read->in_index_order_ = order_index != -1;
  return read;
}

std::unique_ptr<TQVXRefillKeyRead> TQVXRefillKeyRead::TakeHeld(TQVXTable& table, const TQVXIndexDef& index) {
  // Parts of another reader (a join's hash table of the table's records) stay where they are.
  std::unique_ptr<TQVXRefillKeyRead> read = table.TakeReaderParts<TQVXRefillKeyRead>();
  const TQVXLocalCursor& base = *table.Cursor();
  // The rows the cursor reads are read by the table's record layout.
  if (read == nullptr || &read->table_ != &table || read->cursor_->TableData() != base.TableData() ||
      read->cursor_->IndexID() != index.ObjectID() || read->cursor_->DataSize() != base.DataSize() ||
      read->cursor_->RecordBufferSize() != base.RecordBufferSize() ||
      read->cursor_->KeySize() != base.KeySize())
    return nullptr;
  read->condition_ = base.Restrictions().ConditionExpression;
  read->seek_->SetCondition(read->condition_);
  return read;
}

void TQVXRefillKeyRead::SetShape(int32_t key_field_count, const TRange& range) {
  // A range's column counts in the seek's key: the seek reads runs only where its type allows.
  const int32_t seek_count = key_field_count + (range.Taken ? 1 : 0);
  if (key_field_count_ != key_field_count || range_.Taken != range.Taken ||
      seek_->KeyFieldCount() != seek_count)
    seek_->SetKeyFieldCount(seek_count);
  key_field_count_ = key_field_count;
  range_ = range;
}

bool TQVXRefillKeyRead::StillFits() const {
  const TQVXLocalCursor* base = table_.Cursor();
  if (base == nullptr || !table_.Active() || base->TableData() != cursor_->TableData()) return false;
  const TQVXCursorRestrictions& restrictions = base->Restrictions();
  return restrictions.ConditionExpression == condition_ && base->IndexID() == order_index_ &&
         !base->HasRange() && !base->IsDistinct() && restrictions.FilterExpression == nullptr &&
         restrictions.FilterRecordCallback == nullptr;
}

void TQVXRefillKeyRead::GiveBack(std::unique_ptr<TQVXRefillKeyRead> read) noexcept {
  if (read == nullptr) return;
  TQVXTable& table = read->table_;
  // A seek that reads runs sets no range on its cursor: letting its last key go undoes nothing.
  // Parts another reader keeps with the table (a join's hash table of its records, which costs
  // more to make anew than a cursor) are not replaced.
  if (!table.EngineOptions().KeyReadKeptWithTable || table.Cursor() == nullptr || read->failed_ ||
      !read->seek_->ReadsRuns() || table.HoldsReaderParts())
    return;
  // The condition and the rows are the statement's: they go with it. Room for a long key's rows
  // is not held between statements.
  read->seek_->Release();
  read->seek_->SetCondition(nullptr);
  read->condition_ = nullptr;
  read->where_ = nullptr;
  read->where_root_ = nullptr;
  read->key_terms_.clear();
  read->key_terms_are_where_ = false;
  read->key_made_ = false;
  read->rows_.clear();
  read->order_.clear();
  read->at_ = 0;
  if (read->rows_.capacity() > table.EngineOptions().KeptKeyReadRowBytes) {
    std::vector<uint8_t>().swap(read->rows_);
    std::vector<TRowPlace>().swap(read->order_);
  }
  table.HoldReaderParts(std::move(read));
}

TQVXRefillKeyRead::TQVXRefillKeyRead(TQVXTable& table, std::unique_ptr<TQVXLocalCursor> cursor)
    : table_(table),
      condition_(table.Cursor()->Restrictions().ConditionExpression),
      cursor_(std::move(cursor)),
      row_size_(static_cast<size_t>(cursor_->DataSize())) {
  // The seek tests the whole WHERE on each row, the key's own terms among them.
  seek_ = std::make_unique<TQVXKeySeek>(*cursor_, condition_);
}

TQVXRefillKeyRead::~TQVXRefillKeyRead() {
  // The seek lets go of its buffers through the cursor.
  seek_.reset();
  cursor_->FreeRecordBuffer(null_row_);
  cursor_.reset();
}

void TQVXRefillKeyRead::KeepKeyTerms(const TQVXExpression* where, const std::vector<TQVXExprNode*>& terms) {
  key_terms_.clear();
  where_ = where;
  where_root_ = where != nullptr ? where->Root() : nullptr;
  if (where_root_ == nullptr || terms.size() != static_cast<size_t>(key_field_count_)) return;
  const TQVXIndexDef* index = cursor_->IndexDefs().FindIndexDef(cursor_->IndexName());
  if (index == nullptr) return;
  for (int32_t k = 0; k < key_field_count_; ++k) {
    const int32_t field_no = cursor_->FieldDefs().IndexOfName(index->GetColumn(k)->FieldName());
    TQVXExprNode* term = terms[static_cast<size_t>(k)];
    TQVXExprNode* value = field_no >= 0 && term != nullptr ? EqualityValueOf(*term, field_no) : nullptr;
    if (value == nullptr || !IsTermOf(*where_root_, term)) {
      key_terms_.clear();
      return;
    }
    const TQVXFieldDef& field = *cursor_->FieldDefs().GetFieldDef(field_no);
    key_terms_.push_back({term, value, field_no, field.BufferOffset(), field.BufferSize(), field.BaseType()});
  }
  key_terms_are_where_ = KeyTermsAreWhere();
}

bool TQVXRefillKeyRead::KeyTermsAreWhere() const {
  if (key_terms_.empty() || where_root_ == nullptr) return false;
  // Whole numbers the index holds are equal exactly where the WHERE's equality finds them so;
  // other types may hold values that compare equal one way and not the other.
  for (const TKeyTerm& term : key_terms_)
    if (!IsIntegerBaseType(term.Type)) return false;
  const auto is_key_term = [this](const TQVXExprNode* node) {
    return std::any_of(key_terms_.begin(), key_terms_.end(),
                       [node](const TKeyTerm& term) { return term.Term == node; });
  };
  if (is_key_term(where_root_)) return true;
  if (where_root_->Operator() != opAnd || dynamic_cast<const TQVXExprNodeBoolean*>(where_root_) == nullptr ||
      where_root_->OperandCount() < 1)
    return false;
  for (int32_t i = 0; i < where_root_->OperandCount(); ++i)
    if (!is_key_term(&where_root_->Operand(i))) return false;
  return true;
}

bool TQVXRefillKeyRead::WriteKeptKey() {
  if (key_terms_.empty() || where_->Root() != where_root_) return false;
  uint8_t* key = seek_->Key();
  for (const TKeyTerm& term : key_terms_) {
    if (!IsTermOf(*where_root_, term.Term)) return false;
    // The term's value now, as the column holds it: one it cannot hold exactly (a fraction on a
    // whole-number column) would make the key answer another question than the term.
    const TQVXVariant* value = term.Value->GetValue();
    if (value == nullptr || value->IsNull()) return false;
    // A whole number of the column's own type is held as it is.
    if (IsIntegerBaseType(term.Type) && value->BaseType() == term.Type && value->DataSize() == term.Size) {
      std::memcpy(key + term.Offset, value->Data(), static_cast<size_t>(term.Size));
      SetFieldNull(key, term.FieldNo, false);
      continue;
    }
    try {
      cursor_->SetFieldValue(*value, term.FieldNo, true, key);
    } catch (const rtl::Exception&) {
      return false;
    }
    if (IsFieldNull(key, term.FieldNo) ||
        CompareSizedValues(key + term.Offset, term.Size, value->Data(), value->DataSize(), term.Type,
                           value->BaseType(), false, false, -1, false) != crEqual)
      return false;
  }
  return true;
}

bool TQVXRefillKeyRead::MakeKey(bool& kept_key_written) {
  seek_->ClearKey();
  // Each equality matched by For gives its column's value: any equality of the WHERE on that
  // column serves as well as another, each row being tested against the whole WHERE.
  kept_key_written = WriteKeptKey();
  if (kept_key_written && !range_.Taken) return true;
  const TQVXIndexDef* index = cursor_->IndexDefs().FindIndexDef(cursor_->IndexName());
  if (index == nullptr) return false;
  if (!kept_key_written) {
    seek_->ClearKey();
    if (FixedKeyColumns(*condition_, *cursor_, *index, seek_->Key(), key_field_count_) != key_field_count_)
      return false;
  }
  if (!range_.Taken) return true;
  const auto* where_condition = dynamic_cast<const TQVXTableWhereCondition*>(condition_);
  if (where_condition == nullptr || where_condition->Expression() == nullptr) return false;
  TRange range;
  TQVXVariant scratch;
  if (!MakeRange(*where_condition->Expression(), *cursor_, *index, key_field_count_, seek_->Key(),
                 seek_->Key(), seek_->StopKey(), scratch, range.FieldNo, range.Descending,
                 range.StartFieldCount, range.StopFieldCount))
    return false;
  range_.StartFieldCount = range.StartFieldCount;
  range_.StopFieldCount = range.StopFieldCount;
  return true;
}

bool TQVXRefillKeyRead::Read() {
  rows_.clear();
  order_.clear();
  at_ = order_.size();
  const TQVXTableData& data = *cursor_->TableData();
  try {
    // The key For made came from the WHERE's matching, not from the kept terms' exact values:
    // the rows are tested then.
    bool key_answers_where = false;
    if (!std::exchange(key_made_, false)) {
      if (!MakeKey(key_answers_where)) return false;
    }
    key_answers_where =
        key_answers_where && key_terms_are_where_ && !range_.Taken && table_.EngineOptions().KeyReadTrustsKey;
    seek_->SetCondition(key_answers_where ? nullptr : condition_);
    bool found = false;
    if (!range_.Taken) {
      found = seek_->Seek();
    } else if (!seek_->SeekRange(range_.StartFieldCount, range_.StopFieldCount, found)) {
      // The range cannot be read in one go: the table is stepped.
      return false;
    }
    const bool rows_stay = seek_->RowsStayUntilNextSeek();
    for (; found; found = seek_->Next()) {
      const TQVXRowLoan& row = seek_->Row();
      const size_t offset = rows_.size();
      if (!rows_stay) rows_.insert(rows_.end(), row.Record, row.Record + row_size_);
      // Rows shown in the index's order need no record number to be sorted by.
      order_.push_back({in_index_order_ ? 0 : data.RecordIDToRecordNo(row.RecordID), offset,
                        rows_stay ? row.Record : nullptr, row.RecordID});
    }
    if (!rows_stay)
      for (TRowPlace& place : order_) place.Record = rows_.data() + place.Offset;
  } catch (const std::exception&) {
    // The table's own reading meets whatever failed here (a value the column cannot hold, a term
    // that fails on a row, a damaged page) as it would have: the rows are read that way instead.
    // The seek may stand anywhere now: it is not kept for another statement.
    failed_ = true;
    rows_.clear();
    order_.clear();
    at_ = 0;
    return false;
  }
  // The plan shows the search the read stands for: the index walked over the key's range.
  TQVXSearchNote note;
  note.Searched = true;
  note.IndexID = cursor_->IndexID();
  if (range_.Taken) {
    note.StartKind = static_cast<uint8_t>(sckGreaterOrEqual);
    note.StopKind = static_cast<uint8_t>(range_.StopFieldCount > 0 ? sckLessOrEqual : sckNone);
    note.StartFieldCount = range_.StartFieldCount;
    note.StopFieldCount = range_.StopFieldCount;
  } else {
    note.StartKind = note.StopKind = static_cast<uint8_t>(sckEqual);
    note.StartFieldCount = note.StopFieldCount = key_field_count_;
  }
  table_.Cursor()->NoteSearch(note);
  // The table's search gives its rows in the order of their records (its bitmap's); stepped
  // along the index read, in the index's order, the order the seek found them in.
  if (!in_index_order_)
    std::sort(order_.begin(), order_.end(),
              [](const TRowPlace& a, const TRowPlace& b) { return a.RecordNo < b.RecordNo; });
  at_ = 0;
  return true;
}

void TQVXRefillKeyRead::First(TQVXLentRow& shown) {
  at_ = 0;
  Show(shown);
}

void TQVXRefillKeyRead::Next(TQVXLentRow& shown) {
  if (at_ < order_.size()) ++at_;
  Show(shown);
}

void TQVXRefillKeyRead::ShowNullRow(TQVXLentRow& shown) {
  if (null_row_ == nullptr) {
    null_row_ = cursor_->AllocRecordBuffer();
    cursor_->InitRecord(null_row_, false);
  }
  shown.Show(TQVXRowLoan{null_row_, TQVXRecordID()});
}

void TQVXRefillKeyRead::Show(TQVXLentRow& shown) const {
  // Past the last row, the last one stays shown, as a table stepped past its last row stands on it.
  if (order_.empty()) return;
  const TRowPlace& place = order_[std::min(at_, order_.size() - 1)];
  shown.Show(TQVXRowLoan{place.Record, place.RecordID});
}

}  // namespace qvx
