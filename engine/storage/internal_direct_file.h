#pragma once
// TQVXInternalDBDirectAccessFile: a fixed-size internal file whose bytes are read, written and
// byte-locked in the database file itself, bypassing the page cache and every transaction.
// Processes sharing a database coordinate through the byte locks on such files (the sessions
// file and the tables' locks files). Its pages are stored plain, never enciphered, because
// other processes read and lock them byte by byte.
//
// It is created and deleted through the system session (-2), whose commit publishes the pages;
// after that its bytes live only in the file. Byte 0 of the start page (the first byte of its
// page header) carries the whole-file lock that serialises multi-byte operations.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/storage/disk_page_manager.h"

namespace qvx {

class TQVXInternalDBDirectAccessFile {
 public:
  TQVXInternalDBDirectAccessFile(TQVXDiskPageManager& page_manager, uint16_t page_type);

  int32_t StartPageNo() const { return start_page_; }
  bool IsOpen() const { return start_page_ != -1; }
  // Positions below the bound can be addressed: the stored size, or the whole first page's
  // data when the file has one page.
  int32_t SizeBound() const { return size_bound_; }
  const std::vector<int32_t>& Chain() const { return chain_; }

  // Adds the pages for size bytes to the system session's dirty list (the caller commits it)
  // and leaves the file open on them. Error: an open file (20157).
  void CreateFile(int32_t size);
  // Queues the chain's pages for removal in the system session and closes the file;
  // start_page_no -1 deletes the open file.
  void DeleteFile(int32_t start_page_no);
  // Opens the file and collects its chain from the page headers in the file. A chain that is
  // cut, loops or leaves the file raises 10495; a damaged header 10496.
  void OpenFile(int32_t start_page_no);
  void CloseFile();

  // The stored size, read from the start page in the file.
  int32_t GetSize();
  // The stored size as OpenFile read it: what the opener sizes its slots by, without reading
  // the start page again.
  int32_t OpenedSize() const { return opened_size_; }
  // Errors: a position beyond the size bound or bytes beyond the chain "Seek position bigger
  // then file size. FileSize=%d. Position=%d" (20159); a write past the stored size
  // "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d" (20158).
  void DirectReadBuffer(void* buffer, int32_t count, int32_t position);
  void DirectWriteBuffer(const void* buffer, int32_t count, int32_t position);

  bool LockFile();
  bool UnlockFile();
  bool LockByte(int32_t position);
  bool UnlockByte(int32_t position);
  bool IsByteLocked(int32_t position);
  // Locks count bytes from position with one lock per page they lie on, which other handles
  // see exactly as count byte locks; all or none are taken. UnlockRegion releases such a
  // region (every piece is tried; false when any was not held).
  bool LockRegion(int32_t position, int32_t count);
  bool UnlockRegion(int32_t position, int32_t count);
  // Whether any byte of the region is locked by anyone (this process's other locks included);
  // false for count <= 0.
  bool IsRegionLocked(int32_t position, int32_t count);

  // The 40-byte page header from the file. With skip_first_byte the first byte (the start
  // page's whole-file lock byte) is not read and left 0. Error: a page of another type
  // "Invalid PageType found: %d but wanted: %d" (20155).
  void ReadPageHeader(int32_t page_no, uint8_t* header, bool skip_first_byte);
  // Chain index and offset within the page (header included) of a stream position.
  void SeekPosition(int32_t position, int32_t& chain_index, int32_t& offset) const;

 private:
  void RequireOpen(const char* operation) const;
  // Checks that count bytes from position lie in the chain; returns the first place.
  void LocateRange(int32_t position, int32_t count, int32_t& chain_index, int32_t& offset) const;
  // The page and the offset within it (header included) of the byte at position.
  std::pair<int32_t, int32_t> BytePlace(int32_t position) const;
  template <class Step>
  void ForEachPiece(int32_t position, int32_t count, Step step);

  // The stored size in a header read from the file; raises 10496 when the header is damaged.
  int32_t CheckedStoredSize(const uint8_t* header_bytes) const;
  // Error: a page of another type (20155).
  void CheckPageType(const uint8_t* header) const;

  TQVXDiskPageManager* page_manager_;
  uint16_t page_type_;
  int32_t start_page_ = -1;
  int32_t size_bound_ = 0;
  int32_t opened_size_ = 0;
  std::vector<int32_t> chain_;
};

}  // namespace qvx
