#pragma once
// A page taken from a page manager and given back (PutPage) when the holder goes out of scope,
// also when an error leaves the scope: pages taken from the manager are always returned.

#include "engine/storage/page_manager.h"

namespace qvx {

class THeldPage {
 public:
  THeldPage(TQVXPageManager& manager, TQVXPage* page) : manager_(&manager), page_(page) {}
  ~THeldPage() {
    if (page_ == nullptr) return;
    try {
      manager_->PutPage(page_);
    } catch (...) {  // a destructor never throws; PutPage only refuses pages not in use
    }
  }
  THeldPage(const THeldPage&) = delete;
  THeldPage& operator=(const THeldPage&) = delete;

  TQVXPage* operator->() const { return page_; }
  TQVXPage& operator*() const { return *page_; }
  TQVXPage* Get() const { return page_; }
  // Gives the page back now.
  void Put() {
    TQVXPage* page = page_;
    page_ = nullptr;
    if (page != nullptr) manager_->PutPage(page);
  }

 private:
  TQVXPageManager* manager_;
  TQVXPage* page_;
};

}  // namespace qvx
