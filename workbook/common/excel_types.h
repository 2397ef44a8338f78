#pragma once
// Shared types of the workbook writer: the colour indexes of the palette, fill patterns, file
// versions and the byte arrays that pass between its parts. All enumerations are one byte and
// keep the numbers stored in the file.

#include <cstdint>
#include <vector>

namespace workbook {

// An index into the workbook palette, 0 to 64; 64 is the automatic colour.
enum TExcelColor : uint8_t {
  xc0,
  xc1,
  xc2,
  xc3,
  xc4,
  xc5,
  xc6,
  xc7,
  xcBlack,
  xcWhite,
  xcRed,
  xcBrightGreen,
  xcBlue,
  xcYellow,
  xcPink,
  xcTurquoise,
  xcDarkRed,
  xcGreen,
  xcDarkBlue,
  xcBrownGreen,
  xcViolet,
  xcBlueGreen,
  xcGray25,
  xcGray50,
  xc24,
  xc25,
  xc26,
  xc27,
  xc28,
  xc29,
  xc30,
  xc31,
  xc32,
  xc33,
  xc34,
  xc35,
  xc36,
  xc37,
  xc38,
  xc39,
  xcSky,
  xcPaleTurquois,
  xcPaleGreen,
  xcLightYellow,
  xcPaleSky,
  xcRose,
  xcLilac,
  xcLightBrown,
  xcDarkSky,
  xcDarkTurquois,
  xcGrass,
  xcGold,
  xcLightOrange,
  xcOrange,
  xcDarkBlueGray,
  xcGray40,
  xcDarkGreenGray,
  xcEmerald,
  xcDarkGreen,
  xcOlive,
  xcBrown,
  xcCherry,
  xcIndigo,
  xcGray80,
  xcAutomatic
};

inline constexpr int kExcelColorCount = 65;

enum TExcelFillPattern : uint8_t {
  fpNone,
  fpPattern1,
  fpPattern2,
  fpPattern3,
  fpPattern4,
  fpPattern5,
  fpPattern6,
  fpPattern7,
  fpPattern8,
  fpPattern9,
  fpPattern10,
  fpPattern11,
  fpPattern12,
  fpPattern13,
  fpPattern14,
  fpPattern15,
  fpPattern16,
  fpPattern17,
  fpPattern18
};

enum TExcelVersion : uint8_t {
  xvNone,
  xvExcelUnknown,
  xvExcel21,
  xvExcel30,
  xvExcel40,
  xvExcel50,
  xvExcel97
};

// The largest record body before it continues in CONTINUE records.
inline constexpr int32_t kMaxRecordDataBiff8 = 8224;
inline constexpr int32_t kMaxRecordDataBiff5 = 2080;

constexpr int32_t MaxRecordDataFor(TExcelVersion version) {
  return version >= xvExcel97 ? kMaxRecordDataBiff8 : kMaxRecordDataBiff5;
}

using TDynByteArray = std::vector<uint8_t>;

}  // namespace workbook
