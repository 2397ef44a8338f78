#pragma once
// TSheet: a worksheet of the workbook: its cells, columns, rows, merged areas, print settings,
// window options and the settings kept in its record template.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/charts/drw_charts.h"
#include "workbook/drawing/control_objects.h"
#include "workbook/drawing/drawing_objects.h"
#include "workbook/drawing/escher_drawing.h"
#include "workbook/records/sheet_template.h"
#include "workbook/sheets/apply_format.h"
#include "workbook/sheets/cell_areas.h"
#include "workbook/sheets/cell_storage.h"
#include "workbook/sheets/columns.h"
#include "workbook/sheets/conditional_formats.h"
#include "workbook/sheets/data_validations.h"
#include "workbook/sheets/hyperlinks.h"
#include "workbook/sheets/print_settings.h"
#include "workbook/sheets/sheet_owner.h"

namespace workbook {

enum THiddenState : uint8_t { hsVisible, hsHidden, hsVeryHidden };

using TSheetOptions = uint8_t;
inline constexpr TSheetOptions soGridlines = 0x01;
inline constexpr TSheetOptions soRowColHeadings = 0x02;
inline constexpr TSheetOptions soProtected = 0x04;
inline constexpr TSheetOptions soR1C1Mode = 0x08;
inline constexpr TSheetOptions soIteration = 0x10;
inline constexpr TSheetOptions soShowFormulas = 0x20;
inline constexpr TSheetOptions soFrozenPanes = 0x40;
inline constexpr TSheetOptions soShowZeros = 0x80;

using TWorkspaceOptions = uint8_t;
inline constexpr TWorkspaceOptions woShowAutoBreaks = 0x01;
inline constexpr TWorkspaceOptions woApplyStyles = 0x02;
inline constexpr TWorkspaceOptions woRowSumsBelow = 0x04;
inline constexpr TWorkspaceOptions woColSumsRight = 0x08;
inline constexpr TWorkspaceOptions woFitToPage = 0x10;
inline constexpr TWorkspaceOptions woOutlineSymbols = 0x20;

enum TPaneType : uint8_t { ptNone, ptFrozen, ptSplit };

struct TPane {
  TPaneType pane_type = ptNone;
  int32_t split_col_x = 0, split_row_y = 0, left_col = 0, top_row = 0;
  TBaseRecordStorage selections;
};

// The areas selected in the sheet's window and the active cell; nothing is written from them.
struct TSelectedArea {
  TCellArea area;
  int32_t active_col = 0;
  int32_t active_row = 0;
};

class TSelectedAreas {
 public:
  // One area: the cell at row 0, column 0, active.
  TSelectedAreas() { AddCell(0, 0); }
  TSelectedArea& AddCell(int32_t col, int32_t row) {
    areas_.push_back({{col, row, col, row}, col, row});
    return areas_.back();
  }
  TSelectedArea& Add() {
    areas_.push_back({});
    return areas_.back();
  }
  int32_t Count() const { return static_cast<int32_t>(areas_.size()); }
  const TSelectedArea& Items(int32_t index) const { return areas_.at(static_cast<size_t>(index)); }

 private:
  std::vector<TSelectedArea> areas_;
};

// All fifteen sheet protections: every action allowed.
inline constexpr uint16_t kAllSheetProtections = 0x7FFF;

// A sheet name holds 1 to 31 characters, none of : \ / ? * [ ], and does not start or end with
// an apostrophe.
bool IsValidSheetName(std::u16string_view name);

class TSheet {
 public:
  // Use TSheets::Add.
  TSheet(TSheetOwner& sheets, int32_t item_id, uint8_t kind, TPaperSize paper_size);
  ~TSheet();
  TSheet(const TSheet&) = delete;
  TSheet& operator=(const TSheet&) = delete;

  const std::u16string& Name() const { return name_; }
  // A change of letter case alone is ignored. Raises "Invalid sheet name \"...\"" for a name the
  // format does not allow and "Sheet name \"...\" allready exists" for a name another sheet has
  // (letter case ignored); the name then stays as it was.
  void SetName(std::u16string_view name);
  // Sets the name without checks.
  void AssignName(std::u16string_view name) { name_ = name; }
  // The name as 8-bit (UTF-8) text.
  std::string GetDisplayName() const;
  int32_t ItemId() const { return item_id_; }
  uint8_t Kind() const { return kind_; }
  void SetKind(uint8_t kind) { kind_ = kind; }

  // Cells: columns 0..255, rows 0..65535; positions outside raise rtl::ERangeError in Cell and
  // SetCellText (never wrapped onto another cell).
  TCell* Cell(int32_t col, int32_t row);
  void SetCellText(int32_t col, int32_t row, std::u16string_view text);
  // The text a cell shows: a number through its number format, a Boolean as the workbook's
  // StrTRUE or StrFALSE, an error as its error text, a formula its result (or, with ShowFormulas,
  // its formula). Empty for a position without a cell or outside the sheet.
  std::u16string GetCellText(int32_t col, int32_t row);
  // The XF of a new cell there: its column's format, else its row's (one use counted), else 15.
  int32_t GetDefaultFormat(int32_t col, int32_t row);
  TCellStorage& Cells() { return cells_; }
  TApplyFormat& ApplyFormat() { return apply_format_; }

  void UpdateDimensions();
  int32_t FirstRow() const;
  int32_t LastRow() const;
  int32_t FirstCol() const;
  int32_t LastCol() const;
  void SetFirstRow(int32_t v);
  void SetLastRow(int32_t v);
  void SetFirstCol(int32_t v);
  void SetLastCol(int32_t v);

  TSheetOptions Options() const;
  void SetOptions(TSheetOptions options);
  uint16_t Zoom() const;
  void SetZoom(uint16_t v);
  uint16_t ZoomPreview() const;
  void SetZoomPreview(uint16_t v);
  TWorkspaceOptions WorkspaceOptions() const;
  void SetWorkspaceOptions(TWorkspaceOptions options);
  uint16_t DefaultRowHeight() const;
  void SetDefaultRowHeight(uint16_t v);
  uint16_t DefaultColWidth() const { return template_.GetDefColWidth(); }
  void SetDefaultColWidth(uint16_t v) { template_.SetDefColWidth(v); }

  // The SELECTION record of the template.
  uint16_t ActiveRow() const;
  void SetActiveRow(uint16_t row);  // also the selected area's rows
  uint16_t ActiveCol() const;
  void SetActiveCol(uint16_t col);  // also the selected area's columns

  THiddenState Hidden() const { return hidden_; }
  void SetHidden(THiddenState v) { hidden_ = v; }
  uint16_t SheetProtection() const { return sheet_protection_; }
  void SetSheetProtection(uint16_t v) { sheet_protection_ = v & kAllSheetProtections; }
  bool RecalcFormulas() const { return recalc_formulas_; }
  void SetRecalcFormulas(bool v) { recalc_formulas_ = v; }

  TRecordStorageSheet& RecordTemplate() { return template_; }
  TXLSColumns& Columns() { return columns_; }
  TXLSRows& Rows() { return rows_; }
  TMergedCells& MergedCells() { return merged_cells_; }
  TPrintSettings& PrintSettings() { return print_settings_; }
  TPane& Pane() { return pane_; }
  TSelectedAreas& SelectedAreas() { return selected_areas_; }
  TDataValidations& Validations() { return validations_; }
  THyperlinks& Hyperlinks() { return hyperlinks_; }
  TConditionalFormats& ConditionalFormats() { return conditional_formats_; }
  // The sheet's drawing and the items that show its shapes.
  TEscherDrawing& Drawing() { return *drawing_; }
  TDrawingObjects& DrawingObjects() { return *drawing_objects_; }
  TControlObjects& ControlsObjects() { return *controls_objects_; }
  // The drawing's callback for a shape that enters it while it is loaded: the shape becomes an
  // item of the collection of its kind; shapes of no kind are left alone.
  void AddAnchoredShape(TShapeClientAnchor& shape);
  TDrwCharts& Charts() { return charts_; }

  // MERGEDCELLS records (BIFF8 only).
  void WriteMergedCells(TExcelVersion version, TRecordWriter& writer) const;

  // Change callbacks of the column and row entries: the cells of the column (row) within the
  // dimensions last stored get a format equal to format.
  void ApplyColumnFormat(TCellFormat& format, int32_t col);
  void ApplyRowFormat(TCellFormat& format, int32_t row);

 private:
  TSheetOwner& sheets_;
  int32_t item_id_;
  uint8_t kind_;
  std::u16string name_;
  TRecordStorageSheet template_;
  TXLSColumns columns_;
  TXLSRows rows_;
  TMergedCells merged_cells_;
  TPrintSettings print_settings_;
  TPane pane_;
  TSelectedAreas selected_areas_;
  TDataValidations validations_;
  THyperlinks hyperlinks_;
  TConditionalFormats conditional_formats_;
  // The drawing before the items that view its shapes.
  std::unique_ptr<TEscherDrawing> drawing_;
  std::unique_ptr<TDrawingObjects> drawing_objects_;
  std::unique_ptr<TControlObjects> controls_objects_;
  // After the drawing: the charts view its shapes.
  TDrwCharts charts_;
  THiddenState hidden_ = hsVisible;
  uint16_t sheet_protection_ = kAllSheetProtections;
  bool recalc_formulas_ = true;
  // Its cells give their formats back before anything but the format context goes.
  TCellStorage cells_;
  // After the cells it refers to; it holds no cell.
  TApplyFormat apply_format_{sheets_.Formats(), cells_,
                             [this](int32_t col, int32_t row) { return GetDefaultFormat(col, row); }};
};

}  // namespace workbook
