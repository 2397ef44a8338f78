#pragma once
// What a sheet needs of the collection that owns it: the workbook's cell formats and shared
// string table, the record size limit, the names of the other sheets, and what the text of a
// formula cell needs (the formula handler, the sheet's index, whether formulas are shown).

#include <cstdint>
#include <string_view>

namespace workbook {

class TCellFormats;
class TEscherGroup;
class TFormulaHandler;
class TSheet;
class TSST2;

class TSheetOwner {
 public:
  virtual ~TSheetOwner() = default;
  virtual TCellFormats& Formats() const = 0;
  virtual TSST2& SST() = 0;
  virtual int32_t GetMaxRecordSize() const = 0;
  // Whether a sheet of the collection has this name, letter case ignored (upper-cased).
  virtual bool NameTaken(std::u16string_view name) const = 0;
  // The workbook's formula handler; null when the sheets belong to no workbook.
  virtual TFormulaHandler* FormulaHandler() const { return nullptr; }
  // The same handler for changes: the macros of buttons take their names from it.
  virtual TFormulaHandler* MutableFormulaHandler() { return nullptr; }
  // The workbook's drawing group, with which the sheets' drawings register.
  virtual TEscherGroup& DrawingGroup() = 0;
  virtual bool ShowFormulas() const { return false; }
  // The position of sheet in the collection, -1 when it is not there.
  virtual int32_t IndexOfSheet(const TSheet&) const { return -1; }
};

}  // namespace workbook
