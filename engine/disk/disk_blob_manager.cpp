#include "engine/disk/disk_blob_manager.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/stream_integers.h"
#include "engine/disk/small_blob_page.h"
#include "engine/storage/held_page.h"
#include "engine/storage/page_header.h"
#include "engine/storage/page_type.h"
#include "engine/storage/system_session.h"
#include "platform/rtl/byte_order.h"

namespace qvx {

namespace {

// Offsets in a large value's header page.
constexpr int32_t kBlockCountOffset = 2;
constexpr int32_t kStoredLengthOffset = 6;
constexpr int32_t kBlobSizeOffset = 14;
constexpr int32_t kListPageOffset = 22;
constexpr int32_t kListStartOffset = 26;
constexpr int32_t kDataPageCountOffset = 28;

// Whether the path stands on the index's last entry, the one its search for room tries first.
bool IsLastEntry(const TQVXKeyPath& path) {
  if (path.LevelCount() <= 0) return false;
  for (int32_t i = 0; i < path.LevelCount(); ++i) {
    if (path.Level(i).EntryNo != path.Level(i).EntryCount - 1) return false;
  }
  return true;
}

}  // namespace

TQVXDiskBlobManager::TQVXDiskBlobManager(TQVXPageManager& page_manager, TQVXDiskRecordPageOwner& table_data,
                                         TQVXBaseFieldManager& field_manager,
                                         TQVXBaseRecordManager& record_manager)
    : page_manager_(page_manager),
      field_manager_(field_manager),
      record_manager_(record_manager),
      table_data_(table_data),
      blob_page_index_(std::make_unique<TQVXBTreeBlobPageIndex>(page_manager)) {}

TQVXDiskBlobManager::~TQVXDiskBlobManager() = default;

void TQVXDiskBlobManager::BeginAppendOnly() {
  WriteAppendCount();
  append_only_ = true;
  ForgetAppendPage();
  enrolment_.Enrol();
}

void TQVXDiskBlobManager::EndAppendOnly() {
  append_only_ = false;
  ForgetAppendPage();
  WriteAppendCount();  // an error leaves the count to the next use of the index or the commit
  enrolment_.Withdraw();
}

void TQVXDiskBlobManager::LeaveAppendOnly() noexcept {
  append_only_ = false;
  ForgetAppendPage();
  // The page manager still tells the session's commit and rollback of a kept count.
  if (uncounted_bytes_ == 0) enrolment_.Withdraw();
}

void TQVXDiskBlobManager::WriteUncounted() {
  // Only bytes already on the page are counted: the page had the room, and its entry stands
  // where the count before the run's first uncounted value left it (nothing changed the index
  // since).
  const int32_t bytes = uncounted_bytes_;
  ForgetAppendPage();
  blob_page_index_->IncUsedSizeAt(uncounted_session_, bytes, uncounted_page_no_, place_);
  uncounted_bytes_ = 0;
}

void TQVXDiskBlobManager::WriteDeferred(int32_t session_id) {
  if (uncounted_session_ == session_id) WriteAppendCount();
  // Any session's commit changes what the others see of the index pages they did not change.
  ForgetAppendPage();
}

void TQVXDiskBlobManager::DropDeferred(int32_t session_id) noexcept {
  if (uncounted_session_ == session_id) DropAppendCount();
  ForgetAppendPage();
}

void TQVXDiskBlobManager::RaiseDamaged(int32_t page_no) const {
  throw EQVXException(20345, "Damaged blob value at page %d", {page_no});
}

TQVXPage* TQVXDiskBlobManager::AddBlobPage(int32_t session_id) {
  // The owner field keeps the -1 of a new page: only record pages name their table.
  TQVXPage* page = page_manager_.AddPage(session_id, ptTableBlob);
  page->SetDirty(true);
  return page;
}

bool TQVXDiskBlobManager::IsSmallBlobPage(int32_t session_id, int32_t page_no) {
  if (blob_page_index_->RootPageNo() == -1) return false;
  TQVXKeyPath key_path;
  return blob_page_index_->FindPage(session_id, page_no, key_path);
}

TQVXPage* TQVXDiskBlobManager::GetBlobPage(int32_t session_id, int32_t page_no, bool strict) {
  // The page count known from the last header read settles most pages without the database
  // lock and a header read per BLOB page; only a page past it asks the file, which another
  // process may have grown since.
  if (page_no <= 0 || (page_no >= page_manager_.KnownPageCount() && page_no >= page_manager_.GetPageCount()))
    RaiseDamaged(page_no);
  TQVXPage* page = page_manager_.GetPage(session_id, page_no, ptTableBlob, true);
  if (strict && !table_data_.TrustsEveryPage() &&
      (!table_data_.IsPageUsed(page_no) || IsSmallBlobPage(session_id, page_no))) {
    page_manager_.PutPage(page);
    RaiseDamaged(page_no);
  }
  return page;
}

int64_t TQVXDiskBlobManager::DataPagesFor(int64_t stored_length) const {
  const int64_t data_size = page_manager_.PageDataSize();
  const int64_t first = data_size - kLargeHeaderSize;
  if (stored_length <= first) return 1;
  return 1 + (stored_length - first + data_size - 1) / data_size;
}

void TQVXDiskBlobManager::WriteBlobBytes(int32_t session_id, const TQVXBlobBytes& blob,
                                         TQVXBlobRef& blob_ref) {
  if (IsSmall(blob.Size)) {
    WriteSmall(session_id, blob, blob_ref);
  } else {
    WriteLarge(session_id, blob, blob_ref);
  }
}

void TQVXDiskBlobManager::WriteSmall(int32_t session_id, const TQVXBlobBytes& blob, TQVXBlobRef& blob_ref) {
  const int32_t needed = blob.Size + TQVXSmallBlobPage::kItemHeaderSize;
  int32_t page_no = -1;
  TQVXPage* raw_page = nullptr;
  // A value that does not get stored leaves the choice of page to the index's search.
  const int32_t append_page_no = append_page_no_;
  ForgetAppendPage();
  // Where the index lists the page found, so that counting the value there needs no search
  // (kept for the next append-only value; a path is large to set up and copy).
  TQVXKeyPath& place = place_;
  bool placed = false;
  // The run's page: the value's bytes are counted in the index when the run leaves the page.
  bool uncounted = false;
  if (append_page_no >= 0 && blob_page_index_->HasRoom(append_used_, needed) &&
      (uncounted_bytes_ == 0 || (uncounted_session_ == session_id && uncounted_page_no_ == append_page_no))) {
    page_no = append_page_no;
    uncounted = true;
    raw_page = page_manager_.GetPage(session_id, page_no, ptTableBlob, true);
  } else {
    WriteAppendCount();  // the search reads the counts, and place_ takes its result
    if (blob_page_index_->FindPageWithFreeSpace(session_id, needed, page_no, &place)) {
      placed = true;
      raw_page = page_manager_.GetPage(session_id, page_no, ptTableBlob, true);
    } else {
      raw_page = AddBlobPage(session_id);
      page_no = raw_page->PageNo();
    }
  }
  THeldPage page(page_manager_, raw_page);
  TQVXSmallBlobPage blob_page(*page);
  const TQVXSmallBlobPage::TPlace item_place = blob_page.PlaceForNewItem();
  const int32_t offset = item_place.offset;
  const int32_t data_size = page->GetDataSize();
  if (offset + needed > data_size) {
    throw EQVXException(
        20290,
        "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, "
        "SizeInBlobPageIndex=%d",
        {static_cast<int32_t>(blob_page.GetItemCount()), offset, needed, data_size,
         blob_page_index_->GetUsedSize(session_id, page_no)});
  }
  // The index first: it refuses a page without room before the page is touched.
  int32_t used_after = -1;
  if (uncounted) {
    used_after = append_used_ + needed;
  } else if (placed) {
    used_after = blob_page_index_->IncUsedSizeAt(session_id, needed, page_no, place);
  } else {
    blob_page_index_->IncUsedSize(session_id, needed, page_no);
  }
  blob_page.AddItemAt(item_place, blob, blob_ref);
  if (uncounted) {
    uncounted_bytes_ += needed;
    uncounted_page_no_ = page_no;
    uncounted_session_ = session_id;
  }
  if (append_only_ && used_after >= 0 && (uncounted || IsLastEntry(place))) {
    append_used_ = used_after;
    append_page_no_ = page_no;
  }
}

void TQVXDiskBlobManager::WriteLarge(int32_t session_id, const TQVXBlobBytes& blob, TQVXBlobRef& blob_ref) {
  const int32_t data_size = page_manager_.PageDataSize();
  const int32_t length = blob.Size;
  std::deque<THeldPage> held;  // every page stays in hand until the header is complete
  TQVXPage* header_page = held.emplace_back(page_manager_, AddBlobPage(session_id)).Get();
  uint8_t* header = header_page->GetData();
  rtl::StoreLE16(header, TQVXBlobRef::kLargeItemNo);
  rtl::StoreLEInt32(header + kBlockCountOffset, blob.BlockCount);
  rtl::StoreLEInt64(header + kStoredLengthOffset, length);
  rtl::StoreLEInt64(header + kBlobSizeOffset, blob.BlobSize);

  std::vector<int32_t> data_pages{header_page->PageNo()};
  TQVXPage* current = header_page;
  int32_t offset = kLargeHeaderSize;
  int32_t written = 0;
  while (written < length) {
    if (offset == data_size) {
      current = held.emplace_back(page_manager_, AddBlobPage(session_id)).Get();
      data_pages.push_back(current->PageNo());
      offset = 0;
    }
    const int32_t chunk = std::min(length - written, data_size - offset);
    std::memcpy(current->GetData() + offset, blob.Data + written, static_cast<size_t>(chunk));
    written += chunk;
    offset += chunk;
  }

  // The list follows the data; data that ended exactly at the end of a page starts a new one.
  if (offset == data_size) {
    current = held.emplace_back(page_manager_, AddBlobPage(session_id)).Get();
    offset = 0;
  }
  const int32_t list_page_no = current->PageNo();
  const auto list_offset = static_cast<uint16_t>(offset);
  for (int32_t page_no : data_pages) {
    if (data_size - offset < 4) {
      TQVXPage* next = held.emplace_back(page_manager_, AddBlobPage(session_id)).Get();
      page_header::SetNextPage(current->GetBuffer(), next->PageNo());
      current = next;
      offset = 0;
    }
    rtl::StoreLEInt32(current->GetData() + offset, page_no);
    offset += 4;
  }
  rtl::StoreLEInt32(header + kListPageOffset, list_page_no);
  rtl::StoreLE16(header + kListStartOffset, list_offset);
  rtl::StoreLEInt32(header + kDataPageCountOffset, static_cast<int32_t>(data_pages.size()));
  blob_ref = {header_page->PageNo(), TQVXBlobRef::kLargeItemNo};
}

void TQVXDiskBlobManager::LoadLargeLayout(int32_t session_id, int32_t header_page_no, bool strict,
                                          LargeLayout& layout) {
  const int32_t data_size = page_manager_.PageDataSize();
  const int64_t page_count = page_manager_.GetPageCount();
  int32_t list_page_no = -1;
  int32_t list_offset = 0;
  int32_t data_page_count = 0;
  {
    THeldPage header_page(page_manager_, GetBlobPage(session_id, header_page_no, strict));
    const uint8_t* header = header_page->GetData();
    layout.block_count = rtl::LoadLEInt32(header + kBlockCountOffset);
    layout.stored_length = rtl::LoadLEInt64(header + kStoredLengthOffset);
    layout.blob_size = rtl::LoadLEInt64(header + kBlobSizeOffset);
    list_page_no = rtl::LoadLEInt32(header + kListPageOffset);
    list_offset = rtl::LoadLE16(header + kListStartOffset);
    data_page_count = rtl::LoadLEInt32(header + kDataPageCountOffset);
  }
  // The header must agree with itself and with the file before any of it is used.
  if (layout.stored_length < 0 || layout.stored_length > TQVXMemoryManager::kMaxBlockSize ||
      layout.blob_size < 0 || layout.block_count < 0 || data_page_count < 1 ||
      data_page_count >= page_count || DataPagesFor(layout.stored_length) != data_page_count ||
      list_offset > data_size) {
    RaiseDamaged(header_page_no);
  }
  layout.data_pages.clear();
  layout.list_pages.clear();
  layout.data_pages.reserve(static_cast<size_t>(data_page_count));
  int32_t page_no = list_page_no;
  int32_t offset = list_offset;
  // Each list page after the first holds data_size / 4 numbers: a sound chain is no longer.
  const int64_t max_list_pages = 2 + static_cast<int64_t>(data_page_count) * 4 / data_size;
  while (static_cast<int32_t>(layout.data_pages.size()) < data_page_count) {
    if (static_cast<int64_t>(layout.list_pages.size()) >= max_list_pages ||
        std::find(layout.list_pages.begin(), layout.list_pages.end(), page_no) != layout.list_pages.end()) {
      RaiseDamaged(header_page_no);
    }
    THeldPage list_page(page_manager_, GetBlobPage(session_id, page_no, strict));
    layout.list_pages.push_back(page_no);
    for (; offset + 4 <= data_size && static_cast<int32_t>(layout.data_pages.size()) < data_page_count;
         offset += 4) {
      const int32_t data_page_no = rtl::LoadLEInt32(list_page->GetData() + offset);
      if (data_page_no <= 0 || data_page_no >= page_count) RaiseDamaged(header_page_no);
      layout.data_pages.push_back(data_page_no);
    }
    page_no = page_header::NextPage(list_page->GetBuffer());
    offset = 0;
  }
  if (layout.data_pages.front() != header_page_no) RaiseDamaged(header_page_no);
  if (strict) {
    for (size_t i = 1; i < layout.data_pages.size(); ++i) {
      THeldPage data_page(page_manager_, GetBlobPage(session_id, layout.data_pages[i], true));
    }
  }
}

bool TQVXDiskBlobManager::NamesLargeValue(int32_t session_id, const TQVXBlobRef& blob_ref) {
  if (blob_ref.ItemNo == TQVXBlobRef::kLargeItemNo) return true;
  if (blob_ref.ItemNo != TQVXBlobRef::kAmbiguousItemNo) return false;
  // Older files used item 255 for both forms. A page of this table's BLOB page index, or a sound
  // small page holding that item, is small; the large reading is trusted only when every page it
  // names is a BLOB page in use and none is one of this table's small-value pages, so that a
  // crafted item never hands the table's own shared pages to a delete.
  try {
    if (IsSmallBlobPage(session_id, blob_ref.PageNo)) return false;
    THeldPage page(page_manager_, page_manager_.GetPage(session_id, blob_ref.PageNo, ptTableBlob, true));
    if (TQVXSmallBlobPage(*page).IsSoundWithItem(blob_ref.ItemNo)) return false;
  } catch (const rtl::Exception&) {
    return false;
  }
  try {
    LargeLayout layout;
    LoadLargeLayout(session_id, blob_ref.PageNo, true, layout);
    return true;
  } catch (const rtl::Exception&) {
    return false;
  }
}

void TQVXDiskBlobManager::ReadBlob(int32_t session_id, TQVXCachedBlob& blob, const TQVXBlobRef& blob_ref) {
  if (!NamesLargeValue(session_id, blob_ref)) {
    THeldPage page(page_manager_, GetBlobPage(session_id, blob_ref.PageNo, false));
    if (!TQVXSmallBlobPage(*page).ReadItem(blob, blob_ref)) {
      // A reference to an item that is gone reads as no data.
      blob.BlockCount = 0;
      blob.BlobSize = 0;
      blob.Modified = false;
      blob.Data = TQVXValueBuffer();
    }
    return;
  }
  LargeLayout layout;
  LoadLargeLayout(session_id, blob_ref.PageNo, false, layout);
  const auto length = static_cast<int32_t>(layout.stored_length);
  TQVXValueBuffer data;
  if (length > 0) data = TQVXValueBuffer(length);
  int32_t copied = 0;
  for (size_t i = 0; i < layout.data_pages.size() && copied < length; ++i) {
    THeldPage page(page_manager_, GetBlobPage(session_id, layout.data_pages[i], false));
    const int32_t offset = i == 0 ? kLargeHeaderSize : 0;
    const int32_t chunk = std::min(length - copied, page->GetDataSize() - offset);
    std::memcpy(data.Data() + copied, page->GetData() + offset, static_cast<size_t>(chunk));
    copied += chunk;
  }
  blob.BlockCount = layout.block_count;
  blob.BlobSize = layout.blob_size;
  blob.Modified = false;
  blob.Data = std::move(data);
}

void TQVXDiskBlobManager::ReadBlobBytes(int32_t session_id, const TQVXBlobRef& blob_ref,
                                        std::vector<uint8_t>& bytes, int32_t& block_count,
                                        int64_t& blob_size) {
  if (!NamesLargeValue(session_id, blob_ref)) {
    THeldPage page(page_manager_, GetBlobPage(session_id, blob_ref.PageNo, false));
    if (!TQVXSmallBlobPage(*page).ReadItemBytes(blob_ref, bytes, block_count, blob_size)) {
      bytes.clear();
      block_count = 0;
      blob_size = 0;
    }
    return;
  }
  LargeLayout layout;
  LoadLargeLayout(session_id, blob_ref.PageNo, false, layout);
  const auto length = static_cast<int32_t>(layout.stored_length);
  bytes.resize(static_cast<size_t>(std::max(length, 0)));
  int32_t copied = 0;
  for (size_t i = 0; i < layout.data_pages.size() && copied < length; ++i) {
    THeldPage page(page_manager_, GetBlobPage(session_id, layout.data_pages[i], false));
    const int32_t offset = i == 0 ? kLargeHeaderSize : 0;
    const int32_t chunk = std::min(length - copied, page->GetDataSize() - offset);
    std::memcpy(bytes.data() + copied, page->GetData() + offset, static_cast<size_t>(chunk));
    copied += chunk;
  }
  block_count = layout.block_count;
  blob_size = layout.blob_size;
}

void TQVXDiskBlobManager::DeleteBlob(int32_t session_id, TQVXBlobRef& blob_ref) {
  WriteAppendCount();  // the count goes down from what the page holds
  ForgetAppendPage();
  if (!NamesLargeValue(session_id, blob_ref)) {
    THeldPage page(page_manager_, GetBlobPage(session_id, blob_ref.PageNo, false));
    TQVXSmallBlobPage blob_page(*page);
    int32_t freed = 0;
    blob_page.DeleteItem(blob_ref, freed);
    const bool empty = blob_page.GetItemCount() == 0;
    page.Put();
    if (empty) page_manager_.RemovePage(session_id, blob_ref.PageNo);
    blob_page_index_->DecUsedSize(session_id, freed, blob_ref.PageNo);
  } else {
    LargeLayout layout;
    LoadLargeLayout(session_id, blob_ref.PageNo, false, layout);
    for (int32_t page_no : layout.data_pages) page_manager_.RemovePage(session_id, page_no);
    for (int32_t page_no : layout.list_pages) {
      if (page_no != layout.data_pages.back()) page_manager_.RemovePage(session_id, page_no);
    }
  }
  blob_ref = TQVXBlobRef{};
}

void TQVXDiskBlobManager::CreateBlobPageIndex() {
  DropAppendCount();
  blob_page_index_->CreateRoot(kSystemSession);
}

void TQVXDiskBlobManager::LoadFromStream(rtl::TStream& stream) {
  DropAppendCount();
  blob_page_index_->SetRootPageNo(StreamReadInt32(stream, 20346));
}

void TQVXDiskBlobManager::SaveToStream(rtl::TStream& stream) {
  StreamWriteInt32(stream, blob_page_index_->RootPageNo(), 20347);
}

}  // namespace qvx
