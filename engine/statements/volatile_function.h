#pragma once
// The functions whose value may differ between two calls in one statement (RAND, NOW, the current
// date and time, LASTAUTOINC, ROWNUM): a statement whose text calls one may give another result
// for the same values, so what a run of it computed never serves another run.

#include "engine/expressions/sql_keywords.h"
#include "engine/expressions/sql_token.h"

namespace qvx {

inline bool IsVolatileFunction(const TToken& token) {
  switch (token.KeywordIndex) {
    case kwRand:
    case kwNow:
    case kwCurrentDate:
    case kwCurrentTime:
    case kwCurrentTimestamp:
    case kwLastAutoinc:
    case kwRowNum:
      return true;
    default:
      return false;
  }
}

}  // namespace qvx
