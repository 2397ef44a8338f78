#pragma once
// The token forms of the older file versions. The workbook holds every formula in the Excel 97
// (BIFF8) tokens that the encoder writes, whatever version it is written as; an Excel 5.0 or 4.0
// file needs the forms of its own version, and readers take Excel 97 forms there for other
// tokens. Both older versions share the forms of what they can hold: a cell reference is a row
// word that carries the relative flags in its top two bits (so rows end at 16384) and a column
// byte, an area two such rows and two column bytes, a string constant a byte count and 8-bit
// characters of code page 1252 without a flags byte; operators, numbers, Booleans, errors,
// function calls (tFunc, tFuncVar) and the attribute tokens without jump offsets keep their
// bytes.
//
// A token is refused when it has no form in the version or none that this writer's older files
// can give meaning to: references to other sheets or files and defined names need EXTERNSHEET
// and NAME records of that version, which those files never hold; the attribute tokens with jump
// offsets and the memory tokens with sizes would point into bytes that have moved.

#include <cstdint>
#include <span>
#include <vector>

#include "workbook/common/excel_types.h"

namespace workbook {

// Writes into out (emptied first; its memory is reused) the tokens of biff8 in the forms of
// version: xvExcel50 and xvExcel40 convert, xvExcel97 copies. Raises EXLSError that names the
// first token without a form there, for any other version too.
void ConvertFormulaTokens(std::span<const uint8_t> biff8, TExcelVersion version, std::vector<uint8_t>& out);

}  // namespace workbook
