/*
 * Checks, before any file is made, whether a workbook fits Excel 5.0 or 4.0, and does nothing for
 * any other version. CheckCellsFitVersion walks each sheet's cells for the first one at or past
 * kOldVersionRows. CheckFormulasFitVersion converts each formula's tokens to the target version
 * and turns a conversion error or an array formula into an EXLSError naming the cell and sheet.
 * Both share the sheet's cell iterator and leave it reset to the start, whether they pass or
 * throw.
 */
#include "workbook/book/version_limits.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/scope_guard.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/cell_references.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_versions.h"
#include "workbook/sheets/sheets.h"

namespace workbook {

void CheckCellsFitVersion(TSheets& sheets, TExcelVersion version) {
  if (version != xvExcel50 && version != xvExcel40) return;
  for (int32_t i = 0; i < sheets.Count(); ++i) {
    TSheet& sheet = sheets.Items(i);
    TCellStorage& cells = sheet.Cells();
    cells.ResetIteration();
    // Cells come in row order: the first one past the last row is the one to name. A cell key
    // holds no column past 255.
    const TCell* beyond = cells.NextCell();
    while (beyond != nullptr && beyond->Row() < kOldVersionRows) beyond = cells.NextCell();
    // Resetting before the throw below leaves the iterator at its start on both the passing and
    // the failing path.
    cells.ResetIteration();
    if (beyond == nullptr) continue;
    const std::string cell = ColRowToRefStr(static_cast<uint8_t>(beyond->Col()),
                                            static_cast<uint16_t>(beyond->Row()), false, false);
    throw EXLSError("Cell " + cell + " of sheet " + rtl::Utf16ToUtf8(sheet.Name()) + " lies beyond the " +
                    std::to_string(kOldVersionRows) + " rows and " + std::to_string(kOldVersionCols) +
                    " columns of an Excel 5.0 or 4.0 sheet");
  }
}

void CheckFormulasFitVersion(TSheets& sheets, TExcelVersion version) {
  if (version != xvExcel50 && version != xvExcel40) return;
  // Excel 4.0 looks at sheet 0 alone, and min keeps a workbook with no sheets at 0. For example,
  // three sheets give 1 in 4.0 and 3 in 5.0.
  const int32_t count = version == xvExcel40 ? std::min(sheets.Count(), 1) : sheets.Count();
  // The buffer is reused as conversion output for every cell. Its bytes are never used: only
  // whether ConvertFormulaTokens throws matters.
  std::vector<uint8_t> converted;
  for (int32_t i = 0; i < count; ++i) {
    TSheet& sheet = sheets.Items(i);
    TCellStorage& cells = sheet.Cells();
    cells.ResetIteration();
    // The writer walks the cells again from the start, also after a refusal here.
    rtl::ScopeExit restart([&] { cells.ResetIteration(); });
    for (const TCell* cell = cells.NextCell(); cell != nullptr; cell = cells.NextCell()) {
      // The top bit is masked off, so 0x8A gives kind 10. Kinds 8 to 11 are converted and 12 is
      // refused outright; any other kind, or a cell that is not a TValueCell, is skipped.
      const uint8_t kind = cell->CellType() & 0x7F;
      const auto* value = dynamic_cast<const TValueCell*>(cell);
      if (kind < 8 || kind > 12 || value == nullptr) continue;
      std::string refusal;
      if (kind == 12) {
        refusal = "Array formulas can only be written to Excel 97 files";
      } else {
        try {
          ConvertFormulaTokens(value->FormulaTokens(), version, converted);
        } catch (const EXLSError& error) {
          refusal = error.Message();
        }
      }
      // An empty refusal means the formula has a form in the target version.
      if (refusal.empty()) continue;
      const std::string place =
          ColRowToRefStr(static_cast<uint8_t>(cell->Col()), static_cast<uint16_t>(cell->Row()), false, false);
      // The first refusal ends the whole check; the ScopeExit above still resets this sheet's
      // iterator.
      throw EXLSError("The formula in cell " + place + " of sheet " + rtl::Utf16ToUtf8(sheet.Name()) + ": " +
                      refusal);
    }
  }
}

}  // namespace workbook
