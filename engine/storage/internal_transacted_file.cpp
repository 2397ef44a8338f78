#include "engine/storage/internal_transacted_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/storage/held_page.h"
#include "engine/storage/internal_file_errors.h"
#include "engine/storage/internal_file_header.h"
#include "engine/storage/page_header.h"

namespace qvx {

TQVXInternalDBTransactedAccessFile::TQVXInternalDBTransactedAccessFile(TQVXPageManager& page_manager,
                                                                       uint16_t page_type)
    : page_manager_(&page_manager), page_type_(page_type) {}

void TQVXInternalDBTransactedAccessFile::RequireOpen(const char* operation) const {
  if (start_page_ == -1) {
    throw EQVXException(30389, "Cannot perform this operation (%s) on closed internal file", {operation});
  }
}

void TQVXInternalDBTransactedAccessFile::CreateFile(int32_t session_id) {
  if (start_page_ != -1) {
    throw EQVXException(30383, "Cannot create Internal file. File already exists. StartPageNo=%d",
                        {start_page_});
  }
  THeldPage page(*page_manager_, page_manager_->AddPage(session_id, page_type_));
  internal_file::StoreHeader(page->GetData(), internal_file::Header{});
  start_page_ = page->PageNo();
}

void TQVXInternalDBTransactedAccessFile::OpenFile(int32_t start_page_no) {
  if (start_page_no != -1) start_page_ = start_page_no;
}

void TQVXInternalDBTransactedAccessFile::DeleteFile(int32_t session_id, int32_t start_page_no) {
  OpenFile(start_page_no);
  // The whole chain is collected first, so that a damaged chain queues nothing for removal.
  std::vector<int32_t> chain;
  std::unordered_set<int32_t> visited;
  for (int32_t page_no = start_page_; page_no != -1;) {
    if (!visited.insert(page_no).second) internal_file::RaiseDamagedChain(start_page_, page_no);
    THeldPage page(*page_manager_, page_manager_->GetPage(session_id, page_no, page_type_, true));
    chain.push_back(page_no);
    page_no = page_header::NextPage(page->GetBuffer());
  }
  for (int32_t page_no : chain) page_manager_->RemovePage(session_id, page_no);
  start_page_ = -1;
}

void TQVXInternalDBTransactedAccessFile::GetSize(int32_t session_id, int32_t& stored_size, int32_t& file_size,
                                                 uint8_t& compression, bool& loaded, bool synchronize) {
  RequireOpen("GetSize");
  THeldPage page(*page_manager_, page_manager_->GetPage(session_id, start_page_, page_type_, synchronize));
  const internal_file::Header header = internal_file::LoadHeader(page->GetData());
  loaded = page->Loaded();
  // Whatever the header claims is checked before anyone sizes a buffer by it.
  // Deflate never packs more than 1032 bytes into one, so a zlib file size beyond that is a lie
  // that would size a reader's buffer.
  constexpr int64_t kZlibMaxRatio = 1032;
  const bool damaged =
      header.header_size != internal_file::kHeaderSize || header.stored_size < 0 || header.file_size < 0 ||
      header.compression > caPPM || (header.compression == caNone && header.file_size > header.stored_size) ||
      (header.compression == caZlib && header.file_size > header.stored_size * kZlibMaxRatio);
  if (damaged) internal_file::RaiseDamagedHeader(start_page_);
  // A chain cannot be longer than the database has pages: a larger claim would size a reader's
  // buffer by a lie. Most files fit their start page, which needs no look at the page count.
  const int64_t chain_pages = internal_file::PagesFor(header.stored_size, page_manager_->PageDataSize());
  if (chain_pages > 1 && chain_pages > page_manager_->GetPageCount())
    internal_file::RaiseDamagedHeader(start_page_);
  stored_size = header.stored_size;
  file_size = header.file_size;
  compression = header.compression;
}

int32_t TQVXInternalDBTransactedAccessFile::GetFileSize(int32_t session_id) {
  RequireOpen("GetSize");
  int32_t stored_size = 0;
  int32_t file_size = 0;
  uint8_t compression = 0;
  bool loaded = false;
  GetSize(session_id, stored_size, file_size, compression, loaded, true);
  return file_size;
}

template <class Copy>
int32_t TQVXInternalDBTransactedAccessFile::WalkChain(int32_t session_id, int32_t count, bool writing,
                                                      bool synchronize, Copy copy) {
  const int32_t data_size = page_manager_->PageDataSize();
  // Filled only once the chain goes past its start page: most files (a table's counters,
  // written at every record change) fit on one page, and an empty set allocates nothing.
  std::unordered_set<int32_t> visited;
  int32_t done = 0;
  int32_t offset = internal_file::kHeaderSize;
  for (int32_t page_no = start_page_; done < count;) {
    if (page_no == -1) {
      // SetSize made the chain long enough for a write; a shorter one is damaged.
      if (writing) internal_file::RaiseDamagedChain(start_page_, page_no);
      break;
    }
    if (page_no != start_page_ || done > 0) {
      if (visited.empty()) visited.insert(start_page_);
      if (!visited.insert(page_no).second) internal_file::RaiseDamagedChain(start_page_, page_no);
    }
    // Every caller has just taken the start page with the same synchronisation (GetSize or
    // SetSize): testing it against the file again would only cost another read.
    const bool synchronize_page = page_no != start_page_ && (writing || synchronize);
    THeldPage page(*page_manager_, page_manager_->GetPage(session_id, page_no, page_type_, synchronize_page));
    const int32_t n = std::min(data_size - offset, count - done);
    copy(page->GetData() + offset, n, done);
    if (writing) page->SetDirty(true);
    done += n;
    offset = 0;
    page_no = page_header::NextPage(page->GetBuffer());
  }
  return done;
}

void TQVXInternalDBTransactedAccessFile::ReadFile(int32_t session_id, void* buffer, int32_t size,
                                                  bool synchronize) {
  RequireOpen("ReadFile");
  int32_t stored_size = 0;
  int32_t file_size = 0;
  uint8_t compression = 0;
  bool loaded = false;
  GetSize(session_id, stored_size, file_size, compression, loaded, synchronize);
  if (size < 0 || file_size < size) {
    throw EQVXException(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d", {file_size, size});
  }
  if (size == 0) return;
  auto raise_short = [&](int32_t read) {
    throw EQVXException(30388,
                        "Cannot Read internal file. Page chain is too short. StoredSize=%d. ReadCount=%d",
                        {stored_size, read});
  };
  if (compression == caNone) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    const int32_t read =
        WalkChain(session_id, size, false, synchronize, [&](const uint8_t* data, int32_t n, int32_t done) {
          std::memcpy(bytes + done, data, static_cast<size_t>(n));
        });
    if (read < size) raise_short(read);
    return;
  }
  std::vector<uint8_t> stored;
  ReadStoredChain(session_id, stored, stored_size, synchronize);
  const std::vector<uint8_t> content = Unpack(stored, file_size, compression);
  std::memcpy(buffer, content.data(), static_cast<size_t>(size));
}

void TQVXInternalDBTransactedAccessFile::ReadStoredChain(int32_t session_id, std::vector<uint8_t>& stored,
                                                         int32_t stored_size, bool synchronize) {
  // Grown page by page: a damaged stored size cannot make us allocate more than the chain holds.
  stored.clear();
  const int32_t read = WalkChain(
      session_id, stored_size, false, synchronize,
      [&](const uint8_t* data, int32_t n, int32_t) { stored.insert(stored.end(), data, data + n); });
  if (read < stored_size) {
    throw EQVXException(30388,
                        "Cannot Read internal file. Page chain is too short. StoredSize=%d. ReadCount=%d",
                        {stored_size, read});
  }
}

void TQVXInternalDBTransactedAccessFile::ReadStored(int32_t session_id, TQVXStoredContent& stored,
                                                    bool synchronize) {
  RequireOpen("ReadFile");
  int32_t stored_size = 0;
  bool loaded = false;
  GetSize(session_id, stored_size, stored.FileSize, stored.Compression, loaded, synchronize);
  ReadStoredChain(session_id, stored.Bytes, stored_size, synchronize);
}

std::vector<uint8_t> TQVXInternalDBTransactedAccessFile::Unpack(const std::vector<uint8_t>& stored,
                                                                int32_t file_size, uint8_t compression) {
  if (compression == caNone) return std::vector<uint8_t>(stored.begin(), stored.begin() + file_size);
  std::vector<uint8_t> content;
  int32_t produced = file_size;
  if (!DecompressBuffer(static_cast<TQVXCompressionAlgorithm>(compression), stored.data(),
                        static_cast<int32_t>(stored.size()), produced, content) ||
      produced != file_size) {
    throw EQVXException(20189, "Table file decompression error. Probably table is corrupted");
  }
  content.resize(static_cast<size_t>(file_size));
  return content;
}

void TQVXInternalDBTransactedAccessFile::WriteFile(int32_t session_id, const void* buffer, int32_t size,
                                                   TQVXCompressionAlgorithm compression, uint8_t level) {
  RequireOpen("WriteFile");
  if (size < 0) internal_file::RaiseInvalidSize(size);
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  int32_t stored_size = size;
  std::vector<uint8_t> compressed;
  if (compression != caNone && size > 0) {
    TQVXCompressedStreamBlockHeader block_header;
    if (!CompressBuffer(compression, level, buffer, block_header, compressed, size)) {
      throw EQVXException(20187, "Table file compression error");
    }
    bytes = compressed.data();
    stored_size = static_cast<int32_t>(compressed.size());
  } else {
    compression = caNone;
  }
  if (stored_size + internal_file::kHeaderSize <= page_manager_->PageDataSize()) {
    // Header and content on the start page alone (a table's counters, written at every record
    // change): what SetSize and the chain walk would write, with the page taken once.
    THeldPage start(*page_manager_, page_manager_->GetPage(session_id, start_page_, page_type_, true));
    internal_file::StoreHeader(
        start->GetData(), internal_file::Header{internal_file::kHeaderSize, stored_size, size, compression});
    if (stored_size > 0) {
      std::memcpy(start->GetData() + internal_file::kHeaderSize, bytes, static_cast<size_t>(stored_size));
    }
    start->SetDirty(true);
    return;
  }
  SetSize(session_id, stored_size, size, compression);
  WalkChain(session_id, stored_size, true, true, [&](uint8_t* data, int32_t n, int32_t done) {
    std::memcpy(data, bytes + done, static_cast<size_t>(n));
  });
}

void TQVXInternalDBTransactedAccessFile::SetSize(int32_t session_id, int32_t stored_size, int32_t file_size,
                                                 uint8_t compression) {
  RequireOpen("SetSize");
  if (stored_size < 0) internal_file::RaiseInvalidSize(stored_size);
  if (file_size < 0) internal_file::RaiseInvalidSize(file_size);
  const int32_t data_size = page_manager_->PageDataSize();
  THeldPage start(*page_manager_, page_manager_->GetPage(session_id, start_page_, page_type_, true));
  const internal_file::Header old = internal_file::LoadHeader(start->GetData());
  const int64_t old_pages =
      internal_file::PagesFor(old.stored_size < 0 ? stored_size : old.stored_size, data_size);
  const int64_t new_pages = internal_file::PagesFor(stored_size, data_size);
  if (new_pages > old_pages) {
    // Walk the chain as far as the new size needs, reusing pages it kept from a larger
    // content and appending where it ends.
    std::unordered_set<int32_t> visited{start_page_};
    TQVXPage* current = start.Get();
    std::optional<THeldPage> held;
    for (int64_t index = 1; index < new_pages; ++index) {
      const int32_t next = page_header::NextPage(current->GetBuffer());
      TQVXPage* next_page = nullptr;
      if (next == -1) {
        next_page = page_manager_->AddPage(session_id, page_type_);
        page_header::SetNextPage(current->GetBuffer(), next_page->PageNo());
        current->SetDirty(true);
      } else {
        if (!visited.insert(next).second) internal_file::RaiseDamagedChain(start_page_, next);
        next_page = page_manager_->GetPage(session_id, next, page_type_, true);
      }
      held.reset();
      held.emplace(*page_manager_, next_page);
      current = next_page;
    }
  }
  internal_file::StoreHeader(start->GetData(), internal_file::Header{internal_file::kHeaderSize, stored_size,
                                                                     file_size, compression});
  start->SetDirty(true);
}

}  // namespace qvx
