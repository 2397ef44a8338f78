#pragma once
// TRecordStorageDefault: a record list built from a template. The template records sit in a
// default list until the writer loads them into the record list; the storage keeps one
// reference per template record, so that the settings accessors reach the record wherever it
// lives. Records from outside the template can take the place of template records.
//
// Rule for writes after the first one: loading moves the template records into the record list
// and the references follow them, so every setting changed after a write reaches the next one.

#include <cstdint>
#include <map>
#include <span>

#include "workbook/records/record_storage.h"

namespace workbook {

class TRecordStorageDefault : public TBaseRecordStorage {
 public:
  // 0 for the globals, -1 for a sheet.
  virtual int32_t StorageKind() const = 0;
  // Clears both lists and fills the default list with the template.
  virtual void BuildTemplate() = 0;

  // Moves the template records still in the default list behind those already taken over, so
  // the record list holds the whole template in order.
  void LoadDefaults();
  // Puts a record from outside the template in place of the template record of the same id (an
  // id whose low byte is 9 names the BOF record). Raises "[int] Unknown default record %.4X" for
  // an id the template does not hold, "Size missmatch on default record" when the record list
  // already holds it with another length.
  void SetDefaultRecord(uint16_t id, std::span<const uint8_t> data);
  // The same for a placeholder, without data; "[int] Unknown int. default record %.4X" for an
  // id that is no placeholder of the template.
  void SetPlaceholder(uint16_t id);
  // Re-points the reference of the record's id to it; "[int] Unknown move default record %.4X".
  void MoveDefault(TRawRecord& record);

  int32_t DefaultCount() const;
  void Clear() override;

  // The live record of a template id (nullptr when the template has none).
  TRawRecord* Reference(uint16_t id) const;

 protected:
  TRawRecord& AddDefault(uint16_t id, uint16_t length);
  TRawRecord& AddDefaultWord(uint16_t id, uint16_t value);
  virtual bool IsPlaceholder(uint16_t id) const = 0;

  // Body access of a template record, little-endian.
  uint16_t Word(uint16_t id, size_t offset = 0) const;
  void SetWord(uint16_t id, uint16_t value, size_t offset = 0);
  bool Flag(uint16_t id) const { return Word(id) == 1; }
  void SetFlag(uint16_t id, bool value) { SetWord(id, value ? 1 : 0); }
  std::span<uint8_t> Body(uint16_t id) const;

 private:
  void TakeOver(uint16_t id, std::span<const uint8_t> data, bool with_data);

  std::vector<std::unique_ptr<TRawRecord>> defaults_;  // emptied slots stay as nullptr
  std::map<uint16_t, TRawRecord*> references_;
};

}  // namespace workbook
