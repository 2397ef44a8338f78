/*
 * Tests the PPM compressor through its public calls and the engine's compression dispatch. It
 * checks the framing word each level produces and where it is written, the empty block, and the
 * refusal of foreign variants and out-of-range parameters. It also covers round trips and
 * repeatable output, pinned sizes and checksums of coded blocks, and compression ratios. Further
 * tests cover model restarts under tight memory, the bounds of the decode destination, and
 * independent concurrent calls. The Compress and Decompress helpers check the returned counts, so
 * each test can compare whole byte vectors.
 */
#include "engine/compress/ppm_compressor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/compress/compression.h"
#include "engine/compress/crc32.h"
#include "engine/core/testing/stream_test_support.h"

namespace qvx {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RandomBytes;

// Builds repetitive, fully deterministic text cut to exactly size bytes. For i = 1 the unit number
// is 1 * 7919 % 16 = 15, so numbers vary while the phrasing repeats.
Bytes Text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "Engine " + std::to_string(i % 7) + " unit " + std::to_string(i * 7919 % 16) +
            ": running hours " + std::to_string(10000 + i * 37) + ", feed rate 1.1 g/kWh.\n";
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// The returned count must equal the vector's size, so a failed call shows up here as well as in
// the caller's comparison.
Bytes Compress(const Bytes& input, uint8_t level, TPPMStatistics* statistics = nullptr) {
  const TPPMParameters parameters = PPMParametersForLevel(level);
  Bytes out;
  const int32_t size = PPMCompress(input.data(), static_cast<int32_t>(input.size()), out,
                                   parameters.ModelOrder, parameters.MemoryMB, statistics);
  EXPECT_EQ(size, static_cast<int32_t>(out.size()));
  return out;
}

// The destination is sized to exactly the expected length. A negative result counts as a failure
// and yields an empty vector through the max with 0.
Bytes Decompress(const Bytes& coded, size_t expected) {
  Bytes out(expected);
  const int32_t size = PPMDecompress(coded.data(), static_cast<int32_t>(coded.size()), out.data(),
                                     static_cast<int32_t>(out.size()));
  EXPECT_GE(size, 0);
  out.resize(static_cast<size_t>(std::max(size, 0)));
  return out;
}

TEST(PPMCompressorTest, FramingWordByLevel) {
  // Worked example: 0x6011 has order nibble 1 (order 2) and memory byte 0x01 (2 MB); 0x663F has
  // order 16 and memory 0x63 + 1 = 100 MB.
  const int32_t expected[9] = {0x6011, 0x6022, 0x6063, 0x60F4, 0x6156, 0x6187, 0x6279, 0x663C, 0x663F};
  const Bytes input = Text(100);
  for (uint8_t level = 1; level <= 9; ++level) {
    const TPPMParameters parameters = PPMParametersForLevel(level);
    EXPECT_EQ(PPMFramingWord(parameters.ModelOrder, parameters.MemoryMB), expected[level - 1]);
    // The dispatch writes the level's word first, little-endian.
    TQVXCompressedStreamBlockHeader header;
    Bytes out;
    ASSERT_TRUE(CompressBuffer(caPPM, level, input.data(), header, out, static_cast<int32_t>(input.size())));
    const auto word = static_cast<uint32_t>(expected[level - 1]);
    // Only the low two bytes of the word are non-zero, so bytes 2 and 3 must be zero.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4),
              (Bytes{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), 0, 0}))
        << int(level);
  }
}

TEST(PPMCompressorTest, EmptyBlockIsFramingWordAndEndMarker) {
  Bytes out;
  const int32_t size = PPMCompress(nullptr, 0, out, 16, 100);
  ASSERT_GE(size, 8);  // the word and at least the four flushed bytes
  // Order 16 and 100 MB give 0x663F, stored little-endian.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x3F, 0x66, 0x00, 0x00}));
  uint8_t none = 0;
  // The block decodes to nothing, so even a zero-byte destination is enough.
  EXPECT_EQ(PPMDecompress(out.data(), size, &none, 0), 0);
}

TEST(PPMCompressorTest, RefusesOtherVariantsAndParameters) {
  Bytes out = Compress(Text(1000), 3);
  // Only the high nibble of byte 1 changes (0x70 is 'A' + 7); the memory bits 8-11 keep their
  // value.
  out[1] = static_cast<uint8_t>((out[1] & 0x0F) | 0x70);  // variant letter H
  Bytes back(1000);
  EXPECT_EQ(PPMDecompress(out.data(), static_cast<int32_t>(out.size()), back.data(), 1000), 0);
  // Three bytes cannot hold the four-byte framing word, and that is refused with 0 as well.
  EXPECT_EQ(PPMDecompress(out.data(), 3, back.data(), 1000), 0);

  const Bytes input = Text(10);
  // Each pair lies just outside the accepted 1..16 order or 1..256 megabyte range.
  for (const auto& [order, memory] : {std::pair{0, 2}, {17, 2}, {2, 0}, {2, 257}}) {
    EXPECT_EQ(PPMCompress(input.data(), 10, out, order, memory), 0) << order << "/" << memory;
  }
}

TEST(PPMCompressorTest, RoundTripAtEveryLevelIsDeterministic) {
  // The inputs are compressible text, a zero run, incompressible noise, a single byte and an empty
  // input.
  const Bytes corpus[] = {Text(60000), Bytes(50000, 0), RandomBytes(40000, 5), Bytes{0x7F}, Bytes{}};
  for (uint8_t level = 1; level <= 9; ++level) {
    for (const Bytes& input : corpus) {
      const Bytes coded = Compress(input, level);
      EXPECT_EQ(Compress(input, level), coded) << int(level) << "/" << input.size();
      EXPECT_EQ(Decompress(coded, input.size()), input) << int(level) << "/" << input.size();
    }
  }
}

TEST(PPMCompressorTest, RoundTripOfAWholeDefaultBlock) {
  for (uint8_t level : {1, 4, 9}) {
    // A full default block exercises the largest input the dispatch hands the compressor at that
    // level.
    const Bytes input = Text(static_cast<size_t>(DefaultCompressedBlockSize(level)));
    const Bytes coded = Compress(input, level);
    EXPECT_EQ(Decompress(coded, input.size()), input) << int(level);
  }
}

TEST(PPMCompressorTest, CodedFormatStaysTheSame) {
  // Coded blocks live in database files, so a change to the model or the coder must not go
  // unnoticed. The figures were taken from this implementation.
  const Bytes input = Text(20000);
  const struct {
    uint8_t level;
    size_t size;
    uint32_t crc;
  } cases[] = {{1, 1985, 4160798810u}, {5, 1274, 3676289057u}, {9, 1291, 3083757674u}};
  for (const auto& c : cases) {
    const Bytes coded = Compress(input, c.level);
    EXPECT_EQ(coded.size(), c.size) << int(c.level);
    // CRC32 is seeded with 0 over the whole coded block, framing word included.
    EXPECT_EQ(CRC32(0, coded.data(), static_cast<int64_t>(coded.size())), c.crc) << int(c.level);
  }
}

TEST(PPMCompressorTest, PredictsText) {
  // A model that forgets what it saw still round-trips; only the ratio shows it.
  const Bytes input = Text(200000);
  for (uint8_t level : {1, 5, 9}) {
    EXPECT_LT(Compress(input, level).size(), input.size() / 8) << int(level);
  }
  const Bytes random = RandomBytes(100000, 8);
  // Noise must stay under the initial capacity bound from the header: 100000 + 5000 + 50 = 105050
  // bytes.
  EXPECT_LT(Compress(random, 9).size(), random.size() + random.size() / 20 + 50);
}

TEST(PPMCompressorTest, ModelRestartsWhenMemoryRunsOut) {
  // One megabyte holds far fewer contexts than this mixture of text and noise creates.
  Bytes input = Text(700000);
  std::mt19937 random(11);
  // Replacing every third byte with noise makes nearly every context new, so one megabyte fills
  // quickly.
  for (size_t i = 0; i < input.size(); i += 3) input[i] = static_cast<uint8_t>(random());
  TPPMStatistics statistics;
  Bytes coded;
  const int32_t size =
      PPMCompress(input.data(), static_cast<int32_t>(input.size()), coded, 6, 1, &statistics);
  ASSERT_GT(size, 0);
  EXPECT_GT(statistics.Restarts, 1);
  EXPECT_EQ(Decompress(coded, input.size()), input);
}

TEST(PPMCompressorTest, DecodingNeverPassesTheDestination) {
  const Bytes input = Text(5000);
  const Bytes coded = Compress(input, 6);
  // A destination one byte short must make decoding stop with -1 rather than write past the end.
  Bytes out(input.size() - 1);
  EXPECT_EQ(PPMDecompress(coded.data(), static_cast<int32_t>(coded.size()), out.data(),
                          static_cast<int32_t>(out.size())),
            -1);
}

TEST(PPMCompressorTest, CallsShareNoState) {
  const Bytes first = Text(80000);
  const Bytes second = RandomBytes(30000, 2);
  const Bytes expected_first = Compress(first, 4);
  const Bytes expected_second = Compress(second, 4);
  Bytes got_first;
  Bytes got_second;
  // Both threads run at the same time; their outputs must match the single-threaded results above.
  std::thread a([&] { got_first = Compress(first, 4); });
  std::thread b([&] { got_second = Compress(second, 4); });
  a.join();
  b.join();
  EXPECT_EQ(got_first, expected_first);
  EXPECT_EQ(got_second, expected_second);
}

}  // namespace
}  // namespace qvx
