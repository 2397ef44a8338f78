#pragma once
// TQVXBTreePage: one page of a B+-tree (page type 12) in use by an operation. The page data
// holds a header and the entries in key order:
//
//   0  IsRoot (1)        1  IsLeaf (1)        2  PrevPageNo (int32)   6  NextPageNo (int32)
//  10  root-leaf mark    11 HasEntryExtension 12  KeySize (uint16)    14  EntryCount (uint16)
//  16  ExtraHeaderLength (uint16)             18 + ExtraHeaderLength: the entries
//
// An entry is the key followed by the value: the key reference's ValueSize bytes in a leaf, the
// int32 page number of a child in a node. Key 0 of a node is never compared: child 0 holds
// everything below key 1.
//
// A page object lives on the stack of the operation that uses it and gives its page back to the
// page manager when it goes, on every path, errors included. What a page does differs between
// leaves and nodes; the page forwards each such operation to its leaf or node controller.

#include <cstdint>

#include "engine/btree/btree_key_ref.h"
#include "engine/btree/btree_page_controllers.h"
#include "engine/btree/key_path.h"
#include "engine/schema/scan_condition_kind.h"
#include "engine/storage/page_controller.h"
#include "engine/storage/page_manager.h"

namespace qvx {

namespace btree_page_layout {
constexpr int32_t kIsRoot = 0;
constexpr int32_t kIsLeaf = 1;
constexpr int32_t kPrevPageNo = 2;
constexpr int32_t kNextPageNo = 6;
constexpr int32_t kRootLeafMark = 10;
constexpr int32_t kHasEntryExtension = 11;
constexpr int32_t kKeySize = 12;
constexpr int32_t kEntryCount = 14;
constexpr int32_t kExtraHeaderLength = 16;
constexpr int32_t kFixedHeaderSize = 18;
constexpr int32_t kEntryExtensionSize = 6;
constexpr int32_t kNodeValueSize = 4;
}  // namespace btree_page_layout

// SearchEntry results.
enum class TQVXEntrySearch : int32_t { Found = 1, NotFound = 2, EmptyPage = 5 };
// Which of several equal entries SearchEntry returns.
enum class TQVXEqualEntry : int32_t { First = 0, Last = 1, Any = 2 };

class TQVXBTreePage : public TQVXPageController {
 public:
  TQVXBTreePage(TQVXPageManager& page_manager, TQVXBTreeKeyRef& key_ref);
  ~TQVXBTreePage() override;
  TQVXBTreePage(const TQVXBTreePage&) = delete;
  TQVXBTreePage& operator=(const TQVXBTreePage&) = delete;

  TQVXPageManager& PageManager() const { return *page_manager_; }
  TQVXBTreeKeyRef& KeyRef() const { return *key_ref_; }
  int32_t SessionID() const { return session_id_; }
  bool Holds() const { return Page() != nullptr; }

  // ---- page operations ----
  // A new page of type 12 for the session with a cleared header.
  void AddBTreePage(int32_t session_id);
  // An existing page of type 12. Its header is checked against the page size and the key
  // reference before anything reads an entry: "Index error: invalid page data. PageNo=%d"
  // (20312).
  void GetBTreePage(int32_t session_id, int32_t page_no);
  // Gives the page back (nothing when none is held).
  void ReleaseBTreePage();
  // Frees the page at the session's commit.
  void RemoveBTreePage(int32_t session_id, int32_t page_no);

  // ---- header ----
  bool GetIsRoot() const { return Data()[btree_page_layout::kIsRoot] != 0; }
  void SetIsRoot(bool value) { Data()[btree_page_layout::kIsRoot] = value ? 1 : 0; }
  bool GetIsLeaf() const { return Data()[btree_page_layout::kIsLeaf] != 0; }
  void SetIsLeaf(bool value) { Data()[btree_page_layout::kIsLeaf] = value ? 1 : 0; }
  int32_t GetPrevPageNo() const;
  void SetPrevPageNo(int32_t value);
  int32_t GetNextPageNo() const;
  void SetNextPageNo(int32_t value);
  void SetRootLeafMark(bool value) { Data()[btree_page_layout::kRootLeafMark] = value ? 1 : 0; }
  bool GetHasEntryExtension() const { return Data()[btree_page_layout::kHasEntryExtension] != 0; }
  void SetHasEntryExtension(bool value) { Data()[btree_page_layout::kHasEntryExtension] = value ? 1 : 0; }
  int32_t GetKeySize() const;
  void SetKeySize(int32_t value);
  int32_t GetEntryCount() const;
  void SetEntryCount(int32_t value);
  int32_t GetExtraHeaderLength() const;
  void SetExtraHeaderLength(int32_t value);

  int32_t GetValueSize() const {
    return GetIsLeaf() ? key_ref_->ValueSize() : btree_page_layout::kNodeValueSize;
  }
  int32_t GetEntrySize() const;
  int32_t GetHeaderSize() const { return btree_page_layout::kFixedHeaderSize + GetExtraHeaderLength(); }

  // ---- entries ----
  uint8_t* EntryKey(int32_t n) const { return Data() + GetHeaderSize() + n * GetEntrySize(); }
  uint8_t* EntryValue(int32_t n) const { return EntryKey(n) + GetKeySize(); }
  // The child page number of node entry n.
  int32_t EntryChild(int32_t n) const;
  void SetEntryKey(int32_t n, const uint8_t* key);
  void SetEntryValue(int32_t n, const uint8_t* value);

  void ClearHeader();
  void InitRootLeaf();
  // The source's whole header, then count of its entries from first; EntryCount := count.
  void CopyEntries(const TQVXBTreePage& source, int32_t first, int32_t count);
  void AppendEntries(const TQVXBTreePage& source, int32_t first, int32_t count);
  void PrependEntries(const TQVXBTreePage& source, int32_t first, int32_t count);
  // Moves entries at.. up by one and writes the new entry (a zero key when key is nullptr).
  // Without room the buffer first grows by one entry, so that the page may hold one entry too
  // many until it is split.
  void InsertEntry(const uint8_t* key, const uint8_t* value, int32_t at);
  // The count entries after those the page holds, each given as its key followed by its value,
  // written as InsertEntry at the end writes them one by one; a page without room for them all
  // takes them that way.
  void AppendKeyValueEntries(const uint8_t* const* entries, int32_t count);
  // "Index error: page is empty" (20025) on an empty page.
  void DeleteEntry(int32_t at);

  // Bisection within the page from entry low. With a record id, keys that compare equal are
  // decided by the record reference. Returns the entry found (the first or last of equal keys
  // as asked) or the insertion point.
  int32_t SearchEntry(bool resolve_truncated, int32_t session_id, const uint8_t* key,
                      const uint8_t* record_id, int32_t low, TQVXEntrySearch& result, TQVXEqualEntry mode);
  // Key comparison of the tree (key only).
  int32_t CompareKey(bool resolve_truncated, int32_t session_id, const uint8_t* key, int32_t n) {
    return key_ref_->Compare(key, EntryKey(n), resolve_truncated, session_id, nullptr, EntryValue(n));
  }

  // ---- fill tests ----
  bool HasRoomForOne() const;
  bool IsOverfull() const;
  bool IsUnderHalfFull() const;
  // Whether all entries of this page and of other fit in other, with room to spare.
  bool CanMergeInto(const TQVXBTreePage& other) const;

  // ---- the operations of the controllers, to the leaf or the node controller ----
  TQVXBTreePageController& Controller() {
    return GetIsLeaf() ? static_cast<TQVXBTreePageController&>(leaf_) : node_;
  }
  int32_t CompareReference(bool resolve_truncated, int32_t session_id, const uint8_t* key,
                           const uint8_t* record_id, int32_t entry_no) {
    return Controller().CompareReference(resolve_truncated, session_id, key, record_id, entry_no);
  }
  void AddKey(int32_t session_id, const uint8_t* key, const uint8_t* value, TQVXKeyPath& key_path) {
    Controller().AddKey(session_id, key, value, key_path);
  }
  bool RemoveKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id, TQVXKeyPath& key_path) {
    return Controller().RemoveKey(session_id, key, record_id, key_path);
  }
  void FreePages(int32_t session_id, bool keep_root) {
    TQVXReachedPages reached{GetPageNo()};
    Controller().FreePages(session_id, keep_root, reached);
  }
  void FreePages(int32_t session_id, bool keep_root, TQVXReachedPages& reached) {
    Controller().FreePages(session_id, keep_root, reached);
  }
  void CheckIntegrity(int32_t session_id, TQVXKeyPath& key_path) {
    TQVXReachedPages reached{GetPageNo()};
    Controller().CheckIntegrity(session_id, key_path, reached);
  }
  void CheckIntegrity(int32_t session_id, TQVXKeyPath& key_path, TQVXReachedPages& reached) {
    Controller().CheckIntegrity(session_id, key_path, reached);
  }
  bool FindKey(int32_t session_id, const uint8_t* key, const uint8_t* record_id, TQVXKeyPath& key_path) {
    return GetEntryCount() > 0 && Controller().FindKey(session_id, key, record_id, key_path);
  }
  bool FindPlace(int32_t session_id, const uint8_t* key, const uint8_t* record_id, TQVXKeyPath& key_path) {
    return Controller().FindPlace(session_id, key, record_id, key_path);
  }
  bool GoFirst(int32_t session_id, TQVXKeyPath& key_path) {
    return GetEntryCount() > 0 && Controller().GoFirst(session_id, key_path);
  }
  bool GoLast(int32_t session_id, TQVXKeyPath& key_path) {
    return GetEntryCount() > 0 && Controller().GoLast(session_id, key_path);
  }
  bool Seek(int32_t session_id, bool forward, const uint8_t* key, TQVXScanConditionKind kind,
            TQVXKeyPath& key_path) {
    return GetEntryCount() > 0 && Controller().Seek(session_id, forward, key, kind, key_path);
  }
  // The first or last key (and value) of the page's subtree, copied; an empty leaf raises
  // "Index error: page is empty" (20025).
  void GetFirstKey(int32_t session_id, uint8_t* key) {
    Controller().GetEdgeEntry(session_id, true, key, nullptr, 0);
  }
  void GetLastKey(int32_t session_id, uint8_t* key) {
    Controller().GetEdgeEntry(session_id, false, key, nullptr, 0);
  }
  void GetFirstEntry(int32_t session_id, uint8_t* key, uint8_t* value) {
    Controller().GetEdgeEntry(session_id, true, key, value, 0);
  }
  void GetLastEntry(int32_t session_id, uint8_t* key, uint8_t* value) {
    Controller().GetEdgeEntry(session_id, false, key, value, 0);
  }

  // ---- the shape changes shared by leaves and nodes ----
  // Splits an overfull page: the root into two new pages below it (it keeps its number), any
  // other page into itself and a new right sibling whose first key goes to the parent.
  void Split(int32_t session_id, TQVXKeyPath& key_path);
  // Inserts (key, child) into this node after the child that the key path's current level
  // names; "Internal index error" (20020) on a leaf.
  void NodeInsertEntry(int32_t session_id, const uint8_t* key, int32_t child_page_no, TQVXKeyPath& key_path);
  // Merges an under-full page into its left or right sibling; false when neither can take it.
  // An empty page is always merged away.
  bool TryMerge(int32_t session_id, TQVXKeyPath& key_path);
  // Deletes the entry of the child just merged away (the key path's current level) and fixes
  // the separators above; "Internal index error" (20024) on a leaf. moved_first_key is the
  // first key of what moved into the right sibling (nullptr when nothing moved or it moved left).
  void NodeDeleteEntry(int32_t session_id, TQVXKeyPath& key_path, bool merged_left,
                       const uint8_t* moved_first_key);

 private:
  uint8_t* Data() const { return GetPageData(); }
  void CheckLoadedHeader();
  void SplitRoot(int32_t session_id, TQVXKeyPath& key_path);
  void SplitNonRoot(int32_t session_id, TQVXKeyPath& key_path);
  void MergeInto(int32_t session_id, TQVXKeyPath& key_path, int32_t sibling_page_no, bool left);
  void CollapseRoot(int32_t session_id);

  TQVXPageManager* page_manager_;
  TQVXBTreeKeyRef* key_ref_;
  int32_t session_id_ = 0;
  TQVXBTreeLeafController leaf_;
  TQVXBTreeNodeController node_;
};

}  // namespace qvx
