/*
 * TChartText binds to a TEXT node and keeps the font of its FONTX child, reading the colour index
 * at offset 26 and clearing flag bits in the word at offset 24 when a colour is set. TChartLabel
 * keeps pointers to the POS, AI, OBJECTLINK and SERIESTEXT children of its text node. TChartLabels
 * owns its labels through unique_ptr, so a reference from Add or Items stays valid as the list
 * grows, until Clear.
 */
#include "workbook/charts/chart_texts.h"

#include "platform/rtl/exception.h"
#include "workbook/charts/chart_record.h"
#include "workbook/records/record_ids.h"

namespace workbook {

void TChartText::Attach(TChartRecord* node) {
  TRecordObject::Attach(node);
  // Reset before the scan so that rebinding to a node without FONTX, or to null, drops the
  // previous font.
  font_ = nullptr;
  if (node == nullptr) return;
  for (int32_t i = 0; i < node->Count(); ++i) {
    // The loop does not stop at a match, so with several FONTX children the last one wins.
    if (node->Items(i).RecId() == kIdChartFontX) font_ = node->Items(i).Font();
  }
}

TExcelColor TChartText::Color() const {
  return GetColor(26);
}

void TChartText::SetColor(TExcelColor color) {
  SetWord(26, color);
  SetWord(24, static_cast<uint16_t>(GetWord(24) & ~0x0021));
}

// text is dereferenced without a check, so it must not be null.
void TChartLabel::Attach(TChartRecord* text) {
  text_ = text;
  pos_ = text->FindRecord(kIdChartPos);
  ai_ = text->FindRecord(kIdChartAi);
  object_link_ = text->FindRecord(kIdChartObjectLink);
  series_text_ = text->FindRecord(kIdChartSeriesText);
}

TChartLabel& TChartLabels::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::ERangeError("List index out of bounds");
  return *items_[static_cast<size_t>(index)];
}

TChartLabel& TChartLabels::Add() {
  return *items_.emplace_back(std::make_unique<TChartLabel>());
}

}  // namespace workbook
