#pragma once
// What a sheet needs of the collection that owns it: the workbook's cell formats and shared
// string table, the record size limit, and the names of the other sheets.

#include <cstdint>
#include <string_view>

namespace workbook {

class TCellFormats;
class TSST2;

class TSheetOwner {
 public:
  virtual ~TSheetOwner() = default;
  virtual TCellFormats& Formats() const = 0;
  virtual TSST2& SST() = 0;
  virtual int32_t GetMaxRecordSize() const = 0;
  // Whether a sheet of the collection has this name, letter case ignored (upper-cased).
  virtual bool NameTaken(std::u16string_view name) const = 0;
};

}  // namespace workbook
