#pragma once
// TQVXSystemDirectory: the list of a database's system files, a transacted internal file that
// always starts on page 2 (pages 0 and 1 are the first free-space maps). Each entry is 5
// bytes: the kind (1 table list, 2 sessions file) and the start page of that file.
// It is created, read and written as the system session (-2).

#include <cstdint>
#include <vector>

#include "engine/storage/internal_transacted_file.h"

namespace qvx {

enum TQVXSystemFileKind : uint8_t {
  sfTableList = 1,
  sfActiveSessions = 2,
};

class TQVXSystemDirectory {
 public:
  static constexpr int32_t kStartPageNo = 2;
  static constexpr int32_t kEntrySize = 5;

  struct Entry {
    uint8_t kind;
    int32_t start_page_no;
  };

  explicit TQVXSystemDirectory(TQVXPageManager& page_manager);

  // Creates the directory file in the system session's dirty list. Error: it did not land on
  // page 2 "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d." (30392).
  void CreateFile();
  void LoadFromFile();
  // Writes the entries (uncompressed) in the system session; the caller commits it.
  void SaveToFile();
  void AddSystemFile(uint8_t kind, int32_t start_page_no);
  // The start page of the first entry of the kind; -1 when there is none.
  int32_t GetSystemFilePageNo(uint8_t kind) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  TQVXInternalDBTransactedAccessFile file_;
  std::vector<Entry> entries_;
};

}  // namespace qvx
