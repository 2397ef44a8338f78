#pragma once
// TQVXDiskBlobManager: the stored BLOB values of one disk table. A value whose stored bytes
// leave room on a page (L + 24 below the page data size) is an item of a shared small-BLOB page,
// found through the table's BLOB page index; a larger one gets pages of its own: a header page
// with the value's header and page-list reference, data pages, and the list of the data pages.
// Large-value pages are not in the BLOB page index.
//
// Everything read from the pages is checked against the page and the file before use; a value
// that does not hold together raises "Damaged blob value at page %d" (20345).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/btree/page_index.h"
#include "engine/disk/blob_reference.h"
#include "engine/disk/disk_record_page_owner.h"
#include "engine/storage/page_manager.h"
#include "platform/rtl/stream.h"

namespace qvx {

class TQVXDiskBlobManager {
 public:
  // Bytes of a large value's header page before its data: the item header and the list reference.
  static constexpr int32_t kLargeHeaderSize = 32;

  TQVXDiskBlobManager(TQVXPageManager& page_manager, TQVXDiskRecordPageOwner& table_data);
  TQVXDiskBlobManager(const TQVXDiskBlobManager&) = delete;
  TQVXDiskBlobManager& operator=(const TQVXDiskBlobManager&) = delete;

  TQVXBTreeBlobPageIndex& BlobPageIndex() { return *blob_page_index_; }

  // Whether a value of this many stored bytes is kept on a shared page.
  bool IsSmall(int64_t stored_length) const { return stored_length + 24 < page_manager_.PageDataSize(); }

  void ReadBlob(int32_t session_id, TQVXCachedBlob& blob, const TQVXBlobRef& blob_ref);
  void WriteBlob(int32_t session_id, const TQVXCachedBlob& blob, TQVXBlobRef& blob_ref);
  // Frees the value's room and pages; the reference becomes (-1, 0xFFFF).
  void DeleteBlob(int32_t session_id, TQVXBlobRef& blob_ref);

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
  // strict: every page must also be one of this table's BLOB pages and in use (the test that an
  // ambiguous item number 255 names a large value).
  void LoadLargeLayout(int32_t session_id, int32_t header_page_no, bool strict, LargeLayout& layout);
  bool NamesLargeValue(int32_t session_id, const TQVXBlobRef& blob_ref);
  int64_t DataPagesFor(int64_t stored_length) const;
  TQVXPage* GetBlobPage(int32_t session_id, int32_t page_no, bool strict);
  TQVXPage* AddBlobPage(int32_t session_id);
  void WriteSmall(int32_t session_id, const TQVXCachedBlob& blob, TQVXBlobRef& blob_ref);
  void WriteLarge(int32_t session_id, const TQVXCachedBlob& blob, TQVXBlobRef& blob_ref);
  [[noreturn]] void RaiseDamaged(int32_t page_no) const;

  TQVXPageManager& page_manager_;
  TQVXDiskRecordPageOwner& table_data_;
  std::unique_ptr<TQVXBTreeBlobPageIndex> blob_page_index_;
};

}  // namespace qvx
