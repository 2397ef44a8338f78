#pragma once
// The collection bases of the sheet's area-bound items (validations, conditional formats): every
// item answers the editing operations that copying, moving, deleting and inserting cells need,
// with the arguments of the cell-area operations (Col1, Row1, Col2, Row2, then DeltaCol,
// DeltaRow).

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rtl/exception.h"

namespace workbook {

class TCollectionItemMoveCopy {
 public:
  virtual ~TCollectionItemMoveCopy() = default;

  // True when one of the item's areas overlaps the rectangle.
  virtual bool IntersectsArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const = 0;
  virtual void CopyArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                        int32_t delta_row) = 0;
  virtual void DeleteArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
  virtual void ClipArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
  virtual void OffsetArea(int32_t delta_col, int32_t delta_row) = 0;
  virtual void MoveArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                        int32_t delta_row) = 0;
};

template <class TItem>
class TCollectionMoveCopy {
  static_assert(std::is_base_of_v<TCollectionItemMoveCopy, TItem>);

 public:
  TCollectionMoveCopy() = default;
  TCollectionMoveCopy(const TCollectionMoveCopy&) = delete;
  TCollectionMoveCopy& operator=(const TCollectionMoveCopy&) = delete;
  virtual ~TCollectionMoveCopy() = default;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises rtl::ERangeError for an index outside the list.
  TItem& Items(int32_t index) const {
    if (index < 0 || index >= Count()) {
      throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return *items_[static_cast<size_t>(index)];
  }
  void Delete(int32_t index) {
    Items(index);
    items_.erase(items_.begin() + index);
  }
  void Clear() { items_.clear(); }

 protected:
  TItem& Append(std::unique_ptr<TItem> item) {
    items_.push_back(std::move(item));
    return *items_.back();
  }

 private:
  std::vector<std::unique_ptr<TItem>> items_;
};

}  // namespace workbook
