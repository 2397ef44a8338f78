#pragma once
// TQVXPageController: the base of the objects that interpret a page's data (the B-tree pages);
// it forwards to the page it controls.

#include <cstdint>

#include "engine/storage/page.h"

namespace qvx {

class TQVXPageController {
 public:
  TQVXPageController() = default;
  explicit TQVXPageController(TQVXPage* page) : page_(page) {}
  virtual ~TQVXPageController() = default;

  TQVXPage* Page() const { return page_; }
  void SetPage(TQVXPage* page) { page_ = page; }

  void SetPageNo(int32_t page_no) { page_->SetPageNo(page_no); }
  int32_t GetPageNo() const { return page_->PageNo(); }
  int32_t GetPageSize() const { return page_->GetPageSize(); }
  void SetDirty(bool value) { page_->SetDirty(value); }
  uint8_t* GetPageData() const { return page_->GetData(); }
  int32_t GetPageDataSize() const { return page_->GetDataSize(); }
  void SetBufferSize(int32_t new_size) { page_->SetBufferSize(new_size); }

 private:
  TQVXPage* page_ = nullptr;  // not owned
};

}  // namespace qvx
