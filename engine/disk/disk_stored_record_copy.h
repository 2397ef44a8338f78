#pragma once
// TQVXDiskStoredRecordCopy: the disk engine's copy of a table's stored records into a new table
// of the same layout (see TQVXStoredRecordCopy). Each record's bytes go from the source's page
// to the target's as they are, but for what a record buffer posted by the copy would not carry:
// a null field's bytes are cleared, a BLOB value is copied to the target's BLOB pages (as its
// own bytes, checked as a read stream checks them; an empty one leaves the field null) and the
// record names the copy, and a null auto-increment field gets its next value. The keys come
// from the record in its buffer form, gathered for the fill that follows the rows; where the
// keys of an index did not come in order and an index of the source orders the same columns the
// same way, the fill is told the order of the source index's leaves, and checks it instead of
// sorting.
//
// Made by TQVXDiskTableData::BeginStoredRecordCopy; Plan gives none unless both tables are disk
// tables no other process shares, with the same fields at the same places in both record forms,
// BLOB fields that store their values uncompressed, the same constraints, and for each unique
// index of the target one of the source on the same columns.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/value_buffer.h"
#include "engine/disk/blob_reference.h"
#include "engine/storage/record_id.h"
#include "engine/table/stored_record_copy.h"

namespace qvx {

class TQVXBTreeRecordIndex;
class TQVXCursor;
class TQVXDiskTableData;

class TQVXDiskStoredRecordCopy final : public TQVXStoredRecordCopy {
 public:
  // Defers the keys of target's unique indexes when it gives a copy.
  static std::unique_ptr<TQVXDiskStoredRecordCopy> Plan(TQVXDiskTableData& source, int32_t source_session_id,
                                                        TQVXDiskTableData& target, TQVXCursor& target_cursor);

  bool CopyEach(const std::function<bool()>& after_each, const std::function<int64_t()>& quiet_rows,
                const std::function<void(int64_t)>& count_quiet) override;
  int32_t FailedField() const override { return failed_field_; }

 private:
  TQVXDiskStoredRecordCopy(TQVXDiskTableData& source, int32_t source_session_id, TQVXDiskTableData& target,
                           TQVXCursor& target_cursor);
  // The record made ready to wait with others, at the next free place among them; a failure
  // passes on after the records waiting before it are stored (see PrepareRecord). False: an
  // after_each of theirs ended the copy.
  bool PrepareWaitingRecord(const uint8_t* stored, const std::function<bool()>& after_each);
  // A record made ready to be stored: its stored form (from stored) into record, with its BLOB
  // values copied to the target and their copies named, its auto-increment values given, and
  // where needed its buffer form into row. May fail (a BLOB value, an auto-increment value),
  // FailedField telling where.
  void PrepareRecord(const uint8_t* stored, uint8_t* record, uint8_t* row);
  // The record's BLOB values read from the source and written to the target, the record naming
  // the copies.
  void CopyBlobValues(uint8_t* record);
  // The waiting records stored together, then their after_each calls; whether none returned
  // false. A record that cannot be stored raises after the after_each calls of those before it.
  bool StorePending(const std::function<bool()>& after_each);
  // The last value each auto-increment field took since the session last heard, told to the
  // target's session as the record's own post would have told it (its last value for the field).
  void PassOwedSessionValues();
  // A null field's bytes cleared, and the flags past the last field set, as in a new record.
  void ClearNullFields(uint8_t* record) const;
  // Once every record is copied: each target index whose keys a source index holds in the same
  // order is told that order (its records' places in the copy, read from the source index's
  // leaves), so that its fill finds its keys in order instead of sorting them.
  void SuggestKeyOrders();
  // The places of the source index's records in the copy, in the index's order, from the pairs
  // (packed source id, place) sorted by id; false when the index names a record the copy did not
  // take or cannot be read.
  bool PlacesInIndexOrder(TQVXBTreeRecordIndex& source_index,
                          const std::vector<std::pair<int64_t, uint32_t>>& places_by_id,
                          std::vector<uint32_t>& places);
  static int64_t PackedID(const TQVXRecordID& id) {
    return static_cast<int64_t>(id.PageNo) * 65536 + static_cast<uint16_t>(id.Slot);
  }
  // A BLOB value between its read from the source and its write to the target: its stored
  // bytes, whose room each field keeps from one record to the next, and what is written of them.
  struct TBlobValue {
    std::vector<uint8_t> bytes;
    TQVXBlobBytes written;
  };
  // The BLOB value the stored record names in the field, read from the source into value as the
  // target is to store it; an empty value leaves nothing to write and the field null.
  void ReadBlobValue(int32_t field_no, int32_t stored_offset, uint8_t* record, TBlobValue& value);

  // Where a field lies in the stored record.
  struct TStoredField {
    int32_t field_no;
    int32_t offset;
    int32_t size;
  };

  TQVXDiskTableData& source_;
  int32_t source_session_id_;
  TQVXDiskTableData& target_;
  TQVXCursor& target_cursor_;
  int32_t session_id_;
  std::vector<TStoredField> fields_;
  std::vector<TStoredField> blob_fields_;
  // The values of blob_fields_ for the record at hand, between their read and their write.
  std::vector<TBlobValue> blob_values_;
  std::vector<int32_t> autoinc_fields_;
  // For each of autoinc_fields_: its counter before the record at hand, and the value the
  // session is owed (the last one a record gave the field since the session last heard) while
  // owed_session_value_set_ says so. The counters rise record by record; the session hears the
  // last value once, before the records' after_each calls, instead of once per record.
  std::vector<int64_t> counter_before_;
  std::vector<int64_t> owed_session_value_;
  std::vector<uint8_t> owed_session_value_set_;
  // The source's id of each record copied, in the order of the copy.
  std::vector<TQVXRecordID> source_ids_;
  // The last byte of null flags (-1: none), and its flags past the last field, which a new
  // record sets.
  int32_t last_flag_byte_ = -1;
  uint8_t unused_flags_ = 0;
  // Whether the records need their buffer form (for keys or auto-increment values).
  bool needs_row_ = false;
  // The sizes of a record's stored form and of its buffer form.
  int32_t record_size_;
  int32_t row_size_;
  // Records wait, up to capacity_ of them (a page's worth), in pending_records_ and
  // pending_rows_, and are stored together; their BLOB values are written as each is made ready.
  int32_t capacity_ = 0;
  int32_t pending_ = 0;
  // How many after_each calls from the first waiting record on only count their records.
  int64_t quiet_ = 0;
  // CopyEach's count of the quiet records, while it runs.
  const std::function<void(int64_t)>* count_quiet_ = nullptr;
  std::vector<uint8_t> pending_records_;
  std::vector<uint8_t> pending_rows_;
  int32_t failed_field_ = -1;
};

}  // namespace qvx
