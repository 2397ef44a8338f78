// A table read in index order keeps its place in the index and a copy of the current leaf while
// the table is unchanged. Rows added, deleted or moved by a key change (through this table or
// through another one on the same data) must be seen at once, across leaves, in both directions;
// so must rows that a rollback took away, also when as many changes follow it as it undid.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>

#include "engine/components/testing/ship_data_test_support.h"
#include "platform/data/field.h"

namespace qvx::testing {
namespace {

class IndexOrderStepsTest : public ShipDataTest {
 protected:
  void SetUp() override {
    ShipDataTest::SetUp();
    CreateShipTable("Soundings", {{"SoundingNo", data::ftInteger}, {"Depth", data::ftInteger}},
                    {{"ByDepth", "Depth;SoundingNo", {data::ixUnique}}});
    writer_.SetDatabaseName("ShipData");
    writer_.SetTableName("Soundings");
    writer_.Open();
    // One transaction for the whole test: no change waits for the disk.
    ship_db_->StartTransaction();
    for (int32_t no = 1; no <= 1500; ++no) Add(no, (no * 7919) % 5003);
  }
  void TearDown() override {
    ship_db_->Rollback();
    writer_.Close();
    ShipDataTest::TearDown();
  }

  void Add(int32_t no, int32_t depth) {
    writer_.Insert();
    writer_.FieldByName("SoundingNo").SetAsInteger(no);
    writer_.FieldByName("Depth").SetAsInteger(depth);
    writer_.Post();
    rows_[{depth, no}] = true;
  }

  // Reads on from the reader's row the way it steps, the model along with it, until the model
  // has no more rows in that direction or steps run out.
  void ExpectSteps(TQVXTable& reader, std::map<std::pair<int32_t, int32_t>, bool>::iterator& at, bool forward,
                   int steps) {
    for (int i = 0; i < steps; ++i) {
      if (forward) {
        reader.Next();
        ++at;
        if (at == rows_.end()) {
          EXPECT_TRUE(reader.Eof());
          return;
        }
      } else {
        if (at == rows_.begin()) {
          reader.Prior();
          EXPECT_TRUE(reader.Bof());
          return;
        }
        reader.Prior();
        --at;
      }
      ASSERT_FALSE(forward ? reader.Eof() : reader.Bof());
      ASSERT_EQ(reader.FieldByName("Depth").AsInteger(), at->first.first);
      ASSERT_EQ(reader.FieldByName("SoundingNo").AsInteger(), at->first.second);
    }
  }

  // Opens the soundings in the order of their depth, on the first row.
  static void OpenInDepthOrder(TQVXTable& reader) {
    reader.SetDatabaseName("ShipData");
    reader.SetTableName("Soundings");
    reader.SetIndexName("ByDepth");
    reader.Open();
    reader.First();
  }

  TQVXTable writer_;
  std::map<std::pair<int32_t, int32_t>, bool> rows_;
};

TEST_F(IndexOrderStepsTest, StepsSeeEveryChangeMadeMeanwhile) {
  TQVXTable reader;
  OpenInDepthOrder(reader);
  auto at = rows_.begin();
  ASSERT_EQ(reader.FieldByName("SoundingNo").AsInteger(), at->first.second);

  std::mt19937 random(47);
  int32_t next_no = 5000;
  for (int round = 0; round < 40; ++round) {
    ExpectSteps(reader, at, round % 3 != 2, 30);
    if (::testing::Test::HasFatalFailure() || at == rows_.end()) return;
    const int32_t here = at->first.first;
    switch (round % 4) {
      case 0:
        // Rows just ahead of the reader, in the leaf it reads.
        for (int k = 1; k <= 3; ++k) Add(next_no++, here + k % 2);
        break;
      case 1: {
        // The rows after the reader's go.
        auto gone = std::next(at);
        for (int k = 0; k < 2 && gone != rows_.end(); ++k) {
          ASSERT_TRUE(writer_.Locate("SoundingNo", rtl::Variant(gone->first.second), {}));
          writer_.Delete();
          gone = rows_.erase(gone);
        }
        break;
      }
      case 2: {
        // The row after the reader's moves far away, and one from far away comes next to it.
        auto moved = std::next(at);
        if (moved == rows_.end()) break;
        ASSERT_TRUE(writer_.Locate("SoundingNo", rtl::Variant(moved->first.second), {}));
        const int32_t far = static_cast<int32_t>(random() % 5003);
        writer_.Edit();
        writer_.FieldByName("Depth").SetAsInteger(far);
        writer_.Post();
        rows_[{far, moved->first.second}] = true;
        rows_.erase(moved);
        break;
      }
      default:
        Add(next_no++, here);
        break;
    }
  }
}

TEST_F(IndexOrderStepsTest, StepsAfterARollbackSeeTheRowsThatAreThere) {
  ship_db_->Commit(true);
  TQVXTable reader;
  OpenInDepthOrder(reader);
  auto at = rows_.begin();
  ExpectSteps(reader, at, true, 20);
  const int32_t here = at->first.first;
  // Rows before and ahead of the reader come and go with a rollback; the reader reads past one
  // of them meanwhile.
  ship_db_->StartTransaction();
  Add(9001, here);
  Add(9000, here - 1);
  ExpectSteps(reader, at, true, 3);
  ExpectSteps(reader, at, false, 3);
  ship_db_->Rollback();
  rows_.erase({here, 9001});
  rows_.erase({here - 1, 9000});
  // As many changes again, of other rows: the rows just ahead of the reader go.
  ship_db_->StartTransaction();
  for (int k = 0; k < 2; ++k) {
    auto gone = std::next(at);
    ASSERT_TRUE(writer_.Locate("SoundingNo", rtl::Variant(gone->first.second), {}));
    writer_.Delete();
    rows_.erase(gone);
  }
  ExpectSteps(reader, at, true, 30);
}

}  // namespace
}  // namespace qvx::testing
