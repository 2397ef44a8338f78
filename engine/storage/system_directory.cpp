/*
 * Holds the system directory in memory as a vector of kind and start-page entries, and moves it to
 * and from its transacted internal file as 5-byte records: one kind byte, then the start page as a
 * little-endian int32. CreateFile must run on a new database before any other page is taken.
 * LoadFromFile replaces every entry from the file. AddSystemFile only appends in memory, and
 * SaveToFile writes the whole vector back in the system session.
 */
#include "engine/storage/system_directory.h"

#include "engine/core/qvx_exception.h"
#include "engine/storage/page_type.h"
#include "engine/storage/system_session.h"
#include "platform/rtl/byte_order.h"

namespace qvx {
TQVXSystemDirectory::TQVXSystemDirectory(TQVXPageManager& page_manager)
    : file_(page_manager, ptFileSystemDirectory) {}

void TQVXSystemDirectory::CreateFile() {
  file_.CreateFile(kSystemSession);
  if (file_.StartPageNo() != kStartPageNo) {
    throw EQVXException(30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                        {file_.StartPageNo(), kStartPageNo});
  }
}

void TQVXSystemDirectory::LoadFromFile() {
  file_.OpenFile(kStartPageNo);
  // Integer division drops a trailing partial entry: a 12-byte file reads as 2 entries and 10
  // bytes.
  const int32_t count = file_.GetFileSize(kSystemSession) / kEntrySize;
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * kEntrySize);
  file_.ReadFile(kSystemSession, bytes.data(), static_cast<int32_t>(bytes.size()), true);
  entries_.clear();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes.data() + static_cast<size_t>(i) * kEntrySize;
    entries_.push_back({entry[0], rtl::LoadLEInt32(entry + 1)});
  }
}

void TQVXSystemDirectory::SaveToFile() {
  std::vector<uint8_t> bytes(entries_.size() * kEntrySize);
  for (size_t i = 0; i < entries_.size(); ++i) {
    bytes[i * kEntrySize] = entries_[i].kind;
    rtl::StoreLEInt32(bytes.data() + i * kEntrySize + 1, entries_[i].start_page_no);
  }
  file_.WriteFile(kSystemSession, bytes.data(), static_cast<int32_t>(bytes.size()), caNone, 0);
}

void TQVXSystemDirectory::AddSystemFile(uint8_t kind, int32_t start_page_no) {
  entries_.push_back({kind, start_page_no});
}

// This is a linear scan, so with two entries of one kind the one added first wins.
int32_t TQVXSystemDirectory::GetSystemFilePageNo(uint8_t kind) const {
  for (const Entry& entry : entries_) {
    if (entry.kind == kind) return entry.start_page_no;
  }
  return -1;
}

}  // namespace qvx
