#pragma once
// TDateFormater: SQL-style date masks (YYYY-MM-DD, DD.MON.YYYY HH24:NN ...) for the TOSTRING and
// TODATE functions. A format is split into tokens once; any number of values are then formatted
// or parsed with it. Month and day names come from the locale settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/date_time_encoding.h"
#include "engine/values/sql_data_types.h"

namespace qvx {

enum TDateFormatType : uint8_t {
  dftYYYY = 0,
  dftYY = 1,
  dftYEAR = 2,
  dftQ = 3,
  dftMONTH = 4,
  dftMON = 5,
  dftMM = 6,
  dftM = 7,
  dftRM = 8,
  dftDDD = 9,
  dftDD = 10,
  dftDAY = 11,
  dftDY = 12,
  dftDW = 13,
  dftD = 14,
  dftHH12 = 15,
  dftHH24 = 16,
  dftHH = 17,
  dftH12 = 18,
  dftH24 = 19,
  dftH = 20,
  dftNN = 21,
  dftN = 22,
  dftSS = 23,
  dftS = 24,
  dftAMPM = 25,
  dftLiteral = 26,
};

struct TDateFormatToken {
  TDateFormatType Op = dftLiteral;
  // The characters of the format that make up the token, as written; for a literal its text.
  std::string Text;
};

class TDateFormater {
 public:
  explicit TDateFormater(std::string_view format);

  // The length of the longest token name ("MONTH").
  static int32_t MaxTokenLength();
  // The token whose name equals text (ignoring ASCII case); dftLiteral when none does.
  static TDateFormatType GetTokenType(std::string_view text);

  const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

  std::string DateTimeToString(TDateTime value) const;
  // Reads the fields the tokens name. A missing year, month or day gives the date 1899-12-30.
  // AM/PM that is neither raises "AM/PM word expected, but '%s' found" (30129); digits that are
  // not a number and fields out of range raise the platform's conversion error.
  TDateTime StringToDateTime(std::string_view text) const;
  // The longest text DateTimeToString can give.
  int32_t GetMaxLength() const;
  // DATE for date tokens only, TIME for time tokens only, else DATETIME.
  TQVXFieldType GetResultFieldType() const;

 private:
  void ParseFormat(std::string_view format);

  std::vector<TDateFormatToken> tokens_;
};

}  // namespace qvx
