#include "engine/components/whole_row_copy.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "engine/components/copy_log.h"
#include "engine/components/data_set_component.h"
#include "engine/components/engine_error.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/value_buffer.h"
#include "engine/local/local_cursor.h"
#include "engine/table/blob_header.h"
#include "engine/table/engine_options.h"
#include "engine/table/record_append.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_fields.h"
#include "engine/table/record_read_ahead.h"
#include "engine/table/session.h"
#include "engine/table/stored_record_copy.h"
#include "engine/table/table_data.h"
#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/sql_data_types.h"
#include "platform/data/database_error.h"
#include "platform/data/field.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {
namespace {

// The table field number of a data set field, or -1 when the cursor shows no such field.
int32_t TableFieldOf(const TQVXLocalCursor& cursor, const data::TField& field) {
  const int32_t visible = field.FieldNo() - 1;
  if (visible < 0 || visible >= cursor.VisibleFieldDefs().GetCount()) return -1;
  const int32_t table_field = cursor.VisibleFieldDefs().GetFieldDef(visible)->TableFieldNo();
  if (table_field < 0 || table_field >= cursor.FieldDefs().GetCount()) return -1;
  return table_field;
}

// Whether the field keeps its BLOB values as their plain bytes: a read stream only checks that
// the stored bytes hold the value, and a write stream stores the bytes as they come.
bool StoresPlainBlobs(const TQVXFieldDef& def) {
  return def.BlobCompressionAlgorithm() == caNone && def.BlobBlockSize() > 0;
}

// Whether the row a cursor read names its BLOB values for good. A read stream of a file that
// other processes share reads the row again under a table lock first, since another process may
// have changed the row and its values since.
bool RowNamesItsBlobs(const TQVXLocalCursor& cursor) {
  const TQVXTableData* table = cursor.TableData();
  return table != nullptr && !table->SharedWithOtherProcesses();
}

// Whether the data set shows every record of its cursor's table in the table's own order, with
// nothing that watches it step from row to row.
bool ShowsWholeTableUnwatched(const TQVXDataSet& data_set, const TQVXLocalCursor& cursor) {
  return !cursor.IsRestricted() && cursor.IndexID() < 0 && !data_set.Filtered() &&
         !data_set.OnFilterRecord() && !data_set.HasScrollEvents();
}

}  // namespace

TWholeRowCopy::TWholeRowCopy(TQVXLocalCursor& source, TQVXLocalCursor& dest)
    : source_(source), dest_(dest), buffer_(dest.AllocRecordBuffer()) {}

TWholeRowCopy::~TWholeRowCopy() {
  // The runs end first: the read ahead and the appends give their modes back in their own
  // destructors, before the buffers go.
  stored_records_.reset();
  appending_.reset();
  reading_ahead_.reset();
  if (source_row_ != nullptr) source_.FreeRecordBuffer(source_row_);
  dest_.FreeRecordBuffer(buffer_);
}

void TWholeRowCopy::Finish() {
  if (appending_ != nullptr) appending_->Finish();
}

std::unique_ptr<TWholeRowCopy> TWholeRowCopy::Plan(TQVXDataSet& source, TQVXDataSet& dest,
                                                   const TFieldPairs& pairs) {
  TQVXLocalCursor* source_cursor = source.Cursor();
  TQVXLocalCursor* dest_cursor = dest.Cursor();
  if (source_cursor == nullptr || dest_cursor == nullptr || dest_cursor->TableData() == nullptr ||
      !dest_cursor->TableData()->IsDiskTable()) {
    return nullptr;
  }
  std::unique_ptr<TWholeRowCopy> copy(new TWholeRowCopy(*source_cursor, *dest_cursor));
  copy->dest_data_set_ = &dest;
  // Nothing else writes to the copy's own table meanwhile, unless other processes share the file
  // (then the table gives no run of appends).
  copy->appending_ = dest_cursor->TableData()->BeginRecordAppend();
  // The copy reads every source record in order: record pages are read ahead in runs where no
  // other process writes the source file.
  if (source_cursor->TableData() != nullptr) {
    const TQVXBaseSession* session = source_cursor->Session();
    copy->reading_ahead_ = source_cursor->TableData()->BeginRecordReadAhead(
        source_cursor->SessionID(),
        EngineOptionsOf(session != nullptr ? session->EngineHooks() : nullptr).RecordReadAheadBytes);
  }
  for (int32_t i = 0; i < dest_cursor->FieldDefs().GetCount(); ++i) {
    if (IsBlobBaseType(dest_cursor->FieldDefs().GetFieldDef(i)->BaseType())) copy->target_has_blobs_ = true;
  }
  for (const auto& [source_field, dest_field] : pairs) {
    if (source_field == nullptr) return nullptr;
    if (dest_field == nullptr) continue;
    const int32_t from = TableFieldOf(*source_cursor, *source_field);
    const int32_t to = TableFieldOf(*dest_cursor, *dest_field);
    if (from < 0 || to < 0) return nullptr;
    const TQVXFieldDef& from_def = *source_cursor->FieldDefs().GetFieldDef(from);
    const TQVXFieldDef& to_def = *dest_cursor->FieldDefs().GetFieldDef(to);
    const bool from_blob = IsBlobFieldType(from_def.FieldType());
    const bool to_blob = IsBlobFieldType(to_def.FieldType());
    TFieldMove move{TMove::Value,
                    source_field,
                    from,
                    to,
                    dest_field->FieldNo() - 1,
                    from_def.BufferOffset(),
                    to_def.BufferOffset(),
                    from_def.BufferSize()};
    if (source_field->IsBlob() || from_blob) {
      // BLOB values go through streams between BLOB fields only; anything else goes field by field.
      if (!source_field->IsBlob() || !from_blob || !dest_field->IsBlob() || !to_blob) return nullptr;
      move.move = StoresPlainBlobs(from_def) && StoresPlainBlobs(to_def) && RowNamesItsBlobs(*source_cursor)
                      ? TMove::StoredBlob
                      : TMove::Blob;
    } else if (to_blob) {
      return nullptr;
    } else if (from_def.BaseType() == to_def.BaseType() && from_def.BufferSize() == to_def.BufferSize()) {
      move.move = TMove::Bytes;
    }
    copy->moves_.push_back(move);
  }
  copy->PlanSteps();
  // Defaults matter only for target fields that no source field fills.
  std::vector<bool> filled(static_cast<size_t>(dest_cursor->FieldDefs().GetCount()), false);
  for (const TFieldMove& move : copy->moves_) filled[static_cast<size_t>(move.dest_field)] = true;
  copy->applies_defaults_ = std::find(filled.begin(), filled.end(), false) != filled.end();
  if (copy->reading_ahead_ != nullptr && ShowsWholeTableUnwatched(source, *source_cursor) &&
      std::none_of(copy->moves_.begin(), copy->moves_.end(),
                   [](const TFieldMove& move) { return move.move == TMove::Blob; })) {
    copy->source_row_ = source_cursor->AllocRecordBuffer();
  }
  for (int32_t i = 0; i < dest.Fields().Count(); ++i) {
    data::TField& field = dest.Fields()[i];
    if (!field.Required() || field.ReadOnly()) continue;
    const int32_t table_field = TableFieldOf(*dest_cursor, field);
    if (table_field < 0) return nullptr;
    copy->required_.emplace_back(&field, table_field);
  }
  const TQVXBaseSession* dest_session = dest_cursor->Session();
  if (copy->source_row_ != nullptr && copy->appending_ != nullptr &&
      EngineOptionsOf(dest_session != nullptr ? dest_session->EngineHooks() : nullptr).StoredRecordCopy &&
      copy->MovesWholeRecords()) {
    copy->stored_records_ = dest_cursor->TableData()->BeginStoredRecordCopy(
        *source_cursor->TableData(), source_cursor->SessionID(), *dest_cursor);
  }
  return copy;
}

bool TWholeRowCopy::MovesWholeRecords() const {
  const int32_t field_count = dest_.FieldDefs().GetCount();
  if (source_.FieldDefs().GetCount() != field_count || static_cast<int32_t>(moves_.size()) != field_count)
    return false;
  std::vector<const TFieldMove*> by_field(static_cast<size_t>(field_count), nullptr);
  for (const TFieldMove& move : moves_) {
    if ((move.move != TMove::Bytes && move.move != TMove::StoredBlob) ||
        move.source_field != move.dest_field || by_field[static_cast<size_t>(move.dest_field)] != nullptr) {
      return false;
    }
    by_field[static_cast<size_t>(move.dest_field)] = &move;
  }
  // A record the source took without a value stays without one.
  return std::all_of(required_.begin(), required_.end(), [&](const auto& required) {
    return by_field[static_cast<size_t>(required.second)]->source->Required();
  });
}

void TWholeRowCopy::CopyStoredRecords(const std::function<bool()>& after_each,
                                      const std::function<int64_t()>& quiet_rows,
                                      const std::function<void(int64_t)>& count_quiet, const int64_t& rec_no,
                                      const std::string& table_name, std::string& log) {
  // What the progress event raises is the caller's, not a row's.
  bool between_rows = false;
  try {
    stored_records_->CopyEach(
        [&] {
          between_rows = true;
          const bool go_on = after_each();
          between_rows = false;
          return go_on;
        },
        quiet_rows, count_quiet);
  } catch (const EQVXFileError&) {
    throw;  // the disk failed, not this row: the copy cannot go on
  } catch (const std::exception& error) {
    if (between_rows) throw;
    const int32_t field_no = stored_records_->FailedField();
    const auto field = std::find_if(moves_.begin(), moves_.end(),
                                    [&](const TFieldMove& move) { return move.dest_field == field_no; });
    if (field != moves_.end()) {
      log += CopiedAsNullLine(table_name, rec_no, field->source->FieldName(), error.what());
    } else {
      log += NotImportedLine(table_name, rec_no, error.what());
    }
    throw;
  }
}

void TWholeRowCopy::PlanSteps() {
  for (int32_t i = 0; i < static_cast<int32_t>(moves_.size()); ++i) {
    const TFieldMove& move = moves_[static_cast<size_t>(i)];
    const bool bytes = move.move == TMove::Bytes;
    if (bytes && !steps_.empty()) {
      TStep& last = steps_.back();
      if (last.bytes && move.source_field == last.source_field + last.move_count &&
          move.dest_field == last.dest_field + last.move_count &&
          move.source_offset == last.source_offset + last.size &&
          move.dest_offset == last.dest_offset + last.size) {
        ++last.move_count;
        last.size += move.size;
        continue;
      }
    }
    steps_.push_back(TStep{i, 1, bytes, move.source_field, move.dest_field, move.source_offset,
                           move.dest_offset, move.size});
  }
}

void TWholeRowCopy::CopyStep(const TStep& step, const uint8_t* source_buffer, int64_t rec_no,
                             const std::string& table_name, std::string& log) {
  if (step.bytes && !AnyFieldNull(source_buffer, step.source_field, step.move_count)) {
    std::memcpy(buffer_ + step.dest_offset, source_buffer + step.source_offset,
                static_cast<size_t>(step.size));
    ClearFieldNulls(buffer_, step.dest_field, step.move_count);
    return;
  }
  if (step.bytes && !applies_defaults_) {
    // The one copy, then a null field gets back the zeroed bytes of a new record, and its flag.
    std::memcpy(buffer_ + step.dest_offset, source_buffer + step.source_offset,
                static_cast<size_t>(step.size));
    for (int32_t i = step.first_move; i < step.first_move + step.move_count; ++i) {
      const TFieldMove& field = moves_[static_cast<size_t>(i)];
      const bool is_null = IsFieldNull(source_buffer, field.source_field);
      if (is_null) std::memset(buffer_ + field.dest_offset, 0, static_cast<size_t>(field.size));
      SetFieldNull(buffer_, field.dest_field, is_null);
    }
    return;
  }
  for (int32_t i = step.first_move; i < step.first_move + step.move_count; ++i) {
    const TFieldMove& field = moves_[static_cast<size_t>(i)];
    try {
      CopyField(field, buffer_);
    } catch (const EQVXFileError&) {
      throw;  // the disk failed, not this value: the copy cannot go on
    } catch (const std::exception& error) {
      log += CopiedAsNullLine(table_name, rec_no, field.source->FieldName(), error.what());
      SetFieldNull(buffer_, field.dest_field, true);
      throw;
    }
  }
}

void TWholeRowCopy::CopyField(const TFieldMove& field, uint8_t* dest_buffer) {
  const uint8_t* source_buffer = source_.RecordBuffer();
  if (IsFieldNull(source_buffer, field.source_field)) {
    SetFieldNull(dest_buffer, field.dest_field, true);
    return;
  }
  switch (field.move) {
    case TMove::Bytes:
      std::memcpy(dest_buffer + field.dest_offset, source_buffer + field.source_offset,
                  static_cast<size_t>(field.size));
      SetFieldNull(dest_buffer, field.dest_field, false);
      return;
    case TMove::Value: {
      TQVXVariant value;
      source_.GetFieldValue(value, field.source_field, true);
      dest_.SetFieldValue(value, field.dest_field, true, dest_buffer);
      return;
    }
    case TMove::Blob: {
      std::unique_ptr<rtl::TStream> from =
          field.source->DataSet().CreateBlobStream(*field.source, data::bmRead);
      TQVXLocalBLOBStream* to = dest_.OpenBLOB(true, false, field.dest_visible_field, bomWrite, false);
      if (to == nullptr) RaiseEngineError(dest_.ResultCode(), dest_.ErrorText());
      to->CopyFrom(*from, 0);
      return;
    }
    case TMove::StoredBlob:
      CopyStoredBlob(field, dest_buffer);
      return;
  }
}

void TWholeRowCopy::CopyStoredBlob(const TFieldMove& field, uint8_t* dest_buffer) {
  TQVXBLOBHeader header;
  TQVXValueBuffer stored;
  source_.TableData()->GetBlobData(&source_, field.source_field, source_.RecordBuffer(), header, stored);
  // What a read stream refuses at open; an uncompressed value has nothing more to check.
  if (header.BLOBSize < 0) throw EQVXException(20248, "Invalid blob field size");
  if (header.StoredSize < header.BLOBSize) {
    throw EQVXException(10081, "Stream size = %d too small. Should be at least = %d",
                        {header.StoredSize, header.BLOBSize});
  }
  // As a write stream stores it: the value's own bytes and no block count (bytes a damaged item
  // holds past its value stay behind); an empty value leaves the field null.
  const TQVXBLOBHeader written{0, header.BLOBSize, header.BLOBSize};
  // The bytes were read for this copy alone: the target's cached value takes them over.
  if (appending_ != nullptr) {
    appending_->SetBlobData(dest_, field.dest_field, dest_buffer, written, std::move(stored));
  } else {
    dest_.TableData()->SetBlobData(&dest_, field.dest_field, dest_buffer, written, stored.Data());
  }
}

void TWholeRowCopy::CheckRequired(TQVXDataSet& dest, const uint8_t* dest_buffer) const {
  for (const auto& [field, table_field] : required_) {
    if (IsFieldNull(dest_buffer, table_field)) {
      data::RequiredFieldMissing(field->DisplayName(), &dest);
    }
  }
}

void TWholeRowCopy::ReadEachSourceRecord(const std::function<bool(uint8_t* row)>& visit) {
  reading_ahead_->ForEachRecord(source_row_, [&] { return visit(source_row_); });
}

void TWholeRowCopy::CopyRow(uint8_t* source_buffer, int64_t rec_no, const std::string& table_name,
                            std::string& log) {
  TQVXRecordBufferLoan source_loan(source_, source_buffer);
  TQVXRecordBufferLoan dest_loan(dest_, buffer_);
  dest_.InitRecord(buffer_, applies_defaults_);
  // A row that does not get stored takes its unstored BLOB values with it.
  rtl::ScopeGuard cancel([&] { dest_.CancelRecord(true); });
  for (const TStep& step : steps_) CopyStep(step, source_buffer, rec_no, table_name, log);
  try {
    CheckRequired(*dest_data_set_, buffer_);
    dest_.PostRecord(true);
    CheckEngineResult(dest_.ResultCode(), dest_.ErrorText());
  } catch (const EQVXFileError&) {
    throw;  // the disk failed, not this row: the copy cannot go on
  } catch (const std::exception& error) {
    log += NotImportedLine(table_name, rec_no, error.what());
    throw;
  }
  cancel.Dismiss();
  // The stored row's BLOB values need not stay cached for a buffer that takes the next row.
  if (target_has_blobs_) dest_.TableData()->ReleaseRecordBlobs(buffer_);
}

}  // namespace qvx
