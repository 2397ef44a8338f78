// Data validations, hyperlinks and conditional formats of a sheet: the records they write.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/formula_handler.h"
#include "workbook/records/record_ids.h"
#include "workbook/sheets/testing/sheet_test_support.h"
#include "workbook/sheets/written_formulas.h"

namespace workbook {
namespace {

using testing::Record;
using testing::RecordOut;

// Two sheets, "Engines" and "Sheet2", under one formula handler.
struct ExtrasBook {
  // The book's sheets collection; the first sheet is where every case below adds its validations,
  // links and conditions.
  testing::TestBook book;
  TFormulaHandler handler;

  ExtrasBook() {
    // Resolving a name gives the sheet's index and the number of sheets, or -1 and 0 when no sheet
    // has that name. With the two sheets built here, "Sheet2" gives index 1 and count 2, while
    // "Sheet9" gives -1 and 0. The second callback turns an index back into a name, but only for
    // kind 0 and an index in range; anything else gives empty text.
    handler.SetSheetCallbacks(
        [this](std::u16string_view name, int32_t& index, int32_t& count) {
          const TSheet* sheet = book.sheets.SheetByName(name);
          index = sheet != nullptr ? book.sheets.IndexOfSheet(*sheet) : -1;
          count = sheet != nullptr ? book.sheets.Count() : 0;
        },
        [this](int32_t kind, int32_t sheet, int32_t, int32_t) -> std::u16string {
          return kind == 0 && sheet >= 0 && sheet < book.sheets.Count() ? book.sheets.Items(sheet).Name()
                                                                        : std::u16string();
        });
    // The sheets reach the handler through this pointer, and the links test reads the handler's
    // external names afterwards, so the handler must outlive the book's use; as members of one
    // struct they go together.
    book.sheets.SetFormulaHandler(&handler);
    // The first sheet is renamed, and the sheet added after it is the one that workbook links such
    // as "Sheet2!B3" resolve to.
    book.First().SetName(u"Engines");
    book.sheets.Add();
  }
  TSheet& Sheet() { return book.First(); }

  // The records of the sheet's extras, in the file writer's order.
  std::vector<Record> Records() {
    // The extras are written in a fixed order: conditional formats, hyperlinks, then validations.
    // Tests that index records by position depend on that order, for example the CONDFMT/CF pairs
    // coming first. Each call writes afresh into a new buffer, so calling it twice checks that
    // writing changes nothing.
    RecordOut out;
    Sheet().ConditionalFormats().WriteRecords(out.writer);
    Sheet().Hyperlinks().WriteRecords(out.writer);
    Sheet().Validations().WriteRecords(out.writer);
    return testing::ParseRecords(out.Bytes());
  }
};

// Gives an empty vector when the slice would run past the end, so comparing it with the expected
// bytes fails instead of reading out of bounds. For example, a 20-byte body with at 13 and count 9
// needs 22 bytes and gives {}.
std::vector<uint8_t> BodySlice(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
  if (at + count > bytes.size()) return {};
  return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
          bytes.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

// Low byte first for each UTF-16 unit, with no closing zero, so "Ab" becomes 'A', 0, 'b', 0.
// Callers append the two closing zero bytes themselves where the record has them.
std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t ch : text) {
    bytes.push_back(static_cast<uint8_t>(ch));
    bytes.push_back(static_cast<uint8_t>(ch >> 8));
  }
  return bytes;
}

// nth counts matches from 0. The post-decrement compares the current count before lowering it, so
// nth 1 skips the first matching record and returns the second. The pointer points into records
// and is valid only while that vector lives.
const Record* FindRecord(const std::vector<Record>& records, uint16_t id, int nth = 0) {
  for (const Record& record : records) {
    if (record.id == id && nth-- == 0) return &record;
  }
  return nullptr;
}

// Where the formulas of a DV record start: after the option word and the four texts.
size_t DvFormulaAt(const std::vector<uint8_t>& body) {
  // Starts past the 32-bit option word. Each text is a 16-bit count, a flag byte, then count
  // characters of two bytes (flag nonzero) or one byte. The title "Oil" with flag 1 takes 3 + 3*2
  // = 9 bytes, ending at 13. Each empty text takes 4 bytes, so the others end at 17, 21 and 25,
  // and 25 is returned. The body is assumed well formed; nothing here checks its bounds.
  size_t at = 4;
  for (int i = 0; i < 4; ++i) {
    const uint16_t count = rtl::LoadLE16(&body[at]);
    at += 3 + count * (body[at + 2] != 0 ? 2u : 1u);
  }
  return at;
}

// Each case builds on a fresh book and then checks the parsed records; the name labels any failure
// through SCOPED_TRACE.
struct RecordCase {
  const char* name;
  std::function<void(ExtrasBook&)> build;
  std::function<void(const std::vector<Record>&)> check;
};

TEST(SheetExtrasRecords, BytesOfEachCase) {
  // The exact formula bytes the list case must write. They are compared after the formula's 4-byte
  // header, and their size is checked against the length stored in that header.
  const std::vector<uint8_t> kListToken = {0x17, 0x05, 0x01, 0x61, 0x00, 0x00, 0x00,
                                           0x62, 0x00, 0x00, 0x00, 0x63, 0x00};
  const RecordCase cases[] = {
      {"validation, only the type whole number",
       [](ExtrasBook& b) {
         TDataValidation& v = b.Sheet().Validations().Add();
         v.SetValidationType(vtInteger);
         // AddCorners takes column, row, column, row: here column 1, rows 1 to 9.
         v.Areas().AddCorners(1, 1, 1, 9);
       },
       [](const std::vector<Record>& r) {
         const Record* dv = FindRecord(r, kIdDv);
         ASSERT_NE(dv, nullptr);
         // The whole option word is compared, so any extra bit the writer set would fail this
         // case.
         EXPECT_EQ(rtl::LoadLE32(dv->body.data()), 0x002C0101u);
       }},
      {"validation, empty and three-character titles",
       [](ExtrasBook& b) {
         TDataValidation& v = b.Sheet().Validations().Add();
         v.SetInputTitle(u"Oil");
         v.Areas().AddCorners(0, 0, 0, 0);
       },
       [](const std::vector<Record>& r) {
         const Record* dv = FindRecord(r, kIdDv);
         ASSERT_NE(dv, nullptr);
         EXPECT_EQ(rtl::LoadLE32(dv->body.data()), 0u);  // untouched: option word 0
         // The input title is the first text: count 3, flag byte 1, then the UTF-16 units of
         // "Oil".
         EXPECT_EQ(BodySlice(dv->body, 4, 9), (std::vector<uint8_t>{3, 0, 1, 'O', 0, 'i', 0, 'l', 0}));
         // The three texts left unset are written as a count of 1 holding a single zero byte with
         // flag 0, four bytes each.
         for (size_t at : {13u, 17u, 21u})
           EXPECT_EQ(BodySlice(dv->body, at, 4), (std::vector<uint8_t>{1, 0, 0, 0}));
       }},
      {"list from \"a,b,c\"",
       [](ExtrasBook& b) {
         TDataValidation& v = b.Sheet().Validations().Add();
         v.SetValidationType(vtList);
         v.SetExpression1(u"\"a,b,c\"");
         v.Areas().AddCorners(2, 0, 2, 5);
       },
       [&](const std::vector<Record>& r) {
         const Record* dv = FindRecord(r, kIdDv);
         ASSERT_NE(dv, nullptr);
         // Bit 0x80 of the option word is set for a list given as quoted text; the range case
         // further down shows it left clear.
         EXPECT_EQ(rtl::LoadLE32(dv->body.data()) & 0x80u, 0x80u);
         // The formula's 16-bit length sits at at, and its tokens start four bytes later.
         const size_t at = DvFormulaAt(dv->body);
         EXPECT_EQ(rtl::LoadLE16(&dv->body[at]), kListToken.size());
         EXPECT_EQ(BodySlice(dv->body, at + 4, kListToken.size()), kListToken);
       }},
      {"URL link with description",
       [](ExtrasBook& b) {
         THyperlink& link = b.Sheet().Hyperlinks().Add();
         link.SetAddress(u"https://korvex.example/oil");
         link.SetDescription(u"Oil data");
       },
       [](const std::vector<Record>& r) {
         const Record* link = FindRecord(r, kIdHlink);
         ASSERT_NE(link, nullptr);
         // The hyperlink option word sits at body offset 28 and is compared whole.
         EXPECT_EQ(rtl::LoadLE32(&link->body[28]), 0x17u);
       }},
      {"workbook link, without and with description",
       [](ExtrasBook& b) {
         b.Sheet().Hyperlinks().Add().SetAddress(u"Sheet2!B3");
         THyperlink& described = b.Sheet().Hyperlinks().Add();
         described.SetAddress(u"Sheet2!B3");
         described.SetDescription(u"Limits");
       },
       [](const std::vector<Record>& r) {
         const Record* plain = FindRecord(r, kIdHlink, 0);
         const Record* described = FindRecord(r, kIdHlink, 1);
         ASSERT_TRUE(plain != nullptr && described != nullptr);
         // A description changes the option word from 0x08 to 0x1C, so the two links differ only
         // in those bits and the text that follows.
         EXPECT_EQ(rtl::LoadLE32(&plain->body[28]), 0x08u);
         EXPECT_EQ(rtl::LoadLE32(&described->body[28]), 0x1Cu);
         // The text mark, without its "#": count 10 with the closing 0.
         std::vector<uint8_t> mark = {10, 0, 0, 0};
         for (uint8_t byte : Utf16Bytes(u"Sheet2!B3")) mark.push_back(byte);
         mark.push_back(0);
         mark.push_back(0);
         // For a workbook link the text mark starts right after the option word, at offset 32.
         EXPECT_EQ(BodySlice(plain->body, 32, mark.size()), mark);
         // The body ends with the mark, so a plain workbook link writes nothing after it.
         EXPECT_EQ(plain->body.size(), 32 + mark.size());
       }},
      {"workbook link to a sheet named with an apostrophe",
       [](ExtrasBook& b) {
         // This sheet exists, so the quoted address with its doubled apostrophe still resolves as
         // a workbook link rather than a file.
         b.book.sheets.Add().SetName(u"O'Brien");
         THyperlink& link = b.Sheet().Hyperlinks().Add();
         link.SetAddress(u"'O''Brien'!A1");
         EXPECT_EQ(link.HyperlinkType(), hltWorkbook);
         // The text mark is the address as given, with "#" put in front.
         EXPECT_EQ(link.TextMark(), u"#'O''Brien'!A1");
       },
       [](const std::vector<Record>& r) {
         const Record* link = FindRecord(r, kIdHlink);
         ASSERT_NE(link, nullptr);
         EXPECT_EQ(rtl::LoadLE32(&link->body[28]), 0x08u);
         // A count of 14 covers the 13 characters of the quoted address plus the closing zero.
         std::vector<uint8_t> mark = {14, 0, 0, 0};
         for (uint8_t byte : Utf16Bytes(u"'O''Brien'!A1")) mark.push_back(byte);
         mark.push_back(0);
         mark.push_back(0);
         EXPECT_EQ(BodySlice(link->body, 32, mark.size()), mark);
         EXPECT_EQ(link->body.size(), 32 + mark.size());
       }},
      {"..\\..\\data\\report.xls",
       [](ExtrasBook& b) {
         THyperlink& link = b.Sheet().Hyperlinks().Add();
         link.SetAddress(u"..\\..\\data\\report.xls");
         EXPECT_EQ(link.HyperlinkType(), hltFile);
         // The address reads back unchanged, even though the record stores the path split into an
         // up-level count and the rest.
         EXPECT_EQ(link.Address(), u"..\\..\\data\\report.xls");
       },
       [](const std::vector<Record>& r) {
         const Record* link = FindRecord(r, kIdHlink);
         ASSERT_NE(link, nullptr);
         const std::vector<uint8_t>& body = link->body;
         EXPECT_EQ(rtl::LoadLE32(&body[28]), 0x01u);
         // Sixteen fixed bytes follow the option word; they are compared whole.
         EXPECT_EQ(BodySlice(body, 32, 16),
                   (std::vector<uint8_t>{3, 3, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}));
         EXPECT_EQ(rtl::LoadLE16(&body[48]), 2);  // up-level count
         // The two leading "..\\" are written as the up-level count, so only the remainder is
         // stored. At 15 characters it gives a length of 16 with the closing zero.
         const std::string ansi = "data\\report.xls";
         EXPECT_EQ(rtl::LoadLE32(&body[50]), ansi.size() + 1);
         EXPECT_EQ(
             std::string(body.begin() + 54, body.begin() + 54 + static_cast<std::ptrdiff_t>(ansi.size())),
             ansi);
         // Skips the 8-bit path and its closing zero.
         size_t at = 54 + ansi.size() + 1;
         EXPECT_EQ(BodySlice(body, at, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xAD, 0xDE}));
         // Passes the four compared bytes and twenty more to reach the Unicode part.
         at += 24;
         // 2*15 + 6 = 36 and 2*15 = 30 for this path; both sizes follow from the stored remainder,
         // not from the full address.
         EXPECT_EQ(rtl::LoadLE32(&body[at]), 2 * ansi.size() + 6);
         EXPECT_EQ(rtl::LoadLE32(&body[at + 4]), 2 * ansi.size());
         EXPECT_EQ(rtl::LoadLE16(&body[at + 8]), 3);
         // The path again as UTF-16 units, with no closing zero.
         EXPECT_EQ(BodySlice(body, at + 10, 2 * ansi.size()), Utf16Bytes(u"data\\report.xls"));
         EXPECT_EQ(body.size(), at + 10 + 2 * ansi.size());  // the record length is what was written
       }},
      {"tooltip of 5 characters",
       [](ExtrasBook& b) {
         THyperlink& link = b.Sheet().Hyperlinks().Add();
         link.SetAddress(u"mailto:chief@korvex.example");
         link.SetToolTip(u"Chief");
         // Rows 4 to 4 and columns 1 to 2 become the range the tooltip record repeats.
         link.SetRow1(4);
         link.SetRow2(4);
         link.SetCol1(1);
         link.SetCol2(2);
       },
       [](const std::vector<Record>& r) {
         const Record* tip = FindRecord(r, kIdHlinkTooltip);
         ASSERT_NE(tip, nullptr);
         // 22 bytes: a 10-byte head, 5 characters at two bytes each, and two closing zero bytes.
         EXPECT_EQ(tip->body.size(), 22u);
         // The head is a 16-bit value followed by the row and column bounds set above, 16 bits
         // each.
         EXPECT_EQ(BodySlice(tip->body, 0, 10), (std::vector<uint8_t>{0x00, 0x08, 4, 0, 4, 0, 1, 0, 2, 0}));
       }},
      {"condition with only bold",
       [](ExtrasBook& b) {
         TConditionalFormat& format = b.Sheet().ConditionalFormats().Add();
         format.Condition1().SetFormula1(u"5");
         format.Condition1().FmtFont().SetFontStyle(xfsBold);
         format.Areas().AddCorners(1, 1, 1, 4);
       },
       [](const std::vector<Record>& r) {
         const Record* cf = FindRecord(r, kIdCf);
         ASSERT_NE(cf, nullptr);
         // The 12-byte head, a 118-byte font block, and the three bytes of the formula "5"; no
         // border or pattern block is written.
         EXPECT_EQ(cf->body.size(), 12u + 118u + 3u);
         EXPECT_EQ(rtl::LoadLE32(&cf->body[6]), 0x043FFFFFu);
         // Weight 700 for bold, at offset 72 in the font block.
         EXPECT_EQ(rtl::LoadLE16(&cf->body[12 + 72]), 700);
         EXPECT_EQ(rtl::LoadLE32(&cf->body[12 + 88]), 0x98u);
         // The formula starts right after the font block, at 12 + 118.
         EXPECT_EQ(BodySlice(cf->body, 130, 3), (std::vector<uint8_t>{0x1E, 5, 0}));
       }},
      {"only a bottom border",
       [](ExtrasBook& b) {
         TConditionalFormat& format = b.Sheet().ConditionalFormats().Add();
         format.Condition1().FmtBorder().SetBottomStyle(cbsThin);
         format.Areas().AddCorners(0, 0, 0, 0);
       },
       [](const std::vector<Record>& r) {
         const Record* cf = FindRecord(r, kIdCf);
         ASSERT_NE(cf, nullptr);
         EXPECT_EQ(rtl::LoadLE32(&cf->body[6]), 0x103FDFFFu);
         // With only a border set, its 8-byte block comes straight after the head.
         EXPECT_EQ(BodySlice(cf->body, 12, 8),
                   (std::vector<uint8_t>{0x00, 0x10, 0x40, 0x20, 0x40, 0x20, 0, 0}));
       }},
      {"areas given reversed",
       [](ExtrasBook& b) {
         TConditionalFormat& format = b.Sheet().ConditionalFormats().Add();
         format.Condition1().FmtPattern().SetFillPattern(fpPattern1);
         // Both corner pairs are given from high to low: columns 5..3 with rows 9..2, and columns
         // 7..6 with rows 1..0.
         format.Areas().AddCorners(5, 9, 3, 2);
         format.Areas().AddCorners(7, 1, 6, 0);
       },
       [](const std::vector<Record>& r) {
         const Record* condfmt = FindRecord(r, kIdCondFmt);
         ASSERT_NE(condfmt, nullptr);
         // The record holds each area with its corners put in order, and the range enclosing both
         // areas; no area is rejected for being reversed.
         EXPECT_EQ(condfmt->body, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 9, 0, 3, 0, 7, 0, 2, 0,  //
                                                        2, 0, 9, 0, 3, 0, 5, 0, 0, 0, 1, 0, 6, 0, 7, 0}));
       }},
  };
  // The book is rebuilt for each case, so no case sees records left by another.
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExtrasBook book;
    c.build(book);
    const std::vector<Record> records = book.Records();
    c.check(records);
    // A second write gives as many records as the first.
    EXPECT_EQ(book.Records().size(), records.size());
    // Writing twice gives the same records.
    const std::vector<Record> again = book.Records();
    ASSERT_EQ(again.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(again[i].body, records[i].body) << i;
  }
}

// Relative parts of references count from the top-left cell of the item's first area; absolute
// references keep their cells. The stored tokens and the texts read back do not change.
TEST(SheetExtrasRecords, RelativeReferencesAreWrittenAsOffsetsFromTheFirstArea) {
  ExtrasBook book;
  TDataValidation& range = book.Sheet().Validations().Add();
  range.SetValidationType(vtList);
  range.SetExpression1(u"A1:A10");
  // Corners are column, row, column, row, so the columns are 3 and 2 and the rows 5 and 4.
  range.Areas().AddCorners(3, 5, 2, 4);  // C5:D6 given reversed: the base is C5
  EXPECT_EQ(range.Formula1()[0], 0x25);  // kept as a reference-class area
  TConditionalFormat& format = book.Sheet().ConditionalFormats().Add();
  format.Condition1().SetCompOperator(coGreater);
  format.Condition1().SetFormula1(u"$A$1+B2");
  format.Condition1().FmtFont().SetColor(xcRed);
  format.Areas().AddCorners(4, 9, 5, 9);  // E10:F10
  const std::vector<Record> records = book.Records();

  const Record* dv = FindRecord(records, kIdDv);
  ASSERT_NE(dv, nullptr);
  // Adding 4 skips the formula's length header to reach the first token.
  const size_t at = DvFormulaAt(dv->body) + 4;
  // tAreaN: rows 0 and 9 as -4 and 5 from row 4, columns 0 as -2 from column 2, both relative.
  EXPECT_EQ(BodySlice(dv->body, at, 9),
            (std::vector<uint8_t>{0x2D, 0xFC, 0xFF, 0x05, 0x00, 0xFE, 0xC0, 0xFE, 0xC0}));
  // Only the written bytes are rebased; the expression text reads back as it was set.
  EXPECT_EQ(range.Expression1(), u"A1:A10");
  EXPECT_EQ(rtl::LoadLE32(dv->body.data()) & 0x80u, 0u);  // a range is no list in the formula

  const Record* cf = FindRecord(records, kIdCf);
  ASSERT_NE(cf, nullptr);
  // $A$1 stays tRef (value class after the operator split), B2 becomes tRefN -8 rows, -3 columns.
  EXPECT_EQ(BodySlice(cf->body, 12 + 118, 11),
            (std::vector<uint8_t>{0x44, 0, 0, 0, 0, 0x4C, 0xF8, 0xFF, 0xFD, 0xC0, 0x03}));
  // The rebasing is done on the written copy, so the text read back is unchanged.
  EXPECT_EQ(format.Condition1().Formula1(), u"$A$1+B2");

  // The walk leaves tokens it does not know, and everything after them, as they are.
  const std::vector<uint8_t> unknown = {0x24, 1, 0, 1, 0xC0, 0x18, 0x99, 0x24, 1, 0, 1, 0xC0};
  // Rebased from (1, 1), the first reference's id byte changes and its row and column bytes become
  // 1 - 1 = 0. The walk stops at the unknown byte, so everything from it on, including the second
  // reference, stays as given.
  std::vector<uint8_t> expected = unknown;
  expected[0] = 0x2C;
  expected[1] = 0;
  expected[3] = 0;
  EXPECT_EQ(RelativeToBase(unknown, 1, 1), expected);
}

// The one-operand comparisons and a formula condition write one formula, whatever second
// formula their caller set; between and not between write both. The second formula is kept for
// a later change of the operator.
TEST(SheetExtrasRecords, ConditionsWriteTheFormulasTheirOperatorTakes) {
  // Each row gives whether the condition compares the cell, the operator, and whether the second
  // formula must reach the record.
  const struct {
    bool compare_cell;
    TConditionOperator op;
    bool second_written;
  } cases[] = {
      {true, coBetween, true},      {true, coNotBetween, true}, {true, coEqual, false},
      {true, coNotEqual, false},    {true, coGreater, false},   {true, coLess, false},
      {true, coGreateEqual, false}, {true, coLessEqual, false}, {false, coEqual, false},
      {false, coBetween, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + (c.compare_cell ? " comparing the cell" : " as a formula"));
    ExtrasBook book;
    TConditionalFormat& format = book.Sheet().ConditionalFormats().Add();
    TCondFmtData& condition = format.Condition1();
    condition.SetCompareCell(c.compare_cell);
    condition.SetCompOperator(c.op);
    condition.SetFormula1(u"5");
    condition.SetFormula2(u"9");
    condition.FmtFont().SetFontStyle(xfsBold);
    format.Areas().AddCorners(1, 1, 1, 4);
    const std::vector<Record> records = book.Records();
    const Record* cf = FindRecord(records, kIdCf);
    ASSERT_NE(cf, nullptr);
    // The first byte is 1 for a cell comparison and 2 for a formula condition.
    EXPECT_EQ(cf->body[0], c.compare_cell ? 1 : 2);
    EXPECT_EQ(cf->body[1], c.op);
    // Formula "5" is three bytes long, and the second formula's length is 0 when it is not
    // written.
    EXPECT_EQ(rtl::LoadLE16(&cf->body[2]), 3);
    EXPECT_EQ(rtl::LoadLE16(&cf->body[4]), c.second_written ? 3 : 0);
    // The record grows by three bytes per written formula after the 12-byte head and the 118-byte
    // font block.
    EXPECT_EQ(cf->body.size(), 12u + 118u + (c.second_written ? 6u : 3u));
    EXPECT_EQ(BodySlice(cf->body, 130, 3), (std::vector<uint8_t>{0x1E, 5, 0}));
    // The unwritten second formula is still held by the condition.
    EXPECT_EQ(condition.Formula2(), u"9");
  }
}

TEST(SheetExtrasRecords, LinksWithoutKnownKindAndTheirTypes) {
  ExtrasBook book;
  THyperlinks& links = book.Sheet().Hyperlinks();
  links.Add();  // no address: no record, where an empty HLINK would make readers refuse the file
  // The scheme and "www" prefixes are matched in any letter case. "Sheet9!B3" names no sheet of
  // this book, so it is taken as a file.
  const std::pair<std::u16string, THyperlinkType> addresses[] = {
      {u"HTTP://korvex.example", hltURL},
      {u"Https://korvex.example", hltURL},
      {u"WWW.korvex.example", hltURL},
      {u"ftp://korvex.example/oil", hltURL},
      {u"MailTo:chief@korvex.example", hltURL},
      {u"\\\\vessel\\share\\oil.xls", hltUNC},
      {u"Sheet2!B3", hltWorkbook},
      {u"Sheet9!B3", hltFile},
      {u"report.xls", hltFile},
  };
  for (const auto& [address, type] : addresses) {
    THyperlink& link = links.Add();
    link.SetAddress(address);
    EXPECT_EQ(link.HyperlinkType(), type) << std::string(address.begin(), address.end());
    // Whatever type is chosen, the address reads back exactly as given.
    EXPECT_EQ(link.Address(), address);
  }
  // Item 0 is the link without an address, so item 7 is "Sheet2!B3".
  EXPECT_EQ(links.Items(7).TextMark(), u"#Sheet2!B3");
  // The trial encoding of a workbook address leaves its sheet reference behind, as any encoding.
  EXPECT_EQ(book.handler.ExternalNames().ExtSheetCount(), 1);
  // "Sheet9!B3" became a file link, so it has no text mark.
  EXPECT_EQ(links.Items(8).TextMark(), u"");
  const std::vector<Record> records = book.Records();
  // Ten links but nine records, because the link without an address writes none.
  ASSERT_EQ(records.size(), 9u);
  for (const Record& record : records) {
    EXPECT_EQ(record.id, kIdHlink);
    EXPECT_GE(record.body.size(), 32u);
  }
  // The network path: options 0x103 and the counted path.
  const Record& unc = records[5];
  EXPECT_EQ(rtl::LoadLE32(&unc.body[28]), 0x103u);
  // The path's 22 characters plus the closing zero give 23.
  EXPECT_EQ(rtl::LoadLE32(&unc.body[32]), 23u);
  // A path with a character outside ASCII has no 8-bit path (the 4-byte 0 form).
  THyperlink& foreign = links.Add();
  foreign.SetAddress(u"Fördermenge.xls");
  const std::vector<Record> with_foreign = book.Records();
  // nth 9 is the tenth HLINK, the one just added.
  const Record* last = FindRecord(with_foreign, kIdHlink, 9);
  ASSERT_NE(last, nullptr);
  // The 8-bit path length is 0, and the fixed four bytes follow straight away at offset 54.
  EXPECT_EQ(rtl::LoadLE32(&last->body[50]), 0u);
  EXPECT_EQ(BodySlice(last->body, 54, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xAD, 0xDE}));
}

// A path from a drive letter or a server is absolute (option 0x02), any other file path counts
// from the workbook's folder.
TEST(SheetExtrasRecords, AbsolutePathsCarryTheirFlag) {
  // A drive letter counts only at the start of the path, so "data\\C:\\report.xls" stays relative.
  const std::pair<std::u16string, uint32_t> cases[] = {
      {u"C:\\reports\\q1.xls", 0x03},         {u"d:\\Oil Analysis\\ME PORT.xls", 0x03},
      {u"\\\\vessel\\share\\oil.xls", 0x103}, {u"report.xls", 0x01},
      {u"..\\data\\report.xls", 0x01},        {u"data\\C:\\report.xls", 0x01},
  };
  for (const auto& [address, flags] : cases) {
    SCOPED_TRACE(std::string(address.begin(), address.end()));
    ExtrasBook book;
    THyperlink& link = book.Sheet().Hyperlinks().Add();
    link.SetAddress(address);
    const std::vector<Record> records = book.Records();
    // Each book holds exactly one link, and so writes exactly one record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(rtl::LoadLE32(&records[0].body[28]), flags);
  }
}

// A body that would pass the record size raises EXLSError instead of being cut or continued.
TEST(SheetExtrasRecords, OverlongRecordsRaise) {
  // 4200 UTF-16 characters take 8400 bytes, which is more than one record can hold.
  const std::u16string long_text(4200, u'x');
  const std::function<void(ExtrasBook&)> builds[] = {
      [&](ExtrasBook& b) {
        TDataValidation& v = b.Sheet().Validations().Add();
        v.SetInputMsg(long_text);
        v.SetErrorMsg(u"Too high");
      },
      [&](ExtrasBook& b) {
        THyperlink& link = b.Sheet().Hyperlinks().Add();
        link.SetAddress(u"https://korvex.example");
        link.SetDescription(long_text);
      },
      [&](ExtrasBook& b) {
        THyperlink& link = b.Sheet().Hyperlinks().Add();
        link.SetAddress(u"https://korvex.example");
        link.SetToolTip(long_text);
      },
      [&](ExtrasBook& b) {
        TConditionalFormat& format = b.Sheet().ConditionalFormats().Add();
        format.Condition1().FmtFont().SetFontStyle(xfsItalic);
        // 1100 single-cell areas on every other row, so no two areas touch; at 8 bytes each they
        // come to 8800 bytes.
        for (int i = 0; i < 1100; ++i) format.Areas().AddCorners(0, 2 * i, 0, 2 * i);
      },
  };
  for (const auto& build : builds) {
    ExtrasBook book;
    build(book);
    // Every case raises while writing, not while being built.
    EXPECT_THROW(book.Records(), EXLSError);
  }
}

TEST(SheetExtrasRecords, ValidationsWriteOnlyWhenPresentAndKeepTheirFormulas) {
  ExtrasBook book;
  // An empty sheet writes no extras at all, not even the DVAL head.
  EXPECT_TRUE(book.Records().empty());
  TDataValidation& limits = book.Sheet().Validations().Add();
  limits.SetValidationType(vtNumber);
  limits.SetValidationOperator(vopBetween);
  limits.SetExpression1(u"0.5");
  limits.SetExpression2(u"$B$1*2");
  EXPECT_EQ(limits.Expression2(), u"$B$1*2");
  // The unclosed call fails to encode and raises.
  EXPECT_THROW(limits.SetExpression1(u"SUM("), rtl::Exception);
  EXPECT_EQ(limits.Expression1(), u"0.5");  // a failed encoding keeps the formula
  TDataValidation& copy = book.Sheet().Validations().Add();
  copy.Assign(limits);
  copy.OffsetArea(1, 1);
  // The copy takes over the option word from the original.
  EXPECT_EQ(copy.OptionWord(), limits.OptionWord());
  const std::vector<Record> records = book.Records();
  ASSERT_EQ(records.size(), 3u);
  // The DVAL head comes before the DV records, one DV for each validation.
  EXPECT_EQ(records[0].id, kIdDval);
  EXPECT_EQ(records[0].body,
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}));
  // The copy writes the same bytes as the original.
  EXPECT_EQ(records[1].body, records[2].body);
}

TEST(SheetExtrasRecords, ConditionFormatBlocks) {
  ExtrasBook book;
  TConditionalFormat& format = book.Sheet().ConditionalFormats().Add();
  TCondFmtData& condition = format.Condition1();
  condition.SetFormula1(u"A1");
  EXPECT_TRUE(book.Records().empty());  // formulas without formats write nothing
  condition.FmtFont().SetColor(xcRed);
  EXPECT_TRUE(book.Records().empty());  // nor does a format without areas
  condition.FmtFont().SetHeight20(0);   // a height of 0 unmarks the whole font block
  // With the font block unmarked, the first condition carries no formatting and is not counted.
  EXPECT_EQ(format.ConditionCount(), 0);

  TCondFmtFont& font = format.Condition2().FmtFont();
  font.SetFontStyle(xfsStrikeOut);
  EXPECT_EQ(font.FontStyle(), xfsStrikeOut);
  TCondFmtBorder& border = format.Condition2().FmtBorder();
  border.SetTopColor(xcBlue);
  EXPECT_FALSE(border.Used());  // a colour alone marks no side
  border.SetTopStyle(cbsThin);
  // Setting a second style replaces the first; the style sits in the high byte of the first 16-bit
  // word.
  border.SetTopStyle(cbsMedium);
  EXPECT_EQ(rtl::LoadLE16(border.Block().data()), cbsMedium << 8);
  // The colour replaces the 7-bit field at bits 16 to 22 of the next 32-bit word; the other bits
  // keep their initial value.
  EXPECT_EQ(rtl::LoadLE32(border.Block().data() + 2), (0x20402040u & ~(0x7Fu << 16)) | xcBlue << 16);
  TCondFmtPattern& pattern = format.Condition2().FmtPattern();
  pattern.SetForeColor(xcAutomatic);
  EXPECT_EQ(pattern.ForeColor(), xcAutomatic);
  // An automatic fore colour on its own does not mark the pattern block.
  EXPECT_FALSE(pattern.Used());
  pattern.SetBackColor(xcYellow);
  // The back colour marks the pattern, and with the strike-out font and the top border the flags
  // are compared whole.
  EXPECT_EQ(format.Condition2().OptionFlags(), (0x143FFFFFu & ~0x1000u & ~0x40000u) | 0x20000000u);

  // Clearing a formula leaves the text empty rather than raising.
  condition.SetFormula1(u"");
  EXPECT_EQ(condition.Formula1(), u"");
  format.Condition2().SetFormula1(u"B1");
  // A formula set and then cleared is written with length 0.
  format.Condition2().SetFormula1(u"");
  format.Areas().AddCorners(0, 0, 1, 1);
  TConditionalFormat& copy = book.Sheet().ConditionalFormats().Add();
  copy.Assign(format);
  const std::vector<Record> records = book.Records();
  // Two conditional formats, each writing one CONDFMT and one CF, in that order.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(rtl::LoadLE16(&records[0].body[0]), 1);  // one condition with formatting
  EXPECT_EQ(rtl::LoadLE16(&records[1].body[2]), 0);  // the removed formula has length 0
  // The head, the 118-byte font block, the 8-byte border block as in the bottom-border case, and a
  // 4-byte pattern block, with no formula bytes.
  EXPECT_EQ(records[1].body.size(), 12u + 118u + 8u + 4u);
  // The copy writes the same CONDFMT and CF bytes as the format it was copied from.
  EXPECT_EQ(records[2].body, records[0].body);
  EXPECT_EQ(records[3].body, records[1].body);
}

}  // namespace
}  // namespace workbook
