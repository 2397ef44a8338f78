#pragma once
// TQVXSortMemory: the memory a sort of result rows works in (the blocks its rows are copied into and
// the arrays of their keys and order), kept by a database for the sorts of its next queries. A
// query sorts its rows anew at every run: memory the C library handed back to the system comes
// back as fresh pages that fault in one by one, while memory kept from the last sort is in
// place. What stays kept between sorts is bounded by the engine options' KeptSortBytes. The key
// the last sort made its rows' keys by is kept as well: the next run of a query sorts a result of
// the same fields by the same columns, and takes the key as it is instead of describing it anew.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/schema/index_def.h"
#include "engine/table/record_key_ref.h"

namespace qvx {

class TQVXTableData;

// A row and its rank in an order: ranks order the rows as their keys do.
struct TQVXRankedRow {
  uint64_t Rank;
  uint32_t Row;
};

class TQVXSortMemory {
 public:
  static constexpr size_t kBlockBytes = size_t{64} << 10;

  // The block of this number (the first is 0) of kBlockBytes, as an earlier sort left it or new;
  // numbers are asked for in turn.
  uint8_t* Block(size_t number);
  // The memory emptied for the next sort; what lies beyond max_kept_bytes goes.
  void Trim(size_t max_kept_bytes) noexcept;
  // The bytes held.
  size_t Bytes() const;

  std::vector<uint8_t> Keys;
  std::vector<uint32_t> Order;
  std::vector<TQVXRankedRow> Ranks;
  std::vector<TQVXRankedRow> SpareRanks;
  std::vector<uint32_t> Counts;
  std::vector<const uint8_t*> Rows;

  // The last sort's key: its columns as an index definition names them, the key made over the
  // fields of the table KeyTable names (its identity) as they were then. KeyTable empty: none
  // kept.
  TQVXIndexDef KeyDefinition;
  TQVXRecordKeyRef Key;
  std::weak_ptr<const void> KeyTable;
  // Whether the kept key was made for this very table: a table that is gone is no table's, and
  // a table made since at its address is another.
  bool KeyIsFor(const TQVXTableData& table) const;

 private:
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

}  // namespace qvx
