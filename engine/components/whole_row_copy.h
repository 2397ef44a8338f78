#pragma once
// The rows of a copy into a disk table that the copying operation made itself (a backup's or a
// restructure's target, which no control shows and no event watches) are written straight into
// a record buffer of the target's cursor and posted through it: the target data set's insert,
// post and re-read of every row are left out. Where each field goes is found once: a field of
// the same type and size goes over as its bytes, another one by value, a BLOB value through
// streams (which unpack and check it). An uncompressed BLOB value between two fields that both
// store it so goes over as its stored bytes, checked as a read stream checks them at open (there
// is nothing to unpack), and stored as a stream copy would store it. Errors are logged as the
// field-by-field copy logs them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace data {
class TField;
}

namespace qvx {

class TQVXDataSet;
class TQVXLocalCursor;
class TQVXRecordAppend;
class TQVXRecordReadAhead;
class TQVXStoredRecordCopy;

class TWholeRowCopy {
 public:
  // One source field and the target field it fills.
  using TFieldPairs = std::vector<std::pair<data::TField*, data::TField*>>;

  // nullptr when a pair cannot go this way (then the rows go field by field).
  static std::unique_ptr<TWholeRowCopy> Plan(TQVXDataSet& source, TQVXDataSet& dest,
                                             const TFieldPairs& pairs);
  ~TWholeRowCopy();
  TWholeRowCopy(const TWholeRowCopy&) = delete;
  TWholeRowCopy& operator=(const TWholeRowCopy&) = delete;

  // Whether the source's rows can be read straight from its table's records: the source data
  // set shows every record of a table no other process shares, in the table's own order, and
  // nothing watches it move (no filter, range, index order or scroll event), and no value needs
  // the data set standing on its row (a packed BLOB value goes through the data set's stream).
  bool ReadsSourceRecords() const { return source_row_ != nullptr; }
  // With ReadsSourceRecords: every record of the source table, in order, in a record buffer of
  // the source's for visit (which takes it to CopyRow); a visit that returns false ends the
  // reading. The source data set does not move.
  void ReadEachSourceRecord(const std::function<bool(uint8_t* row)>& visit);

  // Whether the rows go as the source's stored records (see TQVXStoredRecordCopy): the target
  // is a new table of the source's very layout, constraints and unique keys, filled in a
  // transaction that defers its keys, every field going over as it is, and the engine options
  // allow it (StoredRecordCopy). Implies ReadsSourceRecords.
  bool CopiesStoredRecords() const { return stored_records_ != nullptr; }
  // With CopiesStoredRecords: every record of the source into the target, after_each called
  // after each (false ends the copy; see TQVXStoredRecordCopy::CopyEach for quiet_rows and
  // count_quiet). A failure is logged as CopyRow logs it, rec_no (which after_each and
  // count_quiet advance) naming the row, and passes on.
  void CopyStoredRecords(const std::function<bool()>& after_each, const std::function<int64_t()>& quiet_rows,
                         const std::function<void(int64_t)>& count_quiet, const int64_t& rec_no,
                         const std::string& table_name, std::string& log);

  // Posts a copy of the source row held in source_buffer (the source data set's active buffer).
  // A field that cannot be copied or a row the target refuses is logged, with the 1-based row
  // number, and its error passes on.
  void CopyRow(uint8_t* source_buffer, int64_t rec_no, const std::string& table_name, std::string& log);
  // After the last row: ends the target's run of appends; its errors pass on.
  void Finish();

 private:
  enum class TMove : uint8_t { Bytes, Value, Blob, StoredBlob };
  struct TFieldMove {
    TMove move;
    data::TField* source;  // for the messages and BLOB streams
    int32_t source_field;  // table field numbers
    int32_t dest_field;
    int32_t dest_visible_field;  // the target's BLOB streams take visible numbers
    int32_t source_offset;
    int32_t dest_offset;
    int32_t size;
  };

  // Moves taken together: neighbouring fields whose bytes go over alike and lie one after the
  // other in both buffers and in both field orders go in one copy while none of them is null.
  struct TStep {
    int32_t first_move;
    int32_t move_count;
    bool bytes;  // a run of byte moves
    int32_t source_field;
    int32_t dest_field;
    int32_t source_offset;
    int32_t dest_offset;
    int32_t size;
  };

  TWholeRowCopy(TQVXLocalCursor& source, TQVXLocalCursor& dest);
  void PlanSteps();
  void CopyStep(const TStep& step, const uint8_t* source_buffer, int64_t rec_no,
                const std::string& table_name, std::string& log);
  void CopyField(const TFieldMove& field, uint8_t* dest_buffer);
  void CopyStoredBlob(const TFieldMove& field, uint8_t* dest_buffer);
  void CheckRequired(TQVXDataSet& dest, const uint8_t* dest_buffer) const;
  // Whether every target field takes the source field of its own number as its bytes (or its
  // plain BLOB value), and every field the target requires the source required too.
  bool MovesWholeRecords() const;

  TQVXLocalCursor& source_;
  TQVXLocalCursor& dest_;
  TQVXDataSet* dest_data_set_ = nullptr;
  uint8_t* buffer_ = nullptr;
  // The buffer the source's records are read into, when they are read straight from its table.
  uint8_t* source_row_ = nullptr;
  // The target's run of appends while the rows go in (see TQVXRecordAppend); null: none.
  std::unique_ptr<TQVXRecordAppend> appending_;
  // The source's records read ahead in order (see TQVXRecordReadAhead); null: none.
  std::unique_ptr<TQVXRecordReadAhead> reading_ahead_;
  // The source's stored records copied as they are (see CopiesStoredRecords); null: none.
  std::unique_ptr<TQVXStoredRecordCopy> stored_records_;
  std::vector<TFieldMove> moves_;
  std::vector<TStep> steps_;
  // Whether a new row takes the target's defaults: false when every target field is filled
  // from the source (a null included), which leaves no default standing.
  bool applies_defaults_ = true;
  // Whether the target has BLOB fields, whose cached values a posted row leaves behind.
  bool target_has_blobs_ = false;
  // Target fields that must hold a value, with their table field numbers.
  std::vector<std::pair<data::TField*, int32_t>> required_;
};

}  // namespace qvx
