#pragma once
// TQVXRecordPageHold: the record page a walk stands on, kept in use from one read of the walk to
// the next, within one call (a table scan or an index walk of a search) or from one step of a
// cursor to its next (the cursor's own hold, which its kept search plan reads through as well),
// so that the records of a page are read with the page taken from the page cache once instead of
// once per record.
//
// The hold is filled and trusted by the record manager alone (FetchHolding), which lets the page
// go when the walk reads from another page and, before it reads from a held page again, whenever
// anything could have changed what the page shows since it was taken: a change of the table's
// records (the record manager's generation, which also moves at a rollback or a reload of its
// counters), the end of any session's transaction (the page manager's count of them), a read of
// another session. While it holds a page the hold is registered with the page manager as a page
// holder (TQVXPageManager::TPageHolder): a commit, handover or rollback, or another session asking
// for the page, in the middle of a walk meets the page given back, as it would without the hold.
// The holder ends the walk with LetGo, at the latest when the hold goes out of scope (also on an
// error).

#include <cstdint>

#include "engine/storage/page_manager.h"

namespace qvx {

class TQVXRecordPageHold : private TQVXPageManager::TPageHolder {
 public:
  TQVXRecordPageHold() = default;
  ~TQVXRecordPageHold() { LetGo(); }
  TQVXRecordPageHold(const TQVXRecordPageHold&) = delete;
  TQVXRecordPageHold& operator=(const TQVXRecordPageHold&) = delete;

  TQVXPage* Page() const { return page_; }
  // Whether the hold has the page for the session, taken when the table's records were at
  // generation and the sessions' transactions had ended session_ends times.
  bool Serves(int32_t session_id, int32_t page_no, int64_t generation, uint64_t session_ends) const {
    return page_ != nullptr && session_id_ == session_id && page_->PageNo() == page_no &&
           generation_ == generation && session_ends_ == session_ends;
  }
  // Whether the hold has a page taken when the table's records were at generation.
  bool HeldAt(int64_t generation) const { return page_ != nullptr && generation_ == generation; }
  // Takes over a page got from manager (in use once more for the hold); a page held before
  // goes back first.
  void Take(TQVXPageManager& manager, TQVXPage* page, int32_t session_id, int64_t generation,
            uint64_t session_ends) {
    Release();
    if (manager_ != &manager) {
      LetGo();
      manager.AddPageHolder(*this);
      manager_ = &manager;
    }
    page_ = page;
    session_id_ = session_id;
    generation_ = generation;
    session_ends_ = session_ends;
  }
  // Gives the page back now.
  void Release() {
    TQVXPage* page = page_;
    page_ = nullptr;
    if (page != nullptr) manager_->PutPage(page);
  }
  // The walk ends: the page goes back and the page manager forgets the hold.
  void LetGo() noexcept {
    ReleaseQuietly();
    if (manager_ != nullptr) manager_->RemovePageHolder(*this);
    manager_ = nullptr;
  }

 private:
  bool GiveBackPage() noexcept override {
    if (page_ == nullptr) return false;
    ReleaseQuietly();
    return true;
  }
  void ReleaseQuietly() noexcept {
    try {
      Release();
    } catch (...) {  // PutPage only refuses a page not in use, and the hold's page is in use
    }
  }

  TQVXPageManager* manager_ = nullptr;
  TQVXPage* page_ = nullptr;
  int32_t session_id_ = -1;
  int64_t generation_ = 0;
  uint64_t session_ends_ = 0;
};

}  // namespace qvx
