#pragma once
// The characters that always begin a token of their own in SQL text, also right after a name
// with no space between. The SQL lexer splits on them, and the parameter scan of the data sets
// ends a ":name" on them, so that both read the same text into the same words.

namespace rtl {

constexpr bool IsSqlTokenBreak(char c) {
  switch (c) {
    case '>':
    case '<':
    case '=':
    case '(':
    case ')':
    case ',':
    case '/':
    case '*':
    case ':':
    case '?':
    case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace rtl
