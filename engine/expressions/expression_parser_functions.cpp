// Functions: aggregates, CAST, CASE and COALESCE, the numeric, string and date functions.
#include "engine/core/qvx_exception.h"
#include "engine/expressions/expr_node_arithmetic.h"
#include "engine/expressions/expr_node_blob.h"
#include "engine/expressions/expr_node_case.h"
#include "engine/expressions/expr_node_cast.h"
#include "engine/expressions/expr_node_date_function.h"
#include "engine/expressions/expr_node_string_function.h"
#include "engine/expressions/expr_node_system.h"
#include "engine/expressions/expression.h"
#include "engine/expressions/expression_parser.h"
#include "engine/expressions/query_node_factory.h"
#include "engine/table/engine_hooks.h"

namespace qvx {
namespace {

// The six date parts EXTRACT accepts, as its error messages list them when the part is missing or
// not one of them.
constexpr std::string_view kDateParts = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";

// Relies on the order of the field type enumeration: two contiguous runs, qftChar through
// qftTimeStamp and qftMemo through qftWideMemo, are valid CAST targets.
bool IsCastTarget(TQVXFieldType type) {
  return (type >= qftChar && type <= qftTimeStamp) || (type >= qftMemo && type <= qftWideMemo);
}

}  // namespace

// Returns nullptr, the lexer unmoved, unless the current token is COUNT, AVG, MAX, MIN or SUM.
// Once one matches, any error in the call raises instead of returning nullptr.
TQVXExprNodePtr TQVXExpressionParser::Aggregate() {
  struct Name {
    int16_t keyword;
    uint8_t code;
  };
  static constexpr Name kAggregates[] = {
      {kwCount, opAggCount}, {kwAvg, opAggAvg}, {kwMax, opAggMax}, {kwMin, opAggMin}, {kwSum, opAggSum}};
  uint8_t code = 0;
  // The keywords are distinct, so at most one entry matches and the loop needs no break.
  for (const Name& name : kAggregates) {
    if (AtKeyword(name.keyword)) code = name.code;
  }
  if (code == 0) return nullptr;
  Next();
  TQVXExprNodePtr operand;
  bool distinct = false;
  // Only COUNT may take "*". Its position is saved on the "(" so that COUNT(x) can fall back to
  // the general form.
  if (code == opAggCount && AtKind(tktLeftParenthesis)) {
    const int32_t position = Save();
    Next();
    if (AtOperator("*")) {
      Next();
      if (!AtKind(tktRightParenthesis)) RaiseExpected(30073, ")");
      Next();
      // COUNT(*) is complete at this point: it has no operand and skips the general form below.
      code = opAggCountAll;
    } else {
      // Back on the "(", so the general form reads it as its own opening parenthesis.
      Restore(position);
    }
  }
  if (code != opAggCountAll) {
    // DISTINCT is looked for only here, between the function's name and its "(", as in SUM
    // DISTINCT (x).
    if (AtKeyword(kwDistinct)) {
      distinct = true;
      Next();
    }
    if (!AtKind(tktLeftParenthesis)) RaiseExpected(30074, "(");
    Next();
    operand = ValueExpression();
    if (!operand) RaiseArgumentExpected(30102, GetOperatorName(code));
    if (!AtKind(tktRightParenthesis)) RaiseExpected(30075, ")");
    Next();
  }
  // The whole call is checked for syntax before a missing query-node factory is reported. The
  // factory takes ownership of the operand, which is null for COUNT(*).
  TQVXQueryNodeFactory* factory = options_.Hooks != nullptr ? options_.Hooks->QueryNodeFactory : nullptr;
  if (!factory) RaiseAt(30608, "Aggregate functions not supported yet at line %d, column %d");
  return factory->CreateAggregate(code, distinct, std::move(operand));
}

// Without a "(" after CAST it returns nullptr with the lexer moved. NumericPrimary and
// StringPrimary restore their saved position after a nullptr.
TQVXExprNodePtr TQVXExpressionParser::Cast() {
  if (!AtKeyword(kwCast)) return nullptr;
  Next();
  if (!AtKind(tktLeftParenthesis)) return nullptr;
  Next();
  TQVXExprNodePtr operand;
  // A NULL operand becomes an untyped null held as a 32-bit integer constant. The two steps pass
  // NULL and then the separator token, whatever it is.
  if (AtKeyword(kwNull)) {
    auto null_constant = std::make_unique<TQVXExprNodeConst>();
    null_constant->Value().Clear(bdtInt32);
    operand = std::move(null_constant);
    Next();
    // After NULL the next token is the separator, whatever it is.
    Next();
  } else {
    operand = ValueExpression();
    if (!operand) return nullptr;
    // AS and "," are both optional here. Without either, the current token is taken as the type
    // name, as in CAST(x CHAR).
    if (AtKeyword(kwAs) || AtKind(tktComma)) Next();
  }
  // The type is looked up by the token's text whatever the token's kind. A name that maps outside
  // the castable ranges raises 30077 with that type's name.
  const TQVXFieldType type = TypeNameToFieldType(current_->Text);
  if (!IsCastTarget(type))
    throw EQVXException(30077, "Cannot convert an expression to specified type: '%s'",
                        {GetFieldTypeName(type)});
  Next();
  TQVXExprNodePtr size;
  // An optional size, as in CAST(x AS CHAR(10)): a numeric expression followed by its own ")" and
  // then CAST's ")". The final step below consumes CAST's ")" in both branches.
  if (AtKind(tktLeftParenthesis)) {
    Next();
    size = NumericExpression();
    if (!size) RaiseArgumentExpected(30609, "CAST");
    // The size's closing parenthesis, then the one of CAST.
    if (!AtKind(tktRightParenthesis)) RaiseExpected(30465, ")");
    Next();
    if (!AtKind(tktRightParenthesis)) RaiseExpected(30465, ")");
  } else if (!AtKind(tktRightParenthesis)) {
    RaiseExpected(30076, ")");
  }
  Next();
  return std::make_unique<TQVXExprNodeCast>(std::move(operand), type, std::move(size));
}

// Dispatches on the current keyword alone. Coalesce and Case each expect to start on that keyword
// and step past it first.
TQVXExprNodePtr TQVXExpressionParser::CaseOrCoalesce() {
  if (AtKeyword(kwCoalesce)) return Coalesce();
  if (AtKeyword(kwCase)) return Case();
  return nullptr;
}

TQVXExprNodePtr TQVXExpressionParser::Coalesce() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(20275, "(");
  Next();
  // An empty list, COALESCE(), is refused before any argument is parsed.
  if (AtKind(tktRightParenthesis)) RaiseAt(20276, "COALESCE arguments are missed at line %d, column %d");
  std::vector<TQVXExprNodePtr> arguments;
  for (;;) {
    TQVXExprNodePtr argument = ValueExpression();
    // A position without a value (COALESCE(, a) or a list that is never closed) ends the parse.
    if (!argument) RaiseArgumentExpected(30605, "COALESCE");
    arguments.push_back(std::move(argument));
    // The comma is optional: the loop ends only at ")", so any other token after an argument is
    // read as the start of the next one.
    if (AtKind(tktComma)) Next();
    if (AtKind(tktRightParenthesis)) break;
  }
  Next();
  return TQVXExprNodeCase::CreateCoalesce(std::move(arguments));
}

TQVXExprNodePtr TQVXExpressionParser::Case() {
  Next();
  std::unique_ptr<TQVXExprNodeCase> node;
  // A WHEN directly after CASE selects the searched form, whose branches are conditions. Otherwise
  // the simple form reads an input value, and each WHEN holds a value compared against it.
  const bool searched = AtKeyword(kwWhen);
  if (searched) {
    node = TQVXExprNodeCase::CreateSearched();
  } else {
    TQVXExprNodePtr operand = ValueExpression();
    if (!operand)
      RaiseFound(30467, "Input expression for CASE function expected, but '%s' found at line %d, column %d");
    node = TQVXExprNodeCase::Create(std::move(operand));
    // The simple form needs at least one WHEN, and the searched form has one by the check above,
    // so every CASE built here has a branch.
    if (!AtKeyword(kwWhen)) RaiseExpected(30468, "WHEN");
  }
  while (AtKeyword(kwWhen)) {
    Next();
    if (searched) {
      TQVXExprNodePtr condition = Condition();
      if (!condition)
        RaiseFound(30474,
                   "Search Condition for CASE function expected, but '%s' found at line %d, column %d");
      // AddWhen and AddResult are always called in pairs, so the node receives its whens and
      // results alternately, in text order.
      node->AddWhen(std::move(condition));
    } else {
      TQVXExprNodePtr value = ValueExpression();
      if (!value)
        RaiseFound(30469, "When Expression for CASE function expected, but '%s' found at line %d, column %d");
      node->AddWhen(std::move(value));
    }
    // The two forms report the same syntax errors under different codes; searched chooses the code
    // at each check.
    if (!AtKeyword(kwThen)) RaiseExpected(searched ? 30475 : 30470, "THEN");
    Next();
    TQVXExprNodePtr result = ValueExpression();
    if (!result)
      RaiseFound(searched ? 30476 : 30469,
                 "When Expression for CASE function expected, but '%s' found at line %d, column %d");
    node->AddResult(std::move(result));
  }
  // ELSE is optional; END is required in both forms.
  if (AtKeyword(kwElse)) {
    Next();
    TQVXExprNodePtr value = ValueExpression();
    if (!value)
      RaiseFound(searched ? 30477 : 30471,
                 "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d");
    node->SetElse(std::move(value));
  }
  if (!AtKeyword(kwEnd)) RaiseExpected(searched ? 30478 : 30472, "END");
  Next();
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::NumericFunction() {
  if (AtKeyword(kwPosition) || AtKeyword(kwPos)) return PositionFunction();
  if (AtKeyword(kwExtract)) return Extract();
  if (AtKeyword(kwLength)) return LengthFunction();
  if (AtKeyword(kwLastAutoinc)) return LastAutoinc();
  // ROWNUM takes no parentheses. Its node gets no table opener and empty table and field names,
  // only the database name and the InMemory option.
  if (AtKeyword(kwRowNum)) {
    Next();
    return std::make_unique<TQVXExprNodeSystem>(opRowNum, nullptr, options_.DatabaseName, "", "",
                                                options_.InMemory);
  }
  if (AtKeyword(kwPower)) return Power();
  if (AtKeyword(kwRound)) return Round();
  // Only reserved words whose keyword index lies in the ABS..SQRT range reach the one-argument
  // path. For example, the third keyword after ABS becomes opAbs + 3. The keyword table's text
  // names the function in messages.
  if (current_->Kind == tktReservedWord && current_->KeywordIndex >= kwAbs &&
      current_->KeywordIndex <= kwSqrt) {
    // ABS .. SQRT in keyword order are the operators 50 .. 65.
    const uint8_t code = static_cast<uint8_t>(opAbs + (current_->KeywordIndex - kwAbs));
    return OneArgumentFunction(code, KeywordTable()[static_cast<size_t>(current_->KeywordIndex)]);
  }
  return nullptr;
}

// Expects the function's name as the current token. It steps past the name, requires "(", a
// numeric expression and ")", and builds a one-operand arithmetic node. The error codes are shared
// by every function that comes through here.
TQVXExprNodePtr TQVXExpressionParser::OneArgumentFunction(uint8_t operator_code, std::string_view name) {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(20261, "(");
  Next();
  TQVXExprNodePtr argument = NumericExpression();
  if (!argument) RaiseArgumentExpected(20262, name);
  if (!AtKind(tktRightParenthesis)) RaiseExpected(20263, ")");
  Next();
  return MakeArithmeticNode(operator_code, std::move(argument));
}

TQVXExprNodePtr TQVXExpressionParser::Power() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(20264, "(");
  Next();
  TQVXExprNodePtr base = NumericExpression();
  if (!base) RaiseArgumentExpected(20265, "POWER");
  // POWER's two arguments must be separated by a comma; a missing comma raises 20267, which names
  // no function.
  if (!AtKind(tktComma)) RaiseAt(20267, "comma (\",\") expected but not found at line %d, column %d");
  Next();
  TQVXExprNodePtr exponent = NumericExpression();
  if (!exponent) RaiseArgumentExpected(20268, "POWER");
  if (!AtKind(tktRightParenthesis)) RaiseExpected(20266, ")");
  Next();
  return MakeArithmeticNode(opPower, std::move(base), std::move(exponent));
}

TQVXExprNodePtr TQVXExpressionParser::Round() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(30502, "(");
  Next();
  TQVXExprNodePtr value = NumericExpression();
  if (!value) RaiseArgumentExpected(30503, "ROUND");
  // The node is made from the value first. The digits and the mode are appended as further
  // operands, so it holds one, two or three operands in argument order.
  auto node = MakeArithmeticNode(opRound, std::move(value));
  if (AtKind(tktComma)) {
    Next();
    TQVXExprNodePtr digits = NumericExpression();
    if (!digits) RaiseArgumentExpected(30504, "ROUND");
    node->AddOperand(std::move(digits));
    if (AtKind(tktComma)) {
      Next();
      // Any keyword is taken; its index selects the mode.
      if (!TokenIsKeyword(*current_, kNoKeyword)) RaiseArgumentExpected(30505, "ROUND");
      auto mode = std::make_unique<TQVXExprNodeConst>();
      // The mode is kept as an integer constant holding the keyword's index, not its text.
      mode->Value().SetAsInteger(current_->KeywordIndex);
      node->AddOperand(std::move(mode));
      Next();
    }
  }
  if (!AtKind(tktRightParenthesis)) RaiseExpected(30506, ")");
  Next();
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::PositionFunction() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(30078, "(");
  Next();
  TQVXExprNodePtr needle = StringExpression();
  if (!needle) RaiseArgumentExpected(30079, "POS");
  // POSITION and POS share this rule and its messages, which name POS. Either "," or IN separates
  // the needle from the text searched; both operands are string expressions.
  if (!AtKind(tktComma) && !AtKeyword(kwIn)) RaiseExpected(30080, ",' or 'IN");
  Next();
  TQVXExprNodePtr haystack = StringExpression();
  if (!haystack) RaiseArgumentExpected(30081, "POS");
  if (!AtKind(tktRightParenthesis)) RaiseExpected(30082, ")");
  Next();
  auto node = std::make_unique<TQVXExprNodeStringFunction>(opPosition);
  node->AddOperand(std::move(needle));
  node->AddOperand(std::move(haystack));
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::Extract() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(20277, "(");
  Next();
  // A token that is not a reserved word raises 20278. A reserved word that is none of the six
  // parts raises 20279.
  if (!AtKind(tktReservedWord)) RaiseExpected(20278, kDateParts);
  static constexpr std::pair<int16_t, TQVXDatePart> kParts[] = {{kwYear, dpYear},     {kwMonth, dpMonth},
                                                                {kwDay, dpDay},       {kwHour, dpHour},
                                                                {kwMinute, dpMinute}, {kwSecond, dpSecond}};
  // The value -1 marks that no part keyword matched.
  int32_t part = -1;
  for (const auto& [keyword, date_part] : kParts) {
    if (AtKeyword(keyword)) part = date_part;
  }
  if (part < 0) RaiseExpected(20279, kDateParts);
  Next();
  if (!AtKeyword(kwFrom)) RaiseExpected(20280, "FROM");
  Next();
  // The source is read as a primary, not a full expression, so an operand with operators, as in
  // EXTRACT(YEAR FROM a + b), needs its own parentheses. Otherwise the ")" check below raises
  // 20282.
  TQVXExprNodePtr operand = Primary();
  if (!operand) RaiseArgumentExpected(20281, "EXTRACT (... FROM ...)");
  if (!AtKind(tktRightParenthesis)) RaiseExpected(20282, ")");
  Next();
  return TQVXExprNodeDateFunction::Create(opExtract, static_cast<TQVXDatePart>(part), std::move(operand));
}

TQVXExprNodePtr TQVXExpressionParser::LengthFunction() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(30083, "(");
  Next();
  // The argument is a string expression; a missing one raises 30085, and a missing ")" raises
  // 30084.
  TQVXExprNodePtr argument = StringExpression();
  if (!argument) RaiseArgumentExpected(30085, "LENGTH");
  if (!AtKind(tktRightParenthesis)) RaiseExpected(30084, ")");
  Next();
  auto node = std::make_unique<TQVXExprNodeStringFunction>(opLength);
  node->AddOperand(std::move(argument));
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::LastAutoinc() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(30086, "(");
  Next();
  // The table and field names are taken from the tokens' text whatever their kind. No check is
  // made on them beyond the separators around them.
  const std::string table_name = current_->Text;
  Next();
  bool in_memory = options_.InMemory;
  // MEMORY after the table name overrides the InMemory option for this call only.
  if (AtKeyword(kwMemory)) {
    in_memory = true;
    Next();
  }
  if (!AtKind(tktComma)) RaiseExpected(30334, ",");
  Next();
  const std::string field_name = current_->Text;
  Next();
  if (!AtKind(tktRightParenthesis)) RaiseExpected(30089, ")");
  Next();
  // With no engine hooks the opener is nullptr; the node is still built and is given the null
  // opener.
  TQVXAutoincTableOpener* opener = options_.Hooks != nullptr ? options_.Hooks->AutoincTableOpener : nullptr;
  return std::make_unique<TQVXExprNodeSystem>(opLastAutoinc, opener, options_.DatabaseName, table_name,
                                              field_name, in_memory);
}

TQVXExprNodePtr TQVXExpressionParser::StringFunction() {
  static constexpr std::pair<int16_t, uint8_t> kFunctions[] = {
      {kwUpper, opUpper}, {kwLower, opLower}, {kwTrim, opTrim}, {kwLtrim, opLTrim}, {kwRtrim, opRTrim}};
  // The first matching keyword handles the whole call and returns. SUBSTRING and TOSTRING are
  // tried only when none of these five match.
  for (const auto& [keyword, code] : kFunctions) {
    if (!AtKeyword(keyword)) continue;
    Next();
    if (!AtKind(tktLeftParenthesis)) RaiseExpected(30090, "(");
    Next();
    TQVXExprNodePtr argument = StringExpression();
    if (!argument)
      throw EQVXException(30092,
                          "String argument expected for function '%s', but '%s' found at line %d, column %d",
                          {GetOperatorName(code), Found(), current_->Line, current_->Column});
    if (!AtKind(tktRightParenthesis)) RaiseExpected(30091, ")");
    Next();
    auto node = std::make_unique<TQVXExprNodeStringFunction>(code);
    node->AddOperand(std::move(argument));
    return node;
  }
  if (AtKeyword(kwSubstring)) return Substring();
  if (AtKeyword(kwToString)) return ToStringFunction();
  return nullptr;
}

TQVXExprNodePtr TQVXExpressionParser::Substring() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(30098, "(");
  Next();
  TQVXExprNodePtr text = StringExpression();
  if (!text) RaiseArgumentExpected(30099, GetOperatorName(opSubstring));
  // Each separator may be a comma or the keyword, and the two can be mixed, as in SUBSTRING(s FROM
  // 2, 3). The start and the length share error code 30101.
  if (!AtKind(tktComma) && !AtKeyword(kwFrom)) RaiseExpected(30100, ",' or 'from");
  Next();
  TQVXExprNodePtr start = NumericExpression();
  if (!start) RaiseArgumentExpected(30101, GetOperatorName(opSubstring));
  auto node = std::make_unique<TQVXExprNodeStringFunction>(opSubstring);
  node->AddOperand(std::move(text));
  node->AddOperand(std::move(start));
  if (AtKind(tktComma) || AtKeyword(kwFor)) {
    Next();
    TQVXExprNodePtr length = NumericExpression();
    if (!length) RaiseArgumentExpected(30101, GetOperatorName(opSubstring));
    node->AddOperand(std::move(length));
    // Both branches leave the lexer on the closing ")", which the step below consumes.
    if (!AtKind(tktRightParenthesis)) RaiseExpected(30104, ")");
  } else if (!AtKind(tktRightParenthesis)) {
    RaiseExpected(30103, ")' or ',' or 'FOR");
  }
  Next();
  return node;
}

TQVXExprNodePtr TQVXExpressionParser::ToStringFunction() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(30093, "(");
  Next();
  TQVXExprNodePtr value = ValueExpression();
  if (!value) RaiseArgumentExpected(30094, GetOperatorName(opToString));
  // The separator may be "," or FROM, although the message names only ",".
  if (!AtKind(tktComma) && !AtKeyword(kwFrom)) RaiseExpected(30095, ",");
  Next();
  // The format must be a quoted literal: the node keeps its text, not an expression, so a
  // parameter or a column is refused with 30096.
  if (!AtKind(tktQuotedString))
    RaiseFound(30096, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  const std::string format = current_->Text;
  Next();
  if (!AtKind(tktRightParenthesis)) RaiseExpected(30097, ")");
  Next();
  return TQVXExprNodeDateFunction::CreateFormatted(opToString, std::move(value), format);
}

TQVXExprNodePtr TQVXExpressionParser::ToDateFunction() {
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(30105, "(");
  Next();
  TQVXExprNodePtr text = StringExpression();
  if (!text) RaiseArgumentExpected(30107, "ToDate");
  // Unlike TOSTRING, only a comma separates the text from its format here.
  if (!AtKind(tktComma)) RaiseExpected(30108, ",");
  Next();
  if (!AtKind(tktQuotedString))
    RaiseFound(30109, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  const std::string format = current_->Text;
  Next();
  if (!AtKind(tktRightParenthesis)) RaiseExpected(30106, ")");
  Next();
  return TQVXExprNodeDateFunction::CreateFormatted(opToDate, std::move(text), format);
}

// Returns nullptr only when the current token is not MIMETOBIN; after that keyword, any error
// raises.
TQVXExprNodePtr TQVXExpressionParser::MimeToBin() {
  if (!AtKeyword(kwMimeToBin)) return nullptr;
  Next();
  if (!AtKind(tktLeftParenthesis)) RaiseExpected(30479, "(");
  Next();
  // Only a quoted literal is accepted as the argument. It becomes a string constant that the blob
  // node wraps.
  if (!AtKind(tktQuotedString))
    throw EQVXException(30480,
                        "String argument expected for function '%s', but '%s' found at line %d, column %d",
                        {"MimeToBin()", Found(), current_->Line, current_->Column});
  auto text = std::make_unique<TQVXExprNodeConst>();
  text->Value().Clear(bdtString);
  text->Value().SetAsString(current_->Text);
  Next();
  if (!AtKind(tktRightParenthesis)) RaiseExpected(30481, ")");
  Next();
  return std::make_unique<TQVXExprNodeBlob>(std::move(text));
}

}  // namespace qvx
