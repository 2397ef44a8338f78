// TQVXDatabaseFile on the in-memory test file system: header search, closed-file checks, short
// reads, byte locks.
#include "engine/storage/database_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;

constexpr char kPath[] = "/data/voyage.qvx";

std::string Header() {
  std::string header(kDatabaseSignature, kDatabaseSignatureSize);
  header += std::string("\x4C\x00", 2);  // header size 76
  header.resize(kDatabaseHeaderSize, '\0');
  return header;
}

TEST(DatabaseFileTest, FindsTheHeaderWhereverItStartsAndOnlyWhenItIsWhole) {
  struct Case {
    size_t prefix;
    size_t trailing;  // bytes of the header kept (76 = whole)
    bool found;
  };
  // 9982 + 18 = 10000: the signature and size field end exactly at the first window's end;
  // 9990 straddles the first two windows. 1 and 500 lie within the first small read that looks
  // for a header at the start.
  const Case cases[] = {{0, 76, true},    {1, 76, true},     {500, 76, true},   {5000, 76, true},
                        {9982, 76, true}, {9990, 76, true},  {19964, 76, true}, {25000, 76, true},
                        {0, 40, false},   {5000, 75, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.prefix) + " + " + std::to_string(c.trailing));
    rtl::TestFileSystem file_system;
    file_system.WriteFile(kPath, std::string(c.prefix, 'Q') + Header().substr(0, c.trailing));
    TQVXDatabaseFile file(file_system);
    file.OpenFile(kPath, TQVXDatabaseFile::kAccessReadOnly, TQVXDatabaseFile::kShareReadWrite);
    int64_t offset = -1;
    std::vector<uint8_t> from_header;
    int64_t file_size = -1;
    EXPECT_EQ(file.FindHeader(offset, from_header, file_size), c.found);
    EXPECT_EQ(file_size, static_cast<int64_t>(c.prefix + c.trailing));
    if (c.found) {
      EXPECT_EQ(offset, static_cast<int64_t>(c.prefix));
      // What the open takes without reading again starts with the header itself.
      ASSERT_GE(from_header.size(), size_t{kDatabaseSignatureSize});
      EXPECT_EQ(std::string(from_header.begin(), from_header.begin() + kDatabaseSignatureSize),
                std::string(kDatabaseSignature, kDatabaseSignatureSize));
    }
  }
}

TEST(DatabaseFileTest, OperationsOnAClosedFileNameThemselves) {
  rtl::TestFileSystem file_system;
  TQVXDatabaseFile file(file_system);
  uint8_t byte = 0;
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"GetSize", [&] { file.GetSize(); }},
      {"ReadBuffer", [&] { file.ReadBuffer(&byte, 0, 1); }},
      {"WriteBuffer", [&] { file.WriteBuffer(&byte, 1, 0, 1); }},
      {"FlushFileBuffers", [&] { file.FlushFileBuffers(); }},
      {"LockByte", [&] { file.LockByte(1, 0); }},
      {"CloseFile", [&] { file.CloseFile(); }},
  };
  for (const auto& c : cases) {
    const EQVXException error = EngineErrorOf(c.call);
    EXPECT_EQ(error.NativeError(), 30376);
    EXPECT_NE(error.Message().find(std::string("(") + c.name + ") on a closed file"), std::string::npos)
        << error.Message();
  }
  EXPECT_EQ(EngineErrorOf([&] { file.OpenFile(kPath, 2, 0); }).NativeError(), 30366);
  EXPECT_EQ(EngineErrorOf([&] { file.OpenFile(kPath, 0, 3); }).NativeError(), 30367);
  EXPECT_EQ(EngineErrorOf([&] { file.OpenFile(kPath, 0, 0); }).NativeError(), 30364);
  EXPECT_EQ(EngineErrorOf([&] { file.CreateFile("  "); }).NativeError(), 30374);
}

TEST(DatabaseFileTest, ShortAndFailingReadsAreFailuresAndWriteErrorsCarryTheCallersCode) {
  rtl::TestFileSystem file_system;
  file_system.WriteFile(kPath, std::string(100, 'x'));
  TQVXDatabaseFile file(file_system);
  file.OpenFile(kPath, TQVXDatabaseFile::kAccessReadWrite, TQVXDatabaseFile::kShareReadWrite);
  uint8_t buffer[64];
  EXPECT_TRUE(file.ReadBuffer(buffer, 36, 64));
  EXPECT_FALSE(file.ReadBuffer(buffer, 37, 64)) << "ends at the end of the file";
  EXPECT_EQ(EngineErrorOf([&] { file.ReadBufferEx(buffer, 4242, 50, 64); }).NativeError(), 4242);

  file_system.InjectFault(rtl::FileOperation::Read, file_system.CallCount(rtl::FileOperation::Read) + 1,
                          rtl::FileFault::ShortRead(10));
  EXPECT_FALSE(file.ReadBuffer(buffer, 0, 64));
  file_system.InjectFault(rtl::FileOperation::Write, file_system.CallCount(rtl::FileOperation::Write) + 1,
                          rtl::FileFault::NoSpace(3));
  const EQVXException error = EngineErrorOf([&] { file.WriteBuffer(buffer, 4343, 0, 64); });
  EXPECT_EQ(error.NativeError(), 4343);
  EXPECT_NE(error.Message().find("Cannot Write to file: '/data/voyage.qvx' Position = 0, Count = 64"),
            std::string::npos)
      << error.Message();

  // The disk's errors are told apart from the data's: a read past the end is the data's.
  file_system.InjectFault(rtl::FileOperation::Write, file_system.CallCount(rtl::FileOperation::Write) + 1,
                          rtl::FileFault::Error(EIO));
  EXPECT_THROW(file.WriteBuffer(buffer, 4343, 0, 64), EQVXFileError);
  file_system.InjectFault(rtl::FileOperation::Sync, file_system.CallCount(rtl::FileOperation::Sync) + 1,
                          rtl::FileFault::Error(EIO));
  EXPECT_THROW(file.FlushFileBuffers(), EQVXFileError);
  try {
    file.ReadBufferEx(buffer, 4242, 50, 64);
    ADD_FAILURE() << "no error";
  } catch (const EQVXFileError&) {
    ADD_FAILURE() << "a short file is no failure of the disk";
  } catch (const EQVXException& short_file) {
    EXPECT_EQ(short_file.NativeError(), 4242);
  }
}

// A 300-byte file of patterned bytes (repeating every `period` bytes), open for reading and
// writing, and the number of reads the file system was asked for.
class ReadAheadFileTest : public ::testing::Test {
 protected:
  void OpenPatternedFile(size_t period) {
    bytes = std::string(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % period);
    file_system.WriteFile(kPath, bytes);
    file.OpenFile(kPath, TQVXDatabaseFile::kAccessReadWrite, TQVXDatabaseFile::kShareReadWrite);
  }
  int64_t reads() const { return file_system.CallCount(rtl::FileOperation::Read); }

  rtl::TestFileSystem file_system;
  std::string bytes;
  TQVXDatabaseFile file{file_system};
};

TEST_F(ReadAheadFileTest, ReadsInsideTheBytesReadAheadCostNoReadAndAWriteEndsThem) {
  OpenPatternedFile(251);
  const auto read_at = [&](int64_t position, int64_t count) {
    std::string got(static_cast<size_t>(count), '?');
    if (!file.ReadBuffer(got.data(), position, count)) return std::string("failed");
    return got;
  };

  // Reaching past the end, the read-ahead holds what the file has (bytes 200 to 299).
  file.ReadAhead(200, 150);
  const int64_t after_read_ahead = reads();
  EXPECT_EQ(read_at(200, 100), bytes.substr(200, 100));
  EXPECT_EQ(read_at(250, 10), bytes.substr(250, 10));
  uint8_t one = 0;
  file.ReadBufferEx(&one, 4242, 299, 1);
  EXPECT_EQ(one, static_cast<uint8_t>(bytes[299]));
  EXPECT_EQ(reads(), after_read_ahead);
  // A read reaching out of the held bytes goes to the file and fails or succeeds there.
  EXPECT_EQ(read_at(190, 20), bytes.substr(190, 20));
  EXPECT_EQ(read_at(290, 20), "failed");
  EXPECT_EQ(reads(), after_read_ahead + 2);

  // This process's own write, and a change of size, end the read-ahead: later reads see them.
  file.ReadAhead(0, 100);
  file.WriteBuffer("NEW", 4343, 10, 3);
  EXPECT_EQ(read_at(10, 3), "NEW");
  file.ReadAhead(0, 100);
  file.SetSize(50);
  EXPECT_EQ(read_at(40, 20), "failed");
  file.ReadAhead(0, 50);
  file.EndReadAhead();
  const int64_t before = reads();
  EXPECT_EQ(read_at(0, 5), bytes.substr(0, 5));
  EXPECT_EQ(reads(), before + 1);
}

// Read-aheads one after another share a buffer: each holds only the bytes it read itself.
TEST_F(ReadAheadFileTest, AReadAheadAfterAnotherHoldsOnlyItsOwnBytes) {
  OpenPatternedFile(253);
  // The bytes at position and whether the file was asked for them.
  const auto read_at = [&](int64_t position, int64_t count) {
    const int64_t before = reads();
    std::string got(static_cast<size_t>(count), '?');
    if (!file.ReadBuffer(got.data(), position, count)) got = "failed";
    return std::make_pair(got, reads() != before);
  };
  const auto from_file = [&](int64_t position, int64_t count) {
    return std::make_pair(bytes.substr(static_cast<size_t>(position), static_cast<size_t>(count)), true);
  };
  const auto from_memory = [&](int64_t position, int64_t count) {
    return std::make_pair(bytes.substr(static_cast<size_t>(position), static_cast<size_t>(count)), false);
  };

  file.ReadAhead(0, 200);
  EXPECT_EQ(read_at(150, 40), from_memory(150, 40));
  // A smaller one in the larger one's buffer: what lay past it, or before it, comes from the file.
  file.ReadAhead(100, 20);
  EXPECT_EQ(read_at(100, 20), from_memory(100, 20));
  EXPECT_EQ(read_at(120, 30), from_file(120, 30));
  EXPECT_EQ(read_at(10, 10), from_file(10, 10));
  // One reaching past the end holds what the file has; a larger one than the buffer grows it.
  file.ReadAhead(250, 100);
  EXPECT_EQ(read_at(250, 50), from_memory(250, 50));
  EXPECT_EQ(read_at(100, 20), from_file(100, 20));
  file.ReadAhead(0, 300);
  EXPECT_EQ(read_at(0, 300), from_memory(0, 300));
  // One that fails, or one of nothing, holds nothing.
  file_system.InjectFault(rtl::FileOperation::Read, file_system.CallCount(rtl::FileOperation::Read) + 1,
                          rtl::FileFault::Error(EIO));
  file.ReadAhead(0, 100);
  EXPECT_EQ(read_at(0, 10), from_file(0, 10));
  file.ReadAhead(0, 100);
  file.ReadAhead(50, 0);
  EXPECT_EQ(read_at(60, 10), from_file(60, 10));
}

TEST(DatabaseFileTest, TwoOpensOfOneFileExcludeEachOthersLocksAndLocklessFileSystemsGrantAll) {
  rtl::TestFileSystem file_system;
  file_system.WriteFile(kPath, std::string(400, '\0'));
  TQVXDatabaseFile first(file_system);
  TQVXDatabaseFile second(file_system);
  first.OpenFile(kPath, TQVXDatabaseFile::kAccessReadWrite, TQVXDatabaseFile::kShareReadWrite);
  second.OpenFile(kPath, TQVXDatabaseFile::kAccessReadWrite, TQVXDatabaseFile::kShareReadWrite);
  EXPECT_TRUE(first.LockByte(1, 360));
  EXPECT_FALSE(second.LockByte(1, 360));
  EXPECT_TRUE(second.IsByteLocked(360));
  EXPECT_FALSE(second.IsByteLocked(359));
  EXPECT_TRUE(first.UnlockByte(1, 360));
  EXPECT_TRUE(second.LockByte(1, 360));
  second.CloseFile();
  EXPECT_TRUE(first.LockByte(1, 360)) << "closing the other open released its lock";

  file_system.SetLocksAvailable(false);
  TQVXDatabaseFile lockless(file_system);
  lockless.OpenFile(kPath, TQVXDatabaseFile::kAccessReadWrite, TQVXDatabaseFile::kShareReadWrite);
  EXPECT_TRUE(lockless.LockByte(1, 360));
  EXPECT_TRUE(lockless.LockingUnavailable());
}

}  // namespace
}  // namespace qvx
