#pragma once
// TQVXResultRowSorter: the rows of a temporary result table held in memory and sorted once
// before they are stored, so that the table holds them in sort order and its readers step
// through it without a sort index. The order is the one a temporary index over the same columns
// gives: the index's key comparison (collation, case mode, nulls, descending columns), ties in
// the order the rows arrived. The sorter holds the rows and their keys; the way they are sorted
// is chosen when it is made, from the key's columns and their types (TQVXRowKeySort: radix
// passes, numbers compared, whole keys compared). Whether the rows fit in memory is known only as
// they come: a fill whose sorter is Full stores its rows unsorted and leaves the order to a
// temporary index after all (TQVXTemporaryIndexSort), the run-time fall-back of every in-memory
// sort.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/components/sort_memory.h"
#include "engine/executor/order_column.h"
#include "engine/executor/plan_note.h"
#include "engine/executor/row_key_sort.h"
#include "engine/table/record_key_ref.h"

namespace qvx {

class TQVXLocalCursor;
class TQVXResultTableKeeper;

class TQVXResultRowSorter {
 public:
  // A sorter for the rows of cursor's table, or nullptr when only an index can give the order: a
  // text column long enough for the index to cut its keys (the cut keys are told apart through
  // the stored records), a BLOB column among the rows (a row buffer owns its BLOB data), or a row
  // larger than a block. The sorter works in keeper's sort memory and gives it back when it goes;
  // without a keeper, in memory of its own.
  static std::unique_ptr<TQVXResultRowSorter> For(TQVXLocalCursor& cursor,
                                                  const std::vector<TQVXOrderColumn>& order,
                                                  TQVXResultTableKeeper* keeper);
  ~TQVXResultRowSorter();
  TQVXResultRowSorter(const TQVXResultRowSorter&) = delete;
  TQVXResultRowSorter& operator=(const TQVXResultRowSorter&) = delete;

  // The place of the next row, a row buffer of the table's cursor to build it in; it is kept
  // once Add is called.
  uint8_t* NextRow() { return Slot(count_); }
  // Keeps the row built at NextRow(), unless the sorter keeps only its first rows (KeepFirstOnly)
  // and count of them already go before it.
  void Add();
  // From now on the sorter needs only the first count rows in sort order (count above 0): once it
  // holds twice as many it keeps those and drops the rest, and from then on a row that does not
  // go before the last of them is not kept at all. Sorted and FirstSorted(count) then give what
  // they would have given with every row kept; the sorter never holds more than 2 * count rows.
  void KeepFirstOnly(size_t count) { first_only_ = count; }
  // The rows take as much memory as a sort in memory may (the engine options' SortBytesInMemory).
  bool Full() const { return count_ * row_size_ + memory_->Keys.size() >= max_sort_bytes_; }
  // Whether rows rows with their keys stay below what a sort in memory may take, so that the
  // sorter would not be Full before the last of them.
  bool Holds(int64_t rows) const {
    return rows >= 0 && static_cast<double>(rows) * static_cast<double>(row_size_ + key_size_) <
                            static_cast<double>(max_sort_bytes_);
  }
  size_t Count() const { return count_; }
  // The kept rows in sort order; valid while the sorter lives and takes no more rows.
  const std::vector<const uint8_t*>& Sorted();
  // The first count of them (all where there are fewer), as Sorted would give them, the rest
  // left unsorted; valid as Sorted.
  const std::vector<const uint8_t*>& FirstSorted(size_t count);
  // The kept rows less each whose key equals an earlier row's, in the order they arrived: the
  // rows a unique index over the order's columns would let in, one by one. Valid as Sorted.
  // by_bytes_where_exact: where the key's bytes tell equal keys exactly (whole-number columns
  // only), the hash of the bytes decides alone (the engine options' DistinctNumbersByBytes).
  const std::vector<const uint8_t*>& FirstOfEachKey(bool by_bytes_where_exact);
  // How the last Sorted sorted the rows: radix passes, numbers compared or whole keys compared.
  // FirstSorted compares whole keys whatever the key.
  TQVXPlanSort Method() const { return method_; }
  // The kept rows in the order they arrived.
  const uint8_t* Row(size_t index) const {
    return blocks_[index / rows_per_block_] + (index % rows_per_block_) * row_size_;
  }

 private:
  TQVXResultRowSorter(TQVXLocalCursor& cursor, TQVXResultTableKeeper* keeper);
  uint8_t* Slot(size_t index);
  // The kept rows' keys, for the strategies.
  TQVXHeldRowKeys Keys() const { return {memory_->Keys.data(), key_size_, count_, key_ref_, session_id_}; }
  // Whether two keys compare equal exactly when their bytes are equal, once ClearNullColumns ran
  // over them: every column a whole number and the columns filling the key.
  bool KeyBytesTellEquality() const;
  // Clears the bytes of each null column of every kept key, which the comparison does not read.
  void ClearNullColumns();
  // KeepFirstOnly's rows put at the front in sort order, in place of every row held; the rest go.
  void KeepOnlyFirstRows();

  int32_t session_id_;
  // The engine options' SortBytesInMemory of the cursor's session.
  size_t max_sort_bytes_;
  TQVXPlanSort method_ = TQVXPlanSort::kNone;
  size_t row_size_;
  size_t key_size_ = 0;
  size_t count_ = 0;
  // KeepFirstOnly's count (0: every row), and whether rows 0 to first_only_ - 1 are the first
  // rows of all that came so far, in sort order (after KeepOnlyFirstRows).
  size_t first_only_ = 0;
  bool first_rows_in_front_ = false;
  // Where KeepOnlyFirstRows gathers the rows and keys it keeps before it writes them back.
  std::vector<uint8_t> kept_rows_;
  std::vector<uint8_t> kept_keys_;
  // The rows in blocks of rows_per_block_: a new block, never a copy of the rows kept.
  size_t rows_per_block_;
  std::vector<uint8_t*> blocks_;
  TQVXResultTableKeeper* keeper_;
  // The blocks and arrays, the keeper's until the sorter goes.
  std::unique_ptr<TQVXSortMemory> memory_;
  // The rows' key, kept in memory_ for the next sort.
  TQVXRecordKeyRef& key_ref_;
  // Chosen from key_ref_'s columns once the key is made.
  TQVXRowKeySort key_sort_;
};

}  // namespace qvx
