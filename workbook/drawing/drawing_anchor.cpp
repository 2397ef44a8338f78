/*
 * Setters of a drawing item's anchor: positions are range-checked and offsets become the fixed
 * fractions the anchor stores; every access goes through Shape(), which raises while the item has
 * no shape.
 */
#include "workbook/drawing/drawing_anchor.h"

#include <cmath>

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "workbook/common/xls_error.h"

namespace workbook {

namespace {

// most is inclusive: columns accept 0..255 and rows 0..65535.
uint16_t CheckedPosition(int32_t v, int32_t most) {
  if (v < 0 || v > most) throw rtl::ERangeError(rtl::Format("Anchor position %d out of range", {v}));
  return static_cast<uint16_t>(v);
}

// Clamps to 0..1 and scales, rounding halves to even: 0.25 of a column gives 256, and 2.5/256 of a
// row gives 2.5, stored as 2.
uint16_t OffsetUnits(double v, double units) {
  if (std::isnan(v) || v < 0) v = 0;
  if (v > 1) v = 1;
  // The current rounding mode is to nearest, halves to even.
  return static_cast<uint16_t>(std::nearbyint(v * units));
}

}  // namespace

void RaiseItemIndex(int32_t index) {
  throw rtl::ERangeError(rtl::Format("List index out of bounds (%d)", {index}));
}

TShapeClientAnchor& TDrwAnchor::Shape() const {
  if (shape_ == nullptr) throw EXLSError("The drawing item has no shape");
  return *shape_;
}

void TDrwAnchor::SetCol1(int32_t v) {
  Anchor().col1 = CheckedPosition(v, 255);
}
void TDrwAnchor::SetRow1(int32_t v) {
  Anchor().row1 = CheckedPosition(v, 65535);
}
void TDrwAnchor::SetCol2(int32_t v) {
  Anchor().col2 = CheckedPosition(v, 255);
}
void TDrwAnchor::SetRow2(int32_t v) {
  Anchor().row2 = CheckedPosition(v, 65535);
}
void TDrwAnchor::SetCol1Offset(double v) {
  Anchor().col1_offset = OffsetUnits(v, 1024);
}
void TDrwAnchor::SetRow1Offset(double v) {
  Anchor().row1_offset = OffsetUnits(v, 256);
}
void TDrwAnchor::SetCol2Offset(double v) {
  Anchor().col2_offset = OffsetUnits(v, 1024);
}
void TDrwAnchor::SetRow2Offset(double v) {
  Anchor().row2_offset = OffsetUnits(v, 256);
}

void TDrwAnchor::SetFlipHorizontal(bool v) {
  // Sets or clears only the flip bit, keeping the shape's other flags.
  Shape().SetFlags(v ? Shape().Flags() | kShapeFlipH : Shape().Flags() & ~kShapeFlipH);
}

void TDrwAnchor::SetFlipVertical(bool v) {
  Shape().SetFlags(v ? Shape().Flags() | kShapeFlipV : Shape().Flags() & ~kShapeFlipV);
}

}  // namespace workbook
