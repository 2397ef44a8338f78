#pragma once
// What a database repair did, table by table, and the text that tells the person who asked for
// it: how many records were copied (of how many the table counted before), how many fields were
// copied as null because their value could not be read, and in which tables. The file keeps no
// journal: a commit cut short may have written some of its pages and not others, and no repair
// can tell which rows belonged to it, so the text says that the last interrupted save may be
// incomplete.

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

struct TQVXRepairTableOutcome {
  std::string TableName;
  // What the table's counters said before the repair; -1 when they could not be read.
  int64_t RecordsBefore = -1;
  // The rows of the repaired table; -1 when the table was not copied or could not be counted.
  int64_t RecordsCopied = -1;
  // Fields copied as null because their value could not be read.
  int32_t NullFields = 0;
  // Rows read but refused by the repaired table (a unique key seen twice, a broken check).
  int32_t RecordsRefused = 0;
};

struct TQVXRepairOutcome {
  // The repaired file took the database's place; the original is BackupFileName.
  bool Repaired = false;
  std::vector<TQVXRepairTableOutcome> Tables;
  std::string BackupFileName;
  // The repair's log beside the backup; empty when it could not be written.
  std::string LogFileName;
};

// The text shown after a repair, lines ending as the dialogs expect.
std::string RepairOutcomeText(const TQVXRepairOutcome& outcome);

}  // namespace qvx
