#pragma once
// TQVXInternalDBTransactedAccessFile: a variable-size byte stream kept in a chain of pages of
// one page type and read and written as a whole through the page cache and a session's page
// lists, so that its changes become visible at the session's commit and vanish on rollback.
// The content may be stored compressed. The start page identifies the file; the engine's own
// structures (system directory, table list, a table's definitions and counters) are such files.
//
// The chain keeps its pages when the content shrinks; only DeleteFile gives them back. Every
// walk along a chain is bounded: a cut chain, a cycle or a header that claims more than the
// chain holds raises an engine error, never a hang or a read past what is stored.

#include <cstdint>
#include <vector>

#include "engine/compress/compression.h"
#include "engine/storage/page_manager.h"

namespace qvx {

// A file's content as its chain stores it: the stored (perhaps compressed) bytes and what the
// header says of them.
struct TQVXStoredContent {
  std::vector<uint8_t> Bytes;
  int32_t FileSize = 0;
  uint8_t Compression = 0;
};

class TQVXInternalDBTransactedAccessFile {
 public:
  // The page manager's pages must carry the page header (the chain is linked through it).
  TQVXInternalDBTransactedAccessFile(TQVXPageManager& page_manager, uint16_t page_type);

  int32_t StartPageNo() const { return start_page_; }
  bool IsOpen() const { return start_page_ != -1; }
  uint16_t PageType() const { return page_type_; }

  // A new empty file in the session's dirty list. Error: an open file
  // "Cannot create Internal file. File already exists. StartPageNo=%d" (30383).
  void CreateFile(int32_t session_id);
  // Sets the start page; -1 leaves it as it is.
  void OpenFile(int32_t start_page_no);
  void CloseFile() { start_page_ = -1; }
  // Queues every page of the chain for removal at the session's commit and closes the file.
  // start_page_no -1 deletes the open file.
  void DeleteFile(int32_t session_id, int32_t start_page_no);

  // The header of the start page and whether that page was just read from the file.
  // Error: a damaged header (10496).
  void GetSize(int32_t session_id, int32_t& stored_size, int32_t& file_size, uint8_t& compression,
               bool& loaded, bool synchronize);
  // The content's size: what a reader asks ReadFile for.
  int32_t GetFileSize(int32_t session_id);
  // The first size bytes of the content. Errors: size above the file size
  // "Cannot Read internal file. FileSize=%d. ReadSize=%d" (30387); a chain that ends before the
  // bytes are read (30388); a cycle in the chain (10495); a failed decompression, or one that
  // gives another size than the header says (20189).
  void ReadFile(int32_t session_id, void* buffer, int32_t size, bool synchronize);
  // The stored bytes and header, without unpacking them: a reader that keeps what it made of a
  // content knows it again by them. Errors as ReadFile's.
  void ReadStored(int32_t session_id, TQVXStoredContent& stored, bool synchronize);
  // The content of stored bytes (file_size of them once unpacked). Error: a failed
  // decompression, or one that gives another size (20189).
  static std::vector<uint8_t> Unpack(const std::vector<uint8_t>& stored, int32_t file_size,
                                     uint8_t compression);
  // Replaces the content with size bytes, compressed with the algorithm at the level unless
  // the algorithm is caNone. Empty content is stored uncompressed (no compressor makes an
  // empty stream). Errors: compression failed "Table file compression error" (20187).
  void WriteFile(int32_t session_id, const void* buffer, int32_t size, TQVXCompressionAlgorithm compression,
                 uint8_t level);
  // Lengthens the chain when stored_size needs more pages (reusing pages the chain kept) and
  // writes the header.
  void SetSize(int32_t session_id, int32_t stored_size, int32_t file_size, uint8_t compression);

 private:
  void RequireOpen(const char* operation) const;
  // Walks the chain from the start page over as many pages as count stored bytes need,
  // handing each page's share to copy(page data, bytes, bytes done before). Returns the bytes
  // walked: fewer only when the chain ends early while reading.
  // The stored_size bytes along the chain. Error: a chain that ends before them (30388).
  void ReadStoredChain(int32_t session_id, std::vector<uint8_t>& stored, int32_t stored_size,
                       bool synchronize);
  template <class Copy>
  int32_t WalkChain(int32_t session_id, int32_t count, bool writing, bool synchronize, Copy copy);

  TQVXPageManager* page_manager_;
  uint16_t page_type_;
  int32_t start_page_ = -1;
};

}  // namespace qvx
