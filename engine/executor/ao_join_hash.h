#pragma once
// TQVXAOHashJoin: the join that reads its small scanned side (a base table, as a read by key
// would read it) once per execution into a hash table by whole-number keys, in the order the key
// reads would give its rows, and takes each driving row's matches from memory. Driven by a join,
// only a side that no index of its own serves is read so (a read by key would index it first);
// such a side gets no index for its key unless the hash is let go. The kept rows are the scanned
// table's records, read a page at a time where its own order serves (table_row_scan.h), and each
// is shown through the table as a read by key shows its rows. A hash table read whole from the
// table's records (no WHERE of the statement's own on them) is kept with its table for the next
// statement that reads it alike, while its records stand as they were.
// Whether the side is small enough is known only as the join runs: a side of more rows than the
// engine options' HashJoinRowLimit, or with a key that is no whole number, is read by key after
// all (ao_join_key_probe.h, which this join derives from), or merged where no index serves.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/executor/ao_join_key_probe.h"
#include "engine/executor/join_hash_table.h"
#include "engine/table/held_walk_records.h"

namespace qvx {

class TQVXAOHashJoin final : public TQVXAOKeyProbeJoin {
 public:
  TQVXAOHashJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right, TQVXJoinKind kind,
                 bool natural, const TQVXFields& fields1, const TQVXFields& fields2,
                 std::unique_ptr<TQVXExpression>&& on_condition);
  TQVXAOHashJoin(std::unique_ptr<TQVXAO>&& left, std::unique_ptr<TQVXAO>&& right, const TFoundPairs& found,
                 std::unique_ptr<TQVXExpression>&& on_condition = nullptr);
  ~TQVXAOHashJoin() override;

 protected:
  void InternalFirst() override;
  void InternalNext() override {
    if (hash_ready_) {
      AdvanceByHash();
      return;
    }
    TQVXAOKeyProbeJoin::InternalNext();
  }
  void FreeChildren() override;
  bool LeaveScannedSideForMemory(TQVXAO& scanned) override;
  bool ScannedSideMayBeHeld(TQVXAO& scanned) override;

 private:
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
  // The hash tables kept with one table (TakeKeptHashTable, KeepHashTableWithTable).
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

  bool hash_ready_ = false;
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
};

}  // namespace qvx
