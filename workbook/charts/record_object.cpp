/*
 * Reads and writes fixed-offset fields of the node a view is bound to, directly in that node's
 * data. Every accessor goes through At, which finds the node through Node and checks that the
 * field lies inside the data. Each value is little-endian, and a field out of range raises instead
 * of being read or written. The format views below build their properties from these accessors at
 * fixed offsets.
 */
#include "workbook/charts/record_object.h"

#include <bit>

#include "platform/rtl/byte_order.h"
#include "workbook/charts/chart_record.h"
#include "workbook/common/excel_palette.h"
#include "workbook/common/xls_error.h"

namespace workbook {

TChartRecord& TRecordObject::Node() const {
  if (node_ == nullptr) throw EXLSError("Property has no data.");
  return *node_;
}

uint8_t* TRecordObject::At(size_t offset, size_t width) const {
  TChartRecord& node = Node();
  // With 12 bytes of data, a word at offset 10 fits (10 + 2 = 12) and a word at offset 11 raises
  // "Invalid record".
  if (offset + width > node.Length()) throw EXLSError("Invalid record");
  return node.Data().data() + offset;
}

uint8_t TRecordObject::GetByte(size_t offset) const {
  return *At(offset, 1);
}
void TRecordObject::SetByte(size_t offset, uint8_t value) {
  *At(offset, 1) = value;
}
uint16_t TRecordObject::GetWord(size_t offset) const {
  return rtl::LoadLE16(At(offset, 2));
}
void TRecordObject::SetWord(size_t offset, uint16_t value) {
  rtl::StoreLE16(At(offset, 2), value);
}
uint32_t TRecordObject::GetDWord(size_t offset) const {
  return rtl::LoadLE32(At(offset, 4));
}
void TRecordObject::SetDWord(size_t offset, uint32_t value) {
  rtl::StoreLE32(At(offset, 4), value);
}
double TRecordObject::GetDouble(size_t offset) const {
  // The eight bytes are read as an integer and reinterpreted bit for bit as a double.
  return std::bit_cast<double>(rtl::LoadLE64(At(offset, 8)));
}
void TRecordObject::SetDouble(size_t offset, double value) {
  rtl::StoreLE64(At(offset, 8), std::bit_cast<uint64_t>(value));
}

void TRecordObject::SetBit(size_t offset, uint16_t mask, bool on) {
  // One word is read, then written back with only the bits in mask changed: word 0x0009 with mask
  // 0x0001 turned off becomes 0x0008.
  const uint16_t word = GetWord(offset);
  SetWord(offset, static_cast<uint16_t>(on ? word | mask : word & ~mask));
}

TExcelColor TRecordObject::GetColor(size_t index_offset) const {
  return ClampExcelColor(GetWord(index_offset));
}

void TRecordObject::SetColor(size_t index_offset, size_t rgb_offset, TExcelColor color) {
  // The colour value and the index both come from the same clamped index, and the value is written
  // first.
  const TExcelColor index = ClampExcelColor(color);
  // The chart records keep the colour value beside its index; the default palette gives it.
  const TExcelPalette palette;
  SetDWord(rgb_offset, palette.ExcelColorToChartRGB(index));
  SetWord(index_offset, index);
}

void TLineFormat::SetDefault() {
  // Writes fields up to offset 11, so the data must hold 12 bytes.
  SetDWord(0, 0);
  SetWord(4, 0);
  SetWord(6, 0xFFFF);
  SetWord(8, 9);
  SetWord(10, 0x4D);
}

void TAreaFormat::SetDefault() {
  // Writes fields up to offset 15, so the data must hold 16 bytes.
  SetDWord(0, 0x00FFFFFF);
  SetDWord(4, 0);
  SetWord(8, 1);
  SetWord(10, 1);
  SetWord(12, 0x4E);
  SetWord(14, 0x4E);
}

void TMarkerFormat::SetStyle(TChartMarkerStyle style) {
  // Zeroing the flags word at 10 also clears the AutoFormat bit.
  SetWord(8, style);
  SetWord(10, 0);
}

}  // namespace workbook
