/*
 * Maps operator codes to their display text for messages, and an order comparison to its mirrored
 * form for when a comparison's operands are swapped.
 */
#include "engine/expressions/expr_operators.h"

namespace qvx {

// Only the codes listed here have a text. IN, BETWEEN, LENGTH, POSITION, CAST and the date, math
// and system functions all fall to "unknown", so their messages read that way.
std::string GetOperatorName(uint8_t operator_code) {
  switch (operator_code) {
    case opEqual:
      return "=";
    case opNotEqual:
      return "<>";
    case opGreater:
      return ">";
    case opLess:
      return "<";
    case opGreaterOrEqual:
      return ">=";
    case opLessOrEqual:
      return "<=";
    case opNot:
      return "NOT";
    case opAnd:
      return "AND";
    case opOr:
      return "OR";
    case opLike:
      return "LIKE";
    case opNotLike:
      return "NOT LIKE";
    case opIsNull:
      return "IS NULL";
    case opIsNotNull:
      return "IS NOT NULL";
    case opSum:
      return "+";
    case opNegate:
      return "-";
    case opProduct:
      return "*";
    case opQuotient:
      return "/";
    case opConcat:
      return "||";
    case opUpper:
      return "UPPER";
    case opLower:
      return "LOWER";
    case opTrim:
      return "TRIM";
    case opLTrim:
      return "LTRIM";
    case opRTrim:
      return "RTRIM";
    case opAggSum:
      return "SUM";
    case opAggAvg:
      return "AVG";
    case opAggMin:
      return "MIN";
    case opAggMax:
      return "MAX";
    case opAggCount:
      return "COUNT";
    case opAggCountAll:
      return "COUNT(*)";
    default:
      return "unknown";
  }
}

// Example: "5 < col" is asked as "col > 5", so opLess comes back as opGreater. The = and <>
// comparisons read the same both ways and pass through the default unchanged.
uint8_t MirroredOperator(uint8_t operator_code) {
  switch (operator_code) {
    case opGreater:
      return opLess;
    case opLess:
      return opGreater;
    case opGreaterOrEqual:
      return opLessOrEqual;
    case opLessOrEqual:
      return opGreaterOrEqual;
    default:
      return operator_code;
  }
}

}  // namespace qvx
