/*
 * Carries the token walk shared by statement parsers: it reads the current token through the
 * lexer, turns unexpected ends and tokens into engine exceptions placed at a line and column, and
 * parses aliases, name lists and the full table reference. It also builds the table component a
 * statement opens, with a database component of its own for another file. The parse helpers leave
 * the first token past what they read as current, so callers go on from token_. token_ points
 * either into the lexer's command or at the shared empty token, never at null.
 */
#include "engine/statements/sql_command.h"

#include "engine/components/data_set_component.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/random_name.h"
#include "engine/expressions/sql_message_text.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

namespace {

// The end-of-text refusal has no token text, so RaiseUnexpectedEnd passes only the line and
// column.
constexpr std::string_view kUnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";
constexpr std::string_view kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";

}  // namespace

TQVXStatementTable::TQVXStatementTable() = default;
TQVXStatementTable::TQVXStatementTable(TQVXStatementTable&&) noexcept = default;
TQVXStatementTable& TQVXStatementTable::operator=(TQVXStatementTable&&) noexcept = default;
TQVXStatementTable::~TQVXStatementTable() {
  // The table goes first: it gives its database component back as it closes.
  Table.reset();
  // Members would die in reverse declaration order anyway; the explicit resets keep Table before
  // Database whatever order the fields are declared in.
  Database.reset();
}

TQVXSQLCommand::TQVXSQLCommand(TQVXLexer& lexer, TQVXDataSet& query)
    : lexer_(lexer), query_(query), token_(&NoToken()) {}

TQVXSQLCommand::~TQVXSQLCommand() = default;

// Only reads the current token; the caller steps past it. ASC clears descending and DESC sets it;
// CASE clears case_insensitive and NOCASE sets it. Any other token leaves both flags as they were.
bool TQVXSQLCommand::TakeIndexFieldOption(bool& descending, bool& case_insensitive) const {
  if (IsWord(Token(), "ASC")) {
    descending = false;
  } else if (IsWord(Token(), "DESC")) {
    descending = true;
  } else if (IsWord(Token(), "CASE")) {
    case_insensitive = false;
  } else if (IsWord(Token(), "NOCASE")) {
    case_insensitive = true;
  } else {
    return false;
  }
  return true;
}

// Reserved words count, so a keyword may name a table or database file.
bool TQVXSQLCommand::IsNameToken(const TToken& token) {
  return token.Kind == tktString || token.Kind == tktQuotedString || token.Kind == tktBracketedString ||
         token.Kind == tktReservedWord;
}

// With no current command, or a position past its tokens, the raw text of token_ is used;
// otherwise the text comes from the command at the lexer's position.
std::string TQVXSQLCommand::TokenText() const {
  const int32_t command = lexer_.CurrentCommand();
  if (command < 0) return token_->Text;
  const TSQLCommand& tokens = lexer_.Command(command);
  const int32_t position = lexer_.GetTokenPosition();
  if (position >= tokens.TokenCount()) return token_->Text;
  return TokenTextForMessage(tokens, position);
}

void TQVXSQLCommand::RaiseAtToken(int32_t native_error, std::string_view message) const {
  throw EQVXException(native_error, message, {TokenText(), token_->Line, token_->Column});
}

void TQVXSQLCommand::RaiseUnexpectedEnd(int32_t native_error) const {
  // At the end the place is that of the statement's last token.
  int32_t line = token_->Line;
  int32_t column = token_->Column;
  const int32_t command = lexer_.CurrentCommand();
  // With no command, or an empty one, the place stays that of token_.
  if (command >= 0) {
    const TSQLCommand& tokens = lexer_.Command(command);
    if (tokens.TokenCount() > 0) {
      line = tokens.Tokens.back().Line;
      column = tokens.Tokens.back().Column;
    }
  }
  throw EQVXException(native_error, kUnexpectedEnd, {line, column});
}

void TQVXSQLCommand::RaiseTokenExpected(int32_t native_error, std::string_view expected) const {
  throw EQVXException(native_error, "Token '%s' expected, but '%s' found at line %d, column %d",
                      {std::string(expected), TokenText(), token_->Line, token_->Column});
}

// error_code -1 lets the text end here: the call returns with token_ on the empty token, and the
// caller must test its kind. Otherwise the end raises 30161, whatever error_code is.
void TQVXSQLCommand::ExpectNextToken(TTokenKinds kinds, int32_t error_code, std::string_view message) {
  if (!NextToken()) {
    if (error_code == -1) return;
    RaiseUnexpectedEnd(30161);
  }
  if (!kinds.Empty() && !kinds.Contains(token_->Kind)) RaiseAtToken(error_code, message);
}

// Without AS, an alias may be a plain or bracketed string or a parameter, but not a quoted string;
// after AS a quoted string is accepted too. With no AS, any other token gives False without
// moving, so in "t WHERE" the reserved word WHERE stays current.
bool TQVXSQLCommand::ParseAlias(std::string& alias) {
  alias.clear();
  if (token_->Kind == tktNone) return false;
  if (IsWord(*token_, "AS")) {
    if (!NextToken() || !(token_->Kind == tktString || token_->Kind == tktQuotedString ||
                          token_->Kind == tktBracketedString || token_->Kind == tktParameter))
      RaiseAtToken(30177, "Field pseudonym expected, but '%s' found at line %d, column %d");
  } else if (!(token_->Kind == tktString || token_->Kind == tktBracketedString ||
               token_->Kind == tktParameter)) {
    return false;
  }
  // An alias only renames within the statement, so a parameter may give it.
  alias =
      token_->Kind == tktParameter && token_->Value != nullptr ? token_->Value->GetAsString() : token_->Text;
  NextToken();
  return true;
}

void TQVXSQLCommand::ParseNameList(std::vector<std::string>& names) {
  const auto is_name = [](const TToken& token) {
    return token.Kind == tktString || token.Kind == tktQuotedString || token.Kind == tktBracketedString;
  };
  // The first name must be there (10408), and after each comma another must follow (10406). The
  // loop stops on the first token that is not a comma, which stays current, or at the end.
  if (!is_name(*token_)) RaiseAtToken(10408, kFieldNameExpression);
  names.push_back(token_->Text);
  while (NextToken() && token_->Kind == tktComma) {
    if (!NextToken() || !is_name(*token_)) RaiseAtToken(10406, kUnexpectedToken);
    names.push_back(token_->Text);
  }
}

TQVXTableReference TQVXSQLCommand::ParseTableName() {
  TQVXTableReference reference;
  // A parameter is refused as a name: values never choose the file or the table.
  const auto check_name = [this](int32_t native_error) {
    if (!IsNameToken(*token_)) RaiseAtToken(native_error, kTableNameExpected);
  };
  check_name(30230);
  // The reserved word is always taken as the prefix, so a table named MEMORY must be quoted. For
  // example, MEMORY t1 gives InMemory True and TableName t1.
  if (IsWord(*token_, "MEMORY")) {
    reference.InMemory = true;
    if (!NextToken()) RaiseUnexpectedEnd(30231);
    check_name(30231);
  }
  reference.TableName = token_->Text;
  // A dot turns the name read so far into the file: data.orders gives DatabaseFile data and
  // TableName orders.
  if (NextToken() && token_->Kind == tktDot) {
    reference.DatabaseFile = reference.TableName;
    if (!NextToken()) RaiseUnexpectedEnd(30230);
    check_name(30230);
    reference.TableName = token_->Text;
    NextToken();
  }
  ParseAlias(reference.Alias);
  if (IsWord(*token_, "PASSWORD")) {
    if (!NextToken() || !(token_->Kind == tktQuotedString || token_->Kind == tktParameter))
      RaiseAtToken(
          30238,
          "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    // A parameter's bound value is used when it has one; otherwise its marker text is used.
    reference.Password = token_->Kind == tktParameter && token_->Value != nullptr
                             ? token_->Value->GetAsString()
                             : token_->Text;
    NextToken();
  }
  return reference;
}

TQVXStatementTable TQVXSQLCommand::OpenTableOfDatabase(const TQVXTableReference& reference) const {
  TQVXStatementTable result;
  // Without a file, the table reaches the query's own database by name.
  std::string database_name = query_.DatabaseName();
  if (!reference.DatabaseFile.empty()) {
    // Another file is reached through a database component of the statement's own; a table of
    // the query's database needs none, so that a statement costs no component and no file
    // access there.
    result.Database = std::make_unique<TQVXDatabase>();
    // When the query has a database component, its multi-user and temp-file settings are copied,
    // so the other file is opened the same way.
    if (TQVXDatabase* own = query_.Database()) {
      result.Database->SetMultiUser(own->MultiUser());
      result.Database->SetDisableTempFiles(own->DisableTempFiles());
    }
    result.Database->SetDatabaseFileName(reference.DatabaseFile);
    result.Database->SetSessionName(query_.SessionName());
    // Only an rtl::Exception from SetDatabaseName draws a new name; any other exception leaves the
    // method, and there is no limit on the draws.
    for (;;) {
      try {
        result.Database->SetDatabaseName(MakeRandomName("TEMP_DB"));
        break;
      } catch (const rtl::Exception&) {
        // The name is taken: draw another.
      }
    }
    result.Database->SetPassword(reference.Password);
    result.Database->SetSilentMode(true);
    database_name = result.Database->DatabaseName();
  }
  result.Table = std::make_unique<TQVXTable>();
  result.Table->SetSessionName(query_.SessionName());
  result.Table->SetDatabaseName(database_name);
  result.Table->SetTableName(reference.TableName);
  // Either the MEMORY prefix or the query's own MEMORY setting puts the table in memory.
  result.Table->SetInMemory(reference.InMemory || query_.InMemory());
  return result;
}

}  // namespace qvx
