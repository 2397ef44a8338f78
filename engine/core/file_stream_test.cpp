/*
 * Tests TQVXFileStream against real files in a temporary folder. The cases cover creating over an
 * existing file, writing, seeking, reading short, resizing in both directions and refused writes
 * on a read-only handle. They also check the text of the create and open failures and that a
 * delete-on-close file leaves no name behind.
 */
#include "engine/core/file_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "platform/rtl/file.h"
#include "platform/rtl/testing/environment_test_support.h"

namespace qvx {
namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return temp_folder_.PathOf(name); }

  // Reads the whole file as raw bytes, so the disk contents can be compared after the stream has
  // been closed.
  static std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // temp_folder_ is declared before folder_, so it is built first and folder_ can read its path.
  rtl::testing::TempFolder temp_folder_{"qvx_file_stream_"};
  const std::string folder_ = temp_folder_.Path();
};

using testing::EngineErrorText;

TEST_F(FileStreamTest, CreateWriteSeekReadAndResize) {
  const std::string path = PathOf("data.bin");
  // Old content is written first, so that the emptying done by fmCreate shows.
  std::ofstream(path) << "old content that must go";
  std::vector<uint8_t> data(300);
  // Each byte holds its own index, so data[200] is 200.
  std::iota(data.begin(), data.end(), uint8_t{0});
  {
    TQVXFileStream stream(path, rtl::fmCreate);
    EXPECT_EQ(stream.Size(), 0);  // an existing file is emptied
    EXPECT_EQ(stream.BlockSize(), 102400);
    EXPECT_EQ(stream.Write(data.data(), 300), 300);
    // From the end of 300 bytes, -100 lands at 200.
    EXPECT_EQ(stream.Seek(-100, rtl::soEnd), 200);
    std::vector<uint8_t> read(150);
    // Only 100 bytes lie past 200, so asking for 150 reads 100 and leaves the position at 300.
    EXPECT_EQ(stream.Read(read.data(), 150), 100);
    EXPECT_EQ(read[0], 200);
    EXPECT_EQ(stream.Seek(-1, rtl::soBeginning), 300);  // refused, position kept

    stream.SetSize(250);  // the position lay past the new end and follows it
    EXPECT_EQ(stream.Size(), 250);
    EXPECT_EQ(stream.Position(), 250);
    stream.SetPosition(10);
    stream.SetSize(400);  // growing keeps the position
    EXPECT_EQ(stream.Position(), 10);
    EXPECT_EQ(stream.Size(), 400);
  }
  // The file on disk should hold the first 250 written bytes, followed by 150 zero bytes from
  // growing to 400.
  std::vector<uint8_t> expected(data.begin(), data.begin() + 250);
  expected.resize(400, 0);
  EXPECT_EQ(FileBytes(path), expected);

  // The block above has closed the creating stream, so the file is reopened here read-only.
  TQVXFileStream reader(path, rtl::fmOpenRead | rtl::fmShareDenyNone);
  EXPECT_EQ(reader.Size(), 400);
  EXPECT_EQ(reader.Write(data.data(), 5), 0);  // a failed write counts as nothing
  // The checked write turns the zero-byte result into an engine error. Its text gives the
  // position, the stream size, the requested count and the code passed in.
  EXPECT_EQ(EngineErrorText([&] { StreamWriteChecked(data.data(), 5, reader, 10500); }),
            "Cannot write to stream. Position = 0, Stream size = 400, Block size = 5, "
            "Bytes Write = 0 - Native error: 10500");
  // Positions in messages are 64-bit.
  reader.SetPosition(int64_t{5000000000});
  // Position 5000000000 lies far past the 400-byte end, so the read returns 0 bytes.
  std::vector<uint8_t> read(4);
  EXPECT_EQ(EngineErrorText([&] { StreamReadChecked(read.data(), 4, reader, 10501); }),
            "Cannot read from stream. Position = 5000000000, Stream size = 400, Block size = 4, "
            "Bytes Read = 0 - Native error: 10501");
}

TEST_F(FileStreamTest, CreateOrOpenFailuresNameTheFile) {
  // The parent folder does not exist, so creation fails.
  const std::string missing_folder = PathOf("missing/data.bin");
  EXPECT_EQ(EngineErrorText([&] { TQVXFileStream(missing_folder, rtl::fmCreate); }),
            "Cannot create file. FileName = " + missing_folder + " - Native error: 10104");
  // The delete_on_close variant fails the same way, with 10104, because creation fails before any
  // deletion is tried.
  EXPECT_EQ(EngineErrorText([&] { TQVXFileStream(missing_folder, rtl::fmCreate, true); }),
            "Cannot create file. FileName = " + missing_folder + " - Native error: 10104");

  const std::string absent = PathOf("absent.bin");
  EXPECT_EQ(EngineErrorText([&] { TQVXFileStream(absent, rtl::fmOpenReadWrite); }),
            "Cannot open file. FileName = " + absent + ", Mode = 2 - Native error: 10105");
  // Opening the folder itself as a file fails, and the combined mode bits are printed as 16.
  EXPECT_EQ(EngineErrorText([&] { TQVXFileStream(folder_, rtl::fmOpenRead | rtl::fmShareExclusive); }),
            "Cannot open file. FileName = " + folder_ + ", Mode = 16 - Native error: 10105");
  // A failed open must not leave a new file behind.
  EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST_F(FileStreamTest, DeleteOnCloseLeavesNoFileBehind) {
  const std::string path = PathOf("scratch.tmp");
  TQVXFileStream stream(path, rtl::fmCreate, true);
  EXPECT_TRUE(stream.DeleteOnClose());
  // The name is gone at once; the data lives on with the handle.
  EXPECT_FALSE(std::filesystem::exists(path));
  const char text[] = "kept while open";
  // sizeof text counts the terminating zero, which is what lets EXPECT_STREQ compare the bytes
  // read back.
  EXPECT_EQ(stream.Write(text, sizeof text), static_cast<int32_t>(sizeof text));
  stream.SetPosition(0);
  char read[sizeof text] = {};
  EXPECT_EQ(stream.Read(read, sizeof read), static_cast<int32_t>(sizeof text));
  EXPECT_STREQ(read, text);
  // The folder is empty even though the stream is still open.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
}  // namespace qvx
