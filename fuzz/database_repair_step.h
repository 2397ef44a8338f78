#pragma once
// The repair of a damaged database file, as the disk-file fuzz target runs it after its reads:
// the database component copies every readable row into a fresh file that takes the damaged
// one's place. Either an error of the engine or the data-set layer ends it, or the repaired
// file must read through without one. And a copy of the seed file damaged in one page of a
// table (an index, record or BLOB page) or of the free-space maps keeps, once repaired, every
// row that does not live on that page.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/engine_dialogs.h"
#include "engine/components/engine_globals.h"
#include "engine/disk/testing/disk_file_fuzz_support.h"
#include "engine/expressions/sql_engine_hooks.h"
#include "engine/storage/page_header.h"
#include "engine/storage/page_type.h"
#include "engine/table/engine_hooks.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/testing/test_file_system.h"

namespace korvex_fuzz {

// True when the repair ended with an error, or when it gave a file that reads without errors.
// RepairDatabase of the fuzzed file on file_system with an engine of its own: true when it
// raised no error and put the repaired file in place.
inline bool RepairFuzzedFile(rtl::TestFileSystem& file_system, const qvx::testing::DiskFileOptions& options) {
  qvx::TQVXEngineHooks hooks;
  qvx::InstallSqlEngineHooks(hooks);
  qvx::TQVXSilentDialogs dialogs;
  hooks.Dialogs = &dialogs;
  bool repaired = false;
  {
    qvx::TQVXEngineGlobals globals(hooks, &file_system);
    qvx::TQVXDatabase database;
    database.SetDatabaseName("FuzzedRepair");
    database.SetDatabaseFileName(qvx::testing::kFuzzedDatabasePath);
    database.SetSilentMode(true);
    database.SetPassword(options.Password().Password);
    database.SetEncryptionAlgorithm(options.Password().EncryptionAlgorithm);
    std::string log;
    try {
      database.RepairDatabase(log);
      repaired = file_system.FileExists(std::string(qvx::testing::kFuzzedDatabasePath) + ".bak");
    } catch (const rtl::Exception&) {
      // The engine's and the data-set layer's errors: a file past repairing says so.
    }
  }
  return repaired;
}

inline bool RepairGivesAnErrorOrASoundFile(rtl::TestFileSystem& file_system,
                                           const qvx::testing::DiskFileOptions& options, size_t size_bound) {
  if (!RepairFuzzedFile(file_system, options)) return true;
  const qvx::testing::DiskFileReadSummary summary =
      qvx::testing::ReadWholeDatabase(file_system, options, size_bound);
  return !summary.endless_walk && summary.engine_errors == 0;
}

// The UnitID of every row of the fuzzed table, with the page that holds it; empty when the file
// or the table does not open.
inline std::map<int32_t, int32_t> UnitPages(rtl::TestFileSystem& file_system,
                                            const qvx::testing::DiskFileOptions& options) {
  std::map<int32_t, int32_t> units;
  qvx::TQVXDiskDatabaseData database(qvx::testing::kFuzzedDatabasePath, file_system);
  database.GetPassword() = options.Password();
  qvx::TQVXBaseSession session;
  try {
    database.ConnectSession(session);
    qvx::testing::FuzzCursor cursor(session, qvx::testing::kFuzzedTableName);
    qvx::TQVXTableData& table = database.GetTableData(cursor);
    table.OpenTable(cursor);
    table.InitCursorLayout(cursor);
    cursor.AllocateBuffers();
    cursor.SetIndexID(-1);
    cursor.First();
    while (table.GetRecord(cursor, qvx::gmNext) == qvx::grOK) {
      int32_t unit = 0;
      if (qvx::GetRecordFieldData(0, table.FieldManager()->FieldDefs(), &unit, cursor.RecordBuffer())) {
        units[unit] = cursor.CurrentRecordID().PageNo;
      }
    }
    table.CloseTable(cursor);
    database.DisconnectSession(session);
  } catch (const rtl::Exception&) {
    units.clear();
  }
  return units;
}

// The seed file of a layout, with where its pages start and its rows.
struct SeedFile {
  std::string bytes;
  size_t page_size = 0;
  size_t page_zero = 0;  // after the header, the password block, the lock area and the id counter
  std::map<int32_t, int32_t> unit_pages;
};

inline const SeedFile& SeedOf(const qvx::testing::DiskFileOptions& options) {
  static std::map<uint8_t, std::unique_ptr<SeedFile>> seeds;
  std::unique_ptr<SeedFile>& seed = seeds[options.ToByte()];
  if (!seed) {
    seed = std::make_unique<SeedFile>();
    seed->bytes = qvx::testing::MakeSmallTableDatabase(options);
    seed->page_size = options.page_size;
    seed->page_zero = seed->bytes.find("QVXP");
    rtl::TestFileSystem file_system;
    file_system.WriteFile(qvx::testing::kFuzzedDatabasePath, seed->bytes);
    seed->unit_pages = UnitPages(file_system, options);
  }
  return *seed;
}

// True unless bytes are the seed of their layout with one page of a table's indexes, records or
// BLOBs or of the free-space maps changed, and the repair of them loses a row of another page or
// fails. Damage to more than one page may take away what the repair needs to find the rest (a
// free-space map that hands out a live page for the rebuilt record page index), and damage to
// the header, the table list or the table's definitions what it needs to find the table at all.
inline bool RepairKeepsTheRowsOfUndamagedPages(const std::string& bytes,
                                               const qvx::testing::DiskFileOptions& options) {
  const SeedFile& seed = SeedOf(options);
  if (bytes.size() != seed.bytes.size() || seed.page_zero == std::string::npos || seed.unit_pages.empty() ||
      bytes.compare(0, seed.page_zero, seed.bytes, 0, seed.page_zero) != 0) {
    return true;
  }
  int32_t damaged_page = -1;
  for (size_t offset = seed.page_zero; offset + seed.page_size <= bytes.size(); offset += seed.page_size) {
    if (bytes.compare(offset, seed.page_size, seed.bytes, offset, seed.page_size) == 0) continue;
    if (damaged_page >= 0) return true;
    damaged_page = static_cast<int32_t>((offset - seed.page_zero) / seed.page_size);
    const uint16_t type =
        qvx::page_header::PageType(reinterpret_cast<const uint8_t*>(seed.bytes.data()) + offset);
    if (type != qvx::ptTableIndex && type != qvx::ptTableRecord && type != qvx::ptTableBlob &&
        type != qvx::ptPFS && type != qvx::ptEAM) {
      return true;
    }
  }
  if (damaged_page < 0) return true;
  rtl::TestFileSystem file_system;
  file_system.WriteFile(qvx::testing::kFuzzedDatabasePath, bytes);
  if (!RepairFuzzedFile(file_system, options)) return false;
  const std::map<int32_t, int32_t> repaired = UnitPages(file_system, options);
  for (const auto& [unit, page_no] : seed.unit_pages) {
    if (page_no != damaged_page && repaired.count(unit) == 0) return false;
  }
  return true;
}

}  // namespace korvex_fuzz
