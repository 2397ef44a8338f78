#include "platform/rtl/string_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/rtl/exception.h"

namespace rtl {
namespace {

TEST(StringStreamTest, GrowsWithZerosAndRefusesBadPositions) {
  TStringStream stream("oil");
  stream.SetPosition(5);
  stream.WriteBuffer("X", 1);
  EXPECT_EQ(stream.DataString(), std::string("oil\0\0X", 6));
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2);
  char buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_THROW(stream.Seek(-3, soCurrent), EStreamError);
  EXPECT_THROW(stream.SetSize(-1), EStreamError);
  stream.SetPosition(INT32_MAX);
  EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
}

}  // namespace
}  // namespace rtl
