/*
 * Converts between A1-style cell and area texts and column and row numbers, and clips an area to
 * the sheet. Columns are 0-based and written as one or two capital letters; rows are 0-based but
 * written 1-based. A "$" before either part marks it fixed. Parsing fills a local TCellRef and
 * copies it out only on success, so a failed parse leaves the caller's values unchanged.
 */
#include "workbook/common/cell_references.h"

#include <algorithm>

namespace workbook {
namespace {

bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

void AppendColumn(std::string& out, uint8_t col) {
  // Column 27 gives "A" (27 / 26 + 64) then "B" (27 % 26 + 65), so "AB"; 255 gives "IV"; a column
  // under 26 gets one letter.
  if (col >= 26) out.push_back(static_cast<char>(col / 26 + 64));
  out.push_back(static_cast<char>(col % 26 + 65));
}

}  // namespace

std::string ColRowToRefStr(uint8_t col, uint16_t row, bool col_fixed, bool row_fixed) {
  std::string out;
  if (col_fixed) out.push_back('$');
  AppendColumn(out, col);
  if (row_fixed) out.push_back('$');
  out += std::to_string(static_cast<int32_t>(row) + 1);
  return out;
}

std::string AreaToRefStr(uint8_t col1, uint16_t row1, uint8_t col2, uint16_t row2, bool col1_fixed,
                         bool row1_fixed, bool col2_fixed, bool row2_fixed) {
  return ColRowToRefStr(col1, row1, col1_fixed, row1_fixed) + ":" +
         ColRowToRefStr(col2, row2, col2_fixed, row2_fixed);
}

bool RefStrToColRow(std::string_view text, TCellRef& ref) {
  TCellRef parsed;
  size_t at = 0;
  if (at < text.size() && text[at] == '$') {
    parsed.col_fixed = true;
    ++at;
  }
  // A capital letter and at least one more character are needed, so "A" or "$" alone fails;
  // lower-case letters are not accepted.
  if (at + 1 >= text.size() || !IsUpperLetter(text[at])) return false;
  const char first = text[at++];
  // "AB" gives 1 * 26 + 1 = 27, the inverse of AppendColumn.
  if (IsUpperLetter(text[at])) {
    const char second = text[at++];
    // Two letters reach at most IV: a first letter past I or a column past 255 names no column.
    parsed.col = (first - 64) * 26 + (second - 65);
    if (parsed.col > kMaxColumn) return false;
  } else {
    parsed.col = first - 'A';
  }
  if (at < text.size() && text[at] == '$') {
    parsed.row_fixed = true;
    ++at;
  }
  if (at >= text.size()) return false;
  int32_t number = 0;
  for (; at < text.size(); ++at) {
    if (!IsDigit(text[at])) return false;
    number = number * 10 + (text[at] - '0');
    // Leading zeros are allowed, so only the value is bounded, and checked before it can grow.
    if (number > kMaxRow + 1) return false;
  }
  // "A0" or "$A$00" gives 0, which names no row.
  if (number < 1) return false;
  parsed.row = number - 1;
  ref = parsed;
  return true;
}

bool RefStrToArea(std::string_view text, TCellRef& first, TCellRef& second) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  TCellRef a;
  TCellRef b;
  // The text after the first colon must be a single reference, so a second colon fails; the two
  // corners are not reordered.
  if (!RefStrToColRow(text.substr(0, colon), a) || !RefStrToColRow(text.substr(colon + 1), b)) {
    return false;
  }
  first = a;
  second = b;
  return true;
}

bool ClipAreaToSheet(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) {
  // False when the area starts past the last column or row, or ends before the first. Otherwise
  // each edge is pulled onto the sheet: columns -3 to 300 on rows 2 to 5 become 0 to kMaxColumn on
  // rows 2 to 5. Reversed corners are not checked.
  if (col1 > kMaxColumn || row1 > kMaxRow || col2 < 0 || row2 < 0) return false;
  col1 = std::max(col1, 0);
  row1 = std::max(row1, 0);
  col2 = std::min(col2, kMaxColumn);
  row2 = std::min(row2, kMaxRow);
  return true;
}

}  // namespace workbook
