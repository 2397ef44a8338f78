/*
 * Reads and writes the fields of the three condition format blocks directly in their byte arrays,
 * using little-endian loads and stores at fixed offsets and bit shifts. Each setter encodes its
 * value into the block and sets the used flags that TCondFmtData reads to choose which blocks and
 * flag bits to write. Most setters return early on an unchanged value, which leaves those flags as
 * they were.
 */
#include "workbook/sheets/cond_fmt_blocks.h"

#include "platform/rtl/byte_order.h"
#include "workbook/common/excel_palette.h"

namespace workbook {
namespace {

// Byte offsets inside the 118-byte font block.
constexpr size_t kHeightAt = 64;
constexpr size_t kOptionsAt = 68;
constexpr size_t kWeightAt = 72;
constexpr size_t kEscapementAt = 74;
constexpr size_t kUnderlineAt = 76;
constexpr size_t kColorAt = 80;
constexpr size_t kNotModifiedAt = 88;
constexpr size_t kEscapementKeptAt = 92;
constexpr size_t kUnderlineKeptAt = 96;

// A height or colour stored as all ones reads back as not set.
constexpr uint32_t kNotSet = 0xFFFFFFFF;
constexpr uint32_t kItalic = 0x02;
constexpr uint32_t kStrikeOut = 0x80;
// Initial not-modified bits; SetFontStyle clears the bit of each style it sets.
constexpr uint32_t kAllNotModified = 0x9A;
constexpr uint16_t kBold = 700;
constexpr uint16_t kNormal = 400;

// The underline byte for each TXUnderline value, indexed by the enum value.
constexpr uint8_t kUnderlineBytes[] = {0, 1, 2, 0x21, 0x22};

}  // namespace

// The block starts zeroed; height and colour begin unset, the weight normal, and the escapement
// and underline kept markers stay 1 until their setters clear them.
TCondFmtFont::TCondFmtFont() {
  rtl::StoreLE32(&block_[kHeightAt], kNotSet);
  rtl::StoreLE16(&block_[kWeightAt], kNormal);
  rtl::StoreLE32(&block_[kColorAt], kNotSet);
  rtl::StoreLE32(&block_[kNotModifiedAt], kAllNotModified);
  rtl::StoreLE32(&block_[kEscapementKeptAt], 1);
  rtl::StoreLE32(&block_[kUnderlineKeptAt], 1);
  rtl::StoreLE16(&block_[116], 1);
}

TExcelColor TCondFmtFont::Color() const {
  const uint32_t index = rtl::LoadLE32(&block_[kColorAt]);
  // An unset colour reads as xcAutomatic; otherwise only the low byte is taken as the colour
  // index.
  return index == kNotSet ? xcAutomatic : static_cast<TExcelColor>(index & 0xFF);
}

void TCondFmtFont::SetColor(TExcelColor v) {
  // Automatic is stored as kNotSet and any other colour as its low 7 bits; an unchanged value
  // leaves used_ as it was.
  const uint32_t index = v == xcAutomatic ? kNotSet : v & 0x7Fu;
  if (index == rtl::LoadLE32(&block_[kColorAt])) return;
  rtl::StoreLE32(&block_[kColorAt], index);
  used_ = true;
}

TXFontStyles TCondFmtFont::FontStyle() const {
  const uint32_t options = rtl::LoadLE32(&block_[kOptionsAt]);
  TXFontStyles styles = 0;
  if (options & kItalic) styles |= xfsItalic;
  if (options & kStrikeOut) styles |= xfsStrikeOut;
  // Bold comes from the weight, not from an options bit: any weight of 700 or more reads as bold.
  if (rtl::LoadLE16(&block_[kWeightAt]) >= kBold) styles |= xfsBold;
  return styles;
}

void TCondFmtFont::SetFontStyle(TXFontStyles v) {
  if (v == FontStyle()) return;
  // The options and not-modified bits are rebuilt from scratch, so styles missing from v are
  // cleared; e.g. italic alone gives options 0x02 and not-modified 0x9A & ~0x02 = 0x98.
  uint32_t options = 0;
  uint32_t not_modified = kAllNotModified;
  if (v & xfsItalic) {
    options |= kItalic;
    not_modified &= ~kItalic;
  }
  if (v & xfsStrikeOut) {
    options |= kStrikeOut;
    not_modified &= ~kStrikeOut;
  }
  if (v & xfsBold) not_modified &= ~kItalic;  // the style flag covers the weight as well
  rtl::StoreLE16(&block_[kWeightAt], (v & xfsBold) ? kBold : kNormal);
  rtl::StoreLE32(&block_[kOptionsAt], options);
  rtl::StoreLE32(&block_[kNotModifiedAt], not_modified);
  used_ = true;
}

uint32_t TCondFmtFont::Height20() const {
  const uint32_t height = rtl::LoadLE32(&block_[kHeightAt]);
  return height == kNotSet ? 0 : height;
}

void TCondFmtFont::SetHeight20(uint32_t v) {
  // Zero is stored as kNotSet, so Height20 reads it back as 0.
  rtl::StoreLE32(&block_[kHeightAt], v == 0 ? kNotSet : v);
  used_ = v != 0;
}

void TCondFmtFont::SetEscapment(TXSubSuperscript v) {
  if (v == Escapment()) return;
  rtl::StoreLE16(&block_[kEscapementAt], v);
  // Clearing the kept marker makes the stored escapement count as set.
  rtl::StoreLE32(&block_[kEscapementKeptAt], 0);
  used_ = true;
}

TXUnderline TCondFmtFont::Underline() const {
  // A byte that is not in the table reads as xulNone.
  for (uint8_t i = 0; i < sizeof kUnderlineBytes; ++i) {
    if (kUnderlineBytes[i] == block_[kUnderlineAt]) return static_cast<TXUnderline>(i);
  }
  return xulNone;
}

void TCondFmtFont::SetUnderline(TXUnderline v) {
  // Values past xulDoubleAccount are ignored, so the five-entry table is never indexed beyond its
  // end.
  if (v == Underline() || v > xulDoubleAccount) return;
  block_[kUnderlineAt] = kUnderlineBytes[v];
  rtl::StoreLE32(&block_[kUnderlineKeptAt], 0);
  used_ = true;
}

TCondFmtBorder::TCondFmtBorder() {
  // The four 7-bit colour fields, at shifts 0, 7, 16 and 23, each start at 0x40; e.g. 0x20402040
  // >> 7 & 0x7F = 0x40.
  rtl::StoreLE32(&block_[2], 0x20402040);
}

TCellBorderStyle TCondFmtBorder::Style(int shift) const {
  // The four 4-bit style fields sit in the first word: left at shift 0, right at 4, top at 8 and
  // bottom at 12.
  return static_cast<TCellBorderStyle>(rtl::LoadLE16(&block_[0]) >> shift & 0xF);
}

void TCondFmtBorder::SetStyle(int shift, TCellBorderStyle v, bool& used) {
  if (v == Style(shift)) return;
  const uint16_t styles = rtl::LoadLE16(&block_[0]);
  rtl::StoreLE16(&block_[0], static_cast<uint16_t>((styles & ~(0xF << shift)) | (v & 0xF) << shift));
  // Setting cbsNone unmarks the side, so its flag bit is no longer cleared in the option flags.
  used = v != cbsNone;
}

TExcelColor TCondFmtBorder::Colour(int shift) const {
  // The 7-bit field goes through ClampExcelColor; unlike the pattern colours, it has no unset
  // state.
  return ClampExcelColor(static_cast<uint16_t>(rtl::LoadLE32(&block_[2]) >> shift & 0x7F));
}

void TCondFmtBorder::SetColour(int shift, TExcelColor v) {
  if (v == Colour(shift)) return;
  const uint32_t colours = rtl::LoadLE32(&block_[2]);
  rtl::StoreLE32(&block_[2], (colours & ~(0x7Fu << shift)) | (v & 0x7Fu) << shift);
}

TExcelFillPattern TCondFmtPattern::FillPattern() const {
  // The pattern is bits 10 to 15 of the first word, and the setter keeps the low 10 bits; e.g.
  // pattern 1 stores 0x0400.
  return static_cast<TExcelFillPattern>(rtl::LoadLE16(&block_[0]) >> 10 & 0x3F);
}

void TCondFmtPattern::SetFillPattern(TExcelFillPattern v) {
  rtl::StoreLE16(&block_[0], static_cast<uint16_t>((rtl::LoadLE16(&block_[0]) & 0x03FF) | (v & 0x3F) << 10));
  // Pattern 0 counts as not set.
  pattern_used_ = v != 0;
}

TExcelColor TCondFmtPattern::Colour(int shift) const {
  const uint16_t bits = rtl::LoadLE16(&block_[2]) >> shift & 0x7F;
  // A zero field reads as xcAutomatic.
  return bits == 0 ? xcAutomatic : ClampExcelColor(bits);
}

void TCondFmtPattern::SetColour(int shift, TExcelColor v, bool& used) {
  // Both 0 and xcAutomatic store 0 and unmark the part, so setting automatic after a colour clears
  // its used flag.
  const uint16_t bits = v == 0 || v == xcAutomatic ? 0 : v & 0x7F;
  const uint16_t colours = rtl::LoadLE16(&block_[2]);
  rtl::StoreLE16(&block_[2], static_cast<uint16_t>((colours & ~(0x7F << shift)) | bits << shift));
  used = bits != 0;
}

}  // namespace workbook
