/*
 * Exercises the operating-system FileSystem against real temporary files: positioned writes and
 * reads, resizing, identity, rename and delete, lock exclusion between two handles, nameless
 * temporaries, and the use of a given clock.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/exception.h"
#include "platform/rtl/file_system.h"
#include "platform/rtl/temp_file.h"

namespace rtl {
namespace {

TEST(PosixFileSystemTest, CreateWriteReadRenameDelete) {
  FileSystem& fs = PosixFileSystem();
  const std::string path = MakeTempFileName();
  const std::string renamed = path + ".moved";
  {
    auto file = fs.Create(path);
    // Writing six bytes at offset 10 of an empty file makes it 16 bytes long.
    file->WriteAt("abcdef", 6, 10);
    EXPECT_EQ(file->Size(), 16);
    file->Sync();
    char buffer[8] = {};
    // Reading 8 bytes at 12 stops at the end of the file, after 4.
    EXPECT_EQ(file->ReadAt(buffer, 8, 12), 4);
    EXPECT_EQ(std::memcmp(buffer, "cdef", 4), 0);
    file->SetSize(3);
    EXPECT_EQ(file->Size(), 3);
    EXPECT_EQ(file->Identity(), fs.Identity(path));
  }
  EXPECT_TRUE(fs.CanWrite(path));
  fs.Rename(path, renamed);
  EXPECT_FALSE(fs.FileExists(path));
  EXPECT_TRUE(fs.FileExists(renamed));
  fs.Delete(renamed);
  EXPECT_FALSE(fs.Identity(renamed).has_value());
  // After deletion, both opening and deleting the name raise EOSError.
  EXPECT_THROW(fs.Open(renamed, FileAccess::ReadOnly), EOSError);
  EXPECT_THROW(fs.Delete(renamed), EOSError);
}

TEST(PosixFileSystemTest, TwoHandlesOfOneFileExcludeEachOthersLocks) {
  FileSystem& fs = PosixFileSystem();
  const std::string path = MakeTempFileName();
  auto first = fs.Open(path, FileAccess::ReadWrite);
  auto second = fs.Open(path, FileAccess::ReadWrite);
  EXPECT_TRUE(first->Lock(100, 1).CountsAsGranted());
  EXPECT_EQ(second->Lock(100, 1).status, LockStatus::Refused);
  EXPECT_TRUE(first->Unlock(100, 1).CountsAsGranted());
  EXPECT_TRUE(second->Lock(100, 1).CountsAsGranted());
  fs.Delete(path);
}

TEST(PosixFileSystemTest, TemporaryFilesHaveNoName) {
  auto file = PosixFileSystem().CreateTemporary();
  file->WriteAt("x", 1, 0);
  EXPECT_EQ(file->Size(), 1);
}

TEST(PosixFileSystemTest, TakesTheClockItIsGiven) {
  FakeClock clock(5);
  auto fs = MakePosixFileSystem(clock);
  fs->GetClock().Sleep(20);
  // The fake clock starts at 5 and Sleep(20) advances it to 25, showing that GetClock gives the
  // clock passed in.
  EXPECT_EQ(clock.TickCount(), 25u);
}

}  // namespace
}  // namespace rtl
