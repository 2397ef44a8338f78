#include "engine/statements/sql_insert.h"

#include <algorithm>

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expression.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/schema/field_def.h"
#include "engine/schema/field_defs.h"
#include "engine/statements/sql_change_locks.h"
#include "engine/statements/sql_select.h"
#include "engine/table/engine_options.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"
#include "platform/data/field.h"
#include "platform/data/fields.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

// The session that may hold the targets of the query's INSERT texts, or nullptr: the query's own
// database component, connected, in a transaction and not one made for the query alone.
TQVXLocalSession* HoldingSession(TQVXDataSet& query, const TQVXTableReference& reference) {
  TQVXDatabase* database = query.Database();
  if (!reference.DatabaseFile.empty() || database == nullptr || database->Temporary()) return nullptr;
  TQVXLocalSession* session = database->EngineSession();
  return session != nullptr && session->InTransaction() ? session : nullptr;
}

// How the session lets a held target go: the component closes as it is freed.
void CloseHeldTarget(TQVXTable* table) {
  delete table;
}

std::string SQLTypeNameOf(TQVXTable& table, const data::TField& field) {
  const TQVXLocalCursor* cursor = table.Cursor();
  const TQVXFieldDef* def = cursor == nullptr ? nullptr : cursor->FieldDefs().FindFieldDef(field.FieldName());
  return def == nullptr ? std::string() : std::string(GetFieldTypeName(def->FieldType()));
}

}  // namespace

void AssignFieldValue(const TQVXVariant* value, data::TField& field) {
  if (value == nullptr) throw EQVXException(30359, "Value is Null");
  if (value->IsNull()) {
    field.Clear();
    return;
  }
  switch (field.DataType()) {
    case data::ftSmallint:
    case data::ftInteger:
    case data::ftWord:
    case data::ftAutoInc:
      field.SetAsInteger(value->GetAsInteger());
      break;
    case data::ftLargeint:
      field.SetAsLargeInt(value->GetAsLargeInt());
      break;
    case data::ftDate:
    case data::ftTime:
    case data::ftDateTime:
    case data::ftTimeStamp:
      field.SetAsDateTime(value->GetAsDateTime());
      break;
    case data::ftBlob:
    case data::ftGraphic:
      field.SetAsString(std::string_view(reinterpret_cast<const char*>(value->Data()),
                                         static_cast<size_t>(value->DataSize())));
      break;
    case data::ftMemo:
    case data::ftFmtMemo: {
      // A text value keeps its final zero byte, which the memo does not store.
      size_t size = static_cast<size_t>(value->DataSize());
      const char* bytes = reinterpret_cast<const char*>(value->Data());
      if (size > 0 && bytes[size - 1] == '\0') --size;
      field.SetAsString(std::string_view(bytes, size));
      break;
    }
    default:
      switch (value->BaseType()) {
        case bdtSingle:
        case bdtDouble:
        case bdtExtended:
        case bdtCurrency:
          // As a variant this is a double, which the field takes as a float: so it goes straight.
          field.SetAsFloat(value->GetAsDouble());
          break;
        default:
          field.SetAsVariant(value->GetAsVariant());
          break;
      }
      break;
  }
}

void ReleaseHeldInsertTargets(TQVXDataSet& query) {
  TQVXDatabase* database = query.Database();
  if (database != nullptr && database->EngineSession() != nullptr)
    database->EngineSession()->ReleaseHeldInsertTargets();
}

TQVXSQLInsert::TQVXSQLInsert(TQVXLexer& lexer, TQVXDataSet& query) : TQVXSQLCommand(lexer, query) {
  Parse();
}

TQVXSQLInsert::~TQVXSQLInsert() = default;

void TQVXSQLInsert::Parse() {
  if (!GetToken()) throw EQVXException(30204, "Blank SQL command");
  if (!NextToken()) RaiseUnexpectedEnd(30205);
  if (!IsWord(Token(), "INTO")) RaiseTokenExpected(30206, "INTO");

  // The table: names come from the text only, never from a parameter.
  if (!NextToken() || !IsNameToken(Token())) RaiseAtToken(30207, kTableNameExpected);
  if (IsWord(Token(), "MEMORY")) {
    SetInMemory(true);
    reference_.InMemory = true;
    if (!NextToken() || !IsNameToken(Token())) RaiseAtToken(30208, kTableNameExpected);
  }
  reference_.TableName = Token().Text;
  if (!NextToken()) RaiseUnexpectedEnd(30209);
  if (Token().Kind == tktDot) {
    reference_.DatabaseFile = reference_.TableName;
    if (!NextToken() ||
        !(Token().Kind == tktString || Token().Kind == tktQuotedString || Token().Kind == tktBracketedString))
      RaiseAtToken(30493, kTableNameExpected);
    reference_.TableName = Token().Text;
    if (!NextToken()) RaiseUnexpectedEnd(30209);
  }
  if (IsWord(Token(), "PASSWORD")) {
    if (!NextToken() || !(Token().Kind == tktQuotedString || Token().Kind == tktParameter))
      RaiseAtToken(
          30210,
          "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    reference_.Password = Token().Kind == tktParameter && Token().Value != nullptr
                              ? Token().Value->GetAsString()
                              : Token().Text;
    if (!NextToken()) RaiseUnexpectedEnd(30211);
  }

  if (Token().Kind == tktLeftParenthesis) {
    TToken after;
    Lexer().PeekNextToken(after);
    if (IsWord(after, "SELECT")) {
      NextToken();
      ParseSelect(true);
      return;
    }
    ParseColumnList();
  }
  if (IsWord(Token(), "VALUES")) {
    ParseValueRows();
    return;
  }
  if (Token().Kind == tktLeftParenthesis) {
    if (!NextToken()) RaiseUnexpectedEnd(30213);
    ParseSelect(true);
    return;
  }
  if (IsWord(Token(), "SELECT")) {
    ParseSelect(false);
    return;
  }
  RaiseUnexpectedEnd(30213);
}

void TQVXSQLInsert::ParseSelect(bool parenthesised) {
  if (!IsWord(Token(), "SELECT")) RaiseUnexpectedEnd(30213);
  select_start_ = Token();
  select_ = std::make_unique<TQVXSQLSelect>(Lexer(), Query(), 0, TQVXStatementEffect::ChangesTables);
  GetToken();
  if (parenthesised) {
    if (Token().Kind != tktRightParenthesis)
      throw EQVXException(20256, "Missing symbol ')' at line %d, column %d", {Token().Line, Token().Column});
    NextToken();
  }
  if (Token().Kind != tktNone)
    RaiseAtToken(20260, "End of SQL command expected, but '%s' found at line %d, column %d");
}

void TQVXSQLInsert::ParseColumnList() {
  for (;;) {
    if (!NextToken() || !IsNameToken(Token()))
      RaiseAtToken(2156, "Field name expected, but '%s' found at line %d, column %d");
    column_names_.push_back(Token().Text);
    if (!NextToken() || !(Token().Kind == tktRightParenthesis || Token().Kind == tktComma))
      RaiseAtToken(30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
    if (Token().Kind == tktRightParenthesis) break;
  }
  if (!NextToken()) RaiseUnexpectedEnd(30213);
}

void TQVXSQLInsert::ParseValueRows() {
  if (!NextToken() || Token().Kind != tktLeftParenthesis)
    RaiseAtToken(30214, "'(' symbol expected, but '%s' found at line %d, column %d");
  for (;;) {
    // On the row's "(".
    const TToken row_start = Token();
    TValueRow row;
    for (;;) {
      if (!NextToken()) RaiseUnexpectedEnd(30203);
      auto value = std::make_unique<TQVXExpression>();
      value->ParseValue(Lexer());
      GetToken();
      if (value->IsEmpty()) RaiseAtToken(30357, "Error parsing parameter '%s' at line %d, column %d");
      row.push_back(std::move(value));
      if (Token().Kind == tktNone) RaiseUnexpectedEnd(30203);
      if (Token().Kind == tktRightParenthesis) break;
      if (Token().Kind != tktComma)
        RaiseAtToken(30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
    }
    // Every row, not only the first, must fit the column list.
    if (!column_names_.empty() && row.size() != column_names_.size())
      throw EQVXException(
          20259,
          "Number of field names doesn't equal to the number of field values: %d <> %d. Found at "
          "line %d, column %d",
          {static_cast<int32_t>(column_names_.size()), static_cast<int32_t>(row.size()), row_start.Line,
           row_start.Column});
    rows_.push_back(std::move(row));
    row_starts_.push_back(row_start);
    if (!NextToken()) return;
    if (Token().Kind != tktComma)
      RaiseAtToken(30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
    if (!NextToken() || Token().Kind != tktLeftParenthesis)
      RaiseAtToken(30214, "'(' symbol expected, but '%s' found at line %d, column %d");
  }
}

TQVXStatementTable TQVXSQLInsert::TakeHeldTarget() const {
  TQVXLocalSession* session = HoldingSession(Query(), reference_);
  if (session == nullptr) return {};
  // The component as OpenTableOfDatabase would set it up, open on the query's database.
  const bool in_memory = reference_.InMemory || Query().InMemory();
  TQVXStatementTable found;
  TQVXHeldTable held = session->TakeHeldInsertTarget([&](const TQVXTable& table) {
    return table.Active() && table.Database() == Query().Database() &&
           table.TableName() == reference_.TableName && table.InMemory() == in_memory &&
           table.DatabaseName() == Query().DatabaseName() && table.SessionName() == Query().SessionName();
  });
  found.Table.reset(held.release());
  return found;
}

bool TQVXSQLInsert::HoldTarget(TQVXStatementTable& target) const {
  TQVXLocalSession* session = HoldingSession(Query(), reference_);
  if (session == nullptr || target.Database != nullptr || target.Table->Database() != Query().Database())
    return false;
  // Only a table of the query's own database component is held: the target owns no database.
  session->HoldInsertTarget(TQVXHeldTable(target.Table.release(), CloseHeldTarget),
                            EngineOptionsOf(&Query().Database()->Hooks()).HeldInsertTargets);
  return true;
}

void TQVXSQLInsert::Execute(TQVXDataSet&, bool, bool, bool&) {
  SetRowsAffected(0);
  TQVXStatementTable target = TakeHeldTarget();
  if (target.Table == nullptr) {
    target = OpenTableOfDatabase(reference_);
    target.Table->Open();
  }
  TQVXTable& table = *target.Table;
  TQVXLocalCursor& cursor = *table.Cursor();
  if (select_ != nullptr) {
    // The block leaves a copy of its rows in its result table, so the target may be its source.
    bool read_only = true;
    select_->Execute(Query(), true, false, read_only);
  }
  if (cursor.InTransaction()) {
    InsertRows(table);
    // After a failed row above the table closes with the statement. A row posted in the
    // transaction holds the table's transaction write lock until the transaction ends, which keeps
    // out all that the open table's own lock does: holding the table open changes no lock. Without
    // a row there is no such lock, and the table closes as before.
    if (RowsAffected() > 0 && HoldTarget(target)) return;
  } else {
    // The statement's own transaction: a failing row takes the rows before it back with it.
    TQVXChangeLocks locks(cursor, 20224);
    TQVXSessionTransaction transaction(*table.Database()->EngineSession());
    rtl::ScopeGuard no_rows([&] { SetRowsAffected(0); });
    InsertRows(table);
    transaction.Commit(false);
    no_rows.Dismiss();
  }
  table.Close();
}

void TQVXSQLInsert::InsertSelectedRows(TQVXTable& table) {
  TQVXTable& result = *select_->GetResultDataSet();
  const data::TFields& fields = table.Fields();
  const int32_t count = result.Fields().Count();
  // As many columns as the list names, and never more than the table has.
  const int32_t expected =
      column_names_.empty() ? fields.Count() : static_cast<int32_t>(column_names_.size());
  if (column_names_.empty() ? count > expected : count != expected)
    throw EQVXException(20259,
                        "Number of field names doesn't equal to the number of field values: %d <> %d. Found "
                        "at line %d, column "
                        "%d",
                        {expected, count, select_start_.Line, select_start_.Column});
  TQVXVariant value;
  for (result.First(); !result.Eof(); result.Next()) {
    table.Insert();
    rtl::ScopeGuard cancel_row([&] { table.Cancel(); });
    for (int32_t i = 0; i < count; ++i) {
      data::TField& field =
          column_names_.empty() ? fields[i] : table.FieldByName(column_names_[static_cast<size_t>(i)]);
      result.GetFieldValue(value, i, false);
      AssignFieldValue(&value, field);
    }
    table.Post();
    cancel_row.Dismiss();
    SetRowsAffected(RowsAffected() + 1);
  }
}

void TQVXSQLInsert::InsertRows(TQVXTable& table) {
  if (select_ != nullptr) {
    InsertSelectedRows(table);
    return;
  }
  const data::TFields& fields = table.Fields();
  for (size_t r = 0; r < rows_.size(); ++r) {
    const TValueRow& row = rows_[r];
    // Without a column list a row fills the leading columns, and may not have more values.
    if (column_names_.empty() && static_cast<int32_t>(row.size()) > fields.Count())
      throw EQVXException(
          20259,
          "Number of field names doesn't equal to the number of field values: %d <> %d. "
          "Found at line %d, column %d",
          {fields.Count(), static_cast<int32_t>(row.size()), row_starts_[r].Line, row_starts_[r].Column});
    table.Insert();
    rtl::ScopeGuard cancel_row([&] { table.Cancel(); });
    for (size_t k = 0; k < row.size(); ++k) {
      data::TField* field = nullptr;
      if (!column_names_.empty() && !column_names_[k].empty()) {
        field = &table.FieldByName(column_names_[k]);
      } else {
        field = &fields[static_cast<int32_t>(k)];
      }
      const TQVXVariant* value = row[k]->GetValue(true);
      if (value == nullptr)
        throw EQVXException(30356, "Parameter Value undefined (FieldName='%s', Type='%s')",
                            {field->FieldName(), SQLTypeNameOf(table, *field)});
      AssignFieldValue(value, *field);
    }
    table.Post();
    cancel_row.Dismiss();
    SetRowsAffected(RowsAffected() + 1);
  }
}

}  // namespace qvx
