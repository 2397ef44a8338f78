/*
 * Checks the function table against the published numbering: name lookups and range errors, which
 * rows are fixed-count or placeholders, how argument classes carry over to later arguments, and,
 * through the formula reader tool, that each number xlrd lists has the same name here.
 */
#include "workbook/formulas/excel_functions.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"
#include "workbook/formulas/testing/formula_test_support.h"

namespace workbook {
namespace {

std::string NameOf(int32_t number) {
  return rtl::Utf16ToUtf8(ExcelFunction(number).name);
}

TEST(ExcelFunctions, RowsAndLookupsFollowThePublishedNumbers) {
  EXPECT_EQ(FindExcelFunction(u"COUNT"), 0);
  EXPECT_EQ(FindExcelFunction(u"IF"), 1);
  EXPECT_EQ(FindExcelFunction(u"SUM"), 4);
  EXPECT_EQ(FindExcelFunction(u"ISHYPERLINK"), 380);
  // GOTO is found although row 53 is a placeholder (checked below), so lookups also match
  // placeholder rows that carry a name.
  EXPECT_EQ(FindExcelFunction(u"GOTO"), 53);
  EXPECT_EQ(FindExcelFunction(u"sum"), -1);  // the encoder passes upper case
  EXPECT_EQ(FindExcelFunction(u"NOSUCH"), -1);
  EXPECT_THROW(ExcelFunction(381), rtl::ERangeError);
  EXPECT_THROW(ExcelFunction(-1), rtl::ERangeError);
  EXPECT_EQ(NameOf(255), "255");
}

TEST(ExcelFunctions, CountsDecideTheTokenAndPlaceholdersAreMarked) {
  EXPECT_TRUE(ExcelFunction(27).IsFixedCount());  // ROUND 2..2
  for (const char16_t* name : {u"IF", u"SUM", u"MID", u"INDEX", u"FIXED"}) {
    EXPECT_FALSE(ExcelFunction(FindExcelFunction(name)).IsFixedCount()) << rtl::Utf16ToUtf8(name);
  }
  EXPECT_TRUE(ExcelFunction(53).IsPlaceholder());
  int placeholders = 0;
  // Counts every row from 0 to 380, so adding or dropping a placeholder anywhere changes the total
  // of 137.
  for (int32_t i = 0; i < kExcelFunctionCount; ++i) placeholders += ExcelFunction(i).IsPlaceholder() ? 1 : 0;
  EXPECT_EQ(placeholders, 137);
}

TEST(ExcelFunctions, ArgumentClassesRepeatTheLastOneGiven) {
  const TExcelFunction& sum = ExcelFunction(4);
  const TExcelFunction& vlookup = ExcelFunction(102);
  const TExcelFunction& rtd = ExcelFunction(379);
  // SUM gives one class, so every later argument repeats it, even index 30, well past the six
  // class bytes.
  for (int32_t i : {0, 1, 5, 6, 30}) EXPECT_EQ(ArgumentClass(sum, i), kClassReference) << i;
  EXPECT_EQ(ArgumentClass(ExcelFunction(1), 2), kClassValue);
  EXPECT_EQ(ArgumentClass(vlookup, 0), kClassValue);
  // VLOOKUP switches to reference for its second argument; indexes 3 and 7 are back to value,
  // which then repeats.
  EXPECT_EQ(ArgumentClass(vlookup, 1), kClassReference);
  EXPECT_EQ(ArgumentClass(vlookup, 3), kClassValue);
  EXPECT_EQ(ArgumentClass(vlookup, 7), kClassValue);
  // Class bytes that are 0 from the start give none, since the first argument starts from none.
  EXPECT_EQ(ArgumentClass(rtd, 0), kClassNone);
  EXPECT_EQ(ArgumentClass(ExcelFunction(359), 1), kClassNone);  // HYPERLINK
}

// Every number xlrd knows carries the same name here; the numbers it lacks are placeholders.
TEST(ExcelFunctions, NamesAgreeWithXlrd) {
  const testing::Outcome outcome =
      testing::RunFormulaReader("functions", "", ::testing::TempDir() + "/functions.in");
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  std::map<int32_t, std::string> xlrd;
  std::istringstream lines(outcome.output);
  std::string line;
  while (std::getline(lines, line)) {
    // Each output line holds a function number, a tab, then the name xlrd gives it.
    const size_t tab = line.find('\t');
    xlrd[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
  }
  // Fails here on an empty or cut-short listing instead of as hundreds of placeholder mismatches.
  ASSERT_GT(xlrd.size(), 250u);
  // Only numbers 0 to 379 are compared; row 380 is checked by lookup above.
  for (int32_t number = 0; number < 380; ++number) {
    const auto found = xlrd.find(number);
    if (found == xlrd.end()) {
      EXPECT_TRUE(ExcelFunction(number).IsPlaceholder()) << number;
    } else if (number == 92) {
      // xlrd lists SERIESSUM at 92; the published list has the macro function SERIES there.
      EXPECT_EQ(NameOf(number), "SERIES");
    } else {
      EXPECT_EQ(NameOf(number), found->second) << number;
    }
  }
}

}  // namespace
}  // namespace workbook
