/*
 * Each block wraps a fixed, zero-initialised byte array laid out as it is written, with getters
 * that decode its bit fields and setters that encode them and keep per-part used flags.
 * TCondFmtData keeps one block of each kind, writes a block's bytes only when its Used() is true,
 * and derives the CF option bits from the per-part flags, so the flags must follow every setter.
 * Assign copies the bytes together with the flags.
 */
#pragma once
// The format blocks of a conditional-format condition, in the byte layouts the CF record holds:
// font (118 bytes), border (8 bytes) and pattern (4 bytes). Each remembers which of its parts
// were set (Used): only those are written and applied.

#include <array>
#include <cstdint>
#include <span>

#include "workbook/common/excel_types.h"
#include "workbook/formats/cell_formats.h"
#include "workbook/formats/fonts.h"

namespace workbook {

// The font block; the constructor fills in its offsets and markers.
class TCondFmtFont {
 public:
  // The size of Block(), added to the CF body length when the font is used.
  static constexpr size_t kSize = 118;
  TCondFmtFont();

  // xcAutomatic when not set.
  TExcelColor Color() const;
  void SetColor(TExcelColor v);
  TXFontStyles FontStyle() const;
  void SetFontStyle(TXFontStyles v);
  // 0 when not set. Setting 0 unsets the height and marks the whole block unused.
  uint32_t Height20() const;
  void SetHeight20(uint32_t v);
  // Reads only the low byte of the 16-bit field that SetEscapment stores.
  TXSubSuperscript Escapment() const { return static_cast<TXSubSuperscript>(block_[74]); }
  void SetEscapment(TXSubSuperscript v);
  TXUnderline Underline() const;
  void SetUnderline(TXUnderline v);

  bool Used() const { return used_; }
  // A view into the object's own array; it is valid only while the block lives, and later setters
  // change what it shows.
  std::span<const uint8_t> Block() const { return block_; }
  // A plain copy of the bytes and used_ together.
  void Assign(const TCondFmtFont& source) { *this = source; }

 private:
  std::array<uint8_t, kSize> block_{};
  bool used_ = false;
};

// The border block; its constructor seeds the colour fields.
class TCondFmtBorder {
 public:
  static constexpr size_t kSize = 8;
  TCondFmtBorder();

  // Style fields are 4 bits each in the first word, at shifts 0, 4, 8 and 12.
  TCellBorderStyle LeftStyle() const { return Style(0); }
  void SetLeftStyle(TCellBorderStyle v) { SetStyle(0, v, left_used_); }
  TCellBorderStyle RightStyle() const { return Style(4); }
  void SetRightStyle(TCellBorderStyle v) { SetStyle(4, v, right_used_); }
  TCellBorderStyle TopStyle() const { return Style(8); }
  void SetTopStyle(TCellBorderStyle v) { SetStyle(8, v, top_used_); }
  TCellBorderStyle BottomStyle() const { return Style(12); }
  void SetBottomStyle(TCellBorderStyle v) { SetStyle(12, v, bottom_used_); }
  // A colour alone marks no side.
  TExcelColor LeftColor() const { return Colour(0); }
  void SetLeftColor(TExcelColor v) { SetColour(0, v); }
  // Colours are 7-bit fields in the dword at offset 2, at shifts 0, 7, 16 and 23.
  TExcelColor RightColor() const { return Colour(7); }
  void SetRightColor(TExcelColor v) { SetColour(7, v); }
  TExcelColor TopColor() const { return Colour(16); }
  void SetTopColor(TExcelColor v) { SetColour(16, v); }
  TExcelColor BottomColor() const { return Colour(23); }
  void SetBottomColor(TExcelColor v) { SetColour(23, v); }

  bool LeftUsed() const { return left_used_; }
  bool RightUsed() const { return right_used_; }
  bool TopUsed() const { return top_used_; }
  bool BottomUsed() const { return bottom_used_; }
  // True when any side's style was last set to something other than cbsNone.
  bool Used() const { return left_used_ || right_used_ || top_used_ || bottom_used_; }
  std::span<const uint8_t> Block() const { return block_; }
  void Assign(const TCondFmtBorder& source) { *this = source; }

 private:
  TCellBorderStyle Style(int shift) const;
  void SetStyle(int shift, TCellBorderStyle v, bool& used);
  TExcelColor Colour(int shift) const;
  void SetColour(int shift, TExcelColor v);

  // Bytes 0 and 1 hold the styles, bytes 2 to 5 the colours, and bytes 6 and 7 stay zero.
  std::array<uint8_t, kSize> block_{};
  bool left_used_ = false, top_used_ = false, right_used_ = false, bottom_used_ = false;
};

// The pattern block: the fill pattern in the first word and both colours in the second.
class TCondFmtPattern {
 public:
  static constexpr size_t kSize = 4;

  // Bits 10 to 15 of the first word; 0 means no pattern.
  TExcelFillPattern FillPattern() const;
  void SetFillPattern(TExcelFillPattern v);
  // 0 and xcAutomatic both mean not set (read back as xcAutomatic).
  TExcelColor ForeColor() const { return Colour(0); }
  void SetForeColor(TExcelColor v) { SetColour(0, v, fore_used_); }
  // The background field sits 7 bits above the foreground in the same word.
  TExcelColor BackColor() const { return Colour(7); }
  void SetBackColor(TExcelColor v) { SetColour(7, v, back_used_); }

  bool PatternUsed() const { return pattern_used_; }
  bool ForeUsed() const { return fore_used_; }
  bool BackUsed() const { return back_used_; }
  bool Used() const { return pattern_used_ || fore_used_ || back_used_; }
  std::span<const uint8_t> Block() const { return block_; }
  void Assign(const TCondFmtPattern& source) { *this = source; }

 private:
  TExcelColor Colour(int shift) const;
  void SetColour(int shift, TExcelColor v, bool& used);

  std::array<uint8_t, kSize> block_{};
  bool pattern_used_ = false, fore_used_ = false, back_used_ = false;
};

}  // namespace workbook
