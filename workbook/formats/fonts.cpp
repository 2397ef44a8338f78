/*
 * Implements the font table and the matching of platform fonts against stored fonts. TXFonts owns
 * each TXFont and keeps every font's index equal to its position, renumbering on Delete; the five
 * fonts the constructor adds are the defaults. Fonts are looked up by SameAs, which compares
 * attributes with the names caseless, or by EqualsTFont. EqualsTFont converts a platform font's
 * size and colour the same way AssignTFont does, so FindOrAddTFont finds a font it created
 * earlier. Neither lookup changes a usage count.
 */
#include "workbook/formats/fonts.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/rtl/case_mapping.h"
#include "platform/rtl/exception.h"
#include "workbook/common/excel_palette.h"

namespace workbook {

void TXFont::Assign(const TXFont& other) {
  name_ = other.name_;
  charset_ = other.charset_;
  family_ = other.family_;
  color_ = other.color_;
  size20_ = other.size20_;
  style_ = other.style_;
  sub_super_ = other.sub_super_;
  underline_ = other.underline_;
}

void TXFont::SetName(std::u16string_view name) {
  // Length counts UTF-16 code units; on a raise the old name stays.
  if (name.size() > kMaxFontNameLength) {
    throw rtl::ERangeError("Font name longer than 255 characters");
  }
  name_ = name;
}

void TXFont::SetSize(int32_t points) {
  // 12 points is stored as 240. Values above INT32_MAX / 20 are ignored too, so the product cannot
  // overflow.
  if (points > 0 && points <= INT32_MAX / 20) size20_ = points * 20;
}

bool TXFont::SameAs(const TXFont& other) const {
  // Index, usage and the chart flag are not compared. Names go through rtl::WideLowerCase, so
  // "arial" equals "Arial".
  return charset_ == other.charset_ && family_ == other.family_ && color_ == other.color_ &&
         size20_ == other.size20_ && style_ == other.style_ && sub_super_ == other.sub_super_ &&
         underline_ == other.underline_ && rtl::WideLowerCase(name_) == rtl::WideLowerCase(other.name_);
}

namespace {

int32_t PointsTo20ths(int32_t points) {
  // Widened to 64 bits before clamping, so 200000000 points gives INT32_MAX. Unlike SetSize, zero
  // and negative sizes pass: -1 gives -20.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{points} * 20, INT32_MIN, INT32_MAX));
}

}  // namespace

TExcelColor PlatformColorToExcel(uint32_t color, const TExcelPalette& palette) {
  struct Named {
    uint32_t rgb;  // 0xRRGGBB
    TExcelColor index;
  };
  // Exact matches of a 0xRRGGBB value to fixed palette indexes.
  static constexpr Named kNamed[] = {{0x000000, xcBlack},
                                     {0x800000, xcDarkRed},
                                     {0xFF0000, xcRed},
                                     {0x008000, xcGreen},
                                     {0x808000, xcBrownGreen},
                                     {0x00FF00, xcBrightGreen},
                                     {0xFFFF00, xcYellow},
                                     {0x000080, xcDarkBlue},
                                     {0x800080, xc36},
                                     {0x008080, static_cast<TExcelColor>(49)},
                                     {0x808080, static_cast<TExcelColor>(55)},
                                     {0xC0C0C0, xcGray25},
                                     {0x0000FF, xcBlue},
                                     {0xFF00FF, xc33},
                                     {0x00FFFF, xcTurquoise}};
  // Reverses the byte order: the Windows value 0x0000FF, pure red, becomes 0xFF0000 and matches
  // xcRed. The top byte is dropped.
  const uint32_t rgb = (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
  for (const Named& named : kNamed) {
    if (named.rgb == rgb) return named.index;
  }
  // The palette search gets the colour in its original byte order, with the top byte masked off.
  return palette.NearestPaletteColor(color & 0xFFFFFF);
}

void TXFont::AssignTFont(const TPlatformFont& font, const TExcelPalette& palette) {
  charset_ = font.charset;
  // The family is always 2, whatever the platform font.
  family_ = 2;
  color_ = PlatformColorToExcel(font.color, palette);
  SetName(font.name);
  size20_ = PointsTo20ths(font.size);
  style_ = static_cast<TXFontStyles>((font.bold ? xfsBold : 0) | (font.italic ? xfsItalic : 0) |
                                     (font.strike_out ? xfsStrikeOut : 0));
  sub_super_ = xssNone;
  underline_ = font.underline ? xulSingle : xulNone;
}

bool TXFont::EqualsTFont(const TPlatformFont& font, const TExcelPalette& palette) const {
  if (chart_owned_) return false;
  // The cheap comparisons run first; PlatformColorToExcel may need a palette search.
  if (underline_ != (font.underline ? xulSingle : xulNone)) return false;
  const TXFontStyles style = static_cast<TXFontStyles>(
      (font.bold ? xfsBold : 0) | (font.italic ? xfsItalic : 0) | (font.strike_out ? xfsStrikeOut : 0));
  // Names are compared case-sensitively here, unlike in SameAs. The size goes through
  // PointsTo20ths, so it equals what AssignTFont stored.
  return charset_ == font.charset && name_ == font.name && size20_ == PointsTo20ths(font.size) &&
         style_ == style && sub_super_ == xssNone && color_ == PlatformColorToExcel(font.color, palette);
}

TXFont& TXFonts::FindOrAddTFont(const TPlatformFont& font, const TExcelPalette& palette) {
  // Scans every font, defaults included, and returns the first match.
  for (const auto& stored : fonts_) {
    if (stored->EqualsTFont(font, palette)) return *stored;
  }
  // The new font comes back with usage 0; counting its users is left to the caller.
  TXFont& added = Add();
  added.AssignTFont(font, palette);
  return added;
}

TXFonts::TXFonts() {
  for (int32_t i = 0; i < kDefaultFonts; ++i) Add();
  default_count_ = kDefaultFonts;
}

TXFont& TXFonts::Items(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *fonts_[static_cast<size_t>(index)];
}

TXFont& TXFonts::Add() {
  fonts_.push_back(std::make_unique<TXFont>());
  // Set after push_back, so the index equals the new font's position.
  fonts_.back()->index_ = Count() - 1;
  return *fonts_.back();
}

int32_t TXFonts::IndexOf(const TXFont& font) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TXFont& stored = *fonts_[static_cast<size_t>(i)];
    // Chart-owned fonts are skipped, so IndexOf and FindOrAdd never hand out a chart's font.
    if (!stored.chart_owned_ && stored.SameAs(font)) return i;
  }
  return -1;
}

TXFont& TXFonts::FindOrAdd(const TXFont& font) {
  const int32_t index = IndexOf(font);
  if (index >= 0) return Items(index);
  TXFont& added = Add();
  // The new font keeps its own index, has usage 0 and is not chart-owned.
  added.Assign(font);
  return added;
}

void TXFonts::Delete(int32_t index) {
  // Called only for its range check, so a bad index raises before anything is erased.
  Items(index);
  fonts_.erase(fonts_.begin() + index);
  // Renumbering keeps Index() equal to position. Cell formats keep font indexes in their own data,
  // which this does not touch.
  for (int32_t i = index; i < Count(); ++i) fonts_[static_cast<size_t>(i)]->index_ = i;
}

void TXFonts::Clear() {
  // Removes the defaults too, so DefaultCount() becomes 0.
  fonts_.clear();
  default_count_ = 0;
}

}  // namespace workbook
