#include "workbook/charts/sheet_charts.h"

#include "platform/rtl/exception.h"
#include "workbook/drawing/escher_drawing.h"

namespace workbook {

TSheetChart::TSheetChart(TEscherGroup& pictures, TXFonts& fonts, TFormulaHandler* formulas)
    : pictures_(pictures), fonts_(fonts), root_(TChartRecord::CreateRoot(this)), content_(formulas) {}

// The tree goes before the drawing it may name.
TSheetChart::~TSheetChart() {
  root_.reset();
}

bool TSheetChart::EnsureChartDrawing() {
  if (drawing_ != nullptr) return false;
  drawing_ = std::make_unique<TEscherDrawing>(pictures_, fonts_, nullptr);
  drawing_->EnsureRegistered();
  return true;
}

void TSheetChart::ReadChartDrawing(TBiffRecordCursor& records) {
  drawing_ = std::make_unique<TEscherDrawing>(pictures_, fonts_, nullptr);
  drawing_->ReadRecords(records);
}

TSheetCharts::TSheetCharts(TEscherGroup& pictures, TXFonts& fonts, TFormulaHandler* formulas,
                           std::function<std::u16string()> values_sheet)
    : pictures_(pictures), fonts_(fonts), formulas_(formulas), values_sheet_(std::move(values_sheet)) {}

TSheetChart& TSheetCharts::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::ERangeError("List index out of bounds");
  return *items_[static_cast<size_t>(index)];
}

TSheetChart& TSheetCharts::Add() {
  auto chart = std::make_unique<TSheetChart>(pictures_, fonts_, formulas_);
  chart->Chart().FillNew(chart->Root(), values_sheet_ ? values_sheet_() : std::u16string());
  items_.push_back(std::move(chart));
  return *items_.back();
}

void TSheetCharts::Delete(int32_t index) {
  Items(index);
  items_.erase(items_.begin() + index);
}

void TSheetCharts::WriteChart(int32_t index, TRecordWriter& writer) {
  TSheetChart& chart = Items(index);
  writing_index_ = index;
  try {
    chart.Root().WriteRecords(writer);
  } catch (...) {
    writing_index_ = -1;
    throw;
  }
  writing_index_ = -1;
}

}  // namespace workbook
