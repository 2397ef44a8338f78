#pragma once
// TQVXAOJoin: joins two operators (CROSS, INNER, LEFT, RIGHT, FULL; NATURAL and USING through
// the column pairs). Over paired columns of one type family both children deliver their rows in
// key order and are merged: only the scanned side's rows of one key group are read again for
// each driving row. Pairs of different type families (a number against a text) are compared
// row by row, every scanned row for every driving row, as TQVXVariant.Compare compares them.
// A small scanned side that could be read by key is instead read once per execution into a hash
// table by whole-number keys, in the order the key reads would give its rows; driven by a join,
// only a side that no index of its own serves is, which a read by key would index first. Such a
// side gets no index for its key unless the hash is let go: the key order of the scanned side is
// set only once the join knows it will read that side by key or merge it. The kept rows are the
// scanned table's records, read a page at a time where its own order serves (table_row_scan.h),
// and each is shown through the table as a read by key shows its rows.
// A join that reads its scanned side by key and is driven by a join below it reads that join's
// rows as the join makes them (a pipeline): a left-deep chain of keyed joins passes each row up
// to the top without storing it in a result table on the way, as nested loops would.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "engine/executor/ao.h"
#include "engine/executor/join_hash_table.h"
#include "engine/executor/join_key_probe.h"
#include "engine/table/engine_options.h"
#include "engine/table/held_walk_records.h"
#include "engine/table/table_row_scan.h"
#include "platform/data/data_set.h"

namespace qvx {

enum TQVXJoinKind : uint8_t { jkCross = 0, jkInner = 1, jkLeft = 2, jkRight = 3, jkFull = 4 };

class TQVXAOJoin : public TQVXAO {
 public:
  // fields1 and fields2 name the paired columns, pair by pair (ON a.x = b.y, USING); natural
  // pairs every column name the two children share. The join owns on_condition.
  TQVXAOJoin(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, TQVXJoinKind kind, bool natural,
             const TQVXFields& fields1, const TQVXFields& fields2,
             std::unique_ptr<TQVXExpression> on_condition);
  // An inner join whose paired columns were bound to the children's columns where the statement
  // was planned: each pair names this join's links, the left child's links first and then the
  // right child's, as the join passes them through. No pair makes a cross join.
  struct TLinkPair {
    int32_t First = 0;
    int32_t Second = 0;
  };
  TQVXAOJoin(std::unique_ptr<TQVXAO> left, std::unique_ptr<TQVXAO> right, std::span<const TLinkPair> pairs);
  ~TQVXAOJoin() override;

  void ForEachExpression(const std::function<void(const TQVXExpression&)>& take) const override;
  bool IsOuterJoin() const override { return kind_ == jkLeft || kind_ == jkRight || kind_ == jkFull; }
  void Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) override;
  TQVXJoinKind Kind() const { return kind_; }
  // The join tops a FROM list of commas joined in another order than written (plan text).
  void MarkReordered() { MutablePlanNote().Reordered = true; }
  // Whether the children are merged in key order (false: every pair of rows is compared).
  bool MergesInKeyOrder() const { return merge_; }
  // Whether the last First read the scanned side into memory (false: it is read by key).
  bool ScannedSideInMemory() const { return scanned_side_in_memory_; }
  // The most rows of the scanned side kept in memory; a larger one is read by key. The planner
  // sets the engine options' HashJoinRowLimit; a join made without it keeps the default.
  void SetHashedRowLimit(int32_t rows) { hashed_row_limit_ = rows; }
  // Whether the join may read a join on its driving side as a pipeline (the engine options'
  // JoinPipeline; allowed unless said otherwise). Set before the join is opened.
  void AllowPipeline(bool allowed) { pipeline_allowed_ = allowed; }
  // Whether a side read into memory may be read from its table's records a page at a time (the
  // engine options' HashJoinRowScan; allowed unless said otherwise), instead of stepping its
  // data set row by row.
  void AllowHashRowScan(bool allowed) { row_scan_allowed_ = allowed; }
  // Whether a side read by key reads a key's rows once for the driving rows of that key that come
  // one after another, where an operator other than a base table drives (the engine options'
  // JoinKeyRunsKept; kept unless said otherwise).
  void KeepKeyRuns(bool kept) { key_runs_kept_ = kept; }

 protected:
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override { return at_end_; }
  int32_t InternalRecordCount() override;
  void FreeChildren() override;
  void ChildrenOpened() override;
  bool CanStream() override;
  // A keyed join driven by its Left, a join, reads Left's rows as Left makes them: the driving
  // side is read only through its row stream and its columns.
  bool ReadsLeftAsStream() const override;

 private:
  // Passes every column of both children through, the left child's first.
  void PassChildrenThrough();
  // Notes the plan, orders the children by the paired columns and names the columns.
  void FinishPairing();
  // The plan note's kind and paired columns (plan_note.h).
  void NotePlan();
  void AddPair(int32_t first, int32_t second, const TQVXSelectListItem* item1,
               const TQVXSelectListItem* item2);
  // Left key against right key, nulls kept: 0 equal, 1 less, 2 greater, 3/4/5 left/right/both null.
  TQVXCompareResult CompareKeys();
  bool OnConditionHolds();
  // Moves to the next output row; at_end_ when there is none.
  void Advance();
  // The same, reading the scanned side through probe_ by the driving row's key.
  void AdvanceByProbe();
  // Moves the driving side on when the last row ended its scan; false once it is at its end.
  bool StepDrivingSide(TQVXAO& driving);
  // The same for a join read by key or from memory, whose driving table may be read whole
  // (FirstDrivingRow); the merge and the nested loop step their driving side.
  bool StepKeyedDrivingSide(TQVXAO& driving);
  // StepKeyedDrivingSide over the driving table's rows read whole, out of line.
  [[gnu::noinline]] bool StepDrivingScan(TQVXAO& driving);
  // Stands the driving side of a join read by key or from memory on its first row: a small base
  // table read in its own order is read whole from its records (driving_scan_), else it is
  // stepped there.
  void FirstDrivingRow(TQVXAO& driving);
  // Whether the driving side is a base table read in its own order, nothing but its WHERE
  // restricting it, that may be read whole from its records (the engine options'
  // JoinDrivingRowScanRows).
  bool DrivingScanMayServe(TQVXAO& driving) const;
  // Lends the driving table's operator the row of driving_scan_ at driving_scan_pos_ (none once
  // past the last).
  void ShowDrivingScanRow(TQVXAO& driving);
  // The record buffer of the driving table's current row: the one lent from driving_scan_, else
  // the one its data set stands on.
  const uint8_t* DrivingRowBuffer(TQVXAO& driving);
  // The scan for this driving row is over, and the next step moves the driving side on. True
  // when the row found no match and the join keeps it beside a null row of the scanned side: that
  // is then the join's row.
  bool EndDrivingRow(bool keep_unmatched, bool right_drives);
  // Whether the scanned side may be read by key (decided before the children are ordered).
  bool ProbeMayServe();
  // Before the children open: orders the scanned side of a join that may read it by key, unless
  // that side will be read whole into memory in its table's own order.
  void PlanScannedSideOrder();
  // How the scanned table read in its own order stands to the order an index made for the join
  // columns would give each key's rows. kServes: no index of the table leads with them, so the one
  // made would hold exactly those columns, whose equal keys stand in record order, as the table
  // reads them. kIndexLeads: the table could be read so, but an index leads with the key columns
  // (one that is unique or primary over exactly them serves as well, each key having one row at
  // most: UniqueIndexOfKey). kNone: the table cannot be read in its own order (no base table, an
  // order or range set, a key column that is no field of it). key_fields: the table's field
  // numbers of the key columns, for kServes and kIndexLeads.
  enum class TTableOrderFit : uint8_t { kNone, kIndexLeads, kServes };
  TTableOrderFit ScannedTableOrderFit(TQVXAO& scanned, std::vector<int32_t>& key_fields);
  // Whether an index of the table is unique or primary over exactly the fields (in any order).
  static bool UniqueIndexOfKey(TQVXTable& table, std::vector<int32_t> key_fields);
  // Orders the scanned table by the join columns after its operator opened (the hash let go).
  void OrderScannedTable();
  // Puts the driving side in key order (when the probe could not be set up after all); a
  // driving join opened as a pipeline stores its rows first.
  void OrderDrivingSide();
  // The driving join that gives its rows to this one as it makes them; nullptr when the driving
  // side stores its rows (or is no join).
  TQVXAOJoin* PipelinedDrivingJoin() const;
  // Orders a base-table driving side by the join's own ORDER BY, so that the keyed join's rows
  // arrive in that order; false when the order is not the driving table's to give.
  bool OrderDrivingTableByOwnOrder();
  // Sets up probe_ when the scanned side is a base table whose current index leads with the
  // join columns (INNER, LEFT and RIGHT joins over columns of one base type).
  void PrepareProbe();
  // Lets the probe take the driving row's key from the driving table's record buffer, when the
  // driving columns are fields of that table of the scanned columns' whole-number types.
  void PlanDrivingKeyFromRow();
  // The driving table's field numbers of the driving columns; nothing unless the driving side is
  // a base table and every driving column is one of its fields.
  std::optional<std::vector<int32_t>> DrivingTableFieldNos();
  // Makes the driving row's key the probe's sought key; false when the key has a null or cannot
  // be a key of the scanned columns (no row matches).
  bool SetDrivingKey();
  // Whether the scanned side (read by key otherwise) is small and keyed by whole numbers, so
  // that it may be read into memory. table_order_serves: no index of the scanned table leads
  // with the key columns (ScannedTableOrderFit), which a side driven by a join requires and which
  // serves whatever drives the statement's own join. unique_key_read_whole: a unique index of
  // exactly the key columns serves the side read in its table's order (UniqueIndexOfKey), which
  // lets a join drive a side of at most the engine options' HashJoinUniqueSideRows rows.
  bool HashMayServe(TQVXAO& scanned, bool table_order_serves, bool unique_key_read_whole) const;
  // Reads the scanned side into hash_; false (and nothing kept) when it has more rows than the
  // limit or a key that is no whole number.
  bool BuildHashTable();
  // How the scanned table's rows, read in its own order, give each key's rows in the order the
  // join reads them: as they come (the table left in its own order, or a unique index of exactly
  // the key columns, which gives each key one row at most), or put in the order of their record
  // ids (an index of exactly the key columns that allows equal keys, which keeps them so); not at
  // all where the index orders a key's rows by further columns.
  enum class THashRowScan { kNone, kAsRead, kByRecordID };
  THashRowScan HashRowScanOrder(TQVXTable& scanned_table) const;
  // A hash table read whole from the scanned table's records (no WHERE of the statement's own on
  // them) is kept with that table for the next statement that reads it alike, while its records
  // stand as they were (their generation, which every change, rollback and reload moves on).
  class TKeptHashTable;
  // Takes the hash table kept with the scanned table where it was read as the join would read it
  // now; false (the table's kept parts left where they were) where none serves.
  bool TakeKeptHashTable(TQVXTable& scanned_table, THashRowScan order, size_t row_size);
  // Notes what hash_ was just read from, where it may be kept (KeepHashTableWithTable).
  void NoteHashSource(TQVXTable& scanned_table, THashRowScan order, size_t row_size);
  // Hands hash_ to the scanned table to keep, where it may be kept.
  void KeepHashTableWithTable() noexcept;
  // Moves to the next output row, the scanned side's values taken from hash_.
  void AdvanceByHash();
  // The kept rows of the driving row's key (none when the key has a null).
  std::span<const int32_t> DrivingRowsInHash();
  // Lets DrivingRowsInHash take the key from the driving table's record buffer, when the driving
  // columns are fields of that table.
  void PlanHashKeyFromRow();

  TQVXJoinKind kind_;
  std::vector<int32_t> left_join_columns_;
  std::vector<int32_t> right_join_columns_;
  std::unique_ptr<TQVXExpression> on_condition_;
  bool merge_ = true;
  bool at_end_ = false;
  // The driving row's scan of the other side has begun.
  bool scanning_ = false;
  // The driving side moves on before the next row is looked for.
  bool advance_driving_ = false;
  // FULL joins: the right rows no left row matched follow the left rows.
  bool right_rest_ = false;
  bool has_group_start_ = false;
  data::TBookmark group_start_;
  int32_t match_count_ = 0;
  // Bookmarks kept for membership only, so any strict order serves: by size, then bytes. (g++ 12
  // misreads std::vector's own comparison as reading past any object, -Wstringop-overread.)
  struct TBookmarkOrder {
    bool operator()(const data::TBookmark& a, const data::TBookmark& b) const {
      if (a.size() != b.size()) return a.size() < b.size();
      return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
  };
  std::set<data::TBookmark, TBookmarkOrder> matched_right_rows_;
  TQVXVariant left_value_;
  TQVXVariant right_value_;
  bool probe_planned_ = false;
  bool pipeline_allowed_ = true;
  bool row_scan_allowed_ = true;
  bool key_runs_kept_ = true;
  bool probe_prepared_ = false;
  std::vector<std::string> driving_order_names_;
  std::vector<std::string> scanned_order_names_;
  // The scanned side was left in its table's order, to be read whole into memory.
  bool hash_without_index_ = false;
  bool probe_found_ = false;
  std::unique_ptr<TQVXJoinKeyProbe> probe_;
  std::vector<std::unique_ptr<TQVXVariant>> driving_key_;
  // The driving row's key values as the probe takes them, refilled for each driving row.
  std::vector<const TQVXVariant*> driving_key_values_;
  // The probe takes the driving key from the driving table's record buffer.
  bool driving_key_from_row_ = false;
  // The scanned table's field numbers of the join columns, for a probe made later.
  std::vector<int32_t> probe_field_nos_;
  bool hash_planned_ = false;
  bool hash_ready_ = false;
  bool scanned_side_in_memory_ = false;
  int32_t hashed_row_limit_ = TQVXEngineOptions().HashJoinRowLimit;
  // Opened as the statement's own (no enclosing row): its run reads the scanned side once.
  bool runs_once_per_statement_ = true;
  std::unique_ptr<TQVXJoinHashTable> hash_;
  std::vector<int64_t> hash_key_;
  // Where the driving table's record holds each part of the key, when hash_key_from_row_.
  struct TRowKeyPart {
    int32_t FieldNo = 0;
    int32_t Offset = 0;
    int32_t Size = 0;
    TQVXBaseDataType Type = bdtNone;
    bool operator==(const TRowKeyPart&) const = default;
  };
  std::vector<TRowKeyPart> hash_row_key_;
  // The scanned table's key parts while its rows are read into hash_.
  std::vector<TRowKeyPart> scanned_row_key_;
  // What hash_ was read from, and whether it may be kept with its table (NoteHashSource).
  struct THashSource {
    // The table, the cursor's session and index, the records' generation and every session's
    // view of the pages, as a hold of a walk's records answers for them.
    TQVXHeldWalkRecords::TState State;
    std::vector<int32_t> FieldNos;
    std::vector<TRowKeyPart> KeyParts;
    THashRowScan Order = THashRowScan::kNone;
    size_t RowSize = 0;
  };
  THashSource hash_source_;
  bool hash_keepable_ = false;
  bool hash_key_from_row_ = false;
  std::span<const int32_t> hash_rows_;
  size_t hash_row_pos_ = 0;
  // The driving table's rows of this pass, read whole from its records, where it is read so
  // (FirstDrivingRow); its rows are lent to the driving operator one by one.
  std::unique_ptr<TQVXTableRowScan> driving_scan_;
  bool driving_scanned_ = false;
  int32_t driving_scan_pos_ = 0;
};

}  // namespace qvx
