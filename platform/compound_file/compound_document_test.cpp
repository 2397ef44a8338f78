// Compound documents read back by outside readers (olefile in strict mode, xlrd), over a matrix
// of stream sizes around every boundary of the format: the mini-stream cutoff, the mini and
// regular sector sizes, and the point where the FAT outgrows the header's 109 places.

#include "platform/compound_file/compound_document.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/compound_file/ole_error.h"
#include "platform/compound_file/replacing_file.h"
#include "platform/compound_file/testing/outside_reader_test_support.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/testing/environment_test_support.h"
#include "platform/rtl/text_encoding.h"

namespace compound_file {
namespace {

// A single stream of this size fills exactly 109 FAT sectors; one byte more needs a 110th and
// with it the first DIFAT sector.
constexpr uint64_t kLargestWithoutDifat = 13842 * 512;

// Repeatable pseudo-random bytes from a linear congruential generator, one sequence per seed. Bits
// 16 to 23 of the state are kept because the low bits of such a generator repeat with a short
// period.
std::vector<uint8_t> PatternBytes(uint64_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

uint32_t Crc(const std::vector<uint8_t>& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB per call; test streams are far smaller.
  crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
  return static_cast<uint32_t>(crc);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  // Opened at the end so tellg gives the file size; the read then starts again from byte 0.
  std::vector<uint8_t> bytes(static_cast<size_t>(file.tellg()));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

struct StreamSpec {
  std::u16string name;
  uint64_t size;
};

// Builds a document of the given streams, saves it twice and checks both readers and the bytes.
void CheckDocument(const std::vector<StreamSpec>& layouts, const std::string& path) {
  TCompoundDocument document;
  std::vector<testing::ReadStream> expected;
  // Seeds start at 1 and rise per stream, so two streams of equal size still hold different bytes.
  uint32_t seed = 1;
  for (const StreamSpec& layout : layouts) {
    const std::vector<uint8_t> bytes = PatternBytes(layout.size, seed++);
    rtl::TStream& stream = document.CreateStream(layout.name);
    // Written in uneven pieces, as a record writer would.
    size_t done = 0;
    while (done < bytes.size()) {
      // Piece sizes depend on how much is already written, from 1 to 70000 bytes, capped by what
      // is left: the first piece is 1 byte, the second 1 + 7919 = 7920, the third 7921 * 7919 %
      // 70000 + 1 = 6400. Writes therefore cross sector boundaries at uneven offsets.
      const size_t piece = std::min<size_t>(bytes.size() - done, 1 + (done * 7919) % 70000);
      stream.WriteBuffer(bytes.data() + done, static_cast<int32_t>(piece));
      done += piece;
    }
    // The expected checksum comes from the generated bytes, not from the stream, so a stream that
    // lost or changed bytes while being written fails the comparison.
    expected.push_back({rtl::Utf16ToUtf8(layout.name), layout.size, Crc(bytes)});
  }
  document.SaveToFile(path);
  const std::vector<uint8_t> first = ReadFile(path);
  ASSERT_EQ(first.size(), document.FileSize());
  // The file must match FileSize exactly and fill whole 512-byte sectors.
  ASSERT_EQ(first.size() % 512, 0u);

  rtl::TMemoryStream again;
  document.SaveToStream(again);
  // Saving a second time, to memory, must give identical bytes, which a save that altered the
  // streams would not.
  ASSERT_TRUE(std::equal(first.begin(), first.end(), again.Bytes().begin(), again.Bytes().end()))
      << "two saves of one document differ";

  const testing::ReaderReport report = testing::ReadWithOutsideReaders(path);
  ASSERT_TRUE(report.succeeded) << report.output;
  EXPECT_EQ(report.olefile_issues, 0) << report.output;
  auto by_name = [](const testing::ReadStream& a, const testing::ReadStream& b) { return a.name < b.name; };
  // Both lists are sorted by name, so the order in which a reader lists the streams does not
  // matter.
  std::sort(expected.begin(), expected.end(), by_name);
  for (const char* reader : {"olefile", "xlrd"}) {
    // A reader that reported nothing compares as an empty list and fails with its output, instead
    // of at() throwing.
    auto found =
        report.streams.count(reader) ? report.streams.at(reader) : std::vector<testing::ReadStream>{};
    std::sort(found.begin(), found.end(), by_name);
    EXPECT_EQ(found, expected) << reader << " read:\n" << report.output;
  }
}

class CompoundDocumentTest : public ::testing::Test {
 protected:
  // The folder is counted in AFailedSaveKeepsThePreviousFile to make sure no stray file is left.
  rtl::testing::TempFolder folder_{"QVXcompound"};
};

TEST_F(CompoundDocumentTest, OneStreamOfEverySizeReadsBack) {
  // Sizes straddle each boundary: 63 and 64 around one 64-byte mini sector, 4095 to 4097 around
  // the 4096-byte mini-stream cutoff, the largest stream without DIFAT and one byte more.
  const uint64_t sizes[] = {
      0,       1, 63, 64, 4095, 4096, 4097, (1u << 20) + 3, kLargestWithoutDifat, kLargestWithoutDifat + 1,
      8u << 20};
  for (const uint64_t size : sizes) {
    SCOPED_TRACE(size);
    // Every size saves to the same path, so each save replaces the previous document's file.
    CheckDocument({{u"Workbook", size}}, folder_.PathOf("single.xls"));
  }
}

TEST_F(CompoundDocumentTest, ManyStreamsOfMixedSizesReadBack) {
  std::vector<StreamSpec> layouts;
  const uint64_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 100000, 130, 0, 7};
  int index = 0;
  for (const uint64_t size : sizes) {
    layouts.push_back(
        {u"Stream" + std::u16string(index % 4 + 1, u'x') + static_cast<char16_t>(u'A' + index), size});
    ++index;
  }
  layouts.push_back({u"Book", 5000});
  // A name outside ASCII checks that both readers decode UTF-16 names.
  layouts.push_back({u"\u00dcbersicht der Proben", 300});
  // 31 characters is the longest name CreateStream accepts; RefusesBadAndTakenNames shows 32
  // refused.
  layouts.push_back({std::u16string(31, u'L'), 70});
  CheckDocument(layouts, folder_.PathOf("mixed.xls"));
}

TEST_F(CompoundDocumentTest, FatBeyondTheHeaderGoesToDifatSectors) {
  struct Case {
    uint64_t size;
    uint32_t fat_sectors;
    uint32_t difat_sectors;
  };
  // For kLargestWithoutDifat, 13842 data sectors, one directory sector and the 109 FAT sectors
  // themselves need 13952 = 109 * 128 FAT entries, exactly 109 sectors of 128 four-byte entries.
  for (const Case c : {Case{kLargestWithoutDifat, 109, 0}, Case{kLargestWithoutDifat + 1, 110, 1}}) {
    TCompoundDocument document;
    document.CreateStream(u"Workbook").SetSize(static_cast<int64_t>(c.size));
    rtl::TMemoryStream out;
    document.SaveToStream(out);
    const uint8_t* header = out.Bytes().data();
    // Header offset 44 holds the count of FAT sectors and offset 72 the count of DIFAT sectors,
    // both little-endian.
    EXPECT_EQ(rtl::LoadLE32(header + 44), c.fat_sectors) << c.size;
    EXPECT_EQ(rtl::LoadLE32(header + 72), c.difat_sectors) << c.size;
    // Header, one directory sector, the FAT and DIFAT sectors, and the data rounded up to whole
    // sectors; the larger case gives 512 * (1 + 1 + 110 + 1 + 13843) bytes.
    EXPECT_EQ(out.Bytes().size(), 512u * (1 + 1 + c.fat_sectors + c.difat_sectors + (c.size + 511) / 512));
  }
}

TEST_F(CompoundDocumentTest, RefusesBadAndTakenNames) {
  TCompoundDocument document;
  document.CreateStream(u"Workbook");
  document.CreateStream(std::u16string(31, u'n'));
  struct Case {
    std::u16string name;
    uint32_t code;
  };
  const Case cases[] = {
      {u"", STG_E_INVALIDNAME},
      {std::u16string(32, u'n'), STG_E_INVALIDNAME},
      {u"a/b", STG_E_INVALIDNAME},
      {u"a\\b", STG_E_INVALIDNAME},
      {u"a:b", STG_E_INVALIDNAME},
      {u"a!b", STG_E_INVALIDNAME},
      {u"WORKBOOK", STG_E_FILEALREADYEXISTS},
      {u"workbook", STG_E_FILEALREADYEXISTS},
  };
  for (const Case& c : cases) {
    try {
      document.CreateStream(c.name);
      ADD_FAILURE() << "accepted " << rtl::Utf16ToUtf8(c.name);
    } catch (const EOleSysError& error) {
      EXPECT_EQ(error.ErrorCode(), c.code) << rtl::Utf16ToUtf8(c.name);
    }
  }
  // Only the two names created before the loop remain, so a refused name adds no stream.
  EXPECT_EQ(document.StreamCount(), 2u);
  EXPECT_NE(document.FindStream(u"wOrKbOoK"), nullptr);
}

TEST_F(CompoundDocumentTest, StreamsOfFourGibibytesAreRefusedBeforeAnyMemoryIsTaken) {
  TCompoundDocument document;
  TCompoundStream& stream = document.CreateStream(u"Workbook");
  try {
    // 1 << 32 is one byte past what a 32-bit stream size can hold.
    stream.SetSize(int64_t{1} << 32);
    ADD_FAILURE() << "a 4 GiB stream was accepted";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(error.ErrorCode(), STG_E_DOCFILETOOLARGE);
  }
  // Seeking to 0xFFFFFFFF is allowed, but writing one byte there would pass 4 GiB, so Write raises
  // and the size stays 0.
  stream.Seek(0xFFFFFFFF, rtl::soBeginning);
  const uint8_t byte = 1;
  EXPECT_THROW(stream.Write(&byte, 1), EOleSysError);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(CompoundDocumentTest, AFailedSaveKeepsThePreviousFile) {
  const std::string path = folder_.PathOf("samples.xls");
  {
    std::ofstream previous(path, std::ios::binary);
    previous << "previous workbook";
  }
  TCompoundDocument document;
  document.CreateStream(u"Workbook").WriteBuffer("x", 1);
  // Writes part of its output and then raises EWriteError, so the partial new file must be
  // discarded and the old one kept.
  auto bad_sink = [](rtl::TStream& sink) {
    sink.WriteBuffer("partial", 7);
    throw rtl::EWriteError("disk full");
  };
  EXPECT_THROW(WriteReplacingFile(path, bad_sink), rtl::EWriteError);
  const std::vector<uint8_t> kept = ReadFile(path);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous workbook");

  document.SaveToFile(path);
  EXPECT_EQ(ReadFile(path).size(), document.FileSize());
  // Neither attempt leaves a temporary file behind.
  size_t entries = 0;
  // Only samples.xls may remain: neither the failed nor the successful save left its temporary
  // file.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.Path())) ++entries;
  EXPECT_EQ(entries, 1u);

  // The folder of this path does not exist, so creating the new file fails with EFCreateError.
  EXPECT_THROW(document.SaveToFile(folder_.PathOf("missing/samples.xls")), rtl::EFCreateError);
}

}  // namespace
}  // namespace compound_file
