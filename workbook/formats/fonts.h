#pragma once
// TXFont and TXFonts: the workbook's font table. Five default fonts come first and stay; fonts
// that formatting creates follow and are shared by usage count (see cell_formats.h for who
// counts). Cell formats name a font by its index, which is its position in the table.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/common/excel_types.h"

namespace workbook {

using TXFontStyles = uint8_t;
inline constexpr TXFontStyles xfsBold = 0x01;
inline constexpr TXFontStyles xfsItalic = 0x02;
inline constexpr TXFontStyles xfsStrikeOut = 0x04;

enum TXSubSuperscript : uint8_t { xssNone, xssSuperscript, xssSubscript };
enum TXUnderline : uint8_t { xulNone, xulSingle, xulDouble, xulSingleAccount, xulDoubleAccount };

class TExcelPalette;

// A font as the platform's text drawing describes it, for the fonts of rich-text runs: colour as
// a Windows colour value (red in the low byte), size in points.
struct TPlatformFont {
  std::u16string name = u"Arial";
  uint8_t charset = 0;
  uint32_t color = 0;
  int32_t size = 10;
  bool bold = false;
  bool italic = false;
  bool strike_out = false;
  bool underline = false;
};

// The palette index of a platform colour: the published colours of the platform's named colours
// by table, any other by the nearest entry of the palette (indexes 8..63).
TExcelColor PlatformColorToExcel(uint32_t color, const TExcelPalette& palette);

// A FONT record names its font in at most 255 characters.
inline constexpr size_t kMaxFontNameLength = 255;

class TXFont {
 public:
  // "Arial", 10 points, black, no style.
  TXFont() = default;

  // Copies the name and the attributes; not the index, the usage count or the chart flag.
  void Assign(const TXFont& other);

  const std::u16string& Name() const { return name_; }
  // Raises rtl::ERangeError for a name longer than 255 characters.
  void SetName(std::u16string_view name);
  uint8_t Charset() const { return charset_; }
  void SetCharset(uint8_t value) { charset_ = value; }
  uint8_t Family() const { return family_; }
  void SetFamily(uint8_t value) { family_ = value; }
  TExcelColor Color() const { return color_; }
  void SetColor(TExcelColor value) { color_ = value; }
  int32_t Size20() const { return size20_; }
  void SetSize20(int32_t value) { size20_ = value; }
  // Points; values of 0 or below are ignored by the setter.
  int32_t Size() const { return size20_ / 20; }
  void SetSize(int32_t points);
  TXFontStyles Style() const { return style_; }
  void SetStyle(TXFontStyles value) { style_ = value & (xfsBold | xfsItalic | xfsStrikeOut); }
  TXSubSuperscript SubSuperScript() const { return sub_super_; }
  void SetSubSuperScript(TXSubSuperscript value) { sub_super_ = value; }
  TXUnderline Underline() const { return underline_; }
  void SetUnderline(TXUnderline value) { underline_ = value; }

  int32_t Index() const { return index_; }
  int32_t Usage() const { return usage_; }
  void AddRef() { ++usage_; }
  void ReleaseRef() { --usage_; }
  bool ChartOwned() const { return chart_owned_; }
  void SetChartOwned(bool value) { chart_owned_ = value; }

  // Same attributes, the names compared without letter case (chart ownership not looked at).
  bool SameAs(const TXFont& other) const;

  // Takes a platform font: family 2, single underline when underlined, no sub/superscript.
  void AssignTFont(const TPlatformFont& font, const TExcelPalette& palette);
  // Whether AssignTFont of font would give this font; a chart-owned font never matches.
  bool EqualsTFont(const TPlatformFont& font, const TExcelPalette& palette) const;

 private:
  friend class TXFonts;

  std::u16string name_ = u"Arial";
  uint8_t charset_ = 0;
  uint8_t family_ = 2;
  TExcelColor color_ = xcBlack;
  int32_t size20_ = 200;
  TXFontStyles style_ = 0;
  TXSubSuperscript sub_super_ = xssNone;
  TXUnderline underline_ = xulNone;
  int32_t index_ = 0;
  int32_t usage_ = 0;
  bool chart_owned_ = false;
};

class TXFonts {
 public:
  static constexpr int32_t kDefaultFonts = 5;

  // Five default fonts.
  TXFonts();

  int32_t Count() const { return static_cast<int32_t>(fonts_.size()); }
  int32_t DefaultCount() const { return default_count_; }
  // Raises rtl::ERangeError for an index outside the table.
  TXFont& Items(int32_t index) const;
  // A new default font, appended.
  TXFont& Add();
  // The first equal font that is not chart-owned, or -1.
  int32_t IndexOf(const TXFont& font) const;
  TXFont& FindOrAdd(const TXFont& font);
  // The first font for which EqualsTFont holds, else a new one filled by AssignTFont.
  TXFont& FindOrAddTFont(const TPlatformFont& font, const TExcelPalette& palette);
  // Frees the font; every later font's index drops by one.
  void Delete(int32_t index);
  void Clear();

 private:
  std::vector<std::unique_ptr<TXFont>> fonts_;
  int32_t default_count_ = 0;
};

}  // namespace workbook
