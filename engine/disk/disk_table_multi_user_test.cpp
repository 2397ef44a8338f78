// Disk tables shared by two processes (a forked peer on the same file): table locks at open,
// reads that wait for another process's write lock and then see its committed rows, and a read
// lock that cannot be had reported as an error.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/testing/disk_table_test_support.h"
#include "engine/storage/table_lock_type.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "engine/storage/testing/storage_test_support.h"
#include "platform/rtl/clock.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::AddIndexDef;
using testing::DiskTableFixture;
using testing::EngineErrorOf;
using testing::ForkedPeer;
using testing::TempFolder;
using testing::TestCursor;

constexpr char kReadingsTable[] = "Readings";

// A fake clock that runs an action at its first sleep: the moment a lock waiter starts waiting.
class FirstSleepClock final : public rtl::Clock {
 public:
  uint32_t TickCount() override { return clock_.TickCount(); }
  void Sleep(uint32_t milliseconds) override {
    ++sleeps_;
    if (on_first_sleep_) {
      std::function<void()> action = std::move(on_first_sleep_);
      on_first_sleep_ = nullptr;
      action();
    }
    clock_.Sleep(milliseconds);
  }
  void OnFirstSleep(std::function<void()> action) { on_first_sleep_ = std::move(action); }
  int32_t Sleeps() const { return sleeps_; }

 private:
  rtl::FakeClock clock_;
  std::function<void()> on_first_sleep_;
  int32_t sleeps_ = 0;
};

class DiskTableMultiUserTest : public ::testing::Test {
 protected:
  DiskTableMultiUserTest() {
    fixture_ = std::make_unique<DiskTableFixture>(*file_system_, path_, true);
    TQVXFieldDefs fields;
    AddFields(fields, {{"Id", qftInteger}, {"Unit", qftString, 20}});
    TQVXIndexDefs indexes;
    AddIndexDef(indexes, "ById", {{"Id"}}, true);
    fixture_->Create(kReadingsTable, fields, indexes);
  }

  // The peer process: its own database objects on the same file, driven by one-line commands.
  std::unique_ptr<ForkedPeer> StartPeer() {
    const std::string path = path_;
    return std::make_unique<ForkedPeer>([path]() -> ForkedPeer::Handler {
      auto clock = std::make_shared<rtl::FakeClock>();
      std::shared_ptr<rtl::FileSystem> file_system = rtl::MakePosixFileSystem(*clock);
      auto peer = std::make_shared<DiskTableFixture>(*file_system, path, true);
      auto cursor = std::make_shared<TestCursor*>(nullptr);
      return [clock, file_system, peer, cursor](const std::string& line) -> std::string {
        std::istringstream in(line);
        std::string command;
        in >> command;
        DiskTableFixture& f = *peer;
        if (command == "open" || command == "open-exclusive") {
          *cursor = &f.Open(kReadingsTable, command == "open-exclusive");
        } else if (command == "close") {
          f.Close(**cursor);
        } else if (command == "lock-write" || command == "unlock-write") {
          TQVXDiskTableData& table = f.TableOf(**cursor);
          const int32_t session = (*cursor)->SessionID();
          const bool done = command == "lock-write" ? table.LockTable(session, ltWrite, 1, 0, true)
                                                    : table.UnlockTable(session, ltWrite, false);
          if (!done) return "refused";
        } else if (command == "insert") {
          int32_t from = 0;
          int32_t count = 0;
          in >> from >> count;
          TestCursor& c = **cursor;
          for (int32_t id = from; id < from + count; ++id) {
            f.NewRecord(c);
            f.Set(c, "Id", id);
            f.SetText(c, "Unit", "P" + std::to_string(id));
            if (!f.TableOf(c).InsertRecord(c)) return "failed";
          }
        } else if (command == "count") {
          return std::to_string(f.Walk(**cursor, [](TestCursor&) {}));
        } else if (command == "delete") {
          // Deletes the records whose ids lie in [from, to), walking in physical order.
          int32_t from = 0;
          int32_t to = 0;
          in >> from >> to;
          TestCursor& c = **cursor;
          TQVXDiskTableData& table = f.TableOf(c);
          c.SetIndexID(-1);
          c.First();
          TQVXGetResult result = table.GetRecord(c, gmNext);
          while (result == grOK) {
            const int32_t id = f.Get<int32_t>(c, "Id");
            if (id < from || id >= to) {
              result = table.GetRecord(c, gmNext);
              continue;
            }
            if (!table.DeleteRecord(c)) return "failed";
            if (c.BOF() != 0) break;
            result = table.GetRecord(c, gmCurrent);
          }
        } else {
          return "unknown";
        }
        return "ok";
      };
    });
  }

  int32_t CountRows(TestCursor& cursor) {
    return fixture_->Walk(cursor, [](TestCursor&) {});
  }

  TempFolder folder_;
  std::string path_ = folder_.File("shared_engine_log.qvx");
  FirstSleepClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_ = rtl::MakePosixFileSystem(clock_);
  std::unique_ptr<DiskTableFixture> fixture_;
};

TEST_F(DiskTableMultiUserTest, TableLocksAtOpenKeepOtherProcessesOut) {
  std::unique_ptr<ForkedPeer> peer = StartPeer();
  ASSERT_EQ(peer->Ask("open-exclusive"), "ok");
  EXPECT_EQ(EngineErrorOf([&] { fixture_->Open(kReadingsTable); }).NativeError(), 20209);
  ASSERT_EQ(peer->Ask("close"), "ok");
  ASSERT_EQ(peer->Ask("open"), "ok");
  EXPECT_EQ(EngineErrorOf([&] { fixture_->Open(kReadingsTable, true); }).NativeError(), 20208);
  // Deleting or renaming needs the table to itself.
  TestCursor deleter(fixture_->Session(), kReadingsTable);
  EXPECT_EQ(EngineErrorOf([&] { fixture_->TableOf(deleter).DeleteTable(&deleter, false); }).NativeError(),
            20208);
  EXPECT_EQ(EngineErrorOf([&] { fixture_->TableOf(deleter).RenameTable("Gone", &deleter); }).NativeError(),
            20208);
  EXPECT_FALSE(deleter.IsOpen());  // each refused operation closed the table it opened for itself
  std::vector<std::string> names;
  fixture_->Database().GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{kReadingsTable});
  // Shared opens live side by side; the refused attempts left nothing behind.
  TestCursor& cursor = fixture_->Open(kReadingsTable);
  EXPECT_EQ(fixture_->TableOf(cursor).OpenCursorCount(), 1);
  ASSERT_EQ(peer->Ask("close"), "ok");
  EXPECT_EQ(peer->Ask("open-exclusive"), "error 20208");
}

TEST_F(DiskTableMultiUserTest, AReadWaitsForTheWriterAndThenSeesItsCommittedRows) {
  std::unique_ptr<ForkedPeer> peer = StartPeer();
  ASSERT_EQ(peer->Ask("open"), "ok");
  TestCursor& cursor = fixture_->Open(kReadingsTable);
  // Rows committed after this process opened the table: its first read must not trust what
  // it read at open, when it held no lock.
  ASSERT_EQ(peer->Ask("insert 1 10"), "ok");
  EXPECT_EQ(CountRows(cursor), 10);

  ASSERT_EQ(peer->Ask("lock-write"), "ok");
  // The reader finds the write lock and waits; meanwhile the writer adds rows and lets go.
  std::string during_wait;
  clock_.OnFirstSleep([&] { during_wait = peer->Ask("insert 11 25") + " " + peer->Ask("unlock-write"); });
  EXPECT_EQ(CountRows(cursor), 35);
  EXPECT_EQ(during_wait, "ok ok");
  EXPECT_GT(clock_.Sleeps(), 0);
  EXPECT_EQ(fixture_->TableOf(cursor).GetPhysicalRecordCount(&cursor), 35);

  // More rows later, without a wait: the next read sees them too.
  ASSERT_EQ(peer->Ask("insert 100 5"), "ok");
  EXPECT_EQ(CountRows(cursor), 40);
  cursor.SetIndexID(fixture_->IndexID(cursor, "ById"));
  int32_t previous = 0;
  EXPECT_EQ(fixture_->Walk(cursor,
                           [&](TestCursor& c) {
                             const int32_t id = fixture_->Get<int32_t>(c, "Id");
                             EXPECT_GT(id, previous);
                             previous = id;
                           }),
            40);
}

TEST_F(DiskTableMultiUserTest, AReadLockThatCannotBeHadIsAnErrorNotAnEmptyTable) {
  std::unique_ptr<ForkedPeer> peer = StartPeer();
  ASSERT_EQ(peer->Ask("open"), "ok");
  ASSERT_EQ(peer->Ask("insert 1 3"), "ok");
  TestCursor& cursor = fixture_->Open(kReadingsTable);
  ASSERT_EQ(peer->Ask("lock-write"), "ok");
  TQVXDiskTableData& table = fixture_->TableOf(cursor);
  cursor.First();
  EXPECT_EQ(table.GetRecord(cursor, gmNext), grError);
  EXPECT_EQ(clock_.Sleeps(), TQVXDiskTableData::kReadLockRetries - 1);
  EXPECT_EQ(EngineErrorOf([&] { table.GetRecNo(cursor); }).NativeError(), 20217);
  EXPECT_EQ(EngineErrorOf([&] { table.SetRecNo(cursor, 1); }).NativeError(), 20216);
  EXPECT_EQ(EngineErrorOf([&] { table.GetPhysicalRecordCount(&cursor); }).NativeError(), 20218);
  EXPECT_EQ(EngineErrorOf([&] { table.SetRecNoPhysical(cursor, 1); }).NativeError(), 20219);
  EXPECT_EQ(EngineErrorOf([&] { table.GetRecNoPhysical(cursor); }).NativeError(), 20220);
  ASSERT_EQ(peer->Ask("unlock-write"), "ok");
  EXPECT_EQ(CountRows(cursor), 3);
}

// The page the reader stands on is emptied and freed by the other process: going on from it is
// an error the reader sees, never an end of the table that hides the records after it.
TEST_F(DiskTableMultiUserTest, ARecordPageFreedByAnotherProcessIsAnErrorNotTheEndOfTheTable) {
  std::unique_ptr<ForkedPeer> peer = StartPeer();
  ASSERT_EQ(peer->Ask("open"), "ok");
  ASSERT_EQ(peer->Ask("insert 1 400"), "ok");
  TestCursor& cursor = fixture_->Open(kReadingsTable);
  TQVXDiskTableData& table = fixture_->TableOf(cursor);
  cursor.First();
  for (int32_t step = 0; step < 5; ++step) ASSERT_EQ(table.GetRecord(cursor, gmNext), grOK);
  const int32_t page_no = cursor.CurrentRecordID().PageNo;
  ASSERT_EQ(peer->Ask("delete 1 301"), "ok");
  EXPECT_EQ(EngineErrorOf([&] { table.GetRecord(cursor, gmNext); }).NativeError(), 20340);
  // The current record itself: gone, reported as the error result.
  EXPECT_EQ(table.GetRecord(cursor, gmCurrent), grError);
  EXPECT_EQ(cursor.CurrentRecordID().PageNo, page_no);
  EXPECT_EQ(peer->Ask("count"), "100");
  EXPECT_EQ(CountRows(cursor), 100);
}

// Two sessions of one process in a multi-user database hold slots of their own: the record and
// table locks of one keep the other out until they are given back.
TEST_F(DiskTableMultiUserTest, RecordAndTableLocksSeparateTheSessionsOfOneProcess) {
  TQVXBaseSession& second = fixture_->NewSession();
  ASSERT_NE(second.SessionID(), fixture_->Session().SessionID());
  TestCursor& first_cursor = fixture_->Open(kReadingsTable);
  fixture_->Open(kReadingsTable, false, 1);
  TQVXDiskTableData& table = fixture_->TableOf(first_cursor);
  const int32_t first_id = fixture_->Session().SessionID();
  const TQVXRecordID record{7, 3};
  EXPECT_TRUE(table.LockRecord(first_id, record, 1, 0));
  EXPECT_FALSE(table.LockRecord(second.SessionID(), record, 3, 10));
  EXPECT_TRUE(table.UnlockRecord(first_id, record));
  EXPECT_TRUE(table.LockRecord(second.SessionID(), record, 1, 0));
  EXPECT_TRUE(table.UnlockRecord(second.SessionID(), record));

  EXPECT_TRUE(table.LockTable(first_id, ltWrite, 1, 0, true));
  EXPECT_FALSE(table.LockTable(second.SessionID(), ltRead, 3, 10, true));
  EXPECT_TRUE(table.UnlockTable(first_id, ltWrite, false));
  EXPECT_TRUE(table.LockTable(second.SessionID(), ltRead, 1, 0, true));
  EXPECT_TRUE(table.UnlockTable(second.SessionID(), ltRead, false));
}

}  // namespace
}  // namespace qvx
