/*
 * Tests the RK encoder against fixed cases and a round-trip sweep, then writes the first sheet of
 * a test book with WriteCells for Excel 97 and parses the bytes back into records. Each WriteCells
 * test places cells by column and row, calls CellRecords, and reads little-endian fields at fixed
 * offsets of each record body. Text cells need the shared string indexes assigned before writing,
 * since only the index is written.
 */
#include "workbook/book/cell_block_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "workbook/book/testing/book_test_support.h"
#include "workbook/sheets/testing/sheet_test_support.h"

namespace workbook {
namespace {

using testing::MessageOf;
using testing::ParseRecords;
using testing::PutValue;
using testing::Record;
using testing::RecordOut;
using testing::TestBook;

// The upper 32 bits of the double's bit pattern, which the double form of RK keeps.
uint32_t HighOf(double value) {
  return static_cast<uint32_t>(std::bit_cast<uint64_t>(value) >> 32);
}

TEST(EncodeRK, FormsOfPublishedVectors) {
  struct Case {
    double value;
    bool encodable;
    uint32_t rk;
  };
  // Bit 0 of an RK marks the hundredths scale and bit 1 the integer form: 123456.78 is 12345678
  // hundredths, so 12345678 * 4 + 2 + 1.
  const Case cases[] = {
      {5, true, HighOf(5.0)},
      {7, true, HighOf(7.0)},
      {-1, true, HighOf(-1.0)},
      {1.25, true, HighOf(1.25)},
      {0.1, true, HighOf(10.0) + 1},
      {12.34, true, HighOf(1234.0) + 1},
      {1234567, true, 1234567u * 4 + 2},
      {123456.78, true, 12345678u * 4 + 2 + 1},
      {-536870911, true, static_cast<uint32_t>(int64_t{-536870911} * 4) + 2},
      {-536870912, true, HighOf(-536870912.0)},  // a power of two: the double form comes first
      {3.14159, false, 0},
      {1234567.89, false, 0},
      // The hundredths forms of these would read back otherwise: 114562.39999999999, infinity.
      {114562.40000000001, false, 0},
      {1e308, false, 0},
      {-2e306, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t rk = 0;
    EXPECT_EQ(EncodeRK(c.value, rk), c.encodable) << c.value;
    if (c.encodable) {
      EXPECT_EQ(rk, c.rk) << c.value;
    }
  }
}

// Every RK form written decodes, as readers decode it, to exactly the number it stands for;
// numbers such as (c + 1) * 1.01 are exact in the hundredths form for most c, not for all.
TEST(EncodeRK, FormsDecodeToExactlyTheirNumber) {
  int encoded = 0;
  int refused = 0;
  // 20000 values of c and five numbers each give 100000 tries, and the two counts below make sure
  // both the encoded and the refused paths are taken.
  for (int c = 0; c < 20000; ++c) {
    for (const double value : {(c + 1) * 1.01, c * 0.37, c / 8.0, -c * 100.01, c * 1e300}) {
      uint32_t rk = 0;
      if (!EncodeRK(value, rk)) {
        ++refused;
        continue;
      }
      ++encoded;
      // Bit patterns are compared, not doubles, so -c * 100.01 at c = 0 (negative zero) must not
      // come back as positive zero.
      ASSERT_EQ(std::bit_cast<uint64_t>(DecodeRK(rk)), std::bit_cast<uint64_t>(value)) << value;
    }
  }
  EXPECT_GT(encoded, 20000);
  EXPECT_GT(refused, 1000);
}

// Writes the first sheet as Excel 97 into memory and splits the bytes into records.
std::vector<Record> CellRecords(TestBook& book, const TCellProgress& progress = {}) {
  RecordOut out;
  WriteCells(book.First(), xvExcel97, out.writer, progress);
  return ParseRecords(out.Bytes());
}

// Both readers take a byte offset into the record body, not a field number.
uint16_t Word(const Record& r, size_t at) {
  return rtl::LoadLE16(&r.body[at]);
}
uint32_t DWord(const Record& r, size_t at) {
  return rtl::LoadLE32(&r.body[at]);
}

// SetCellText takes column then row, so key order is Water (0,0), BN (0,1), Iron (2,0), each as a
// 10-byte 0x00FD record: row, column, format 15, string index.
TEST(WriteCells, TextCellsInKeyOrderCarryTheirSharedStringIndex) {
  TestBook book;
  book.First().SetCellText(0, 2, u"Iron");
  book.First().SetCellText(1, 0, u"BN");
  book.First().SetCellText(0, 0, u"Water");
  book.sheets.SST().AssignIndexes();
  const auto records = CellRecords(book);
  ASSERT_EQ(records.size(), 3u);
  const std::pair<int, int> order[] = {{0, 0}, {0, 1}, {2, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].id, 0x00FD);
    ASSERT_EQ(records[i].body.size(), 10u);
    EXPECT_EQ(Word(records[i], 0), order[i].first);
    EXPECT_EQ(Word(records[i], 2), order[i].second);
    EXPECT_EQ(Word(records[i], 4), 15);
    const auto* cell = static_cast<TStringCell*>(book.First().Cell(order[i].second, order[i].first));
    EXPECT_EQ(DWord(records[i], 6), cell->Entry().sst_index);
  }
  // Water and BN are different texts, so they must have different indexes.
  EXPECT_NE(DWord(records[0], 6), DWord(records[1], 6));
}

// Row 0 holds three neighbouring numbers, one MULRK of 6 header bytes and 3 entries of 6 bytes,
// with the last column in the final word at offset 22; the first RK sits at offset 6 and the third
// at 6 + 2 * 6 = 18.
TEST(WriteCells, NumberRunsBecomeMulRkAndGapsBreakThem) {
  TestBook book;
  TSheet& sheet = book.First();
  for (int col = 0; col < 3; ++col) PutValue(book.formats, sheet, col, 0, 4, col + 1);
  // Alone in its row run, this cell gets a single RK record, 0x027E.
  PutValue(book.formats, sheet, 0, 1, 3, 1);
  PutValue(book.formats, sheet, 2, 1, 4, 3);  // RK-encodable, but no neighbour: NUMBER
  // Not RK-encodable, so a NUMBER record with the raw double.
  PutValue(book.formats, sheet, 0, 2, 4, 3.14159);
  const auto records = CellRecords(book);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].id, 0x00BD);
  ASSERT_EQ(records[0].body.size(), 6u + 18u);
  EXPECT_EQ(Word(records[0], 2), 0);
  EXPECT_EQ(Word(records[0], 22), 2);
  EXPECT_EQ(DWord(records[0], 6), HighOf(1.0));
  EXPECT_EQ(DWord(records[0], 18), HighOf(3.0));
  EXPECT_EQ(records[1].id, 0x027E);
  EXPECT_EQ(Word(records[1], 2), 0);
  EXPECT_EQ(records[2].id, 0x0203);
  EXPECT_EQ(Word(records[2], 2), 2);
  double stored = 0;
  std::memcpy(&stored, &records[2].body[6], 8);
  EXPECT_EQ(stored, 3.0);
  EXPECT_EQ(records[3].id, 0x0203);
}

// A cell key packs the row above an 8-bit column, so key 3 to 6 are row 0 and 1 << 8 | 9 is row 1,
// column 9.
TEST(WriteCells, BlankRunsBecomeMulBlank) {
  TestBook book;
  TSheet& sheet = book.First();
  for (int col = 3; col <= 6; ++col) {
    const uint32_t key = static_cast<uint32_t>(col);
    sheet.Cells().SetCell(key, std::make_unique<TBlankCell>(key, book.formats, 15));
  }
  sheet.Cells().SetCell(1u << 8 | 9, std::make_unique<TBlankCell>(1u << 8 | 9, book.formats, 15));
  const auto records = CellRecords(book);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, 0x00BE);
  // Four format words between first and last column: 6 + 8 bytes, last column 6 at offset 12.
  ASSERT_EQ(records[0].body.size(), 6u + 8u);
  EXPECT_EQ(Word(records[0], 2), 3);
  EXPECT_EQ(Word(records[0], 12), 6);
  EXPECT_EQ(records[1].id, 0x0201);
  EXPECT_EQ(Word(records[1], 0), 1);
  EXPECT_EQ(Word(records[1], 2), 9);
}

// The error value 2 is written as code 0x07, and byte 7 tells an error (1) from a boolean (0).
TEST(WriteCells, BooleansErrorsAndFormulas) {
  TestBook book;
  TSheet& sheet = book.First();
  PutValue(book.formats, sheet, 0, 0, 6, 0, 1);
  PutValue(book.formats, sheet, 1, 0, 7, 0, 2);
  PutValue(book.formats, sheet, 2, 0, 9).tokens = {0x17, 0, 0};  // empty text result
  auto& text_result = PutValue(book.formats, sheet, 3, 0, 9);
  text_result.text = u"\u0394x";
  // A formula with a text result is followed by a 0x0207 record: length 2, flag 1 for two-byte
  // characters, then the two characters.
  const auto records = CellRecords(book);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].id, 0x0205);
  EXPECT_EQ(records[0].body[6], 1);
  EXPECT_EQ(records[0].body[7], 0);
  EXPECT_EQ(records[1].body[6], 0x07);  // #DIV/0!
  EXPECT_EQ(records[1].body[7], 1);
  EXPECT_EQ(records[2].id, 0x0006);
  EXPECT_EQ(records[2].body[6], 3);
  EXPECT_EQ(Word(records[2], 12), 0xFFFF);
  EXPECT_EQ(Word(records[2], 14), 0x0002);
  EXPECT_EQ(Word(records[2], 20), 3);
  EXPECT_EQ(records[3].id, 0x0006);
  EXPECT_EQ(records[3].body[6], 0);
  EXPECT_EQ(records[4].id, 0x0207);
  EXPECT_EQ(records[4].body, (std::vector<uint8_t>{2, 0, 1, 0x94, 0x03, 'x', 0}));
}

TEST(WriteCells, FailureNamesTheCellAndProgressCountsHundreds) {
  TestBook book;
  TSheet& sheet = book.First();
  // 200 cells in row 0 and 50 in row 1; 250 cells pass 100 twice, so two progress calls.
  for (int i = 0; i < 250; ++i) sheet.SetCellText(i % 200, i / 200, u"x");
  int calls = 0;
  CellRecords(book, [&] { ++calls; });
  EXPECT_EQ(calls, 2);

  // Error value 0 replaces the text at column 1, row 0, the second cell in key order, hence record
  // # 2.
  PutValue(book.formats, sheet, 1, 0, 7, 0, 0);
  EXPECT_EQ(MessageOf([&] { CellRecords(book); }),
            "Error on writing record # 2\rInvalid error value in cell 0:1");
}

}  // namespace
}  // namespace workbook
