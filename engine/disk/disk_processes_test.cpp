// Two processes on one database file in multi-user mode: a forked writer commits rows with
// BLOBs and an index while this process reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/disk/testing/fleet_log_test_support.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "engine/storage/testing/storage_test_support.h"
#include "engine/table/index_manager.h"
#include "platform/rtl/clock.h"

namespace qvx {
namespace {

using testing::CreateFleetLogDatabase;
using testing::EngineErrorOf;
using testing::ExpectedFleetLogRow;
using testing::FleetLogChecksum;
using testing::FleetLogConnection;
using testing::FleetLogRow;
using testing::ForkedPeer;
using testing::TempFolder;

// The writing process: "insert <first> <count>" commits the rows in one transaction; "hold"
// and "release" take and give back the table's write lock.
ForkedPeer::Handler WriterPeer(const std::string& path) {
  auto connection = std::make_shared<FleetLogConnection>(path, rtl::PosixFileSystem(), true);
  return [connection](const std::string& command) -> std::string {
    TQVXDiskTableData& table = connection->Table();
    const int32_t session_id = connection->Session().SessionID();
    if (command.rfind("insert ", 0) == 0) {
      const size_t space = command.find(' ', 7);
      connection->InsertCommitted(std::stoi(command.substr(7, space - 7)),
                                  std::stoi(command.substr(space + 1)));
      return "ok";
    }
    if (command == "count") return std::to_string(table.GetPhysicalRecordCount(&connection->Cursor()));
    if (command == "hold") return table.LockTable(session_id, ltWrite, 1, 0, false) ? "held" : "refused";
    if (command == "release") return table.UnlockTable(session_id, ltWrite, false) ? "released" : "failed";
    return "unknown";
  };
}

std::vector<FleetLogRow> ExpectedRows(int32_t count) {
  std::vector<FleetLogRow> rows;
  for (int32_t id = 1; id <= count; ++id) rows.push_back(ExpectedFleetLogRow(id));
  return rows;
}

class DiskProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateFleetLogDatabase(path_, rtl::PosixFileSystem()); }

  TempFolder folder_;
  std::string path_ = folder_.File("fleet_log.qvx");
};

TEST_F(DiskProcessesTest, ReaderSeesWholeCommittedTransactionsOfAnotherProcess) {
  constexpr int32_t kBatch = 20;
  constexpr int32_t kBatches = 8;
  ForkedPeer writer([&] { return WriterPeer(path_); });
  ASSERT_EQ(writer.Ask("insert 1 20"), "ok");

  // Real waits here: this process must sit out the writer's locks, not time out at once.
  FleetLogConnection reader(path_, rtl::PosixFileSystem(), true);
  EXPECT_EQ(reader.Session().SessionID(), 1);  // the writer holds slot 0
  EXPECT_EQ(reader.ReadAll(), ExpectedRows(kBatch));

  // While the writer commits batch after batch, every scan sees a whole number of batches, each
  // row exactly as written.
  std::atomic<bool> writing{true};
  std::thread writes([&] {
    for (int32_t batch = 1; batch < kBatches; ++batch) {
      EXPECT_EQ(writer.Ask("insert " + std::to_string(batch * kBatch + 1) + " " + std::to_string(kBatch)),
                "ok");
    }
    writing = false;
  });
  size_t scans = 0;
  bool consistent = true;
  while (consistent && (writing || scans == 0)) {
    std::vector<FleetLogRow> rows;
    try {
      rows = reader.ReadAll();
    } catch (const EQVXException& error) {  // the writer thread must be joined all the same
      ADD_FAILURE() << error.what();
      break;
    }
    EXPECT_EQ(rows.size() % kBatch, 0u);
    EXPECT_EQ(rows, ExpectedRows(static_cast<int32_t>(rows.size())));
    consistent = rows.size() % kBatch == 0 && rows == ExpectedRows(static_cast<int32_t>(rows.size()));
    ++scans;
    // A user pauses between looks; the writer's commit needs a moment without a read lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  writes.join();
  EXPECT_EQ(reader.ReadAll(), ExpectedRows(kBatch * kBatches));

  // A held write lock makes the reader wait; once it goes, the reader goes on.
  ASSERT_EQ(writer.Ask("hold"), "held");
  std::atomic<bool> release_asked{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    release_asked = true;
    EXPECT_EQ(writer.Ask("release"), "released");
  });
  reader.Cursor().First();
  EXPECT_EQ(reader.Table().GetRecord(reader.Cursor(), gmNext), grOK);
  EXPECT_TRUE(release_asked);
  releaser.join();
}

TEST_F(DiskProcessesTest, ReadLockTimeoutIsAnErrorNeverTheEndOfTheTable) {
  ForkedPeer writer([&] { return WriterPeer(path_); });
  ASSERT_EQ(writer.Ask("insert 1 5"), "ok");
  rtl::FakeClock clock;  // the reader's waits pass at once
  std::unique_ptr<rtl::FileSystem> file_system = rtl::MakePosixFileSystem(clock);
  FleetLogConnection reader(path_, *file_system, true);
  ASSERT_EQ(reader.ReadAll().size(), 5u);

  ASSERT_EQ(writer.Ask("hold"), "held");
  TQVXCursor& cursor = reader.Cursor();
  cursor.First();
  EXPECT_EQ(reader.Table().GetRecord(cursor, gmNext), grError);
  EXPECT_EQ(EngineErrorOf([&] { reader.Table().GetPhysicalRecordCount(&cursor); }).NativeError(), 20218);
  EXPECT_EQ(EngineErrorOf([&] { reader.Table().GetRecNo(cursor); }).NativeError(), 20217);
  ASSERT_EQ(writer.Ask("release"), "released");
  EXPECT_EQ(reader.ReadAll().size(), 5u);
}

TEST_F(DiskProcessesTest, NothingIsLostAfterBothProcessesClose) {
  {
    ForkedPeer writer([&] { return WriterPeer(path_); });
    FleetLogConnection reader(path_, rtl::PosixFileSystem(), true);
    for (int32_t batch = 0; batch < 6; ++batch) {
      ASSERT_EQ(writer.Ask("insert " + std::to_string(batch * 25 + 1) + " 25"), "ok");
      // This process writes too, between the other's transactions.
      reader.InsertCommitted(1000 + batch * 5, 5);
      EXPECT_EQ(reader.ReadAll().size(), static_cast<size_t>((batch + 1) * 30));
      // Both processes keep one record count: neither overwrites the other's with a stale one.
      const std::string count = std::to_string((batch + 1) * 30);
      EXPECT_EQ(reader.Table().GetPhysicalRecordCount(&reader.Cursor()), (batch + 1) * 30);
      EXPECT_EQ(writer.Ask("count"), count);
    }
  }
  std::vector<FleetLogRow> expected = ExpectedRows(150);
  for (int32_t batch = 0; batch < 6; ++batch) {
    for (int32_t id = 1000 + batch * 5; id < 1005 + batch * 5; ++id)
      expected.push_back(ExpectedFleetLogRow(id));
  }
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

  FleetLogConnection reopened(path_, rtl::PosixFileSystem(), false);
  EXPECT_FALSE(reopened.NeedsRepair());
  std::vector<FleetLogRow> rows = reopened.ReadAll();
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(rows.size(), expected.size());
  EXPECT_EQ(FleetLogChecksum(rows), FleetLogChecksum(expected));
  EXPECT_EQ(reopened.Table().GetPhysicalRecordCount(&reopened.Cursor()), 180);

  // The index holds every row of both processes, in key order.
  TQVXCursor& cursor = reopened.Cursor();
  cursor.SetIndexID(reopened.Table().IndexManager()->IndexDefs().FindIndexDef("ByCylinder")->ObjectID());
  std::vector<FleetLogRow> by_index = reopened.ReadAll();
  EXPECT_EQ(by_index, expected);
}

}  // namespace
}  // namespace qvx
