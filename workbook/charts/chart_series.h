#pragma once
// TXLSChartSerie views a SERIES node: its name, values, categories and bubble sizes as formulas
// of its AI children, its default data point and the other data points it holds.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/charts/data_points.h"

namespace workbook {

class TChartRecord;
class TFormulaHandler;

enum TSerieItemGeomtery : uint8_t {
  sigDefault,
  sigCylinder,
  sigPyramid,
  sigChoppedPyramid,
  sigCone,
  sigChoppedCone,
  sigLast
};

// A series name is held in a SERIESTEXT record of at most this many characters.
inline constexpr size_t kMaxSerieNameLength = 255;

class TXLSChartSerie {
 public:
  explicit TXLSChartSerie(TFormulaHandler* formulas) : formulas_(formulas) {}

  // Notes the AI children by id, binds the default data point (point number 0xFFFF) and makes a
  // data-point view for every other DATAFORMAT child.
  void Attach(TChartRecord* node);
  TChartRecord* Record() const { return node_; }

  TDataPoint& DefDataPoint() { return def_data_point_; }
  TDataPoints& DataPoints() { return data_points_; }

  // The formulas of AI 1, 3 and 2 as text; "Property has no data" without that AI. Writing one
  // also sets the SERIES record's count of values, bubble sizes or categories to the number
  // of cells the formula names; categories left to the reader count as many as the values.
  // An empty text leaves the AI without a formula.
  std::u16string Values() const { return GetFormula(1); }
  void SetValues(std::u16string_view text) { SetFormula(1, text); }
  std::u16string Values2() const { return GetFormula(3); }
  void SetValues2(std::u16string_view text) { SetFormula(3, text); }
  std::u16string Category() const { return GetFormula(2); }
  void SetCategory(std::u16string_view text) { SetFormula(2, text); }
  // A name in double quotes is a text of its own (SERIESTEXT), any other a formula.
  std::u16string SerieName() const;
  void SetSerieName(std::u16string_view name);

  bool HasDefDataPoint() const;
  // True appends the data-point formats to the default data point; False removes them again.
  void SetHasDefDataPoint(bool on);
  TSerieItemGeomtery Geomtery() const;
  void SetGeomtery(TSerieItemGeomtery geometry);

 private:
  friend class TXLSChartSeries;

  TChartRecord& Ai(int32_t ai_id) const;
  std::u16string GetFormula(int32_t ai_id) const;
  void SetFormula(int32_t ai_id, std::u16string_view text);
  void StoreTokens(int32_t ai_id, std::span<const uint8_t> tokens);
  // The cells the formula of an AI names; nothing when that is not known.
  std::optional<int64_t> FormulaCells(int32_t ai_id) const;
  void UpdatePointCounts();
  void Rebind();

  TFormulaHandler* formulas_;
  TChartRecord* node_ = nullptr;
  int32_t ai_at_[4] = {-1, -1, -1, -1};
  TChartRecord* geometry_ = nullptr;
  TDataPoint def_data_point_;
  TDataPoints data_points_;
};

class TXLSChartSeries {
 public:
  // The node whose children the series are (the CHART record) and the formula handler of
  // their formulas; binding a chart sets them.
  void SetChart(TChartRecord* chart, TFormulaHandler* formulas);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TXLSChartSerie& Items(int32_t index) const;
  // A new series after the last one, made from the series template and bound: no values yet
  // (the caller names its ranges), its data-point formats numbered as the series' place.
  // "Can not find CHART record." for a collection of no chart.
  TXLSChartSerie& Add();
  // A view bound to an existing SERIES node (binding a chart).
  TXLSChartSerie& AddView(TChartRecord& node);
  void Clear() { items_.clear(); }

 private:
  TChartRecord* chart_ = nullptr;
  TFormulaHandler* formulas_ = nullptr;
  std::vector<std::unique_ptr<TXLSChartSerie>> items_;
};

}  // namespace workbook
