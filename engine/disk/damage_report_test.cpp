// A process connected to a shared file before another process died inside its commit goes on
// working on a file marked as needing repair. Every read and change it makes hears what every
// process hears of that file, "needs repair" (20384), its transaction rolled back: never an
// error about the pages themselves, and never the half-written pages as if they were sound.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/disk/testing/ledger_test_support.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "engine/storage/testing/storage_test_support.h"
#include "platform/rtl/testing/killing_file_system.h"

namespace qvx {
namespace {

using testing::CreateLedgerDatabase;
using testing::ForkedPeer;
using testing::LedgerConnection;
using testing::TempFolder;
using testing::TestCursor;

constexpr int32_t kReader = 1;
constexpr int32_t kVictim = 2;
constexpr int32_t kMovesBefore = 3;
constexpr int64_t kStateOffset = 42;
constexpr int32_t kMemoField = 6;

// The victim: a writer that kills itself at the nth write or sync from its arming on: of its next
// move ("move"), or of the commit of a move staged before ("stage", then "commit").
ForkedPeer::Handler VictimHandler(const std::string& path) {
  auto file_system = std::make_shared<rtl::testing::KillingFileSystem>(rtl::PosixFileSystem());
  auto connection = std::make_shared<LedgerConnection>(path, *file_system, true);
  return [file_system, connection](const std::string& command) -> std::string {
    if (command.rfind("arm ", 0) == 0) file_system->ArmKill(std::stoll(command.substr(4)), 0);
    if (command.rfind("move ", 0) == 0) connection->Move(kVictim, std::stoi(command.substr(5)));
    if (command.rfind("stage ", 0) == 0) connection->StageMove(kVictim, std::stoi(command.substr(6)));
    if (command == "commit") connection->CommitStaged();
    return "ok";
  };
}

// The ledger with its opening balances and the victim's first moves, all committed.
void MakeLedgerWithMoves(const std::string& path) {
  CreateLedgerDatabase(path, rtl::PosixFileSystem());
  LedgerConnection setup(path, rtl::PosixFileSystem(), true);
  setup.OpenAccounts();
  for (int32_t seq = 1; seq <= kMovesBefore; ++seq) setup.Move(kVictim, seq);
}

// One read of a table each: its first row in physical order, its first row through its index, and
// its record count, which reads no page at all; and the memo of the ledger row the reader's cursor
// holds.
std::vector<std::pair<std::string, std::function<void()>>> ReadsOfEveryTable(LedgerConnection& reader) {
  std::vector<std::pair<std::string, std::function<void()>>> reads;
  const auto add = [&](const std::string& name, TQVXDiskTableData& table, TestCursor& cursor,
                       const char* index_name) {
    const int32_t index_id = table.IndexManager()->IndexDefs().FindIndexDef(index_name)->ObjectID();
    for (const int32_t order : {-1, index_id}) {
      reads.emplace_back(name + (order == -1 ? " in physical order" : " by its index"),
                         [&table, &cursor, order] {
                           cursor.SetIndexID(order);
                           cursor.First();
                           table.GetRecord(cursor, gmNext);
                         });
    }
    reads.emplace_back(name + " counted", [&table, &cursor] { table.GetPhysicalRecordCount(&cursor); });
  };
  // Taken first: the other reads move the ledger cursor off the row it holds.
  reads.emplace_back("Ledger memo", [&reader] {
    reader.Ledger().OpenBlob(reader.LedgerCursor(), false, kMemoField, bomRead);
  });
  add("Accounts", reader.Accounts(), reader.AccountsCursor(), "ByAccount");
  add("Ledger", reader.Ledger(), reader.LedgerCursor(), "ByMove");
  return reads;
}

// Leaves the ledger cursor on a row whose memo is not null.
void StandOnARowWithAMemo(LedgerConnection& reader) {
  TestCursor& cursor = reader.LedgerCursor();
  const TQVXFieldDefs& fields = reader.Ledger().FieldManager()->FieldDefs();
  cursor.SetIndexID(-1);
  cursor.First();
  while (reader.Ledger().GetRecord(cursor, gmNext) == grOK) {
    if (GetRecordFieldData(kMemoField, fields, nullptr, cursor.RecordBuffer())) return;
  }
  ADD_FAILURE() << "no move has a memo";
}

int EngineErrorCode(const std::function<void()>& work) {
  try {
    work();
  } catch (const EQVXException& error) {
    if (error.NativeError() != 20384) std::printf("met: %s\n", error.what());
    return error.NativeError();
  }
  return 0;
}

TEST(DamageReportTest, ReaderAndWriterConnectedBeforeAKilledCommitHearNeedsRepairWhereTheyMeetItsPages) {
  TempFolder folder;
  const std::string path = folder.File("ledger.qvx");
  int marked_rounds = 0;
  bool survived = false;
  // The kill falls on each write and sync of the victim's move in turn, until one move runs
  // to its end: first those of the pages it takes, then those of its commit.
  for (int64_t kill_at = 1; kill_at <= 80 && !survived && !HasFailure(); ++kill_at) {
    SCOPED_TRACE("victim killed at call " + std::to_string(kill_at) + " of its move");
    MakeLedgerWithMoves(path);
    ForkedPeer victim([&path] { return VictimHandler(path); });
    ASSERT_EQ(victim.Ask("arm 0"), "ok");  // connected
    LedgerConnection reader(path, rtl::PosixFileSystem(), true);
    reader.ReadEverything();  // its cache holds the pages as they were

    ASSERT_EQ(victim.Ask("arm " + std::to_string(kill_at)), "ok");
    survived = victim.Ask("move " + std::to_string(kMovesBefore + 1)) == "ok";
    victim.Kill();
    const bool marked = testing::FileBytes(path)[kStateOffset] != 2;

    const int read_error = EngineErrorCode([&] { reader.ReadEverything(); });
    const int write_error = EngineErrorCode([&] { reader.Move(kReader, 1); });
    EXPECT_FALSE(reader.Database().DiskPageManager()->HasUncommittedPages()) << "the transaction rolled back";
    if (!marked) {
      EXPECT_EQ(read_error, 0);
      EXPECT_EQ(write_error, 0);
      continue;
    }
    ++marked_rounds;
    EXPECT_EQ(read_error, 20384);
    EXPECT_EQ(write_error, 20384);
  }
  EXPECT_TRUE(survived);
  EXPECT_GT(marked_rounds, 0);
}

// Wherever inside its commit the victim dies, once the file carries the mark every read of the
// other process hears "needs repair": of every table, in every order, and a count that reads no
// page, whether or not what it would read was touched by the commit or looks damaged.
TEST(DamageReportTest, EveryReadOfAFileThatAKilledCommitMarkedSaysNeedsRepair) {
  TempFolder folder;
  const std::string path = folder.File("ledger.qvx");
  int marked_rounds = 0;
  bool survived = false;
  for (int64_t kill_at = 1; kill_at <= 40 && !survived && !HasFailure(); ++kill_at) {
    SCOPED_TRACE("victim killed at call " + std::to_string(kill_at) + " of its commit");
    MakeLedgerWithMoves(path);
    ForkedPeer victim([&path] { return VictimHandler(path); });
    ASSERT_EQ(victim.Ask("stage " + std::to_string(kMovesBefore + 1)), "ok");
    LedgerConnection reader(path, rtl::PosixFileSystem(), true);
    reader.ReadEverything();  // its cache holds the pages as they were
    StandOnARowWithAMemo(reader);

    ASSERT_EQ(victim.Ask("arm " + std::to_string(kill_at)), "ok");
    survived = victim.Ask("commit") == "ok";
    victim.Kill();
    const bool marked = testing::FileBytes(path)[kStateOffset] != 2;
    if (marked) ++marked_rounds;
    for (const auto& [what, read] : ReadsOfEveryTable(reader)) {
      SCOPED_TRACE(what);
      EXPECT_EQ(EngineErrorCode(read), marked ? 20384 : 0);
    }
  }
  EXPECT_TRUE(survived);
  EXPECT_GT(marked_rounds, 0);
}

TEST(DamageReportTest, AnErrorInAFileMarkedForRepairRollsTheTransactionBackAndSaysNeedsRepair) {
  TempFolder folder;
  const std::string path = folder.File("ledger.qvx");
  CreateLedgerDatabase(path, rtl::PosixFileSystem());
  LedgerConnection writer(path, rtl::PosixFileSystem(), true);
  writer.OpenAccounts();
  TQVXDiskDatabaseData& database = writer.Database();
  const int32_t session_id = writer.Session().SessionID();

  // A consistent file: the error the operation met stands, the transaction stays open.
  writer.StageMove(kReader, 1);
  database.RaiseWhenMarkedForRepair(session_id);
  EXPECT_TRUE(database.DiskPageManager()->HasUncommittedPages());

  // Another process died inside its commit.
  std::vector<uint8_t> bytes = testing::FileBytes(path);
  bytes[kStateOffset] = 1;
  testing::WriteFileBytes(path, bytes);
  EXPECT_EQ(EngineErrorCode([&] { database.RaiseWhenMarkedForRepair(session_id); }), 20384);
  EXPECT_FALSE(database.DiskPageManager()->HasUncommittedPages());
  writer.Session().SetInTransaction(false);

  // A repair meets the damage on purpose and hears of it as it is.
  database.SetFreeSpaceFlag(true);
  database.RaiseWhenMarkedForRepair(session_id);
  database.SetFreeSpaceFlag(false);
}

// The pages of the file's indexes as a commit cut short may leave them: never written (zero).
void ZeroIndexPages(std::vector<uint8_t>& bytes) {
  constexpr size_t kFirstPage = 380;
  constexpr size_t kPageSize = 4096;
  for (size_t offset = kFirstPage; offset + kPageSize <= bytes.size(); offset += kPageSize) {
    if (bytes[offset + 8] == ptTableIndex)
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), kPageSize, 0);
  }
}

TEST(DamageReportTest, AChangeThatMeetsADamagedPageSaysNeedsRepairBeforeItsCommit) {
  TempFolder folder;
  const std::string path = folder.File("ledger.qvx");
  MakeLedgerWithMoves(path);
  std::vector<uint8_t> bytes = testing::FileBytes(path);
  ZeroIndexPages(bytes);
  bytes[kStateOffset] = 1;
  testing::WriteFileBytes(path, bytes);

  LedgerConnection writer(path, rtl::PosixFileSystem(), true);
  EXPECT_TRUE(writer.NeedsRepair());
  std::string met;
  try {
    writer.StageMove(kReader, 1);
  } catch (const EQVXException& error) {
    met = error.what();
  }
  EXPECT_EQ(met, "The database was not closed correctly and needs repair - Native error: 20384");
  EXPECT_FALSE(writer.Database().DiskPageManager()->HasUncommittedPages());
}

}  // namespace
}  // namespace qvx
