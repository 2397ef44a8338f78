#pragma once
// TSheetwrightWriter: turns the workbook of a TSheetwright2 into the workbook stream of a
// compound document. It walks the record template of the globals and then of each sheet record
// by record: stored records are copied, placeholders become the records the workbook's parts
// produce, and each sheet's BOUNDSHEET offset is patched as its substream begins.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"
#include "workbook/common/excel_palette.h"
#include "workbook/formats/cell_formats.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/records/globals_template.h"
#include "workbook/records/record_storage.h"
#include "workbook/records/xls_stream.h"
#include "workbook/sheets/sheets.h"

namespace workbook {

// The six built-in styles of every file: XF index and built-in style id.
inline constexpr uint8_t kBuiltInStyles[6][2] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};

class TRecordWriter;
class TSheet;
class TSheetCharts;

// What the writer takes of the workbook component for one write.
struct TWorkbookParts {
  TSheets& sheets;
  TXFonts& fonts;
  TCellFormats& formats;
  const TExcelPalette& palette;
  TRecordStorageGlobals& globals;
  uint16_t selected_tab = 0;
  std::u16string filename;
  TExcelVersion version = xvExcel97;
  bool preserve_macros = true;
  // Called after every 100 cells written; may be empty.
  std::function<void()> step_progress;
  // The external references and defined names; null writes none.
  const TFormulaHandler* formulas = nullptr;
  // Enciphers the file when not empty (Excel 97 only).
  std::u16string write_password;
  // Salt and verifier of the password; the system's random device when empty.
  std::function<void(uint8_t*, size_t)> random_bytes;
  // The drawing group; null writes no drawings.
  TEscherGroup* drawing_group = nullptr;
  // The chart sheets; null writes none.
  TSheetCharts* charts = nullptr;
};

// The number of cells stored in sheet.
int64_t CountCells(TSheet& sheet);

class TSheetwrightWriter {
 public:
  explicit TSheetwrightWriter(TWorkbookParts book);
  ~TSheetwrightWriter();

  // Writes an Excel 97 or Excel 5.0 file into target, or into the workbook's file name when target is null.
  // On failure nothing is saved: a file at the target stays as it was.
  void WriteBiff58(rtl::TStream* target);
  // Writes sheet 0 as an Excel 4.0 worksheet file (biff4_writer.cpp).
  void WriteBiff4(rtl::TStream* target);

 private:
  // One entry of the sheet list.
  struct TBoundsheetData {
    uint8_t kind = 0;  // 0 worksheet, 1 chart, 2 and 3 the further sheet kinds
    int32_t index = 0;
    int64_t patch_position = 0;
    std::u16string name;
    uint8_t hidden = 0;
  };

  void BuildSheetList();
  // Sheet positions of the name records moved by the chart sheets of the sheet list.
  void ShiftSheetPositions(std::vector<TRawRecord>& records) const;
  int64_t EstimatedStreamSize();
  void WriteGlobalsRecord(const TRawRecord& record);
  void WriteSheetRecord(TSheet& sheet, const TRawRecord& record);

  void WriteStored(const TRawRecord& record);
  // The 8-bit record forms of Excel 5.0 (and of the Excel 4.0 file).
  bool Biff5() const { return book_.version == xvExcel50 || book_.version == xvExcel40; }
  void WriteBof(const TRawRecord& record);
  // The place where content that a file below Excel 97 cannot hold is refused.
  void CheckBiff5Content();
  void WriteFilePass();

  void WriteNames();
  void WriteFontsFormatsStyles();
  void WriteBoundsheets();
  void PatchEntry(const TBoundsheetData& entry);
  void WritePageBreaks(TSheet& sheet);
  void WriteHeaderFooter(TSheet& sheet);
  void WriteMargins(TSheet& sheet);
  void WriteDimensions(TSheet& sheet);
  void WriteRows(TSheet& sheet);
  void WritePane(TSheet& sheet);
  void WriteSheetProtection(TSheet& sheet);

  TWorkbookParts book_;
  int32_t current_sheet_ = -1;
  TXLSStream stream_;
  std::unique_ptr<TRecordWriter> out_;  // over stream_ while it is open
  std::vector<TBoundsheetData> sheet_list_;
};

}  // namespace workbook
