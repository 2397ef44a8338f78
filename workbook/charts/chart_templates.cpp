/*
 * Holds the record templates that new charts are built from, each a list of record ids with data
 * bytes written as hex text. ChartTemplate hands out a template by kind: 0 is the whole chart
 * substream, 1 the legend text, 3 the data-point formats and 4 to 10 the chart groups. Kind 2 is
 * the children of a series, served as the substream seen from entry 22. The table is built on the
 * first call and shared by every later one, and kinds outside 0-10 give an empty template.
 */
#include "workbook/charts/chart_templates.h"

#include <string_view>

#include "workbook/records/record_ids.h"

namespace workbook {
namespace {

// Hexadecimal bytes separated by spaces, as the templates are written down.
std::vector<uint8_t> HexBytes(std::string_view hex) {
  std::vector<uint8_t> bytes;
  // Only digits and uppercase A-F convert correctly, so template text must use that form.
  auto nibble = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); };
  // Each byte takes two characters and one separator, so the loop steps by 3; a last byte with no
  // trailing space still counts because only two characters must remain. For example, "0A 1F"
  // gives 0x0A then 0x1F.
  for (size_t i = 0; i + 1 < hex.size(); i += 3) {
    bytes.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return bytes;
}

// Without hex text the record has empty data, as for BEGIN, END and HEADER here.
TDefaultRecord Entry(uint16_t rec_id, std::string_view hex = {}) {
  return {rec_id, HexBytes(hex)};
}

// These strings are shared by several entries below, and each entry parses its own copy.
constexpr std::string_view kTextData =
    "02 02 01 00 00 00 00 00 CB FF FF FF AE FF FF FF 00 00 00 00 00 00 00 00 B1 00 4D 00 A0 09 00 00";
constexpr std::string_view kZeroPos = "02 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
constexpr std::string_view kTickData =
    "02 00 03 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 23 00 4D 00 00 00";
constexpr std::string_view kGroupLegend = "DB 0D 00 00 AB 06 00 00 85 01 00 00 F4 00 00 00 03 01 1F 00";
constexpr std::string_view kFormatLink = "00 00 00 00 00 00 00 00 0F 00";

// The order of this list is relied on outside it: the SERIES record must stay at entry 20 with its
// BEGIN at 21, because ChartTemplate starts kind 2 at 22 and TXLSChartSeries::Add reads the entry
// two before that.
std::vector<TDefaultRecord> ChartSubstream() {
  return {
      Entry(kIdBof, "00 06 20 00 46 18 CD 07 C1 80 00 00 06 02 00 00"),
      Entry(kIdHeader),
      Entry(kIdFooter),
      Entry(kIdHCenter, "00 00"),
      Entry(kIdVCenter, "00 00"),
      Entry(kIdSetup,
            "09 00 64 00 01 00 01 00 01 00 00 00 58 02 58 02 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 E0 3F "
            "01 00"),
      Entry(kIdPrintSize, "03 00"),
      Entry(kIdChartFbi, "08 16 57 12 A0 00 00 00 F0 00 00 00 00 00"),
      Entry(kIdChartFbi, "08 16 57 12 A0 00 01 00 F1 00 00 00 00 00"),
      Entry(kIdProtect, "00 00"),
      Entry(kIdChartUnits, "00 00"),
      Entry(kIdChart, "00 00 00 00 00 00 00 00 E8 7F 21 01 00 40 BF 00"),
      Entry(kIdChartBegin),
      Entry(kIdScl, "01 00 01 00"),
      Entry(kIdChartPlotGrowth, "00 00 01 00 00 00 01 00"),
      Entry(kIdChartFrame, "00 00 02 00"),
      Entry(kIdChartBegin),
      Entry(kIdChartLineFormat, "00 00 00 00 00 00 00 00 09 00 4D 00"),
      Entry(kIdChartAreaFormat, "FF FF FF 00 00 00 00 00 01 00 01 00 4E 00 4D 00"),
      Entry(kIdChartEnd),
      Entry(kIdChartSeries, "01 00 01 00 0A 00 0A 00 01 00 00 00"),
      Entry(kIdChartBegin),
      Entry(kIdChartAi, "00 01 00 00 00 00 00 00"),  // 22: the children of a series start here
      Entry(kIdChartAi, "01 02 00 00 00 00 0B 00 3B 00 00 00 00 09 00 00 00 00 00"),
      Entry(kIdChartAi, "02 00 00 00 00 00 00 00"),
      Entry(kIdChartAi, "03 01 00 00 00 00 00 00"),
      Entry(kIdChartDataFormat, "FF FF 00 00 00 00 00 00"),
      Entry(kIdChartBegin),
      Entry(kIdChart3DBarShape, "00 00"),
      Entry(kIdChartEnd),
      Entry(kIdChartSerToCrt, "00 00"),
      Entry(kIdChartEnd),
      Entry(kIdChartShtProps, "0A 00 00 00"),
      Entry(kIdChartDefaultText, "02 00"),
      Entry(kIdChartText, kTextData),
      Entry(kIdChartBegin),
      Entry(kIdChartPos, kZeroPos),
      Entry(kIdChartFontX, "F0 00"),
      Entry(kIdChartAi, "00 01 00 00 00 00 00 00"),
      Entry(kIdChartEnd),
      Entry(kIdChartDefaultText, "03 00"),
      Entry(kIdChartText, kTextData),
      Entry(kIdChartBegin),
      Entry(kIdChartPos, kZeroPos),
      Entry(kIdChartFontX, "F1 00"),
      Entry(kIdChartAi, "00 01 00 00 00 00 00 00"),
      Entry(kIdChartEnd),
      Entry(kIdChartAxesUsed, "01 00"),
      Entry(kIdChartAxisParent, "00 00 94 01 00 00 47 01 00 00 23 0B 00 00 FD 0B 00 00"),
      Entry(kIdChartBegin),
      Entry(kIdChartPos, "02 00 02 00 6A 00 00 00 A3 00 00 00 4D 0C 00 00 59 0E 00 00"),
      Entry(kIdChartAxis, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
      Entry(kIdChartBegin),
      Entry(kIdChartCatSerRange, "01 00 01 00 01 00 01 00"),
      Entry(kIdChartAxcExt, "00 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 EF 00"),
      Entry(kIdChartTick, kTickData),
      Entry(kIdChartEnd),
      Entry(kIdChartAxis, "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
      Entry(kIdChartBegin),
      Entry(kIdChartValueRange,
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 "
            "00 00 00 00 00 1F 01"),
      Entry(kIdChartTick, kTickData),
      Entry(kIdChartAxisLineFormat, "01 00"),
      Entry(kIdChartLineFormat, "00 00 00 00 00 00 FF FF 09 00 4D 00"),
      Entry(kIdChartEnd),
      Entry(kIdChartPlotArea),
      Entry(kIdChartFrame, "00 00 03 00"),
      Entry(kIdChartBegin),
      Entry(kIdChartLineFormat, "80 80 80 00 00 00 00 00 00 00 17 00"),
      Entry(kIdChartAreaFormat, "C0 C0 C0 00 00 00 00 00 01 00 00 00 16 00 4F 00"),
      Entry(kIdChartEnd),
      Entry(kIdChartFormat, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
      Entry(kIdChartBegin),
      Entry(kIdChartBar, "00 00 96 00 00 00"),
      Entry(kIdChartFormatLink, kFormatLink),
      Entry(kIdChartLegend, kGroupLegend),
      Entry(kIncludeLegendTemplate),
      Entry(kIdChartEnd),
      Entry(kIdChartEnd),
      Entry(kIdChartEnd),
      Entry(kIdChartSiIndex, "02 00"),
      Entry(kIdChartSiIndex, "01 00"),
      Entry(kIdChartSiIndex, "03 00"),
      Entry(kIdEof),
  };
}

// Every BEGIN here has a matching END, two levels deep.
std::vector<TDefaultRecord> LegendText() {
  return {
      Entry(kIdChartBegin),
      Entry(kIdChartPos, "05 00 02 00 DB 0D 00 00 AB 06 00 00 00 00 00 00 00 00 00 00"),
      Entry(
          kIdChartText,
          "02 02 01 00 00 00 00 00 AF FF FF FF 86 FF FF FF 00 00 00 00 00 00 00 00 B1 00 4D 00 A0 15 00 00"),
      Entry(kIdChartBegin),
      Entry(kIdChartPos, kZeroPos),
      Entry(kIdChartAi, "00 01 00 00 00 00 00 00"),
      Entry(kIdChartEnd),
      Entry(kIdChartEnd),
  };
}

// TXLSChartSerie::SetHasDefDataPoint compares a point's last children against kPointFormatIds in
// this same order, so the two lists must stay alike.
std::vector<TDefaultRecord> DataPointFormats() {
  return {
      Entry(kIdChart3DBarShape, "00 00"),
      Entry(kIdChartLineFormat, "00 00 00 00 00 00 00 00 01 00 4F 00"),
      Entry(kIdChartAreaFormat, "CC FF CC 00 FF FF FF 00 01 00 00 00 2A 00 09 00"),
      Entry(kIdChartPieFormat, "00 00"),
      Entry(kIdChartMarkerFormat, "00 00 00 00 00 00 00 00 02 00 01 00 4D 00 4D 00 3C 00 00 00"),
  };
}

// A chart group: the group record, its link and legend, and (full) the default data format.
std::vector<TDefaultRecord> ChartGroup(TDefaultRecord group, bool full) {
  // Every group starts with its group record, format link and legend, followed by the
  // kIncludeLegendTemplate entry, which carries no data.
  std::vector<TDefaultRecord> entries{
      std::move(group),
      Entry(kIdChartFormatLink, kFormatLink),
      Entry(kIdChartLegend, kGroupLegend),
      Entry(kIncludeLegendTemplate),
  };
  if (full) {
    // Full groups append a DATAFORMAT and its five formats between BEGIN and END, moved out of a
    // temporary list that is then discarded.
    for (TDefaultRecord& entry : std::vector<TDefaultRecord>{
             Entry(kIdChartDataFormat, "00 00 00 00 FD FF 00 00"),
             Entry(kIdChartBegin),
             Entry(kIdChart3DBarShape, "00 00"),
             Entry(kIdChartLineFormat, "00 00 00 00 00 00 FF FF 09 00 4D 00"),
             Entry(kIdChartAreaFormat, "FF FF FF 00 00 00 00 00 01 00 01 00 4E 00 4D 00"),
             Entry(kIdChartPieFormat, "00 00"),
             Entry(kIdChartMarkerFormat, "00 00 00 00 00 00 00 00 00 00 00 00 4D 00 4D 00 3C 00 00 00"),
             Entry(kIdChartEnd),
         }) {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

struct TTemplateTable {
  // Eleven slots indexed by kind; slot 2 stays empty because ChartTemplate serves kind 2 from slot
  // 0.
  std::vector<TDefaultRecord> templates[11];

  TTemplateTable() {
    templates[0] = ChartSubstream();
    templates[1] = LegendText();
    templates[3] = DataPointFormats();
    // Area, radar, scatter and surface groups get the default data format, while bar, line and pie
    // groups are built without it.
    templates[4] = ChartGroup(Entry(kIdChartArea, "00 00"), true);
    templates[5] = ChartGroup(Entry(kIdChartBar, "00 00 96 00 01 00"), false);
    templates[6] = ChartGroup(Entry(kIdChartLine, "00 00"), false);
    templates[7] = ChartGroup(Entry(kIdChartPie, "00 00 00 00 02 00"), false);
    templates[8] = ChartGroup(Entry(kIdChartRadar, "01 00 12 00"), true);
    templates[9] = ChartGroup(Entry(kIdChartScatter, "64 00 01 00 00 00"), true);
    templates[10] = ChartGroup(Entry(kIdChartSurface, "01 00"), true);
  }
};

}  // namespace

TChartTemplate ChartTemplate(int32_t kind) {
  // A function-local static, so the language builds the table once, on the first call, with
  // thread-safe initialisation.
  static const TTemplateTable table;
  // Out-of-range kinds return a default TChartTemplate instead of raising.
  if (kind < 0 || kind > 10) return {};
  // Kind 2 shares the substream's entries but starts at the first series child, which is how
  // TXLSChartSeries::Add finds both the children and, two entries back, the SERIES record.
  if (kind == 2) return {table.templates[0], 22};
  return {table.templates[kind], 0};
}

}  // namespace workbook
