#pragma once
// TQVXExpression: the one object through which the engine uses SQL expressions. It owns a node
// tree built from a lexer's tokens (WHERE, select lists, defaults), from a filter text, or
// directly for Locate and comparison searches; binds it to the rows it reads; and evaluates it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/expr_node.h"
#include "engine/expressions/record_bytes_comparison.h"
#include "engine/expressions/sql_lexer.h"
#include "engine/schema/default_expression.h"
#include "platform/rtl/variant.h"

namespace qvx {

class TQVXExprNodeComparison;
class TQVXExprNodeField;
class TQVXFields;
class TQVXIndexDef;
class TQVXIndexDefs;
class TQVXScanConditionExpression;
class TQVXScanSearchCondition;
class TQVXScanSearchConditionArray;
struct TQVXParserOptions;
struct TQVXEngineHooks;

// An AND term "column = column" (neither an outer reference), or "column = constant" with
// SecondField empty; either side may be written first.
struct TQVXEqualityTerm {
  std::string FirstTable;
  std::string FirstField;
  std::string SecondTable;
  std::string SecondField;
};

class TQVXExpression {
 public:
  TQVXExpression() = default;
  // Takes ownership of an existing root (CreateFromNode).
  explicit TQVXExpression(TQVXExprNodePtr root) : root_(std::move(root)) {}
  // Trees changed through Root() must be followed by this, so that cached node lists are rebuilt.
  void TreeChanged() {
    field_nodes_valid_ = prepared_ = false;
    if (record_bytes_tested_) record_test_state_ = TRecordTestState::Unmade;
  }
  TQVXExpression(const TQVXExpression&) = delete;
  TQVXExpression& operator=(const TQVXExpression&) = delete;

  void Clear() { SetRoot(nullptr); }
  TQVXExprNode* Root() const { return root_.get(); }
  TQVXExprNodePtr ReleaseRoot() {
    TreeChanged();
    return std::move(root_);
  }

  // ---- options ----
  TQVXColumnSource* Cursor() const { return cursor_; }
  void SetCursor(TQVXColumnSource* cursor) { cursor_ = cursor; }
  bool IgnoreCase() const { return ignore_case_; }
  void SetIgnoreCase(bool v) { ignore_case_ = v; }
  bool PartialCompare() const { return partial_compare_; }
  void SetPartialCompare(bool v) { partial_compare_ = v; }
  bool KeepNullResults() const { return keep_null_results_; }
  void SetKeepNullResults(bool v) { keep_null_results_ = v; }
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool v) { in_memory_ = v; }
  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(std::string v) { database_name_ = std::move(v); }
  // The engine context that parsing takes subquery and aggregate nodes and the LASTAUTOINC
  // opener from; nullptr: those raise "not supported" or "not available" errors.
  const TQVXEngineHooks* EngineHooks() const { return engine_hooks_; }
  void SetEngineHooks(const TQVXEngineHooks* hooks) { engine_hooks_ = hooks; }

  // ---- parsing ----
  // A condition from the lexer's current token (WHERE, HAVING, ON, filters); nested ANDs are
  // flattened and the tree prepared when a cursor is set. The lexer is left on the first token
  // after the condition.
  void ParseCondition(TQVXLexer& lexer);
  // A value expression from the lexer's current token; the root may come back empty.
  void ParseValue(TQVXLexer& lexer);
  // A parenthesised SELECT that may give several rows and columns (UPDATE ... SET (a, b) =
  // (SELECT ...)); runs through the registered query-node factory.
  void ParseSubquery(TQVXLexer& lexer);
  // A cursor filter: the text's first command as a condition.
  void ParseFilter(TQVXColumnSource* cursor, std::string_view filter_text, bool ignore_case,
                   bool partial_compare);
  // True when the text is exactly one command and a value parse leaves no token behind;
  // every error is swallowed (False). The root may be empty.
  bool TryParseValue(std::string_view text);
  // True for a text value (NOW, CURRENT_DATE, 1+1) that parses as a value without column
  // references and whose value differs from its own text; 5 and Abc are no expressions. The
  // column definitions reach it through the registered default-expression parser.
  static bool IsDefaultValueExpression(const TQVXVariant& value);

  // ---- conditions built without text ----
  // Field = key value for each ';'-separated name; an array of values gives an AND of them.
  void BuildLocateCondition(TQVXColumnSource* cursor, std::string_view field_names,
                            const rtl::Variant& key_values, bool ignore_case, bool partial_key);
  void BuildFieldComparison(TQVXColumnSource* cursor, std::string_view field_name, uint8_t operator_code,
                            const TQVXVariant& value);

  // ---- evaluation ----
  // The root's value (owned by the node, valid until the next evaluation); nullptr without a
  // root. Without keep_null a null reads as the Logical False.
  TQVXVariant* GetValue(bool keep_null);
  bool GetBooleanValue();
  void FetchRow();
  TQVXVariant* GetRowValue(int32_t index);
  bool IsAggregated() const { return root_ && root_->IsAggregated(); }
  bool IsCountAll() const { return root_ && root_->IsCountAll(); }
  void ResetAggregate();
  void Accumulate();
  void SetRowCount(int32_t row_count);
  TQVXFieldType GetDataType();
  int32_t GetDataSize();
  int32_t GetReservedAttribute() { return 0; }

  // ---- binding ----
  void Bind(TQVXColumnSource* source, TQVXColumnSource* outer);
  // Points the column references at another record buffer; per row this touches only the
  // column references, not the whole tree.
  void SetRecordBuffer(const uint8_t* record_buffer, bool is_outer);
  // Lets a condition be tested on the bytes of the records it is evaluated for, where its form
  // allows (TQVXRecordBytesComparison), with texts its text columns and LIKE too; off until set.
  void SetRecordBytesTested(bool v, bool texts = false) {
    record_bytes_tested_ = v;
    record_texts_tested_ = v && texts;
    record_test_state_ = v ? TRecordTestState::Unmade : TRecordTestState::None;
  }
  // The condition's truth for the record tested on its bytes, 1 or 0; -1 where the record must
  // be evaluated through the nodes (SetRecordBuffer, GetBooleanValue).
  int TestRecordBytes(const uint8_t* record_buffer) {
    if (record_test_state_ == TRecordTestState::None) return -1;
    if (record_test_state_ == TRecordTestState::Unmade && !MakeRecordTest()) return -1;
    return record_test_->Test(record_buffer);
  }
  // The test on the records' bytes for a walk that begins now (TQVXRecordBytesComparison::
  // BeginWalk); nullptr where TestRecordBytes would answer none.
  TQVXRecordWalkTest* BeginRecordWalk() {
    if (record_test_state_ == TRecordTestState::None) return nullptr;
    if (record_test_state_ == TRecordTestState::Unmade && !MakeRecordTest()) return nullptr;
    return &record_test_->BeginWalk();
  }
  // Whether a record may be tested on its bytes (a test is made, or may be made for the tree).
  bool MayTestRecordBytes() const { return record_test_state_ != TRecordTestState::None; }
  // The condition's truth for the record: tested on its bytes where it can be, else through the
  // nodes.
  bool EvaluateRecord(const uint8_t* record_buffer);

  // ---- inspection and combination ----
  bool IsEmpty() const;
  bool IsFieldReference() const;
  bool HasFieldReference() const;
  void GetFieldReference(std::string& table_name, std::string& field_name) const;
  void AddCondition(TQVXExprNodePtr node);

  // ---- conditions for the relational operators ----
  // Hands every AND term that can be evaluated inside ao to it as a condition of its own; with
  // recursive, ao's children take theirs first, so terms sink to the lowest operator that can
  // evaluate them, but never below an outer join. A column that some operator of ao's tree has
  // is that operator's, never the enclosing query's of the same name.
  void PushDownConditions(TQVXRelationalOperator* ao, TQVXRelationalOperator* outer_ao,
                          TQVXColumnSource* cursor, bool recursive, bool visible_only);
  // Takes every AND term that equates a column of left_ao with one of right_ao out of the tree;
  // its first column goes to first_columns, its second to second_columns, in the order written
  // (so first_columns need not hold left_ao's). The number of terms taken.
  int32_t ExtractJoinFields(TQVXRelationalOperator* left_ao, TQVXRelationalOperator* right_ao,
                            TQVXFields& first_columns, TQVXFields& second_columns);
  // The AND terms "column = column" (neither an outer reference), in the order written: what a
  // join binds its columns by, once per statement, instead of searching its operators per term.
  std::vector<TQVXExprNodeComparison*> ColumnEqualities();
  // Takes the given AND terms (of ColumnEqualities) out of the tree, as ExtractJoinFields takes
  // the terms a join pairs its columns by; the others stay.
  void RemoveTerms(const std::vector<TQVXExprNodeComparison*>& terms);
  // The AND terms that equate a plain column with another column or with a constant, read
  // without changing the tree: what a join order is planned by.
  std::vector<TQVXEqualityTerm> EqualityTerms() const;

  // ---- index conditions (origin: the scan-condition face of this expression, recorded in the
  // conditions it makes) ----
  // Appends, for every index definition that can answer an AND term (a comparison of a column
  // with a constant or an outer column, IS [NOT] NULL), an index condition on that index.
  void FillScanConditions(const TQVXIndexDefs& index_defs, TQVXScanSearchConditionArray& conditions,
                          int32_t session_id, TQVXScanConditionExpression* origin);
  // Extends condition by the next column of index_def with the first AND term that can; true
  // when one did.
  bool MatchIndexColumn(TQVXScanSearchCondition& condition, const TQVXIndexDef& index_def,
                        TQVXScanConditionExpression* origin);
  // Takes the terms that the conditions at keep1 and keep2 settle out of the tree; they are
  // held, not freed, until AddCondition gives them back.
  void RemoveIndexedConditions(TQVXScanSearchConditionArray& conditions, int32_t keep1, int32_t keep2,
                               const TQVXScanConditionExpression* origin);
  // Gives a term that RemoveIndexedConditions took out back to the tree.
  void AddCondition(TQVXExprNode* node);
  // The index walks whose records together hold every record the tree can pass
  // (TQVXScanConditionExpression::FillIndexUnion); its terms stay in the tree.
  bool FillIndexUnion(const TQVXIndexDefs& index_defs, TQVXIndexUnionWalks& walks, int32_t session_id);
  // Whether term, one that gave an index condition its key, took that key from a constant (or
  // a null test's null), so that the key stays the same whatever row outside is current.
  static bool KeyStaysFixed(TQVXExprNode& term);
  void AddExpression(TQVXExpression& other);
  void CheckSelectList(std::span<const TQVXSelectListAlias> select_list);
  bool CheckGroupBy(const std::string& group_by_field_names);

 private:
  // Clears the tree and reads the first token of an entry rule (none: end_error); the options
  // of a parser over this expression's settings.
  TQVXParserOptions StartParse(TQVXLexer& lexer, int32_t end_error);
  void FlattenAnd();
  // PushDownConditions below the operator it was called on (scope).
  void PushDownConditionsWithin(TQVXRelationalOperator* scope, TQVXRelationalOperator* ao,
                                TQVXRelationalOperator* outer_ao, TQVXColumnSource* cursor, bool recursive,
                                bool visible_only);
  // Moves the AND terms that read a column of derived (a derived table's root) other than the
  // one the same name finds below it into held.
  void HoldTermsChangedBelow(TQVXRelationalOperator& derived, TQVXExpression& held);
  // Hands ao the AND terms it can evaluate, as its own condition (the step of
  // PushDownConditionsWithin at one operator, after its children took theirs).
  void GiveTermsTo(TQVXRelationalOperator* scope, TQVXRelationalOperator* ao,
                   TQVXRelationalOperator* outer_ao, TQVXColumnSource* cursor, bool visible_only);
  void Prepare();
  void SetRoot(TQVXExprNodePtr root);
  // The record test of the prepared tree, where its form allows one; False for none.
  bool MakeRecordTest();

  TQVXExprNodePtr root_;
  // The column references of the tree and its subqueries (which read the row they stand in as
  // their outer row), collected when first needed after the tree changed. The column references
  // are told their record buffer without a virtual call: that is done for every row.
  std::vector<TQVXExprNodeField*> column_nodes_;
  std::vector<TQVXExprNode*> subquery_nodes_;
  bool field_nodes_valid_ = false;
  bool prepared_ = false;
  // The record test allowed; whether it is made for the tree as it stands (None: not allowed,
  // or no test fits the tree), and the test.
  enum class TRecordTestState : uint8_t { None, Unmade, Ready };
  bool record_bytes_tested_ = false;
  bool record_texts_tested_ = false;
  TRecordTestState record_test_state_ = TRecordTestState::None;
  std::unique_ptr<TQVXRecordBytesComparison> record_test_;
  TQVXColumnSource* cursor_ = nullptr;
  bool ignore_case_ = false;
  bool partial_compare_ = false;
  bool keep_null_results_ = true;
  bool in_memory_ = false;
  std::string database_name_;
  const TQVXEngineHooks* engine_hooks_ = nullptr;
  // Terms taken out for the index conditions of a scan, until they are given back.
  std::vector<TQVXExprNodePtr> detached_;
  // A null root value read as False (GetValue without keep_null): the root's own value may be one
  // that a column reference keeps for its next reads, so it is not written over.
  TQVXVariant null_as_false_;
};

// The field type whose SQL type name equals type_name (ignoring case), first row first; 0 for none.
TQVXFieldType TypeNameToFieldType(std::string_view type_name);
// Each ';'-separated part, trimmed of codes 0..32 and upper-cased; a trailing ';' adds nothing.
std::vector<std::string> SplitFieldNames(std::string_view field_names);
// The default-value expression parser of this layer (one for the process; InstallSqlEngineHooks
// lends it to an engine context). Default values are parsed without a context, so a subquery,
// an aggregate or LASTAUTOINC in one is refused.
TQVXDefaultExpressionParser& SqlDefaultExpressionParser();

}  // namespace qvx
