#pragma once
// The texts of a chart: TChartText views a TEXT node and its font; TChartLabel notes a TEXT node
// that stands as a label and the records among its children.

#include <memory>
#include <vector>

#include "workbook/charts/record_object.h"

namespace workbook {

class TXFont;

class TChartText : public TRecordObject {
 public:
  void Attach(TChartRecord* node) override;

  // The font of the last FONTX child; null when there is none.
  TXFont* Font() const { return font_; }
  // The text colour index; 64 for any stored value above 64.
  TExcelColor Color() const;
  // Stores the index and clears the automatic bits 0 and 5 of the flags.
  void SetColor(TExcelColor color);

 private:
  TXFont* font_ = nullptr;
};

class TChartLabel {
 public:
  void Attach(TChartRecord* text);

  TChartRecord* Text() const { return text_; }
  TChartRecord* Pos() const { return pos_; }
  TChartRecord* Ai() const { return ai_; }
  TChartRecord* ObjectLink() const { return object_link_; }
  TChartRecord* SeriesText() const { return series_text_; }

 private:
  TChartRecord* text_ = nullptr;
  TChartRecord* pos_ = nullptr;
  TChartRecord* ai_ = nullptr;
  TChartRecord* object_link_ = nullptr;
  TChartRecord* series_text_ = nullptr;
};

class TChartLabels {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TChartLabel& Items(int32_t index) const;
  TChartLabel& Add();
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TChartLabel>> items_;
};

}  // namespace workbook
