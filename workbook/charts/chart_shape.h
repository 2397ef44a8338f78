#pragma once
// TShapeOutsideMsoChart: the object data of an embedded chart's shape. It owns the chart's record
// tree, writes it (the chart substream, BOF to EOF) right after the shape's OBJ record, and keeps
// the chart's own drawing once a gel frame needs one. AddChart is the drawing's factory of chart
// shapes.

#include <memory>

#include "workbook/charts/chart_record.h"
#include "workbook/drawing/shapes.h"

namespace workbook {

class TEscherDrawing;
class TEscherGroup;
class TShapeClientAnchor;
class TXFonts;

class TShapeOutsideMsoChart : public TShapeOutsideMso, public TChartTreeOwner {
 public:
  TShapeOutsideMsoChart(uint16_t obj_id, TEscherGroup& group, TXFonts& fonts);
  ~TShapeOutsideMsoChart() override;

  TChartRecord& Root() { return *root_; }

  // Copying a chart is not supported: "Chart Assign not implemented".
  void AssignTo(TShapeOutsideMso& dest) const override;
  std::unique_ptr<TShapeOutsideMso> NewCopy() const override;
  void ReadRecords(TBiffRecordCursor& records) override;
  void WriteRecords(TRecordWriter& writer) const override;

  TXFonts& Fonts() override { return fonts_; }
  TEscherDrawing* ChartDrawing() override { return drawing_.get(); }
  bool EnsureChartDrawing() override;
  void ReadChartDrawing(TBiffRecordCursor& records) override;

 private:
  TEscherGroup& group_;
  TXFonts& fonts_;
  std::unique_ptr<TEscherDrawing> drawing_;
  std::unique_ptr<TChartRecord> root_;
};

// A chart shape appended to the drawing's root group, with an empty record tree: anchored from
// column 2, row 1 to column 8, row 16.
TShapeClientAnchor& AddChart(TEscherDrawing& drawing);

}  // namespace workbook
