#include "engine/statements/sql_processor.h"

#include <limits>

#include "engine/components/data_set_component.h"
#include "engine/core/qvx_exception.h"
#include "engine/expressions/sql_lexer.h"
#include "engine/local/local_cursor.h"
#include "engine/local/local_session.h"
#include "engine/statements/kept_query_tables.h"
#include "engine/statements/parsed_query.h"
#include "engine/statements/sql_command.h"
#include "engine/statements/sql_create_table.h"
#include "engine/statements/sql_ddl_indexes.h"
#include "engine/statements/sql_ddl_tables.h"
#include "engine/statements/sql_delete.h"
#include "engine/statements/sql_insert.h"
#include "engine/statements/sql_transaction_commands.h"
#include "engine/statements/sql_union.h"
#include "engine/statements/sql_update.h"
#include "engine/table/engine_options.h"
#include "platform/rtl/exception.h"

namespace qvx {

namespace {

constexpr std::string_view kObjectTypeExpected =
    "Object type keyword expected, but '%s' found at line %d, column %d";
constexpr std::string_view kSQLTokenExpected = "SQL token expected, but '%s' found at line %d, column %d";
constexpr std::string_view kUnexpectedEndAt = "Unexpected end of SQL command found at line %d, column %d";

[[noreturn]] void RaiseAt(int32_t native_error, std::string_view message, const TToken& token) {
  throw EQVXException(native_error, message, {token.Text, token.Line, token.Column});
}

// The statement as a cursor command, or nullptr: asked several times at every run of a prepared
// query, so without a cast's search through the class tree.
TQVXSQLCursorCommand* CursorCommandOf(TQVXSQLCommand* command) {
  return command != nullptr && command->IsQueryExpression() ? static_cast<TQVXSQLCursorCommand*>(command)
                                                            : nullptr;
}

}  // namespace

TQVXParsedText::TQVXParsedText() = default;
TQVXParsedText::TQVXParsedText(TQVXParsedText&&) noexcept = default;
TQVXParsedText& TQVXParsedText::operator=(TQVXParsedText&& other) noexcept {
  // The parsed form reads the tokens of its own lexer: it goes first.
  Query.reset();
  Lexer = std::move(other.Lexer);
  Query = std::move(other.Query);
  return *this;
}
TQVXParsedText::~TQVXParsedText() {
  Query.reset();
}

TQVXSQLProcessor::TQVXSQLProcessor(TQVXDataSet& query) : query_(query) {}

TQVXSQLProcessor::~TQVXSQLProcessor() {
  ForgetKeptTree();
  command_.reset();
  kept_tables_.reset();
  parsed_query_.reset();
  lexer_.reset();
}

void TQVXSQLProcessor::SetKeepsTables(bool value) {
  if (value == (kept_tables_ != nullptr)) return;
  // The statement's operators hand their tables to the keeper: it goes after them.
  if (!value) {
    ForgetKeptTree();
    command_.reset();
  }
  kept_tables_ = value ? std::make_unique<TQVXKeptQueryTables>(query_) : nullptr;
}

TQVXLocalCursor* TQVXSQLProcessor::ExecuteStatements() {
  rows_affected_ = 0;
  ForgetKeptTree();
  // The same text run again keeps its tokens and takes the parameters' new values.
  const bool run_again = lexer_ != nullptr && lexer_->SQLText() == sql_text_;
  TQVXSQLCursorCommand* kept_tree = run_again ? KeptTreeCommand() : nullptr;
  if (kept_tree == nullptr) command_.reset();
  if (run_again) {
    lexer_->Rewind(&params_);
  } else {
    parsed_query_.reset();
    lexer_.reset();
    lexer_ = std::make_unique<TQVXLexer>(sql_text_, &params_);
  }
  if (lexer_->CommandCount() == 0) throw EQVXException(30145, "Blank SQL command");
  // A kept query expression runs again without a parse while its parameters have the types
  // (and nulls) of the run that parsed it.
  if (parsed_query_ != nullptr && !parsed_query_->Fits(*lexer_, query_.InMemory())) parsed_query_.reset();
  // The tree of the last run runs again where the text parses as it did: its markers' nodes
  // take the new values.
  bool ran_again = false;
  if (kept_tree != nullptr && parsed_query_ != nullptr && query_.EngineOptions().PreparedTreeKept) {
    ReleaseHeldInsertTargets(query_);
    ran_again = kept_tree->RunTreeAgain();
  }
  if (!ran_again) {
    command_.reset();
    if (parsed_query_ != nullptr) {
      command_ = parsed_query_->NewRun();
      RunCommand();
    } else {
      while (ParseStatement()) {
        // A text is kept from its second run on (from its first where the query runs again by
        // design): most texts run once, and keeping costs a copy.
        const auto* query_expression = dynamic_cast<const TQVXSQLUnion*>(command_.get());
        if ((run_again || runs_again_) && query_expression != nullptr)
          parsed_query_ = TQVXParsedQuery::Keep(*query_expression, *lexer_, query_.InMemory());
        RunCommand();
      }
    }
  }
  if (command_ == nullptr) return nullptr;
  HoldKeptTree();
  TQVXLocalCursor* cursor = command_->GetCursor();
  if (cursor != nullptr) cursor->First();
  return cursor;
}

void TQVXSQLProcessor::RunCommand() {
  // Tables that INSERT texts hold open serve only the INSERT texts that follow them.
  if (dynamic_cast<TQVXSQLInsert*>(command_.get()) == nullptr) ReleaseHeldInsertTargets(query_);
  if (TQVXSQLCursorCommand* cursor_command = CursorCommandOf(command_.get())) {
    cursor_command->SetResultTableKeeper(result_keeper_);
    // A query expression that writes no table keeps its tables (not SELECT ... INTO).
    if (cursor_command->IntoTable().empty()) cursor_command->SetKeptTables(kept_tables_.get());
    // A tree is kept for the next run only where the parse read no parameter's value.
    cursor_command->SetKeepsTree(runs_again_ && parsed_query_ != nullptr && kept_tables_ != nullptr &&
                                 lexer_->CommandCount() == 1);
  }
  command_->Execute(query_, true, request_live_, read_only_result_);
  const int64_t rows = command_->RowsAffected();
  if ((rows > 0 && rows_affected_ > std::numeric_limits<int64_t>::max() - rows) ||
      (rows < 0 && rows_affected_ < std::numeric_limits<int64_t>::min() - rows))
    throw rtl::Exception("Arithmetic overflow");
  rows_affected_ += rows;
}

TQVXSQLCursorCommand* TQVXSQLProcessor::KeptTreeCommand() const {
  TQVXSQLCursorCommand* command = CursorCommandOf(command_.get());
  return command != nullptr && command->TreeKept() ? command : nullptr;
}

void TQVXSQLProcessor::HoldKeptTree() {
  TQVXSQLCursorCommand* command = KeptTreeCommand();
  if (command == nullptr) return;
  // Each table of the tree must be one the session would keep; the session holds the tree once.
  TQVXLocalSession* session =
      kept_tables_ != nullptr
          ? kept_tables_->HoldTree(this, command->TreeTables(),
                                   [this] {
                                     tree_session_ = nullptr;
                                     if (auto* kept = dynamic_cast<TQVXSQLCursorCommand*>(command_.get()))
                                       kept->LetTreeGo();
                                   })
          : nullptr;
  if (session != nullptr) {
    tree_session_ = session;
    return;
  }
  command->LetTreeGo();
}

void TQVXSQLProcessor::ForgetKeptTree() noexcept {
  if (tree_session_ != nullptr) tree_session_->ForgetQueryTree(this);
  tree_session_ = nullptr;
}

TQVXParsedText TQVXSQLProcessor::TakeParsedText() {
  ForgetKeptTree();
  command_.reset();
  TQVXParsedText text;
  text.Lexer = std::move(lexer_);
  text.Query = std::move(parsed_query_);
  return text;
}

void TQVXSQLProcessor::ReleaseRun() {
  // A tree kept for the next run stays with its statement (the session may still let it go).
  if (tree_session_ != nullptr && KeptTreeCommand() != nullptr) return;
  ForgetKeptTree();
  command_.reset();
}

void TQVXSQLProcessor::AdoptParsedText(TQVXParsedText text) {
  ForgetKeptTree();
  command_.reset();
  parsed_query_.reset();
  lexer_ = std::move(text.Lexer);
  parsed_query_ = std::move(text.Query);
}

TQVXLocalCursor* TQVXSQLProcessor::ResultCursor() const {
  return command_ != nullptr ? command_->GetCursor() : nullptr;
}

TQVXTable* TQVXSQLProcessor::KeptTreeResultTable() const {
  const TQVXSQLCursorCommand* command = KeptTreeCommand();
  return command != nullptr ? command->GetResultDataSet() : nullptr;
}

bool TQVXSQLProcessor::ParseStatement() {
  if (!lexer_->NextCommand()) return false;
  command_.reset();
  TToken first;
  if (!lexer_->GetToken(first)) throw EQVXException(30146, "Blank SQL command");

  // CREATE, DROP and ALTER name their object next; the statement starts on that keyword.
  struct TObjectKind {
    const char* statement;
    int32_t wrong_native;
    int32_t end_native;
  };
  static constexpr TObjectKind kObjectStatements[] = {
      {"CREATE", 30147, 30148}, {"DROP", 30149, 30150}, {"ALTER", 30151, 30152}};
  for (const TObjectKind& kind : kObjectStatements) {
    if (!TQVXSQLCommand::IsWord(first, kind.statement)) continue;
    TToken object;
    if (!lexer_->NextToken(object)) {
      const TToken& last = lexer_->Command(lexer_->CurrentCommand()).Tokens.back();
      throw EQVXException(kind.end_native, kUnexpectedEndAt, {last.Line, last.Column});
    }
    const bool known = TQVXSQLCommand::IsWord(object, "TABLE") ||
                       (kind.wrong_native != 30151 && TQVXSQLCommand::IsWord(object, "INDEX")) ||
                       (kind.wrong_native == 30147 && TQVXSQLCommand::IsWord(object, "UNIQUE"));
    if (!known) RaiseAt(kind.wrong_native, kObjectTypeExpected, object);
    const bool table = TQVXSQLCommand::IsWord(object, "TABLE");
    if (kind.wrong_native == 30147) {
      if (table)
        command_ = std::make_unique<TQVXDDLCreateTable>(*lexer_, query_);
      else
        command_ = std::make_unique<TQVXDDLCreateIndex>(*lexer_, query_);
    } else if (kind.wrong_native == 30149) {
      if (table)
        command_ = std::make_unique<TQVXDDLDropTable>(*lexer_, query_);
      else
        command_ = std::make_unique<TQVXDDLDropIndex>(*lexer_, query_);
    } else {
      command_ = std::make_unique<TQVXDDLAlterTable>(*lexer_, query_);
    }
    return true;
  }

  if (TQVXSQLCommand::IsWord(first, "RENAME")) {
    // RENAME [TABLE] t TO u: the statement starts after RENAME and an optional TABLE.
    TToken next;
    if (!lexer_->NextToken(next)) {
      throw EQVXException(30353, kUnexpectedEndAt, {first.Line, first.Column});
    }
    if (TQVXSQLCommand::IsWord(next, "TABLE")) lexer_->NextToken(next);
    command_ = std::make_unique<TQVXDDLRenameTable>(*lexer_, query_);
    return true;
  }

  if (TQVXSQLCommand::IsWord(first, "SELECT") || first.Kind == tktLeftParenthesis) {
    command_ = std::make_unique<TQVXSQLUnion>(*lexer_, query_);
  } else if (TQVXSQLCommand::IsWord(first, "INSERT")) {
    command_ = std::make_unique<TQVXSQLInsert>(*lexer_, query_);
  } else if (TQVXSQLCommand::IsWord(first, "UPDATE")) {
    command_ = std::make_unique<TQVXSQLUpdate>(*lexer_, query_);
  } else if (TQVXSQLCommand::IsWord(first, "DELETE")) {
    command_ = std::make_unique<TQVXSQLDelete>(*lexer_, query_);
  } else if (TQVXSQLCommand::IsWord(first, "TRUNCATE")) {
    command_ = std::make_unique<TQVXDDLTruncateTable>(*lexer_, query_);
  } else if (TQVXSQLCommand::IsWord(first, "START")) {
    command_ = std::make_unique<TQVXSQLStartTransaction>(*lexer_, query_);
  } else if (TQVXSQLCommand::IsWord(first, "COMMIT")) {
    command_ = std::make_unique<TQVXSQLCommit>(*lexer_, query_);
  } else if (TQVXSQLCommand::IsWord(first, "ROLLBACK")) {
    command_ = std::make_unique<TQVXSQLRollback>(*lexer_, query_);
  } else if (first.Kind == tktReservedWord) {
    // Any other keyword starts no statement.
    RaiseAt(30153, kSQLTokenExpected, first);
  } else {
    RaiseAt(30154, kSQLTokenExpected, first);
  }
  if (command_->IsQueryExpression()) {
    TToken left;
    if (lexer_->GetToken(left))
      RaiseAt(20260, "End of SQL command expected, but '%s' found at line %d, column %d", left);
  }
  return true;
}

}  // namespace qvx
