#pragma once
// DecodeFormula: turns formula token bytes (reverse Polish notation of the BIFF2 to BIFF8 token
// sets, chosen by the version) back into formula text without a leading "=". Every token is
// checked against the end of the bytes before it is read: damaged tokens raise EXLSError, never
// a read past the end. Strings and sheet names are quoted as the tokenizer reads them back
// (quoted_text.h), and an empty argument keeps its place ("SUM(1,,2)").

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "workbook/common/excel_types.h"
#include "workbook/formulas/formula_separators.h"

namespace workbook {

// Texts that the decoder asks of the workbook, as UTF-8:
//   kind 0: defined name number name_index (1-based);
//   kind 1: external name (index, name_index) of an older file;
//   kind 2: the sheet text of EXTERNSHEET entry index, ending with "!" (name_index -1), or the
//           text of external name name_index of that entry;
//   kind 3: the name of sheet index of an older file;
//   kind 4: the name of the formula's own sheet (index).
using TNameTextCallback =
    std::function<std::string(int32_t kind, int32_t index, int32_t name_index, int32_t col, int32_t row)>;

struct TDecodeContext {
  TExcelVersion version = xvExcel97;
  // The base cell of relative tokens; -1 when there is none.
  int32_t sheet_index = -1;
  int32_t col = -1;
  int32_t row = -1;
  TNameTextCallback name_text;  // may be empty
  TFormulaSeparators separators;
};

// tokens are the formula's token bytes; array_data the constant arrays stored after them (the
// tArray tokens read their elements from it, in order, and nothing beyond it).
std::string DecodeFormula(std::span<const uint8_t> tokens, std::span<const uint8_t> array_data,
                          const TDecodeContext& context);

}  // namespace workbook
