#pragma once
// TQVXTableListFile: the names of a database's tables with each table's id and the start pages
// of its three files (definitions, counters, locks), a transacted internal file of 272-byte
// entries in creation order. Names are UTF-8 byte strings of at most 255 bytes, unique when
// compared with simple case mapping.
//
// The operations change the entries in memory only; callers save them (SaveToFile) in the
// system session and commit it, under the database's table-operations lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/internal_transacted_file.h"

namespace qvx {

class TQVXTableListFile {
 public:
  static constexpr int32_t kEntrySize = 272;
  static constexpr int32_t kMaxNameLength = 255;

  struct Entry {
    std::string name;
    int32_t table_id = 0;
    int32_t meta_data_file_page_no = -1;
    int32_t most_updated_file_page_no = -1;
    int32_t locks_file_page_no = -1;
  };

  explicit TQVXTableListFile(TQVXPageManager& page_manager);

  // Creates the empty list file in the system session, returns its start page and closes it.
  int32_t CreateFile();
  // Error: an open list "Table list file already opened." (30393).
  void OpenFile(int32_t start_page_no);
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads the entries from the file (what other processes committed included).
  void LoadFromFile();
  void SaveToFile();

  // The index of the first entry whose name equals table_name ignoring case; -1 when none.
  int32_t FindTable(std::string_view table_name) const;
  // Errors: the name exists "Cannot create table. Table '%s' already exists" (30395); a name of
  // more than 255 bytes "Table name is too long: '%s'" (10498).
  void AddTable(int32_t table_id, std::string_view table_name, int32_t meta_data_file_page_no,
                int32_t most_updated_file_page_no, int32_t locks_file_page_no);
  // Error: an unknown name "Table '%s' not exists." (30396).
  void GetTableFiles(std::string_view table_name, int32_t& table_id, int32_t& meta_data_file_page_no,
                     int32_t& most_updated_file_page_no, int32_t& locks_file_page_no) const;
  // Error: an unknown name (30405).
  void DeleteTable(std::string_view table_name);
  // Errors: an unknown name (30397); another table has the new name
  // "Cannot rename table. Table '%s' already exists" (20190); a name too long (10498).
  void RenameTable(std::string_view table_name, std::string_view new_name);
  // LoadFromFile, then every name in entry order.
  std::vector<std::string> GetTableNames();
  const std::vector<Entry>& Entries() const { return entries_; }
  // Puts back entries taken from Entries(), so that a change whose saving failed is undone.
  void SetEntries(std::vector<Entry> entries) { entries_ = std::move(entries); }

 private:
  static void CheckNameLength(std::string_view name);

  TQVXInternalDBTransactedAccessFile file_;
  std::vector<Entry> entries_;
};

}  // namespace qvx
