#include "engine/expressions/sql_lexer.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/qvx_exception.h"
#include "platform/rtl/sql_token_break.h"

namespace qvx {
namespace {

// The classes of the characters the lexer asks about at every step, read from one table instead
// of a chain of comparisons: names and blanks make up most of a statement's text.
enum : uint8_t { kcDigit = 1, kcNameStart = 2, kcBlank = 4 };
constexpr std::array<uint8_t, 256> kCharacterClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<size_t>(c)] = kcDigit;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<size_t>(c)] = kcNameStart;
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<size_t>(c)] = kcNameStart;
  classes['_'] = kcNameStart;
  classes[' '] = kcBlank;
  classes['\t'] = kcBlank;
  return classes;
}();
uint8_t LexerClassOf(char c) {
  return kCharacterClasses[static_cast<unsigned char>(c)];
}

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(char c) {
  return (LexerClassOf(c) & kcDigit) != 0;
}
bool IsNameStart(char c) {
  return (LexerClassOf(c) & kcNameStart) != 0;
}
bool IsNameCharacter(char c) {
  return (LexerClassOf(c) & (kcNameStart | kcDigit)) != 0;
}
// A blank that is one column and never ends a line: a space or a tab.
bool IsSpaceOrTab(char c) {
  return (LexerClassOf(c) & kcBlank) != 0;
}
bool IsNumberCharacter(char c) {
  return IsDigit(c) || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-';
}
// At most this many tokens are reserved for a command before its text is read.
constexpr size_t kReservedTokens = 1024;

// The characters after a name or a number that end it and are read on their own: blanks,
// ";" and the marks that start a token and never a comment ("-" and "/" may).
bool EndsTokenAtOnce(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case ';':
    case ',':
    case '(':
    case ')':
    case '=':
    case '<':
    case '>':
    case '*':
      return true;
    default:
      return false;
  }
}

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The copy of a token, or an empty token for none; whether there was one.
bool CopyToken(const TToken* from, TToken& to) {
  to = from != nullptr ? *from : NoToken();
  return from != nullptr;
}

}  // namespace

const TToken& NoToken() {
  static const TToken kNoToken;
  return kNoToken;
}

// One pass over the text. Line and column count characters (a UTF-8 sequence is one column);
// a line feed starts a new line, a carriage return is not counted.
class TQVXLexer::Tokenizer {
 public:
  Tokenizer(TQVXLexer& lexer, std::string_view text) : lexer_(lexer), text_(text) {}

  void Run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (!open_ && IsSpaceOrTab(c)) {
        // Blanks between tokens are the commonest characters: each is one column and no more, and
        // a run of them is passed over at once.
        size_t end = pos_ + 1;
        while (end < text_.size() && IsSpaceOrTab(text_[end])) ++end;
        column_ += static_cast<int32_t>(end - pos_);
        pos_ = end;
        continue;
      }
      if (!open_ && IsNameStart(c)) {
        // A name's first character is never ";" nor the start of a comment.
        TakeName();
        continue;
      }
      if (!open_ && (c == '(' || c == ')' || c == ',')) {
        TakeMark(c);
        continue;
      }
      const char n = Peek(1);
      if (!open_ && IsDigit(c) && TakeNumber()) continue;
      if (!open_ && TakeOperator(c, n)) continue;
      if (c == ';') {
        Advance();
        EndCommand();
      } else if (c == '-' && n == '-') {
        while (pos_ < text_.size() && text_[pos_] != '\n') Advance();
        if (pos_ < text_.size()) Advance();
      } else if (c == '/' && n == '*') {
        Advance();
        Advance();
        while (pos_ < text_.size() && !(text_[pos_] == '*' && Peek(1) == '/')) Advance();
        if (pos_ < text_.size()) {
          Advance();
          Advance();
        }
      } else {
        Character(c, n);
      }
    }
    EndCommand();
  }

 private:
  char Peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : ' '; }

  void Advance() {
    const char c = text_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if (c != '\r' && !IsUtf8Continuation(c)) {
      ++column_;
    }
  }

  bool ContinuesRun(char c) const {
    if (token_->Kind == tktInt) return IsDigit(c);
    return token_->Kind == tktString && IsNameCharacter(c);
  }

  bool StartsToken(char c) const {
    if (!open_) return !IsWhitespace(c);
    if (rtl::IsSqlTokenBreak(c)) return true;
    const TTokenKind kind = token_->Kind;
    if (c == '.' && kind != tktInt) return true;
    if (kind == tktDot && !IsDigit(c) && !IsWhitespace(c)) return true;
    if (kind == tktString && (c == '+' || c == '-')) return true;
    if (kind == tktInt && (c == '+' || c == '-') && previous_ != 'E' && previous_ != 'e') return true;
    return false;
  }

  void Character(char c, char n) {
    if (open_ && ContinuesRun(c)) {
      TakeRun();
      return;
    }
    const bool starts = StartsToken(c);
    if (open_ && (IsWhitespace(c) || starts)) EndToken();
    if (starts) {
      StartToken(c, n);
      return;
    }
    if (open_ && !IsWhitespace(c)) {
      if (token_->Kind == tktInt && !IsNumberCharacter(c)) {
        size_t end = pos_ + 1;
        while (end < text_.size() && IsUtf8Continuation(text_[end])) ++end;
        throw EQVXException(30062, "Invalid numeric symbol '%s' at line %d, column %d",
                            {std::string_view(text_.substr(pos_, end - pos_)), line_, column_});
      }
      if (token_->Kind == tktDot && IsDigit(c)) token_->Kind = tktInt;
      token_->Text += c;
    }
    previous_ = c;
    Advance();
  }

  // A run of letters, digits and underscores inside a name, or of digits inside a number, goes
  // onto the open token at once: none of them starts or ends a token, and each is one column.
  void TakeRun() {
    size_t end = pos_;
    while (end < text_.size() && ContinuesRun(text_[end])) ++end;
    if (end == pos_) return;
    token_->Text.append(text_.substr(pos_, end - pos_));
    column_ += static_cast<int32_t>(end - pos_);
    previous_ = text_[end - 1];
    pos_ = end;
  }

  void OpenCommand() {
    if (command_open_) return;
    lexer_.AddCommand();
    // Room for the tokens the command may have (one for every two characters up to the next
    // ";"), so that its list is not grown and moved again and again; a ";" in quotes only makes
    // the room short. Texts of many statements reserve for each its own length.
    const size_t end = text_.find(';', pos_);
    const size_t length = (end == std::string_view::npos ? text_.size() : end) - pos_;
    lexer_.commands_.back().Tokens.reserve(std::min<size_t>(length / 2 + 1, kReservedTokens));
    command_open_ = true;
    depth_ = 0;
    unterminated_ = false;
  }

  // A name that starts with an ASCII letter or "_", the commonest token, taken in one step: what
  // StartToken and the run after it make of it, each of its characters one column.
  void TakeName() {
    OpenCommand();
    size_t end = pos_ + 1;
    while (end < text_.size() && IsNameCharacter(text_[end])) ++end;
    token_ = &lexer_.commands_.back().Tokens.emplace_back();
    token_->Kind = tktString;
    token_->Text.assign(text_.substr(pos_, end - pos_));
    token_->Line = line_;
    token_->Column = column_;
    open_ = true;
    quoted_name_ = false;
    previous_ = text_[end - 1];
    column_ += static_cast<int32_t>(end - pos_);
    pos_ = end;
    if (pos_ < text_.size() && EndsNameAtOnce(text_[pos_], Peek(1))) EndToken();
  }

  // Whether c (then n) after a name starts a token of its own, so that the name ends here as the
  // next step would end it: what ends every token, an operator's first character (not a
  // comment's), a dot, or the marks of a parameter.
  static bool EndsNameAtOnce(char c, char n) {
    if (EndsTokenAtOnce(c)) return true;
    switch (c) {
      case '+':
      case '.':
      case '|':
      case ':':
      case '?':
        return true;
      case '-':
        return n != '-';
      case '/':
        return n != '*';
      default:
        return false;
    }
  }

  // A number of digits, or of digits, a dot and digits, alone between tokens (the commonest
  // numbers), taken in one step: the integer or float token StartToken and the characters after
  // it make of it when a blank, a mark or an operator follows. False, nothing read, when an
  // exponent, a second dot, a letter or a comment may go on with it: the characters are then
  // read one by one.
  bool TakeNumber() {
    size_t end = pos_ + 1;
    while (end < text_.size() && IsDigit(text_[end])) ++end;
    bool fraction = false;
    if (end < text_.size() && text_[end] == '.') {
      fraction = true;
      ++end;
      while (end < text_.size() && IsDigit(text_[end])) ++end;
    }
    if (end < text_.size()) {
      const char next = text_[end];
      const char after = end + 1 < text_.size() ? text_[end + 1] : ' ';
      const bool ends = EndsTokenAtOnce(next) || next == '+' || (next == '-' && after != '-') ||
                        (next == '/' && after != '*') || next == '|';
      if (!ends) return false;
    }
    OpenCommand();
    token_ = &lexer_.commands_.back().Tokens.emplace_back();
    token_->Kind = fraction ? tktFloat : tktInt;
    token_->Text.assign(text_.substr(pos_, end - pos_));
    token_->Line = line_;
    token_->Column = column_;
    quoted_name_ = false;
    previous_ = text_[end - 1];
    column_ += static_cast<int32_t>(end - pos_);
    pos_ = end;
    return true;
  }

  // An operator between tokens ("+", "-", "*", "/", "=", "<", ">", "<=", "<>", ">="), taken in
  // one step as StartToken makes it; False for any other character, and for "--" and "/*",
  // which open comments.
  bool TakeOperator(char c, char n) {
    size_t length = 1;
    switch (c) {
      case '+':
      case '*':
      case '=':
        break;
      case '-':
        if (n == '-') return false;
        break;
      case '/':
        if (n == '*') return false;
        break;
      case '<':
        if (n == '=' || n == '>') length = 2;
        break;
      case '>':
        if (n == '=') length = 2;
        break;
      default:
        return false;
    }
    OpenCommand();
    token_ = &lexer_.commands_.back().Tokens.emplace_back();
    token_->Kind = tktString;
    token_->Text.assign(text_.substr(pos_, length));
    token_->Line = line_;
    token_->Column = column_;
    quoted_name_ = false;
    previous_ = text_[pos_ + length - 1];
    column_ += static_cast<int32_t>(length);
    pos_ += length;
    return true;
  }

  // "(", ")" or "," between tokens, the commonest marks: the token StartToken makes of it, made
  // in one step.
  void TakeMark(char c) {
    OpenCommand();
    token_ = &lexer_.commands_.back().Tokens.emplace_back();
    token_->Text.assign(1, c);
    token_->Line = line_;
    token_->Column = column_;
    quoted_name_ = false;
    previous_ = c;
    ++pos_;
    ++column_;
    if (c == '(') {
      token_->Kind = tktLeftParenthesis;
      ++depth_;
      last_open_ = {token_->Line, token_->Column};
    } else if (c == ')') {
      token_->Kind = tktRightParenthesis;
      --depth_;
      last_close_ = {token_->Line, token_->Column};
    } else {
      token_->Kind = tktComma;
    }
  }

  void StartToken(char c, char n) {
    OpenCommand();
    token_ = &lexer_.commands_.back().Tokens.emplace_back();
    token_->Kind = tktString;
    token_->Text.assign(1, c);
    token_->Line = line_;
    token_->Column = column_;
    open_ = true;
    quoted_name_ = false;
    previous_ = c;

    if (c == '\'' || c == '"' || c == '[' || c == '`' || (c == ':' && (n == '\'' || n == '"' || n == '['))) {
      ReadQuoted(c);
      return;
    }
    Advance();
    switch (c) {
      case '(':
        token_->Kind = tktLeftParenthesis;
        ++depth_;
        last_open_ = {token_->Line, token_->Column};
        EndToken();
        return;
      case ')':
        token_->Kind = tktRightParenthesis;
        --depth_;
        last_close_ = {token_->Line, token_->Column};
        EndToken();
        return;
      case ',':
        token_->Kind = tktComma;
        EndToken();
        return;
      case '.':
        token_->Kind = tktDot;
        // A dot before a name (table.column) ends as the name's first letter would end it; before
        // a digit it may start a number.
        if (IsNameStart(n)) EndToken();
        return;
      case '-':
      case '+':
      case '*':
      case '/':
      case '=':
        EndToken();
        return;
      case '|':
        if (n == '|') {
          token_->Text = "||";
          Advance();
        }
        EndToken();
        return;
      case '<':
        if (n == '=' || n == '>') {
          token_->Text += n;
          Advance();
        }
        // A lone "<" is an operator of its own, like the other one-character operators.
        EndToken();
        return;
      case '>':
        if (n == '=') {
          token_->Text += n;
          Advance();
        }
        EndToken();
        return;
      default:
        if (IsDigit(c)) token_->Kind = tktInt;
        // The rest of the name or number is taken now, as the next characters would add it.
        TakeRun();
        // A blank or a mark that starts a token of its own ends the name or number as the next
        // step would; a comment's mark does not (the text after a comment goes on the token).
        if (pos_ < text_.size() && EndsTokenAtOnce(text_[pos_])) EndToken();
        return;
    }
  }

  // Quoted text, a bracketed or back-quoted name, or a quoted parameter name (":" then a quote).
  void ReadQuoted(char c) {
    if (c == ':') {
      // The text already holds the colon.
      Advance();
      c = text_[pos_];
    } else {
      token_->Text.clear();
    }
    const Position opening{line_, column_};
    if (c == '\'' || c == '"') {
      if (token_->Text.empty()) token_->Kind = tktQuotedString;
    } else if (c == '[') {
      if (token_->Text.empty()) token_->Kind = tktBracketedString;
    } else {
      quoted_name_ = true;
    }
    const char closing = c == '[' ? ']' : c;
    Advance();
    for (;;) {
      if (pos_ >= text_.size()) {
        unterminated_ = true;
        unterminated_at_ = opening;
        break;
      }
      if (c != '`') {
        // The text up to the next closing mark goes on at once; only the columns are counted
        // character by character.
        const size_t stop = std::min(text_.find(closing, pos_), text_.size());
        token_->Text.append(text_.substr(pos_, stop - pos_));
        while (pos_ < stop) Advance();
        if (pos_ >= text_.size()) continue;
      }
      const char d = text_[pos_];
      if (c == '`' && d == '\\' && pos_ + 1 < text_.size()) {
        Advance();
        token_->Text += text_[pos_];
        Advance();
        continue;
      }
      if (d == closing) {
        if (Peek(1) == closing && pos_ + 1 < text_.size()) {
          token_->Text += closing;
          Advance();
          Advance();
          continue;
        }
        Advance();
        break;
      }
      token_->Text += d;
      Advance();
    }
    EndToken();
  }

  void EndToken() {
    if (!open_) return;
    open_ = false;
    if (token_->Kind == tktDot && token_->Text.size() > 1) token_->Kind = tktInt;
    if (token_->Kind == tktInt && token_->Text.find_first_of(".Ee") != std::string::npos)
      token_->Kind = tktFloat;
    // A name in back quotes stays a name even when it reads like a parameter marker.
    if (token_->Kind == tktString && !quoted_name_ && !token_->Text.empty() &&
        (token_->Text[0] == ':' || token_->Text[0] == '?')) {
      MakeParameter();
    } else if (token_->Kind == tktString) {
      const int32_t keyword = FindKeyword(token_->Text);
      if (keyword >= 0) {
        token_->Kind = tktReservedWord;
        token_->KeywordIndex = quoted_name_ ? kNoKeyword : static_cast<int16_t>(keyword);
      }
    }
  }

  void MakeParameter() {
    token_->Kind = tktParameter;
    TParameterSource source;
    if (token_->Text[0] == ':') {
      token_->Text.erase(0, 1);
    } else {
      source.Position = question_marks_++;
      token_->Text = "Param" + std::to_string(source.Position + 1);
    }
    source.Name = token_->Text;
    auto value = std::make_unique<TQVXVariant>();
    value->Assign(lexer_.ParameterValue(source), true);
    token_->Value = value.get();
    lexer_.values_.push_back(std::move(value));
    lexer_.value_sources_.push_back(std::move(source));
  }

  void EndCommand() {
    EndToken();
    if (!command_open_) return;
    command_open_ = false;
    if (depth_ > 0)
      throw EQVXException(30059, "Missing symbol ')' at line %d, column %d",
                          {last_open_.line, last_open_.column});
    if (depth_ < 0)
      throw EQVXException(30060, "Unexpected symbol ')' found at line %d, column %d",
                          {last_close_.line, last_close_.column});
    if (unterminated_)
      throw EQVXException(30061, "Unterminated string at line %d, column %d",
                          {unterminated_at_.line, unterminated_at_.column});
  }

  struct Position {
    int32_t line = 0;
    int32_t column = 0;
  };

  TQVXLexer& lexer_;
  std::string_view text_;
  size_t pos_ = 0;
  int32_t line_ = 1;
  int32_t column_ = 1;
  // The open token, built in place as the last of its command's tokens: nothing else is
  // appended to the command while it is open.
  TToken* token_ = nullptr;
  bool open_ = false;
  bool quoted_name_ = false;
  bool command_open_ = false;
  int32_t depth_ = 0;
  char previous_ = ' ';
  Position last_open_, last_close_, unterminated_at_;
  bool unterminated_ = false;
  int32_t question_marks_ = 0;
};

TQVXLexer::TQVXLexer(std::string_view sql_text, const TQVXSQLParams* params)
    : sql_text_(sql_text), params_(params) {
  Tokenizer(*this, sql_text_).Run();
  for (TSQLCommand& command : commands_) command.Position = 0;
  current_command_ = -1;
}

TQVXLexer::~TQVXLexer() = default;

const TQVXSQLParam& TQVXLexer::ParameterValue(const TParameterSource& source) const {
  const TQVXSQLParam* param = nullptr;
  if (source.Position < 0) {
    if (params_) param = params_->FindParam(source.Name);
  } else if (params_ && source.Position < params_->Count()) {
    param = &params_->Items(source.Position);
  }
  if (!param) throw EQVXException(30358, "Value for parameter '%s' not found", {source.Name});
  return *param;
}

void TQVXLexer::Rewind(const TQVXSQLParams* params) {
  params_ = params;
  for (size_t i = 0; i < values_.size(); ++i) {
    values_[i]->Clear();
    values_[i]->Assign(ParameterValue(value_sources_[i]), true);
  }
  for (TSQLCommand& command : commands_) command.Position = 0;
  current_command_ = -1;
}

bool TQVXLexer::NextCommand() {
  if (current_command_ < CommandCount()) ++current_command_;
  return current_command_ < CommandCount();
}

bool TQVXLexer::GetToken(TToken& token) const {
  return CopyToken(TokenAt(0), token);
}

bool TQVXLexer::PeekNextToken(TToken& token) const {
  return CopyToken(TokenAt(1), token);
}

bool TQVXLexer::NextToken(TToken& token) {
  return CopyToken(StepToNextToken(), token);
}

bool TQVXLexer::GotoToken(int32_t position, TToken& token) {
  SetTokenPosition(position);
  return GetToken(token);
}

void TQVXLexer::AddCommand() {
  commands_.emplace_back();
  current_command_ = CommandCount() - 1;
}

void TQVXLexer::AddToken(const TToken& token) {
  TSQLCommand* command = Current();
  if (!command) {
    AddCommand();
    command = Current();
  }
  command->Tokens.push_back(token);
  command->Position = command->TokenCount() - 1;
}

}  // namespace qvx
