/*
 * TDataPoint binds to a DATAFORMAT node and binds its line, area and marker views to the matching
 * children, keeping the PIEFORMAT and ATTACHEDLABEL children as raw pointers. Each getter and
 * setter first passes the node it needs through Need, which raises "Property has no data." when
 * that node is unbound. It then checks that the record is long enough before touching the leading
 * bytes. TDataPoints owns its points through unique_ptr, so references stay valid until Clear.
 */
#include "workbook/charts/data_points.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/charts/chart_record.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

constexpr char kDataPointNoData[] = "Property has no data.";

}  // namespace

void TDataPoint::Attach(TChartRecord* node) {
  // The check runs before any member changes, so a failed Attach leaves the earlier binding in
  // place.
  if (node != nullptr && node->Count() == 0) throw EXLSError("DATAFORMAT has no child records");
  node_ = node;
  // With a null node every child lookup yields null, so a single path unbinds the point and all of
  // its sub-views.
  auto child = [node](uint16_t id) { return node == nullptr ? nullptr : node->FindRecord(id); };
  line_.Attach(child(kIdChartLineFormat));
  area_.Attach(child(kIdChartAreaFormat));
  marker_.Attach(child(kIdChartMarkerFormat));
  pie_format_ = child(kIdChartPieFormat);
  attached_label_ = child(kIdChartAttachedLabel);
}

TChartRecord& TDataPoint::Need(TChartRecord* node) const {
  if (node == nullptr) throw EXLSError(kDataPointNoData);
  return *node;
}

int32_t TDataPoint::PointIndex() const {
  TChartRecord& node = Need(node_);
  if (node.Length() < 2) throw EXLSError("Invalid record");
  return rtl::LoadLE16(node.Data().data());
}

void TDataPoint::SetPointIndex(int32_t index) {
  TChartRecord& node = Need(node_);
  // The range is checked before the length, so -1 raises "Point index out of range." even on a
  // short record.
  if (index < 0 || index > 0xFFFF) throw EXLSError("Point index out of range.");
  if (node.Length() < 2) throw EXLSError("Invalid record");
  rtl::StoreLE16(node.Data().data(), static_cast<uint16_t>(index));
}

TChartDataLabels TDataPoint::DataLabels() const {
  TChartRecord& node = Need(attached_label_);
  if (node.Length() < 1) throw EXLSError("Invalid record");
  return static_cast<TChartDataLabels>(node.Data()[0] & 0x1F);
}

void TDataPoint::SetDataLabels(TChartDataLabels labels) {
  TChartRecord& node = Need(attached_label_);
  if (node.Length() < 1) throw EXLSError("Invalid record");
  // The whole first byte is overwritten, so bits 5 to 7 of that byte become zero along with any
  // bits of labels above 0x1F.
  node.Data()[0] = static_cast<uint8_t>(labels & 0x1F);
}

int32_t TDataPoint::Explosion() const {
  TChartRecord& node = Need(pie_format_);
  if (node.Length() < 2) throw EXLSError("Invalid record");
  return rtl::LoadLE16(node.Data().data());
}

void TDataPoint::SetExplosion(int32_t percent) {
  TChartRecord& node = Need(pie_format_);
  // The bounds are inclusive: 100 is stored and 101 raises.
  if (percent < 0 || percent > 100) throw EXLSError("Value out of range");
  if (node.Length() < 2) throw EXLSError("Invalid record");
  rtl::StoreLE16(node.Data().data(), static_cast<uint16_t>(percent));
}

TDataPoint& TDataPoints::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::ERangeError("List index out of bounds");
  return *items_[static_cast<size_t>(index)];
}

TDataPoint& TDataPoints::Add() {
  return *items_.emplace_back(std::make_unique<TDataPoint>());
}

}  // namespace workbook
