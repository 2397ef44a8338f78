#pragma once
// TQVXRefillKeyRead: how the kept tree of a prepared query (TQVXAO::RefillResult) reads the rows
// of its base table at a run, where the table's WHERE fixes the leading columns of one of the
// table's indexes by equalities (SampleID = :SampleID over an index on SampleID;UnitNo): the rows
// of that key are read from the index and the record pages in one go, through a key seek over a
// cursor of that index of its own (engine/table/key_seek.h), instead of the table's search being
// planned anew, its bitmap filled and its data set stepped row by row.
//
// It must store what the table's own reading stores: each row is tested against the whole WHERE
// (the terms the key holds included), and the rows are shown, as rows lent by the read
// (TQVXLentRow), in the order of their records, the order the table's search gives them; where
// the table is stepped along an index, only that index is read, and the rows are shown in the
// order it keeps them, as the table's stepping would show them. A run
// whose key cannot be made (a null value, a term the index cannot take with its value now) or whose
// read fails reads nothing here, and the caller steps the table itself, meeting what went wrong as
// before.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/table/key_seek.h"
#include "engine/table/row_loan.h"

namespace qvx {

class TQVXIndexDef;
class TQVXLocalCursor;
class TQVXRecordCondition;
class TQVXTable;

class TQVXRefillKeyRead final {
 public:
  // The read for table, the open base table of a kept tree with its WHERE on its cursor, as the
  // WHERE reads its values now; nullptr where none serves: no WHERE, a cursor that a range, a
  // filter or distinct stepping restricts, a table with BLOB fields, or no index whose first
  // columns the WHERE fixes by equalities on whole values (the one the cursor steps along, where
  // it steps along one). A read that an
  // earlier statement gave back to table (GiveBack) serves again where it reads the index chosen.
  static std::unique_ptr<TQVXRefillKeyRead> For(TQVXTable& table);
  // Hands read's cursor, seek and room for rows to its table for the next statement's read, where
  // the table's engine options keep them (KeyReadKeptWithTable) and the table is open; lets them
  // go otherwise (a read whose seek steps its cursor through a range, or that failed). The rows
  // read go: the next read reads its own.
  static void GiveBack(std::unique_ptr<TQVXRefillKeyRead> read) noexcept;
  ~TQVXRefillKeyRead();
  TQVXRefillKeyRead(const TQVXRefillKeyRead&) = delete;
  TQVXRefillKeyRead& operator=(const TQVXRefillKeyRead&) = delete;

  // Reads the rows of the key the WHERE gives now, each tested against the WHERE, in the order
  // of their records (of the index, where the table steps along it); false, with nothing read, where the key
  // cannot be made or the read fails. The first Read takes the key For made: the WHERE's values must not
  // change between the two.
  bool Read();
  // Shows the first row read (First), the next (Next) in shown, the table's operator's, where
  // the operator's reader reads it; Eof after the last, when shown holds the last one still. The
  // rows lie in the read: the caller withdraws the one shown before the read reads again or goes.
  void First(TQVXLentRow& shown);
  void Next(TQVXLentRow& shown);
  bool Eof() const { return at_ >= order_.size(); }

 private:
  TQVXRefillKeyRead(TQVXTable& table, std::unique_ptr<TQVXLocalCursor> cursor, int32_t key_field_count);
  // Takes the read table holds where it reads index with its cursor's very layout, set for the
  // table's WHERE now and a key of key_field_count columns; nullptr otherwise (the one held goes).
  static std::unique_ptr<TQVXRefillKeyRead> TakeHeld(TQVXTable& table, const TQVXIndexDef& index,
                                                     int32_t key_field_count);
  // Writes the WHERE's values into the seek's key, one equality per index column; false where the
  // WHERE does not fix key_field_count_ columns so, or a value is null.
  bool MakeKey();
  void Show(TQVXLentRow& shown) const;

  TQVXTable& table_;
  TQVXRecordCondition* condition_;
  std::unique_ptr<TQVXLocalCursor> cursor_;
  std::unique_ptr<TQVXKeySeek> seek_;
  int32_t key_field_count_;
  size_t row_size_;
  // The rows read, one record buffer after another, and where each lies, in record order.
  struct TRowPlace {
    int64_t RecordNo;
    size_t Offset;
    TQVXRecordID RecordID;
  };
  // The seek's key was made by For, for the first Read.
  bool key_made_ = false;
  // The table is stepped along the index read: its rows are shown in the index's order.
  bool in_index_order_ = false;
  // A Read failed: the parts are not kept with the table.
  bool failed_ = false;
  std::vector<uint8_t> rows_;
  std::vector<TRowPlace> order_;
  size_t at_ = 0;
};

}  // namespace qvx
