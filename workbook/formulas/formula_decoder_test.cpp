/*
 * Checks DecodeFormula by feeding it token bytes written as hex and comparing the text it returns.
 * The cases cover operators and precedence marks, references and their flags, functions,
 * constants, unknown and damaged tokens, and relative references against a base cell. They also
 * cover separators, array data, older versions, and a round trip through a test workbook's encoder
 * and decoder. A default context is BIFF8 with no callback, so names and external sheets show
 * their placeholder texts.
 */
#include "workbook/formulas/formula_decoder.h"

#include <gtest/gtest.h>

#include "workbook/common/xls_error.h"
#include "workbook/formulas/testing/formula_test_support.h"

namespace workbook {
namespace {

using testing::Bytes;

// array_hex defaults to empty, so only the tArray tests pass array data.
std::string Decode(std::string_view hex, TDecodeContext context = {}, std::string_view array_hex = "") {
  const std::vector<uint8_t> tokens = Bytes(hex);
  const std::vector<uint8_t> array = Bytes(array_hex);
  return DecodeFormula(tokens, array, context);
}

// Each case traces the stack. In the first, 1, 2 and 3 are pushed, then 05 joins 2*3 and 03 joins
// 1+ that. In "24 09 00 1B 80", row 9 reads as row 10 and column word 0x801B gives an absolute
// column AB with a relative row, so $AB10. "42 02 04 00" is a variable function call with two
// arguments and number 4.
TEST(FormulaDecoder, TurnsTokensIntoText) {
  const struct {
    std::string_view hex;
    std::string text;
  } cases[] = {
      {"1E 01 00 1E 02 00 1E 03 00 05 03", "1+2*3"},
      {"1E 01 00 1E 02 00 03 15 1E 03 00 05", "(1+2)*3"},
      {"1E 40 9C", "40000"},
      {"44 00 00 00 C0", "A1"},
      {"44 00 00 00 00", "$A$1"},
      {"24 09 00 1B 80", "$AB10"},
      {"44 00 00 00 C0 44 00 00 01 C0 42 02 04 00", "SUM(A1,B1)"},
      {"25 00 00 02 00 00 C0 00 C0 19 10 00 00", "SUM(A1:A3)"},
      {"1E 01 00 1E 02 00 41 1B 00", "ROUND(1,2)"},
      {"1E 01 00 41 90 01", "?<400>?(1)"},
      {"17 04 00 4D 59 46 4E 1E 01 00 42 02 FF 00", "\"MYFN\"(1)"},
      {"1D 01", "TRUE"},
      {"1D 00", "FALSE"},
      {"", "[ERROR]"},
      {"23 01 00 00 00", "[EXTERNNAME]"},
      {"59 00 00 01 00 00 00", "[EXTERNNAME X]"},
      {"5A 00 00 00 00 00 C0", "[ExternSheet]A1"},
      {"1E 01 00 02 1E 02 00", "Unknown ptg[02]"},
      {"FF", "Unknown ptg[FF]"},
      {"18 05 1E 01 00", "1"},
      {"1E 01 00 18 05", "Unknown eptg[05]"},
      {"1E 01 00 03", "<Val missing>"},
      {"13", "<Val missing>"},
      {"1C 07", "#DIV/0!"},
      {"1E 01 00 1E 02 00 11", "1:2"},
      {"17 02 01 41 00 42 00", "\"AB\""},
      {"17 02 00 41 42", "\"AB\""},
      // A quote inside a string is written doubled, as the tokenizer reads it.
      {"17 03 01 22 00 41 00 22 00", "\"\"\"A\"\"\""},
      {"17 01 00 22 1E 01 00 42 02 50 01", "CONCATENATE(\"\"\"\",1)"},
      // Empty arguments stay in their places.
      {"16 16 42 02 04 00", "SUM(,)"},
      {"1E 01 00 16 16 42 03 04 00", "SUM(1,,)"},
      {"1F 00 00 00 00 00 00 F8 3F", "1.5"},
      {"1E 32 00 13 14", "-50%"},
      {"16 1E 01 00 42 02 01 00", "IF(,1)"},
      {"2A 00 00 00 00 1E 01 00 10", "#REF!,1"},
      // tExp carries a row and a column; nothing of them is read as tokens.
      {"01 00 00 00 00 1E 07 00", "7"},
      {"19 04 02 00 08 00 0C 00 10 00 1E 01 00", "1"},
  };
  // The hex goes into the failure message so that a failing case can be found.
  for (const auto& c : cases) EXPECT_EQ(Decode(c.hex), c.text) << c.hex;
}

// With base column 2 and row 3, relative offsets of -1 give B3, and the area's second corner, row
// offset 1 and column offset 0, gives C5. A tRefN word without relative flags ignores the base:
// $B$6.
TEST(FormulaDecoder, RelativeTokensAddTheBaseCell) {
  TDecodeContext context;
  context.col = 2;
  context.row = 3;
  EXPECT_EQ(Decode("4C FF FF FF C0", context), "B3");
  EXPECT_EQ(Decode("4C 05 00 01 00", context), "$B$6");
  EXPECT_EQ(Decode("4D FF FF 01 00 FF C0 00 C0", context), "B3:C5");
}

TEST(FormulaDecoder, UsesTheSeparatorsItIsGiven) {
  TDecodeContext context;
  context.separators = {u';', u','};
  EXPECT_EQ(Decode("1F 00 00 00 00 00 00 F8 3F 1E 02 00 41 1B 00", context), "ROUND(1,5;2)");
  EXPECT_EQ(Decode("24 00 00 00 C0 24 00 00 01 C0 10", context), "A1;B1");
}

TEST(FormulaDecoder, ReadsArraysFromTheDataAfterTheTokens) {
  // The header's first byte is the number of brace groups less one and its word the elements per
  // group less one.
  const std::string_view array =
      "00 02 00"                     // one column of three rows
      "01 00 00 00 00 00 00 F0 3F"   // 1
      "02 02 00 01 41 00 42 00"      // "AB" in UTF-16
      "04 01 00 00 00 00 00 00 00";  // TRUE
  // Every element, the last too, is followed by the separator.
  EXPECT_EQ(Decode("60 00 00 00 00 00 00 00", {}, array), "{1,\"AB\",TRUE,}");
  EXPECT_EQ(Decode("60 00 00 00 00 00 00 00", {}, "00 00 00 02 02 00 00 41 42"), "{\"AB\",}");
  EXPECT_EQ(Decode("60 00 00 00 00 00 00 00", {}, "00 00 00 02 03 00 00 41 22 42"), "{\"A\"\"B\",}");
  // Two groups of one element: the error element fills the first, then element type 3 ends the
  // array with only the message text.
  EXPECT_EQ(Decode("60 00 00 00 00 00 00 00", {}, "01 00 00 10 07 00 00 00 00 00 00 00 03"),
            "Bad element ID#3 in array");
  // The header asks for two elements, but the first number element has 3 of its 9 bytes.
  EXPECT_THROW(Decode("60 00 00 00 00 00 00 00", {}, "00 01 00 01 00 00"), EXLSError);
  // The string claims five wide characters, 10 bytes, but only 2 follow.
  EXPECT_THROW(Decode("60 00 00 00 00 00 00 00", {}, "00 00 00 02 05 00 01 41 00"), EXLSError);
}

// Each text stops short of its token's length or, as with "15" and the last one, lacks stack
// entries. Each must raise EXLSError rather than read past the end or return text.
TEST(FormulaDecoder, RefusesTokensRunningPastTheEnd) {
  for (std::string_view hex : {"1E 01",
                               "1F 00 00",
                               "17 05 01 41 00",
                               "17 01 01 41",
                               "24 00 00",
                               "25 00 00 00 00",
                               "42 01",
                               "41 04",
                               "3A 00 00",
                               "5B 00 00 00 00",
                               "19 04 05 00 00 00",
                               "19 10",
                               "18 06 00",
                               "18",
                               "20 00",
                               "01 00 00",
                               "1C",
                               "1D",
                               "23 01 00",
                               "39 00 00",
                               "15",
                               "1E 01 00 42 02 04 00"}) {
    EXPECT_THROW(Decode(hex), EXLSError) << hex;
  }
}

// Older layouts put the flags on the row word, use one column byte, and take the sheet names of
// 3-D tokens from callback kind 3.
TEST(FormulaDecoder, OlderTokenForms) {
  TDecodeContext biff5;
  biff5.version = xvExcel50;
  biff5.name_text = [](int32_t kind, int32_t index, int32_t, int32_t, int32_t) {
    return kind == 3 ? "Hold" + std::to_string(index) : std::string("?");
  };
  EXPECT_EQ(Decode("44 00 C0 00", biff5), "A1");
  EXPECT_EQ(Decode("25 00 00 02 00 00 01", biff5), "$A$1:$B$3");
  // Reference word 0xFFFF marks the own workbook, so only the callback's sheet name appears. First
  // and last sheet 1 give Hold1, and cell word 0xC000 with column 2 gives C1.
  EXPECT_EQ(Decode("3A FF FF 00 00 00 00 00 00 00 00 01 00 01 00 00 C0 02", biff5), "Hold1!C1");
  EXPECT_EQ(Decode("3B FF FF 00 00 00 00 00 00 00 00 01 00 02 00 00 00 01 00 00 01", biff5),
            "Hold1:Hold2!$A$1:$B$2");
  // Sheet words of 0xFFFF show [DELETED], and the error form adds no cell.
  EXPECT_EQ(Decode("3C FF FF 00 00 00 00 00 00 00 00 FF FF FF FF 00 00 00", biff5), "[DELETED]!#REF!");
  // A sheet name that does not read as a plain name is quoted, its apostrophes doubled.
  biff5.name_text = [](int32_t kind, int32_t index, int32_t, int32_t, int32_t) {
    return kind == 3 ? (index == 1 ? "O'Brien" : "Hold2") : std::string("?");
  };
  EXPECT_EQ(Decode("3A FF FF 00 00 00 00 00 00 00 00 01 00 01 00 00 C0 02", biff5), "'O''Brien'!C1");
  EXPECT_EQ(Decode("3B FF FF 00 00 00 00 00 00 00 00 01 00 02 00 00 00 01 00 00 01", biff5),
            "'O''Brien:Hold2'!$A$1:$B$2");
  // BIFF3 function numbers are one byte: 0x1B after tFunc gives ROUND, and 01 04 after tFuncVar
  // gives one argument for number 4.
  TDecodeContext biff3;
  biff3.version = xvExcel30;
  EXPECT_EQ(Decode("1E 01 00 1E 02 00 21 1B", biff3), "ROUND(1,2)");
  EXPECT_EQ(Decode("1E 01 00 22 01 04", biff3), "SUM(1)");
  // BIFF3 name tokens take 11 bytes and show a placeholder.
  EXPECT_EQ(Decode("23 00 00 00 00 00 00 00 00 00 00", biff3), "[NAME]");
  TDecodeContext biff2;
  biff2.version = xvExcel21;
  // BIFF2 tExp takes 4 bytes, one fewer than in BIFF8.
  EXPECT_EQ(Decode("01 00 00 00 1E 07 00", biff2), "7");
}

// A sheet name typed in another case comes back as stored, and a path with file and sheet comes
// back quoted as one piece. A tExtended sub-id 6 shows the formula's own sheet name.
TEST(FormulaDecoder, HandlerNamesSheetsAndWorkbooks) {
  testing::TestBook book;
  const std::vector<uint8_t> own = book.handler.EncodeFormula(u"Sheet2!A1+'engine room'!$B$2", 0, 255);
  EXPECT_EQ(book.handler.DecodeFormula(own), "Sheet2!A1+'Engine Room'!$B$2");
  const std::vector<uint8_t> other = book.handler.EncodeFormula(u"'C:\\dir\\[book.xls]Sheet1'!A1", 0, 255);
  EXPECT_EQ(book.handler.DecodeFormula(other), "'C:\\dir\\[book.xls]Sheet1'!A1");
  const std::vector<uint8_t> own_sheet = Bytes("18 06 00 00 00 00");
  EXPECT_EQ(book.handler.DecodeCellFormula(own_sheet, 2, 0, 0), "Engine Room");
}

}  // namespace
}  // namespace workbook
