#include "platform/rtl/testing/test_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/temp_file.h"

namespace rtl {
namespace {

std::string ReadAll(FileHandle& file) {
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  file.ReadAt(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
  return bytes;
}

void Write(FileHandle& file, int64_t offset, const std::string& bytes) {
  file.WriteAt(bytes.data(), static_cast<int64_t>(bytes.size()), offset);
}

int ErrnoOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EOSError& error) {
    return error.ErrorCode();
  }
  return 0;
}

// The same script runs against the operating system's files and the test file system, so the
// test file system is held to what the engine sees in production.
class FileSystemConformanceTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      test_files_ = std::make_unique<TestFileSystem>();
      fs_ = test_files_.get();
      folder_ = "/qvx-conformance";
    } else {
      fs_ = &PosixFileSystem();
      const std::string probe = MakeTempFileName();
      fs_->Delete(probe);
      folder_ = probe.substr(0, probe.rfind('/'));
      prefix_ = probe.substr(probe.rfind('/') + 1);
    }
  }
  void TearDown() override {
    for (const std::string& name : {Name("Engine.qvx"), Name("Moved.qvx")}) {
      if (fs_->FileExists(name)) fs_->Delete(name);
    }
  }
  std::string Name(const std::string& name) const { return folder_ + "/" + prefix_ + name; }

  std::unique_ptr<TestFileSystem> test_files_;
  FileSystem* fs_ = nullptr;
  std::string folder_;
  std::string prefix_;
};

TEST_P(FileSystemConformanceTest, ReadsWritesSizesAndNames) {
  const std::string path = Name("Engine.qvx");
  const std::string moved = Name("Moved.qvx");
  EXPECT_EQ(ErrnoOf([&] { fs_->Open(path, FileAccess::ReadOnly); }), ENOENT);
  EXPECT_FALSE(fs_->Identity(path).has_value());
  auto file = fs_->Create(path);
  EXPECT_TRUE(file->Writable());
  Write(*file, 4, "cyl");  // a write past the end fills the gap with zeros
  EXPECT_EQ(ReadAll(*file), std::string("\0\0\0\0cyl", 7));
  char buffer[8] = {};
  EXPECT_EQ(file->ReadAt(buffer, 8, 5), 2);
  EXPECT_EQ(file->ReadAt(buffer, 8, 100), 0);
  file->SetSize(5);
  EXPECT_EQ(ReadAll(*file), std::string("\0\0\0\0c", 5));
  file->SetSize(6);
  EXPECT_EQ(ReadAll(*file), std::string("\0\0\0\0c\0", 6));
  file->Sync();
  EXPECT_EQ(file->Identity(), fs_->Identity(path));

  auto reader = fs_->Open(path, FileAccess::ReadOnly);
  EXPECT_FALSE(reader->Writable());
  EXPECT_EQ(ErrnoOf([&] { Write(*reader, 0, "x"); }), EBADF);
  Write(*file, 0, "oil");  // two handles of one file see each other's writes at once
  EXPECT_EQ(reader->ReadAt(buffer, 3, 0), 3);
  EXPECT_EQ(std::string(buffer, 3), "oil");

  EXPECT_TRUE(fs_->CanWrite(path));
  fs_->Rename(path, moved);
  EXPECT_FALSE(fs_->FileExists(path));
  EXPECT_EQ(fs_->Identity(moved), file->Identity());
  Write(*file, 0, "OIL");  // an open handle follows its file through a rename
  EXPECT_EQ(ReadAll(*fs_->Open(moved, FileAccess::ReadOnly)).substr(0, 3), "OIL");
  auto emptied = fs_->Create(moved);  // creating over a file empties it and keeps its identity
  EXPECT_EQ(emptied->Size(), 0);
  EXPECT_EQ(emptied->Identity(), file->Identity());
  fs_->Delete(moved);
  EXPECT_FALSE(fs_->FileExists(moved));
  EXPECT_EQ(ErrnoOf([&] { fs_->Delete(moved); }), ENOENT);
  EXPECT_EQ(ErrnoOf([&] { fs_->Rename(moved, path); }), ENOENT);
  Write(*file, 0, "still open");  // a deleted file lives on while a handle holds it
  EXPECT_EQ(ReadAll(*file), "still open");
  EXPECT_EQ(ErrnoOf([&] { file->SetSize(-1); }), EINVAL);
  fs_->SyncDirectory(folder_);
}

TEST_P(FileSystemConformanceTest, ByteRangeLocksExcludeOtherHandles) {
  const std::string path = Name("Engine.qvx");
  fs_->Create(path);
  auto first = fs_->Open(path, FileAccess::ReadWrite);
  auto second = fs_->Open(path, FileAccess::ReadWrite);
  auto reader = fs_->Open(path, FileAccess::ReadOnly);
  auto other_reader = fs_->Open(path, FileAccess::ReadOnly);

  EXPECT_EQ(first->Lock(100, 10).status, LockStatus::Granted);
  EXPECT_EQ(first->Lock(105, 1).status, LockStatus::Refused);  // not re-entrant
  EXPECT_EQ(second->Lock(109, 5).status, LockStatus::Refused);
  EXPECT_EQ(reader->Lock(100, 1).status, LockStatus::Refused);
  EXPECT_EQ(second->Lock(110, 5).status, LockStatus::Granted);   // adjacent ranges do not meet
  EXPECT_EQ(first->Unlock(100, 5).status, LockStatus::Refused);  // only a held range unlocks
  EXPECT_EQ(first->Unlock(100, 10).status, LockStatus::Granted);
  EXPECT_EQ(first->Lock(1, 0).status, LockStatus::Failed);

  // Read-only handles hold shared locks: they keep writers out but not each other.
  EXPECT_EQ(reader->Lock(200, 1).status, LockStatus::Granted);
  EXPECT_EQ(other_reader->Lock(200, 1).status, LockStatus::Granted);
  EXPECT_EQ(first->Lock(200, 1).status, LockStatus::Refused);
  reader.reset();
  other_reader.reset();  // closing a handle releases its locks, and only its own
  EXPECT_EQ(first->Lock(200, 1).status, LockStatus::Granted);
  EXPECT_EQ(first->Lock(112, 1).status, LockStatus::Refused);
  second.reset();
  EXPECT_EQ(first->Lock(112, 1).status, LockStatus::Granted);
  EXPECT_EQ(first->Lock(int64_t{1} << 40, 1).status, LockStatus::Granted);  // past the end of the file

  // Close releases the locks; the closed handle refuses everything.
  auto last = fs_->Open(path, FileAccess::ReadWrite);
  first->Close();
  EXPECT_EQ(last->Lock(200, 1).status, LockStatus::Granted);
  char byte;
  EXPECT_EQ(ErrnoOf([&] { first->ReadAt(&byte, 1, 0); }), EBADF);
  EXPECT_EQ(ErrnoOf([&] { first->Size(); }), EBADF);
  EXPECT_EQ(first->Lock(300, 1).error_code, EBADF);
  first->Close();
}

INSTANTIATE_TEST_SUITE_P(PosixAndTest, FileSystemConformanceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Test" : "Posix";
                         });

TEST(TestFileSystemTest, PathsAreNormalised) {
  TestFileSystem fs;
  fs.WriteFile("/ship//logs/./cyl/../Oil.qvx", "x");
  EXPECT_TRUE(fs.FileExists("/ship/logs/Oil.qvx"));
  EXPECT_EQ(fs.CanonicalPath("ship/logs/Oil.qvx"), "/ship/logs/Oil.qvx");
  EXPECT_FALSE(fs.FileExists("/ship/logs/oil.qvx"));  // case matters
}

TEST(TestFileSystemTest, ReadOnlyFilesRefuseWriting) {
  TestFileSystem fs;
  fs.WriteFile("/Oil.qvx", "data");
  fs.SetReadOnly("/Oil.qvx", true);
  EXPECT_FALSE(fs.CanWrite("/Oil.qvx"));
  EXPECT_EQ(ErrnoOf([&] { fs.Open("/Oil.qvx", FileAccess::ReadWrite); }), EACCES);
  EXPECT_EQ(ErrnoOf([&] { fs.Create("/Oil.qvx"); }), EACCES);
  EXPECT_EQ(ReadAll(*fs.Open("/Oil.qvx", FileAccess::ReadOnly)), "data");
}

TEST(TestFileSystemTest, WithoutLocksEveryLockCountsAsGranted) {
  TestFileSystem fs;
  fs.WriteFile("/Oil.qvx", "");
  fs.SetLocksAvailable(false);
  auto first = fs.Open("/Oil.qvx", FileAccess::ReadWrite);
  auto second = fs.Open("/Oil.qvx", FileAccess::ReadWrite);
  EXPECT_EQ(first->Lock(0, 1).status, LockStatus::Unavailable);
  EXPECT_TRUE(second->Lock(0, 1).CountsAsGranted());
  EXPECT_EQ(first->Unlock(0, 1).status, LockStatus::Unavailable);
}

TEST(TestFileSystemTest, TemporaryFilesHaveNoNameAndVanishInACrash) {
  TestFileSystem fs;
  auto temporary = fs.CreateTemporary();
  Write(*temporary, 0, "sort run");
  temporary->Sync();
  EXPECT_FALSE(fs.FileExists(temporary->Path()));
  fs.SimulateCrash(CrashPolicy::KeepUnsynced());
  EXPECT_EQ(ErrnoOf([&] { temporary->Size(); }), EIO);
}

// --- Crashes ---

// Two files with synced contents and four unsynced changes in this order:
// Data.qvx "AAAA" at 0, Log.qvx "LOG" at 0, Data.qvx size 2, Data.qvx "BBBB" at 6.
class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto data = fs_.Create("/Data.qvx");
    auto log = fs_.Create("/Log.qvx");
    Write(*data, 0, "0123456789");
    data->Sync();
    Write(*log, 0, "log");
    log->Sync();
    Write(*data, 0, "AAAA");
    Write(*log, 0, "LOG");
    data->SetSize(2);
    Write(*data, 6, "BBBB");
    handle_ = std::move(data);
  }

  TestFileSystem fs_;
  std::unique_ptr<FileHandle> handle_;
};

TEST_F(CrashTest, UnsyncedChangesAreListedInOrder) {
  const auto changes = fs_.UnsyncedChanges();
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].path, "/Data.qvx");
  EXPECT_EQ(changes[1].path, "/Log.qvx");
  EXPECT_TRUE(changes[2].size_change);
  EXPECT_EQ(changes[2].offset, 2);
  EXPECT_EQ(changes[3].offset, 6);
  EXPECT_EQ(changes[3].count, 4);
  EXPECT_EQ(fs_.Contents("/Data.qvx"), std::string("AA\0\0\0\0BBBB", 10));
  EXPECT_EQ(fs_.DurableContents("/Data.qvx"), "0123456789");
}

TEST_F(CrashTest, PolicyKeepsAPrefixOfTheUnsyncedChanges) {
  const struct {
    CrashPolicy policy;
    std::string data;
    std::string log;
  } cases[] = {
      {CrashPolicy::DropUnsynced(), "0123456789", "log"},
      {CrashPolicy::KeepFirst(0, 2), "AA23456789", "log"},
      {CrashPolicy::KeepFirst(1), "AAAA456789", "log"},
      {CrashPolicy::KeepFirst(1, 2), "AAAA456789", "LOg"},
      {CrashPolicy::KeepFirst(2), "AAAA456789", "LOG"},
      {CrashPolicy::KeepFirst(2, 1), "AAAA456789", "LOG"},  // a size change does not tear
      {CrashPolicy::KeepFirst(3), "AA", "LOG"},
      {CrashPolicy::TearLastWrite(0), "AA", "LOG"},
      {CrashPolicy::TearLastWrite(3), std::string("AA\0\0\0\0BBB", 9), "LOG"},
      {CrashPolicy::TearLastWrite(99), std::string("AA\0\0\0\0BBBB", 10), "LOG"},
      {CrashPolicy::KeepUnsynced(), std::string("AA\0\0\0\0BBBB", 10), "LOG"},
      {CrashPolicy::KeepFirst(-4), "0123456789", "log"},
      {CrashPolicy::KeepFirst(-9), "0123456789", "log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kept " << c.policy.kept_writes << " torn " << c.policy.torn_bytes);
    auto copy = fs_.Clone();
    copy->SimulateCrash(c.policy);
    EXPECT_EQ(ReadAll(*copy->Open("/Data.qvx", FileAccess::ReadOnly)), c.data);
    EXPECT_EQ(ReadAll(*copy->Open("/Log.qvx", FileAccess::ReadOnly)), c.log);
    // What survived is on the disk now: a second crash changes nothing.
    EXPECT_EQ(copy->UnsyncedChangeCount(), 0);
    copy->SimulateCrash(CrashPolicy::DropUnsynced());
    EXPECT_EQ(copy->DurableContents("/Data.qvx"), c.data);
  }
  EXPECT_EQ(fs_.UnsyncedChangeCount(), 4);  // the copies crashed, not the original
}

TEST_F(CrashTest, SyncMakesOneFileDurable) {
  handle_->Sync();
  const auto changes = fs_.UnsyncedChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].path, "/Log.qvx");
  fs_.SimulateCrash(CrashPolicy::DropUnsynced());
  EXPECT_EQ(fs_.Contents("/Data.qvx"), std::string("AA\0\0\0\0BBBB", 10));
  EXPECT_EQ(fs_.Contents("/Log.qvx"), "log");
}

TEST_F(CrashTest, HandlesDieAndLocksGoWithTheCrash) {
  auto other = fs_.Open("/Data.qvx", FileAccess::ReadWrite);
  ASSERT_EQ(handle_->Lock(0, 1).status, LockStatus::Granted);
  fs_.SimulateCrash(CrashPolicy::DropUnsynced());
  char byte;
  EXPECT_EQ(ErrnoOf([&] { handle_->ReadAt(&byte, 1, 0); }), EIO);
  EXPECT_EQ(ErrnoOf([&] { Write(*handle_, 0, "x"); }), EIO);
  EXPECT_EQ(ErrnoOf([&] { handle_->Sync(); }), EIO);
  EXPECT_EQ(handle_->Lock(5, 1).error_code, EIO);
  EXPECT_EQ(other->Lock(0, 1).status, LockStatus::Failed);
  auto reopened = fs_.Open("/Data.qvx", FileAccess::ReadWrite);
  EXPECT_EQ(reopened->Lock(0, 1).status, LockStatus::Granted);
  EXPECT_EQ(ReadAll(*reopened), "0123456789");
  handle_.reset();  // a dead handle closes quietly and takes no live lock with it
  other.reset();
  EXPECT_EQ(fs_.Open("/Data.qvx", FileAccess::ReadWrite)->Lock(0, 1).status, LockStatus::Refused);
}

TEST(TestFileSystemCrashTest, CreatingOverAFileIsUndoneByACrash) {
  TestFileSystem fs;
  fs.WriteFile("/Oil.qvx", "old");
  auto fresh = fs.Create("/Oil.qvx");
  Write(*fresh, 0, "new!");
  fs.SimulateCrash(CrashPolicy::DropUnsynced());
  EXPECT_EQ(fs.Contents("/Oil.qvx"), "old");
  fs.Create("/Created.qvx");  // a new name is durable at once
  fs.SimulateCrash(CrashPolicy::DropUnsynced());
  EXPECT_TRUE(fs.FileExists("/Created.qvx"));
}

// A rename applies at once and a crash undoes it, the file it replaced coming back, until the
// folders of both its names are synced after it; creating a name needs no sync.
TEST(TestFileSystemCrashTest, ARenameSurvivesACrashOnlyOnceItsFoldersAreSynced) {
  TestFileSystem fs;
  fs.WriteFile("/data/Ship.qvx", "original");
  fs.WriteFile("/data/Ship.tmp", "repaired");
  fs.WriteFile("/data/Ship.new", "copy");
  fs.Rename("/data/Ship.new", "/data/Ship.bak");
  fs.Rename("/data/Ship.tmp", "/data/Ship.qvx");
  EXPECT_EQ(fs.Contents("/data/Ship.qvx"), "repaired");
  EXPECT_EQ(fs.UnsyncedRenameCount(), 2);
  auto crashed = fs.Clone();
  crashed->SimulateCrash(CrashPolicy::KeepUnsynced());
  EXPECT_EQ(crashed->Contents("/data/Ship.qvx"), "original");
  EXPECT_EQ(crashed->Contents("/data/Ship.tmp"), "repaired");
  EXPECT_EQ(crashed->Contents("/data/Ship.new"), "copy");
  EXPECT_FALSE(crashed->FileExists("/data/Ship.bak"));

  fs.SyncDirectory("/other");  // another folder's sync keeps nothing of these
  EXPECT_EQ(fs.UnsyncedRenameCount(), 2);
  fs.SyncDirectory("/data/");
  EXPECT_EQ(fs.UnsyncedRenameCount(), 0);
  EXPECT_EQ(fs.CallCount(FileOperation::SyncDirectory), 2);
  fs.Rename("/data/Ship.bak", "/logs/Ship.bak");  // between folders: both are synced
  fs.SyncDirectory("/data");
  EXPECT_EQ(fs.UnsyncedRenameCount(), 1);
  fs.SyncDirectory("/logs");
  fs.SimulateCrash(CrashPolicy::DropUnsynced());
  EXPECT_EQ(fs.Contents("/data/Ship.qvx"), "repaired");
  EXPECT_EQ(fs.Contents("/logs/Ship.bak"), "copy");
  EXPECT_FALSE(fs.FileExists("/data/Ship.tmp"));

  fs.InjectFault(FileOperation::SyncDirectory, fs.CallCount(FileOperation::SyncDirectory) + 1,
                 FileFault::Error(EIO));
  EXPECT_EQ(ErrnoOf([&] { fs.SyncDirectory("/data"); }), EIO);
}

// How a storage engine's crash test stands on the file system: a two-phase update (write the
// data, sync, write the header that points at it, sync) is run once to count its writes and
// syncs, then again with the power lost at every write and at every sync, under every policy.
// After each crash the file holds the old state or the new one, never a third.
void TwoPhaseUpdate(FileSystem& fs) {
  auto file = fs.Open("/Engine.qvx", FileAccess::ReadWrite);
  Write(*file, 8, "NEWDATA!");
  Write(*file, 16, "MORE");
  file->Sync();
  Write(*file, 0, "H2");
  file->Sync();
}

TEST(TestFileSystemCrashTest, EveryWritePositionAndSyncPointOfAnOperation) {
  TestFileSystem base;
  base.WriteFile("/Engine.qvx", std::string("H1") + std::string(6, '.') + "OLDDATA!");
  TwoPhaseUpdate(*base.Clone());
  auto counting = base.Clone();
  TwoPhaseUpdate(*counting);
  const int64_t writes = counting->CallCount(FileOperation::Write);
  const int64_t syncs = counting->CallCount(FileOperation::Sync);
  ASSERT_EQ(writes, 3);
  ASSERT_EQ(syncs, 2);
  const std::string new_state = counting->Contents("/Engine.qvx");

  int crashes = 0;
  for (const FileOperation operation : {FileOperation::Write, FileOperation::Sync}) {
    const int64_t calls = operation == FileOperation::Write ? writes : syncs;
    for (int64_t nth = 1; nth <= calls; ++nth) {
      for (const CrashPolicy policy : {CrashPolicy::DropUnsynced(), CrashPolicy::KeepUnsynced(),
                                       CrashPolicy::TearLastWrite(1), CrashPolicy::TearLastWrite(3)}) {
        auto fs = base.Clone();
        fs->InjectFault(operation, nth, FileFault::PowerLoss());
        EXPECT_EQ(ErrnoOf([&] { TwoPhaseUpdate(*fs); }), EIO);
        EXPECT_TRUE(fs->PoweredOff());
        fs->SimulateCrash(policy);
        const std::string after = ReadAll(*fs->Open("/Engine.qvx", FileAccess::ReadOnly));
        // The header is the last write: the update counts only when it landed whole.
        if (after.substr(0, 2) == "H2") {
          EXPECT_EQ(after, new_state);
        } else {
          EXPECT_EQ(after.substr(0, 2), "H1");
        }
        ++crashes;
      }
    }
  }
  EXPECT_EQ(crashes, 20);
}

// --- Faults ---

TEST(TestFileSystemFaultTest, FaultsFireOnceAtTheirCall) {
  TestFileSystem fs;
  auto file = fs.Create("/Oil.qvx");
  fs.InjectFault(FileOperation::Write, 2, FileFault::Error(EIO));
  fs.InjectFault(FileOperation::Write, 3, FileFault::NoSpace(2));
  Write(*file, 0, "one");
  EXPECT_EQ(ErrnoOf([&] { Write(*file, 3, "two"); }), EIO);
  EXPECT_EQ(ErrnoOf([&] { Write(*file, 3, "six"); }), ENOSPC);
  Write(*file, 5, "ten");
  EXPECT_EQ(fs.Contents("/Oil.qvx"), "onesiten");
  EXPECT_EQ(fs.CallCount(FileOperation::Write), 4);
  EXPECT_EQ(fs.CallCount(FileOperation::Create), 1);
  fs.ResetCallCounts();
  EXPECT_EQ(fs.CallCount(FileOperation::Write), 0);

  char buffer[8] = {};
  fs.InjectFault(FileOperation::Read, 1, FileFault::ShortRead(3));
  EXPECT_EQ(file->ReadAt(buffer, 8, 0), 3);
  EXPECT_EQ(file->ReadAt(buffer, 8, 0), 8);

  fs.InjectFault(FileOperation::Sync, 1, FileFault::Error(EIO));
  EXPECT_EQ(ErrnoOf([&] { file->Sync(); }), EIO);
  EXPECT_EQ(fs.DurableContents("/Oil.qvx"), "");  // a failed sync made nothing durable
  fs.InjectFault(FileOperation::SetSize, 1, FileFault::NoSpace());
  EXPECT_EQ(ErrnoOf([&] { file->SetSize(100); }), ENOSPC);
  EXPECT_EQ(file->Size(), 8);
  fs.InjectFault(FileOperation::Lock, 1, FileFault::Error(ENOLCK));
  EXPECT_EQ(file->Lock(0, 1).status, LockStatus::Failed);
  EXPECT_EQ(file->Lock(0, 1).status, LockStatus::Granted);
  fs.InjectFault(FileOperation::Open, 1, FileFault::Error(EMFILE));
  EXPECT_EQ(ErrnoOf([&] { fs.Open("/Oil.qvx", FileAccess::ReadOnly); }), EMFILE);
  fs.InjectFault(FileOperation::Rename, 1, FileFault::Error(EXDEV));
  EXPECT_EQ(ErrnoOf([&] { fs.Rename("/Oil.qvx", "/Moved.qvx"); }), EXDEV);
  EXPECT_TRUE(fs.FileExists("/Oil.qvx"));
  fs.InjectFault(FileOperation::Delete, 2, FileFault::Error(EBUSY));
  fs.ClearFaults();
  fs.Delete("/Oil.qvx");
}

TEST(TestFileSystemFaultTest, LastingFaultsFireFromTheirCallUntilCleared) {
  TestFileSystem fs;
  auto file = fs.Create("/Oil.qvx");
  fs.InjectLastingFault(FileOperation::Write, 2, FileFault::NoSpace(1));
  Write(*file, 0, "one");
  EXPECT_EQ(ErrnoOf([&] { Write(*file, 3, "two"); }), ENOSPC);
  EXPECT_EQ(ErrnoOf([&] { Write(*file, 4, "six"); }), ENOSPC);
  EXPECT_EQ(fs.Contents("/Oil.qvx"), "onets");
  file->Sync();  // other kinds go on working
  fs.ClearFaults();
  Write(*file, 5, "ten");
  EXPECT_EQ(fs.Contents("/Oil.qvx"), "onetsten");
}

TEST(TestFileSystemFaultTest, PowerLossStopsEveryCallUntilTheCrash) {
  TestFileSystem fs;
  fs.WriteFile("/Oil.qvx", "synced");
  auto file = fs.Open("/Oil.qvx", FileAccess::ReadWrite);
  fs.InjectFault(FileOperation::Write, 1, FileFault::PowerLoss());
  EXPECT_EQ(ErrnoOf([&] { Write(*file, 0, "SYNCED"); }), EIO);
  // The write that met the power loss was issued: the crash policy decides how much landed.
  EXPECT_EQ(fs.UnsyncedChangeCount(), 1);
  char byte;
  EXPECT_EQ(ErrnoOf([&] { file->ReadAt(&byte, 1, 0); }), EIO);
  EXPECT_EQ(ErrnoOf([&] { file->Sync(); }), EIO);
  EXPECT_EQ(ErrnoOf([&] { fs.Open("/Oil.qvx", FileAccess::ReadOnly); }), EIO);
  EXPECT_EQ(ErrnoOf([&] { fs.Create("/New.qvx"); }), EIO);
  EXPECT_EQ(file->Lock(0, 1).error_code, EIO);
  fs.SimulateCrash(CrashPolicy::TearLastWrite(4));
  EXPECT_FALSE(fs.PoweredOff());
  EXPECT_EQ(fs.Contents("/Oil.qvx"), "SYNCed");

  auto again = fs.Open("/Oil.qvx", FileAccess::ReadWrite);
  fs.InjectFault(FileOperation::Sync, fs.CallCount(FileOperation::Sync) + 1, FileFault::PowerLoss());
  Write(*again, 0, "x");
  EXPECT_EQ(ErrnoOf([&] { again->Sync(); }), EIO);
  fs.SimulateCrash(CrashPolicy::DropUnsynced());
  EXPECT_EQ(fs.Contents("/Oil.qvx"), "SYNCed");  // the sync that met the power loss never ran
}

TEST(TestFileSystemTest, CloneIsIndependentAndKeepsTheClock) {
  FakeClock clock(7);
  TestFileSystem fs(clock);
  fs.WriteFile("/Oil.qvx", "a");
  auto copy = fs.Clone();
  Write(*copy->Open("/Oil.qvx", FileAccess::ReadWrite), 0, "b");
  EXPECT_EQ(fs.Contents("/Oil.qvx"), "a");
  EXPECT_EQ(copy->Contents("/Oil.qvx"), "b");
  EXPECT_EQ(&copy->GetClock(), &clock);
  EXPECT_EQ(fs.GetClock().TickCount(), 7u);
}

TEST(TestFileSystemTest, HandlesMayOutliveTheFileSystem) {
  std::unique_ptr<FileHandle> file;
  {
    TestFileSystem fs;
    file = fs.Create("/Oil.qvx");
  }
  Write(*file, 0, "abc");
  EXPECT_EQ(file->Size(), 3);
}

}  // namespace
}  // namespace rtl
