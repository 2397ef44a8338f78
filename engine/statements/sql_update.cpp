/*
 * Parses UPDATE into a table reference, SET targets and either one value expression per column or
 * a single row subquery. From the reference and WHERE tokens it builds a SELECT * FROM ... that
 * finds the rows. Execute opens the table, resolves the target fields by name, binds the values to
 * the target's columns, and runs ChangeRows through RunChangeAttempts. ChangeRows takes all row
 * bookmarks first; then, for each row, it copies the old record, computes every value from that
 * copy and posts the edit.
 */
#include "engine/statements/sql_update.h"

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/cursor_column_source.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/statements/sql_change_locks.h"
#include "engine/statements/sql_found_rows.h"
#include "engine/statements/sql_insert.h"
#include "platform/data/field.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// This is the attempt count passed to RunChangeAttempts along with error 20223.
constexpr int32_t kUpdateAttempts = 15;

// The lexer gives operators such as = as tktString tokens, so both the kind and the text are
// compared.
bool IsOperator(const TToken& token, std::string_view text) {
  return token.Kind == tktString && token.Text == text;
}

// The target's columns as the SET values read them: unqualified, or qualified by the table's
// name or by its alias.
class TTargetColumns final : public TQVXColumnSource {
 public:
  // The names are upper-cased once here so that FindColumn compares them case-insensitively.
  TTargetColumns(TQVXCursor& cursor, const TQVXTableReference& reference)
      : columns_(cursor),
        table_name_(rtl::AnsiUpperCase(reference.TableName)),
        alias_(rtl::AnsiUpperCase(reference.Alias)) {}
  bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                  TQVXColumnInfo& info) override {
    if (!table_name.empty()) {
      const std::string name = rtl::AnsiUpperCase(std::string(table_name));
      // A qualifier other than the table's name or its alias hides the column, and an empty alias
      // never matches. With Orders AS o, o.qty and ORDERS.qty resolve, but x.qty does not.
      if (name != table_name_ && (alias_.empty() || name != alias_)) return false;
    }
    // Once checked, the qualifier is dropped: the cursor is searched by field name alone.
    return columns_.FindColumn({}, field_name, visible_only, info);
  }
  const uint8_t* CurrentRecordBuffer() override { return columns_.CurrentRecordBuffer(); }
  void GetColumnValue(TQVXVariant& value, int32_t field_no) override {
    columns_.GetColumnValue(value, field_no);
  }
  std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override {
    return columns_.ReadBlob(field_no, record_buffer);
  }

 private:
  TQVXCursorColumnSource columns_;
  std::string table_name_;
  std::string alias_;
};

}  // namespace

TQVXSQLUpdate::TQVXSQLUpdate(TQVXLexer& lexer, TQVXDataSet& query)
    : TQVXSQLCommand(lexer, query), nodes_(query, 0, TQVXStatementEffect::ChangesTables) {
  Parse();
}

TQVXSQLUpdate::~TQVXSQLUpdate() = default;

void TQVXSQLUpdate::Parse() {
  if (!GetToken()) throw EQVXException(30216, "Blank SQL command");
  // Names come from the text only: a parameter never chooses the table.
  if (!NextToken() || !IsNameToken(Token())) RaiseAtToken(30217, kTableNameExpected);
  // Token positions around the reference are kept so that BuildFinder can copy the reference's
  // tokens as written.
  const int32_t reference_start = Lexer().GetTokenPosition();
  reference_ = ParseTableName();
  // At the end of the text the range is empty, and the SET check below then raises.
  const int32_t reference_end = Token().Kind == tktNone ? reference_start : Lexer().GetTokenPosition();
  SetInMemory(reference_.InMemory);
  if (!IsWord(Token(), "SET")) RaiseTokenExpected(30220, "SET");
  if (!NextToken()) RaiseUnexpectedEnd(30223);
  if (Token().Kind == tktLeftParenthesis) {
    ParseRowForm();
  } else {
    ParseAssignments();
  }
  // After SET, only WHERE or the end of the command may follow.
  if (Token().Kind != tktNone && !IsWord(Token(), "WHERE"))
    RaiseAtToken(20260, "End of SQL command expected, but '%s' found at line %d, column %d");
  // This is called with the current token at WHERE or at the end, which BuildFinder relies on.
  BuildFinder(reference_start, reference_end);
}

std::string TQVXSQLUpdate::ParseColumnName() {
  if (!IsNameToken(Token())) RaiseAtToken(2156, kFieldNameExpected);
  std::string name = Token().Text;
  TToken next;
  Lexer().PeekNextToken(next);
  // The table's own name may qualify a column; an alias may not.
  if (next.Kind == tktDot && rtl::AnsiUpperCase(name) == rtl::AnsiUpperCase(reference_.TableName)) {
    NextToken();
    if (!NextToken() || !IsNameToken(Token())) RaiseAtToken(2156, kFieldNameExpected);
    name = Token().Text;
  }
  NextToken();
  return name;
}

void TQVXSQLUpdate::ParseAssignments() {
  for (;;) {
    column_names_.push_back(ParseColumnName());
    if (!IsOperator(Token(), "=")) RaiseTokenExpected(30221, "=");
    if (!NextToken()) RaiseUnexpectedEnd(30223);
    std::unique_ptr<TQVXExpression> value = nodes_.NewExpression();
    // The value parses from the lexer, and GetToken reloads the current token where it stopped; an
    // empty value raises 30357.
    value->ParseValue(Lexer());
    GetToken();
    if (value->IsEmpty()) RaiseAtToken(30357, "Error parsing parameter '%s' at line %d, column %d");
    values_.push_back(std::move(value));
    // WHERE or the end finishes the list; any token other than a comma raises 30222.
    if (Token().Kind == tktNone || IsWord(Token(), "WHERE")) return;
    if (Token().Kind != tktComma) RaiseTokenExpected(30222, ",");
    if (!NextToken()) RaiseUnexpectedEnd(30223);
  }
}

void TQVXSQLUpdate::ParseRowForm() {
  row_form_ = true;
  // On "(".
  for (;;) {
    // Each round steps past "(" or "," to the next column name.
    if (!NextToken()) RaiseUnexpectedEnd(30223);
    column_names_.push_back(ParseColumnName());
    if (Token().Kind == tktRightParenthesis) break;
    if (Token().Kind != tktComma) RaiseTokenExpected(30494, ")");
  }
  if (!NextToken() || !IsOperator(Token(), "=")) RaiseTokenExpected(30495, "=");
  if (!NextToken()) RaiseUnexpectedEnd(30223);
  // One subquery expression supplies every listed column by position.
  row_subquery_ = nodes_.NewExpression();
  row_subquery_->ParseSubquery(Lexer());
  GetToken();
}

void TQVXSQLUpdate::BuildFinder(int32_t reference_start, int32_t reference_end) {
  // The finder is built from tokens: SELECT * FROM, then the reference's tokens from
  // reference_start up to reference_end, then WHERE onwards. For example, UPDATE t AS a SET x = 1
  // WHERE a.y > 0 gives SELECT * FROM t AS a WHERE a.y > 0.
  const std::vector<TToken>& tokens = Lexer().Command(Lexer().CurrentCommand()).Tokens;
  TQVXFindTokens find;
  find.Add(tktReservedWord, kwSelect, "select");
  find.Add(tktString, kNoKeyword, "*");
  find.Add(tktReservedWord, kwFrom, "from");
  for (int32_t i = reference_start; i < reference_end; ++i) find.Add(tokens[static_cast<size_t>(i)]);
  // WHERE and everything after it.
  if (Token().Kind != tktNone) {
    for (size_t i = static_cast<size_t>(Lexer().GetTokenPosition()); i < tokens.size(); ++i)
      find.Add(tokens[i]);
  }
  finder_ = std::make_unique<TQVXRowFinder>(find.Finish(), Query());
}

void TQVXSQLUpdate::Execute(TQVXDataSet&, bool, bool, bool&) {
  // The count is zeroed first, so if anything throws before the change runs, it stays 0.
  SetRowsAffected(0);
  TQVXStatementTable target = OpenTableOfDatabase(reference_);
  TQVXTable& table = *target.Table;
  table.Open();
  TQVXLocalCursor& cursor = *table.Cursor();

  // Targets and values are resolved once; the values read the row as it was before its change.
  std::vector<data::TField*> targets;
  // Target fields are resolved once, before any row changes.
  for (const std::string& name : column_names_) targets.push_back(&table.FieldByName(name));
  TTargetColumns columns(cursor, reference_);
  for (const auto& value : values_) value->Bind(&columns, nullptr);
  if (row_subquery_) row_subquery_->Bind(&columns, nullptr);
  {
    // One buffer holds each row's old values, and the scope exit frees it even when an attempt
    // throws.
    uint8_t* old_record = cursor.AllocRecordBuffer();
    auto free_record = rtl::ScopeExit([&] { cursor.FreeRecordBuffer(old_record); });
    // Each attempt calls ChangeRows afresh, so a retry finds its rows again.
    SetRowsAffected(RunChangeAttempts(table, 20223, kUpdateAttempts,
                                      [&] { return ChangeRows(table, targets, old_record); }));
  }
  table.Close();
}

void TQVXSQLUpdate::FetchSubqueryRow(const uint8_t* old_record) {
  row_subquery_->SetRecordBuffer(old_record, false);
  row_subquery_->FetchRow();
  // A subquery narrower than the column list would leave columns without a value: refused
  // before the row changes, and so before any row changes.
  int32_t columns = 0;
  while (columns < static_cast<int32_t>(column_names_.size()) &&
         row_subquery_->GetRowValue(columns) != nullptr)
    ++columns;
  if (columns < static_cast<int32_t>(column_names_.size()))
    throw EQVXException(20246, "Subquery must have %d result fields, but subquery's FieldCount=%d",
                        {static_cast<int32_t>(column_names_.size()), columns});
}

int64_t TQVXSQLUpdate::ChangeRows(TQVXTable& table, const std::vector<data::TField*>& targets,
                                  uint8_t* old_record) {
  // All bookmarks are collected before any edit, so the edits cannot change which rows are
  // visited.
  const std::vector<data::TBookmark> rows = finder_->FindRows();
  int64_t changed = 0;
  for (const data::TBookmark& row : rows) {
    table.GotoBookmark(row);
    // The old record is copied before Edit, so every value reads the row as it was.
    table.GetCurrentRecord(old_record);
    if (row_subquery_) FetchSubqueryRow(old_record);
    table.Edit();
    // Until Post returns, any throw cancels this row's edit.
    rtl::ScopeGuard cancel_row([&] { table.Cancel(); });
    for (size_t i = 0; i < targets.size(); ++i) {
      const TQVXVariant* value = nullptr;
      if (row_subquery_) {
        value = row_subquery_->GetRowValue(static_cast<int32_t>(i));
      } else {
        // Every value reads the old copy, so SET a = b, b = a swaps the two columns.
        values_[i]->SetRecordBuffer(old_record, false);
        value = values_[i]->GetValue(true);
      }
      AssignFieldValue(value, *targets[i]);
    }
    table.Post();
    cancel_row.Dismiss();
    ++changed;
  }
  return changed;
}

}  // namespace qvx
