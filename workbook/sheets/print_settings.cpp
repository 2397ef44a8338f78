/*
 * Keeps a sheet's print setup. Paper, scaling, starting page, resolution, header and footer
 * margins and copies are read and written in place in the template's SETUP bytes at fixed offsets,
 * so a change lands in the template at once. Four options go to separate template flags. Header,
 * footer, margins and page breaks are fields of their own, checked as they are set.
 */
#include "workbook/sheets/print_settings.h"

#include <bit>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"

namespace workbook {
namespace {

void CheckHeaderFooter(std::u16string_view text) {
  if (text.size() > kMaxHeaderFooterLength) {
    throw rtl::ERangeError("Header and footer texts hold at most 255 characters");
  }
}

// A break is valid when its row lies on the sheet and its column extent is ordered and within 0 to
// 255. A new break with the default extent 0 to 255 therefore passes for any row from 0 to 65535.
bool HorizOnSheet(const THorizPagebreak& b) {
  return b.row >= 0 && b.row <= 65535 && b.col1 >= 0 && b.col1 <= b.col2 && b.col2 <= 255;
}

bool VertOnSheet(const TVertPagebreak& b) {
  return b.col >= 0 && b.col <= 255 && b.row1 >= 0 && b.row1 <= b.row2 && b.row2 <= 65535;
}

}  // namespace

TPrintSettings::TPrintSettings(TRecordStorageSheet& sheet_template, TPaperSize paper_size)
    : template_(sheet_template) {
  // SetOptions(psoPortrait) also turns off the four template flags. SetPaperSize comes last and
  // still throws for a code above 68.
  SetStartingPage(1);
  SetOptions(psoPortrait);
  SetPaperSize(paper_size);
}

void TPrintSettings::SetHeader(std::u16string_view text) {
  CheckHeaderFooter(text);
  header_ = text;
}

void TPrintSettings::SetFooter(std::u16string_view text) {
  CheckHeaderFooter(text);
  footer_ = text;
}

uint16_t TPrintSettings::Word(size_t offset) const {
  // Little-endian at a byte offset into the SETUP data, such as 10 for the option word and 16 and
  // 24 for the two doubles.
  return rtl::LoadLE16(template_.SetupData().data() + offset);
}
void TPrintSettings::SetWord(size_t offset, uint16_t value) {
  rtl::StoreLE16(template_.SetupData().data() + offset, value);
}
double TPrintSettings::Double(size_t offset) const {
  return std::bit_cast<double>(rtl::LoadLE64(template_.SetupData().data() + offset));
}
void TPrintSettings::SetDouble(size_t offset, double value) {
  rtl::StoreLE64(template_.SetupData().data() + offset, std::bit_cast<uint64_t>(value));
}

TPaperSize TPrintSettings::PaperSize() const {
  // Only the low byte is taken, since paper codes fit 8 bits.
  return static_cast<TPaperSize>(Word(0) & 0xFF);
}

void TPrintSettings::SetPaperSize(TPaperSize value) {
  if (value > 68) throw rtl::ERangeError("Invalid paper size");
  SetWord(0, value);
}

TPrintSetupOptions TPrintSettings::Options() const {
  // The mask 0x003B keeps the SETUP bits 0x01, 0x02, 0x08, 0x10 and 0x20. For example, psoPortrait
  // | psoGridlines stores 0x0002 in the word and turns on the template's gridlines flag.
  TPrintSetupOptions options = Word(10) & 0x003B;
  if (template_.GetPrintHeaders()) options |= psoRowColHeading;
  if (template_.GetPrintGridlines()) options |= psoGridlines;
  if (template_.GetHCenter()) options |= psoHorizCenter;
  if (template_.GetVCenter()) options |= psoVertCenter;
  return options;
}

void TPrintSettings::SetOptions(TPrintSetupOptions options) {
  SetWord(10, options & 0x003B);
  template_.SetPrintHeaders(options & psoRowColHeading);
  template_.SetPrintGridlines(options & psoGridlines);
  template_.SetHCenter(options & psoHorizCenter);
  template_.SetVCenter(options & psoVertCenter);
}

const THorizPagebreak& TPrintSettings::AddHorizPagebreak(int32_t row) {
  THorizPagebreak b;
  b.row = row;
  if (!HorizOnSheet(b)) throw rtl::ERangeError("Page break outside the sheet");
  horiz_.push_back(b);
  return horiz_.back();
}

const TVertPagebreak& TPrintSettings::AddVertPagebreak(int32_t col) {
  TVertPagebreak b;
  b.col = col;
  if (!VertOnSheet(b)) throw rtl::ERangeError("Page break outside the sheet");
  vert_.push_back(b);
  return vert_.back();
}

void TPrintSettings::SetHorizPagebreak(size_t index, const THorizPagebreak& value) {
  if (!HorizOnSheet(value)) throw rtl::ERangeError("Page break outside the sheet");
  // The value is checked before the index, so an off-sheet value raises ERangeError even when the
  // index is bad. For a valid value, at() raises std::out_of_range on a bad index.
  horiz_.at(index) = value;
}

void TPrintSettings::SetVertPagebreak(size_t index, const TVertPagebreak& value) {
  if (!VertOnSheet(value)) throw rtl::ERangeError("Page break outside the sheet");
  vert_.at(index) = value;
}

}  // namespace workbook
