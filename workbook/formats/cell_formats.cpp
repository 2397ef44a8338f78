/*
 * Cell formats are kept as raw XF bytes in data_, read and written as little-endian words at fixed
 * offsets: font 0, number format 2, protection 4, alignment 6, used flags 8, border styles 10, and
 * border and fill fields from 12 to 18. Setters keep the used flags in word 8 in step with the
 * fields they change. TCellFormats owns the formats, keeps each one's index_ equal to its
 * position, and starts with the default rows. Through Share, Acquire and Release it
 * reference-counts the formats past those rows, along with the fonts they point at.
 */
#include "workbook/formats/cell_formats.h"

#include <cstring>
#include <string>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/formats/excel_mask.h"

namespace workbook {
namespace {

constexpr uint16_t kUsedNumber = 0x0400;
constexpr uint16_t kUsedAlignment = 0x1000;
constexpr uint16_t kUsedBorder = 0x2000;
constexpr uint16_t kUsedPattern = 0x4000;

struct DefaultRow {
  uint16_t font;
  uint16_t number_format;
  uint16_t protection;
  uint16_t alignment;
  uint16_t options;
};

// Default rows by XF index; the five-entry table covers 16 to 20, so xf goes no higher than 20.
constexpr DefaultRow DefaultRowOf(int xf) {
  if (xf == 0) return {0, 0, 0xFFF5, 0x0020, 0x0000};
  if (xf <= 2) return {1, 0, 0xFFF5, 0x0020, 0xF400};
  if (xf <= 4) return {2, 0, 0xFFF5, 0x0020, 0xF400};
  if (xf <= 14) return {0, 0, 0xFFF5, 0x0020, 0xF400};
  if (xf == 15) return {0, 0, 0x0001, 0x0020, 0x0000};
  constexpr uint16_t kNumberFormats[] = {42, 43, 44, 45, 9};
  return {0, kNumberFormats[xf - 16], 0xFFF5, 0x0020, 0x0000};
}

}  // namespace

// ---- TCellFormat ------------------------------------------------------------------------------

TCellFormat::TCellFormat(TCellFormats* list) : list_(list) {
  // A format without a parent: protection 0x0001, alignment 0x0020, word 12 0x2040, the three
  // 7-bit fields at bits 0, 7 and 14 of the border double word each 64, and pattern word 0x20C0.
  SetWord(4, 0x0001);
  SetWord(6, 0x0020);
  SetWord(12, 0x2040);
  SetBorder(64u | 64u << 7 | 64u << 14);
  SetWord(18, 0x20C0);
}

TCellFormat::TCellFormat(TCellFormats* list, int32_t xf) : list_(list) {
  if (list == nullptr) throw rtl::Exception("CellFormat has no parent");
  Assign(list->Items(xf));
}

TCellFormat::~TCellFormat() {
  if (TNumberFormats* numbers = NumberFormats()) {
    try {
      // The number format this format held is given back when it is destroyed, if it has a parent.
      numbers->Release(NumberFormatIndex());
    } catch (...) {
      // A destructor never throws; a missing number format only means nothing to give back.
    }
  }
}

TNumberFormats* TCellFormat::NumberFormats() const {
  return list_ ? &list_->NumberFormats() : nullptr;
}

void TCellFormat::Assign(const TCellFormat& other) {
  const uint16_t old_number = NumberFormatIndex();
  data_ = other.data_;
  if (TNumberFormats* numbers = NumberFormats()) {
    // Taken before the old one is given back, so an unchanged index never drops to zero.
    if (numbers->IndexOfId(NumberFormatIndex()) >= 0) numbers->CountUse(NumberFormatIndex());
    numbers->Release(old_number);
  }
}

uint16_t TCellFormat::Word(size_t offset) const {
  return rtl::LoadLE16(data_.data() + offset);
}
void TCellFormat::SetWord(size_t offset, uint16_t value) {
  rtl::StoreLE16(data_.data() + offset, value);
}
uint32_t TCellFormat::Border() const {
  return rtl::LoadLE32(data_.data() + 14);
}
void TCellFormat::SetBorder(uint32_t value) {
  rtl::StoreLE32(data_.data() + 14, value);
}

// Example: SetWordBits(6, 4, 0x7, 2) clears bits 4 to 6 of word 6 and writes 2 << 4 = 0x20 there;
// value bits outside the mask are dropped.
void TCellFormat::SetWordBits(size_t offset, int shift, uint16_t mask, uint16_t value) {
  const uint16_t word = Word(offset);
  SetWord(offset, static_cast<uint16_t>((word & ~(mask << shift)) | ((value & mask) << shift)));
}

void TCellFormat::SetBorderBits(int shift, uint32_t mask, uint32_t value) {
  SetBorder((Border() & ~(mask << shift)) | ((value & mask) << shift));
}

void TCellFormat::SetUsedFlag(uint16_t flag, bool on) {
  SetWord(8, static_cast<uint16_t>(on ? Word(8) | flag : Word(8) & ~flag));
}

void TCellFormat::UpdateBorderFlag() {
  // The border flag in word 8 follows whether any side style in word 10 or the diagonal style is
  // non-zero.
  SetUsedFlag(kUsedBorder, Word(10) != 0 || BorderDiagStyle() != 0);
}

void TCellFormat::SetStyleBits(int shift, TCellBorderStyle v) {
  SetWordBits(10, shift, 0xF, v);
  UpdateBorderFlag();
}

void TCellFormat::SetBorderDiagStyle(TCellBorderStyle v) {
  SetBorderBits(21, 0xF, v);
  UpdateBorderFlag();
}

void TCellFormat::SetFillPattern(TExcelFillPattern v) {
  SetBorderBits(26, 0x3F, v);
  SetUsedFlag(kUsedPattern, v != 0);
}

uint8_t TCellFormat::FillBackColor() const {
  const uint8_t stored = Word(18) >> 7 & 0x7F;
  return stored > 64 ? 64 : stored;
}

void TCellFormat::UpdatePatternFlag() {
  // The pattern flag is set whenever the low 14 bits of word 18 differ from 0x2040.
  SetUsedFlag(kUsedPattern, (Word(18) & 0x3FFF) != 0x2040);
}

void TCellFormat::SetFillBackColor(uint8_t v) {
  SetWordBits(18, 7, 0x7F, v);
  UpdatePatternFlag();
}

void TCellFormat::SetFillForeColor(uint8_t v) {
  SetWordBits(18, 0, 0x7F, v);
  UpdatePatternFlag();
  // A fore colour other than 64 also sets the fill pattern to fpPattern1 and the back colour to 9.
  if (v != 64) {
    SetFillPattern(fpPattern1);
    SetFillBackColor(9);
  }
}

void TCellFormat::SetHorizAlignment(uint8_t v) {
  SetWordBits(6, 0, 0x7, v);
  SetUsedFlag(kUsedAlignment, (Word(6) & 0x7F) != 0);
}

void TCellFormat::SetVertAlignment(uint8_t v) {
  SetWordBits(6, 4, 0x7, v);
  SetUsedFlag(kUsedAlignment, (Word(6) & 0x7F) != 0);
}

TFormatOptions TCellFormat::FormatOptions() const {
  return static_cast<TFormatOptions>(((Word(6) >> 3) & 1) | ((Word(8) >> 4 & 1) << 1));
}

void TCellFormat::SetFormatOptions(TFormatOptions v) {
  // Bits 3 and 7 of word 6 and bit 4 of word 8 are cleared first; then wrap sets bit 3 of word 6
  // and shrink-to-fit sets bit 4 of word 8.
  SetWordBits(6, 3, 0x1, 0);
  SetWordBits(6, 7, 0x1, 0);
  SetWordBits(8, 4, 0x1, 0);
  if (v & foWrapText) SetWordBits(6, 3, 0x1, 1);
  if (v & foShrinkToFit) SetWordBits(8, 4, 0x1, 1);
  SetUsedFlag(kUsedAlignment, (Word(6) & 0x0F) != 0);
}

int16_t TCellFormat::Rotation() const {
  const int stored = Word(6) >> 8;
  // Stored 91 to 180 reads as negative: stored 135 gives 90 - 135 = -45. Any other stored value
  // reads as it is.
  if (stored > 90 && stored <= 180) return static_cast<int16_t>(90 - stored);
  return static_cast<int16_t>(stored);
}

void TCellFormat::SetRotation(int32_t v) {
  int stored;
  // The inverse of Rotation: -45 stores 135, 91 to 254 clamp to 90, 255 and above store 255, and
  // anything below -90 stores 180.
  if (v >= 0 && v <= 90)
    stored = v;
  else if (v > 90 && v < 255)
    stored = 90;
  else if (v >= 255)
    stored = 255;
  else if (v >= -90)
    stored = 90 - v;
  else
    stored = 180;
  SetWordBits(6, 8, 0xFF, static_cast<uint16_t>(stored));
}

const TXFont& TCellFormat::GetFont() const {
  if (list_ == nullptr) throw rtl::Exception("CellFormat has no parent");
  return list_->Fonts().Items(FontIndex());
}

void TCellFormat::SetNumberFormat(std::u16string_view text) {
  if (list_ == nullptr) throw rtl::Exception("CellFormat has no parent");
  TNumberFormats& numbers = list_->NumberFormats();
  const uint16_t old_number = NumberFormatIndex();
  if (text.empty()) {
    SetWord(2, 0);
  } else {
    std::string narrow;
    narrow.reserve(text.size());
    // Each UTF-16 unit is narrowed to a char for TExcelMask::Parse, which runs before the format
    // is found or added.
    for (const char16_t c : text) narrow.push_back(static_cast<char>(c));
    TExcelMask mask;
    mask.Parse(narrow);
    const TNumberFormat& format = numbers.FindOrAdd(text);
    SetWord(2, static_cast<uint16_t>(format.Index()));
  }
  SetUsedFlag(kUsedNumber, NumberFormatIndex() != 0);
  // The format given up is released (after the new one was counted, so the same text set again
  // changes no count): counts stay equal to their users.
  numbers.Release(old_number);
}

std::u16string TCellFormat::GetNumberFormat() const {
  if (list_ == nullptr) return {};
  TNumberFormats& numbers = list_->NumberFormats();
  const int32_t position = numbers.IndexOfId(NumberFormatIndex());
  // Empty when there is no parent or the index is not in the list.
  return position < 0 ? std::u16string() : numbers.Items(position).Text();
}

void TCellFormat::GetBiff8Data(uint8_t* buffer) const {
  std::memcpy(buffer, data_.data(), kDataSize);
}

void TCellFormat::GetBiff5Data(uint8_t* buffer) const {
  std::memset(buffer, 0, 16);
  rtl::StoreLE16(buffer, FontIndex());
  rtl::StoreLE16(buffer + 2, NumberFormatIndex());
  rtl::StoreLE16(buffer + 4, Word(4));
  const int rotation = Word(6) >> 8;
  // The BIFF5 orientation comes from the stored rotation: 255 gives 1, above 135 gives 3, above 45
  // gives 2, and anything else gives 0, so stored 90 gives 2.
  const uint16_t orientation = rotation == 255 ? 1 : rotation > 135 ? 3 : rotation > 45 ? 2 : 0;
  rtl::StoreLE16(buffer + 6, static_cast<uint16_t>((Word(6) & 0xFF) | orientation << 8 | (Word(8) & 0xFC00)));
  const uint16_t pattern = Word(18);
  rtl::StoreLE16(buffer + 8,
                 static_cast<uint16_t>((pattern & 0x7F) | (pattern & 0x1F80) | ((pattern >> 14 & 1) << 13)));
  rtl::StoreLE16(buffer + 10, static_cast<uint16_t>(FillPattern() | (BorderBottomStyle() & 7) << 6 |
                                                    BorderBottomColor() << 9));
  rtl::StoreLE16(buffer + 12, static_cast<uint16_t>((BorderTopStyle() & 7) | (BorderLeftStyle() & 7) << 3 |
                                                    (BorderRightStyle() & 7) << 6 | BorderTopColor() << 9));
  rtl::StoreLE16(buffer + 14, Word(12) & 0x3FFF);
}

void TCellFormat::GetBiff4Data(uint8_t* buffer) const {
  std::memset(buffer, 0, 12);
  buffer[0] = static_cast<uint8_t>(FontIndex());
  buffer[1] = static_cast<uint8_t>(NumberFormatIndex() - 50);
  rtl::StoreLE16(buffer + 2, Protection());
  const uint8_t horizontal = HorizAlignment();
  // Only horizontal alignments 1 to 6 carry over; wrap adds 0x08, and vertical 1 and 2 add 0x10
  // and 0x20.
  uint8_t alignment = horizontal >= 1 && horizontal <= 6 ? horizontal : 0;
  if (FormatOptions() & foWrapText) alignment |= 0x08;
  if (VertAlignment() == 1) alignment |= 0x10;
  if (VertAlignment() == 2) alignment |= 0x20;
  buffer[4] = alignment;
  // Used flags: 0x08 always, 0x04 for a number format, 0x10 for any horizontal alignment, wrap or
  // vertical other than 2, 0x20 for any side border, and 0x80 for protection other than cpLocked.
  uint8_t used = 0x08;
  if (NumberFormatIndex() != 0) used |= 0x04;
  if (horizontal != 0 || (FormatOptions() & foWrapText) || VertAlignment() != 2) used |= 0x10;
  if (BorderTopStyle() || BorderLeftStyle() || BorderBottomStyle() || BorderRightStyle()) used |= 0x20;
  if (Protection() != cpLocked) used |= 0x80;
  buffer[5] = used;
  const TCellBorderStyle styles[] = {BorderTopStyle(), BorderLeftStyle(), BorderBottomStyle(),
                                     BorderRightStyle()};
  for (int i = 0; i < 4; ++i) {
    const uint8_t style = styles[i] >= 1 && styles[i] <= 7 ? styles[i] : 0;
    buffer[8 + i] = style ? static_cast<uint8_t>(style | 0xC0) : 0;
  }
}

// ---- TCellFormats -----------------------------------------------------------------------------

TCellFormats::TCellFormats(TXFonts& fonts) : fonts_(fonts) {
  // Built-in number formats come first, before AddDefaults counts uses of those its rows name.
  number_formats_.AddBuiltIns();
  AddDefaults();
}

TCellFormats::~TCellFormats() {
  // Cleared in the body, so each format's destructor can still release its number format while
  // number_formats_ exists.
  formats_.clear();
}

void TCellFormats::AddDefaults() {
  // The defaults must take the first positions, so that an index_ below kDefaultFormats marks
  // them.
  if (!formats_.empty()) throw rtl::Exception("Add default formats when not empty.");
  for (int xf = 0; xf < kDefaultFormats; ++xf) {
    const DefaultRow row = DefaultRowOf(xf);
    TCellFormat& format = Add();
    format.data_.fill(0);
    format.SetWord(0, row.font);
    format.SetWord(2, row.number_format);
    format.SetWord(4, row.protection);
    format.SetWord(6, row.alignment);
    format.SetWord(8, row.options);
    format.SetWord(18, 0x20C0);
    if (row.number_format != 0) number_formats_.CountUse(row.number_format);
  }
}

TCellFormat& TCellFormats::Items(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *formats_[static_cast<size_t>(index)];
}

TCellFormat& TCellFormats::Add() {
  formats_.push_back(std::make_unique<TCellFormat>(this));
  formats_.back()->index_ = Count() - 1;
  return *formats_.back();
}

int32_t TCellFormats::IndexOf(const TCellFormat& format) const {
  for (int32_t i = 0; i < Count(); ++i) {
    // Equality is byte for byte on data_, so index_ and usage_ play no part.
    if (formats_[static_cast<size_t>(i)]->data_ == format.data_) return i;
  }
  return -1;
}

void TCellFormats::Delete(int32_t index) {
  // Called for its range check, which throws before anything is erased.
  Items(index);
  formats_.erase(formats_.begin() + index);
  for (int32_t i = index; i < Count(); ++i) formats_[static_cast<size_t>(i)]->index_ = i;
}

void TCellFormats::Clear() {
  // Formats go first, so their destructors release number formats before those are cleared.
  formats_.clear();
  number_formats_.Clear();
}

void TCellFormats::Acquire(TCellFormat& format) {
  // Default formats are never counted or deleted. For the others, a font past the default fonts
  // gains a reference unless it is chart-owned.
  if (format.index_ < kDefaultFormats) return;
  ++format.usage_;
  const int32_t font_index = format.FontIndex();
  if (font_index >= fonts_.DefaultCount() && font_index < fonts_.Count()) {
    TXFont& font = fonts_.Items(font_index);
    if (!font.ChartOwned()) font.AddRef();
  }
}

void TCellFormats::Release(TCellFormat& format) {
  if (format.index_ < kDefaultFormats) return;
  // The font index is read before Delete, which destroys the format.
  const int32_t font_index = format.FontIndex();
  if (--format.usage_ <= 0) Delete(format.index_);
  ReleaseFont(font_index);
}

void TCellFormats::ReleaseFont(int32_t font_index) {
  if (font_index < fonts_.DefaultCount() || font_index >= fonts_.Count()) return;
  TXFont& font = fonts_.Items(font_index);
  if (font.ChartOwned()) return;
  font.ReleaseRef();
  // Once a font's usage reaches zero it is deleted, and every format pointing at a later font
  // moves down one: a format on font 7 moves to 6 when font 5 goes.
  if (font.Usage() > 0) return;
  fonts_.Delete(font_index);
  for (const auto& format : formats_) {
    if (format->FontIndex() > font_index)
      format->SetFontIndex(static_cast<uint16_t>(format->FontIndex() - 1));
  }
}

TCellFormat& TCellFormats::Share(const TCellFormat& pattern) {
  // An equal format is reused and counted; otherwise a copy is appended and counted, so each Share
  // is matched by one Release.
  const int32_t index = IndexOf(pattern);
  if (index >= 0) {
    TCellFormat& found = Items(index);
    Acquire(found);
    return found;
  }
  TCellFormat& added = Add();
  added.Assign(pattern);
  Acquire(added);
  return added;
}

}  // namespace workbook
