#include "workbook/charts/chart_series.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/charts/chart_record.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

constexpr char kSerieNoData[] = "Property has no data";
constexpr size_t kAiHeader = 8;
constexpr int32_t kMaxSeriesFormula = 8224;
constexpr uint16_t kSerieDefaultPoint = 0xFFFF;
constexpr uint16_t kGeometryCodes[] = {0x0000, 0x0001, 0x0100, 0x0200, 0x0101, 0x0201};
// The records that the data-point formats template adds, in its order.
constexpr uint16_t kPointFormatIds[] = {kIdChart3DBarShape, kIdChartLineFormat, kIdChartAreaFormat,
                                        kIdChartPieFormat, kIdChartMarkerFormat};

}  // namespace

void TXLSChartSerie::Attach(TChartRecord* node) {
  node_ = node;
  std::fill(std::begin(ai_at_), std::end(ai_at_), -1);
  geometry_ = nullptr;
  def_data_point_.Attach(nullptr);
  data_points_.Clear();
  if (node == nullptr) return;
  for (int32_t i = 0; i < node->Count(); ++i) {
    TChartRecord& child = node->Items(i);
    if (child.RecId() == kIdChartAi && child.Length() >= 1 && child.Data()[0] < 4) {
      int32_t& at = ai_at_[child.Data()[0]];
      if (at < 0) at = i;
    } else if (child.RecId() == kIdChartDataFormat) {
      if (child.Length() < 2) throw EXLSError("Invalid record");
      if (rtl::LoadLE16(child.Data().data()) == kSerieDefaultPoint) {
        def_data_point_.Attach(&child);
        if (child.Items(0).RecId() == kIdChart3DBarShape) geometry_ = &child.Items(0);
      } else {
        data_points_.Add().Attach(&child);
      }
    }
  }
}

void TXLSChartSerie::Rebind() {
  Attach(node_);
}

TChartRecord& TXLSChartSerie::Ai(int32_t ai_id) const {
  if (node_ == nullptr || ai_at_[ai_id] < 0) throw EXLSError(kSerieNoData);
  TChartRecord& ai = node_->Items(ai_at_[ai_id]);
  if (ai.Length() < kAiHeader) throw EXLSError("Invalid record");
  return ai;
}

std::u16string TXLSChartSerie::GetFormula(int32_t ai_id) const {
  TChartRecord& ai = Ai(ai_id);
  const uint16_t length = rtl::LoadLE16(&ai.Data()[6]);
  if (length == 0) return {};
  if (length > ai.Length() - kAiHeader) throw EXLSError("Invalid record");
  if (formulas_ == nullptr) throw EXLSError(kSerieNoData);
  return rtl::Utf8ToUtf16(formulas_->DecodeFormula(ai.Data().subspan(kAiHeader, length)));
}

void TXLSChartSerie::SetFormula(int32_t ai_id, std::u16string_view text) {
  TChartRecord& ai = Ai(ai_id);
  if (formulas_ == nullptr) throw EXLSError(kSerieNoData);
  const std::vector<uint8_t> tokens = formulas_->EncodeFormula(text, 0, kMaxSeriesFormula);
  std::vector<uint8_t>& data = ai.Bytes();
  data.resize(kAiHeader);
  data.insert(data.end(), tokens.begin(), tokens.end());
  data[1] = tokens.empty() ? 1 : 2;
  rtl::StoreLE16(&data[6], static_cast<uint16_t>(tokens.size()));
}

std::u16string TXLSChartSerie::SerieName() const {
  TChartRecord& ai = Ai(0);
  if (ai.Data()[1] != 1) return GetFormula(0);
  const int32_t next = ai_at_[0] + 1;
  if (next >= node_->Count() || node_->Items(next).RecId() != kIdChartSeriesText) return {};
  const TChartRecord& text = node_->Items(next);
  if (text.Length() < 4) return {};
  const size_t count = std::min<size_t>(text.Data()[2], (text.Length() - 4) / 2);
  std::u16string name;
  for (size_t i = 0; i < count; ++i)
    name.push_back(static_cast<char16_t>(rtl::LoadLE16(&text.Data()[4 + 2 * i])));
  if (name.empty()) return name;
  return u"\"" + name + u"\"";
}

void TXLSChartSerie::SetSerieName(std::u16string_view name) {
  if (name.empty() || name.front() != u'"') {
    SetFormula(0, name);
    return;
  }
  TChartRecord& ai = Ai(0);
  name.remove_prefix(1);
  if (!name.empty() && name.back() == u'"') name.remove_suffix(1);
  if (name.size() > kMaxSerieNameLength) throw EXLSError("Serie name more than 255 characters");
  const int32_t next = ai_at_[0] + 1;
  if (next >= node_->Count()) return;  // nothing follows the name to hold the text
  TChartRecord* text = &node_->Items(next);
  if (text->RecId() != kIdChartSeriesText) {
    text = &node_->InsertRecord(next, kIdChartSeriesText, 3, false);
    for (int32_t& at : ai_at_) {
      if (at >= next) ++at;
    }
  }
  std::vector<uint8_t>& data = text->Bytes();
  data.assign(4 + 2 * name.size(), 0);
  data[2] = static_cast<uint8_t>(name.size());
  data[3] = 1;
  for (size_t i = 0; i < name.size(); ++i) rtl::StoreLE16(&data[4 + 2 * i], static_cast<uint16_t>(name[i]));
  ai.Data()[1] = 1;
}

bool TXLSChartSerie::HasDefDataPoint() const {
  if (!def_data_point_.HasData()) throw EXLSError(kSerieNoData);
  return def_data_point_.Record()->Count() > 2;
}

void TXLSChartSerie::SetHasDefDataPoint(bool on) {
  if (on == HasDefDataPoint()) return;
  TChartRecord& point = *def_data_point_.Record();
  if (on) {
    point.AddDefaultRecords(3);
  } else {
    const int32_t formats = static_cast<int32_t>(std::size(kPointFormatIds));
    bool added_by_template = point.Count() > formats;
    for (int32_t i = 0; added_by_template && i < formats; ++i) {
      added_by_template = point.Items(point.Count() - formats + i).RecId() == kPointFormatIds[i];
    }
    // Either the formats the template appended go, or all but the first child.
    const int32_t keep = added_by_template ? point.Count() - formats : 1;
    while (point.Count() > keep) point.DeleteChild(point.Items(point.Count() - 1));
  }
  Rebind();
}

TSerieItemGeomtery TXLSChartSerie::Geomtery() const {
  if (geometry_ == nullptr || geometry_->Length() < 2) return sigDefault;
  const uint16_t code = rtl::LoadLE16(geometry_->Data().data());
  for (size_t i = 0; i < std::size(kGeometryCodes); ++i) {
    if (kGeometryCodes[i] == code) return static_cast<TSerieItemGeomtery>(i);
  }
  return sigDefault;
}

void TXLSChartSerie::SetGeomtery(TSerieItemGeomtery geometry) {
  if (geometry_ == nullptr || geometry_->Length() < 2 || geometry >= sigLast) return;
  rtl::StoreLE16(geometry_->Data().data(), kGeometryCodes[geometry]);
}

TXLSChartSerie& TXLSChartSeries::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::ERangeError("List index out of bounds");
  return *items_[static_cast<size_t>(index)];
}

TXLSChartSerie& TXLSChartSeries::Add(TFormulaHandler* formulas) {
  return *items_.emplace_back(std::make_unique<TXLSChartSerie>(formulas));
}

}  // namespace workbook
