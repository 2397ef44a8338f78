#include "workbook/book/version_limits.h"

#include <string>

#include "platform/rtl/text_encoding.h"
#include "workbook/common/cell_references.h"
#include "workbook/common/xls_error.h"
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
    cells.ResetIteration();
    if (beyond == nullptr) continue;
    const std::string cell = ColRowToRefStr(static_cast<uint8_t>(beyond->Col()),
                                            static_cast<uint16_t>(beyond->Row()), false, false);
    throw EXLSError("Cell " + cell + " of sheet " + rtl::Utf16ToUtf8(sheet.Name()) + " lies beyond the " +
                    std::to_string(kOldVersionRows) + " rows and " + std::to_string(kOldVersionCols) +
                    " columns of an Excel 5.0 or 4.0 sheet");
  }
}

}  // namespace workbook
