// A table component stepping on from the row it stands on after another component, in this
// process or in another one, deleted that row: the step goes on from the row's place in the
// index order, so that the walk visits every remaining row once, in a unique index and among
// equal keys of a non-unique one alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/components/testing/ship_data_test_support.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/file_system.h"

namespace qvx::testing {
namespace {

// Twelve rows, Id 1 to 12 in the order they are added, six of them with K = 2. The K = 2 rows
// were added before some rows of smaller and larger K, so that the records' order in the file
// is not the index order: a step that took another row's key for the deleted row's would land
// among the wrong equal keys.
constexpr int32_t kRowKeys[] = {2, 1, 3, 2, 2, 1, 3, 2, 2, 1, 3, 2};

enum class Deleter { ThisProcess, OtherProcess };

// What A shows: every row as it is, every row through a range over its index, or every row
// through a filter. A range or a filter makes each step a search from the row A stands on.
enum class View { All, Range, Filter };

// Index, the row A stands on (Id 1, 5 and 12 are the first, the third and the last K = 2 row
// in ByK's order), the direction of A's step, who deletes the row, and what A shows.
using StepCase = std::tuple<const char*, int32_t, bool, Deleter, View>;

std::string CaseName(const StepCase& step) {
  const auto& [index_name, target, forward, deleter, view] = step;
  static const char* const kViewNames[] = {"", "_Range", "_Filter"};
  return std::string(index_name) + "_Row" + std::to_string(target) + (forward ? "_Next" : "_Prior") +
         (deleter == Deleter::ThisProcess ? "_ThisProcess" : "_OtherProcess") +
         kViewNames[static_cast<int>(view)];
}

class StepFromDeletedRowTest : public ShipDataTest, public ::testing::WithParamInterface<StepCase> {
 protected:
  StepFromDeletedRowTest() : file_system_(rtl::MakePosixFileSystem(clock_)) {}

  rtl::FileSystem* FileSystemForTest() override { return file_system_.get(); }

  void SetUp() override {
    ShipDataTest::SetUp();
    CreateShipTable("Readings", {{"Id", data::ftInteger}, {"K", data::ftInteger}},
                    {{"ById", "Id", {data::ixUnique}}, {"ByK", "K", {}}});
    TQVXTable readings;
    OpenReadings(readings);
    for (int32_t id = 1; id <= static_cast<int32_t>(std::size(kRowKeys)); ++id) {
      readings.Append();
      readings.FieldByName("Id").SetAsInteger(id);
      readings.FieldByName("K").SetAsInteger(kRowKeys[id - 1]);
      readings.Post();
    }
    readings.Close();
    if (std::get<3>(GetParam()) == Deleter::OtherProcess) {
      ship_db_->Close();
      ship_db_->SetMultiUser(true);
    }
  }

  static void OpenReadings(TQVXTable& table, const std::string& index_name = "") {
    table.SetDatabaseName("ShipData");
    table.SetTableName("Readings");
    table.SetIndexName(index_name);
    table.Open();
  }

  static bool DeleteRow(TQVXTable& table, int32_t id) {
    for (table.First(); !table.Eof(); table.Next()) {
      if (table.FieldByName("Id").AsInteger() == id) {
        table.Delete();
        return true;
      }
    }
    return false;
  }

  // The second process: the test's engine is dropped (nothing of it is open) and a new one
  // opens the file and the table, ready to delete rows.
  ForkedPeer::Handler MakePeer() {
    ship_db_.reset();
    globals_.reset();
    peer_globals_ = std::make_unique<TQVXEngineGlobals>(hooks_, file_system_.get());
    peer_db_ = std::make_unique<TQVXDatabase>();
    peer_db_->SetDatabaseName("ShipData");
    peer_db_->SetDatabaseFileName(ShipDataPath());
    peer_db_->SetMultiUser(true);
    peer_db_->Open();
    peer_readings_ = std::make_unique<TQVXTable>();
    OpenReadings(*peer_readings_);
    return [this](const std::string& command) -> std::string {
      if (command == "ready") return "ok";
      if (command.rfind("delete ", 0) == 0)
        return DeleteRow(*peer_readings_, std::stoi(command.substr(7))) ? "ok" : "missing";
      return "unknown";
    };
  }

  rtl::FakeClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_;
  std::unique_ptr<TQVXEngineGlobals> peer_globals_;
  std::unique_ptr<TQVXDatabase> peer_db_;
  std::unique_ptr<TQVXTable> peer_readings_;
};

TEST_P(StepFromDeletedRowTest, EveryRemainingRowIsVisitedOnce) {
  const auto& [index_name, target, forward, deleter, view] = GetParam();
  std::unique_ptr<ForkedPeer> peer;
  if (deleter == Deleter::OtherProcess) {
    peer = std::make_unique<ForkedPeer>([this] { return MakePeer(); });
    ASSERT_EQ(peer->Ask("ready"), "ok");  // its open is done before ours begins
    ship_db_->Open();
  }
  TQVXTable a;
  OpenReadings(a, index_name);
  if (view == View::Range) {
    const char* field = std::string(index_name) == "ById" ? "Id" : "K";
    a.SetRangeStart();
    a.FieldByName(field).SetAsInteger(1);
    a.SetRangeEnd();
    a.FieldByName(field).SetAsInteger(12);
    a.ApplyRange();
  } else if (view == View::Filter) {
    a.SetFilter("Id > 0");
    a.SetFiltered(true);
  }
  std::vector<int32_t> order;
  for (a.First(); !a.Eof(); a.Next()) order.push_back(a.FieldByName("Id").AsInteger());
  ASSERT_EQ(order.size(), std::size(kRowKeys));
  const auto at = std::find(order.begin(), order.end(), target);
  ASSERT_NE(at, order.end());

  // A comes to the row as a user scrolling down does, row by row.
  a.First();
  while (a.FieldByName("Id").AsInteger() != target) a.Next();

  if (deleter == Deleter::ThisProcess) {
    TQVXTable b;
    OpenReadings(b);
    ASSERT_TRUE(DeleteRow(b, target));
  } else {
    ASSERT_EQ(peer->Ask("delete " + std::to_string(target)), "ok");
  }

  // The rows from the deleted one on, in the direction of the step.
  std::vector<int32_t> expected;
  if (forward) {
    expected.assign(at + 1, order.end());
  } else {
    expected.assign(std::make_reverse_iterator(at), order.rend());
  }
  std::vector<int32_t> visited;
  if (forward) {
    for (a.Next(); !a.Eof(); a.Next()) visited.push_back(a.FieldByName("Id").AsInteger());
  } else {
    for (a.Prior(); !a.Bof(); a.Prior()) visited.push_back(a.FieldByName("Id").AsInteger());
  }
  EXPECT_EQ(visited, expected);
  // Together with the rows before it, every row present once.
  EXPECT_EQ(a.RecordCount(), static_cast<int64_t>(std::size(kRowKeys)) - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, StepFromDeletedRowTest,
                         ::testing::Combine(::testing::Values("ById", "ByK"), ::testing::Values(1, 5, 12),
                                            ::testing::Bool(),
                                            ::testing::Values(Deleter::ThisProcess, Deleter::OtherProcess),
                                            ::testing::Values(View::All, View::Range, View::Filter)),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return CaseName(info.param); });

}  // namespace
}  // namespace qvx::testing
