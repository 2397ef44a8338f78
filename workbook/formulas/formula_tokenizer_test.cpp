/*
 * Checks TXLSTokenizer by running it on formula texts and comparing a flat rendering of its tokens
 * with expected strings. The Tokenize helper sets the separators, installs an error reporter that
 * only records the code, and tokenizes. It then joins each token as its kind name and text and
 * reads Failed(). Error code and failure are kept apart because some inputs fail with no report at
 * all. The last test drives a tokenizer directly to check the helpers that read or change its
 * final tokens.
 */
#include "workbook/formulas/formula_tokenizer.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/rtl/text_encoding.h"

namespace workbook {
namespace {

// Indexed by token.kind in Tokenize, so the names follow the numeric order of the token kinds,
// with None first.
constexpr const char* kKindNames[] = {
    "None",   "Add",    "Concat", "Sub",  "Mul",  "Div",    "Percent",   "Power",      "GT",
    "GE",     "LT",     "LE",     "EQ",   "NE",   "ParenL", "ParenR",    "Space",      "ListSep",
    "VectL",  "VectR",  "Func",   "Ref",  "Area", "Ref3d",  "Area3d",    "RefX",       "AreaX",
    "Number", "String", "Path",   "File", "Name", "NameX",  "SheetName", "SheetNameX", "Error"};

// One run's outcome: error stays empty unless the reporter was called, and failed comes from the
// tokenizer's own flag.
struct Tokenized {
  std::string tokens;  // "Kind text" joined by " | "
  std::optional<int> error;
  bool failed = false;
};

// Separators are set before Tokenize so the scan uses them; the default is a value-initialized
// TFormulaSeparators.
Tokenized Tokenize(std::u16string_view text, TFormulaSeparators separators = {}) {
  TXLSTokenizer tokenizer;
  tokenizer.SetSeparators(separators);
  Tokenized result;
  // The reporter returns here, so the flag must stop the scan by itself.
  tokenizer.SetOnError([&](uint8_t code, const std::u16string&) { result.error = code; });
  tokenizer.Tokenize(text);
  for (const TXLSToken& token : tokenizer.Tokens()) {
    // The joiner goes only between tokens, so input that yields no tokens leaves an empty string.
    if (!result.tokens.empty()) result.tokens += " | ";
    // An empty token text still gets the space after the kind: the input "" renders as "String "
    // and so shows two spaces before the next " | ".
    result.tokens += std::string(kKindNames[token.kind]) + " " + rtl::Utf16ToUtf8(token.text);
  }
  result.failed = tokenizer.Failed();
  return result;
}

// The expectations fix these rules: unquoted names and sheet names are upper-cased, and a function
// token takes its opening parenthesis, so only the closing one appears. IV1 is still a reference
// while IW1 and JA1 are names, and A65537 is a name while B$65536 can end an area.
TEST(FormulaTokenizer, SplitsTextIntoTokens) {
  const struct {
    std::u16string_view text;
    std::string tokens;
  } cases[] = {
      {u"SUM(A1:B2,C3)", "Func SUM | Area A1:B2 | ListSep , | Ref C3 | ParenR )"},
      {u"Sheet2!$A$1", "SheetName SHEET2 | Ref3d $A$1"},
      {u"'My Sheet'!B2", "SheetName My Sheet | Ref3d B2"},
      {u"'C:\\dir\\[book.xls]Sheet1'!A1", "Path C:\\dir\\ | File book.xls | SheetNameX Sheet1 | RefX A1"},
      {u"'C:\\dir\\lib.xls'!Total", "Path C:\\dir\\lib.xls | NameX TOTAL"},
      {u"2^3", "Number 2 | Power ^ | Number 3"},
      {u"2&a1", "Number 2 | Concat & | Ref A1"},
      {u"1+2.5", "Number 1 | Add + | Number 2.5"},
      {u"IV1", "Ref IV1"},
      {u"IW1", "Name IW1"},
      {u"JA1", "Name JA1"},
      {u"A1:total", "Ref A1 | Name :TOTAL"},
      {u"=A1", "EQ = | Ref A1"},
      {u"IF(A1>0,TRUE,FALSE)",
       "Func IF | Ref A1 | GT > | Number 0 | ListSep , | Name TRUE | ListSep , | Name FALSE | ParenR )"},
      // Error constants are operands; only the texts a cell can show.
      {u"#REF!", "Error #REF!"},
      {u"#n/a+#DIV/0!", "Error #N/A | Add + | Error #DIV/0!"},
      {u"IF(#NAME?,#NULL!,#NUM!&#VALUE!)",
       "Func IF | Error #NAME? | ListSep , | Error #NULL! | ListSep , | Error #NUM! | Concat & | Error "
       "#VALUE! | ParenR )"},
      // The exponent form of a number; an "E" that starts a reference or a name stays one.
      {u"A1*1E-6", "Ref A1 | Mul * | Number 1E-6"},
      {u"1.5e+300/2E3", "Number 1.5E+300 | Div / | Number 2E3"},
      {u"E1*EXP(1E2)", "Ref E1 | Mul * | Func EXP | Number 1E2 | ParenR )"},
      {u"2^1E2", "Number 2 | Power ^ | Number 1E2"},
      {u"a\tb", "Name A\tB"},
      {u"A1 <> b2", "Ref A1 | Space   | NE <> | Space   | Ref B2"},
      {u"a<=1", "Name A | LE <= | Number 1"},
      {u"(1)%", "ParenL ( | Number 1 | ParenR ) | Percent %"},
      {u"$A$1:B$65536", "Area $A$1:B$65536"},
      {u"A65537", "Name A65537"},
      {u"Sheet2!A1:B2", "SheetName SHEET2 | Area3d A1:B2"},
      {u"log10(x)", "Func LOG10 | Name X | ParenR )"},
      // Each kind of quote keeps the case inside, up to its own closing quote.
      {u"\"it's\"&a1", "String it's | Concat & | Ref A1"},
      {u"'it\"s'!a1&\"x's\"", "SheetName it\"s | Ref3d A1 | Concat & | String x's"},
      // A quote doubled inside its own kind of quotes stands for itself.
      {u"'O''Brien'!a1", "SheetName O'Brien | Ref3d A1"},
      {u"'''x'''!A1:B2", "SheetName 'x' | Area3d A1:B2"},
      {u"\"say \"\"hi\"\"\"&\"\"\"\"", "String say \"hi\" | Concat & | String \""},
      {u"\"\"&'a\"\"b'!A1", "String  | Concat & | SheetName a\"\"b | Ref3d A1"},
      // A quoted workbook reference is read whole: its folder, file and sheet may hold blanks,
      // doubled apostrophes or what looks like a reference.
      {u"'C:\\o''dir\\[o''book.xls]O''Brien'!A1",
       "Path C:\\o'dir\\ | File o'book.xls | SheetNameX O'Brien | RefX A1"},
      {u"'C:\\dir\\[book.xls]Engine Room'!b2",
       "Path C:\\dir\\ | File book.xls | SheetNameX Engine Room | RefX B2"},
      {u"'C:\\dir\\[book.xls]AB12'!$A$1:B2",
       "Path C:\\dir\\ | File book.xls | SheetNameX AB12 | AreaX $A$1:B2"},
  };
  // Each case must both succeed and match exactly; the input is streamed with any failure so the
  // case is named.
  for (const auto& c : cases) {
    const Tokenized result = Tokenize(c.text);
    EXPECT_FALSE(result.failed) << rtl::Utf16ToUtf8(c.text);
    EXPECT_EQ(result.tokens, c.tokens) << rtl::Utf16ToUtf8(c.text);
  }
}

// Each input must raise the listed code through the reporter and also leave the tokenizer failed.
// For example, "12a" and "2EX" count as illegal numbers rather than as a number followed by a
// name.
TEST(FormulaTokenizer, ReportsErrorsAndStops) {
  const struct {
    std::u16string_view text;
    int error;
  } cases[] = {
      {u"\"open", kErrMissingQuote},
      {u"\"open\"\"", kErrMissingQuote},
      {u"12.5.3", kErrIllegalNumber},
      {u"12a", kErrIllegalNumber},
      {u"'a*b'!A1", kErrIllegalCharInName},
      {u"[]A1", kErrBadFilename},
      {u"[book", kErrBadFilename},
      {u"1+!B2", kErrInvalid3dName},
      {u"$X", kErrInvalidName},
      {u"1E", kErrIllegalNumber},
      {u"1E+", kErrIllegalNumber},
      {u"1E5.5", kErrIllegalNumber},
      {u"1.5E2E3", kErrIllegalNumber},
      {u"2EX", kErrIllegalNumber},
      {u"#", kErrUnknownErrorConstant},
      {u"1+#REF", kErrUnknownErrorConstant},
      {u"#FOO!", kErrUnknownErrorConstant},
  };
  for (const auto& c : cases) {
    const Tokenized result = Tokenize(c.text);
    EXPECT_EQ(result.error, c.error) << rtl::Utf16ToUtf8(c.text);
    EXPECT_TRUE(result.failed) << rtl::Utf16ToUtf8(c.text);
  }
}

// Array braces and characters the scan has no rule for fail without calling the reporter, so error
// must stay empty.
TEST(FormulaTokenizer, FailsSilentlyOnBracesAndStrayCharacters) {
  for (std::u16string_view text : {u"{1,2}", u"C:\\x", u"1+?", u"A]"}) {
    const Tokenized result = Tokenize(text);
    EXPECT_TRUE(result.failed) << rtl::Utf16ToUtf8(text);
    EXPECT_FALSE(result.error.has_value()) << rtl::Utf16ToUtf8(text);
  }
}

// The first field is the list separator and the second the decimal separator: with {';', ','} the
// text "1,5" stays one number.
TEST(FormulaTokenizer, UsesTheSeparatorsItIsGiven) {
  const TFormulaSeparators semicolon{u';', u','};
  EXPECT_EQ(Tokenize(u"ROUND(1,5;2)", semicolon).tokens,
            "Func ROUND | Number 1,5 | ListSep ; | Number 2 | ParenR )");
  // With ";" as the list separator a comma belongs to the name it stands in.
  EXPECT_EQ(Tokenize(u"a,b", semicolon).tokens, "Name A,B");
}

// "1+A1" gives Number, Add, Ref, so the last kind is Ref and the one before it Add. SetLastKind
// rewrites the kind of the final token, seen here as Items(2); after Clear it adds no token.
TEST(FormulaTokenizer, LastKindHelpers) {
  TXLSTokenizer tokenizer;
  EXPECT_EQ(tokenizer.LastKind(), ttNone);
  tokenizer.Tokenize(u"1+A1");
  EXPECT_EQ(tokenizer.LastKind(), ttRef);
  EXPECT_EQ(tokenizer.SecondLastKind(), ttAdd);
  tokenizer.SetLastKind(ttName);
  EXPECT_EQ(tokenizer.Items(2).kind, ttName);
  tokenizer.Clear();
  tokenizer.SetLastKind(ttName);
  EXPECT_EQ(tokenizer.Count(), 0);
}

}  // namespace
}  // namespace workbook
