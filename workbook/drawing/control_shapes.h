#pragma once
// The object data of form controls: list and combo boxes (TShapeControlListBox and its combo
// kind) with their linked cell, source area and list settings, and buttons
// (TShapeControlButton) with their text and the defined name they run as a macro. Each writes
// its shape's OBJ record itself.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/drawing/text_objects.h"

namespace workbook {

class TFormulaHandler;

class TShapeControl : public TShapeOutsideMso {};

class TShapeControlListBox : public TShapeControl {
 public:
  // A list box linked to B2 showing A1:A6.
  TShapeControlListBox();

  bool Combo() const { return combo_; }
  void SetCombo(bool combo) { combo_ = combo; }
  bool Changed() const { return changed_; }
  uint16_t OptionFlags() const { return option_flags_; }

  // $B$2 for a new box. Raises "Unknown SBS formula." for a link of another form.
  std::string DestCell() const;
  // Raises "Invalid cell reference" for text that is no cell.
  void SetDestCell(std::string_view text);
  // $A$1:$A$6 for a new box. Raises "Unknown LBS formula." for a source of another form.
  std::string SourceArea() const;
  // Raises "Invalid area reference" for text that is no area.
  void SetSourceArea(std::string_view text);

  bool LoadObjData(TBaseRecordStorage& storage) override;
  // Raises "TShapeControlListBox: Assign not implemented".
  void AssignTo(TShapeOutsideMso& dest) const override;
  void WriteRecords(TRecordWriter& writer) const override;

 private:
  void CheckLink() const;
  void CheckSource() const;

  uint16_t option_flags_ = 0x2011;
  bool combo_ = false;
  bool changed_ = true;
  std::array<uint8_t, 20> scroll_{};
  std::vector<uint8_t> link_;  // token 0x24, row, column
  uint16_t block_size_ = 16;
  std::vector<uint8_t> source_;    // token 0x25, first row, last row, first column, last column
  std::array<uint8_t, 7> tail_{};  // 0xF0, line count, selected item, flags
  std::vector<uint8_t> selection_;
  // Stored from a loaded control.
  std::vector<uint8_t> macro_;
  std::vector<uint8_t> scroll_formula_;
  std::vector<uint8_t> list_data_;
};

class TShapeControlComboBox : public TShapeControlListBox {
 public:
  TShapeControlComboBox() { SetCombo(true); }
};

class TShapeControlButton : public TShapeOutsideMsoBaseText {
 public:
  // formulas (may be null) holds the defined names a macro can name.
  explicit TShapeControlButton(TFormulaHandler* formulas);

  uint16_t OptionFlags() const { return option_flags_; }
  // The defined name the button runs; empty when none.
  std::u16string MacroName() const;
  // Raises "Can not find Name " and the name when the workbook defines no such name.
  void SetMacroName(std::u16string_view name);
  const std::vector<uint8_t>& MacroFormula() const { return macro_; }

  bool LoadObjData(TBaseRecordStorage& storage) override;
  void WriteRecords(TRecordWriter& writer) const override;

 private:
  TFormulaHandler* formulas_;
  uint16_t option_flags_ = 0x4001;
  std::vector<uint8_t> macro_;
};

}  // namespace workbook
