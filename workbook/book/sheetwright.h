#pragma once
// TSheetwright2: the workbook component. It holds one workbook in memory - its sheets, fonts,
// cell and number formats, palette and the record template of the workbook globals - and writes
// it as an Excel file in one call. The write replaces the target file only when the whole file
// is written, so a failed write leaves a previous file as it was.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/stream.h"
#include "workbook/book/workbook_settings.h"
#include "workbook/charts/sheet_charts.h"
#include "workbook/common/excel_palette.h"
#include "workbook/common/excel_types.h"
#include "workbook/drawing/escher_group.h"
#include "workbook/formats/cell_formats.h"
#include "workbook/formats/fonts.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/formulas/formula_value.h"
#include "workbook/records/globals_template.h"
#include "workbook/sheets/sheets.h"

namespace workbook {

// Fills count bytes with random values: the salt and verifier of a write password.
using TRandomBytes = std::function<void(uint8_t* bytes, size_t count)>;

// Progress of a write in percent: 0, then at most once per 100 cells written, then 100.
using TProgressEvent = std::function<void(int32_t percent)>;

// A function of a formula for its owner to compute: its name (upper case, as formulas spell it),
// its arguments and the result to fill in.
using TFunctionEvent = std::function<void(std::u16string_view func_name, std::span<const TFormulaValue> args,
                                          TFormulaValue& result)>;

class TSheetwright2 {
 public:
  // A complete empty workbook with one worksheet "Sheet1", written as Excel 97.
  TSheetwright2();
  ~TSheetwright2();
  TSheetwright2(const TSheetwright2&) = delete;
  TSheetwright2& operator=(const TSheetwright2&) = delete;

  const std::u16string& Filename() const { return filename_; }
  void SetFilename(std::u16string_view name) { filename_ = name; }
  TExcelVersion Version() const { return version_; }
  // Also sets the largest record body: 2080 below Excel 97, else 8224.
  void SetVersion(TExcelVersion version);
  int32_t MaxRecordData() const { return max_record_data_; }

  TSheets& Sheets() { return sheets_; }
  // The chart sheets, listed among the worksheets by their SheetIndex.
  TSheetCharts& ChartSheets() { return chart_sheets_; }
  TWorkbookData& Workbook() { return workbook_; }
  TOptionsDialog& OptionsDialog() { return options_; }
  TXFonts& Fonts() { return fonts_; }
  TCellFormats& CellFormats() { return formats_; }
  TCellFormat& DefaultCellFormat() const { return formats_.Items(TCellFormats::kDefaultCellFormat); }
  TExcelPalette& Palette() { return palette_; }
  // Formulas, defined names and external references of the workbook.
  TFormulaHandler& FormulaHandler() { return formula_handler_; }
  TInternalNames& InternalNames() { return formula_handler_.InternalNames(); }
  TRecordStorageGlobals& GlobalsRecords() { return globals_; }
  // The drawing group of the sheets' drawings and the workbook's picture store.
  TMSOPictures& MSOPictures() { return mso_pictures_; }
  TPaperSize DefaultPaperSize() const { return psA4; }

  // The texts of the Boolean values; formulas read and write them through the formula handler.
  const std::u16string& StrTRUE() const { return formula_handler_.StrTRUE(); }
  void SetStrTRUE(std::u16string_view text) { formula_handler_.SetStrTRUE(text); }
  const std::u16string& StrFALSE() const { return formula_handler_.StrFALSE(); }
  void SetStrFALSE(std::u16string_view text) { formula_handler_.SetStrFALSE(text); }
  bool IsMac() const { return is_mac_; }
  void SetIsMac(bool v) { is_mac_ = v; }
  // Formula cells show their formula text instead of their result.
  bool ShowFormulas() const { return sheets_.ShowFormulas(); }
  void SetShowFormulas(bool v) { sheets_.SetShowFormulas(v); }
  bool PreserveMacros() const { return preserve_macros_; }
  void SetPreserveMacros(bool v) { preserve_macros_ = v; }

  std::u16string UserName() const { return globals_.GetUserName(); }
  void SetUserName(std::u16string_view name) { globals_.SetUserName(name); }
  bool BookProtected() const { return globals_.GetWindowProtect(); }
  void SetBookProtected(bool v) { globals_.SetWindowProtect(v); }
  bool Backup() const { return globals_.GetBackup(); }
  void SetBackup(bool v) { globals_.SetBackup(v); }
  bool RefreshAll() const { return globals_.GetRefreshAll(); }
  void SetRefreshAll(bool v) { globals_.SetRefreshAll(v); }
  std::string ComponentVersion() const { return "2.02.22"; }
  void SetComponentVersion(std::string_view) {}

  // Font 0 of the font list; raises EXLSError "No Fonts" when the list is empty.
  TXFont& Font() const;
  // Gives font 0 the values of font.
  void SetFont(const TXFont& font);

  // A password of 1 to 15 characters enciphers the written Excel 97 file with the RC4 scheme of
  // the format: readers ask for it before they open the file, whatever its name says. Empty
  // writes a plain file.
  const std::u16string& WritePassword() const { return write_password_; }
  void SetWritePassword(std::u16string_view password) { write_password_ = password; }
  // Where the salt of an enciphered file comes from; the system's random device by default.
  void SetRandomBytes(TRandomBytes source) { random_bytes_ = std::move(source); }

  const TProgressEvent& OnProgress() const { return on_progress_; }
  void SetOnProgress(TProgressEvent handler) { on_progress_ = std::move(handler); }
  // Kept for the owner of the workbook: the writer computes no formula and never calls it.
  const TFunctionEvent& OnFunction() const { return on_function_; }
  void SetOnFunction(TFunctionEvent handler) { on_function_ = std::move(handler); }

  // Writes the workbook to the file named by Filename.
  void Write() { WriteToStream(nullptr); }
  // Writes the workbook into stream, or into the file named by Filename when stream is null.
  // Raises EXLSError "Can not write Excel 2.1/3.0 files" for those versions, and EXLSError for
  // xvNone and xvExcelUnknown.
  void WriteToStream(rtl::TStream* stream);

  // Called by the cell writer after every 100 cells while a progress handler is set.
  void StepProgress();

  // Calculation options to and from the record templates of the sheets.
  void LoadCalcOptions();
  void StoreCalcOptions();

 private:
  std::u16string filename_;
  TExcelVersion version_ = xvExcel97;
  int32_t max_record_data_ = kMaxRecordDataBiff8;
  TExcelPalette palette_;
  TRecordStorageGlobals globals_;
  // Before the sheets, which refer to it while they go.
  TFormulaHandler formula_handler_;
  TWorkbookData workbook_{globals_};
  TOptionsDialog options_{globals_};
  // Fonts before formats before sheets: each refers to the one before it.
  TXFonts fonts_;
  TCellFormats formats_{fonts_};
  // Before the sheets, whose drawings register with it.
  TMSOPictures mso_pictures_;
  TSheets sheets_{formats_, psA4, &mso_pictures_};
  // The chart sheets: their series read from the first worksheet when made.
  TSheetCharts chart_sheets_{mso_pictures_, fonts_, &formula_handler_, [this] {
                               return sheets_.Count() > 0 ? sheets_.Items(0).Name() : std::u16string();
                             }};
  bool is_mac_ = false;
  bool preserve_macros_ = true;
  TProgressEvent on_progress_;
  TFunctionEvent on_function_;
  std::u16string write_password_;
  TRandomBytes random_bytes_;
  int64_t progress_total_ = 0;
  int64_t progress_counter_ = 0;
};

}  // namespace workbook
