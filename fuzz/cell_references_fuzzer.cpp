// Text that reaches the workbook writer from its callers: A1-style cell references and areas,
// hexadecimal bytes, and number-format strings. Each is parsed or refused with the error the
// writer names; what parses is in range and prints back to a text that parses the same.
//
// The input is the text, each parser taking the whole of it, except that the hexadecimal byte
// takes its first two characters too (a text of another length is the usual case there).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/cell_references.h"
#include "workbook/common/hex_text.h"
#include "workbook/formats/excel_mask.h"
#include "workbook/formats/number_formats.h"

namespace {

bool InSheet(const workbook::TCellRef& ref) {
  return ref.col >= 0 && ref.col <= workbook::kMaxColumn && ref.row >= 0 && ref.row <= workbook::kMaxRow;
}

bool SameRef(const workbook::TCellRef& a, const workbook::TCellRef& b) {
  return a.col == b.col && a.row == b.row && a.col_fixed == b.col_fixed && a.row_fixed == b.row_fixed;
}

std::string Printed(const workbook::TCellRef& ref) {
  return workbook::ColRowToRefStr(static_cast<uint8_t>(ref.col), static_cast<uint16_t>(ref.row),
                                  ref.col_fixed, ref.row_fixed);
}

void References(std::string_view text) {
  workbook::TCellRef ref;
  if (workbook::RefStrToColRow(text, ref)) {
    KORVEX_FUZZ_CHECK(InSheet(ref));
    workbook::TCellRef again;
    KORVEX_FUZZ_CHECK(workbook::RefStrToColRow(Printed(ref), again) && SameRef(ref, again));
  }
  workbook::TCellRef first;
  workbook::TCellRef second;
  if (workbook::RefStrToArea(text, first, second)) {
    KORVEX_FUZZ_CHECK(InSheet(first) && InSheet(second));
    int32_t col1 = first.col, row1 = first.row, col2 = second.col, row2 = second.row;
    if (workbook::ClipAreaToSheet(col1, row1, col2, row2)) {
      KORVEX_FUZZ_CHECK(col1 == first.col && row1 == first.row && col2 == second.col && row2 == second.row);
    }
  }
}

void HexBytes(std::string_view text) {
  for (std::string_view piece : {text, text.substr(0, 2)}) {
    try {
      workbook::HexToByte(piece);
      KORVEX_FUZZ_CHECK(piece.size() == 2);
    } catch (const rtl::Exception&) {
    }
  }
  try {
    KORVEX_FUZZ_CHECK(workbook::HexToBytes(text).size() == text.size() / 2);
  } catch (const rtl::Exception&) {
  }
}

void NumberFormat(std::string_view text) {
  workbook::TExcelMask mask;
  try {
    mask.Parse(text);
  } catch (const rtl::Exception&) {
    return;
  }
  for (int slot = 0; slot < 4; ++slot) {
    const workbook::TMaskSection* section = mask.Section(slot);
    if (!section) continue;
    KORVEX_FUZZ_CHECK(section->commas >= 0 && section->commas <= 4);
    KORVEX_FUZZ_CHECK(section->point_token < static_cast<int32_t>(section->tokens.size()));
  }
  // A format that parses is kept in the list and found again by its text.
  workbook::TNumberFormats formats;
  formats.AddBuiltIns();
  try {
    const std::u16string wide = rtl::Utf8ToUtf16(text);
    workbook::TNumberFormat& added = formats.FindOrAdd(wide);
    if (!wide.empty()) KORVEX_FUZZ_CHECK(formats.IndexOfText(wide) == formats.IndexOfId(added.Index()));
  } catch (const rtl::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  References(text);
  HexBytes(text);
  NumberFormat(text);
  return 0;
}
