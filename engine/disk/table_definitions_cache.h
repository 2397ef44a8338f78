#pragma once
// TQVXTableDefinitionsCache: the table definitions this process has read, known by their stored
// bytes. Every open of a table after its database was opened anew (the program opens its
// database, reads a few tables and closes it again, as do the tools) would otherwise unpack the
// definitions and make the field definitions from them once more. A table whose definitions
// file stores exactly the bytes of a kept entry takes the entry's field definitions and reads
// the rest of the content from the kept copy.
//
// The stored bytes are the key, not a name or a version: whatever changed them (a restructure,
// a drop and a new table under the name, another process, a file copied over the old one) gives
// other bytes, and bytes equal to a kept entry's always hold the definitions the entry made of
// them. Nothing is ever invalidated, the oldest entries simply go.
//
// Shared by the openings of every database of the process (the database data list owns it);
// its calls lock it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/schema/field_defs.h"
#include "engine/storage/internal_transacted_file.h"

namespace qvx {

// What one stored form of a table's definitions gives.
struct TQVXKeptTableDefinitions {
  TQVXStoredContent Stored;
  // The unpacked content.
  std::vector<uint8_t> Content;
  // Where the field definitions end in Content: the other managers read on from there.
  int64_t FieldsEnd = 0;
  // The field definitions as the content's start gives them, their record layout calculated.
  TQVXFieldDefs Fields;
};

class TQVXTableDefinitionsCache {
 public:
  // Enough for the tables of a few databases; an entry is a few kilobytes.
  static constexpr size_t kMaxEntries = 64;

  // The entry made of exactly these stored bytes, or nullptr.
  std::shared_ptr<const TQVXKeptTableDefinitions> Find(const TQVXStoredContent& stored);
  // Keeps entry (replacing one of the same bytes); the entry kept longest goes when kMaxEntries
  // are kept.
  void Keep(std::shared_ptr<const TQVXKeptTableDefinitions> entry);
  size_t Count();

 private:
  static bool SameStored(const TQVXStoredContent& a, const TQVXStoredContent& b);

  std::mutex lock_;
  // The oldest first.
  std::vector<std::shared_ptr<const TQVXKeptTableDefinitions>> entries_;
};

}  // namespace qvx
