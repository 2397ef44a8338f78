/*
 * Sets axis scaling fields in place and binds axis views to an AXIS node. Each Attach binds its
 * base view first, then its TICK child, then its CATSERRANGE or VALUERANGE child. A null node
 * detaches every child view as well.
 */
#include "workbook/charts/chart_axes.h"

#include "workbook/charts/chart_record.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

TChartRecord* ChildOf(TChartRecord* node, uint16_t rec_id) {
  // A null node gives null, so detaching an axis also detaches its tick and scaling views.
  return node == nullptr ? nullptr : node->FindRecord(rec_id);
}

}  // namespace

void TCatSerAxisScaling::SetCount(size_t offset, int32_t value) {
  // Accepts 1 to 65535; 0 and 65536 both throw.
  if (value <= 0 || value > 0xFFFF) throw EXLSError("Value out of range");
  SetWord(offset, static_cast<uint16_t>(value));
}

void TCatSerAxisScaling::SetOptions(TCatSerAxisScalingOptions options) {
  // Only the low three bits of the flags word change. For example, word 0x0105 with options 0x02
  // becomes 0x0102.
  SetWord(6, static_cast<uint16_t>((GetWord(6) & ~0x0007) | (options & 0x07)));
}

void TValueAxisScaling::SetValue(size_t offset, uint16_t automatic_bit, double value) {
  SetDouble(offset, value);
  // The automatic bits share the flags word at offset 40 with the options in bits 5 to 7.
  SetBit(40, automatic_bit, value == 0);
}

void TValueAxisScaling::SetOptions(TValueAxisScalingOptions options) {
  // Options move to bits 5 to 7, so vasoReverse (0x02) becomes 0x40; the automatic bits 0 to 4
  // stay.
  SetWord(40, static_cast<uint16_t>((GetWord(40) & ~0x00E0) | ((options & 0x07) << 5)));
}

void TChartAxis::Attach(TChartRecord* node) {
  TRecordObject::Attach(node);
  tick_.Attach(ChildOf(node, kIdChartTick));
}

void TCategoryAxis::Attach(TChartRecord* node) {
  TChartAxis::Attach(node);
  scaling_.Attach(ChildOf(node, kIdChartCatSerRange));
}

void TSerieAxis::Attach(TChartRecord* node) {
  TChartAxis::Attach(node);
  scaling_.Attach(ChildOf(node, kIdChartCatSerRange));
}

void TValueAxis::Attach(TChartRecord* node) {
  TChartAxis::Attach(node);
  scaling_.Attach(ChildOf(node, kIdChartValueRange));
}

}  // namespace workbook
