/*
 * Tests ConvertFormulaTokens against bytes worked out by hand. The first test encodes formula
 * texts into BIFF8 through a test book, converts them for each older version and compares the hex.
 * It then checks that the older bytes, decoded with the version set in the context, give the same
 * text as the BIFF8 ones. The second test feeds in tokens that must be refused and compares the
 * exact messages, with the version name filled in.
 */
#include "workbook/formulas/formula_versions.h"

#include <gtest/gtest.h>

#include "platform/rtl/text_encoding.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_decoder.h"
#include "workbook/formulas/testing/formula_test_support.h"

namespace workbook {
namespace {

using testing::Bytes;
using testing::HexText;
using testing::TestBook;

constexpr TExcelVersion kOlderVersions[] = {xvExcel50, xvExcel40};

// Returns the hex text of the result; out starts non-empty, so a conversion that appended without
// clearing would show the extra byte.
std::string Converted(const std::vector<uint8_t>& biff8, TExcelVersion version) {
  std::vector<uint8_t> out = {0xEE};  // emptied first
  ConvertFormulaTokens(biff8, version, out);
  return HexText(out);
}

// Returns the EXLSError message, or "no error", so a missing throw fails the comparison instead of
// passing.
std::string RefusalOf(const std::vector<uint8_t>& biff8, TExcelVersion version) {
  std::vector<uint8_t> out;
  try {
    ConvertFormulaTokens(biff8, version, out);
  } catch (const EXLSError& error) {
    return error.Message();
  }
  return "no error";
}

// The bytes worked out by hand from the published layouts of the Excel 5.0 and 4.0 tokens: a
// reference is the row word with the relative column in bit 14 and the relative row in bit 15,
// then the column byte; an area its two row words, then its two column bytes; a string its
// count and 8-bit characters.
TEST(FormulaVersions, OlderFilesGetTheirOwnTokenForms) {
  TestBook book;
  // Example: in "A1+1", A1 becomes 44 00 C0 00, a value-class reference whose row word carries
  // both relative flags; then come the integer 1 and tAdd. In "b$7" only the column is relative,
  // so the row word is 0x4006.
  const struct {
    std::u16string_view text;
    uint8_t token_class;
    std::string older;
  } cases[] = {
      {u"A1+1", 0, "44 00 C0 00 1E 01 00 03"},
      {u"$B$7", 0x20, "24 06 00 01"},
      {u"b$7", 0x60, "64 06 40 01"},
      {u"$B7", 0, "44 06 80 01"},
      {u"IV16384", 0, "44 FF FF FF"},
      {u"$IV$16384", 0, "44 FF 3F FF"},
      {u"SUM(A1:A3)", 0, "25 00 C0 02 C0 00 00 42 01 04 00"},
      {u"$A$1:C$9", 0x20, "25 00 00 08 40 00 02"},
      {u"-A1", 0x20, "44 00 C0 00 13"},
      {u"\"A\"&\"b\"", 0, "17 01 41 17 01 62 08"},
      {u"\"\"", 0, "17 00"},
      {u"LEN(\"café €\")", 0, "17 06 63 61 66 E9 20 80 41 20 00"},
      {u"ROUND(A1,2)", 0, "44 00 C0 00 1E 02 00 41 1B 00"},
      {u"IF(A1,,2)", 0, "44 00 C0 00 16 1E 02 00 42 03 01 00"},
      {u"A1 + B1", 0, "44 00 C0 00 44 00 C0 01 19 40 00 01 03"},
      {u"SUM((A1,B1))", 0, "24 00 C0 00 24 00 C0 01 10 15 42 01 04 00"},
      {u"(1+2)*3", 0, "1E 01 00 1E 02 00 03 15 1E 03 00 05"},
      {u"50%", 0, "1E 32 00 14"},
      {u"1.5", 0, "1F 00 00 00 00 00 00 F8 3F"},
      {u"TRUE<>FALSE", 0, "1D 01 1D 00 0E"},
      {u"IF(A1,#N/A,#DIV/0!)", 0, "44 00 C0 00 1C 2A 1C 07 42 03 01 00"},
  };
  // The same expectations hold for both older versions, since they share these forms.
  for (TExcelVersion version : kOlderVersions) {
    TDecodeContext biff8_context;
    TDecodeContext older_context;
    older_context.version = version;
    for (const auto& c : cases) {
      // token_class sets the class of the encoded operands: with 0x20, $B$7 gets id 24, and with
      // 0x60, b$7 gets 64.
      const std::vector<uint8_t> biff8 = book.handler.EncodeFormula(c.text, c.token_class, 8224);
      const std::string older = Converted(biff8, version);
      EXPECT_EQ(older, c.older) << rtl::Utf16ToUtf8(c.text) << " version " << int{version};
      if (c.text.find(u'€') != std::u16string_view::npos)
        continue;  // the decoder reads 8-bit text as Latin-1
      // Equal decoded texts show that the conversion kept the formula's meaning, not only its byte
      // count.
      EXPECT_EQ(DecodeFormula(Bytes(older), {}, older_context), DecodeFormula(biff8, {}, biff8_context))
          << rtl::Utf16ToUtf8(c.text) << " version " << int{version};
    }
    // Tokens the encoder does not write but a cell may carry: the error forms of references,
    // SUM of one argument, a volatile mark.
    EXPECT_EQ(Converted(Bytes("2A 00 00 00 00 4B 00 00 00 00 00 00 00 00 19 10 00 00 19 01 00 00"), version),
              "2A 00 00 00 4B 00 00 00 00 00 00 19 10 00 00 19 01 00 00");
    // No tokens give no bytes, and the 0xEE placed in out beforehand is gone.
    EXPECT_EQ(Converted({}, version), "");
  }
  const std::vector<uint8_t> biff8 = book.handler.EncodeFormula(u"A1+\"x\"", 0, 8224);
  EXPECT_EQ(Converted(biff8, xvExcel97), HexText(biff8));
}

// Beside encoded formulas, raw bytes cover tokens that the encoder does not write. Example: "44 00
// 00 00 C1" has column word 0xC100; with the flags masked off its column is 0x100, which is 256
// and so beyond the last column.
TEST(FormulaVersions, RefusesTokensWithoutAFormInTheOlderFiles) {
  TestBook book;
  const std::string other_sheets =
      "References to other sheets and defined names can only be written to Excel 97 files";
  const struct {
    std::vector<uint8_t> tokens;
    std::string message;  // %v stands for the version's name
  } cases[] = {
      {book.handler.EncodeFormula(u"Sheet2!A1", 0, 255), other_sheets},
      {book.handler.EncodeFormula(u"SUM(Sheet2!A1:B2)", 0, 255), other_sheets},
      {Bytes("43 01 00 00 00"), other_sheets},        // tName
      {Bytes("39 00 00 01 00 00 00"), other_sheets},  // tNameX
      {Bytes("7C 00 00 00 00 00 00"), other_sheets},  // tRefErr3d
      {book.handler.EncodeFormula(u"A16385", 0, 255),
       "A formula refers to a cell beyond the 16384 rows and 256 columns of an %v sheet"},
      {book.handler.EncodeFormula(u"SUM(A1:B20000)", 0, 255),
       "A formula refers to a cell beyond the 16384 rows and 256 columns of an %v sheet"},
      {Bytes("44 00 00 00 C1"),
       "A formula refers to a cell beyond the 16384 rows and 256 columns of an %v sheet"},
      {Bytes("1D 01 19 02 05 00"), "Formula token 19 has no form in an %v file"},        // tAttrIf
      {Bytes("19 04 01 00 04 00 06 00"), "Formula token 19 has no form in an %v file"},  // tAttrChoose
      {Bytes("19 08 03 00"), "Formula token 19 has no form in an %v file"},              // tAttrSkip
      {Bytes("29 03 00 1E 01 00"), "Formula token 29 has no form in an %v file"},        // tMemFunc
      {Bytes("01 00 00 00 00"), "Formula token 01 has no form in an %v file"},           // tExp
      {Bytes("60 00 00 00 00 00 00 00"), "Formula token 60 has no form in an %v file"},  // tArray
      {Bytes("4C 00 00 00 C0"), "Formula token 4C has no form in an %v file"},           // tRefN
      {Bytes("18 06 00 00 00 00"), "Formula token 18 has no form in an %v file"},        // tExtended
      {Bytes("17 01 08 41"), "Formula token 17 has no form in an %v file"},              // rich text
      {Bytes("1E 01 00 A4"), "Formula token A4 has no form in an %v file"},
      {Bytes("24 00 00"), "Formula token 24 runs past the end of the formula"},
      {Bytes("17 02 01 41 00"), "Formula token 17 runs past the end of the formula"},
      {Bytes("42 01 04"), "Formula token 42 runs past the end of the formula"},
  };
  // Runs for both versions; %v is replaced by the name that the version's messages use.
  for (TExcelVersion version : kOlderVersions) {
    const std::string name = version == xvExcel40 ? "Excel 4.0" : "Excel 5.0";
    for (const auto& c : cases) {
      std::string message = c.message;
      if (const size_t at = message.find("%v"); at != std::string::npos) message.replace(at, 2, name);
      EXPECT_EQ(RefusalOf(c.tokens, version), message) << HexText(c.tokens);
    }
  }
  // A version outside 4.0, 5.0 and 97 is refused before any token is read, so even a lone Boolean
  // fails.
  EXPECT_EQ(RefusalOf(Bytes("1D 01"), xvExcel30), "Formulas are written for Excel 4.0, 5.0 and 97 only");
}

}  // namespace
}  // namespace workbook
