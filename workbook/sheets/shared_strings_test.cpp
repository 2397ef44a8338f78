#include "workbook/sheets/shared_strings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "workbook/common/excel_palette.h"
#include "workbook/formats/fonts.h"
#include "workbook/records/record_ids.h"
#include "workbook/sheets/testing/sheet_test_support.h"

namespace workbook {
namespace {

using testing::ParseRecords;
using testing::Record;
using testing::RecordOut;

TEST(SharedStringsTest, TextsAreInternedWithTheirCounts) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  TSSTEntry& iron = sst.AddWideStr(u"Iron");
  sst.AddWideStr(u"Iron");
  EXPECT_EQ(&sst.AddWideStr(u"Iron"), &iron);
  EXPECT_EQ(iron.ref_count, 3u);
  EXPECT_EQ(sst.TotalCount(), 3u);
  EXPECT_EQ(sst.UniqueCount(), 1);

  TSSTEntry& delta = sst.AddWideStr(u"\u0394");
  EXPECT_EQ(delta.options, 1);
  TSSTEntry& e = sst.AddWideStr(u"\u00e9");
  EXPECT_EQ(e.options, 0);
  EXPECT_EQ(e.Characters(), "\xE9");
  EXPECT_EQ(sst.GetEntryText(e), u"\u00e9");
  EXPECT_EQ(sst.GetEntryText(delta), u"\u0394");
  // The same characters as 8-bit and as UTF-16 text are two entries.
  EXPECT_NE(&sst.AddWideStr(u"\u0100"), &sst.AddWideStr(u"\u0001"));

  RecordOut out;
  sst.AssignIndexes();
  sst.Write(out.writer);
  const std::vector<Record> records = ParseRecords(out.Bytes());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, kIdSst);
  EXPECT_EQ(rtl::LoadLE32(records[0].body.data()), 7u);
  EXPECT_EQ(rtl::LoadLE32(records[0].body.data() + 4), 5u);
  EXPECT_EQ(records[1].id, kIdExtSst);
  EXPECT_EQ(rtl::LoadLE16(records[1].body.data() + 4 + 2), 12);  // first bucket's offset
  EXPECT_EQ(iron.sst_index < 5, true);

  TSST2 without_fonts(nullptr);
  EXPECT_EQ(testing::MessageOf([&] { without_fonts.Write(out.writer); }),
            "Can not write SST when FFonts = Nil");
}

TEST(SharedStringsTest, BucketsOfTheIndex) {
  struct Case {
    int unique;
    uint16_t per_bucket;
    size_t buckets;
  };
  for (const Case c : {Case{20, 8, 3}, Case{7188, 8, 899}, Case{10000, 10, 1000}}) {
    TXFonts fonts;
    TSST2 sst(&fonts);
    for (int i = 0; i < c.unique; ++i)
      sst.AddWideStr(u"text " + std::u16string(1, static_cast<char16_t>(0x30 + i % 10)) +
                     std::u16string(i / 10 % 7 + 1, u'x') +
                     std::u16string(1, static_cast<char16_t>(u'A' + i / 70)));
    ASSERT_EQ(sst.UniqueCount(), c.unique);
    RecordOut out;
    sst.AssignIndexes();
    sst.Write(out.writer);
    const std::vector<Record> records = ParseRecords(out.Bytes());
    const Record& extsst = records.back();
    ASSERT_EQ(extsst.id, kIdExtSst);
    EXPECT_EQ(rtl::LoadLE16(extsst.body.data()), c.per_bucket) << c.unique;
    EXPECT_EQ(extsst.body.size(), 2 + 8 * c.buckets) << c.unique;
  }
}

// Reads the SST record and its CONTINUE records back into texts, checking the split rules.
std::vector<std::u16string> ReadBack(const std::vector<Record>& records) {
  std::vector<std::u16string> texts;
  size_t r = 0;
  size_t at = 8;
  const uint32_t unique = rtl::LoadLE32(records[0].body.data() + 4);
  for (uint32_t i = 0; i < unique; ++i) {
    if (at >= records[r].body.size()) {
      ++r;
      at = 0;
    }
    // No string header begins in the last 15 bytes of a record.
    EXPECT_GT(8224 - at, 15u) << i;
    const uint16_t count = rtl::LoadLE16(&records[r].body[at]);
    bool wide = records[r].body[at + 2] & 1;
    at += 3;
    std::u16string text;
    while (text.size() < count) {
      if (at >= records[r].body.size()) {
        ++r;
        EXPECT_EQ(records[r].id, kIdContinue);
        wide = records[r].body[0] & 1;
        at = 1;
      }
      if (wide) {
        EXPECT_LE(at + 2, records[r].body.size()) << "a character cut between records";
        text.push_back(rtl::LoadLE16(&records[r].body[at]));
        at += 2;
      } else {
        text.push_back(records[r].body[at]);
        at += 1;
      }
    }
    texts.push_back(text);
  }
  return texts;
}

TEST(SharedStringsTest, EveryTextIsFoundAgainOnceNodesAreCrowded) {
  // Enough texts to fill every slot of the root and of the nodes below it, which then find their
  // slots through a table instead of searching their slot list.
  TXFonts fonts;
  TSST2 sst(&fonts);
  std::vector<TSSTEntry*> entries;
  for (int i = 0; i < 20000; ++i)
    entries.push_back(&sst.AddWideStr(u"Fe " + std::u16string(1, u'0' + i % 10) +
                                      std::u16string(i / 10 % 50 + 1, u'x') +
                                      std::u16string(1, static_cast<char16_t>(0x100 + i / 500))));
  ASSERT_EQ(sst.UniqueCount(), 20000);
  for (int i = 0; i < 20000; ++i) {
    const std::u16string text = sst.GetEntryText(*entries[static_cast<size_t>(i)]);
    ASSERT_EQ(&sst.AddWideStr(text), entries[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(sst.UniqueCount(), 20000);
  EXPECT_EQ(sst.TotalCount(), 40000u);
  sst.AssignIndexes();
  std::vector<bool> given(20000, false);
  for (const TSSTEntry* entry : entries) {
    ASSERT_LT(entry->sst_index, 20000u);
    EXPECT_FALSE(given[entry->sst_index]);
    given[entry->sst_index] = true;
  }
}

TEST(SharedStringsTest, LongTextsContinueWithoutCuttingCharacters) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  std::vector<std::u16string> added;
  std::mt19937 rng(3u);
  for (int i = 0; i < 400; ++i) {
    std::u16string text(rng() % 300, u'a');
    for (char16_t& c : text)
      c = static_cast<char16_t>(rng() % 3 == 0 ? 0x0394 + rng() % 40 : u'a' + rng() % 26);
    text += std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + static_cast<char16_t>(u'A' + i / 10);
    added.push_back(text);
    sst.AddWideStr(text);
  }
  added.push_back(u"");
  sst.AddWideStr(u"");
  added.push_back(std::u16string(9000, u'\u0394'));
  sst.AddWideStr(added.back());
  RecordOut out;
  sst.AssignIndexes();
  sst.Write(out.writer);
  std::vector<Record> records = ParseRecords(out.Bytes());
  records.pop_back();  // EXTSST
  ASSERT_GT(records.size(), 3u);
  for (size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].id, kIdContinue);
  std::vector<std::u16string> read = ReadBack(records);
  std::sort(read.begin(), read.end());
  std::sort(added.begin(), added.end());
  EXPECT_EQ(read, added);
}

// The indexes are the entries' positions in the written table, given in one step before it is
// written; a text added after that step makes the write refuse rather than misnumber cells.
TEST(SharedStringsTest, IndexesAreGivenBeforeTheTableIsWritten) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  std::vector<TSSTEntry*> entries;
  for (int i = 0; i < 3000; ++i) {
    entries.push_back(&sst.AddWideStr(u"Unit " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                      std::u16string(static_cast<size_t>(i / 26 % 40 + 1), u'\u0394') +
                                      std::u16string(1, static_cast<char16_t>(u'0' + i / 1040))));
  }
  sst.AssignIndexes();
  RecordOut out;
  sst.Write(out.writer);
  std::vector<Record> records = ParseRecords(out.Bytes());
  records.pop_back();  // EXTSST
  const std::vector<std::u16string> texts = ReadBack(records);
  ASSERT_EQ(texts.size(), 3000u);
  for (const TSSTEntry* entry : entries) {
    ASSERT_LT(entry->sst_index, texts.size());
    EXPECT_EQ(texts[entry->sst_index], sst.GetEntryText(*entry));
  }

  sst.AddWideStr(u"Liner wear");
  RecordOut again;
  EXPECT_EQ(testing::MessageOf([&] { sst.Write(again.writer); }),
            "The shared strings were not given their indexes before the table was written");
}

// Texts crafted to share one CRC-32 intern in bounded time and memory: below a fixed depth
// they chain instead of splitting nodes for ever.
TEST(SharedStringsTest, TextsWithOneHashInternInBoundedMemory) {
  const z_crc_t* table = get_crc_table();
  // The table index for each top byte (the top bytes of the table are all different).
  std::array<uint8_t, 256> by_top{};
  for (uint32_t i = 0; i < 256; ++i) by_top[table[i] >> 24] = static_cast<uint8_t>(i);
  const uint32_t target = 0x1234ABCD;
  auto forge = [&](const std::string& prefix) {
    // The four table indexes that lead to target, found backwards from it ...
    uint8_t index[4];
    uint32_t t = target;
    for (int i = 3; i >= 0; --i) {
      index[i] = by_top[t >> 24];
      t = (t ^ table[index[i]]) << 8;
    }
    // ... then the bytes that produce them, forwards from the prefix's register.
    uint32_t c = SSTHash(prefix);
    std::string text = prefix;
    for (int i = 0; i < 4; ++i) {
      const uint8_t byte = static_cast<uint8_t>((c ^ index[i]) & 0xFF);
      text.push_back(static_cast<char>(byte));
      c = table[index[i]] ^ (c >> 8);
    }
    return text;
  };
  TXFonts fonts;
  TSST2 sst(&fonts);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = forge("sample " + std::to_string(i));
    ASSERT_EQ(SSTHash(text), target);
    std::u16string wide(text.begin(), text.end());
    for (char16_t& c : wide) c &= 0xFF;
    sst.AddWideStr(wide);
  }
  EXPECT_EQ(sst.UniqueCount(), 3000);
  EXPECT_LE(sst.NodeCount(), 4);  // one node per hash byte, then a chain
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

TEST(SharedStringsTest, RichTextRunsCountTheirFontsAndAreWritten) {
  TXFonts fonts;
  TExcelPalette palette;
  TSST2 sst(&fonts);
  TPlatformFont red;
  red.color = 0x0000FF;  // pure red as a Windows colour value
  red.bold = true;
  TPlatformFont near_red = red;
  near_red.color = 0x0102FE;  // (254, 2, 1)
  const TRichTextRun runs[] = {{0, &red}, {4, &near_red}};
  TSSTEntry& entry = sst.AddRichStr(u"Iron high", runs, palette);
  EXPECT_EQ(entry.options, 0x08);
  ASSERT_EQ(fonts.Count(), 6);  // both runs map to one font: red, index 10
  EXPECT_EQ(fonts.Items(5).Color(), xcRed);
  EXPECT_EQ(fonts.Items(5).Style(), xfsBold);
  EXPECT_EQ(fonts.Items(5).Usage(), 2);
  EXPECT_EQ(&sst.AddRichStr(u"Iron high", runs, palette), &entry);
  EXPECT_NE(&sst.AddWideStr(u"Iron high"), &entry);
  EXPECT_EQ(PlatformColorToExcel(0x808080, palette), 55);
  EXPECT_EQ(PlatformColorToExcel(0x0000FF, palette), xcRed);

  const TRichTextRun backwards[] = {{4, &red}, {2, &red}};
  EXPECT_THROW(sst.AddRichStr(u"Iron high", backwards, palette), rtl::ERangeError);
  const TRichTextRun outside[] = {{9, &red}};
  EXPECT_THROW(sst.AddRichStr(u"Iron high", outside, palette), rtl::ERangeError);

  RecordOut out;
  sst.AssignIndexes();
  sst.Write(out.writer);
  const std::vector<Record> records = ParseRecords(out.Bytes());
  const std::vector<uint8_t>& body = records[0].body;
  // Find the rich entry: count 9, option byte 8, run count 2, the characters, two runs.
  const std::vector<uint8_t> expected = {9,   0,   8,   2, 0, 'I', 'r', 'o', 'n', ' ', 'h',
                                         'i', 'g', 'h', 0, 0, 5,   0,   4,   0,   5,   0};
  EXPECT_NE(std::search(body.begin(), body.end(), expected.begin(), expected.end()), body.end());
}

}  // namespace
}  // namespace workbook
