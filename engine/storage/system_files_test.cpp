// The system directory and system files of a database: their places and bytes in a new file,
// the table list, and the sessions file shared between processes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/page_header.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "engine/storage/testing/storage_test_support.h"
#include "engine/storage/testing/system_files_test_support.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/clock.h"

namespace qvx {
namespace {

using testing::CreateDatabaseWithSystemFiles;
using testing::EngineErrorOf;
using testing::FileBytes;
using testing::ForkedPeer;
using testing::kSystemSession;
using testing::OpenDatabase;
using testing::SystemFiles;
using testing::TempFolder;

// This is the byte offset of page 0, after the file header; page n starts at kSystemPage0 + n *
// kSystemPageSize.
constexpr int64_t kSystemPage0 = 380;
constexpr int64_t kSystemPageSize = 4096;

// Copies count bytes from offset; the caller keeps offset + count within the vector.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, int64_t offset, int64_t count) {
  return {bytes.begin() + offset, bytes.begin() + offset + count};
}

class SystemFilesTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  std::string path_ = folder_.File("main_engine.qvx");
  rtl::FakeClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_ = rtl::MakePosixFileSystem(clock_);
};

// A new database has six pages, 0 to 5, and the system files take pages 2, 3 and 4.
TEST_F(SystemFilesTest, NewDatabaseHoldsDirectorySessionsAndTableListOnPagesTwoToFour) {
  CreateDatabaseWithSystemFiles(*file_system_, path_, 500);
  const std::vector<uint8_t> bytes = FileBytes(path_);
  // The expected size is 380 + 6 * 4096 = 24956 bytes.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kSystemPage0 + 6 * kSystemPageSize));
  EXPECT_EQ(rtl::LoadLEInt32(&bytes[30]), 6);  // page count
  EXPECT_EQ(rtl::LoadLEInt32(&bytes[34]), 4);  // last used page

  struct Page {
    int32_t page_no;
    uint16_t type;
    std::vector<uint8_t> data;  // the start of the data part
  };
  // In the directory's data, kind 2 (the sessions file) points to page 3 and kind 1 (the table
  // list) to page 4; two 5-byte entries make the 10 bytes of file size.
  const Page pages[] = {
      // Header 10, stored and file size 10, no compression; entries (2, page 3), (1, page 4).
      {2, 4, {10, 10, 0, 0, 0, 10, 0, 0, 0, 0, 2, 3, 0, 0, 0, 1, 4, 0, 0, 0, 0}},
      // Header 10, 500 slot bytes stored.
      {3, 5, {10, 0xF4, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Header 10, empty.
      {4, 6, {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.page_no);
    // For page 2 this is 380 + 2 * 4096 = 8572. The signature is at +0, the type at +8, the next
    // page at +10 and the data part at +40.
    const int64_t offset = kSystemPage0 + page.page_no * kSystemPageSize;
    EXPECT_EQ(Slice(bytes, offset, 4), (std::vector<uint8_t>{'Q', 'V', 'X', 'P'}));
    EXPECT_EQ(rtl::LoadLE16(&bytes[offset + 8]), page.type);
    EXPECT_EQ(rtl::LoadLEInt32(&bytes[offset + 10]), -1);  // one page each
    EXPECT_EQ(Slice(bytes, offset + 40, static_cast<int64_t>(page.data.size())), page.data);
  }

  // Reopening checks that the bytes checked above load back as the same files.
  TQVXDiskPageManager manager(*file_system_);
  OpenDatabase(manager, path_, true);
  SystemFiles files(manager);
  EXPECT_EQ(files.directory.Entries().size(), 2u);
  EXPECT_EQ(files.sessions.Slots(), 500);
  EXPECT_EQ(files.sessions.StartPageNo(), 3);
  EXPECT_TRUE(files.tables.Entries().empty());
  // No entry has kind 7, so the lookup runs through both entries and returns -1.
  EXPECT_EQ(files.directory.GetSystemFilePageNo(7), -1);
  // A second OpenFile on the table list, which SystemFiles has opened already, raises 30393.
  EXPECT_EQ(EngineErrorOf([&] { files.tables.OpenFile(4); }).NativeError(), 30393);
}

TEST_F(SystemFilesTest, DirectoryMustLandOnPageTwo) {
  TQVXDiskPageManager manager(*file_system_);
  manager.CreateDatabaseFile(path_, {}, 4096, 8);
  // A page taken before the directory pushes it to page 3.
  manager.PutPage(manager.AddPage(kSystemSession, ptTableRecord));
  TQVXSystemDirectory directory(manager);
  // The message gives the page the directory got first and the page it must have second, hence
  // "=3" then "=2".
  const auto error = EngineErrorOf([&] { directory.CreateFile(); });
  EXPECT_EQ(error.NativeError(), 30392);
  EXPECT_NE(error.Message().find("SystemDirectoryPageNo=3. Real PageNo=2."), std::string::npos);
  manager.CancelSessionPages(kSystemSession);
}

// Names compare without regard to case, keep the case they were given, and may be 255 bytes long
// but not 256.
TEST_F(SystemFilesTest, TableListKeepsUniqueNamesIgnoringCaseAcrossCommits) {
  CreateDatabaseWithSystemFiles(*file_system_, path_, 20);
  const std::string longest(255, 'x');
  {
    TQVXDiskPageManager manager(*file_system_);
    OpenDatabase(manager, path_, false);
    SystemFiles files(manager);
    TQVXTableListFile& tables = files.tables;
    tables.AddTable(11, "Cylinders", 100, 101, 102);
    tables.AddTable(12, "ölproben", 200, 201, 202);
    tables.AddTable(13, longest, 300, 301, 302);
    // Simple case mapping: 'ö' and 'Ö' are one letter in two cases.
    for (const char* duplicate : {"CYLINDERS", "cylinders", "ÖLPROBEN", "Ölproben"}) {
      SCOPED_TRACE(duplicate);
      const auto error = EngineErrorOf([&] { tables.AddTable(14, duplicate, 1, 2, 3); });
      EXPECT_EQ(error.NativeError(), 30395);
      EXPECT_NE(error.Message().find(std::string("Table '") + duplicate + "' already exists"),
                std::string::npos);
    }
    // One character past the 255-byte limit raises 10498, not the duplicate error.
    EXPECT_EQ(EngineErrorOf([&] { tables.AddTable(14, std::string(256, 'y'), 1, 2, 3); }).NativeError(),
              10498);
    // The name is matched in another case and returns 1, not the table id 13; the shown code does
    // not say what that value counts.
    EXPECT_EQ(tables.FindTable("ÖLPROBEN"), 1);

    int32_t id = 0;
    int32_t meta = 0;
    int32_t counters = 0;
    int32_t locks = 0;
    tables.GetTableFiles("cylinders", id, meta, counters, locks);
    EXPECT_EQ(std::vector<int32_t>({id, meta, counters, locks}), std::vector<int32_t>({11, 100, 101, 102}));
    EXPECT_EQ(
        EngineErrorOf([&] { tables.GetTableFiles("Pistons", id, meta, counters, locks); }).NativeError(),
        30396);
    EXPECT_EQ(EngineErrorOf([&] { tables.DeleteTable("Pistons"); }).NativeError(), 30405);
    EXPECT_EQ(EngineErrorOf([&] { tables.RenameTable("Pistons", "Rings"); }).NativeError(), 30397);
    // Renaming onto another table's name would leave two tables of one name.
    EXPECT_EQ(EngineErrorOf([&] { tables.RenameTable("Cylinders", "ÖLPROBEN"); }).NativeError(), 20190);
    EXPECT_EQ(EngineErrorOf([&] { tables.RenameTable("Cylinders", std::string(256, 'z')); }).NativeError(),
              10498);
    // A rename that changes only the case of the table's own name is allowed, unlike the rename
    // onto another table's name above.
    tables.RenameTable("Cylinders", "CYLINDERS");  // its own name in other letters
    tables.SaveToFile();
    manager.ApplySessionPages(kSystemSession);
  }
  // A fresh manager reads the table list from the file, so this part checks only what the commit
  // wrote.
  TQVXDiskPageManager manager(*file_system_);
  OpenDatabase(manager, path_, false);
  SystemFiles files(manager);
  // The test expects the tables in the order they were added, with the renamed one under its new
  // spelling.
  EXPECT_EQ(files.tables.GetTableNames(), (std::vector<std::string>{"CYLINDERS", "ölproben", longest}));
  files.tables.DeleteTable("Ölproben");
  files.tables.RenameTable(longest, "Liners");
  files.tables.SaveToFile();
  manager.ApplySessionPages(kSystemSession);
  // The renamed table stays after CYLINDERS, and its id and file pages come through the rename
  // unchanged, as the check below shows.
  EXPECT_EQ(files.tables.GetTableNames(), (std::vector<std::string>{"CYLINDERS", "Liners"}));
  int32_t id = 0;
  int32_t meta = 0;
  int32_t counters = 0;
  int32_t locks = 0;
  files.tables.GetTableFiles("liners", id, meta, counters, locks);
  EXPECT_EQ(std::vector<int32_t>({id, meta, counters, locks}), std::vector<int32_t>({13, 300, 301, 302}));
}

// Each manager has its own page cache, so the second one sees the first one's changes only through
// the file.
TEST_F(SystemFilesTest, AnotherProcessSeesTheTableListAsCommitted) {
  CreateDatabaseWithSystemFiles(*file_system_, path_, 50);
  // Two opens of the file keep two page caches, as two processes do.
  TQVXDiskPageManager first(*file_system_);
  TQVXDiskPageManager second(*file_system_);
  OpenDatabase(first, path_, true);
  OpenDatabase(second, path_, true);
  SystemFiles first_files(first);
  SystemFiles second_files(second);
  EXPECT_TRUE(second_files.tables.GetTableNames().empty());
  first_files.tables.AddTable(21, "Turbochargers", 30, 31, 32);
  first_files.tables.SaveToFile();
  // SaveToFile writes only into the first manager's system session, and nothing reaches the file
  // before ApplySessionPages.
  EXPECT_TRUE(second_files.tables.GetTableNames().empty());  // not committed yet
  first.ApplySessionPages(kSystemSession);
  // After the commit the second manager reads the new list without being reopened.
  EXPECT_EQ(second_files.tables.GetTableNames(), std::vector<std::string>{"Turbochargers"});
}

// The table list and directory pages are enciphered, while the sessions page keeps its slot count
// in plain bytes.
TEST_F(SystemFilesTest, EncryptedDatabaseEnciphersTheListsButNotTheSessionsFile) {
  const TQVXPassword password{"Stuffing box", 6};
  CreateDatabaseWithSystemFiles(*file_system_, path_, 500, password);
  {
    TQVXDiskPageManager manager(*file_system_);
    OpenDatabase(manager, path_, true, password);
    SystemFiles files(manager);
    EXPECT_EQ(files.sessions.Slots(), 500);
    EXPECT_EQ(files.sessions.ConnectSession(), 0);
    files.tables.AddTable(5, "Crossheads", 40, 41, 42);
    files.tables.SaveToFile();
    manager.ApplySessionPages(kSystemSession);
  }
  const std::vector<uint8_t> bytes = FileBytes(path_);
  const int64_t directory = kSystemPage0 + 2 * kSystemPageSize;
  const int64_t sessions = kSystemPage0 + 3 * kSystemPageSize;
  // Header byte 20 holds the cipher: 6 on the directory page, 0 on the sessions page.
  EXPECT_EQ(bytes[directory + 20], 6);  // enciphered with Twofish_256
  // Enciphered, the directory's data no longer starts with its plain header and file size of 10,
  // 10.
  EXPECT_NE(Slice(bytes, directory + 40, 5), (std::vector<uint8_t>{10, 10, 0, 0, 0}));
  EXPECT_EQ(bytes[sessions + 20], 0);
  // The sessions page still shows header 10 and 500 (0xF4, 0x01) in plain bytes.
  EXPECT_EQ(Slice(bytes, sessions + 40, 5), (std::vector<uint8_t>{10, 0xF4, 0x01, 0, 0}));

  TQVXDiskPageManager manager(*file_system_);
  OpenDatabase(manager, path_, false, password);
  SystemFiles files(manager);
  EXPECT_EQ(files.tables.GetTableNames(), std::vector<std::string>{"Crossheads"});
}

// Slots go out lowest free first, and a freed slot is reused before any error.
TEST_F(SystemFilesTest, SessionSlotsInOneProcess) {
  CreateDatabaseWithSystemFiles(*file_system_, path_, 500);
  TQVXDiskPageManager manager(*file_system_);
  OpenDatabase(manager, path_, true);
  SystemFiles files(manager);
  // With 500 slots, the connects return 0 to 499 in order.
  for (int32_t expected = 0; expected < 500; ++expected) ASSERT_EQ(files.sessions.ConnectSession(), expected);
  const auto full = EngineErrorOf([&] { files.sessions.ConnectSession(); });
  EXPECT_EQ(full.NativeError(), 20094);
  EXPECT_NE(full.Message().find("Maximum connections quantity exceeded"), std::string::npos);
  files.sessions.DisconnectSession(7);
  // Disconnecting a slot that is free already raises 20095.
  EXPECT_EQ(EngineErrorOf([&] { files.sessions.DisconnectSession(7); }).NativeError(), 20095);
  // Slot 7 is the only free slot, so it is the one reused.
  EXPECT_EQ(files.sessions.ConnectSession(), 7);
  // This returns false here, while this process holds all 500 slots.
  EXPECT_FALSE(files.sessions.LockAllSessions());

  // A single-user process is session 0 and needs no slot scan.
  TQVXDiskPageManager single(*file_system_);
  OpenDatabase(single, path_, false);
  SystemFiles single_files(single);
  // Opened with multi_user false, the second manager gets session 0 even though the first manager
  // holds every slot.
  EXPECT_EQ(single_files.sessions.ConnectSession(), 0);
}

// The other process: its own file system, clock and open of the file.
ForkedPeer::Handler SessionsPeer(const std::string& path, bool multi_user) {
  // The handler shares this state, so the manager and files stay open in the peer between
  // commands.
  struct State {
    rtl::FakeClock clock;
    std::unique_ptr<rtl::FileSystem> file_system = rtl::MakePosixFileSystem(clock);
    TQVXDiskPageManager manager{*file_system};
    std::unique_ptr<SystemFiles> files;
  };
  auto state = std::make_shared<State>();
  OpenDatabase(state->manager, path, multi_user);
  state->files = std::make_unique<SystemFiles>(state->manager);
  // The commands are "connect", "disconnect N", "lockall" and "unlockall". The tests expect an
  // engine error raised here to come back from Ask as "error <code>".
  return [state](const std::string& command) -> std::string {
    TQVXActiveSessionsFile& sessions = state->files->sessions;
    if (command == "connect") return std::to_string(sessions.ConnectSession());
    // rfind at position 0 tests for the prefix, and substr(11) skips the 11 characters of
    // "disconnect ".
    if (command.rfind("disconnect ", 0) == 0) {
      sessions.DisconnectSession(std::stoi(command.substr(11)));
      return "ok";
    }
    if (command == "lockall") return sessions.LockAllSessions() ? "1" : "0";
    if (command == "unlockall") {
      sessions.UnlockAllSessions();
      return "ok";
    }
    return "unknown";
  };
}

// Two processes hand out slots from one sessions file, each taking the lowest slot free in either.
TEST_F(SystemFilesTest, MultiUserProcessesShareTheSlotsAndAKilledProcessLeavesItsSlots) {
  CreateDatabaseWithSystemFiles(*file_system_, path_, 500);
  ForkedPeer peer([&] { return SessionsPeer(path_, true); });
  EXPECT_EQ(peer.Ask("connect"), "0");
  EXPECT_EQ(peer.Ask("connect"), "1");

  TQVXDiskPageManager manager(*file_system_);
  OpenDatabase(manager, path_, true);
  SystemFiles files(manager);
  EXPECT_EQ(files.sessions.ConnectSession(), 2);
  EXPECT_EQ(peer.Ask("connect"), "3");
  // Slots 4 to 499 fill here, which makes 500 across both processes.
  for (int32_t expected = 4; expected < 500; ++expected) ASSERT_EQ(files.sessions.ConnectSession(), expected);
  // The 501st connection, in either process.
  EXPECT_EQ(peer.Ask("connect"), "error 20094");
  EXPECT_EQ(EngineErrorOf([&] { files.sessions.ConnectSession(); }).NativeError(), 20094);
  files.sessions.DisconnectSession(250);
  // Slot 250 is the only free one, so the peer gets it.
  EXPECT_EQ(peer.Ask("connect"), "250");
  EXPECT_EQ(peer.Ask("lockall"), "0");

  // The peer held slots 0, 1, 3 and 250; after it is killed they come free and are handed out
  // lowest first.
  peer.Kill();
  EXPECT_EQ(files.sessions.ConnectSession(), 0);
  EXPECT_EQ(files.sessions.ConnectSession(), 1);
  EXPECT_EQ(files.sessions.ConnectSession(), 3);
  EXPECT_EQ(files.sessions.ConnectSession(), 250);
}

// A single-user process may take every slot only while no multi-user session is connected.
TEST_F(SystemFilesTest, SingleUserProcessLocksAllSlotsOnlyWhileNoOtherIsConnected) {
  CreateDatabaseWithSystemFiles(*file_system_, path_, 500);
  ForkedPeer peer([&] { return SessionsPeer(path_, true); });
  EXPECT_EQ(peer.Ask("connect"), "0");

  TQVXDiskPageManager single(*file_system_);
  OpenDatabase(single, path_, false);
  SystemFiles files(single);
  // The peer holds slot 0, so locking every slot fails.
  EXPECT_FALSE(files.sessions.LockAllSessions());
  EXPECT_EQ(peer.Ask("disconnect 0"), "ok");
  // With the peer's slot freed, the lock succeeds and refuses the peer's connects until
  // UnlockAllSessions.
  EXPECT_TRUE(files.sessions.LockAllSessions());
  // Every multi-user connection is refused meanwhile.
  EXPECT_EQ(peer.Ask("connect"), "error 20094");
  files.sessions.UnlockAllSessions();
  // After the unlock the peer gets the lowest slot again.
  EXPECT_EQ(peer.Ask("connect"), "0");
}

// While another process holds the sessions file lock, connecting fails after its retries and
// leaves no slot taken.
TEST_F(SystemFilesTest, ConnectWithoutTheSessionsFileLockTakesNoSlot) {
  CreateDatabaseWithSystemFiles(*file_system_, path_, 500);
  TQVXDiskPageManager manager(*file_system_);
  OpenDatabase(manager, path_, true);
  SystemFiles files(manager);
  // Another process scanning the slots holds the whole-file lock (byte 0 of page 3).
  ForkedPeer holder([&]() -> ForkedPeer::Handler {
    // The holder opens the file through its own file system and manager, so its lock is a separate
    // process's lock.
    auto other = std::make_shared<TQVXDiskPageManager>(rtl::PosixFileSystem());
    OpenDatabase(*other, path_, true);
    return [other](const std::string&) { return other->LockPageByte(3, 0) ? "1" : "0"; };
  });
  ASSERT_EQ(holder.Ask("lock"), "1");
  // Sleeps are counted on the fake clock, so the retries take no real time.
  const size_t sleeps_before = clock_.SleepCount();
  EXPECT_EQ(EngineErrorOf([&] { files.sessions.ConnectSession(); }).NativeError(), 20188);
  // The connect tries kLockRetries times and sleeps only between tries, so it sleeps kLockRetries
  // - 1 times before raising 20188.
  EXPECT_EQ(clock_.SleepCount() - sleeps_before, static_cast<size_t>(TQVXDiskPageManager::kLockRetries - 1));
  // LockAllSessions fails too while the whole-file lock is held.
  EXPECT_FALSE(files.sessions.LockAllSessions());
  holder.Kill();
  // With the holder killed its lock is gone, and the failed connect left slot 0 free.
  EXPECT_EQ(files.sessions.ConnectSession(), 0);
}

}  // namespace
}  // namespace qvx
