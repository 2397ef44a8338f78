#pragma once
// What an older file version can hold: Excel 5.0 and 4.0 sheets have 16384 rows (and 256
// columns, the most a cell key holds), and their formulas have token forms of their own, so a
// workbook with a cell beyond them or a formula without a form there is refused before any file
// is made, instead of being written with cells those versions cannot show.

#include <cstdint>

#include "workbook/common/excel_types.h"

namespace workbook {

class TSheets;

inline constexpr int32_t kOldVersionRows = 16384;
inline constexpr int32_t kOldVersionCols = 256;

// Raises EXLSError naming the sheet and the first cell (in row order) that version cannot
// hold; nothing for Excel 97.
void CheckCellsFitVersion(TSheets& sheets, TExcelVersion version);

// Raises EXLSError naming the sheet and cell of the first formula (in row order) that version
// cannot hold: one with a token that has no form there (ConvertFormulaTokens), or an array
// formula. An Excel 4.0 file holds sheet 0 alone: only its formulas are looked at. Nothing for
// Excel 97.
void CheckFormulasFitVersion(TSheets& sheets, TExcelVersion version);

}  // namespace workbook
