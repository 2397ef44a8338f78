#pragma once
// An item of a move/copy collection that is bound to a list of cell areas (a validation, a
// conditional format): the editing operations of copying, moving, deleting and inserting cells
// act on its areas.

#include <cstdint>

#include "workbook/sheets/cell_areas.h"
#include "workbook/sheets/collection_move_copy.h"

namespace workbook {

class TAreaBoundItem : public TCollectionItemMoveCopy {
 public:
  TCellAreas& Areas() { return areas_; }
  const TCellAreas& Areas() const { return areas_; }

  bool IntersectsArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const override {
    return areas_.Intersects(col1, row1, col2, row2);
  }
  void CopyArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                int32_t delta_row) override {
    areas_.CopyAreas(col1, row1, col2, row2, delta_col, delta_row);
  }
  void DeleteArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override {
    areas_.DeleteAreas(col1, row1, col2, row2);
  }
  void ClipArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override {
    areas_.ClipAreas(col1, row1, col2, row2);
  }
  void OffsetArea(int32_t delta_col, int32_t delta_row) override { areas_.OffsetAreas(delta_col, delta_row); }
  void MoveArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                int32_t delta_row) override {
    areas_.MoveAreas(col1, row1, col2, row2, delta_col, delta_row);
  }

 protected:
  TCellAreas areas_;
};

}  // namespace workbook
