// A process connected to a shared file before another process died inside its commit goes on
// working on a file marked as needing repair. Where it meets the half-written pages it hears
// what every process hears of that file, "needs repair" (20384), its transaction rolled back,
// never an error about the pages themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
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

constexpr int32_t kReader = 1;
constexpr int32_t kVictim = 2;
constexpr int32_t kMovesBefore = 3;
constexpr int64_t kStateOffset = 42;

// The victim: a writer that kills itself at the nth write or sync of its next move.
ForkedPeer::Handler VictimHandler(const std::string& path) {
  auto file_system = std::make_shared<rtl::testing::KillingFileSystem>(rtl::PosixFileSystem());
  auto connection = std::make_shared<LedgerConnection>(path, *file_system, true);
  return [file_system, connection](const std::string& command) -> std::string {
    if (command.rfind("arm ", 0) == 0) file_system->ArmKill(std::stoll(command.substr(4)), 0);
    if (command.rfind("move ", 0) == 0) connection->Move(kVictim, std::stoi(command.substr(5)));
    return "ok";
  };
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
  int damage_met_by_reads = 0;
  bool survived = false;
  // The kill falls on each write and sync of the victim's move in turn, until one move runs
  // to its end: first those of the pages it takes, then those of its commit.
  for (int64_t kill_at = 1; kill_at <= 80 && !survived && !HasFailure(); ++kill_at) {
    SCOPED_TRACE("victim killed at call " + std::to_string(kill_at) + " of its move");
    CreateLedgerDatabase(path, rtl::PosixFileSystem());
    {
      LedgerConnection setup(path, rtl::PosixFileSystem(), true);
      setup.OpenAccounts();
      for (int32_t seq = 1; seq <= kMovesBefore; ++seq) setup.Move(kVictim, seq);
    }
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
    EXPECT_TRUE(read_error == 0 || read_error == 20384) << "read: " << read_error;
    EXPECT_EQ(write_error, 20384);
    if (read_error == 20384) ++damage_met_by_reads;
  }
  EXPECT_TRUE(survived);
  EXPECT_GT(marked_rounds, 0);
  EXPECT_GT(damage_met_by_reads, 0) << "no kill left a page the reader met";
  std::printf("killed commits: %d marked the file, %d of them met by the reader's reads\n", marked_rounds,
              damage_met_by_reads);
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
  CreateLedgerDatabase(path, rtl::PosixFileSystem());
  {
    LedgerConnection setup(path, rtl::PosixFileSystem(), true);
    setup.OpenAccounts();
    for (int32_t seq = 1; seq <= kMovesBefore; ++seq) setup.Move(kVictim, seq);
  }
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
