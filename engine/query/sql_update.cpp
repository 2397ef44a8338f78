/*
 * Parses an UPDATE statement when constructed and runs it on one table. Parse reads the table
 * reference, then either column = value assignments or a parenthesized column list filled from one
 * subquery row, then an optional WHERE that becomes a row finder. Execute resolves the target
 * fields, binds the values to the cursor's columns and lets RunChangeAttempts run ChangeRows,
 * whose count becomes the rows affected. ChangeRows gathers every matching bookmark first, then
 * edits and posts each row with values read from a copy of that row as it was.
 */
#include "engine/query/sql_update.h"

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/local_cursor.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/query/sql_change_locks.h"
#include "engine/query/sql_found_rows.h"
#include "engine/query/sql_insert.h"
#include "engine/sql/cursor_column_source.h"
#include "engine/sql/expression.h"
#include "platform/data/field.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

constexpr int32_t kUpdateAttempts = 15;

// A match needs both the tktString kind and exactly the given text, as for the "=" after a column.
bool IsOperator(const TToken& token, std::string_view text) {
  return token.Kind == tktString && token.Text == text;
}

}  // namespace

TQVXSQLUpdate::TQVXSQLUpdate(TQVXLexer& lexer, TQVXDataSet& query) : TQVXSQLCommand(lexer, query) {
  Parse();
}

TQVXSQLUpdate::~TQVXSQLUpdate() = default;

void TQVXSQLUpdate::Parse() {
  if (!GetToken()) throw EQVXException(30216, "Blank SQL command");
  // Names come from the text only: a parameter never chooses the table.
  if (!NextToken() || !IsNameToken(Token())) RaiseAtToken(30217, kTableNameExpected);
  reference_ = ParseTableName();
  SetInMemory(reference_.InMemory);
  if (!IsWord(Token(), "SET")) RaiseTokenExpected(30220, "SET");
  if (!NextToken()) RaiseUnexpectedEnd(30223);
  // A "(" right after SET chooses the row form, (a, b) = (subquery); anything else is read as
  // assignments.
  if (Token().Kind == tktLeftParenthesis) {
    ParseRowForm();
  } else {
    ParseAssignments();
  }
  ParseWhere();
}

std::string TQVXSQLUpdate::ParseColumnName() {
  constexpr std::string_view kFieldNameExpected = "Field name expected, but '%s' found at line %d, column %d";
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
  // Leaves the current token after the name; with an alias qualifier that token is the dot, so the
  // caller's "=" check raises 30221 there.
  NextToken();
  return name;
}

void TQVXSQLUpdate::ParseAssignments() {
  for (;;) {
    column_names_.push_back(ParseColumnName());
    if (!IsOperator(Token(), "=")) RaiseTokenExpected(30221, "=");
    if (!NextToken()) RaiseUnexpectedEnd(30223);
    std::unique_ptr<TQVXExpression> value = NewStatementExpression(Query());
    value->ParseValue(Lexer());
    GetToken();
    if (value->IsEmpty()) RaiseAtToken(30357, "Error parsing parameter '%s' at line %d, column %d");
    values_.push_back(std::move(value));
    // Only the end of the text or WHERE ends the list; a trailing comma with nothing after it
    // raises 30223 below.
    if (Token().Kind == tktNone || IsWord(Token(), "WHERE")) return;
    if (Token().Kind != tktComma) RaiseTokenExpected(30222, ",");
    if (!NextToken()) RaiseUnexpectedEnd(30223);
  }
}

void TQVXSQLUpdate::ParseRowForm() {
  row_form_ = true;
  // On "(".
  for (;;) {
    if (!NextToken()) RaiseUnexpectedEnd(30223);
    column_names_.push_back(ParseColumnName());
    if (Token().Kind == tktRightParenthesis) break;
    // Any token after a name other than a comma or ")", such as the "=" in (Iron, Bn = 1), raises
    // 30494.
    if (Token().Kind != tktComma) RaiseTokenExpected(30494, ")");
  }
  if (!NextToken() || !IsOperator(Token(), "=")) RaiseTokenExpected(30495, "=");
  if (!NextToken()) RaiseUnexpectedEnd(30223);
  row_subquery_ = NewStatementExpression(Query());
  row_subquery_->ParseSubquery(Lexer());
  GetToken();
}

void TQVXSQLUpdate::ParseWhere() {
  std::unique_ptr<TQVXExpression> where;
  if (IsWord(Token(), "WHERE")) {
    if (!NextToken()) RaiseUnexpectedEnd(30161);
    where = NewStatementExpression(Query());
    where->ParseCondition(Lexer());
    GetToken();
  }
  // Anything left over, with or without a WHERE, raises 20260.
  if (Token().Kind != tktNone)
    RaiseAtToken(20260, "End of SQL command expected, but '%s' found at line %d, column %d");
  finder_ = std::make_unique<TQVXRowFinder>(reference_, std::move(where));
}

void TQVXSQLUpdate::Execute(TQVXDataSet&, bool, bool, bool&) {
  // Zeroed first, so a statement that throws before the count is stored reports no rows.
  SetRowsAffected(0);
  TQVXStatementTable target = OpenTableOfDatabase(reference_);
  TQVXTable& table = *target.Table;
  table.Open();
  TQVXLocalCursor& cursor = *table.Cursor();

  // Targets and values are resolved once; the values read the row as it was before its change.
  std::vector<data::TField*> targets;
  for (const std::string& name : column_names_) targets.push_back(&table.FieldByName(name));
  TQVXCursorColumnSource columns(cursor);
  for (const auto& value : values_) value->Bind(&columns, nullptr);
  if (row_subquery_) row_subquery_->Bind(&columns, nullptr);
  {
    uint8_t* old_record = cursor.AllocRecordBuffer();
    // Frees the buffer even when RunChangeAttempts throws.
    auto free_record = rtl::ScopeExit([&] { cursor.FreeRecordBuffer(old_record); });
    SetRowsAffected(RunChangeAttempts(table, 20223, kUpdateAttempts,
                                      [&] { return ChangeRows(table, targets, old_record); }));
  }
  table.Close();
}

int64_t TQVXSQLUpdate::ChangeRows(TQVXTable& table, const std::vector<data::TField*>& targets,
                                  uint8_t* old_record) {
  // All bookmarks are collected before the first change, so a row moved by its new values, such as
  // Iron 9 becoming 19 in a search for 5 to 20, is not met again.
  const std::vector<data::TBookmark> rows = finder_->FindRows(table);
  int64_t changed = 0;
  for (const data::TBookmark& row : rows) {
    table.GotoBookmark(row);
    // Every value reads this copy, so SET Iron = Bn, Bn = Iron on a row with Iron 12 and Bn 40
    // gives 40 and 12, not 40 and 40.
    table.GetCurrentRecord(old_record);
    if (row_subquery_) {
      row_subquery_->SetRecordBuffer(old_record, false);
      // The subquery is fetched once per row, before Edit, from the copied row.
      row_subquery_->FetchRow();
    }
    table.Edit();
    try {
      for (size_t i = 0; i < targets.size(); ++i) {
        const TQVXVariant* value = nullptr;
        if (row_subquery_) {
          value = row_subquery_->GetRowValue(static_cast<int32_t>(i));
        } else {
          values_[i]->SetRecordBuffer(old_record, false);
          value = values_[i]->GetValue(true);
        }
        AssignFieldValue(value, *targets[i]);
      }
      table.Post();
    } catch (...) {
      // Cancel drops the partly assigned edit before the exception goes on; rows posted earlier in
      // the loop are not undone here.
      table.Cancel();
      throw;
    }
    ++changed;
  }
  return changed;
}

}  // namespace qvx
