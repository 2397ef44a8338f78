/*
 * Tests the move of a temporary stream from memory to a file. The fixture points $TMPDIR at a
 * fresh folder, so a test can check where the file was made and that the folder is empty again
 * after the stream goes. Open descriptors are counted through /proc/self/fd.
 */
#include "engine/core/temporary_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/testing/environment_test_support.h"

namespace qvx {
namespace {

constexpr int32_t kLimit = TQVXTemporaryStream::kMemoryLimit;

// Points $TMPDIR at a folder of the test's own, so that the temporary files can be watched.
class TemporaryStreamTest : public ::testing::Test {
 protected:
  // Open descriptors of this process that lead to the given (deleted) file.
  static int OpenHandlesTo(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      // Entries whose link cannot be read are skipped instead of throwing.
      const auto target = std::filesystem::read_symlink(entry.path(), error);
      // On Linux, the link of a deleted file reads as its path followed by " (deleted)", hence the
      // prefix match rather than equality.
      if (!error && target.string().rfind(path, 0) == 0) ++count;
    }
    return count;
  }

  static std::vector<uint8_t> Pattern(int32_t count, int seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    // Byte i is i * 7 + seed modulo 256, for example 15 for i = 2 and seed 1, so patterns with
    // different seeds differ.
    for (int32_t i = 0; i < count; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
  }

  static std::vector<uint8_t> ReadAll(TQVXTemporaryStream& stream) {
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
    // Rewinds first, so the result covers the whole content whatever the position was.
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    return bytes;
  }

  rtl::testing::TempFolder temp_folder_{"qvx_temporary_stream_"};
  const std::string folder_ = temp_folder_.Path();
  // Members are initialized in declaration order: the folder exists before its path is taken and
  // before TMPDIR points at it, and on teardown TMPDIR is restored before the folder is removed.
  rtl::testing::ScopedEnvironmentVariable tmpdir_{"TMPDIR", folder_};
};

TEST_F(TemporaryStreamTest, MovesToAFileWhenAWriteWouldPassTheLimit) {
  const auto first = Pattern(kLimit - 6, 1);
  const auto second = Pattern(10, 50);
  std::string file_name;
  {
    TQVXTemporaryStream stream;
    EXPECT_EQ(stream.BlockSize(), 102400);
    ASSERT_EQ(stream.Write(first.data(), kLimit - 6), kLimit - 6);
    EXPECT_TRUE(stream.InMemory());
    EXPECT_TRUE(stream.FileName().empty());

    // kLimit - 6 plus 10 is kLimit + 4, past the limit, so this write moves the content first and
    // then lands at the end of the file.
    ASSERT_EQ(stream.Write(second.data(), 10), 10);
    EXPECT_FALSE(stream.InMemory());
    file_name = stream.FileName();
    // The name lies in the test's folder, so the named file followed $TMPDIR.
    EXPECT_EQ(file_name.rfind(folder_ + "/QVX", 0), 0u) << file_name;
    EXPECT_EQ(stream.Size(), kLimit + 4);
    EXPECT_EQ(stream.Position(), kLimit + 4);
    EXPECT_EQ(OpenHandlesTo(file_name), 1);

    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(ReadAll(stream), expected);
  }
  // The file went with the stream: no name in the folder and no handle left open.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_EQ(OpenHandlesTo(file_name), 0);
}

TEST_F(TemporaryStreamTest, TheMoveKeepsAPositionInsideTheContent) {
  const auto first = Pattern(kLimit, 3);
  const auto patch = Pattern(10, 90);
  TQVXTemporaryStream stream;
  ASSERT_EQ(stream.Write(first.data(), kLimit), kLimit);  // exactly the limit stays in memory
  EXPECT_TRUE(stream.InMemory());
  stream.SetPosition(100);
  ASSERT_EQ(stream.Write(patch.data(), 10), 10);  // size + 10 passes the limit
  EXPECT_FALSE(stream.InMemory());
  // The position was carried into the file, and overwriting inside the content left the size at
  // kLimit.
  EXPECT_EQ(stream.Position(), 110);
  EXPECT_EQ(stream.Size(), kLimit);
  auto expected = first;
  std::copy(patch.begin(), patch.end(), expected.begin() + 100);
  EXPECT_EQ(ReadAll(stream), expected);

  // Once in a file, it stays there.
  stream.SetSize(5);
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_FALSE(stream.InMemory());
}

TEST_F(TemporaryStreamTest, DisabledTempFilesKeepEverythingInMemory) {
  const auto data = Pattern(kLimit + 10, 5);
  TQVXTemporaryStream stream(true);
  EXPECT_TRUE(stream.DisableTempFiles());
  ASSERT_EQ(stream.Write(data.data(), kLimit), kLimit);
  // With temporary files enabled, this write would have moved the content.
  ASSERT_EQ(stream.Write(data.data() + kLimit, 10), 10);
  EXPECT_TRUE(stream.InMemory());
  EXPECT_TRUE(stream.FileName().empty());
  EXPECT_EQ(stream.Size(), kLimit + 10);
  EXPECT_EQ(ReadAll(stream), data);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
}  // namespace qvx
