// Feeds random, mutated and truncated table metadata streams to the definition lists and the
// bit array. Every input must either load or raise an engine error: no crash, no hang, no other
// exception, and (under AddressSanitizer) no allocation out of proportion to the input.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/bits_array.h"
#include "engine/core/memory_stream.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "engine/schema/testing/metadata_test_support.h"
#include "engine/values/qvx_variant.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEX_FUZZ_WATCHES_ALLOCATIONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVEX_FUZZ_WATCHES_ALLOCATIONS 1
#endif

#ifdef KORVEX_FUZZ_WATCHES_ALLOCATIONS
// The sanitizer runtime's allocation hooks (declared here: not every compiler ships the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace qvx {
namespace {

using testing::AddField;
using testing::BytesOf;
using testing::Fill;

constexpr uint32_t kSeed = 20240611;
// No input below is longer than a few kilobytes, so no single allocation needs more than this.
constexpr size_t kLargestSensibleAllocation = 1 << 20;

std::atomic<size_t> largest_allocation{0};

#ifdef KORVEX_FUZZ_WATCHES_ALLOCATIONS
void NoteAllocation(const volatile void*, size_t size) {
  size_t seen = largest_allocation.load();
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
}
void NoteFree(const volatile void*) {}
#endif

class MetadataStreamFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef KORVEX_FUZZ_WATCHES_ALLOCATIONS
    // The hooks stay for the whole process, which other tests share: install them once.
    static const bool hooks_installed =
        __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree) != 0;
    ASSERT_TRUE(hooks_installed);
#endif
    largest_allocation = 0;
  }
  void TearDown() override {
    EXPECT_LE(largest_allocation.load(), kLargestSensibleAllocation);
  }
};

// The metadata of a small table: its field, index and constraint lists one after the other.
std::vector<uint8_t> SampleMetadata() {
  TQVXFieldDefs fields;
  AddField(fields, "SampleID", qftAutoInc);
  AddField(fields, "Engine", qftString, 30)->DefaultValue().SetAsString("Main");
  AddField(fields, "Notes", qftMemo);
  AddField(fields, "Iron", qftFloat)->DefaultValue().SetAsDouble(1.5);
  TQVXIndexDefs indexes;
  TQVXIndexDef* index = indexes.AddIndexDef();
  index->SetName("PK");
  index->SetColumns({"SampleID", "Engine"}, {"", "DESC"}, {"", "NO_CASE"});
  TQVXConstraintDefs constraints;
  constraints.AddPrimary()->AddColumn("SampleID", 1);
  constraints.AddNotNull()->SetTargetName("Engine");
  TQVXConstraintDefCheck* check = constraints.AddCheck();
  check->SetTargetName("Iron");
  check->MinValue().SetAsDouble(0);
  constraints.AddUnique()->SetTableName("SampleData");

  TQVXMemoryStream stream;
  fields.SaveToStream(stream);
  indexes.SaveToStream(stream);
  constraints.SaveToStream(stream);
  return BytesOf(stream);
}

struct Metadata {
  TQVXFieldDefs fields;
  TQVXIndexDefs indexes;
  TQVXConstraintDefs constraints;

  void Load(rtl::TStream& stream) {
    fields.LoadFromStream(stream);
    indexes.LoadFromStream(stream);
    constraints.LoadFromStream(stream);
  }
  std::vector<uint8_t> Saved() const {
    TQVXMemoryStream stream;
    fields.SaveToStream(stream);
    indexes.SaveToStream(stream);
    constraints.SaveToStream(stream);
    return BytesOf(stream);
  }
};

// Loads the bytes; returns false when an engine error refused them. Anything else fails the test.
bool TryLoad(const std::vector<uint8_t>& bytes) {
  TQVXMemoryStream stream;
  Fill(stream, bytes);
  Metadata metadata;
  try {
    metadata.Load(stream);
  } catch (const EQVXException&) {
    return false;
  } catch (const std::exception& error) {
    ADD_FAILURE() << "not an engine error: " << error.what();
    return false;
  }
  // What loaded saves and loads back to the same bytes.
  const std::vector<uint8_t> saved = metadata.Saved();
  TQVXMemoryStream again;
  Fill(again, saved);
  Metadata reloaded;
  reloaded.Load(again);
  EXPECT_EQ(reloaded.Saved(), saved);
  return true;
}

void Mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
  static const uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 18, 19, 20, 3, 4};
  const int mutations = 1 + static_cast<int>(random() % 4);
  for (int m = 0; m < mutations && !bytes.empty(); ++m) {
    const size_t at = random() % bytes.size();
    switch (random() % 4) {
      case 0:
        bytes[at] = static_cast<uint8_t>(random());
        break;
      case 1:
        bytes[at] = kInteresting[random() % std::size(kInteresting)];
        break;
      case 2:  // a large or negative int32 where a count or length may sit
        for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = i == 3 ? 0x7F : 0xFF;
        if (random() % 2 == 0 && at + 3 < bytes.size()) bytes[at + 3] = 0xFF;
        break;
      case 3:
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    }
  }
  if (random() % 4 == 0) bytes.resize(random() % (bytes.size() + 1));
}

TEST_F(MetadataStreamFuzzTest, TheSampleLoadsAndEveryTruncationIsRefused) {
  const std::vector<uint8_t> sample = SampleMetadata();
  ASSERT_TRUE(TryLoad(sample));
#ifdef KORVEX_FUZZ_WATCHES_ALLOCATIONS
  EXPECT_GT(largest_allocation.load(), 0u);  // the watch on allocations is live
#endif
  for (size_t length = 0; length < sample.size(); ++length) {
    EXPECT_FALSE(
        TryLoad(std::vector<uint8_t>(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(length))))
        << "truncated at " << length;
  }
}

TEST_F(MetadataStreamFuzzTest, MutatedSamplesLoadOrRaiseEngineErrors) {
  const std::vector<uint8_t> sample = SampleMetadata();
  std::mt19937 random(kSeed);
  int loaded = 0;
  for (int iteration = 0; iteration < 4000; ++iteration) {
    std::vector<uint8_t> bytes = sample;
    Mutate(bytes, random);
    if (TryLoad(bytes)) ++loaded;
    if (HasFailure()) {
      ADD_FAILURE() << "iteration " << iteration;
      break;
    }
  }
  // Mutations of names and values leave loadable metadata; the loop does reach the later lists.
  EXPECT_GT(loaded, 0);
}

TEST_F(MetadataStreamFuzzTest, RandomBytesLoadOrRaiseEngineErrors) {
  std::mt19937 random(kSeed + 1);
  for (int iteration = 0; iteration < 4000; ++iteration) {
    std::vector<uint8_t> bytes(random() % 300);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
    // Small leading counts reach the item readers more often than random ones would.
    if (bytes.size() >= 4 && random() % 2 == 0) {
      bytes[0] = static_cast<uint8_t>(random() % 4);
      bytes[1] = bytes[2] = bytes[3] = 0;
    }
    TryLoad(bytes);
    if (HasFailure()) {
      ADD_FAILURE() << "iteration " << iteration;
      break;
    }
  }
}

TEST_F(MetadataStreamFuzzTest, BitArraysLoadOrRaiseEngineErrors) {
  std::mt19937 random(kSeed + 2);
  for (int iteration = 0; iteration < 4000; ++iteration) {
    std::vector<uint8_t> bytes(random() % 40);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    if (bytes.size() >= 4 && random() % 2 == 0) {
      bytes[0] = static_cast<uint8_t>(random() % 200);
      bytes[1] = bytes[2] = bytes[3] = 0;
    }
    TQVXMemoryStream stream;
    Fill(stream, bytes);
    TQVXBitsArray bits;
    try {
      bits.LoadFromStream(stream);
    } catch (const EQVXException&) {
    }
    ASSERT_EQ(bits.SetCount(), bits.CountSetBits()) << "iteration " << iteration;
  }
}

}  // namespace
}  // namespace qvx
