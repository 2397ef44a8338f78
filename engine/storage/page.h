#pragma once
// TQVXPage: one page in memory, a buffer of page size bytes with the common page header in
// front (when the manager has one) and its bookkeeping in the page cache: number, dirty flag,
// use count, the list it lives in and the session that took it last.

#include <cstdint>
#include <vector>

namespace qvx {

class TQVXPageBufferPool;
class TQVXPageManager;
class TQVXSortedPageList;

class TQVXPage {
 public:
  // Pages are made by their manager (TQVXPageManager::NewPage), which passes its sizes and the
  // pool its pages take their buffers from.
  TQVXPage(TQVXPageManager& page_manager, TQVXPageBufferPool& buffers, uint16_t page_size,
           uint16_t header_size);
  ~TQVXPage();
  TQVXPage(const TQVXPage&) = delete;
  TQVXPage& operator=(const TQVXPage&) = delete;

  TQVXPageManager& PageManager() const { return *page_manager_; }

  int32_t PageNo() const { return page_no_; }
  void SetPageNo(int32_t page_no) {
    page_no_ = page_no;
    layout_checked_ = false;
  }

  // The buffer, header first; nullptr until AllocBuffer.
  uint8_t* GetBuffer() const { return buffer_; }
  uint8_t* GetData() const { return buffer_ + GetHeaderSize(); }
  int32_t GetDataSize() const { return page_size_ - header_size_; }
  int32_t GetHeaderSize() const { return header_size_; }
  int32_t GetPageSize() const { return page_size_; }
  bool OwnsBuffer() const { return source_ != BufferSource::kBorrowed; }

  // A zero-filled buffer of page size bytes with the initial header values, from the buffers of
  // the page's manager (see TQVXPageBufferPool); after LeaveUnsetOnAlloc, zero-filled only
  // before the offset it named.
  void AllocBuffer();
  // Unset bytes: a new page whose writer gives the bytes of its buffer past a point piece by
  // piece, each piece filled whole at once (a record page's slots, a B-tree page's entries),
  // need not have its whole buffer zero-filled first and then written over. The next AllocBuffer
  // zero-fills only the bytes before offset; the writer names what it fills (GiveBytes,
  // NoteGivenUpTo), and the bytes from
  // UnsetFrom() on, never given since the buffer was taken, are zero-filled when the buffer
  // leaves the page: every write of a page to storage and every copy kept of its bytes calls
  // ZeroUnsetTail first, so no byte that the memory held before reaches a file.
  void LeaveUnsetOnAlloc(int32_t offset) { unset_on_alloc_ = offset; }
  // The page size when every byte holds what the page's writers gave it.
  int32_t UnsetFrom() const { return unset_from_; }
  // The size bytes at offset (from the buffer's start, within the page size), which the caller
  // fills whole at once: unset bytes before them are zero-filled, so that the unset ones stay
  // one run at the end.
  uint8_t* GiveBytes(int32_t offset, int32_t size) {
    const int32_t end = offset + size;
    if (end > unset_from_) {
      if (offset > unset_from_) ZeroUnsetBytesBefore(offset);
      unset_from_ = end;
    }
    return buffer_ + offset;
  }
  // The caller has written every byte before end (from the buffer's start): a writer that keeps
  // the bytes it holds in one run from the start tells where the run now ends.
  void NoteGivenUpTo(int32_t end) {
    if (end > unset_from_) unset_from_ = end < page_size_ ? end : page_size_;
  }
  void ZeroUnsetTail() {
    if (unset_from_ < page_size_) ZeroUnsetBytesToEnd();
  }
  // A buffer of page size bytes for a read that fills it whole: not zero-filled first, as a
  // reused page's buffer is not (see ResetForReuse).
  void AllocBufferForRead();
  // Makes a page that left its list a new page again (no number, clean, unused, no stamps)
  // keeping its own buffer, so that a page cache can read another page into it instead of
  // freeing one buffer and allocating another. The buffer keeps the old bytes: the read that
  // follows fills it whole, and a page whose read fails is never served.
  void ResetForReuse();
  void FreeBuffer();
  // Lets the page work on a buffer that someone else owns (at least page size bytes); the
  // page copies it before it grows it.
  void UseBorrowedBuffer(uint8_t* buffer);
  // Grows the buffer to new_size bytes keeping its contents, so that a B-tree page can hold
  // one entry too many until it is split. No buffer: "Invalid page buffer. Buffer is Nil"
  // (20038); new_size below the page size: "Invalid page modification" (20039).
  void SetBufferSize(int32_t new_size);

  bool Dirty() const { return dirty_; }
  // Marking the page changed also forgets its checked layout (see CheckedLayout).
  void SetDirty(bool dirty) {
    dirty_ = dirty;
    layout_checked_ = false;
  }
  int32_t UseCount() const { return use_count_; }
  int32_t SessionID() const { return session_id_; }
  TQVXSortedPageList* List() const { return list_; }
  bool Loaded() const { return loaded_; }
  // A read that filled the buffer anew forgets the checked layout and leaves no byte unset.
  void SetLoaded(bool loaded) {
    loaded_ = loaded;
    layout_checked_ = false;
    if (loaded) unset_from_ = page_size_;
  }
  bool MayBeEncrypted() const { return may_be_encrypted_; }
  void SetMayBeEncrypted(bool value) { may_be_encrypted_ = value; }

  // The table and its change stamp under which a session last validated this page. The page is
  // judged current later only against that same table's stamp: a page another process freed
  // and gave to a second table must not pass because the second table's stamp is equal.
  bool GetSessionStamp(int32_t session_id, int32_t& table_id, int32_t& stamp) const;
  void SetSessionStamp(int32_t session_id, int32_t table_id, int32_t stamp);

  // Where the items of a page of variable-length items lie, as one check of the whole page found
  // them, so that a reader of many items checks the page once instead of once per item. Every
  // event that may change the bytes forgets it: a read or reload into the buffer, another or a
  // grown buffer, reuse, a new number and SetDirty (which every writer calls). A writer through
  // GetData that does none of these must call ForgetCheckedLayout.
  struct TCheckedLayout {
    // Item number << 16 | offset of the item, ascending: the first item of a number comes first.
    std::vector<uint32_t> items;
    int32_t end_offset = 0;  // the offset after the last item
    uint16_t count = 0;
  };
  // nullptr while no check is remembered.
  const TCheckedLayout* CheckedLayout() const { return layout_checked_ ? &checked_layout_ : nullptr; }
  // The layout to fill during a check (its storage is reused), forgotten until SetLayoutChecked.
  TCheckedLayout& LayoutToCheck() {
    layout_checked_ = false;
    return checked_layout_;
  }
  void SetLayoutChecked() { layout_checked_ = true; }
  void ForgetCheckedLayout() { layout_checked_ = false; }

 private:
  friend class TQVXPageManager;
  friend class TQVXSortedPageList;

  // Where the buffer lives: the manager's buffers (the heap or a slot of its pool) give it back
  // when the page lets it go, a borrowed one stays with its owner.
  enum class BufferSource : uint8_t { kHeap, kPool, kBorrowed };

  void TakeBuffer(bool zeroed);
  void ZeroUnsetBytesBefore(int32_t offset);
  void ZeroUnsetBytesToEnd();

  struct SessionStamp {
    int32_t table_id = 0;
    int32_t stamp = 0;
    bool set = false;
  };

  TQVXPageManager* page_manager_;
  TQVXPageBufferPool* buffers_;
  uint16_t page_size_;
  uint16_t header_size_;
  int32_t page_no_ = -1;
  uint8_t* buffer_ = nullptr;
  // Where the bytes never given since the buffer was taken begin (see UnsetFrom), and where the
  // next AllocBuffer lets them begin.
  int32_t unset_from_ = 0;
  int32_t unset_on_alloc_ = 0;
  BufferSource source_ = BufferSource::kHeap;
  bool dirty_ = false;
  int32_t use_count_ = 0;
  TQVXSortedPageList* list_ = nullptr;
  int32_t session_id_ = 0;
  bool loaded_ = false;
  bool may_be_encrypted_ = true;
  std::vector<SessionStamp> session_stamps_;
  TCheckedLayout checked_layout_;
  bool layout_checked_ = false;

  // Place in its list's use order (kept by TQVXSortedPageList): the segment it stands in, and
  // the stamp of its entry into that segment.
  TQVXPage* lru_older_ = nullptr;
  TQVXPage* lru_newer_ = nullptr;
  uint64_t use_stamp_ = 0;
  uint64_t entry_stamp_ = 0;
  bool kept_segment_ = false;
};

}  // namespace qvx
