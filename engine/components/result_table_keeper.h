#pragma once
// The temporary result tables that queries of one database leave for the queries after them. A
// query run again (new parameter values, a refresh) or a new text of the same form (the same
// statement with other values in it) mostly gives a result of the same columns: instead of
// deleting its result table with the statement and creating, opening and describing a new one at
// the next run, the statement hands the table back here emptied, and the next run of the same
// columns takes it again. Only a plain table is kept: no index, no row condition, open on nothing
// but its own data set's cursor. A table that showed a statement's select list under its names
// (a projection) is kept with its data set's fields as they were shown, its cursor reading the
// stored columns as they are again; the next run shows its own select list, taking the fields
// kept where they are the ones it shows. The memory the last sort of result rows worked in is
// kept here as well, for the next sort.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/sort_memory.h"
#include "engine/table/change_stamp.h"
#include "engine/values/sql_data_types.h"

namespace qvx {

class TQVXLocalSession;
class TQVXTable;
struct TQVXEngineOptions;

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

// What a statement's result shows of its stored columns: the stored names, in select-list order,
// and the names they are shown under. Empty: the stored columns as they are.
struct TQVXResultProjection {
  std::vector<std::string> FieldNames;
  std::vector<std::string> DisplayNames;
  bool operator==(const TQVXResultProjection&) const = default;
};

// A kept table as it is handed out.
struct TQVXKeptResultTable {
  // nullptr: none kept serves.
  std::unique_ptr<TQVXTable> Table;
  // The names the table stores its columns under, in stored order, where a table of other names
  // was taken; empty: those of the layout asked for.
  std::vector<std::string> ColumnNames;
  // The projection the table's data set still shows its fields by (its cursor reads the stored
  // columns as they are until it is shown again); empty: the data set shows the stored columns.
  TQVXResultProjection Shown;
};

// Deletes a temporary result table and closes it; a failure is of no concern to the caller,
// which is letting the table go (nothing is thrown).
void DropTemporaryResultTable(TQVXTable& table) noexcept;

class TQVXResultTableKeeper {
 public:
  // session: the engine session of the database component whose queries' results are kept, as it
  // is at each call (nullptr while it has none). The options of the session's engine context bound
  // what is kept (KeptResultTables, KeptSortBytes); the change stamp of its databases lets
  // everything kept go when it moves. Without a session: the default options and no stamp.
  explicit TQVXResultTableKeeper(std::function<TQVXLocalSession*()> session = {});
  ~TQVXResultTableKeeper();
  TQVXResultTableKeeper(const TQVXResultTableKeeper&) = delete;
  TQVXResultTableKeeper& operator=(const TQVXResultTableKeeper&) = delete;

  // A kept table made for this layout, open and empty; otherwise none (the tables of other
  // layouts stay for later runs). Everything kept goes first when the change stamp has moved.
  TQVXKeptResultTable Take(const TQVXResultLayout& layout);
  // The same for a layout of which no table is kept: a table whose columns differ from it only by
  // their names (the options' KeptResultTablesProjected), for a result that shows its columns
  // through a projection only, whose stored names no one reads.
  TQVXKeptResultTable TakeUnderOtherNames(const TQVXResultLayout& layout);
  // Keeps table, a temporary result table the caller owned, emptied (a reader parked with it
  // goes); the table kept longest goes
  // when the options' KeptResultTables are kept. shown: the projection the table's data set shows
  // (with the options' KeptResultTablesProjected; a table shown otherwise is not kept). A table
  // that cannot serve again (or fails to empty) is dropped. Nothing is thrown.
  void Keep(std::unique_ptr<TQVXTable> table, TQVXResultLayout layout,
            TQVXResultProjection shown = {}) noexcept;
  // Empties table, a temporary result table its owner fills again at once with rows of the same
  // layout, where Keep would keep it: what handing it here and taking it back would give, without
  // the table leaving its owner (which then need not describe it again). shows_projection: the
  // table's data set shows its fields through a projection, kept only with the options'
  // KeptResultTablesProjected; its cursor then reads the stored columns as they are, for the fill,
  // until the owner shows the projection again. A reader parked with the table for the owner's
  // next run (TQVXDataSet::ParkReader) may stay open on it: it stands before the first row when
  // taken back. False where Keep would drop it, it fails to empty, or its cursor does not show
  // what shows_projection says; the owner then hands it here as before. Nothing is thrown.
  bool EmptyForNextFill(TQVXTable& table, bool shows_projection = false) noexcept;
  // Drops every kept table and the kept sort memory.
  void Clear() noexcept;
  size_t TableCount() const { return kept_.size(); }

  // The sort memory kept from the last sort, or new memory while another sort has it (a nested
  // query sorting while the outer one gathers its rows).
  std::unique_ptr<TQVXSortMemory> TakeSortMemory();
  // Keeps memory, emptied and trimmed to the options' KeptSortBytes, for the next sort.
  void KeepSortMemory(std::unique_ptr<TQVXSortMemory> memory) noexcept;
  // The bytes of the kept sort memory; 0 while a sort has it.
  size_t SortMemoryBytes() const { return sort_memory_ ? sort_memory_->Bytes() : 0; }

 private:
  struct TKept {
    std::unique_ptr<TQVXTable> Table;
    TQVXResultLayout Layout;
    TQVXResultProjection Shown;
  };
  // Takes the table of it out of the list, with its column names where with_names; none when it
  // can no longer serve (and is dropped).
  TQVXKeptResultTable TakeAt(std::vector<TKept>::iterator it, bool with_names);
  const TQVXEngineOptions& Options() const;
  const TQVXChangeStamp* Stamp() const;
  // Clears when the change stamp moved since what is kept was kept.
  void ClearIfStale() noexcept;

  std::function<TQVXLocalSession*()> session_;
  TQVXStampWatch stamp_watch_;
  // The oldest first.
  std::vector<TKept> kept_;
  std::unique_ptr<TQVXSortMemory> sort_memory_;
};

}  // namespace qvx
