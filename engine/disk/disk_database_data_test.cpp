// The disk database data: a new file's system pages, sessions and their ids in both user modes,
// the table list kept current between processes, transactions around the table locks, and
// opening failures that leave nothing open.
#include "engine/disk/disk_database_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/active_sessions_file.h"
#include "engine/storage/held_page.h"
#include "engine/storage/page_type.h"
#include "engine/storage/system_session.h"
#include "engine/storage/table_list_file.h"
#include "engine/storage/table_lock_manager.h"
#include "engine/storage/table_locks_file.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "engine/storage/testing/storage_test_support.h"
#include "engine/table/session.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;
using testing::FileBytes;
using testing::ForkedPeer;
using testing::TempFolder;
using testing::WriteFileBytes;

// Byte offset of page 0, after the file header. A new file of six pages is therefore 380 + 6 *
// 4096 = 24956 bytes long.
constexpr int64_t kPage0 = 380;
// Matches what PageSize() reports once a session has the file open.
constexpr int64_t kPageSize = 4096;

// A session as the local session sets it up before connecting.
std::unique_ptr<TQVXBaseSession> MakeSession(bool multi_user, bool exclusive = false) {
  auto session = std::make_unique<TQVXBaseSession>();
  // The database reads the user mode from the session that connects.
  session->SetMultiUser(multi_user);
  // Defaults to false, so most tests ask for a shared open. ExclusiveOpenTurnsMultiUserOff passes
  // true to see that it forces single-user mode.
  session->SetExclusive(exclusive);
  return session;
}

// Records the rollbacks it is asked for and whether any page was left uncommitted after them.
class RecordingDiskDatabase : public TQVXDiskDatabaseData {
 public:
  using TQVXDiskDatabaseData::TQVXDiskDatabaseData;
  // The base rollback runs first, so the dirty-list check below sees the state it left behind.
  void Rollback(int32_t session_id) override {
    TQVXDiskDatabaseData::Rollback(session_id);
    rolled_back.push_back(session_id);
    // A session with no dirty list at all counts as having nothing left, the same as an empty
    // list.
    pages_left_after_rollback = DiskPageManager()->SessionDirtyPages(session_id) != nullptr &&
                                !DiskPageManager()->SessionDirtyPages(session_id)->Empty();
  }
  // Session ids in the order Rollback was called. Tests compare the whole vector, so a second or
  // unexpected rollback also fails them.
  std::vector<int32_t> rolled_back;
  bool pages_left_after_rollback = false;
};

// A page added in the session's dirty list, as a table's insert leaves it before commit.
void AddUncommittedPage(TQVXDiskDatabaseData& database, int32_t session_id) {
  TQVXDiskPageManager& pages = *database.DiskPageManager();
  // PutPage gives back the page that AddPage handed out. The page then stays only as an
  // uncommitted entry of that session, which Commit or Rollback must deal with.
  pages.PutPage(pages.AddPage(session_id, ptTableRecord));
}

// Each test gets its own temporary folder and a POSIX file system driven by a fake clock.
class DiskDatabaseDataTest : public ::testing::Test {
 protected:
  // Creates through a throwaway object that is destroyed on return. Each test's own object
  // therefore starts with the file closed.
  void CreateDatabase(const TQVXPassword& password = {}) {
    TQVXDiskDatabaseData database(path_, *file_system_);
    // The password is set before CreateDatabase, so it is the one the new file is made with.
    database.GetPassword() = password;
    database.CreateDatabase();
  }

  // folder_ must stay declared before path_, because path_'s initializer calls folder_.File.
  // clock_ must likewise precede file_system_.
  TempFolder folder_;
  std::string path_ = folder_.File("fleet_engines.qvx");
  rtl::FakeClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_ = rtl::MakePosixFileSystem(clock_);
};

TEST_F(DiskDatabaseDataTest, NewDatabaseIsAClosedFileOfSixSystemPages) {
  TQVXDiskDatabaseData database(path_, *file_system_);
  database.CreateDatabase();
  EXPECT_FALSE(database.IsOpen());

  const std::vector<uint8_t> bytes = FileBytes(path_);
  // The file is exactly six pages after the header and nothing more.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kPage0 + 6 * kPageSize));
  // Offset 30 of the header holds the page count, read little-endian.
  EXPECT_EQ(rtl::LoadLEInt32(&bytes[30]), 6);  // the header's page count
  // Only five types are checked. Page 5 is a spare that RepairFlagAndTruncationWorkOnTheOpenFile
  // later truncates away.
  const uint16_t types[] = {ptPFS, ptEAM, ptFileSystemDirectory, ptActiveSessionList, ptTableList};
  for (int32_t page_no = 0; page_no < 5; ++page_no) {
    SCOPED_TRACE(page_no);
    // The page type sits at byte 8 of each page. For page 2 that is 380 + 8192 + 8 = 8580.
    EXPECT_EQ(rtl::LoadLE16(&bytes[kPage0 + page_no * kPageSize + 8]), types[page_no]);
  }

  // Closed means closed: another open may have the file to itself.
  TQVXDiskPageManager other(*file_system_);
  bool read_only = false, needs_repair = false, multi_user = false;
  // Opens exclusively. This only succeeds if CreateDatabase left no handle open, and needs_repair
  // reports whether the new file is consistent.
  other.OpenDatabaseFile(path_, {}, read_only, needs_repair, /*exclusive=*/true, multi_user);
  EXPECT_FALSE(needs_repair);
  other.CloseDatabaseFile();

  auto session = MakeSession(false);
  database.ConnectSession(*session);
  // The connection limit and the sessions file's slot count agree, both 500.
  EXPECT_EQ(database.ConnectionLimit(), 500);
  EXPECT_EQ(database.SessionsFile()->Slots(), 500);
  EXPECT_EQ(database.PageSize(), 4096);
  EXPECT_EQ(database.PagesPerExtent(), 8);
  database.DisconnectSession(*session);
}

// The file opens with the first connect and closes with the last disconnect. Until then the object
// cannot be freed.
TEST_F(DiskDatabaseDataTest, FirstSessionOpensTheFileAndTheLastClosesIt) {
  CreateDatabase();
  TQVXDiskDatabaseData database(path_, *file_system_);
  auto first = MakeSession(false);
  auto second = MakeSession(false);
  database.ConnectSession(*first);
  EXPECT_TRUE(database.IsOpen());
  EXPECT_FALSE(first->NeedsRepair());
  // Read-only asked for before the connect is kept, while the first session stays writable.
  second->SetReadOnly(true);
  database.ConnectSession(*second);
  EXPECT_TRUE(second->ReadOnly());  // asked for, on a writable database
  EXPECT_FALSE(first->ReadOnly());
  // False while any session is attached. It turns true only after the last disconnect, at which
  // point the page manager, PageManager and table list file are all gone.
  EXPECT_FALSE(database.FreeIfUnused());
  database.DisconnectSession(*first);
  EXPECT_TRUE(database.IsOpen());
  database.DisconnectSession(*second);
  EXPECT_FALSE(database.IsOpen());
  EXPECT_EQ(database.DiskPageManager(), nullptr);
  EXPECT_EQ(database.PageManager(), nullptr);
  EXPECT_EQ(database.TableListFile(), nullptr);
  EXPECT_TRUE(database.FreeIfUnused());
}

TEST_F(DiskDatabaseDataTest, FirstSessionDecidesTheUserModeForTheOthers) {
  CreateDatabase();
  // A new database object each round, so the mode decided in one round cannot carry into the next.
  for (const bool first_multi_user : {false, true}) {
    SCOPED_TRACE(first_multi_user);
    TQVXDiskDatabaseData database(path_, *file_system_);
    auto first = MakeSession(first_multi_user);
    auto other_mode = MakeSession(!first_multi_user);
    database.ConnectSession(*first);
    EXPECT_EQ(database.MultiUser(), first_multi_user);
    // A session in the other mode is refused with native error 20235, and it is not counted:
    // SessionCount stays 1.
    EXPECT_EQ(EngineErrorOf([&] { database.ConnectSession(*other_mode); }).NativeError(), 20235);
    EXPECT_EQ(database.SessionCount(), 1);
    database.DisconnectSession(*first);
  }
}

TEST_F(DiskDatabaseDataTest, ExclusiveOpenTurnsMultiUserOff) {
  CreateDatabase();
  TQVXDiskDatabaseData database(path_, *file_system_);
  // Asks for multi-user mode. The exclusive flag should override it for both the database and the
  // session.
  auto session = MakeSession(/*multi_user=*/true, /*exclusive=*/true);
  database.ConnectSession(*session);
  EXPECT_FALSE(database.MultiUser());
  EXPECT_FALSE(session->MultiUser());
  EXPECT_EQ(session->SessionID(), 0);
  database.DisconnectSession(*session);
}

// Single-user sessions all share id 0, and the first lock takes every slot. Multi-user sessions
// each take their own slot.
TEST_F(DiskDatabaseDataTest, SingleUserSessionsShareIdZeroAndMultiUserSessionsHoldSlots) {
  CreateDatabase();
  {
    TQVXDiskDatabaseData database(path_, *file_system_);
    auto first = MakeSession(false);
    auto second = MakeSession(false);
    database.ConnectSession(*first);
    database.ConnectSession(*second);
    EXPECT_EQ(first->SessionID(), 0);
    EXPECT_EQ(second->SessionID(), 0);
    // The single-user open locks all slots, which keeps other processes out. It stays writable.
    EXPECT_TRUE(database.AllSessionsLocked());
    EXPECT_FALSE(database.ReadOnly());
    database.DisconnectSession(*first);
    EXPECT_TRUE(database.AllSessionsLocked());  // the slots go with the last session
    database.DisconnectSession(*second);
  }
  TQVXDiskDatabaseData database(path_, *file_system_);
  auto first = MakeSession(true);
  auto second = MakeSession(true);
  auto third = MakeSession(true);
  database.ConnectSession(*first);
  database.ConnectSession(*second);
  EXPECT_EQ(first->SessionID(), 0);
  EXPECT_EQ(second->SessionID(), 1);
  EXPECT_FALSE(database.AllSessionsLocked());
  // A session that was never connected gives back nothing, not even the slot its id names.
  auto stranger = MakeSession(true);
  // Claims id 1, which second really holds. If its disconnect freed slot 1, third would get 1
  // instead of 2.
  stranger->SetSessionID(1);
  database.DisconnectSession(*stranger);
  database.ConnectSession(*third);
  EXPECT_EQ(third->SessionID(), 2);
  database.DisconnectSession(*first);
  auto fourth = MakeSession(true);
  database.ConnectSession(*fourth);
  // Slots 0, 1 and 2 were held. first freed 0, so the lowest free slot, 0, goes to fourth.
  EXPECT_EQ(fourth->SessionID(), 0);  // a freed slot is taken again
  for (auto* session : {second.get(), third.get(), fourth.get()}) database.DisconnectSession(*session);
}

// A second process that keeps a multi-user session connected.
ForkedPeer::Handler MultiUserPeer(const std::string& path) {
  // Owns the database and session inside the forked process, so they live from one command to the
  // next. The shared_ptr captured by the lambda keeps them alive.
  struct State {
    TQVXDiskDatabaseData database;
    std::unique_ptr<TQVXBaseSession> session = MakeSession(true);
    // Uses rtl::PosixFileSystem() rather than the fixture's file system, because this object runs
    // in the peer process.
    explicit State(const std::string& file) : database(file, rtl::PosixFileSystem()) {}
  };
  auto state = std::make_shared<State>(path);
  // A plain text protocol. "connect" replies with the session id, "disconnect" with "ok", and
  // anything else with "unknown".
  return [state](const std::string& command) -> std::string {
    if (command == "connect") {
      state->database.ConnectSession(*state->session);
      return std::to_string(state->session->SessionID());
    }
    if (command == "disconnect") {
      state->database.DisconnectSession(*state->session);
      return "ok";
    }
    return "unknown";
  };
}

TEST_F(DiskDatabaseDataTest, SingleUserConnectBesideAnotherProcessIsReadOnlyAndSaysWhy) {
  CreateDatabase();
  // The peer process connects first in multi-user mode and takes slot 0.
  ForkedPeer peer([&] { return MultiUserPeer(path_); });
  ASSERT_EQ(peer.Ask("connect"), "0");

  TQVXDiskDatabaseData database(path_, *file_system_);
  auto session = MakeSession(false);
  database.ConnectSession(*session);
  // The single-user session still gets id 0 but cannot lock all slots. The database turns
  // read-only and reports that sharing is the cause.
  EXPECT_EQ(session->SessionID(), 0);
  EXPECT_TRUE(database.ReadOnly());
  EXPECT_TRUE(session->ReadOnly());
  EXPECT_TRUE(database.ReadOnlyBecauseShared());
  EXPECT_FALSE(database.AllSessionsLocked());
  database.DisconnectSession(*session);

  // Once the other process has gone, single-user mode has the file to itself again.
  ASSERT_EQ(peer.Ask("disconnect"), "ok");
  // The same database object reconnects after the peer left. The read-only state is decided anew
  // at this open, not kept from the last one.
  auto later = MakeSession(false);
  database.ConnectSession(*later);
  EXPECT_FALSE(database.ReadOnly());
  EXPECT_FALSE(database.ReadOnlyBecauseShared());
  EXPECT_TRUE(database.AllSessionsLocked());
  database.DisconnectSession(*later);
}

TEST_F(DiskDatabaseDataTest, DisconnectRollsBackAnOpenTransaction) {
  CreateDatabase();
  {
    // Single-user sessions share one dirty list: only the last one rolls it back.
    RecordingDiskDatabase database(path_, *file_system_);
    auto first = MakeSession(false);
    auto second = MakeSession(false);
    database.ConnectSession(*first);
    database.ConnectSession(*second);
    first->SetInTransaction(true);
    second->SetInTransaction(true);
    // Both single-user sessions write through session id 0, so the page belongs to their shared
    // dirty list.
    AddUncommittedPage(database, 0);
    database.DisconnectSession(*first);
    // The first disconnect must not roll back, because the other session's transaction is still
    // open on the same list.
    EXPECT_TRUE(database.rolled_back.empty());
    database.DisconnectSession(*second);
    EXPECT_EQ(database.rolled_back, std::vector<int32_t>{0});
    EXPECT_FALSE(database.pages_left_after_rollback);
    // Rollback also clears the session's in-transaction flag.
    EXPECT_FALSE(second->InTransaction());
  }
  // A multi-user session gives its slot, and so its id, to the next session: its uncommitted
  // pages must not become the newcomer's.
  RecordingDiskDatabase database(path_, *file_system_);
  auto leaving = MakeSession(true);
  auto staying = MakeSession(true);
  database.ConnectSession(*leaving);
  database.ConnectSession(*staying);
  leaving->SetInTransaction(true);
  // leaving got id 0, so its uncommitted page is listed under 0, the slot the newcomer will
  // receive.
  AddUncommittedPage(database, leaving->SessionID());
  database.DisconnectSession(*leaving);
  // Rolled back on disconnect, even though another session stays connected.
  EXPECT_EQ(database.rolled_back, std::vector<int32_t>{0});
  EXPECT_FALSE(database.DiskPageManager()->HasUncommittedPages());
  auto newcomer = MakeSession(true);
  database.ConnectSession(*newcomer);
  EXPECT_EQ(newcomer->SessionID(), 0);
  // Counted after the newcomer connects. Committing its empty transaction must not write out the
  // leaving session's page.
  const int32_t pages = database.DiskPageManager()->GetPageCount();
  database.Commit(newcomer->SessionID(), true);
  EXPECT_EQ(database.DiskPageManager()->GetPageCount(), pages);
  database.DisconnectSession(*newcomer);
  database.DisconnectSession(*staying);
}

// While its syncs are held back, a file this process alone writes is read by no other process:
// the table-operations lock, which keeps their reads of the table list apart from its changes,
// takes no byte of the file until the hold ends.
TEST_F(DiskDatabaseDataTest, TheTableOperationsLockTakesNoByteWhileTheSyncsAreHeldBack) {
  // A test file system that counts calls per operation, so byte locks can be counted without
  // another process.
  rtl::TestFileSystem files;
  const std::string path = "/fleet/held.qvx";
  // The temporary object creates the file and closes it again before the real object opens it.
  TQVXDiskDatabaseData(path, files).CreateDatabase();
  TQVXDiskDatabaseData database(path, files);
  auto session = MakeSession(false);
  database.ConnectSession(*session);
  // Sets the hold, clears the counts, then takes and releases the table-operations lock once,
  // returning the number of byte-lock calls made.
  const auto byte_locks = [&](bool hold) {
    database.HoldBackSyncs(hold);
    files.ResetCallCounts();
    database.LockTables();
    database.UnlockTables();
    return files.CallCount(rtl::FileOperation::Lock) + files.CallCount(rtl::FileOperation::Unlock);
  };
  EXPECT_EQ(byte_locks(true), 0);
  // Without the hold, one lock and one unlock of file bytes: 2 calls.
  EXPECT_EQ(byte_locks(false), 2);
  database.DisconnectSession(*session);
}

TEST_F(DiskDatabaseDataTest, RepairFlagAndTruncationWorkOnTheOpenFile) {
  CreateDatabase();
  TQVXDiskDatabaseData database(path_, *file_system_);
  EXPECT_FALSE(database.GetFreeSpaceFlag());
  // Setting the flag or truncating with the file closed fails with 20354. Reading the flag does
  // not fail and returns false.
  EXPECT_EQ(EngineErrorOf([&] { database.SetFreeSpaceFlag(true); }).NativeError(), 20354);
  EXPECT_EQ(EngineErrorOf([&] { database.TruncateFile(); }).NativeError(), 20354);
  auto session = MakeSession(false);
  database.ConnectSession(*session);
  EXPECT_FALSE(database.GetFreeSpaceFlag());
  database.SetFreeSpaceFlag(true);
  EXPECT_TRUE(database.GetFreeSpaceFlag());
  database.TruncateFile();  // the spare page 5 goes back to the file system
  database.DisconnectSession(*session);
  // Page 5 is gone: 380 + 5 * 4096 = 20860 bytes.
  EXPECT_EQ(FileBytes(path_).size(), static_cast<size_t>(kPage0 + 5 * kPageSize));
  // The same session object connects again after its disconnect.
  database.ConnectSession(*session);
  EXPECT_FALSE(database.GetFreeSpaceFlag());  // a new open starts outside repair mode
  EXPECT_FALSE(session->NeedsRepair());
  database.DisconnectSession(*session);
}

TEST_F(DiskDatabaseDataTest, ObjectIdsCountUpAcrossReopen) {
  CreateDatabase();
  TQVXDiskDatabaseData database(path_, *file_system_);
  // Ids are handed out only while the file is open: 20354 otherwise.
  EXPECT_EQ(EngineErrorOf([&] { database.GetNextObjectID(); }).NativeError(), 20354);
  auto session = MakeSession(false);
  database.ConnectSession(*session);
  const int32_t first = database.GetNextObjectID();
  EXPECT_EQ(database.GetNextObjectID(), first + 1);
  database.DisconnectSession(*session);
  database.ConnectSession(*session);
  // The last disconnect closed the file, so the counter must come back from the file. It continues
  // at first + 2, not at first again.
  EXPECT_EQ(database.GetNextObjectID(), first + 2);
  database.DisconnectSession(*session);
}

// Bundles the four numbers GetTableFiles returns through out-parameters. The defaulted == lets
// EXPECT_EQ compare them as one value.
struct TableFiles {
  int32_t table_id = 0, meta_data = 0, most_updated = 0, locks = 0;
  bool operator==(const TableFiles&) const = default;
};

// Turns the out-parameters into a return value so a lookup fits inside EXPECT_EQ and EngineErrorOf
// lambdas.
TableFiles GetFiles(TQVXDiskDatabaseData& database, const std::string& name) {
  TableFiles files;
  database.GetTableFiles(name, files.table_id, files.meta_data, files.most_updated, files.locks);
  return files;
}

TEST_F(DiskDatabaseDataTest, TableListRoundTripsThroughCloseAndReopen) {
  CreateDatabase();
  TQVXDiskDatabaseData database(path_, *file_system_);
  // With no session connected, each table-list call fails. Add and lookup give 20129, delete
  // 20130, rename 20131.
  EXPECT_EQ(EngineErrorOf([&] { GetFiles(database, "Engines"); }).NativeError(), 20129);
  EXPECT_EQ(EngineErrorOf([&] { database.AddTable(1, "Engines", 7, 8, 9); }).NativeError(), 20129);
  EXPECT_EQ(EngineErrorOf([&] { database.DeleteTable("Engines"); }).NativeError(), 20130);
  EXPECT_EQ(EngineErrorOf([&] { database.RenameTable("Engines", "Units"); }).NativeError(), 20131);
  std::vector<std::string> names;
  EXPECT_EQ(EngineErrorOf([&] { database.GetTableNames(names); }).NativeError(), 20129);

  auto session = MakeSession(false);
  database.ConnectSession(*session);
  database.AddTable(11, "Engines", 7, 8, 9);
  database.AddTable(12, "Samples", 17, 18, 19);
  database.AddTable(13, "Liners", 27, 28, 29);
  // Table-list changes are committed under the system session, not under the user session.
  database.Commit(kSystemSession, true);
  database.DisconnectSession(*session);

  database.ConnectSession(*session);
  // The lookup matches names regardless of case: "samples" finds "Samples".
  EXPECT_EQ(GetFiles(database, "samples"), (TableFiles{12, 17, 18, 19}));
  database.RenameTable("Samples", "Oil samples");
  database.DeleteTable("Liners");
  // Failed changes leave the list as it was.
  EXPECT_EQ(EngineErrorOf([&] { database.DeleteTable("Pistons"); }).NativeError(), 30405);
  // Renaming to a name that differs from an existing one only in case is refused with 20190.
  EXPECT_EQ(EngineErrorOf([&] { database.RenameTable("Engines", "OIL SAMPLES"); }).NativeError(), 20190);
  // Adding a name that differs from an existing one only in case is refused with 30395.
  EXPECT_EQ(EngineErrorOf([&] { database.AddTable(14, "engines", 1, 2, 3); }).NativeError(), 30395);
  database.Commit(kSystemSession, true);
  database.DisconnectSession(*session);

  database.ConnectSession(*session);
  database.GetTableNames(names);
  // Liners is deleted and Samples renamed. The names keep their spelling from AddTable and
  // RenameTable.
  EXPECT_EQ(names, (std::vector<std::string>{"Engines", "Oil samples"}));
  EXPECT_EQ(GetFiles(database, "Oil samples"), (TableFiles{12, 17, 18, 19}));
  // A deleted table's lookup fails with 30396.
  EXPECT_EQ(EngineErrorOf([&] { GetFiles(database, "Liners"); }).NativeError(), 30396);
  database.DisconnectSession(*session);
}

TEST(DiskDatabaseDataSharedTest, MultiUserTableListIsReadAgainBeforeEveryUse) {
  // Two database objects on one file play two processes: their handles exclude each other's
  // byte locks as two processes' do.
  rtl::TestFileSystem file_system;
  const std::string path = "/ships/fleet_engines.qvx";
  {
    TQVXDiskDatabaseData creator(path, file_system);
    creator.CreateDatabase();
  }
  TQVXDiskDatabaseData first(path, file_system);
  TQVXDiskDatabaseData second(path, file_system);
  auto first_session = MakeSession(true);
  auto second_session = MakeSession(true);
  first.ConnectSession(*first_session);
  second.ConnectSession(*second_session);
  // Each object's session takes its own slot, ids 0 and 1, as two processes would.
  EXPECT_EQ(first_session->SessionID(), 0);
  EXPECT_EQ(second_session->SessionID(), 1);

  first.AddTable(11, "Engines", 7, 8, 9);
  first.Commit(kSystemSession, true);
  // second sees first's committed table without reconnecting, so the list is read from the file
  // rather than kept from the connect.
  EXPECT_EQ(GetFiles(second, "Engines"), (TableFiles{11, 7, 8, 9}));
  second.AddTable(12, "Samples", 17, 18, 19);
  second.Commit(kSystemSession, true);
  first.RenameTable("Samples", "Oil samples");  // a table only the other object made
  first.Commit(kSystemSession, true);

  std::vector<std::string> names;
  second.GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Engines", "Oil samples"}));
  second.DeleteTable("Engines");
  second.Commit(kSystemSession, true);
  // The delete committed by second is seen by first's next lookup, which fails with 30396.
  EXPECT_EQ(EngineErrorOf([&] { GetFiles(first, "Engines"); }).NativeError(), 30396);

  // The table-operations lock is held across the change, also when a table operation nests.
  EXPECT_TRUE(first.LockTables());
  // A nested lock: the count is now 2, and two unlocks are needed before the lock is released.
  EXPECT_TRUE(first.LockTables());
  // While first holds the lock, a change by second fails with 20210.
  EXPECT_EQ(EngineErrorOf([&] { second.AddTable(13, "Liners", 1, 2, 3); }).NativeError(), 20210);
  EXPECT_TRUE(first.UnlockTables());
  // After one unlock the lock is still held, so second cannot take it either.
  EXPECT_EQ(EngineErrorOf([&] { second.LockTables(); }).NativeError(), 20210);
  EXPECT_TRUE(first.UnlockTables());
  // An unlock with no lock held fails with 20211.
  EXPECT_EQ(EngineErrorOf([&] { first.UnlockTables(); }).NativeError(), 20211);
  second.AddTable(13, "Liners", 1, 2, 3);
  second.Commit(kSystemSession, true);

  first.DisconnectSession(*first_session);
  second.DisconnectSession(*second_session);
}

TEST(DiskDatabaseDataSharedTest, FirstConnectRefusedASlotLeavesTheFileClosed) {
  rtl::TestFileSystem file_system;
  const std::string path = "/ships/fleet_engines.qvx";
  {
    TQVXDiskDatabaseData creator(path, file_system);
    creator.CreateDatabase();
  }
  TQVXDiskDatabaseData single(path, file_system);
  auto holder = MakeSession(false);
  single.ConnectSession(*holder);
  // The single-user open has locked every slot, so no multi-user session can get one.
  ASSERT_TRUE(single.AllSessionsLocked());

  TQVXDiskDatabaseData multi(path, file_system);
  auto refused = MakeSession(true);
  // No free slot gives 20094. The open that began for this connect is undone, the file is closed
  // and no session is counted.
  EXPECT_EQ(EngineErrorOf([&] { multi.ConnectSession(*refused); }).NativeError(), 20094);
  EXPECT_FALSE(multi.IsOpen());
  EXPECT_EQ(multi.SessionCount(), 0);

  single.DisconnectSession(*holder);
  multi.ConnectSession(*refused);
  // Once the holder is gone, the same refused session connects and takes slot 0.
  EXPECT_EQ(refused->SessionID(), 0);
  multi.DisconnectSession(*refused);
}

TEST(DiskDatabaseDataSharedTest, CommitThatCannotLockItsTablesWritesNothing) {
  rtl::TestFileSystem file_system;
  const std::string path = "/ships/fleet_engines.qvx";
  {
    TQVXDiskDatabaseData creator(path, file_system);
    creator.CreateDatabase();
  }
  TQVXDiskDatabaseData database(path, file_system);
  auto writer = MakeSession(true);
  auto reader = MakeSession(true);
  database.ConnectSession(*writer);
  database.ConnectSession(*reader);

  TQVXTableLocksFile locks_file(*database.DiskPageManager());
  // The locks file gets one slot per possible connection and is committed under the system
  // session, so the lock manager can use it.
  locks_file.CreateFile(database.ConnectionLimit());
  database.Commit(kSystemSession, true);
  TQVXDatabaseTableLockManager& locks = *database.TableLockManager();
  // The writer takes a transaction-write lock on table 1, and the reader then takes a read lock on
  // the same table.
  ASSERT_TRUE(locks.LockTable(writer->SessionID(), ltTransactionWrite, locks_file, 1, 0, false, false));
  ASSERT_TRUE(locks.LockTable(reader->SessionID(), ltRead, locks_file, 1, 0, false, false));

  AddUncommittedPage(database, writer->SessionID());
  const int32_t pages = database.DiskPageManager()->GetPageCount();
  const int64_t writes = file_system.CallCount(rtl::FileOperation::Write);
  // Commit fails with 20233 before any write call, and the writer's page stays uncommitted.
  EXPECT_EQ(EngineErrorOf([&] { database.Commit(writer->SessionID(), true); }).NativeError(), 20233);
  EXPECT_EQ(file_system.CallCount(rtl::FileOperation::Write), writes);
  EXPECT_TRUE(database.DiskPageManager()->HasUncommittedPages());

  // Once the reader lets go, the same transaction commits and gives its locks back.
  ASSERT_TRUE(locks.UnlockTable(reader->SessionID(), ltRead, false, false, locks_file));
  database.Commit(writer->SessionID(), true);
  // The page count may grow, because committed pages can extend the file, but it must not shrink.
  EXPECT_GE(database.DiskPageManager()->GetPageCount(), pages);
  EXPECT_FALSE(database.DiskPageManager()->HasUncommittedPages());
  // A successful commit gives back every table lock the writer held.
  EXPECT_TRUE(locks.Locks(writer->SessionID()).Empty());

  locks_file.CloseFile();
  database.DisconnectSession(*reader);
  database.DisconnectSession(*writer);
}

TEST_F(DiskDatabaseDataTest, EncryptedDatabaseOpensOnlyWithItsPassword) {
  // The file is created with this password and encryption algorithm 3.
  CreateDatabase({"Sextant-42", 3});
  TQVXDiskDatabaseData database(path_, *file_system_);
  auto session = MakeSession(false);
  database.GetPassword() = {"Lodestar", 3};
  // A wrong password fails with 30445 and leaves the file closed, with no session counted.
  EXPECT_EQ(EngineErrorOf([&] { database.ConnectSession(*session); }).NativeError(), 30445);
  EXPECT_FALSE(database.IsOpen());
  EXPECT_EQ(database.SessionCount(), 0);

  database.GetPassword() = {"Sextant-42", 3};
  database.ConnectSession(*session);
  EXPECT_TRUE(database.IsEncrypted());
  // The algorithm is taken from the password given at open.
  EXPECT_EQ(database.GetPassword().EncryptionAlgorithm, 3);
  database.AddTable(11, "Engines", 7, 8, 9);
  database.Commit(kSystemSession, true);
  database.DisconnectSession(*session);
  database.ConnectSession(*session);
  // The table list written while encrypted reads back correctly after a reopen.
  EXPECT_EQ(GetFiles(database, "Engines"), (TableFiles{11, 7, 8, 9}));
  database.DisconnectSession(*session);
}

TEST_F(DiskDatabaseDataTest, FailedOpenLeavesNothingOpen) {
  CreateDatabase();
  // The system directory no longer names the sessions file: the page manager opens the file,
  // the system files cannot.
  std::vector<uint8_t> bytes = FileBytes(path_);
  // Offset of page 2, the system directory: 380 + 2 * 4096 = 8572.
  const int64_t directory = kPage0 + 2 * kPageSize;
  // The byte at 8572 + 40 + 10 = 8622 is overwritten.
  bytes[directory + 40 + 10] = 9;  // the first entry's kind
  WriteFileBytes(path_, bytes);

  TQVXDiskDatabaseData database(path_, *file_system_);
  auto session = MakeSession(false);
  const EQVXException error = EngineErrorOf([&] { database.ConnectSession(*session); });
  // The page manager opens the file, but the system files then fail with 20355. Printing what()
  // shows the message when the check fails.
  EXPECT_EQ(error.NativeError(), 20355) << error.what();
  EXPECT_FALSE(database.IsOpen());
  EXPECT_EQ(database.SessionCount(), 0);
  // The sessions file opened before the failure is released again.
  EXPECT_EQ(database.SessionsFile(), nullptr);

  TQVXDiskPageManager other(*file_system_);
  bool read_only = false, needs_repair = false, multi_user = false;
  // An exclusive open by another page manager can only succeed if the failed connect closed its
  // handle.
  other.OpenDatabaseFile(path_, {}, read_only, needs_repair, /*exclusive=*/true, multi_user);
  other.CloseDatabaseFile();
}

}  // namespace
}  // namespace qvx
