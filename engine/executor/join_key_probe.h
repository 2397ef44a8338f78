#pragma once
// How a join reads the scanned side by key: when that side is a base table whose current index
// leads with the join columns, each driving row finds its own key through that index, so the rows
// of other keys are never read. The table is put on the key's first row and read on in index
// order until the key changes, its row condition (its WHERE) tested by the probe on the key's
// rows; a table restricted otherwise is limited to the key by a range of the index. Equality
// terms of the row condition on the index columns after the join columns (UnitNo = 3 over an
// index on SampleID;UnitNo) lengthen the key, so that the rows they refuse are not read either.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/values/base_data_type.h"

namespace qvx {

class TQVXFieldDefs;
struct TQVXKeyRun;
class TQVXLocalCursor;
class TQVXRecordCondition;
class TQVXTable;
class TQVXVariant;

class TQVXJoinKeyProbe {
 public:
  // field_nos: the table field numbers of the join columns, in pair order. A field may stand in
  // more than one pair (s.k = p.k AND s.k = p.m): the key holds one value of it, so a driving row
  // whose pairs give that field different values has no key (and no match).
  TQVXJoinKeyProbe(TQVXTable& table, std::vector<int32_t> field_nos);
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
  // Moves to the first row of the sought key; false when there is none. Unless KeyBounded, the
  // rows after the key's last one follow it.
  bool SeekKey();
  // Whether the table shows only the sought key's rows.
  bool KeyBounded() const { return !by_key_; }
  // Takes the row condition's equality terms on the index columns after the join columns as
  // further key columns, with the values they have now (parameters, the enclosing row's
  // columns); called before each pass over the driving rows.
  void Restart();
  // Whether the table's current row has the sought key (its join columns and the further key
  // columns), compared as the index compares them (false: the table has read past the key).
  bool RowHasKey();
  // Whether the key covers every column of a unique index: its first row is its only one.
  bool KeyFindsOneRow() const { return one_row_per_key_; }
  // Whether the key is the join columns alone, read by the table's index order without a range:
  // the row after one key's rows is then the first row of the next key in that order.
  bool KeyEndsWithJoinColumns() const { return by_key_ && !reads_runs_ && extra_key_fields_ == 0; }
  // Whether SeekKey read the key's rows from the index and the record pages in one go (the table
  // shows them one by one through NextRunRow, its cursor unmoved) rather than through the cursor.
  // Every row shown so has the key.
  bool ReadsRuns() const { return reads_runs_; }
  // Shows the key's next row read by SeekKey; false after its last.
  bool NextRunRow();
  // Whether the table's current row passes the table's row condition.
  bool RowPasses();
  // The table shows all its rows again.
  void Release();

 private:
  TQVXLocalCursor& Cursor() const;

  // Restart's taking of the further key columns from the row condition.
  void LengthenKey();
  // Where a key column lies in a record buffer, for comparing a row's key without building
  // index keys.
  struct KeyColumn {
    int32_t field_no;
    int32_t offset;
    TQVXBaseDataType base_type;
    // The size of a whole number, whose values are equal exactly when their bytes are; 0 for
    // other types, which compare as values.
    int32_t whole_size;
  };
  // The key columns (join columns, then the further ones) when each is of a type whose values
  // compare alike in the record and in the index; empty otherwise.
  void PlanKeyColumns();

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
  std::vector<int32_t> field_nos_;
  // For each pair, whether an earlier pair has the same key column.
  std::vector<bool> repeated_;
  // Where SetKey converts a repeated column's value before comparing it with the key's; made only
  // when some column repeats.
  uint8_t* repeat_buffer_ = nullptr;
  // The rows of the sought key while the probe reads them as runs, and the one shown.
  std::unique_ptr<TQVXKeyRun> run_;
  bool reads_runs_ = false;
  int32_t run_row_ = 0;
  std::vector<RowKeyColumn> row_key_columns_;
  std::vector<KeyColumn> key_columns_;
  // The key columns taken from the row condition, after the join columns.
  int32_t extra_key_fields_ = 0;
  bool one_row_per_key_ = false;
  uint8_t* key_ = nullptr;
  bool range_set_ = false;
  // The key is found without a range.
  bool by_key_ = false;
  // The table's row condition, taken from its cursor while the probe reads it; not owned.
  TQVXRecordCondition* row_condition_ = nullptr;
};

}  // namespace qvx
