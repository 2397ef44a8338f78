#pragma once
// Operator codes of expression nodes. Constants, column references, CASE/COALESCE and
// subqueries carry 0; their class says what they are.

#include <cstdint>
#include <string>

namespace qvx {

enum TQVXExprOperator : uint8_t {
  opNone = 0,
  opEqual = 1,
  opNotEqual = 2,
  opGreater = 3,
  opLess = 4,
  opGreaterOrEqual = 5,
  opLessOrEqual = 6,
  opNot = 7,
  opAnd = 8,
  opOr = 9,
  opIn = 10,
  opNotIn = 11,
  opExists = 12,
  opBetween = 13,
  opNotBetween = 14,
  opLike = 15,
  opNotLike = 16,
  opIsNull = 17,
  opIsNotNull = 18,
  opSum = 21,
  opNegate = 22,
  opProduct = 23,
  opQuotient = 24,
  opConcat = 25,
  opUpper = 26,
  opLower = 27,
  opTrim = 28,
  opLTrim = 29,
  opRTrim = 30,
  opLength = 31,
  opPosition = 32,
  opSubstring = 33,
  opAggSum = 34,
  opAggAvg = 35,
  opAggMin = 36,
  opAggMax = 37,
  opAggCount = 38,
  opAggCountAll = 39,
  opNow = 40,
  opCurrentDate = 41,
  opCurrentTime = 42,
  opToDate = 43,
  opToString = 44,
  opExtract = 45,
  opCast = 46,
  opLastAutoinc = 47,
  opMimeToBin = 48,
  opRowNum = 49,
  opAbs = 50,
  opAcos = 51,
  opAsin = 52,
  opAtan = 53,
  opCeil = 54,
  opCos = 55,
  opExp = 56,
  opFloor = 57,
  opLog = 58,
  opPower = 59,
  opRand = 60,
  opRound = 61,
  opSign = 62,
  opSin = 63,
  opSqr = 64,
  opSqrt = 65,
};

// The operator's text for messages; "unknown" for codes without one.
std::string GetOperatorName(uint8_t operator_code);

// The comparison with its operands swapped: "value op column" asked as "column op value".
// Codes other than the four order comparisons come back unchanged.
uint8_t MirroredOperator(uint8_t operator_code);

}  // namespace qvx
