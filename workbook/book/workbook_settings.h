#pragma once
// TWorkbookData and TOptionsDialog: the window data and the calculation options of a workbook.
// Window data and some options live in place in the records of the globals template; the
// calculation options that each sheet's template carries are fields here, copied to and from
// the sheets by the workbook.

#include <cstdint>

#include "workbook/records/globals_template.h"

namespace workbook {

using TWorkbookOptions = uint8_t;
inline constexpr TWorkbookOptions woHidden = 0x01;
inline constexpr TWorkbookOptions woIconized = 0x02;
inline constexpr TWorkbookOptions woHScroll = 0x08;
inline constexpr TWorkbookOptions woVScroll = 0x10;
inline constexpr TWorkbookOptions woTabs = 0x20;

// The words of the WINDOW1 record.
class TWorkbookData {
 public:
  explicit TWorkbookData(TRecordStorageGlobals& globals) : globals_(globals) {}

  uint16_t Left() const { return Word(0); }
  void SetLeft(uint16_t v) { SetWord(0, v); }
  uint16_t Top() const { return Word(2); }
  void SetTop(uint16_t v) { SetWord(2, v); }
  uint16_t Width() const { return Word(4); }
  void SetWidth(uint16_t v) { SetWord(4, v); }
  uint16_t Height() const { return Word(6); }
  void SetHeight(uint16_t v) { SetWord(6, v); }
  uint16_t SelectedTab() const { return Word(10); }
  void SetSelectedTab(uint16_t v) { SetWord(10, v); }
  // Only the five option bits that have a member; bit 0x04 is never set nor reported.
  TWorkbookOptions Options() const { return Word(8) & kOptionBits; }
  void SetOptions(TWorkbookOptions options) { SetWord(8, options & kOptionBits); }

 private:
  static constexpr uint16_t kOptionBits = woHidden | woIconized | woHScroll | woVScroll | woTabs;
  uint16_t Word(size_t offset) const;
  void SetWord(size_t offset, uint16_t value);

  TRecordStorageGlobals& globals_;
};

enum TCalcMode : uint8_t { cmManual, cmAutomatic, cmAutoExTables };
enum TShowObjects : uint8_t { soShowAll, soPlaceholders, soHideAll };

class TOptionsDialog {
 public:
  explicit TOptionsDialog(TRecordStorageGlobals& globals) : globals_(globals) {}

  bool SaveExtLinkVal() const { return globals_.GetBookBool(); }
  void SetSaveExtLinkVal(bool v) { globals_.SetBookBool(v); }
  uint16_t CalcCount() const { return calc_count_; }
  // 0 is stored as 1; values of 0x8000 and above, negative as 16-bit numbers, as 0x7FFF.
  void SetCalcCount(uint16_t v);
  TCalcMode CalcMode() const { return calc_mode_; }
  void SetCalcMode(TCalcMode v) { calc_mode_ = v; }
  double Delta() const { return delta_; }
  void SetDelta(double v) { delta_ = v; }
  TShowObjects ShowObjects() const { return static_cast<TShowObjects>(globals_.GetHideObj()); }
  void SetShowObjects(TShowObjects v) { globals_.SetHideObj(v); }
  bool Iteration() const { return iteration_; }
  void SetIteration(bool v) { iteration_ = v; }
  bool PrecisionAsDisplayed() const { return globals_.GetPrecision(); }
  void SetPrecisionAsDisplayed(bool v) { globals_.SetPrecision(v); }
  bool R1C1Mode() const { return r1c1_mode_; }
  void SetR1C1Mode(bool v) { r1c1_mode_ = v; }
  bool RecalcBeforeSave() const { return recalc_before_save_; }
  void SetRecalcBeforeSave(bool v) { recalc_before_save_ = v; }
  bool Uncalced() const { return uncalced_; }
  void SetUncalced(bool v) { uncalced_ = v; }
  bool SaveRecalc() const { return save_recalc_; }
  void SetSaveRecalc(bool v) { save_recalc_ = v; }

 private:
  TRecordStorageGlobals& globals_;
  uint16_t calc_count_ = 0;
  TCalcMode calc_mode_ = cmAutomatic;
  double delta_ = 0;
  bool iteration_ = false;
  bool r1c1_mode_ = false;
  bool recalc_before_save_ = false;
  bool uncalced_ = false;
  bool save_recalc_ = false;
};

}  // namespace workbook
