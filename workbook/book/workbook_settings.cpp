/*
 * Reads and writes the WINDOW1 words as little-endian values in place in the globals' window data,
 * and clamps the calculation count into the range 1 to 0x7FFF.
 */
#include "workbook/book/workbook_settings.h"

#include "platform/rtl/byte_order.h"

namespace workbook {

uint16_t TWorkbookData::Word(size_t offset) const {
  return rtl::LoadLE16(globals_.Window1Data().data() + offset);
}

void TWorkbookData::SetWord(size_t offset, uint16_t value) {
  rtl::StoreLE16(globals_.Window1Data().data() + offset, value);
}

void TOptionsDialog::SetCalcCount(uint16_t v) {
  if (v == 0) {
    calc_count_ = 1;
  } else if (v >= 0x8000) {
    calc_count_ = 0x7FFF;
  } else {
    calc_count_ = v;
  }
}

}  // namespace workbook
