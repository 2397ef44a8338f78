#pragma once
// TQVXAOKeyProbeJoin: the index nested loop. For each driving row (Left, Right for RIGHT) the
// scanned side, a base table in its own order, is read by the driving row's key through
// TQVXJoinKeyProbe along an index that leads with the key columns (INNER, LEFT and RIGHT joins
// over pairs of numbers or dates of one base type). The scanned side gets its key order only as
// the join opens; the driving side needs none, so the join's rows come in the driving side's
// order, which may be the join's own ORDER BY.
// A join driven by a join below it reads that join's rows as the join makes them (a pipeline): a
// left-deep chain of keyed joins passes each row up to the top without storing it in a result
// table on the way, and where such an operator drives, a key's rows are read once for the
// driving rows of that key that come one after another (the kept key runs).
// A small driving base table read in its own order is read whole from its records at each pass
// (TQVXTableRowScan, at most the engine options' JoinDrivingRowScanRows rows) and its rows lent
// to its operator one by one; the plan notes it ("driving table read whole").
// Where the scanned side cannot be read by key after all (a key column that is no field of its
// table, no index that serves), the join falls back to the merge it derives from, and puts its
// driving side in key order.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/executor/ao_join_merge.h"
#include "engine/executor/join_key_probe.h"
#include "engine/executor/join_side_rows.h"

namespace qvx {

class TQVXAOKeyProbeJoin : public TQVXAOMergeJoin {
 public:
  TQVXAOKeyProbeJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right, TQVXJoinKind kind,
                     bool natural, const TQVXFields& fields1, const TQVXFields& fields2,
                     std::unique_ptr<TQVXExpression>&& on_condition);
  TQVXAOKeyProbeJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
                     const TFoundPairs& found, std::unique_ptr<TQVXExpression>&& on_condition = nullptr);
  ~TQVXAOKeyProbeJoin() override;

  void Open(bool open_result, TQVXAO* outer_operator, TQVXColumnSource* outer_cursor) override;

 protected:
  void InternalFirst() override;
  void InternalNext() override {
    if (probe_) {
      AdvanceByProbe();
      return;
    }
    TQVXAOMergeJoin::Advance();
  }
  void FreeChildren() override;
  void ChildrenOpened() override;
  bool OrderDrivingTableByOwnOrder() override;

  // What the hash join (ao_join_hash.h) decides on top of the read by key. As the join opens:
  // whether the scanned side is left in its table's own order, to be read whole into memory (no
  // key order set on it). As the probe is prepared: whether the side is read into memory at
  // First rather than by key. A read by key alone reads no side into memory.
  virtual bool LeaveScannedSideForMemory(TQVXAO& /*scanned*/) { return false; }
  virtual bool ScannedSideMayBeHeld(TQVXAO& /*scanned*/) { return false; }

  // What every pass does first: the rows the last pass lent go, and the probe is prepared once.
  void BeginPass();
  // The rest of a pass read by key, or merged where no probe serves.
  void StartProbePass();
  // The driving side on its first row and the walk from its start, for a pass read by key or
  // from memory.
  void StartKeyedPass();
  // The same for a join read by key or from memory, whose driving table may be read whole
  // (FirstDrivingRow); the merge and the nested loop step their driving side.
  bool StepKeyedDrivingSide(TQVXAO& driving) {
    return driving_scanned_ ? StepDrivingScan(driving) : StepDrivingSide(driving);
  }
  // The record buffer of the driving table's current row: the one lent from driving_rows_, else
  // the one its data set stands on.
  const uint8_t* DrivingRowBuffer(TQVXAO& driving);
  // The driving table's field numbers of the driving columns; nothing unless the driving side is
  // a base table and every driving column is one of its fields.
  std::optional<std::vector<int32_t>> DrivingTableFieldNos();
  // Orders the scanned table by the join columns after its operator opened (the hash let go).
  void OrderScannedTable();
  // Puts the driving side in key order (when the probe could not be set up after all); a
  // driving join opened as a pipeline stores its rows first.
  void OrderDrivingSide();

  bool probe_prepared_ = false;
  // The scanned side was left in its table's order, to be read whole into memory.
  bool hash_without_index_ = false;
  // The scanned side is to be read into memory at First (ao_join_hash.h).
  bool hash_planned_ = false;
  std::unique_ptr<TQVXJoinKeyProbe> probe_;
  std::vector<std::unique_ptr<TQVXVariant>> driving_key_;
  // The scanned table's field numbers of the join columns, for a probe made later.
  std::vector<int32_t> probe_field_nos_;
  bool driving_scanned_ = false;

 private:
  // Before the children open: orders the scanned side, unless that side will be read whole into
  // memory in its table's own order.
  void PlanScannedSideOrder();
  // Sets up probe_ when the scanned side is a base table whose current index leads with the
  // join columns.
  void PrepareProbe();
  // Lets the probe take the driving row's key from the driving table's record buffer, when the
  // driving columns are fields of that table of the scanned columns' whole-number types.
  void PlanDrivingKeyFromRow();
  // Makes the driving row's key the probe's sought key; false when the key has a null or cannot
  // be a key of the scanned columns (no row matches).
  bool SetDrivingKey();
  // Moves to the next output row, reading the scanned side through probe_ by the driving row's
  // key; at_end_ when there is none.
  void AdvanceByProbe();
  // StepKeyedDrivingSide over the driving table's rows read whole, out of line.
  [[gnu::noinline]] bool StepDrivingScan(TQVXAO& driving);
  // Stands the driving side on its first row: a small base table read in its own order is read
  // whole from its records (driving_rows_), else it is stepped there.
  void FirstDrivingRow(TQVXAO& driving);

  bool probe_found_ = false;
  // The driving row's key values as the probe takes them, refilled for each driving row.
  std::vector<const TQVXVariant*> driving_key_values_;
  // The probe takes the driving key from the driving table's record buffer.
  bool driving_key_from_row_ = false;
  // The driving table's rows of this pass, read whole from its records, where it is read so
  // (FirstDrivingRow); its rows are lent to the driving operator one by one.
  TQVXJoinSideRows driving_rows_;
  int32_t driving_scan_pos_ = 0;
};

}  // namespace qvx
