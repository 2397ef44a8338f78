#include "engine/compress/compression.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/compress/fixed_code_deflate.h"
#include "engine/core/testing/stream_test_support.h"

namespace qvx {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RandomBytes;

Bytes SampleText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "Sample " + std::to_string(i * 7919 % 1000) + ": iron 12 ppm, BN 45.5 mgKOH/g, water 0.2 %wt\n";
  }
  return Bytes(text.begin(), text.end());
}

// A temporary file that is removed when it goes out of scope.
class TempFile {
 public:
  TempFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/QVXcmpXXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    path_ = pattern;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }
  void Write(const Bytes& bytes) const {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// Runs Python's standard library on input and returns what the expression leaves in `out`.
// The expression sees the input bytes as `data`.
Bytes Python(const std::string& expression, const Bytes& input) {
  TempFile in;
  TempFile out;
  in.Write(input);
  const std::string command =
      "/usr/bin/python3 -c \"import sys, zlib, bz2; data = open(sys.argv[1], 'rb').read(); "
      "open(sys.argv[2], 'wb').write(" +
      expression + ")\" " + in.Path() + " " + out.Path();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out.Read();
}

Bytes Compress(TQVXCompressionAlgorithm algorithm, uint8_t level, const Bytes& input) {
  TQVXCompressedStreamBlockHeader header;
  Bytes output;
  EXPECT_TRUE(
      CompressBuffer(algorithm, level, input.data(), header, output, static_cast<int32_t>(input.size())));
  EXPECT_EQ(header.CompressedSize, static_cast<int32_t>(output.size()));
  return output;
}

bool Decompress(TQVXCompressionAlgorithm algorithm, const Bytes& input, int32_t expected, Bytes& output) {
  int32_t size = expected;
  const bool done =
      DecompressBuffer(algorithm, input.data(), static_cast<int32_t>(input.size()), size, output);
  EXPECT_EQ(size, static_cast<int32_t>(output.size()));
  return done;
}

TEST(CompressionTest, AlgorithmFromName) {
  const struct {
    const char* name;
    TQVXCompressionAlgorithm code;
  } cases[] = {{"NONE", caNone}, {"zlib", caZlib}, {"bzip", caBzip}, {"BzIp", caBzip},  {"PPM", caPPM},
               {"ppm", caPPM},   {"LZW", caNone},  {"", caNone},     {"ZLIB ", caNone}, {"BZIP2", caNone}};
  for (const auto& c : cases) EXPECT_EQ(CompressionAlgorithmFromName(c.name), c.code) << c.name;
}

TEST(CompressionTest, DefaultBlockSizeByLevel) {
  const int32_t expected[10] = {102400,  524288,  524288,  524288,  1048576,
                                1048576, 1048576, 1572864, 1572864, 1572864};
  for (uint8_t level = 0; level <= 9; ++level) EXPECT_EQ(DefaultCompressedBlockSize(level), expected[level]);
}

TEST(CompressionTest, RefusesWhatCannotBeCompressed) {
  const Bytes input = SampleText(10);
  const auto size = static_cast<int32_t>(input.size());
  TQVXCompressedStreamBlockHeader header;
  Bytes output;
  for (auto algorithm : {caZlib, caBzip, caPPM}) {
    for (uint8_t level : {0, 10, 255}) {
      EXPECT_FALSE(CompressBuffer(algorithm, level, input.data(), header, output, size)) << int(level);
    }
    EXPECT_FALSE(CompressBuffer(algorithm, 5, input.data(), header, output, 0));
    EXPECT_FALSE(CompressBuffer(algorithm, 5, nullptr, header, output, size));
  }
  EXPECT_FALSE(CompressBuffer(caNone, 5, input.data(), header, output, size));
  EXPECT_FALSE(
      CompressBuffer(static_cast<TQVXCompressionAlgorithm>(4), 5, input.data(), header, output, size));
  EXPECT_TRUE(output.empty());

  const Bytes packed = Compress(caZlib, 5, input);
  int32_t out_size = size;
  EXPECT_FALSE(
      DecompressBuffer(caNone, packed.data(), static_cast<int32_t>(packed.size()), out_size, output));
  out_size = size;
  EXPECT_FALSE(DecompressBuffer(caZlib, packed.data(), 0, out_size, output));
  out_size = 0;
  EXPECT_FALSE(
      DecompressBuffer(caZlib, packed.data(), static_cast<int32_t>(packed.size()), out_size, output));
}

TEST(CompressionTest, RoundTripEveryAlgorithmAndLevel) {
  const Bytes text = SampleText(3000);
  const Bytes random = RandomBytes(20000, 1);
  for (auto algorithm : {caZlib, caBzip, caPPM}) {
    for (uint8_t level = 1; level <= 9; ++level) {
      for (const Bytes* input : {&text, &random}) {
        const Bytes packed = Compress(algorithm, level, *input);
        Bytes back;
        ASSERT_TRUE(Decompress(algorithm, packed, static_cast<int32_t>(input->size()), back))
            << int(algorithm) << "/" << int(level);
        EXPECT_EQ(back, *input);
      }
    }
  }
}

TEST(CompressionTest, ZlibBlocksInteroperateWithPython) {
  const Bytes input = SampleText(2000);
  for (uint8_t level : {1, 6, 9}) {
    EXPECT_EQ(Python("zlib.decompress(data)", Compress(caZlib, level, input)), input);
    const Bytes theirs = Python("zlib.compress(data, " + std::to_string(level) + ")", input);
    Bytes back;
    ASSERT_TRUE(Decompress(caZlib, theirs, static_cast<int32_t>(input.size()), back));
    EXPECT_EQ(back, input);
  }
}

// A block smaller than deflate's largest window gets a window and hash table of its own size:
// at each size where they grow, with a match that reaches back across the whole block, the
// block is compressed and Python's zlib reads it, at the fastest and the best level.
TEST(CompressionTest, ZlibBlocksOfEveryWindowSizeInteroperateWithPython) {
  const Bytes pattern = RandomBytes(64, 2);
  for (const int32_t size : {1, 250, 251, 762, 763, 7930, 7931, 32506, 32507, 70000}) {
    // Random bytes with the first 64 repeated at the end: the match lies the block's length back.
    Bytes input = RandomBytes(size, 3);
    for (size_t i = 0; i < pattern.size() && i < input.size(); ++i) {
      input[i] = pattern[i];
      if (input.size() >= 2 * pattern.size()) input[input.size() - pattern.size() + i] = pattern[i];
    }
    for (uint8_t level : {1, 9}) {
      TQVXCompressedStreamBlockHeader header;
      Bytes packed;
      ASSERT_TRUE(CompressBuffer(caZlib, level, input.data(), header, packed, size)) << size;
      EXPECT_EQ(Python("zlib.decompress(data)", packed), input) << size << "/" << int(level);
      Bytes back;
      ASSERT_TRUE(Decompress(caZlib, packed, size, back)) << size;
      EXPECT_EQ(back, input) << size;
    }
  }
}

// Literals and copies at random: a copy of 3 to 258 bytes (of each length class, the longest
// often) from 1 byte back up to as far as the data reaches, runs of one byte among them.
Bytes LiteralsAndCopies(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    if (bytes.empty() || random() % 3 == 0) {
      for (uint32_t i = random() % 20 + 1; i > 0; --i) bytes.push_back(static_cast<uint8_t>(random()));
      continue;
    }
    const size_t length = random() % 4 == 0 ? 258 : 3 + random() % (random() % 2 == 0 ? 16 : 256);
    const size_t distance =
        random() % 4 == 0 ? 1 + random() % std::min<size_t>(bytes.size(), 8) : 1 + random() % bytes.size();
    for (size_t i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - distance]);
  }
  bytes.resize(size);
  return bytes;
}

// Small blocks at the fastest level go to our own encoder of the fixed codes: its streams must
// inflate to their input in zlib and in Python's zlib, at the edges of its codes and its limit.
TEST(CompressionTest, FixedCodeStreamsInflateInZlibAndPython) {
  Bytes every_value;
  for (int round = 0; round < 2; ++round)
    for (int value = 0; value < 256; ++value) every_value.push_back(static_cast<uint8_t>(value));
  const struct {
    const char* name;
    Bytes input;
  } cases[] = {
      {"one byte", {0xFF}},
      {"three equal bytes", {7, 7, 7}},
      {"four equal bytes", {7, 7, 7, 7}},
      {"every byte value twice", every_value},
      {"a run of zeros", Bytes(5000, 0)},
      {"the table definitions' kind of text", SampleText(20)},
      {"literals and copies", LiteralsAndCopies(6000, 5)},
      {"literals and copies over the whole window", LiteralsAndCopies(kFixedCodeDeflateLimit, 6)},
      {"random bytes at the limit", RandomBytes(kFixedCodeDeflateLimit, 7)},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const Bytes packed = Compress(caZlib, 1, test_case.input);
    Bytes back;
    ASSERT_TRUE(Decompress(caZlib, packed, static_cast<int32_t>(test_case.input.size()), back));
    EXPECT_EQ(back, test_case.input);
    EXPECT_EQ(Python("zlib.decompress(data)", packed), test_case.input);
  }
  EXPECT_LT(Compress(caZlib, 1, Bytes(5000, 0)).size(), 100u);
  // Many more shapes and sizes, read back by zlib.
  for (unsigned seed = 0; seed < 300; ++seed) {
    const size_t size = 1 + seed * seed * 7919 % kFixedCodeDeflateLimit;
    const Bytes input = LiteralsAndCopies(size, seed);
    Bytes back;
    ASSERT_TRUE(Decompress(caZlib, Compress(caZlib, 1, input), static_cast<int32_t>(size), back)) << seed;
    ASSERT_EQ(back, input) << seed;
  }
}

TEST(CompressionTest, BzipBlocksInteroperateWithPython) {
  const Bytes input = SampleText(2000);
  for (uint8_t level : {1, 9}) {
    EXPECT_EQ(Python("bz2.decompress(data)", Compress(caBzip, level, input)), input);
    const Bytes theirs = Python("bz2.compress(data, " + std::to_string(level) + ")", input);
    Bytes back;
    ASSERT_TRUE(Decompress(caBzip, theirs, static_cast<int32_t>(input.size()), back));
    EXPECT_EQ(back, input);
  }
}

TEST(CompressionTest, DecompressionStopsAtTheExpectedSize) {
  // Highly compressible data: a small block that would expand far beyond what it promises.
  const Bytes zeros(1 << 20, 0);
  for (auto algorithm : {caZlib, caBzip, caPPM}) {
    const Bytes packed = Compress(algorithm, 9, zeros);
    Bytes back;
    EXPECT_FALSE(Decompress(algorithm, packed, 1000, back)) << int(algorithm);
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(Decompress(algorithm, packed, (1 << 20) - 1, back)) << int(algorithm);
    ASSERT_TRUE(Decompress(algorithm, packed, 1 << 20, back));
    EXPECT_EQ(back, zeros);
    // More room than needed gives the size that the data holds.
    ASSERT_TRUE(Decompress(algorithm, packed, (1 << 20) + 10, back));
    EXPECT_EQ(back.size(), zeros.size());
  }
}

// A stored block header may claim almost 2 GB for a few stored bytes. The claim alone must not
// cost memory or time: the output grows only as far as the data takes it.
TEST(CompressionTest, AHugeSizeClaimAllocatesOnlyWhatTheDataHolds) {
  constexpr int32_t kClaim = 0x7FFFFFF0;
  const Bytes input = SampleText(40);
  for (auto algorithm : {caZlib, caBzip, caPPM}) {
    const Bytes packed = Compress(algorithm, 1, input);
    Bytes back;
    ASSERT_TRUE(Decompress(algorithm, packed, kClaim, back)) << int(algorithm);
    EXPECT_EQ(back, input);  // the caller compares the size with the claim
    EXPECT_LT(back.capacity(), size_t{1} << 20) << int(algorithm);

    // Damaged or cut-off data fails just as cheaply.
    Bytes damaged = packed;
    damaged.resize(damaged.size() / 2);
    EXPECT_FALSE(Decompress(algorithm, damaged, kClaim, back)) << int(algorithm);
    EXPECT_LT(back.capacity(), size_t{1} << 20) << int(algorithm);
  }
  // Data that really decompresses to more than the first room grows past it, and stops at the
  // claim.
  const Bytes large = SampleText(2000);  // some 140 kB: past the first room of 64 kB
  for (auto algorithm : {caZlib, caBzip, caPPM}) {
    const Bytes packed = Compress(algorithm, 9, large);
    Bytes back;
    ASSERT_TRUE(Decompress(algorithm, packed, kClaim, back)) << int(algorithm);
    EXPECT_EQ(back, large);
    EXPECT_LE(back.capacity(), 2 * large.size()) << int(algorithm);
    EXPECT_FALSE(Decompress(algorithm, packed, static_cast<int32_t>(large.size()) - 1, back))
        << int(algorithm);
  }
}

TEST(CompressionTest, DamagedDataFailsCleanly) {
  const Bytes input = SampleText(500);
  const auto size = static_cast<int32_t>(input.size());
  for (auto algorithm : {caZlib, caBzip, caPPM}) {
    const Bytes packed = Compress(algorithm, 5, input);
    Bytes back;
    Bytes cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    EXPECT_FALSE(Decompress(algorithm, cut, size, back)) << int(algorithm);
    // A damaged body either fails or gives other bytes; it never runs past the promised size.
    std::mt19937 random(3);
    for (int trial = 0; trial < 20; ++trial) {
      Bytes damaged = packed;
      damaged[4 + random() % (damaged.size() - 4)] ^= static_cast<uint8_t>(1 + random() % 255);
      if (Decompress(algorithm, damaged, size, back)) {
        EXPECT_LE(back.size(), input.size());
      }
    }
  }
  // Bytes that are no stream at all.
  const Bytes garbage = RandomBytes(300, 9);
  Bytes back;
  EXPECT_FALSE(Decompress(caZlib, garbage, 1000, back));
  EXPECT_FALSE(Decompress(caBzip, garbage, 1000, back));
}

}  // namespace
}  // namespace qvx
