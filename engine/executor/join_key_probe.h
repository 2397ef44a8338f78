#pragma once
// How a join reads the scanned side by key: when that side is a base table whose current index
// leads with the join columns, each driving row finds its own key through that index, so the rows
// of other keys are never read. The probe holds a key seek of the table (engine/table/key_seek.h),
// which reads the key's rows and tests the table's row condition (its WHERE) on them, the
// condition staying the cursor's; each row it finds the probe shows as the row its table's
// operator lends (TQVXLentRow), which the join's column links read in place of the row the
// table's data set stands on. Equality terms of the row condition on the index columns
// after the join columns (UnitNo = 3 over an index on SampleID;UnitNo) lengthen the key, so that
// the rows they refuse are not read either.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/table/key_seek.h"

namespace qvx {

class TQVXFieldDefs;
class TQVXLocalCursor;
class TQVXRecordCondition;
class TQVXTable;
class TQVXVariant;

class TQVXJoinKeyProbe {
 public:
  // field_nos: the table field numbers of the join columns, in pair order. A field may stand in
  // more than one pair (s.k = p.k AND s.k = p.m): the key holds one value of it, so a driving row
  // whose pairs give that field different values has no key (and no match). shown: where the
  // rows found are shown, the table's operator's; it outlives the probe, which withdraws the row
  // it showed when a key has no more and when it ends.
  TQVXJoinKeyProbe(TQVXTable& table, TQVXLentRow& shown, std::vector<int32_t> field_nos);
  ~TQVXJoinKeyProbe();
  TQVXJoinKeyProbe(const TQVXJoinKeyProbe&) = delete;
  TQVXJoinKeyProbe& operator=(const TQVXJoinKeyProbe&) = delete;

  // Whether the table's current index leads with the fields (case-sensitive), so that a range
  // over them holds the rows of one key. Text columns whose keys hold only a leading part of the
  // value are left to the caller to refuse.
  static bool IndexServes(TQVXTable& table, const std::vector<int32_t>& field_nos);

  // Makes values (one per join column) the sought key; false when a value does not fit its
  // column, or two values of one column differ (no row can have that key).
  bool SetKey(const std::vector<const TQVXVariant*>& values);
  // Plans SetKeyFromRow over the driving table's record buffers: driving_field_nos are its
  // table field numbers of the join columns, in pair order. False (nothing planned) unless every
  // pair is a whole number of one base type on both sides, whose bytes the key takes as they
  // stand.
  bool PlanKeyFromRow(const TQVXFieldDefs& driving_defs, const std::vector<int32_t>& driving_field_nos);
  // SetKey from the driving table's record buffer as planned, without values in between; false
  // when a join column of the row is null, or the row gives one key column two values (no row
  // can have that key).
  bool SetKeyFromRow(const uint8_t* row);
  // Takes the row condition's equality terms on the index columns after the join columns as
  // further key columns, with the values they have now (parameters, the enclosing row's
  // columns); called before each pass over the driving rows.
  void Restart();
  // Shows the sought key's first row that passes the table's row condition; false when there is
  // none.
  bool SeekKey();
  // Shows the key's next row that passes; false after the last.
  bool NextRow() {
    if (!seek_->Next()) {
      shown_.Withdraw();
      return false;
    }
    ShowRow();
    return true;
  }
  // Whether the key's rows are read from the index and the record pages in one go.
  bool ReadsRuns() const;
  // Whether a key sought again right after itself takes the rows read for it before
  // (TQVXKeySeek::KeepRuns); set after each Restart, which lets the kept rows go.
  void KeepRuns(bool keep) { seek_->KeepRuns(keep); }

 private:
  TQVXLocalCursor& Cursor() const;

  // Restart's taking of the further key columns from the row condition.
  void LengthenKey();
  // Shows the row the seek found.
  void ShowRow() { shown_.Show(seek_->Row()); }

  // Where SetKeyFromRow takes a join column's bytes from and puts them in the key.
  struct RowKeyColumn {
    int32_t row_field_no;
    int32_t row_offset;
    int32_t key_field_no;
    int32_t key_offset;
    int32_t size;
    // An earlier pair put this key column's value: the row's bytes must equal it.
    bool repeated;
  };
  // Whether the value that SetKey wrote into repeat_buffer_ for a key column equals the key's.
  bool RepeatedValueMatches(int32_t field_no) const;

  TQVXTable& table_;
  TQVXLentRow& shown_;
  std::vector<int32_t> field_nos_;
  // For each pair, whether an earlier pair has the same key column.
  std::vector<bool> repeated_;
  // Where SetKey converts a repeated column's value before comparing it with the key's; made only
  // when some column repeats.
  uint8_t* repeat_buffer_ = nullptr;
  std::vector<RowKeyColumn> row_key_columns_;
  // The key columns taken from the row condition, after the join columns.
  int32_t extra_key_fields_ = 0;
  // The table's row condition, which stays its cursor's; not owned.
  TQVXRecordCondition* row_condition_ = nullptr;
  std::unique_ptr<TQVXKeySeek> seek_;
};

}  // namespace qvx
