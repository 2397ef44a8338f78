#pragma once
// TQVXHeldWalkRecords: the records a cursor's walk over its table read in order (the search that
// hands every qualifying record over, TQVXTableData::VisitQualifyingRecords), held as the walk
// read them for the cursor's next walks. A table walked again and again (a correlated
// subquery's kept tree walks it for every row of the enclosing query) is so read from its pages
// once, and each later walk copies the records back into its buffer instead of fetching them.
// Every walk still tests every condition on every record and hands the same records over in the
// same order: only the reading is saved.
//
// A hold answers only while what the walk read cannot have changed: the same table, the
// cursor's session, order (its index) and buffer size, the table's records (their generation,
// which every change, rollback and reload moves on) and every session's view of the pages (the
// page manager's count of commits and rollbacks). The first walk in a state only reads; the
// second reads and takes the records as it reads them, so that a cursor walked once holds
// nothing; the later ones read the records held. A walk that fails half-way, or records past the
// byte limit, leave nothing held.

#include <cstdint>
#include <vector>

namespace qvx {

class TQVXCursor;
class TQVXTableData;

class TQVXHeldWalkRecords {
 public:
  // What a walk over the cursor's table does with the hold.
  enum class TUse { Read, Take, Serve };

  // The state a hold answers for: the table and cursor as they stand.
  struct TState {
    const TQVXTableData* Table = nullptr;
    int32_t SessionID = 0;
    int32_t IndexID = 0;
    int32_t BufferSize = 0;
    int64_t Generation = -1;
    uint64_t SessionEnds = 0;
    bool operator==(const TState&) const = default;
  };
  static TState StateOf(const TQVXTableData& table, const TQVXCursor& cursor);

  // Begins a walk in state, whose records are record_size bytes each (the part of the buffer a
  // read fills); byte_limit bounds what may be held.
  TUse BeginWalk(const TState& state, int32_t record_size, int64_t record_count, int64_t byte_limit);
  // A record the taking walk read, as the read left it.
  void Take(const uint8_t* record);
  // The taking walk read its last record: the records are held if the state still stands and
  // they kept within the limit. A walk that ends otherwise (an error) calls Drop instead.
  void EndTaking(const TState& state);
  void Drop();

  // The records held, one after the other, RecordSize() bytes each.
  const uint8_t* Begin() const { return bytes_.data(); }
  const uint8_t* End() const { return bytes_.data() + bytes_.size(); }
  int32_t RecordSize() const { return record_size_; }

 private:
  TState state_;
  int32_t walks_ = 0;
  bool held_ = false;
  bool over_limit_ = false;
  // A taking walk met more bytes than the limit in this state.
  bool refused_ = false;
  int32_t record_size_ = 0;
  int64_t byte_limit_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace qvx
