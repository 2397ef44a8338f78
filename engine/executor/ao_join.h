#pragma once
// TQVXAOJoin: what every join operator shares, whichever way it pairs its rows. It joins two
// operators (CROSS, INNER, LEFT, RIGHT, FULL; NATURAL and USING through the column pairs): it
// passes every column of both children through, the left child's first, pairs the join columns
// (ON a.x = b.y, USING, NATURAL, or pairs bound where the statement was planned), keeps the ON
// condition an outer join tests on each pair of rows, shows an outer join's unmatched rows beside
// a null row of the other side, steps the driving side and notes the plan.
// The strategies derive from it, one class each, chosen where the statement is planned
// (MakeJoinOperator, engine/statements/join_choice.h): every pair of rows compared
// (ao_join_nested_loop.h), both sides merged in key order (ao_join_merge.h), the scanned side read
// by key (ao_join_key_probe.h) and the small scanned side read into memory (ao_join_hash.h).
// Where a way is confirmed only as the join opens or runs (an index that cannot serve after all,
// a side grown past the limit), a strategy falls back to the one it derives from: the hash join
// to its read by key, the read by key to the merge. Each notes the way its last pass took in the
// plan (kJoinHash, kJoinKeyProbe, kJoinMerge, kJoinNestedLoop).

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/executor/ao.h"
#include "engine/table/engine_options.h"
#include "platform/data/data_set.h"

namespace qvx {

enum TQVXJoinKind : uint8_t { jkCross = 0, jkInner = 1, jkLeft = 2, jkRight = 3, jkFull = 4 };

class TQVXAOJoin : public TQVXAO {
 public:
  // A pair of this join's links, the left child's links first and then the right child's, as
  // the join passes them through (a pair bound where the statement was planned).
  struct TLinkPair {
    int32_t First = 0;
    int32_t Second = 0;
  };
  // A join's pairs as planning found them (MakeJoinOperator), whose types suit the strategy it
  // chose from them: its kind (jkCross where there is no pair to join by), the pairs as links of
  // the join, and whether the scanned side may be read by key (SideReadsByKey, and PairReadsByKey
  // of every pair), which the join then takes as answered.
  struct TFoundPairs {
    TQVXJoinKind Kind = jkInner;
    std::span<const TLinkPair> Pairs;
    bool ReadsByKey = false;
  };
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

  // What the strategies ask of the paired columns and the scanned side, asked alike where the
  // statement is planned (MakeJoinOperator) and where the join pairs its columns.
  // Whether a pair of columns of these types is merged in key order: both of one type family
  // (numbers, texts, dates); others are compared row by row as TQVXVariant.Compare compares them.
  static bool PairMerges(TQVXFieldType left, TQVXFieldType right);
  // Whether a pair may be read by key: numbers or dates of one base type (texts may be cut to an
  // indexed length).
  static bool PairReadsByKey(TQVXFieldType left, TQVXFieldType right);
  // Whether the join kind may read its scanned side (Right, Left for RIGHT) by key, and the side
  // is a base table in its own order (no index, order or range of its own set).
  static bool SideReadsByKey(TQVXJoinKind kind, TQVXAO& scanned);
  // PairMerges, PairReadsByKey and whether the pair's types may key a hash table (both whole
  // numbers), each type looked at once.
  struct TPairWays {
    bool Merges = false;
    bool ReadsByKey = false;
    bool KeysHash = false;
  };
  static TPairWays PairWays(TQVXFieldType left, TQVXFieldType right);

 protected:
  // The ways the strategy class lets the join take, as the base pairs the columns: every pair
  // compared; merged in key order where the pairs allow; also read by key where the pairs and
  // the scanned side allow.
  enum class TWays : uint8_t { kPairwise, kMerge, kByKey };
  // fields1 and fields2 name the paired columns, pair by pair (ON a.x = b.y, USING); natural
  // pairs every column name the two children share. The join owns on_condition.
  TQVXAOJoin(TWays ways, std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right, TQVXJoinKind kind,
             bool natural, const TQVXFields& fields1, const TQVXFields& fields2,
             std::unique_ptr<TQVXExpression>&& on_condition);
  // A join whose paired columns were found where the statement was planned (bound there to the
  // children's columns, or named and found once there). The join owns on_condition.
  TQVXAOJoin(TWays ways, std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right,
             const TFoundPairs& found, std::unique_ptr<TQVXExpression>&& on_condition);

  // Binds the ON condition's terms and notes whether the join runs once per statement: what
  // every join does first as it opens.
  void BeginOpen(TQVXColumnSource* outer_cursor);
  bool InternalEof() override { return at_end_; }
  int32_t InternalRecordCount() override;
  void ChildrenOpened() override;
  bool CanStream() override;
  // A keyed join driven by its Left, a join, reads Left's rows as Left makes them: the driving
  // side is read only through its row stream and its columns.
  bool ReadsLeftAsStream() const override;
  // Orders a base-table driving side by the join's own ORDER BY, so that the join's rows arrive
  // in that order; false when the order is not the driving side's to give (the merge needs the
  // key order, the nested loop reads its sides as stored).
  virtual bool OrderDrivingTableByOwnOrder() { return false; }

  bool RightDrives() const { return kind_ == jkRight; }
  TQVXAO& Driving() const { return kind_ == jkRight ? *Right() : *Left(); }
  TQVXAO& Scanned() const { return kind_ == jkRight ? *Left() : *Right(); }
  const std::vector<int32_t>& DrivingColumns() const {
    return kind_ == jkRight ? right_join_columns_ : left_join_columns_;
  }
  const std::vector<int32_t>& ScannedColumns() const {
    return kind_ == jkRight ? left_join_columns_ : right_join_columns_;
  }
  // The way the last pass took, for the plan text.
  void NoteStrategy(TQVXPlanStrategy strategy) { MutablePlanNote().Strategy = strategy; }
  // A row the last pass lent the scanned side (a hash table's, a read by key's) goes before the
  // next pass reads.
  void WithdrawScannedRow();
  // Both children on their first rows and the pairwise walk from its start (merge, nested loop).
  void StartPairwisePass();
  // The pairwise walk from its start, with no side moved (StartPairwisePass's second half).
  void ResetPairwiseWalk();
  // Left key against right key, nulls kept: 0 equal, 1 less, 2 greater, 3/4/5 left/right/both null.
  TQVXCompareResult CompareKeys();
  bool OnConditionHolds() { return !on_condition_ || OnConditionHoldsOnPair(); }
  // Moves the driving side on when the last row ended its scan; false once it is at its end.
  bool StepDrivingSide(TQVXAO& driving) {
    if (advance_driving_) {
      advance_driving_ = false;
      driving.Next();
      scanning_ = false;
    }
    return !driving.Eof();
  }
  // The start of a pairwise step (merge, nested loop): stands on the driving row to scan for and
  // answers true; false where the step is settled without one: FULL's next right row that no left
  // row matched (once the driving side is through), or the join's end (at_end_).
  bool PairwiseDrivingRow(TQVXAO& driving) {
    return PairwiseDrivingRowBy([&] { return StepDrivingSide(driving); },
                                [&](bool from_first) { return NextUnmatchedRightRow(from_first); });
  }
  // PairwiseDrivingRow over a join's own ways to step the driving side (step_driving: false once
  // it is through) and to find FULL's next unmatched right row (next_unmatched(from_first)).
  template <typename StepDriving, typename NextUnmatched>
  bool PairwiseDrivingRowBy(StepDriving&& step_driving, NextUnmatched&& next_unmatched) {
    if (!right_rest_) {
      if (step_driving()) return true;
      if (kind_ != jkFull) {
        at_end_ = true;
        return false;
      }
      right_rest_ = true;
      if (!next_unmatched(true)) at_end_ = true;
      return false;
    }
    if (!next_unmatched(false)) at_end_ = true;
    return false;
  }
  // The scan for this driving row is over, and the next step moves the driving side on. True
  // when the row found no match and the join keeps it beside a null row of the scanned side: that
  // is then the join's row.
  bool EndDrivingRow(bool keep_unmatched, bool right_drives) {
    advance_driving_ = true;
    if (match_count_ != 0 || !keep_unmatched) return false;
    SetNullRows(right_drives, !right_drives);
    return true;
  }
  // FULL joins: stands on the next right row that no left row matched (from Right's first row
  // where from_first), beside a null left row; false past the last.
  bool NextUnmatchedRightRow(bool from_first);
  // The driving join that gives its rows to this one as it makes them; nullptr when the driving
  // side stores its rows (or is no join).
  TQVXAOJoin* PipelinedDrivingJoin() const;
  // A driving join opened to give its rows as it makes them stores them after all.
  void StorePipelinedDrivingRows();
  // The column names as SetOrder takes them, separated by ';'.
  static std::string JoinedNames(const std::vector<std::string>& names);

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
  // The scanned side may be read by key (decided as the columns are paired; the key order of the
  // scanned side is set only once the join opens).
  bool probe_planned_ = false;
  bool pipeline_allowed_ = true;
  bool row_scan_allowed_ = true;
  bool key_runs_kept_ = true;
  std::vector<std::string> driving_order_names_;
  std::vector<std::string> scanned_order_names_;
  bool scanned_side_in_memory_ = false;
  int32_t hashed_row_limit_ = TQVXEngineOptions().HashJoinRowLimit;
  // Opened as the statement's own (no enclosing row): its run reads the scanned side once.
  bool runs_once_per_statement_ = true;

 private:
  // Passes every column of both children through, the left child's first.
  void PassChildrenThrough();
  // Notes the plan, orders the children by the paired columns and names the columns.
  // reads_by_key: what planning answered for ProbeMayServe, asked here where it did not answer.
  void FinishPairing(TWays ways, std::optional<bool> reads_by_key);
  // The plan note's kind and paired columns (plan_note.h).
  void NotePlan();
  // ask_merge: whether the pair's types may keep the join from merging (PairMerges), unless
  // planning chose the strategy from them already.
  void AddPair(int32_t first, int32_t second, const TQVXSelectListItem* item1,
               const TQVXSelectListItem* item2, bool ask_merge = true);
  // Whether the scanned side may be read by key (decided before the children are ordered).
  bool ProbeMayServe();
  // OnConditionHolds where there is an ON condition, tested on the pair of rows the join stands
  // on (no null row).
  bool OnConditionHoldsOnPair();

  TQVXVariant left_value_;
  TQVXVariant right_value_;
};

}  // namespace qvx
