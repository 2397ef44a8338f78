#include "engine/expressions/expression_parser.h"

#include "engine/core/qvx_exception.h"
#include "engine/expressions/character_count.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expr_node_parameter.h"
#include "engine/expressions/query_node_factory.h"
#include "engine/expressions/sql_message_text.h"
#include "engine/table/engine_hooks.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

constexpr int32_t kMaxNesting = 256;

bool IsStringOrDateType(const TQVXVariant& value) {
  return value.IsString() || value.IsDateTime();
}

}  // namespace

TQVXExpressionParser::NestingGuard::NestingGuard(TQVXExpressionParser& parser) : parser_(parser) {
  if (++parser_.nesting_ > kMaxNesting) {
    --parser_.nesting_;
    parser_.RaiseAt(30606, "Expression nested too deeply at line %d, column %d");
  }
}

TQVXExpressionParser::TQVXExpressionParser(TQVXLexer& lexer, const TQVXParserOptions& options)
    : lexer_(lexer), options_(options) {
  ReadToken();
}

// ---- primitives ----

bool TQVXExpressionParser::AtSubquery() const {
  // A subquery starts at SELECT, or at a run of "(" that ends at SELECT. The parser asks this at
  // every "(" it meets, from the outermost of a run inwards and again after going back, so the
  // run last read is kept: a "(" within it (or a "(" just before it) needs no second reading.
  const int32_t command = lexer_.CurrentCommand();
  const int32_t position = Save();
  if (command < 0 || command >= lexer_.CommandCount()) return false;
  const TSQLCommand& tokens = lexer_.Command(command);
  if (position < 0 || position >= tokens.TokenCount()) return false;
  const TToken& token = tokens.Tokens[static_cast<size_t>(position)];
  if (TokenIsKeyword(token, kwSelect)) return true;
  if (token.Kind != tktLeftParenthesis) return false;
  ParenthesisRun& run = parenthesis_run_;
  const bool known = run.command == command && run.begin < run.end;
  if (known && position >= run.begin && position < run.end) return run.subquery;
  int32_t at = position;
  while (at < tokens.TokenCount() && tokens.Tokens[static_cast<size_t>(at)].Kind == tktLeftParenthesis) {
    if (known && at == run.begin) {
      run.begin = position;
      return run.subquery;
    }
    ++at;
  }
  run.command = command;
  run.begin = position;
  run.end = at;
  run.subquery = at < tokens.TokenCount() && TokenIsKeyword(tokens.Tokens[static_cast<size_t>(at)], kwSelect);
  return run.subquery;
}

bool TQVXExpressionParser::OpensConditionOnly() const {
  // The value rules read a "(" as a value only where a value inside it ends at a ")" (or, for a
  // date difference, at a "-" after it, else they raise). A lone operand after the "(" that is
  // followed by neither is such a value only as itself, and so none is. A "(" before such a "("
  // is none either: a value inside it would have to begin with the inner one as a value. The
  // rules reach two levels deeper than each "(" on the way: near the nesting limit they run to
  // raise as before.
  const int32_t command = lexer_.CurrentCommand();
  if (command < 0 || command >= lexer_.CommandCount()) return false;
  const std::vector<TToken>& tokens = lexer_.Command(command).Tokens;
  int32_t at = Save() + 1;
  int32_t levels = 1;
  while (at < std::ssize(tokens) && tokens[static_cast<size_t>(at)].Kind == tktLeftParenthesis) {
    ++at;
    ++levels;
  }
  if (nesting_ + 2 * levels > kMaxNesting) return false;
  const int32_t end = LoneOperandEnd(tokens, at);
  if (end < 0) return false;
  return end >= std::ssize(tokens) || tokens[static_cast<size_t>(end)].Kind != tktRightParenthesis;
}

bool TQVXExpressionParser::ValueEndsAfterCurrent() const {
  const int32_t command = lexer_.CurrentCommand();
  if (command < 0 || command >= lexer_.CommandCount()) return false;
  const TSQLCommand& tokens = lexer_.Command(command);
  const int32_t next = Save() + 1;
  if (next < 1 || next > tokens.TokenCount()) return false;
  if (next == tokens.TokenCount()) return true;
  const TTokenKind kind = tokens.Tokens[static_cast<size_t>(next)].Kind;
  return kind == tktComma || kind == tktRightParenthesis;
}

TQVXExprNodePtr TQVXExpressionParser::Memoized(Rule rule, TQVXExprNodePtr (TQVXExpressionParser::*parse)()) {
  const int32_t start = Save();
  const int64_t key = static_cast<int64_t>(start) * 3 + static_cast<int64_t>(rule);
  if (auto it = memo_.find(key); it != memo_.end()) {
    Memo& memo = it->second;
    if (!memo.matched) return nullptr;
    if (memo.node) {
      Restore(memo.end);
      return memo.node->Clone();
    }
    // Asked for a second time: the rule is read again, at the nesting it was first read at (so
    // that it ends as it did then), and from now on a copy of its outcome is kept. Entries of
    // the map stay in place while the rule adds others.
    const int32_t nesting = nesting_;
    nesting_ = memo.nesting;
    TQVXExprNodePtr node = (this->*parse)();
    nesting_ = nesting;
    if (node) memo.node = node->Clone();
    return node;
  }
  const int32_t nesting = nesting_;
  TQVXExprNodePtr node = (this->*parse)();
  const int32_t end = Save();
  // A rule that took one token (a column, a number, a parameter), or a column reference of up to
  // three (table.name), is read again as cheaply as its copy would be made: it is not kept.
  if (node && (end == start + 1 || (end <= start + 3 && node->IsFieldReference()))) return node;
  // Most longer matches are never asked for again either: one is copied only when it is asked
  // for a second time. A failure is kept at once.
  Memo memo;
  memo.end = end;
  memo.matched = node != nullptr;
  memo.nesting = nesting;
  memo_.emplace(key, std::move(memo));
  return node;
}

std::string TQVXExpressionParser::Found() const {
  const int32_t command = lexer_.CurrentCommand();
  if (command < 0 || command >= lexer_.CommandCount()) return current_->Text;
  return TokenTextForMessage(lexer_.Command(command), Save());
}

void TQVXExpressionParser::RaiseExpected(int32_t code, std::string_view expected) const {
  throw EQVXException(code, "Token '%s' expected, but '%s' found at line %d, column %d",
                      {expected, Found(), current_->Line, current_->Column});
}

void TQVXExpressionParser::RaiseArgumentExpected(int32_t code, std::string_view function) const {
  throw EQVXException(code, "Argument expected for function '%s' at line %d, column %d",
                      {function, current_->Line, current_->Column});
}

void TQVXExpressionParser::RaiseFound(int32_t code, std::string_view format) const {
  throw EQVXException(code, format, {Found(), current_->Line, current_->Column});
}

void TQVXExpressionParser::RaiseAt(int32_t code, std::string_view format) const {
  throw EQVXException(code, format, {current_->Line, current_->Column});
}

void TQVXExpressionParser::Expect(std::string_view text, int32_t code) {
  if (!AtOperator(text)) RaiseExpected(code, text);
  Next();
}

void TQVXExpressionParser::ExpectKind(TTokenKind kind, std::string_view text, int32_t code) {
  if (current_->Kind != kind) RaiseExpected(code, text);
  Next();
}

TQVXExprNodePtr TQVXExpressionParser::ParseCondition() {
  memo_.clear();
  ReadToken();
  return Condition();
}

TQVXExprNodePtr TQVXExpressionParser::ParseValue() {
  memo_.clear();
  ReadToken();
  // A lone number, an INSERT's commonest value, is the constant that the first alternative below
  // (the numeric expression) makes of it; it is made without trying the grammar's rules.
  if ((AtKind(tktInt) || AtKind(tktFloat)) && ValueEndsAfterCurrent()) return Constant();
  // The whole value is asked for once only at its start, so its outcome is not kept in the memo
  // (an INSERT parses each of its values so).
  NestingGuard guard(*this);
  if (TQVXExprNodePtr operand = LoneOperand()) return operand;
  return ValueExpressionAlternatives();
}

TQVXExprNodePtr TQVXExpressionParser::ParseSubquery() {
  memo_.clear();
  ReadToken();
  return Subquery(false, false);
}

// ---- conditions ----

TQVXExprNodePtr TQVXExpressionParser::Condition() {
  NestingGuard guard(*this);
  TQVXExprNodePtr left = AndCondition();
  if (!left) return nullptr;
  while (AtKeyword(kwOr)) {
    Next();
    TQVXExprNodePtr right = AndCondition();
    if (!right) RaiseFound(30070, "Boolean expression expected, but '%s' found at line %d, column %d");
    left = MakeBooleanNode(opOr, std::move(left), std::move(right));
  }
  return left;
}

TQVXExprNodePtr TQVXExpressionParser::AndCondition() {
  TQVXExprNodePtr first = NotCondition();
  if (!first || !AtKeyword(kwAnd)) return first;
  TQVXExprNodePtr node = MakeBooleanNode(opAnd, std::move(first));
  while (AtKeyword(kwAnd)) {
    Next();
    TQVXExprNodePtr term = NotCondition();
    if (!term) RaiseFound(30069, "Boolean expression expected, but '%s' found at line %d, column %d");
    node->AddOperand(std::move(term));
  }
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::NotCondition() {
  if (!AtKeyword(kwNot)) return BooleanTest();
  Next();
  // One NOT only: NOT NOT x is no condition.
  TQVXExprNodePtr test = BooleanTest();
  if (!test) return nullptr;
  return MakeBooleanNode(opNot, std::move(test));
}

TQVXExprNodePtr TQVXExpressionParser::BooleanTest() {
  TQVXExprNodePtr primary = BooleanPrimary();
  if (!primary || !AtKeyword(kwIs)) return primary;
  Next();
  bool negated = false;
  if (AtKeyword(kwNot)) {
    negated = true;
    Next();
  }
  if (AtKeyword(kwTrue)) {
    Next();
    return negated ? MakeBooleanNode(opNot, std::move(primary)) : std::move(primary);
  }
  if (AtKeyword(kwFalse)) {
    Next();
    return negated ? std::move(primary) : MakeBooleanNode(opNot, std::move(primary));
  }
  if (AtKeyword(kwUnknown)) {
    Next();
    return MakeBooleanNode(negated ? opIsNotNull : opIsNull, std::move(primary));
  }
  RaiseExpected(30067, "TRUE, FALSE or UNKNOWN");
}

// predicate | "(" condition ")" | operand, with the left operand of the predicates parsed once.
TQVXExprNodePtr TQVXExpressionParser::BooleanPrimary() {
  const int32_t start = Save();
  if (AtKeyword(kwTrue) || AtKeyword(kwFalse) ||
      (AtKind(tktParameter) && current_->Value && !current_->Value->IsNull() &&
       current_->Value->BaseType() == bdtLogical)) {
    return LogicalConstant();
  }
  if (AtKeyword(kwExists)) return Exists();
  const bool parenthesis = AtKind(tktLeftParenthesis);

  // "(" then a lone operand and a predicate's word, the commonest grouping of conditions, is read
  // as a condition at once: every value rule would fail on it.
  TQVXExprNodePtr left = parenthesis && OpensConditionOnly() ? nullptr : Operand();
  int32_t after_left = Save();
  if (left) {
    if (TQVXExprNodePtr predicate = PredicateTail(left)) return predicate;
    Restore(after_left);
  }
  if (parenthesis) {
    Restore(start);
    Next();
    TQVXExprNodePtr condition = Condition();
    if (condition && AtKind(tktRightParenthesis)) {
      Next();
      return condition;
    }
    // The condition must be closed; failing that the operand alone may still stand.
    if (condition && !left) RaiseExpected(30607, ")");
    if (left) Restore(after_left);
  }
  return left;
}

// The predicate that the token after the left operand introduces; nullptr (with left kept)
// when none matches.
TQVXExprNodePtr TQVXExpressionParser::PredicateTail(TQVXExprNodePtr& left) {
  static constexpr std::pair<std::string_view, uint8_t> kComparisons[] = {
      {"=", opEqual}, {"<>", opNotEqual},       {">", opGreater},
      {"<", opLess},  {">=", opGreaterOrEqual}, {"<=", opLessOrEqual}};
  for (const auto& [text, code] : kComparisons) {
    if (!AtOperator(text)) continue;
    Next();
    if (AtKeyword(kwAll) || AtKeyword(kwAny) || AtKeyword(kwSome)) {
      const uint8_t quantifier = AtKeyword(kwAll) ? 1 : 2;
      Next();
      if (!AtSubquery()) return nullptr;
      TQVXExprNodePtr subquery = Subquery(false, true);
      if (!subquery) return nullptr;
      auto node = std::make_unique<TQVXExprNodeComparison>(code, std::move(left), std::move(subquery),
                                                           options_.KeepNullResults, options_.IgnoreCase,
                                                           options_.PartialCompare);
      node->SetQuantifier(quantifier);
      return node;
    }
    TQVXExprNodePtr right = Operand();
    if (!right) return nullptr;
    return Comparison(code, std::move(left), std::move(right));
  }
  bool negated = false;
  if (AtKeyword(kwNot)) {
    negated = true;
    Next();
  }
  if (AtKeyword(kwLike)) return LikeTail(left, negated);
  if (AtKeyword(kwBetween)) {
    Next();
    TQVXExprNodePtr low = Operand();
    if (!low || !AtKeyword(kwAnd)) return nullptr;
    Next();
    TQVXExprNodePtr high = Operand();
    if (!high) return nullptr;
    return MakeBooleanNode(negated ? opNotBetween : opBetween, std::move(left), std::move(low),
                           std::move(high));
  }
  if (AtKeyword(kwIn)) return InTail(left, negated);
  if (!negated && AtKeyword(kwIs)) {
    Next();
    bool is_not = false;
    if (AtKeyword(kwNot)) {
      is_not = true;
      Next();
    }
    if (!AtKeyword(kwNull)) return nullptr;
    Next();
    return MakeBooleanNode(is_not ? opIsNotNull : opIsNull, std::move(left));
  }
  return nullptr;
}

TQVXExprNodePtr TQVXExpressionParser::Comparison(uint8_t operator_code, TQVXExprNodePtr left,
                                                 TQVXExprNodePtr right) {
  bool partial_key = false;
  if (options_.PartialCompare) {
    for (TQVXExprNode* side : {left.get(), right.get()}) {
      if (!side->IsConstant() || side->Value().IsNull() || !side->Value().IsString()) continue;
      std::string text = side->Value().GetAsString();
      MarkParameterValueRead(*side);
      if (text.empty() || text.back() != '*') continue;
      text.pop_back();
      side->Value().SetAsString(text);
      partial_key = true;
    }
  }
  if (operator_code == opEqual || operator_code == opNotEqual) {
    // column = '' and column <> '' (a null text or date constant) test for null.
    for (int i = 0; i < 2; ++i) {
      TQVXExprNodePtr& column = i == 0 ? left : right;
      TQVXExprNode& constant = i == 0 ? *right : *left;
      if (column->IsFieldReference() && constant.IsConstant() && constant.Value().IsNull() &&
          IsStringOrDateType(constant.Value())) {
        return MakeBooleanNode(operator_code == opEqual ? opIsNull : opIsNotNull, std::move(column));
      }
    }
  }
  bool keep_null_results = true;
  for (int i = 0; i < 2; ++i) {
    TQVXExprNode& column = i == 0 ? *left : *right;
    TQVXExprNode& constant = i == 0 ? *right : *left;
    if (column.IsFieldReference() && constant.IsConstant() &&
        (IsStringOrDateType(constant.Value()) || constant.Value().IsNull())) {
      keep_null_results = false;
    }
  }
  return std::make_unique<TQVXExprNodeComparison>(operator_code, std::move(left), std::move(right),
                                                  keep_null_results, options_.IgnoreCase, partial_key);
}

TQVXExprNodePtr TQVXExpressionParser::LikeTail(TQVXExprNodePtr& left, bool negated) {
  Next();
  TQVXExprNodePtr pattern = Operand();
  if (!pattern) return nullptr;
  std::string escape;
  bool has_escape = false;
  if (AtKeyword(kwEscape)) {
    Next();
    has_escape = true;
    escape = AtKind(tktParameter) && current_->Value ? current_->Value->GetAsString() : current_->Text;
    if (CharacterCount(escape) != 1)
      RaiseAt(20294, "Invalid escape character length (should be a single character) at line %d, column %d");
    Next();
  }
  // 'Ab%' is a prefix comparison, as long as the prefix holds no wildcard of its own.
  if (!has_escape && pattern->IsConstant() && !pattern->Value().IsNull() && pattern->Value().IsString()) {
    MarkParameterValueRead(*pattern);
    const std::string text = pattern->Value().GetAsString();
    if (text.size() >= 2 && text.find('%') == text.size() - 1 && text.find('_') == std::string::npos) {
      pattern->Value().SetAsString(std::string_view(text).substr(0, text.size() - 1));
      return std::make_unique<TQVXExprNodeComparison>(negated ? opNotEqual : opEqual, std::move(left),
                                                      std::move(pattern), false, options_.IgnoreCase, true);
    }
  }
  auto node =
      std::make_unique<TQVXExprNodeBoolean>(negated ? opNotLike : opLike, options_.IgnoreCase, false, escape);
  node->AddOperand(std::move(left));
  node->AddOperand(std::move(pattern));
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::InTail(TQVXExprNodePtr& left, bool negated) {
  Next();
  if (!AtKind(tktLeftParenthesis)) return nullptr;
  if (AtSubquery()) {
    Next();
    TQVXExprNodePtr subquery = Subquery(false, true);
    if (!subquery) return nullptr;
    if (AtKind(tktRightParenthesis)) Next();
    return MakeBooleanNode(negated ? opNotIn : opIn, std::move(left), std::move(subquery));
  }
  Next();
  // The list holds at least one value, and a "," is always followed by one: "x IN ()" and
  // "x IN (1,)" are not IN forms. The values go straight into the node; the left operand takes
  // its place first only once the list has parsed, since the caller tries it further otherwise.
  auto node = std::make_unique<TQVXExprNodeBoolean>(negated ? opNotIn : opIn, true, false);
  node->AddOperand(nullptr);
  for (;;) {
    TQVXExprNodePtr item = ValueExpression();
    if (!item) return nullptr;
    node->AddOperand(std::move(item));
    if (AtKind(tktRightParenthesis)) break;
    if (AtKind(tktComma)) Next();
  }
  Next();
  node->ReplaceOperand(0, std::move(left));
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::Exists() {
  Next();
  int32_t open = 0;
  const int32_t start = Save();
  while (AtKind(tktLeftParenthesis)) {
    ++open;
    Next();
  }
  if (!AtKeyword(kwSelect)) {
    Restore(start);
    return nullptr;
  }
  TQVXQueryNodeFactory* factory = options_.Hooks != nullptr ? options_.Hooks->QueryNodeFactory : nullptr;
  if (!factory) RaiseAt(30601, "Subquery not supported yet at line %d, column %d");
  TQVXExprNodePtr subquery = factory->CreateSubquery(lexer_, false, false);
  ReadToken();
  for (int32_t i = 0; i < open; ++i) {
    if (!AtKind(tktRightParenthesis)) RaiseAt(30492, "Missing symbol ')' at line %d, column %d");
    Next();
  }
  return MakeBooleanNode(opExists, std::move(subquery));
}

}  // namespace qvx
