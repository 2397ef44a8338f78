/*
 * Parses and runs the three transaction statements. Each constructor parses its tokens at once, so
 * a syntax error surfaces when the command object is built. Execute passes the call to the
 * database the query holds, so a missing database shows only at run time. COMMIT keeps whether
 * FLUSH followed it and hands that to the commit.
 */
#include "engine/statements/sql_transaction_commands.h"

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/core/qvx_exception.h"

namespace qvx {

namespace {

// The component through which the query reaches its database; a query that is running holds it.
TQVXDatabase& DatabaseOf(TQVXDataSet& query) {
  // This is looked up on each Execute, so a command acts on the database the query holds when it
  // runs. If there is none, 20003 is raised instead of the null being dereferenced.
  TQVXDatabase* database = query.Database();
  if (database == nullptr) throw EQVXException(20003, "Cannot perform this operation on a closed database");
  return *database;
}

}  // namespace

TQVXSQLStartTransaction::TQVXSQLStartTransaction(TQVXLexer& lexer, TQVXDataSet& query)
    : TQVXSQLCommand(lexer, query) {
  Parse();
}

void TQVXSQLStartTransaction::Parse() {
  if (!GetToken()) throw EQVXException(30457, "Blank SQL command");
  if (!IsWord(Token(), "START")) RaiseTokenExpected(30458, "START");
  // Only START followed by TRANSACTION is checked; no token after it is read.
  if (!NextToken()) RaiseUnexpectedEnd(30459);
  if (!IsWord(Token(), "TRANSACTION")) RaiseTokenExpected(30460, "TRANSACTION");
}

void TQVXSQLStartTransaction::Execute(TQVXDataSet& query, bool, bool, bool&) {
  DatabaseOf(query).StartTransaction();
}

TQVXSQLCommit::TQVXSQLCommit(TQVXLexer& lexer, TQVXDataSet& query) : TQVXSQLCommand(lexer, query) {
  Parse();
}

void TQVXSQLCommit::Parse() {
  // This is reset before the scan. The loop reads to the end of the command and sets it wherever
  // FLUSH appears after COMMIT, e.g. in COMMIT FLUSH.
  flush_ = false;
  if (!GetToken()) throw EQVXException(30461, "Blank SQL command");
  if (!IsWord(Token(), "COMMIT")) RaiseTokenExpected(30462, "COMMIT");
  while (NextToken())
    if (IsWord(Token(), "FLUSH")) flush_ = true;
}

void TQVXSQLCommit::Execute(TQVXDataSet& query, bool, bool, bool&) {
  DatabaseOf(query).Commit(flush_);
}

TQVXSQLRollback::TQVXSQLRollback(TQVXLexer& lexer, TQVXDataSet& query) : TQVXSQLCommand(lexer, query) {
  Parse();
}

void TQVXSQLRollback::Parse() {
  if (!GetToken()) throw EQVXException(30463, "Blank SQL command");
  if (!IsWord(Token(), "ROLLBACK")) RaiseTokenExpected(30464, "ROLLBACK");
}

void TQVXSQLRollback::Execute(TQVXDataSet& query, bool, bool, bool&) {
  DatabaseOf(query).Rollback();
}

}  // namespace qvx
