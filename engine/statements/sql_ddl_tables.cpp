/*
 * Parses and runs DROP TABLE, TRUNCATE, ALTER TABLE and RENAME TABLE. Each constructor parses
 * straight away, and Execute then gets the table through PrepareTable and calls the table
 * component. ALTER TABLE records one action with its names or column definitions. For ADD, DROP
 * and MODIFY it edits the definitions read from the table and restructures it, while the renames
 * act directly. Component errors are rethrown as EQVXException with the statement's own code and
 * message.
 */
#include "engine/statements/sql_ddl_tables.h"

#include <functional>

#include "engine/components/advanced_definitions.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"

namespace qvx {

namespace {

// Runs a step of the table component; its error comes back in the statement's own message.
void WrapComponentError(int32_t native_error, std::string_view message, const std::function<void()>& step) {
  // Any rtl::Exception from the step becomes an EQVXException with the given code, and the
  // component's message fills the '%s' of the statement's text.
  try {
    step();
  } catch (const rtl::Exception& error) {
    throw EQVXException(native_error, message, {error.Message()});
  }
}

}  // namespace

// ---- DROP TABLE ----

TQVXDDLDropTable::TQVXDDLDropTable(TQVXLexer& lexer, TQVXDataSet& query)
    : TQVXDDLTableManipulation(lexer, query) {
  Parse();
}

void TQVXDDLDropTable::Parse() {
  // On TABLE.
  GetToken();
  if (!NextToken()) throw EQVXException(30251, "Blank SQL command");
  // IF must be followed by EXISTS, else error 30485; the pair is read past and not recorded.
  if (IsWord(Token(), "IF")) {
    if (!NextToken() || !IsWord(Token(), "EXISTS")) RaiseTokenExpected(30485, "EXISTS");
    NextToken();
  }
  ParseTableReference();
  CheckEnd();
}

void TQVXDDLDropTable::Execute(TQVXDataSet&, bool, bool, bool&) {
  WrapComponentError(30250, "Error dropping table: '%s'", [this] {
    TQVXStatementTable target = PrepareTable(false);
    // A table that is not there is no error, with or without IF EXISTS.
    if (target.Table->Exists()) target.Table->DeleteTable();
  });
}

// ---- TRUNCATE ----

TQVXDDLTruncateTable::TQVXDDLTruncateTable(TQVXLexer& lexer, TQVXDataSet& query)
    : TQVXDDLTableManipulation(lexer, query) {
  Parse();
}

void TQVXDDLTruncateTable::Parse() {
  // On TRUNCATE.
  GetToken();
  if (!NextToken()) throw EQVXException(30490, "Blank SQL command");
  // TABLE is optional, so TRUNCATE t and TRUNCATE TABLE t parse alike.
  if (IsWord(Token(), "TABLE")) NextToken();
  ParseTableReference();
  CheckEnd();
}

void TQVXDDLTruncateTable::Execute(TQVXDataSet&, bool, bool, bool&) {
  WrapComponentError(30491, "Error truncating table: '%s'", [this] {
    TQVXStatementTable target = PrepareTable(false);
    target.Table->EmptyTable();
  });
}

// ---- ALTER TABLE ----

TQVXDDLAlterTable::TQVXDDLAlterTable(TQVXLexer& lexer, TQVXDataSet& query)
    : TQVXDDLTableManipulation(lexer, query) {
  Parse();
}

// Does not parse, because a Parse call in a base constructor would run this class's Parse and not
// the override; TQVXDDLRenameTable calls its own Parse from its constructor.
TQVXDDLAlterTable::TQVXDDLAlterTable(TQVXLexer& lexer, TQVXDataSet& query, TRenameForm)
    : TQVXDDLTableManipulation(lexer, query) {}

void TQVXDDLAlterTable::Parse() {
  // On TABLE.
  GetToken();
  if (!NextToken()) throw EQVXException(30261, "Blank SQL command");
  ParseTableReference();
  constexpr std::string_view kActionExpected =
      "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";
  if (IsWord(Token(), "ADD") || IsWord(Token(), "MODIFY")) {
    // ADD and MODIFY share the parse of column definitions and differ only in what RunAction does
    // with them.
    action_ = IsWord(Token(), "ADD") ? aaAdd : aaModify;
    NextToken();
    ParseColumnDefinitions();
  } else if (IsWord(Token(), "DROP")) {
    action_ = aaDrop;
    // The token after DROP is COLUMN or "(", and is passed over whatever it is: DROP c leaves
    // no column name.
    NextToken();
    NextToken();
    ParseNameList(drop_columns_);
  } else if (IsWord(Token(), "RENAME")) {
    ParseRename();
  } else if (Token().Kind == tktReservedWord) {
    RaiseAtToken(30252, kActionExpected);
  } else {
    RaiseAtToken(30253, kActionExpected);
  }
  // Tokens after the action are not examined.
}

void TQVXDDLAlterTable::ParseRename() {
  // On RENAME.
  NextToken();
  // RENAME TO name renames the table; anything else is read as a column rename.
  if (IsWord(Token(), "TO")) {
    action_ = aaRenameTable;
    ParseNewTableName();
    return;
  }
  action_ = aaRenameColumn;
  if (IsWord(Token(), "COLUMN")) NextToken();
  if (!IsNameToken(Token())) RaiseAtToken(30227, kFieldNameExpected);
  // The old and new names are pushed as a pair, so index i of both vectors belongs to one rename;
  // one RENAME adds exactly one pair.
  old_column_names_.push_back(Token().Text);
  if (!NextToken() || !IsWord(Token(), "TO")) RaiseTokenExpected(30352, "TO");
  if (!NextToken() || !IsNameToken(Token())) RaiseAtToken(30227, kFieldNameExpected);
  new_column_names_.push_back(Token().Text);
  NextToken();
}

void TQVXDDLAlterTable::ParseNewTableName() {
  // On TO; a parameter names no table.
  if (!NextToken() || !IsNameToken(Token())) RaiseAtToken(30230, kTableNameExpected);
  new_table_name_ = Token().Text;
  NextToken();
}

void TQVXDDLAlterTable::AddColumns(TQVXTable& table) const {
  TQVXAdvFieldDefs& defs = table.AdvFieldDefs();
  for (const auto& column : FieldDefs()) {
    // A column already present is skipped when its definition has IfNotExists; otherwise the whole
    // statement fails with 30351.
    if (defs.Find(column->Name) != nullptr) {
      if (column->IfNotExists) continue;
      throw EQVXException(30351, "Field by name '%s' already exists", {column->Name});
    }
    ApplyColumnDefinition(defs.AddFieldDef(), *column);
  }
}

void TQVXDDLAlterTable::ModifyColumns(TQVXTable& table) const {
  for (const auto& column : FieldDefs()) {
    TQVXAdvFieldDef* def = table.AdvFieldDefs().Find(column->Name);
    if (def == nullptr) throw EQVXException(30259, "Field '%s' not found", {column->Name});
    ApplyColumnDefinition(*def, *column);
  }
}

void TQVXDDLAlterTable::RunAction(TQVXTable& table) const {
  switch (action_) {
    case aaAdd:
      AddColumns(table);
      ApplyIndexClauses(table);
      break;
    case aaDrop:
      // Only the definitions are removed here; the stored table changes in the RestructureTable
      // call below.
      for (const std::string& name : drop_columns_) table.AdvFieldDefs().Delete(name);
      break;
    case aaModify:
      ModifyColumns(table);
      ApplyIndexClauses(table);
      break;
    case aaRenameColumn:
      for (size_t i = 0; i < old_column_names_.size(); ++i)
        table.RenameField(old_column_names_[i], new_column_names_[i]);
      // Renames are carried out by the component directly and need no restructure, so they return
      // before it.
      return;
    case aaRenameTable:
      table.RenameTable(new_table_name_);
      return;
  }
  // RestructureTable rebuilds the table from the edited definitions, and on failure its log text
  // becomes the error message.
  std::string log;
  if (!table.RestructureTable(log)) throw EQVXException(30347, "Restructure table error: '%s'", {log});
}

void TQVXDDLAlterTable::Execute(TQVXDataSet&, bool, bool, bool&) {
  TQVXStatementTable target = PrepareTable(false);
  TQVXTable& table = *target.Table;
  try {
    // Opening reads the table's definitions; the changes are made to them.
    table.Open();
    table.Close();
    RunAction(table);
  } catch (const EQVXException& error) {
    // The statement's own refusals keep their codes; the component's errors are wrapped.
    const int32_t native = error.NativeError();
    // These three codes come from AddColumns, ModifyColumns and RunAction's restructure and are
    // rethrown unchanged; any other EQVXException is wrapped as 30265.
    if (native == 30351 || native == 30259 || native == 30347) throw;
    throw EQVXException(30265, "Error altering table: '%s'", {error.Message()});
  } catch (const rtl::Exception& error) {
    throw EQVXException(30265, "Error altering table: '%s'", {error.Message()});
  }
}

// ---- RENAME TABLE ----

TQVXDDLRenameTable::TQVXDDLRenameTable(TQVXLexer& lexer, TQVXDataSet& query)
    : TQVXDDLAlterTable(lexer, query, TRenameForm{}) {
  Parse();
}

void TQVXDDLRenameTable::Parse() {
  // The processor has passed over RENAME and an optional TABLE.
  if (!GetToken()) throw EQVXException(30354, "Blank SQL command");
  // The action is set before parsing so RunAction takes the table-rename branch; after
  // ParseTableReference the current token must be TO.
  SetAction(aaRenameTable);
  ParseTableReference();
  if (!IsWord(Token(), "TO")) RaiseTokenExpected(30355, "TO");
  ParseNewTableName();
}

}  // namespace qvx
