#pragma once
// The controllers of a B+-tree page: what the tree operations do on a leaf and on a node. A page
// object owns one of each and forwards to the one that fits its IsLeaf flag. Child pages are
// taken and given back by the controllers themselves; the key path records each level passed.

#include <cstdint>
#include <unordered_set>

#include "engine/btree/key_path.h"
#include "engine/schema/scan_condition_kind.h"

namespace qvx {

class TQVXBTreePage;

// Pages a walk over a whole tree has reached: in a sound tree each page has one parent, so a
// page reached twice is a damaged link, never a reason to walk a subtree again.
using TQVXReachedPages = std::unordered_set<int32_t>;

class TQVXBTreePageController {
 public:
  explicit TQVXBTreePageController(TQVXBTreePage& page) : page_(page) {}
  virtual ~TQVXBTreePageController() = default;
  TQVXBTreePageController(const TQVXBTreePageController&) = delete;
  TQVXBTreePageController& operator=(const TQVXBTreePageController&) = delete;

  TQVXBTreePage& Page() const { return page_; }

  // Order of (key, record_id) against entry entry_no once their keys compare equal.
  virtual int32_t CompareReference(bool resolve_truncated, int32_t session_id, const uint8_t* key,
                                   const uint8_t* record_id, int32_t entry_no) = 0;
  virtual void AddKey(int32_t session_id, const uint8_t* key, const uint8_t* value,
                      TQVXKeyPath& key_path) = 0;
  virtual bool RemoveKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                         TQVXKeyPath& key_path) = 0;
  virtual void FreePages(int32_t session_id, bool keep_root, TQVXReachedPages& reached) = 0;
  virtual void CheckIntegrity(int32_t session_id, TQVXKeyPath& key_path, TQVXReachedPages& reached) = 0;
  virtual bool FindKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                       TQVXKeyPath& key_path) = 0;
  // The place of (key, record_id) in tree order, whether an entry holds them or not: the levels
  // down to the leaf that would hold it, the leaf level naming the entry that holds them (true)
  // or the entry before which one would go in (false; EntryNo may equal EntryCount). A cut key
  // is resolved against the record buffer its key was made from, never by reading the record
  // record_id names, which may be gone.
  virtual bool FindPlace(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                         TQVXKeyPath& key_path) = 0;
  virtual bool GoFirst(int32_t session_id, TQVXKeyPath& key_path) = 0;
  virtual bool GoLast(int32_t session_id, TQVXKeyPath& key_path) = 0;
  virtual bool Seek(int32_t session_id, bool forward, const uint8_t* key, TQVXScanConditionKind kind,
                    TQVXKeyPath& key_path) = 0;
  // GetFirstKey, GetLastKey, GetFirstEntry and GetLastEntry in one: the first (or last) entry
  // of the subtree; value may be nullptr.
  virtual void GetEdgeEntry(int32_t session_id, bool first, uint8_t* key, uint8_t* value, int32_t depth) = 0;

 private:
  TQVXBTreePage& page_;
};

class TQVXBTreeLeafController : public TQVXBTreePageController {
 public:
  using TQVXBTreePageController::TQVXBTreePageController;

  int32_t CompareReference(bool resolve_truncated, int32_t session_id, const uint8_t* key,
                           const uint8_t* record_id, int32_t entry_no) override;
  void AddKey(int32_t session_id, const uint8_t* key, const uint8_t* value, TQVXKeyPath& key_path) override;
  bool RemoveKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                 TQVXKeyPath& key_path) override;
  void FreePages(int32_t session_id, bool keep_root, TQVXReachedPages& reached) override;
  void CheckIntegrity(int32_t session_id, TQVXKeyPath& key_path, TQVXReachedPages& reached) override;
  bool FindKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
               TQVXKeyPath& key_path) override;
  bool FindPlace(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                 TQVXKeyPath& key_path) override;
  bool GoFirst(int32_t session_id, TQVXKeyPath& key_path) override;
  bool GoLast(int32_t session_id, TQVXKeyPath& key_path) override;
  bool Seek(int32_t session_id, bool forward, const uint8_t* key, TQVXScanConditionKind kind,
            TQVXKeyPath& key_path) override;
  void GetEdgeEntry(int32_t session_id, bool first, uint8_t* key, uint8_t* value, int32_t depth) override;

  // The entry holding this key and this record reference (key nullptr: the reference alone).
  bool FindEntry(int32_t session_id, const uint8_t* key, const uint8_t* record_id, int32_t& entry_no);
};

class TQVXBTreeNodeController : public TQVXBTreePageController {
 public:
  using TQVXBTreePageController::TQVXBTreePageController;

  int32_t CompareReference(bool resolve_truncated, int32_t session_id, const uint8_t* key,
                           const uint8_t* record_id, int32_t entry_no) override;
  void AddKey(int32_t session_id, const uint8_t* key, const uint8_t* value, TQVXKeyPath& key_path) override;
  bool RemoveKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                 TQVXKeyPath& key_path) override;
  void FreePages(int32_t session_id, bool keep_root, TQVXReachedPages& reached) override;
  void CheckIntegrity(int32_t session_id, TQVXKeyPath& key_path, TQVXReachedPages& reached) override;
  bool FindKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
               TQVXKeyPath& key_path) override;
  bool FindPlace(int32_t session_id, const uint8_t* key, const uint8_t* record_id,
                 TQVXKeyPath& key_path) override;
  bool GoFirst(int32_t session_id, TQVXKeyPath& key_path) override;
  bool GoLast(int32_t session_id, TQVXKeyPath& key_path) override;
  bool Seek(int32_t session_id, bool forward, const uint8_t* key, TQVXScanConditionKind kind,
            TQVXKeyPath& key_path) override;
  void GetEdgeEntry(int32_t session_id, bool first, uint8_t* key, uint8_t* value, int32_t depth) override;

 private:
  // The children [first, last] that may hold entries of a seek of this kind (key nullptr: all).
  void ChildRange(int32_t session_id, const uint8_t* key, TQVXScanConditionKind kind, int32_t& first,
                  int32_t& last);
  // The first and last child of the range of an equality seek.
  // separator_equal (when given) tells whether a separator equals the key: without one the
  // key's range is the returned child alone.
  int32_t EqualRangeStart(int32_t session_id, const uint8_t* key, bool* separator_equal = nullptr);
  int32_t EqualRangeEnd(int32_t session_id, const uint8_t* key);
  // Pushes the child's level and seeks in it; pops the level again when the child fails.
  bool VisitChild(int32_t session_id, int32_t entry_no, bool forward, const uint8_t* key,
                  TQVXScanConditionKind kind, TQVXKeyPath& key_path);
  // The child an insert or delete of (key, reference) descends to.
  int32_t ChildFor(int32_t session_id, const uint8_t* key, const uint8_t* reference);
  // Order of (key, reference) against the first entry of child entry_no: by key, resolved as
  // Compare does with key_record_id for the key's record, then by reference.
  int32_t CompareWithChildFirst(int32_t session_id, const uint8_t* key, const uint8_t* key_record_id,
                                const uint8_t* reference, int32_t entry_no);
};

}  // namespace qvx
