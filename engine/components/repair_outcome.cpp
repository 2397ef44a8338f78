/*
 * Builds the text shown after a repair from a TQVXRepairOutcome: a line naming the backup, one
 * line per table of records copied, then sections for nulled fields and refused records, the
 * warning about the last interrupted save, and the log's name. CopiedRecordsText picks one of five
 * wordings from the two counters, each -1 when unknown. Every line ends with kCopyLogLineBreak.
 */
#include "engine/components/repair_outcome.h"

#include <string>

#include "engine/components/copy_log.h"

namespace qvx {
namespace {

// Only a count of exactly 1 takes the singular, so 0 reads "0 records".
std::string Plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string CopiedRecordsText(const TQVXRepairTableOutcome& table) {
  // Checked first, so a table not copied reads "not copied" whatever RecordsBefore holds.
  if (table.RecordsCopied < 0) return "not copied";
  std::string text = Plural(table.RecordsCopied, "record", "records");
  if (table.RecordsBefore < 0) return text + " (the count before the repair could not be read)";
  if (table.RecordsCopied < table.RecordsBefore) {
    // For example 42 before and 25 copied gives "25 of 42 records (17 records could not be read)".
    return std::to_string(table.RecordsCopied) + " of " + std::to_string(table.RecordsBefore) + " records (" +
           Plural(table.RecordsBefore - table.RecordsCopied, "record", "records") + " could not be read)";
  }
  // More rows than counted, as with 1 before and 3 copied, gives "3 records (1 counted before the
  // repair)".
  if (table.RecordsCopied > table.RecordsBefore) {
    return text + " (" + std::to_string(table.RecordsBefore) + " counted before the repair)";
  }
  return text;
}

}  // namespace

std::string RepairOutcomeText(const TQVXRepairOutcome& outcome) {
  const std::string line_break = kCopyLogLineBreak;
  std::string text = "The database was repaired. The file as it was is kept as \"" + outcome.BackupFileName +
                     "\"." + line_break + line_break + "Records copied:" + line_break;
  for (const TQVXRepairTableOutcome& table : outcome.Tables) {
    text += "  " + table.TableName + ": " + CopiedRecordsText(table) + line_break;
  }
  // Each section is gathered apart so its heading appears only when some table has a count above
  // zero.
  std::string nulls;
  std::string refused;
  for (const TQVXRepairTableOutcome& table : outcome.Tables) {
    if (table.NullFields > 0)
      nulls += "  " + table.TableName + ": " + std::to_string(table.NullFields) + line_break;
    if (table.RecordsRefused > 0) {
      refused += "  " + table.TableName + ": " + std::to_string(table.RecordsRefused) + line_break;
    }
  }
  if (!nulls.empty())
    text += "Fields copied as null because their value could not be read:" + line_break + nulls;
  if (!refused.empty()) text += "Records left out because the table refused them:" + line_break + refused;
  text += line_break +
          "The work of the last save that was interrupted may be incomplete: please check the most recent "
          "entries." +
          line_break;
  // An empty name means the log could not be written, so the line is left out.
  if (!outcome.LogFileName.empty())
    text += "The repair's log is in \"" + outcome.LogFileName + "\"." + line_break;
  return text;
}

}  // namespace qvx
