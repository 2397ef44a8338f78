/*
 * TDrwCharts makes and owns the chart items of a sheet's drawing. Add creates a new chart shape
 * and fills its record tree from the template, using the sheet name. AddShape wraps an existing
 * chart shape and binds to the tree it already holds. Both paths go through NewItem, which hands
 * out the next ID and names the item "Chart " plus that ID.
 */
#include "workbook/charts/drw_charts.h"

#include "workbook/charts/chart_shape.h"
#include "workbook/common/xls_error.h"

namespace workbook {

TShapeOutsideMsoChart& TDrwChart::ChartData() const {
  auto* data = dynamic_cast<TShapeOutsideMsoChart*>(Shape().ObjectData());
  if (data == nullptr) throw EXLSError("Chart record parent is not of excpected type");
  return *data;
}

TDrwCharts::TDrwCharts(std::function<std::u16string()> sheet_name, TFormulaHandler* formulas,
                       TEscherDrawing& drawing)
    : sheet_name_(std::move(sheet_name)), formulas_(formulas), drawing_(drawing) {}

TDrwChart& TDrwCharts::Items(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseItemIndex(index);
  return *items_[static_cast<size_t>(index)];
}

TDrwChart& TDrwCharts::NewItem(TShapeClientAnchor& shape) {
  // IDs start at 0 and the counter only ever increments here, so IDs are not reused.
  const int32_t id = next_id_++;
  auto item = std::make_unique<TDrwChart>(id, &shape, formulas_);
  item->SetName("Chart " + std::to_string(id));
  items_.push_back(std::move(item));
  return *items_.back();
}

TDrwChart& TDrwCharts::Add() {
  TShapeClientAnchor& shape = AddChart(drawing_);
  TDrwChart& chart = NewItem(shape);
  // Without a sheet-name callback the template is filled with an empty sheet name.
  chart.FillNew(chart.ChartData().Root(), sheet_name_ ? sheet_name_() : std::u16string());
  return chart;
}

TDrwChart& TDrwCharts::AddShape(TShapeClientAnchor& shape) {
  // The type is checked before NewItem, so a rejected shape neither consumes an ID nor leaves an
  // item behind.
  if (dynamic_cast<TShapeOutsideMsoChart*>(shape.ObjectData()) == nullptr) {
    throw EXLSError("Chart record parent is not of excpected type");
  }
  TDrwChart& chart = NewItem(shape);
  chart.Bind(&chart.ChartData().Root());
  return chart;
}

}  // namespace workbook
