/*
 * Drives THandleStream over a TestFileSystem, checking that each stream keeps its own position and
 * that errors from the file reach the caller.
 */
#include "platform/rtl/handle_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exception.h"
#include "platform/rtl/testing/test_file_system.h"

namespace rtl {
namespace {

TEST(HandleStreamTest, ReadsAndWritesAtItsOwnPosition) {
  TestFileSystem fs;
  THandleStream writer(fs.Create("/Oil.qvx"));
  writer.WriteBuffer("cylinder", 8);
  EXPECT_EQ(writer.Position(), 8);
  THandleStream reader(fs.Open("/Oil.qvx", FileAccess::ReadOnly));
  char buffer[16] = {};
  EXPECT_EQ(reader.Read(buffer, 3), 3);  // the writer's position does not move the reader's
  EXPECT_EQ(std::string(buffer, 3), "cyl");
  EXPECT_EQ(reader.Read(buffer, 16), 5);
  EXPECT_EQ(reader.Read(buffer, 16), 0);
  // The file holds 8 bytes, so 2 before the end is position 6.
  EXPECT_EQ(writer.Seek(-2, soEnd), 6);
  writer.WriteBuffer("ER", 2);
  // Writing past the end at 10 leaves bytes 8 and 9 as zero bytes, which the expected contents
  // show.
  writer.SetPosition(10);
  writer.WriteBuffer("!", 1);
  EXPECT_EQ(fs.Contents("/Oil.qvx"), std::string("cylindER\0\0!", 11));
  writer.SetSize(4);
  // Shrinking the file to 4 bytes leaves the position at 11, past the end.
  EXPECT_EQ(writer.Position(), 11);
  EXPECT_EQ(writer.Size(), 4);
  // 4 − 5 would be before the start, so the seek raises.
  EXPECT_THROW(writer.Seek(-5, soEnd), EOSError);
  EXPECT_EQ(writer.Position(), 11);
  // 11 + INT64_MAX overflows 63 bits and raises.
  EXPECT_THROW(writer.Seek(INT64_MAX, soCurrent), EOSError);
}

TEST(HandleStreamTest, FailuresOfTheFileReachTheCaller) {
  TestFileSystem fs;
  THandleStream stream(fs.Create("/Oil.qvx"));
  fs.InjectFault(FileOperation::Write, 1, FileFault::NoSpace());
  try {
    stream.WriteBuffer("x", 1);
    ADD_FAILURE();
  } catch (const EOSError& error) {
    EXPECT_EQ(error.ErrorCode(), ENOSPC);
  }
  // The failed write left the position at 0.
  EXPECT_EQ(stream.Position(), 0);
  THandleStream reader(fs.Open("/Oil.qvx", FileAccess::ReadOnly));
  char byte;
  EXPECT_THROW(reader.Write("x", 1), EOSError);  // EBADF: opened for reading
  // The file is still empty after the failed writes, so the read at 0 finds nothing.
  EXPECT_EQ(reader.Read(&byte, 1), 0);
}

}  // namespace
}  // namespace rtl
