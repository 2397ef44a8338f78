// TEMP tables: append-only records that spill to a temporary file past their memory limit, a
// pending file record, index pages that spill likewise, geometric growth, and no file at all
// when temporary files are disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "engine/btree/btree_page.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/memory/temporary_database_data.h"
#include "engine/memory/temporary_record_manager.h"
#include "engine/memory/temporary_table_data.h"
#include "engine/memory/testing/memory_test_support.h"

namespace qvx {
namespace {

using testing::AddFields;
using testing::AddIndexDef;
using testing::EngineErrorOf;
using testing::TestCursor;

// Every byte holds fill, so the first byte tells which record was read back.
std::vector<uint8_t> RecordOf(int32_t record_size, uint8_t fill) {
  return std::vector<uint8_t>(static_cast<size_t>(record_size), fill);
}

TEST(TemporaryRecordManagerTest, SpillsPastTheMemoryLimitWithOnePendingRecord) {
  constexpr int32_t kSize = 16;
  // Record size 16, growth step 1000, one record per file block and a memory limit of 2: the first
  // growth is capped from 1000 to 2 records.
  TQVXTemporaryRecordManager records(kSize, false, 1000, 10, 2);
  TQVXRecordID id;
  // Records 0 and 1 go to the block; 2, 3 and 4 take the file path, and each insert writes the
  // previous pending record.
  for (uint8_t n = 0; n < 5; ++n) ASSERT_TRUE(records.InsertRecord(0, RecordOf(kSize, n).data(), id));
  EXPECT_EQ(TQVXTemporaryRecordManager::RecordNoOf(id), 4);
  EXPECT_EQ(records.RecordsInMemory(), 2);
  ASSERT_NE(records.FileStream(), nullptr);
  // Records 2 and 3 at file offsets 0 and 16; record 4 still pending.
  EXPECT_EQ(records.FileStream()->GetSize(), 2 * kSize);
  EXPECT_EQ(records.PendingCount(), 1);
  std::vector<uint8_t> file(2 * kSize);
  // Moving the file position here does not disturb the manager, since WritePending and ReadRecord
  // seek before each access.
  records.FileStream()->SetPosition(0);
  ASSERT_EQ(records.FileStream()->Read(file.data(), 2 * kSize), 2 * kSize);
  EXPECT_EQ(file[0], 2);
  EXPECT_EQ(file[kSize], 3);

  // Reading record 4 writes it first.
  std::vector<uint8_t> buffer(kSize);
  // At EOF with gmPrior the fetch lands on the last record, number 4, which is pending and is
  // written to offset 32 first.
  TQVXFetchRequest request;
  request.Buffer = buffer.data();
  request.Mode = gmPrior;
  request.EOF_ = 1;
  records.FetchRecord(0, request);
  ASSERT_EQ(request.Result, frOK);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(records.PendingCount(), 0);
  EXPECT_EQ(records.FileStream()->GetSize(), 3 * kSize);
  // Every record reads back, in memory and from the file.
  request = TQVXFetchRequest{};
  request.Buffer = buffer.data();
  request.Mode = gmNext;
  request.BOF = 1;
  for (uint8_t n = 0; n < 5; ++n) {
    records.FetchRecord(0, request);
    ASSERT_EQ(request.Result, frOK);
    EXPECT_EQ(buffer[0], n);
  }
  // Past record 4, gmNext reports frEmptyTable.
  records.FetchRecord(0, request);
  EXPECT_EQ(request.Result, frEmptyTable);

  EXPECT_FALSE(records.UpdateRecord(0, buffer.data(), id));
  EXPECT_FALSE(records.DeleteRecord(0, id));
  // Emptying drops the file; the 32-byte block is small enough to be kept.
  records.EmptyTable(0);
  EXPECT_EQ(records.FileStream(), nullptr);
  EXPECT_EQ(records.RecordCount(), 0);
  // The request still carries record 4's id, but a count of 0 answers frEmptyTable before the id
  // is looked at.
  records.FetchRecord(0, request);
  EXPECT_EQ(request.Result, frEmptyTable);
  // Emptied again while empty, then filled anew past the limit: the new rows alone, in order.
  records.EmptyTable(0);
  // The kept block (capacity 2) takes 10 and 11; 12, 13 and 14 go to a new file from offset 0.
  for (uint8_t n = 10; n < 15; ++n) ASSERT_TRUE(records.InsertRecord(0, RecordOf(kSize, n).data(), id));
  EXPECT_EQ(TQVXTemporaryRecordManager::RecordNoOf(id), 4);
  EXPECT_EQ(records.RecordsInMemory(), 2);
  // Only BOF is reset; Mode is still gmNext from the earlier walk.
  request.BOF = 1;
  for (uint8_t n = 10; n < 15; ++n) {
    records.FetchRecord(0, request);
    ASSERT_EQ(request.Result, frOK);
    EXPECT_EQ(buffer[0], n);
  }
}

TEST(TemporaryRecordManagerTest, EmptiedTablesKeepOnlyASmallBlock) {
  // A manager that never held a row empties without a block to give back.
  TQVXTemporaryRecordManager never_filled(8, true, 10, 10);
  never_filled.EmptyTable(0);
  EXPECT_EQ(never_filled.RecordCount(), 0);

  TQVXTemporaryRecordManager records(8, true, 10, 10);
  TQVXRecordID id;
  // 100 eight-byte rows grow the block 10, 20, 30, 45, 67, 100, which is 800 bytes, well under
  // kKeptBlockBytes.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(records.InsertRecord(0, RecordOf(8, 1).data(), id));
  const int32_t small = records.Capacity();
  records.EmptyTable(0);
  EXPECT_EQ(records.Capacity(), small);
  // 65536 / 8 + 1 = 8193 rows need a block over 65536 bytes, so this block is freed on emptying.
  const auto many = static_cast<int32_t>(TQVXTemporaryRecordManager::kKeptBlockBytes / 8 + 1);
  for (int i = 0; i < many; ++i) ASSERT_TRUE(records.InsertRecord(0, RecordOf(8, 2).data(), id));
  records.EmptyTable(0);
  EXPECT_EQ(records.Capacity(), 0);
  EXPECT_EQ(records.RecordsInMemory(), 0);
}

TEST(TemporaryRecordManagerTest, LimitsBlocksAndGrowth) {
  // A record size of 0 throws from the constructor.
  EXPECT_EQ(EngineErrorOf([] { TQVXTemporaryRecordManager(0, false, 1000, 10); }).NativeError(), 10124);
  // A records_per_block of 0 is raised to 1; after capping, the default memory limit is at least
  // 1.
  TQVXTemporaryRecordManager one_per_block(8, false, 1000, 0);
  EXPECT_EQ(one_per_block.RecordsPerBlock(), 1);
  EXPECT_GE(one_per_block.MemoryLimit(), 1);
  // A record size near the int32 range still gives a limit a block can hold.
  TQVXTemporaryRecordManager huge(1 << 30, true, 1000, 10);
  EXPECT_GE(huge.MemoryLimit(), 1);
  EXPECT_LE(huge.MemoryLimit(), 1);

  // Disabled temporary files: everything in memory, no file, and the block grows by half its
  // size at a time, not by the fixed step.
  TQVXTemporaryRecordManager records(8, true, 10, 10, 2);
  std::set<int32_t> capacities;
  TQVXRecordID id;
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(records.InsertRecord(0, RecordOf(8, 1).data(), id));
    capacities.insert(records.Capacity());
  }
  EXPECT_EQ(records.FileStream(), nullptr);
  EXPECT_EQ(records.RecordsInMemory(), 20000);
  // Growing by half gives a few dozen distinct capacities for 20000 rows, where a fixed step of 10
  // would give about 2000.
  EXPECT_LT(capacities.size(), 30u);
  // The last growth starts below 20000 and adds at most half, so the capacity stays under 30000.
  EXPECT_LT(records.Capacity(), 2 * 20000);
}

TEST(TemporaryPageManagerTest, PagesPastTheLimitGoToAFileAndDisabledFilesNeverMakeOne) {
  // Files enabled with a page limit of 2, so four pages exceed it.
  TQVXTemporaryPageManager pages(false, 2);
  std::vector<TQVXPage*> added;
  for (int i = 0; i < 4; ++i) {
    TQVXPage* page = pages.AddPage(0, ptTableIndex);
    std::memset(page->GetData(), 0x40 + i, 16);
    page->SetDirty(true);
    added.push_back(page);
  }
  // Page numbers run from 0 in the order the pages are added.
  EXPECT_EQ(added[3]->PageNo(), 3);
  for (TQVXPage* page : added) pages.PutPage(page);
  pages.ApplySessionPages(0);
  ASSERT_NE(pages.FileStream(), nullptr);
  EXPECT_GE(pages.FileStream()->GetSize(), 4 * 4096);
  for (int32_t page_no = 0; page_no < 4; ++page_no) {
    TQVXPage* page = pages.GetPage(0, page_no, ptTableIndex, false);
    EXPECT_EQ(page->GetData()[0], 0x40 + page_no);
    pages.PutPage(page);
  }
  // A freed file page's number is not handed out again.
  pages.RemovePage(0, 3);
  pages.ApplySessionPages(0);
  TQVXPage* next = pages.AddPage(0, ptTableIndex);
  EXPECT_EQ(next->PageNo(), 4);
  pages.PutPage(next);
  pages.CancelSessionPages(0);

  // Files disabled with a limit of 0: five pages still make no file.
  TQVXTemporaryPageManager in_memory(true, 0);
  for (int i = 0; i < 5; ++i) in_memory.PutPage(in_memory.AddPage(0, ptTableIndex));
  in_memory.CancelSessionPages(0);
  EXPECT_EQ(in_memory.FileStream(), nullptr);
}

class TemporaryTableTest : public ::testing::Test {
 protected:
  // Limits are set before CreateTable so the managers it makes pick them up; −1 keeps the
  // memory-derived default.
  TQVXTemporaryTableData& Create(bool disable_temp_files, int64_t record_limit, int64_t page_limit,
                                 bool with_index = true) {
    database_.ConnectSession(session_);
    TQVXCursorOpenOptions options;
    options.DisableTempFiles = disable_temp_files ? 1 : 0;
    cursor_ = std::make_unique<TestCursor>(session_, "Result", options);
    // The cast assumes the TEMP database hands back a TQVXTemporaryTableData for the cursor.
    table_ = static_cast<TQVXTemporaryTableData*>(&database_.GetTableData(*cursor_));
    table_->SetMemoryLimits(record_limit, page_limit);
    TQVXFieldDefs fields;
    AddFields(fields, {{"Reading", qftInteger}, {"Label", qftString, 40}});
    TQVXIndexDefs indexes;
    if (with_index) AddIndexDef(indexes, "ByReading", {{"Reading", true}});
    TQVXConstraintDefs constraints;
    table_->CreateTable(*cursor_, fields, indexes, constraints);
    // The layout comes before AllocateBuffers, which is sized from the cursor's DataSize.
    table_->InitCursorLayout(*cursor_);
    cursor_->AllocateBuffers(cursor_->DataSize());
    table_->OpenTable(*cursor_);
    return *table_;
  }
  void TearDown() override {
    // A test that never called Create has no table to close.
    if (table_ != nullptr) table_->CloseTable(*cursor_);
    database_.DisconnectSession(session_);
  }
  // The cursor's buffer holds a row of the reading.
  void Fill(int32_t reading) {
    cursor_->ClearRecord();
    const TQVXFieldDefs& fields = table_->FieldManager()->FieldDefs();
    SetRecordFieldData(0, fields, &reading, cursor_->RecordBuffer());
    const std::string label = "reading " + std::to_string(reading);
    SetRecordFieldData(1, fields, label.c_str(), cursor_->RecordBuffer());
  }
  void Insert(int32_t reading) {
    Fill(reading);
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
  }
  int32_t Reading() {
    int32_t value = 0;
    GetRecordFieldData(0, table_->FieldManager()->FieldDefs(), &value, cursor_->RecordBuffer());
    return value;
  }

  TQVXTemporaryDatabaseData database_;
  TQVXBaseSession session_;
  std::unique_ptr<TestCursor> cursor_;
  TQVXTemporaryTableData* table_ = nullptr;
};

TEST_F(TemporaryTableTest, AppendOnlyRecordsAndTheirNumbers) {
  TQVXTemporaryTableData& table = Create(false, -1, -1);
  // Inserted in this order, they become records 0, 1 and 2.
  for (int32_t reading : {30, 10, 20}) Insert(reading);
  EXPECT_FALSE(table.UpdateRecord(*cursor_));
  EXPECT_FALSE(table.DeleteRecord(*cursor_));
  // Keys are kept up row by row: an indexed table takes no rows in one go.
  EXPECT_EQ(table.AppendRecords(*cursor_, {cursor_->RecordBuffer()}), 0u);
  EXPECT_EQ(table.GetPhysicalRecordCount(nullptr), 3);
  // With no index selected the cursor moves in insertion order: from the end, gmPrior reaches
  // record 2, reading 20.
  cursor_->Last();
  ASSERT_EQ(table.GetRecord(*cursor_, gmPrior), grOK);
  EXPECT_EQ(Reading(), 20);
  EXPECT_EQ(table.GetRecord(*cursor_, gmNext), grEOF);
  // Physical numbers are 1-based and 0 is treated like 1, so this is record 0, reading 30.
  table.SetRecNoPhysical(*cursor_, 0);
  ASSERT_EQ(table.GetRecord(*cursor_, gmCurrent), grOK);
  EXPECT_EQ(Reading(), 30);
  EXPECT_EQ(table.GetRecNoPhysical(*cursor_), 1);
  // A second table in the same TEMP database, created with no fields, is refused with 10132.
  TestCursor no_fields(session_, "Nothing");
  TQVXTableData& empty = database_.GetTableData(no_fields);
  TQVXFieldDefs none;
  TQVXIndexDefs no_indexes;
  TQVXConstraintDefs no_constraints;
  EXPECT_EQ(
      EngineErrorOf([&] { empty.CreateTable(no_fields, none, no_indexes, no_constraints); }).NativeError(),
      10132);
}

TEST_F(TemporaryTableTest, RecordsAndIndexPagesSpillAndStillReadInOrder) {
  // Limits of 2 records and 2 pages force both managers to spill.
  TQVXTemporaryTableData& table = Create(false, 2, 2);
  std::vector<int32_t> readings;
  // The readings are scrambled rather than ascending, so only the index walk below puts them in
  // order.
  for (int32_t i = 0; i < 3000; ++i) readings.push_back((i * 7919) % 3001);
  for (int32_t reading : readings) Insert(reading);
  EXPECT_NE(table.TemporaryRecordManager()->FileStream(), nullptr);
  EXPECT_NE(table.TemporaryPageManager().FileStream(), nullptr);
  // Selecting the index makes the walk follow its key order instead of insertion order.
  cursor_->SetIndexID(table.IndexManager()->IndexDefs().GetIndexDef(0)->ObjectID());
  table.IndexManager()->GetIndex(cursor_->IndexID()).CheckIntegrity(0);
  std::sort(readings.rbegin(), readings.rend());  // a descending index
  cursor_->First();
  std::vector<int32_t> walked;
  while (table.GetRecord(*cursor_, gmNext) == grOK) walked.push_back(Reading());
  EXPECT_EQ(walked, readings);
}

TEST_F(TemporaryTableTest, RowsAppendedInOneGoReadAsRowsInsertedOneByOne) {
  // Five records stay in memory; the rest go to the file, after rows inserted one by one.
  TQVXTemporaryTableData& table = Create(false, 5, -1, false);
  Insert(100);
  std::vector<std::vector<uint8_t>> buffers;
  for (int32_t reading = 1; reading <= 12; ++reading) {
    Fill(reading);
    // Each row is a copy of the cursor's buffer, in the layout AppendRecords expects.
    buffers.emplace_back(cursor_->RecordBuffer(), cursor_->RecordBuffer() + cursor_->RecordBufferSize());
  }
  std::vector<const uint8_t*> rows;
  for (const std::vector<uint8_t>& buffer : buffers) rows.push_back(buffer.data());
  // The batch becomes records 1 to 12: 1 to 4 fill the block and 5 to 12 go to the file.
  ASSERT_EQ(table.AppendRecords(*cursor_, rows), rows.size());
  EXPECT_EQ(table.GetRecNoPhysical(*cursor_), 13) << "the cursor stands on the last row appended";
  // Record 13, a single insert after the batch, writes the pending record 12 and takes its place.
  Insert(200);
  EXPECT_EQ(table.TemporaryRecordManager()->RecordsInMemory(), 5);
  EXPECT_NE(table.TemporaryRecordManager()->FileStream(), nullptr);
  std::vector<int32_t> walked;
  cursor_->First();
  while (table.GetRecord(*cursor_, gmNext) == grOK) walked.push_back(Reading());
  // Single inserts and batch rows read back in one insertion order across memory and file.
  EXPECT_EQ(walked, (std::vector<int32_t>{100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 200}));
}

TEST_F(TemporaryTableTest, DisabledTemporaryFilesKeepEverythingInMemory) {
  // Files disabled with both limits at 2: all 2000 rows stay in memory, and the page manager makes
  // no file either.
  TQVXTemporaryTableData& table = Create(true, 2, 2);
  for (int32_t i = 0; i < 2000; ++i) Insert(i);
  EXPECT_EQ(table.TemporaryRecordManager()->FileStream(), nullptr);
  EXPECT_EQ(table.TemporaryPageManager().FileStream(), nullptr);
  EXPECT_EQ(table.GetPhysicalRecordCount(nullptr), 2000);
}

}  // namespace
}  // namespace qvx
