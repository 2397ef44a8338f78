// ORDER BY, GROUP BY, DISTINCT and range conditions over texts longer than an index keeps of
// them (20 bytes unless the index asks for more): the texts share their first 20 bytes up to
// case and punctuation, so only the full values decide. SQLite orders text by its bytes, so the
// oracle is the engine's own collator applied to every row.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/query/query_component.h"
#include "engine/schema/index_def.h"
#include "engine/statements/query_nodes.h"
#include "platform/data/field.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/format_settings.h"

namespace qvx::testing {
namespace {

using TOilText = std::optional<std::string>;

// "Cylinder oil sample " is exactly 20 bytes. The rows differ in case at byte 1 or 3, in
// punctuation at byte 13, and in letters after byte 20; three pairs are equal to the collator
// though their bytes differ (a precomposed and a combining accent).
const std::vector<TOilText>& LongOilTexts() {
  static const std::vector<TOilText> texts = {
      "Cylinder oil sample z KORVEX CL 70",
      "cylinder oil sample a KORVEX CL 70",
      "CyLinder oil sample m KORVEX CL 40",
      "Cylinder oil sample a KORVEX CL 70",
      "cylinder oil sample z KORVEX CL 40",
      "Cylinder oil-sample b KORVEX CL 70",
      std::nullopt,
      "Cylinder oil sample a KORVEX CL 700",
      "Cylinder oil sample \xC3\xA9 KORVEX CL 70",
      "CyLinder oil sample a KORVEX CL 40",
      "Cylinder oil sample e\xCC\x81 KORVEX CL 70",
      "Cylinder oil sample a KORVEX CL 70",
      "cylinder oil-sample a KORVEX CL 70",
      "Cylinder oil sample \xC3\xA9 KORVEX CL 70",
      "Cylinder oil sample b",
      // The accent is the 19th and 20th byte of one and straddles byte 20 in the other.
      "Cylinder oil sampl\xC3\xA9s KORVEX CL 70",
      "Cylinder oil sample\xCC\x81s KORVEX CL 70",
  };
  return texts;
}

// Nulls first, then the collator's order with case significant.
bool CollatesBefore(const TOilText& a, const TOilText& b) {
  if (!a || !b) return !a && b;
  return rtl::AnsiCompare(*a, *b, false) < 0;
}

bool CollatesEqual(const TOilText& a, const TOilText& b) {
  if (!a || !b) return !a && !b;
  return rtl::AnsiCompare(*a, *b, false) == 0;
}

std::string Shown(const TOilText& text) {
  return text ? "'" + *text + "'" : "NULL";
}

std::string SqlLiteral(const TOilText& text) {
  return text ? "'" + *text + "'" : "NULL";
}

struct TLongTextStore {
  const char* name;
  const char* prefix;  // before the table name in statements: "" (the disk file) or "MEMORY "
  bool indexed;        // an index made by CREATE INDEX, so cut at 20 bytes
};

class SqlLongTextOrderTest : public ShipDataTest, public ::testing::WithParamInterface<TLongTextStore> {
 protected:
  SqlLongTextOrderTest() : settings_(rtl::FormatSettings::Invariant()) {}

  void SetUp() override {
    InstallQueryNodes(hooks_);
    ShipDataTest::SetUp();
    Exec("CREATE TABLE " + Table() + " (ID INTEGER, Oil VARCHAR(60))");
    if (GetParam().indexed) Exec("CREATE INDEX ByOil ON " + Table() + " (Oil)");
    const std::vector<TOilText>& texts = LongOilTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
      Exec("INSERT INTO " + Table() + " (ID, Oil) VALUES (" + std::to_string(i + 1) + ", " +
           SqlLiteral(texts[i]) + ")");
    }
  }

  std::string Table() const { return std::string(GetParam().prefix) + "LongOils"; }

  void Exec(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.ExecSQL();
  }

  // The first column of every row, and the second as text when there is one.
  std::vector<std::pair<TOilText, std::string>> Rows(const std::string& text) {
    TQVXQuery query;
    query.SetDatabaseName("ShipData");
    query.SetSQL(text);
    query.Open();
    std::vector<std::pair<TOilText, std::string>> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      const data::TField& oil = query.Fields()[0];
      TOilText value = oil.IsNull() ? TOilText{} : TOilText{oil.AsString()};
      rows.emplace_back(value, query.Fields().Count() > 1 ? query.Fields()[1].AsString() : "");
    }
    return rows;
  }

  static std::vector<TOilText> SortedTexts() {
    std::vector<TOilText> texts = LongOilTexts();
    std::stable_sort(texts.begin(), texts.end(), CollatesBefore);
    return texts;
  }

  rtl::ScopedFormatSettings settings_;
};

TEST_P(SqlLongTextOrderTest, OrderByFollowsTheFullTexts) {
  struct TOrderCase {
    const char* order;
    bool descending;
  };
  const std::vector<TOrderCase> cases = {{"ORDER BY Oil", false},     {"ORDER BY Oil ASC", false},
                                         {"ORDER BY Oil DESC", true}, {"ORDER BY 1 DESC", true},
                                         {"ORDER BY Oil, ID", false}, {"ORDER BY Oil DESC, ID DESC", true}};
  const std::vector<std::string> shapes = {"SELECT Oil, ID FROM " + Table(),
                                           "SELECT TOP 40 Oil, ID FROM " + Table(),
                                           "SELECT Oil, ID FROM (SELECT ID, Oil FROM " + Table() + ") d"};
  for (const std::string& shape : shapes) {
    for (const TOrderCase& order_case : cases) {
      const std::string text = shape + " " + order_case.order;
      SCOPED_TRACE(text);
      std::vector<TOilText> expected = SortedTexts();
      // A descending column puts its nulls last: the whole order reversed.
      if (order_case.descending) std::reverse(expected.begin(), expected.end());
      const auto rows = Rows(text);
      ASSERT_EQ(rows.size(), expected.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(CollatesEqual(rows[i].first, expected[i]))
            << "row " << i << ": " << Shown(rows[i].first) << ", expected " << Shown(expected[i]);
      }
    }
  }
}

TEST_P(SqlLongTextOrderTest, GroupByAndDistinctKeepTextsApartOnlyWhereTheCollatorDoes) {
  // Each run of collator-equal texts is one group, counted.
  std::vector<std::pair<TOilText, int32_t>> groups;
  for (const TOilText& text : SortedTexts()) {
    if (!groups.empty() && CollatesEqual(groups.back().first, text))
      ++groups.back().second;
    else
      groups.emplace_back(text, 1);
  }
  const auto check = [&](const std::string& text, bool counted) {
    SCOPED_TRACE(text);
    auto rows = Rows(text);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return CollatesBefore(a.first, b.first); });
    ASSERT_EQ(rows.size(), groups.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_TRUE(CollatesEqual(rows[i].first, groups[i].first))
          << "group " << i << ": " << Shown(rows[i].first) << ", expected " << Shown(groups[i].first);
      if (counted) {
        EXPECT_EQ(rows[i].second, std::to_string(groups[i].second)) << Shown(groups[i].first);
      }
    }
  };
  check("SELECT Oil, COUNT(*) FROM " + Table() + " GROUP BY Oil", true);
  check("SELECT Oil, COUNT(*) FROM " + Table() + " GROUP BY Oil ORDER BY Oil DESC", true);
  check("SELECT DISTINCT Oil FROM " + Table(), false);
  check("SELECT DISTINCT Oil FROM " + Table() + " ORDER BY Oil", false);
}

TEST_P(SqlLongTextOrderTest, RangeConditionsOverTheColumnKeepEveryMatchingRow) {
  const std::vector<std::string> bounds = {"Cylinder oil sample a KORVEX CL 70",
                                           "cylinder oil sample a KORVEX CL 70",
                                           "CyLinder oil sample m KORVEX CL 40", "Cylinder oil sample b",
                                           "Cylinder oil sample \xC3\xA9 KORVEX CL 70"};
  const std::vector<std::pair<std::string, bool (*)(int)>> ops = {
      {">", [](int c) { return c > 0; }},  {">=", [](int c) { return c >= 0; }},
      {"<", [](int c) { return c < 0; }},  {"<=", [](int c) { return c <= 0; }},
      {"=", [](int c) { return c == 0; }}, {"<>", [](int c) { return c != 0; }},
  };
  for (const std::string& bound : bounds) {
    for (const auto& [op, keeps] : ops) {
      const std::string text =
          "SELECT ID FROM " + Table() + " WHERE Oil " + op + " '" + bound + "' ORDER BY ID";
      SCOPED_TRACE(text);
      std::vector<std::string> expected;
      const std::vector<TOilText>& texts = LongOilTexts();
      for (size_t i = 0; i < texts.size(); ++i) {
        // A text column against a text constant takes a null for the least text.
        const int order = texts[i] ? rtl::AnsiCompare(*texts[i], bound, false) : -1;
        if (keeps(order)) expected.push_back(std::to_string(i + 1));
      }
      std::vector<std::string> ids;
      for (const auto& row : Rows(text)) ids.push_back(row.first.value_or("NULL"));
      EXPECT_EQ(ids, expected);
    }
  }
}

// A column too long for an index to key whole (1000 bytes): the sort still fills its pages (each
// key keeps the bytes an index may), and one of 200 bytes is keyed whole.
TEST_P(SqlLongTextOrderTest, ColumnsLongerThanAKeySortWithoutFailing) {
  for (const int32_t size : {200, 1000}) {
    SCOPED_TRACE(size);
    const std::string table = std::string(GetParam().prefix) + "LongRemarks" + std::to_string(size);
    Exec("CREATE TABLE " + table + " (ID INTEGER, Remark VARCHAR(" + std::to_string(size) + "))");
    if (GetParam().indexed) Exec("CREATE INDEX ByRemark ON " + table + " (Remark)");
    constexpr int32_t kRows = 30;
    for (int32_t i = 0; i < kRows; ++i) {
      // Alternating case at byte 1, the text told apart only by its last three bytes.
      std::string text(static_cast<size_t>(size - 3), 'x');
      text[0] = i % 2 ? 'L' : 'l';
      text += std::to_string(100 + (i * 7) % kRows);
      Exec("INSERT INTO " + table + " (ID, Remark) VALUES (" + std::to_string(i) + ", '" + text + "')");
    }
    const auto rows = Rows("SELECT Remark, ID FROM " + table + " ORDER BY Remark");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
    if (size <= TQVXIndexColumn::kWholeTextKeyLength) {
      for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rtl::AnsiCompare(*rows[i - 1].first, *rows[i].first, false), 0) << "row " << i;
    }
    EXPECT_EQ(Rows("SELECT DISTINCT Remark FROM " + table).size(), static_cast<size_t>(kRows));
  }
}

// Not yet so: an index that cuts the column at 20 bytes keeps "...sampl" + a precomposed accent
// in one key and "...sample" + half a combining accent in the other, so equality through the
// index finds only the first of two texts the collator calls equal.
TEST_P(SqlLongTextOrderTest, DISABLED_EqualityFindsTextsWhoseAccentStraddlesTheCut) {
  const auto rows =
      Rows("SELECT ID FROM " + Table() + " WHERE Oil = 'Cylinder oil sampl\xC3\xA9s KORVEX CL 70'");
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.first.value_or("NULL"));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"16", "17"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, SqlLongTextOrderTest,
                         ::testing::Values(TLongTextStore{"DiskFile", "", false},
                                           TLongTextStore{"DiskFileIndexed", "", true},
                                           TLongTextStore{"Memory", "MEMORY ", false},
                                           TLongTextStore{"MemoryIndexed", "MEMORY ", true}),
                         [](const ::testing::TestParamInfo<TLongTextStore>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace qvx::testing
