/*
 * Chart legend and 3-D views. The legend binds its frame view to the first FRAME child, and
 * SetHasFrame builds or deletes that frame. TChart3D checks ranges and writes words of the node
 * data. Its option flags are moved between the bits of the stored word and the c3do bits.
 */
#include "workbook/charts/chart_legend.h"

#include "workbook/charts/chart_record.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

// Both bounds are inclusive.
void CheckRange(int32_t value, int32_t low, int32_t high) {
  if (value < low || value > high) throw EXLSError("Invalid value");
}

}  // namespace

void TChartLegend::Attach(TChartRecord* node) {
  TRecordObject::Attach(node);
  frame_.Attach(node == nullptr ? nullptr : node->FindRecord(kIdChartFrame));
}

void TChartLegend::SetHasFrame(bool on) {
  TChartRecord& legend = Node();
  if (on == HasFrame()) return;
  if (!on) {
    legend.DeleteRecord(kIdChartFrame);
    frame_.Attach(nullptr);
    return;
  }
  // The new FRAME gets these four data bytes and zeroed LINEFORMAT and AREAFORMAT children.
  // Attaching comes before SetDefault because the views write through their nodes.
  TChartRecord& frame = legend.CreateCopy(std::vector<uint8_t>{0, 0, 3, 0}, kIdChartFrame);
  frame.CreateSized(kIdChartLineFormat, 12);
  frame.CreateSized(kIdChartAreaFormat, 16);
  frame_.Attach(&frame);
  frame_.LineFormat().SetDefault();
  frame_.AreaFormat().SetDefault();
}

void TChart3D::SetRotation(int32_t value) {
  CheckRange(value, 0, 360);
  SetWord(0, static_cast<uint16_t>(value));
}

void TChart3D::SetElevation(int32_t value) {
  CheckRange(value, -90, 90);
  // A negative elevation is stored as a two's-complement word: -30 becomes 0xFFE2, and Elevation
  // reads it back through int16_t as -30.
  SetWord(2, static_cast<uint16_t>(static_cast<int16_t>(value)));
}

void TChart3D::SetDistance(int32_t value) {
  CheckRange(value, 0, 100);
  SetWord(4, static_cast<uint16_t>(value));
}

TChart3DOptions TChart3D::Options() const {
  const uint16_t flags = GetWord(12);
  // Bits 0 to 2 keep their place and bit 5 becomes c3do2dWalls: flags 0x0025 give 0x05 | 0x08 =
  // 0x0D.
  return static_cast<TChart3DOptions>((flags & 0x0007) | ((flags & 0x0020) != 0 ? c3do2dWalls : 0));
}

void TChart3D::SetOptions(TChart3DOptions options) {
  // Only bits 0, 1, 2 and 5 are cleared, so the word's other bits survive; options 0x0A store 0x02
  // | 0x20 = 0x22.
  uint16_t flags = static_cast<uint16_t>(GetWord(12) & ~0x0027);
  flags = static_cast<uint16_t>(flags | (options & 0x07) | ((options & c3do2dWalls) != 0 ? 0x0020 : 0));
  SetWord(12, flags);
}

}  // namespace workbook
