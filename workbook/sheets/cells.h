#pragma once
// The cells of a sheet: a cell is a formatted object with its key (Row shl 8 or Col). This
// system creates text cells; blank cells exist for the cell block writer's runs.

#include <cstdint>
#include <memory>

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

}  // namespace workbook
