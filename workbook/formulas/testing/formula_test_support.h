#pragma once
// Test helpers of the formula folder: byte lists written as hexadecimal text, a formula handler
// over a fixed list of sheets, and the runner of the outside reader script (xlrd).

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/case_mapping.h"
#include "workbook/common/testing/command_outcome.h"
#include "workbook/formulas/formula_handler.h"

namespace workbook::testing {

// "25 00 C0" -> {0x25, 0x00, 0xC0}.
inline std::vector<uint8_t> Bytes(std::string_view hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// {0x25, 0x00} -> "25 00".
inline std::string HexText(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[4];
  for (uint8_t b : bytes) {
    snprintf(digits, sizeof digits, "%.2X", b);
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

// A formula handler that knows the sheets of a small workbook: a hull sheet, a second sheet and
// one whose name needs quotes.
class TestBook {
 public:
  TestBook() {
    handler.SetSheetCallbacks(
        [this](std::u16string_view name, int32_t& index, int32_t& count) {
          index = -1;
          count = 0;
          for (size_t i = 0; i < sheets.size(); ++i) {
            if (rtl::WideLowerCase(sheets[i]) == rtl::WideLowerCase(name)) {
              index = static_cast<int32_t>(i);
              count = static_cast<int32_t>(sheets.size());
            }
          }
        },
        [this](int32_t kind, int32_t sheet, int32_t, int32_t) -> std::u16string {
          if (kind != 0 || sheet < 0 || sheet >= static_cast<int32_t>(sheets.size())) return {};
          return sheets[static_cast<size_t>(sheet)];
        });
    handler.SetStrTRUE(u"TRUE");
    handler.SetStrFALSE(u"FALSE");
  }

  std::string Encode(std::u16string_view text, uint8_t token_class = 0, int32_t max_size = 8224) {
    return HexText(handler.EncodeFormula(text, token_class, max_size));
  }

  std::vector<std::u16string> sheets{u"Sheet1", u"Sheet2", u"Engine Room"};
  TFormulaHandler handler;
};

// Runs the formula reader script of testdata with /usr/bin/python3, input on its stdin.
inline Outcome RunFormulaReader(const std::string& command, const std::string& input,
                                const std::string& scratch) {
  {
    FILE* file = fopen(scratch.c_str(), "wb");
    if (file == nullptr) return {};
    fwrite(input.data(), 1, input.size(), file);
    fclose(file);
  }
  const Outcome outcome = RunCommand("/usr/bin/python3 '" KORVEX_TESTDATA_DIR "/read_formulas.py' " +
                                     command + " < '" + scratch + "' 2>&1");
  remove(scratch.c_str());
  return outcome;
}

}  // namespace workbook::testing
