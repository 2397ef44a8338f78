#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/rtl/text_encoding.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/testing/formula_test_support.h"

namespace workbook {
namespace {

using testing::TestBook;

// xlrd, an outside reader, computes the grouping of our tokens: it writes parentheses wherever
// the tokens group against the precedence of the operators, and its numbers as floats.
TEST(FormulaRoundTrip, XlrdReadsWhatTheTextSays) {
  TestBook book;
  const struct {
    std::u16string_view text;
    std::string xlrd;
  } cases[] = {
      {u"SUM(A1:A3)", "SUM(A1:A3)"},
      {u"1+2*3", "1.0+2.0*3.0"},
      {u"(1+2)*3", "(1.0+2.0)*3.0"},
      {u"1-2-3", "1.0-2.0-3.0"},
      {u"2*-3", "2.0*-3.0"},
      {u"-1+2", "-1.0+2.0"},
      {u"A1+1>2", "A1+1.0>2.0"},
      {u"1&2+3", "1.0&2.0+3.0"},
      {u"2^3*4", "2.0^3.0*4.0"},
      {u"2*3^4", "2.0*3.0^4.0"},
      {u"50%", "50.0%"},
      {u"$A$1 + b2", "$A$1+B2"},
      {u"IF(A1>=0,\"it's\",\" x \")", "IF(A1>=0.0,\"it's\",\" x \")"},
      {u"ROUND(AVERAGE(A1:C1),2)", "ROUND(AVERAGE(A1:C1),2.0)"},
      {u"MID(\"Cylinder\",2,3)", "MID(\"Cylinder\",2.0,3.0)"},
      {u"1.5/4", "1.5/4.0"},
      {u"TRUE<>FALSE", "TRUE<>FALSE"},
      {u"A1*1E-6+1E300", "A1*1e-06+1e+300"},
      // xlrd writes the error values it reads in quotes.
      {u"IF(A1,#N/A,#DIV/0!)", "IF(A1,\"#N/A\",\"#DIV/0!\")"},
      // A doubled quote is one character of the string; xlrd writes it doubled again.
      {u"\"say \"\"hi\"\"\"&\"\"\"\"", "\"say \"\"hi\"\"\"&\"\"\"\""},
      // Each empty argument is a missing-argument token that the call counts.
      {u"SUM(,)", "SUM(,)"},
      {u"IF(A1,,)", "IF(A1,,)"},
      {u"ROUND(1.5,)", "ROUND(1.5,)"},
  };
  std::string input;
  for (const auto& c : cases) input += book.Encode(c.text) + "\n";
  const testing::Outcome outcome =
      testing::RunFormulaReader("decompile", input, ::testing::TempDir() + "/decompile.in");
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  std::istringstream lines(outcome.output);
  for (const auto& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << outcome.output;
    EXPECT_EQ(line, c.xlrd) << rtl::Utf16ToUtf8(c.text);
  }
}

// What the decoder writes reads back to the same tokens: numbers in the fewest digits that give
// the same double (the exponent form at the edges), error constants as their text.
TEST(FormulaRoundTrip, NumbersAndErrorConstantsTypeBackToTheSameTokens) {
  TestBook book;
  const struct {
    std::u16string_view text;
    std::string decoded;
  } cases[] = {
      {u"1E-300", "1E-300"},
      {u"1E+300", "1E300"},
      {u"0.30000000000000004", "0.30000000000000004"},
      {u"0.1", "0.1"},
      {u"123456789012345678", "1.2345678901234568E17"},
      {u"1.7976931348623157E308", "1.7976931348623157E308"},
      {u"4.9406564584124654E-324", "5E-324"},
      {u"A1*0.00001", "A1*1E-5"},
      {u"A1*1E-6", "A1*1E-6"},
      {u"-2.5e-7+0.0001", "-2.5E-7+0.0001"},
      {u"65535.5*65536", "65535.5*65536"},
      {u"#NULL!", "#NULL!"},
      {u"#DIV/0!", "#DIV/0!"},
      {u"#VALUE!", "#VALUE!"},
      {u"#REF!", "#REF!"},
      {u"#NAME?", "#NAME?"},
      {u"#NUM!", "#NUM!"},
      {u"#N/A", "#N/A"},
      {u"IF(A1>1E-300,#n/a,-#NUM!)", "IF(A1>1E-300,#N/A,-#NUM!)"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> tokens = book.handler.EncodeFormula(c.text, 0, 8224);
    const std::string decoded = book.handler.DecodeFormula(tokens);
    EXPECT_EQ(decoded, c.decoded) << rtl::Utf16ToUtf8(c.text);
    EXPECT_EQ(testing::HexText(book.handler.EncodeFormula(rtl::Utf8ToUtf16(decoded), 0, 8224)),
              testing::HexText(tokens))
        << rtl::Utf16ToUtf8(c.text);
  }
  // With a decimal comma the exponent form keeps it.
  book.handler.SetSeparators({u';', u','});
  const std::vector<uint8_t> tokens = book.handler.EncodeFormula(u"ROUND(A1*1,5E-7;2)", 0, 8224);
  EXPECT_EQ(book.handler.DecodeFormula(tokens), "ROUND(A1*1,5E-7;2)");
}

// Quotes inside strings and sheet names and empty arguments: the decoder writes them back so
// that the text encodes to the same tokens.
TEST(FormulaRoundTrip, QuotesAndEmptyArgumentsTypeBackToTheSameTokens) {
  TestBook book;
  book.sheets.push_back(u"O'Brien");
  const struct {
    std::u16string_view text;
    std::string decoded;
  } cases[] = {
      {u"'O''Brien'!A1", "'O''Brien'!A1"},
      {u"SUM('o''brien'!$B$2:C3)+Sheet1!A1", "SUM('O''Brien'!$B$2:C3)+Sheet1!A1"},
      {u"\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {u"\"\"\"\"&\"\"", "\"\"\"\"&\"\""},
      {u"IF(A1,\"'\",'O''Brien'!A1&\"it's\")", "IF(A1,\"'\",'O''Brien'!A1&\"it's\")"},
      {u"'C:\\o''dir\\[o''book.xls]O''Brien'!A1", "'C:\\o''dir\\[o''book.xls]O''Brien'!A1"},
      {u"'C:\\dir\\[book.xls]Engine Room'!B2", "'C:\\dir\\[book.xls]Engine Room'!B2"},
      {u"SUM()", "SUM()"},
      {u"SUM(,)", "SUM(,)"},
      {u"SUM( , )", "SUM(,)"},
      {u"SUM(1,)", "SUM(1,)"},
      {u"SUM(,1)", "SUM(,1)"},
      {u"SUM(,,)", "SUM(,,)"},
      {u"IF(A1,,)", "IF(A1,,)"},
      {u"ROUND(1.5,)", "ROUND(1.5,)"},
      {u"IF(SUM(,A1),,MAX(,))", "IF(SUM(,A1),,MAX(,))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.text));
    std::vector<uint8_t> tokens;
    try {
      tokens = book.handler.EncodeFormula(c.text, 0, 8224);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    const std::string decoded = book.handler.DecodeFormula(tokens);
    EXPECT_EQ(decoded, c.decoded);
    EXPECT_EQ(testing::HexText(book.handler.EncodeFormula(rtl::Utf8ToUtf16(decoded), 0, 8224)),
              testing::HexText(tokens));
  }
  // As Excel counts them: two missing arguments for "SUM(,)", the second one after "1,".
  EXPECT_EQ(book.Encode(u"SUM(,)"), "16 16 42 02 04 00");
  EXPECT_EQ(book.Encode(u"SUM(1,)"), "1E 01 00 16 42 02 04 00");
  EXPECT_EQ(book.Encode(u"SUM()"), "42 00 04 00");
  // A name in no row of the function table takes exactly one argument, and two empty ones are two.
  EXPECT_EQ(book.Encode(u"W(1)"), "1E 01 00");
  EXPECT_THROW(book.Encode(u"W(,)"), EXLSError);
  // A quote left open after a doubled one is still open.
  EXPECT_THROW(book.Encode(u"\"open\"\""), EXLSError);
}

// References to other workbooks, typed one after another into one workbook: each finds the book
// an earlier one added whatever way its folder is spelled (letter case, the "\" before "["), so
// that its decoded text types back to the same book; a folder or file holding a character the
// stored name uses as a mark (U+0001 to U+0008) is refused, as it would read back as another path.
TEST(FormulaRoundTrip, ReferencesToOtherWorkbooksFindTheBookAnEarlierOneAdded) {
  TestBook book;
  const struct {
    std::u16string_view text;
    std::string decoded;  // empty: refused
    int32_t books;        // SUPBOOKs after it
  } sequence[] = {
      {u"'C:\\Fleet\\[Hull.xls]Tanks'!A1", "'C:\\Fleet\\[Hull.xls]Tanks'!A1", 1},
      {u"'c:\\fleet[hull.xls]tanks'!B2", "'C:\\Fleet\\[Hull.xls]Tanks'!B2", 1},
      {u"'C:\\Fleet[Hull.xls]O''Br,en'!A1", "'C:\\Fleet\\[Hull.xls]O''Br,en'!A1", 2},
      {u"'c:\\fleet\\[hull.xls]o''br,en'!C3", "'C:\\Fleet\\[Hull.xls]O''Br,en'!C3", 2},
      {u"'c:\\fleet\u0005\\[hull.xls]tanks'!A1", "", 2},
      {u"'c:\\fleet\\[hull\u0008.xls]tanks'!A1", "", 2},
      {u"'C:\\a\u0003b\\[c.xls]S'!A1", "", 2},
      {u"'C:\\\u0001Xa\\[c.xls]S'!A1", "", 2},
      {u"'C:\\Fleet\\Tank\t\\[Hull.xls]Tanks'!A1", "'C:\\Fleet\\Tank\t\\[Hull.xls]Tanks'!A1", 3},
  };
  for (const auto& step : sequence) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(step.text));
    if (step.decoded.empty()) {
      EXPECT_THROW(book.handler.EncodeFormula(step.text, 0, 8224), EXLSError);
    } else {
      const std::string decoded = book.handler.DecodeFormula(book.handler.EncodeFormula(step.text, 0, 8224));
      EXPECT_EQ(decoded, step.decoded);
      EXPECT_EQ(book.handler.DecodeFormula(book.handler.EncodeFormula(rtl::Utf8ToUtf16(decoded), 0, 8224)),
                decoded);
    }
    EXPECT_EQ(book.handler.ExternalNames().SupBookCount(), step.books);
  }
}

// Generates formulas in the decoder's own spelling, so that encoding and decoding must give
// each text back unchanged.
class FormulaGenerator {
 public:
  explicit FormulaGenerator(uint32_t seed) : random_(seed) {}

  std::string Expression(int depth) {
    std::string text = Term(depth);
    const int operators = Pick(3);
    for (int i = 0; i < operators; ++i) {
      static const char* kOperators[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", "<=", ">", ">="};
      text += kOperators[Pick(12)];
      text += Term(depth);
    }
    return text;
  }

 private:
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

  std::string Term(int depth) {
    std::string text;
    if (Pick(6) == 0) text += Pick(2) == 0 ? "-" : "+";
    if (depth > 0 && Pick(4) == 0) {
      text += "(" + Expression(depth - 1) + ")";
    } else {
      text += Operand(depth);
    }
    if (Pick(10) == 0) text += "%";
    return text;
  }

  // An argument of a call, now and then left empty.
  std::string Argument(int depth) { return Pick(5) == 0 ? "" : Expression(depth); }

  std::string Cell() {
    static const char* kColumns[] = {"A", "B", "Z", "AA", "IV", "HX"};
    return std::string(Pick(2) == 0 ? "$" : "") + kColumns[Pick(6)] + (Pick(2) == 0 ? "$" : "") +
           std::to_string(1 + Pick(65536));
  }

  std::string Operand(int depth) {
    switch (Pick(depth > 0 ? 12 : 9)) {
      case 0:
        return std::to_string(Pick(65536));
      case 1:
        return std::to_string(65536 + Pick(100000));
      case 2:
        return std::to_string(Pick(1000)) + "." + std::to_string(1 + Pick(9)) + "5";
      case 3:
        return Cell();
      case 4:
        return Cell() + ":" + Cell();
      case 5: {
        static const char* kTexts[] = {"\"\"",     "\"Bore\"", "\" x \"",
                                       "\"it's\"", "\"Öl\"",   "\"say \"\"hi\"\"\""};
        return kTexts[Pick(6)];
      }
      case 6:
        return Pick(2) == 0 ? "TRUE" : "FALSE";
      case 7: {
        static const char* kSheets[] = {"Sheet1!", "Sheet2!", "'Engine Room'!", "'O''Brien'!"};
        return kSheets[Pick(4)] + Cell() + (Pick(2) == 0 ? ":" + Cell() : "");
      }
      case 8:
        return "FeedRate";
      case 9:
        return "SUM(" + Argument(depth - 1) + "," + Argument(depth - 1) + ")";
      case 10:
        return "ROUND(" + Expression(depth - 1) + "," + Expression(depth - 1) + ")";
      default:
        return "IF(" + Expression(depth - 1) + ",," + Expression(depth - 1) + ")";
    }
  }

  std::mt19937 random_;
};

TEST(FormulaRoundTrip, EncodeThenDecodeGivesTheTextBack) {
  TestBook book;
  TInternalName& rate = book.handler.InternalNames().Add();
  rate.SetName(u"FeedRate");
  rate.SetDefinition("1.2");
  book.sheets.push_back(u"O'Brien");
  FormulaGenerator generator(20261213);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = generator.Expression(3);
    std::vector<uint8_t> tokens;
    try {
      tokens = book.handler.EncodeFormula(rtl::Utf8ToUtf16(text), 0, 8224);
    } catch (const std::exception& error) {
      ADD_FAILURE() << text << ": " << error.what();
      continue;
    }
    EXPECT_EQ(book.handler.DecodeFormula(tokens), text);
  }
}

}  // namespace
}  // namespace workbook
