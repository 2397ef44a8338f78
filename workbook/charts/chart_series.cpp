/*
 * Keeps views over a chart's SERIES records. TXLSChartSerie indexes a SERIES node's children once,
 * in Attach: the first AI of each id, the default DATAFORMAT with its bar-shape child, and every
 * other DATAFORMAT. It then reads and writes their bytes through those indexes. Formula properties
 * go through the shared TFormulaHandler, and each change to values, categories or bubble sizes
 * rewrites the point counts in the SERIES record. Methods that add or remove children either shift
 * the stored indexes themselves or call Rebind, since the indexes go stale once the child list
 * changes. TXLSChartSeries owns one view per SERIES and builds new series from the chart template.
 */
#include "workbook/charts/chart_series.h"

#include <algorithm>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/charts/chart_record.h"
#include "workbook/charts/chart_templates.h"
#include "workbook/charts/series_ranges.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

// The error raised when a property's record is absent or no formula handler is set.
constexpr char kSerieNoData[] = "Property has no data";
// AI ids.
constexpr int32_t kAiName = 0;
constexpr int32_t kAiValues = 1;
constexpr int32_t kAiCategories = 2;
constexpr int32_t kAiBubbleSizes = 3;
// SERIES data: the point counts of categories, values and bubble sizes.
constexpr size_t kSeriesLength = 12;
// Byte offsets of 16-bit little-endian counts inside the 12-byte SERIES data; UpdatePointCounts
// leaves a shorter record untouched.
constexpr size_t kCategoryCountAt = 4;
constexpr size_t kValueCountAt = 6;
constexpr size_t kBubbleCountAt = 10;
// The template kind of a series' children; its SERIES record stands two entries before them.
constexpr int32_t kSeriesTemplate = 2;
// An AI's fixed part. Byte 0 is its id, byte 1 the kind StoreTokens sets (1 without tokens, 2 with
// them), and bytes 6-7 the token length; the tokens follow.
constexpr size_t kAiHeader = 8;
// The limit handed to EncodeFormula for every series formula.
constexpr int32_t kMaxSeriesFormula = 8224;
// The point number, in the first two bytes of a DATAFORMAT, that marks a series' default data
// point rather than a single point.
constexpr uint16_t kSerieDefaultPoint = 0xFFFF;
// Bar-shape codes indexed by TSerieItemGeomtery from sigDefault to sigChoppedCone; Geomtery maps a
// code back by its place, so this order must match the enum.
constexpr uint16_t kGeometryCodes[] = {0x0000, 0x0001, 0x0100, 0x0200, 0x0101, 0x0201};
// The records that the data-point formats template adds, in its order.
constexpr uint16_t kPointFormatIds[] = {kIdChart3DBarShape, kIdChartLineFormat, kIdChartAreaFormat,
                                        kIdChartPieFormat, kIdChartMarkerFormat};

// The children of CHART that come before its series.
bool IsBeforeFirstSeries(uint16_t rec_id) {
  // Add skips these only when the chart has no SERIES yet, so a first series lands after them.
  return rec_id == kIdScl || rec_id == kIdChartPlotGrowth || rec_id == kIdChartFrame;
}

}  // namespace

// Every index and view is reset before the scan, so attaching null leaves no stale positions. Only
// the first AI of each id 0-3 is kept, and an AI whose id byte is 4 or more is ignored. Among
// DATAFORMATs, a later default point replaces an earlier one, while each other point gets its own
// view in order.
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
      // A DATAFORMAT must hold its point number; a shorter one stops the scan with an error,
      // keeping the indexes found so far.
      if (child.Length() < 2) throw EXLSError("Invalid record");
      if (rtl::LoadLE16(child.Data().data()) == kSerieDefaultPoint) {
        def_data_point_.Attach(&child);
        // The bar shape is taken only as the default point's first child; otherwise geometry_
        // stays null and Geomtery reads sigDefault.
        if (child.Items(0).RecId() == kIdChart3DBarShape) geometry_ = &child.Items(0);
      } else {
        data_points_.Add().Attach(&child);
      }
    }
  }
}

// Rebuilds every index from the same node, as needed after children are added or removed.
void TXLSChartSerie::Rebind() {
  Attach(node_);
}

// Resolves an AI by id through the Attach index. A missing AI and an unbound view both raise
// kSerieNoData, and an AI shorter than its 8-byte header is rejected so callers may read bytes
// 0-7. ai_id must be 0-3, since it indexes ai_at_ directly.
TChartRecord& TXLSChartSerie::Ai(int32_t ai_id) const {
  if (node_ == nullptr || ai_at_[ai_id] < 0) throw EXLSError(kSerieNoData);
  TChartRecord& ai = node_->Items(ai_at_[ai_id]);
  if (ai.Length() < kAiHeader) throw EXLSError("Invalid record");
  return ai;
}

// A token length of 0 means no formula and reads as empty text before the handler is needed, while
// a length past the record's end is rejected. For example, a 20-byte AI with length 12 decodes
// bytes 8 to 19.
std::u16string TXLSChartSerie::GetFormula(int32_t ai_id) const {
  TChartRecord& ai = Ai(ai_id);
  const uint16_t length = rtl::LoadLE16(&ai.Data()[6]);
  if (length == 0) return {};
  if (length > ai.Length() - kAiHeader) throw EXLSError("Invalid record");
  if (formulas_ == nullptr) throw EXLSError(kSerieNoData);
  return rtl::Utf8ToUtf16(formulas_->DecodeFormula(ai.Data().subspan(kAiHeader, length)));
}

void TXLSChartSerie::SetFormula(int32_t ai_id, std::u16string_view text) {
  Ai(ai_id);  // a series without that AI has no such property, whatever the handler
  if (formulas_ == nullptr) throw EXLSError(kSerieNoData);
  // An empty text takes the formula away, as an AI without one reads as an empty text.
  StoreTokens(ai_id,
              text.empty() ? std::vector<uint8_t>() : formulas_->EncodeFormula(text, 0, kMaxSeriesFormula));
}

// Truncates the AI to its header and appends the tokens, so the record becomes 8 bytes plus the
// token count, with byte 1 and the length field kept in step. The name (AI 0) has no point count,
// so only the other ids recount the SERIES record.
void TXLSChartSerie::StoreTokens(int32_t ai_id, std::span<const uint8_t> tokens) {
  std::vector<uint8_t>& data = Ai(ai_id).Bytes();
  data.resize(kAiHeader);
  data.insert(data.end(), tokens.begin(), tokens.end());
  data[1] = tokens.empty() ? 1 : 2;
  rtl::StoreLE16(&data[6], static_cast<uint16_t>(tokens.size()));
  if (ai_id != kAiName) UpdatePointCounts();
}

// Unlike Ai, a missing, short or inconsistent AI yields nothing instead of an error.
// UpdatePointCounts can therefore run over every id and leave alone any count it cannot work out.
std::optional<int64_t> TXLSChartSerie::FormulaCells(int32_t ai_id) const {
  if (ai_at_[ai_id] < 0) return std::nullopt;
  const TChartRecord& ai = node_->Items(ai_at_[ai_id]);
  if (ai.Length() < kAiHeader) return std::nullopt;
  const uint16_t length = rtl::LoadLE16(&ai.Data()[6]);
  if (length > ai.Length() - kAiHeader) return std::nullopt;
  return CountReferencedCells(ai.Data().subspan(kAiHeader, length));
}

// Values are stored before categories because a category count of 0 copies the value count just
// written. Each count is clamped to 65535, so a formula naming 70000 cells stores 65535; with no
// result, the old count stays. For example, values over ten cells with categories counted as 0 set
// both counts to 10.
void TXLSChartSerie::UpdatePointCounts() {
  if (node_ == nullptr || node_->Length() < kSeriesLength) return;
  uint8_t* data = node_->Data().data();
  auto store = [&](size_t at, std::optional<int64_t> cells) {
    if (cells) rtl::StoreLE16(data + at, static_cast<uint16_t>(std::min<int64_t>(*cells, UINT16_MAX)));
  };
  store(kValueCountAt, FormulaCells(kAiValues));
  // Categories left to the reader are numbered 1, 2, ... for every value.
  const std::optional<int64_t> categories = FormulaCells(kAiCategories);
  store(kCategoryCountAt,
        categories == 0 ? std::optional<int64_t>(rtl::LoadLE16(data + kValueCountAt)) : categories);
  store(kBubbleCountAt, FormulaCells(kAiBubbleSizes));
}

// When byte 1 of the name AI is not 1, the name is a formula read through GetFormula. Otherwise
// the text comes from a SERIESTEXT directly after the AI: byte 2 holds the character count and
// UTF-16 units start at byte 4. The result is wrapped in double quotes so SetSerieName can tell it
// from a formula, and an absent or empty text gives an empty string.
std::u16string TXLSChartSerie::SerieName() const {
  TChartRecord& ai = Ai(0);
  if (ai.Data()[1] != 1) return GetFormula(0);
  const int32_t next = ai_at_[0] + 1;
  if (next >= node_->Count() || node_->Items(next).RecId() != kIdChartSeriesText) return {};
  const TChartRecord& text = node_->Items(next);
  if (text.Length() < 4) return {};
  // A count larger than the record holds is cut to what is there; for example, count 10 in a
  // 12-byte record reads 4 characters.
  const size_t count = std::min<size_t>(text.Data()[2], (text.Length() - 4) / 2);
  std::u16string name;
  for (size_t i = 0; i < count; ++i)
    name.push_back(static_cast<char16_t>(rtl::LoadLE16(&text.Data()[4 + 2 * i])));
  if (name.empty()) return name;
  return u"\"" + name + u"\"";
}

// A leading quote marks a literal name, and anything else, including an empty name, goes to
// SetFormula on AI 0. One closing quote is stripped if present, so "Sales" and "Sales both store
// Sales.
void TXLSChartSerie::SetSerieName(std::u16string_view name) {
  if (name.empty() || name.front() != u'"') {
    SetFormula(0, name);
    return;
  }
  TChartRecord& ai = Ai(0);
  name.remove_prefix(1);
  if (!name.empty() && name.back() == u'"') name.remove_suffix(1);
  // The check runs after the quotes are removed, so 255 characters inside quotes pass.
  if (name.size() > kMaxSerieNameLength) throw EXLSError("Serie name more than 255 characters");
  const int32_t next = ai_at_[0] + 1;
  if (next >= node_->Count()) return;  // nothing follows the name to hold the text
  TChartRecord* text = &node_->Items(next);
  if (text->RecId() != kIdChartSeriesText) {
    // A new SERIESTEXT right after the AI shifts every later child by one, so each stored index at
    // or past it moves up to keep Ai and FormulaCells on the right records.
    text = &node_->InsertRecord(next, kIdChartSeriesText, 3, false);
    for (int32_t& at : ai_at_) {
      if (at >= next) ++at;
    }
  }
  std::vector<uint8_t>& data = text->Bytes();
  // The record is rebuilt from scratch: two zero bytes, the count in byte 2, 1 in byte 3, then two
  // bytes per character. The 255 limit keeps the count within one byte.
  data.assign(4 + 2 * name.size(), 0);
  data[2] = static_cast<uint8_t>(name.size());
  data[3] = 1;
  for (size_t i = 0; i < name.size(); ++i) rtl::StoreLE16(&data[4 + 2 * i], static_cast<uint16_t>(name[i]));
  // Marks the name AI as holding text, the case SerieName checks for.
  ai.Data()[1] = 1;
}

bool TXLSChartSerie::HasDefDataPoint() const {
  if (!def_data_point_.HasData()) throw EXLSError(kSerieNoData);
  return def_data_point_.Record()->Count() > 2;
}

// HasDefDataPoint raises first when the series has no default DATAFORMAT. Turning on appends the
// data-point formats template (kind 3). Turning off checks whether the last five children are
// those formats in kPointFormatIds order; if so, exactly those go, for example seven such children
// keep two. Otherwise, or with five or fewer children, all but the first go.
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
  // geometry_ and the point views may name deleted or new children, so everything is indexed
  // again.
  Rebind();
}

// A missing or short bar-shape record, or a code not in kGeometryCodes, reads as sigDefault.
// Otherwise the code's place is the enum value, so a code at index 3 gives sigChoppedPyramid.
TSerieItemGeomtery TXLSChartSerie::Geomtery() const {
  if (geometry_ == nullptr || geometry_->Length() < 2) return sigDefault;
  const uint16_t code = rtl::LoadLE16(geometry_->Data().data());
  for (size_t i = 0; i < std::size(kGeometryCodes); ++i) {
    if (kGeometryCodes[i] == code) return static_cast<TSerieItemGeomtery>(i);
  }
  return sigDefault;
}

void TXLSChartSerie::SetGeomtery(TSerieItemGeomtery geometry) {
  // Does nothing without a bar-shape record or for sigLast and beyond, so such a series keeps
  // reading sigDefault.
  if (geometry_ == nullptr || geometry_->Length() < 2 || geometry >= sigLast) return;
  rtl::StoreLE16(geometry_->Data().data(), kGeometryCodes[geometry]);
}

TXLSChartSerie& TXLSChartSeries::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::ERangeError("List index out of bounds");
  return *items_[static_cast<size_t>(index)];
}

// Only stores both pointers. Existing views keep the handler they were built with, and only views
// made later by AddView take the new one.
void TXLSChartSeries::SetChart(TChartRecord* chart, TFormulaHandler* formulas) {
  chart_ = chart;
  formulas_ = formulas;
}

TXLSChartSerie& TXLSChartSeries::AddView(TChartRecord& node) {
  // Each view sits in its own unique_ptr, so references returned by Items and Add stay valid as
  // more series are added.
  TXLSChartSerie& serie = *items_.emplace_back(std::make_unique<TXLSChartSerie>(formulas_));
  serie.Attach(&node);
  return serie;
}

// The insert point is just after the last SERIES child, and series_index counts the series already
// there, which becomes the new one's number. For example, with SERIES at children 3 and 5, the new
// one goes at 6 with number 2.
TXLSChartSerie& TXLSChartSeries::Add() {
  if (chart_ == nullptr) throw EXLSError("Can not find CHART record.");
  // After the last series, or, in a chart of none, after its scale, plot growth and frame.
  int32_t at = 0;
  uint16_t series_index = 0;
  for (int32_t i = 0; i < chart_->Count(); ++i) {
    if (chart_->Items(i).RecId() != kIdChartSeries) continue;
    at = i + 1;
    ++series_index;
  }
  while (series_index == 0 && at < chart_->Count() && IsBeforeFirstSeries(chart_->Items(at).RecId())) ++at;
  const TChartTemplate series_template = ChartTemplate(kSeriesTemplate);
  // The series template begins at the SERIES record's first child, so the record itself is the
  // entry two before, past the BEGIN between them; its bytes seed the new record.
  const TDefaultRecord& series_record = series_template.entries[series_template.first - 2];
  TChartRecord& node = chart_->InsertRecord(at, kIdChartSeries, series_record.data.size(), false);
  std::copy(series_record.data.begin(), series_record.data.end(), node.Data().begin());
  node.AddDefaultRecords(kSeriesTemplate);
  // The template's data-point formats belong to the first series.
  for (int32_t i = 0; i < node.Count(); ++i) {
    TChartRecord& child = node.Items(i);
    // Bytes 4-5 and 6-7 of each DATAFORMAT take the series number; records shorter than 8 bytes
    // are left alone.
    if (child.RecId() != kIdChartDataFormat || child.Length() < 8) continue;
    rtl::StoreLE16(&child.Data()[4], series_index);
    rtl::StoreLE16(&child.Data()[6], series_index);
  }
  TXLSChartSerie& serie = AddView(node);
  // The template's values name a range of no particular sheet; a new series has none until
  // its ranges are given.
  serie.StoreTokens(kAiValues, {});
  return serie;
}

}  // namespace workbook
