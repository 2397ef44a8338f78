// Damaged system files, made by flipping, zeroing and cutting bytes of a valid database with
// tables: loading the directory, the sessions file and the table list, reading a compressed
// internal file and taking table and record locks either works or raises an engine error,
// never crashes, hangs or allocates without bound (the sanitizers watch).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/core/testing/damaged_bytes_test_support.h"
#include "engine/storage/table_lock_manager.h"
#include "engine/storage/testing/system_files_test_support.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

constexpr char kDamagedSystemPath[] = "/data/damaged_system.qvx";
constexpr int32_t kFuzzSlots = 20;
constexpr uint16_t kSmallPages = 256;

std::string ValidSystemDatabase() {
  rtl::TestFileSystem file_system;
  testing::CreateDatabaseWithSystemFiles(file_system, kDamagedSystemPath, kFuzzSlots, {}, kSmallPages);
  TQVXDiskPageManager manager(file_system);
  testing::OpenDatabase(manager, kDamagedSystemPath, true);
  testing::SystemFiles files(manager);
  for (int i = 0; i < 3; ++i) {
    TQVXTableLocksFile locks(manager);
    TQVXInternalDBTransactedAccessFile definitions(manager, ptTableMetaData);
    definitions.CreateFile(testing::kSystemSession);
    std::vector<uint8_t> content(3000);
    for (size_t j = 0; j < content.size(); ++j) content[j] = static_cast<uint8_t>((j * (i + 3)) % 251);
    definitions.WriteFile(testing::kSystemSession, content.data(), static_cast<int32_t>(content.size()),
                          caZlib, 1);
    files.tables.AddTable(i + 1, "Unit " + std::to_string(i), definitions.StartPageNo(), -1,
                          locks.CreateFile(kFuzzSlots));
  }
  files.tables.SaveToFile();
  manager.ApplySessionPages(testing::kSystemSession);
  return file_system.Contents(kDamagedSystemPath);
}

// How far the damaged files got: a fuzz run that stops at the open tests nothing.
struct Reached {
  int tables = 0;
  int definitions = 0;
  int locks = 0;
};

void ExerciseSystemFiles(const std::string& bytes, Reached& reached) {
  rtl::TestFileSystem file_system;
  file_system.WriteFile(kDamagedSystemPath, bytes);
  TQVXDiskPageManager manager(file_system);
  try {
    testing::OpenDatabase(manager, kDamagedSystemPath, true);
    testing::SystemFiles files(manager);
    const int32_t session = files.sessions.ConnectSession();
    TQVXDatabaseTableLockManager locks(files.sessions.Slots(), manager);
    for (const std::string& name : files.tables.GetTableNames()) {
      int32_t id = 0;
      int32_t definitions_page = 0;
      int32_t counters_page = 0;
      int32_t locks_page = 0;
      files.tables.GetTableFiles(name, id, definitions_page, counters_page, locks_page);
      ++reached.tables;
      try {
        TQVXInternalDBTransactedAccessFile definitions(manager, ptTableMetaData);
        definitions.OpenFile(definitions_page);
        std::vector<uint8_t> content(static_cast<size_t>(definitions.GetFileSize(session)));
        definitions.ReadFile(session, content.data(), static_cast<int32_t>(content.size()), true);
        ++reached.definitions;
      } catch (const EQVXException&) {
      }
      TQVXTableLocksFile locks_file(manager);
      locks_file.OpenFile(locks_page);
      if (locks.LockTable(session, ltRead, locks_file, 1, 0, false, false)) {
        ++reached.locks;
        locks.UnlockTable(session, ltRead, false, false, locks_file);
      }
      if (locks.LockRecord(session, locks_file, {7, 1}, 1, 0))
        locks.UnlockRecord(session, locks_file, {7, 1});
    }
  } catch (const EQVXException&) {
  }
  manager.CancelSessionPages(testing::kSystemSession);
  manager.CancelSessionPages(0);
}

TEST(SystemFilesFuzzTest, DamagedSystemFilesRaiseEngineErrorsOnly) {
  const std::string valid = ValidSystemDatabase();
  std::mt19937 random(2026);
  Reached reached;
  for (int round = 0; round < 600; ++round) {
    std::string bytes = valid;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int edit = 0; edit < edits; ++edit) {
      // Most edits land in the pages of the system files and tables (pages 2 on), some in the
      // page headers that link the chains.
      const size_t first_page = 380 + 2 * kSmallPages;
      size_t at = first_page + random() % (bytes.size() - first_page);
      if (random() % 2 == 0) at = at - (at - 380) % kSmallPages + random() % 50;
      if (at >= bytes.size()) continue;
      if (!testing::DamageByte(bytes, at, random) && random() % 4 == 0) bytes.resize(at);
      if (bytes.size() <= first_page) break;
    }
    ExerciseSystemFiles(bytes, reached);
  }
  EXPECT_GT(reached.tables, 600);
  EXPECT_GT(reached.definitions, 300);
  EXPECT_GT(reached.locks, 300);
}

}  // namespace
}  // namespace qvx
