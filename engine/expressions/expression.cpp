/*
 * Implements TQVXExpression, which builds a node tree from a lexer's tokens, a filter text or a
 * lone number, or assembles comparisons directly for Locate and field searches, and then prepares,
 * binds and evaluates it. Every change to the tree goes through SetRoot or TreeChanged, which mark
 * the cached column lists, the prepared flag and the record byte test as stale. Those are then
 * rebuilt lazily by SetRecordBuffer, Prepare or TestRecordBytes. Per-record evaluation first tries
 * the byte test and falls back to pointing the column references at the buffer and evaluating the
 * nodes.
 */
#include "engine/expressions/expression.h"

#include "engine/core/qvx_exception.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expression_parser.h"
#include "engine/expressions/sql_message_text.h"
#include "engine/schema/default_expression.h"
#include "engine/values/sql_data_types.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// An AND term list is a TQVXExprNodeBoolean that carries opAnd; a null node counts as not an AND.
bool IsAndNode(const TQVXExprNode* node) {
  return node && node->Operator() == opAnd && dynamic_cast<const TQVXExprNodeBoolean*>(node) != nullptr;
}

// Strips leading and trailing bytes with codes 0..32, and an all-blank text gives an empty string.
// Bytes are compared unsigned, so bytes above 127 are kept.
std::string Trimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace

void TQVXExpression::SetRoot(TQVXExprNodePtr root) {
  root_ = std::move(root);
  TreeChanged();
}

void TQVXExpression::Prepare() {
  if (root_) root_->Prepare();
  prepared_ = true;
}

// TestRecordBytes gives 1 or 0 when a byte test exists and -1 otherwise. Only on -1 are the column
// references pointed at the buffer, which also prepares the tree when needed, and the nodes
// evaluated.
bool TQVXExpression::EvaluateRecord(const uint8_t* record_buffer) {
  const int tested = TestRecordBytes(record_buffer);
  if (tested >= 0) return tested == 1;
  SetRecordBuffer(record_buffer, false);
  return GetBooleanValue();
}

// The tree is prepared first so the test is made on its prepared form. A tree that admits no test
// leaves the state None, so later records go straight to node evaluation until TreeChanged sets
// the state back to Unmade.
bool TQVXExpression::MakeRecordTest() {
  if (root_ && !prepared_) Prepare();
  record_test_ = root_ ? TQVXRecordBytesComparison::Make(*root_, record_texts_tested_) : nullptr;
  record_test_state_ = record_test_ != nullptr ? TRecordTestState::Ready : TRecordTestState::None;
  return record_test_ != nullptr;
}

namespace {

// The column references, and the subqueries, which read the row they stand in as their outer row.
void CollectFieldNodes(TQVXExprNode& node, std::vector<TQVXExprNodeField*>& columns,
                       std::vector<TQVXExprNode*>& subqueries) {
  // The two tests are independent, and the walk goes into every operand at any depth.
  if (node.IsFieldReference()) columns.push_back(static_cast<TQVXExprNodeField*>(&node));
  if (node.AsSubquery() != nullptr) subqueries.push_back(&node);
  for (int32_t i = 0; i < node.OperandCount(); ++i) CollectFieldNodes(node.Operand(i), columns, subqueries);
}

}  // namespace

// Example: AND(a, AND(b, AND(c, d))). The AND at index 1 is released and b and AND(c, d) are
// appended; b is skipped, then AND(c, d) is released in turn, giving AND(a, b, c, d). i stays put
// after a release, so the operand now at i is examined next.
void TQVXExpression::FlattenAnd() {
  if (!IsAndNode(root_.get())) return;
  // Lifted operands go to the end and are examined again, so nested levels dissolve.
  for (int32_t i = 0; i < root_->OperandCount();) {
    if (!IsAndNode(&root_->Operand(i))) {
      ++i;
      continue;
    }
    TQVXExprNodePtr nested = root_->ReleaseOperand(i);
    while (nested->OperandCount() > 0) root_->AddOperand(nested->ReleaseOperand(0));
  }
}

// The current command and token position are checked against the lexer's bounds instead of reading
// a token, so the lexer stays where the parser will start. The caller picks end_error: 30118 for a
// condition, 30136 for a value, 30497 for a subquery.
TQVXParserOptions TQVXExpression::StartParse(TQVXLexer& lexer, int32_t end_error) {
  SetRoot(nullptr);
  // Whether a token is there is seen in place: every value of an INSERT starts a parse.
  const int32_t command = lexer.CurrentCommand();
  const int32_t position = lexer.GetTokenPosition();
  if (command < 0 || command >= lexer.CommandCount() || position < 0 ||
      position >= lexer.Command(command).TokenCount()) {
    // No token: its place is line 0, column 0.
    throw EQVXException(end_error, "Unexpected end of SQL command found at line %d, column %d", {0, 0});
  }
  return TQVXParserOptions{cursor_,    ignore_case_,   partial_compare_, keep_null_results_,
                           in_memory_, database_name_, engine_hooks_};
}

// A null root means the current token begins no condition; the message quotes that token with its
// line and column.
void TQVXExpression::ParseCondition(TQVXLexer& lexer) {
  const TQVXParserOptions options = StartParse(lexer, 30118);
  TQVXExpressionParser parser(lexer, options);
  TQVXExprNodePtr root = parser.ParseCondition();
  if (!root) {
    const TToken& current = parser.CurrentToken();
    const std::string found =
        TokenTextForMessage(lexer.Command(lexer.CurrentCommand()), lexer.GetTokenPosition());
    throw EQVXException(30066, "Boolean expression expected, but '%s' found at line %d, column %d",
                        {found, current.Line, current.Column});
  }
  SetRoot(std::move(root));
  FlattenAnd();
  // Without a cursor, preparation waits for Bind or the first SetRecordBuffer.
  if (cursor_) Prepare();
}

void TQVXExpression::ParseValue(TQVXLexer& lexer) {
  // The commonest value of an INSERT, a lone number, needs no parser.
  SetRoot(nullptr);
  // When LoneNumber gives a node, no options are gathered and no end-of-command check is made.
  if (TQVXExprNodePtr number = TQVXExpressionParser::LoneNumber(lexer)) {
    SetRoot(std::move(number));
    return;
  }
  const TQVXParserOptions options = StartParse(lexer, 30136);
  TQVXExpressionParser parser(lexer, options);
  SetRoot(parser.ParseValue());
}

void TQVXExpression::ParseSubquery(TQVXLexer& lexer) {
  const TQVXParserOptions options = StartParse(lexer, 30497);
  TQVXExpressionParser parser(lexer, options);
  SetRoot(parser.ParseSubquery());
}

// The cursor and the two compare options are set before parsing because StartParse copies them
// into the parser options. The memory flag, database name and hooks keep whatever they held.
void TQVXExpression::ParseFilter(TQVXColumnSource* cursor, std::string_view filter_text, bool ignore_case,
                                 bool partial_compare) {
  cursor_ = cursor;
  ignore_case_ = ignore_case;
  partial_compare_ = partial_compare;
  TQVXLexer lexer(filter_text, nullptr);
  // A text with no command raises 30119.
  if (!lexer.NextCommand()) throw EQVXException(30119, "Blank SQL command");
  ParseCondition(lexer);
  // A filter is the whole text: words after the condition would otherwise be dropped unseen.
  TToken rest;
  if (lexer.GetToken(rest)) {
    // The root is cleared before raising, so a rejected filter leaves no condition behind.
    SetRoot(nullptr);
    throw EQVXException(30610, "Unexpected '%s' after the filter condition at line %d, column %d",
                        {TokenTextForMessage(lexer.Command(lexer.CurrentCommand()), lexer.GetTokenPosition()),
                         rest.Line, rest.Column});
  }
}

// The cursor is cleared for the parse, so the parser gets no cursor; ScopeExit restores it even
// when parsing raises. Success also needs no token after the value. Any rtl::Exception clears the
// root and gives False.
bool TQVXExpression::TryParseValue(std::string_view text) {
  try {
    TQVXLexer lexer(text, nullptr);
    // A text holding no command or several fails without parsing.
    if (lexer.CommandCount() != 1) return false;
    lexer.NextCommand();
    TQVXColumnSource* saved = cursor_;
    cursor_ = nullptr;
    {
      auto restore = rtl::ScopeExit([&] { cursor_ = saved; });
      ParseValue(lexer);
    }
    TToken next;
    return !lexer.PeekNextToken(next);
  } catch (const rtl::Exception&) {
    SetRoot(nullptr);
    return false;
  }
}

// The names and values must pair one to one, and a non-array value counts as one. Example:
// "ID;NAME" with an array bounded 1..2 gives value_count 2 and AND(ID = v[1], NAME = v[2]).
void TQVXExpression::BuildLocateCondition(TQVXColumnSource* cursor, std::string_view field_names,
                                          const rtl::Variant& key_values, bool ignore_case,
                                          bool partial_key) {
  SetRoot(nullptr);
  cursor_ = cursor;
  keep_null_results_ = false;
  const std::vector<std::string> names = SplitFieldNames(field_names);
  const bool is_array = key_values.IsArray();
  const int32_t low = is_array ? key_values.ArrayLowBound(1) : 0;
  const int32_t value_count = is_array ? key_values.ArrayHighBound(1) - low + 1 : 1;
  if (static_cast<int32_t>(names.size()) != value_count)
    throw EQVXException(30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                        {static_cast<int32_t>(names.size()), value_count});
  std::vector<TQVXExprNodePtr> comparisons;
  for (int32_t i = 0; i < value_count; ++i) {
    auto field = std::make_unique<TQVXExprNodeField>(cursor, names[static_cast<size_t>(i)], "");
    rtl::Variant key = is_array ? key_values.GetElement({low + i}) : key_values;
    // Without a cursor the field's type is not asked, so a number key is never turned into a date.
    const TQVXBaseDataType base = FieldTypeToBaseType(cursor ? field->GetDataType() : qftNone);
    const rtl::TVarType var_type = key.VarType() & rtl::varTypeMask;
    const bool number = var_type == rtl::varSmallint || var_type == rtl::varInteger ||
                        var_type == rtl::varSingle || var_type == rtl::varDouble ||
                        var_type == rtl::varShortInt || var_type == rtl::varByte ||
                        var_type == rtl::varWord || var_type == rtl::varLongWord || var_type == rtl::varInt64;
    // A number for a date column is a platform date-time value.
    if (IsDateTimeBaseType(base) && number) key = rtl::Variant::FromDate(key.AsDouble());
    auto constant = std::make_unique<TQVXExprNodeConst>();
    constant->Value().SetAsVariant(key);
    comparisons.push_back(std::make_unique<TQVXExprNodeComparison>(
        opEqual, std::move(field), std::move(constant), false, ignore_case, partial_key));
  }
  // A single non-array value makes the comparison itself the root, while an array of one element
  // still gets an AND of one term.
  if (!is_array) {
    SetRoot(std::move(comparisons.front()));
  } else {
    auto node = std::make_unique<TQVXExprNodeBoolean>(opAnd, true, false);
    for (auto& comparison : comparisons) node->AddOperand(std::move(comparison));
    SetRoot(std::move(node));
  }
  // The tree is prepared at once only when a cursor is set, as in ParseCondition.
  if (cursor_) Prepare();
}

// Ignore-case and partial comparison are passed as false here, whatever this expression's options
// hold.
void TQVXExpression::BuildFieldComparison(TQVXColumnSource* cursor, std::string_view field_name,
                                          uint8_t operator_code, const TQVXVariant& value) {
  SetRoot(nullptr);
  cursor_ = cursor;
  keep_null_results_ = false;
  SetRoot(std::make_unique<TQVXExprNodeComparison>(
      operator_code, std::make_unique<TQVXExprNodeField>(cursor, std::string(field_name), ""),
      MakeConstNode(value), false, false, false));
  if (cursor_) Prepare();
}

TQVXVariant* TQVXExpression::GetValue(bool keep_null) {
  if (!root_) return nullptr;
  TQVXVariant* value = root_->GetValue();
  if (!value->IsNull() || keep_null) return value;
  null_as_false_.SetAsBoolean(false);
  return &null_as_false_;
}

// Only an answer of 1 is True. With no root this raises 30110, where GetValue returns nullptr.
bool TQVXExpression::GetBooleanValue() {
  if (!root_) throw EQVXException(30110, "Value is Null");
  // A null condition counts as False.
  return root_->EvaluateTruth() == 1;
}

void TQVXExpression::FetchRow() {
  if (root_) root_->FetchRow();
}

TQVXVariant* TQVXExpression::GetRowValue(int32_t index) {
  return root_ ? root_->GetRowValue(index) : nullptr;
}

void TQVXExpression::ResetAggregate() {
  if (root_) root_->ResetAggregate();
}

void TQVXExpression::Accumulate() {
  if (root_) root_->Accumulate();
}

void TQVXExpression::SetRowCount(int32_t row_count) {
  if (root_) root_->SetRowCount(row_count);
}

TQVXFieldType TQVXExpression::GetDataType() {
  return root_ ? root_->GetDataType() : qftNone;
}

int32_t TQVXExpression::GetDataSize() {
  return root_ ? root_->GetDataSize() : 0;
}

// Binding can change what the nodes read, so the caches are dropped and the tree is prepared again
// at once.
void TQVXExpression::Bind(TQVXColumnSource* source, TQVXColumnSource* outer) {
  if (!root_) return;
  root_->Bind(source, outer);
  TreeChanged();
  Prepare();
}

// The node lists are collected once after each tree change and reused for every row. is_outer is
// passed to both kinds of node, and preparation happens here when nothing prepared the tree
// before.
void TQVXExpression::SetRecordBuffer(const uint8_t* record_buffer, bool is_outer) {
  if (!root_) return;
  if (!field_nodes_valid_) {
    column_nodes_.clear();
    subquery_nodes_.clear();
    CollectFieldNodes(*root_, column_nodes_, subquery_nodes_);
    field_nodes_valid_ = true;
  }
  for (TQVXExprNodeField* column : column_nodes_) column->SetRecordBuffer(record_buffer, is_outer);
  for (TQVXExprNode* subquery : subquery_nodes_) subquery->SetRecordBuffer(record_buffer, is_outer);
  if (!prepared_) Prepare();
}

// Empty means no root, or an AND node without operands; any other node without operands, a
// constant for instance, is not empty.
bool TQVXExpression::IsEmpty() const {
  // A scan asks this before every row it tests: the operand count goes first, so that a condition
  // with terms is told apart without the type check.
  return !root_ || (root_->OperandCount() == 0 && IsAndNode(root_.get()));
}

bool TQVXExpression::IsFieldReference() const {
  return root_ && root_->IsFieldReference();
}

// Only the root and its direct operands are looked at, so for "(a + 1) * 2" the answer is False.
bool TQVXExpression::HasFieldReference() const {
  if (!root_) return false;
  if (root_->IsFieldReference()) return true;
  for (int32_t i = 0; i < root_->OperandCount(); ++i) {
    if (root_->Operand(i).IsFieldReference()) return true;
  }
  return false;
}

// Only a root that is itself a column node qualifies.
void TQVXExpression::GetFieldReference(std::string& table_name, std::string& field_name) const {
  const auto* field = dynamic_cast<const TQVXExprNodeField*>(root_.get());
  if (!field) throw EQVXException(30198, "Node is not field");
  table_name = field->TableName();
  field_name = field->FieldName();
}

// With a root, the node is appended to the root's own operands, whatever node the root is.
void TQVXExpression::AddCondition(TQVXExprNodePtr node) {
  if (!root_) {
    SetRoot(std::move(node));
    return;
  }
  root_->AddOperand(std::move(node));
  TreeChanged();
}

// other is marked changed before its root is taken. A root that is not an AND is first wrapped in
// one, and flattening merges an AND from other into the same level. Example: a = 1 plus AND(b = 2,
// c = 3) gives AND(a = 1, b = 2, c = 3).
void TQVXExpression::AddExpression(TQVXExpression& other) {
  if (!other.root_) return;
  other.TreeChanged();
  if (!root_) {
    SetRoot(std::move(other.root_));
    return;
  }
  if (!IsAndNode(root_.get())) {
    auto node = std::make_unique<TQVXExprNodeBoolean>(opAnd, true, false);
    node->AddOperand(std::move(root_));
    root_ = std::move(node);
  }
  root_->AddOperand(std::move(other.root_));
  FlattenAnd();
  TreeChanged();
}

void TQVXExpression::CheckSelectList(std::span<const TQVXSelectListAlias> select_list) {
  if (root_) root_->CheckSelectList(select_list);
}

// No root passes; otherwise the names are split and upper-cased by SplitFieldNames before the tree
// checks them.
bool TQVXExpression::CheckGroupBy(const std::string& group_by_field_names) {
  return !root_ || root_->CheckGroupBy(SplitFieldNames(group_by_field_names));
}

// Only ASCII letters are upper-cased, and each row name is then compared exactly, first match
// winning.
TQVXFieldType TypeNameToFieldType(std::string_view type_name) {
  std::string upper(type_name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const TSQLFieldType& row : SQLFieldTypes()) {
    if (row.Name == upper) return row.FieldType;
  }
  return qftNone;
}

// Example: " id ; name;" gives ID and NAME, because after the last ';' start equals the size and
// the loop ends. An empty text gives no names, while ";" gives one empty name.
std::vector<std::string> SplitFieldNames(std::string_view field_names) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < field_names.size()) {
    const size_t end = field_names.find(';', start);
    const std::string_view part =
        field_names.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    names.push_back(rtl::AnsiUpperCase(Trimmed(part)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return names;
}

// The text must parse as a value with no column reference at the root or its direct operands, and
// it is evaluated keeping nulls. A raise during evaluation gives False. Example: '1+1' gives 2,
// whose text '2' differs, so True.
bool TQVXExpression::IsDefaultValueExpression(const TQVXVariant& value) {
  if (value.IsNull() || !value.IsString()) return false;
  const std::string text = value.GetAsString();
  if (text.empty()) return false;
  TQVXExpression expression;
  if (!expression.TryParseValue(text) || !expression.Root() || expression.HasFieldReference()) return false;
  try {
    const TQVXVariant* result = expression.GetValue(true);
    return result && result->GetAsString() != text;
  } catch (const rtl::Exception&) {
    return false;
  }
}

namespace {

class DefaultExpression final : public TQVXDefaultExpression {
 public:
  explicit DefaultExpression(std::unique_ptr<TQVXExpression> expression)
      : expression_(std::move(expression)) {}
  // The tree is evaluated again on every call, keeping nulls, and its value is assigned into
  // result.
  void Evaluate(TQVXVariant& result) override {
    const TQVXVariant* value = expression_->GetValue(true);
    result.Assign(*value, true);
  }

 private:
  std::unique_ptr<TQVXExpression> expression_;
};

class DefaultExpressionParser final : public TQVXDefaultExpressionParser {
 public:
  bool IsDefaultValueExpression(const TQVXVariant& value) override {
    return TQVXExpression::IsDefaultValueExpression(value);
  }
  std::unique_ptr<TQVXDefaultExpression> ParseDefaultExpression(const TQVXVariant& value) override {
    auto expression = std::make_unique<TQVXExpression>();
    if (!expression->TryParseValue(value.GetAsString()) || !expression->Root())
      throw EQVXException(30136, "Unexpected end of SQL command found at line %d, column %d", {1, 1});
    return std::make_unique<DefaultExpression>(std::move(expression));
  }
};

}  // namespace

// A function-local static: the one parser is built on first use and shared by every caller.
TQVXDefaultExpressionParser& SqlDefaultExpressionParser() {
  static DefaultExpressionParser parser;
  return parser;
}

}  // namespace qvx
