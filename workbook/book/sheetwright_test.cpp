/*
 * Tests of TSheetwright2 covering its defaults and setter rules, and the records it writes. They
 * write to scratch files or memory streams and walk the records of the workbook stream back by id,
 * position and body. Also covered: the order of progress reports, the function event being kept
 * but never raised, versions that cannot be written, record-size and row limits, and that a failed
 * write leaves the previous file untouched.
 */
#include "workbook/book/sheetwright.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/rtl/memory_stream.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/book/testing/book_test_support.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"
#include "workbook/sheets/testing/sheet_test_support.h"

namespace workbook {
namespace {

using testing::MessageOf;
using testing::PutValue;
using testing::RunReader;
using testing::ScratchDir;
using testing::WalkedRecord;
using testing::WalkRecords;
using testing::WorkbookStreamOf;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes, so the contents can be compared with what was there before a
  // failed write.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TSheetwright2, NewWorkbookHasTheDefaults) {
  TSheetwright2 book;
  struct Setting {
    const char* name;
    double value;
    double expected;
  };
  // Casts every value and expectation to double, so enums, flags, counts and the delta fit in one
  // table; the name labels any mismatch.
  const auto S = [](const char* name, auto value, auto expected) {
    return Setting{name, static_cast<double>(value), static_cast<double>(expected)};
  };
  const Setting settings[] = {
      S("sheets", static_cast<double>(book.Sheets().Count()), 1),
      S("Version", book.Version(), xvExcel97),
      S("max record data", static_cast<double>(book.MaxRecordData()), 8224),
      S("CalcMode", book.OptionsDialog().CalcMode(), cmAutomatic),
      S("CalcCount", book.OptionsDialog().CalcCount(), 100),
      S("Delta", book.OptionsDialog().Delta(), 0.001),
      S("R1C1Mode", book.OptionsDialog().R1C1Mode(), 0),
      S("Iteration", book.OptionsDialog().Iteration(), 0),
      S("SaveRecalc", book.OptionsDialog().SaveRecalc(), 1),
      S("PrecisionAsDisplayed", book.OptionsDialog().PrecisionAsDisplayed(), 1),
      S("SaveExtLinkVal", book.OptionsDialog().SaveExtLinkVal(), 0),
      S("ShowObjects", book.OptionsDialog().ShowObjects(), soShowAll),
      S("BookProtected", book.BookProtected(), 0),
      S("Backup", book.Backup(), 0),
      S("RefreshAll", book.RefreshAll(), 0),
      S("PreserveMacros", book.PreserveMacros(), 1),
      S("Workbook.Options", book.Workbook().Options(), woHScroll | woVScroll | woTabs),
      S("Workbook.Left", book.Workbook().Left(), 100),
      S("Workbook.Top", book.Workbook().Top(), 100),
      S("Workbook.Width", book.Workbook().Width(), 10000),
      S("Workbook.Height", book.Workbook().Height(), 7000),
      S("Workbook.SelectedTab", book.Workbook().SelectedTab(), 0),
      S("fonts", static_cast<double>(book.Fonts().Count()), 5),
      S("cell formats", static_cast<double>(book.CellFormats().Count()), 21),
      S("default cell format", static_cast<double>(book.DefaultCellFormat().Index()), 15),
  };
  for (const Setting& s : settings) EXPECT_EQ(s.value, s.expected) << s.name;
  EXPECT_EQ(book.Sheets().Items(0).Name(), u"Sheet1");
  EXPECT_EQ(book.StrTRUE(), u"TRUE");
  EXPECT_EQ(book.StrFALSE(), u"FALSE");
  book.SetComponentVersion("9");
  // SetComponentVersion is ignored, so the fixed string comes back.
  EXPECT_EQ(book.ComponentVersion(), "2.02.22");
}

TEST(TSheetwright2, SettersKeepTheirRules) {
  TSheetwright2 book;
  book.OptionsDialog().SetCalcCount(0);
  // CalcCount is clamped to the range 1 to 32767: 0 reads back as 1 and 40000 as 32767.
  EXPECT_EQ(book.OptionsDialog().CalcCount(), 1);
  book.OptionsDialog().SetCalcCount(40000);
  EXPECT_EQ(book.OptionsDialog().CalcCount(), 32767);
  book.SetVersion(xvExcel50);
  // Below Excel 97 the record body limit drops to 2080, and the sheet list gets the same limit.
  EXPECT_EQ(book.MaxRecordData(), 2080);
  EXPECT_EQ(book.Sheets().GetMaxRecordSize(), 2080);
  book.SetVersion(xvExcel97);
  EXPECT_EQ(book.MaxRecordData(), 8224);
  book.Workbook().SetOptions(0xFF);
  // Only the five known window flags survive the 0xFF mask.
  EXPECT_EQ(book.Workbook().Options(), woHidden | woIconized | woHScroll | woVScroll | woTabs);
  book.OptionsDialog().SetCalcMode(cmManual);
  book.OptionsDialog().SetR1C1Mode(true);
  book.StoreCalcOptions();
  // cmManual is stored as calc mode 0, and R1C1 mode as ref mode 0.
  EXPECT_EQ(book.Sheets().Items(0).RecordTemplate().GetCalcMode(), 0);
  EXPECT_EQ(book.Sheets().Items(0).RecordTemplate().GetRefMode(), 0);
}

TEST(TSheetwright2, EmptyWorkbookWritesTheGlobalsSequence) {
  ScratchDir dir;
  TSheetwright2 book;
  book.SetFilename(rtl::Utf8ToUtf16(dir.File("empty.xls")));
  book.Write();
  const std::vector<WalkedRecord> records = WalkRecords(WorkbookStreamOf(dir.File("empty.xls")));
  ASSERT_FALSE(records.empty());

  int formats = 0;
  TNumberFormats& numbers = book.CellFormats().NumberFormats();
  // Counts the number formats after index 0 that are not unused built-ins; each one is expected as
  // one record in the globals.
  for (int32_t i = 1; i < numbers.Count(); ++i) formats += numbers.Items(i).IsUnusedBuiltIn() ? 0 : 1;
  std::vector<uint16_t> expected = {0x0809, 0x005C, 0x0042, 0x0161, 0x013D, 0x009C, 0x0019, 0x0012, 0x0013,
                                    0x01AF, 0x003D, 0x0040, 0x008D, 0x0022, 0x000E, 0x01B7, 0x00DA};
  // The repeated ids follow the new workbook's defaults: 21 copies match the 21 cell formats, and
  // the number-format count comes from the loop above.
  expected.insert(expected.end(), 4, 0x0031);
  expected.insert(expected.end(), static_cast<size_t>(formats), 0x041E);
  expected.insert(expected.end(), 21, 0x00E0);
  expected.insert(expected.end(), 6, 0x0293);
  for (uint16_t id : {0x0085, 0x008C, 0x01C1, 0x00FC, 0x00FF, 0x000A}) expected.push_back(id);
  std::vector<uint16_t> globals;
  size_t eof = 0;
  // Collects ids up to and including the first EOF, which closes the globals substream.
  for (; eof < records.size(); ++eof) {
    globals.push_back(records[eof].id);
    if (records[eof].id == kIdEof) break;
  }
  EXPECT_EQ(globals, expected);
  // Fewer records than number formats after index 0 shows that some built-ins were left out.
  EXPECT_LT(formats, numbers.Count() - 1);  // unused built-ins are left out

  const auto find = [&](uint16_t id) -> const WalkedRecord& {
    for (const WalkedRecord& r : records) {
      if (r.id == id) return r;
    }
    throw std::runtime_error("missing record");
  };
  // Fixed values of single records in the globals, checked at the start of their bodies.
  EXPECT_EQ(rtl::LoadLE16(find(0x0042).body.data()), 1200);
  EXPECT_EQ(find(0x013D).body, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(rtl::LoadLE16(find(0x009C).body.data()), 14);
  EXPECT_EQ(rtl::LoadLE16(find(0x000E).body.data()), 1);
  // The BOUNDSHEET offset names the BOF of the sheet substream that follows the globals.
  ASSERT_LT(eof + 1, records.size());
  EXPECT_EQ(records[eof + 1].id, kIdBof);
  EXPECT_EQ(rtl::LoadLE32(find(0x0085).body.data()), records[eof + 1].position);
  // Reads the second 16-bit field of the sheet's BOF.
  EXPECT_EQ(rtl::LoadLE16(records[eof + 1].body.data() + 2), 0x0010);
  // The used area comes before the cells and after the columns.
  std::vector<uint16_t> sheet_ids;
  for (size_t i = eof + 1; i < records.size(); ++i) sheet_ids.push_back(records[i].id);
  const auto dims = std::find(sheet_ids.begin(), sheet_ids.end(), kIdDimensions);
  ASSERT_NE(dims, sheet_ids.end());
  // The DIMENSIONS record must be followed directly by WINDOW2.
  EXPECT_EQ(*(dims + 1), kIdWindow2);
  EXPECT_EQ(sheet_ids.back(), kIdEof);

  // An outside reader must also accept the file.
  const auto dump = RunReader("dump '" + dir.File("empty.xls") + "'");
  EXPECT_EQ(dump.status, 0) << dump.output;
}

TEST(TSheetwright2, SheetSettingsBecomeTheirRecords) {
  ScratchDir dir;
  TSheetwright2 book;
  book.Sheets().Add(0);
  book.Sheets().Add(0);
  // Tab 1 is the second of three sheets; only that sheet gets the zoom, margins and protection
  // below.
  book.Workbook().SetSelectedTab(1);
  TSheet& second = book.Sheets().Items(1);
  second.SetZoom(75);
  second.PrintSettings().SetMarginLeft(0);
  // Two margins are set, but only one margin record is expected below, so a top margin of -1 adds
  // none.
  second.PrintSettings().SetMarginTop(-1);
  second.SetSheetProtection(0x0003);
  book.Palette().SetColor(10, 0x123456);
  book.SetFilename(rtl::Utf8ToUtf16(dir.File("settings.xls")));
  book.Write();
  const std::vector<WalkedRecord> records = WalkRecords(WorkbookStreamOf(dir.File("settings.xls")));

  std::vector<size_t> bofs;
  std::vector<uint32_t> offsets;
  int palettes = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].id == kIdBof) bofs.push_back(i);
    if (records[i].id == 0x0085) offsets.push_back(rtl::LoadLE32(records[i].body.data()));
    if (records[i].id == 0x0092) {
      ++palettes;
      // Reads past a 2-byte field to the 4-byte entry at position 2, where color 10 is expected.
      EXPECT_EQ(rtl::LoadLE32(records[i].body.data() + 2 + 4 * 2), 0x123456u);
    }
  }
  EXPECT_EQ(palettes, 1);
  ASSERT_EQ(bofs.size(), 4u);
  ASSERT_EQ(offsets.size(), 3u);
  // Each sheet offset must equal the position of its sheet's BOF; bofs[0] is the globals' BOF.
  for (size_t s = 0; s < 3; ++s) EXPECT_EQ(offsets[s], records[bofs[s + 1]].position) << s;

  for (size_t s = 0; s < 3; ++s) {
    // A sheet's records run up to the next BOF, or to the end for the last sheet.
    const size_t end = s + 2 < bofs.size() ? bofs[s + 2] : records.size();
    int scl = 0, margins = 0, protection = 0, protect = -1;
    for (size_t i = bofs[s + 1]; i < end; ++i) {
      const WalkedRecord& r = records[i];
      if (r.id == kIdWindow2) {
        // Only the second sheet, the selected tab, has the 0x0200 bit set in WINDOW2.
        EXPECT_EQ((rtl::LoadLE16(r.body.data()) & 0x0200) != 0, s == 1) << s;
      }
      if (r.id == 0x00A0) {
        ++scl;
        // Zoom 75 is written as the ratio 75 to 100.
        EXPECT_EQ(r.body, (std::vector<uint8_t>{75, 0, 100, 0}));
      }
      if (r.id >= 0x0026 && r.id <= 0x0029) ++margins;
      if (r.id == 0x0867) ++protection;
      // Protection 0x0003 is expected to give one 0x0867 record and a PROTECT value of 1.
      if (r.id == kIdProtect) protect = rtl::LoadLE16(r.body.data());
    }
    EXPECT_EQ(scl, s == 1 ? 1 : 0) << s;
    EXPECT_EQ(margins, s == 1 ? 1 : 0) << s;
    EXPECT_EQ(protection, s == 1 ? 1 : 0) << s;
    EXPECT_EQ(protect, s == 1 ? 1 : 0) << s;
  }
  const auto dump = RunReader("dump '" + dir.File("settings.xls") + "'");
  EXPECT_EQ(dump.status, 0) << dump.output;
}

TEST(TSheetwright2, ProgressRunsFromZeroToHundredByHundredsOfCells) {
  TSheetwright2 book;
  std::vector<int32_t> seen;
  book.SetOnProgress([&](int32_t percent) { seen.push_back(percent); });
  rtl::TMemoryStream target;
  book.WriteToStream(&target);
  // Without cells the total is 0, so only the first and last reports appear.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 100}));

  seen.clear();
  // 250 cells over rows 0 to 2 give a factor of 0.4, and two steps report 40 and 80.
  for (int i = 0; i < 250; ++i) book.Sheets().Items(0).SetCellText(i % 100, i / 100, u"x");
  book.WriteToStream(&target);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 40, 80, 100}));
}

// The function event belongs to the workbook's owner: writing formulas that call functions never
// raises it, and the handler set is the one read back.
TEST(TSheetwright2, FunctionEventIsKeptAndNeverRaisedByTheWriter) {
  TSheetwright2 book;
  EXPECT_FALSE(book.OnFunction());
  int calls = 0;
  book.SetOnFunction(
      [&](std::u16string_view name, std::span<const TFormulaValue> args, TFormulaValue& result) {
        ++calls;
        // Multiplies the two arguments when the name is FEEDRATE, so the direct call below can
        // show that the stored handler runs.
        if (name == u"FEEDRATE" && args.size() == 2)
          result = std::get<double>(args[0]) * std::get<double>(args[1]);
      });
  TSheet& sheet = book.Sheets().Items(0);
  for (int row = 0; row < 3; ++row) PutValue(book.CellFormats(), sheet, 0, row, 4, row + 1.5);
  PutValue(book.CellFormats(), sheet, 0, 3, 8, 7.5).tokens =
      book.FormulaHandler().EncodeFormula(u"ROUND(SUM(A1:A3),1)", 0, 255);
  TInternalName& total = book.InternalNames().Add();
  total.SetName(u"Total");
  total.SetDefinition("SUM(Sheet1!$A$1:$A$3)");
  rtl::TMemoryStream target;
  book.WriteToStream(&target);
  EXPECT_GT(target.Size(), 0);
  // Writing both the formula and the defined name left the handler uncalled.
  EXPECT_EQ(calls, 0);

  TFormulaValue result;
  const TFormulaValue args[] = {1.5, 4.0};
  book.OnFunction()(u"FEEDRATE", args, result);
  // 1.5 times 4.0 gives 6.0 through the stored handler.
  EXPECT_EQ(result, TFormulaValue(6.0));
  EXPECT_EQ(calls, 1);
}

// A write that fails inside the cells leaves what was at the path before - another file, or
// none - in every version, and nothing beside it.
TEST(TSheetwright2, FailedWriteLeavesThePreviousFile) {
  for (TExcelVersion version : {xvExcel97, xvExcel50, xvExcel40}) {
    for (const bool previous : {true, false}) {
      SCOPED_TRACE(std::to_string(version) + (previous ? " over a file" : " without a file"));
      ScratchDir dir;
      const std::string path = dir.File("kept.xls");
      // In half the cases a file already exists at the target path.
      if (previous) std::ofstream(path) << "previous contents";
      TSheetwright2 book;
      book.SetVersion(version);
      book.SetFilename(rtl::Utf8ToUtf16(path));
      book.Sheets().Items(0).SetCellText(0, 0, u"label");
      // Its value is expected to fail as an invalid error value in cell 0:1, after the label has
      // been written.
      PutValue(book.CellFormats(), book.Sheets().Items(0), 1, 0, 7, 0, 0);
      std::vector<int32_t> seen;
      book.SetOnProgress([&](int32_t percent) { seen.push_back(percent); });
      EXPECT_EQ(MessageOf([&] { book.Write(); }),
                "Error on writing record # 2\rInvalid error value in cell 0:1");
      if (previous) {
        EXPECT_EQ(ReadFile(path), "previous contents");
      } else {
        EXPECT_FALSE(std::filesystem::exists(path));
      }
      // The 0 report was made before the failure, and the 100 report never comes.
      EXPECT_EQ(seen, (std::vector<int32_t>{0}));
      size_t files = 0;
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
      // Only the previous file remains, and no other file is left beside it.
      EXPECT_EQ(files, previous ? 1u : 0u);
    }
  }
}

// A BIFF5 record holds at most 2080 body bytes: a LABEL of 8 + 2072 characters fits, one more
// character raises instead of running into CONTINUE records a LABEL cannot have.
TEST(TSheetwright2, OverlongExcel5LabelRaises) {
  ScratchDir dir;
  const std::string path = dir.File("label.xls");
  TSheetwright2 book;
  book.SetVersion(xvExcel50);
  book.SetFilename(rtl::Utf8ToUtf16(path));
  // 2072 characters plus the 8-byte start fill exactly the 2080-byte limit of Excel 5.
  book.Sheets().Items(0).SetCellText(0, 0, std::u16string(2072, u'e'));
  book.Write();
  const auto records = WalkRecords(WorkbookStreamOf(path));
  const auto label =
      std::find_if(records.begin(), records.end(), [](const WalkedRecord& r) { return r.id == kIdLabel; });
  ASSERT_NE(label, records.end());
  EXPECT_EQ(label->body.size(), 2080u);

  book.Sheets().Items(0).SetCellText(0, 0, std::u16string(2073, u'e'));
  try {
    book.Write();
    ADD_FAILURE() << "a LABEL of 2081 bytes was written";
  } catch (const EXLSError& error) {
    // The message must start with the record number and a carriage return.
    EXPECT_EQ(error.Message().rfind("Error on writing record # 1\r", 0), 0u) << error.Message();
  }
}

TEST(TSheetwright2, VersionsNotWrittenRaiseAndLeaveNoFile) {
  ScratchDir dir;
  struct Case {
    TExcelVersion version;
    const char* message;
  };
  const Case cases[] = {{xvExcel21, "Can not write Excel 2.1/3.0 files"},
                        {xvExcel30, "Can not write Excel 2.1/3.0 files"},
                        {xvNone, "Unknown Excel version"},
                        {xvExcelUnknown, "Unknown Excel version"}};
  for (const Case& c : cases) {
    TSheetwright2 book;
    book.SetFilename(rtl::Utf8ToUtf16(dir.File("old.xls")));
    book.SetVersion(c.version);
    // These versions raise at the version check, so no file is made.
    EXPECT_EQ(MessageOf([&] { book.Write(); }), c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.File("old.xls")));
  }
  for (TExcelVersion version : {xvExcel97, xvExcel50, xvExcel40}) {
    TSheetwright2 book;
    book.SetVersion(version);
    // The versions that can be written get past the version checks and then fail for the missing
    // filename.
    EXPECT_EQ(MessageOf([&] { book.Write(); }), "Filename is missing");
  }
}

// Excel 5.0 and 4.0 sheets have 16384 rows: a cell below them is refused, naming its sheet and
// place, before a file is made; the last row they have is written, and Excel 97 takes them all.
TEST(TSheetwright2, CellsBeyondTheRowsOfOlderVersionsRaise) {
  ScratchDir dir;
  struct Case {
    TExcelVersion version;
    int32_t row;
    const char* message;  // nullptr: written
  };
  // Rows are zero-based in the calls and one-based in the message: row 16384 in column 2 is cell
  // C16385, and row 65535 is C65536.
  const Case cases[] = {
      {xvExcel50, 16384,
       "Cell C16385 of sheet ME PORT lies beyond the 16384 rows and 256 columns of an Excel 5.0 or 4.0 "
       "sheet"},
      {xvExcel40, 65535,
       "Cell C65536 of sheet ME PORT lies beyond the 16384 rows and 256 columns of an Excel 5.0 or 4.0 "
       "sheet"},
      {xvExcel50, 16383, nullptr},
      {xvExcel40, 16383, nullptr},
      {xvExcel97, 65535, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string path = dir.File("rows.xls");
    // Removes any file left by an earlier case, so the existence checks hold for each case.
    std::filesystem::remove(path);
    TSheetwright2 book;
    book.SetFilename(rtl::Utf8ToUtf16(path));
    book.SetVersion(c.version);
    book.Sheets().Items(0).SetCellText(0, 0, u"KORVEX CL 70");
    TSheet& second = book.Sheets().Add();
    second.SetName(u"ME PORT");
    // Cell C21 on the same sheet stays within every version's limits; only the cell at c.row
    // decides each case.
    second.SetCellText(1, 20, u"Fe");
    second.SetCellText(2, c.row, u"Fe 150");
    if (c.message == nullptr) {
      book.Write();
      EXPECT_TRUE(std::filesystem::exists(path));
    } else {
      EXPECT_EQ(MessageOf([&] { book.Write(); }), c.message);
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

}  // namespace
}  // namespace workbook
