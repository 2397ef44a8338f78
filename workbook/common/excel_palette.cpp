/*
 * Builds the default palette at start-up and implements palette index clamping and the
 * nearest-colour search. MakeDefaultPalette converts the 56 standard colours from 0xRRGGBB to
 * red-low order and puts them in entries 8 to 63. It puts white in the automatic entry and leaves
 * entries 0 to 7 at zero. NearestPaletteColor scans entries 8 to 63 of the object's own colours,
 * comparing each with ChannelDistance.
 */
#include "workbook/common/excel_palette.h"

#include <cstdlib>
#include <limits>

namespace workbook {
namespace {

// Written as 0xRRGGBB for reading; stored with red in the low byte.
constexpr uint32_t FromRgb(uint32_t rgb) {
  // Swaps the red and blue bytes and keeps green: 0xFF0000 (red) becomes 0x0000FF, and 0x0066CC
  // becomes 0xCC6600.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

constexpr TPaletteColors MakeDefaultPalette() {
  constexpr uint32_t kStandard[56] = {
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
      0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
      0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
      0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
      0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
  };
  // Value-initialised, so entries 0 to 7 stay 0.
  TPaletteColors palette{};
  for (int i = 0; i < 56; ++i) palette[8 + i] = FromRgb(kStandard[i]);
  palette[xcAutomatic] = FromRgb(0xFFFFFF);
  return palette;
}

// Adds the absolute differences of the three low bytes and ignores the high byte; black against
// 0x0000FF gives 255.
int ChannelDistance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  }
  return sum;
}

}  // namespace

const TPaletteColors DefaultExcelPalette = MakeDefaultPalette();

TExcelColor ClampExcelColor(uint16_t index) {
  // For example, 70 gives 64, 64 stays 64 and 10 stays 10.
  return static_cast<TExcelColor>(index > uint16_t{xcAutomatic} ? uint16_t{xcAutomatic} : index);
}

TExcelColor TExcelPalette::NearestPaletteColor(uint32_t color) const {
  int best_index = xcBlack;
  int best_distance = std::numeric_limits<int>::max();
  // The scan covers only 8 to 63, so the zero entries 0 to 7 and the automatic entry 64 are never
  // returned.
  for (int index = xcBlack; index <= xcGray80; ++index) {
    const int distance = ChannelDistance(colors_[index], color);
    // Strict less-than keeps the first of equal distances, so a colour that appears twice in the
    // standard set (0x000080 at 18 and 32) resolves to the lower index.
    if (distance < best_distance) {
      best_distance = distance;
      best_index = index;
    }
  }
  return static_cast<TExcelColor>(best_index);
}

}  // namespace workbook
