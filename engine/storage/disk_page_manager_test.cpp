// The database file format, page I/O, commit and encryption of TQVXDiskPageManager on real
// files.
#include "engine/storage/disk_page_manager.h"

#include <gtest/gtest.h>
#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/des.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/compress/crc32.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/crypto/ripemd_digests.h"
#include "engine/crypto/testing/chaining_test_support.h"
#include "engine/crypto/testing/cipher_test_support.h"
#include "engine/storage/page_header.h"
#include "engine/storage/testing/storage_test_support.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

using testing::EngineErrorOf;
using testing::FileBytes;
using testing::TempFolder;

// Every call in these tests runs under this one session, so a commit applies exactly the pages the
// test touched.
constexpr int32_t kDiskSession = 0;
constexpr uint16_t kDiskPageSize = 4096;
// Byte offset of page 0. A 76-byte header, a 280-byte password block and a 20-byte lock area end
// at 376. The four-byte object id counter read at 376 below then ends at 380, the size a newly
// created file is expected to have. Page n starts at 380 + n * 4096; page 2, for example, starts
// at 8572.
constexpr int64_t kDiskPage0 = 380;

// Runs the outside reader script on path and turns each key=value line of its output into a map
// entry, dropping lines without '='. If the pipe cannot be opened the map stays empty, so the
// comparison with the expected fields fails instead of the test crashing.
std::map<std::string, std::string> PythonHeaderFields(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 " KORVEX_TESTDATA_DIR "/read_database_header.py '" + path + "'";
  std::map<std::string, std::string> fields;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return fields;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    // fgets keeps the newline, which would otherwise end up inside each value.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t equals = text.find('=');
    if (equals != std::string::npos) fields[text.substr(0, equals)] = text.substr(equals + 1);
  }
  pclose(pipe);
  return fields;
}

struct OpenResult {
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = false;
};

// OpenDatabaseFile reports through its reference arguments. The result is seeded with what was
// asked and afterwards holds what the manager settled on. The fifth argument, false, is the
// exclusive flag that the read-only test sets.
OpenResult Open(TQVXDiskPageManager& manager, const std::string& path, const TQVXPassword& password = {},
                bool read_only = false, bool multi_user = false) {
  OpenResult result{read_only, false, multi_user};
  manager.OpenDatabaseFile(path, password, result.read_only, result.needs_repair, false, result.multi_user);
  return result;
}

// Adds a record page filled with fill and commits it; returns its number.
int32_t CommitPage(TQVXDiskPageManager& manager, uint8_t fill) {
  // AddPage hands out the next free page number. On a new file that is 2, since pages 0 and 1 are
  // the map pages that the tests below refuse to serve.
  TQVXPage* page = manager.AddPage(kDiskSession, ptTableRecord);
  const int32_t page_no = page->PageNo();
  // Filling the whole data part lets later checks look at any offset, such as byte 0 or byte 100.
  std::memset(page->GetData(), fill, static_cast<size_t>(page->GetDataSize()));
  manager.PutPage(page);
  // The commit is what brings the page to the file; the tests below read it back from disk after
  // reopening.
  manager.ApplySessionPages(kDiskSession);
  return page_no;
}

class DiskPageManagerTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, so files of one test never meet another's.
  TempFolder folder_;
  std::string path_ = folder_.File("fleet.qvx");
};

TEST_F(DiskPageManagerTest, NewFileIsTheHeaderPasswordBlockAndLockAreaAsAnIndependentReaderSeesThem) {
  // The same layout is checked with and without a password. Only the encrypted flag, the algorithm
  // code and the check block fields are expected to differ.
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    {
      // The manager lives in its own scope so it closes the file before the outside reader looks
      // at it.
      TQVXDiskPageManager manager(rtl::PosixFileSystem());
      // Algorithm code 5 comes with the password, so the algorithm field reads 5. Without a
      // password it reads 0 and the check bytes stay all zero.
      manager.CreateDatabaseFile(path_, encrypted ? TQVXPassword{"Cylinder7", 5} : TQVXPassword{},
                                 kDiskPageSize, 8);
    }
    // The file is parsed by an independent script rather than the engine, so the byte layout
    // itself is pinned down.
    std::map<std::string, std::string> fields = PythonHeaderFields(path_);
    // A new file holds no pages yet: page_count is 0, last_used_page is -1, and the file is just
    // the 380 bytes before page 0.
    const std::map<std::string, std::string> expected = {
        {"size", "380"},
        {"signature", "QVX0STOREKEEPDAT"},
        {"header_size", "76"},
        {"version", "5.12"},
        {"page_size", "4096"},
        {"pages_per_extent", "8"},
        {"page_count", "0"},
        {"last_used_page", "-1"},
        {"commit_counter", "0"},
        {"state", "2"},
        {"encrypted", encrypted ? "255" : "0"},
        {"header_reserved_zero", "1"},
        {"password_block_size", "280"},
        {"algorithm", encrypted ? "5" : "0"},
        {"check_bytes_zero", encrypted ? "0" : "1"},
        {"check_crc_nonzero", encrypted ? "1" : "0"},
        {"password_reserved_zero", "1"},
        {"lock_area_size", "20"},
        {"lock_area_rest_zero", "1"},
        {"next_object_id", "0"},
    };
    EXPECT_EQ(fields, expected);
  }
}

TEST_F(DiskPageManagerTest, FirstAllocationGrowsToSixPagesAndCommitBracketsTheWrites) {
  TQVXDiskPageManager manager(rtl::PosixFileSystem());
  manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
  // The first data page is 2. Its commit grows the file by a whole allocation of six pages (0 to
  // 5), so the file becomes 380 + 6 * 4096 = 24956 bytes.
  EXPECT_EQ(CommitPage(manager, 0x11), 2);
  EXPECT_EQ(manager.GetHeader().PageCount(), 6);
  EXPECT_EQ(manager.GetHeader().LastUsedPage(), 2);
  // Each commit that writes raises the commit counter by one, and the state is back to consistent
  // once its writes are done.
  EXPECT_EQ(manager.GetHeader().CommitCounter(), 1);
  EXPECT_EQ(manager.GetHeader().State(), kStateConsistent);
  EXPECT_EQ(FileBytes(path_).size(), static_cast<size_t>(kDiskPage0 + 6 * kDiskPageSize));

  // An empty commit does not touch the file.
  const std::vector<uint8_t> before = FileBytes(path_);
  // The first ApplySessionPages has nothing in the session. The second has a page fetched and put
  // back unchanged. Neither may write, which the byte-for-byte comparison checks.
  manager.ApplySessionPages(kDiskSession);
  TQVXPage* page = manager.GetPage(kDiskSession, 2, ptTableRecord, false);
  manager.PutPage(page);
  manager.ApplySessionPages(kDiskSession);
  EXPECT_EQ(FileBytes(path_), before);

  // Map pages are not served, page numbers are checked.
  EXPECT_EQ(EngineErrorOf([&] { manager.GetPage(kDiskSession, 0, kAnyPageType, false); }).NativeError(),
            30434);
  EXPECT_EQ(EngineErrorOf([&] { manager.GetPage(kDiskSession, 1, kAnyPageType, false); }).NativeError(),
            30434);
  EXPECT_EQ(EngineErrorOf([&] { manager.RemovePage(kDiskSession, 1); }).NativeError(), 30434);
  // Page 6 is one past pages 0 to 5, and -5 is below zero. Both raise a different error from the
  // map pages 0 and 1.
  EXPECT_EQ(EngineErrorOf([&] { manager.GetPage(kDiskSession, 6, kAnyPageType, false); }).NativeError(),
            10471);
  EXPECT_EQ(EngineErrorOf([&] { manager.GetPage(kDiskSession, -5, kAnyPageType, false); }).NativeError(),
            10471);

  // A changed page is written with its counter one higher and read back after reopening.
  page = manager.GetPage(kDiskSession, 2, ptTableRecord, false);
  // The counter is taken before the change, so the reopened page can be compared with the value
  // that follows it.
  const int32_t counter = page_header::WriteCounter(page->GetBuffer());
  page->GetData()[100] = 0x22;
  // The change is flagged so the commit writes it; the empty commit above shows that a page put
  // back unflagged leaves the file alone.
  page->SetDirty(true);
  manager.PutPage(page);
  manager.ApplySessionPages(kDiskSession);
  EXPECT_EQ(manager.GetHeader().CommitCounter(), 2);
  // Closing and reopening makes the reads that follow come from the file, not from this manager's
  // cache.
  manager.CloseDatabaseFile();

  const OpenResult opened = Open(manager, path_);
  EXPECT_FALSE(opened.needs_repair);
  page = manager.GetPage(kDiskSession, 2, ptTableRecord, false);
  EXPECT_EQ(page->GetData()[0], 0x11);
  EXPECT_EQ(page->GetData()[100], 0x22);
  // The write raised the page's counter by exactly one step.
  EXPECT_EQ(page_header::WriteCounter(page->GetBuffer()), page_header::NextWriteCounter(counter));
  manager.PutPage(page);
}

TEST_F(DiskPageManagerTest, InterruptedCommitStateAndOldVersionsNeedRepair) {
  {
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
    // One committed page leaves a six-page file, whose bytes each case then damages in a single
    // place.
    CommitPage(manager, 1);
  }
  std::vector<uint8_t> bytes = FileBytes(path_);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool needs_repair;
  };
  // Byte 42 is the state field, which holds 2 in a new file. Bytes 18 to 25 hold the version as a
  // little-endian double. An extra page of bytes makes the file longer than its page count covers.
  // Each of these files still opens, but is flagged for repair.
  const Case cases[] = {
      {"clean", [](std::vector<uint8_t>&) {}, false},
      {"state 1", [](std::vector<uint8_t>& b) { b[42] = 1; }, true},
      {"version 2.5", [](std::vector<uint8_t>& b) { rtl::StoreLE64(&b[18], std::bit_cast<uint64_t>(2.5)); },
       true},
      {"file longer than its pages", [](std::vector<uint8_t>& b) { b.resize(b.size() + kDiskPageSize); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy of the undamaged bytes, so one case's damage never
    // carries into the next.
    std::vector<uint8_t> damaged = bytes;
    c.damage(damaged);
    testing::WriteFileBytes(path_, damaged);
    // A new manager per case means nothing cached by an earlier open can hide the damage.
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    EXPECT_EQ(Open(manager, path_).needs_repair, c.needs_repair);
  }
}

TEST_F(DiskPageManagerTest, DamagedHeadersRaiseEngineErrors) {
  {
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
    CommitPage(manager, 1);
  }
  const std::vector<uint8_t> bytes = FileBytes(path_);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t error;
  };
  // Header offsets poked here: byte 3 lies in the signature, 26 is the page size, 28 the pages per
  // extent, 30 the page count and 34 the last used page. Byte 43 is the encrypted flag. The
  // password block starts at 76 with its algorithm byte at 78, and the lock area size sits at 356.
  // Resizing to 200 cuts inside the password block (76 to 355); resizing to 357 keeps only one of
  // the two lock area size bytes.
  const Case cases[] = {
      {"no signature", [](std::vector<uint8_t>& b) { b[3] = 'Y'; }, 10470},
      {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, 10470},
      {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(40); }, 10470},
      {"page size 0", [](std::vector<uint8_t>& b) { rtl::StoreLE16(&b[26], 0); }, 20237},
      {"page size below a page header", [](std::vector<uint8_t>& b) { rtl::StoreLE16(&b[26], 39); }, 20237},
      {"no pages per extent", [](std::vector<uint8_t>& b) { rtl::StoreLE16(&b[28], 0); }, 20237},
      {"negative page count", [](std::vector<uint8_t>& b) { rtl::StoreLEInt32(&b[30], -7); }, 20237},
      {"last used page past the end", [](std::vector<uint8_t>& b) { rtl::StoreLEInt32(&b[34], 6); }, 20237},
      {"password block size", [](std::vector<uint8_t>& b) { rtl::StoreLE16(&b[76], 281); }, 20237},
      {"lock area size", [](std::vector<uint8_t>& b) { rtl::StoreLE16(&b[356], 0); }, 20237},
      {"encrypted without check bytes", [](std::vector<uint8_t>& b) { b[43] = 0xFF; }, 30445},
      {"algorithm code 8",
       [](std::vector<uint8_t>& b) {
         // The encrypted flag is set too, so the case reads as an encrypted file whose algorithm
         // code is 8.
         b[43] = 0xFF;
         b[78] = 8;
       },
       10465},
      {"truncated password block", [](std::vector<uint8_t>& b) { b.resize(200); }, 30439},
      {"truncated lock area size", [](std::vector<uint8_t>& b) { b.resize(357); }, 30442},
      {"page count past the end of the file", [](std::vector<uint8_t>& b) { rtl::StoreLEInt32(&b[30], 7); },
       20237},
      {"huge page count", [](std::vector<uint8_t>& b) { rtl::StoreLEInt32(&b[30], 0x7FFFFFF0); }, 20237},
      {"last page cut short", [](std::vector<uint8_t>& b) { b.pop_back(); }, 20237},
  };
  // Traced against the six-page file: page count 7 asks for a seventh page the file lacks. Last
  // used page 6 points one past pages 0 to 5. 0x7FFFFFF0 pages would need far more bytes than
  // exist. Dropping the final byte leaves page 5 one byte short.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = bytes;
    c.damage(damaged);
    testing::WriteFileBytes(path_, damaged);
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    // Every case must fail inside the open with its own native error, rather than opening as a
    // file that needs repair.
    EXPECT_EQ(EngineErrorOf([&] { Open(manager, path_); }).NativeError(), c.error);
  }
}

TEST_F(DiskPageManagerTest, DatabaseBehindOtherDataOpensFromWhereItsHeaderIs) {
  {
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
    CommitPage(manager, 0x5C);
  }
  const std::vector<uint8_t> database = FileBytes(path_);
  // None of the prefix lengths is a multiple of 4096, and 25000 is longer than the 24956-byte
  // database itself.
  for (const size_t prefix : {size_t{5000}, size_t{9990}, size_t{25000}}) {
    SCOPED_TRACE(prefix);
    std::vector<uint8_t> bytes(prefix, 'x');
    bytes.insert(bytes.end(), database.begin(), database.end());
    testing::WriteFileBytes(path_, bytes);
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    Open(manager, path_);
    // HeaderBase reports where the header was found. Page 2 is then read from prefix + 380 + 2 *
    // 4096 and still holds 0x5C.
    EXPECT_EQ(manager.HeaderBase(), static_cast<int64_t>(prefix));
    TQVXPage* page = manager.GetPage(kDiskSession, 2, ptTableRecord, false);
    EXPECT_EQ(page->GetData()[0], 0x5C);
    manager.PutPage(page);
  }
}

TEST_F(DiskPageManagerTest, CreateRefusesAFileThatIsInUseAndAlgorithmCodesAboveSeven) {
  TQVXDiskPageManager first(rtl::PosixFileSystem());
  first.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
  CommitPage(first, 3);
  TQVXDiskPageManager second(rtl::PosixFileSystem());
  // The same file under a path spelled differently. The sub folder is created before the call,
  // because POSIX resolution of "sub/.." needs sub to exist.
  const std::string other_spelling = folder_.File("./sub/../fleet.qvx");
  std::filesystem::create_directory(folder_.File("sub"));
  // The second manager must see that the file is open elsewhere even under another name, and it
  // must leave the file's bytes as they were.
  EXPECT_EQ(
      EngineErrorOf([&] { second.CreateDatabaseFile(other_spelling, {}, kDiskPageSize, 8); }).NativeError(),
      10472);
  EXPECT_EQ(FileBytes(path_).size(), static_cast<size_t>(kDiskPage0 + 6 * kDiskPageSize)) << "left alone";
  // A manager that already has a file open also refuses to create one, with a different error.
  EXPECT_EQ(EngineErrorOf([&] { first.CreateDatabaseFile(path_, {}, kDiskPageSize, 8); }).NativeError(),
            10461);
  first.CloseDatabaseFile();

  TQVXDiskPageManager third(rtl::PosixFileSystem());
  // After the close, creation still checks its arguments: algorithm code 8, page size 100 and zero
  // pages per extent are each refused with their own error.
  EXPECT_EQ(EngineErrorOf([&] {
              third.CreateDatabaseFile(path_, {"pw", 8}, kDiskPageSize, 8);
            }).NativeError(),
            10463);
  EXPECT_EQ(EngineErrorOf([&] { third.CreateDatabaseFile(path_, {}, 100, 8); }).NativeError(), 10478);
  EXPECT_EQ(EngineErrorOf([&] { third.CreateDatabaseFile(path_, {}, kDiskPageSize, 0); }).NativeError(),
            10479);
  third.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);  // closed everywhere: replaced
  // The replaced file is back to the 380 bytes of a new one, with no pages.
  EXPECT_EQ(FileBytes(path_).size(), 380u);
}

TEST_F(DiskPageManagerTest, NextObjectIdCountsInTheFileAndInTheProcessWhenReadOnly) {
  {
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
    // Ids start at 1 on a new file. A block request returns its first id, so GetNextObjectIDs(3)
    // hands out 3, 4 and 5, and the next single id is 6.
    EXPECT_EQ(manager.GetNextObjectID(), 1);
    EXPECT_EQ(manager.GetNextObjectID(), 2);
    // A block of ids takes the counter past all of them at once.
    EXPECT_EQ(manager.GetNextObjectIDs(3), 3);
    EXPECT_EQ(manager.GetNextObjectID(), 6);
  }
  const std::vector<uint8_t> stored = FileBytes(path_);
  TQVXDiskPageManager reader(rtl::PosixFileSystem());
  // The file holds 6, the last id taken. The read-only reader still hands out ids after it (7,
  // then 8 and 9, then 10), while the file bytes stay unchanged, as checked below.
  const OpenResult opened = Open(reader, path_, {}, /*read_only=*/true);
  EXPECT_TRUE(opened.read_only);
  EXPECT_EQ(reader.GetNextObjectID(), 7);
  EXPECT_EQ(reader.GetNextObjectIDs(2), 8);
  EXPECT_EQ(reader.GetNextObjectID(), 10);
  EXPECT_EQ(FileBytes(path_), stored);
}

// A process alone with its file takes ids without the counter's lock, reads the counter once and
// writes it once for all its takes: before a commit writes a page (which may name the ids), before
// a take that is not alone reads the file again, and at the close.
TEST_F(DiskPageManagerTest, NextObjectIdsTakenAloneReachTheFileBeforeTheCommitWithoutLocksOrRereads) {
  // TestFileSystem lets the test read the stored bytes and count reads, locks and syncs under
  // paths such as /data that need no real folder.
  rtl::TestFileSystem file_system;
  const std::string path = "/data/ids.qvx";
  TQVXDiskPageManager manager(file_system);
  manager.CreateDatabaseFile(path, {}, kDiskPageSize, 8);
  // The counter is the four bytes at 376, just before page 0 at 380. It holds the last id handed
  // out, and 0 on a new file.
  const auto stored_counter = [&] {
    const std::string bytes = file_system.Contents(path);
    return rtl::LoadLEInt32(reinterpret_cast<const uint8_t*>(bytes.data()) + 376);
  };
  // Reads and locks added together show whether a take went to the file at all.
  const auto calls = [&] {
    return file_system.CallCount(rtl::FileOperation::Read) + file_system.CallCount(rtl::FileOperation::Lock);
  };
  struct TCase {
    int32_t count;
    bool alone;
    int32_t first;
    int64_t reads_and_locks;
    int32_t stored;
  };
  // Traced: the first alone take reads the counter once and gives 1. The next two alone takes give
  // 2 to 4 and 5 to 6 with no I/O, and the file stays at 0. The shared take costs two calls, gives
  // 7 and stores 7. The next alone take reads once more and gives 8 to 11, and the last gives 12,
  // while the file still holds 7.
  for (const TCase& c : {TCase{1, true, 1, 1, 0}, TCase{3, true, 2, 0, 0}, TCase{2, true, 5, 0, 0},
                         TCase{1, false, 7, 2, 7}, TCase{4, true, 8, 1, 7}, TCase{1, true, 12, 0, 7}}) {
    SCOPED_TRACE(::testing::Message() << c.count << (c.alone ? " alone" : " shared"));
    const int64_t before = calls();
    EXPECT_EQ(manager.GetNextObjectIDs(c.count, c.alone), c.first);
    EXPECT_EQ(calls() - before, c.reads_and_locks);
    EXPECT_EQ(stored_counter(), c.stored);
  }
  // A commit with nothing to write leaves the counter; one that writes a page stores it first.
  manager.ApplySessionPages(kDiskSession);
  // The empty commit kept 7. The commit below writes a new page, so 12, the last id taken, is
  // stored by then.
  EXPECT_EQ(stored_counter(), 7);
  manager.PutPage(manager.AddPage(kDiskSession, ptTableRecord));
  manager.ApplySessionPages(kDiskSession);
  EXPECT_EQ(stored_counter(), 12);
  // The close stores the ids taken since, and another open of the file starts from them.
  EXPECT_EQ(manager.GetNextObjectIDs(2, true), 13);
  EXPECT_EQ(stored_counter(), 12);
  manager.CloseDatabaseFile();
  EXPECT_EQ(stored_counter(), 14);
  Open(manager, path);
  EXPECT_EQ(manager.GetNextObjectIDs(1, true), 15);
}

// While its syncs are held back (a work copy renamed onto its target once complete), a file this
// open alone writes is read by nothing else: a commit writes its pages and nothing more, without
// the database lock byte, and the maps, the ids taken and the header reach the file once, before
// the sync that ends the hold. Commits after the hold take the lock and sync again, and a crash
// finds the file as commits that wrote everything through would have left it.
TEST_F(DiskPageManagerTest, WhileSyncsAreHeldACommitWritesItsPagesOnlyAndTheEndOfTheHoldTheRest) {
  rtl::TestFileSystem file_system;
  const std::string path = "/data/held.qvx";
  {
    TQVXDiskPageManager manager(file_system);
    manager.CreateDatabaseFile(path, {}, kDiskPageSize, 8);
    // Pages 0 to 5 exist after this commit, so the three commits during the hold fill pages 3, 4
    // and 5 without growing the file.
    ASSERT_EQ(CommitPage(manager, 0x11), 2);  // the file grows to six pages
    manager.HoldBackSyncs(true);
    // Counts are reset so only the hold's own calls are checked.
    file_system.ResetCallCounts();
    // Ids 1 and 2 are taken alone during the hold. The reopen after the crash continues at 3, so
    // they reached the file when the hold ended.
    EXPECT_EQ(manager.GetNextObjectIDs(2, true), 1);
    for (const uint8_t fill : {0x22, 0x33, 0x44}) CommitPage(manager, fill);
    EXPECT_EQ(file_system.CallCount(rtl::FileOperation::Sync), 0);
    EXPECT_EQ(file_system.CallCount(rtl::FileOperation::Lock), 0);
    const std::vector<rtl::UnsyncedChange> changes = file_system.UnsyncedChanges();
    // Only the three page writes remain unsynced. Each is one 4096-byte page at or after 380 + 3 *
    // 4096 = 12668, the start of page 3.
    EXPECT_EQ(changes.size(), 3u);
    for (const rtl::UnsyncedChange& change : changes) {
      EXPECT_EQ(change.count, kDiskPageSize) << "at " << change.offset;
      EXPECT_GE(change.offset, kDiskPage0 + 3 * kDiskPageSize) << "a page of the commits";
    }
    // Ending the hold syncs exactly once and still takes no lock, and nothing is left unsynced
    // afterwards.
    manager.HoldBackSyncs(false);
    EXPECT_EQ(file_system.CallCount(rtl::FileOperation::Sync), 1);
    EXPECT_EQ(file_system.CallCount(rtl::FileOperation::Lock), 0);
    EXPECT_EQ(file_system.UnsyncedChangeCount(), 0);
    file_system.ResetCallCounts();
    // Page 6 lies past the six-page file, so this commit grows the file again. Being after the
    // hold, it takes the lock and syncs.
    EXPECT_EQ(CommitPage(manager, 0x55), 6);
    EXPECT_GT(file_system.CallCount(rtl::FileOperation::Lock), 0);
    EXPECT_GT(file_system.CallCount(rtl::FileOperation::Sync), 0);
  }
  // The crash drops every change that was not synced. The checks below show that all five commits
  // survive it.
  file_system.SimulateCrash(rtl::CrashPolicy::DropUnsynced());
  TQVXDiskPageManager reopened(file_system);
  EXPECT_FALSE(Open(reopened, path).needs_repair);
  // Five commits: page 2, the three held pages and page 6.
  EXPECT_EQ(reopened.GetHeader().CommitCounter(), 5);
  EXPECT_EQ(reopened.GetHeader().LastUsedPage(), 6);
  EXPECT_EQ(reopened.GetNextObjectIDs(1, true), 3);
  for (int32_t page_no = 2; page_no <= 6; ++page_no) {
    TQVXPage* page = reopened.GetPage(kDiskSession, page_no, ptTableRecord, false);
    // Page n holds 0x11 * (n - 1), from 0x11 on page 2 up to 0x55 on page 6.
    EXPECT_EQ(page->GetData()[0], 0x11 * (page_no - 1)) << page_no;
    reopened.PutPage(page);
  }
  // The maps mark the pages the commits took: the next page is a new one.
  EXPECT_EQ(CommitPage(reopened, 0x66), 7);
}

TEST_F(DiskPageManagerTest, FileThatCannotBeWrittenOpensReadOnlyForThisProcessAlone) {
  rtl::TestFileSystem file_system;
  {
    TQVXDiskPageManager manager(file_system);
    manager.CreateDatabaseFile("/data/kept.qvx", {}, kDiskPageSize, 8);
  }
  // The file is marked read-only in the test file system after creation, so every open below meets
  // a file it cannot write.
  file_system.SetReadOnly("/data/kept.qvx", true);
  struct TCase {
    const char* name;
    bool exclusive;
    bool multi_user;
  };
  // Whatever is asked, including an exclusive multi-user open, the manager comes back read-only
  // and single-user, with its database file in read-only access mode.
  for (const TCase& c : {TCase{"single-user", false, false}, TCase{"multi-user", false, true},
                         TCase{"exclusive", true, true}}) {
    SCOPED_TRACE(c.name);
    TQVXDiskPageManager manager(file_system);
    // The flags are in-out: the open overwrites read_only and multi_user with what it settled on.
    bool read_only = false, needs_repair = false, multi_user = c.multi_user;
    manager.OpenDatabaseFile("/data/kept.qvx", {}, read_only, needs_repair, c.exclusive, multi_user);
    EXPECT_TRUE(read_only);
    EXPECT_FALSE(multi_user);
    EXPECT_FALSE(manager.MultiUser());
    EXPECT_EQ(manager.DatabaseFile().AccessMode(), TQVXDatabaseFile::kAccessReadOnly);
  }
  // A name without a file is refused by the open, writable or not.
  for (const bool read_only_asked : {false, true}) {
    TQVXDiskPageManager manager(file_system);
    bool read_only = read_only_asked, needs_repair = false, multi_user = false;
    EXPECT_EQ(EngineErrorOf([&] {
                manager.OpenDatabaseFile("/data/none.qvx", {}, read_only, needs_repair, false, multi_user);
              }).NativeError(),
              30364);
    // The failed open leaves no database file opened behind it.
    EXPECT_FALSE(manager.DatabaseFile().Opened());
  }
}

TEST_F(DiskPageManagerTest, NextObjectIdsPastTheLargestIdAreRefusedAndLeaveTheCounter) {
  TQVXDiskPageManager manager(rtl::PosixFileSystem());
  manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
  // Ids start at 1, so taking max - 2 ids uses ids 1 to max - 2.
  manager.GetNextObjectIDs(std::numeric_limits<int32_t>::max() - 2);
  // Three more ids would end at max + 1, past the largest int32. The refusal leaves the counter
  // where it was, so two more still give max - 1 and max. After that even a single id is refused.
  EXPECT_EQ(EngineErrorOf([&] { manager.GetNextObjectIDs(3); }).NativeError(), 10473);
  EXPECT_EQ(manager.GetNextObjectIDs(2), std::numeric_limits<int32_t>::max() - 1);
  EXPECT_EQ(EngineErrorOf([&] { manager.GetNextObjectID(); }).NativeError(), 10473);
}

TEST_F(DiskPageManagerTest, RemovedPagesAreFreedAfterTheCommitWritesAndTheFileShrinks) {
  TQVXDiskPageManager manager(rtl::PosixFileSystem());
  manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
  std::vector<int32_t> pages;
  // Thirty single-page commits. The file grows by allocations along the way, and grown records its
  // page count.
  for (int i = 0; i < 30; ++i) pages.push_back(CommitPage(manager, static_cast<uint8_t>(i)));
  const int32_t grown = manager.GetHeader().PageCount();
  // A freed page keeps its place in the file, marked by the counter of a failed read.
  manager.RemovePage(kDiskSession, pages[3]);
  manager.ApplySessionPages(kDiskSession);
  const std::vector<uint8_t> file = FileBytes(path_);
  // The write counter sits 4 bytes into the page header, at 380 + page_no * 4096 + 4 in the file.
  EXPECT_EQ(rtl::LoadLEInt32(&file[static_cast<size_t>(kDiskPage0 + int64_t{pages[3]} * kDiskPageSize + 4)]),
            page_header::kFailedReadCounter);
  // Once the commit has written the page, the free space map no longer counts it as used.
  EXPECT_FALSE(manager.FreeSpaceManager().IsPageUsed(pages[3]));
  pages.erase(pages.begin() + 3);
  for (int32_t page_no : pages) manager.RemovePage(kDiskSession, page_no);
  // With every remaining data page removed in one commit, the file is cut back to whole pages
  // after its 380 leading bytes.
  manager.ApplySessionPages(kDiskSession);
  EXPECT_LT(manager.GetHeader().PageCount(), grown);
  EXPECT_EQ(FileBytes(path_).size(),
            static_cast<size_t>(kDiskPage0 + int64_t{manager.GetHeader().PageCount()} * kDiskPageSize));
  // Every data page went, and the file with them down to its map pages.
  EXPECT_EQ(manager.GetHeader().PageCount(), 2);
  // Page 2 is no longer part of the file, so freeing it again raises an error.
  EXPECT_EQ(EngineErrorOf([&] { manager.FreeSpaceManager().FreePage(2); }).NativeError(), 30430);
}

TEST_F(DiskPageManagerTest, MultiUserCachedPageIsReadAgainOnlyWhenAnotherProcessRewroteIt) {
  TQVXDiskPageManager writer(rtl::PosixFileSystem());
  writer.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
  const int32_t page_no = CommitPage(writer, 1);
  // Reopening the writer as multi-user means both managers share the file under multi-user rules.
  writer.CloseDatabaseFile();
  Open(writer, path_, {}, false, /*multi_user=*/true);
  TQVXDiskPageManager reader(rtl::PosixFileSystem());
  Open(reader, path_, {}, false, /*multi_user=*/true);
  ASSERT_TRUE(reader.MultiUser());

  // The reader caches the page with its first content, 1, before the writer changes it.
  reader.PutPage(reader.GetPage(kDiskSession, page_no, ptTableRecord, true));
  TQVXPage* page = writer.GetPage(kDiskSession, page_no, ptTableRecord, true);
  page->GetData()[0] = 2;
  page->SetDirty(true);
  writer.PutPage(page);
  // The writer's commit rewrites the page on disk with 2 and a higher write counter.
  writer.ApplySessionPages(kDiskSession);

  // Under a table lock with a stamp the cached page is trusted as it is.
  TQVXDiskTablePagesCacheManager& tables = reader.TablePagesCache();
  // Table 5 gets a read lock and stamp 77, and pushing it makes it the current table for the reads
  // that follow.
  tables.AddReadLock(kDiskSession, 5);
  tables.SetTableStamp(kDiskSession, 5, 77);
  tables.PushCurrentTable(kDiskSession, 5);
  page = reader.GetPage(kDiskSession, page_no, ptTableRecord, true);  // not current: compared, read again
  EXPECT_EQ(page->GetData()[0], 2);
  page->GetData()[0] = 9;  // a change the cache keeps while the stamp holds
  reader.PutPage(page);
  page = reader.GetPage(kDiskSession, page_no, ptTableRecord, true);
  EXPECT_EQ(page->GetData()[0], 9) << "validated under stamp 77: served from the cache";
  reader.PutPage(page);
  tables.PopCurrentTable(kDiskSession, 5);
  // Once the lock ends there is no stamp to lean on for this page.
  tables.RemoveReadLock(kDiskSession, 5);
  // Without a stamp the write counter decides: unchanged, so the cached bytes stay.
  page = reader.GetPage(kDiskSession, page_no, ptTableRecord, true);
  // The cached copy was read after the writer's commit, so its write counter still matches the
  // file and the local 9 is kept.
  EXPECT_EQ(page->GetData()[0], 9);
  reader.PutPage(page);
}

TEST_F(DiskPageManagerTest, MultiUserCachedPageIsJudgedByTheStampOfTheTableThatValidatedIt) {
  // A page validated for one table, then freed by another process and given to a second table
  // whose stamp happens to be equal, must be looked at again: the stamps are of different tables.
  constexpr int32_t kFirstTable = 5;
  constexpr int32_t kSecondTable = 6;
  TQVXDiskPageManager writer(rtl::PosixFileSystem());
  writer.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
  const int32_t page_no = CommitPage(writer, 1);
  writer.CloseDatabaseFile();
  Open(writer, path_, {}, false, /*multi_user=*/true);
  TQVXDiskPageManager reader(rtl::PosixFileSystem());
  Open(reader, path_, {}, false, /*multi_user=*/true);

  TQVXDiskTablePagesCacheManager& tables = reader.TablePagesCache();
  // Both tables are locked with the same stamp, 77.
  for (int32_t table : {kFirstTable, kSecondTable}) {
    tables.AddReadLock(kDiskSession, table);
    tables.SetTableStamp(kDiskSession, table, 77);
  }
  tables.PushCurrentTable(kDiskSession, kFirstTable);
  // The page is read and validated while the first table is current.
  reader.PutPage(reader.GetPage(kDiskSession, page_no, ptTableRecord, true));
  tables.PopCurrentTable(kDiskSession, kFirstTable);

  TQVXPage* page = writer.GetPage(kDiskSession, page_no, ptTableRecord, true);
  page->GetData()[0] = 2;
  page->SetDirty(true);
  writer.PutPage(page);
  writer.ApplySessionPages(kDiskSession);
  // The first table's lock ends; the second table reads the page under its own equal stamp.
  tables.RemoveReadLock(kDiskSession, kFirstTable);
  tables.PushCurrentTable(kDiskSession, kSecondTable);
  // The expected 2 shows that an equal stamp was not enough, because the cached page's validation
  // belonged to table 5.
  page = reader.GetPage(kDiskSession, page_no, ptTableRecord, true);
  EXPECT_EQ(page->GetData()[0], 2) << "rewritten by the other process: read again";
  reader.PutPage(page);
  tables.PopCurrentTable(kDiskSession, kSecondTable);
  tables.RemoveReadLock(kDiskSession, kSecondTable);
}

// The bytes of page page_no after the change numbered round, different on every page.
uint8_t PatternByte(int32_t page_no, int32_t round, int32_t i) {
  return static_cast<uint8_t>(page_no * 31 + round * 7 + i);
}

TEST_F(DiskPageManagerTest, CommitWritesEachRunOfNeighbouringPagesOnceAndTheFileHoldsThemAll) {
  constexpr int32_t kFirst = 2;
  // kLast lies kMaxPageRun + 7 pages after kFirst, so the first commit has more neighbouring new
  // pages than one run may hold.
  constexpr int32_t kLast = kFirst + TQVXPageManager::kMaxPageRun + 7;  // more than one run long
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    const TQVXPassword password = encrypted ? TQVXPassword{"Scavenge port", 2} : TQVXPassword{};
    rtl::TestFileSystem file_system;
    // rounds remembers the last round written into each page, from which the reader rebuilds the
    // expected bytes.
    std::map<int32_t, int32_t> rounds;  // the change each page holds
    const auto fill = [&](TQVXPage& page, int32_t round) {
      for (int32_t i = 0; i < page.GetDataSize(); ++i)
        page.GetData()[i] = PatternByte(page.PageNo(), round, i);
      rounds[page.PageNo()] = round;
    };
    {
      TQVXDiskPageManager manager(file_system);
      manager.CreateDatabaseFile("/data/runs.qvx", password, kDiskPageSize, 8);
      for (int32_t page_no = kFirst; page_no <= kLast; ++page_no) {
        TQVXPage* page = manager.AddPage(kDiskSession, ptTableRecord);
        // Pages must be handed out in order from 2, which the per-page rounds rely on.
        ASSERT_EQ(page->PageNo(), page_no);
        fill(*page, 1);
        manager.PutPage(page);
      }
      manager.ApplySessionPages(kDiskSession);
      // Three runs: pages 5 to 9, page 20 and the last page, between the two header writes.
      for (const int32_t page_no : {5, 6, 7, 8, 9, 20, kLast}) {
        TQVXPage* page = manager.GetPage(kDiskSession, page_no, ptTableRecord, false);
        fill(*page, 2);
        page->SetDirty(true);
        manager.PutPage(page);
      }
      // Only the second commit's writes are counted.
      file_system.ResetCallCounts();
      manager.ApplySessionPages(kDiskSession);
      // Five writes in all: the two header writes plus one per run. Writing each of the seven
      // pages on its own would give 2 + 7.
      EXPECT_EQ(file_system.CallCount(rtl::FileOperation::Write), 2 + 3);
    }
    TQVXDiskPageManager reader(file_system);
    Open(reader, "/data/runs.qvx", password);
    // After the reopen, each page is compared with the round it last received: round 2 for the
    // seven rewritten pages, round 1 for the rest.
    for (int32_t page_no = kFirst; page_no <= kLast; ++page_no) {
      TQVXPage* page = reader.GetPage(kDiskSession, page_no, ptTableRecord, false);
      // Counting the wrong bytes keeps any failure message to one number per page.
      int32_t wrong = 0;
      for (int32_t i = 0; i < page->GetDataSize(); ++i) {
        if (page->GetData()[i] != PatternByte(page_no, rounds[page_no], i)) ++wrong;
      }
      EXPECT_EQ(wrong, 0) << page_no;
      reader.PutPage(page);
    }
  }
}

// ---- Encryption -------------------------------------------------------------------------

class EncryptedDatabaseTest : public DiskPageManagerTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(EncryptedDatabaseTest, PagesRoundTripMapPagesStayPlainAndAWrongPasswordIsRefused) {
  const uint8_t code = GetParam();
  // The password text is fixed; only the algorithm code varies, 0 to 7 from the instantiation
  // below.
  const TQVXPassword password{"Liner wear 0.42", code};
  std::vector<uint8_t> plain_data;
  int32_t page_no;
  {
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    manager.CreateDatabaseFile(path_, password, kDiskPageSize, 8);
    TQVXPage* page = manager.AddPage(kDiskSession, ptTableRecord);
    page_no = page->PageNo();
    for (int32_t i = 0; i < page->GetDataSize(); ++i) page->GetData()[i] = static_cast<uint8_t>(i * 7 + 3);
    plain_data.assign(page->GetData(), page->GetData() + page->GetDataSize());
    manager.PutPage(page);
    manager.ApplySessionPages(kDiskSession);
    // The cached copy stays plain.
    page = manager.GetPage(kDiskSession, page_no, ptTableRecord, false);
    EXPECT_TRUE(std::equal(plain_data.begin(), plain_data.end(), page->GetData()));
    manager.PutPage(page);
  }
  const std::vector<uint8_t> file = FileBytes(path_);
  // The page starts at 380 + page_no * 4096, and its 40-byte page header comes before the
  // enciphered data.
  const uint8_t* stored = &file[static_cast<size_t>(kDiskPage0 + int64_t{page_no} * kDiskPageSize)];
  EXPECT_EQ(page_header::Algorithm(stored), code);
  // The data CRC is taken over the plain bytes, not the enciphered ones.
  EXPECT_EQ(page_header::DataCrc(stored),
            CRC32(0, plain_data.data(), static_cast<int64_t>(plain_data.size())));
  EXPECT_FALSE(std::equal(plain_data.begin(), plain_data.end(), stored + 40)) << "data part enciphered";
  const uint8_t* pfs = &file[kDiskPage0];
  EXPECT_EQ(page_header::PageType(pfs), ptPFS);
  // Byte 40 is the first data byte of map page 0, and 0x07 has its three low bits set for the
  // pages in use.
  EXPECT_EQ(pfs[40], 0x07) << "PFS page 0 stays plain: pages 0, 1 and 2 in use";

  TQVXDiskPageManager reader(rtl::PosixFileSystem());
  // The open passes code 0 whatever code created the file, and the page still reads back
  // correctly.
  Open(reader, path_, {"Liner wear 0.42", 0});
  TQVXPage* page = reader.GetPage(kDiskSession, page_no, ptTableRecord, false);
  EXPECT_TRUE(std::equal(plain_data.begin(), plain_data.end(), page->GetData()));
  reader.PutPage(page);
  reader.CloseDatabaseFile();

  TQVXDiskPageManager wrong(rtl::PosixFileSystem());
  // A password differing only in the case of one letter, and no password at all, both get the
  // error an encrypted header without check bytes gets.
  EXPECT_EQ(EngineErrorOf([&] { Open(wrong, path_, {"liner wear 0.42", code}); }).NativeError(), 30445);
  EXPECT_EQ(EngineErrorOf([&] { Open(wrong, path_, {}); }).NativeError(), 30445);
}

// The range excludes its end, so codes 0 to 7 are tested. Code 8 is refused at creation, as tested
// above.
INSTANTIATE_TEST_SUITE_P(AllCodes, EncryptedDatabaseTest, ::testing::Range(uint8_t{0}, uint8_t{8}));

TEST_F(DiskPageManagerTest, EncryptedPageAndCheckBlockDecryptWithAnOutsideCipher) {
  using crypto::Bytes;
  const std::string password = "Bore scope";
  // The keys are derived outside the engine. RIPEMD-128 of the password keys AES-128 and DES, with
  // des_set_key using its first 8 bytes. RIPEMD-256 gives Blowfish its 32-byte key.
  const Bytes r128 = crypto::DigestOf(crypto::TRipeMD128Digest::Class(), password);
  const Bytes r256 = crypto::DigestOf(crypto::TRipeMD256Digest::Class(), password);
  aes128_ctx aes_encrypt;
  aes128_ctx aes_decrypt;
  aes128_set_encrypt_key(&aes_encrypt, r128.data());
  aes128_set_decrypt_key(&aes_decrypt, r128.data());
  des_ctx des;
  des_set_key(&des, r128.data());
  blowfish_ctx blowfish;
  blowfish_set_key(&blowfish, 32, r256.data());
  struct Oracle {
    uint8_t code;
    size_t block;
    crypto::BlockFunction encrypt;
    crypto::BlockFunction decrypt;
  };
  // Only codes 0, 2 and 4 are checked against a cipher from outside the engine.
  const Oracle oracles[] = {
      {0, 16, [&](uint8_t* b) { aes128_encrypt(&aes_encrypt, 16, b, b); },
       [&](uint8_t* b) { aes128_decrypt(&aes_decrypt, 16, b, b); }},
      {2, 8, [&](uint8_t* b) { des_encrypt(&des, 8, b, b); },
       [&](uint8_t* b) { des_decrypt(&des, 8, b, b); }},
      {4, 8, [&](uint8_t* b) { blowfish_encrypt(&blowfish, 8, b, b); },
       [&](uint8_t* b) { blowfish_decrypt(&blowfish, 8, b, b); }},
  };
  for (const Oracle& oracle : oracles) {
    SCOPED_TRACE(int{oracle.code});
    int32_t page_no;
    {
      TQVXDiskPageManager manager(rtl::PosixFileSystem());
      manager.CreateDatabaseFile(path_, {password, oracle.code}, kDiskPageSize, 8);
      page_no = CommitPage(manager, 0x3D);
    }
    const Bytes file = FileBytes(path_);
    // The check block is the 256 bytes at 80 to 335, inside the password block, and the CRC of its
    // plain bytes is stored at 336.
    const Bytes check(file.begin() + 80, file.begin() + 336);
    // Decryption chains from an initial block of 0xFF bytes as long as the cipher block: 16 for
    // AES, 8 for DES and Blowfish.
    const Bytes plain_check =
        crypto::ChainDecrypt(oracle.encrypt, oracle.decrypt, Bytes(oracle.block, 0xFF), check);
    EXPECT_EQ(CRC32(0, plain_check.data(), 256), rtl::LoadLE32(&file[336]));
    EXPECT_EQ(std::count(plain_check.begin(), plain_check.end(), 0xFF), 0) << "check bytes are 0 to 254";

    const size_t offset = static_cast<size_t>(kDiskPage0 + int64_t{page_no} * kDiskPageSize);
    // The data part runs from byte 40 of the page to its end, 4056 bytes, all 0x3D once decrypted.
    const Bytes data(file.begin() + static_cast<ptrdiff_t>(offset + 40),
                     file.begin() + static_cast<ptrdiff_t>(offset + kDiskPageSize));
    const Bytes plain = crypto::ChainDecrypt(oracle.encrypt, oracle.decrypt, Bytes(oracle.block, 0xFF), data);
    EXPECT_EQ(plain, Bytes(kDiskPageSize - 40, 0x3D));
    EXPECT_EQ(CRC32(0, plain.data(), static_cast<int64_t>(plain.size())),
              page_header::DataCrc(&file[offset]));
  }
}

TEST_F(DiskPageManagerTest, PageThatFailsToDecryptIsNeverServedFromTheCache) {
  int32_t page_no;
  {
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    manager.CreateDatabaseFile(path_, {"Crankcase", 1}, kDiskPageSize, 8);
    page_no = CommitPage(manager, 9);
  }
  std::vector<uint8_t> file = FileBytes(path_);
  const size_t offset = static_cast<size_t>(kDiskPage0 + int64_t{page_no} * kDiskPageSize);
  // One bit flipped at byte 1000 of the page, inside its enciphered data part, makes the page fail
  // to decrypt.
  file[offset + 1000] ^= 0x40;
  testing::WriteFileBytes(path_, file);
  TQVXDiskPageManager manager(rtl::PosixFileSystem());
  Open(manager, path_, {"Crankcase", 1});
  // Two attempts: the second must fail the same way, which holds only if the first left nothing in
  // the cache.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const EQVXException error =
        EngineErrorOf([&] { manager.GetPage(kDiskSession, page_no, ptTableRecord, false); });
    EXPECT_EQ(error.NativeError(), 30446);
    // The message names page 2, the first data page CommitPage returned.
    EXPECT_NE(error.Message().find("PageNo: 2"), std::string::npos);
    EXPECT_FALSE(manager.Cache().Contains(page_no));
  }
  manager.CloseDatabaseFile();

  // A page enciphered under another code than the database's is refused.
  file[offset + 1000] ^= 0x40;
  // The flipped bit was restored first, so only the page's algorithm byte is wrong: 3, while the
  // database uses 1.
  file[offset + page_header::kAlgorithmOffset] = 3;
  testing::WriteFileBytes(path_, file);
  Open(manager, path_, {"Crankcase", 1});
  EXPECT_EQ(
      EngineErrorOf([&] { manager.GetPage(kDiskSession, page_no, ptTableRecord, false); }).NativeError(),
      10466);
  EXPECT_FALSE(manager.Cache().Contains(page_no));
}

// ---- Locks held by another process ------------------------------------------------------

class LockHolder {
 public:
  // Starts a child that runs the lock script on path and offset, then waits for it to report. The
  // lock lasts as long as the child does.
  LockHolder(const std::string& path, int64_t offset) {
    int out[2];
    // If no pipe can be made, no child is started and Locked() stays false, so the test's
    // assertion stops it.
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The child's standard output goes into the pipe so the parent can read the script's ready
      // line.
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      execl("/usr/bin/python3", "python3", KORVEX_TESTDATA_DIR "/hold_byte_lock.py", path.c_str(),
            std::to_string(offset).c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. The exit closes the pipe, so the parent's read loop sees
      // end of file and Locked() stays false.
      _exit(127);
    }
    // The parent closes its copy of the write end; otherwise its read would never see end of file
    // if the child died.
    close(out[1]);
    std::string ready;
    char buffer[16];
    ssize_t got;
    // Reads until a newline arrives or the pipe ends, appending short reads.
    while (ready.find('\n') == std::string::npos && (got = read(out[0], buffer, sizeof buffer)) > 0) {
      ready.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    // Only the exact line "locked\n" counts as holding the lock.
    locked_ = ready == "locked\n";
  }
  ~LockHolder() { Kill(); }
  bool Locked() const { return locked_; }
  pid_t Pid() const { return pid_; }
  // SIGKILL cannot be caught, and waitpid reaps the child, so its lock is gone when Kill returns.
  // Resetting pid_ lets the destructor's call do nothing.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

// Keeps only the OFD lock lines; the test below looks in them for ":inode 360 360".
std::string ProcLocks() {
  std::ifstream in("/proc/locks");
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    if (line.find("OFDLCK") != std::string::npos) found += line + "\n";
  }
  return found;
}

TEST_F(DiskPageManagerTest, ForeignHolderOfTheDatabaseLockByteBlocksACommitUntilKilled) {
  // The fake clock makes retry sleeps instant and countable.
  rtl::FakeClock clock;
  std::unique_ptr<rtl::FileSystem> file_system = rtl::MakePosixFileSystem(clock);
  TQVXDiskPageManager manager(*file_system);
  manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
  CommitPage(manager, 1);
  // A page fetched, flagged dirty and put back gives the next commit something to write.
  TQVXPage* page = manager.GetPage(kDiskSession, 2, ptTableRecord, false);
  page->SetDirty(true);
  manager.PutPage(page);

  // Byte 360 lies in the lock area (356 to 375); the holder takes it from another process.
  LockHolder holder(path_, 360);
  ASSERT_TRUE(holder.Locked());
  ASSERT_TRUE(manager.DatabaseFile().IsByteLocked(360));
  // /proc/locks lists open-file-description locks without their owner's pid; some sandboxes
  // show no locks at all.
  const std::string locks = ProcLocks();
  if (!locks.empty()) {
    EXPECT_NE(locks.find(":" + std::to_string(manager.DatabaseFile().Identity().inode) + " 360 360"),
              std::string::npos)
        << locks;
  }
  const std::vector<uint8_t> before = FileBytes(path_);
  // kLockRetries attempts with a sleep between each pair make kLockRetries - 1 sleeps, after which
  // the commit gives up without writing.
  EXPECT_EQ(EngineErrorOf([&] { manager.ApplySessionPages(kDiskSession); }).NativeError(), 20213);
  EXPECT_EQ(clock.SleepCount(), static_cast<size_t>(TQVXDiskPageManager::kLockRetries - 1));
  EXPECT_EQ(FileBytes(path_), before) << "nothing written without the lock";

  // After the holder dies, the same pending page commits and the counter moves from 1 to 2.
  holder.Kill();
  manager.ApplySessionPages(kDiskSession);
  EXPECT_EQ(manager.GetHeader().CommitCounter(), 2);
}

TEST_F(DiskPageManagerTest, PageCountWaitsForAForeignCommitLikeEveryLockUser) {
  rtl::FakeClock clock;
  std::unique_ptr<rtl::FileSystem> file_system = rtl::MakePosixFileSystem(clock);
  TQVXDiskPageManager manager(*file_system);
  manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
  CommitPage(manager, 1);
  // Read before the holder appears, for comparison once the lock is gone.
  const int32_t pages = manager.GetPageCount();

  LockHolder holder(path_, 360);
  ASSERT_TRUE(holder.Locked());
  // GetPageCount waits on the same byte as a commit and gives up after the same number of sleeps.
  EXPECT_EQ(EngineErrorOf([&] { manager.GetPageCount(); }).NativeError(), 20236);
  EXPECT_EQ(clock.SleepCount(), static_cast<size_t>(TQVXDiskPageManager::kLockRetries - 1))
      << "every attempt made before giving up";
  holder.Kill();
  EXPECT_EQ(manager.GetPageCount(), pages);
}

TEST_F(DiskPageManagerTest, ForeignLockOnTheFileKeepsCreateFromReplacingIt) {
  {
    TQVXDiskPageManager manager(rtl::PosixFileSystem());
    manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8);
  }
  // Byte 359, another byte of the lock area, held by another process is enough for create to treat
  // the file as in use, with the same error as a file open in this process.
  LockHolder holder(path_, 359);
  ASSERT_TRUE(holder.Locked());
  TQVXDiskPageManager manager(rtl::PosixFileSystem());
  EXPECT_EQ(EngineErrorOf([&] { manager.CreateDatabaseFile(path_, {}, kDiskPageSize, 8); }).NativeError(),
            10472);
}

}  // namespace
}  // namespace qvx
