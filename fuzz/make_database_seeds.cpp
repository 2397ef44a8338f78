// Writes the seed inputs of the database_file target: small valid database files (pages of
// 128 and 256 bytes), plain and encrypted, with and without system files and tables, each after
// the options byte the target reads. Run once by hand; its output is kept in
// fuzz/corpus/database_file/.
//
//   make_database_seeds <folder>

#include <string>
#include <vector>

#include "engine/storage/internal_transacted_file.h"
#include "engine/storage/table_locks_file.h"
#include "engine/storage/testing/system_files_test_support.h"
#include "fuzz/database_file_input.h"
#include "fuzz/seed_files.h"
#include "platform/rtl/testing/test_file_system.h"

namespace {

using korvex_fuzz::kDatabasePath;

// A file of a few pages of record data, no system files.
std::string PagesOnly(uint8_t options, uint16_t page_size) {
  rtl::TestFileSystem file_system;
  qvx::TQVXDiskPageManager manager(file_system);
  manager.CreateDatabaseFile(kDatabasePath, korvex_fuzz::FuzzPassword(options), page_size, 4);
  for (int i = 0; i < 6; ++i) {
    qvx::TQVXPage* page = manager.AddPage(0, static_cast<uint16_t>(qvx::ptTableRecord + i % 3));
    for (int32_t j = 0; j < page->GetDataSize(); ++j) page->GetData()[j] = static_cast<uint8_t>(i * 31 + j);
    manager.PutPage(page);
  }
  manager.ApplySessionPages(0);
  manager.CloseDatabaseFile();
  return file_system.Contents(kDatabasePath);
}

// The system directory, a sessions file of a few slots and a table list of `tables` tables,
// each with compressed definitions and a locks file.
std::string WithTables(uint8_t options, int tables) {
  constexpr int32_t kSlots = 4;
  rtl::TestFileSystem file_system;
  const qvx::TQVXPassword password = korvex_fuzz::FuzzPassword(options);
  qvx::testing::CreateDatabaseWithSystemFiles(file_system, kDatabasePath, kSlots, password, 256);
  qvx::TQVXDiskPageManager manager(file_system);
  qvx::testing::OpenDatabase(manager, kDatabasePath, (options & korvex_fuzz::kMultiUser) != 0, password);
  {
    qvx::testing::SystemFiles files(manager);
    for (int i = 0; i < tables; ++i) {
      qvx::TQVXTableLocksFile locks(manager);
      qvx::TQVXInternalDBTransactedAccessFile definitions(manager, qvx::ptTableMetaData);
      definitions.CreateFile(qvx::testing::kSystemSession);
      std::vector<uint8_t> content(300);
      for (size_t j = 0; j < content.size(); ++j) content[j] = static_cast<uint8_t>((j * (i + 3)) % 29);
      definitions.WriteFile(qvx::testing::kSystemSession, content.data(),
                            static_cast<int32_t>(content.size()), qvx::caZlib, 1);
      files.tables.AddTable(i + 1, "Unit " + std::to_string(i), definitions.StartPageNo(), -1,
                            locks.CreateFile(kSlots));
    }
    files.tables.SaveToFile();
    manager.ApplySessionPages(qvx::testing::kSystemSession);
  }
  manager.CloseDatabaseFile();
  return file_system.Contents(kDatabasePath);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = korvex_fuzz::SeedFolder(argc, argv);
  const uint8_t encrypted = korvex_fuzz::kUsePassword;
  const uint8_t shared = korvex_fuzz::kMultiUser;
  korvex_fuzz::SaveSeed(folder, "pages_128", 0, PagesOnly(0, 128));
  korvex_fuzz::SaveSeed(folder, "pages_256_encrypted", encrypted, PagesOnly(encrypted, 256));
  korvex_fuzz::SaveSeed(folder, "system_files_empty", 0, WithTables(0, 0));
  korvex_fuzz::SaveSeed(folder, "system_files_two_tables", shared, WithTables(shared, 2));
  korvex_fuzz::SaveSeed(folder, "system_files_encrypted", encrypted, WithTables(encrypted, 1));
  return 0;
}
