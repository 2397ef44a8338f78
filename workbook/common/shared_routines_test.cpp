// The small shared routines of the workbook writer: hashes, hexadecimal text, error values,
// BIFF string forms, the palette and the MD4 hash of pictures.

#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <sstream>

#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/common/ansi_text.h"
#include "workbook/common/biff_strings.h"
#include "workbook/common/cell_errors.h"
#include "workbook/common/excel_palette.h"
#include "workbook/common/font_run.h"
#include "workbook/common/hash_bytes.h"
#include "workbook/common/hex_text.h"
#include "workbook/common/md4_hash.h"
#include "workbook/common/testing/raised_message.h"

namespace workbook {
namespace {

using testing::MessageOf;

TEST(SharedRoutinesTest, HashBytes16RotatesAndMixes) {
  EXPECT_EQ(HashBytes16("", 0), 0);
  EXPECT_EQ(HashBytes16("A", 1), 0x0041);
  EXPECT_EQ(HashBytes16("AB", 2), 0x0862);
  // The rotation wraps within 16 bits: after four bytes the first one's bits reach the top.
  EXPECT_EQ(HashBytes16("\xFF\x00\x00\x00", 4), static_cast<uint16_t>((0xFF << 15 | 0xFF >> 1) & 0xFFFF));
}

TEST(SharedRoutinesTest, HexTextTakesTwoUpperCaseDigitsPerByte) {
  EXPECT_EQ(HexToByte("00"), 0x00);
  EXPECT_EQ(HexToByte("9F"), 0x9F);
  EXPECT_EQ(HexToByte("A0"), 0xA0);
  EXPECT_EQ(HexToBytes("0102FFE"), (TDynByteArray{0x01, 0x02, 0xFF}));
  EXPECT_TRUE(HexToBytes("").empty());
  for (const char* bad : {"", "A", "ABC"}) {
    EXPECT_EQ(MessageOf([&] { HexToByte(bad); }), "Length error in hex string.") << bad;
  }
  for (const char* bad : {"0G", "a0", "0f", "G0", " 1", "1 ", "-1",
                          "\xFF"
                          "0"}) {
    EXPECT_EQ(MessageOf([&] { HexToByte(bad); }), "Invalid character in hex string.") << bad;
  }
}

TEST(SharedRoutinesTest, ErrorValuesAndCodes) {
  EXPECT_EQ(ErrorCodeToText(42), u"#N/A");
  EXPECT_EQ(ErrorCodeToText(0), u"#NULL!");
  EXPECT_EQ(ErrorCodeToText(7), u"#DIV/0!");
  EXPECT_EQ(ErrorCodeToText(36), u"#NUM!");
  EXPECT_EQ(ErrorCodeToText(1), u"#???");
  const uint8_t codes[] = {42, 0, 7, 15, 23, 29, 36, 42, 42};
  for (uint8_t value = 0; value < 9; ++value) EXPECT_EQ(CellErrorToErrorCode(value), codes[value]);
  EXPECT_EQ(CellErrorToErrorCode(0x80 | 2), 7);
  EXPECT_EQ(std::u16string(CellErrorTexts[0]), u"[int] No error value");
}

TEST(SharedRoutinesTest, BiffStringForms) {
  using namespace std::string_literals;
  EXPECT_EQ(BiffStrCharCount(""), 0);
  EXPECT_EQ(BiffStrCharCount("\0abc"s), 3);
  EXPECT_EQ(BiffStrCharCount("\1a\0b\0c\0"s), 3);
  EXPECT_EQ(WideStrToBiffBytes(u"A\u20AC"), "\1A\0\xAC\x20"s);
  EXPECT_EQ(BiffStrToWideStr("\1A\0\xAC\x20"s), u"A\u20AC");
  EXPECT_EQ(BiffStrToWideStr("\0\xE9t\xE9"s), u"\u00e9t\u00e9");
  EXPECT_EQ(BiffStrToWideStr("plain"), u"plain");
  EXPECT_EQ(BiffStrToWideStr("\1A\0B"s), u"A");  // a last odd byte is no character
  EXPECT_EQ(BiffStrToWideStr(""), u"");
  EXPECT_EQ(BiffBytesToWideStr("\1A\0B\0C\0"s, 2), u"AB");
  EXPECT_EQ(BiffBytesToWideStr("\0ABC"s, 2), u"AB");
  EXPECT_EQ(BiffBytesToWideStr("\0ABC"s, 0), u"");
  EXPECT_EQ(BiffBytesToWideStr("\0ABC"s, -3), u"");
  // A count past the end reads only what is there.
  EXPECT_EQ(BiffBytesToWideStr("\1A\0B"s, 9), u"A");
  EXPECT_EQ(BiffBytesToWideStr("\0AB"s, 9), u"AB");
  EXPECT_EQ(UpperCaseWideStr(u"Sheet\u00e91"), u"SHEET\u00c91");
}

// The default palette is the standard BIFF8 one, as Python's xlrd knows it.
TEST(SharedRoutinesTest, DefaultPaletteMatchesTheStandardBiff8Palette) {
  FILE* pipe = popen(
      "/usr/bin/python3 -c \"import xlrd.formatting as f\n"
      "for r, g, b in f.excel_default_palette_b8: print(r, g, b)\"",
      "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[1024];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  ASSERT_EQ(pclose(pipe), 0) << output;
  std::istringstream lines(output);
  const TExcelPalette palette;
  int index = 8;
  uint32_t r = 0, g = 0, b = 0;
  while (lines >> r >> g >> b) {
    EXPECT_EQ(palette.PaletteColor(static_cast<uint16_t>(index)), r | g << 8 | b << 16) << index;
    ++index;
  }
  EXPECT_EQ(index, 64);
  for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(palette.PaletteColor(i), 0u);
  EXPECT_EQ(palette.PaletteColor(xcAutomatic), 0xFFFFFFu);
  EXPECT_EQ(palette.PaletteColor(300), 0xFFFFFFu);
}

TEST(SharedRoutinesTest, PaletteLookups) {
  TExcelPalette palette;
  EXPECT_EQ(palette.NearestPaletteColor(0x0000FF), xcRed);  // pure red: index 10, not 8's black
  EXPECT_EQ(palette.NearestPaletteColor(0xFFFFFF), xcWhite);
  EXPECT_EQ(palette.NearestPaletteColor(0xFF0000), xcBlue);  // blue 12 before its copy at 39
  // Red 0x40 is 0x40 from black and from dark red: the lower index wins.
  EXPECT_EQ(palette.NearestPaletteColor(0x000040), xcBlack);
  EXPECT_EQ(palette.NearestPaletteColor(0x0000C0), xcRed);
  EXPECT_EQ(palette.NearestPaletteColor(0x0000A0), xcDarkRed);  // 0x20 from 0x80 vs 0x5F from 0xFF
  EXPECT_EQ(ClampExcelColor(12), xcBlue);
  EXPECT_EQ(ClampExcelColor(64), xcAutomatic);
  EXPECT_EQ(ClampExcelColor(65000), xcAutomatic);
  EXPECT_EQ(palette.ExcelColorToChartRGB(xcRed), 0x0000FFu);

  // Each workbook's palette is its own.
  TExcelPalette other;
  palette.SetColor(xcRed, 0x123456);
  EXPECT_EQ(palette.PaletteColor(xcRed), 0x123456u);
  EXPECT_EQ(other.PaletteColor(xcRed), 0x0000FFu);
  palette.Reset();
  EXPECT_EQ(palette.PaletteColor(xcRed), 0x0000FFu);
}

TEST(SharedRoutinesTest, Md4HashGivesTheRfc1320DigestsAndNeedsInit) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  TMD4Hash hash;
  for (const auto& [input, expected] : vectors) {
    hash.Init();
    // In two pieces, across the block buffer.
    hash.Update(input.data(), input.size() / 3);
    hash.Update(input.data() + input.size() / 3, input.size() - input.size() / 3);
    const std::array<uint8_t, 16> digest = hash.Final();
    std::string hex;
    char pair[3];
    for (const uint8_t byte : digest) {
      snprintf(pair, sizeof pair, "%02x", byte);
      hex += pair;
    }
    EXPECT_EQ(hex, expected) << input;
  }
  EXPECT_EQ(MessageOf([&] { hash.Final(); }), "Hash not initialized");
  EXPECT_EQ(MessageOf([&] { hash.Update("a", 1); }), "Hash not initialized");
  TMD4Hash fresh;
  EXPECT_EQ(MessageOf([&] { fresh.Final(); }), "Hash not initialized");
}

TEST(SharedRoutinesTest, FontRunsAreReachedByIndex) {
  const TFontRuns runs = {{0, 5}, {4, 6}};
  EXPECT_EQ(GetFontRun(runs, 1), (TFontRun{4, 6}));
  EXPECT_THROW(GetFontRun(runs, 2), rtl::ERangeError);
  EXPECT_THROW(GetFontRun(runs, -1), rtl::ERangeError);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// The 8-bit text of Excel 5 files is code page 1252, as Python's codec has it.
TEST(SharedRoutinesTest, WideTextNarrowsToCodePage1252) {
  const struct {
    std::u16string text;
    std::string bytes;
  } kCases[] = {
      {u"Cyl.Oil 40", "Cyl.Oil 40"},
      {u"café ÿ", "caf\xE9 \xFF"},
      {u"€ ‰ Ÿ ž", "\x80 \x89 \x9F \x9E"},
      {u"\u0081\u0090", "??"},    // Latin-1 controls the code page leaves undefined
      {u"Κ油\U0001F6A2", "???"},  // outside the code page; a surrogate pair is one character
      {std::u16string(u"\0A", 2), std::string("\0A", 2)},
  };
  for (const auto& c : kCases) EXPECT_EQ(WideToCp1252(c.text), c.bytes);
  // Every character the code page has comes back from Python's decoder as itself.
  FILE* pipe = popen(
      "/usr/bin/python3 -c \"import sys; sys.stdout.write(bytes(range(256)).decode('cp1252', 'replace'))\"",
      "r");
  ASSERT_NE(pipe, nullptr);
  std::string utf8;
  char chunk[1024];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) utf8.append(chunk, got);
  ASSERT_EQ(pclose(pipe), 0);
  const std::u16string decoded = rtl::Utf8ToUtf16(utf8);
  ASSERT_EQ(decoded.size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    const std::string expected = decoded[i] == u'\uFFFD' ? "?" : std::string(1, static_cast<char>(i));
    EXPECT_EQ(WideToCp1252(decoded.substr(i, 1)), expected) << i;
  }
}

}  // namespace
}  // namespace workbook
