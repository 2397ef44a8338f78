#pragma once
// The page-number indexes of a disk table: small B+-trees keyed by page number whose leaf value
// is a 16-bit amount per page. The record page index holds the record count of each record
// page, the BLOB page index the bytes used in each BLOB page. They find a page with room, walk
// the pages in page-number order and translate between record numbers and pages. A page stands
// at most once in a tree; a page whose amount falls to 0 leaves it.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/btree/btree.h"
#include "engine/btree/key_path.h"
#include "engine/btree/page_key_ref.h"
#include "engine/storage/page_manager.h"

namespace qvx {

class TQVXBTreePageIndex {
 public:
  explicit TQVXBTreePageIndex(TQVXPageManager& page_manager);
  virtual ~TQVXBTreePageIndex() = default;
  TQVXBTreePageIndex(const TQVXBTreePageIndex&) = delete;
  TQVXBTreePageIndex& operator=(const TQVXBTreePageIndex&) = delete;

  // Whether a page holding value can take amount more: exactly when value lies below
  // RoomBelow(amount), so that a walk over many pages asks once for the bound.
  bool HasRoom(int32_t value, int32_t amount) const { return value < RoomBelow(amount); }
  virtual int64_t RoomBelow(int32_t amount) const = 0;

  int32_t RootPageNo() const { return tree_.RootPageNo(); }
  // After the owner loaded the number from the table's metadata.
  void SetRootPageNo(int32_t page_no) { tree_.SetRootPageNo(page_no); }
  TQVXPageKeyRef& KeyRef() { return key_ref_; }
  TQVXPageManager& PageManager() const { return tree_.PageManager(); }

  void CreateRoot(int32_t session_id);
  // Frees every page, root included; the root page number becomes -1.
  void DropPages(int32_t session_id);
  // Frees every page below the root and makes the root an empty root leaf.
  void Clear(int32_t session_id);

  bool GoFirst(int32_t session_id, TQVXKeyPath& key_path);
  bool GoLast(int32_t session_id, TQVXKeyPath& key_path);
  bool GoNext(int32_t session_id, TQVXKeyPath& key_path);
  bool GoPrior(int32_t session_id, TQVXKeyPath& key_path);
  bool FindPage(int32_t session_id, int32_t page_no, TQVXKeyPath& key_path);
  uint16_t GetValue(int32_t session_id, const TQVXKeyPath& key_path);
  void SetValue(int32_t session_id, const TQVXKeyPath& key_path, uint16_t value);
  int32_t GetPageNoAt(int32_t session_id, const TQVXKeyPath& key_path);

  // Looks at the last leaf from its end and then at the first leaf from its start, at most
  // max(1, n - 1) entries of each (n its entry count), for a page that can take amount more.
  // place (when given) receives the found page's entry, for IncValueAt; it holds no meaning
  // when no page is found.
  bool FindPageWithRoom(int32_t session_id, int32_t amount, int32_t& page_no, TQVXKeyPath* place = nullptr);
  // Adds amount to the page's value; a page not in the index is inserted with amount, without a
  // room test. held (when not -1) is what the page itself holds: a value other than held (0 for
  // a page not in the index) says that the page and the index disagree, which only damage does,
  // and is refused before anything changes: "Page %d holds %d, its entry in the table's page
  // index says %d..." (20387).
  void IncValue(int32_t session_id, int32_t amount, int32_t page_no, int32_t held = -1);
  // IncValue for a page at the place FindPageWithRoom gave, the index unchanged since: no search.
  // The page's new value, or -1 when the place no longer held the page (then IncValue searched).
  int32_t IncValueAt(int32_t session_id, int32_t amount, int32_t page_no, const TQVXKeyPath& place,
                     int32_t held = -1);
  // The page's value becomes new_value, or value - amount when new_value < 0; at 0 the page
  // leaves the index.
  void DecValue(int32_t session_id, int32_t amount, int32_t page_no, int32_t new_value);

  void CheckIntegrity(int32_t session_id) { tree_.CheckIntegrity(session_id); }

 protected:
  TQVXBTree& Tree() { return tree_; }

 private:
  TQVXPageKeyRef key_ref_;
  TQVXBTree tree_;
};

class TQVXBTreeRecordPageIndex : public TQVXBTreePageIndex {
 public:
  using TQVXBTreePageIndex::TQVXBTreePageIndex;

  int32_t RecordsPerPage() const { return records_per_page_; }
  void SetRecordsPerPage(int32_t value) { records_per_page_ = value; }
  int64_t RoomBelow(int32_t amount) const override;

  bool FindPageWithFreeSlot(int32_t session_id, int32_t& page_no, TQVXKeyPath* place = nullptr) {
    return FindPageWithRoom(session_id, 1, page_no, place);
  }
  // held: the records the page holds before the count goes up (-1: not checked), see IncValue.
  void IncRecordCount(int32_t session_id, int32_t page_no, int32_t count, int32_t held = -1) {
    IncValue(session_id, count, page_no, held);
  }
  int32_t IncRecordCountAt(int32_t session_id, int32_t page_no, int32_t count, const TQVXKeyPath& place,
                           int32_t held = -1) {
    return IncValueAt(session_id, count, page_no, place, held);
  }
  void DecRecordCount(int32_t session_id, int32_t page_no, int32_t new_count) {
    DecValue(session_id, 1, page_no, new_count);
  }
  bool FirstPage(int32_t session_id, int32_t& page_no);
  bool LastPage(int32_t session_id, int32_t& page_no);
  bool NextPage(int32_t session_id, int32_t page_no, int32_t& other_page_no);
  // The pages in key order a leaf of the index at a time, for a reader that changes no page of
  // the index meanwhile: FirstLeafPages puts the page numbers of the first leaf into pages,
  // NextLeafPages those of the leaf after the one key_path stands on (each leaf is taken once),
  // with NextPage's check that every page follows the one before. False: no (further) leaf.
  bool FirstLeafPages(int32_t session_id, TQVXKeyPath& key_path, std::vector<int32_t>& pages);
  bool NextLeafPages(int32_t session_id, TQVXKeyPath& key_path, std::vector<int32_t>& pages);
  bool PriorPage(int32_t session_id, int32_t page_no, int32_t& other_page_no);
  // rec_no is 0-based.
  void RecNoToPage(int32_t session_id, int32_t& page_no, int64_t rec_no, int32_t& index_in_page);
  void PageToRecNo(int32_t session_id, int32_t page_no, int32_t index_in_page, int64_t& rec_no);
  // The sum of all record counts; a sum other than expected_count raises native 20292.
  int64_t CheckRecordCount(int32_t session_id, int64_t expected_count);
  // Every page the index lists, with its record count, in key order along the leaves; each is
  // then found again from the root, so that a damaged child number shows as well as a damaged
  // leaf link. False when the walk passes limit entries or a page is not found again with the
  // same count; an engine error of the walk passes on.
  bool ListPages(int32_t session_id, size_t limit, std::vector<std::pair<int32_t, int32_t>>& pages);

 private:
  int32_t records_per_page_ = 0;
};

class TQVXBTreeBlobPageIndex : public TQVXBTreePageIndex {
 public:
  using TQVXBTreePageIndex::TQVXBTreePageIndex;

  int64_t RoomBelow(int32_t amount) const override;

  bool FindPageWithFreeSpace(int32_t session_id, int32_t size, int32_t& page_no,
                             TQVXKeyPath* place = nullptr) {
    return FindPageWithRoom(session_id, size, page_no, place);
  }
  void IncUsedSize(int32_t session_id, int32_t size, int32_t page_no) { IncValue(session_id, size, page_no); }
  int32_t IncUsedSizeAt(int32_t session_id, int32_t size, int32_t page_no, const TQVXKeyPath& place) {
    return IncValueAt(session_id, size, page_no, place);
  }
  void DecUsedSize(int32_t session_id, int32_t size, int32_t page_no) {
    DecValue(session_id, size, page_no, -1);
  }
  // -1 for a page not in the index.
  int32_t GetUsedSize(int32_t session_id, int32_t page_no);
};

}  // namespace qvx
