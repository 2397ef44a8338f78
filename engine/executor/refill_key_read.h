#pragma once
// TQVXRefillKeyRead: how a base table's rows are read by the key or key range its WHERE fixes,
// where something reads the table's rows from the first on: the kept tree of a prepared query
// (TQVXAO::RefillResult) and a statement's first fill storing the table's rows, or the table's
// own operator stepped by any parent (TQVXAOTable). The WHERE fixes the leading columns of one of
// the table's indexes by equalities (SampleID = :SampleID over an index on SampleID;UnitNo),
// possibly followed by a range (>, >=, <, <=, BETWEEN) on the next column, or bounds the first
// column by a range alone: the rows of that key or range are read from the index and the record
// pages in one go, through a key seek over a cursor of that index of its own
// (engine/table/key_seek.h), instead of the table's search being planned anew, its bitmap filled
// and its data set stepped row by row.
//
// It must give what the table's own reading gives: each row is tested against the whole WHERE
// (the terms the key holds included; where the WHERE is nothing but equalities of whole-number
// key columns with values the columns hold exactly, the key answers it, and where
// KeyReadTrustsKey lets it the rows are not tested again), and the rows are shown, as rows lent by the read
// (TQVXLentRow), in the order of their records, the order the table's search gives them; where
// the table is stepped along an index, only that index is read, and the rows are shown in the
// order it keeps them, as the table's stepping would show them. A range is taken only on a
// whole-number column bounded by whole numbers that the column holds (no null, text or fraction
// bound), and its bounds are taken inclusive: the WHERE drops what they let past. A run whose key
// cannot be made (a null value, a term the index cannot take with its value now) or whose read
// fails reads nothing here, and the caller steps the table itself, meeting what went wrong as
// before.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/table/key_seek.h"
#include "engine/table/row_loan.h"
#include "engine/values/base_data_type.h"

namespace qvx {

class TQVXExprNode;
class TQVXExpression;
class TQVXIndexDef;
class TQVXLocalCursor;
class TQVXRecordCondition;
class TQVXTable;

class TQVXRefillKeyRead final {
 public:
  // The read for table, an open base table with its WHERE on its cursor, as the WHERE reads its
  // values now; nullptr where none serves: no WHERE, a cursor that a range, a filter or distinct
  // stepping restricts, a table with BLOB fields, or no index whose first columns the WHERE fixes
  // by equalities on whole values or bounds by a range as above (the one the cursor steps along,
  // where it steps along one). The index whose key fixes the most columns is taken, one with a
  // range after them before one without. A read that an earlier statement gave back to table
  // (GiveBack) serves again where it reads the index chosen.
  static std::unique_ptr<TQVXRefillKeyRead> For(TQVXTable& table);
  // Whether the read still reads table as For found it: the same WHERE on its cursor, stepped
  // along the same index (or none), and nothing else restricting it.
  bool StillFits() const;
  // The read reads a range of its index, not one key.
  bool ReadsRange() const { return range_.Taken; }
  // Hands read's cursor, seek and room for rows to its table for the next statement's read, where
  // the table's engine options keep them (KeyReadKeptWithTable), the table is open and holds no
  // other reader's parts (a join's hash table); lets them go otherwise (a read whose seek steps its cursor
  // through a range, or that failed). The rows read go: the next read reads its own.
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
  // the operator's reader reads it; Eof after the last, when Next shows the last one again. The
  // rows lie in the read: the caller withdraws the one shown before the read reads again or goes.
  void First(TQVXLentRow& shown);
  void Next(TQVXLentRow& shown);
  bool Eof() const { return at_ >= order_.size(); }
  // Shows a row whose every field is null: what a table stepped past no row at all shows.
  void ShowNullRow(TQVXLentRow& shown);

 private:
  // The range on the index column after the key's equalities: its table field, whether the
  // index keeps it descending, and, as the WHERE's values make them at a read, how many index
  // columns the range's start and stop keys hold (the equalities alone, or one more with a bound).
  struct TRange {
    bool Taken = false;
    int32_t FieldNo = -1;
    bool Descending = false;
    int32_t StartFieldCount = 0;
    int32_t StopFieldCount = 0;
  };

  TQVXRefillKeyRead(TQVXTable& table, std::unique_ptr<TQVXLocalCursor> cursor);
  // Takes the read table holds where it reads index with its cursor's very layout, set for the
  // table's WHERE now; nullptr otherwise (the one held goes).
  static std::unique_ptr<TQVXRefillKeyRead> TakeHeld(TQVXTable& table, const TQVXIndexDef& index);
  // The key of key_field_count equalities and the range after them the read reads from now on.
  void SetShape(int32_t key_field_count, const TRange& range);
  // Writes the WHERE's values into the seek's key, one equality per index column, and the
  // range's bounds into its start and stop keys; false where the WHERE does not fix
  // key_field_count_ columns so or bound the range now, or a value is null. The equalities
  // For matched are written from their values alone where each still serves (kept_key_written:
  // they were, each value as the column holds it exactly).
  bool MakeKey(bool& kept_key_written);
  // Keeps, for each key column, the equality terms (AND terms of where) For matched to it and
  // the operand giving its value; none where a term is of another shape.
  void KeepKeyTerms(const TQVXExpression* where, const std::vector<TQVXExprNode*>& terms);
  // Writes the kept terms' values into the seek's key; false where one does not serve now (the
  // WHERE's tree changed, a null value, one the column cannot hold exactly): the terms are then
  // matched anew, as For matched them.
  bool WriteKeptKey();
  // The kept terms are the whole WHERE (its root, or every term of its AND root), each on a
  // whole-number column: a row of the key written from their values passes the WHERE exactly
  // when the index holds it under that key.
  bool KeyTermsAreWhere() const;
  void Show(TQVXLentRow& shown) const;

  // An equality For matched to a key column: the term, the operand giving its value (a constant,
  // a parameter's value or a column of an enclosing row) and the table field it fixes.
  struct TKeyTerm {
    TQVXExprNode* Term;
    TQVXExprNode* Value;
    int32_t FieldNo;
    int32_t Offset;
    int32_t Size;
    TQVXBaseDataType Type;
  };

  TQVXTable& table_;
  TQVXRecordCondition* condition_;
  // The WHERE the key terms are AND terms of, and its root when they were kept.
  const TQVXExpression* where_ = nullptr;
  const TQVXExprNode* where_root_ = nullptr;
  std::vector<TKeyTerm> key_terms_;
  std::unique_ptr<TQVXLocalCursor> cursor_;
  std::unique_ptr<TQVXKeySeek> seek_;
  int32_t key_field_count_ = 0;
  TRange range_;
  // The cursor's index the table was stepped along when the read was made; -1: none.
  int32_t order_index_ = -1;
  size_t row_size_;
  // ShowNullRow's row, made when first shown.
  uint8_t* null_row_ = nullptr;
  // The rows read and where each lies, in record order: in the seek's run, where its rows stay
  // until the next seek (Record), or copied into rows_, one record buffer after another, where
  // the seek reads one row at a time (Offset; Record once every row is copied).
  struct TRowPlace {
    int64_t RecordNo;
    size_t Offset;
    const uint8_t* Record;
    TQVXRecordID RecordID;
  };
  // The seek's key was made by For, for the first Read.
  bool key_made_ = false;
  // KeyTermsAreWhere, as KeepKeyTerms found it.
  bool key_terms_are_where_ = false;
  // The table is stepped along the index read: its rows are shown in the index's order.
  bool in_index_order_ = false;
  // A Read failed: the parts are not kept with the table.
  bool failed_ = false;
  std::vector<uint8_t> rows_;
  std::vector<TRowPlace> order_;
  size_t at_ = 0;
};

}  // namespace qvx
