// Table names compared byte by byte where they are plain (letters, digits, underscores) say what
// the collator says of them: every pair of plain characters, names that differ in case, length
// or one character, and names beyond the plain ones (a plain last character still settles a
// difference there).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/table/database_data.h"
#include "platform/rtl/collation.h"

namespace qvx {
namespace {

std::string PlainCharacters() {
  std::string plain = "_";
  for (char c = 'A'; c <= 'Z'; ++c) plain += c;
  for (char c = 'a'; c <= 'z'; ++c) plain += c;
  for (char c = '0'; c <= '9'; ++c) plain += c;
  return plain;
}

TEST(SameTableNameTest, PlainCharactersCompareAsTheCollatorComparesThem) {
  const std::string plain = PlainCharacters();
  for (char x : plain) {
    for (char y : plain) {
      const std::string a(1, x), b(1, y);
      EXPECT_EQ(SameTableName(a, b), rtl::AnsiSameText(a, b)) << a << " / " << b;
      // Inside a name, beside the characters a drawn name has.
      const std::string long_a = "TEMPORARY_TABLE_" + a + "9z", long_b = "temporary_table_" + b + "9Z";
      EXPECT_EQ(SameTableName(long_a, long_b), rtl::AnsiSameText(long_a, long_b))
          << long_a << " / " << long_b;
    }
  }
}

TEST(SameTableNameTest, NamesAgreeWithTheCollator) {
  const std::vector<std::string> names = {"MeasuredData",
                                          "MEASUREDDATA",
                                          "measureddata",
                                          "Measured_Data",
                                          "MeasuredData2",
                                          "MeasuredDat",
                                          "",
                                          "_",
                                          "Measured Data",
                                          "Measured-Data",
                                          "Measured\x01"
                                          "Data",
                                          "Ma\xc3\x9f",
                                          "MASS",
                                          "Ma\xc3\x9f"
                                          "e",
                                          "\xc4\xb1ron",
                                          "IRON",
                                          "T\xc3\xa4"
                                          "ble",
                                          "TABLE",
                                          "MASSE",
                                          "Ta\xcc\x88"
                                          "ble",
                                          "MeasuredData\x01",
                                          "\x01"
                                          "MeasuredData",
                                          "SampleData",
                                          "Measured",
                                          "MeasuredDatA",
                                          "MeasuredData\xcc\x88",
                                          "MeasuredX\xcc\x88"};
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      EXPECT_EQ(SameTableName(a, b), rtl::AnsiSameText(a, b)) << a << " / " << b;
    }
  }
}

}  // namespace
}  // namespace qvx
