#pragma once
// TQVXLexer: cuts an SQL text into commands (one per statement, separated by ";") and each
// command into tokens, all at once when it is created, and gives parameter markers the values
// of the query's parameters. Parsers then walk the tokens of the current command by index and
// may return to any saved position without reading text again.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/sql_params.h"
#include "engine/expressions/sql_token.h"

namespace qvx {

class TQVXLexer {
 public:
  // Tokenizes the whole text; every error of any statement is raised here, so a text with an
  // error runs no statement. params may be nullptr.
  TQVXLexer(std::string_view sql_text, const TQVXSQLParams* params);
  TQVXLexer(const TQVXLexer&) = delete;
  TQVXLexer& operator=(const TQVXLexer&) = delete;
  ~TQVXLexer();

  const std::string& SQLText() const { return sql_text_; }
  // Makes the text ready to be parsed again from its start, the parameter markers taking their
  // values from params now: a statement run again with new parameter values is not cut into
  // tokens again. A missing parameter raises what the first cut raised.
  void Rewind(const TQVXSQLParams* params);
  // The values of the parameter markers in the order of the text, as the last cut or Rewind
  // gave them; tokens point at them.
  int32_t ParameterCount() const { return static_cast<int32_t>(values_.size()); }
  const TQVXVariant& Parameter(int32_t index) const { return *values_.at(static_cast<size_t>(index)); }
  int32_t CommandCount() const { return static_cast<int32_t>(commands_.size()); }
  const TSQLCommand& Command(int32_t index) const { return commands_.at(static_cast<size_t>(index)); }
  int32_t CurrentCommand() const { return current_command_; }

  // Makes the next command current; True while there is one.
  bool NextCommand();
  // Makes a command read before current again (a subquery parsed anew); False out of range.
  bool SetCurrentCommand(int32_t index) {
    if (index < 0 || index >= CommandCount()) return false;
    current_command_ = index;
    return true;
  }
  // The token at the current position; past the last token False with the kind tktNone.
  bool GetToken(TToken& token) const;
  // The token after the current position without moving; none gives tktNone and empty text.
  bool PeekNextToken(TToken& token) const;
  // PeekNextToken, then one step on (also when there was no next token).
  bool NextToken(TToken& token);
  // As GetToken and NextToken, without a copy: the token in the lexer's own list, which lives as
  // long as the lexer; nullptr past the last token.
  // The parsers step, look and go back by these for every token they read: they stay in line.
  const TToken* TokenAtPosition() const { return TokenAt(0); }
  const TToken* StepToNextToken() {
    if (TSQLCommand* command = Current(); command && command->Position < command->TokenCount())
      ++command->Position;
    return TokenAt(0);
  }
  int32_t GetTokenPosition() const {
    const TSQLCommand* command = Current();
    return command ? command->Position : 0;
  }
  bool GotoToken(int32_t position, TToken& token);
  // True when the position lies on a token.
  bool SetTokenPosition(int32_t position) {
    TSQLCommand* command = Current();
    if (!command) return false;
    command->Position = position;
    return position >= 0 && position < command->TokenCount();
  }
  // Appends an empty command and makes it current.
  void AddCommand();
  // Appends a copy to the current command and moves onto it.
  void AddToken(const TToken& token);

 private:
  class Tokenizer;
  // The parameter a marker takes its value from: by name, or (for "?") by position.
  struct TParameterSource {
    std::string Name;
    int32_t Position = -1;
  };
  // "Value for parameter '%s' not found" when params has no such parameter.
  const TQVXSQLParam& ParameterValue(const TParameterSource& source) const;
  TSQLCommand* Current() {
    if (current_command_ < 0 || current_command_ >= CommandCount()) return nullptr;
    return &commands_[static_cast<size_t>(current_command_)];
  }
  const TSQLCommand* Current() const {
    if (current_command_ < 0 || current_command_ >= CommandCount()) return nullptr;
    return &commands_[static_cast<size_t>(current_command_)];
  }
  // The token `offset` places after the current position in the current command; nullptr
  // outside it.
  const TToken* TokenAt(int32_t offset) const {
    const TSQLCommand* command = Current();
    if (!command) return nullptr;
    const int64_t at = static_cast<int64_t>(command->Position) + offset;
    if (at < 0 || at >= command->TokenCount()) return nullptr;
    return &command->Tokens[static_cast<size_t>(at)];
  }

  std::string sql_text_;
  const TQVXSQLParams* params_;
  std::vector<TSQLCommand> commands_;
  // Values of parameter tokens; tokens point into them.
  std::vector<std::unique_ptr<TQVXVariant>> values_;
  std::vector<TParameterSource> value_sources_;
  int32_t current_command_ = -1;
};

}  // namespace qvx
