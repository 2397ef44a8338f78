#pragma once
// Tokens and commands as the lexer hands them to the statement and expression parsers.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/sql_keywords.h"

namespace qvx {

class TQVXVariant;

enum TTokenKind : uint8_t {
  tktNone = 0,
  tktString = 1,  // a name or an operator; also a name in back quotes
  tktQuotedString = 2,
  tktBracketedString = 3,
  tktInt = 4,
  tktFloat = 5,
  tktReservedWord = 6,
  tktParameter = 7,
  tktLeftParenthesis = 8,
  tktRightParenthesis = 9,
  tktComma = 10,
  tktDot = 11,
};

struct TToken {
  TTokenKind Kind = tktNone;
  int16_t KeywordIndex = kNoKeyword;
  std::string Text;
  // A parameter token's value: a copy owned by the lexer.
  TQVXVariant* Value = nullptr;
  int32_t Line = 0;
  int32_t Column = 0;
};

struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t Position = 0;
  int32_t TokenCount() const { return static_cast<int32_t>(Tokens.size()); }
};

// The token a parser stands on past the last token of a command: kind tktNone, no text. It lives
// as long as the process.
const TToken& NoToken();

// The token is the keyword, or any keyword for kNoKeyword.
inline bool TokenIsKeyword(const TToken& token, int16_t keyword_index) {
  return token.Kind == tktReservedWord &&
         (keyword_index == kNoKeyword || token.KeywordIndex == keyword_index);
}

}  // namespace qvx
