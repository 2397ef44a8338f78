// Copying every row of one data set into another: the table copy, the import and the
// restructure all move their rows this way. Fields pair up by position or name (or, for a
// restructure, by the engine's field id, so that a renamed field keeps its values); failures are
// logged with the 1-based row number, and the progress event may stop the copy.

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "engine/components/copy_log.h"
#include "engine/components/data_set_component.h"
#include "engine/components/table_component.h"
#include "engine/components/whole_row_copy.h"
#include "engine/core/qvx_exception.h"
#include "platform/data/field.h"
#include "platform/data/field_types.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

std::string MessageOf(const std::exception& error) {
  return error.what();
}

// The destination field of a source field by the engine's field id: the source's current
// definition gives the id, its definitions for restructuring the position in the destination.
data::TField* FieldByID(TQVXTable& source, TQVXTable& dest, const data::TField& source_field) {
  const TQVXAdvFieldDef* current = source.CurrentAdvFieldDefs().Find(source_field.FieldName());
  if (current == nullptr || current->ObjectID < 0) return nullptr;
  const TQVXAdvFieldDefs& target = source.AdvFieldDefs();
  for (int32_t i = 0; i < target.GetCount(); ++i) {
    if (target.GetItem(i).ObjectID != current->ObjectID) continue;
    if (i < dest.Fields().Count()) return &dest.Fields()[i];
    return nullptr;
  }
  return nullptr;
}

// A platform field's value into another: BLOB and memo fields through streams, wide memo and
// large integers directly, everything else by value.
void CopyPlatformFieldValue(data::TField& source, data::TField& dest) {
  if (source.IsNull()) {
    dest.Clear();
    return;
  }
  if (source.IsBlob() && dest.IsBlob()) {
    std::unique_ptr<rtl::TStream> from = source.DataSet().CreateBlobStream(source, data::bmRead);
    std::unique_ptr<rtl::TStream> to = dest.DataSet().CreateBlobStream(dest, data::bmWrite);
    to->CopyFrom(*from, 0);
    return;
  }
  if (source.DataType() == data::ftWideMemo) {
    dest.SetAsWideString(source.AsWideString());
  } else if (source.DataType() == data::ftLargeint) {
    dest.SetAsLargeInt(source.AsLargeInt());
  } else {
    dest.SetValue(source.Value());
  }
}

// One pair of fields, found once for the whole copy.
struct TFieldPair {
  data::TField* source = nullptr;
  data::TField* dest = nullptr;
  std::string missing_name;  // a definition without a source field
};

}  // namespace

bool TQVXDataSet::CopyRecords(data::TDataSet& source, data::TDataSet& dest, std::string& log,
                              bool& continue_work, bool continue_on_errors, bool match_fields_by_id,
                              const TQVXProgressEvent& progress_event, int32_t progress_from,
                              int32_t progress_to, TQVXCopyTarget target) {
  if (progress_from > progress_to) {
    throw EQVXException(10499, "Invalid progress range %d..%d", {progress_from, progress_to});
  }
  bool result = true;
  const std::string table_name = LogTableName();
  source.CheckBrowseMode();
  // A query refreshes by running again, which makes its fields anew: the source refreshes
  // before its fields are paired.
  try {
    source.Refresh();
  } catch (...) {
    // A refresh that fails leaves the rows as they were read; the copy reads them all the same.
  }

  // The pairs depend only on the two data sets' fields: they are found before the first row.
  std::vector<TFieldPair> pairs;
  auto* source_table = dynamic_cast<TQVXTable*>(&source);
  auto* dest_table = dynamic_cast<TQVXTable*>(&dest);
  const data::TFieldDefs& defs = source.FieldDefs();
  const bool by_position = source.Fields().Count() == defs.Count();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    TFieldPair pair;
    pair.source = by_position ? &source.Fields()[i] : source.FindField(defs[i].Name());
    if (pair.source == nullptr) {
      pair.missing_name = defs[i].Name();
    } else {
      if (match_fields_by_id && source_table != nullptr && dest_table != nullptr) {
        pair.dest = FieldByID(*source_table, *dest_table, *pair.source);
      }
      if (pair.dest == nullptr) pair.dest = dest.FindField(pair.source->FieldName());
    }
    pairs.push_back(std::move(pair));
  }
  // Between two engine data sets the values go from record buffer to record buffer.
  auto* source_engine = dynamic_cast<TQVXDataSet*>(&source);
  auto* dest_engine = dynamic_cast<TQVXDataSet*>(&dest);
  const bool engine_to_engine = source_engine != nullptr && dest_engine != nullptr &&
                                source_engine->Cursor() != nullptr && dest_engine->Cursor() != nullptr;
  // Into a table of the copy's own, a copy that stops at the first error posts whole rows
  // through the target's cursor (the log and errors are the same).
  std::unique_ptr<TWholeRowCopy> whole_rows;
  if (target == TQVXCopyTarget::OwnNewTable && engine_to_engine && !continue_on_errors) {
    TWholeRowCopy::TFieldPairs field_pairs;
    for (const TFieldPair& pair : pairs) field_pairs.emplace_back(pair.source, pair.dest);
    whole_rows = TWholeRowCopy::Plan(*source_engine, *dest_engine, field_pairs);
  }

  int64_t rec_no = 1;
  const int64_t record_count = source.RecordCount();
  const int64_t range = static_cast<int64_t>(progress_to) - progress_from;
  const int64_t step = range == 0 ? 1 : std::max<int64_t>(record_count, 0) / range + 1;
  const data::TBookmark bookmark = source.GetBookmark();
  auto restore = rtl::ScopeExit([&] {
    try {
      if (!bookmark.empty()) source.GotoBookmark(bookmark);
    } catch (...) {
      // The row the source was on may be gone; the copy's own outcome is what counts.
    }
  });
  // One row, field by field through the two data sets.
  auto copy_by_fields = [&] {
    dest.Insert();
    for (const TFieldPair& pair : pairs) {
      if (pair.source == nullptr) {
        const std::string message = "Field type is not supported in this version. Table name: \"" +
                                    table_name + "\", field name: \"" + pair.missing_name + "\"";
        log += message;
        log += kCopyLogLineBreak;
        if (!continue_on_errors) throw EQVXException(10499, message);
        result = false;
        continue;
      }
      if (pair.dest == nullptr) continue;
      try {
        // BLOB values go through streams, which unpack and check them, so that a damaged value
        // is logged (and left null) instead of being carried into the copy; the rest goes from
        // record buffer to record buffer between two engine data sets.
        if (engine_to_engine && !pair.source->IsBlob()) {
          source_engine->CopyFieldValue(pair.source->FieldNo() - 1, false, pair.dest->FieldNo() - 1,
                                        dest_engine);
        } else {
          CopyPlatformFieldValue(*pair.source, *pair.dest);
        }
      } catch (const EQVXFileError&) {
        throw;  // the disk failed, not this value: the copy cannot go on
      } catch (const std::exception& error) {
        log += CopiedAsNullLine(table_name, rec_no, pair.source->FieldName(), MessageOf(error));
        pair.dest->Clear();
        if (!continue_on_errors) throw;
        result = false;
      }
    }
    try {
      dest.Post();
    } catch (const EQVXFileError&) {
      throw;  // the disk failed, not this row: the copy cannot go on
    } catch (const std::exception& error) {
      log += NotImportedLine(table_name, rec_no, MessageOf(error));
      dest.Cancel();
      if (!continue_on_errors) throw;
      result = false;
    }
  };
  // After each row: the progress event, which may stop the copy (false).
  auto row_done = [&] {
    ++rec_no;
    if ((rec_no - 2) % step != 0 || !progress_event) return true;
    int32_t percent = progress_from;
    if (record_count > 0) {
      // nearbyint rounds halves to the even neighbour.
      percent += static_cast<int32_t>(std::nearbyint(
          static_cast<double>(rec_no - 1) * static_cast<double>(range) / static_cast<double>(record_count)));
    }
    progress_event(source, percent, continue_work);
    if (continue_work) return true;
    log += "Terminated by User.";
    log += kCopyLogLineBreak;
    result = false;
    return false;
  };
  // How many of the rows to come row_done only counts: the event comes at the row after which
  // rec_no - 2 is a multiple of step.
  auto quiet_rows = [&]() -> int64_t {
    if (!progress_event) return std::numeric_limits<int64_t>::max();
    const int64_t quiet = (2 - (rec_no + 1)) % step;
    return quiet < 0 ? quiet + step : quiet;
  };
  if (whole_rows != nullptr && whole_rows->CopiesStoredRecords()) {
    // The rows whose row_done would only count them.
    const auto count_quiet = [&](int64_t rows) { rec_no += rows; };
    whole_rows->CopyStoredRecords(row_done, quiet_rows, count_quiet, rec_no, table_name, log);
    whole_rows->Finish();
    return result;
  }
  if (whole_rows != nullptr && whole_rows->ReadsSourceRecords()) {
    whole_rows->ReadEachSourceRecord([&](uint8_t* row) {
      whole_rows->CopyRow(row, rec_no, table_name, log);
      return row_done();
    });
    whole_rows->Finish();
    return result;
  }
  source.First();
  while (!source.Eof()) {
    if (whole_rows != nullptr) {
      whole_rows->CopyRow(source_engine->ActiveBuffer(), rec_no, table_name, log);
    } else {
      copy_by_fields();
    }
    source.Next();
    if (!row_done()) break;
  }
  if (whole_rows != nullptr) whole_rows->Finish();
  return result;
}

}  // namespace qvx
