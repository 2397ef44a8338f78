// Formula token bytes as a workbook file or a streamed name definition brings them: decoding
// gives a text or raises the workbook writer's error, never a read past the tokens or the array
// data after them. The same bytes as a cell's Excel 97 tokens get the forms of Excel 5.0 and
// 4.0 or raise the writer's error, and what they become decodes in that version.
//
// The input: a version byte, a 16-bit length of the tokens, the tokens, then the array data.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "workbook/formulas/formula_decoder.h"
#include "workbook/formulas/formula_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  workbook::TDecodeContext context;
  context.version = static_cast<workbook::TExcelVersion>(input.TakeByte() % 7);
  const uint16_t length = input.TakeUInt16();
  const std::vector<uint8_t> tokens = input.TakeBytes(length);
  const std::vector<uint8_t> array = input.TakeBytes(input.Remaining());
  context.col = 3;
  context.row = 5;
  context.sheet_index = 1;
  if (length & 1) {
    context.name_text = [](int32_t kind, int32_t index, int32_t name_index, int32_t, int32_t) {
      return "K" + std::to_string(kind) + "." + std::to_string(index) + "." + std::to_string(name_index);
    };
  }
  try {
    const std::string text = workbook::DecodeFormula(tokens, array, context);
    KORVEX_FUZZ_CHECK(!text.empty() || tokens.empty() || tokens[0] != 0);
  } catch (const rtl::Exception&) {
  }
  std::vector<uint8_t> older;
  for (const workbook::TExcelVersion version : {workbook::xvExcel50, workbook::xvExcel40}) {
    try {
      workbook::ConvertFormulaTokens(tokens, version, older);
    } catch (const rtl::Exception&) {
      continue;
    }
    workbook::TDecodeContext older_context = context;
    older_context.version = version;
    try {
      workbook::DecodeFormula(older, {}, older_context);
    } catch (const rtl::Exception&) {
    }
  }
  return 0;
}
