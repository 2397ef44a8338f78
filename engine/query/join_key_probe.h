#pragma once
// How a join reads the scanned side by key: when that side is a base table whose current index
// leads with the join columns, each driving row limits the table to its own key through a range
// of that index, so the rows of other keys are never read.

#include <cstdint>
#include <vector>

namespace qvx {

class TQVXLocalCursor;
class TQVXTable;
class TQVXVariant;

class TQVXJoinKeyProbe {
 public:
  // field_nos: the table's visible field numbers of the join columns, in pair order.
  TQVXJoinKeyProbe(TQVXTable& table, std::vector<int32_t> field_nos);
  ~TQVXJoinKeyProbe();
  TQVXJoinKeyProbe(const TQVXJoinKeyProbe&) = delete;
  TQVXJoinKeyProbe& operator=(const TQVXJoinKeyProbe&) = delete;

  // Whether the table's current index leads with the fields (case-sensitive), so that a range
  // over them holds the rows of one key. Text columns whose keys hold only a leading part of the
  // value are left to the caller to refuse.
  static bool IndexServes(TQVXTable& table, const std::vector<int32_t>& field_nos);

  // Shows only the rows whose key equals values (one per join column) and moves to the first
  // of them; false when a value does not fit its column (no row can have that key).
  bool SeekKey(const std::vector<const TQVXVariant*>& values);
  // The table shows all its rows again.
  void Release();

 private:
  TQVXLocalCursor& Cursor() const;

  TQVXTable& table_;
  std::vector<int32_t> field_nos_;
  uint8_t* key_ = nullptr;
  bool range_set_ = false;
};

}  // namespace qvx
