// Two processes on one multi-user database file, each with its own local cursor on the Engines
// table: every conflict of record changes gives its result code and leaves the client's buffer
// as it was, and the locks a change takes go when it is done. Both processes wait on fake
// clocks, so a refused lock is told after its retries at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/disk/disk_table_data.h"
#include "engine/local/testing/engine_room_test_support.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/testing/forked_peer_test_support.h"
#include "platform/rtl/clock.h"

namespace qvx {
namespace {

using testing::CreateEngineDatabase;
using testing::EngineCursor;
using testing::EngineRow;
using testing::ForkedPeer;
using testing::kBoreField;
using testing::MakeSession;
using testing::TempFolder;

// A process of its own on the file, answering one command per line:
//   insert N B / update N B / delete N    a whole change; the result code
//   edit N / bore B / post / cancel       a change in steps
//   hold-write / release-write            the table's write lock
//   ready                                 answered once the peer has the table open
ForkedPeer::Handler EnginePeer(const std::string& path) {
  struct Peer {
    rtl::FakeClock clock;
    std::unique_ptr<rtl::FileSystem> file_system;
    std::unique_ptr<TQVXDatabaseDataList> list;
    std::unique_ptr<TQVXLocalSession> session;
    std::unique_ptr<EngineCursor> engines;
  };
  auto peer = std::make_shared<Peer>();
  peer->file_system = rtl::MakePosixFileSystem(peer->clock);
  peer->list = std::make_unique<TQVXDatabaseDataList>(*peer->file_system);
  peer->session = MakeSession(*peer->list, "Fleet", path, "Default", true);
  peer->session->SetConnected(true);
  peer->engines = std::make_unique<EngineCursor>(*peer->session);
  peer->engines->Open();
  return [peer](const std::string& command) -> std::string {
    std::istringstream words(command);
    std::string verb;
    int32_t first = 0;
    int32_t second = 0;
    words >> verb >> first >> second;
    EngineCursor& engines = *peer->engines;
    if (verb == "insert") return std::to_string(engines.Insert({first, "", second}));
    if (verb == "edit") return engines.Find(first) ? std::to_string(engines.Edit()) : "missing";
    if (verb == "bore") {
      engines.Set(kBoreField, first);
      return "ok";
    }
    if (verb == "post") return std::to_string(engines.Post());
    if (verb == "cancel") {
      engines->CancelRecord(false);
      return "ok";
    }
    if (verb == "update") {
      if (!engines.Find(first)) return "missing";
      if (const int32_t result = engines.Edit(); result != 0) return std::to_string(result);
      engines.Set(kBoreField, second);
      return std::to_string(engines.Post());
    }
    if (verb == "delete") return engines.Find(first) ? std::to_string(engines.Delete()) : "missing";
    if (verb == "hold-write") return engines->LockTable(ltWrite, 1, 0, false) ? "held" : "refused";
    if (verb == "release-write") return engines->UnlockTable(ltWrite, false) ? "released" : "failed";
    if (verb == "ready") return "ready";
    return "unknown";
  };
}

class LocalCursorProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateEngineDatabase(rtl::PosixFileSystem(), path_);
    TQVXDatabaseDataList list(rtl::PosixFileSystem());
    auto session = MakeSession(list, "Fleet", path_);
    session->SetConnected(true);
    EngineCursor engines(*session);
    engines.Open();
    for (int32_t no = 1; no <= 3; ++no) ASSERT_EQ(engines.Insert({no, "", 500}), 0);
  }

  // Made after the peer is forked (the child must not share this process's open files) and has
  // opened its table (both wait on fake clocks: an open racing the other's would give up at once).
  void Connect(ForkedPeer* peer) {
    if (peer != nullptr) {
      ASSERT_EQ(peer->Ask("ready"), "ready");
    }
    session_ = MakeSession(list_, "Fleet", path_, "Default", true);
    session_->SetConnected(true);
    engines_ = std::make_unique<EngineCursor>(*session_);
    engines_->Open();
  }
  EngineCursor& Engines() { return *engines_; }

  TempFolder folder_;
  std::string path_ = folder_.File("fleet.qvx");
  rtl::FakeClock clock_;
  std::unique_ptr<rtl::FileSystem> file_system_ = rtl::MakePosixFileSystem(clock_);
  TQVXDatabaseDataList list_{*file_system_};
  std::unique_ptr<TQVXLocalSession> session_;
  std::unique_ptr<EngineCursor> engines_;
};

TEST_F(LocalCursorProcessesTest, ConflictsGiveTheirCodesAndLeaveTheBufferAsItWas) {
  ForkedPeer peer([&] { return EnginePeer(path_); });
  Connect(&peer);
  EngineCursor& engines = Engines();

  // Changed since read: -4.
  ASSERT_TRUE(engines.Find(1));
  ASSERT_EQ(peer.Ask("update 1 600"), "0");
  EXPECT_EQ(engines.Edit(), -4);
  EXPECT_EQ(engines.Row(), (EngineRow{1, "Vestland", 500}));
  // Deleted since read: -6 for an edit, -7 for a delete; a BLOB of the row is not opened.
  ASSERT_TRUE(engines.Find(2));
  ASSERT_EQ(peer.Ask("delete 2"), "0");
  EXPECT_EQ(engines->OpenBLOB(false, false, testing::kNotesField, bomRead, true), nullptr);
  EXPECT_EQ(engines->ResultCode(), -6);
  EXPECT_EQ(engines.Edit(), -6);
  EXPECT_EQ(engines.Row(), (EngineRow{2, "Vestland", 500}));
  EXPECT_EQ(engines.Delete(), -7);
  // The record locked by the other's edit: -12, and free again after its cancel.
  ASSERT_EQ(peer.Ask("edit 1"), "0");
  ASSERT_TRUE(engines.Find(1));
  EXPECT_EQ(engines.Edit(), -12);
  EXPECT_EQ(engines.Delete(), -12);
  ASSERT_EQ(peer.Ask("cancel"), "ok");
  // The table write-locked by the other: -13 for edit, post, delete and a BLOB read.
  ASSERT_EQ(peer.Ask("hold-write"), "held");
  EXPECT_EQ(engines.Edit(), -13);
  EXPECT_EQ(engines.Delete(), -13);
  EXPECT_EQ(engines.Insert({8, "", 400}), -13);
  EXPECT_EQ(engines->OpenBLOB(false, false, testing::kNotesField, bomRead, true), nullptr);
  EXPECT_EQ(engines->ResultCode(), -13);
  ASSERT_EQ(peer.Ask("release-write"), "released");

  ASSERT_TRUE(engines.Find(1));
  ASSERT_EQ(engines.Edit(), 0);
  engines.Set(kBoreField, 650);
  EXPECT_EQ(engines.Post(), 0);
  ASSERT_TRUE(engines.Find(3));
  EXPECT_EQ(engines.Delete(), 0);
  EXPECT_EQ(engines.Rows(), (std::vector<EngineRow>{{1, "Vestland", 650}}));
}

TEST_F(LocalCursorProcessesTest, MinusEightKeepsTheRecordLockAndTheCorrectedPostSucceeds) {
  ForkedPeer peer([&] { return EnginePeer(path_); });
  Connect(&peer);
  EngineCursor& engines = Engines();
  ASSERT_TRUE(engines.Find(1));
  ASSERT_EQ(engines.Edit(), 0);
  engines.Set(kBoreField, 5000);
  EXPECT_EQ(engines.Post(), -8);
  // The record stays locked for the correction; the table's write lock went with the post.
  EXPECT_EQ(peer.Ask("edit 1"), "-12");
  EXPECT_EQ(peer.Ask("insert 20 300"), "0");
  engines.Set(kBoreField, 700);
  EXPECT_EQ(engines.Post(), 0);
  EXPECT_EQ(peer.Ask("edit 1"), "0");
  EXPECT_EQ(peer.Ask("cancel"), "ok");
  ASSERT_TRUE(engines.Find(1));
  EXPECT_EQ(engines.Row(), (EngineRow{1, "Vestland", 700}));
}

TEST_F(LocalCursorProcessesTest, AfterEveryPostOutsideATransactionTheOtherWritesAtOnce) {
  ForkedPeer peer([&] { return EnginePeer(path_); });
  Connect(&peer);
  EngineCursor& engines = Engines();
  // An insert, a refused insert (-8), an update.
  EXPECT_EQ(engines.Insert({10, "", 300}), 0);
  EXPECT_EQ(peer.Ask("insert 11 300"), "0");
  EXPECT_EQ(engines.Insert({12, "", 50}), -8);
  EXPECT_EQ(peer.Ask("insert 13 300"), "0");
  ASSERT_TRUE(engines.Find(10));
  ASSERT_EQ(engines.Edit(), 0);
  engines.Set(kBoreField, 350);
  EXPECT_EQ(engines.Post(), 0);
  EXPECT_EQ(peer.Ask("insert 15 300"), "0");
  EXPECT_EQ(peer.Ask("update 10 360"), "0");
  EXPECT_EQ(engines->GetRecordCount(), 7);
}

TEST_F(LocalCursorProcessesTest, ChangesThatRaiseGiveTheirLocksBack) {
  ForkedPeer peer([&] { return EnginePeer(path_); });
  Connect(&peer);
  EngineCursor& engines = Engines();
  // A record id past the end of the file: the table data raises while re-reading it, and the
  // record, edit and write locks go as after a refusal.
  const TQVXRecordID nowhere{1 << 20, 0};
  ASSERT_TRUE(engines.Find(2));
  ASSERT_EQ(engines.Edit(), 0);
  nowhere.Store(engines->RecordBuffer() + engines->RecordIDOffset());
  EXPECT_THROW(engines.Post(), EQVXException);
  EXPECT_EQ(peer.Ask("update 2 450"), "0");
  EXPECT_EQ(peer.Ask("insert 30 300"), "0");
  ASSERT_TRUE(engines.Find(3));
  nowhere.Store(engines->RecordBuffer() + engines->RecordIDOffset());
  EXPECT_THROW(engines.Delete(), EQVXException);
  EXPECT_EQ(peer.Ask("update 3 450"), "0");
}

// A Python process holding the byte lock of the table's locks file.
class PythonLockHolder {
 public:
  explicit PythonLockHolder(const std::string& path, int64_t offset) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    const std::string script =
        "import fcntl, os, struct, sys\n"
        "fd = os.open(sys.argv[1], os.O_RDWR)\n"
        "lock = struct.pack('hhqqi4x', fcntl.F_WRLCK, 0, int(sys.argv[2]), 1, 0)\n"
        "fcntl.fcntl(fd, fcntl.F_OFD_SETLK, lock)\n"
        "print('held', flush=True)\n"
        "sys.stdin.read()\n";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      execl("/usr/bin/python3", "python3", "-c", script.c_str(), path.c_str(), std::to_string(offset).c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    to_child_ = to_child[1];
    from_child_ = from_child[0];
    std::string line;
    char c;
    while (read(from_child_, &c, 1) == 1 && c != '\n') line.push_back(c);
    held_ = line == "held";
  }
  ~PythonLockHolder() { Release(); }
  PythonLockHolder(const PythonLockHolder&) = delete;
  PythonLockHolder& operator=(const PythonLockHolder&) = delete;

  bool Held() const { return held_; }
  void Release() {
    if (to_child_ >= 0) close(to_child_);
    if (from_child_ >= 0) close(from_child_);
    to_child_ = from_child_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  bool held_ = false;
};

TEST_F(LocalCursorProcessesTest, AnOutsideHolderOfTheTableLockByteGivesMinusThirteen) {
  Connect(nullptr);
  EngineCursor& engines = Engines();
  auto& table = static_cast<TQVXDiskTableData&>(*engines->TableData());
  const int64_t offset = table.DiskPageManager().GetPageOffset(table.LocksFileStartPage());
  ASSERT_TRUE(engines.Find(1));
  const std::vector<uint8_t> before = engines.Buffer();
  {
    PythonLockHolder holder(path_, offset);
    ASSERT_TRUE(holder.Held());
    EXPECT_EQ(engines.Edit(), -13);
    EXPECT_EQ(engines.Buffer(), before);
    engines.Set(kBoreField, 900);
    const std::vector<uint8_t> changed = engines.Buffer();
    EXPECT_EQ(engines.Post(), -13);
    EXPECT_EQ(engines.Buffer(), changed);
  }
  ASSERT_TRUE(engines.Find(1));
  ASSERT_EQ(engines.Edit(), 0);
  engines.Set(kBoreField, 900);
  EXPECT_EQ(engines.Post(), 0);
}

}  // namespace
}  // namespace qvx
