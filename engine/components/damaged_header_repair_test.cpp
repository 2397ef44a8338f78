// A shared ledger file left by writers killed inside their commits, whose header counts fewer
// pages than its last used page (page count 38, last used page 45, state 1, 46 pages in the
// file): it opens as needing repair, and the repair makes a file whose tables read back whole
// through their pages and their indexes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/testing/scripted_engine_dialogs.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/memory/testing/memory_test_support.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/testing/storage_test_support.h"
#include "engine/table/engine_hooks.h"
#include "engine/table/field_manager.h"
#include "engine/table/index.h"
#include "engine/table/index_manager.h"
#include "engine/table/local_blob_stream.h"
#include "engine/table/record_fields.h"
#include "engine/values/sql_data_types.h"
#include "platform/rtl/byte_order.h"

namespace qvx::testing {
namespace {

// The gzip-compressed damaged file; SetUp unpacks a fresh copy into a temporary folder before each
// test, so no repair ever touches the fixture itself.
constexpr char kDamagedLedger[] = KORVEX_TESTDATA_DIR "/crash-header-counts-fewer-pages.qvx.gz";

// Reads the whole decompressed file in 16 KiB chunks; an open failure or a read error is recorded
// as a test failure, and whatever was read so far comes back.
std::vector<uint8_t> Gunzip(const std::string& path) {
  std::vector<uint8_t> bytes;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return bytes;
  }
  uint8_t chunk[16384];
  int read = 0;
  while ((read = gzread(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + read);
  // gzread returns 0 at the end of the data and a negative value on error, so anything but 0 here
  // means the fixture is corrupt.
  EXPECT_EQ(read, 0) << "damaged fixture " << path;
  gzclose(file);
  return bytes;
}

class DamagedHeaderRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from the damaged bytes, whatever the previous test repaired.
    WriteFileBytes(path_, Gunzip(kDamagedLedger));
    InstallSqlEngineHooks(hooks_);
    // The engine globals are made from these hooks, so the dialogs are set before globals_ is
    // constructed.
    hooks_.Dialogs = &dialogs_;
    globals_ = std::make_unique<TQVXEngineGlobals>(hooks_, nullptr);
  }
  void TearDown() override { globals_.reset(); }

  TempFolder folder_;
  // folder_ is declared first and so is built before this initializer uses it.
  std::string path_ = folder_.File("ShipLedger.qvx");
  TScriptedEngineDialogs dialogs_;
  TQVXEngineHooks hooks_;
  std::unique_ptr<TQVXEngineGlobals> globals_;
};

TEST_F(DamagedHeaderRepairTest, OpensAsNeedingRepairWithEveryPageOfTheFileReadable) {
  const std::vector<uint8_t> bytes = FileBytes(path_);
  // ASSERT stops the test if the fixture does not hold the damaged header values the later checks
  // depend on.
  ASSERT_EQ(rtl::LoadLEInt32(bytes.data() + 30), 38);
  ASSERT_EQ(rtl::LoadLEInt32(bytes.data() + 34), 45);
  ASSERT_EQ(bytes[42], 1);

  TQVXDiskPageManager pages(rtl::PosixFileSystem());
  bool read_only = false;
  bool needs_repair = false;
  bool multi_user = false;
  pages.OpenDatabaseFile(path_, {}, read_only, needs_repair, true, multi_user);
  EXPECT_TRUE(needs_repair);
  // The manager reports the 46 pages the file holds, not the 38 its header claims.
  EXPECT_EQ(pages.GetPageCount(), 46);
  // needs_repair is only reported; the bytes on disk stay as they were.
  EXPECT_EQ(FileBytes(path_), bytes) << "opening repairs nothing";

  // What the repair stores: the pages the file holds, the last one its maps mark in use.
  pages.RecoverPageCount();
  const std::vector<uint8_t> recovered = FileBytes(path_);
  // The worked numbers: the count rises from 38 to 46, and the last used page falls from 45 to 37.
  EXPECT_EQ(rtl::LoadLEInt32(recovered.data() + 30), 46);
  EXPECT_EQ(rtl::LoadLEInt32(recovered.data() + 34), 37);
  EXPECT_EQ(recovered[42], 1) << "still to be repaired";
}

// What a reader finds in a database file, table by table: the rows of a scan in physical order,
// each with its BLOB values read whole. Every index must hold together and give the same rows.
std::map<std::string, int64_t> ReadEveryTable(const std::string& path, bool& needs_repair) {
  std::map<std::string, int64_t> rows_by_table;
  TQVXDiskDatabaseData database(path, rtl::PosixFileSystem());
  TQVXBaseSession session;
  database.ConnectSession(session);
  // Read right after connecting, before any table is opened.
  needs_repair = session.NeedsRepair();
  std::vector<std::string> names;
  database.GetTableNames(names);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TestCursor cursor(session, name);
    // The disk table type gives access to the field manager, the index manager and the physical
    // record count.
    auto& table = static_cast<TQVXDiskTableData&>(database.GetTableData(cursor));
    table.OpenTable(cursor);
    table.InitCursorLayout(cursor);
    // The buffers are sized from the layout that InitCursorLayout has just set.
    cursor.AllocateBuffers(cursor.DataSize());
    const TQVXFieldDefs& fields = table.FieldManager()->FieldDefs();
    // Counts the rows in the order of index_id, with -1 as the physical order, and reads every
    // non-null BLOB through to its end so that damaged BLOB pages show up.
    const auto count_rows = [&](int32_t index_id) {
      int64_t rows = 0;
      cursor.SetIndexID(index_id);
      cursor.First();
      for (TQVXGetResult result = table.GetRecord(cursor, gmNext); result != grEOF;
           result = table.GetRecord(cursor, gmNext)) {
        EXPECT_EQ(result, grOK);
        // Any result other than grOK or grEOF fails once and ends the scan instead of looping.
        if (result != grOK) break;
        ++rows;
        for (int32_t field = 0; field < fields.GetCount(); ++field) {
          if (!IsBlobFieldType(fields.GetFieldDef(field)->FieldType()) ||
              IsFieldNull(cursor.RecordBuffer(), field))
            continue;
          std::unique_ptr<TQVXLocalBLOBStream> stream = table.OpenBlob(cursor, false, field, bomRead);
          std::vector<uint8_t> value(static_cast<size_t>(stream->GetSize()));
          stream->SetPosition(0);
          // An empty BLOB is skipped, so ReadBuffer never gets the pointer of an empty vector.
          if (!value.empty()) stream->ReadBuffer(value.data(), static_cast<int32_t>(value.size()));
        }
        // Gives back the row's BLOBs before the next row is read.
        table.ReleaseRecordBlobs(cursor.RecordBuffer());
      }
      return rows;
    };
    const int64_t rows = count_rows(-1);
    // The stored physical count must agree with the rows a scan actually finds.
    EXPECT_EQ(table.GetPhysicalRecordCount(&cursor), rows);
    const TQVXIndexDefs& indexes = table.IndexManager()->IndexDefs();
    for (int32_t i = 0; i < indexes.GetCount(); ++i) {
      const int32_t index_id = indexes.GetIndexDef(i)->ObjectID();
      table.IndexManager()->GetIndex(index_id).CheckIntegrity(session.SessionID());
      // Each index must first pass its own check and then give exactly the rows of the physical
      // scan.
      EXPECT_EQ(count_rows(index_id), rows) << "index " << indexes.GetIndexDef(i)->Name();
    }
    // Back to physical order before the table closes.
    cursor.SetIndexID(-1);
    table.CloseTable(cursor);
    rows_by_table[name] = rows;
  }
  database.DisconnectSession(session);
  return rows_by_table;
}

TEST_F(DamagedHeaderRepairTest, RepairKeepsEveryRowTheFileHoldsInAFileThatReadsBackWhole) {
  // The damaged file read as it is, physical scans only.
  std::map<std::string, int64_t> before;
  {
    bool needs_repair = false;
    TQVXDiskDatabaseData database(path_, rtl::PosixFileSystem());
    TQVXBaseSession session;
    database.ConnectSession(session);
    needs_repair = session.NeedsRepair();
    EXPECT_TRUE(needs_repair);
    std::vector<std::string> names;
    database.GetTableNames(names);
    for (const std::string& name : names) {
      TestCursor cursor(session, name);
      TQVXTableData& table = database.GetTableData(cursor);
      table.OpenTable(cursor);
      table.InitCursorLayout(cursor);
      cursor.AllocateBuffers(cursor.DataSize());
      int64_t rows = 0;
      cursor.First();
      while (table.GetRecord(cursor, gmNext) == grOK) ++rows;
      table.CloseTable(cursor);
      before[name] = rows;
    }
    database.DisconnectSession(session);
  }
  // The fixture holds two tables, and Ledger must have rows for the comparison to mean anything.
  ASSERT_EQ(before.size(), 2u);
  EXPECT_GT(before.at("Ledger"), 0);

  {
    TQVXDatabase ledger;
    ledger.SetDatabaseName("ShipLedger");
    ledger.SetDatabaseFileName(path_);
    int asked = 0;
    // Counts how many times the component asks, and agrees to repair each time.
    ledger.SetOnNeedRepair([&](TQVXDatabase&, bool& do_repair) {
      ++asked;
      do_repair = true;
    });
    // The first open finds the damage, asks once and repairs.
    ledger.Open();
    EXPECT_EQ(asked, 1);
    ledger.Close();
    ledger.Open();
    EXPECT_EQ(asked, 1) << "the repaired file opens as consistent";
  }
  // The components' engine context goes before the file is read with the disk classes alone.
  globals_.reset();

  // Starts true, so the check below proves ReadEveryTable set it to false.
  bool needs_repair = true;
  // The same tables with the same row counts as the damaged file gave, now also through every
  // index.
  EXPECT_EQ(ReadEveryTable(path_, needs_repair), before);
  EXPECT_FALSE(needs_repair);
}

}  // namespace
}  // namespace qvx::testing
