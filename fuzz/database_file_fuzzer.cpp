// A damaged database file: opening it, reading every page, the system directory, the sessions
// file, the table list and each table's definitions (a compressed internal file), and taking a
// table and a record lock. Each step either works or raises an engine error; nothing crashes,
// hangs or allocates without bound (the sanitizers watch).
//
// The input is an options byte (password, multi-user, see database_file_input.h) and the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/storage/internal_transacted_file.h"
#include "engine/storage/table_lock_manager.h"
#include "engine/storage/testing/system_files_test_support.h"
#include "fuzz/database_file_input.h"
#include "fuzz/fuzz_input.h"
#include "platform/rtl/testing/test_file_system.h"

namespace {

constexpr int32_t kReadingSession = 0;

// A damaged header may claim two billion pages; reading past the file's end fails page by page,
// so the harness reads no more pages than the file could hold at the smallest page size, plus a
// few past its end.
int32_t PagesToRead(const qvx::TQVXDiskPageManager& manager, size_t file_size) {
  const size_t smallest_page =
      qvx::TQVXDiskPageManager::kDiskPageHeaderSize + qvx::TQVXDiskPageManager::kMinPageDataSize;
  const int64_t bound = static_cast<int64_t>(file_size / smallest_page) + 4;
  const int64_t claimed = manager.GetHeader().PageCount();
  return static_cast<int32_t>(claimed < bound ? claimed : bound);
}

// An internal file's size is the size its pages claim, and the harness allocates that much to
// read it: definitions of a real table are a few KB, so claims above this are not read.
constexpr int32_t kLargestDefinitions = 1 << 20;

void ReadPages(qvx::TQVXDiskPageManager& manager, size_t file_size) {
  const int32_t count = PagesToRead(manager, file_size);
  for (int32_t page_no = 0; page_no < count; ++page_no) {
    try {
      manager.PutPage(manager.GetPage(kReadingSession, page_no, qvx::kAnyPageType, false));
    } catch (const qvx::EQVXException&) {
    }
  }
}

void ReadSystemFiles(qvx::TQVXDiskPageManager& manager) {
  qvx::testing::SystemFiles files(manager);
  const int32_t session = files.sessions.ConnectSession();
  qvx::TQVXDatabaseTableLockManager locks(files.sessions.Slots(), manager);
  for (const std::string& name : files.tables.GetTableNames()) {
    int32_t id = 0;
    int32_t definitions_page = 0;
    int32_t counters_page = 0;
    int32_t locks_page = 0;
    files.tables.GetTableFiles(name, id, definitions_page, counters_page, locks_page);
    try {
      qvx::TQVXInternalDBTransactedAccessFile definitions(manager, qvx::ptTableMetaData);
      definitions.OpenFile(definitions_page);
      const int32_t size = definitions.GetFileSize(session);
      if (size >= 0 && size <= kLargestDefinitions) {
        std::vector<uint8_t> content(static_cast<size_t>(size));
        definitions.ReadFile(session, content.data(), size, true);
      }
    } catch (const qvx::EQVXException&) {
    }
    try {
      qvx::TQVXTableLocksFile locks_file(manager);
      locks_file.OpenFile(locks_page);
      if (locks.LockTable(session, qvx::ltRead, locks_file, 1, 0, false, false))
        locks.UnlockTable(session, qvx::ltRead, false, false, locks_file);
      if (locks.LockRecord(session, locks_file, {7, 1}, 1, 0))
        locks.UnlockRecord(session, locks_file, {7, 1});
    } catch (const qvx::EQVXException&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const uint8_t options = input.TakeByte();
  const std::string bytes = input.TakeRest();

  rtl::TestFileSystem file_system;
  file_system.WriteFile(korvex_fuzz::kDatabasePath, bytes);
  qvx::TQVXDiskPageManager manager(file_system);
  try {
    bool multi_user = (options & korvex_fuzz::kMultiUser) != 0;
    bool read_only = false;
    bool needs_repair = false;
    manager.OpenDatabaseFile(korvex_fuzz::kDatabasePath, korvex_fuzz::FuzzPassword(options), read_only,
                             needs_repair, false, multi_user);
    ReadPages(manager, bytes.size());
    try {
      ReadSystemFiles(manager);
    } catch (const qvx::EQVXException&) {
    }
    // Growing a damaged file: the free-space maps it reads decide where the page goes.
    qvx::TQVXPage* added = manager.AddPage(kReadingSession, qvx::ptTableBlob);
    manager.PutPage(added);
    manager.ApplySessionPages(kReadingSession);
    manager.GetNextObjectID();
  } catch (const qvx::EQVXException&) {
  }
  manager.CancelSessionPages(qvx::testing::kSystemSession);
  manager.CancelSessionPages(kReadingSession);
  return 0;
}
