#pragma once
// The collections a sheet carries for data validations, hyperlinks, conditional formats and
// drawing objects. They are filled by later parts of the workbook writer; until then
// each is an empty collection whose record writer writes nothing.

#include <cstdint>

namespace workbook {

class TRecordWriter;

class TEmptyRecordCollection {
 public:
  int32_t Count() const { return 0; }
  void WriteRecords(TRecordWriter&) const {}
};

class TDataValidations : public TEmptyRecordCollection {};
class THyperlinks : public TEmptyRecordCollection {};
class TConditionalFormats : public TEmptyRecordCollection {};
class TDefinedNames : public TEmptyRecordCollection {};

}  // namespace workbook
