#pragma once
// TQVXStoredRecordCopy: a copy of every record of one table into a new table of the very same
// layout, the records going over in their stored form as they are, instead of each being read
// into a record buffer, moved field by field and posted with its checks. The source table was
// valid, so what it satisfied need not be checked again: its records fit the same fields, its
// unique indexes on the same columns hold no equal keys (the target's indexes, unique ones too,
// take every key afterwards, sorted once, and still refuse equal keys there), and the target's
// constraints are the source's. Each BLOB value is copied beside its record and the record
// names the copy; a null field's bytes are cleared as a new record's are; auto-increment
// counters rise to the values copied. Made by TQVXTableData::BeginStoredRecordCopy where all
// of that holds.

#include <cstdint>
#include <functional>

namespace qvx {

class TQVXStoredRecordCopy {
 public:
  TQVXStoredRecordCopy() = default;
  virtual ~TQVXStoredRecordCopy() = default;
  TQVXStoredRecordCopy(const TQVXStoredRecordCopy&) = delete;
  TQVXStoredRecordCopy& operator=(const TQVXStoredRecordCopy&) = delete;

  // Copies the source's records in their stored order, after_each called after each one; one
  // that returns false ends the copy. The result is whether every record was copied. A failure
  // passes on, the records before it copied; FailedField then names the field whose value
  // could not be copied, or is -1 when the record itself could not be stored.
  // quiet_rows tells how many of the next after_each calls would only count their records (and
  // return true): those the copy makes as one call of count_quiet with their number, late, once
  // several records are stored together, still after their records and before the next record's
  // failure; every other after_each call comes with exactly the records before it stored.
  virtual bool CopyEach(const std::function<bool()>& after_each, const std::function<int64_t()>& quiet_rows,
                        const std::function<void(int64_t)>& count_quiet) = 0;
  virtual int32_t FailedField() const = 0;
};

}  // namespace qvx
