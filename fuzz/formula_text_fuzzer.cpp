// Formula text as callers pass it to the workbook (texts up to 1 MB): tokenizing and encoding
// give the token bytes or raise the workbook writer's error, never a crash or a hang; what
// encodes fits the buffer and decodes again, and the decoded text encodes to the same formula.
//
// The input: a token class byte, then formula texts (UTF-8) parted by 0xFF bytes, a byte no UTF-8
// text holds. They are encoded in turn into one workbook of their own, so that a later one meets
// the external workbooks the earlier ones added, and an input replays alike alone or after others.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/formulas/formula_handler.h"

namespace {

struct FuzzBook {
  FuzzBook() {
    handler.SetSheetCallbacks(
        [](std::u16string_view name, int32_t& index, int32_t& count) {
          const std::u16string key = rtl::WideUpperCase(name);
          index = key == u"SHEET1" ? 0 : key == u"ENGINE ROOM" ? 1 : -1;
          count = index >= 0 ? 2 : 0;
        },
        [](int32_t kind, int32_t sheet, int32_t, int32_t) -> std::u16string {
          if (kind != 0) return {};
          return sheet == 0 ? u"Sheet1" : sheet == 1 ? u"Engine Room" : u"";
        });
    handler.SetStrTRUE(u"TRUE");
    handler.SetStrFALSE(u"FALSE");
    workbook::TInternalName& name = handler.InternalNames().Add();
    name.SetName(u"FeedRate");
    name.SetDefinition("1.2");
  }
  workbook::TFormulaHandler handler;
};

// Encodes text, decodes its tokens, and checks that the decoded text types back to itself.
void CheckFormula(workbook::TFormulaHandler& handler, const std::string& text, uint8_t token_class) {
  std::vector<uint8_t> tokens;
  try {
    tokens = handler.EncodeFormula(rtl::Utf8ToUtf16(text), token_class, 8224);
  } catch (const rtl::Exception&) {
    return;
  }
  KORVEX_FUZZ_CHECK(tokens.size() <= 8224);
  std::string decoded;
  bool decode_ok = true;
  try {
    decoded = handler.DecodeFormula(tokens);
  } catch (const rtl::Exception&) {
    decode_ok = false;
  }
  KORVEX_FUZZ_CHECK(decode_ok);
  // What the decoder writes can be typed back: its text encodes again, to tokens that decode to
  // the same text (spaces and stripped parentheses may change the first tokens, never the second).
  std::vector<uint8_t> again;
  bool reencoded = true;
  try {
    again = handler.EncodeFormula(rtl::Utf8ToUtf16(decoded), token_class, 8224);
  } catch (const rtl::Exception&) {
    reencoded = false;
  }
  KORVEX_FUZZ_CHECK(reencoded);
  KORVEX_FUZZ_CHECK(handler.DecodeFormula(again) == decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  korvex_fuzz::FuzzInput input(data, size);
  const uint8_t token_class = static_cast<uint8_t>((input.TakeByte() & 3) << 5);
  const std::string texts = input.TakeRest();
  FuzzBook book;
  size_t start = 0;
  for (;;) {
    const size_t end = texts.find('\xFF', start);
    CheckFormula(book.handler, texts.substr(start, end - start), token_class);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}
