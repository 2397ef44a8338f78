#pragma once
// TDrwChart: a chart embedded on a worksheet, the drawing item of a chart shape with the views of
// its record tree. TDrwCharts: the sheet's collection of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbook/charts/chart_content.h"
#include "workbook/drawing/drawing_anchor.h"

namespace workbook {

class TFormulaHandler;
class TShapeOutsideMsoChart;

class TDrwChart : public TDrwAnchor, public TChartContent {
 public:
  TDrwChart(int32_t id, TShapeClientAnchor* shape, TFormulaHandler* formulas)
      : TDrwAnchor(id, shape), TChartContent(formulas) {}

  // The object data of the chart's shape.
  TShapeOutsideMsoChart& ChartData() const;
};

class TDrwCharts {
 public:
  // sheet_name gives the name of the sheet the collection belongs to.
  TDrwCharts(std::function<std::u16string()> sheet_name, TFormulaHandler* formulas, TEscherDrawing& drawing);
  TDrwCharts(const TDrwCharts&) = delete;
  TDrwCharts& operator=(const TDrwCharts&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TDrwChart& Items(int32_t index) const;
  // A new chart shape with the whole-chart template, its series over A1:A10 of the sheet; the
  // item is named "Chart " and its ID.
  TDrwChart& Add();
  // An item for a chart shape of a loaded drawing, bound to the shape's record tree.
  TDrwChart& AddShape(TShapeClientAnchor& shape);

 private:
  TDrwChart& NewItem(TShapeClientAnchor& shape);

  std::function<std::u16string()> sheet_name_;
  TFormulaHandler* formulas_;
  TEscherDrawing& drawing_;
  std::vector<std::unique_ptr<TDrwChart>> items_;
  int32_t next_id_ = 0;
};

}  // namespace workbook
