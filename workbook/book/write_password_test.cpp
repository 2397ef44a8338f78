// Workbooks written with a write password: enciphered by the published RC4 scheme, so that
// readers refuse them without the password and msoffcrypto-tool opens them with it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/rtl/text_encoding.h"
#include "workbook/book/sheetwright.h"
#include "workbook/book/testing/book_test_support.h"
#include "workbook/common/xls_error.h"
#include "workbook/records/record_ids.h"

namespace workbook {
namespace {

using testing::ExpectedSheet;
using testing::JsonText;
using testing::RunReader;
using testing::ScratchDir;
using testing::WalkRecords;
using testing::WorkbookStreamOf;
using testing::WriteExpectation;

// Runs command through the shell with stderr merged into the output, and returns everything it
// printed. If popen fails, the output is empty and status is left untouched, so callers set it to
// -1 first.
std::string Shell(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  const int raw = pclose(pipe);
  // A process that did not exit normally, for example one killed by a signal, reports -1.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

// Returns the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WritePassword : public ::testing::Test {
 protected:
  // Two sheets of oil samples, long enough that the stream spans many 1024-byte blocks.
  void Fill(TSheetwright2& book) {
    book.Sheets().Items(0).SetName(u"ME Cyl.Oil");
    TSheet& second = book.Sheets().Add(0);
    second.SetName(u"Auxiliary engine é");
    // Cleared so that expected_ describes only this fill.
    expected_.clear();
    for (int s = 0; s < 2; ++s) {
      TSheet& sheet = book.Sheets().Items(s);
      ExpectedSheet e;
      e.name = sheet.Name();
      for (int row = 0; row < 120; ++row) {
        // For example, sheet index 1, row 5 holds "Sample 1005 Fe €" in column 0 and the number
        // 1.25 in column 1.
        const std::u16string text = u"Sample " + rtl::Utf8ToUtf16(std::to_string(s * 1000 + row)) + u" Fe €";
        sheet.SetCellText(0, row, text);
        e.cells[{row, 0}] = {"text", JsonText(text), false};
        testing::PutValue(book.CellFormats(), sheet, 1, row, 4, row * 0.25 + s);
        e.cells[{row, 1}] = {"number", testing::JsonNumber(row * 0.25 + s), false};
      }
      expected_.push_back(std::move(e));
    }
  }

  // Writes the same book again under a new name, password and random source. The callback reseeds
  // mt19937 with seed on every call, so each call yields the same bytes and a fixed seed gives a
  // reproducible file.
  std::string Write(TSheetwright2& book, const std::string& name, std::u16string_view password,
                    uint32_t seed) {
    const std::string path = scratch_.File(name);
    book.SetFilename(rtl::Utf8ToUtf16(path));
    book.SetWritePassword(password);
    book.SetRandomBytes([seed](uint8_t* bytes, size_t count) {
      std::mt19937 random(seed);
      for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(random());
    });
    book.Write();
    return path;
  }

  ScratchDir scratch_;
  std::vector<ExpectedSheet> expected_;
};

TEST_F(WritePassword, OpensWithThePasswordOnlyAndReadsLikeThePlainFile) {
  TSheetwright2 book;
  Fill(book);
  // The empty password writes the unenciphered file; both files use seed 7.
  const std::string plain = Write(book, "plain.xls", u"", 7);
  const std::string locked = Write(book, "locked.xls", u"secret", 7);
  WriteExpectation(scratch_.File("expected.json"), expected_);
  // The plain file must read back as expected before the deciphered one is compared with it.
  ASSERT_EQ(RunReader("check '" + plain + "' '" + scratch_.File("expected.json") + "'").status, 0);

  int status = -1;
  const std::string refused =
      Shell("/usr/bin/python3 -c \"import xlrd; xlrd.open_workbook('" + locked + "')\"", status);
  EXPECT_NE(status, 0);
  EXPECT_NE(refused.find("Workbook is encrypted"), std::string::npos) << refused;

  const std::string opened = scratch_.File("opened.xls");
  const std::string output = Shell("msoffcrypto-tool -p secret '" + locked + "' '" + opened + "'", status);
  ASSERT_EQ(status, 0) << output;
  const auto outcome = RunReader("check '" + opened + "' '" + scratch_.File("expected.json") + "'");
  EXPECT_EQ(outcome.status, 0) << outcome.output;

  // Record for record the plain file, FILEPASS aside (msoffcrypto-tool blanks it, id 0): every
  // body deciphers to what was written.
  const auto plain_records = WalkRecords(WorkbookStreamOf(plain));
  auto opened_records = WalkRecords(WorkbookStreamOf(opened));
  ASSERT_GT(opened_records.size(), 1u);
  // Record 1 is where FILEPASS sits: id 0 and a 54-byte body after deciphering. Dropping it lines
  // the two record lists up.
  ASSERT_EQ(opened_records[1].id, 0);
  ASSERT_EQ(opened_records[1].body.size(), 54u);
  opened_records.erase(opened_records.begin() + 1);
  ASSERT_EQ(opened_records.size(), plain_records.size());
  for (size_t i = 0; i < plain_records.size(); ++i) {
    EXPECT_EQ(opened_records[i].id, plain_records[i].id) << i;
    // Stream offsets (of sheets, of shared-string buckets) lie 58 bytes further on.
    if (plain_records[i].id == kIdBoundsheet || plain_records[i].id == kIdExtSst) continue;
    EXPECT_EQ(opened_records[i].body, plain_records[i].body) << "record " << i;
  }

  const std::string wrong =
      Shell("msoffcrypto-tool -p secrets '" + locked + "' '" + scratch_.File("no.xls") + "'", status);
  EXPECT_NE(status, 0) << wrong;
}

// "VelvetSweatshop" is the password readers try by themselves: such a file opens without a
// prompt. scripts/check-workbooks.sh hands it to LibreOffice and Gnumeric (the fixture stays in
// KORVEX_WORKBOOK_FIXTURES when that is set).
TEST_F(WritePassword, VelvetSweatshopOpensWithoutAPrompt) {
  TSheetwright2 book;
  Fill(book);
  const char* keep = getenv("KORVEX_WORKBOOK_FIXTURES");
  // An unset or empty KORVEX_WORKBOOK_FIXTURES falls back to the scratch directory.
  const std::string dir = keep != nullptr && *keep != 0 ? std::string(keep) : scratch_.Path();
  const std::string path = dir + "/velvet.xls";
  book.SetFilename(rtl::Utf8ToUtf16(path));
  book.SetWritePassword(u"VelvetSweatshop");
  book.Write();
  WriteExpectation(dir + "/velvet.json", expected_);
  int status = -1;
  const std::string opened = scratch_.File("velvet-opened.xls");
  const std::string output =
      Shell("msoffcrypto-tool -p VelvetSweatshop '" + path + "' '" + opened + "'", status);
  ASSERT_EQ(status, 0) << output;
  const auto outcome = RunReader("check '" + opened + "' '" + dir + "/velvet.json'");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
}

TEST_F(WritePassword, OneSeedGivesTheSameFile) {
  TSheetwright2 book;
  Fill(book);
  // The same seed twice gives identical bytes, and seed 35 gives different bytes, so the random
  // source feeds the output.
  const std::string first = FileBytes(Write(book, "first.xls", u"secret", 34));
  const std::string again = FileBytes(Write(book, "again.xls", u"secret", 34));
  const std::string other = FileBytes(Write(book, "other.xls", u"secret", 35));
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
}

TEST_F(WritePassword, RefusesLongPasswordsAndOlderVersions) {
  TSheetwright2 book;
  book.Sheets().Items(0).SetCellText(0, 0, u"Fe");
  const std::string path = scratch_.File("refused.xls");
  struct Case {
    std::u16string password;
    TExcelVersion version;
  };
  for (const Case& c :
       {Case{u"sixteen chars ok", xvExcel97}, Case{u"secret", xvExcel50}, Case{u"secret", xvExcel40}}) {
    book.SetWritePassword(c.password);
    book.SetVersion(c.version);
    book.SetFilename(rtl::Utf8ToUtf16(path));
    EXPECT_THROW(book.Write(), EXLSError) << rtl::Utf16ToUtf8(c.password) << " " << c.version;
  }
  // Fifteen characters is the longest the key derivation takes.
  book.SetWritePassword(u"fifteen chars o");
  // The loop left the version at Excel 4.0, so it is set back before the accepted write.
  book.SetVersion(xvExcel97);
  book.Write();
  int status = -1;
  const std::string output = Shell(
      "msoffcrypto-tool -p 'fifteen chars o' '" + path + "' '" + scratch_.File("open15.xls") + "'", status);
  EXPECT_EQ(status, 0) << output;
}

}  // namespace
}  // namespace workbook
