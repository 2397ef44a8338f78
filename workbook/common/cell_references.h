#pragma once
// A1-style cell references as text, both ways, and the cell area helpers of the sheet model.
// A sheet has columns 0 to 255 (A to IV) and rows 0 to 65535 (1 to 65536).

#include <cstdint>
#include <string>
#include <string_view>

namespace workbook {

inline constexpr int32_t kMaxColumn = 255;
inline constexpr int32_t kMaxRow = 65535;

// The key of a cell in the cell storage: Row shl 8 or the column's low byte.
constexpr uint32_t MakeCellKey(uint8_t col, uint16_t row) {
  return (static_cast<uint32_t>(row) << 8) | col;
}

// Column letters, then Row + 1; "$" before the letters when col_fixed, before the number when
// row_fixed. (0, 0) gives A1, (27, 9, fixed, fixed) $AB$10, (255, 65535) IV65536.
std::string ColRowToRefStr(uint8_t col, uint16_t row, bool col_fixed, bool row_fixed);

// The two corners joined by ":".
std::string AreaToRefStr(uint8_t col1, uint16_t row1, uint8_t col2, uint16_t row2, bool col1_fixed,
                         bool row1_fixed, bool col2_fixed, bool row2_fixed);

struct TCellRef {
  int32_t col = 0;
  int32_t row = 0;
  bool col_fixed = false;
  bool row_fixed = false;
};

// Parses one reference such as "B7" or "$AB$10". False for anything malformed, and for a
// column past IV or a row outside 1..65536 (never a wrapped position); then ref is unchanged.
bool RefStrToColRow(std::string_view text, TCellRef& ref);

// Splits text at its first ":" and parses both corners; False when there is no ":" or either
// corner fails, leaving both refs unchanged.
bool RefStrToArea(std::string_view text, TCellRef& first, TCellRef& second);

// Brings an area into the sheet: False, all unchanged, when it lies wholly to the right of or
// below the sheet (col1 >= 256, row1 > 65535) or before it (col2 < 0, row2 < 0); otherwise
// col1 and row1 are raised to at least 0, col2 and row2 lowered to the last column and row.
bool ClipAreaToSheet(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2);

}  // namespace workbook
