#include "workbook/charts/series_ranges.h"

#include "platform/rtl/byte_order.h"
#include "workbook/formulas/formula_tokens.h"

namespace workbook {

namespace {

// BIFF8 column fields carry the relative flags in their two high bits.
constexpr uint16_t kColumnMask = 0x3FFF;

int64_t AreaCells(const uint8_t* rows, const uint8_t* cols) {
  const int64_t first_row = rtl::LoadLE16(rows), last_row = rtl::LoadLE16(rows + 2);
  const int64_t first_col = rtl::LoadLE16(cols) & kColumnMask,
                last_col = rtl::LoadLE16(cols + 2) & kColumnMask;
  if (last_row < first_row || last_col < first_col) return 0;
  return (last_row - first_row + 1) * (last_col - first_col + 1);
}

}  // namespace

std::optional<int64_t> CountReferencedCells(std::span<const uint8_t> tokens) {
  int64_t cells = 0;
  size_t at = 0;
  while (at < tokens.size()) {
    const uint8_t token = tokens[at];
    if (token >= 0x80) return std::nullopt;
    // Operand tokens of any class are looked at in their reference-class form.
    const uint8_t id = token >= 0x20 ? static_cast<uint8_t>((token & kTokenBaseMask) | 0x20) : token;
    size_t size = 0;
    int64_t named = 0;
    switch (id) {
      case tUnion:
      case tParen:
        size = 1;
        break;
      case tRef:
        size = 5;
        named = 1;
        break;
      case tArea:
        size = 9;
        if (at + size <= tokens.size()) named = AreaCells(&tokens[at + 1], &tokens[at + 5]);
        break;
      case tRef3d:
        size = 7;
        named = 1;
        break;
      case tArea3d:
        size = 11;
        if (at + size <= tokens.size()) named = AreaCells(&tokens[at + 3], &tokens[at + 7]);
        break;
      case tRefErr:
        size = 5;
        break;
      case tAreaErr:
        size = 9;
        break;
      case tRefErr3d:
        size = 7;
        break;
      case tAreaErr3d:
        size = 11;
        break;
      case tMemFunc:
        // The size of the union that follows it; its own tokens are counted as they come.
        size = 3;
        break;
      default:
        return std::nullopt;
    }
    if (at + size > tokens.size()) return std::nullopt;
    cells += named;
    at += size;
  }
  return cells;
}

}  // namespace workbook
