#pragma once
// The cells of a sheet: a cell is a formatted object with its key (Row shl 8 or Col). This
// system creates text cells; blank cells exist for the cell block writer's runs.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "workbook/formats/formatted_object.h"
#include "workbook/sheets/shared_strings.h"

namespace workbook {

class TCell : public TFormattedObject {
 public:
  TCell(uint32_t key, TCellFormats& formats, int32_t xf) : TFormattedObject(formats, xf), key_(key) {}

  uint32_t Key() const { return key_; }
  // A new cell at the same key sharing the format (one more use counted).
  virtual std::unique_ptr<TCell> Clone() const = 0;
  int32_t Col() const { return static_cast<int32_t>(key_ & 0xFF); }
  int32_t Row() const { return static_cast<int32_t>(key_ >> 8); }

 private:
  uint32_t key_;
};

class TBlankCell : public TCell {
 public:
  using TCell::TCell;
  uint8_t CellType() const override { return 1; }
  std::unique_ptr<TCell> Clone() const override {
    Formats().Acquire(Format());
    return std::make_unique<TBlankCell>(Key(), Formats(), GetFormatIndex());
  }
};

class TStringCell : public TCell {
 public:
  TStringCell(uint32_t key, TSSTEntry& entry, TCellFormats& formats, int32_t xf)
      : TCell(key, formats, xf), entry_(&entry) {}
  uint8_t CellType() const override { return 5; }
  TSSTEntry& Entry() const { return *entry_; }
  // The copy shows the same shared text, which counts one more addition.
  std::unique_ptr<TCell> Clone() const override {
    Formats().Acquire(Format());
    ++entry_->ref_count;
    return std::make_unique<TStringCell>(Key(), *entry_, Formats(), GetFormatIndex());
  }

 private:
  TSSTEntry* entry_;  // owned by the workbook's shared string table
};

// A cell of another kind than blank or text: a number (kind 3 integer, 4 floating point), a
// Boolean (6), an error (7) or a formula (8 number, 9 text, 10 Boolean, 11 error result, 12 array
// formula). This system creates none of them; the cell block writer reads whatever is placed in
// a storage through this interface, each kind answering what its records need.
class TValueCell : public TCell {
 public:
  using TCell::TCell;
  // The number of kinds 3 and 4; the stored result of kinds 8 and 12.
  virtual double NumberValue() const { return 0; }
  // The Boolean of kinds 6 and 10; the error value (1..7) of kinds 7 and 11.
  virtual uint8_t ByteValue() const { return 0; }
  // The result text of kind 9.
  virtual std::u16string_view TextResult() const { return {}; }
  // The formula's token bytes (kinds 8..12) in their Excel 97 forms, as the formula handler
  // encodes them for every version; the file writer gives them the forms of an older one.
  virtual std::span<const uint8_t> FormulaTokens() const { return {}; }
  // The stored ARRAY record data of kind 12.
  virtual std::span<const uint8_t> ArrayData() const { return {}; }
};

}  // namespace workbook
