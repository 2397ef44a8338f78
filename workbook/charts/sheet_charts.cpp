#include "workbook/charts/sheet_charts.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/scope_guard.h"
#include "workbook/drawing/escher_drawing.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

// The window settings of a chart sheet, which readers require in its substream (an embedded
// chart has none): the short form of WINDOW2 without the zoom and reserved fields. Options:
// default gridline colour, outline symbols, shown in the window; the colour index automatic.
constexpr size_t kChartWindow2Length = 10;
constexpr uint16_t kChartWindow2Options = 0x04A0;
constexpr uint32_t kAutomaticColorIndex = 64;

void AddChartSheetWindow(TChartRecord& root) {
  const int32_t eof = root.IndexOfRecord(kIdEof);
  TChartRecord& window = root.InsertRecord(eof, kIdWindow2, kChartWindow2Length, false);
  rtl::StoreLE16(window.Data().data(), kChartWindow2Options);
  rtl::StoreLE32(window.Data().data() + 6, kAutomaticColorIndex);
}

}  // namespace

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
  AddChartSheetWindow(chart->Root());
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
  auto done = rtl::ScopeExit([&] { writing_index_ = -1; });
  chart.Root().WriteRecords(writer);
}

}  // namespace workbook
