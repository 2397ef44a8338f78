/*
 * Keeps column entries in a fixed array of 256 slots, where an empty slot means an all-default
 * column, and row entries in a list searched by bisection. SetColWidth and ClearColumns create and
 * drop slots so that only non-default columns keep an entry. WriteColInfo then groups neighbouring
 * equal entries into COLINFO records, and GetRowData fills the 16-byte body of one ROW record.
 */
#include "workbook/sheets/columns.h"

#include <algorithm>
#include <string>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

// A column counts as default only when width, hidden, outline and collapsed all hold their initial
// values and no format is set; SetColWidth drops entries that pass this test.
bool TXLSColumn::IsDefault() const {
  return width_ == kDefaultColumnWidth && hidden_ == 0 && outline_level_ == 0 && collapsed_ == 0 &&
         !IsFormatted();
}

// The column number and flags_ are left out of the comparison, so columns that look the same
// compare equal and can share one COLINFO run.
bool TXLSColumn::Equals(const TXLSColumn& other) const {
  return width_ == other.width_ && hidden_ == other.hidden_ && outline_level_ == other.outline_level_ &&
         collapsed_ == other.collapsed_ && GetFormatIndex() == other.GetFormatIndex();
}

TXLSColumn* TXLSColumns::Items(int32_t col) const {
  if (col < 0 || col > 255) throw rtl::ERangeError("List index out of bounds (" + std::to_string(col) + ")");
  return columns_[static_cast<size_t>(col)].get();
}

void TXLSColumns::ClearColumns(int32_t col1, int32_t col2) {
  if (!IsValidRange(col1, col2)) throw rtl::Exception("Invalid columns");
  // Resetting a slot destroys the entry, so these columns read back as defaults and Items gives
  // nullptr for them.
  for (int32_t c = col1; c <= col2; ++c) columns_[static_cast<size_t>(c)].reset();
}

void TXLSColumns::SetColWidth(int32_t col1, int32_t col2, int32_t width) {
  if (!IsValidRange(col1, col2)) throw rtl::Exception("Invalid columns");
  // COLINFO stores the width in 16 bits: a larger one would be written wrapped.
  if (width < 0 || width > 0xFFFF) throw rtl::ERangeError("Invalid column width");
  for (int32_t c = col1; c <= col2; ++c) {
    auto& slot = columns_[static_cast<size_t>(c)];
    // An empty slot gets an entry only for a non-default width; setting 2500 on an empty slot
    // leaves it empty.
    if (!slot) {
      if (width == kDefaultColumnWidth) continue;
      slot = std::make_unique<TXLSColumn>(static_cast<uint8_t>(c), formats_, on_change_);
      slot->SetWidth(width);
    } else if (slot->Width() != width) {
      slot->SetWidth(width);
      // An entry whose only non-default value was its width is all-default again, so it is dropped
      // to keep the array sparse.
      if (slot->IsDefault()) slot.reset();
    }
  }
}

void TXLSColumns::WriteColInfo(TRecordWriter& writer) const {
  for (int32_t c = 0; c < 256;) {
    const TXLSColumn* first = columns_[static_cast<size_t>(c)].get();
    if (first == nullptr) {
      ++c;
      continue;
    }
    int32_t last = c;
    // Each entry is compared with the run's first entry, and the run ends at a missing slot; e.g.
    // columns 2 to 4 equal and column 5 empty give one record for 2..4.
    while (last + 1 < 256 && columns_[static_cast<size_t>(last + 1)] &&
           columns_[static_cast<size_t>(last + 1)]->Equals(*first)) {
      ++last;
    }
    // Bit 0 is hidden, bit 1 is a non-default width or any flag, the outline level starts at bit
    // 8, and 0x1000 is collapsed.
    uint16_t options = 0;
    if (first->Hidden()) options |= 0x0001;
    if (first->Width() != kDefaultColumnWidth || first->Flags()) options |= 0x0002;
    options |= static_cast<uint16_t>(first->OutlineLevel() << 8);
    if (first->Collapsed()) options |= 0x1000;
    writer.Begin(kIdColInfo);
    writer.Word(static_cast<uint16_t>(c))
        .Word(static_cast<uint16_t>(last))
        .Word(static_cast<uint16_t>(first->Width()))
        .Word(static_cast<uint16_t>(first->GetFormatIndex()))
        .Word(options)
        .Word(0);
    writer.Finish();
    // Continuing after the run writes each column once.
    c = last + 1;
  }
}

TXLSRow& TXLSRows::Items(int32_t index) const {
  if (index < 0 || index >= Count())
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  return *rows_[static_cast<size_t>(index)];
}

int32_t TXLSRows::IndexOfRow(int32_t row) const {
  // Outside the 16-bit row range nothing can match, so the search is skipped.
  if (row < 0 || row > 65535) return -1;
  // Bisection needs rows_ kept ascending by Row(); lower_bound gives the first entry not below
  // row, which must then equal it.
  const auto found = std::lower_bound(rows_.begin(), rows_.end(), row,
                                      [](const auto& entry, int32_t r) { return entry->Row() < r; });
  if (found == rows_.end() || (*found)->Row() != row) return -1;
  return static_cast<int32_t>(found - rows_.begin());
}

TXLSRow* TXLSRows::Find(int32_t row) const {
  const int32_t index = IndexOfRow(row);
  return index < 0 ? nullptr : rows_[static_cast<size_t>(index)].get();
}

void TXLSRows::GetRowData(int32_t index, uint8_t* buffer) const {
  const TXLSRow& row = Items(index);
  const bool formatted = row.GetFormatIndex() != TCellFormats::kDefaultCellFormat;
  // Bit 0x80 is recomputed from the format and 0x100 is always set; e.g. stored options 0x0080
  // with the default format give 0x0100.
  uint16_t options = static_cast<uint16_t>((row.options & ~0x0080) | (formatted ? 0x0080 : 0) | 0x0100);
  // The buffer must hold 16 bytes; all words are little-endian, and the two at offsets 8 and 10
  // are written as zero.
  rtl::StoreLE16(buffer, row.Row());
  rtl::StoreLE16(buffer + 2, row.first_col);
  rtl::StoreLE16(buffer + 4, row.last_col_plus_1);
  rtl::StoreLE16(buffer + 6, row.height);
  rtl::StoreLE16(buffer + 8, 0);
  rtl::StoreLE16(buffer + 10, 0);
  rtl::StoreLE16(buffer + 12, options);
  rtl::StoreLE16(buffer + 14, static_cast<uint16_t>(row.GetFormatIndex()));
}

}  // namespace workbook
