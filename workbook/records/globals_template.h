#pragma once
// TRecordStorageGlobals: the record template of the workbook-globals substream, with the
// accessors of the settings that the workbook exposes (user name, window, protection, options).

#include <span>
#include <string>

#include "workbook/records/record_storage_default.h"

namespace workbook {

class TRecordStorageGlobals : public TRecordStorageDefault {
 public:
  TRecordStorageGlobals() { BuildTemplate(); }

  int32_t StorageKind() const override { return 0; }
  void BuildTemplate() override;

  // WRITEACCESS: at most 109 characters, kept as 8-bit characters (the low byte of each).
  std::u16string GetUserName() const;
  void SetUserName(std::u16string_view name);
  bool GetBackup() const { return Flag(0x0040); }
  void SetBackup(bool value) { SetFlag(0x0040, value); }
  bool GetBookBool() const { return Flag(0x00DA); }
  void SetBookBool(bool value) { SetFlag(0x00DA, value); }
  uint16_t GetHideObj() const { return Word(0x008D); }
  void SetHideObj(uint16_t value) { SetWord(0x008D, value); }
  bool GetPrecision() const { return Flag(0x000E); }
  void SetPrecision(bool value) { SetFlag(0x000E, value); }
  bool GetRefreshAll() const { return Flag(0x01B7); }
  void SetRefreshAll(bool value) { SetFlag(0x01B7, value); }
  bool GetWindowProtect() const { return Flag(0x0019); }
  void SetWindowProtect(bool value) { SetFlag(0x0019, value); }

  std::span<uint8_t> Window1Data() const { return Body(0x003D); }
  std::span<uint8_t> CountryData() const { return Body(0x008C); }
  std::span<uint8_t> RecalcIdData() const { return Body(0x01C1); }
  std::span<uint8_t> BofData() const { return Body(0x0809); }

 protected:
  bool IsPlaceholder(uint16_t id) const override { return id >= 0x8001 && id <= 0x8005; }
};

// The 16-byte BOF body of BIFF8 for a substream type (5 globals, 0x0010 worksheet).
void StoreBiff8Bof(uint8_t* body, uint16_t substream_type);

}  // namespace workbook
