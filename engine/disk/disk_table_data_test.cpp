// Disk tables in one process: the files a new table gets (definitions that Python's zlib
// inflates to the managers' streams, the counters layout), checked counters, opening, deleting,
// emptying and renaming, record changes with BLOBs and indexes that survive a reopen, and
// transactions committed and rolled back.
#include "engine/disk/disk_table_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/testing/engine_error_test_support.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/testing/disk_table_test_support.h"
#include "engine/storage/internal_file_header.h"
#include "engine/storage/internal_transacted_file.h"
#include "engine/storage/page_header.h"
#include "engine/storage/page_type.h"
#include "engine/storage/testing/storage_test_support.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/engine_options.h"
#include "engine/table/record_condition.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

using testing::AddBlobField;
using testing::AddFields;
using testing::AddIndexDef;
using testing::DiskTableFixture;
using testing::EngineErrorOf;
using testing::TestCursor;

constexpr char kPath[] = "/fleet/engine_oil.qvx";
constexpr char kTable[] = "Samples";

// Samples of drained cylinder oil: a unique id, the unit they came from, a short note kept on a
// shared BLOB page and a lab report that takes pages of its own.
void SampleFields(TQVXFieldDefs& fields) {
  AddFields(fields, {{"Id", qftInteger}, {"Unit", qftString, 20}});
  AddBlobField(fields, "Note");
  AddBlobField(fields, "Report");
}

void SampleIndexes(TQVXIndexDefs& indexes) {
  AddIndexDef(indexes, "ById", {{"Id"}}, true);
  AddIndexDef(indexes, "ByUnit", {{"Unit"}});
}

struct Sample {
  std::string unit;
  std::string note;
  std::string report;
  friend bool operator==(const Sample&, const Sample&) = default;
};

std::string Bytes(uint32_t seed, size_t size) {
  std::minstd_rand random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

class DiskTableTest : public ::testing::Test {
 protected:
  DiskTableTest() : file_system_(clock_) { Reopen(); }

  void Reopen() {
    fixture_.reset();
    fixture_ = std::make_unique<DiskTableFixture>(file_system_, kPath);
  }
  DiskTableFixture& F() { return *fixture_; }

  void CreateSamples() {
    TQVXFieldDefs fields;
    SampleFields(fields);
    TQVXIndexDefs indexes;
    SampleIndexes(indexes);
    F().Create(kTable, fields, indexes);
  }

  void Insert(TestCursor& cursor, int32_t id, const Sample& sample) {
    F().NewRecord(cursor);
    F().Set(cursor, "Id", id);
    F().SetText(cursor, "Unit", sample.unit);
    if (sample.note != "<null>") F().SetBlob(cursor, "Note", sample.note);
    if (sample.report != "<null>") F().SetBlob(cursor, "Report", sample.report);
    ASSERT_TRUE(F().TableOf(cursor).InsertRecord(cursor));
  }

  // Puts the cursor on the record with the id (physical order).
  bool Seek(TestCursor& cursor, int32_t id) {
    TQVXDiskTableData& table = F().TableOf(cursor);
    cursor.SetIndexID(-1);
    cursor.First();
    while (table.GetRecord(cursor, gmNext) == grOK) {
      if (F().Get<int32_t>(cursor, "Id") == id) return true;
    }
    return false;
  }

  // Every record in physical order and in both index orders equals the model.
  void ExpectTableEquals(TestCursor& cursor, const std::map<int32_t, Sample>& model) {
    std::map<int32_t, Sample> seen;
    cursor.SetIndexID(-1);
    F().Walk(cursor, [&](TestCursor& c) {
      const int32_t id = F().Get<int32_t>(c, "Id");
      EXPECT_EQ(seen.count(id), 0u) << "record " << id << " twice";
      seen[id] = Sample{F().GetText(c, "Unit"), F().GetBlob(c, "Note"), F().GetBlob(c, "Report")};
    });
    EXPECT_TRUE(seen == model);

    std::vector<int32_t> by_id;
    cursor.SetIndexID(F().IndexID(cursor, "ById"));
    F().Walk(cursor, [&](TestCursor& c) { by_id.push_back(F().Get<int32_t>(c, "Id")); });
    std::vector<int32_t> expected_ids;
    for (const auto& [id, sample] : model) expected_ids.push_back(id);
    EXPECT_EQ(by_id, expected_ids);

    std::vector<std::string> by_unit;
    cursor.SetIndexID(F().IndexID(cursor, "ByUnit"));
    F().Walk(cursor, [&](TestCursor& c) { by_unit.push_back(F().GetText(c, "Unit")); });
    std::vector<std::string> expected_units;
    for (const auto& [id, sample] : model) expected_units.push_back(sample.unit);
    std::sort(expected_units.begin(), expected_units.end());
    EXPECT_EQ(by_unit, expected_units);
    cursor.SetIndexID(-1);

    EXPECT_EQ(F().TableOf(cursor).GetPhysicalRecordCount(&cursor), static_cast<int64_t>(model.size()));
  }

  // The counters file's content, read as a reader from outside would.
  std::vector<uint8_t> Counters(TQVXDiskTableData& table) {
    TQVXInternalDBTransactedAccessFile file(F().Pages(), ptTableMostUpdated);
    file.OpenFile(table.CountersFileStartPage());
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetFileSize(0)));
    file.ReadFile(0, bytes.data(), static_cast<int32_t>(bytes.size()), true);
    return bytes;
  }

  rtl::FakeClock clock_;
  rtl::TestFileSystem file_system_;
  std::unique_ptr<DiskTableFixture> fixture_;
};

// --- creating ---

TEST_F(DiskTableTest, DefinitionsAreStoredAsZlibThatPythonInflatesToTheManagersStreams) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  CreateSamples();
  TestCursor& cursor = F().Open(kTable);
  TQVXDiskTableData& table = F().TableOf(cursor);

  // The managers' stream forms, in the order the definitions file keeps them.
  rtl::TMemoryStream expected;
  table.FieldManager()->FieldDefs().SaveToStream(expected);
  table.IndexManager()->SaveToStream(expected);
  table.ConstraintManager()->SaveToStream(expected);
  table.DiskRecordManager()->SaveToStream(expected);
  table.BlobManager()->SaveToStream(expected);

  // The stored bytes, straight from the file: the internal file's header on the first page,
  // then the chain linked through the page headers.
  const std::string file = file_system_.Contents(kPath);
  const int32_t data_size = F().Pages().PageDataSize();
  int32_t page_no = table.DefinitionsFileStartPage();
  auto page_data = [&](int32_t page) {
    return reinterpret_cast<const uint8_t*>(file.data()) + F().Pages().GetPageOffset(page) + 40;
  };
  const internal_file::Header header = internal_file::LoadHeader(page_data(page_no));
  ASSERT_EQ(header.compression, caZlib);
  ASSERT_EQ(header.file_size, static_cast<int32_t>(expected.Bytes().size()));
  std::string stored;
  int32_t offset = internal_file::kHeaderSize;
  while (static_cast<int32_t>(stored.size()) < header.stored_size) {
    const int32_t take =
        std::min(header.stored_size - static_cast<int32_t>(stored.size()), data_size - offset);
    stored.append(reinterpret_cast<const char*>(page_data(page_no)) + offset, static_cast<size_t>(take));
    page_no = rtl::LoadLEInt32(page_data(page_no) - 40 + page_header::kNextPageOffset);
    offset = 0;
  }

  testing::TempFolder folder;
  const std::string stored_path = folder.File("definitions.z");
  const std::string expected_path = folder.File("definitions.bin");
  std::ofstream(stored_path, std::ios::binary)
      .write(stored.data(), static_cast<std::streamsize>(stored.size()));
  std::ofstream(expected_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(expected.Bytes().data()),
             static_cast<std::streamsize>(expected.Bytes().size()));
  const std::string command =
      "/usr/bin/python3 -c \"import zlib,sys; a=zlib.decompress(open(sys.argv[1],'rb').read()); "
      "sys.exit(0 if a == open(sys.argv[2],'rb').read() else 1)\" " +
      stored_path + " " + expected_path;
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(DiskTableTest, CountersHoldTheAutoincValuesThenTheChangeStampAndTheRecordCount) {
  CreateSamples();
  TestCursor& cursor = F().Open(kTable);
  TQVXDiskTableData& table = F().TableOf(cursor);
  std::vector<uint8_t> counters = Counters(table);
  ASSERT_EQ(counters.size(), 4u + 4 * 8 + 8);
  EXPECT_EQ(rtl::LoadLEInt32(counters.data()), 4);
  EXPECT_EQ(rtl::LoadLEInt32(counters.data() + 36 + 4), 0);

  for (int32_t id = 1; id <= 3; ++id) Insert(cursor, id, {"U1", "<null>", "<null>"});
  counters = Counters(table);
  EXPECT_EQ(rtl::LoadLEInt32(counters.data() + 36), table.RecordManager()->ChangeStamp());
  EXPECT_EQ(rtl::LoadLEInt32(counters.data() + 36 + 4), 3);
  EXPECT_EQ(table.TableChangeStamp(), table.RecordManager()->ChangeStamp());
}

TEST_F(DiskTableTest, ATableWithoutFieldsIsRefused) {
  EXPECT_EQ(EngineErrorOf([&] { F().Create(kTable, TQVXFieldDefs{}); }).NativeError(), 20128);
  std::vector<std::string> names;
  F().Database().GetTableNames(names);
  EXPECT_TRUE(names.empty());
}

// Counters written by someone else: every length and count is checked before it is used.
TEST_F(DiskTableTest, DamagedCountersRaiseEngineErrors) {
  struct Case {
    const char* what;
    int32_t n;
    int32_t size;
    int32_t error;
  };
  const Case cases[] = {
      {"N disagrees with the field count", 3, 4 + 4 * 8 + 8, 20362},
      {"N claims more values than there are bytes", 1000, 4 + 4 * 8 + 8, 20362},
      {"no room for the record count", 4, 4 + 4 * 8 + 4, 20361},
      {"shorter than N itself", 4, 2, 20361},
      {"longer than a table of four fields may have", 4, (4 * 8 + 8) * 4 + 1, 20360},
  };
  CreateSamples();
  int32_t counters_page = -1;
  {
    TestCursor& cursor = F().Open(kTable);
    counters_page = F().TableOf(cursor).CountersFileStartPage();
    F().Close(cursor);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(static_cast<size_t>(c.size), 0);
    if (c.size >= 4) rtl::StoreLEInt32(bytes.data(), c.n);
    TQVXInternalDBTransactedAccessFile file(F().Pages(), ptTableMostUpdated);
    file.OpenFile(counters_page);
    file.WriteFile(-2, bytes.data(), c.size, caNone, 0);
    F().Pages().ApplySessionPages(-2);
    EXPECT_EQ(EngineErrorOf([&] { F().Open(kTable); }).NativeError(), c.error);
  }
}

TEST_F(DiskTableTest, ATableNameTakenAlreadyLeavesTheFileAndTheOtherTableAsTheyWere) {
  CreateSamples();
  {
    TestCursor& cursor = F().Open(kTable);
    Insert(cursor, 1, {"U", "kept", "kept"});
    F().Close(cursor);
  }
  const int32_t pages = F().Pages().GetPageCount();
  TQVXFieldDefs fields;
  AddFields(fields, {{"Other", qftInteger}});
  TestCursor archive_finder(F().Session(), "Archive");
  TQVXDiskTableData& archive = F().TableOf(archive_finder);
  TestCursor creator(F().Session(), kTable);  // the same name, met only when the table list is asked
  EXPECT_EQ(EngineErrorOf([&] { archive.CreateTable(creator, fields, {}, {}); }).NativeError(), 30395);
  EXPECT_FALSE(F().Pages().HasUncommittedPages());
  EXPECT_EQ(F().Pages().GetPageCount(), pages);
  // Through the open table's own object: its cursors keep working.
  TestCursor& open = F().Open(kTable);
  TestCursor again(F().Session(), kTable);
  EXPECT_EQ(EngineErrorOf([&] { F().TableOf(again).CreateTable(again, fields, {}, {}); }).NativeError(),
            30395);
  ExpectTableEquals(open, {{1, {"U", "kept", "kept"}}});
  Reopen();
  TestCursor& cursor = F().Open(kTable);
  ExpectTableEquals(cursor, {{1, {"U", "kept", "kept"}}});
}

// --- opening, deleting, emptying, renaming ---

TEST_F(DiskTableTest, ExclusiveOpenBesideAnotherCursorOfTheProcessIsRefused) {
  CreateSamples();
  TestCursor& shared = F().Open(kTable);
  EXPECT_EQ(EngineErrorOf([&] { F().Open(kTable, true); }).NativeError(), 20242);
  // The refused cursor left no trace: the table is still open once, and closes cleanly.
  EXPECT_EQ(F().TableOf(shared).OpenCursorCount(), 1);
  F().Close(shared);
  TestCursor& exclusive = F().Open(kTable, true);
  EXPECT_TRUE(F().TableOf(exclusive).OpenedExclusively());
  TestCursor& second = F().Open(kTable);  // the process's own cursors may join an exclusive open
  EXPECT_EQ(F().TableOf(second).OpenCursorCount(), 2);
}

TEST_F(DiskTableTest, DeleteRemovesTheTableAndFreesItsPages) {
  CreateSamples();
  const int32_t pages_before = F().Pages().GetPageCount();
  {
    TestCursor& cursor = F().Open(kTable);
    for (int32_t id = 1; id <= 50; ++id)
      Insert(cursor, id, {"U" + std::to_string(id % 3), "n", Bytes(id, 9000)});
    F().Close(cursor);
  }
  TestCursor deleter(F().Session(), kTable);
  F().TableOf(deleter).DeleteTable(&deleter, false);
  std::vector<std::string> names;
  F().Database().GetTableNames(names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(EngineErrorOf([&] { F().Open(kTable); }).NativeError(), 30396);
  // Every page of the table went back: the file holds no more pages than before the table.
  EXPECT_LT(F().Pages().GetPageCount(), pages_before);
}

TEST_F(DiskTableTest, EmptyLeavesNoRecordsIndexEntriesOrBlobs) {
  CreateSamples();
  const int32_t pages_before = F().Pages().GetPageCount();
  {
    TestCursor& cursor = F().Open(kTable);
    for (int32_t id = 1; id <= 20; ++id) Insert(cursor, id, {"U", "note", Bytes(id, 6000)});
    F().Close(cursor);
  }
  EXPECT_GT(F().Pages().GetPageCount(), pages_before + 20);
  TestCursor emptier(F().Session(), kTable);
  F().TableOf(emptier).EmptyTable(&emptier);
  // The records' and values' pages went back; the table's own structures stay.
  EXPECT_EQ(F().Pages().GetPageCount(), pages_before);
  Reopen();
  TestCursor& cursor = F().Open(kTable);
  ExpectTableEquals(cursor, {});
  Insert(cursor, 1, {"U", "again", "again"});
  ExpectTableEquals(cursor, {{1, {"U", "again", "again"}}});
}

TEST_F(DiskTableTest, RenameChangesTheTableListAndTheOldNameNoLongerOpens) {
  CreateSamples();
  {
    TestCursor& cursor = F().Open(kTable);
    Insert(cursor, 7, {"U7", "note", "report"});
    F().Close(cursor);
  }
  TestCursor renamer(F().Session(), kTable);
  F().TableOf(renamer).RenameTable("OilSamples", &renamer);
  std::vector<std::string> names;
  F().Database().GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"OilSamples"});
  Reopen();
  EXPECT_EQ(EngineErrorOf([&] { F().Open(kTable); }).NativeError(), 30396);
  TestCursor& cursor = F().Open("OilSamples");
  ExpectTableEquals(cursor, {{7, {"U7", "note", "report"}}});
  // The table's object stays while a cursor has it, and after it for the next open (a
  // single-user file changes only through it); the database's close lets it go.
  TQVXDiskTableData& table = F().TableOf(cursor);
  EXPECT_FALSE(table.FreeIfUnused());
  F().Close(cursor);
  const int32_t tables = F().Database().TableCount();
  EXPECT_TRUE(table.KeptForNextOpen());
  EXPECT_FALSE(table.FreeIfUnused());
  EXPECT_EQ(F().Database().TableCount(), tables);
}

TEST_F(DiskTableTest, RenameToATakenNameLeavesBothTables) {
  CreateSamples();
  TQVXFieldDefs fields;
  AddFields(fields, {{"Other", qftInteger}});
  F().Create("Archive", fields);
  TestCursor renamer(F().Session(), kTable);
  EXPECT_EQ(EngineErrorOf([&] { F().TableOf(renamer).RenameTable("archive", &renamer); }).NativeError(),
            20190);
  EXPECT_EQ(F().TableOf(renamer).TableName(), kTable);
  EXPECT_FALSE(F().Pages().HasUncommittedPages());
  std::vector<std::string> names;
  F().Database().GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{kTable, "Archive"}));
  F().Open(kTable);
  F().Open("Archive");
}

TEST_F(DiskTableTest, RenameWhileAnotherCursorHasTheTableIsRefused) {
  CreateSamples();
  F().Open(kTable);
  TestCursor renamer(F().Session(), kTable);
  EXPECT_EQ(EngineErrorOf([&] { F().TableOf(renamer).RenameTable("OilSamples", &renamer); }).NativeError(),
            20242);
  std::vector<std::string> names;
  F().Database().GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{kTable});
}

// --- records ---

TEST_F(DiskTableTest, InsertUpdateAndDeleteWithBlobsAndIndexesSurviveAReopen) {
  CreateSamples();
  std::map<int32_t, Sample> model;
  {
    TestCursor& cursor = F().Open(kTable);
    for (int32_t id = 1; id <= 60; ++id) {
      Sample sample{"U" + std::to_string(id % 7), id % 4 == 0 ? "<null>" : "note " + std::to_string(id),
                    id % 3 == 0 ? Bytes(id, 5000 + 997 * id) : "<null>"};
      Insert(cursor, id, sample);
      model[id] = sample;
    }
    // Updates: a small value grows large, a large one shrinks, a null gets a value and the
    // indexed unit changes.
    for (int32_t id : {3, 4, 5, 30}) {
      ASSERT_TRUE(Seek(cursor, id));
      Sample& sample = model[id];
      sample.unit = "Z" + std::to_string(id);
      sample.note = Bytes(1000 + id, id == 4 ? 4031 : 4032);
      sample.report = id == 3 ? "short" : Bytes(2000 + id, 12000);
      F().SetText(cursor, "Unit", sample.unit);
      F().SetBlob(cursor, "Note", sample.note);
      F().SetBlob(cursor, "Report", sample.report);
      ASSERT_TRUE(F().TableOf(cursor).UpdateRecord(cursor));
    }
    for (int32_t id : {1, 9, 33, 60}) {
      ASSERT_TRUE(Seek(cursor, id));
      ASSERT_TRUE(F().TableOf(cursor).DeleteRecord(cursor));
      model.erase(id);
    }
    ExpectTableEquals(cursor, model);
  }
  Reopen();
  TestCursor& cursor = F().Open(kTable);
  ExpectTableEquals(cursor, model);
}

// A scan that reads record pages ahead, with another table's pages between its own and a cache
// too small to keep them, sees what a plain scan sees in fewer reads of the file; a change this
// process commits midway reaches the rest of the scan.
TEST_F(DiskTableTest, AScanReadingAheadSeesWhatAPlainScanSeesAndChangesMadeMeanwhile) {
  TQVXFieldDefs fields;
  AddFields(fields, {{"Id", qftInteger}, {"Unit", qftString, 200}});
  F().Create(kTable, fields);
  F().Create("Readings", fields);
  {
    TestCursor& samples = F().Open(kTable);
    TestCursor& readings = F().Open("Readings");
    for (int32_t id = 1; id <= 400; ++id) {
      for (TestCursor* cursor : {&samples, &readings}) {
        F().NewRecord(*cursor);
        F().Set(*cursor, "Id", id);
        F().SetText(*cursor, "Unit", "U" + std::to_string(id));
        ASSERT_TRUE(F().TableOf(*cursor).InsertRecord(*cursor));
      }
    }
  }
  Reopen();
  F().Pages().SetCacheCapacity(4);
  TestCursor& cursor = F().Open(kTable);
  TQVXDiskTableData& table = F().TableOf(cursor);
  const auto reads = [&] { return file_system_.CallCount(rtl::FileOperation::Read); };
  // The records in physical order; change_at_id runs change() when the scan stands there.
  const auto scan = [&](int32_t change_at_id, const std::function<void()>& change) {
    std::vector<std::string> seen;
    F().Walk(cursor, [&](TestCursor& c) {
      const int32_t id = F().Get<int32_t>(c, "Id");
      seen.push_back(std::to_string(id) + "=" + F().GetText(c, "Unit"));
      if (id == change_at_id) change();
    });
    return seen;
  };

  const int64_t before_plain = reads();
  const std::vector<std::string> plain = scan(0, {});
  const int64_t plain_reads = reads() - before_plain;
  ASSERT_EQ(plain.size(), 400u);
  ASSERT_GT(plain_reads, 20) << "the scan reads its pages from the file";

  table.DiskRecordManager()->BeginReadAhead(TQVXEngineOptions().RecordReadAheadBytes);
  const int64_t before_ahead = reads();
  EXPECT_EQ(scan(0, {}), plain);
  EXPECT_LT((reads() - before_ahead) * 3, plain_reads);

  // Another cursor of the process changes a record further on, committed at once.
  std::vector<std::string> changed = plain;
  changed[299] = "300=changed";
  EXPECT_EQ(scan(100,
                 [&] {
                   TestCursor& writer = F().Open(kTable);
                   ASSERT_TRUE(Seek(writer, 300));
                   F().SetText(writer, "Unit", "changed");
                   ASSERT_TRUE(F().TableOf(writer).UpdateRecord(writer));
                   F().Close(writer);
                 }),
            changed);
  table.DiskRecordManager()->EndReadAhead();
  EXPECT_EQ(scan(0, {}), changed);
}

// Where two or more pages of other tables lie between a table's own (three tables filled in
// turn, as a vessel's samples and their readings are), reading them ahead only copies bytes the
// scan throws away: the scan reads no more bytes than a plain scan does.
TEST_F(DiskTableTest, AScanReadingAheadReadsNoRunOfAnotherTablesPages) {
  TQVXFieldDefs fields;
  AddFields(fields, {{"Id", qftInteger}, {"Unit", qftString, 200}});
  const std::vector<std::string> names = {kTable, "Readings", "Remarks"};
  for (const std::string& name : names) F().Create(name, fields);
  {
    std::vector<TestCursor*> cursors;
    for (const std::string& name : names) cursors.push_back(&F().Open(name));
    for (int32_t id = 1; id <= 300; ++id) {
      for (TestCursor* cursor : cursors) {
        F().NewRecord(*cursor);
        F().Set(*cursor, "Id", id);
        F().SetText(*cursor, "Unit", "U" + std::to_string(id));
        ASSERT_TRUE(F().TableOf(*cursor).InsertRecord(*cursor));
      }
    }
  }
  Reopen();
  F().Pages().SetCacheCapacity(4);
  TestCursor& cursor = F().Open(kTable);
  const auto scan_bytes = [&] {
    const int64_t before = file_system_.BytesRead();
    int32_t rows = 0;
    F().Walk(cursor, [&](TestCursor&) { ++rows; });
    EXPECT_EQ(rows, 300);
    return file_system_.BytesRead() - before;
  };
  const int64_t plain = scan_bytes();
  F().TableOf(cursor).DiskRecordManager()->BeginReadAhead(TQVXEngineOptions().RecordReadAheadBytes);
  EXPECT_LE(scan_bytes(), plain);
  F().TableOf(cursor).DiskRecordManager()->EndReadAhead();
}

TEST_F(DiskTableTest, ATransactionCommitsAllItsRowsAndARollbackLeavesTheTableAsItWas) {
  CreateSamples();
  std::map<int32_t, Sample> model;
  TQVXBaseSession& session = F().Session();
  {
    TestCursor& cursor = F().Open(kTable);
    session.SetInTransaction(true);
    for (int32_t id = 1; id <= 400; ++id) {
      Sample sample{"U" + std::to_string(id % 11), "n" + std::to_string(id),
                    id % 50 == 0 ? Bytes(id, 9000) : "<null>"};
      Insert(cursor, id, sample);
      model[id] = sample;
    }
    F().Database().Commit(session.SessionID(), true);
    session.SetInTransaction(false);
  }
  Reopen();
  TQVXBaseSession& reconnected = F().Session();
  TestCursor& cursor = F().Open(kTable);
  TQVXDiskTableData& table = F().TableOf(cursor);
  ExpectTableEquals(cursor, model);
  const std::vector<uint8_t> counters_before = Counters(table);

  reconnected.SetInTransaction(true);
  for (int32_t id = 401; id <= 700; ++id) Insert(cursor, id, {"R", "rolled back", Bytes(id, 7000)});
  for (int32_t id : {2, 100, 250}) {
    ASSERT_TRUE(Seek(cursor, id));
    ASSERT_TRUE(table.DeleteRecord(cursor));
  }
  ASSERT_TRUE(Seek(cursor, 50));
  F().SetText(cursor, "Unit", "changed");
  F().SetBlob(cursor, "Report", "changed");
  ASSERT_TRUE(table.UpdateRecord(cursor));
  F().Database().Rollback(reconnected.SessionID());
  reconnected.SetInTransaction(false);

  ExpectTableEquals(cursor, model);
  EXPECT_EQ(Counters(table), counters_before);
  Reopen();
  TestCursor& reopened = F().Open(kTable);
  ExpectTableEquals(reopened, model);
}

// A table created inside the transaction that fills it opens there on what its creation made,
// without reading its definitions back: the rows, BLOBs, index entries and counters must be those
// of a table read from the file, after a commit and after a rollback alike.
TEST_F(DiskTableTest, ATableCreatedInATransactionOpensThereOnWhatItsCreationMade) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    const std::string name = commit ? "Committed" : "RolledBack";
    TQVXBaseSession& session = F().Session();
    session.SetInTransaction(true);
    TQVXFieldDefs fields;
    SampleFields(fields);
    TQVXIndexDefs indexes;
    SampleIndexes(indexes);
    EXPECT_TRUE(F().Create(name, fields, indexes).KeptForTransaction());
    std::map<int32_t, Sample> model;
    {
      TestCursor& cursor = F().Open(name);
      for (int32_t id = 1; id <= 300; ++id) {
        Sample sample{"U" + std::to_string(id % 7), "n" + std::to_string(id),
                      id % 60 == 0 ? Bytes(id, 9000) : "<null>"};
        Insert(cursor, id, sample);
        model[id] = sample;
      }
      ExpectTableEquals(cursor, model);
      F().Close(cursor);
    }
    if (!commit) {
      // The rows go; the table stays, empty, and reaches the file with the next commit.
      F().Database().Rollback(session.SessionID());
      model.clear();
    }
    F().Database().Commit(session.SessionID(), true);
    session.SetInTransaction(false);
    {
      TestCursor& cursor = F().Open(name);
      ExpectTableEquals(cursor, model);
      F().Close(cursor);
    }
    Reopen();
    TestCursor& reopened = F().Open(name);
    ExpectTableEquals(reopened, model);
    const Sample later{"U8", "after the reopen", "<null>"};
    Insert(reopened, 1000, later);
    model[1000] = later;
    ExpectTableEquals(reopened, model);
    F().Close(reopened);
  }
}

// A failure while a table's pages are being freed leaves the table listed, whole and usable.
TEST_F(DiskTableTest, ADeleteThatFailsLeavesTheTableListedAndIntact) {
  CreateSamples();
  std::map<int32_t, Sample> model;
  int32_t index_root = -1;
  {
    TestCursor& cursor = F().Open(kTable);
    for (int32_t id = 1; id <= 30; ++id) {
      model[id] = {"U" + std::to_string(id % 5), "n", "r"};
      Insert(cursor, id, model[id]);
    }
    index_root = F().TableOf(cursor).IndexManager()->IndexDefs().FindIndexDef("ByUnit")->RootPageNo();
  }
  F().Disconnect();
  // The unit index's root page now claims to be a record page.
  std::string bytes = file_system_.Contents(kPath);
  const int64_t offset = 380 + static_cast<int64_t>(index_root) * 4096 + page_header::kPageTypeOffset;
  rtl::StoreLE16(reinterpret_cast<uint8_t*>(bytes.data()) + offset, ptTableRecord);
  file_system_.WriteFile(kPath, bytes);
  F().Connect();

  TestCursor deleter(F().Session(), kTable);
  EXPECT_NE(EngineErrorOf([&] { F().TableOf(deleter).DeleteTable(&deleter, false); }).NativeError(), 0);
  std::vector<std::string> names;
  F().Database().GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{kTable});
  EXPECT_FALSE(F().Pages().HasUncommittedPages());

  Reopen();
  TestCursor& cursor = F().Open(kTable);
  std::map<int32_t, Sample> seen;
  EXPECT_EQ(F().Walk(cursor,
                     [&](TestCursor& c) {
                       seen[F().Get<int32_t>(c, "Id")] = {F().GetText(c, "Unit"), F().GetBlob(c, "Note"),
                                                          F().GetBlob(c, "Report")};
                     }),
            30);
  EXPECT_TRUE(seen == model);
}

// A disk that fills up while an insert commits: the insert reports why, and the table, its
// counters and the file stay as they were; the next insert works.
TEST_F(DiskTableTest, AnInsertThatCannotCommitLeavesTheTableAndItsCountersAsTheyWere) {
  CreateSamples();
  TestCursor& cursor = F().Open(kTable);
  TQVXDiskTableData& table = F().TableOf(cursor);
  std::map<int32_t, Sample> model;
  for (int32_t id = 1; id <= 5; ++id) {
    model[id] = {"U", "n", Bytes(id, 5000)};
    Insert(cursor, id, model[id]);
  }
  const std::vector<uint8_t> counters_before = Counters(table);
  const int32_t stamp_before = table.RecordManager()->ChangeStamp();

  file_system_.InjectFault(rtl::FileOperation::Write, file_system_.CallCount(rtl::FileOperation::Write) + 1,
                           rtl::FileFault::NoSpace());
  F().NewRecord(cursor);
  F().Set(cursor, "Id", 6);
  F().SetText(cursor, "Unit", "U");
  F().SetBlob(cursor, "Report", Bytes(6, 9000));
  EXPECT_ANY_THROW(table.InsertRecord(cursor));
  file_system_.ClearFaults();
  EXPECT_FALSE(F().Pages().HasUncommittedPages());
  EXPECT_EQ(table.RecordManager()->RecordCount(), 5);
  EXPECT_EQ(table.RecordManager()->ChangeStamp(), stamp_before);
  EXPECT_EQ(Counters(table), counters_before);
  ExpectTableEquals(cursor, model);

  model[7] = {"U", "after", "the disk had room again"};
  Insert(cursor, 7, model[7]);
  Reopen();
  TestCursor& reopened = F().Open(kTable);
  ExpectTableEquals(reopened, model);
}

// Counters that disagree with the pages: a normal open takes them as they are, an open for
// repair rebuilds the record page index from the pages and saves what it found.
TEST_F(DiskTableTest, AnOpenForRepairRebuildsTheRecordCountFromThePages) {
  CreateSamples();
  int32_t counters_page = -1;
  {
    TestCursor& cursor = F().Open(kTable);
    for (int32_t id = 1; id <= 300; ++id)
      Insert(cursor, id, {"U" + std::to_string(id % 9), "<null>", "<null>"});
    counters_page = F().TableOf(cursor).CountersFileStartPage();
    std::vector<uint8_t> counters = Counters(F().TableOf(cursor));
    rtl::StoreLEInt32(counters.data() + counters.size() - 4, 999);
    F().Close(cursor);
    TQVXInternalDBTransactedAccessFile file(F().Pages(), ptTableMostUpdated);
    file.OpenFile(counters_page);
    file.WriteFile(-2, counters.data(), static_cast<int32_t>(counters.size()), caNone, 0);
    F().Pages().ApplySessionPages(-2);
  }
  Reopen();
  {
    TestCursor& cursor = F().Open(kTable);
    EXPECT_EQ(F().TableOf(cursor).GetPhysicalRecordCount(&cursor), 999);
    F().Close(cursor);
  }
  TestCursor& repaired = F().Open(kTable, false, 0, true);
  TQVXDiskTableData& table = F().TableOf(repaired);
  EXPECT_EQ(table.GetPhysicalRecordCount(&repaired), 300);
  EXPECT_EQ(F().Walk(repaired, [](TestCursor&) {}), 300);
  const std::vector<uint8_t> counters = Counters(table);
  EXPECT_EQ(rtl::LoadLEInt32(counters.data() + counters.size() - 4), 300);
}

// Stored BLOB bytes copied between tables as they are, without a stream.
TEST_F(DiskTableTest, BlobDataCopiesBetweenTablesAsStored) {
  CreateSamples();
  {
    TQVXFieldDefs fields;
    SampleFields(fields);
    F().Create("Archive", fields);
  }
  TestCursor& source = F().Open(kTable);
  std::map<int32_t, Sample> model;
  for (int32_t id = 1; id <= 6; ++id) {
    model[id] = {"U", id == 3 ? "<null>" : "note " + std::to_string(id), Bytes(id, 1000 * id * id)};
    Insert(source, id, model[id]);
  }
  TestCursor& target = F().Open("Archive");
  TQVXDiskTableData& from = F().TableOf(source);
  TQVXDiskTableData& to = F().TableOf(target);
  F().Walk(source, [&](TestCursor& c) {
    F().NewRecord(target);
    F().Set(target, "Id", F().Get<int32_t>(c, "Id"));
    F().SetText(target, "Unit", F().GetText(c, "Unit"));
    for (const char* field : {"Note", "Report"}) {
      TQVXBLOBHeader header;
      TQVXValueBuffer data;
      from.GetBlobData(&c, F().FieldNo(c, field), c.RecordBuffer(), header, data);
      to.SetBlobData(&target, F().FieldNo(target, field), target.RecordBuffer(), header, data.Data());
    }
    ASSERT_TRUE(to.InsertRecord(target));
  });
  std::map<int32_t, Sample> copied;
  F().Walk(target, [&](TestCursor& c) {
    copied[F().Get<int32_t>(c, "Id")] = {F().GetText(c, "Unit"), F().GetBlob(c, "Note"),
                                         F().GetBlob(c, "Report")};
  });
  EXPECT_TRUE(copied == model);
}

// A value past the temporary streams' memory limit spills into a temporary file of the
// database's own file system, where the crash and fault tests reach it.
TEST_F(DiskTableTest, LargeBlobSpillsIntoATemporaryFileOfTheDatabasesFileSystem) {
  CreateSamples();
  TestCursor& cursor = F().Open(kTable);
  const std::string report = Bytes(7, 3 * 1024 * 1024 / 2);
  file_system_.ResetCallCounts();
  Insert(cursor, 1, {"U", "a short note", report});
  EXPECT_EQ(file_system_.CallCount(rtl::FileOperation::Open), 1) << "the written value's temporary file";
  ASSERT_TRUE(Seek(cursor, 1));
  EXPECT_TRUE(F().GetBlob(cursor, "Report") == report);
  // The next spill fails there, and the read says so.
  ASSERT_TRUE(Seek(cursor, 1));
  file_system_.InjectFault(rtl::FileOperation::Open, file_system_.CallCount(rtl::FileOperation::Open) + 1,
                           rtl::FileFault::Error(ENOSPC));
  EXPECT_THROW(F().GetBlob(cursor, "Report"), rtl::EOSError);
}

// A stored value whose item claims a negative size (a damaged page) is refused when it is
// opened, and the value it cached is let go.
TEST_F(DiskTableTest, AStoredBlobWithANegativeSizeIsRefusedWhenOpened) {
  CreateSamples();
  TQVXBlobRef ref;
  {
    TestCursor& cursor = F().Open(kTable);
    Insert(cursor, 1, {"U", "a short note", "<null>"});
    ASSERT_TRUE(Seek(cursor, 1));
    ref = TQVXBlobRef::Load(cursor.RecordBuffer() +
                            F().Fields(cursor).GetFieldDef(F().FieldNo(cursor, "Note"))->BufferOffset());
  }
  F().Disconnect();
  // The only item of the page: its BLOB size follows the item count, number, blocks and length.
  std::string bytes = file_system_.Contents(kPath);
  const int64_t at = 380 + static_cast<int64_t>(ref.PageNo) * 4096 + 40 + 2 + 14;
  rtl::StoreLEInt64(reinterpret_cast<uint8_t*>(bytes.data()) + at, -5);
  file_system_.WriteFile(kPath, bytes);
  F().Connect();
  TestCursor& cursor = F().Open(kTable);
  TQVXDiskTableData& table = F().TableOf(cursor);
  ASSERT_TRUE(Seek(cursor, 1));
  EXPECT_EQ(EngineErrorOf([&] {
              table.OpenBlob(cursor, false, F().FieldNo(cursor, "Note"), bomRead);
            }).NativeError(),
            20248);
  EXPECT_EQ(table.BlobManager()->CachedBlobCount(), 0);
}

// Definitions changed on an open table are saved at once and read back at the next open.
TEST_F(DiskTableTest, AddedIndexesAndRenamedFieldsAreKeptInTheDefinitions) {
  CreateSamples();
  {
    TestCursor& cursor = F().Open(kTable);
    for (int32_t id = 1; id <= 40; ++id)
      Insert(cursor, id, {"U" + std::to_string(100 + id % 13), "<null>", "<null>"});
    TQVXIndexDefs defs;
    TQVXIndexDef* def = AddIndexDef(defs, "ByUnitDescending", {{"Unit", true}});
    F().TableOf(cursor).AddIndex(*def, &cursor);
    F().TableOf(cursor).RenameField("Unit", "EngineUnit");
    F().TableOf(cursor).DeleteIndex(F().IndexID(cursor, "ByUnit"), &cursor);
  }
  Reopen();
  TestCursor& cursor = F().Open(kTable);
  TQVXDiskTableData& table = F().TableOf(cursor);
  EXPECT_EQ(table.IndexManager()->IndexDefs().FindIndexDef("ByUnit"), nullptr);
  ASSERT_GE(F().FieldNo(cursor, "EngineUnit"), 0);
  cursor.SetIndexID(F().IndexID(cursor, "ByUnitDescending"));
  std::vector<std::string> units;
  EXPECT_EQ(F().Walk(cursor, [&](TestCursor& c) { units.push_back(F().GetText(c, "EngineUnit")); }), 40);
  EXPECT_TRUE(std::is_sorted(units.rbegin(), units.rend()));
}

// An order no stored index gives: a temporary index in the table's temporary pages, kept in
// step with later inserts and never written to the database file.
TEST_F(DiskTableTest, TemporaryIndexesLiveBesideTheFile) {
  CreateSamples();
  TestCursor& cursor = F().Open(kTable);
  TQVXDiskTableData& table = F().TableOf(cursor);
  for (int32_t id = 1; id <= 30; ++id) Insert(cursor, id, {"U" + std::to_string(id % 7), "<null>", "<null>"});
  const int32_t pages_before = F().Pages().GetPageCount();
  bool created = false;
  std::string name;
  const int32_t index_id =
      table.FindOrCreateTemporaryIndex(cursor, {"Unit", "Id"}, {"DESC", "ASC"}, {"", ""}, created, name);
  EXPECT_TRUE(created);
  // Its pages are the table's temporary ones: the database file does not grow.
  EXPECT_EQ(F().Pages().GetPageCount(), pages_before);
  for (int32_t id = 31; id <= 40; ++id)
    Insert(cursor, id, {"U" + std::to_string(id % 7), "<null>", "<null>"});
  cursor.SetIndexID(index_id);
  std::vector<std::pair<std::string, int32_t>> order;
  EXPECT_EQ(
      F().Walk(cursor,
               [&](TestCursor& c) { order.emplace_back(F().GetText(c, "Unit"), F().Get<int32_t>(c, "Id")); }),
      40);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  }));
  Reopen();
  TestCursor& reopened = F().Open(kTable);
  EXPECT_EQ(F().TableOf(reopened).IndexManager()->IndexDefs().FindIndexDef(name), nullptr);
}

// Passes records whose Id is even.
class EvenIds : public TQVXRecordCondition {
 public:
  explicit EvenIds(int32_t offset) : offset_(offset) {}
  bool Evaluate(const uint8_t* record_buffer) override {
    return rtl::LoadLEInt32(record_buffer + offset_) % 2 == 0;
  }

 private:
  int32_t offset_;
};

// A filtered cursor counts and numbers its records through a bitmap whose bits are the table's
// record numbers (record page x records per page + slot).
TEST_F(DiskTableTest, AFilteredCursorCountsAndNumbersItsRecords) {
  CreateSamples();
  TestCursor& cursor = F().Open(kTable);
  TQVXDiskTableData& table = F().TableOf(cursor);
  for (int32_t id = 1; id <= 500; ++id)
    Insert(cursor, id, {"U" + std::to_string(id % 10), "<null>", "<null>"});
  for (int32_t id = 1; id <= 100; ++id) {
    ASSERT_TRUE(Seek(cursor, id * 3));
    ASSERT_TRUE(table.DeleteRecord(cursor));
  }
  EvenIds even(F().Fields(cursor).GetFieldDef(0)->BufferOffset());
  cursor.SetFilterRecordCallback(&even);
  cursor.ResetFilterBitmap();
  int32_t expected = 0;
  for (int32_t id = 1; id <= 500; ++id) expected += (id % 2 == 0 && (id % 3 != 0 || id > 300)) ? 1 : 0;
  EXPECT_EQ(table.GetRecordCount(cursor), expected);
  EXPECT_EQ(F().Walk(cursor, [&](TestCursor& c) { EXPECT_EQ(F().Get<int32_t>(c, "Id") % 2, 0); }), expected);
  table.SetRecNo(cursor, 10);
  ASSERT_EQ(table.GetRecord(cursor, gmCurrent), grOK);
  EXPECT_EQ(F().Get<int32_t>(cursor, "Id"), 28);  // 2 4 8 10 14 16 20 22 26 28: 6, 12, 18, 24 are gone
  EXPECT_EQ(table.GetRecNo(cursor), 10);
  cursor.SetFilterRecordCallback(nullptr);
  cursor.ResetFilterBitmap();
}

}  // namespace
}  // namespace qvx
