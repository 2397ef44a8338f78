#pragma once
// TQVXRecordReadAhead: a read of every record of a table in its physical order, with the pages
// that follow read ahead in runs, for a copy that reads the whole table once. Held by whoever
// asked the table for it (TQVXTableData::BeginRecordReadAhead), which gives it only where no
// other process writes the file; the destructor lets the bytes read ahead go (a read cannot
// lose anything).

#include <cstdint>
#include <functional>

namespace qvx {

class TQVXRecordReadAhead {
 public:
  TQVXRecordReadAhead() = default;
  virtual ~TQVXRecordReadAhead() = default;
  TQVXRecordReadAhead(const TQVXRecordReadAhead&) = delete;
  TQVXRecordReadAhead& operator=(const TQVXRecordReadAhead&) = delete;

  // Every record in order, one at a time in row (a record buffer of the table), for visit; a
  // visit that returns false ends the reading. The result is whether every record was visited.
  // Errors are reported as a cursor's reads report them.
  virtual bool ForEachRecord(uint8_t* row, const std::function<bool()>& visit) = 0;
};

}  // namespace qvx
