#pragma once
// TQVXSQLCommand: the base of every statement object. A statement is parsed when it is made
// (the constructor calls Parse), so one exists only in parsed form; Execute runs it. The base
// holds the token walk and the pieces of syntax that every statement shares: names, aliases and
// the table reference [MEMORY] [file.]table [[AS] alias] [PASSWORD 'text'], and it prepares the
// table component through which a statement reaches its table, also in another database file.
//
// A statement sees its query as the data set through which it reaches its database (database
// and session names, the MEMORY wish, the database component), so that the statements do not
// depend on the query component that runs them.
//
// Names come only from the SQL text: a parameter never stands for a database file, a table or a
// column, so that a value cannot change which table a statement touches.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/sql_lexer.h"
#include "engine/expressions/sql_token.h"
#include "platform/rtl/ascii_case.h"

namespace qvx {

class TQVXDatabase;
class TQVXLocalCursor;
class TQVXDataSet;
class TQVXTable;

// A set of token kinds.
class TTokenKinds {
 public:
  TTokenKinds() = default;
  TTokenKinds(std::initializer_list<TTokenKind> kinds) {
    for (TTokenKind kind : kinds) bits_ |= Bit(kind);
  }
  bool Empty() const { return bits_ == 0; }
  bool Contains(TTokenKind kind) const { return (bits_ & Bit(kind)) != 0; }

 private:
  static uint32_t Bit(TTokenKind kind) { return 1u << static_cast<uint32_t>(kind); }
  uint32_t bits_ = 0;
};

// What a table reference names.
struct TQVXTableReference {
  std::string DatabaseFile;
  std::string TableName;
  std::string Alias;
  std::string Password;
  bool InMemory = false;
};

// The table component a statement works through and the database component that reaches its
// file; both go when the statement is done with them.
struct TQVXStatementTable {
  std::unique_ptr<TQVXDatabase> Database;
  std::unique_ptr<TQVXTable> Table;
  TQVXStatementTable();
  TQVXStatementTable(TQVXStatementTable&&) noexcept;
  TQVXStatementTable& operator=(TQVXStatementTable&&) noexcept;
  ~TQVXStatementTable();
};

// The refusals of a name or expression where the statement needs a field name.
inline constexpr std::string_view kFieldNameExpected =
    "Field name expected, but '%s' found at line %d, column %d";
inline constexpr std::string_view kFieldNameExpression =
    "Field name expected, but expression '%s...' found at line %d, column %d";
// The refusal of a name where the statement needs a table name (also a parameter there).
inline constexpr std::string_view kTableNameExpected =
    "Table name expected, but '%s' found at line %d, column %d";

class TQVXSQLCommand {
 public:
  TQVXSQLCommand(const TQVXSQLCommand&) = delete;
  TQVXSQLCommand& operator=(const TQVXSQLCommand&) = delete;
  virtual ~TQVXSQLCommand();

  // Runs the statement. The processor passes open_result True.
  virtual void Execute(TQVXDataSet& query, bool open_result, bool request_live, bool& read_only) = 0;
  // The result cursor; nullptr for statements without one.
  virtual TQVXLocalCursor* GetCursor() { return nullptr; }
  // True for a query expression (SELECT or "("), after which no token may be left: exactly the
  // statements that are a TQVXSQLCursorCommand.
  virtual bool IsQueryExpression() const { return false; }

  int64_t RowsAffected() const { return rows_affected_; }
  bool InMemory() const { return in_memory_; }

  // Whether a token of the word (letter case aside) is a reserved word of that spelling. The
  // statement parsers ask it at nearly every token, so it stays in line.
  static bool IsWord(const TToken& token, std::string_view word) {
    return token.Kind == tktReservedWord && rtl::EqualsIgnoringAsciiCase(token.Text, word);
  }
  // An index field's ASC, DESC, CASE or NOCASE at the current token: sets its flag and says
  // whether the token was one of them.
  bool TakeIndexFieldOption(bool& descending, bool& case_insensitive) const;

 protected:
  // Keeps lexer and query; the subclass's constructor calls Parse.
  TQVXSQLCommand(TQVXLexer& lexer, TQVXDataSet& query);
  virtual void Parse() = 0;

  TQVXLexer& Lexer() const { return lexer_; }
  TQVXDataSet& Query() const { return query_; }
  const TToken& Token() const { return *token_; }
  void SetRowsAffected(int64_t value) { rows_affected_ = value; }
  void SetInMemory(bool value) { in_memory_ = value; }

  // The token at the lexer's position becomes Token; False past the end. Both are asked at every
  // token a statement reads, so they stay in line.
  bool GetToken() {
    const TToken* token = lexer_.TokenAtPosition();
    token_ = token != nullptr ? token : &NoToken();
    return token != nullptr;
  }
  // One step on; False past the end.
  bool NextToken() {
    const TToken* token = lexer_.StepToNextToken();
    token_ = token != nullptr ? token : &NoToken();
    return token != nullptr;
  }
  // NextToken; at the end "Unexpected end of SQL command found at line %d, column %d" (30161)
  // unless error_code is -1; a token of another kind than kinds (when not empty) raises message
  // with error_code and the token's text, line and column.
  void ExpectNextToken(TTokenKinds kinds, int32_t error_code, std::string_view message);
  // The optional alias after a table name; the position moves past it.
  bool ParseAlias(std::string& alias);
  // Names separated by commas, from the current token.
  void ParseNameList(std::vector<std::string>& names);
  // The table reference of DML and DDL statements, from the current token.
  TQVXTableReference ParseTableName();
  // A table component for the reference, not yet open: in the query's database, or in the file
  // the reference names, reached through a database component of its own.
  TQVXStatementTable OpenTableOfDatabase(const TQVXTableReference& reference) const;

  // Raise with the current token (or the last one at the end) as place.
  [[noreturn]] void RaiseAtToken(int32_t native_error, std::string_view message) const;
  [[noreturn]] void RaiseUnexpectedEnd(int32_t native_error) const;
  [[noreturn]] void RaiseTokenExpected(int32_t native_error, std::string_view expected) const;
  // The token's text for messages (a password never shows).
  std::string TokenText() const;

  // A name token: string, quoted string, bracketed string or keyword. Parameters are no names.
  static bool IsNameToken(const TToken& token);

 private:
  TQVXLexer& lexer_;
  TQVXDataSet& query_;
  // The current token in the lexer's list, or an empty token past the end.
  const TToken* token_;
  int64_t rows_affected_ = 0;
  bool in_memory_ = false;
};

}  // namespace qvx
