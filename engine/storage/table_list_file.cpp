/*
 * Keeps a table list in memory as entries and converts it to and from a transacted internal file,
 * one 272-byte record per entry. LoadFromFile replaces the entries with what the file holds, and
 * SaveToFile writes the whole list back in the system session. The lookup and edit methods work on
 * entries_ alone, so a change reaches the file only through SaveToFile. Name lookups go through
 * FindTable, which compares upper-cased names, and the adding and renaming paths check the length
 * first so that the one-byte length prefix can hold it.
 */
#include "engine/storage/table_list_file.h"

#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/storage/page_type.h"
#include "engine/storage/system_session.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {
namespace {

// Entry layout: byte 0 holds the name length and bytes 1 to 255 the name (1 + 255 = 256), then
// four little-endian int32 fields at 256, 260, 264 and 268, ending at 272 = kEntrySize.
constexpr int32_t kIdOffset = 256;
constexpr int32_t kMetaDataOffset = 260;
constexpr int32_t kMostUpdatedOffset = 264;
constexpr int32_t kLocksOffset = 268;

}  // namespace

TQVXTableListFile::TQVXTableListFile(TQVXPageManager& page_manager) : file_(page_manager, ptTableList) {}

int32_t TQVXTableListFile::CreateFile() {
  // The file is closed after creation, so OpenFile must be called before any load or save, and
  // OpenFile's already-open check does not fire.
  file_.CreateFile(kSystemSession);
  const int32_t start = file_.StartPageNo();
  file_.CloseFile();
  return start;
}

void TQVXTableListFile::OpenFile(int32_t start_page_no) {
  if (file_.IsOpen()) throw EQVXException(30393, "Table list file already opened.");
  file_.OpenFile(start_page_no);
}

void TQVXTableListFile::LoadFromFile() {
  // Integer division drops any trailing bytes short of a full entry; an empty file gives zero
  // entries and an empty list.
  const int32_t count = file_.GetFileSize(kSystemSession) / kEntrySize;
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * kEntrySize);
  file_.ReadFile(kSystemSession, bytes.data(), static_cast<int32_t>(bytes.size()), true);
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* stored = bytes.data() + static_cast<size_t>(i) * kEntrySize;
    Entry entry;
    // The length byte bounds the name that is read; bytes past it in the 255-byte field are
    // ignored.
    entry.name.assign(reinterpret_cast<const char*>(stored + 1), stored[0]);
    entry.table_id = rtl::LoadLEInt32(stored + kIdOffset);
    entry.meta_data_file_page_no = rtl::LoadLEInt32(stored + kMetaDataOffset);
    entry.most_updated_file_page_no = rtl::LoadLEInt32(stored + kMostUpdatedOffset);
    entry.locks_file_page_no = rtl::LoadLEInt32(stored + kLocksOffset);
    entries.push_back(std::move(entry));
  }
  // The list is built in a local vector and moved in at the end, so entries_ is untouched if a
  // read or allocation throws.
  entries_ = std::move(entries);
}

void TQVXTableListFile::SaveToFile() {
  // The bytes after a name are left zero.
  std::vector<uint8_t> bytes(entries_.size() * kEntrySize);
  for (size_t i = 0; i < entries_.size(); ++i) {
    uint8_t* stored = bytes.data() + i * kEntrySize;
    const Entry& entry = entries_[i];
    // AddTable and RenameTable refuse names over 255 bytes, so for names they set the length fits
    // in this byte.
    stored[0] = static_cast<uint8_t>(entry.name.size());
    std::memcpy(stored + 1, entry.name.data(), entry.name.size());
    rtl::StoreLEInt32(stored + kIdOffset, entry.table_id);
    rtl::StoreLEInt32(stored + kMetaDataOffset, entry.meta_data_file_page_no);
    rtl::StoreLEInt32(stored + kMostUpdatedOffset, entry.most_updated_file_page_no);
    rtl::StoreLEInt32(stored + kLocksOffset, entry.locks_file_page_no);
  }
  file_.WriteFile(kSystemSession, bytes.data(), static_cast<int32_t>(bytes.size()), caNone, 0);
}

int32_t TQVXTableListFile::FindTable(std::string_view table_name) const {
  // Both sides are upper-cased on each call, so the match ignores case; the scan is linear and the
  // first match wins.
  const std::string wanted = rtl::AnsiUpperCase(table_name);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (rtl::AnsiUpperCase(entries_[i].name) == wanted) return static_cast<int32_t>(i);
  }
  return -1;
}

void TQVXTableListFile::CheckNameLength(std::string_view name) {
  // Cutting a name would change it (and could split a character or make two names equal).
  if (name.size() > static_cast<size_t>(kMaxNameLength)) {
    throw EQVXException(10498, "Table name is too long: '%s'", {std::string(name)});
  }
}

void TQVXTableListFile::AddTable(int32_t table_id, std::string_view table_name,
                                 int32_t meta_data_file_page_no, int32_t most_updated_file_page_no,
                                 int32_t locks_file_page_no) {
  CheckNameLength(table_name);
  // A clash that differs only in case also refuses the name: 'Orders' cannot be added while
  // 'ORDERS' exists.
  if (FindTable(table_name) != -1) {
    throw EQVXException(30395, "Cannot create table. Table '%s' already exists", {std::string(table_name)});
  }
  entries_.push_back({std::string(table_name), table_id, meta_data_file_page_no, most_updated_file_page_no,
                      locks_file_page_no});
}

void TQVXTableListFile::GetTableFiles(std::string_view table_name, int32_t& table_id,
                                      int32_t& meta_data_file_page_no, int32_t& most_updated_file_page_no,
                                      int32_t& locks_file_page_no) const {
  const int32_t index = FindTable(table_name);
  if (index == -1) throw EQVXException(30396, "Table '%s' not exists.", {std::string(table_name)});
  const Entry& entry = entries_[static_cast<size_t>(index)];
  table_id = entry.table_id;
  meta_data_file_page_no = entry.meta_data_file_page_no;
  most_updated_file_page_no = entry.most_updated_file_page_no;
  locks_file_page_no = entry.locks_file_page_no;
}

void TQVXTableListFile::DeleteTable(std::string_view table_name) {
  const int32_t index = FindTable(table_name);
  if (index == -1) throw EQVXException(30405, "Table '%s' not exists.", {std::string(table_name)});
  // Later entries move up one place, so indexes taken from earlier FindTable calls no longer hold.
  entries_.erase(entries_.begin() + index);
}

void TQVXTableListFile::RenameTable(std::string_view table_name, std::string_view new_name) {
  const int32_t index = FindTable(table_name);
  if (index == -1) throw EQVXException(30397, "Table '%s' not exists.", {std::string(table_name)});
  CheckNameLength(new_name);
  // Two tables of one name could never be told apart again; a change of letter case only is
  // a rename of the table to itself.
  const int32_t existing = FindTable(new_name);
  if (existing != -1 && existing != index) {
    throw EQVXException(20190, "Cannot rename table. Table '%s' already exists", {std::string(new_name)});
  }
  // The new name is stored exactly as given, so its letter case replaces the old one.
  entries_[static_cast<size_t>(index)].name = std::string(new_name);
}

std::vector<std::string> TQVXTableListFile::GetTableNames() {
  // Reloading first replaces entries_, so changes not yet saved are dropped and changes committed
  // by other processes appear.
  LoadFromFile();
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const Entry& entry : entries_) names.push_back(entry.name);
  return names;
}

}  // namespace qvx
