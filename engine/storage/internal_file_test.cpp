// Internal files on real database files: transacted files through the page cache and the
// session's page lists, direct-access files straight in the file with their byte locks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/storage/internal_direct_file.h"
#include "engine/storage/internal_file_header.h"
#include "engine/storage/internal_transacted_file.h"
#include "engine/storage/page_header.h"
#include "engine/storage/system_session.h"
#include "engine/storage/testing/storage_test_support.h"
#include "platform/rtl/byte_order.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;
using testing::FileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// Session id under which the transacted tests add, change and remove pages; direct files queue
// their pages in kSystemSession instead.
constexpr int32_t kFileSession = 0;
constexpr uint16_t kFilePageSize = 4096;
// Each page starts with a 40-byte page header, so 4096 - 40 = 4056 data bytes per page; the
// internal file header then takes 10 of the first page's, leaving 4046 for content there.
constexpr int32_t kDataSize = kFilePageSize - 40;
// Pages lie one after another from this byte offset of the database file; for example, page 2
// starts at 380 + 2 * 4096 = 8572.
constexpr int64_t kFilePage0 = 380;

// Widened to 64 bits before multiplying, so large page numbers cannot overflow the offset.
int64_t PageOffset(int32_t page_no) {
  return kFilePage0 + int64_t{page_no} * kFilePageSize;
}

// Sample content that compresses well but not trivially.
std::vector<uint8_t> OilSampleText(size_t size) {
  // Indexing the line by (i * 7 + i / 61) % size steps through it seven characters at a time and
  // shifts by one every 61 bytes, so the bytes repeat often but never as plain copies of the line.
  const std::string line = "Cylinder 3 drain oil: Fe 112 ppm, BN 38, viscosity 221 cSt; ";
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(line[(i * 7 + i / 61) % line.size()]);
  return bytes;
}

// Follows a chain in the raw file bytes, as an outside reader would, and returns the stored
// bytes after the 10-byte header.
std::vector<uint8_t> StoredBytesFromFile(const std::vector<uint8_t>& file, int32_t start_page) {
  // The stored size is at byte 1 of the internal file header, which itself starts after the
  // 40-byte page header.
  const uint8_t* first = file.data() + PageOffset(start_page);
  const int32_t stored_size = rtl::LoadLEInt32(first + 40 + 1);
  std::vector<uint8_t> stored;
  int32_t page_no = start_page;
  // Only the first page gives up its first 10 data bytes to the header; later pages are read from
  // data offset 0.
  int32_t offset = 10;
  // Stops at the stored size or at a -1 next link, so a short chain gives fewer bytes instead of
  // running on; for example, 4047 stored bytes are 4046 from the first page and 1 from the second.
  while (static_cast<int32_t>(stored.size()) < stored_size && page_no != -1) {
    const uint8_t* page = file.data() + PageOffset(page_no);
    const int32_t n = std::min(kDataSize - offset, stored_size - static_cast<int32_t>(stored.size()));
    stored.insert(stored.end(), page + 40 + offset, page + 40 + offset + n);
    // The next page number is the int32 at byte 10 of the page header.
    page_no = rtl::LoadLEInt32(page + 10);
    offset = 0;
  }
  return stored;
}

class InternalFileTest : public ::testing::Test {
 protected:
  InternalFileTest() { manager_.CreateDatabaseFile(path_, {}, kFilePageSize, 8); }

  // Closing and reopening drops what the manager holds in memory, so later reads must come from
  // the bytes on disk; the open reports read-only, repair and multi-user state through the three
  // flags.
  void Reopen() {
    manager_.CloseDatabaseFile();
    bool read_only = false;
    bool needs_repair = false;
    bool multi_user = false;
    manager_.OpenDatabaseFile(path_, {}, read_only, needs_repair, false, multi_user);
  }

  TempFolder folder_;
  std::string path_ = folder_.File("engine_room.qvx");
  TQVXDiskPageManager manager_{rtl::PosixFileSystem()};
};

// ---- Transacted files -------------------------------------------------------------------

TEST_F(InternalFileTest, TransactedFileFillsWholePagesAndReadsBackAfterCommit) {
  struct Case {
    int32_t size;
    size_t pages;
  };
  // The header takes 10 bytes of the first page: 4046 bytes fill one page exactly.
  const Case cases[] = {{0, 1}, {1, 1}, {4046, 1}, {4047, 2}, {2 * 4056 - 10, 2}, {2 * 4056 - 9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TQVXInternalDBTransactedAccessFile file(manager_, ptTableMetaData);
    file.CreateFile(kFileSession);
    const std::vector<uint8_t> content = OilSampleText(static_cast<size_t>(c.size));
    file.WriteFile(kFileSession, content.data(), c.size, caNone, 0);
    // Counts the start page too, before the commit makes the pages part of the file.
    EXPECT_EQ(manager_.SessionAddedPages(kFileSession).size(), c.pages);
    manager_.ApplySessionPages(kFileSession);
    const int32_t start = file.StartPageNo();
    Reopen();

    TQVXInternalDBTransactedAccessFile reopened(manager_, ptTableMetaData);
    reopened.OpenFile(start);
    int32_t stored = -1;
    int32_t size = -1;
    uint8_t compression = 9;
    bool loaded = false;
    // The last argument asks for the start page to be checked against the file, which after Reopen
    // means reading it from disk.
    reopened.GetSize(kFileSession, stored, size, compression, loaded, true);
    EXPECT_EQ(stored, c.size);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(compression, caNone);
    EXPECT_TRUE(loaded);  // the start page came from the file just now
    std::vector<uint8_t> read(static_cast<size_t>(c.size));
    reopened.ReadFile(kFileSession, read.data(), c.size, true);
    EXPECT_EQ(read, content);
    // Checks the layout from the raw bytes, independently of the reader under test.
    EXPECT_EQ(StoredBytesFromFile(FileBytes(path_), start), content);
  }
}

TEST_F(InternalFileTest, CompressedContentIsAZlibStreamInTheChain) {
  TQVXInternalDBTransactedAccessFile file(manager_, ptTableMetaData);
  file.CreateFile(kFileSession);
  const std::vector<uint8_t> content = OilSampleText(60000);
  // Level 6 zlib; 60000 bytes of the repeating sample text pack into fewer stored bytes.
  file.WriteFile(kFileSession, content.data(), static_cast<int32_t>(content.size()), caZlib, 6);
  manager_.ApplySessionPages(kFileSession);
  const int32_t start = file.StartPageNo();
  Reopen();

  TQVXInternalDBTransactedAccessFile reopened(manager_, ptTableMetaData);
  reopened.OpenFile(start);
  int32_t stored = 0;
  int32_t size = 0;
  uint8_t compression = 0;
  bool loaded = false;
  reopened.GetSize(kFileSession, stored, size, compression, loaded, false);
  EXPECT_EQ(size, 60000);
  EXPECT_EQ(compression, caZlib);
  EXPECT_LT(stored, size);
  std::vector<uint8_t> read(content.size());
  // ReadFile reads the whole stored chain, inflates it to the file size, then copies out as many
  // bytes as asked.
  reopened.ReadFile(kFileSession, read.data(), size, true);
  EXPECT_EQ(read, content);
  // Fewer bytes than stored: the first ones.
  std::vector<uint8_t> head(100);
  // A 100-byte read still inflates the whole stream and returns only its first 100 bytes.
  reopened.ReadFile(kFileSession, head.data(), 100, true);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), content.begin()));

  // Python's zlib inflates what the chain stores.
  const std::vector<uint8_t> stored_bytes = StoredBytesFromFile(FileBytes(path_), start);
  // The stored bytes found by following the raw chain must be exactly as many as the header's
  // stored size.
  ASSERT_EQ(static_cast<int32_t>(stored_bytes.size()), stored);
  WriteFileBytes(folder_.File("stored.z"), stored_bytes);
  const std::string command =
      "/usr/bin/python3 -c \"import sys, zlib; open(sys.argv[2], 'wb').write("
      "zlib.decompress(open(sys.argv[1], 'rb').read()))\" '" +
      folder_.File("stored.z") + "' '" + folder_.File("inflated") + "'";
  // Fails the test at once if the interpreter is missing or cannot inflate the bytes.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(FileBytes(folder_.File("inflated")), content);
}

TEST_F(InternalFileTest, ChainKeepsItsPagesWhenTheContentShrinksAndRollbackRestores) {
  TQVXInternalDBTransactedAccessFile file(manager_, ptTableList);
  file.CreateFile(kFileSession);
  const std::vector<uint8_t> large = OilSampleText(9000);
  // 9000 bytes need (9000 + 10 + 4055) / 4056 = 3 pages.
  file.WriteFile(kFileSession, large.data(), 9000, caNone, 0);
  manager_.ApplySessionPages(kFileSession);
  const int32_t pages = manager_.GetHeader().PageCount();

  const std::vector<uint8_t> small = {1, 2, 3};
  // Three bytes fit the start page, so WriteFile only rewrites that page and its header; the two
  // later pages stay linked, and nothing is removed.
  file.WriteFile(kFileSession, small.data(), 3, caNone, 0);
  EXPECT_TRUE(manager_.SessionRemovedPages(kFileSession).empty());
  manager_.ApplySessionPages(kFileSession);
  EXPECT_EQ(file.GetFileSize(kFileSession), 3);

  // Growing again reuses the kept pages.
  file.WriteFile(kFileSession, large.data(), 9000, caNone, 0);
  EXPECT_TRUE(manager_.SessionAddedPages(kFileSession).empty());
  manager_.ApplySessionPages(kFileSession);
  EXPECT_EQ(manager_.GetHeader().PageCount(), pages);

  // A rolled back write leaves the committed content.
  file.WriteFile(kFileSession, small.data(), 3, caNone, 0);
  // Rolling back drops the uncommitted 3-byte write; the read below sees the committed 9000 bytes.
  manager_.CancelSessionPages(kFileSession);
  std::vector<uint8_t> read(9000);
  file.ReadFile(kFileSession, read.data(), 9000, true);
  EXPECT_EQ(read, large);

  // Deleting frees the whole chain at the commit.
  file.DeleteFile(kFileSession, -1);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(manager_.SessionRemovedPages(kFileSession).size(), 3u);
  manager_.ApplySessionPages(kFileSession);
}

TEST_F(InternalFileTest, TransactedFileRefusesMisuse) {
  TQVXInternalDBTransactedAccessFile file(manager_, ptTableList);
  int32_t stored = 0;
  int32_t size = 0;
  uint8_t compression = 0;
  bool loaded = false;
  uint8_t byte = 0;
  // Every entry point checks for a start page first and names itself in the message.
  const auto closed = EngineErrorOf([&] { file.ReadFile(kFileSession, &byte, 1, true); });
  EXPECT_EQ(closed.NativeError(), 30389);
  EXPECT_NE(closed.Message().find("(ReadFile)"), std::string::npos);
  EXPECT_EQ(EngineErrorOf([&] { file.WriteFile(kFileSession, &byte, 1, caNone, 0); }).NativeError(), 30389);
  EXPECT_EQ(EngineErrorOf([&] { file.SetSize(kFileSession, 1, 1, 0); }).NativeError(), 30389);
  EXPECT_EQ(EngineErrorOf([&] {
              file.GetSize(kFileSession, stored, size, compression, loaded, true);
            }).NativeError(),
            30389);

  file.CreateFile(kFileSession);
  // A second CreateFile on an open file is refused rather than leaving the first chain without an
  // owner.
  EXPECT_EQ(EngineErrorOf([&] { file.CreateFile(kFileSession); }).NativeError(), 30383);
  const std::vector<uint8_t> content = OilSampleText(10);
  file.WriteFile(kFileSession, content.data(), 10, caNone, 0);
  std::vector<uint8_t> read(11);
  // The file holds 10 bytes, so 11 is too many; a negative count gives the same error.
  EXPECT_EQ(EngineErrorOf([&] { file.ReadFile(kFileSession, read.data(), 11, true); }).NativeError(), 30387);
  EXPECT_EQ(EngineErrorOf([&] { file.ReadFile(kFileSession, read.data(), -1, true); }).NativeError(), 30387);
  // A negative write size is refused before any page is touched.
  EXPECT_EQ(EngineErrorOf([&] { file.WriteFile(kFileSession, read.data(), -1, caNone, 0); }).NativeError(),
            10497);
  manager_.ApplySessionPages(kFileSession);
  Reopen();
  // Another page type behind the start page.
  TQVXInternalDBTransactedAccessFile other(manager_, ptTableMetaData);
  // OpenFile only records the page number, so the page-type mismatch shows only when GetFileSize
  // takes the page.
  other.OpenFile(file.StartPageNo());
  EXPECT_EQ(EngineErrorOf([&] { other.GetFileSize(kFileSession); }).NativeError(), 20153);
}

// Damaged files: a chain cut short, a chain that loops, a header that lies.
TEST_F(InternalFileTest, DamagedChainsAndHeadersRaiseInsteadOfReadingOn) {
  TQVXInternalDBTransactedAccessFile plain(manager_, ptTableMetaData);
  plain.CreateFile(kFileSession);
  // 3 * 4056 = 12168 bytes need (12168 + 10 + 4055) / 4056 = 4 pages.
  const std::vector<uint8_t> content = OilSampleText(3 * kDataSize);
  plain.WriteFile(kFileSession, content.data(), static_cast<int32_t>(content.size()), caNone, 0);
  TQVXInternalDBTransactedAccessFile packed(manager_, ptTableMetaData);
  packed.CreateFile(kFileSession);
  std::vector<uint8_t> noise(20000);
  // A fixed seed gives the same noise each run; random bytes barely compress, so the zlib stream
  // still spans several pages.
  std::minstd_rand random(7);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() >> 7);
  packed.WriteFile(kFileSession, noise.data(), static_cast<int32_t>(noise.size()), caZlib, 1);
  ASSERT_GT(manager_.SessionAddedPages(kFileSession).size(), 5u);  // the noise needs several pages
  manager_.ApplySessionPages(kFileSession);
  // Closed before reading the raw image, so every committed page is in it; each case below opens
  // its own manager on a changed copy.
  manager_.CloseDatabaseFile();
  const std::vector<uint8_t> clean = FileBytes(path_);
  const int32_t plain_start = plain.StartPageNo();
  const int32_t packed_start = packed.StartPageNo();
  // Reads the next link at byte 10 of a page's header in the undamaged image.
  auto next_of = [&](int32_t page_no) { return rtl::LoadLEInt32(clean.data() + PageOffset(page_no) + 10); };

  struct Case {
    const char* name;
    int32_t page;    // page whose bytes are changed
    int32_t offset;  // within the page
    int32_t value;   // int32 written there
    int32_t start;
    int32_t size;  // bytes read
    int32_t error;
  };
  const int32_t plain_second = next_of(plain_start);
  const int32_t plain_third = next_of(plain_second);
  // Offset 10 is a page's next link, 41 the header's stored size and 45 its file size (40-byte
  // page header plus 1 or 5).
  const Case cases[] = {
      {"compressed chain cut after its first page", packed_start, 10, -1, packed_start,
       static_cast<int32_t>(noise.size()), 30388},
      {"chain cut short", plain_second, 10, -1, plain_start, static_cast<int32_t>(content.size()), 30388},
      {"chain loops back to its start", plain_second, 10, plain_start, plain_start,
       static_cast<int32_t>(content.size()), 10495},
      {"chain leads past the file", plain_second, 10, 1000000, plain_start,
       static_cast<int32_t>(content.size()), 10471},
      {"negative stored size", plain_start, 41, -5, plain_start, 1, 10496},
      {"file size above the stored size", plain_start, 45, 1 << 30, plain_start, 1, 10496},
      {"zlib file size beyond what deflate can give", packed_start, 45, 1 << 30, packed_start, 1, 10496},
      // A size the database's pages cannot hold is refused before anyone sizes a buffer by it.
      {"compressed stored size beyond the file's pages", packed_start, 41, 1 << 30, packed_start,
       static_cast<int32_t>(noise.size()), 10496},
      {"plain stored size beyond the file's pages", plain_start, 41, 0x3D000000, plain_start, 1, 10496},
  };
  // Each case starts from the clean image and changes one int32, so only one fault is present at a
  // time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = clean;
    rtl::StoreLEInt32(damaged.data() + PageOffset(c.page) + c.offset, c.value);
    WriteFileBytes(path_, damaged);
    // A fresh manager has nothing cached, so the damaged bytes are what it reads.
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    bool read_only = false;
    bool needs_repair = false;
    bool multi_user = false;
    manager.OpenDatabaseFile(path_, {}, read_only, needs_repair, false, multi_user);
    TQVXInternalDBTransactedAccessFile file(manager, ptTableMetaData);
    file.OpenFile(c.start);
    std::vector<uint8_t> read(static_cast<size_t>(c.size));
    EXPECT_EQ(EngineErrorOf([&] { file.ReadFile(kFileSession, read.data(), c.size, true); }).NativeError(),
              c.error);
  }
  (void)plain_third;

  // Deleting a looping chain queues nothing.
  std::vector<uint8_t> looping = clean;
  // The plain chain has four pages; pointing the third one back at the start closes a loop that
  // the delete walk must detect.
  rtl::StoreLEInt32(looping.data() + PageOffset(plain_third) + 10, plain_start);
  WriteFileBytes(path_, looping);
  Reopen();
  TQVXInternalDBTransactedAccessFile file(manager_, ptTableMetaData);
  // DeleteFile gathers the whole chain before removing anything, so the loop is found while
  // nothing is queued yet.
  EXPECT_EQ(EngineErrorOf([&] { file.DeleteFile(kFileSession, plain_start); }).NativeError(), 10495);
  EXPECT_TRUE(manager_.SessionRemovedPages(kFileSession).empty());
}

// ---- Direct-access files ----------------------------------------------------------------

TEST_F(InternalFileTest, DirectFileBytesLieAtTheirPlacesAcrossThePageBoundary) {
  TQVXInternalDBDirectAccessFile file(manager_, ptTableLocks);
  // 6000 bytes need (6000 + 10 + 4055) / 4056 = 2 pages; they are added under kSystemSession,
  // which is committed below.
  file.CreateFile(6000);
  ASSERT_EQ(file.Chain().size(), 2u);
  manager_.ApplySessionPages(kSystemSession);
  const int32_t start = file.StartPageNo();
  const int32_t second = file.Chain()[1];

  TQVXInternalDBDirectAccessFile opened(manager_, ptTableLocks);
  opened.OpenFile(start);
  EXPECT_EQ(opened.GetSize(), 6000);
  EXPECT_EQ(opened.SizeBound(), 6000);
  EXPECT_EQ(opened.Chain(), file.Chain());
  int32_t chain_index = 0;
  int32_t offset = 0;
  // Position 4045 plus the 10 header bytes is data offset 4055, which is byte 40 + 4055 = 4095 of
  // page 0; the offset returned counts the page header.
  opened.SeekPosition(4045, chain_index, offset);
  EXPECT_EQ(chain_index, 0);
  EXPECT_EQ(offset, 4095);
  // 4046 + 10 = 4056 is the first data byte of chain page 1, which is byte 40 of that page.
  opened.SeekPosition(4046, chain_index, offset);
  EXPECT_EQ(chain_index, 1);
  EXPECT_EQ(offset, 40);

  const uint8_t written[] = {0xA1, 0xB2, 0xC3, 0xD4};
  opened.DirectWriteBuffer(written, 4, 4044);  // two bytes on each page
  // Direct writes reach the file at once, with no commit, so the raw bytes already hold them.
  const std::vector<uint8_t> bytes = FileBytes(path_);
  EXPECT_EQ(bytes[PageOffset(start) + 4094], 0xA1);
  EXPECT_EQ(bytes[PageOffset(start) + 4095], 0xB2);
  EXPECT_EQ(bytes[PageOffset(second) + 40], 0xC3);
  EXPECT_EQ(bytes[PageOffset(second) + 41], 0xD4);
  uint8_t read[4] = {};
  opened.DirectReadBuffer(read, 4, 4044);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 4), std::vector<uint8_t>(written, written + 4));

  // Writing past the stored size is refused, reading past the chain as well.
  EXPECT_EQ(EngineErrorOf([&] { opened.DirectWriteBuffer(written, 4, 5997); }).NativeError(), 20158);
  // Reads are bounded by SizeBound, here 6000, so position 6001 is outside it.
  EXPECT_EQ(EngineErrorOf([&] { opened.DirectReadBuffer(read, 1, 6001); }).NativeError(), 20159);
  // 5996 + 4 = 6000 ends exactly at the stored size and is accepted.
  opened.DirectWriteBuffer(written, 4, 5996);
}

TEST_F(InternalFileTest, OnePageDirectFileAddressesItsWholePageButWritesOnlyItsSize) {
  TQVXInternalDBDirectAccessFile file(manager_, ptActiveSessionList);
  file.CreateFile(500);
  manager_.ApplySessionPages(kSystemSession);
  TQVXInternalDBDirectAccessFile opened(manager_, ptActiveSessionList);
  opened.OpenFile(file.StartPageNo());
  // A one-page file can reach its whole page, 4056 - 10 = 4046 bytes, even though its size is 500.
  EXPECT_EQ(opened.SizeBound(), kDataSize - 10);
  uint8_t byte = 0;
  // 4045 is the last position inside the bound, so reading it and locking it both succeed.
  opened.DirectReadBuffer(&byte, 1, 4045);
  EXPECT_TRUE(opened.LockByte(4045));
  EXPECT_TRUE(opened.UnlockByte(4045));
  EXPECT_EQ(EngineErrorOf([&] { opened.DirectReadBuffer(&byte, 1, 4046); }).NativeError(), 20159);
  EXPECT_EQ(EngineErrorOf([&] { opened.LockByte(4047); }).NativeError(), 20159);
  // Writes stay limited to the stored size: 499 is the last byte that can be written.
  opened.DirectWriteBuffer(&byte, 1, 499);
  const auto past = EngineErrorOf([&] { opened.DirectWriteBuffer(&byte, 1, 500); });
  EXPECT_EQ(past.NativeError(), 20158);
  EXPECT_NE(past.Message().find("FileSize=500. Position=500, Count=1"), std::string::npos);
}

TEST_F(InternalFileTest, DirectFileLocksAreSeenByAnotherOpenOfTheFile) {
  TQVXInternalDBDirectAccessFile file(manager_, ptTableLocks);
  file.CreateFile(6000);
  manager_.ApplySessionPages(kSystemSession);

  TQVXDiskPageManager other_manager(rtl::PosixFileSystem());
  bool read_only = false;
  bool needs_repair = false;
  // A second multi-user open of the same file stands for another process, so the locks tested
  // below act between two opens.
  bool multi_user = true;
  other_manager.OpenDatabaseFile(path_, {}, read_only, needs_repair, false, multi_user);
  TQVXInternalDBDirectAccessFile other(other_manager, ptTableLocks);
  other.OpenFile(file.StartPageNo());

  EXPECT_TRUE(file.LockFile());
  EXPECT_FALSE(other.LockFile());
  EXPECT_TRUE(file.UnlockFile());
  EXPECT_TRUE(other.LockFile());
  EXPECT_TRUE(other.UnlockFile());

  ASSERT_TRUE(file.LockByte(4046));  // first byte of the second page
  EXPECT_TRUE(other.IsByteLocked(4046));
  EXPECT_FALSE(other.IsByteLocked(4045));
  // 4000 with count 47 covers 4000 to 4046 and reaches the locked byte; count 46 stops at 4045.
  EXPECT_TRUE(other.IsRegionLocked(4000, 47));
  EXPECT_FALSE(other.IsRegionLocked(4000, 46));
  EXPECT_TRUE(other.IsRegionLocked(0, 6000));
  // 4047 with count 1953 covers 4047 to 5999, all after the locked byte.
  EXPECT_FALSE(other.IsRegionLocked(4047, 1953));
  // A zero-length region holds no byte and so counts as unlocked.
  EXPECT_FALSE(other.IsRegionLocked(4046, 0));
  EXPECT_FALSE(other.LockByte(4046));
  // The holder's own test does not give its lock away.
  EXPECT_TRUE(file.IsByteLocked(4046));
  EXPECT_TRUE(other.IsByteLocked(4046));
  EXPECT_TRUE(file.UnlockByte(4046));
  EXPECT_FALSE(other.IsRegionLocked(0, 6000));
}

TEST_F(InternalFileTest, DirectFileRegionLockActsAsALockOnEachOfItsBytesAcrossPages) {
  TQVXInternalDBDirectAccessFile file(manager_, ptTableLocks);
  file.CreateFile(6000);
  manager_.ApplySessionPages(kSystemSession);
  TQVXDiskPageManager other_manager(rtl::PosixFileSystem());
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = true;
  other_manager.OpenDatabaseFile(path_, {}, read_only, needs_repair, false, multi_user);
  TQVXInternalDBDirectAccessFile other(other_manager, ptTableLocks);
  other.OpenFile(file.StartPageNo());

  // Held as a whole, the region keeps every byte on both pages from the other open.
  ASSERT_TRUE(file.LockRegion(0, 6000));
  for (const int32_t position : {0, 4045, 4046, 5999}) {
    EXPECT_TRUE(other.IsByteLocked(position)) << position;
    EXPECT_FALSE(other.LockByte(position)) << position;
  }
  // Even the holder's own LockByte is refused inside its region.
  EXPECT_FALSE(file.LockByte(4046));
  EXPECT_TRUE(file.UnlockRegion(0, 6000));
  EXPECT_FALSE(other.IsRegionLocked(0, 6000));
  // A second unlock of the same region reports failure.
  EXPECT_FALSE(file.UnlockRegion(0, 6000));

  // A byte held by the other open on the second page refuses the region and leaves none of it
  // held, the first page's part included.
  ASSERT_TRUE(other.LockByte(5000));
  EXPECT_FALSE(file.LockRegion(0, 6000));
  // Byte 10 on the first page can still be locked by the other open, which shows the failed region
  // left nothing held.
  EXPECT_TRUE(other.LockByte(10));
  EXPECT_TRUE(other.UnlockByte(10));
  EXPECT_TRUE(other.UnlockByte(5000));
  EXPECT_TRUE(file.LockRegion(0, 6000));
  EXPECT_TRUE(file.UnlockRegion(0, 6000));
}

TEST_F(InternalFileTest, DirectFilePagesStayPlainInAnEncryptedDatabase) {
  manager_.CloseDatabaseFile();
  // The database is created again with a key argument; the test then checks that the direct file's
  // bytes still appear unchanged on disk.
  manager_.CreateDatabaseFile(path_, {"Liner wear", 0}, kFilePageSize, 8);
  TQVXInternalDBDirectAccessFile file(manager_, ptTableLocks);
  file.CreateFile(100);
  manager_.ApplySessionPages(kSystemSession);
  const uint8_t marker[] = {'S', 'C', 'U', 'F', 'F'};
  file.DirectWriteBuffer(marker, 5, 20);
  const std::vector<uint8_t> bytes = FileBytes(path_);
  // Position 20 of the file is page byte 40 + 10 + 20.
  EXPECT_TRUE(std::equal(marker, marker + 5, bytes.begin() + PageOffset(file.StartPageNo()) + 40 + 10 + 20));
  // The start page's header names algorithm 0.
  EXPECT_EQ(page_header::Algorithm(bytes.data() + PageOffset(file.StartPageNo())), 0);
}

TEST_F(InternalFileTest, DirectFileRefusesMisuseAndDamage) {
  TQVXInternalDBDirectAccessFile closed(manager_, ptTableLocks);
  uint8_t byte = 0;
  // Each operation on a file that was never opened raises 20156 and names itself in parentheses in
  // the message.
  for (const auto& [name, action] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"GetSize", [&] { closed.GetSize(); }},
           {"DirectReadBuffer", [&] { closed.DirectReadBuffer(&byte, 1, 0); }},
           {"DirectWriteBuffer", [&] { closed.DirectWriteBuffer(&byte, 1, 0); }},
           {"LockFile", [&] { closed.LockFile(); }},
           {"UnlockFile", [&] { closed.UnlockFile(); }},
           {"LockByte", [&] { closed.LockByte(0); }},
           {"UnlockByte", [&] { closed.UnlockByte(0); }},
           {"IsByteLocked", [&] { closed.IsByteLocked(0); }},
           {"IsRegionLocked", [&] { closed.IsRegionLocked(0, 1); }},
       }) {
    const auto error = EngineErrorOf(action);
    EXPECT_EQ(error.NativeError(), 20156) << name;
    EXPECT_NE(error.Message().find("(" + name + ")"), std::string::npos) << name;
  }

  TQVXInternalDBDirectAccessFile file(manager_, ptTableLocks);
  // 3 * 4056 - 10 = 12158 bytes fill exactly three pages, header included.
  file.CreateFile(3 * kDataSize - 10);
  // CreateFile on a file that already has a chain is refused.
  EXPECT_EQ(EngineErrorOf([&] { file.CreateFile(10); }).NativeError(), 20157);
  manager_.ApplySessionPages(kSystemSession);
  const int32_t start = file.StartPageNo();
  const int32_t second = file.Chain()[1];

  TQVXInternalDBDirectAccessFile wrong_type(manager_, ptActiveSessionList);
  // Unlike the transacted file, the direct file checks the page type when it opens.
  EXPECT_EQ(EngineErrorOf([&] { wrong_type.OpenFile(start); }).NativeError(), 20155);

  const std::vector<uint8_t> clean = FileBytes(path_);
  struct Case {
    const char* name;
    int32_t page;
    int32_t offset;
    int32_t value;
    int32_t error;
  };
  // The direct open walks the whole chain, so a cut, a loop and a link past the file all raise the
  // chain error 10495 at OpenFile.
  const Case cases[] = {
      {"chain cut", second, 10, -1, 10495},
      {"chain loops", second, 10, start, 10495},
      {"chain leaves the file", second, 10, 999999, 10495},
      {"negative size", start, 41, -1, 10496},
      {"size beyond the file", start, 41, 1 << 30, 10496},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = clean;
    rtl::StoreLEInt32(damaged.data() + PageOffset(c.page) + c.offset, c.value);
    WriteFileBytes(path_, damaged);
    TQVXInternalDBDirectAccessFile opened(manager_, ptTableLocks);
    EXPECT_EQ(EngineErrorOf([&] { opened.OpenFile(start); }).NativeError(), c.error);
  }
  {
    // A file that ends inside the start page's size field: the open names the size it could
    // not read, not the page header read together with it.
    std::vector<uint8_t> cut = clean;
    // The file ends 5 bytes into the start page's data, inside the stored-size field, so the
    // 10-byte header read at page offset 40 comes up short.
    cut.resize(static_cast<size_t>(PageOffset(start) + page_header::kSize + 5));
    WriteFileBytes(path_, cut);
    TQVXInternalDBDirectAccessFile opened(manager_, ptTableLocks);
    const auto error = EngineErrorOf([&] { opened.OpenFile(start); });
    EXPECT_EQ(error.NativeError(), 10474);
    const std::string place = "Position = " + std::to_string(PageOffset(start) + page_header::kSize) +
                              ", Count = " + std::to_string(internal_file::kHeaderSize);
    EXPECT_NE(error.Message().find(place), std::string::npos) << error.Message();
  }
  // Restores the clean image so the open below succeeds.
  WriteFileBytes(path_, clean);

  // Deleting queues the chain in the system session.
  TQVXInternalDBDirectAccessFile opened(manager_, ptTableLocks);
  opened.OpenFile(start);
  // The opener sizes its slots by what the open read.
  EXPECT_EQ(opened.OpenedSize(), 3 * kDataSize - 10);
  EXPECT_EQ(opened.OpenedSize(), opened.GetSize());
  opened.DeleteFile(-1);
  EXPECT_FALSE(opened.IsOpen());
  // The three pages of the chain are queued for removal in the system session and freed when it is
  // applied.
  EXPECT_EQ(manager_.SessionRemovedPages(kSystemSession).size(), 3u);
  manager_.ApplySessionPages(kSystemSession);
}

}  // namespace
}  // namespace qvx
