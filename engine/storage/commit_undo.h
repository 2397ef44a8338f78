#pragma once
// TQVXCommitUndo: what a commit overwrote in its database file, kept so that a commit that fails
// part way (a write, a sync or a size change refused by the disk) can put the file back as the
// last commit left it, instead of leaving it marked as needing repair.
//
// Attached to the file (TQVXDatabaseFile::AttachUndo) while the commit writes, it reads and
// keeps, before each write, the bytes the write is about to replace, and the file's size before
// its first change; before the file shrinks, the pages the commit removed that the cut takes
// with it (the other pages past the new end are free, and what they hold matters to no one).
// Two kinds of bytes are not kept. The header: the commit hands over the header it found, which
// goes back last. The pages the committing session added: no committed page refers to them, so
// what they hold is no part of the committed state (the session's rollback gives them back).
//
// PutBack writes over bytes the file holds, so a full disk does not stop it, except where the
// commit shrank the file: that part grows back first. The mark of a commit in progress (state 1)
// stays on the disk until every kept byte is back and synced: a crash in the middle of putting
// back still finds the mark and asks for repair. A put back that fails leaves the file as far as
// it got, still marked.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "engine/storage/database_file.h"
#include "engine/storage/database_header.h"

namespace qvx {

class TQVXCommitUndo final : public TQVXFileUndo {
 public:
  // header: the header as the last commit left it, at header_offset; pages start at
  // first_page_offset. added_pages and removed_pages: the committing session's. Attaches itself
  // to the file.
  TQVXCommitUndo(TQVXDatabaseFile& file, const TQVXDatabaseHeader& header, int64_t header_offset,
                 int64_t first_page_offset, int32_t page_size, const std::vector<int32_t>& added_pages,
                 const std::vector<int32_t>& removed_pages);
  // Detaches itself from the file.
  ~TQVXCommitUndo() override;
  TQVXCommitUndo(const TQVXCommitUndo&) = delete;
  TQVXCommitUndo& operator=(const TQVXCommitUndo&) = delete;

  // Called by the file before it writes count bytes at position: keeps the bytes that matter.
  // A read that fails raises with error_code (the write's), so that nothing is written that
  // could not be put back.
  void BeforeWrite(int64_t position, int64_t count, int32_t error_code) override;
  // Called by the file before it changes its size to size; error_code as for a write.
  void BeforeSetSize(int64_t size, int32_t error_code) override;

  // Puts the file back (see the file comment) and detaches. Raises the first error of the file;
  // the file is then as far as the put back got.
  void PutBack();

 private:
  struct TKept {
    int64_t position;
    int64_t count;
    size_t at;  // in bytes_
  };

  void Detach() noexcept;
  // The file's size before the commit changed it, asked at the first change.
  void LearnSize();
  void Keep(int64_t position, int64_t count, int32_t error_code);
  // The page a file position lies in; -1 before the first page.
  int64_t PageAt(int64_t position) const;
  // Whether the file holds exactly the bytes now (false when they cannot be read).
  bool Holds(int64_t position, const uint8_t* bytes, int64_t count);
  void WriteHeader(const TQVXDatabaseHeader& header);

  TQVXDatabaseFile* file_;
  bool attached_ = true;
  TQVXDatabaseHeader header_;
  int64_t header_offset_;
  int64_t first_page_offset_;
  int32_t page_size_;
  // Sorted: a commit of a bulk load names thousands of pages, and a sorted copy of the lists
  // costs less to make than a hash set of them.
  std::vector<int32_t> added_pages_;
  std::vector<int32_t> removed_pages_;
  int64_t original_size_ = -1;
  // How far the bytes from before the commit still reach (a size change may have cut them
  // short): past it there is nothing to keep.
  int64_t known_size_ = -1;
  bool touched_ = false;
  std::vector<TKept> kept_;
  std::set<std::pair<int64_t, int64_t>> kept_ranges_;  // each range is kept once, before its first write
  std::vector<uint8_t> bytes_;
};

}  // namespace qvx
