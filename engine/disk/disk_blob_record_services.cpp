// The record-buffer side of the disk BLOB manager: the values cached for record buffers, and what
// the table data asks when records are posted, deleted, read as streams or copied.

#include <cstring>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/table/record_fields.h"
#include "engine/values/sql_data_types.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

namespace {

constexpr int32_t kHandleOffset = TQVXBlobRef::kStoredSize;

}  // namespace

// Checks that field_no is in range, has a BLOB field type and has a buffer slot big enough for the
// stored reference plus the 4-byte cache handle; otherwise it throws 20348. Several methods call
// it only for this check and ignore the returned definition.
const TQVXFieldDef& TQVXDiskBlobManager::BlobField(int32_t field_no) const {
  const TQVXFieldDefs& defs = field_manager_.FieldDefs();
  if (field_no < 0 || field_no >= defs.GetCount() ||
      !IsBlobFieldType(defs.GetFieldDef(field_no)->FieldType()) ||
      defs.GetFieldDef(field_no)->BufferSize() < kHandleOffset + 4) {
    throw EQVXException(20348, "Field #%d is not a BLOB field", {field_no});
  }
  return *defs.GetFieldDef(field_no);
}

bool TQVXDiskBlobManager::IsNull(const uint8_t* record_buffer, int32_t field_no) const {
  return IsFieldNull(record_buffer, field_no);
}

void TQVXDiskBlobManager::SetNull(uint8_t* record_buffer, int32_t field_no, bool null) const {
  SetFieldNull(record_buffer, field_no, null);
}

TQVXCachedBlob* TQVXDiskBlobManager::GetBlobRef(const uint8_t* record_buffer, int32_t field_no,
                                                TQVXBlobRef& blob_ref) {
  // The slot holds the stored reference first, then a little-endian 32-bit handle at
  // kHandleOffset: the low 16 bits are a 1-based cache index (0 means nothing is cached) and the
  // high 16 bits are that entry's generation.
  const uint8_t* slot = record_buffer + BlobField(field_no).BufferOffset();
  blob_ref = TQVXBlobRef::Load(slot);
  // For example, handle 0x00030002 names cache_[1] and matches only while that entry's generation
  // is 3.
  const uint32_t handle = rtl::LoadLE32(slot + kHandleOffset);
  const uint32_t index = (handle & 0xFFFFu);
  // blob_ref is filled even when this returns null, so callers can read the stored reference of a
  // value that is not cached.
  if (index == 0 || index > cache_.size()) return nullptr;
  CacheEntry& entry = cache_[index - 1];
  // A freed entry has a bumped generation, so a stale handle left in any buffer, even after the
  // slot is reused, fails here instead of reaching another value.
  if (entry.blob == nullptr || entry.generation != (handle >> 16)) return nullptr;
  return entry.blob.get();
}

void TQVXDiskBlobManager::SetBlobRef(uint8_t* record_buffer, int32_t field_no, const TQVXBlobRef& blob_ref) {
  blob_ref.Store(record_buffer + BlobField(field_no).BufferOffset());
}

// Takes the most recently freed slot first, otherwise appends a new one. It overwrites the slot's
// handle without freeing what it named, so callers first make sure nothing is cached there
// (LoadBlob) or free it (ReplaceCachedBlob).
TQVXCachedBlob& TQVXDiskBlobManager::NewCachedBlob(uint8_t* record_buffer, int32_t field_no) {
  uint8_t* slot = record_buffer + BlobField(field_no).BufferOffset();
  uint32_t index = 0;
  if (!free_entries_.empty()) {
    index = free_entries_.back();
    free_entries_.pop_back();
  } else {
    // The stored index is index + 1 and must fit in 16 bits, so the largest usable index is
    // 0xFFFE, which is stored as 0xFFFF.
    if (cache_.size() >= 0xFFFF) throw EQVXException(20349, "Too many BLOB values open in one table");
    cache_.emplace_back();
    index = static_cast<uint32_t>(cache_.size() - 1);
  }
  CacheEntry& entry = cache_[index];
  entry.blob = std::make_unique<TQVXCachedBlob>();
  ++cached_count_;
  // Writes the new handle into the record buffer slot; the generation goes into the high half and
  // the 1-based index into the low half.
  rtl::StoreLE32(slot + kHandleOffset, (static_cast<uint32_t>(entry.generation) << 16) | (index + 1));
  return *entry.blob;
}

void TQVXDiskBlobManager::FreeCachedBlob(uint8_t* record_buffer, int32_t field_no, bool force) {
  TQVXBlobRef ref;
  TQVXCachedBlob* blob = GetBlobRef(record_buffer, field_no, ref);
  // Without force, a modified value stays cached, so its unflushed change is not lost.
  if (blob == nullptr || (blob->Modified && !force)) return;
  uint8_t* slot = record_buffer + BlobField(field_no).BufferOffset();
  // GetBlobRef above has already shown that this handle names a live entry, so the index is valid.
  const uint32_t index = (rtl::LoadLE32(slot + kHandleOffset) & 0xFFFFu) - 1;
  CacheEntry& entry = cache_[index];
  entry.blob.reset();
  // The generation wraps from 0xFFFF to 1 and skips 0.
  entry.generation = static_cast<uint16_t>(entry.generation == 0xFFFF ? 1 : entry.generation + 1);
  free_entries_.push_back(static_cast<uint16_t>(index));
  --cached_count_;
  // Zeroing the handle leaves index 0, so later lookups through this buffer find no cached value.
  rtl::StoreLE32(slot + kHandleOffset, 0);
}

void TQVXDiskBlobManager::CheckCacheReleased() const {
  // cached_count_ goes up in NewCachedBlob and down in FreeCachedBlob, so a nonzero count means
  // some record buffer still names a cache entry.
  if (cached_count_ != 0) throw EQVXException(20150, "Blob cache not released");
}

void TQVXDiskBlobManager::LoadBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no) {
  TQVXBlobRef ref;
  // Loads nothing when a value is already cached, so a modified cached value is never overwritten
  // by the stored one.
  if (GetBlobRef(record_buffer, field_no, ref) != nullptr || !ref.NamesStoredValue()) return;
  TQVXCachedBlob& blob = NewCachedBlob(record_buffer, field_no);
  // If ReadBlob throws, the guard force-frees the new entry. That leaves no half-filled value and
  // clears the handle.
  rtl::ScopeGuard free_blob([&] { FreeCachedBlob(record_buffer, field_no, true); });
  ReadBlob(session_id, blob, ref);
  free_blob.Dismiss();
}

void TQVXDiskBlobManager::FlushBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no) {
  TQVXBlobRef ref;
  TQVXCachedBlob* blob = GetBlobRef(record_buffer, field_no, ref);
  if (blob == nullptr || !blob->Modified) return;
  // The new value first: a failing write leaves the stored value and the cached one in place.
  TQVXBlobRef new_ref;
  // A size of 0 leaves new_ref at its default, so the slot ends up naming no stored value.
  if (blob->BlobSize > 0) WriteBlob(session_id, *blob, new_ref);
  if (ref.NamesStoredValue()) DeleteBlob(session_id, ref);
  SetBlobRef(record_buffer, field_no, new_ref);
  // Modified is cleared before the free. The forced free would drop the entry anyway, but this
  // keeps the cached state consistent.
  blob->Modified = false;
  FreeCachedBlob(record_buffer, field_no, true);
}

void TQVXDiskBlobManager::FlushRecordBlobs(int32_t session_id, uint8_t* record_buffer) {
  for (const int32_t i : field_manager_.BlobFieldNos()) FlushBlob(session_id, record_buffer, i);
}

void TQVXDiskBlobManager::FreeStoredBlob(int32_t session_id, uint8_t* record_buffer, int32_t field_no) {
  BlobField(field_no);
  if (IsNull(record_buffer, field_no)) return;
  TQVXBlobRef ref;
  TQVXCachedBlob* blob = GetBlobRef(record_buffer, field_no, ref);
  // Only the stored copy is deleted. The cached entry and the reference in the buffer stay, and
  // clearing Modified lets a later unforced FreeCachedBlob drop the entry.
  if (ref.NamesStoredValue()) {
    TQVXBlobRef copy = ref;
    DeleteBlob(session_id, copy);
  }
  if (blob != nullptr) blob->Modified = false;
}

void TQVXDiskBlobManager::FreeRecordStoredBlobs(int32_t session_id, uint8_t* record_buffer) {
  for (const int32_t i : field_manager_.BlobFieldNos()) FreeStoredBlob(session_id, record_buffer, i);
}

void TQVXDiskBlobManager::ReadBlobToStream(int32_t session_id, uint8_t* record_buffer, int32_t field_no,
                                           TQVXBLOBDescriptor& descriptor, rtl::TStream& stream) {
  BlobField(field_no);
  // A null field gives zero counts and writes nothing to the stream.
  if (IsNull(record_buffer, field_no)) {
    descriptor.BlockCount = 0;
    descriptor.BLOBSize = 0;
    return;
  }
  LoadBlob(session_id, record_buffer, field_no);
  TQVXBlobRef ref;
  const TQVXCachedBlob* blob = GetBlobRef(record_buffer, field_no, ref);
  // After LoadBlob, a null result means the reference named no stored value and nothing was
  // cached.
  if (blob == nullptr) throw EQVXException(20162, "Cannot read BLOB field value");
  // StreamWriteChecked is given error code 20350 for a failed write.
  if (blob->Data.Size() > 0) StreamWriteChecked(blob->Data.Data(), blob->Data.Size(), stream, 20350);
  descriptor.BlockCount = blob->BlockCount;
  descriptor.BLOBSize = blob->BlobSize;
}

TQVXCachedBlob& TQVXDiskBlobManager::ReplaceCachedBlob(uint8_t* record_buffer, int32_t field_no) {
  // Forced, so any unflushed value in this slot is discarded before the new entry takes it.
  FreeCachedBlob(record_buffer, field_no, true);
  return NewCachedBlob(record_buffer, field_no);
}

void TQVXDiskBlobManager::StoreBlobStream(uint8_t* record_buffer, int32_t field_no,
                                          TQVXLocalBLOBStream& blob_stream) {
  // An unmodified stream leaves both the cache and the null flag as they are.
  if (!blob_stream.Modified()) return;
  rtl::TStream& underlying = blob_stream.Underlying();
  const int64_t stored_length = underlying.GetSize();
  // Sizes are capped at the memory manager's block limit, which also keeps the int32_t casts below
  // exact.
  if (stored_length < 0 || stored_length > TQVXMemoryManager::kMaxBlockSize) {
    throw EQVXException(20351, "BLOB value too large: %d bytes", {stored_length});
  }
  TQVXValueBuffer data;
  if (stored_length > 0) {
    data = TQVXValueBuffer(static_cast<int32_t>(stored_length));
    underlying.Seek(0, rtl::soBeginning);
    // The whole underlying stream is read from position 0 before the cache is touched, so a failed
    // read (20352) keeps the old cached value.
    StreamReadChecked(data.Data(), static_cast<int32_t>(stored_length), underlying, 20352);
  }
  // The null flag follows the BLOB stream's own size, not the stored length read above.
  const bool empty = blob_stream.GetSize() == 0;
  TQVXCachedBlob& blob = ReplaceCachedBlob(record_buffer, field_no);
  blob.BlockCount = static_cast<int32_t>(blob_stream.Data().Descriptor().BlockCount);
  blob.BlobSize = blob_stream.Data().Descriptor().BLOBSize;
  blob.Modified = true;
  blob.Data = std::move(data);
  SetNull(record_buffer, field_no, empty);
}

void TQVXDiskBlobManager::FreeBlobData(uint8_t* record_buffer, int32_t field_no, bool force) {
  if (record_buffer != nullptr) FreeCachedBlob(record_buffer, field_no, force);
}

void TQVXDiskBlobManager::GetBlobData(int32_t session_id, uint8_t* record_buffer, int32_t field_no,
                                      TQVXBLOBHeader& header, const uint8_t*& data) {
  BlobField(field_no);
  // The outputs are reset first, so a null field returns a zeroed header and a null data pointer.
  header = TQVXBLOBHeader{};
  data = nullptr;
  if (IsNull(record_buffer, field_no)) return;
  LoadBlob(session_id, record_buffer, field_no);
  TQVXBlobRef ref;
  const TQVXCachedBlob* blob = GetBlobRef(record_buffer, field_no, ref);
  if (blob == nullptr) throw EQVXException(20291, "Cannot read BLOB field value");
  header = TQVXBLOBHeader{blob->BlockCount, blob->BlobSize, blob->Data.Size()};
  // data points into the cache entry's buffer and is valid only until that entry is freed or
  // replaced.
  data = blob->Data.Data();
}

void TQVXDiskBlobManager::SetBlobData(int32_t session_id, uint8_t* record_buffer, int32_t field_no,
                                      const TQVXBLOBHeader& header, const uint8_t* data) {
  // A negative or oversized StoredSize is refused, and so is a nonzero size without data, before
  // any cached state changes.
  if (header.StoredSize < 0 || header.StoredSize > TQVXMemoryManager::kMaxBlockSize ||
      (header.StoredSize > 0 && data == nullptr)) {
    throw EQVXException(20353, "Invalid BLOB header: stored size %d", {header.StoredSize});
  }
  TQVXValueBuffer copy;
  if (header.StoredSize > 0) {
    copy = TQVXValueBuffer(static_cast<int32_t>(header.StoredSize));
    std::memcpy(copy.Data(), data, static_cast<size_t>(header.StoredSize));
  }
  SetBlobData(session_id, record_buffer, field_no, header, std::move(copy));
}

void TQVXDiskBlobManager::SetBlobData(int32_t session_id, uint8_t* record_buffer, int32_t field_no,
                                      const TQVXBLOBHeader& header, TQVXValueBuffer&& data) {
  // For example, StoredSize 10 with a 16-byte buffer copies the first 10 bytes into a new buffer.
  // That buffer's size matches, so the second call takes the path below without copying again.
  if (header.StoredSize != data.Size()) {
    // Fewer bytes than the buffer holds (bytes past a value stay behind) or a bad size: copied,
    // or refused, as given.
    SetBlobData(session_id, record_buffer, field_no, header, data.Data());
    return;
  }
  TQVXValueBuffer copy = std::move(data);
  TQVXCachedBlob& blob = ReplaceCachedBlob(record_buffer, field_no);
  blob.BlockCount = header.BlockCount;
  blob.BlobSize = header.BLOBSize;
  blob.Modified = true;
  blob.Data = std::move(copy);
  // The field is marked null exactly when no stored bytes are given.
  SetNull(record_buffer, field_no, header.StoredSize == 0);
}

void TQVXDiskBlobManager::EmptyBlobs(int32_t session_id) {
  DropAppendCount();
  // Tables without BLOB fields have no page index to walk, so only the append count is dropped.
  if (!field_manager_.HasBlobFields()) return;
  // Every value goes, so the small-value pages go whole, as the BLOB page index lists them,
  // instead of item by item; only a large value, which no index lists, is freed through the
  // record naming it (told apart while the index still lists every small page).
  const TQVXFieldDefs& defs = field_manager_.FieldDefs();
  const auto free_large_values = [&](const uint8_t* record, const TQVXRecordID&) {
    // A stored record begins with the null flags of a record buffer.
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      const TQVXFieldDef& def = *defs.GetFieldDef(i);
      if (!IsBlobFieldType(def.FieldType()) || IsNull(record, i)) continue;
      // Stored records hold the reference at StoredOffset, which is not the buffer offset that
      // BlobField uses.
      TQVXBlobRef ref = TQVXBlobRef::Load(record + def.StoredOffset());
      if (ref.NamesStoredValue() && NamesLargeValue(session_id, ref)) DeleteBlob(session_id, ref);
    }
    return true;
  };
  if (auto* records = dynamic_cast<TQVXDiskRecordManager*>(&record_manager_)) {
    // The references straight from the stored records, a page at a time.
    records->ForEachStoredRecord(session_id, free_large_values);
  } else {
    // Records are fetched one after another, with no index, starting before the first record, into
    // a zeroed buffer of RecordSize bytes. The loop stops at the first result other than frOK.
    std::vector<uint8_t> buffer(static_cast<size_t>(record_manager_.RecordSize()), 0);
    TQVXFetchRequest request;
    request.Mode = gmNext;
    request.IndexID = -1;
    request.BOF = 1;
    request.Buffer = buffer.data();
    for (record_manager_.FetchRecord(session_id, request); request.Result == frOK;
         record_manager_.FetchRecord(session_id, request)) {
      for (int32_t i = 0; i < defs.GetCount(); ++i) {
        if (!IsBlobFieldType(defs.GetFieldDef(i)->FieldType()) || IsNull(buffer.data(), i)) continue;
        TQVXBlobRef ref;
        // Only the reference it fills is used here; the returned cache pointer is ignored.
        GetBlobRef(buffer.data(), i, ref);
        if (ref.NamesStoredValue() && NamesLargeValue(session_id, ref)) DeleteBlob(session_id, ref);
      }
    }
  }
  // All page numbers are collected first so the index is not walked while its pages are removed.
  // The index is cleared only afterwards.
  std::vector<int32_t> small_pages;
  TQVXKeyPath place;
  for (bool more = blob_page_index_->GoFirst(session_id, place); more;
       more = blob_page_index_->GoNext(session_id, place)) {
    small_pages.push_back(blob_page_index_->GetPageNoAt(session_id, place));
  }
  for (int32_t page_no : small_pages) page_manager_.RemovePage(session_id, page_no);
  blob_page_index_->Clear(session_id);
}

void TQVXDiskBlobManager::DropBlobs(int32_t session_id) {
  DropAppendCount();
  if (!field_manager_.HasBlobFields()) return;
  // EmptyBlobs calls DropAppendCount again, which does no harm. DropPages then runs on an index
  // that has already been cleared.
  EmptyBlobs(session_id);
  blob_page_index_->DropPages(session_id);
}

}  // namespace qvx
