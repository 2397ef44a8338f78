#pragma once
// TSheets: the worksheets of a workbook, with the shared string table their text cells use.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "workbook/drawing/escher_group.h"
#include "workbook/formats/cell_formats.h"
#include "workbook/sheets/shared_strings.h"
#include "workbook/sheets/sheet.h"

namespace workbook {

class TSheets : public TSheetOwner {
 public:
  // Empty; the workbook adds its first sheet.
  // The sheets' drawings register with drawing_group; without one the sheets keep their own.
  TSheets(TCellFormats& formats, TPaperSize default_paper_size = psA4, TEscherGroup* drawing_group = nullptr);
  ~TSheets() override;

  int32_t Count() const { return static_cast<int32_t>(sheets_.size()); }
  // Raises rtl::ERangeError for an index outside the list.
  TSheet& Items(int32_t index) const;
  // Appends a sheet named "Sheet" and its item id + 1, the number raised past names taken.
  TSheet& Add(uint8_t kind = 0);
  // Frees the sheet. When sheets remain, the formula handler learns which one went (its
  // references move); when none remains, a new worksheet takes its place.
  void Delete(int32_t index);
  // The first sheet of that name, letter case ignored; nullptr when none.
  TSheet* SheetByName(std::u16string_view name) const;

  void SetMaxRecordSize(int32_t size) { sst_.SetMaxRecordSize(size); }
  int32_t GetMaxRecordSize() const override { return sst_.GetMaxRecordSize(); }
  // The SST and EXTSST records; the indexes must have been given (TSST2::AssignIndexes).
  void WriteSST(TRecordWriter& writer) const { sst_.Write(writer); }

  TSST2& SST() override { return sst_; }
  TCellFormats& Formats() const override { return formats_; }
  bool NameTaken(std::u16string_view name) const override;

  // Set by the workbook: the handler lives as long as the sheets.
  void SetFormulaHandler(TFormulaHandler* handler) { formula_handler_ = handler; }
  TFormulaHandler* FormulaHandler() const override { return formula_handler_; }
  TFormulaHandler* MutableFormulaHandler() override { return formula_handler_; }
  TEscherGroup& DrawingGroup() override { return *drawing_group_; }
  void SetShowFormulas(bool v) { show_formulas_ = v; }
  bool ShowFormulas() const override { return show_formulas_; }
  int32_t IndexOfSheet(const TSheet& sheet) const override;

 private:
  TCellFormats& formats_;
  TSST2 sst_;
  TPaperSize default_paper_size_;
  int32_t next_item_id_ = 0;
  TFormulaHandler* formula_handler_ = nullptr;
  bool show_formulas_ = false;
  // Before the sheets, whose drawings unregister from the group as they go.
  std::unique_ptr<TMSOPictures> own_drawing_group_;
  TEscherGroup* drawing_group_;
  std::vector<std::unique_ptr<TSheet>> sheets_;
};

}  // namespace workbook
