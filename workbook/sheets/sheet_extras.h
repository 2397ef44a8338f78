#pragma once
// The collections a sheet carries besides its cells that are not built yet: empty collections
// whose record writer writes nothing.

#include <cstdint>

#include "workbook/sheets/conditional_formats.h"
#include "workbook/sheets/data_validations.h"
#include "workbook/sheets/hyperlinks.h"

namespace workbook {

class TRecordWriter;

class TEmptyRecordCollection {
 public:
  int32_t Count() const { return 0; }
  void WriteRecords(TRecordWriter&) const {}
};

class TDefinedNames : public TEmptyRecordCollection {};

}  // namespace workbook
