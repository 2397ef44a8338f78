/*
 * Writes a sheet's cell records for Excel 4.0, 5.0 or 97. WriteCells walks the cell storage in its
 * iteration order and dispatches each cell by its kind, the low 7 bits of CellType: blanks,
 * numbers, shared strings, booleans, errors and formulas. Numbers that fit the 30-bit RK form wait
 * in TRKCache as a run of neighbouring columns of one row and go out as one MULRK, or one RK each
 * before Excel 5. The cache is flushed on a row change, before every other kind of cell and when a
 * run breaks, so records stay in cell order. Any rtl::Exception is rethrown with the ordinal of
 * the cell being written.
 */
#include "workbook/book/cell_block_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/format.h"
#include "workbook/common/ansi_text.h"
#include "workbook/common/cell_errors.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_versions.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"
#include "workbook/sheets/sheet.h"

namespace workbook {

namespace {

// Add raises an error when a run already holds this many numbers.
constexpr int kMaxRunLength = 256;

// Pending RK-encodable numbers of neighbouring columns of one row.
class TRKCache {
 public:
  // Row of the pending run; WriteCells sets it after flushing on a row change, and -1 matches no
  // cell.
  int32_t row = -1;

  // False when col does not follow the run.
  bool Add(uint32_t rk, uint16_t xf, int32_t col) {
    if (count_ == kMaxRunLength) throw EXLSError("RK Cache overflow");
    if (count_ == 0) first_col_ = col;
    if (last_col_ >= 0 && col != last_col_ + 1) return false;
    xf_[count_] = xf;
    rk_[count_] = rk;
    ++count_;
    last_col_ = col;
    return true;
  }

  // Before Excel 5 there is no MULRK: a run becomes one RK record per number.
  bool single_records = false;

  // Does nothing when empty. One number, or any run before Excel 5, gives RK records; otherwise
  // one MULRK: row, first column, an (xf, rk) pair per number and the last column, e.g. columns
  // 2..4 give 2+2+3*6+2 = 24 bytes. The RK loop skips Finish for the last record, so the shared
  // Finish at the end closes exactly the last open record.
  void Flush(TRecordWriter& record) {
    if (count_ == 0) return;
    if (count_ == 1 || single_records) {
      for (int i = 0; i < count_; ++i) {
        record.Begin(kIdRk);
        record.Word(static_cast<uint16_t>(row));
        record.Word(static_cast<uint16_t>(first_col_ + i));
        record.Word(xf_[i]);
        record.DWord(rk_[i]);
        if (i + 1 < count_) record.Finish();
      }
    } else {
      record.Begin(kIdMulRk);
      record.Word(static_cast<uint16_t>(row));
      record.Word(static_cast<uint16_t>(first_col_));
      for (int i = 0; i < count_; ++i) {
        record.Word(xf_[i]);
        record.DWord(rk_[i]);
      }
      record.Word(static_cast<uint16_t>(last_col_));
    }
    count_ = 0;
    first_col_ = -1;
    last_col_ = -1;
    record.Finish();
  }

 private:
  int count_ = 0;
  int32_t first_col_ = -1;
  int32_t last_col_ = -1;
  uint16_t xf_[kMaxRunLength] = {};
  uint32_t rk_[kMaxRunLength] = {};
};

// The characters of a shared-string entry, 8-bit (Latin-1) or UTF-16LE as stored.
std::u16string EntryText(const TSSTEntry& entry) {
  const std::string_view bytes = entry.Characters();
  std::u16string text;
  text.reserve(entry.CharCount());
  if (entry.options & 1) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(rtl::LoadLE16(reinterpret_cast<const uint8_t*>(bytes.data() + i)));
    }
  } else {
    for (char ch : bytes) text += static_cast<char16_t>(static_cast<uint8_t>(ch));
  }
  return text;
}

// Starts a cell record with row, column and XF as 16-bit words; the caller writes the rest and
// calls Finish.
void BeginCell(TRecordWriter& record, uint16_t id, const TCell& cell) {
  record.Begin(id);
  record.Word(static_cast<uint16_t>(cell.Row()));
  record.Word(static_cast<uint16_t>(cell.Col()));
  record.Word(static_cast<uint16_t>(cell.GetFormatIndex()));
}

// Raises an error naming the position and the 7-bit kind when the cell holds no value.
const TValueCell& ValueCell(const TCell& cell) {
  const auto* value = dynamic_cast<const TValueCell*>(&cell);
  if (value == nullptr) {
    throw EXLSError(rtl::Format("Cell %d:%d of kind %d carries no value",
                                {cell.Row(), cell.Col(), static_cast<int>(cell.CellType() & 0x7F)}));
  }
  return *value;
}

// Before Excel 5 the starting blank and every further blank of the run are separate BLANK records.
// From Excel 5, further blanks must occupy the next columns; with at least one, a MULBLANK holds
// row, first column, one XF per blank and the last column, otherwise a single BLANK is written.
void WriteBlanks(TCell& cell, TCellStorage& cells, TRecordWriter& record, TExcelVersion version) {
  std::vector<uint16_t> xfs;  // only runs of two or more blanks come here
  int32_t last_col = cell.Col();
  if (version < xvExcel50) {
    // Before Excel 5 there is no MULBLANK: every blank of the run is a BLANK record.
    BeginCell(record, kIdBlank, cell);
    record.Finish();
    for (TBlankCell* next = cells.NextBlankInRun(); next != nullptr; next = cells.NextBlankInRun()) {
      BeginCell(record, kIdBlank, *next);
      record.Finish();
    }
    return;
  }
  for (TBlankCell* next = cells.NextBlankInRun(); next != nullptr; next = cells.NextBlankInRun()) {
    if (next->Col() != last_col + 1) throw EXLSError("Row error in writing MULBLANK");
    if (xfs.empty()) xfs.push_back(static_cast<uint16_t>(cell.GetFormatIndex()));
    xfs.push_back(static_cast<uint16_t>(next->GetFormatIndex()));
    last_col = next->Col();
  }
  if (xfs.empty()) {
    BeginCell(record, kIdBlank, cell);
  } else {
    record.Begin(kIdMulBlank);
    record.Word(static_cast<uint16_t>(cell.Row()));
    record.Word(static_cast<uint16_t>(cell.Col()));
    for (uint16_t xf : xfs) record.Word(xf);
    record.Word(static_cast<uint16_t>(last_col));
  }
  record.Finish();
}

// The 8-byte result field of a FORMULA record for a result that is not a number.
void NonNumberResult(TRecordWriter& record, uint8_t kind, uint8_t value) {
  record.Byte(kind);
  record.Byte(0);
  record.Byte(value);
  record.Byte(0);
  record.Word(0);
  record.Word(0xFFFF);
}

// converted: room for the tokens in an older version's forms, kept from cell to cell.
void WriteFormula(const TSheet& sheet, TCell& cell, uint8_t kind, TRecordWriter& record,
                  TExcelVersion version, std::vector<uint8_t>& converted) {
  const TValueCell& value = ValueCell(cell);
  std::span<const uint8_t> tokens = value.FormulaTokens();
  if (version != xvExcel97) {
    // The ARRAY record holds Excel 97 tokens and constants of its own.
    if (kind == 12) throw EXLSError("Array formulas can only be written to Excel 97 files");
    ConvertFormulaTokens(tokens, version, converted);
    tokens = converted;
  }
  // The token count must fit the 16-bit length word.
  if (tokens.size() > 0xFFFF) throw EXLSError("Formula too long");
  BeginCell(record, version < xvExcel50 ? kIdFormulaBiff4 : kIdFormula, cell);
  switch (kind) {
    case 9:
      // An empty text result is told by type 3 and carries no STRING record.
      NonNumberResult(record, value.TextResult().empty() ? 3 : 0, 0);
      break;
    case 10:
      NonNumberResult(record, 1, value.ByteValue() != 0 ? 1 : 0);
      break;
    case 11:
      NonNumberResult(record, 2, CellErrorToErrorCode(value.ByteValue()));
      break;
    default:
      record.Double(value.NumberValue());
      break;
  }
  // Flag 0x0002 is set when the sheet asks for its formulas to be recalculated.
  record.Word(sheet.RecalcFormulas() ? 0x0002 : 0);
  if (version >= xvExcel50) record.DWord(0);  // the BIFF4 layout has no such field
  record.Word(static_cast<uint16_t>(tokens.size()));
  record.Bytes(tokens.data(), tokens.size());
  record.Finish();
  if (kind == 9 && !value.TextResult().empty()) {
    const std::u16string_view text = value.TextResult();
    if (text.size() > 0xFFFF) throw EXLSError("Formula result too long");
    record.Begin(kIdString);
    // Excel 97 writes the character count, flag byte 1 for 16-bit characters and the UTF-16 units;
    // older versions write code page 1252 bytes after their count.
    if (version == xvExcel97) {
      record.Word(static_cast<uint16_t>(text.size()));
      record.Byte(1);
      for (char16_t ch : text) record.Word(ch);
    } else {
      const std::string bytes = WideToCp1252(text);
      record.Word(static_cast<uint16_t>(bytes.size()));
      record.Bytes(bytes.data(), bytes.size());
    }
    record.Finish();
  } else if (kind == 9 && version != xvExcel97) {
    // Before Excel 97 an empty text result still has its STRING record, with the count 0.
    record.WordRecord(kIdString, 0);
  }
  if (kind == 12) {
    const std::span<const uint8_t> data = value.ArrayData();
    record.Begin(kIdArray);
    record.Bytes(data.data(), data.size());
    record.Finish();
  }
}

}  // namespace

// With bit 1 set, the upper 30 bits are a signed integer taken by an arithmetic shift; otherwise
// they become the top 30 bits of a double whose low 32 bits are zero. Bit 0 divides by 100: 603 =
// 150*4+2+1 decodes to 1.5.
double DecodeRK(uint32_t rk) {
  double value = 0;
  if (rk & 2) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    value = std::bit_cast<double>(static_cast<uint64_t>(rk & ~uint32_t{3}) << 32);
  }
  return rk & 1 ? value / 100 : value;
}

// Tries the value unchanged first, then times 100. A double with zero low 32 bits and zero low 2
// bits in its high word keeps its high word (3.5 gives 0x400C0000); an integer in the 30-bit
// signed range is stored times four plus 2 (123456789 gives 493827158, as its double has nonzero
// low bits).
bool EncodeRK(double value, uint32_t& rk) {
  for (uint32_t scaled = 0; scaled <= 1; ++scaled) {
    const double v = scaled != 0 ? value * 100 : value;
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const auto high = static_cast<uint32_t>(bits >> 32);
    uint32_t candidate = 0;
    if (static_cast<uint32_t>(bits) == 0 && (high & 3) == 0) {
      candidate = high + scaled;
    } else if (v >= -536870912.0 && v <= 536870911.0 && std::floor(v) == v) {
      candidate = static_cast<uint32_t>(static_cast<int32_t>(v) * 4) + 2 + scaled;
    } else {
      continue;
    }
    // A reader divides by 100 again, which need not give back the value that was multiplied
    // (114562.40000000001 * 100 / 100 is 114562.39999999999; 1e308 * 100 is infinite): only a
    // form that decodes to exactly the same double is kept, anything else becomes NUMBER.
    if (std::bit_cast<uint64_t>(DecodeRK(candidate)) == std::bit_cast<uint64_t>(value)) {
      rk = candidate;
      return true;
    }
  }
  return false;
}

// Only the three listed versions are accepted. cell_number counts the cells begun, so an error
// reads "Error on writing record # n", a carriage return and the original message.
void WriteCells(TSheet& sheet, TExcelVersion version, TRecordWriter& record, const TCellProgress& progress) {
  if (version != xvExcel97 && version != xvExcel50 && version != xvExcel40) {
    throw EXLSError("The cell block is written for Excel 4.0, 5.0 and 97 only");
  }
  TRKCache rk_cache;
  std::vector<uint8_t> converted;
  rk_cache.single_records = version < xvExcel50;
  TCellStorage& cells = sheet.Cells();
  int32_t cell_number = 0;
  int32_t since_progress = 0;
  try {
    cells.ResetIteration();
    for (TCell* cell = cells.NextCell(); cell != nullptr; cell = cells.NextCell()) {
      ++cell_number;
      const uint8_t kind = cell->CellType() & 0x7F;
      // The previous row's pending numbers are written before any cell of a new row.
      if (cell->Row() != rk_cache.row) {
        rk_cache.Flush(record);
        rk_cache.row = cell->Row();
      }
      // Any other kind of cell flushes the run first, keeping records in cell order.
      if (kind != 3 && kind != 4) rk_cache.Flush(record);
      switch (kind) {
        case 1:
          WriteBlanks(*cell, cells, record, version);
          break;
        case 3:
        case 4: {
          const double number = ValueCell(*cell).NumberValue();
          uint32_t rk = 0;
          // A number that cannot be encoded, or does not follow the run, flushes the run and is
          // written as a NUMBER record rather than starting a new run.
          if (EncodeRK(number, rk) &&
              rk_cache.Add(rk, static_cast<uint16_t>(cell->GetFormatIndex()), cell->Col())) {
            break;
          }
          rk_cache.Flush(record);
          BeginCell(record, kIdNumber, *cell);
          record.Double(number);
          record.Finish();
          break;
        }
        case 5:
          // Excel 97 refers to the shared-string index; older versions write the text itself in a
          // LABEL record.
          if (version == xvExcel97) {
            BeginCell(record, kIdLabelSst, *cell);
            record.DWord(static_cast<TStringCell*>(cell)->Entry().sst_index);
          } else {
            const std::string bytes = WideToCp1252(EntryText(static_cast<TStringCell*>(cell)->Entry()));
            BeginCell(record, kIdLabel, *cell);
            record.Word(static_cast<uint16_t>(std::min<size_t>(bytes.size(), 0xFFFF)));
            record.Bytes(bytes.data(), bytes.size());
          }
          record.Finish();
          break;
        case 6: {
          // Boolean and error share BOOLERR; the second byte is 0 for a boolean and 1 for an
          // error.
          const uint8_t value = ValueCell(*cell).ByteValue();
          BeginCell(record, kIdBoolErr, *cell);
          record.Byte(value);
          record.Byte(0);
          record.Finish();
          break;
        }
        case 7: {
          const uint8_t error = ValueCell(*cell).ByteValue();
          // Error value 0 names no error and is rejected.
          if (error == 0) {
            throw EXLSError(rtl::Format("Invalid error value in cell %d:%d", {cell->Row(), cell->Col()}));
          }
          BeginCell(record, kIdBoolErr, *cell);
          record.Byte(CellErrorToErrorCode(error));
          record.Byte(1);
          record.Finish();
          break;
        }
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
          WriteFormula(sheet, *cell, kind, record, version, converted);
          break;
        default:
          break;
      }
      // Calls progress, when set, once every 100 cells.
      if (progress && ++since_progress == 100) {
        since_progress = 0;
        progress();
      }
    }
    // Writes the numbers still pending from the last row.
    rk_cache.Flush(record);
  } catch (const rtl::Exception& error) {
    throw EXLSError(rtl::Format("Error on writing record # %d", {cell_number}) + "\r" + error.Message());
  }
}

}  // namespace workbook
