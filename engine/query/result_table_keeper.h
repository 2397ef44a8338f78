#pragma once
// The temporary result table a query keeps between its runs. A query that is closed and opened
// again (new parameter values, a refresh) mostly gives a result of the same columns: instead of
// deleting its result table with the statement and creating, opening and describing a new one at
// the next run, the statement hands the table back here emptied, and the next run of the same
// columns takes it again. Only a plain table is kept: no index, no projection, no row condition,
// open on nothing but its own data set's cursor.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/sql_data_types.h"

namespace qvx {

class TQVXTable;

// One stored column of a result table, as its definition gives it.
struct TQVXResultColumn {
  std::string Name;
  TQVXFieldType FieldType = qftNone;
  int32_t Size = 0;
  uint8_t BlobCompressionAlgorithm = 0;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = 0;
  bool operator==(const TQVXResultColumn&) const = default;
};

// What a kept table must agree with to serve a run: its columns, its session and where its
// rows may spill.
struct TQVXResultLayout {
  std::vector<TQVXResultColumn> Columns;
  std::string SessionName;
  bool DisableTempFiles = false;
  bool operator==(const TQVXResultLayout&) const = default;
};

// Deletes a temporary result table and closes it; a failure is of no concern to the caller,
// which is letting the table go (nothing is thrown).
void DropTemporaryResultTable(TQVXTable& table) noexcept;

class TQVXResultTableKeeper {
 public:
  TQVXResultTableKeeper();
  ~TQVXResultTableKeeper();
  TQVXResultTableKeeper(const TQVXResultTableKeeper&) = delete;
  TQVXResultTableKeeper& operator=(const TQVXResultTableKeeper&) = delete;

  // The kept table, open and empty, when it was made for this layout; otherwise nullptr (a
  // kept table of another layout stays for a later run).
  std::unique_ptr<TQVXTable> Take(const TQVXResultLayout& layout);
  // Keeps table, a temporary result table the caller owned, emptied, in place of one kept
  // before; a table that cannot serve again (or fails to empty) is dropped. Nothing is thrown.
  void Keep(std::unique_ptr<TQVXTable> table, TQVXResultLayout layout) noexcept;
  // Drops the kept table.
  void Clear() noexcept;
  bool HoldsTable() const { return table_ != nullptr; }

 private:
  std::unique_ptr<TQVXTable> table_;
  TQVXResultLayout layout_;
};

}  // namespace qvx
