/*
 * Holds one workbook in memory and writes it out as an Excel file. The constructor links the
 * formula handler and the sheet list through two callbacks, then sets up the window, the Boolean
 * texts, one sheet, the calculation options and the Excel 97 record limit. SetVersion keeps the
 * record limit of the sheets and the version of the formula handler in step. WriteToStream checks
 * the version, the password and the cell ranges, and copies the calculation options into every
 * sheet's template. It then refreshes picture usage and hands all the parts to one writer, as
 * BIFF4 or as BIFF5/8. StepProgress turns written cells into percentages.
 */
#include "workbook/book/sheetwright.h"

#include <cmath>

#include "workbook/book/sheetwright_writer.h"
#include "workbook/book/version_limits.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/xls_stream.h"

namespace workbook {

TSheetwright2::TSheetwright2() {
  // The first callback turns a sheet name into its index and the sheet count, giving -1 and 0 when
  // no sheet has that name. The second returns a sheet's name (kind 0) or a cell's text (kind 1),
  // and an empty string for a sheet index out of range or any other kind.
  formula_handler_.SetSheetCallbacks(
      [this](std::u16string_view name, int32_t& index, int32_t& count) {
        const TSheet* sheet = sheets_.SheetByName(name);
        index = sheet != nullptr ? sheets_.IndexOfSheet(*sheet) : -1;
        count = sheet != nullptr ? sheets_.Count() : 0;
      },
      [this](int32_t kind, int32_t sheet, int32_t col, int32_t row) -> std::u16string {
        if (sheet < 0 || sheet >= sheets_.Count()) return {};
        if (kind == 0) return sheets_.Items(sheet).Name();
        if (kind == 1) return sheets_.Items(sheet).GetCellText(col, row);
        return {};
      });
  // Set before the first sheet is added below.
  sheets_.SetFormulaHandler(&formula_handler_);
  workbook_.SetOptions(woHScroll | woVScroll | woTabs);
  workbook_.SetTop(100);
  workbook_.SetLeft(100);
  workbook_.SetWidth(10000);
  workbook_.SetHeight(7000);
  SetStrTRUE(u"TRUE");
  SetStrFALSE(u"FALSE");
  sheets_.Add(0);
  // Reads sheet 0's record template, so it must follow sheets_.Add(0).
  LoadCalcOptions();
  SetVersion(xvExcel97);
}

TSheetwright2::~TSheetwright2() = default;

void TSheetwright2::SetVersion(TExcelVersion version) {
  version_ = version;
  max_record_data_ = MaxRecordDataFor(version);
  sheets_.SetMaxRecordSize(max_record_data_);
  formula_handler_.SetVersion(version);
}

// The method is const but still hands out a writable font 0.
TXFont& TSheetwright2::Font() const {
  if (fonts_.Count() == 0) throw EXLSError("No Fonts");
  return fonts_.Items(0);
}

void TSheetwright2::SetFont(const TXFont& font) {
  Font().Assign(font);
}

// Calc modes 0, 1 and -1 map to the three modes; any other stored value leaves the current mode
// alone. A ref mode of 0 means R1C1.
void TSheetwright2::LoadCalcOptions() {
  TRecordStorageSheet& sheet = sheets_.Items(0).RecordTemplate();
  switch (sheet.GetCalcMode()) {
    case 0:
      options_.SetCalcMode(cmManual);
      break;
    case 1:
      options_.SetCalcMode(cmAutomatic);
      break;
    case -1:
      options_.SetCalcMode(cmAutoExTables);
      break;
    default:
      break;
  }
  options_.SetCalcCount(sheet.GetCalcCount());
  options_.SetDelta(sheet.GetDelta());
  options_.SetR1C1Mode(sheet.GetRefMode() == 0);
  options_.SetIteration(sheet.GetIteration());
  options_.SetSaveRecalc(sheet.GetSaveRecalc());
}

void TSheetwright2::StoreCalcOptions() {
  // Indexed by the mode's value, so the order of this table must match the order of the calc
  // modes; it is the inverse of the switch in LoadCalcOptions.
  static constexpr int16_t kCalcModes[] = {0, 1, -1};
  // Every sheet's template gets the same options; R1C1 is stored as ref mode 0, the reverse of
  // what LoadCalcOptions reads.
  for (int32_t i = 0; i < sheets_.Count(); ++i) {
    TRecordStorageSheet& sheet = sheets_.Items(i).RecordTemplate();
    sheet.SetCalcMode(kCalcModes[options_.CalcMode()]);
    sheet.SetCalcCount(options_.CalcCount());
    sheet.SetDelta(options_.Delta());
    sheet.SetRefMode(options_.R1C1Mode() ? 0 : 1);
    sheet.SetIteration(options_.Iteration());
    sheet.SetSaveRecalc(options_.SaveRecalc());
  }
}

void TSheetwright2::WriteToStream(rtl::TStream* stream) {
  // Both version checks raise before any stream or file is touched.
  if (version_ == xvExcel21 || version_ == xvExcel30) throw EXLSError("Can not write Excel 2.1/3.0 files");
  if (version_ == xvNone || version_ == xvExcelUnknown) throw EXLSError("Unknown Excel version");
  if (!write_password_.empty()) {
    if (write_password_.size() > kMaxWritePasswordLength) {
      throw EXLSError("The write password must have 1 to 15 characters");
    }
    // Excel 5 readers take FILEPASS as the older XOR obfuscation, and a BIFF4 file has no
    // place for it: the password would leave the file unreadable or unprotected.
    if (version_ != xvExcel97) throw EXLSError("A write password needs an Excel 97 file");
  }
  // Cells outside the version's rows and columns raise here, before a file is made.
  CheckCellsFitVersion(sheets_, version_);
  // Reset on each write, so a second write counts from zero again.
  progress_counter_ = 0;
  progress_total_ = 0;
  // Cells are counted only while a handler is set; otherwise the total stays 0 and StepProgress
  // returns at once.
  if (on_progress_) {
    on_progress_(0);
    // The total is the number of cells: the counter advances by 100 per 100 cells written.
    for (int32_t i = 0; i < sheets_.Count(); ++i) progress_total_ += CountCells(sheets_.Items(i));
  }
  StoreCalcOptions();
  formula_handler_.ExternalNames().SetSheetCount(sheets_.Count());
  // The store's reference counts: what the worksheets show now.
  mso_pictures_.ClearUsageMarks();
  // Clears the usage marks first, then lets every sheet's drawing mark the pictures it still uses.
  for (int32_t i = 0; i < sheets_.Count(); ++i) sheets_.Items(i).Drawing().MarkUsedPictures();
  std::function<void()> step_progress;
  // Without a handler, step_progress stays empty.
  if (on_progress_) step_progress = [this] { StepProgress(); };
  TSheetwrightWriter writer({sheets_, fonts_, formats_, palette_, globals_, workbook_.SelectedTab(),
                             filename_, version_, preserve_macros_, std::move(step_progress),
                             &formula_handler_, write_password_, random_bytes_, &mso_pictures_,
                             &chart_sheets_});
  // Chart sheets are refused for BIFF4 only after the writer is built, but before anything is
  // written.
  if (version_ == xvExcel40) {
    if (chart_sheets_.Count() > 0) throw EXLSError("Chart sheets can only be written to Excel 97 files");
    writer.WriteBiff4(stream);
  } else {
    writer.WriteBiff58(stream);
  }
  // An exception from the writer skips this call, so a failed write reports 0 and never 100.
  if (on_progress_) on_progress_(100);
}

void TSheetwright2::StepProgress() {
  // With a total of 0, as for a workbook without cells, no percentage is reported.
  if (progress_total_ <= 0 || !on_progress_) return;
  const int64_t previous = progress_counter_;
  progress_counter_ += 100;
  const double factor = 100.0 / static_cast<double>(progress_total_);
  const auto percent = static_cast<int32_t>(std::lround(static_cast<double>(progress_counter_) * factor));
  // A percentage is reported only when the rounded value changes. With 250 cells the factor is
  // 0.4: a counter of 100 gives 40 and 200 gives 80, and the final 100 comes from WriteToStream.
  if (percent != std::lround(static_cast<double>(previous) * factor)) on_progress_(percent);
}

}  // namespace workbook
