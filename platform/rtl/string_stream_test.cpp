#include "platform/rtl/string_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/rtl/exception.h"
#include "platform/rtl/memory_stream.h"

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

// Each write of the table at its position, into both streams over a byte buffer: a write that
// runs past the end keeps the bytes before its position, one past the end leaves zeros between.
template <class Stream>
std::string WriteSteps(Stream& stream) {
  const struct {
    int64_t position;
    std::string bytes;
  } steps[] = {{0, "lube"}, {2, "bricant"}, {11, "!"}, {3, "R"}, {12, std::string(70000, 'x')}, {8, "tt"}};
  for (const auto& step : steps) {
    stream.SetPosition(step.position);
    stream.WriteBuffer(step.bytes.data(), static_cast<int32_t>(step.bytes.size()));
    EXPECT_EQ(stream.Position(), step.position + static_cast<int64_t>(step.bytes.size()));
  }
  std::string bytes(static_cast<size_t>(stream.GetSize()), '\0');
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
  return bytes;
}

TEST(StringStreamTest, WritesInsideAcrossAndBeyondTheEnd) {
  const std::string expected = std::string("lubRicantt\0!", 12) + std::string(70000, 'x');
  TStringStream text;
  EXPECT_EQ(WriteSteps(text), expected);
  TMemoryStream memory;
  EXPECT_EQ(WriteSteps(memory), expected);
}

}  // namespace
}  // namespace rtl
