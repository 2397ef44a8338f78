#pragma once
// The built-in record templates from which new parts of a chart's record tree are made: the
// whole chart substream (0, and from its entry 22 the children of a series, 2), the legend text
// (1), the data-point formats (3) and the chart groups (4 to 10). Record id 0xF001 in a template
// is no record but the instruction to include template 1 at that point.

#include <cstdint>
#include <span>
#include <vector>

namespace workbook {

inline constexpr uint16_t kIncludeLegendTemplate = 0xF001;

struct TDefaultRecord {
  uint16_t rec_id = 0;
  std::vector<uint8_t> data;
};

struct TChartTemplate {
  std::span<const TDefaultRecord> entries;
  size_t first = 0;
};

// The template and first entry of a kind; empty entries for a kind that has none.
TChartTemplate ChartTemplate(int32_t kind);

}  // namespace workbook
