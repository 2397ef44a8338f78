/*
 * Tests TQVXBitsArray and the buffer bit helpers. ExpectConsistent cross-checks SetCount, GetBit,
 * rank and select after each kind of change. Table-driven cases check the error codes and
 * messages, and a single-bit reference walk is compared against FindNextSetBit's word and byte
 * skipping. The stream form is checked byte for byte, including damaged inputs.
 */
#include "engine/core/bits_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/buffer_bits.h"
#include "engine/core/memory_stream.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/core/testing/stream_test_support.h"

namespace qvx {
namespace {

using testing::BytesOf;
using testing::EngineErrorOf;
using testing::Fill;

// Checks that SetCount, the bits, rank and select all tell the same story.
void ExpectConsistent(const TQVXBitsArray& bits) {
  int32_t set = 0;
  // Each set bit's rank must equal the number of set bits before it, and select must map that
  // ordinal back to the bit.
  for (int32_t i = 0; i < bits.BitCount(); ++i) {
    if (!bits.GetBit(i)) continue;
    EXPECT_EQ(bits.OrdinalFromBitNo(i), set) << "bit " << i;
    EXPECT_EQ(bits.BitNoFromOrdinal(set), i) << "ordinal " << set;
    ++set;
  }
  EXPECT_EQ(bits.SetCount(), set);
  EXPECT_EQ(bits.CountSetBits(), set);
}

TEST(BitsArrayTest, RankAndSelect) {
  TQVXBitsArray bits;
  bits.SetSize(10);
  // Bits 1, 4 and 9 make byte 0 equal 0x12 and byte 1 equal 0x02.
  for (int32_t i : {1, 4, 9}) bits.SetBit(i, true);
  EXPECT_EQ(bits.SetCount(), 3);
  EXPECT_EQ(bits.OrdinalFromBitNo(4), 1);
  EXPECT_EQ(bits.OrdinalFromBitNo(9), 2);
  // Bits 1 and 4 lie at or before 5, so the result is 2 - 1 = 1.
  EXPECT_EQ(bits.OrdinalFromBitNo(5), 1);  // a clear bit counts the set bits before it, minus one
  // No set bit lies at or before bit 0, so the count minus one is -1.
  EXPECT_EQ(bits.OrdinalFromBitNo(0), -1);
  EXPECT_EQ(bits.BitNoFromOrdinal(2), 9);
  bits.SetBit(4, true);  // no change, no count
  bits.SetBit(4, false);
  EXPECT_EQ(bits.SetCount(), 2);
  ExpectConsistent(bits);
}

TEST(BitsArrayTest, SetAllBitsMakesRankAndSelectTheIdentity) {
  TQVXBitsArray bits;
  bits.SetSize(10);
  bits.SetAllBits();
  EXPECT_EQ(bits.SetCount(), 10);
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(bits.OrdinalFromBitNo(i), i);
    EXPECT_EQ(bits.BitNoFromOrdinal(i), i);
  }
  // The bits past the count stay clear, in memory as in the stored form.
  EXPECT_EQ(bits.Bits()[1], 0x03);
}

TEST(BitsArrayTest, ShrinkThenGrowExposesNoStaleBits) {
  TQVXBitsArray bits;
  bits.SetSize(10);
  bits.SetAllBits();
  // Shrinking to 3 recounts to 3 and clears bits 3..7 of byte 0.
  bits.SetSize(3);
  EXPECT_EQ(bits.SetCount(), 3);
  // Growing within byte 0 must not bring back the bits cleared by the shrink.
  bits.SetSize(10);  // within the same two bytes
  EXPECT_EQ(bits.SetCount(), 3);
  for (int32_t i = 3; i < 10; ++i) EXPECT_FALSE(bits.GetBit(i)) << i;
  ExpectConsistent(bits);

  bits.SetAllBits();
  // Bits 10..15 of byte 1 were cleared when the tail was cut, so growing to 16 adds no set bits.
  bits.SetSize(16);  // growing within the last byte after SetAllBits
  EXPECT_EQ(bits.SetCount(), 10);
  ExpectConsistent(bits);
  // Growing to 40 bits zeroes the new bytes 2..4.
  bits.SetSize(40);  // growing into new bytes
  EXPECT_EQ(bits.SetCount(), 10);
  ExpectConsistent(bits);
  bits.SetSize(0);
  EXPECT_EQ(bits.SetCount(), 0);
  // An empty array gives back its block.
  EXPECT_EQ(bits.Bits(), nullptr);
}

TEST(BitsArrayTest, OutOfRangeBitsAndOrdinalsRaise) {
  TQVXBitsArray bits;
  bits.SetSize(10);
  bits.SetBit(2, true);
  const struct {
    int32_t code;
    void (*action)(TQVXBitsArray&);
    const char* text;
  } cases[] = {
      {10394, [](TQVXBitsArray& b) { b.GetBit(10); },
       "Invalid bit no = 10, number of bits = 10 - Native error: 10394"},
      {10395, [](TQVXBitsArray& b) { b.SetBit(10, true); },
       "Invalid bit no = 10, number of bits = 10 - Native error: 10395"},
      {10428, [](TQVXBitsArray& b) { b.BitNoFromOrdinal(1); },
       "Invalid bit no = 1, number of bits = 1 - Native error: 10428"},
      {10429, [](TQVXBitsArray& b) { b.OrdinalFromBitNo(12); },
       "Invalid bit no = 12, number of bits = 10 - Native error: 10429"},
  };
  for (const auto& c : cases) {
    // Each action must raise, and the code and the full text with its native-error suffix must
    // match.
    const EQVXException error = EngineErrorOf([&] { c.action(bits); });
    EXPECT_EQ(error.NativeError(), c.code);
    EXPECT_STREQ(error.what(), c.text);
  }
}

TEST(BitsArrayTest, FindNextSetBitAcrossEmptyWordsMatchesABitWalk) {
  // Sparse bitmaps are passed over a word or a byte at a time: every start, in both directions,
  // must find what a walk over single bits finds, also at word and byte edges and the last bit.
  constexpr int32_t kWideBitCount = 300;
  const std::vector<std::vector<int32_t>> patterns = {
      {}, {0}, {299}, {63, 64}, {7, 8, 127, 128, 255}, {1, 150, 298}, {191, 192, 193, 256, 257}};
  for (const std::vector<int32_t>& set : patterns) {
    TQVXBitsArray bits;
    bits.SetSize(kWideBitCount);
    for (int32_t bit : set) bits.SetBit(bit, true);
    for (bool forward : {true, false}) {
      // From -1 and from 300 the walks start at bit 0 and bit 299, the two ends.
      for (int32_t from = -1; from <= kWideBitCount; ++from) {
        int32_t expected = -1;
        // Reference walk: one bit at a time in the chosen direction.
        for (int32_t p = forward ? from + 1 : from - 1; p >= 0 && p < kWideBitCount; p += forward ? 1 : -1) {
          if (bits.GetBit(p)) {
            expected = p;
            break;
          }
        }
        int32_t found = -1;
        // With 300 bits the last word (256..299) is partial, so there the forward walk must step
        // by bytes instead of reading a whole word.
        EXPECT_EQ(bits.FindNextSetBit(false, forward, from, found), expected >= 0)
            << "forward " << forward << " from " << from;
        if (expected >= 0) {
          EXPECT_EQ(found, expected) << "forward " << forward << " from " << from;
        }
      }
    }
  }
}

TEST(BitsArrayTest, AForwardWalkFromTheStartFindsTheLowestSetBitWhateverSetIt) {
  // The walk starts at the lowest bit ever set: every way of setting bits must move that start.
  const struct {
    const char* name;
    std::function<void(TQVXBitsArray&)> steps;
    int32_t first;
  } cases[] = {
      {"set high then low",
       [](TQVXBitsArray& b) {
         b.SetBit(250, true);
         // Setting a lower bit must lower the start of the walk from 250 to 70.
         b.SetBit(70, true);
       },
       70},
      {"lowest cleared",
       [](TQVXBitsArray& b) {
         b.SetBit(70, true);
         b.SetBit(250, true);
         // Clearing bit 70 leaves the start at 70, which is still no higher than 250, so the walk
         // finds 250.
         b.SetBit(70, false);
       },
       250},
      {"every bit",
       [](TQVXBitsArray& b) {
         b.SetBit(250, true);
         // SetAllBits puts the start at bit 0.
         b.SetAllBits();
       },
       0},
      {"emptied and grown",
       [](TQVXBitsArray& b) {
         b.SetBit(5, true);
         b.SetSize(0);
         // Emptying resets the start to the int32 maximum; the later SetBit must lower it again to
         // 90.
         b.SetSize(300);
         b.SetBit(90, true);
       },
       90},
      {"shrunk past its bits",
       [](TQVXBitsArray& b) {
         b.SetBit(250, true);
         // Bit 250 falls off the end, the set count drops to 0, and the walk finds nothing.
         b.SetSize(200);
       },
       -1},
      {"loaded",
       [](TQVXBitsArray& b) {
         TQVXBitsArray source;
         source.SetSize(300);
         source.SetBit(3, true);
         TQVXMemoryStream stream;
         source.SaveToStream(stream);
         stream.SetPosition(0);
         b.SetBit(250, true);
         // Bit 250 would start the walk above bit 3; loading resets the start to 0.
         b.LoadFromStream(stream);
       },
       3},
  };
  for (const auto& c : cases) {
    TQVXBitsArray bits;
    bits.SetSize(300);
    c.steps(bits);
    for (bool restart : {true, false}) {
      int32_t found = -1;
      // A restart and a step from -1 both begin a forward walk at bit 0.
      EXPECT_EQ(bits.FindNextSetBit(restart, true, -1, found), c.first >= 0) << c.name;
      if (c.first >= 0) {
        EXPECT_EQ(found, c.first) << c.name << " restart " << restart;
      }
    }
  }
}

TEST(BitsArrayTest, FindFirstAndNextSetBit) {
  TQVXBitsArray bits;
  int32_t found = -1;
  // An array without bits has a set count of 0, so nothing is read.
  EXPECT_FALSE(bits.FindNextSetBit(true, true, 0, found));
  EXPECT_FALSE(bits.FindFirstBit(true, found));
  bits.SetSize(20);
  for (int32_t i : {3, 11, 17}) bits.SetBit(i, true);

  const struct {
    bool restart, forward;
    int32_t from;
    bool found;
    int32_t bit;
  } cases[] = {
      {true, true, 99, true, 3},   {true, false, 99, true, 17}, {false, true, 3, true, 11},
      {false, false, 11, true, 3}, {false, true, 17, false, 0}, {false, false, 3, false, 0},
      {false, true, 19, false, 0},  // from the last bit forward
      {false, true, -1, true, 3},
  };
  for (const auto& c : cases) {
    found = -1;
    EXPECT_EQ(bits.FindNextSetBit(c.restart, c.forward, c.from, found), c.found)
        << c.restart << c.forward << " from " << c.from;
    if (c.found) {
      EXPECT_EQ(found, c.bit);
    }
  }

  ASSERT_TRUE(bits.FindFirstBit(true, found));
  EXPECT_EQ(found, 3);
  ASSERT_TRUE(bits.FindFirstBit(false, found));
  // Bit 0 is the first clear bit.
  EXPECT_EQ(found, 0);
  bits.SetSize(12);
  bits.SetAllBits();
  // Bits 12..15 are clear but lie past the count, where the search stops.
  EXPECT_FALSE(bits.FindFirstBit(false, found));  // the clear tail past bit 11 does not count
}

TEST(BitsArrayTest, StreamFormRoundTrips) {
  TQVXMemoryStream stream;
  {
    TQVXBitsArray empty;
    empty.SaveToStream(stream);
    // Two zero int32 counts and no bit bytes make 8 zero bytes.
    EXPECT_EQ(BytesOf(stream), std::vector<uint8_t>(8, 0));
  }
  TQVXBitsArray bits;
  bits.SetSize(10);
  for (int32_t i : {1, 4, 9}) bits.SetBit(i, true);
  stream.SetSize(0);
  bits.SaveToStream(stream);
  // The counts 10 and 3 come little-endian, then 0x12 (bits 1 and 4) and 0x02 (bit 9).
  const std::vector<uint8_t> expected = {10, 0, 0, 0, 3, 0, 0, 0, 0x12, 0x02};
  EXPECT_EQ(BytesOf(stream), expected);

  TQVXBitsArray loaded;
  loaded.SetSize(100);
  // Pre-filling 100 set bits shows that loading replaces the old bits and size.
  loaded.SetAllBits();
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.BitCount(), 10);
  EXPECT_EQ(loaded.SetCount(), 3);
  // 8 count bytes plus 2 bit bytes.
  EXPECT_EQ(stream.Position(), 10);
  ExpectConsistent(loaded);
}

TEST(BitsArrayTest, LoadingRecountsAndClearsWhatTheStoredFormGetsWrong) {
  // SetCount says 7 and the bits past the count are set: the array trusts neither.
  TQVXMemoryStream stream;
  // 0x01 sets bit 0; 0xFE sets bit 9 plus bits 10..15 past the count; the stored count of 7 is
  // ignored.
  Fill(stream, {10, 0, 0, 0, 7, 0, 0, 0, 0x01, 0xFE});
  TQVXBitsArray bits;
  bits.LoadFromStream(stream);
  EXPECT_EQ(bits.SetCount(), 2);
  // Clearing the tail leaves only bit 9 in byte 1.
  EXPECT_EQ(bits.Bits()[1], 0x02);
  ExpectConsistent(bits);
  bits.SetSize(16);
  // Growing to 16 must not revive the cleared bits 10..15.
  EXPECT_EQ(bits.SetCount(), 2);
}

TEST(BitsArrayTest, LoadingRefusesCountsTheStreamCannotHold) {
  const std::vector<std::vector<uint8_t>> damaged = {
      {10, 0, 0, 0},                               // SetCount missing
      {10, 0, 0, 0, 1, 0, 0, 0, 0x01},             // one byte of two
      {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0x01},  // two thousand million bits promised
      {0xF6, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},        // -10 bits
  };
  for (const auto& bytes : damaged) {
    TQVXMemoryStream stream;
    Fill(stream, bytes);
    TQVXBitsArray bits;
    bits.SetSize(5);
    EngineErrorOf([&] { bits.LoadFromStream(stream); });
    // Whatever raised, the count must still match the bits.
    EXPECT_EQ(bits.SetCount(), bits.CountSetBits());
  }
}

TEST(BufferBitsTest, SetAndGetTouchOnlyTheirBit) {
  uint8_t buffer[2] = {0xA5, 0x00};
  SetBufferBit(true, 9, buffer);
  // 0xA5 with bit 0 cleared and bit 1 set gives 0xA6; bit 9 is bit 1 of byte 1, giving 0x02.
  SetBufferBit(false, 0, buffer);
  SetBufferBit(true, 1, buffer);
  EXPECT_EQ(buffer[0], 0xA6);
  EXPECT_EQ(buffer[1], 0x02);
  EXPECT_TRUE(GetBufferBit(9, buffer));
  EXPECT_FALSE(GetBufferBit(8, buffer));
  // Bit 7 of 0xA5 was set and no call touched it.
  EXPECT_TRUE(GetBufferBit(7, buffer));
}

}  // namespace
}  // namespace qvx
