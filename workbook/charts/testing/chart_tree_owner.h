#pragma once
// Test support: the owner of a chart record tree standing alone, with fonts of its own and an
// optional drawing on a drawing group of its own.

#include <memory>

#include "workbook/charts/chart_record.h"
#include "workbook/drawing/escher_drawing.h"
#include "workbook/drawing/escher_group.h"
#include "workbook/formats/fonts.h"

namespace workbook::testing {

class ChartTreeOwner : public TChartTreeOwner {
 public:
  ChartTreeOwner() : root_(TChartRecord::CreateRoot(this)) {}

  TChartRecord& Root() { return *root_; }
  TXFonts& Fonts() override { return fonts_; }
  TEscherDrawing* ChartDrawing() override { return drawing_.get(); }
  bool EnsureChartDrawing() override {
    if (drawing_ != nullptr) return false;
    drawing_ = std::make_unique<TEscherDrawing>(group_, fonts_, nullptr);
    drawing_->EnsureRegistered();
    return true;
  }
  void ReadChartDrawing(TBiffRecordCursor& records) override {
    drawing_ = std::make_unique<TEscherDrawing>(group_, fonts_, nullptr);
    drawing_->ReadRecords(records);
  }

 private:
  TXFonts fonts_;
  TEscherGroup group_;
  std::unique_ptr<TEscherDrawing> drawing_;
  std::unique_ptr<TChartRecord> root_;
};

}  // namespace workbook::testing
