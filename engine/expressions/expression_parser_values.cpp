// Value expressions: numbers, strings, dates, constants, column references and subqueries.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/expressions/expr_node_arithmetic.h"
#include "engine/expressions/expr_node_date_function.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_parameter.h"
#include "engine/expressions/expr_node_string_function.h"
#include "engine/expressions/expression_parser.h"
#include "engine/expressions/query_node_factory.h"
#include "engine/table/engine_hooks.h"
#include "engine/values/date_time_encoding.h"
#include "platform/rtl/number_conversion.h"

namespace qvx {
namespace {

// A text that begins as a name does (a letter or "_") is no operator.
bool StartsLikeName(std::string_view text) {
  if (text.empty()) return false;
  const char c = text[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsOperatorText(std::string_view text) {
  return text == "+" || text == "-" || text == "*" || text == "/" || text == "=" || text == "<" ||
         text == ">" || text == "<=" || text == ">=" || text == "<>" || text == "||" || text == "|";
}

// An operator after a value that carries the value on ("*", "/", "+", "-" or "||"): the value
// is then no operand alone.
bool CarriesValueOn(const TToken& after) {
  const std::string& text = after.Text;
  return after.Kind == tktString &&
         ((text.size() == 1 && (text[0] == '*' || text[0] == '/' || text[0] == '+' || text[0] == '-')) ||
          (text.size() == 2 && text[0] == '|' && text[1] == '|'));
}

TQVXExprNodePtr NullConst(TQVXBaseDataType type) {
  auto node = std::make_unique<TQVXExprNodeConst>();
  node->Value().Clear(type);
  return node;
}

// The value of a number literal, as the text's conversion reads it.
void SetNumberValue(const TToken& token, TQVXVariant& value) {
  if (token.Kind == tktInt) {
    // The literal's digits are read in place; one that does not fit 64 bits takes the
    // conversion of a text, which reports it.
    const std::string& text = token.Text;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Below 2^31 - 1 an integer literal is a 32-bit integer; from there on a 64-bit one.
    if (error == std::errc() && end == text.data() + text.size() && number >= 0) {
      if (number < 2147483647) {
        value.SetAsInteger(static_cast<int32_t>(number));
      } else {
        value.SetAsLargeInt(number);
      }
      return;
    }
    value.SetAsString(text);
    value.ConvertTo(bdtInt64);
    if (value.GetAsLargeInt() < 2147483647) value.ConvertTo(bdtInt32);
    return;
  }
  // As the conversion of the text reads it; a text it refuses takes that way to its error. A
  // literal of digits with a dot or an exponent (all a float token holds) is read in place: both
  // round the decimal value correctly, so they agree wherever the value is a finite double.
  double number = 0;
  const std::string& text = token.Text;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc() && end == text.data() + text.size() && std::isfinite(number)) {
    value.SetAsDouble(number);
    return;
  }
  if (rtl::TryStrToFloat(token.Text, number)) {
    value.SetAsDouble(number);
  } else {
    value.SetAsString(token.Text);
    value.ConvertTo(bdtDouble);
  }
}

}  // namespace

TQVXExprNodePtr TQVXExpressionParser::Operand() {
  if (AtSubquery()) return Subquery(true, true);
  if (TQVXExprNodePtr null_constant = NullConstant()) return null_constant;
  return ValueExpression();
}

TQVXExprNodePtr TQVXExpressionParser::ValueExpression() {
  NestingGuard guard(*this);
  if (TQVXExprNodePtr operand = LoneOperand()) return operand;
  return Memoized(Rule::kValueExpression, &TQVXExpressionParser::ValueExpressionAlternatives);
}

TQVXExprNodePtr TQVXExpressionParser::ValueExpressionAlternatives() {
  const int32_t start = Save();
  using Alternative = TQVXExprNodePtr (TQVXExpressionParser::*)();
  static constexpr Alternative kAlternatives[] = {
      &TQVXExpressionParser::NumericExpression, &TQVXExpressionParser::DateDifference,
      &TQVXExpressionParser::DateExpression,    &TQVXExpressionParser::StringExpression,
      &TQVXExpressionParser::LogicalConstant,   &TQVXExpressionParser::NullConstant,
      &TQVXExpressionParser::MimeToBin,
  };
  for (Alternative alternative : kAlternatives) {
    Restore(start);
    if (TQVXExprNodePtr node = (this->*alternative)()) return node;
  }
  Restore(start);
  return nullptr;
}

// term { ("+" | "-") term }: one sum node; each "-" is the sign of the next term's factor.
TQVXExprNodePtr TQVXExpressionParser::NumericExpression() {
  TQVXExprNodePtr first = Term();
  if (!first) return nullptr;
  TQVXExprNodePtr node = std::move(first);
  if (AtOperator("+") || AtOperator("-")) {
    auto sum = std::make_unique<TQVXExprNodeArithmetic>(opSum);
    sum->AddOperand(std::move(node));
    while (AtOperator("+") || AtOperator("-")) {
      TQVXExprNodePtr term = Term();
      if (!term) return nullptr;
      sum->AddOperand(std::move(term));
    }
    node = std::move(sum);
  }
  // A concatenation is a string expression.
  if (AtOperator("||")) return nullptr;
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::Term() {
  TQVXExprNodePtr left = Factor();
  if (!left) return nullptr;
  while (AtOperator("*") || AtOperator("/")) {
    const uint8_t code = AtOperator("*") ? opProduct : opQuotient;
    Next();
    TQVXExprNodePtr right = Factor();
    if (!right) return nullptr;
    left = MakeArithmeticNode(code, std::move(left), std::move(right));
  }
  return left;
}

TQVXExprNodePtr TQVXExpressionParser::Factor() {
  bool negate = false;
  if (AtOperator("+")) {
    Next();
  } else if (AtOperator("-")) {
    negate = true;
    Next();
  }
  TQVXExprNodePtr primary = NumericPrimary();
  if (!primary) return nullptr;
  return negate ? MakeArithmeticNode(opNegate, std::move(primary)) : std::move(primary);
}

TQVXExprNodePtr TQVXExpressionParser::NumericPrimary() {
  const int32_t start = Save();
  if (TQVXExprNodePtr primary = Primary()) {
    if (primary->IsConstant() && !primary->Value().IsNumeric()) return nullptr;
    return primary;
  }
  Restore(start);
  return NumericFunction();
}

TQVXExprNodePtr TQVXExpressionParser::Primary() {
  return Memoized(Rule::kPrimary, &TQVXExpressionParser::PrimaryAlternatives);
}

TQVXExprNodePtr TQVXExpressionParser::PrimaryAlternatives() {
  const int32_t start = Save();
  if (TQVXExprNodePtr node = Constant()) return node;
  Restore(start);
  if (TQVXExprNodePtr node = ColumnReference()) return node;
  Restore(start);
  if (TQVXExprNodePtr node = Aggregate()) return node;
  Restore(start);
  if (AtSubquery()) return Subquery(false, true);
  if (TQVXExprNodePtr node = CaseOrCoalesce()) return node;
  Restore(start);
  if (AtKind(tktLeftParenthesis)) {
    Next();
    TQVXExprNodePtr inner = ValueExpression();
    if (inner && AtKind(tktRightParenthesis)) {
      Next();
      return inner;
    }
  }
  Restore(start);
  return Cast();
}

TQVXExprNodePtr TQVXExpressionParser::Constant() {
  // Every primary is first tried as a constant, so a name costs no node here.
  std::unique_ptr<TQVXExprNodeConst> node;
  switch (current_->Kind) {
    case tktInt:
    case tktFloat:
      node = std::make_unique<TQVXExprNodeConst>();
      SetNumberValue(*current_, node->Value());
      break;
    case tktQuotedString:
      node = std::make_unique<TQVXExprNodeConst>();
      // An empty literal is a null text.
      node->Value().Clear(bdtString);
      node->Value().SetAsString(current_->Text);
      break;
    case tktParameter: {
      const TQVXVariant* param = current_->Value;
      if (!param || param->IsNull()) return nullptr;
      if (!param->IsNumeric() && !param->IsString() && !param->IsBlob()) return nullptr;
      TQVXExprNodePtr parameter = std::make_unique<TQVXExprNodeParameter>(*param);
      Next();
      return parameter;
    }
    case tktReservedWord:
      return DateLiteral();
    default:
      return nullptr;
  }
  Next();
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::LoneNumber(TQVXLexer& lexer) {
  const int32_t command = lexer.CurrentCommand();
  const int32_t position = lexer.GetTokenPosition();
  if (command < 0 || command >= lexer.CommandCount()) return nullptr;
  const TSQLCommand& tokens = lexer.Command(command);
  if (position < 0 || position >= tokens.TokenCount()) return nullptr;
  const TToken& token = tokens.Tokens[static_cast<size_t>(position)];
  if (token.Kind != tktInt && token.Kind != tktFloat) return nullptr;
  const int32_t next = position + 1;
  if (next < tokens.TokenCount()) {
    const TTokenKind kind = tokens.Tokens[static_cast<size_t>(next)].Kind;
    if (kind != tktComma && kind != tktRightParenthesis) return nullptr;
  }
  auto node = std::make_unique<TQVXExprNodeConst>();
  SetNumberValue(token, node->Value());
  lexer.SetTokenPosition(next);
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::DateLiteral() {
  auto node = std::make_unique<TQVXExprNodeConst>();
  TDateTime moment = 0;
  if (AtKeyword(kwDate)) {
    Next();
    if (!AtKind(tktQuotedString))
      RaiseFound(20283, "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d");
    if (!ParseDateLiteral(current_->Text, moment)) RaiseExpected(20284, "YYYY-MM-DD");
    node->Value().SetAsDate(moment);
  } else if (AtKeyword(kwTime)) {
    Next();
    if (!AtKind(tktQuotedString))
      RaiseFound(20285, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d");
    if (!ParseTimeLiteral(current_->Text, moment)) RaiseExpected(20286, "HH:MM:SS");
    node->Value().SetAsTime(moment);
  } else if (AtKeyword(kwTimestamp)) {
    Next();
    if (!AtKind(tktQuotedString))
      RaiseFound(20287,
                 "Timestamp string expected \"YYYY-MM-DD HH:MM:SS\", but found \"%s\" at line %d, column %d");
    if (!ParseTimestampLiteral(current_->Text, moment)) RaiseExpected(20288, "YYYY-MM-DD HH:MM:SS");
    node->Value().SetAsDateTime(moment);
  } else {
    return nullptr;
  }
  Next();
  return node;
}

int32_t TQVXExpressionParser::LoneOperandEnd(const std::vector<TToken>& tokens, int32_t at) {
  const auto count = static_cast<int32_t>(tokens.size());
  if (at < 0 || at >= count) return -1;
  const TToken& token = tokens[static_cast<size_t>(at)];
  if (token.KeywordIndex != kNoKeyword) return -1;
  int32_t end = at + 1;
  if (token.Kind != tktInt && token.Kind != tktFloat) {
    // As ColumnReference reads a name: name, or name "." and the token after the dot.
    if (token.Kind != tktString && token.Kind != tktBracketedString && token.Kind != tktReservedWord)
      return -1;
    if (token.Kind == tktString && !StartsLikeName(token.Text) && IsOperatorText(token.Text)) return -1;
    if (end < count && tokens[static_cast<size_t>(end)].Kind == tktDot) end = std::min(end + 2, count);
    if (end < count && tokens[static_cast<size_t>(end)].Kind == tktLeftParenthesis) return -1;
  }
  if (end < count && CarriesValueOn(tokens[static_cast<size_t>(end)])) return -1;
  return end;
}

TQVXExprNodePtr TQVXExpressionParser::LoneOperand() {
  // The value rules try a constant first, then the column (none where a "(" makes the name a
  // function's); after either only "*", "/", "+", "-" and "||" carry the value on. Selected
  // columns and the sides of comparisons are mostly such operands. Where the operand would end
  // is read from the tokens first, so that an operand carried on makes no node.
  const int32_t command = lexer_.CurrentCommand();
  if (command < 0 || command >= lexer_.CommandCount()) return nullptr;
  const std::vector<TToken>& tokens = lexer_.Command(command).Tokens;
  const int32_t start = Save();
  if (AtKind(tktQuotedString)) {
    // A text literal that no operator carries on is the constant the value rules come to after
    // trying it as a number and as a date difference (building it each time): it is made at once.
    const auto next = static_cast<size_t>(start) + 1;
    if (next < tokens.size() && CarriesValueOn(tokens[next])) return nullptr;
    return Constant();
  }
  const int32_t end = LoneOperandEnd(tokens, start);
  if (end < 0) return nullptr;
  if (AtKind(tktInt) || AtKind(tktFloat)) return Constant();
  // The column ColumnReference would make: a dot after the name makes it the table's name and
  // the token after the dot (none at the command's end) the column's.
  std::string table_name;
  std::string field_name;
  if (end > start + 1) {
    table_name = current_->Text;
    if (start + 2 < std::ssize(tokens)) field_name = tokens[static_cast<size_t>(start + 2)].Text;
  } else {
    field_name = current_->Text;
  }
  Restore(end);
  return std::make_unique<TQVXExprNodeField>(options_.Cursor, std::move(field_name), std::move(table_name));
}

// name or table.name; only a plain name (keyword index 292) not followed by "(" is a column.
TQVXExprNodePtr TQVXExpressionParser::ColumnReference() {
  if (!AtKind(tktString) && !AtKind(tktBracketedString) && !AtKind(tktReservedWord)) return nullptr;
  // An operator is never a name.
  if (AtKind(tktString) && IsOperatorText(current_->Text)) return nullptr;
  const int16_t keyword = current_->KeywordIndex;
  std::string table_name;
  std::string field_name = current_->Text;
  Next();
  if (AtKind(tktDot)) {
    table_name = std::move(field_name);
    Next();
    field_name = current_->Text;
    Next();
  }
  if (keyword != kNoKeyword || AtKind(tktLeftParenthesis)) return nullptr;
  return std::make_unique<TQVXExprNodeField>(options_.Cursor, std::move(field_name), std::move(table_name));
}

TQVXExprNodePtr TQVXExpressionParser::Subquery(bool single_row, bool single_column) {
  int32_t open = 0;
  while (AtKind(tktLeftParenthesis)) {
    ++open;
    Next();
  }
  if (!AtKeyword(kwSelect)) return nullptr;
  TQVXQueryNodeFactory* factory = options_.Hooks != nullptr ? options_.Hooks->QueryNodeFactory : nullptr;
  if (!factory) RaiseAt(30601, "Subquery not supported yet at line %d, column %d");
  TQVXExprNodePtr node = factory->CreateSubquery(lexer_, single_row, single_column);
  ReadToken();
  for (int32_t i = 0; i < open; ++i) Next();
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::StringExpression() {
  TQVXExprNodePtr first = StringPrimary();
  if (!first) return nullptr;
  if (!AtOperator("||") && !AtOperator("+")) return first;
  auto node = std::make_unique<TQVXExprNodeStringFunction>(opConcat);
  node->AddOperand(std::move(first));
  while (AtOperator("||") || AtOperator("+")) {
    Next();
    const int32_t position = Save();
    // An operand that does not parse after an operator is passed over.
    if (TQVXExprNodePtr operand = StringPrimary()) {
      node->AddOperand(std::move(operand));
    } else {
      Restore(position);
    }
  }
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::StringPrimary() {
  const int32_t start = Save();
  if (TQVXExprNodePtr node = Primary()) return node;
  Restore(start);
  if (TQVXExprNodePtr node = StringFunction()) return node;
  Restore(start);
  if (TQVXExprNodePtr node = DateExpression()) return node;
  Restore(start);
  // A NULL among texts is a null text: 'ab' || NULL || 'c' is 'abc', POSITION(NULL IN 'abc') is 0.
  return NullConstant();
}

TQVXExprNodePtr TQVXExpressionParser::DateExpression() {
  if (AtKeyword(kwSysdate) || AtKeyword(kwNow) || AtKeyword(kwCurrentTimestamp)) {
    Next();
    return std::make_unique<TQVXExprNodeDateFunction>(opNow);
  }
  if (AtKeyword(kwCurrentTime)) {
    Next();
    return std::make_unique<TQVXExprNodeDateFunction>(opCurrentTime);
  }
  if (AtKeyword(kwCurrentDate)) {
    Next();
    return std::make_unique<TQVXExprNodeDateFunction>(opCurrentDate);
  }
  if (AtKeyword(kwToDate)) return ToDateFunction();
  if (AtKind(tktParameter) && current_->Value && current_->Value->IsDateTime()) {
    TQVXExprNodePtr node = std::make_unique<TQVXExprNodeParameter>(*current_->Value);
    Next();
    return node;
  }
  return nullptr;
}

// date - value | string - date | "(" date-difference ")": a sum of the left side and the
// negated right side.
TQVXExprNodePtr TQVXExpressionParser::DateDifference() {
  // Each "(" level would otherwise try all levels inside it again.
  return Memoized(Rule::kDateDifference, &TQVXExpressionParser::DateDifferenceAlternatives);
}

TQVXExprNodePtr TQVXExpressionParser::DateDifferenceAlternatives() {
  const int32_t start = Save();
  if (TQVXExprNodePtr date = DateExpression(); date && AtOperator("-")) {
    Next();
    if (TQVXExprNodePtr value = ValueExpression()) {
      auto sum = std::make_unique<TQVXExprNodeArithmetic>(opSum);
      sum->AddOperand(std::move(date));
      sum->AddOperand(MakeArithmeticNode(opNegate, std::move(value)));
      return sum;
    }
  }
  Restore(start);
  if (TQVXExprNodePtr text = StringExpression(); text && AtOperator("-")) {
    Next();
    if (TQVXExprNodePtr date = DateExpression()) {
      auto sum = std::make_unique<TQVXExprNodeArithmetic>(opSum);
      sum->AddOperand(std::move(text));
      sum->AddOperand(MakeArithmeticNode(opNegate, std::move(date)));
      return sum;
    }
  }
  Restore(start);
  if (AtKind(tktLeftParenthesis)) {
    NestingGuard guard(*this);
    Next();
    if (TQVXExprNodePtr inner = DateDifference()) {
      if (!AtKind(tktRightParenthesis)) RaiseExpected(30501, ")");
      Next();
      return inner;
    }
  }
  return nullptr;
}

TQVXExprNodePtr TQVXExpressionParser::LogicalConstant() {
  if (AtKeyword(kwTrue) || AtKeyword(kwFalse)) {
    auto node = std::make_unique<TQVXExprNodeConst>();
    node->Value().SetAsBoolean(AtKeyword(kwTrue));
    Next();
    return node;
  }
  if (AtKind(tktParameter) && current_->Value && !current_->Value->IsNull() &&
      current_->Value->BaseType() == bdtLogical) {
    TQVXExprNodePtr node = std::make_unique<TQVXExprNodeParameter>(*current_->Value);
    Next();
    return node;
  }
  return nullptr;
}

TQVXExprNodePtr TQVXExpressionParser::NullConstant() {
  if (AtKeyword(kwNull)) {
    Next();
    return NullConst(bdtInt32);
  }
  if (AtKind(tktParameter) && current_->Value && current_->Value->IsNull()) {
    TQVXExprNodePtr node = std::make_unique<TQVXExprNodeParameter>(*current_->Value);
    Next();
    return node;
  }
  return nullptr;
}

}  // namespace qvx
