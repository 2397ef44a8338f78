/*
 * Exercises ByteRangeLocks on real files. Each test makes a ten-byte temporary file and opens it
 * through TFile handles. The tests check exclusion between handles of one process and, through
 * fork, between processes. They also check release on close and on a killed process, shared locks
 * on read-only handles, and range checks. The Unavailable path is played through a replaced system
 * call.
 */
#include "platform/rtl/byte_range_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/rtl/file.h"
#include "platform/rtl/temp_file.h"

namespace rtl {
namespace {

class ByteRangeLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = MakeTempFileName();
    TFile::Create(path_).WriteAt("0123456789", 10, 0);
  }
  void TearDown() override { std::filesystem::remove(path_); }
  TFile OpenRW() { return TFile::Open(path_, fmOpenReadWrite | fmShareDenyNone); }

  // Runs probe in a child process and returns its exit status (0..255).
  template <typename Probe>
  int InChild(Probe probe) {
    // The child exits with probe's return as its status, so the value must fit in 0..255, which
    // LockStatus values do; _exit skips atexit handlers in the child.
    const pid_t pid = fork();
    if (pid == 0) _exit(probe());
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // -1 marks a child that did not exit normally, for example one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A child that opens the file on its own and reports whether it got the byte.
  int ChildLockStatus(int64_t position) {
    return InChild([&] {
      // The child's own open is a separate open file description, so the parent's locks conflict
      // with it.
      TFile f = TFile::Open(path_, fmOpenReadWrite);
      return static_cast<int>(f.Locks().Lock(position, 1).status);
    });
  }

  std::string path_;
};

TEST_F(ByteRangeLockTest, TwoHandlesInOneProcessExcludeEachOther) {
  TFile a = OpenRW();
  TFile b = OpenRW();
  EXPECT_EQ(a.Locks().Lock(4, 1).status, LockStatus::Granted);
  const LockResult refused = b.Locks().Lock(4, 1);
  EXPECT_EQ(refused.status, LockStatus::Refused);
  EXPECT_FALSE(refused.CountsAsGranted());
  // Range 2..6 covers byte 4, which a holds.
  EXPECT_EQ(b.Locks().Lock(2, 5).status, LockStatus::Refused);  // any overlap
  EXPECT_EQ(b.Locks().Lock(5, 1).status, LockStatus::Granted);  // the next byte is free
  EXPECT_EQ(a.Locks().Unlock(4, 1).status, LockStatus::Granted);
  EXPECT_EQ(b.Locks().Lock(4, 1).status, LockStatus::Granted);
}

TEST_F(ByteRangeLockTest, LocksAreNotReentrantAndUnlocksMustMatch) {
  TFile a = OpenRW();
  auto& locks = a.Locks();
  EXPECT_EQ(locks.Lock(10, 4).status, LockStatus::Granted);
  EXPECT_EQ(locks.Lock(10, 4).status, LockStatus::Refused);    // the same range again
  EXPECT_EQ(locks.Lock(13, 2).status, LockStatus::Refused);    // overlapping its end
  EXPECT_EQ(locks.Lock(14, 1).status, LockStatus::Granted);    // adjacent
  EXPECT_EQ(locks.Unlock(10, 1).status, LockStatus::Refused);  // part of a range
  EXPECT_EQ(locks.Unlock(10, 5).status, LockStatus::Refused);  // two ranges merged
  EXPECT_EQ(locks.Unlock(20, 1).status, LockStatus::Refused);  // never locked
  EXPECT_EQ(locks.Unlock(10, 4).status, LockStatus::Granted);
  EXPECT_EQ(locks.Unlock(10, 4).status, LockStatus::Refused);  // not twice
  // Unlocking one of two adjacent ranges leaves the other held against others.
  EXPECT_FALSE(locks.HoldsOverlap(10, 4));
  EXPECT_TRUE(locks.HoldsOverlap(14, 1));
  TFile b = OpenRW();
  // b gets 10..13 because a released it; byte 14 is still held by a.
  EXPECT_EQ(b.Locks().Lock(10, 4).status, LockStatus::Granted);
  EXPECT_EQ(b.Locks().Lock(14, 1).status, LockStatus::Refused);
}

TEST_F(ByteRangeLockTest, InvalidRangesFail) {
  TFile a = OpenRW();
  // INT64_MAX with count 1 runs past the largest offset; the others have a zero count, a negative
  // count or a negative start.
  for (auto [position, count] : {std::pair<int64_t, int64_t>{0, 0}, {5, -1}, {-1, 1}, {INT64_MAX, 1}}) {
    const LockResult r = a.Locks().Lock(position, count);
    EXPECT_EQ(r.status, LockStatus::Failed) << position << "," << count;
    EXPECT_EQ(r.error_code, EINVAL);
  }
  // Far past the end of the file is a valid range.
  EXPECT_EQ(a.Locks().Lock(int64_t{1} << 40, 1).status, LockStatus::Granted);
  // A default TFile has no open descriptor, so Lock answers EBADF before any system call.
  TFile closed;
  EXPECT_EQ(closed.Locks().Lock(0, 1).error_code, EBADF);
}

TEST_F(ByteRangeLockTest, ClosingOneHandleKeepsTheOthersLocks) {
  TFile a = OpenRW();
  {
    TFile b = OpenRW();
    EXPECT_EQ(b.Locks().Lock(1, 1).status, LockStatus::Granted);
    EXPECT_EQ(a.Locks().Lock(2, 1).status, LockStatus::Granted);
  }  // b closed: its byte is free, a's byte stays locked
  TFile c = OpenRW();
  EXPECT_EQ(c.Locks().Lock(1, 1).status, LockStatus::Granted);
  EXPECT_EQ(c.Locks().Lock(2, 1).status, LockStatus::Refused);
  // A child process is refused too, so a's lock holds across processes as well as within one.
  EXPECT_EQ(ChildLockStatus(2), static_cast<int>(LockStatus::Refused));
  // An explicit Close drops the locks, and the handle forgets them.
  a.Close();
  EXPECT_FALSE(a.Locks().HoldsOverlap(2, 1));
  EXPECT_EQ(c.Locks().Lock(2, 1).status, LockStatus::Granted);
}

TEST_F(ByteRangeLockTest, TwoProcessesExcludeEachOther) {
  TFile a = OpenRW();
  ASSERT_EQ(a.Locks().Lock(7, 1).status, LockStatus::Granted);
  EXPECT_EQ(ChildLockStatus(7), static_cast<int>(LockStatus::Refused));
  EXPECT_EQ(ChildLockStatus(8), static_cast<int>(LockStatus::Granted));
  ASSERT_EQ(a.Locks().Unlock(7, 1).status, LockStatus::Granted);
  EXPECT_EQ(ChildLockStatus(7), static_cast<int>(LockStatus::Granted));
}

TEST_F(ByteRangeLockTest, KilledProcessReleasesItsLocks) {
  // The pipe makes the parent wait until the child already holds byte 3; without it the parent
  // could try the byte first.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    TFile f = TFile::Open(path_, fmOpenReadWrite);
    const char ok = f.Locks().Lock(3, 1).status == LockStatus::Granted ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    // The child waits for the signal, so its handle and its lock stay alive until kill.
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, 'y');
  TFile a = OpenRW();
  EXPECT_EQ(a.Locks().Lock(3, 1).status, LockStatus::Refused);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Once waitpid returns, the killed child's descriptors are closed, so byte 3 is free again.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(a.Locks().Lock(3, 1).status, LockStatus::Granted);
}

TEST_F(ByteRangeLockTest, ReadOnlyHandlesTakeSharedLocks) {
  TFile reader1 = TFile::Open(path_, fmOpenRead);
  TFile reader2 = TFile::Open(path_, fmOpenRead);
  TFile writer = OpenRW();
  EXPECT_EQ(reader1.Locks().Lock(0, 1).status, LockStatus::Granted);
  EXPECT_EQ(reader2.Locks().Lock(0, 1).status, LockStatus::Granted);
  // A write lock on byte 0 conflicts with the readers' shared locks.
  EXPECT_EQ(writer.Locks().Lock(0, 1).status, LockStatus::Refused);
  EXPECT_EQ(writer.Locks().Lock(1, 1).status, LockStatus::Granted);
  // reader1's shared lock conflicts with the writer's exclusive lock on byte 1.
  EXPECT_EQ(reader1.Locks().Lock(1, 1).status, LockStatus::Refused);
}

// A file system without byte-range locks, as some network shares are.
int NoLocks(int, int, void*) {
  // ENOLCK is one of the codes MeansNoLocking maps to Unavailable.
  errno = ENOLCK;
  return -1;
}

TEST_F(ByteRangeLockTest, FileSystemWithoutLocksCountsEveryLockAsGranted) {
  TFile a = OpenRW();
  a.Locks().SetLockSystemCall(NoLocks);
  const LockResult r = a.Locks().Lock(0, 1);
  EXPECT_EQ(r.status, LockStatus::Unavailable);
  EXPECT_EQ(r.error_code, ENOLCK);
  EXPECT_TRUE(r.CountsAsGranted());
  EXPECT_TRUE(a.Locks().LockingUnavailable());
  // Nothing was added to the held ranges after Unavailable, so the same range is not refused as an
  // overlap.
  EXPECT_TRUE(a.Locks().Lock(0, 1).CountsAsGranted());  // nothing is held, nothing conflicts
  EXPECT_TRUE(a.Locks().Unlock(0, 1).CountsAsGranted());
}

}  // namespace
}  // namespace rtl
