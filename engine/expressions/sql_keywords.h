#pragma once
// The reserved words of the SQL dialect. Parsers compare tokens with keywords by their index in
// this fixed table; the order is part of the language (ROUND takes its modes from the indexes
// 283..291).

#include <cstdint>
#include <span>
#include <string_view>

namespace qvx {

constexpr int16_t kKeywordCount = 292;
// Stored in a token: no particular keyword. Passed to TokenIsKeyword: any keyword.
constexpr int16_t kNoKeyword = 292;

enum TQVXKeyword : int16_t {
  kwAll = 3,
  kwAnd = 6,
  kwAny = 7,
  kwAs = 9,
  kwAvg = 14,
  kwBetween = 16,
  kwBy = 20,
  kwCase = 23,
  kwCast = 24,
  kwCoalesce = 32,
  kwCount = 44,
  kwCurrentDate = 48,
  kwCurrentTime = 49,
  kwCurrentTimestamp = 50,
  kwDate = 53,
  kwDay = 54,
  kwDistinct = 68,
  kwElse = 72,
  kwEnd = 73,
  kwEscape = 75,
  kwExists = 80,
  kwExtract = 82,
  kwFalse = 83,
  kwFor = 87,
  kwFrom = 90,
  kwHour = 99,
  kwIn = 102,
  kwIs = 114,
  kwLike = 123,
  kwLower = 125,
  kwMax = 127,
  kwMemory = 128,
  kwMin = 129,
  kwMinute = 131,
  kwMonth = 133,
  kwNot = 140,
  kwNull = 141,
  kwOr = 150,
  kwPosition = 157,
  kwSecond = 177,
  kwSelect = 179,
  kwSome = 185,
  kwSubstring = 191,
  kwSum = 192,
  kwThen = 196,
  kwTime = 197,
  kwTimestamp = 198,
  kwTrim = 207,
  kwTrue = 208,
  kwUnknown = 211,
  kwUpper = 213,
  kwWhen = 222,
  kwYear = 228,
  kwPassword = 230,
  kwLastAutoinc = 234,
  kwLtrim = 239,
  kwRtrim = 240,
  kwPos = 241,
  kwLength = 242,
  kwSysdate = 243,
  kwNow = 244,
  kwToDate = 245,
  kwToString = 246,
  kwMimeToBin = 263,
  kwRowNum = 264,
  kwAbs = 267,
  kwAcos = 268,
  kwAsin = 269,
  kwAtan = 270,
  kwCeil = 271,
  kwCos = 272,
  kwExp = 273,
  kwFloor = 274,
  kwLog = 275,
  kwPower = 276,
  kwRand = 277,
  kwRound = 278,
  kwSign = 279,
  kwSin = 280,
  kwSqr = 281,
  kwSqrt = 282,
  kwHalfEven = 283,
  kwRndUp = 291,
};

// The 292 words in index order.
std::span<const std::string_view> KeywordTable();

// The index of the word equal to text upper-cased (ASCII letters only), or -1.
int32_t FindKeyword(std::string_view text);

}  // namespace qvx
