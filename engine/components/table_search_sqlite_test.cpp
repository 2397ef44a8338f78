// Differential test of the index-assisted search: random MEMORY and disk tables with composite,
// descending and case-insensitive indexes and nullable numbers; filters, ranges, distinct
// stepping, Locate and FindKey give the rows, in the cursor's order both ways, that SQLite's
// SELECT ... WHERE ... ORDER BY gives, rows with equal keys compared as sets. The same holds
// once every index is dropped.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/components/testing/search_table_fixture.h"
#include "engine/expressions/cursor_condition.h"

namespace qvx {
namespace {

using testing::SearchRow;
using testing::SearchTableFixture;

// One ordering of the table: the cursor's index and SQLite's ORDER BY over the same columns.
struct Order {
  // Empty for the physical order, which is checked against SQLite's rowid order; both follow
  // insertion order because SetUp inserts each row into both in the same loop.
  const char* index;  // "" for physical order
  const char* order_by;
  std::vector<const char*> key_columns;
};

// RangesOnACompositeIndexMatchSqlite, FindKeyFindsTheFirstKeyOfItsKindInIndexOrder and
// DistinctSteppingGivesEachLeadingKeyOnce take the third entry, the (A, B DESC) order, by
// position, so reordering this array changes what they test.
const Order kOrders[] = {
    {"", "rowid", {"ID"}}, {"ByID", "ID", {"ID"}},       {"ByAB", "A, B DESC", {"A", "B"}},
    {"ByB", "B", {"B"}},   {"ByBDesc", "B DESC", {"B"}}, {"ByN", "N", {"N"}},
};

// Holds the same rows as the fixture's table in an SQLite database, so that the filter and range
// texts can be answered by SQL and compared with the engine's answer.
class SqliteTable {
 public:
  SqliteTable() {
    // ":memory:" gives a database of this object's own, which goes when the destructor closes db_.
    sqlite3_open(":memory:", &db_);
    Exec("CREATE TABLE t (ID INTEGER, A INTEGER, B INTEGER, N TEXT)");
  }
  ~SqliteTable() { sqlite3_close(db_); }
  // Copying is deleted because the destructor closes db_, and a copy would close the same handle a
  // second time.
  SqliteTable(const SqliteTable&) = delete;
  SqliteTable& operator=(const SqliteTable&) = delete;

  void Insert(const SearchRow& row) {
    // N is written between quotes as it stands; SetUp fills it only with the letters 'a' to 'd'.
    Exec("INSERT INTO t VALUES (" + std::to_string(row.ID) + ", " + Number(row.A) + ", " + Number(row.B) +
         ", '" + row.N + "')");
  }
  // Each row as its key (text of the key columns) and ID.
  std::vector<std::pair<std::string, int32_t>> Select(const std::string& where, const Order& order) {
    // The key starts as an empty string and adds '|' and each column's text, with 'null' for a
    // null. For example, A = 3 and B null give "|3|null", the same form as the fixture's Key. The
    // text is never NULL, so column 0 always has a pointer.
    std::string key = "''";
    for (const char* column : order.key_columns)
      key += " || '|' || COALESCE(" + std::string(column) + ", 'null')";
    // An empty where gives no WHERE clause, so every row is selected, as in the first round of the
    // distinct test.
    const std::string sql = "SELECT " + key + ", ID FROM t" + (where.empty() ? "" : " WHERE " + where) +
                            " ORDER BY " + order.order_by;
    std::vector<std::pair<std::string, int32_t>> rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                        sqlite3_column_int(statement, 1));
    }
    sqlite3_finalize(statement);
    return rows;
  }
  // Gives the first column of the first row, or -1 when the statement returns no row.
  int64_t Count(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    int64_t count = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
  }

 private:
  // An empty optional becomes SQL NULL, so SQLite's comparisons drop the row just as the engine
  // must.
  static std::string Number(std::optional<int32_t> value) { return value ? std::to_string(*value) : "NULL"; }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    // The error text is shown only on failure; sqlite3_free does nothing when error is null.
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
  }
  sqlite3* db_ = nullptr;
};

// Consecutive rows with equal keys form one group; groups must come in the same order and hold
// the same rows.
using Groups = std::vector<std::pair<std::string, std::set<int32_t>>>;

// Only neighbouring equal keys merge. For example, ("|1",5), ("|1",3), ("|2",4) give
// [("|1",{3,5}), ("|2",{4})]. A key that comes back later starts a new group, so a misplaced row
// still fails the comparison.
Groups Grouped(const std::vector<std::pair<std::string, int32_t>>& rows) {
  Groups groups;
  for (const auto& [key, id] : rows) {
    if (groups.empty() || groups.back().first != key) groups.push_back({key, {}});
    groups.back().second.insert(id);
  }
  return groups;
}

// The parameter is true for a disk table and false for a MEMORY table, as the suite's names show.
class TableSearchSqliteTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    fixture_ = std::make_unique<SearchTableFixture>(GetParam());
    // A fixed seed for each parameter makes every run repeat the same data, while the memory and
    // disk runs get different data.
    std::mt19937 random(GetParam() ? 4711 : 1812);
    // IDs 1 to 240 are shuffled, so the insertion order, and with it the physical and rowid order,
    // differs from the order by ID.
    std::vector<int32_t> ids(240);
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int32_t>(i) + 1;
    std::shuffle(ids.begin(), ids.end(), random);
    // A draw of 0 out of 0..9 gives a null, about one value in ten; otherwise the value is uniform
    // in 0..high.
    const auto maybe = [&](int high) -> std::optional<int32_t> {
      if (std::uniform_int_distribution<int>(0, 9)(random) == 0) return std::nullopt;
      return std::uniform_int_distribution<int32_t>(0, high)(random);
    };
    for (const int32_t id : ids) {
      SearchRow row;
      row.ID = id;
      row.A = maybe(9);
      row.B = maybe(19);
      // N has one to three letters from 'a' to 'd', so many rows share a key under ByN.
      const int length = std::uniform_int_distribution<int>(1, 3)(random);
      for (int i = 0; i < length; ++i)
        row.N += static_cast<char>('a' + std::uniform_int_distribution<int>(0, 3)(random));
      fixture_->Insert(row);
      sqlite_.Insert(row);
    }
    // The query generator gets its own fixed seed, so the queries do not depend on how many draws
    // building the data took.
    random_.seed(GetParam() ? 99 : 7);
  }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Each term is valid both as an engine condition and as SQLite WHERE text. In the second case
  // the constant stands on the left, so reversed comparisons such as "5 < B" are covered too.
  std::string RandomTerm() {
    static const char* kOperators[] = {"=", "<", "<=", ">", ">="};
    const std::string op = kOperators[Pick(0, 4)];
    switch (Pick(0, 4)) {
      case 0:
        return "A " + op + " " + std::to_string(Pick(0, 9));
      case 1:
        return std::to_string(Pick(0, 19)) + " " + op + " B";
      case 2:
        return "ID " + op + " " + std::to_string(Pick(1, 240));
      case 3:
        return "B " + op + " " + std::to_string(Pick(0, 19));
      default: {
        std::string text(1, static_cast<char>('a' + Pick(0, 3)));
        if (Pick(0, 1) == 1) text += static_cast<char>('a' + Pick(0, 3));
        return "N " + op + " '" + text + "'";
      }
    }
  }
  std::string RandomFilter() {
    std::string filter = RandomTerm();
    // Adds zero to two more terms, giving one to three terms joined by AND.
    for (int terms = Pick(0, 2); terms > 0; --terms) filter += " AND " + RandomTerm();
    return filter;
  }

  // Our rows stepping from the start in the cursor's order, forward or backward (then reversed).
  std::vector<std::pair<std::string, int32_t>> Step(TQVXCursor& cursor, const Order& order, bool forward) {
    std::vector<std::pair<std::string, int32_t>> rows;
    if (forward) {
      cursor.First();
    } else {
      cursor.Last();
    }
    while (fixture_->Table().GetRecord(cursor, forward ? gmNext : gmPrior) == grOK) {
      rows.emplace_back(fixture_->Key(cursor, order.key_columns), fixture_->ID(cursor));
      // The table has 240 rows, so a cursor that never reaches its end stops here and the
      // comparison fails instead of looping forever.
      if (rows.size() > 1000) break;
    }
    if (!forward) std::reverse(rows.begin(), rows.end());
    return rows;
  }

  void ExpectSameRows(TQVXCursor& cursor, const Order& order, const std::string& where,
                      const std::string& what) {
    // Both sides are grouped because neither the index nor ORDER BY fixes the order of rows with
    // equal keys.
    const Groups expected = Grouped(sqlite_.Select(where, order));
    EXPECT_EQ(Grouped(Step(cursor, order, true)), expected) << what << " forward, order " << order.order_by;
    EXPECT_EQ(Grouped(Step(cursor, order, false)), expected) << what << " backward, order " << order.order_by;
    int64_t count = 0;
    for (const auto& group : expected) count += static_cast<int64_t>(group.second.size());
    // The record count must equal the total of rows over all groups.
    EXPECT_EQ(fixture_->Table().GetRecordCount(cursor), count) << what << ", order " << order.order_by;
  }

  // The first row of our search must lie in SQLite's first group (none: nothing found).
  void ExpectFirstGroup(bool found, TQVXCursor& cursor, const Order& order, const std::string& where,
                        const std::string& what) {
    const Groups expected = Grouped(sqlite_.Select(where, order));
    // ASSERT_ leaves only this helper. The found flag must agree with whether SQLite returns any
    // row.
    ASSERT_EQ(found, !expected.empty()) << what << ", order " << order.order_by;
    if (!found) return;
    // gmCurrent reads the row that the search left the cursor on.
    ASSERT_EQ(fixture_->Table().GetRecord(cursor, gmCurrent), grOK);
    // Any row of the first group is accepted, because rows with equal keys have no fixed order.
    EXPECT_EQ(expected.front().second.count(fixture_->ID(cursor)), 1u)
        << what << ", order " << order.order_by;
  }

  void CheckFilters(bool with_indexes) {
    for (const Order& order : kOrders) {
      // Once the indexes are dropped, only the physical order remains.
      if (!with_indexes && order.index[0] != '\0') continue;
      TQVXCursor& cursor = fixture_->NewCursor(order.index);
      for (int round = 0; round < 12; ++round) {
        const std::string filter = RandomFilter();
        cursor.SetFilterExpression(std::make_unique<TQVXCursorCondition>(cursor, filter, false, false));
        ExpectSameRows(cursor, order, filter, "filter " + filter);
        // The filter is cleared before Locate, so Locate is checked over all rows against the
        // located condition alone.
        cursor.SetFilterExpression(nullptr);
        const std::string located = RandomFilter();
        TQVXCursorCondition condition(cursor, located, false, false);
        ExpectFirstGroup(fixture_->Table().Locate(cursor, &condition), cursor, order, located,
                         "locate " + located);
      }
      fixture_->CloseCursor(cursor);
    }
  }

  // The SQL of the (A, B DESC) key compared with (a, b) over key_fields columns: -1, 0 or 1,
  // nulls first in A and last in B, as the index orders them.
  static std::string KeyCompare(int a, int b, int key_fields) {
    const std::string first = "(CASE WHEN A IS NULL THEN -1 WHEN A < " + std::to_string(a) +
                              " THEN -1 WHEN A > " + std::to_string(a) + " THEN 1 ELSE 0 END)";
    if (key_fields == 1) return first;
    const std::string second = "(CASE WHEN B IS NULL THEN 1 WHEN B < " + std::to_string(b) +
                               " THEN 1 WHEN B > " + std::to_string(b) + " THEN -1 ELSE 0 END)";
    return "(CASE WHEN " + first + " <> 0 THEN " + first + " ELSE " + second + " END)";
  }

  std::unique_ptr<SearchTableFixture> fixture_;
  SqliteTable sqlite_;
  std::mt19937 random_;
};

TEST_P(TableSearchSqliteTest, FiltersAndLocateMatchSqlite) {
  CheckFilters(true);
}

TEST_P(TableSearchSqliteTest, FiltersAndLocateMatchSqliteWithoutIndexes) {
  fixture_->DropIndexes();
  CheckFilters(false);
}

TEST_P(TableSearchSqliteTest, RangesOnACompositeIndexMatchSqlite) {
  const Order& order = kOrders[2];
  TQVXCursor& cursor = fixture_->NewCursor(order.index);
  for (int round = 0; round < 40; ++round) {
    const int start_fields = Pick(1, 2);
    const int end_fields = Pick(1, 2);
    const int a1 = Pick(0, 9);
    // The lower bound a1 - 2 lets the end fall before the start at times, so empty ranges are
    // tested too.
    const int a2 = Pick(a1 > 2 ? a1 - 2 : 0, 9);
    const int b1 = Pick(0, 19);
    const int b2 = Pick(0, 19);
    const bool start_exclusive = Pick(0, 1) == 1;
    const bool end_exclusive = Pick(0, 1) == 1;
    std::vector<uint8_t> start = fixture_->KeyBuffer(cursor, a1, b1);
    std::vector<uint8_t> end = fixture_->KeyBuffer(cursor, a2, b2);
    // A nullptr bound leaves that side open. In round 24 both conditions hold, so the range is
    // open at both ends.
    const bool open_start = round % 7 == 3;
    const bool open_end = round % 5 == 4;
    cursor.SetRange(open_start ? nullptr : start.data(), open_end ? nullptr : end.data(), start_fields,
                    end_fields, start_exclusive, end_exclusive);
    // "1 = 1" lets each bound and the filter be appended the same way with " AND ".
    std::string where = "1 = 1";
    if (!open_start)
      where += " AND " + KeyCompare(a1, b1, start_fields) + (start_exclusive ? " > 0" : " >= 0");
    if (!open_end) where += " AND " + KeyCompare(a2, b2, end_fields) + (end_exclusive ? " < 0" : " <= 0");
    std::string filter;
    // Odd rounds add a filter, so the range and the filter must combine.
    if (round % 2 == 1) {
      filter = RandomFilter();
      cursor.SetFilterExpression(std::make_unique<TQVXCursorCondition>(cursor, filter, false, false));
      where += " AND " + filter;
    }
    ExpectSameRows(cursor, order, where, "range " + where);
    cursor.SetFilterExpression(nullptr);
    cursor.ClearRange();
  }
  fixture_->CloseCursor(cursor);
}

TEST_P(TableSearchSqliteTest, FindKeyFindsTheFirstKeyOfItsKindInIndexOrder) {
  const Order& order = kOrders[2];
  TQVXCursor& cursor = fixture_->NewCursor(order.index);
  struct KindSql {
    TQVXScanConditionKind kind;
    const char* sql;
  };
  // Each kind compares KeyCompare with 0. For sckLess and sckLessOrEqual, SQLite's first group is
  // the smallest key in the index, not the largest key below the search key.
  const KindSql kinds[] = {{sckEqual, " = 0"},
                           {sckGreater, " > 0"},
                           {sckGreaterOrEqual, " >= 0"},
                           {sckLess, " < 0"},
                           {sckLessOrEqual, " <= 0"}};
  for (int round = 0; round < 30; ++round) {
    const int a = Pick(0, 9);
    const int b = Pick(0, 19);
    const int key_fields = Pick(1, 2);
    std::vector<uint8_t> key = fixture_->KeyBuffer(cursor, a, b);
    cursor.SetSearchKey(key.data(), key_fields);
    // round % 5 cycles through the kinds, each used six times in the 30 rounds.
    const KindSql& kind = kinds[round % 5];
    const std::string where = KeyCompare(a, b, key_fields) + kind.sql;
    ExpectFirstGroup(fixture_->Table().FindKey(cursor, kind.kind), cursor, order, where, "find key " + where);
  }
  cursor.SetSearchKey(nullptr, cursor.SearchKeyFieldCount());
  fixture_->CloseCursor(cursor);
}

TEST_P(TableSearchSqliteTest, DistinctSteppingGivesEachLeadingKeyOnce) {
  const Order& order = kOrders[2];
  TQVXCursor& cursor = fixture_->NewCursor(order.index);
  // Same index, but the key is A alone and SQLite orders by A. SQLite puts NULL first in ascending
  // order, as the index does for A, so each A value, null included, is one expected group.
  const Order leading{"ByAB", "A", {"A"}};
  for (int round = 0; round < 8; ++round) {
    std::string where;
    if (round > 0) {
      where = RandomFilter();
      cursor.SetFilterExpression(std::make_unique<TQVXCursorCondition>(cursor, where, false, false));
    }
    // One distinct field makes stepping yield one row for each value of A.
    cursor.SetDistinctFieldCount(1);
    std::vector<std::string> expected;
    for (const auto& group : Grouped(sqlite_.Select(where, leading))) expected.push_back(group.first);
    for (const bool forward : {true, false}) {
      std::vector<std::string> keys;
      for (const auto& row : Step(cursor, leading, forward)) keys.push_back(row.first);
      EXPECT_EQ(keys, expected) << "distinct where " << where << (forward ? " forward" : " backward");
    }
    // With distinct stepping, the count is the number of distinct A values, not the number of
    // rows.
    EXPECT_EQ(fixture_->Table().GetRecordCount(cursor), static_cast<int64_t>(expected.size())) << where;
    cursor.SetDistinctFieldCount(0);
    cursor.SetFilterExpression(nullptr);
  }
  fixture_->CloseCursor(cursor);
}

// The false and true parameters appear as Memory and Disk in the test names.
INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, TableSearchSqliteTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Disk" : "Memory";
                         });

}  // namespace
}  // namespace qvx
