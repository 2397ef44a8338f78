// A chart substream as a workbook file brings it: loading builds a record tree or raises the
// workbook writer's error, binding the chart views (gel frames among them) to the tree does the
// same, and a tree that loads and binds writes out again. Never a read past the records, a deep
// recursion or an unbounded allocation.
//
// The input: the records of the chart substream.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "workbook/charts/chart_content.h"
#include "workbook/charts/testing/chart_tree_owner.h"
#include "workbook/drawing/biff_record_cursor.h"
#include "workbook/drawing/testing/record_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  workbook::testing::ChartTreeOwner owner;
  owner.Fonts().Add();
  try {
    workbook::TBiffRecordCursor cursor(std::span<const uint8_t>(data, size));
    owner.Root().ReadRecords(cursor, owner.Fonts());
    workbook::TChartContent chart(nullptr);
    chart.Bind(&owner.Root());
    if (chart.PlotArea().HasData() && chart.PlotArea().Style() != nullptr) {
      KORVEX_FUZZ_CHECK(chart.PlotArea().Has3D() == chart.PlotArea().Style()->Chart3D().HasData());
    }
    workbook::testing::RecordCapture capture;
    owner.Root().WriteRecords(capture.Writer());
    capture.Bytes();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
