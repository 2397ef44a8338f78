#pragma once
// TQVXDiskBlobManager: the stored BLOB values of one disk table. A value whose stored bytes
// leave room on a page (L + 24 below the page data size) is an item of a shared small-BLOB page,
// found through the table's BLOB page index; a larger one gets pages of its own: a header page
// with the value's header and page-list reference, data pages, and the list of the data pages.
// Large-value pages are not in the BLOB page index.
//
// Everything read from the pages is checked against the page and the file before use; a value
// that does not hold together raises "Damaged blob value at page %d" (20345).
//
// A record buffer's BLOB field is the 6-byte reference followed by a 32-bit handle of the value
// cached for it (0 for none): the entry's index + 1 in the low half and the entry's generation in
// the high half. Freeing a cached value advances its entry's generation, so a stale copy of a
// record buffer finds no cached value instead of whatever value took the entry next.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/btree/page_index.h"
#include "engine/compress/blob_descriptor.h"
#include "engine/disk/blob_reference.h"
#include "engine/disk/disk_record_page_owner.h"
#include "engine/storage/deferred_changes_enrolment.h"
#include "engine/storage/deferred_page_changes.h"
#include "engine/storage/page_manager.h"
#include "engine/table/blob_header.h"
#include "engine/table/field_manager.h"
#include "engine/table/local_blob_stream.h"
#include "engine/table/record_manager.h"
#include "platform/rtl/stream.h"

namespace qvx {

class TQVXDiskBlobManager final : private TQVXDeferredPageChanges {
 public:
  // Bytes of a large value's header page before its data: the item header and the list reference.
  static constexpr int32_t kLargeHeaderSize = 32;

  TQVXDiskBlobManager(TQVXPageManager& page_manager, TQVXDiskRecordPageOwner& table_data,
                      TQVXBaseFieldManager& field_manager, TQVXBaseRecordManager& record_manager);
  ~TQVXDiskBlobManager();
  TQVXDiskBlobManager(const TQVXDiskBlobManager&) = delete;
  TQVXDiskBlobManager& operator=(const TQVXDiskBlobManager&) = delete;

  // The index with every value counted (a count an append-only run keeps is written first).
  TQVXBTreeBlobPageIndex& BlobPageIndex() {
    WriteAppendCount();
    return *blob_page_index_;
  }

  // While a copy fills a table it made itself (nothing else writes to it, deletes from it or
  // rolls it back meanwhile), a value for a shared page goes onto the page the previous one
  // went to while that page has room for it and is the last the index lists: the index's
  // search, which looks from the last page back, would choose that page. Otherwise the index
  // is searched. The bytes such values add to the page are counted in the index once, when the
  // run leaves the page: before the index is searched or changed otherwise, at EndAppendOnly,
  // and (through the page manager) before the session's pages are committed or handed over; a
  // rollback of the session drops the count with the values.
  void BeginAppendOnly();
  // Errors of writing the kept count pass on; the count is then written before the next use of
  // the index or at the commit, which reports a failure again.
  void EndAppendOnly();
  // Ends the run without writing: a kept count stays with the session (see the record manager's
  // LeaveAppendOnly).
  void LeaveAppendOnly() noexcept;
  // A change the table data rolled back may have taken the page or its index entry with it.
  void ForgetAppendPage() { append_page_no_ = -1; }

  // Whether a value of this many stored bytes is kept on a shared page.
  bool IsSmall(int64_t stored_length) const { return stored_length + 24 < page_manager_.PageDataSize(); }

  void ReadBlob(int32_t session_id, TQVXCachedBlob& blob, const TQVXBlobRef& blob_ref);
  void WriteBlob(int32_t session_id, const TQVXCachedBlob& blob, TQVXBlobRef& blob_ref) {
    WriteBlobBytes(session_id, TQVXBlobBytes::Of(blob), blob_ref);
  }
  // ReadBlob and WriteBlob for a copy that moves one value after another through a buffer of
  // its own: the read resizes bytes to the stored length and keeps their room for the next
  // value (a reference to an item that is gone reads as no bytes, block count and size 0).
  void ReadBlobBytes(int32_t session_id, const TQVXBlobRef& blob_ref, std::vector<uint8_t>& bytes,
                     int32_t& block_count, int64_t& blob_size);
  void WriteBlobBytes(int32_t session_id, const TQVXBlobBytes& blob, TQVXBlobRef& blob_ref);
  // Frees the value's room and pages; the reference becomes (-1, 0xFFFF).
  void DeleteBlob(int32_t session_id, TQVXBlobRef& blob_ref);

  // Record-buffer services. field_no must name a BLOB field: "Field #%d is not a BLOB field"
  // (20348) otherwise.
  // The field's reference and its cached value (nullptr when the handle names none).
  TQVXCachedBlob* GetBlobRef(const uint8_t* record_buffer, int32_t field_no, TQVXBlobRef& blob_ref);
  void SetBlobRef(uint8_t* record_buffer, int32_t field_no, const TQVXBlobRef& blob_ref);
  TQVXCachedBlob& NewCachedBlob(uint8_t* record_buffer, int32_t field_no);
  // Keeps a modified value unless forced.
  void FreeCachedBlob(uint8_t* record_buffer, int32_t field_no, bool force);
  int32_t CachedBlobCount() const { return cached_count_; }
  // "Blob cache not released" (20150) while values are cached; the owner asks before it lets go.
  void CheckCacheReleased() const;

  void LoadBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no);
  // When a record is posted: a modified cached value replaces the stored one (a value of size 0
  // deletes it) and leaves the cache.
  void FlushBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no);
  void FlushRecordBlobs(int32_t session_id, uint8_t* record_buffer);
  // When a record is deleted: its stored values go; the record buffer keeps its references.
  void FreeStoredBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no);
  void FreeRecordStoredBlobs(int32_t session_id, uint8_t* record_buffer);
  // "Cannot read BLOB field value" (20162) when a non-null field has no value.
  void ReadBlobToStream(int32_t session_id, uint8_t* record_buffer, int32_t field_no,
                        TQVXBLOBDescriptor& descriptor, rtl::TStream& stream);
  void StoreBlobStream(uint8_t* record_buffer, int32_t field_no, TQVXLocalBLOBStream& blob_stream);
  void FreeBlobData(uint8_t* record_buffer, int32_t field_no, bool force);
  // The cached bytes themselves (not a copy); "Cannot read BLOB field value" (20291).
  void GetBlobData(int32_t session_id, uint8_t* record_buffer, int32_t field_no, TQVXBLOBHeader& header,
                   const uint8_t*& data);
  void SetBlobData(int32_t session_id, uint8_t* record_buffer, int32_t field_no, const TQVXBLOBHeader& header,
                   const uint8_t* data);
  // The same with bytes read for this call alone: a buffer of exactly the stored size is taken
  // over instead of copied.
  void SetBlobData(int32_t session_id, uint8_t* record_buffer, int32_t field_no, const TQVXBLOBHeader& header,
                   TQVXValueBuffer&& data);
  // Every stored value of the table goes; the BLOB page index is cleared (EmptyBlobs) or dropped.
  void EmptyBlobs(int32_t session_id);
  void DropBlobs(int32_t session_id);

  // A new BLOB page index root under the system session, when the table is created.
  void CreateBlobPageIndex();
  // The BLOB page index's root page number, 4 bytes of the table's metadata stream.
  void LoadFromStream(rtl::TStream& stream);
  void SaveToStream(rtl::TStream& stream);

 private:
  // Where a large value's pieces are, as its header page says, checked.
  struct LargeLayout {
    int32_t block_count = 0;
    int64_t stored_length = 0;
    int64_t blob_size = 0;
    std::vector<int32_t> data_pages;
    std::vector<int32_t> list_pages;
  };
  // strict: every page must also be in use and none of them one of this table's small-value
  // pages (the test that an ambiguous item number 255 names a large value).
  void LoadLargeLayout(int32_t session_id, int32_t header_page_no, bool strict, LargeLayout& layout);
  bool NamesLargeValue(int32_t session_id, const TQVXBlobRef& blob_ref);
  int64_t DataPagesFor(int64_t stored_length) const;
  TQVXPage* GetBlobPage(int32_t session_id, int32_t page_no, bool strict);
  // Whether the page is in this table's BLOB page index, that is one of its small-value pages.
  bool IsSmallBlobPage(int32_t session_id, int32_t page_no);
  TQVXPage* AddBlobPage(int32_t session_id);
  void WriteSmall(int32_t session_id, const TQVXBlobBytes& blob, TQVXBlobRef& blob_ref);
  void WriteLarge(int32_t session_id, const TQVXBlobBytes& blob, TQVXBlobRef& blob_ref);
  [[noreturn]] void RaiseDamaged(int32_t page_no) const;
  void WriteDeferred(int32_t session_id) override;
  void DropDeferred(int32_t session_id) noexcept override;
  // Counts in the index the bytes an append-only run added to its page and did not count yet.
  void WriteAppendCount() {
    if (uncounted_bytes_ > 0) WriteUncounted();
  }
  void WriteUncounted();
  // The index is replaced or emptied: the bytes not counted yet need no count.
  void DropAppendCount() noexcept {
    ForgetAppendPage();
    uncounted_bytes_ = 0;
  }

  struct CacheEntry {
    std::unique_ptr<TQVXCachedBlob> blob;
    uint16_t generation = 1;
  };
  const TQVXFieldDef& BlobField(int32_t field_no) const;
  bool IsNull(const uint8_t* record_buffer, int32_t field_no) const;
  void SetNull(uint8_t* record_buffer, int32_t field_no, bool null) const;
  // The field's cached value, or a new one when forced out of the way first.
  TQVXCachedBlob& ReplaceCachedBlob(uint8_t* record_buffer, int32_t field_no);

  TQVXPageManager& page_manager_;
  TQVXBaseFieldManager& field_manager_;
  TQVXBaseRecordManager& record_manager_;
  TQVXDiskRecordPageOwner& table_data_;
  std::unique_ptr<TQVXBTreeBlobPageIndex> blob_page_index_;
  std::vector<CacheEntry> cache_;
  std::vector<uint16_t> free_entries_;
  int32_t cached_count_ = 0;
  bool append_only_ = false;
  // Listed with the page manager while a count waits for the session's commit.
  TQVXDeferredChangesEnrolment enrolment_{page_manager_, *this};
  // The shared page the last append-only value went to, listed last in the index at place_,
  // with the bytes its values use (counted or not); -1: search.
  int32_t append_page_no_ = -1;
  int32_t append_used_ = 0;
  // The bytes of that page the index does not count yet, added by session uncounted_session_ on
  // the page uncounted_page_no_ (listed at place_).
  int32_t uncounted_bytes_ = 0;
  int32_t uncounted_page_no_ = -1;
  int32_t uncounted_session_ = -1;
  TQVXKeyPath place_;
};

}  // namespace qvx
