// Damaged database files with a table: a small valid file (an index on a key and one on a text,
// rows with null, small and large BLOBs, a deleted row) has random bytes flipped, overwritten
// and the file cut short, and is then opened and read whole: every table, every record in
// physical and index order both ways, every BLOB; then a row with BLOBs is inserted, one updated
// and one deleted. Each step either works or ends in an engine error, never in a crash, a foreign
// exception, an endless walk or an unbounded allocation (the sanitizers watch).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/testing/damaged_bytes_test_support.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/disk/testing/disk_file_fuzz_support.h"
#include "engine/storage/page_header.h"
#include "engine/storage/page_type.h"
#include "platform/rtl/byte_order.h"

namespace qvx {
namespace {

using testing::DiskFileOptions;
using testing::DiskFileReadSummary;
using testing::kFuzzedDatabasePath;
using testing::kSmallTableRows;

DiskFileReadSummary ReadCopy(const std::string& bytes, const DiskFileOptions& options) {
  rtl::TestFileSystem file_system;
  file_system.WriteFile(kFuzzedDatabasePath, bytes);
  return testing::ReadWholeDatabase(file_system, options, bytes.size());
}

const DiskFileOptions kLayouts[] = {
    {false, false, 256},
    {true, true, 256},
    {false, true, 4096},
};

TEST(DiskFileFuzzTest, TheValidFileReadsWholeAndTakesChanges) {
  for (const DiskFileOptions& options : kLayouts) {
    SCOPED_TRACE("layout " + std::to_string(options.ToByte()));
    const std::string valid = testing::MakeSmallTableDatabase(options);
    rtl::TestFileSystem file_system;
    file_system.WriteFile(kFuzzedDatabasePath, valid);
    const DiskFileReadSummary summary = testing::ReadWholeDatabase(file_system, options, valid.size());
    EXPECT_EQ(summary.engine_errors, 0);
    EXPECT_EQ(summary.tables_opened, 1);
    // One row was deleted; three orders (physical and two indexes), each both ways.
    EXPECT_EQ(summary.records, (kSmallTableRows - 1) * 3 * 2);
    // Each order counts every other record and locates one; each index counts a range and finds a key.
    const int64_t rows = kSmallTableRows - 1;
    EXPECT_GE(summary.searched, 3 * ((rows + 1) / 2 + 1));
    int64_t blob_bytes = 0;
    for (int32_t row = 0; row < kSmallTableRows; ++row) {
      if (row == 1) continue;  // the deleted one
      for (int32_t field_no : {3, 4}) {
        blob_bytes += static_cast<int64_t>(testing::SmallTableBlob(row, field_no, options.page_size).size());
      }
    }
    EXPECT_EQ(summary.blob_bytes, blob_bytes);
    EXPECT_FALSE(summary.endless_walk);
    EXPECT_EQ(summary.rows_changed, 3);

    // The row inserted, the row updated and the row deleted were committed: as many rows as
    // before, with the new row's BLOB values (40 and 1500 bytes) in place of the first row's.
    const std::string changed = file_system.Contents(kFuzzedDatabasePath);
    const DiskFileReadSummary again = testing::ReadWholeDatabase(file_system, options, changed.size());
    EXPECT_EQ(again.engine_errors, 0);
    EXPECT_EQ(again.records, summary.records);
    EXPECT_EQ(again.searched, summary.searched);
    const std::vector<uint8_t> first_notes = testing::SmallTableBlob(0, 3, options.page_size);
    const std::vector<uint8_t> first_trace = testing::SmallTableBlob(0, 4, options.page_size);
    EXPECT_EQ(again.blob_bytes,
              blob_bytes - static_cast<int64_t>(first_notes.size() + first_trace.size()) + 40 + 1500);
  }
}

// Where the table keeps its structures: pages of the table list, the locks, definitions and
// counters files, records, BLOBs and indexes (page types 6 to 12).
std::vector<size_t> TablePageOffsets(const std::string& file, uint16_t page_size) {
  std::vector<size_t> offsets;
  // Whole pages follow the file header: page 0 is the first of them that carries the magic.
  size_t first = file.size() % page_size;
  while (first + page_size <= file.size() && file.compare(first, 4, "QVXP") != 0) first += page_size;
  for (size_t at = first; at + page_size <= file.size(); at += page_size) {
    const uint16_t type =
        rtl::LoadLE16(reinterpret_cast<const uint8_t*>(file.data()) + at + page_header::kPageTypeOffset);
    if (type >= ptTableList && type <= ptTableIndex) offsets.push_back(at);
  }
  return offsets;
}

// One to four bytes changed, most of them in the header or the first bytes of data of a table's
// page, where links, counts, lengths and bitmaps are; now and then the file is cut short too.
std::string Damaged(const std::string& valid, const std::vector<size_t>& table_pages, std::mt19937& random) {
  std::string bytes = valid;
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int edit = 0; edit < edits; ++edit) {
    size_t at = random() % bytes.size();
    if (random() % 4 != 0) at = table_pages[random() % table_pages.size()] + random() % 104;
    if (!testing::DamageByte(bytes, at, random)) bytes[at] = 0;
  }
  if (random() % 8 == 0) bytes.resize(random() % bytes.size());
  return bytes;
}

// The fields of a record page, each by the offset of one of its bytes: the page header's, the
// used-slot bitmap and the first slot.
struct RecordPageField {
  const char* name;
  size_t offset;
};
constexpr RecordPageField kRecordPageFields[] = {
    {"magic", page_header::kMagicOffset},
    {"write counter", page_header::kWriteCounterOffset},
    {"page type", page_header::kPageTypeOffset},
    {"next page", page_header::kNextPageOffset},
    {"data CRC", page_header::kDataCrcOffset},
    {"cipher", page_header::kAlgorithmOffset},
    {"owner table", page_header::kOwnerTableOffset},
    {"used-slot bitmap", page_header::kSize},
    {"first slot", page_header::kSize + 1},
};

// One byte of one field of a record page changed by one, up or down, in a file that several
// processes share; the table then takes a row, changes one and gives one up, and every change
// commits. Opened again, the file is walked whole once more. A bitmap that lost a used slot made
// the insert write over a row the indexes still listed; walks in index order then went round
// for ever between the row's two entries. Every walk must end, in its last row or an error,
// within as many steps as the file has bytes.
TEST(DiskFileFuzzTest, SharedChangesToADamagedRecordPageLeaveEveryWalkAnEnd) {
  const DiskFileOptions layouts[] = {
      {false, false, 256}, {false, true, 256}, {true, true, 256}, {false, true, 4096}};
  for (const DiskFileOptions& options : layouts) {
    const std::string valid = testing::MakeSmallTableDatabase(options);
    std::vector<size_t> record_pages;
    for (const size_t page : TablePageOffsets(valid, options.page_size)) {
      const auto* header = reinterpret_cast<const uint8_t*>(valid.data()) + page;
      if (rtl::LoadLE16(header + page_header::kPageTypeOffset) == ptTableRecord) record_pages.push_back(page);
    }
    ASSERT_FALSE(record_pages.empty());
    for (const size_t page : record_pages) {
      for (const RecordPageField& field : kRecordPageFields) {
        for (const int change : {-1, 1}) {
          SCOPED_TRACE("layout " + std::to_string(options.ToByte()) + ", record page at " +
                       std::to_string(page) + ", " + field.name + " changed by " + std::to_string(change));
          std::string bytes = valid;
          bytes[page + field.offset] = static_cast<char>(bytes[page + field.offset] + change);
          rtl::TestFileSystem file_system;
          file_system.WriteFile(kFuzzedDatabasePath, bytes);
          EXPECT_FALSE(testing::ReadWholeDatabase(file_system, options, bytes.size()).endless_walk);
          const size_t changed_size = file_system.Contents(kFuzzedDatabasePath).size();
          EXPECT_FALSE(testing::ReadWholeDatabase(file_system, options, changed_size).endless_walk);
        }
      }
    }
  }
}

// A record page whose bitmap lost a used slot holds fewer records than the table's record page
// index counts for it. An insert must not take that slot: the indexes still list the record in
// it, and the new record would leave two entries naming one record id. It is refused as damage
// before the index or the page changes, in a file of one process as in a shared one.
TEST(DiskFileFuzzTest, AnInsertRefusesARecordPageThatHoldsFewerRecordsThanItsIndexCounts) {
  for (const DiskFileOptions& options :
       {DiskFileOptions{false, false, 256}, DiskFileOptions{false, true, 256}}) {
    SCOPED_TRACE("layout " + std::to_string(options.ToByte()));
    std::string bytes = testing::MakeSmallTableDatabase(options);
    for (const size_t page : TablePageOffsets(bytes, options.page_size)) {
      const auto* header = reinterpret_cast<const uint8_t*>(bytes.data()) + page;
      if (rtl::LoadLE16(header + page_header::kPageTypeOffset) != ptTableRecord) continue;
      auto& bitmap = reinterpret_cast<uint8_t&>(bytes[page + page_header::kSize]);
      bitmap = static_cast<uint8_t>(bitmap & (bitmap - 1));  // the first used slot is free now
    }
    rtl::TestFileSystem file_system;
    file_system.WriteFile(kFuzzedDatabasePath, bytes);
    TQVXDiskDatabaseData database(kFuzzedDatabasePath, file_system);
    TQVXBaseSession session;
    session.SetMultiUser(options.multi_user);
    database.ConnectSession(session);
    {
      testing::FuzzCursor cursor(session, testing::kFuzzedTableName);
      TQVXTableData& table = database.GetTableData(cursor);
      table.OpenTable(cursor);
      table.InitCursorLayout(cursor);
      cursor.AllocateBuffers();
      const TQVXFieldDefs& fields = table.FieldManager()->FieldDefs();
      cursor.ClearRecord(fields.GetNullFlagsSize());
      const int32_t unit = 99;
      SetRecordFieldData(0, fields, &unit, cursor.RecordBuffer());
      EXPECT_EQ(testing::EngineErrorOf([&] { table.InsertRecord(cursor); }).NativeError(), 20387);
      table.CloseTable(cursor);
    }
    database.DisconnectSession(session);
    EXPECT_TRUE(file_system.Contents(kFuzzedDatabasePath) == bytes) << "the refused insert changed the file";
  }
}

TEST(DiskFileFuzzTest, DamagedFilesReadOrRaiseEngineErrors) {
  for (const DiskFileOptions& options : kLayouts) {
    const std::string valid = testing::MakeSmallTableDatabase(options);
    const std::vector<size_t> table_pages = TablePageOffsets(valid, options.page_size);
    ASSERT_GE(table_pages.size(), 8u);
    std::mt19937 random(options.ToByte() + 1234u);
    const int rounds = options.page_size == 4096 ? 100 : 200;
    for (int round = 0; round < rounds; ++round) {
      const std::string bytes = Damaged(valid, table_pages, random);
      SCOPED_TRACE("layout " + std::to_string(options.ToByte()) + ", round " + std::to_string(round));
      const DiskFileReadSummary summary = ReadCopy(bytes, options);
      EXPECT_FALSE(summary.endless_walk);
    }
  }
}

}  // namespace
}  // namespace qvx
