#pragma once
// The colour palette of a workbook: 65 Windows colour values (red in the low byte, then green,
// then blue, the high byte 0) indexed by TExcelColor. Each workbook holds its own palette,
// starting as a copy of DefaultExcelPalette, so that colours changed in one workbook never
// change what another one writes.

#include <array>
#include <cstdint>

#include "workbook/common/excel_types.h"

namespace workbook {

using TPaletteColors = std::array<uint32_t, kExcelColorCount>;

// 0 at indexes 0 to 7, the 56 colours of the standard BIFF8 palette at 8 to 63, and white at 64.
extern const TPaletteColors DefaultExcelPalette;

// An index itself up to 64, 64 (xcAutomatic) above.
TExcelColor ClampExcelColor(uint16_t index);

class TExcelPalette {
 public:
  TExcelPalette() : colors_(DefaultExcelPalette) {}

  void Reset() { colors_ = DefaultExcelPalette; }
  const TPaletteColors& Colors() const { return colors_; }
  // Indexes above 64 read and write the automatic colour's entry.
  void SetColor(uint16_t index, uint32_t color) { colors_[ClampExcelColor(index)] = color & 0xFFFFFF; }

  // The entry of an index; above 64 the automatic colour's.
  uint32_t PaletteColor(uint16_t index) const { return colors_[ClampExcelColor(index)]; }
  // The value the chart format records store beside a colour index: red, green and blue bytes
  // and a zero byte, which is the palette entry itself.
  uint32_t ExcelColorToChartRGB(uint16_t index) const { return PaletteColor(index) & 0xFFFFFF; }
  // The index from 8 to 63 whose entry is nearest to color by the sum of the absolute
  // differences of red, green and blue; the lowest index wins a tie.
  TExcelColor NearestPaletteColor(uint32_t color) const;

 private:
  TPaletteColors colors_;
};

}  // namespace workbook
