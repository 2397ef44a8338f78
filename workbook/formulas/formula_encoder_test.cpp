/*
 * Tests TEncodeFormula through a TestBook whose handler holds the encoder and its lookups. Each
 * case compares the bytes of one text, written as a hex string, with an expected value, or
 * compares the message of the raised EXLSError. The cases cover operator precedence, buffer
 * limits, nesting depth, token classes and the workbook's Boolean texts. A book keeps its state
 * across calls in one test, so the last-sheet test depends on the order of its encodings.
 */
#include "workbook/formulas/formula_encoder.h"

#include <gtest/gtest.h>

#include "platform/rtl/text_encoding.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/testing/formula_test_support.h"

namespace workbook {
namespace {

using testing::TestBook;

// Returns the message of the EXLSError that encoding raises, or "no error" when the text encodes.
// The default max_size of 8224 leaves room for every case.
std::string ErrorOf(TestBook& book, std::u16string_view text, uint8_t token_class = 0,
                    int32_t max_size = 8224) {
  try {
    // Only EXLSError is caught; any other exception escapes and fails the test.
    book.Encode(text, token_class, max_size);
  } catch (const EXLSError& error) {
    return error.Message();
  }
  return "no error";
}

// Each case pairs a text and a class with the exact hex bytes expected, so a change in any token's
// layout shows up here.
TEST(FormulaEncoder, WritesTheTokensOfEachForm) {
  TestBook book;
  const struct {
    std::u16string_view text;
    uint8_t token_class;
    std::string bytes;
  } cases[] = {
      {u"SUM(A1:A3)", 0, "25 00 00 02 00 00 C0 00 C0 42 01 04 00"},
      {u"1+2*3", 0, "1E 01 00 1E 02 00 1E 03 00 05 03"},
      {u"(SUM(A1))", 0, "24 00 00 00 C0 42 01 04 00 15"},
      {u"-A1", 0x20, "44 00 00 00 C0 13"},
      {u"A1 + B1", 0, "44 00 00 00 C0 44 00 00 01 C0 19 40 00 01 03"},
      {u"65535", 0, "1E FF FF"},
      {u"65536", 0, "1F 00 00 00 00 00 00 F0 40"},
      {u"1.5", 0, "1F 00 00 00 00 00 00 F8 3F"},
      {u"-1", 0, "1E 01 00 13"},
      {u"1-2-3", 0, "1E 01 00 1E 02 00 04 1E 03 00 04"},
      {u"(1+2)*3", 0, "1E 01 00 1E 02 00 03 15 1E 03 00 05"},
      {u"$B$7", 0x20, "24 06 00 01 00"},
      {u"b$7", 0x60, "64 06 00 01 40"},
      {u"TRUE", 0, "1D 01"},
      {u"true()", 0, "41 22 00"},
      {u"ROUND(A1,2)", 0, "44 00 00 00 C0 1E 02 00 41 1B 00"},
      {u"IF(A1,1,2)", 0, "44 00 00 00 C0 1E 01 00 1E 02 00 42 03 01 00"},
      {u"NOSUCH(1)", 0, "1E 01 00"},
      {u"\"A\"&\"b\"", 0, "17 01 01 41 00 17 01 01 62 00 08"},
      {u"Sheet2!A1", 0, "5A 00 00 00 00 00 C0"},
      {u"Sheet2!$A$1:$C$9", 0, "3B 00 00 00 00 08 00 00 00 02 00"},
      {u"SUM(Sheet2!A1:B2)", 0, "3B 00 00 00 00 01 00 00 C0 01 C0 42 01 04 00"},
      {u"'engine room'!C3+Sheet2!A1", 0, "5A 01 00 02 00 02 C0 5A 00 00 00 00 00 C0 03"},
      // An empty argument takes its place on the stack.
      {u"IF(A1,,2)", 0, "44 00 00 00 C0 16 1E 02 00 42 03 01 00"},
      {u"SUM(A1) + 1", 0, "24 00 00 00 C0 42 01 04 00 1E 01 00 19 40 00 01 03"},
      // Numbers in exponent form; 1E5 has no fraction and fits 16 bits no more than 100000 does.
      {u"1E-5", 0, "1F F1 68 E3 88 B5 F8 E4 3E"},
      {u"1e5", 0, "1F 00 00 00 00 00 6A F8 40"},
      {u"1.5E3", 0, "1E DC 05"},
      // Error constants are tErr with the error's code.
      {u"#REF!", 0, "1C 17"},
      {u"IF(A1,#N/A,#DIV/0!)", 0, "44 00 00 00 C0 1C 2A 1C 07 42 03 01 00"},
  };
  for (const auto& c : cases) {
    // The UTF-8 text is streamed into the failure message to name the case that failed.
    EXPECT_EQ(book.Encode(c.text, c.token_class), c.bytes) << rtl::Utf16ToUtf8(c.text);
  }
}

// Every reader computes what the text says: operators group by the published precedence.
TEST(FormulaEncoder, GroupsOperatorsByPrecedence) {
  // All cases use class 0, so only the order of the tokens is under test.
  TestBook book;
  const struct {
    std::u16string_view text;
    std::string bytes;
  } cases[] = {
      {u"2*-3", "1E 02 00 1E 03 00 13 05"},
      {u"-1+2", "1E 01 00 13 1E 02 00 03"},
      {u"A1+1>2", "44 00 00 00 C0 1E 01 00 03 1E 02 00 0D"},
      {u"1=2&3", "1E 01 00 1E 02 00 1E 03 00 08 0B"},
      {u"1&2+3", "1E 01 00 1E 02 00 1E 03 00 03 08"},
      {u"2^3*4", "1E 02 00 1E 03 00 07 1E 04 00 05"},
      {u"-2^2", "1E 02 00 13 1E 02 00 07"},
      {u"2^-1", "1E 02 00 1E 01 00 13 07"},
      {u"50%", "1E 32 00 14"},
      {u"2^50%", "1E 02 00 1E 32 00 14 07"},
      {u"-50%", "1E 32 00 13 14"},
      {u"1 - -1", "1E 01 00 1E 01 00 13 19 40 00 01 04"},
      {u"--A1", "44 00 00 00 C0 13 13"},
      {u"+-A1", "44 00 00 00 C0 13 12"},
      {u"SUM((A1,B1))", "24 00 00 00 C0 24 00 00 01 C0 10 15 42 01 04 00"},
      // A string keeps its blanks.
      {u"\" x \"", "17 03 01 20 00 78 00 20 00"},
  };
  // A wrong grouping changes where an operator's byte falls in the expected string.
  for (const auto& c : cases) EXPECT_EQ(book.Encode(c.text), c.bytes) << rtl::Utf16ToUtf8(c.text);
}

TEST(FormulaEncoder, ReportsEachErrorWithTheFormula) {
  TestBook book;
  // 256 characters is one more than the 255 a string may hold.
  const std::u16string long_string = u"\"" + std::u16string(256, u'x') + u"\"";
  const std::u16string many_signs = std::u16string(64, u'-') + u"1";
  // The count byte of tFuncVar holds 7 bits; the eighth would mark a prompt.
  std::u16string many_arguments = u"SUM(1";
  // "SUM(1" plus 127 more gives 128 arguments, one more than the 127 that 7 bits hold.
  for (int i = 0; i < 127; ++i) many_arguments += u",1";
  many_arguments += u")";
  const struct {
    std::u16string text;
    std::string message;
  } cases[] = {
      {u"  ", "Error in formula   \rEmpty formula"},
      {u"{1}", "Error in formula"},
      {u"\"open", "Error in formula \"open\rMissing quote characther in string \"open"},
      {u"12.5.3", "Error in formula 12.5.3\rIllegal number"},
      {u"$X", "Error in formula $X\rInvalid name "},
      {u"Sheet9!A1", "Error in formula Sheet9!A1\rUnknown name SHEET9"},
      {u"ROUND(A1)", "Error in formula ROUND(A1)\rWrong number of arguments for function ROUND"},
      {u"GOTO(A1)", "Error in formula GOTO(A1)\rInvalid function name GOTO"},
      {u"NOSUCH(1,2)", "Error in formula NOSUCH(1,2)\rInvalid function name NOSUCH"},
      {u"NOSUCH()", "Error in formula NOSUCH()\rInvalid function name NOSUCH"},
      {u"SUM(A1", "Error in formula SUM(A1\rMissmatching parantheses"},
      {u"1)+(2", "Error in formula 1)+(2\rMissmatching parantheses"},
      {u"1+", "Error in formula 1+\rInvalid symbol +"},
      {u"A1+#REF", "Error in formula A1+#REF\rInvalid constant #REF"},
      {u"#", "Error in formula #\rInvalid constant #"},
      {u"1E400", "Error in formula 1E400\rInvalid constant 1E400"},
      {u"*2", "Error in formula *2\rInvalid symbol *"},
      {u"-", "Error in formula -\rInvalid symbol -"},
      {u"%", "Error in formula %\rInvalid symbol %"},
      {u"()", "Error in formula ()\rInvalid symbol ()"},
      {u"1 2", "Error in formula 1 2\rInvalid symbol 2"},
      {u"A1 B1", "Error in formula A1 B1\rInvalid symbol B1"},
      {long_string,
       "Error in formula " + rtl::Utf16ToUtf8(long_string) + "\rStrings can have max 255 characthers"},
      {many_signs, "Error in formula " + rtl::Utf16ToUtf8(many_signs) + "\rTo many unary operators"},
      {many_arguments, "Error in formula " + rtl::Utf16ToUtf8(many_arguments) +
                           "\rWrong number of arguments for function SUM"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(book, c.text), c.message) << rtl::Utf16ToUtf8(c.text);
  // One below the limit encodes: 3 bytes for the constant plus one byte per sign, so 66 bytes.
  EXPECT_EQ(book.handler.EncodeFormula(std::u16string(63, u'-') + u"1", 0, 8224).size(), 3u + 63u);
}

TEST(FormulaEncoder, FillsTheBufferExactlyAndNoFurther) {
  TestBook book;
  const std::u16string k255 = u"\"" + std::u16string(255, u'x') + u"\"";
  // 513 bytes is 3 plus two per character (3 + 2 × 255), matching the 9 bytes that the 3-character
  // string " x " takes.
  EXPECT_EQ(book.handler.EncodeFormula(k255, 0, 8224).size(), 513u);
  // A max_size equal to the token length is accepted, so the limit is inclusive.
  EXPECT_EQ(book.handler.EncodeFormula(k255, 0, 513).size(), 513u);
  // One byte short raises the overflow, not a coded formula error, so the message has no formula
  // text.
  EXPECT_EQ(ErrorOf(book, k255, 0, 512), "Formula buffer overflow.");
  // A text far longer than the buffer is refused before it is taken apart.
  std::u16string chain = u"1";
  // The chain is 500001 characters against a 255-byte buffer.
  for (int i = 0; i < 250000; ++i) chain += u"+1";
  EXPECT_EQ(ErrorOf(book, chain, 0, 255), "Formula buffer overflow.");
}

TEST(FormulaEncoder, BoundsTheNesting) {
  TestBook book;
  std::u16string nested;
  // Each "-(" pair adds a level of recursion, so 1100 pairs exceed the depth limit and raise a
  // coded error.
  for (int i = 0; i < 1100; ++i) nested += u"-(";
  nested += u"1" + std::u16string(1100, u')');
  EXPECT_EQ(ErrorOf(book, nested),
            "Error in formula " + rtl::Utf16ToUtf8(nested) + "\rFormula nested too deeply");
  // Parentheses alone nest without recursion.
  const std::u16string parens = std::u16string(2000, u'(') + u"1" + std::u16string(2000, u')');
  // 2003 is 3 bytes for the constant plus one byte for each of the 2000 pairs of parentheses.
  EXPECT_EQ(book.handler.EncodeFormula(parens, 0, 8224).size(), 2003u);
}

TEST(FormulaEncoder, ClassesFollowTheArgumentsAndFallBackAfterAFunction) {
  TestBook book;
  // IF's arguments take the value class; SUM's the reference class.
  EXPECT_EQ(book.Encode(u"IF(A1,B1)", 0x20), "44 00 00 00 C0 44 00 00 01 C0 42 02 01 00");
  EXPECT_EQ(book.Encode(u"SUM(A1,B1)"), "24 00 00 00 C0 24 00 00 01 C0 42 02 04 00");
  // After the left operand holds a call, the right one is encoded with class 0.
  EXPECT_EQ(book.Encode(u"SUM(A1)+B1", 0x20), "24 00 00 00 C0 42 01 04 00 44 00 00 01 C0 03");
  // With the call on the right, the left operand is encoded before any call, so it keeps the
  // requested class.
  EXPECT_EQ(book.Encode(u"B1+SUM(A1)", 0x20), "24 00 00 01 C0 24 00 00 00 C0 42 01 04 00 03");
}

TEST(FormulaEncoder, TrueAndFalseTextsFollowTheWorkbook) {
  TestBook book;
  // The new texts replace TRUE and FALSE, and differing case in the setters still matches because
  // the texts are kept upper-cased.
  book.handler.SetStrTRUE(u"wahr");
  book.handler.SetStrFALSE(u"Falsch");
  EXPECT_EQ(book.Encode(u"WAHR"), "1D 01");
  EXPECT_EQ(book.Encode(u"falsch"), "1D 00");
  // Once replaced, TRUE is no longer a constant and goes to the name lookup, which does not know
  // it.
  EXPECT_EQ(ErrorOf(book, u"TRUE"), "Error in formula TRUE\rUnknown name TRUE");
}

TEST(FormulaEncoder, RemembersTheLastSheetLookedUp) {
  TestBook book;
  book.Encode(u"1+2");
  // No 3-D reference was encoded, so the index stays at -1.
  EXPECT_EQ(book.handler.Encoder().LastSheetIndex(), -1);
  book.Encode(u"Sheet1!A1+'Engine Room'!B2");
  // Two sheets are looked up and the last, 'Engine Room', gives 2.
  EXPECT_EQ(book.handler.Encoder().LastSheetIndex(), 2);
  // Two references to one sheet share its entry.
  EXPECT_EQ(book.handler.ExternalNames().ExtSheetCount(), 2);
  book.Encode(u"Sheet1!B2");
  // Sheet1 already has an entry, so a later encoding in the same book adds none.
  EXPECT_EQ(book.handler.ExternalNames().ExtSheetCount(), 2);
}

}  // namespace
}  // namespace workbook
