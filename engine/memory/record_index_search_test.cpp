// The record index's scans between a start and a stop condition, its estimates, and the
// clearing of duplicate keys in a bitmap kept in index order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/schema/scan_search_conditions.h"
#include "engine/table/btree_record_index.h"
#include "engine/table/record_bitmap.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::AddIndexDef;
using testing::EngineErrorOf;
using testing::MemoryTableFixture;
using testing::TestCursor;

// Twenty rows with IDs 1 to 20 and names N0 to N3, searched through a unique-ID index and a
// Name-then-ID index.
class RecordIndexSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TQVXFieldDefs fields;
    AddFields(fields, {{"ID", qftInteger}, {"Name", qftString, 10}});
    TQVXIndexDefs indexes;
    AddIndexDef(indexes, "ByID", {{"ID"}}, true);
    AddIndexDef(indexes, "ByNameID", {{"Name"}, {"ID"}});
    fixture_.Create("Marks", fields, indexes, TQVXConstraintDefs{});
    TestCursor& cursor = fixture_.Cursor();
    for (int32_t id = 1; id <= 20; ++id) {
      cursor.ClearRecord();
      fixture_.Set(cursor, "ID", id);
      // Names cycle N1, N2, N3, N0 by ID, so each name holds five IDs: N0 has 4, 8, 12, 16 and 20.
      fixture_.SetText(cursor, "Name", "N" + std::to_string(id % 4));
      ASSERT_TRUE(fixture_.Table().InsertRecord(cursor));
    }
  }

  TQVXIndex& Index(const char* name) {
    return fixture_.Table().IndexManager()->GetIndex(fixture_.IndexID(name));
  }

  // A condition whose key buffer is a record buffer holding the key values.
  std::unique_ptr<TQVXScanSearchCondition> Condition(TQVXScanConditionKind kind, int32_t key_fields,
                                                     const char* name, int32_t id, bool partial = false) {
    auto condition = std::make_unique<TQVXScanSearchCondition>(false);
    condition->Kind = kind;
    // Only the first key_fields index columns are compared, so the ID written for a one-column
    // Name condition such as ("N2", 0) takes no part.
    condition->KeyFieldCount = key_fields;
    condition->PartialKey = partial ? 1 : 0;
    condition->KeySize = fixture_.Cursor().DataSize();
    condition->KeyBuffer = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(condition->KeySize));
    // A null name leaves the Name field of the key buffer unset, for conditions on the ID index
    // alone.
    if (name != nullptr) {
      SetRecordFieldData(fixture_.FieldNo("Name"), fixture_.Fields(), name, condition->KeyBuffer);
    }
    SetRecordFieldData(fixture_.FieldNo("ID"), fixture_.Fields(), &id, condition->KeyBuffer);
    return condition;
  }

  std::vector<int32_t> Scan(TQVXIndex& index, bool forward, const TQVXScanSearchCondition* start,
                            const TQVXScanSearchCondition* stop) {
    std::vector<int32_t> ids;
    auto state = index.NewSearchState();
    TQVXRecordID record_id;
    TestCursor& cursor = fixture_.Cursor();
    bool restart = true;
    // restart is true only on the first call; later calls continue from the position kept in state
    // until SearchKey returns false.
    while (index.SearchKey(0, restart, forward, start, stop, cursor.RecordBuffer(), record_id, state.get())) {
      restart = false;
      // The found record ID positions the cursor so that GetRecord with gmCurrent reads that row.
      cursor.RestorePosition(TQVXCursorPosition{record_id, 0, 0});
      EXPECT_EQ(fixture_.Table().GetRecord(cursor, gmCurrent), grOK);
      ids.push_back(fixture_.Get<int32_t>(cursor, "ID"));
    }
    return ids;
  }

  MemoryTableFixture fixture_;
};

TEST_F(RecordIndexSearchTest, ScansBetweenStartAndStopBothWays) {
  TQVXIndex& by_id = Index("ByID");
  auto start = Condition(sckGreaterOrEqual, 1, nullptr, 5);
  auto stop = Condition(sckLessOrEqual, 1, nullptr, 9);
  EXPECT_EQ(Scan(by_id, true, start.get(), stop.get()), (std::vector<int32_t>{5, 6, 7, 8, 9}));
  auto backward_start = Condition(sckLessOrEqual, 1, nullptr, 9);
  // Going backward the roles swap: the scan starts at the upper bound and stops at the lower one.
  auto backward_stop = Condition(sckGreaterOrEqual, 1, nullptr, 5);
  EXPECT_EQ(Scan(by_id, false, backward_start.get(), backward_stop.get()),
            (std::vector<int32_t>{9, 8, 7, 6, 5}));
  auto greater = Condition(sckGreater, 1, nullptr, 17);
  // Without a stop condition the start condition bounds the scan from the other end as well.
  EXPECT_EQ(Scan(by_id, true, greater.get(), nullptr), (std::vector<int32_t>{18, 19, 20}));
  EXPECT_EQ(Scan(by_id, true, nullptr, nullptr).size(), 20u);

  // An equal condition on the first of two key columns, and a partial text key.
  TQVXIndex& by_name = Index("ByNameID");
  auto n2 = Condition(sckEqual, 1, "N2", 0);
  // Matches come in ID order because ID is the index's second column.
  EXPECT_EQ(Scan(by_name, true, n2.get(), nullptr), (std::vector<int32_t>{2, 6, 10, 14, 18}));
  auto prefix = Condition(sckEqual, 1, "N", 0, true);
  // A partial key "N" is a prefix of every name, so all 20 rows match.
  EXPECT_EQ(Scan(by_name, true, prefix.get(), nullptr).size(), 20u);

  // The range 5 to 9 holds five keys; the estimate only has to land within two of that.
  const int64_t estimate = by_id.EstimateKeyCount(0, *start, *stop, 20);
  EXPECT_GE(estimate, 3);
  EXPECT_LE(estimate, 7);
  EXPECT_EQ(by_id.ScanDirection(sckGreater), -1);
  EXPECT_EQ(by_id.ScanDirection(sckLessOrEqual), 1);
  EXPECT_EQ(by_id.ScanDirection(sckEqual), 0);

  TQVXRecordID record_id;
  EXPECT_EQ(EngineErrorOf([&] {
              // A null search state is refused with error 20077.
              by_id.SearchKey(0, true, true, nullptr, nullptr, nullptr, record_id, nullptr);
            }).NativeError(),
            20077);
  auto state = by_id.NewSearchState();
  ASSERT_TRUE(by_id.SearchKey(0, true, true, start.get(), stop.get(), nullptr, record_id, state.get()));
  EXPECT_EQ(EngineErrorOf([&] {
              // Restarting a state already in use by a scan raises 20078.
              by_id.SearchKey(0, true, true, start.get(), stop.get(), nullptr, record_id, state.get());
            }).NativeError(),
            20078);
  TQVXKeyPath path;
  // Each argument of CompareKeyPaths has its own null error: 10384 for the first, 10385 for the
  // second.
  EXPECT_EQ(EngineErrorOf([&] { by_id.CompareKeyPaths(nullptr, &path); }).NativeError(), 10384);
  EXPECT_EQ(EngineErrorOf([&] { by_id.CompareKeyPaths(&path, nullptr); }).NativeError(), 10385);
}

TEST_F(RecordIndexSearchTest, DuplicateBitsKeepTheFirstOfEachKeyPrefix) {
  auto& by_name = dynamic_cast<TQVXBTreeRecordIndex&>(Index("ByNameID"));
  const int32_t index_id = fixture_.IndexID("ByNameID");
  TQVXRecordBitmap bitmap(&fixture_.Table());
  // The bitmap is reset for this index, so its bits are set by key path in index order.
  fixture_.Table().ResetBitmap(bitmap, index_id);
  TQVXKeyPath path;
  for (bool more = by_name.Tree().GoFirst(0, path); more; more = by_name.Tree().GoNext(0, path)) {
    bitmap.SetBitAtKeyPath(index_id, path);
  }
  EXPECT_EQ(bitmap.Count(), 20);
  // Comparing only the first key column, Name, leaves one bit for each of the four names.
  by_name.ClearDuplicateBits(0, &bitmap, 1);
  EXPECT_EQ(bitmap.Count(), 4);
  // A null bitmap raises 20076.
  EXPECT_EQ(EngineErrorOf([&] { by_name.ClearDuplicateBits(0, nullptr, 1); }).NativeError(), 20076);
  // The first record of each name keeps its bit: ranks 1..4 name IDs 4, 1, 2, 3.
  std::vector<int32_t> kept;
  for (int64_t rank = 1; rank <= 4; ++rank) {
    TQVXKeyPath at;
    bitmap.KeyPathOfRank(index_id, at, rank);
    TQVXRecordID record_id;
    fixture_.Table().GetRecordIDAtKeyPath(0, index_id, at, record_id);
    kept.push_back(record_id.PageNo + 1);  // slot n holds ID n + 1
  }
  EXPECT_EQ(kept, (std::vector<int32_t>{4, 1, 2, 3}));
  // Including a record into a bitmap kept in index order discards the bits.
  bitmap.IncludeRecord(TQVXRecordID{0, 0});
  EXPECT_FALSE(bitmap.Built());
  EXPECT_EQ(bitmap.Count(), 0);
  // After the bits are discarded, a record not in the bitmap ranks -1.
  EXPECT_EQ(bitmap.RankOfRecord(TQVXRecordID{500, 0}), -1);
  EXPECT_THROW(TQVXRecordBitmap(nullptr), EQVXException);
}

// A bitmap of a few records keeps them as a list until it holds too many: every answer must be
// the bit array's, through the same steps, also once the list has moved into an array.
TEST_F(RecordIndexSearchTest, AFewRecordsAnswerAsTheBitArrayDoes) {
  TQVXMemoryTableData& table = fixture_.Table();
  const auto id_of = [&table](int64_t record_no) {
    TQVXRecordID record_id;
    table.RecordNoToRecordID(record_id, record_no);
    return record_id;
  };
  std::vector<std::pair<int64_t, bool>> steps = {{300, true}, {5, true},    {17, true}, {300, false},
                                                 {70, false}, {1000, true}, {2, true},  {5, true}};
  for (int64_t bit = 400; bit < 480; bit += 1) steps.push_back({bit, bit % 3 != 0});
  // Four steps leave 5 and 17, since 300 is set then cleared. Eight steps leave 2, 5, 17 and 1000,
  // with 5 set twice and 70 cleared while unset. All steps add the 54 numbers from 400 to 479 not
  // divisible by 3, for 58 bits, which covers the list having moved into an array.
  for (size_t taken : {size_t{4}, size_t{8}, steps.size()}) {
    SCOPED_TRACE(taken);
    TQVXRecordBitmap few(&table);
    TQVXRecordBitmap array(&table);
    // Sized here, this bitmap is the bit-array side that each answer of the list form is checked
    // against.
    array.SetSize(0);
    for (size_t i = 0; i < taken; ++i) {
      few.SetBitGrowing(steps[i].first, steps[i].second);
      array.SetBitGrowing(steps[i].first, steps[i].second);
    }
    ASSERT_EQ(few.Count(), array.Count());
    EXPECT_EQ(few.BitCount(), array.BitCount());
    // The probes cover set numbers, unset ones between them, the cleared 300, and numbers past the
    // highest bit.
    for (int64_t record_no : {int64_t{0}, int64_t{2}, int64_t{5}, int64_t{299}, int64_t{300}, int64_t{1000},
                              int64_t{1001}, int64_t{5000}}) {
      SCOPED_TRACE(record_no);
      EXPECT_EQ(few.RankOfRecord(id_of(record_no)), array.RankOfRecord(id_of(record_no)));
      for (bool restart : {true, false}) {
        for (bool forward : {true, false}) {
          TQVXRecordID from_few;
          TQVXRecordID from_array;
          // Both forms must agree on whether a next record exists in each direction, with and
          // without restart, and on which record it is.
          const bool found = array.FindNextByRecordID(restart, forward, from_array, id_of(record_no));
          ASSERT_EQ(few.FindNextByRecordID(restart, forward, from_few, id_of(record_no)), found);
          if (found) {
            EXPECT_EQ(table.RecordIDToRecordNo(from_few), table.RecordIDToRecordNo(from_array));
          }
        }
      }
    }
    // Every rank from 1 to Count must map to the same record number in both forms.
    for (int64_t rank = 1; rank <= few.Count(); ++rank) {
      TQVXRecordID at_few;
      TQVXRecordID at_array;
      few.RecordIDOfRank(at_few, rank);
      array.RecordIDOfRank(at_array, rank);
      EXPECT_EQ(table.RecordIDToRecordNo(at_few), table.RecordIDToRecordNo(at_array));
    }
    TQVXRecordID past;
    // A rank one past the count must fail with the same error text in both forms.
    const std::string few_error = EngineErrorOf([&] { few.RecordIDOfRank(past, few.Count() + 1); }).what();
    EXPECT_EQ(few_error, EngineErrorOf([&] { array.RecordIDOfRank(past, array.Count() + 1); }).what());
  }
}

}  // namespace
}  // namespace qvx
