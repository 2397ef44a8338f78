#include "engine/storage/commit_undo.h"

#include <algorithm>
#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/storage/database_file.h"

namespace qvx {
namespace {

std::vector<int32_t> SortedCopy(const std::vector<int32_t>& pages) {
  std::vector<int32_t> sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

bool Contains(const std::vector<int32_t>& sorted, int32_t page_no) {
  return std::binary_search(sorted.begin(), sorted.end(), page_no);
}

}  // namespace

TQVXCommitUndo::TQVXCommitUndo(TQVXDatabaseFile& file, const TQVXDatabaseHeader& header,
                               int64_t header_offset, int64_t first_page_offset, int32_t page_size,
                               const std::vector<int32_t>& added_pages,
                               const std::vector<int32_t>& removed_pages)
    : file_(&file),
      header_(header),
      header_offset_(header_offset),
      first_page_offset_(first_page_offset),
      page_size_(page_size),
      added_pages_(SortedCopy(added_pages)),
      removed_pages_(SortedCopy(removed_pages)) {
  file_->AttachUndo(this);
}

TQVXCommitUndo::~TQVXCommitUndo() {
  Detach();
}

void TQVXCommitUndo::Detach() noexcept {
  if (!attached_) return;
  attached_ = false;
  file_->AttachUndo(nullptr);
}

void TQVXCommitUndo::LearnSize() {
  if (original_size_ < 0) original_size_ = known_size_ = file_->GetSize();
}

int64_t TQVXCommitUndo::PageAt(int64_t position) const {
  return position < first_page_offset_ ? -1 : (position - first_page_offset_) / page_size_;
}

void TQVXCommitUndo::BeforeSetSize(int64_t size, int32_t error_code) {
  touched_ = true;
  LearnSize();
  // A cut takes pages of the committed state with it only where the commit removed them.
  for (int64_t at = std::max(size, first_page_offset_); at < known_size_;) {
    const int64_t page = PageAt(at);
    const int64_t page_end = std::min(first_page_offset_ + (page + 1) * page_size_, known_size_);
    const auto page_no = static_cast<int32_t>(page);
    if (Contains(removed_pages_, page_no) && !Contains(added_pages_, page_no))
      Keep(at, page_end - at, error_code);
    at = page_end;
  }
  known_size_ = std::min(known_size_, size);
}

void TQVXCommitUndo::BeforeWrite(int64_t position, int64_t count, int32_t error_code) {
  touched_ = true;
  LearnSize();
  const int64_t end = std::min(position + count, known_size_);
  const int64_t header_end = header_offset_ + TQVXDatabaseHeader::kSize;
  for (int64_t at = position; at < end;) {
    // The stretch of one kind that at starts: before the header, the header, the blocks after
    // it, or one page.
    int64_t stretch_end = end;
    bool keep = true;
    if (at < header_offset_) {
      stretch_end = header_offset_;
    } else if (at < header_end) {
      stretch_end = header_end;
      keep = false;
    } else if (at < first_page_offset_) {
      stretch_end = first_page_offset_;
    } else {
      const int64_t page = PageAt(at);
      stretch_end = first_page_offset_ + (page + 1) * page_size_;
      keep = !Contains(added_pages_, static_cast<int32_t>(page));
    }
    stretch_end = std::min(stretch_end, end);
    if (keep) Keep(at, stretch_end - at, error_code);
    at = stretch_end;
  }
}

void TQVXCommitUndo::Keep(int64_t position, int64_t count, int32_t error_code) {
  // A range written again keeps the bytes from before its first write.
  if (!kept_ranges_.emplace(position, count).second) return;
  const size_t at = bytes_.size();
  bytes_.resize(at + static_cast<size_t>(count));
  file_->ReadBufferEx(bytes_.data() + at, error_code, position, count);
  kept_.push_back({position, count, at});
}

bool TQVXCommitUndo::Holds(int64_t position, const uint8_t* bytes, int64_t count) {
  std::vector<uint8_t> now(static_cast<size_t>(count));
  return file_->ReadBuffer(now.data(), position, count) &&
         std::memcmp(now.data(), bytes, static_cast<size_t>(count)) == 0;
}

void TQVXCommitUndo::WriteHeader(const TQVXDatabaseHeader& header) {
  file_->WriteBuffer(header.Bytes(), 10462, header_offset_, TQVXDatabaseHeader::kSize);
}

void TQVXCommitUndo::PutBack() {
  Detach();
  if (!touched_) return;
  // Only what differs from the file now goes back: a write the disk refused whole changed
  // nothing, and a file whose every kept byte is in place needs no more than its header.
  std::vector<const TKept*> changed;
  for (const TKept& kept : kept_) {
    if (!Holds(kept.position, bytes_.data() + kept.at, kept.count)) changed.push_back(&kept);
  }
  const bool resized = original_size_ >= 0 && file_->GetSize() != original_size_;
  if (!changed.empty() || resized) {
    // The mark of a commit in progress is on the disk before the first byte goes back: the
    // commit may have got as far as marking the file consistent.
    TQVXDatabaseHeader committing = header_;
    committing.SetState(kStateCommitting);
    if (!Holds(header_offset_, committing.Bytes(), TQVXDatabaseHeader::kSize)) {
      WriteHeader(committing);
      file_->FlushFileBuffers();
    }
    // The size first: every kept byte lies inside the file's size of before, and writing it
    // back must not grow the file.
    if (resized) file_->SetSize(original_size_);
    // In the reverse order of the writes: every byte ends as it was before the first of them.
    for (auto kept = changed.rbegin(); kept != changed.rend(); ++kept)
      file_->WriteBuffer(bytes_.data() + (*kept)->at, 10469, (*kept)->position, (*kept)->count);
    // Every byte is back on the disk before the mark goes.
    file_->FlushFileBuffers();
  }
  if (Holds(header_offset_, header_.Bytes(), TQVXDatabaseHeader::kSize)) return;
  WriteHeader(header_);
  try {
    file_->FlushFileBuffers();
  } catch (const EQVXException&) {
    // The file holds the last commit's state, pages synced: a crash before a later sync finds
    // the header either as it is now or still marked, and a marked file asks for repair, which
    // finds nothing amiss. Nothing here calls for refusing later commits.
  }
}

}  // namespace qvx
