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
// them. The entries go all at once when the process's change stamp moves (change_stamp.h), as
// every cache's do, and else the oldest go first.
//
// Shared by the openings of every database of the process (the database data list owns it, with
// the stamp); its calls lock it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/schema/field_defs.h"
#include "engine/storage/internal_transacted_file.h"
#include "engine/table/change_stamp.h"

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
  // stamp: whose move lets every entry go (kept alive by the caller); nullptr: none.
  explicit TQVXTableDefinitionsCache(const TQVXChangeStamp* stamp = nullptr) : stamp_(stamp) {}

  // The entry made of exactly these stored bytes, or nullptr.
  std::shared_ptr<const TQVXKeptTableDefinitions> Find(const TQVXStoredContent& stored);
  // Keeps entry (replacing one of the same bytes); the entry kept longest goes when max_entries
  // are kept (TQVXEngineOptions::KeptTableDefinitions). 0 keeps none.
  void Keep(std::shared_ptr<const TQVXKeptTableDefinitions> entry, size_t max_entries);
  // The entries that may serve (none once the stamp moved).
  size_t Count();

 private:
  static bool SameStored(const TQVXStoredContent& a, const TQVXStoredContent& b);
  // Under the lock: drops every entry once the stamp has moved.
  void DropIfStale();

  std::mutex lock_;
  const TQVXChangeStamp* stamp_;
  TQVXStampWatch watch_;
  // The oldest first.
  std::vector<std::shared_ptr<const TQVXKeptTableDefinitions>> entries_;
};

}  // namespace qvx
