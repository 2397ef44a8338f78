/*
 * Builds spreadsheet workbooks of engine samples, with one sheet per engine designation, a label
 * column, and one column per sample. Each builder runs a sample query ordered by designation and
 * date. For each row, TSampleSheetWriter moves to the next column or opens a new sheet, and the
 * builder then writes the fields into fixed rows and the per-unit readings into blocks whose rows
 * depend on the engine's cylinder count. The full export reads all measured rows up front through
 * TMeasuredRows, while the selected export queries each unit separately; TSampleWorkbook owns the
 * finished book and writes it to a file.
 */
#include "app/reports/sample_export.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/reports/report_conversions.h"
#include "app/reports/report_query.h"
#include "platform/data/text_values.h"
#include "platform/rtl/number_conversion.h"
#include "platform/rtl/scope_guard.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"

namespace app {
namespace {

// Sample columns of a sheet: 1 to 255, column 0 holds the labels.
constexpr int32_t kLastSampleColumn = 255;
// Sheet names are cut to 31 UTF-16 characters when a part suffix is added.
constexpr size_t kSheetNameLength = 31;
constexpr int32_t kLabelColumnWidth = 9000;
constexpr int32_t kSelectedLabelColumnWidth = 7500;
constexpr int32_t kSampleColumnWidth = 4000;

// Ordering by designation keeps each engine's samples consecutive, which NextSample relies on: a
// change of designation opens a new sheet.
constexpr std::string_view kAllSamplesSql =
    "SELECT a.SampleID, c.EngineDesignation, c.NoOfCylinders, a.EngineRunningHours, "
    "a.DateLanded, a.Port,a.Remarks, "
    "a.ActualOutput, a.ActualOutputUnit,c.MaxOutput,c.MaxOutputUnit, "
    "a.CylOilFeedRate, a.CylOilFeedRateUnit, "
    "a.WaterDrained, a.ActualSpeed, "
    "a.Pressure, a.Temperature, "
    "a.AvgFuelOilConsumption, a.MeasuredAt,"
    "a.DateSampled, a.ActualSpeed,  a.CylOilFeedConsumption, a.Humidity, a.DripOilDrained, "
    "a.Viscosity,a.SulphurInFuel,   a.SILevel, a.ALLevel,a.VLevel,a.Sodium "
    "FROM SampleData a, ShipEngine c "
    "WHERE a.EngineID = c.EngineID  "
    " ORDER BY c.EngineDesignation ASC, a.DateSampled ASC";

// The readings of every sample in one statement: a statement per sample and unit costs the
// engine a parse, a plan and a result table each, which made up nine tenths of an export.
constexpr std::string_view kAllReadingsSql =
    "SELECT b.SampleID, b.UnitNo, b.Iron, b.Bn, b.Water,b.CylOilFeedRate FROM MeasuredData b "
    "ORDER BY b.SampleID ASC, b.UnitNo ASC";

std::string Trimmed(std::string_view text) {
  return std::string(data::TrimText(text));
}

// The trimmed texts of one unit's measured row.
struct TUnitReadings {
  std::string Iron;
  std::string Bn;
  std::string Water;
  std::string FeedRate;
};

// The measured rows of all samples, found by SampleID and unit number. Where a sample has more
// than one row for a unit, the first in the statement's order counts, as it did when each unit
// was read by a statement of its own; a row without SampleID or unit number belongs to no unit.
class TMeasuredRows {
 public:
  // Reads every row once; the scope guard closes the query even when a conversion throws.
  explicit TMeasuredRows(TReportQuery& units) {
    units.SetSQL(std::string(kAllReadingsSql));
    units.Open();
    const rtl::ScopeExit close_units([&units] { units.Close(); });
    for (; !units.Eof(); units.Next()) {
      TRow row;
      if (!rtl::TryStrToInt64(data::TrimText(units.FieldText("SampleID")), row.SampleId) ||
          !rtl::TryStrToInt64(data::TrimText(units.FieldText("UnitNo")), row.UnitNo)) {
        // A row whose SampleID or UnitNo is not a whole number is skipped.
        continue;
      }
      row.Readings = {Trimmed(units.FieldText("Iron")), Trimmed(units.FieldText("Bn")),
                      Trimmed(units.FieldText("Water")), Trimmed(units.FieldText("CylOilFeedRate"))};
      rows_.push_back(std::move(row));
    }
    // The statement orders them already; a stable sort keeps that order among equal keys.
    std::stable_sort(rows_.begin(), rows_.end(), Before);
  }

  // The unit's readings, or nullptr when the sample has no row for it.
  const TUnitReadings* Find(int64_t sample_id, int64_t unit) const {
    const TRow key{sample_id, unit, {}};
    // lower_bound stops at the first of equal keys, so with two rows for sample 7, unit 3, the
    // earlier one is returned.
    const auto found = std::lower_bound(rows_.begin(), rows_.end(), key, Before);
    if (found == rows_.end() || found->SampleId != sample_id || found->UnitNo != unit) return nullptr;
    return &found->Readings;
  }

 private:
  struct TRow {
    int64_t SampleId = 0;
    int64_t UnitNo = 0;
    TUnitReadings Readings;
  };
  static bool Before(const TRow& a, const TRow& b) {
    return a.SampleId != b.SampleId ? a.SampleId < b.SampleId : a.UnitNo < b.UnitNo;
  }

  std::vector<TRow> rows_;
};

// One row of the label column: its text, or none for an empty row.
struct TLabelRow {
  int32_t Row;
  const char* Text;
};

// What differs between the two extracts: the labels, the unit blocks and the column widths.
struct TExtractLayout {
  int32_t LabelColumnWidth;
  bool SetsSampleColumnWidths;
  std::vector<TLabelRow> FixedLabels;
  // Rows of the block labels; block b's label stands at BlockStart + b x (N + Gap).
  std::vector<const char*> BlockLabels;
  // For the full layout with 6 cylinders, blocks start at rows 29, 37, 45 and 53, unit n of a
  // block sits n rows below the block's label, and the remarks row is 61.
  int32_t BlockStart;
  int32_t BlockGap;
  const char* UnitLabel;
  // Only the full extract writes a Remarks label and the remarks text.
  bool HasRemarksRow;
};

const TExtractLayout& AllSamplesLayout() {
  static const TExtractLayout layout = {
      kLabelColumnWidth,
      true,
      {{0, "System"},
       {1, "General Data"},
       {2, "--Date Sampled"},
       {3, "--Engine Running Hrs"},
       {4, "--Date Landed"},
       {5, "--Inlet Air Humidity (%H2O)"},
       {6, "--Average Drip Oil Volume (l/day)"},
       {7, "--Scavenge Air Water Drain (ton/day)"},
       {8, "--Port"},
       {10, "Engine Data"},
       {11, "--Actual Speed (rpm)"},
       {12, "--Actual Output (kW) "},
       {13, "--Avg. Fuel Oil Consumption (MT/24h)"},
       {14, "--Cyl. Oil Feed Consumption (l/24h)"},
       {15, "--Scavenge Space Pressure (Bar)"},
       {16, "--Scavenge Space Temperature (°C)"},
       {18, "Fuel Data"},
       {19, "--Viscosity @ 50°C(cSt)"},
       {20, "--Sulphur (S) in Fuel (%wt)"},
       {21, "--Silicon (Si) Level (ppm)"},
       {22, "--Aluminum (Al) Level (ppm)"},
       {23, "--Vanadium (V) Level (ppm)"},
       {24, "--Sodium (Na) Level (ppm)"},
       {26, "Measured Cylinder Data"},
       {27, "--Cyl. Oil Feed Rate (g/kWh)"},
       {28, "--Measured @"}},
      {"--Iron (ppm)", "--BN (mgKOH/g)", "--Water (%wt)", "--Cyl. Oil Feed Rate (g/kWh)"},
      29,
      2,
      "--Unit ",
      true,
  };
  return layout;
}

// Rows 0 to 15 here must match the order of the column names that BuildSelectedSampleWorkbook
// writes by index; with 6 cylinders, its blocks start at rows 17, 26 and 35.
const TExtractLayout& SelectedSamplesLayout() {
  static const TExtractLayout layout = {
      kSelectedLabelColumnWidth,
      false,
      {{0, "System"},
       {1, "Date Sampled"},
       {2, "Engine Running Hrs"},
       {3, "Actual Speed"},
       {4, "Actual Output"},
       {5, "Sulphur In Fuel"},
       {6, "AL Level"},
       {7, "SI Level"},
       {8, "V Level"},
       {9, "Avg. Fuel Oil Consumption"},
       {10, "Cyl. Oil Feed Consumption"},
       {11, "Cyl. Oil FeedRate"},
       {12, "Humidity"},
       {13, "Daily Drip Volume Drained"},
       {14, "Scavenge space pressure"},
       {15, "Scavenge space temperature"}},
      {"Iron", "BN", "Water"},
      17,
      3,
      "Unit ",
      false,
  };
  return layout;
}

// The name a designation gives its sheet: the characters a sheet name may not hold become "_".
std::u16string SheetNameOf(const std::string& designation, int32_t part) {
  std::u16string name = rtl::Utf8ToUtf16(designation);
  for (char16_t& c : name) {
    if (c == u':' || c == u'\\' || c == u'/' || c == u'?' || c == u'*' || c == u'[' || c == u']') c = u'_';
  }
  // The first part keeps the full name; only later parts are fitted to the length limit.
  if (part == 1) return name;
  const std::u16string suffix = rtl::Utf8ToUtf16(" (" + std::to_string(part) + ")");
  // With a 30-character name, part 2 adds " (2)" for 34 characters, so the name is cut to 27 and
  // its trailing blanks are dropped before the suffix is appended.
  if (name.size() + suffix.size() > kSheetNameLength) {
    name.resize(kSheetNameLength - suffix.size());
    while (!name.empty() && name.back() == u' ') name.pop_back();
  }
  return name + suffix;
}

class TSampleSheetWriter {
 public:
  TSampleSheetWriter(workbook::TSheetwright2& book, const TExtractLayout& layout)
      : book_(book), layout_(layout) {}

  // Moves to the column of the next sample: a new designation, or a full sheet, opens a sheet.
  void NextSample(const std::string& designation, std::string_view cylinders) {
    // The first sample, or a designation that differs from the last one, starts part 1 of a new
    // sheet, with the unit count read from NoOfCylinders, which must be a whole number.
    if (sheet_ == nullptr || designation != designation_) {
      designation_ = designation;
      unit_count_ = static_cast<int32_t>(rtl::StrToInt(cylinders));
      part_ = 1;
      OpenSheet();
    } else if (column_ == kLastSampleColumn) {
      ++part_;
      OpenSheet();
    } else {
      ++column_;
    }
    // Only the full extract widens the sample columns, once for each sample.
    if (layout_.SetsSampleColumnWidths) sheet_->Columns().SetColWidth(1, column_, kSampleColumnWidth);
  }

  void Write(int32_t row, std::string_view text) {
    sheet_->SetCellText(column_, row, rtl::Utf8ToUtf16(text));
  }
  int32_t UnitCount() const { return unit_count_; }
  // Unit rows are 1-based below their block label.
  int32_t UnitRow(int32_t block, int32_t unit) const { return BlockRow(block) + unit; }
  int32_t RemarksRow() const { return BlockRow(static_cast<int32_t>(layout_.BlockLabels.size())); }

 private:
  int32_t BlockRow(int32_t block) const {
    return layout_.BlockStart + block * (unit_count_ + layout_.BlockGap);
  }

  void WriteLabel(int32_t row, std::string_view text, bool bold) {
    sheet_->SetCellText(0, row, rtl::Utf8ToUtf16(text));
    if (bold) sheet_->Cell(0, row)->SetFontStyle(workbook::xfsBold);
  }

  // Writes the label column of the new sheet before any sample; the block rows depend on
  // unit_count_, so this must run after the unit count is set.
  void OpenSheet() {
    column_ = 1;
    workbook::TSheets& sheets = book_.Sheets();
    sheets.Add(0);
    // The sheet just added is taken as the last one in the list.
    sheet_ = &sheets.Items(sheets.Count() - 1);
    sheet_->SetName(SheetNameOf(designation_, part_));
    sheet_->Columns().SetColWidth(0, 0, layout_.LabelColumnWidth);
    for (const TLabelRow& label : layout_.FixedLabels) WriteLabel(label.Row, label.Text, true);
    for (size_t block = 0; block < layout_.BlockLabels.size(); ++block) {
      const int32_t block_row = BlockRow(static_cast<int32_t>(block));
      WriteLabel(block_row, layout_.BlockLabels[block], true);
      for (int32_t unit = 1; unit <= unit_count_; ++unit) {
        WriteLabel(block_row + unit, layout_.UnitLabel + rtl::IntToStr(unit), false);
      }
    }
    if (layout_.HasRemarksRow) WriteLabel(RemarksRow(), "Remarks", true);
  }

  workbook::TSheetwright2& book_;
  const TExtractLayout& layout_;
  workbook::TSheet* sheet_ = nullptr;
  std::string designation_;
  int32_t unit_count_ = 0;
  int32_t part_ = 1;
  int32_t column_ = 1;
};

std::unique_ptr<workbook::TSheetwright2> NewWorkbook() {
  auto book = std::make_unique<workbook::TSheetwright2>();
  // Names the book's first sheet so that Write can find it by name and delete it, leaving only the
  // sample sheets.
  book->Sheets().Items(0).SetName(u"Sheet1");
  return book;
}

// Opens the unit's measured row; closes it again however the block ends.
template <typename WriteUnit>
void ForEachUnitRow(TReportQuery& units, const std::string& unit_sql_head, const std::string& unit_sql_tail,
                    const std::string& sample_id, int32_t unit_count, WriteUnit write_unit) {
  for (int32_t unit = 1; unit <= unit_count; ++unit) {
    units.SetSQL(unit_sql_head + "WHERE b.SampleID = " + sample_id +
                 " AND b.UnitNo = " + rtl::IntToStr(unit) + unit_sql_tail);
    units.Open();
    // Closes the unit query at the end of each pass, before the next SetSQL, also when write_unit
    // throws.
    const rtl::ScopeExit close_units([&units] { units.Close(); });
    // A unit without a measured row leaves its cells empty.
    if (units.RecordCount() > 0) write_unit(unit);
  }
}

}  // namespace

std::unique_ptr<TSampleWorkbook> BuildSampleWorkbook(TReportQuery& samples, TReportQuery& units) {
  std::unique_ptr<workbook::TSheetwright2> book = NewWorkbook();
  TSampleSheetWriter sheet(*book, AllSamplesLayout());
  // The measured rows are read, and the units query closed, before the sample query opens.
  const TMeasuredRows measured(units);
  samples.SetSQL(std::string(kAllSamplesSql));
  samples.Open();
  for (; !samples.Eof(); samples.Next()) {
    const std::string designation = Trimmed(samples.FieldText("EngineDesignation"));
    sheet.NextSample(designation, samples.FieldText("NoOfCylinders"));
    sheet.Write(0, designation);
    const std::pair<int32_t, const char*> plain[] = {
        {2, "DateSampled"},
        {3, "EngineRunningHours"},
        {4, "DateLanded"},
        {5, "Humidity"},
        {6, "DripOilDrained"},
        {7, "WaterDrained"},
        {8, "Port"},
        {11, "ActualSpeed"},
        {13, "AvgFuelOilConsumption"},
        {14, "CylOilFeedConsumption"},
        {15, "Pressure"},
        {16, "Temperature"},
        {19, "Viscosity"},
        {20, "SulphurInFuel"},
        {21, "SILevel"},
        {22, "ALLevel"},
        {23, "VLevel"},
        {24, "Sodium"},
        {28, "MeasuredAt"},
    };
    // These rows match the full layout's fixed labels; the text is written trimmed and
    // unconverted.
    for (const auto& [row, column] : plain) sheet.Write(row, Trimmed(samples.FieldText(column)));
    sheet.Write(12,
                ActualOutputKwText(samples.FieldText("ActualOutput"), samples.FieldText("ActualOutputUnit"),
                                   samples.FieldText("MaxOutput"), samples.FieldText("MaxOutputUnit")));
    const bool rates_in_kwh = Trimmed(samples.FieldText("CylOilFeedRateUnit")) == "g/kWh";
    const std::string rate = Trimmed(samples.FieldText("CylOilFeedRate"));
    // Rates stored in any unit other than g/kWh are taken as g/bhph and converted, so 1.2 becomes
    // 1.63.
    sheet.Write(27, rates_in_kwh ? rate : BhphRateInKwhText(rate));

    // A SampleID that is not a whole number raises here.
    const int64_t sample_id = rtl::StrToInt64(data::TrimText(samples.FieldText("SampleID")));
    // Only units 1 up to the cylinder count are looked up; measured rows for higher unit numbers
    // are never written.
    for (int32_t unit = 1; unit <= sheet.UnitCount(); ++unit) {
      const TUnitReadings* readings = measured.Find(sample_id, unit);
      if (readings == nullptr) continue;
      sheet.Write(sheet.UnitRow(0, unit), readings->Iron);
      sheet.Write(sheet.UnitRow(1, unit), readings->Bn);
      sheet.Write(sheet.UnitRow(2, unit), readings->Water);
      const std::string& unit_rate = readings->FeedRate;
      sheet.Write(sheet.UnitRow(3, unit),
                  rates_in_kwh || unit_rate.empty() ? unit_rate : BhphRateInKwhText(unit_rate));
    }
    sheet.Write(sheet.RemarksRow(), Trimmed(samples.FieldText("Remarks")));
  }
  samples.Close();
  return std::make_unique<TSampleWorkbook>(std::move(book));
}

std::unique_ptr<TSampleWorkbook> BuildSelectedSampleWorkbook(TReportQuery& samples, TReportQuery& units,
                                                             const std::string& sample_id_list) {
  // A blank list yields no workbook and runs no query.
  if (data::TrimText(sample_id_list).empty()) return nullptr;
  std::unique_ptr<workbook::TSheetwright2> book = NewWorkbook();
  TSampleSheetWriter sheet(*book, SelectedSamplesLayout());
  samples.SetSQL(
      "SELECT a.SampleID, c.EngineDesignation, c.NoOfCylinders, a.EngineRunningHours, "
      "a.ActualOutput, a.ActualOutputUnit, "
      "a.CylOilFeedRate, a.CylOilFeedRateUnit, "
      "a.Pressure, a.Temperature, "
      "a.SulphurInFuel, a.AvgFuelOilConsumption, a.MeasuredAt,"
      "a.DateSampled, a.ActualSpeed, a.ALLevel, a.SILevel, a.VLevel, a.CylOilFeedConsumption, a.Humidity, "
      "a.DripOilDrained "
      "FROM SampleData a, ShipEngine c "
      "WHERE a.EngineID = c.EngineID AND "
      "a.SampleID In (" +
      sample_id_list + ") ORDER BY c.EngineDesignation ASC, a.DateSampled ASC");
  samples.Open();
  for (; !samples.Eof(); samples.Next()) {
    const std::string designation = Trimmed(samples.FieldText("EngineDesignation"));
    sheet.NextSample(designation, samples.FieldText("NoOfCylinders"));
    const char* const columns[] = {
        "EngineDesignation",
        "DateSampled",
        "EngineRunningHours",
        "ActualSpeed",
        "ActualOutput",
        "SulphurInFuel",
        "ALLevel",
        "SILevel",
        "VLevel",
        "AvgFuelOilConsumption",
        "CylOilFeedConsumption",
        "CylOilFeedRate",
        "Humidity",
        "DripOilDrained",
        "Pressure",
        "Temperature",
    };
    // Each column name's index is its row.
    for (int32_t row = 0; row < static_cast<int32_t>(std::size(columns)); ++row) {
      sheet.Write(row, Trimmed(samples.FieldText(columns[row])));
    }
    // The readings here are written as stored, without a feed-rate block or any conversion.
    ForEachUnitRow(units, "SELECT b.UnitNo, b.Iron, b.Bn, b.Water FROM MeasuredData b ",
                   " ORDER BY b.UnitNo ASC", Trimmed(samples.FieldText("SampleID")), sheet.UnitCount(),
                   [&](int32_t unit) {
                     sheet.Write(sheet.UnitRow(0, unit), Trimmed(units.FieldText("Iron")));
                     sheet.Write(sheet.UnitRow(1, unit), Trimmed(units.FieldText("Bn")));
                     sheet.Write(sheet.UnitRow(2, unit), Trimmed(units.FieldText("Water")));
                   });
  }
  samples.Close();
  return std::make_unique<TSampleWorkbook>(std::move(book));
}

TSampleWorkbook::TSampleWorkbook(std::unique_ptr<workbook::TSheetwright2> book) : book_(std::move(book)) {}

TSampleWorkbook::~TSampleWorkbook() = default;

void TSampleWorkbook::Write(const std::string& path) {
  book_->SetFilename(rtl::Utf8ToUtf16(path));
  workbook::TSheets& sheets = book_->Sheets();
  // Removes the sheet that NewWorkbook named Sheet1 before saving, if it is still there.
  if (const workbook::TSheet* first = sheets.SheetByName(u"Sheet1"); first != nullptr) {
    sheets.Delete(sheets.IndexOfSheet(*first));
  }
  // The file goes to the path set just above, which is given to the workbook as UTF-16.
  book_->Write();
}

}  // namespace app
