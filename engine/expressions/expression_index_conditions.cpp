// The index half of an expression: which of its AND terms an index of the table can answer, how
// a condition on a multi-column index grows by its next column, and how the terms that the
// chosen index conditions settle leave the tree for a scan and come back afterwards.

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/core/value_buffer.h"
#include "engine/expressions/column_source.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expr_operators.h"
#include "engine/expressions/expression.h"
#include "engine/schema/definition_names.h"
#include "engine/schema/index_defs.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/cursor.h"
#include "engine/table/record_fields.h"
#include "engine/values/value_comparison.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

namespace {

// Decides which AND terms of an expression an index of the table can answer and turns them into
// scan search conditions. FillScanConditions offers each top-level AND term, or the root alone, to
// every index at its first column. MatchIndexColumn lets an existing condition grow by one more
// index column taken from a fitting term. FillIndexUnion builds walks for trees of OR, AND, IN,
// BETWEEN and comparisons. Each key field records its origin and node, so RemoveIndexedConditions
// can park settled terms in detached_ and AddCondition can put them back; the three planning entry
// points give up when the expression's column source has no table cursor.
bool IsAnd(const TQVXExprNode& node) {
  return node.Operator() == opAnd && dynamic_cast<const TQVXExprNodeBoolean*>(&node);
}

// Only an IS NULL or IS NOT NULL on a boolean node with exactly one operand counts; any other
// shape is never offered to an index as a null test.
bool IsNullTest(const TQVXExprNode& node) {
  return (node.Operator() == opIsNull || node.Operator() == opIsNotNull) &&
         dynamic_cast<const TQVXExprNodeBoolean*>(&node) != nullptr && node.OperandCount() == 1;
}

// Only column nodes call themselves field references: other operands skip the cast's search of
// the whole class tree, which the planning of every statement pays per comparison operand.
TQVXExprNodeField* AsColumn(TQVXExprNode& node) {
  return node.IsFieldReference() ? dynamic_cast<TQVXExprNodeField*>(&node) : nullptr;
}

// A column of an enclosing query is refused here: its value is fixed for the current outer row, so
// FindIndexOperands treats it as a key and never as the indexed column.
TQVXExprNodeField* InnerColumn(TQVXExprNode& node) {
  auto* field = AsColumn(node);
  return field != nullptr && !field->IsOuter() ? field : nullptr;
}

// The operands of a comparison that an index can use: the column C (possibly under UPPER or
// LOWER) and the key K (a constant or an outer column).
struct IndexOperands {
  TQVXExprNodeField* Column = nullptr;
  TQVXExprNode* Key = nullptr;
  // Set when the column is the right operand, so callers mirror the operator: 5 < X is planned as
  // X > 5.
  bool ColumnIsSecond = false;
  uint8_t CaseFunction = opNone;  // opUpper or opLower around the column
  // Starts as the comparison's own setting and is forced on when UPPER or LOWER wraps the column.
  bool IgnoreCase = false;
};

// Looks at both operands, so the column may stand on either side. If both operands are inner
// columns, the second overwrites the first and no key is found, so the comparison is refused.
bool FindIndexOperands(TQVXExprNodeComparison& comparison, IndexOperands& found) {
  // Reset first: the caller may reuse the same struct for several comparisons.
  found = IndexOperands{};
  found.IgnoreCase = comparison.IgnoreCase();
  // Only plain two-operand comparisons without a quantifier are considered.
  if (comparison.OperandCount() != 2 || comparison.Quantifier() != 0) return false;
  for (int32_t i = 0; i < 2; ++i) {
    TQVXExprNode& operand = comparison.Operand(i);
    if (TQVXExprNodeField* column = InnerColumn(operand)) {
      found.Column = column;
      found.ColumnIsSecond = i == 1;
      found.CaseFunction = opNone;
      continue;
    }
    if ((operand.Operator() == opUpper || operand.Operator() == opLower) && operand.OperandCount() == 1) {
      if (TQVXExprNodeField* column = InnerColumn(operand.Operand(0))) {
        found.Column = column;
        found.ColumnIsSecond = i == 1;
        found.CaseFunction = operand.Operator();
        continue;
      }
    }
    auto* outer = AsColumn(operand);
    // Constants and outer columns become the key; any other expression leaves Key unset and the
    // comparison is refused.
    if (operand.IsConstant() || (outer != nullptr && outer->IsOuter())) found.Key = &operand;
  }
  if (found.Column == nullptr || found.Key == nullptr) return false;
  if (found.CaseFunction != opNone) {
    // UPPER(Name) = 'SMITH' may use a case-insensitive index on Name; 'Smith' never matches.
    TQVXVariant* value = found.Key->GetValue();
    // Only a non-null string key can be checked against its cased form; any other key refuses the
    // case-wrapped column.
    if (value == nullptr || value->IsNull() || !value->IsString()) return false;
    const std::string text = value->GetAsString();
    const std::string cased =
        found.CaseFunction == opUpper ? rtl::AnsiUpperCase(text) : rtl::AnsiLowerCase(text);
    if (cased != text) return false;
    // The index must then be case-insensitive, which OperandsCanUseIndex checks against this flag
    // for string columns.
    found.IgnoreCase = true;
  }
  return true;
}

TQVXCursor* CursorOf(const TQVXExpression& expression) {
  TQVXColumnSource* source = expression.Cursor();
  // nullptr when there is no column source or the source has no table cursor.
  return source != nullptr ? source->TableCursor() : nullptr;
}

const TQVXFieldDef* TableField(TQVXCursor& cursor, const TQVXExprNodeField& column) {
  const int32_t field_no = column.FieldNo();
  // A field number outside the table's field definitions gives nullptr rather than a definition.
  if (field_no < 0 || field_no >= cursor.FieldDefs().GetCount()) return nullptr;
  return cursor.FieldDefs().GetFieldDef(field_no);
}

// Compares the table field's name with the index's column name at position. Only position 0 also
// checks ownership: a temporary index serves only the session that owns it, and deeper positions
// extend a condition that already passed this check.
bool ColumnAtPosition(TQVXCursor& cursor, const TQVXExprNodeField& column, int32_t position,
                      const TQVXIndexDef& index_def, int32_t session_id) {
  if (position < 0 || position >= index_def.GetColumnCount()) return false;
  const TQVXFieldDef* field = TableField(cursor, column);
  if (field == nullptr) return false;
  if (!SameIdentifier(field->Name(), index_def.GetColumn(position)->FieldName())) return false;
  return position > 0 || index_def.Temporary() == 0 || index_def.OwnerSessionID() == session_id;
}

// The key value written as the column's field gives the value back: a key that the column's
// type cannot hold exactly (5.5 for an integer column) would make the index answer another
// question than the comparison.
bool KeyValueFits(TQVXCursor& cursor, const TQVXFieldDef& field, int32_t field_no, const TQVXVariant& value,
                  bool ignore_case) {
  // A zeroed record-sized scratch buffer receives the key as the field would store it, and the
  // stored bytes are then compared with the key's own bytes. Example: 5.5 written into an integer
  // field comes back as a different number, so the result is not crEqual and the key is refused.
  TQVXValueBuffer scratch(cursor.RecordBufferSize());
  std::memset(scratch.Data(), 0, static_cast<size_t>(scratch.Size()));
  try {
    cursor.SetFieldValue(value, field_no, true, scratch.Data());
    return CompareSizedValues(scratch.Data() + field.BufferOffset(), field.BufferSize(), value.Data(),
                              value.DataSize(), field.BaseType(), value.BaseType(), false, false, -1,
                              ignore_case) == crEqual;
  } catch (const rtl::Exception&) {
    // A conversion that raises means the column cannot hold the key at all.
    return false;
  }
}

// operands: what FindIndexOperands found in comparison, which no index changes.
bool OperandsCanUseIndex(TQVXCursor& cursor, TQVXExprNodeComparison& comparison,
                         const IndexOperands& operands, int32_t position, uint8_t previous_kind,
                         const TQVXIndexDef& index_def, int32_t session_id) {
  // Checks run from cheapest to dearest: KeyValueFits, which allocates a buffer and converts,
  // comes last.
  if (!ColumnAtPosition(cursor, *operands.Column, position, index_def, session_id)) return false;
  const TQVXFieldDef& field = *TableField(cursor, *operands.Column);
  const TQVXBaseDataType type = field.BaseType();
  if (IsBlobBaseType(type)) return false;
  // A string column needs the index's case sensitivity to match the comparison's: a
  // case-insensitive comparison cannot be answered by a case-sensitive index, nor the other way
  // round.
  if (IsStringBaseType(type) &&
      (index_def.GetColumn(position)->CaseInsensitive() != 0) != operands.IgnoreCase) {
    return false;
  }
  if (comparison.PartialKey()) return false;
  const uint8_t op = comparison.Operator();
  // Not-equal and every other operator cannot bound an index walk.
  if (op != opEqual && op != opGreater && op != opLess && op != opGreaterOrEqual && op != opLessOrEqual)
    return false;
  if (IsStringBaseType(type) && operands.Key->GetDataSize() >= operands.Column->GetDataSize()) return false;
  // Past the first column, only an equality can extend a prefix of equalities. With an index on
  // (A, B), A = 1 AND B = 2 uses both columns; A > 1 AND B = 2 and A = 1 AND B > 2 stop after the
  // first.
  if (position > 0 && (previous_kind != sckEqual || op != opEqual)) return false;
  TQVXVariant* key = operands.Key->GetValue();
  if (key == nullptr) return false;
  // A comparison that is False for a null finds nothing through a null key.
  if (key->IsNull()) return !comparison.KeepNullResults() && op == opEqual;
  return KeyValueFits(cursor, field, operands.Column->FieldNo(), *key, operands.IgnoreCase);
}

// Finds the operands again on each call; FillScanConditions avoids this by calling
// OperandsCanUseIndex directly.
bool ComparisonCanUseIndex(TQVXCursor& cursor, TQVXExprNodeComparison& comparison, int32_t position,
                           uint8_t previous_kind, const TQVXIndexDef& index_def, int32_t session_id) {
  IndexOperands operands;
  if (!FindIndexOperands(comparison, operands)) return false;
  return OperandsCanUseIndex(cursor, comparison, operands, position, previous_kind, index_def, session_id);
}

// Accepts the column bare or under UPPER or LOWER; case does not change whether a value is null.
TQVXExprNodeField* NullTestColumn(TQVXExprNode& node) {
  TQVXExprNode& operand = node.Operand(0);
  if (TQVXExprNodeField* column = InnerColumn(operand)) return column;
  if ((operand.Operator() == opUpper || operand.Operator() == opLower) && operand.OperandCount() == 1) {
    return InnerColumn(operand.Operand(0));
  }
  return nullptr;
}

bool NullTestCanUseIndex(TQVXCursor& cursor, TQVXExprNode& node, int32_t position, uint8_t previous_kind,
                         const TQVXIndexDef& index_def, int32_t session_id) {
  TQVXExprNodeField* column = NullTestColumn(node);
  if (column == nullptr || !ColumnAtPosition(cursor, *column, position, index_def, session_id)) return false;
  // At the first column both tests qualify. Deeper, only IS NULL after an equality does, because
  // the null key is a single value that extends an equal prefix.
  return position == 0 || (node.Operator() == opIsNull && previous_kind == sckEqual);
}

bool CanUseIndex(TQVXCursor& cursor, TQVXExprNode& node, int32_t position, uint8_t previous_kind,
                 const TQVXIndexDef& index_def, int32_t session_id) {
  if (auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&node)) {
    return ComparisonCanUseIndex(cursor, *comparison, position, previous_kind, index_def, session_id);
  }
  if (IsNullTest(node))
    return NullTestCanUseIndex(cursor, node, position, previous_kind, index_def, session_id);
  return false;
}

// KeyOrigins and KeyNodes grow in step with the key fields, one entry per field written, which
// lets RemoveIndexedConditions trace each key field back to the term that produced it.
void AddKeyValue(const TQVXVariant& value, TQVXCursor& cursor, int32_t field_no,
                 TQVXScanSearchCondition& condition, TQVXScanConditionExpression* origin,
                 TQVXExprNode* node) {
  cursor.SetFieldValue(value, field_no, true, condition.KeyBuffer);
  ++condition.KeyFieldCount;
  condition.KeyOrigins.push_back(origin);
  condition.KeyNodes.push_back(node);
}

// A new index condition on the first column of index_def, its key buffer a record buffer of
// the cursor.
void StartCondition(TQVXScanSearchCondition& condition, TQVXCursor& cursor, const TQVXIndexDef& index_def,
                    uint8_t kind, bool partial_key) {
  // The key buffer is a whole record buffer from the cursor, so SetFieldValue can write each key
  // column at its field's own offset.
  condition.KeyBuffer = cursor.AllocRecordBuffer();
  condition.KeySize = cursor.RecordBufferSize();
  condition.KeyFieldCount = 0;
  condition.IndexID = index_def.ObjectID();
  condition.IndexCondition = 1;
  condition.Kind = kind;
  condition.PartialKey = partial_key ? 1 : 0;
}

// A descending column reverses the direction of an inequality: X > 5 becomes sckLess. Equality and
// every other operator map to sckEqual.
uint8_t KindOf(uint8_t op, bool descending) {
  switch (op) {
    case opGreater:
      return descending ? sckLess : sckGreater;
    case opLess:
      return descending ? sckGreater : sckLess;
    case opGreaterOrEqual:
      return descending ? sckLessOrEqual : sckGreaterOrEqual;
    case opLessOrEqual:
      return descending ? sckGreaterOrEqual : sckLessOrEqual;
    default:
      return sckEqual;
  }
}

// Nulls come first in an ascending column and last in a descending one: "not null" is a bound
// on the null key in the direction away from them.
uint8_t NotNullKind(const TQVXIndexDef& index_def) {
  return index_def.GetColumn(0)->Descending() != 0 ? sckLess : sckGreater;
}

void AddNotNullBound(TQVXScanSearchConditionArray& conditions, TQVXCursor& cursor,
                     const TQVXIndexDef& index_def, int32_t field_no) {
  // A one-field condition whose key is the column set to null, bounded away from where nulls sort.
  TQVXScanSearchCondition bound(false);
  StartCondition(bound, cursor, index_def, NotNullKind(index_def), false);
  SetFieldNull(bound.KeyBuffer, field_no, true);
  bound.KeyFieldCount = 1;
  conditions.AddCondition(std::move(bound));
}

void ComparisonAddScanConditions(TQVXCursor* cursor, TQVXExprNodeComparison& comparison,
                                 TQVXScanSearchConditionArray& conditions, const TQVXIndexDef& index_def,
                                 TQVXScanConditionExpression* origin) {
  IndexOperands operands;
  // OperandsCanUseIndex has already accepted this comparison, so missing operands here mean the
  // planner was called out of order.
  if (!FindIndexOperands(comparison, operands)) throw EQVXException(20055, "Pointer is nil");
  if (cursor == nullptr || operands.Column->FieldNo() < 0) throw EQVXException(20054, "Pointer is nil");
  if (index_def.GetColumnCount() == 0) throw EQVXException(20057, "Invalid index for search");
  const uint8_t op =
      operands.ColumnIsSecond ? MirroredOperator(comparison.Operator()) : comparison.Operator();
  const bool descending = index_def.GetColumn(0)->Descending() != 0;
  TQVXScanSearchCondition condition(false);
  StartCondition(condition, *cursor, index_def, KindOf(op, descending), comparison.PartialKey());
  // Dereferences the key value without a check; OperandsCanUseIndex already refused keys whose
  // value is nullptr.
  AddKeyValue(*operands.Key->GetValue(), *cursor, operands.Column->FieldNo(), condition, origin, &comparison);
  conditions.AddCondition(std::move(condition));
  // Nulls sort below every value, but a comparison that is False for a null must not let the
  // index hand out the null rows below its bound.
  if (comparison.KeepNullResults() && (op == opLess || op == opLessOrEqual)) {
    AddNotNullBound(conditions, *cursor, index_def, operands.Column->FieldNo());
  }
}

void NullTestAddScanConditions(TQVXCursor* cursor, TQVXExprNode& node,
                               TQVXScanSearchConditionArray& conditions, const TQVXIndexDef& index_def,
                               TQVXScanConditionExpression* origin) {
  TQVXExprNodeField* column = NullTestColumn(node);
  if (cursor == nullptr || column == nullptr || column->FieldNo() < 0)
    throw EQVXException(20254, "Pointer is nil");
  if (index_def.GetColumnCount() == 0) throw EQVXException(20255, "Invalid index for search");
  // IS NULL looks up the null key as an equality; IS NOT NULL reuses the same bound away from
  // nulls as AddNotNullBound.
  const uint8_t kind = node.Operator() == opIsNull ? static_cast<uint8_t>(sckEqual) : NotNullKind(index_def);
  TQVXScanSearchCondition condition(false);
  StartCondition(condition, *cursor, index_def, kind, false);
  // The key is an unset variant, written through the cursor into the field's slot of the key
  // buffer.
  TQVXVariant null_value;
  AddKeyValue(null_value, *cursor, column->FieldNo(), condition, origin, &node);
  conditions.AddCondition(std::move(condition));
}

// Adds one key field to a condition that already exists and leaves its kind unchanged. A
// comparison adds its key and IS NULL adds the null key; any other node adds nothing.
void FillScanCondition(TQVXCursor& cursor, TQVXExprNode& node, TQVXScanSearchCondition& condition,
                       TQVXScanConditionExpression* origin) {
  if (auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&node)) {
    IndexOperands operands;
    if (FindIndexOperands(*comparison, operands)) {
      AddKeyValue(*operands.Key->GetValue(), cursor, operands.Column->FieldNo(), condition, origin, &node);
    }
    return;
  }
  if (node.Operator() == opIsNull) {
    TQVXVariant null_value;
    AddKeyValue(null_value, cursor, NullTestColumn(node)->FieldNo(), condition, origin, &node);
  }
}

// ---- index unions ----

bool IsNumberColumn(TQVXCursor& cursor, const TQVXExprNodeField& column) {
  // Any base type other than string or blob counts; an unknown field does not.
  const TQVXFieldDef* field = TableField(cursor, column);
  return field != nullptr && !IsStringBaseType(field->BaseType()) && !IsBlobBaseType(field->BaseType());
}

// The first index whose first column is column (nullptr: none).
const TQVXIndexDef* IndexLedBy(TQVXCursor& cursor, const TQVXExprNodeField& column,
                               const TQVXIndexDefs& index_defs, int32_t session_id) {
  // Indexes are tried in the order the definitions list them, and the first accepted one wins.
  for (int32_t i = 0; i < index_defs.GetCount(); ++i) {
    const TQVXIndexDef& index_def = *index_defs.GetIndexDef(i);
    if (ColumnAtPosition(cursor, column, 0, index_def, session_id)) return &index_def;
  }
  return nullptr;
}

// One end of a walk over index_def's first column, the column field_no, at value.
void AddWalkEnd(TQVXIndexUnionWalks& walks, TQVXCursor& cursor, const TQVXIndexDef& index_def, uint8_t kind,
                const TQVXVariant& value, int32_t field_no) {
  // Each end is its own one-field condition. The caller's EndWalk groups the ends added since the
  // last walk into one walk.
  TQVXScanSearchCondition condition(false);
  StartCondition(condition, cursor, index_def, kind, false);
  cursor.SetFieldValue(value, field_no, true, condition.KeyBuffer);
  condition.KeyFieldCount = 1;
  walks.Conditions.AddCondition(std::move(condition));
}

// A constant that a key of the column field_no holds as it is; nullptr where there is none (a
// null is given back: the caller tells what it means).
const TQVXVariant* FittingConstant(TQVXCursor& cursor, const TQVXFieldDef& field, int32_t field_no,
                                   TQVXExprNode& node) {
  // Three outcomes: nullptr for a non-constant or for a value the column cannot hold exactly, the
  // null value itself for a null constant, and otherwise the value. Case is not ignored because
  // only number columns get here.
  if (!node.IsConstant()) return nullptr;
  const TQVXVariant* value = node.GetValue();
  if (value == nullptr || value->IsNull()) return value;
  return KeyValueFits(cursor, field, field_no, *value, false) ? value : nullptr;
}

// Only a constant key on a bare number column qualifies. The first index that accepts the
// comparison at its first column gives a walk with one end, for example from 5 onwards for X > 5.
bool AddComparisonWalk(TQVXCursor& cursor, TQVXExprNodeComparison& comparison,
                       const TQVXIndexDefs& index_defs, int32_t session_id, TQVXIndexUnionWalks& walks) {
  IndexOperands operands;
  if (!FindIndexOperands(comparison, operands) || operands.CaseFunction != opNone ||
      !operands.Key->IsConstant() || !IsNumberColumn(cursor, *operands.Column)) {
    return false;
  }
  for (int32_t i = 0; i < index_defs.GetCount(); ++i) {
    const TQVXIndexDef& index_def = *index_defs.GetIndexDef(i);
    if (!OperandsCanUseIndex(cursor, comparison, operands, 0, sckNone, index_def, session_id)) continue;
    const TQVXVariant* key = operands.Key->GetValue();
    // OperandsCanUseIndex lets an equality with a null key pass, but a walk needs a value, so the
    // union is given up.
    if (key == nullptr || key->IsNull()) return false;
    const uint8_t op =
        operands.ColumnIsSecond ? MirroredOperator(comparison.Operator()) : comparison.Operator();
    AddWalkEnd(walks, cursor, index_def, KindOf(op, index_def.GetColumn(0)->Descending() != 0), *key,
               operands.Column->FieldNo());
    walks.EndWalk();
    return true;
  }
  return false;
}

// IN over a number column with a list of constants: a walk to each item's key (a null item
// matches no record); BETWEEN two constants: one walk between them.
bool AddListOrRangeWalks(TQVXCursor& cursor, TQVXExprNode& node, const TQVXIndexDefs& index_defs,
                         int32_t session_id, TQVXIndexUnionWalks& walks) {
  // IN needs the column and at least one item; BETWEEN needs exactly the column, a low end and a
  // high end.
  const bool list = node.Operator() == opIn;
  if (list ? node.OperandCount() < 2 : node.OperandCount() != 3) return false;
  TQVXExprNodeField* column = InnerColumn(node.Operand(0));
  if (column == nullptr || !IsNumberColumn(cursor, *column)) return false;
  const TQVXIndexDef* index_def = IndexLedBy(cursor, *column, index_defs, session_id);
  if (index_def == nullptr) return false;
  const TQVXFieldDef& field = *TableField(cursor, *column);
  const int32_t field_no = column->FieldNo();
  if (list) {
    for (int32_t i = 1; i < node.OperandCount(); ++i) {
      const TQVXVariant* item = FittingConstant(cursor, field, field_no, node.Operand(i));
      // A single item that is not a fitting constant, such as 2.5 against an integer column, gives
      // up the whole list, even after walks for earlier items were added.
      if (item == nullptr) return false;
      if (item->IsNull()) continue;
      AddWalkEnd(walks, cursor, *index_def, sckEqual, *item, field_no);
      walks.EndWalk();
    }
    return true;
  }
  const TQVXVariant* low = FittingConstant(cursor, field, field_no, node.Operand(1));
  const TQVXVariant* high = FittingConstant(cursor, field, field_no, node.Operand(2));
  if (low == nullptr || high == nullptr || low->IsNull() || high->IsNull()) return false;
  // On a descending first column, the low end becomes sckLessOrEqual and the high end
  // sckGreaterOrEqual, so the walk still runs from one value to the other in index order.
  const bool descending = index_def->GetColumn(0)->Descending() != 0;
  AddWalkEnd(walks, cursor, *index_def, KindOf(opGreaterOrEqual, descending), *low, field_no);
  AddWalkEnd(walks, cursor, *index_def, KindOf(opLessOrEqual, descending), *high, field_no);
  walks.EndWalk();
  return true;
}

// Drops the walks and conditions past the counts given.
void CutWalks(TQVXIndexUnionWalks& walks, int32_t conditions, size_t walk_count) {
  while (walks.Conditions.Count() > conditions) walks.Conditions.Delete(walks.Conditions.Count() - 1);
  // Conditions are deleted from the end first, then the walk ends are truncated, restoring the
  // state recorded before a trial.
  walks.WalkEnds.resize(walk_count);
}

// Whether every walk from the one at first on is bounded at both ends (an equality, a range).
bool WalksBounded(const TQVXIndexUnionWalks& walks, int32_t first) {
  // A walk with one condition is bounded only when that condition is an equality, so an IN item
  // counts and X > 5 does not. A walk with two ends, as BETWEEN gives, always counts.
  for (int32_t walk = first; walk < walks.WalkCount(); ++walk) {
    if (walks.First(walk) == walks.Last(walk) && walks.Conditions.Item(walks.Last(walk))->Kind != sckEqual)
      return false;
  }
  return true;
}

// Returns true only when the added walks together cover every record the node can match. An OR
// therefore needs walks from every term, and an OR with no terms gives none.
bool AddUnionWalks(TQVXCursor& cursor, TQVXExprNode& node, const TQVXIndexDefs& index_defs,
                   int32_t session_id, TQVXIndexUnionWalks& walks) {
  const uint8_t op = node.Operator();
  const bool boolean = dynamic_cast<TQVXExprNodeBoolean*>(&node) != nullptr;
  if (boolean && op == opOr) {
    if (node.OperandCount() == 0) return false;
    for (int32_t i = 0; i < node.OperandCount(); ++i) {
      if (!AddUnionWalks(cursor, node.Operand(i), index_defs, session_id, walks)) return false;
    }
    return true;
  }
  // Example: for A > 5 AND B IN (1, 2), A's open walk is noted as term 0 and cut, then B's two
  // equality walks are kept. Had no term been bounded, term 0 would be built again.
  if (boolean && op == opAnd) {
    // Every record of the AND is one of any of its terms: the first term whose walks are all
    // bounded at both ends gives them, else the first term with walks.
    int32_t open_ended = -1;
    const int32_t conditions = walks.Conditions.Count();
    const size_t walk_count = walks.WalkEnds.size();
    for (int32_t i = 0; i < node.OperandCount(); ++i) {
      if (AddUnionWalks(cursor, node.Operand(i), index_defs, session_id, walks)) {
        if (WalksBounded(walks, static_cast<int32_t>(walk_count))) return true;
        if (open_ended < 0) open_ended = i;
      }
      // The cut also runs after a failed term, which may have left walks and conditions behind
      // before it gave up.
      CutWalks(walks, conditions, walk_count);
    }
    return open_ended >= 0 && AddUnionWalks(cursor, node.Operand(open_ended), index_defs, session_id, walks);
  }
  if (boolean && (op == opIn || op == opBetween))
    return AddListOrRangeWalks(cursor, node, index_defs, session_id, walks);
  if (auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&node))
    return AddComparisonWalk(cursor, *comparison, index_defs, session_id, walks);
  return false;
}

}  // namespace

bool TQVXExpression::FillIndexUnion(const TQVXIndexDefs& index_defs, TQVXIndexUnionWalks& walks,
                                    int32_t session_id) {
  TQVXCursor* cursor = CursorOf(*this);
  // No tree, no table cursor or no index means no union.
  if (!root_ || cursor == nullptr || index_defs.GetCount() == 0) return false;
  return AddUnionWalks(*cursor, *root_, index_defs, session_id, walks);
}

// Comparisons whose key is a constant and null tests keep one key for the whole scan; a key from
// an outer column changes with the outer row, so it does not stay fixed.
bool TQVXExpression::KeyStaysFixed(TQVXExprNode& term) {
  if (auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&term)) {
    IndexOperands operands;
    return FindIndexOperands(*comparison, operands) && operands.Key->IsConstant();
  }
  return IsNullTest(term);
}

void TQVXExpression::FillScanConditions(const TQVXIndexDefs& index_defs,
                                        TQVXScanSearchConditionArray& conditions, int32_t session_id,
                                        TQVXScanConditionExpression* origin) {
  TQVXCursor* cursor = CursorOf(*this);
  if (!root_ || cursor == nullptr) return;
  // Each index that accepts a term adds its own conditions, so one term can give several, one or
  // two per index.
  const auto offer = [&](TQVXExprNode& node) {
    if (index_defs.GetCount() == 0) return;
    auto* comparison = dynamic_cast<TQVXExprNodeComparison*>(&node);
    if (comparison == nullptr) {
      if (!IsNullTest(node)) return;
      for (int32_t i = 0; i < index_defs.GetCount(); ++i) {
        const TQVXIndexDef& index_def = *index_defs.GetIndexDef(i);
        if (NullTestCanUseIndex(*cursor, node, 0, sckNone, index_def, session_id))
          NullTestAddScanConditions(cursor, node, conditions, index_def, origin);
      }
      return;
    }
    // A search plans its conditions again at every row it looks for, and a table has several
    // indexes: the operands of a comparison are the same for each index, so they are found once.
    IndexOperands operands;
    if (!FindIndexOperands(*comparison, operands)) return;
    for (int32_t i = 0; i < index_defs.GetCount(); ++i) {
      const TQVXIndexDef& index_def = *index_defs.GetIndexDef(i);
      if (OperandsCanUseIndex(*cursor, *comparison, operands, 0, sckNone, index_def, session_id))
        ComparisonAddScanConditions(cursor, *comparison, conditions, index_def, origin);
    }
  };
  // Only top-level AND terms are offered separately. Any other root, an OR for example, is offered
  // whole and is taken only if it is itself a comparison or a null test.
  if (IsAnd(*root_)) {
    for (int32_t i = 0; i < root_->OperandCount(); ++i) offer(root_->Operand(i));
  } else {
    offer(*root_);
  }
}

// Grows condition by the index's next column, using the condition's key field count as the
// position and its kind as the previous kind. It takes the first fitting AND term and stops there.
bool TQVXExpression::MatchIndexColumn(TQVXScanSearchCondition& condition, const TQVXIndexDef& index_def,
                                      TQVXScanConditionExpression* origin) {
  TQVXCursor* cursor = CursorOf(*this);
  if (!root_ || cursor == nullptr) return false;
  const auto match = [&](TQVXExprNode& node) {
    if (dynamic_cast<TQVXExprNodeComparison*>(&node) == nullptr && !IsNullTest(node)) return false;
    // A condition that already covers every column of the index cannot grow any further.
    if (condition.KeyFieldCount >= index_def.GetColumnCount()) return false;
    // Session -1 is passed because the ownership check applies only to the first column, and that
    // column was settled when the condition was made.
    if (!CanUseIndex(*cursor, node, condition.KeyFieldCount, condition.Kind, index_def, -1)) return false;
    FillScanCondition(*cursor, node, condition, origin);
    return true;
  };
  if (!IsAnd(*root_)) return match(*root_);
  for (int32_t i = 0; i < root_->OperandCount(); ++i) {
    if (match(root_->Operand(i))) return true;
  }
  return false;
}

// Only the conditions at keep1 and keep2 are looked at. Every key field that came from origin
// detaches its node, either the root or one of the root's direct operands, into detached_. The
// node stays alive there, and TreeChanged is called after each detach.
void TQVXExpression::RemoveIndexedConditions(TQVXScanSearchConditionArray& conditions, int32_t keep1,
                                             int32_t keep2, const TQVXScanConditionExpression* origin) {
  for (int32_t position = 0; position < conditions.Count(); ++position) {
    if (position != keep1 && position != keep2) continue;
    const TQVXScanSearchCondition& condition = *conditions.Item(position);
    const size_t links = std::min(condition.KeyOrigins.size(), condition.KeyNodes.size());
    for (size_t j = 0; j < links; ++j) {
      // Once the root itself has been detached, the remaining links of this expression find
      // nothing left to remove.
      if (condition.KeyOrigins[j] != origin || !root_) continue;
      TQVXExprNode* node = condition.KeyNodes[j];
      if (root_.get() == node) {
        detached_.push_back(std::move(root_));
        TreeChanged();
        continue;
      }
      for (int32_t i = 0; i < root_->OperandCount(); ++i) {
        if (&root_->Operand(i) != node) continue;
        detached_.push_back(root_->ReleaseOperand(i));
        TreeChanged();
        break;
      }
    }
  }
}

// Gives back a node that RemoveIndexedConditions detached. A node not held in detached_ is
// ignored, and only its first match is taken. Ownership then passes to the overload of
// AddCondition that takes the owning pointer.
void TQVXExpression::AddCondition(TQVXExprNode* node) {
  const auto held = std::find_if(detached_.begin(), detached_.end(),
                                 [node](const TQVXExprNodePtr& detached) { return detached.get() == node; });
  if (held == detached_.end()) return;
  TQVXExprNodePtr taken = std::move(*held);
  detached_.erase(held);
  AddCondition(std::move(taken));
}

}  // namespace qvx
