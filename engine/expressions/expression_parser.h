#pragma once
// The recursive-descent grammar of SQL expressions. It reads the tokens of the lexer's current
// command and builds node trees. Alternatives are tried in a fixed order (the order is part of
// the language), but the parse stays linear: the left operand of a predicate is parsed once and
// the predicate is chosen by the token after it, and value expressions and primaries are
// remembered per token position, so that nested parentheses are parsed at most twice (a match
// is copied for the memo only when it is asked for again).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/expr_node.h"
#include "engine/expressions/sql_lexer.h"

namespace qvx {

struct TQVXEngineHooks;

struct TQVXParserOptions {
  TQVXColumnSource* Cursor = nullptr;
  bool IgnoreCase = false;
  bool PartialCompare = false;
  bool KeepNullResults = true;
  bool InMemory = false;
  std::string DatabaseName;
  // The engine context giving the query-node factory and the LASTAUTOINC opener; nullptr: none.
  const TQVXEngineHooks* Hooks = nullptr;
};

class TQVXExpressionParser {
 public:
  TQVXExpressionParser(TQVXLexer& lexer, const TQVXParserOptions& options);

  // The entry rules; each starts at the lexer's current token and leaves the lexer on the first
  // token after what it consumed. nullptr when nothing matched.
  TQVXExprNodePtr ParseCondition();
  TQVXExprNodePtr ParseValue();
  // A subquery without the single-row and single-column checks.
  TQVXExprNodePtr ParseSubquery();
  // A value that is a lone number (followed by ',', ')' or the end of the command) at the lexer's
  // token: the constant ParseValue would make of it, made without a parser, the lexer moved past
  // it. nullptr, the lexer unmoved, for any other value.
  static TQVXExprNodePtr LoneNumber(TQVXLexer& lexer);

  const TToken& CurrentToken() const { return *current_; }

 private:
  enum class Rule : uint8_t { kValueExpression, kPrimary, kDateDifference };
  struct Memo {
    TQVXExprNodePtr node;  // a copy of the match, once it was asked for twice
    int32_t end = 0;
    int32_t nesting = 0;  // the nesting the rule was first read at
    bool matched = false;
  };

  // ---- primitives ----
  // The parser moves back and forth a lot, a step or a look per token and alternative: it reads
  // tokens where the lexer keeps them instead of copying each one, and these stay in line.
  void ReadToken() {
    const TToken* token = lexer_.TokenAtPosition();
    current_ = token != nullptr ? token : &NoToken();
  }
  void Next() {
    const TToken* token = lexer_.StepToNextToken();
    current_ = token != nullptr ? token : &NoToken();
  }
  int32_t Save() const { return lexer_.GetTokenPosition(); }
  void Restore(int32_t position) {
    lexer_.SetTokenPosition(position);
    ReadToken();
  }
  bool AtOperator(std::string_view text) const {
    return current_->Kind == tktString && current_->Text == text;
  }
  bool AtKeyword(int16_t keyword) const { return TokenIsKeyword(*current_, keyword); }
  bool AtKind(TTokenKind kind) const { return current_->Kind == kind; }
  bool AtSubquery() const;
  // Whether the token after the current one ends a value in a list: ",", ")" or the command's end.
  bool ValueEndsAfterCurrent() const;
  TQVXExprNodePtr Memoized(Rule rule, TQVXExprNodePtr (TQVXExpressionParser::*parse)());
  // Positions for messages, and the token text as messages show it.
  std::string Found() const;
  [[noreturn]] void RaiseExpected(int32_t code, std::string_view expected) const;
  [[noreturn]] void RaiseArgumentExpected(int32_t code, std::string_view function) const;
  [[noreturn]] void RaiseFound(int32_t code, std::string_view format) const;
  [[noreturn]] void RaiseAt(int32_t code, std::string_view format) const;
  void Expect(std::string_view text, int32_t code);
  void ExpectKind(TTokenKind kind, std::string_view text, int32_t code);

  // ---- conditions ----
  TQVXExprNodePtr Condition();
  TQVXExprNodePtr AndCondition();
  TQVXExprNodePtr NotCondition();
  TQVXExprNodePtr BooleanTest();
  TQVXExprNodePtr BooleanPrimary();
  TQVXExprNodePtr PredicateTail(TQVXExprNodePtr& left);
  TQVXExprNodePtr Comparison(uint8_t operator_code, TQVXExprNodePtr left, TQVXExprNodePtr right);
  TQVXExprNodePtr LikeTail(TQVXExprNodePtr& left, bool negated);
  TQVXExprNodePtr InTail(TQVXExprNodePtr& left, bool negated);
  TQVXExprNodePtr Exists();

  // ---- values ----
  TQVXExprNodePtr Operand();
  TQVXExprNodePtr ValueExpression();
  TQVXExprNodePtr ValueExpressionAlternatives();
  TQVXExprNodePtr NumericExpression();
  TQVXExprNodePtr Term();
  TQVXExprNodePtr Factor();
  TQVXExprNodePtr NumericPrimary();
  TQVXExprNodePtr Primary();
  TQVXExprNodePtr PrimaryAlternatives();
  TQVXExprNodePtr Constant();
  TQVXExprNodePtr DateLiteral();
  TQVXExprNodePtr ColumnReference();
  // A value that is a number, a text literal or a column reference alone (name or table.name;
  // no operator after it, nor a "(" after the name): the node the value rules would make of it,
  // made without trying them. nullptr, the lexer unmoved, for any other value.
  TQVXExprNodePtr LoneOperand();
  // Where the lone number or column reference at tokens[at] ends (the position after it), as
  // LoneOperand would read it; -1 where it is none.
  static int32_t LoneOperandEnd(const std::vector<TToken>& tokens, int32_t at);
  // Whether the "(" at the current token opens a condition that no value rule can read as a
  // value: a lone operand follows it, and neither ")" nor an operator follows that.
  bool OpensConditionOnly() const;
  TQVXExprNodePtr Subquery(bool single_row, bool single_column);
  TQVXExprNodePtr StringExpression();
  TQVXExprNodePtr StringPrimary();
  TQVXExprNodePtr DateExpression();
  TQVXExprNodePtr DateDifference();
  TQVXExprNodePtr DateDifferenceAlternatives();
  TQVXExprNodePtr LogicalConstant();
  TQVXExprNodePtr NullConstant();

  // ---- functions ----
  TQVXExprNodePtr Aggregate();
  TQVXExprNodePtr Cast();
  TQVXExprNodePtr CaseOrCoalesce();
  TQVXExprNodePtr Coalesce();
  TQVXExprNodePtr Case();
  TQVXExprNodePtr NumericFunction();
  TQVXExprNodePtr OneArgumentFunction(uint8_t operator_code, std::string_view name);
  TQVXExprNodePtr Power();
  TQVXExprNodePtr Round();
  TQVXExprNodePtr PositionFunction();
  TQVXExprNodePtr Extract();
  TQVXExprNodePtr LengthFunction();
  TQVXExprNodePtr LastAutoinc();
  TQVXExprNodePtr StringFunction();
  TQVXExprNodePtr Substring();
  TQVXExprNodePtr ToStringFunction();
  TQVXExprNodePtr ToDateFunction();
  TQVXExprNodePtr MimeToBin();

  // Counts the nesting of value expressions and conditions; a text nested deeper than the
  // limit is refused instead of exhausting the stack.
  class NestingGuard {
   public:
    explicit NestingGuard(TQVXExpressionParser& parser);
    ~NestingGuard() { --parser_.nesting_; }

   private:
    TQVXExpressionParser& parser_;
  };

  TQVXLexer& lexer_;
  const TQVXParserOptions& options_;
  // The token at the lexer's position, read in place (NoToken past the end).
  const TToken* current_ = nullptr;
  // An expression keeps a few dozen memos at most: they live in the parser's own bytes, so that
  // keeping one allocates nothing; a long expression goes on into the heap.
  std::array<std::byte, 2048> memo_bytes_;
  std::pmr::monotonic_buffer_resource memo_resource_{memo_bytes_.data(), memo_bytes_.size()};
  std::pmr::map<int64_t, Memo> memo_{&memo_resource_};
  // The last run of "(" asked about: tokens [begin, end) of the command, each "(", and whether
  // the token after the run is SELECT. A "(" inside it is answered without reading the run again.
  struct ParenthesisRun {
    int32_t command = -1;
    int32_t begin = 0;
    int32_t end = 0;
    bool subquery = false;
  };
  mutable ParenthesisRun parenthesis_run_;
  int32_t nesting_ = 0;
};

}  // namespace qvx
