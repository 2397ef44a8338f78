#pragma once
// Where a step of a record walk (TQVXDiskRecordManager reading the record it stands on, or
// stepping forward to the next) takes its record page from, so that a walk from call to call and
// a walk within one call share each step. A source gives one page at a time: Take answers the
// page in use for the step, Put gives it up before the step reads the record page index, takes
// another page or raises. What a step reads and reports is the same from either source.
//
// TQVXPagePerRead: the page is got from the page manager for the one step and put back when the
// step ends, also on an error.
// TQVXPageFromHold: the page stays in a TQVXRecordPageHold from one step to the next within one
// call, and is taken anew only where the hold does not serve (see TQVXRecordPageHold for when it
// does); Put lets the held page go. The hold outlives the source.

#include <cstdint>

#include "engine/storage/page_manager.h"
#include "engine/table/record_manager.h"
#include "engine/table/record_page_hold.h"

namespace qvx {

class TQVXPagePerRead {
 public:
  explicit TQVXPagePerRead(TQVXPageManager& manager) : manager_(manager) {}
  ~TQVXPagePerRead() {
    if (page_ == nullptr) return;
    try {
      manager_.PutPage(page_);
    } catch (...) {  // a destructor never throws; PutPage only refuses pages not in use
    }
  }
  TQVXPagePerRead(const TQVXPagePerRead&) = delete;
  TQVXPagePerRead& operator=(const TQVXPagePerRead&) = delete;

  // A step takes one page at a time: it puts the page it read before it takes another.
  TQVXPage& Take(int32_t session_id, int32_t page_no, uint16_t page_type) {
    page_ = manager_.GetPage(session_id, page_no, page_type, true);
    return *page_;
  }
  void Put() {
    TQVXPage* page = page_;
    page_ = nullptr;
    if (page != nullptr) manager_.PutPage(page);
  }

 private:
  TQVXPageManager& manager_;
  TQVXPage* page_ = nullptr;
};

class TQVXPageFromHold {
 public:
  // records: the manager whose generation the hold is checked against.
  TQVXPageFromHold(TQVXPageManager& manager, const TQVXBaseRecordManager& records, TQVXRecordPageHold& hold)
      : manager_(manager), records_(records), hold_(hold) {}
  TQVXPageFromHold(const TQVXPageFromHold&) = delete;
  TQVXPageFromHold& operator=(const TQVXPageFromHold&) = delete;

  TQVXPage& Take(int32_t session_id, int32_t page_no, uint16_t page_type) {
    if (hold_.Serves(session_id, page_no, records_.Generation(), manager_.SessionEndCount())) {
      return *hold_.Page();
    }
    return TakeIntoHold(session_id, page_no, page_type);
  }
  void Put() { hold_.Release(); }

 private:
  // The page got anew as TQVXPagePerRead gets it, the one held before given back first.
  TQVXPage& TakeIntoHold(int32_t session_id, int32_t page_no, uint16_t page_type) {
    hold_.Release();
    TQVXPage* page = manager_.GetPage(session_id, page_no, page_type, true);
    hold_.Take(manager_, page, session_id, records_.Generation(), manager_.SessionEndCount());
    return *page;
  }

  TQVXPageManager& manager_;
  const TQVXBaseRecordManager& records_;
  TQVXRecordPageHold& hold_;
};

}  // namespace qvx
