#pragma once
// TPrintSettings: a sheet's header and footer, margins, paper and page setup and its manual page
// breaks. Paper and setup options live in place in the sheet's record template (SETUP,
// PRINTHEADERS, PRINTGRIDLINES, HCENTER, VCENTER); the rest are fields of their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/records/sheet_template.h"

namespace workbook {

// Paper codes of the SETUP record, 0 to 68 (psA4 is 9).
using TPaperSize = uint8_t;
inline constexpr TPaperSize psNone = 0;
inline constexpr TPaperSize psLetter = 1;
inline constexpr TPaperSize psA4 = 9;

using TPrintSetupOptions = uint16_t;
inline constexpr TPrintSetupOptions psoLeftToRight = 0x0001;
inline constexpr TPrintSetupOptions psoPortrait = 0x0002;
inline constexpr TPrintSetupOptions psoNoColor = 0x0008;
inline constexpr TPrintSetupOptions psoDraftQuality = 0x0010;
inline constexpr TPrintSetupOptions psoNotes = 0x0020;
inline constexpr TPrintSetupOptions psoRowColHeading = 0x0100;
inline constexpr TPrintSetupOptions psoGridlines = 0x0200;
inline constexpr TPrintSetupOptions psoHorizCenter = 0x0400;
inline constexpr TPrintSetupOptions psoVertCenter = 0x0800;

// Page breaks keep their extents on the sheet: columns 0..255, rows 0..65535.
struct THorizPagebreak {
  int32_t row = 0;
  int32_t col1 = 0;
  int32_t col2 = 255;
};
struct TVertPagebreak {
  int32_t col = 0;
  int32_t row1 = 0;
  int32_t row2 = 65535;
};

// A HEADER or FOOTER record holds at most 255 characters.
inline constexpr size_t kMaxHeaderFooterLength = 255;

class TPrintSettings {
 public:
  // Starting page 1, portrait, the given paper, margins not set (-1).
  TPrintSettings(TRecordStorageSheet& sheet_template, TPaperSize paper_size);

  const std::u16string& Header() const { return header_; }
  const std::u16string& Footer() const { return footer_; }
  // Both raise rtl::ERangeError for more than 255 characters.
  void SetHeader(std::u16string_view text);
  void SetFooter(std::u16string_view text);

  double MarginLeft() const { return margins_[0]; }
  double MarginRight() const { return margins_[1]; }
  double MarginTop() const { return margins_[2]; }
  double MarginBottom() const { return margins_[3]; }
  void SetMarginLeft(double v) { margins_[0] = v; }
  void SetMarginRight(double v) { margins_[1] = v; }
  void SetMarginTop(double v) { margins_[2] = v; }
  void SetMarginBottom(double v) { margins_[3] = v; }
  double MarginLeftCm() const { return margins_[0] * 2.54; }
  void SetMarginLeftCm(double v) { margins_[0] = v / 2.54; }
  double MarginRightCm() const { return margins_[1] * 2.54; }
  void SetMarginRightCm(double v) { margins_[1] = v / 2.54; }
  double MarginTopCm() const { return margins_[2] * 2.54; }
  void SetMarginTopCm(double v) { margins_[2] = v / 2.54; }
  double MarginBottomCm() const { return margins_[3] * 2.54; }
  void SetMarginBottomCm(double v) { margins_[3] = v / 2.54; }

  TPaperSize PaperSize() const;
  void SetPaperSize(TPaperSize value);
  uint16_t ScalingFactor() const { return Word(2); }
  void SetScalingFactor(uint16_t v) { SetWord(2, v); }
  uint16_t StartingPage() const { return Word(4); }
  void SetStartingPage(uint16_t v) { SetWord(4, v); }
  uint16_t Resolution() const { return Word(12); }
  void SetResolution(uint16_t v) { SetWord(12, v); }
  double HeaderMargin() const { return Double(16); }
  void SetHeaderMargin(double v) { SetDouble(16, v); }
  double FooterMargin() const { return Double(24); }
  void SetFooterMargin(double v) { SetDouble(24, v); }
  uint16_t Copies() const { return Word(32); }
  void SetCopies(uint16_t v) { SetWord(32, v); }
  TPrintSetupOptions Options() const;
  void SetOptions(TPrintSetupOptions options);

  // New breaks span the whole sheet; the extents are clamped to the sheet when set.
  const THorizPagebreak& AddHorizPagebreak(int32_t row);
  const TVertPagebreak& AddVertPagebreak(int32_t col);
  const std::vector<THorizPagebreak>& HorizPagebreaks() const { return horiz_; }
  const std::vector<TVertPagebreak>& VertPagebreaks() const { return vert_; }
  // Raise rtl::ERangeError for a break or extent off the sheet.
  void SetHorizPagebreak(size_t index, const THorizPagebreak& value);
  void SetVertPagebreak(size_t index, const TVertPagebreak& value);

 private:
  uint16_t Word(size_t offset) const;
  void SetWord(size_t offset, uint16_t value);
  double Double(size_t offset) const;
  void SetDouble(size_t offset, double value);

  TRecordStorageSheet& template_;
  std::u16string header_;
  std::u16string footer_;
  double margins_[4] = {-1, -1, -1, -1};
  std::vector<THorizPagebreak> horiz_;
  std::vector<TVertPagebreak> vert_;
};

}  // namespace workbook
