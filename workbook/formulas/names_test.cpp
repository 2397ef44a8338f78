/*
 * Tests of the workbook's defined names and of its external references. Each test builds its own
 * TestBook, whose three sheets resolve sheet references, so every test starts with no names and no
 * SUPBOOK entries. Records are compared as text through RecordTexts, and refused input is compared
 * through ErrorOf, which turns an EXLSError into its message. The tests also fix the order of
 * calls that names need: a name or a built-in code comes before a definition, and SUPBOOK and
 * EXTERNSHEET entries appear only once a reference to another sheet is encoded.
 */
#include <gtest/gtest.h>

#include "workbook/common/biff_strings.h"
#include "workbook/common/xls_error.h"
#include "workbook/formulas/external_names.h"
#include "workbook/formulas/internal_names.h"
#include "workbook/formulas/testing/formula_test_support.h"

namespace workbook {
namespace {

using testing::Bytes;
using testing::HexText;
using testing::TestBook;

// Returns the message of an EXLSError thrown by action, or "no error" when action returns
// normally; any other exception passes through and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EXLSError& error) {
    return error.Message();
  }
  return "no error";
}

// Each record becomes its id as four upper-case hex digits, then a space, then the body as HexText
// writes it, so a record with an empty body keeps a trailing space.
std::vector<std::string> RecordTexts(const std::vector<TRawRecord>& records) {
  std::vector<std::string> texts;
  char id[8];
  for (const TRawRecord& record : records) {
    snprintf(id, sizeof id, "%.4X ", record.id);
    texts.push_back(id + HexText(record.body));
  }
  return texts;
}

// Sheet2 is the second of TestBook's sheets, yet SheetIndex reads 2, so the NAME record keeps a
// one-based sheet number.
TEST(InternalNames, PrintAreaWritesItsNameAndSheetReference) {
  TestBook book;
  TInternalName& area = book.handler.InternalNames().Add();
  area.SetBuiltInName(bnPrintArea);
  area.SetDefinition("Sheet2!$A$1:$C$9");
  EXPECT_EQ(area.SheetIndex(), 2);
  EXPECT_EQ(area.Definition(), "Sheet2!$A$1:$C$9");
  EXPECT_EQ(area.Name(), u"");
  EXPECT_EQ(area.BuiltInName(), bnPrintArea);
  std::vector<TRawRecord> records;
  book.handler.AppendNameRecords(records);
  // Expected records: a SUPBOOK of the own workbook counting its three sheets; one EXTERNSHEET
  // entry for zero-based sheet 1 (Sheet2); and the NAME with options 0x0020 (kNameBuiltIn), a
  // one-character name 06 that is bnPrintArea's enum value, an 11-byte (0B) formula and sheet
  // number 2.
  EXPECT_EQ(RecordTexts(records),
            (std::vector<std::string>{
                "01AE 03 00 01 04", "0017 01 00 00 00 01 00 01 00",
                "0018 20 00 00 01 0B 00 00 00 02 00 00 00 00 00 00 06 3B 00 00 00 00 08 00 00 "
                "00 02 00"}));
}

// A print area replaces only the print area of the same sheet, and the new one goes to the end of
// the list: the Sheet2 area added first is gone, and the Sheet1 area moves to index 0.
TEST(InternalNames, ASecondPrintAreaOfTheSheetReplacesTheFirst) {
  TestBook book;
  TInternalNames& names = book.handler.InternalNames();
  for (const char* definition : {"Sheet2!$A$1:$C$9", "Sheet1!$A$1:$B$2", "Sheet2!$B$2:$D$4"}) {
    TInternalName& area = names.Add();
    area.SetBuiltInName(bnPrintArea);
    area.SetDefinition(definition);
  }
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Items(0).Definition(), "Sheet1!$A$1:$B$2");
  EXPECT_EQ(names.Items(1).Definition(), "Sheet2!$B$2:$D$4");
  // Print titles: two areas joined by the union.
  TInternalName& titles = names.Add();
  titles.SetBuiltInName(bnPrintTitles);
  titles.SetDefinition("Sheet1!$A$1:$A$65536,Sheet1!$A$1:$IV$1");
  // 23 bytes: two 11-byte 3-D areas, as in the test above, plus one union token.
  EXPECT_EQ(titles.Formula().size(), 23u);
  EXPECT_EQ(titles.SheetIndex(), 1);
}

TEST(InternalNames, RefusesBadNamesAndDefinitions) {
  TestBook book;
  TInternalNames& names = book.handler.InternalNames();
  TInternalName& tank = names.Add();
  // A user name or a built-in code must be set before a definition can be encoded.
  EXPECT_EQ(ErrorOf([&] { tank.SetDefinition("1"); }), "Name must be set before definition.");
  EXPECT_EQ(ErrorOf([&] { tank.SetName(u"Ta"); }), "Invalid name. Must be at least 3 characters");
  EXPECT_EQ(ErrorOf([&] { tank.SetName(std::u16string(256, u'T')); }),
            "Invalid name. Must be at most 255 characters");
  // 255 characters passes, and so does the rename after it, because the duplicate check only looks
  // for the new text.
  tank.SetName(std::u16string(255, u'T'));
  tank.SetName(u"TankLevel");
  // Setting a name to its own current text counts as a duplicate, because the search includes the
  // name itself.
  EXPECT_EQ(ErrorOf([&] { tank.SetName(u"TankLevel"); }), "There is allready an area named TankLevel");
  TInternalName& other = names.Add();
  // The search ignores letter case, but the message quotes the text as it was given.
  EXPECT_EQ(ErrorOf([&] { other.SetName(u"TANKLEVEL"); }), "There is allready an area named TANKLEVEL");
  EXPECT_EQ(names.IndexOfName(u"tanklevel"), 0);
  EXPECT_EQ(tank.BuiltInName(), bnNone);

  tank.SetDefinition("Sheet1!$B$3:$D$9");
  // The message begins with the formula text, so only its prefix is checked.
  EXPECT_EQ(ErrorOf([&] { tank.SetDefinition("SUM("); }).rfind("Error in formula SUM(", 0), 0u);
  EXPECT_EQ(tank.Definition(), "Sheet1!$B$3:$D$9");  // kept when encoding fails

  TInternalName& area = names.Add();
  area.SetBuiltInName(bnPrintArea);
  // A lone cell is refused before SheetIndex is set, so SheetIndex keeps 0.
  EXPECT_EQ(ErrorOf([&] { area.SetDefinition("Sheet1!$A$1"); }), "Name definition must be an area");
  EXPECT_EQ(area.SheetIndex(), 0);
}

TEST(InternalNames, ReferencePartsFollowTheShapeOfTheDefinition) {
  TestBook book;
  TInternalNames& names = book.handler.InternalNames();
  TInternalName& range = names.Add();
  range.SetName(u"BoreWear");
  range.SetDefinition("Sheet1!$B$3:$D$9");
  // Parts are zero-based: $B$3 gives row 2 and column 1, and $D$9 gives row 8 and column 3.
  // ExtSheet 0 is the first EXTERNSHEET entry, which was made for Sheet1.
  EXPECT_EQ(range.Row1(), 2);
  EXPECT_EQ(range.Row2(), 8);
  EXPECT_EQ(range.Col1(), 1);
  EXPECT_EQ(range.Col2(), 3);
  EXPECT_EQ(range.ExtSheet(), 0);
  // The setters rewrite the formula in place: row 2 set to 19 and column 1 set to 0 turn $B$3:$D$9
  // into $A$3:$D$20.
  range.SetRow2(19);
  range.SetCol1(0);
  EXPECT_EQ(range.Definition(), "Sheet1!$A$3:$D$20");

  TInternalName& cell = names.Add();
  cell.SetName(u"LinerTemp");
  cell.SetDefinition("Sheet1!$B$3");  // value class: 0x5A, no reference part
  EXPECT_EQ(cell.Formula()[0], 0x5A);
  // A cell in the value class is not read as a reference part, so the row and column getters
  // raise, while ExtSheet answers -1 instead.
  EXPECT_EQ(ErrorOf([&] { cell.Row1(); }), "Name is not of requested type.");
  EXPECT_EQ(cell.ExtSheet(), -1);
  TInternalName& constant = names.Add();
  constant.SetName(u"FeedRate");
  constant.SetDefinition("1.2");
  EXPECT_EQ(ErrorOf([&] { constant.Col2(); }), "Name is not of requested type.");

  // A formula names a defined name by its number.
  EXPECT_EQ(book.Encode(u"FeedRate*2"), "43 03 00 00 00 1E 02 00 05");
  // Decoding writes the name as it is stored, so the lower-case text comes back as FeedRate.
  EXPECT_EQ(book.handler.DecodeFormula(book.handler.EncodeFormula(u"feedrate*2", 0, 255)), "FeedRate*2");
}

TEST(InternalNames, StreamedFormRoundTripsAndIsBounded) {
  TestBook book;
  TInternalNames& names = book.handler.InternalNames();
  TInternalName& rate = names.Add();
  rate.SetName(u"Oil");
  rate.SetDefinition("1+2");
  // NameName is the option byte 01 followed by each character of Oil as two little-endian bytes;
  // NameDef is the 7-byte formula of 1+2.
  EXPECT_EQ(rate.NameNameHex(), "014F0069006C00");
  EXPECT_EQ(rate.NameDefHex(), "1E01001E020003");
  TInternalName& copy = names.Add();
  copy.SetNameDefHex(rate.NameDefHex());
  // The name hex loads on its own: Sul has the same layout as Oil above.
  copy.SetNameNameHex("01530075006C00");
  EXPECT_EQ(copy.Name(), u"Sul");
  EXPECT_EQ(copy.Definition(), "1+2");
  // 1026 hex digits make 513 bytes, one more than kMaxNameFormula, and the refusal leaves the
  // earlier formula in place.
  EXPECT_EQ(ErrorOf([&] { copy.SetNameDefHex(std::string(1026, 'A')); }),
            "Name definition longer than 512 bytes");
  EXPECT_EQ(copy.Definition(), "1+2");
}

// SheetToExtSheet gives a new entry to each sheet in the order of first request and gives the same
// entry when a sheet is asked for again; all three entries share the one SUPBOOK of the own
// workbook.
TEST(ExternalNames, OwnSheetEntriesAreSharedAndFollowDeletion) {
  TExternalNames names;
  EXPECT_EQ(names.SheetToExtSheet(1, 3), 0);
  EXPECT_EQ(names.SheetToExtSheet(2, 3), 1);
  EXPECT_EQ(names.SheetToExtSheet(1, 3), 0);
  EXPECT_EQ(names.SheetToExtSheet(0, 3), 2);
  EXPECT_EQ(names.SupBookCount(), 1);
  // Deleting sheet 1 marks its entry as deleted and moves the entry of sheet 2 down to 1; the
  // entry of the earlier sheet 0 stays.
  names.SheetDeleted(1);
  EXPECT_EQ(names.ExtSheet(0).first_sheet, kDeletedSheet);
  EXPECT_EQ(names.ExtSheet(1).first_sheet, 1);
  EXPECT_EQ(names.ExtSheet(1).last_sheet, 1);
  EXPECT_EQ(names.ExtSheet(2).first_sheet, 0);
  // Deleting sheet 0 next marks entry 2 as deleted, and entry 1, which now names the former sheet
  // 2, moves to 0.
  names.SheetDeleted(0);
  EXPECT_EQ(names.ExtSheet(0).first_sheet, kDeletedSheet);
  EXPECT_EQ(names.ExtSheet(1).first_sheet, 0);
  EXPECT_EQ(names.ExtSheet(2).first_sheet, kDeletedSheet);
  EXPECT_EQ(names.ExtSheetToSheet(1), 0);
  // After SetSheetCount(1), the SUPBOOK counts one sheet, and each deleted entry is written with
  // 0xFFFF as both its first and last sheet.
  names.SetSheetCount(1);
  std::vector<TRawRecord> records;
  names.AppendRecords(records);
  EXPECT_EQ(RecordTexts(records),
            (std::vector<std::string>{"01AE 01 00 01 04",
                                      "0017 03 00 00 00 FF FF FF FF 00 00 00 00 00 00 00 00 FF FF FF FF"}));
}

TEST(ExternalNames, OtherWorkbooksGetTheirOwnSupBook) {
  TExternalNames names;
  int32_t ext = -1;
  int32_t index = -1;
  // A failed search leaves ext unchanged.
  EXPECT_FALSE(names.FindExtSheet(u"C:\\dir\\", u"book.xls", u"Sheet1", ext, index));
  EXPECT_EQ(ext, -1);
  names.AddExtSheet(u"C:\\dir\\", u"book.xls", u"Sheet1", ext, index);
  EXPECT_EQ(ext, 0);
  EXPECT_EQ(index, 0);
  // The own workbook's SUPBOOK comes after the external one made before it.
  EXPECT_EQ(names.SheetToExtSheet(0, 2), 1);
  // Folder, file and sheet all match without regard to letter case.
  EXPECT_TRUE(names.FindExtSheet(u"c:\\DIR\\", u"BOOK.xls", u"sheet1", ext, index));
  EXPECT_EQ(ext, 0);
  EXPECT_FALSE(names.FindExtName(u"C:\\dir\\", u"book.xls", u"Total", ext, index));
  EXPECT_EQ(SupBookDisplayPath(names.SupBook(0)), u"C:\\dir\\book.xls");
  EXPECT_EQ(names.GetExtRefText(0, -1), u"'C:\\dir\\[book.xls]Sheet1'!");
  // A sheet of another workbook has no sheet number in this one.
  EXPECT_EQ(names.ExtSheetToSheet(0), -1);
  std::vector<TRawRecord> records;
  names.AppendRecords(records);
  // The encoded name opens with the mark U+0001; U+0003 stands between folder and file.
  EXPECT_EQ(RecordTexts(records)[0],
            "01AE 01 00 10 00 01 01 00 43 00 3A 00 5C 00 64 00 69 00 72 00 03 00 62 00 6F 00 6F 00 6B 00 2E "
            "00 78 00 "
            "6C 00 73 00 06 00 01 53 00 68 00 65 00 65 00 74 00 31 00");
  EXPECT_EQ(RecordTexts(records).size(), 3u);
}

// Each case pairs an encoded SUPBOOK name with the display path and the reference text made from
// it; the book without sheets gets its reference in the form with a bar and a closing "!".
TEST(ExternalNames, EncodedNamesOfEachForm) {
  const struct {
    std::u16string chars;
    bool has_sheets;
    std::u16string display;
    std::u16string reference;
  } cases[] = {
      {u"\u0001\u0001@server\u0003share\u0003fleet.xls", true, u"\\\\server\\share\\fleet.xls",
       u"\\\\server\\[share\\[fleet.xls]"},
      {u"\u0001\u0001Cfleet\u0003oil.xls", true, u"C:\\fleet\\oil.xls", u"C:\\fleet\\[oil.xls]"},
      {u"\u0001\u0004logs\u0003oil.xls", false, u"..\\logs\\oil.xls", u"..\\logs|oil.xls!"},
      {u"\u0001\u0005oil.xls", true, u"oil.xls", u"oil.xls"},
  };
  for (const auto& c : cases) {
    TSupBook book;
    book.encoded_name = WideStrToBiffBytes(c.chars);
    if (c.has_sheets) book.sheets.push_back({WideStrToBiffBytes(u"Sheet1"), {}});
    EXPECT_EQ(SupBookDisplayPath(book), c.display);
    EXPECT_EQ(SupBookReferenceText(book), c.reference);
  }
}

// A formula whose references all stay on their own sheet creates no SUPBOOK, EXTERNSHEET or NAME
// record.
TEST(ExternalNames, NoFormulasNoRecords) {
  TestBook book;
  book.Encode(u"SUM(A1:B2)*2");
  std::vector<TRawRecord> records;
  book.handler.AppendNameRecords(records);
  EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace workbook
