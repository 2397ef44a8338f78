#pragma once
// TQVXBTreeRecordIndex: an index of a table as one B+-tree whose leaf entries map a record key
// to the record's 6-byte record id. Disk, memory and temporary tables all use it; the pages come
// from the index manager's page manager for the index (the table's, or the temporary page
// manager for a temporary index).

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/btree/btree.h"
#include "engine/btree/ordered_entries.h"
#include "engine/core/value_buffer.h"
#include "engine/table/index.h"
#include "engine/table/key_run.h"
#include "engine/table/record_key_ref.h"

namespace qvx {

class TQVXBTreeRecordIndex : public TQVXIndex {
 public:
  explicit TQVXBTreeRecordIndex(TQVXIndexHost& index_manager);
  ~TQVXBTreeRecordIndex() override;
  TQVXBTreeRecordIndex* AsRecordIndex() override { return this; }

  void Build(TQVXCursor* cursor, TQVXIndexDef& index_def) override;
  bool FillFromRecords(int32_t session_id) override;
  bool BeginGatheringKeys() override;
  bool GatherKey(const uint8_t* record_buffer, const TQVXRecordID& record_id) override;
  void DropGatheredKeys() override { gathered_.reset(); }
  // The order the gathered keys are expected to take in the tree, as the places of their records
  // in the order they were gathered (see TQVXOrderedEntries::SuggestOrder); none gathered: nothing.
  void SuggestGatheredOrder(std::vector<uint32_t> places) {
    if (gathered_ != nullptr) gathered_->SuggestOrder(std::move(places));
  }
  // Whether the keys gathered (if any) came in the tree's order; see
  // TQVXOrderedEntries::AppendedInOrder.
  bool GatheredKeysInOrder(int32_t session_id) const {
    return gathered_ == nullptr || gathered_->AppendedInOrder(*key_ref_, session_id);
  }
  bool BeginKeysInOrder(int32_t session_id) override;
  void EndKeysInOrder() override;
  void DropKeysInOrder() noexcept override;
  void DropPages(int32_t session_id) override;
  void Clear(int32_t session_id) override;
  void KeyReference(const TQVXIndexDef& index_def) override;
  void Rebuild(TQVXCursor* cursor) override;
  void NavigateFromRecord(int32_t session_id, TQVXFetchRequest& request, TQVXIndexPositionCache* cache,
                          int32_t change_stamp) override;
  void NavigateFromDeletedRecord(int32_t session_id, TQVXFetchRequest& request, TQVXIndexPositionCache* cache,
                                 int32_t change_stamp) override;
  bool FindKeyPath(int32_t session_id, const TQVXRecordID& record_id, TQVXKeyPath& key_path,
                   const uint8_t* record_buffer) override;
  bool FindKeyPlace(int32_t session_id, const TQVXRecordID& record_id, TQVXKeyPath& key_path,
                    const uint8_t* record_buffer) override;
  int32_t CompareKeyPaths(const TQVXKeyPath* path1, const TQVXKeyPath* path2) override;
  int64_t GetRecNo(int32_t session_id, const TQVXRecordID& record_id, const uint8_t* record_buffer) override;
  void SetRecNo(int32_t session_id, TQVXRecordID& record_id, int64_t rec_no) override;
  void ClearDuplicateBits(int32_t session_id, TQVXRecordBitmap* bitmap, int32_t key_field_count) override;
  bool SearchKey(int32_t session_id, bool restart, bool forward, const TQVXScanSearchCondition* start,
                 const TQVXScanSearchCondition* stop, const uint8_t* record_buffer, TQVXRecordID& record_id,
                 TQVXIndexSearchState* state) override;
  int32_t CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2, int32_t key_field_count) override;
  int32_t CompareRecordKeysInIndexOrder(const uint8_t* buffer1, const uint8_t* buffer2,
                                        int32_t key_field_count) override;
  int32_t OrderedKeyFieldCount(int32_t key_field_count) const override;
  int32_t ScanDirection(uint8_t condition_kind) const override;
  int64_t EstimateKeyCount(int32_t session_id, const TQVXScanSearchCondition& condition1,
                           const TQVXScanSearchCondition& condition2, int64_t record_count) override;
  bool CanInsertKey(int32_t session_id, const uint8_t* record_buffer) override;
  bool CanUpdateKey(int32_t session_id, const uint8_t* old_buffer, const uint8_t* new_buffer) override;
  void InsertKey(int32_t session_id, const uint8_t* record_buffer, const TQVXRecordID& record_id) override;
  void DeleteKey(int32_t session_id, const uint8_t* record_buffer, const TQVXRecordID& record_id) override;
  void UpdateKey(int32_t session_id, const uint8_t* old_buffer, const uint8_t* new_buffer,
                 const TQVXRecordID& record_id, int32_t phase) override;
  int32_t EntriesPerPage() const override;
  void GetRecordIDAtKeyPath(int32_t session_id, const TQVXKeyPath& key_path,
                            TQVXRecordID& record_id) override;
  void CheckIntegrity(int32_t session_id) override;

  using TQVXIndex::DeleteKey;
  using TQVXIndex::InsertKey;
  using TQVXIndex::UpdateKey;

  // SearchKey's equal lookup of key (a forward start with no stop) in the leaf that near ends
  // on alone; see TQVXBTree::SeekEqualInLeaf. True when that leaf settles it: found tells
  // whether the key is there, and then record_id and key_path name its first entry.
  bool SeekEqualNear(int32_t session_id, const TQVXScanSearchCondition& key, const TQVXKeyPath& near,
                     TQVXRecordID& record_id, TQVXKeyPath& key_path, bool& found);

  // The record ids SearchKey's forward search from start to stop would give call by call, handed
  // to take a leaf at a time (each leaf page taken once, no page held while take runs), in index
  // order; ids is the caller's block for a leaf's ids. False when the search finds no entry.
  bool WalkRange(int32_t session_id, const TQVXScanSearchCondition& start,
                 const TQVXScanSearchCondition* stop, std::vector<TQVXRecordID>& ids,
                 const std::function<void(const std::vector<TQVXRecordID>&)>& take);

  // The records whose first key_field_count columns equal those of key_buffer (a record buffer),
  // in index order, read into run (none when no entry has the key). run's place of the last key
  // is used while change_stamp (the table's position stamp) is the one it was taken under. False
  // (run untouched) when one of those columns is cut in the index.
  bool ReadKeyRun(int32_t session_id, const uint8_t* key_buffer, int32_t key_field_count,
                  int32_t change_stamp, TQVXKeyRun& run);

  TQVXRecordKeyRef* KeyRef() const { return key_ref_.get(); }
  TQVXBTree& Tree() { return *tree_; }

 private:
  void MakeKeyRef(const TQVXIndexDef& index_def);
  void CheckTree(int32_t native_error) const;
  // WalkRange's walk over the entries of one key whose columns the index keeps whole.
  bool WalkEqualKey(int32_t session_id, const TQVXScanSearchCondition& start, std::vector<TQVXRecordID>& ids,
                    const std::function<void(const std::vector<TQVXRecordID>&)>& take);
  // The record at the path into the request: result, record id, BOF and EOF, and the cache.
  void TakeRecordAtPath(int32_t session_id, TQVXFetchRequest& request, const TQVXKeyPath& key_path,
                        TQVXIndexPositionCache* cache, int32_t change_stamp);
  // The value of the path's entry from the cache's copy of its leaf, which is taken anew when
  // it is of another leaf; false when the entry must be read from the page after all.
  bool TakeValueFromLeaf(int32_t session_id, const TQVXKeyPath& key_path, TQVXIndexPositionCache& cache,
                         uint8_t* value);
  void NotMoved(TQVXFetchRequest& request);
  // The first entry past the place of a record (record_buffer's key, then record_id) in the
  // direction of a walk, whether the index holds the record's entry or not; false when there is
  // none.
  bool SeekBesideRecord(int32_t session_id, bool forward, const TQVXRecordID& record_id,
                        const uint8_t* record_buffer, TQVXKeyPath& key_path);
  // The last entry (first, walking backwards) that bound admits into state.StopPath; false when
  // there is none.
  bool SeekStopPath(int32_t session_id, bool forward, const TQVXScanSearchCondition& start,
                    const TQVXScanSearchCondition& bound, TQVXIndexSearchState& state);

  std::unique_ptr<TQVXRecordKeyRef> key_ref_;
  std::unique_ptr<TQVXBTree> tree_;
  // The keys of the records inserted while keys are deferred, with their record ids.
  std::unique_ptr<TQVXOrderedEntries> gathered_;
  // The keys taken in ascending order while the tree is left empty (see BeginKeysInOrder), with
  // their record ids, in order; null while the index takes its keys into its tree.
  struct KeysInOrder {
    int32_t SessionID = -1;
    TQVXOrderedEntries Entries;
    std::vector<const uint8_t*> InOrder;
    TQVXValueBuffer Key;  // the key of the record that asks
  };
  std::unique_ptr<KeysInOrder> in_order_;
  // Whether the session's key goes to the list: the key of record_buffer, made into
  // in_order_->Key, is above the last one taken and the list has room. Otherwise a list of the
  // session's goes into the tree first.
  bool TakesInOrder(int32_t session_id, const uint8_t* record_buffer);
  // The list, if any, into the tree.
  void TreeFromKeysInOrder();
  // Set while a list goes into the tree, and left set when that failed: the tree then lacks keys.
  bool keys_in_order_lost_ = false;
  // The full keys CompareRecordKeys builds, kept so that a search comparing record after record
  // allocates nothing.
  TQVXValueBuffer compare_key1_;
  TQVXValueBuffer compare_key2_;
  // The cut keys CompareRecordKeysInIndexOrder builds, kept for the same reason.
  TQVXValueBuffer order_key1_;
  TQVXValueBuffer order_key2_;
  // The key SeekEqualNear builds, kept for the same reason.
  TQVXValueBuffer near_key_;
  // The last key the unique check found free and where it goes in: the insert of the same
  // record's key that follows starts there instead of descending again.
  struct CheckedKey {
    TQVXValueBuffer Key;
    TQVXKeyPath InsertPath;
    int32_t SessionID = -1;
    bool Valid = false;
  };
  CheckedKey checked_key_;
};

}  // namespace qvx
