/*
 * Declares the worksheet record storage. The constructor builds the template, and each accessor
 * reads or writes one record, found by its id, through the base class's Word, Flag or Body, so the
 * settings are kept in the record bytes themselves.
 */
#pragma once
// TRecordStorageSheet: the record template of a worksheet substream, with the accessors of the
// settings kept in its records (calculation, printing, window, dimensions, selection).

#include <span>

#include "workbook/records/record_storage_default.h"

namespace workbook {

class TRecordStorageSheet : public TRecordStorageDefault {
 public:
  // BuildTemplate is virtual, but during construction this class's own version runs, so a subclass
  // override is not called here.
  TRecordStorageSheet() { BuildTemplate(); }

  int32_t StorageKind() const override { return -1; }
  void BuildTemplate() override;

  // 0 manual, 1 automatic, -1 automatic except tables.
  int16_t GetCalcMode() const { return static_cast<int16_t>(Word(0x000D)); }
  void SetCalcMode(int16_t value) { SetWord(0x000D, static_cast<uint16_t>(value)); }
  uint16_t GetCalcCount() const { return Word(0x000C); }
  void SetCalcCount(uint16_t value) { SetWord(0x000C, value); }
  double GetDelta() const;
  void SetDelta(double value);
  // 1 A1 references, 0 R1C1.
  uint16_t GetRefMode() const { return Word(0x000F); }
  void SetRefMode(uint16_t value) { SetWord(0x000F, value); }
  bool GetIteration() const { return Flag(0x0011); }
  void SetIteration(bool value) { SetFlag(0x0011, value); }
  bool GetSaveRecalc() const { return Flag(0x005F); }
  void SetSaveRecalc(bool value) { SetFlag(0x005F, value); }
  bool GetPrintGridlines() const { return Flag(0x002B); }
  void SetPrintGridlines(bool value) { SetFlag(0x002B, value); }
  bool GetPrintHeaders() const { return Flag(0x002A); }
  void SetPrintHeaders(bool value) { SetFlag(0x002A, value); }
  uint16_t GetWsBool() const { return Word(0x0081); }
  void SetWsBool(uint16_t value) { SetWord(0x0081, value); }
  bool GetHCenter() const { return Flag(0x0083); }
  void SetHCenter(bool value) { SetFlag(0x0083, value); }
  bool GetVCenter() const { return Flag(0x0084); }
  void SetVCenter(bool value) { SetFlag(0x0084, value); }
  uint16_t GetDefColWidth() const { return Word(0x0055); }
  void SetDefColWidth(uint16_t value) { SetWord(0x0055, value); }
  bool GetProtect() const { return Flag(0x0012); }
  void SetProtect(bool value) { SetFlag(0x0012, value); }

  // These spans point into the stored record bodies, so writes through them change the records
  // even though the methods are const.
  std::span<uint8_t> GutsData() const { return Body(0x0080); }
  std::span<uint8_t> DefaultRowHeightData() const { return Body(0x0225); }
  std::span<uint8_t> SetupData() const { return Body(0x00A1); }
  std::span<uint8_t> DimensionsData() const { return Body(0x0200); }
  std::span<uint8_t> Window2Data() const { return Body(0x023E); }
  std::span<uint8_t> SelectionData() const { return Body(0x001D); }
  std::span<uint8_t> BofData() const { return Body(0x0809); }

 protected:
  // Six consecutive ids, 0x8101 to 0x8106, count as placeholders.
  bool IsPlaceholder(uint16_t id) const override { return id >= 0x8101 && id <= 0x8106; }
};

}  // namespace workbook
