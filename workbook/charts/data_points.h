#pragma once
// TDataPoint views a DATAFORMAT node: the formats of one point of a series (or, with point
// number 0xFFFF of a series or 0xFFFD of a chart group, of all its points).

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/charts/record_object.h"

namespace workbook {

using TChartDataLabels = uint8_t;
inline constexpr TChartDataLabels cdlValue = 0x01;
inline constexpr TChartDataLabels cdlValuePercent = 0x02;
inline constexpr TChartDataLabels cdlSmoothedLine = 0x04;
inline constexpr TChartDataLabels cdlCategory = 0x08;
inline constexpr TChartDataLabels cdlBubbleSize = 0x10;

class TDataPoint {
 public:
  // Raises "DATAFORMAT has no child records" for a node without children; null unbinds.
  void Attach(TChartRecord* node);
  TChartRecord* Record() const { return node_; }
  bool HasData() const { return node_ != nullptr; }

  TLineFormat& LineFormat() { return line_; }
  TAreaFormat& AreaFormat() { return area_; }
  TMarkerFormat& MarkerFormat() { return marker_; }

  int32_t PointIndex() const;
  // Raises "Point index out of range." below 0.
  void SetPointIndex(int32_t index);
  TChartDataLabels DataLabels() const;
  void SetDataLabels(TChartDataLabels labels);
  int32_t Explosion() const;
  // 0 to 100, else "Value out of range".
  void SetExplosion(int32_t percent);

 private:
  TChartRecord& Need(TChartRecord* node) const;

  TChartRecord* node_ = nullptr;
  TChartRecord* pie_format_ = nullptr;
  TChartRecord* attached_label_ = nullptr;
  TLineFormat line_;
  TAreaFormat area_;
  TMarkerFormat marker_;
};

class TDataPoints {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TDataPoint& Items(int32_t index) const;
  TDataPoint& Add();
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TDataPoint>> items_;
};

}  // namespace workbook
