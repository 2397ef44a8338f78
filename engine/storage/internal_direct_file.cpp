/*
 * Lays a fixed-size file over a chain of pages linked through the next-page field of their page
 * headers, with an internal-file header holding the stored size right after the start page's page
 * header. CreateFile and DeleteFile go through the system session. OpenFile walks the headers in
 * the database file itself to fill chain_, size_bound_ and opened_size_. Reads, writes and locks
 * map a stream position to a chain index and page offset, and ForEachPiece cuts a range into one
 * piece per page. A start_page_ of -1 marks the closed state.
 */
#include "engine/storage/internal_direct_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "engine/core/qvx_exception.h"
#include "engine/storage/held_page.h"
#include "engine/storage/internal_file_errors.h"
#include "engine/storage/internal_file_header.h"
#include "engine/storage/page_header.h"
#include "engine/storage/system_session.h"

namespace qvx {
TQVXInternalDBDirectAccessFile::TQVXInternalDBDirectAccessFile(TQVXDiskPageManager& page_manager,
                                                               uint16_t page_type)
    : page_manager_(&page_manager), page_type_(page_type) {}

// The size, read, write and lock calls start here, so on a closed file they raise 20156 naming the
// operation.
void TQVXInternalDBDirectAccessFile::RequireOpen(const char* operation) const {
  if (start_page_ == -1) {
    throw EQVXException(20156, "Cannot perform this operation (%s) on closed internal file", {operation});
  }
}

void TQVXInternalDBDirectAccessFile::CreateFile(int32_t size) {
  if (start_page_ != -1) {
    throw EQVXException(20157, "Cannot create Internal file. File already exists. StartPageNo=%d",
                        {start_page_});
  }
  if (size < 0) internal_file::RaiseInvalidSize(size);
  const int64_t pages = internal_file::PagesFor(size, page_manager_->PageDataSize());
  std::vector<int32_t> chain;
  // The first page is held for the whole method, so it goes back to the manager on every way out,
  // an error in a later AddPage included.
  THeldPage first(*page_manager_, page_manager_->AddPage(kSystemSession, page_type_));
  first->SetMayBeEncrypted(false);
  internal_file::Header header;
  header.stored_size = size;
  internal_file::StoreHeader(first->GetData(), header);
  chain.push_back(first->PageNo());
  TQVXPage* previous = first.Get();
  std::optional<THeldPage> held;
  for (int64_t index = 1; index < pages; ++index) {
    TQVXPage* page = page_manager_->AddPage(kSystemSession, page_type_);
    page->SetMayBeEncrypted(false);
    // Each new page is linked from the previous one while that page is still held, and only then
    // does held.reset give it back, so at most the first and the newest page are held at once.
    page_header::SetNextPage(previous->GetBuffer(), page->PageNo());
    chain.push_back(page->PageNo());
    held.reset();
    held.emplace(*page_manager_, page);
    previous = page;
  }
  // The fields are set only after every page is added, so an error in the loop leaves the object
  // closed.
  start_page_ = chain.front();
  chain_ = std::move(chain);
  size_bound_ = size;
  opened_size_ = size;
}

void TQVXInternalDBDirectAccessFile::ReadPageHeader(int32_t page_no, uint8_t* header, bool skip_first_byte) {
  const int32_t skip = skip_first_byte ? 1 : 0;
  // Zeroing first leaves a skipped lock byte at 0; the read fills the rest of the header from the
  // same offset in the page.
  header[0] = 0;
  page_manager_->ReadPageBytes(header + skip, page_no, page_header::kSize - skip, skip);
  CheckPageType(header);
}

void TQVXInternalDBDirectAccessFile::CheckPageType(const uint8_t* header) const {
  const uint16_t found = page_header::PageType(header);
  if (found != page_type_) {
    throw EQVXException(20155, "Invalid PageType found: %d but wanted: %d", {int{found}, int{page_type_}});
  }
}

void TQVXInternalDBDirectAccessFile::DeleteFile(int32_t start_page_no) {
  if (start_page_no != -1) start_page_ = start_page_no;
  // Collected first: a damaged chain queues nothing.
  const int64_t pages_in_file = (page_manager_->DatabaseFile().GetSize() - page_manager_->FirstPageOffset()) /
                                page_manager_->PageSize();
  std::vector<int32_t> chain;
  std::unordered_set<int32_t> visited;
  uint8_t header[page_header::kSize];
  for (int32_t page_no = start_page_; page_no != -1; page_no = page_header::NextPage(header)) {
    // A number below 0, past the file's last page, or met before is raised as a damaged chain;
    // otherwise the walk ends at a next-page field of -1.
    if (page_no < 0 || page_no >= pages_in_file || !visited.insert(page_no).second) {
      internal_file::RaiseDamagedChain(start_page_, page_no);
    }
    ReadPageHeader(page_no, header, true);
    chain.push_back(page_no);
  }
  for (int32_t page_no : chain) page_manager_->RemovePage(kSystemSession, page_no);
  CloseFile();
}

void TQVXInternalDBDirectAccessFile::OpenFile(int32_t start_page_no) {
  if (start_page_no != -1) start_page_ = start_page_no;
  chain_.clear();
  // The start page's header and the file's header lie side by side: one read takes both. A
  // read that fails goes the way of the single reads, which name what could not be read.
  uint8_t start[page_header::kSize + internal_file::kHeaderSize];
  // Skipping byte 0, one read covers the rest of the page header and the internal-file header. On
  // a closed object the read is not tried, and GetSize below raises 20156.
  const bool start_read =
      IsOpen() && page_manager_->TryReadPageBytes(start + 1, start_page_, sizeof start - 1, 1);
  const int32_t size = start_read ? CheckedStoredSize(start + page_header::kSize) : GetSize();
  const int32_t data_size = page_manager_->PageDataSize();
  // A size of the file seen before answers for the pages below it.
  const auto in_file = [this](int64_t page_count) {
    return page_manager_->DatabaseFile().Reaches(page_manager_->FirstPageOffset() +
                                                 page_count * page_manager_->PageSize());
  };
  const int64_t pages = internal_file::PagesFor(size, data_size);
  // A stored size that needs more pages than the file reaches is a damaged header, raised before
  // any chain page is read.
  if (!in_file(pages)) internal_file::RaiseDamagedHeader(start_page_);
  std::vector<int32_t> chain;
  std::unordered_set<int32_t> visited;
  uint8_t header[page_header::kSize];
  int32_t page_no = start_page_;
  // The walk follows exactly as many links as the stored size needs; the last page's next-page
  // field is never checked.
  for (int64_t index = 0; index < pages; ++index) {
    // For page_no 7, in_file asks that the file reach the end of page 7, eight page sizes past the
    // first page offset.
    if (page_no < 0 || !in_file(int64_t{page_no} + 1) || !visited.insert(page_no).second) {
      internal_file::RaiseDamagedChain(start_page_, page_no);
    }
    // The start page's first byte may carry another process's whole-file lock.
    if (index == 0 && start_read) {
      start[0] = 0;
      CheckPageType(start);
      // With the combined read, the start page's header comes from the buffer, so no second read
      // is made.
      std::memcpy(header, start, sizeof header);
    } else {
      ReadPageHeader(page_no, header, true);
    }
    chain.push_back(page_no);
    page_no = page_header::NextPage(header);
  }
  chain_ = std::move(chain);
  // A one-page file may address its whole data area past the stored size: with, say, 100 data
  // bytes and an 8-byte internal header, the bound is 92.
  size_bound_ = chain_.size() == 1 ? data_size - internal_file::kHeaderSize : size;
  opened_size_ = size;
}

void TQVXInternalDBDirectAccessFile::CloseFile() {
  start_page_ = -1;
  size_bound_ = 0;
  opened_size_ = 0;
  chain_.clear();
}

int32_t TQVXInternalDBDirectAccessFile::GetSize() {
  RequireOpen("GetSize");
  uint8_t bytes[internal_file::kHeaderSize];
  page_manager_->ReadPageBytes(bytes, start_page_, internal_file::kHeaderSize, page_header::kSize);
  return CheckedStoredSize(bytes);
}

int32_t TQVXInternalDBDirectAccessFile::CheckedStoredSize(const uint8_t* header_bytes) const {
  const internal_file::Header header = internal_file::LoadHeader(header_bytes);
  // A header_size other than kHeaderSize or a negative stored size marks the header as damaged.
  if (header.header_size != internal_file::kHeaderSize || header.stored_size < 0) {
    internal_file::RaiseDamagedHeader(start_page_);
  }
  return header.stored_size;
}

void TQVXInternalDBDirectAccessFile::SeekPosition(int32_t position, int32_t& chain_index,
                                                  int32_t& offset) const {
  if (position > size_bound_ || position < 0) {
    throw EQVXException(20159, "Seek position bigger then file size. FileSize=%d. Position=%d",
                        {size_bound_, position});
  }
  const int32_t data_size = page_manager_->PageDataSize();
  // Stream positions count the internal-file header at the front of the start page's data. With,
  // say, 100 data bytes and an 8-byte header, position 95 is stream byte 103, which is chain index
  // 1 at offset 3 + 40 = 43.
  const int64_t stream_position = int64_t{position} + internal_file::kHeaderSize;
  chain_index = static_cast<int32_t>(stream_position / data_size);
  offset = static_cast<int32_t>(stream_position % data_size) + page_header::kSize;
}

void TQVXInternalDBDirectAccessFile::LocateRange(int32_t position, int32_t count, int32_t& chain_index,
                                                 int32_t& offset) const {
  SeekPosition(position, chain_index, offset);
  // The last byte must lie in the chain as well: a one-page file's bound ends with its page.
  const int64_t last = int64_t{position} + std::max(count, 1) - 1 + internal_file::kHeaderSize;
  // Count 0 is checked as 1. With, say, 100 data bytes, an 8-byte header and a one-page chain,
  // position 91 ends at stream byte 99 (index 0) and passes, while position 92 reaches 100 (index
  // 1) and raises 20159.
  if (last / page_manager_->PageDataSize() >= static_cast<int64_t>(chain_.size())) {
    throw EQVXException(20159, "Seek position bigger then file size. FileSize=%d. Position=%d",
                        {size_bound_, last - internal_file::kHeaderSize});
  }
}

std::pair<int32_t, int32_t> TQVXInternalDBDirectAccessFile::BytePlace(int32_t position) const {
  int32_t chain_index = 0;
  int32_t offset = 0;
  LocateRange(position, 1, chain_index, offset);
  return {chain_[static_cast<size_t>(chain_index)], offset};
}

template <class Step>
void TQVXInternalDBDirectAccessFile::ForEachPiece(int32_t position, int32_t count, Step step) {
  int32_t chain_index = 0;
  int32_t offset = 0;
  LocateRange(position, count, chain_index, offset);
  // Each piece runs from offset to the page's end, and later pieces start after the page header.
  // With, say, 140-byte pages, offset 43 and count 150, the pieces are 97 bytes, then 53 bytes
  // from offset 40. A step returning true stops the walk.
  for (int32_t done = 0; done < count; ++chain_index) {
    const int32_t n = std::min<int32_t>(page_manager_->PageSize() - offset, count - done);
    if (step(chain_[static_cast<size_t>(chain_index)], offset, n, done)) return;
    done += n;
    offset = page_header::kSize;
  }
}

void TQVXInternalDBDirectAccessFile::DirectReadBuffer(void* buffer, int32_t count, int32_t position) {
  RequireOpen("DirectReadBuffer");
  if (count <= 0) return;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  ForEachPiece(position, count, [&](int32_t page_no, int32_t offset, int32_t n, int32_t done) {
    uint8_t header[page_header::kSize];
    // The page must still belong to this file: another process may have deleted it.
    ReadPageHeader(page_no, header, true);
    page_manager_->ReadPageBytes(bytes + done, page_no, n, offset);
    return false;
  });
}

void TQVXInternalDBDirectAccessFile::DirectWriteBuffer(const void* buffer, int32_t count, int32_t position) {
  RequireOpen("DirectWriteBuffer");
  if (count <= 0) return;
  // Writes are bounded by the stored size read now, not by size_bound_, so a one-page file can be
  // read past its stored size but never written there.
  const int32_t size = GetSize();
  if (position < 0 || int64_t{position} + count > size) {
    throw EQVXException(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d",
                        {size, position, count});
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  ForEachPiece(position, count, [&](int32_t page_no, int32_t offset, int32_t n, int32_t done) {
    uint8_t header[page_header::kSize];
    ReadPageHeader(page_no, header, true);
    page_manager_->WritePageBytes(bytes + done, page_no, n, offset);
    return false;
  });
}

bool TQVXInternalDBDirectAccessFile::LockFile() {
  RequireOpen("LockFile");
  // The whole-file lock is byte 0 of the start page, the byte that header reads skip.
  return page_manager_->LockPageByte(start_page_, 0);
}

bool TQVXInternalDBDirectAccessFile::UnlockFile() {
  RequireOpen("UnlockFile");
  return page_manager_->UnlockPageByte(start_page_, 0);
}

bool TQVXInternalDBDirectAccessFile::LockByte(int32_t position) {
  RequireOpen("LockByte");
  const auto [page_no, offset] = BytePlace(position);
  return page_manager_->LockPageByte(page_no, offset);
}

bool TQVXInternalDBDirectAccessFile::UnlockByte(int32_t position) {
  RequireOpen("UnlockByte");
  const auto [page_no, offset] = BytePlace(position);
  return page_manager_->UnlockPageByte(page_no, offset);
}

bool TQVXInternalDBDirectAccessFile::LockRegion(int32_t position, int32_t count) {
  RequireOpen("LockRegion");
  if (count <= 0) return true;
  int32_t locked = 0;
  bool refused = false;
  ForEachPiece(position, count, [&](int32_t page_no, int32_t offset, int32_t n, int32_t) {
    refused = !page_manager_->LockPageRegion(page_no, offset, n);
    if (!refused) locked += n;
    return refused;
  });
  // On a refused piece, the bytes already locked from position are released, so the call takes all
  // or nothing; if the first piece is refused, nothing is undone.
  if (refused && locked > 0) UnlockRegion(position, locked);
  return !refused;
}

bool TQVXInternalDBDirectAccessFile::UnlockRegion(int32_t position, int32_t count) {
  RequireOpen("UnlockRegion");
  if (count <= 0) return true;
  bool released = true;
  ForEachPiece(position, count, [&](int32_t page_no, int32_t offset, int32_t n, int32_t) {
    // The unlock comes before && so one failed piece does not keep the later ones from being
    // released.
    released = page_manager_->UnlockPageRegion(page_no, offset, n) && released;
    return false;
  });
  return released;
}

bool TQVXInternalDBDirectAccessFile::IsByteLocked(int32_t position) {
  RequireOpen("IsByteLocked");
  const auto [page_no, offset] = BytePlace(position);
  return page_manager_->IsPageByteLocked(page_no, offset);
}

bool TQVXInternalDBDirectAccessFile::IsRegionLocked(int32_t position, int32_t count) {
  RequireOpen("IsRegionLocked");
  // Unlike LockRegion, which answers true, an empty region answers false.
  if (count <= 0) return false;
  bool locked = false;
  ForEachPiece(position, count, [&](int32_t page_no, int32_t offset, int32_t n, int32_t) {
    locked = page_manager_->IsPageRegionLocked(page_no, offset, n);
    return locked;
  });
  return locked;
}

}  // namespace qvx
