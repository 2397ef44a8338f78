#pragma once
// TXLSColumns and TXLSRows: a width and a format per column (columns with only defaults have no
// entry), and the row entries of a sheet. New cells take their column's format, else their
// row's. The file writer writes COLINFO records from the columns and ROW records from the rows.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/formats/formatted_object.h"

namespace workbook {

class TRecordWriter;

inline constexpr int32_t kDefaultColumnWidth = 2500;

class TXLSColumn : public TFormattedObjectNotify {
 public:
  TXLSColumn(uint8_t col, TCellFormats& formats, TChangeCallback on_change)
      : TFormattedObjectNotify(formats, TCellFormats::kDefaultCellFormat, std::move(on_change)), col_(col) {}

  // A column entry answers its column number.
  uint8_t CellType() const override { return col_; }
  int32_t Width() const { return width_; }
  void SetWidth(int32_t width) { width_ = width; }
  uint8_t Hidden() const { return hidden_; }
  uint8_t OutlineLevel() const { return outline_level_; }
  uint8_t Collapsed() const { return collapsed_; }
  uint8_t Flags() const { return flags_; }

  bool IsDefault() const;
  bool Equals(const TXLSColumn& other) const;

 private:
  uint8_t col_;
  int32_t width_ = kDefaultColumnWidth;
  uint8_t hidden_ = 0, outline_level_ = 0, collapsed_ = 0, flags_ = 0;
};

class TXLSColumns {
 public:
  TXLSColumns(TCellFormats& formats, TFormattedObjectNotify::TChangeCallback on_change)
      : formats_(formats), on_change_(std::move(on_change)) {}

  // nullptr for a column without entry; raises rtl::ERangeError outside 0..255.
  TXLSColumn* Items(int32_t col) const;
  static bool IsValidRange(int32_t col1, int32_t col2) { return 0 <= col1 && col1 <= col2 && col2 <= 255; }
  // Both raise "Invalid columns" for a range outside 0..255 or backwards; SetColWidth raises
  // rtl::ERangeError "Invalid column width" for a width outside 0..65535.
  void ClearColumns(int32_t col1, int32_t col2);
  void SetColWidth(int32_t col1, int32_t col2, int32_t width);
  // One COLINFO record per run of equal entries.
  void WriteColInfo(TRecordWriter& writer) const;

 private:
  TCellFormats& formats_;
  TFormattedObjectNotify::TChangeCallback on_change_;
  std::array<std::unique_ptr<TXLSColumn>, 256> columns_;
};

class TXLSRow : public TFormattedObjectNotify {
 public:
  TXLSRow(uint16_t row, TCellFormats& formats, TChangeCallback on_change)
      : TFormattedObjectNotify(formats, TCellFormats::kDefaultCellFormat, std::move(on_change)), row_(row) {}
  uint8_t CellType() const override { return 0; }
  uint16_t Row() const { return row_; }
  uint16_t first_col = 0, last_col_plus_1 = 0, height = 255, options = 0;

 private:
  uint16_t row_;
};

class TXLSRows {
 public:
  explicit TXLSRows(TFormattedObjectNotify::TChangeCallback on_change) : on_change_(std::move(on_change)) {}

  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
  TXLSRow& Items(int32_t index) const;
  // Position of the row by bisection; -1 outside 0..65535 or when missing.
  int32_t IndexOfRow(int32_t row) const;
  TXLSRow* Find(int32_t row) const;
  // The 16-byte ROW body of the entry at index.
  void GetRowData(int32_t index, uint8_t* buffer) const;

 private:
  TFormattedObjectNotify::TChangeCallback on_change_;
  std::vector<std::unique_ptr<TXLSRow>> rows_;  // ascending rows; nothing in the system adds one
};

}  // namespace workbook
