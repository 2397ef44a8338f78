/*
 * Views a CHARTFORMAT group through its children and edits them in place. Attach finds the default
 * data format, the legend and the 3-D record, and the setters change or add those children.
 * MakeChartStyle picks the view class from the group's first record id. A default data point here
 * is any DATAFORMAT whose point number at bytes 4-5 is above 0xF000, and the one this code adds
 * uses 0xFFFD.
 */
#include "workbook/charts/chart_styles.h"

#include <cstdio>

#include "platform/rtl/byte_order.h"
#include "workbook/charts/chart_record.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"

namespace workbook {

namespace {

constexpr uint16_t kGroupDefaultPoint = 0xFFFD;
constexpr uint16_t kFirstDefaultPoint = 0xF000;

}  // namespace

// Each view is cleared before the scan, and when a kind repeats, the last such child wins. A
// DATAFORMAT shorter than 6 bytes is passed over.
void TChartStyle::Attach(TChartRecord* node) {
  TRecordObject::Attach(node);
  legend_.Attach(nullptr);
  chart3d_.Attach(nullptr);
  def_data_point_.Attach(nullptr);
  if (node == nullptr) return;
  for (int32_t i = 0; i < node->Count(); ++i) {
    TChartRecord& child = node->Items(i);
    switch (child.RecId()) {
      case kIdChartDataFormat:
        if (child.Length() >= 6 && rtl::LoadLE16(child.Data().data() + 4) > kFirstDefaultPoint)
          def_data_point_.Attach(&child);
        break;
      case kIdChartLegend:
        legend_.Attach(&child);
        break;
      case kIdChart3D:
        chart3d_.Attach(&child);
        break;
      default:
        break;
    }
  }
}

// Turning off deletes the bound DATAFORMAT from the group and unbinds the view. Turning on creates
// an 8-byte DATAFORMAT and writes 0xFFFD little-endian into bytes 4-5, low byte first. It then
// appends the data-point formats template (kind 3) below it.
void TChartStyle::SetHasDefDataPoint(bool on) {
  TChartRecord& group = Node();
  if (on == HasDefDataPoint()) return;
  if (!on) {
    group.DeleteChild(*def_data_point_.Record());
    def_data_point_.Attach(nullptr);
    return;
  }
  TChartRecord& point = group.CreateSized(kIdChartDataFormat, 8);
  point.Data()[4] = kGroupDefaultPoint & 0xFF;
  point.Data()[5] = kGroupDefaultPoint >> 8;
  point.AddDefaultRecords(3);
  def_data_point_.Attach(&point);
}

// The group's first child is taken as the BAR record: a group with no children raises, and fewer
// than 6 bytes counts as invalid. Only bit 0 of byte 4 changes, so 0x02 becomes 0x03 when turned
// on and 0x02 again when turned off.
void TChartStyleBarColumn::SetHorizontal(bool on) {
  TChartRecord& group = Node();
  if (group.Count() == 0) throw EXLSError("Property has no data.");
  TChartRecord& bar = group.Items(0);
  if (bar.Length() < 6) throw EXLSError("Invalid record");
  bar.Data()[4] = static_cast<uint8_t>(on ? bar.Data()[4] | 0x01 : bar.Data()[4] & ~0x01);
}

std::unique_ptr<TChartStyle> MakeChartStyle(uint16_t group_id) {
  switch (group_id) {
    case kIdChartBar:
      return std::make_unique<TChartStyleBarColumn>();
    case kIdChartLine:
      return std::make_unique<TChartStyleLine>();
    case kIdChartPie:
      return std::make_unique<TChartStylePie>();
    case kIdChartArea:
      return std::make_unique<TChartStyleArea>();
    case kIdChartScatter:
      return std::make_unique<TChartStyleScatter>();
    case kIdChartRadar:
      return std::make_unique<TChartStyleRadar>();
    case kIdChartSurface:
      return std::make_unique<TChartStyleSurface>();
    case kIdChartRadarArea:
      return std::make_unique<TChartStyleRadarArea>();
    case kIdChartBopPop:
      return std::make_unique<TChartStyleBopPop>();
    // Any other id raises with the id in hex, so 0x0102 reads "Unknown chart style 0102"; %.4X
    // pads to four digits, and 40 bytes hold the whole message.
    default: {
      char message[40];
      std::snprintf(message, sizeof message, "Unknown chart style %.4X", group_id);
      throw EXLSError(message);
    }
  }
}

}  // namespace workbook
