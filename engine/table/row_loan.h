#pragma once
// TQVXRowLoan: a row of a table lent by the reader that read it (a key seek, a scan of the
// record pages, a join's hash table of records): a record buffer of the table's cursor layout
// and the id of its record, valid until the reader moves on or ends.
//
// TQVXLentRow: where such a reader shows the row it found to the ones that read the table's rows
// above it, in place of the row the table's own cursor stands on. Held by the owner of those
// readers' view of the table (a query's base-table operator); the lender shows each row it finds
// and withdraws the last one once its rows may go, and whoever moves the table's own cursor
// withdraws it too. The fields of the row shown are read by the layout of the table's record
// buffers (record_fields.h, row_field.h), as any row of the table is.

#include <cstdint>

#include "engine/storage/record_id.h"

namespace qvx {

struct TQVXRowLoan {
  const uint8_t* Record = nullptr;
  TQVXRecordID RecordID;
};

class TQVXLentRow {
 public:
  void Show(const TQVXRowLoan& row) noexcept { row_ = row; }
  void Withdraw() noexcept { row_.Record = nullptr; }
  // The row shown; nullptr while none is: the table's own row is the one to read.
  const uint8_t* Record() const noexcept { return row_.Record; }
  const TQVXRowLoan& Row() const noexcept { return row_; }

 private:
  TQVXRowLoan row_;
};

}  // namespace qvx
