#pragma once
// TQVXBaseFieldManager: a table's column definitions and what follows from them at record
// level: the record layout in a record buffer and in a stored record, default values, and the
// auto-increment counters with each session's last generated or given value.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/schema/field_defs.h"

namespace qvx {

class TQVXBaseSession;
class TQVXTableServices;

class TQVXBaseFieldManager {
 public:
  explicit TQVXBaseFieldManager(TQVXTableServices* table_data);
  virtual ~TQVXBaseFieldManager();
  TQVXBaseFieldManager(const TQVXBaseFieldManager&) = delete;
  TQVXBaseFieldManager& operator=(const TQVXBaseFieldManager&) = delete;

  TQVXTableServices* TableData() const { return table_data_; }
  TQVXFieldDefs& FieldDefs() { return field_defs_; }
  const TQVXFieldDefs& FieldDefs() const { return field_defs_; }
  // The definitions as a cursor holds them: copied (each numbered as the table field it is) with
  // their record layout calculated, exactly as a cursor would copy them itself. Every table open
  // of every statement needs them, so one copy is made and shared by the cursors, whatever their
  // session or thread, until the definitions change: NoteLayout, which runs whenever they are set
  // or read, and DefinitionsChanged let it go. A cursor that holds the copy keeps it alive. A
  // duplicate name raises as the cursor's own copy would (10424), and nothing is kept then.
  std::shared_ptr<const TQVXFieldDefs> CursorFieldDefs() const;
  // A change of the definitions that needs no new layout (a field renamed): cursors that open the
  // table from now on get a new copy.
  void DefinitionsChanged();

  // Advances and returns the field's counter. The step is AutoincIncrement (1 when 0). A counter
  // past AutoincMaxValue (when that is not 0), or a step that would leave the 64-bit range,
  // wraps to AutoincMinValue when cycling and otherwise raises
  // "Autoinc max value exceeded for field '%s'" (20160), the counter then left where it was.
  virtual int64_t NextAutoincValue(int32_t field_no);
  // Writes every default value (expressions evaluated) into the buffer and clears its null flag.
  virtual void ApplyDefaults(TQVXBaseSession* session, uint8_t* record_buffer);
  // Null auto-increment fields get the next value; given values above a counter raise it.
  virtual void ApplyAutoincs(TQVXBaseSession* session, uint8_t* record_buffer);
  virtual int64_t NextSequenceValue(TQVXBaseSession* session, int32_t field_no);
  // The session's last value of the field. Without one a multi-user session raises
  // "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first" (30012); a
  // single-user session gets the counter (0 for a field without one).
  virtual int64_t LastAutoincValue(TQVXBaseSession* session, int32_t field_no);

  void CalcRecordLayout() {
    field_defs_.CalcRecordLayout();
    NoteLayout();
  }
  // Takes the kinds of the fields and the runs of bytes that a stored record and a record buffer
  // share from the definitions as they stand. CalcRecordLayout calls it; definitions set or read
  // with their offsets as they were (or changed by hand) need it before the next record goes
  // either way.
  void NoteLayout();
  // The counters back at their initial values, as a new or emptied table has them. The
  // definitions stay as they are, and so does the copy cursors share: emptying a table (a kept
  // result table at every run) changes no field.
  void ResetAutoincValues();
  int64_t AutoincCounter(int32_t field_no) const { return counters_.at(static_cast<size_t>(field_no)); }
  // Stream form of the counters: int32 N, then N int64 values; offset advances by 4 + 8 N.
  // Reading checks N against the bytes available (size) before it takes anything.
  void ReadAutoincValues(const uint8_t* buffer, int32_t size, int32_t& offset);
  void WriteAutoincValues(uint8_t* buffer, int32_t& offset) const;
  int32_t AutoincValuesStreamSize() const { return 4 + 8 * static_cast<int32_t>(counters_.size()); }

  void StoredRecordToBuffer(const uint8_t* stored_record, uint8_t* record_buffer) const;
  // What StoredRecordToBuffer wrote into read_buffer, written into record_buffer as it wrote it
  // (the bytes it leaves alone are left alone), without the stored record.
  void CopyReadRecord(const uint8_t* read_buffer, uint8_t* record_buffer) const;
  void BufferToStoredRecord(const uint8_t* record_buffer, uint8_t* stored_record) const;
  bool RecordsEqual(const uint8_t* buffer1, const uint8_t* buffer2) const;
  // True when the table has a BLOB field; every BLOB field must have a block size above 0:
  // "BLOB block size should be > 0 for field %s" (10421).
  bool HasBlobFields() const;
  // The numbers of the fields of a BLOB field type, in order. Like the record layout, the kinds
  // of the fields are taken from the definitions by NoteLayout, which runs whenever a table's
  // definitions are set or read: a record's BLOB and auto-increment fields, and the runs of
  // bytes that the two record forms share, are then found without a look at every field.
  const std::vector<int32_t>& BlobFieldNos() const { return blob_fields_; }
  // The numbers of the auto-increment fields, in order, found as BlobFieldNos are.
  const std::vector<int32_t>& AutoincFieldNos() const { return autoinc_fields_; }
  // Zeroes the bytes after the terminator of every text field, within the field, so that equal
  // texts are equal records.
  void ClearStringPadding(uint8_t* record_buffer) const;

 private:
  // Calls each_field for every field in turn, and copy_run(stored offset, buffer offset, size)
  // for each run of neighbouring fields that lie alike in the stored record and the buffer, the
  // null flags heading the first run.
  template <typename EachField, typename CopyRun>
  void ForEachAlikeRun(EachField&& each_field, CopyRun&& copy_run) const {
    int32_t run_stored = 0;
    int32_t run_buffer = 0;
    int32_t run_size = field_defs_.GetNullFlagsSize();
    for (int32_t i = 0; i < field_defs_.GetCount(); ++i) {
      const TQVXFieldDef& def = *field_defs_.GetFieldDef(i);
      each_field(def);
      if (def.StoredOffset() == run_stored + run_size && def.BufferOffset() == run_buffer + run_size) {
        run_size += def.StoredSize();
        continue;
      }
      copy_run(run_stored, run_buffer, run_size);
      run_stored = def.StoredOffset();
      run_buffer = def.BufferOffset();
      run_size = def.StoredSize();
    }
    copy_run(run_stored, run_buffer, run_size);
  }

  // A run of neighbouring fields that lie alike in the stored record and the buffer.
  struct AlikeRun {
    int32_t stored;
    int32_t buffer;
    int32_t size;
  };
  // The bytes of a field's buffer form past its stored form, which no run fills.
  struct BufferTail {
    int32_t offset;
    int32_t size;
  };

  const TQVXFieldDef& CheckedField(int32_t field_no, int32_t native_error) const;
  void RaiseAutoincCounter(TQVXBaseSession* session, int32_t field_no, int64_t value);

  TQVXFieldDefs field_defs_;
  // CursorFieldDefs' copy; nullptr until a cursor asks for it. The mutex guards the pointer only:
  // the copy itself is never changed once made.
  mutable std::mutex cursor_field_defs_mutex_;
  mutable std::shared_ptr<const TQVXFieldDefs> cursor_field_defs_;
  TQVXTableServices* table_data_;
  std::vector<int64_t> counters_;
  // See BlobFieldNos: the fields of a BLOB field type, of a BLOB base type (the two agree but in
  // a damaged file) and of an auto-increment type.
  std::vector<int32_t> blob_fields_;
  std::vector<int32_t> blob_base_fields_;
  std::vector<int32_t> autoinc_fields_;
  // The layout as every record read and write uses it, taken by NoteLayout: the alike runs in
  // field order, the buffer tails, and whether the runs fill the whole stored record.
  std::vector<AlikeRun> alike_runs_;
  std::vector<BufferTail> buffer_tails_;
  bool runs_fill_stored_record_ = false;
};

}  // namespace qvx
