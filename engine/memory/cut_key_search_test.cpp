// Searches over indexes that cut a text column short. Such an index orders its entries by the
// cut part of the text first and by the full values only among equal cut parts, and with case or
// punctuation mattering that is not the order of the full values ("b c" sorts before "B Bbc" by
// its first two characters, after it by the whole text). Ranges, FindKey, distinct stepping,
// counts and record numbers must still compare the full values: every case is checked against a
// walk over all rows with the index's own full-key comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/memory/testing/memory_test_support.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::AddIndexDef;
using testing::MemoryTableFixture;
using testing::TestCursor;

// The orders under test: a text cut to two bytes with case mattering or not, descending, as
// the second column, and the same text uncut.
const char* const kIndexes[] = {"ByCylUnitCut", "ByCylUnitCutNoCase", "ByCylDescUnitCut", "ByUnitCylCut",
                                "ByCylUnit"};

// A key of the table: the cylinder text and the unit number (either may be null).
struct Key {
  std::optional<std::string> cylinder;
  std::optional<int32_t> unit;
};

struct Range {
  std::optional<Key> start;
  std::optional<Key> end;
  int32_t start_fields = 2;
  int32_t end_fields = 2;
  bool start_exclusive = false;
  bool end_exclusive = false;
};

class CutKeySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TQVXFieldDefs fields;
    AddFields(fields, {{"ID", qftInteger}, {"Cylinder", qftString, 8}, {"Unit", qftInteger}});
    TQVXIndexDefs indexes;
    AddIndexDef(indexes, "ByID", {{"ID"}}, true);
    AddIndexDef(indexes, "ByCylUnitCut", {{"Cylinder", false, false, 2}, {"Unit"}});
    AddIndexDef(indexes, "ByCylUnitCutNoCase", {{"Cylinder", false, true, 2}, {"Unit"}});
    AddIndexDef(indexes, "ByCylDescUnitCut", {{"Cylinder", true, false, 2}, {"Unit"}});
    AddIndexDef(indexes, "ByUnitCylCut", {{"Unit"}, {"Cylinder", false, false, 2}});
    AddIndexDef(indexes, "ByCylUnit", {{"Cylinder"}, {"Unit"}});
    fixture_.Create("LinerReadings", fields, indexes, TQVXConstraintDefs{});
  }

  void Insert(int32_t id, const Key& key) {
    TestCursor& cursor = fixture_.Cursor();
    cursor.ClearRecord();
    fixture_.Set(cursor, "ID", id);
    Fill(key, cursor.RecordBuffer());
    ASSERT_TRUE(fixture_.Table().InsertRecord(cursor));
  }

  void Fill(const Key& key, uint8_t* buffer) {
    if (key.cylinder) {
      SetRecordFieldData(fixture_.FieldNo("Cylinder"), fixture_.Fields(), key.cylinder->c_str(), buffer);
    } else {
      SetRecordFieldData(fixture_.FieldNo("Cylinder"), fixture_.Fields(), nullptr, buffer);
    }
    if (key.unit) {
      SetRecordFieldData(fixture_.FieldNo("Unit"), fixture_.Fields(), &*key.unit, buffer);
    } else {
      SetRecordFieldData(fixture_.FieldNo("Unit"), fixture_.Fields(), nullptr, buffer);
    }
  }

  // A key buffer of the cursor holding the key.
  std::vector<uint8_t> KeyBuffer(TestCursor& cursor, const Key& key) {
    std::vector<uint8_t> buffer(static_cast<size_t>(cursor.KeySize()), 0);
    cursor.InitKeyBuffer(buffer.data());
    Fill(key, buffer.data());
    return buffer;
  }

  // Every row in the index's order, as its ID and its record.
  struct Row {
    int32_t id;
    std::vector<uint8_t> record;
  };
  std::vector<Row> AllRows(TestCursor& cursor) {
    std::vector<Row> rows;
    cursor.First();
    while (fixture_.Table().GetRecord(cursor, gmNext) == grOK) {
      rows.push_back(
          {fixture_.Get<int32_t>(cursor, "ID"),
           std::vector<uint8_t>(cursor.RecordBuffer(), cursor.RecordBuffer() + cursor.RecordBufferSize())});
    }
    return rows;
  }

  TQVXIndex& Index(const TestCursor& cursor) {
    return fixture_.Table().IndexManager()->GetIndex(cursor.IndexID());
  }

  // The IDs the cursor steps through from the start; each step a fresh search from the current
  // record when by_scan is set, else answered by the filter bitmap. Backward walks come reversed.
  std::vector<int32_t> Walk(TestCursor& cursor, bool forward, bool by_scan, bool check_rec_no) {
    std::vector<int32_t> ids;
    if (forward) {
      cursor.First();
    } else {
      cursor.Last();
    }
    for (;;) {
      if (by_scan) cursor.ResetFilterBitmap();
      if (fixture_.Table().GetRecord(cursor, forward ? gmNext : gmPrior) != grOK) break;
      ids.push_back(fixture_.Get<int32_t>(cursor, "ID"));
      if (check_rec_no) {
        EXPECT_EQ(fixture_.Table().GetRecNo(cursor), static_cast<int64_t>(ids.size()));
      }
      if (ids.size() > 1000) break;
    }
    if (!forward) std::reverse(ids.begin(), ids.end());
    return ids;
  }

  // The rows of the range by brute force: all rows in index order, each compared by the index's
  // full-key comparison with both ends.
  std::vector<int32_t> Expected(TestCursor& cursor, const std::vector<Row>& rows, const Range& range,
                                const std::vector<uint8_t>& start, const std::vector<uint8_t>& end) {
    TQVXIndex& index = Index(cursor);
    std::vector<int32_t> ids;
    for (const Row& row : rows) {
      if (range.start) {
        const int32_t c = index.CompareRecordKeys(row.record.data(), start.data(), range.start_fields);
        if (range.start_exclusive ? c <= 0 : c < 0) continue;
      }
      if (range.end) {
        const int32_t c = index.CompareRecordKeys(row.record.data(), end.data(), range.end_fields);
        if (range.end_exclusive ? c >= 0 : c > 0) continue;
      }
      ids.push_back(row.id);
    }
    return ids;
  }

  void ExpectRange(TestCursor& cursor, const Range& range, const std::string& what) {
    cursor.ClearRange();
    const std::vector<Row> rows = AllRows(cursor);
    const std::vector<uint8_t> start = range.start ? KeyBuffer(cursor, *range.start) : std::vector<uint8_t>();
    const std::vector<uint8_t> end = range.end ? KeyBuffer(cursor, *range.end) : std::vector<uint8_t>();
    const std::vector<int32_t> expected = Expected(cursor, rows, range, start, end);
    cursor.SetRange(range.start ? start.data() : nullptr, range.end ? end.data() : nullptr,
                    range.start_fields, range.end_fields, range.start_exclusive, range.end_exclusive);
    EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), static_cast<int64_t>(expected.size())) << what;
    EXPECT_EQ(Walk(cursor, true, false, true), expected) << what << ", forward by bitmap";
    EXPECT_EQ(Walk(cursor, false, false, false), expected) << what << ", backward by bitmap";
    EXPECT_EQ(Walk(cursor, true, true, false), expected) << what << ", forward by scans";
    EXPECT_EQ(Walk(cursor, false, true, false), expected) << what << ", backward by scans";
    cursor.ClearRange();
  }

  // The text of the cylinder (column 0) or the unit (column 1) of a record, "null" for a null.
  std::string LeadingKey(const uint8_t* record, int32_t column) {
    const int32_t field_no = fixture_.FieldNo(column == 0 ? "Cylinder" : "Unit");
    if (IsFieldNull(record, field_no)) return "null";
    if (column == 1) {
      int32_t unit = 0;
      GetRecordFieldData(field_no, fixture_.Fields(), &unit, record);
      return std::to_string(unit);
    }
    const TQVXFieldDef& def = *fixture_.Fields().GetFieldDef(field_no);
    const char* at = reinterpret_cast<const char*>(record + def.BufferOffset());
    return std::string(at, strnlen(at, static_cast<size_t>(def.BufferSize())));
  }

  static std::string Describe(const std::optional<Key>& key) {
    if (!key) return "open";
    return "{" + (key->cylinder ? "'" + *key->cylinder + "'" : std::string("null")) + ", " +
           (key->unit ? std::to_string(*key->unit) : std::string("null")) + "}";
  }
  static std::string Describe(const Range& range, const char* index) {
    return std::string(index) + " from " + Describe(range.start) + "/" + std::to_string(range.start_fields) +
           (range.start_exclusive ? " exclusive" : "") + " to " + Describe(range.end) + "/" +
           std::to_string(range.end_fields) + (range.end_exclusive ? " exclusive" : "");
  }

  // Rows drawn from a few texts of the letters b, B, a, A, '-', ' ' and c, each used with several
  // units, and now and then a null; the texts become the keys of the searches too.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string Text() {
    static const char kLetters[] = {'b', 'B', 'a', 'A', '-', ' ', 'c'};
    std::string text;
    for (int n = Pick(1, 5); n > 0; --n) text += kLetters[Pick(0, 6)];
    return text;
  }
  std::vector<Key> InsertRandomRows(int32_t& id, int texts, int rows) {
    std::vector<Key> keys;
    for (int n = 0; n < texts; ++n) {
      Key key{Text(), Pick(0, 3)};
      if (Pick(0, 11) == 0) key.cylinder.reset();
      keys.push_back(key);
    }
    for (int n = 0; n < rows; ++n) {
      Key key = keys[static_cast<size_t>(Pick(0, texts - 1))];
      if (Pick(0, 1) == 0) key.unit = Pick(0, 3);
      Insert(++id, key);
    }
    return keys;
  }
  // One of the keys, its text or unit now and then replaced.
  Key RandomKey(const std::vector<Key>& keys) {
    Key key = keys[static_cast<size_t>(Pick(0, static_cast<int>(keys.size()) - 1))];
    if (Pick(0, 2) == 0) key.cylinder = Text();
    if (Pick(0, 2) == 0) key.unit = Pick(0, 3);
    return key;
  }
  Range RandomRange(const std::vector<Key>& keys) {
    Range range;
    if (Pick(0, 5) != 0) range.start = RandomKey(keys);
    if (Pick(0, 5) != 0) range.end = RandomKey(keys);
    range.start_fields = Pick(1, 2);
    range.end_fields = Pick(1, 2);
    range.start_exclusive = Pick(0, 1) == 1;
    range.end_exclusive = Pick(0, 1) == 1;
    return range;
  }

  TestCursor& CursorOn(const char* index) {
    TestCursor& cursor = fixture_.NewCursor();
    cursor.SetIndexID(fixture_.IndexID(index));
    return cursor;
  }

  MemoryTableFixture fixture_;
  std::mt19937 random_{20261213};
};

// The rows and ranges of the report, on every order.
TEST_F(CutKeySearchTest, RangesCompareFullKeysWhereTheIndexCutsTheText) {
  const Key rows[] = {{"B Bbc", 0}, {"b c", 6}, {"b c", 7}, {"bBA", 0},        {"BB--", 7},
                      {"BB--", 8},  {"a", 1},   {"c", 1},   {std::nullopt, 3}, {"bb", std::nullopt}};
  int32_t id = 0;
  for (const Key& row : rows) Insert(++id, row);
  struct Case {
    Range range;
    const char* note;
  };
  const Case cases[] = {
      {{Key{"b c", 6}, std::nullopt, 2, 2, true, false}, "a row whose key lies below an exclusive low end"},
      {{Key{"BB--", 7}, std::nullopt, 2, 2, false, false}, "a row inside the range after a cut tie"},
      {{Key{"BB--", 7}, Key{"bBA", 0}, 2, 2, true, false}, "both ends"},
      {{Key{"b c", 0}, Key{"BB--", 0}, 1, 1, false, true}, "one key field, exclusive end"},
      {{std::nullopt, Key{"bBA", 0}, 2, 1, false, true}, "open start"},
      {{Key{"B", 0}, Key{"bb", 9}, 1, 2, true, true}, "a short start key"},
  };
  for (const char* index : kIndexes) {
    TestCursor& cursor = CursorOn(index);
    for (const Case& c : cases) ExpectRange(cursor, c.range, Describe(c.range, index) + ": " + c.note);
  }
  // The report's two rows by name: {'B Bbc', 0} (ID 1) lies below {'b c', 6}, and {'bBA', 0} (ID 4)
  // lies above {'BB--', 7}.
  const auto contains = [](const std::vector<int32_t>& ids, int32_t wanted) {
    return std::find(ids.begin(), ids.end(), wanted) != ids.end();
  };
  TestCursor& cursor = CursorOn("ByCylUnitCut");
  const std::vector<uint8_t> low = KeyBuffer(cursor, {"b c", 6});
  cursor.SetRange(low.data(), nullptr, 2, 2, true, false);
  EXPECT_FALSE(contains(Walk(cursor, true, false, false), 1));
  const std::vector<uint8_t> from = KeyBuffer(cursor, {"BB--", 7});
  cursor.SetRange(from.data(), nullptr, 2, 2, false, false);
  EXPECT_TRUE(contains(Walk(cursor, true, false, false), 4));
  cursor.ClearRange();
  Index(cursor).CheckIntegrity(0);
}

// Random ranges over a small table of repeated and case-variant keys, drawn afresh for each seed.
TEST_F(CutKeySearchTest, RandomRangesMatchABruteForceWalk) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    random_.seed(seed);
    fixture_.Table().EmptyTable(&fixture_.Cursor());
    int32_t id = 0;
    const std::vector<Key> keys = InsertRandomRows(id, 5, 24);
    for (const char* index : kIndexes) {
      TestCursor& cursor = CursorOn(index);
      for (int round = 0; round < 3; ++round) {
        const Range range = RandomRange(keys);
        ExpectRange(cursor, range, "seed " + std::to_string(seed) + ", " + Describe(range, index));
      }
      fixture_.Table().CloseTable(cursor);
    }
  }
}

// FindKey lands on the first row in the cursor's order whose full key meets the kind; distinct
// stepping gives each key once in the index's own order, inside a range as well.
TEST_F(CutKeySearchTest, FindKeyAndDistinctSteppingOverCutKeys) {
  int32_t id = 0;
  std::vector<Key> keys;
  for (int n = 0; n < 6; ++n) {
    const std::vector<Key> more = InsertRandomRows(id, 4, 10);
    keys.insert(keys.end(), more.begin(), more.end());
  }
  struct KindTest {
    TQVXScanConditionKind kind;
    bool (*holds)(int32_t);
  };
  const KindTest kinds[] = {{sckEqual, [](int32_t c) { return c == 0; }},
                            {sckLess, [](int32_t c) { return c < 0; }},
                            {sckGreater, [](int32_t c) { return c > 0; }},
                            {sckLessOrEqual, [](int32_t c) { return c <= 0; }},
                            {sckGreaterOrEqual, [](int32_t c) { return c >= 0; }}};
  for (const char* index : kIndexes) {
    TestCursor& cursor = CursorOn(index);
    const std::vector<Row> rows = AllRows(cursor);
    TQVXIndex& order = Index(cursor);
    for (int round = 0; round < 20; ++round) {
      const KindTest& kind = kinds[round % 5];
      const Key key = RandomKey(keys);
      const int32_t fields = Pick(1, 2);
      const std::vector<uint8_t> buffer = KeyBuffer(cursor, key);
      std::optional<int32_t> expected;
      for (const Row& row : rows) {
        if (kind.holds(order.CompareRecordKeys(row.record.data(), buffer.data(), fields))) {
          expected = row.id;
          break;
        }
      }
      cursor.SetSearchKey(buffer.data(), fields);
      const bool found = fixture_.Table().FindKey(cursor, kind.kind);
      const std::string what = std::string(index) + " kind " + std::to_string(kind.kind) + " key " +
                               Describe(key) + "/" + std::to_string(fields);
      ASSERT_EQ(found, expected.has_value()) << what;
      if (found) {
        ASSERT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK) << what;
        EXPECT_EQ(fixture_.Get<int32_t>(cursor, "ID"), *expected) << what;
      }
    }
    // An equality still seeks its key: equal texts share their cut part, so no record is read.
    std::vector<uint8_t> existing(static_cast<size_t>(cursor.KeySize()), 0);
    cursor.InitKeyBuffer(existing.data());
    std::memcpy(existing.data(), rows[rows.size() / 2].record.data(), static_cast<size_t>(cursor.DataSize()));
    cursor.SetSearchKey(existing.data(), 2);
    const int64_t reads = fixture_.Table().RecordsRead();
    EXPECT_TRUE(fixture_.Table().FindKey(cursor, sckEqual)) << index;
    EXPECT_EQ(fixture_.Table().RecordsRead() - reads, 0) << index;
    cursor.SetSearchKey(nullptr, cursor.SearchKeyFieldCount());

    // Distinct stepping over the first column, without and with a range.
    const int32_t first_column = fixture_.IndexID(index) == fixture_.IndexID("ByUnitCylCut") ? 1 : 0;
    for (int round = 0; round < 6; ++round) {
      std::optional<Range> range;
      std::vector<uint8_t> start, end;
      std::vector<int32_t> in_range;
      if (round > 0) {
        range = RandomRange(keys);
        start = range->start ? KeyBuffer(cursor, *range->start) : std::vector<uint8_t>();
        end = range->end ? KeyBuffer(cursor, *range->end) : std::vector<uint8_t>();
        in_range = Expected(cursor, rows, *range, start, end);
        cursor.SetRange(range->start ? start.data() : nullptr, range->end ? end.data() : nullptr,
                        range->start_fields, range->end_fields, range->start_exclusive, range->end_exclusive);
      } else {
        for (const Row& row : rows) in_range.push_back(row.id);
      }
      // The first of each run of equal leading keys among the rows in range, in index order.
      std::vector<std::string> expected;
      const Row* previous = nullptr;
      for (const Row& row : rows) {
        if (std::find(in_range.begin(), in_range.end(), row.id) == in_range.end()) continue;
        if (previous == nullptr ||
            order.CompareRecordKeys(previous->record.data(), row.record.data(), 1) != 0)
          expected.push_back(LeadingKey(row.record.data(), first_column));
        previous = &row;
      }
      cursor.SetDistinctFieldCount(1);
      const std::string what =
          std::string(index) + " distinct" + (range ? " in " + Describe(*range, index) : std::string());
      EXPECT_EQ(fixture_.Table().GetRecordCount(cursor), static_cast<int64_t>(expected.size())) << what;
      for (const bool by_scan : {false, true}) {
        for (const bool forward : {true, false}) {
          std::vector<std::string> stepped;
          for (const int32_t stepped_id : Walk(cursor, forward, by_scan, false)) {
            const auto at =
                std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.id == stepped_id; });
            stepped.push_back(LeadingKey(at->record.data(), first_column));
          }
          EXPECT_EQ(stepped, expected)
              << what << (forward ? " forward" : " backward") << (by_scan ? " by scans" : " by bitmap");
        }
      }
      cursor.SetDistinctFieldCount(0);
      cursor.ClearRange();
    }
  }
}

}  // namespace
}  // namespace qvx
