#pragma once
// TQVXIndex: one index of a table, as the index manager and the table data use it. Its only
// implementation is the B+-tree record index; the interface keeps the table data free of the
// tree's details. Key-maintenance operations come in two forms: on a cursor (its session, its
// record buffers and its current record id) and on those parts given directly, so that the
// engines maintain keys without a cursor of their own.

#include <cstdint>
#include <memory>

#include "engine/btree/index_position_cache.h"
#include "engine/btree/key_path.h"
#include "engine/schema/index_def.h"
#include "engine/storage/record_id.h"
#include "engine/table/fetch_request.h"

namespace qvx {

class TQVXBTreeRecordIndex;
class TQVXCursor;
class TQVXPageManager;
class TQVXRecordBitmap;
class TQVXScanSearchCondition;
class TQVXTableServices;

// What an index asks of the manager that opened it: the table it indexes and the page manager
// that holds its pages. The index manager implements it.
class TQVXIndexHost {
 public:
  virtual ~TQVXIndexHost() = default;
  virtual TQVXTableServices& TableData() const = 0;
  virtual TQVXPageManager& GetIndexPageManager(const TQVXIndexDef& def) const = 0;
};

// Where SearchKey stands between calls.
struct TQVXIndexSearchState {
  bool Started = false;
  // The caller needs only where the search stands (CurrentPath), not the record ids: SearchKey
  // then reads no entry values (a bitmap filled in index order).
  bool PathsOnly = false;
  std::unique_ptr<TQVXKeyPath> StopPath;
  // The walk's end is sought when the walk goes on past its first entry.
  bool StopPending = false;
  TQVXKeyPath CurrentPath;
};

class TQVXIndex {
 public:
  explicit TQVXIndex(TQVXIndexHost& index_manager) : index_manager_(&index_manager) {}
  virtual ~TQVXIndex() = default;
  TQVXIndex(const TQVXIndex&) = delete;
  TQVXIndex& operator=(const TQVXIndex&) = delete;

  TQVXIndexDef* IndexDef() const { return index_def_.get(); }
  TQVXIndexHost& IndexManager() const { return *index_manager_; }
  // The index as a B+-tree of record ids, where it is one (nullptr otherwise): a read that looks up
  // key after key asks it without a cast searching the class tree.
  virtual TQVXBTreeRecordIndex* AsRecordIndex() { return nullptr; }

  // Makes the index's storage and, with a cursor, inserts the key of every record of the table.
  // The root page lands in the index's copy of the definition and in index_def.
  virtual void Build(TQVXCursor* cursor, TQVXIndexDef& index_def);
  virtual void DropPages(int32_t session_id) = 0;
  virtual void Clear(int32_t session_id) = 0;
  // Opens the index on a stored definition.
  virtual void KeyReference(const TQVXIndexDef& index_def);
  virtual void Rebuild(TQVXCursor* cursor) = 0;
  // Fills the empty index with the keys of every record of the table, sorted once. False when
  // that cannot be done (the index kind does not fill so, or a unique index would take two equal
  // keys): the index may then hold some of the keys.
  virtual bool FillFromRecords(int32_t) { return false; }
  // While keys are deferred, the index may gather the key of each record as it is inserted, so
  // that FillFromRecords sorts those instead of reading every record again. BeginGatheringKeys
  // is false when the index does not gather; GatherKey false when it gives up (the keys would
  // take too much room), dropping what it gathered. FillFromRecords uses gathered keys only when
  // they are as many as the table's records, and drops them in any case.
  virtual bool BeginGatheringKeys() { return false; }
  virtual bool GatherKey(const uint8_t*, const TQVXRecordID&) { return false; }
  virtual void DropGatheredKeys() {}
  // While the session's keys are deferred, a unique index may take the keys that come in
  // ascending order into a list instead of its tree: a key above the last one is no duplicate,
  // and the tree is filled from the list at once. The first key out of order, a change of a
  // record, a read of the tree or EndKeysInOrder puts the list into the tree, and the index takes
  // its keys as they come from then on. BeginKeysInOrder is false when the index does not do so.
  // DropKeysInOrder forgets the list: only when the session's records go with it.
  virtual bool BeginKeysInOrder(int32_t) { return false; }
  virtual void EndKeysInOrder() {}
  virtual void DropKeysInOrder() noexcept {}
  virtual void NavigateFromRecord(int32_t session_id, TQVXFetchRequest& request,
                                  TQVXIndexPositionCache* cache, int32_t change_stamp) = 0;
  // A step (Mode gmNext or gmPrior) from request.RecordID, a record that is gone: it goes on
  // from the place the record had in the index order, its key (made from request.StandingRecord,
  // else request.Buffer, which holds the record as it was last read) and then its record id, so
  // that a record with the same key is neither skipped nor met twice.
  virtual void NavigateFromDeletedRecord(int32_t session_id, TQVXFetchRequest& request,
                                         TQVXIndexPositionCache* cache, int32_t change_stamp) = 0;
  virtual bool FindKeyPath(int32_t session_id, const TQVXRecordID& record_id, TQVXKeyPath& key_path,
                           const uint8_t* record_buffer) = 0;
  // The place of a record in the index order, its key (made from record_buffer) and then its
  // record id, whether the index holds its entry or not (a record that is gone): key_path names
  // the entry (true), or the entry before which it would stand (false; the leaf's entry number
  // may be its entry count). An empty index leaves key_path empty. The path compares with the
  // paths of entries (CompareKeyPaths) as the place lies among them.
  virtual bool FindKeyPlace(int32_t session_id, const TQVXRecordID& record_id, TQVXKeyPath& key_path,
                            const uint8_t* record_buffer) = 0;
  virtual int32_t CompareKeyPaths(const TQVXKeyPath* path1, const TQVXKeyPath* path2) = 0;
  virtual int64_t GetRecNo(int32_t session_id, const TQVXRecordID& record_id,
                           const uint8_t* record_buffer) = 0;
  virtual void SetRecNo(int32_t session_id, TQVXRecordID& record_id, int64_t rec_no) = 0;
  virtual void ClearDuplicateBits(int32_t session_id, TQVXRecordBitmap* bitmap, int32_t key_field_count) = 0;
  // The next record id of a walk between start and stop (either may be nullptr). A first call
  // without restart goes on from record_id, whose values record_buffer holds; when the index
  // holds no entry of that record (it is gone), from the record's place.
  virtual bool SearchKey(int32_t session_id, bool restart, bool forward, const TQVXScanSearchCondition* start,
                         const TQVXScanSearchCondition* stop, const uint8_t* record_buffer,
                         TQVXRecordID& record_id, TQVXIndexSearchState* state) = 0;
  // Compares the records' full values over the first key_field_count columns (0: all).
  virtual int32_t CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2,
                                    int32_t key_field_count) = 0;
  // Compares two record buffers in the order the index keeps its entries. That is the order of
  // the full values up to the first column the index cuts short; from there on the cut part of
  // the text orders first and the full values only break its ties.
  virtual int32_t CompareRecordKeysInIndexOrder(const uint8_t* buffer1, const uint8_t* buffer2,
                                                int32_t key_field_count) = 0;
  // How many of the first key_field_count columns (0: all) the index orders by their full
  // values: those before its first cut column. Over these columns an index interval holds just
  // the records whose full values lie between its ends; past them it does not.
  virtual int32_t OrderedKeyFieldCount(int32_t key_field_count) const = 0;
  virtual int32_t ScanDirection(uint8_t condition_kind) const = 0;
  virtual int64_t EstimateKeyCount(int32_t session_id, const TQVXScanSearchCondition& condition1,
                                   const TQVXScanSearchCondition& condition2, int64_t record_count) = 0;
  virtual bool CanInsertKey(int32_t session_id, const uint8_t* record_buffer) = 0;
  virtual bool CanUpdateKey(int32_t session_id, const uint8_t* old_buffer, const uint8_t* new_buffer) = 0;
  virtual void InsertKey(int32_t session_id, const uint8_t* record_buffer, const TQVXRecordID& record_id) = 0;
  virtual void DeleteKey(int32_t session_id, const uint8_t* record_buffer, const TQVXRecordID& record_id) = 0;
  // Phase 1 removes the old key, phase 0 adds the new one; equal keys change nothing.
  virtual void UpdateKey(int32_t session_id, const uint8_t* old_buffer, const uint8_t* new_buffer,
                         const TQVXRecordID& record_id, int32_t phase) = 0;
  virtual int32_t EntriesPerPage() const = 0;
  virtual void GetRecordIDAtKeyPath(int32_t session_id, const TQVXKeyPath& key_path,
                                    TQVXRecordID& record_id) = 0;
  virtual void CheckIntegrity(int32_t session_id) = 0;

  std::unique_ptr<TQVXIndexSearchState> NewSearchState() const {
    return std::make_unique<TQVXIndexSearchState>();
  }

  // The cursor forms.
  void InsertKey(TQVXCursor& cursor);
  void DeleteKey(TQVXCursor& cursor);
  void UpdateKey(TQVXCursor& cursor, int32_t phase);

 protected:
  void SetOwnDef(std::unique_ptr<TQVXIndexDef> def) { index_def_ = std::move(def); }

 private:
  std::unique_ptr<TQVXIndexDef> index_def_;
  TQVXIndexHost* index_manager_;
};

}  // namespace qvx
