// Damaged database files, made by flipping, zeroing and stretching bytes of a valid one: opening
// them, reading every page and allocating a page either works or raises an engine error, never
// crashes, hangs or allocates without bound (the sanitizers watch).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/core/qvx_exception.h"
#include "engine/core/testing/damaged_bytes_test_support.h"
#include "engine/storage/disk_page_manager.h"
#include "platform/rtl/testing/test_file_system.h"

namespace qvx {
namespace {

constexpr char kDamagedPath[] = "/data/damaged.qvx";
constexpr int32_t kFuzzSession = 0;

std::string ValidDatabaseFile(const TQVXPassword& password) {
  rtl::TestFileSystem file_system;
  TQVXDiskPageManager manager(file_system);
  manager.CreateDatabaseFile(kDamagedPath, password, 256, 4);
  for (int i = 0; i < 12; ++i) {
    TQVXPage* page = manager.AddPage(kFuzzSession, static_cast<uint16_t>(ptTableRecord + i % 3));
    std::memset(page->GetData(), i, static_cast<size_t>(page->GetDataSize()));
    manager.PutPage(page);
  }
  manager.ApplySessionPages(kFuzzSession);
  return file_system.Contents(kDamagedPath);
}

void ExerciseDatabaseFile(const std::string& bytes, const TQVXPassword& password) {
  rtl::TestFileSystem file_system;
  file_system.WriteFile(kDamagedPath, bytes);
  TQVXDiskPageManager manager(file_system);
  try {
    bool read_only = false;
    bool needs_repair = false;
    bool multi_user = false;
    manager.OpenDatabaseFile(kDamagedPath, password, read_only, needs_repair, false, multi_user);
    const int32_t count = manager.GetHeader().PageCount();
    for (int32_t page_no = 0; page_no < count; ++page_no) {
      try {
        manager.PutPage(manager.GetPage(kFuzzSession, page_no, kAnyPageType, false));
      } catch (const EQVXException&) {
      }
    }
    TQVXPage* added = manager.AddPage(kFuzzSession, ptTableBlob);
    manager.PutPage(added);
    manager.ApplySessionPages(kFuzzSession);
    manager.GetNextObjectID();
  } catch (const EQVXException&) {
  }
  manager.CancelSessionPages(kFuzzSession);
}

TEST(DatabaseFileFuzzTest, DamagedFilesRaiseEngineErrorsOnly) {
  for (const TQVXPassword& password : {TQVXPassword{}, TQVXPassword{"Piston crown", 7}}) {
    const std::string valid = ValidDatabaseFile(password);
    std::mt19937 random(password.Password.size() + 99);
    for (int round = 0; round < 400; ++round) {
      std::string bytes = valid;
      const int edits = 1 + static_cast<int>(random() % 6);
      for (int edit = 0; edit < edits; ++edit) {
        // Most edits land in the header area and the map pages, where the parsing is.
        const size_t span = random() % 3 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 380 + 2 * 256);
        const size_t at = random() % span;
        if (!testing::DamageByte(bytes, at, random)) bytes.resize(at);
        if (bytes.empty()) break;
      }
      ExerciseDatabaseFile(bytes, password);
    }
  }
}

}  // namespace
}  // namespace qvx
