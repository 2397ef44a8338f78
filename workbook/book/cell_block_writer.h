#pragma once
// The cell block of a worksheet: one record per stored cell in key order (rows ascending, columns
// ascending within a row), runs of neighbouring blank cells as one MULBLANK and runs of
// RK-encodable numbers as one MULRK. Texts are written as their shared-string index, so the
// shared string table must have been written before (it is, in the workbook globals).

#include <cstdint>
#include <functional>

#include "workbook/common/excel_types.h"

namespace workbook {

class TSheet;
class TRecordWriter;

// The RK form of value (a truncated double or a 30-bit integer, either possibly scaled by 100)
// that decodes to exactly value, or false when value has none.
bool EncodeRK(double value, uint32_t& rk);
// The number an RK value stands for, as readers decode it.
double DecodeRK(uint32_t rk);

// Called after every 100 cells written.
using TCellProgress = std::function<void()>;

// Writes the cell records of sheet in the forms of version (Excel 97, 5.0 or 4.0); formula
// tokens, held in their Excel 97 forms, get the forms of an older version (formula_versions.h).
// A failure of a cell becomes EXLSError "Error on writing record # %d", a carriage return and
// the failure's text, with the number of the cell counted from 1 in key order.
void WriteCells(TSheet& sheet, TExcelVersion version, TRecordWriter& writer, const TCellProgress& progress);

}  // namespace workbook
