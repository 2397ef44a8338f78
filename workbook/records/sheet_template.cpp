/*
 * Builds the default record list of a worksheet substream, from BOF to EOF, and reads and writes
 * the DELTA value stored as a little-endian double. BuildTemplate clears the storage first, then
 * adds each record in the order it is to appear. It fills only the fields that differ from the
 * body AddDefault returns, and zero-length entries under placeholder ids keep their positions in
 * that order.
 */
#include "workbook/records/sheet_template.h"

#include <bit>

#include "platform/rtl/byte_order.h"
#include "workbook/records/globals_template.h"
#include "workbook/records/record_ids.h"

namespace workbook {
namespace {

// The double's bits go to 8 bytes, low byte first, whatever the host's byte order.
void StoreDouble(uint8_t* at, double value) {
  rtl::StoreLE64(at, std::bit_cast<uint64_t>(value));
}

}  // namespace

void TRecordStorageSheet::BuildTemplate() {
  Clear();
  StoreBiff8Bof(AddDefault(kIdBof, 16).body.data(), 0x0010);
  AddDefaultWord(kIdCalcMode, 1);
  AddDefaultWord(kIdCalcCount, 100);
  AddDefaultWord(kIdRefMode, 1);
  AddDefaultWord(kIdIteration, 0);
  StoreDouble(AddDefault(kIdDelta, 8).body.data(), 0.001);
  AddDefaultWord(kIdSaveRecalc, 1);
  AddDefaultWord(kIdPrintGridlines, 0);
  AddDefaultWord(kIdPrintHeaders, 0);
  AddDefaultWord(kIdGridSet, 1);
  AddDefault(kIdGuts, 8);
  // Only the second word of the 4-byte body is set here.
  rtl::StoreLE16(AddDefault(kIdDefaultRowHeight, 4).body.data() + 2, 255);
  AddDefaultWord(kIdWsBool, 0x04C1);
  AddDefault(kPlaceholderPageBreaks, 0);
  AddDefault(kPlaceholderHeaderFooter, 0);
  AddDefault(kPlaceholderMargins, 0);
  AddDefaultWord(kIdHCenter, 0);
  AddDefaultWord(kIdVCenter, 0);
  uint8_t* setup = AddDefault(kIdSetup, 34).body.data();
  const uint16_t setup_words[] = {0, 100, 1, 1, 1, 0x06B6, 600, 600};
  // Eight words fill bytes 0 to 15, and the two doubles take 16 to 23 and 24 to 31. The last word
  // of the 34 bytes is not set here.
  for (size_t i = 0; i < 8; ++i) rtl::StoreLE16(setup + 2 * i, setup_words[i]);
  StoreDouble(setup + 16, 0.5);
  StoreDouble(setup + 24, 0.5);
  AddDefaultWord(kIdProtect, 0);
  AddDefaultWord(kIdDefColWidth, 8);
  AddDefault(kPlaceholderColumns, 0);
  AddDefault(kPlaceholderCells, 0);
  AddDefault(kIdDimensions, 14);
  uint8_t* window2 = AddDefault(kIdWindow2, 18).body.data();
  rtl::StoreLE16(window2, 0x04B6);
  rtl::StoreLE32(window2 + 6, 64);
  AddDefault(kPlaceholderSheetExtras, 0);
  uint8_t* selection = AddDefault(kIdSelection, 15).body.data();
  selection[0] = 3;
  const uint16_t selection_words[] = {1, 1, 0, 1, 1, 1};
  // Byte 0 and bytes 13 and 14 are single bytes; the six words in between occupy bytes 1 to 12.
  for (size_t i = 0; i < 6; ++i) rtl::StoreLE16(selection + 1 + 2 * i, selection_words[i]);
  selection[13] = 1;
  selection[14] = 1;
  AddDefault(kIdEof, 0);
}

double TRecordStorageSheet::GetDelta() const {
  // Needs a DELTA record with at least 8 body bytes, as BuildTemplate gives it.
  return std::bit_cast<double>(rtl::LoadLE64(Body(kIdDelta).data()));
}

void TRecordStorageSheet::SetDelta(double value) {
  StoreDouble(Body(kIdDelta).data(), value);
}

}  // namespace workbook
