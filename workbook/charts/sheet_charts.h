#pragma once
// TSheetCharts: the workbook's chart sheets. Each TSheetChart holds a chart's record tree with
// the views over it, the chart's own drawing once it needs one, and the place among the
// worksheets where the file writer lists and writes it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbook/charts/chart_content.h"
#include "workbook/charts/chart_record.h"

namespace workbook {

class TEscherDrawing;
class TEscherGroup;
class TFormulaHandler;
class TRecordWriter;
class TXFonts;

class TSheetChart : public TChartTreeOwner {
 public:
  TSheetChart(TEscherGroup& pictures, TXFonts& fonts, TFormulaHandler* formulas);
  ~TSheetChart() override;

  // The sheet position before which the chart sheet is listed; 0 or less lists it first.
  int32_t SheetIndex() const { return sheet_index_; }
  void SetSheetIndex(int32_t index) { sheet_index_ = index; }
  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string_view name) { name_ = name; }
  // The chart's own drawing; null until one is needed.
  TEscherDrawing* Drawing() const { return drawing_.get(); }

  TChartRecord& Root() { return *root_; }
  TChartContent& Chart() { return content_; }

  TXFonts& Fonts() override { return fonts_; }
  TEscherDrawing* ChartDrawing() override { return drawing_.get(); }
  bool EnsureChartDrawing() override;
  void ReadChartDrawing(TBiffRecordCursor& records) override;

 private:
  TEscherGroup& pictures_;
  TXFonts& fonts_;
  int32_t sheet_index_ = 0;
  std::u16string name_ = u"Chart";
  std::unique_ptr<TEscherDrawing> drawing_;
  std::unique_ptr<TChartRecord> root_;
  TChartContent content_;
};

class TSheetCharts {
 public:
  // values_sheet names the worksheet the series of a new chart sheet read from.
  TSheetCharts(TEscherGroup& pictures, TXFonts& fonts, TFormulaHandler* formulas,
               std::function<std::u16string()> values_sheet);
  TSheetCharts(const TSheetCharts&) = delete;
  TSheetCharts& operator=(const TSheetCharts&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TSheetChart& Items(int32_t index) const;
  // A new chart sheet "Chart" filled from the whole-chart template.
  TSheetChart& Add();
  void Delete(int32_t index);
  // The chart sheet being written, -1 outside a write.
  int32_t WritingIndex() const { return writing_index_; }
  // Writes the substream of chart sheet index.
  void WriteChart(int32_t index, TRecordWriter& writer);

 private:
  TEscherGroup& pictures_;
  TXFonts& fonts_;
  TFormulaHandler* formulas_;
  std::function<std::u16string()> values_sheet_;
  std::vector<std::unique_ptr<TSheetChart>> items_;
  int32_t writing_index_ = -1;
};

}  // namespace workbook
