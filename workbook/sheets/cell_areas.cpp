/*
 * Keeps lists of rectangular cell areas and edits them for sheet operations. TBaseCellAreas holds
 * the list and the shared arithmetic: indexed access, overlap tests, normalizing, the bounding
 * area, and splitting an area around a hole into up to four pieces. TCellAreas deletes by
 * splitting, clips and offsets areas, and places copied or moved pieces. A placed piece either
 * joins an area it matches or first clears the spot it lands on. TSolidCellAreas only trims,
 * removes or moves an area whole and raises rather than split it. TMergedCells refuses overlaps
 * and writes its areas as records of as many as the record limit allows.
 */
#include "workbook/sheets/cell_areas.h"

#include <algorithm>
#include <string>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "workbook/common/cell_references.h"
#include "workbook/records/record_ids.h"
#include "workbook/records/record_writer.h"

namespace workbook {

// Narrows each corner to 16 bits and reorders them from column-first to the row-first order of
// TAreaRecord.
TAreaRecord TCellArea::GetArea() const {
  return {static_cast<uint16_t>(row1), static_cast<uint16_t>(row2), static_cast<uint16_t>(col1),
          static_cast<uint16_t>(col2)};
}

// Takes the row-first record back into column-first corners.
void TCellArea::SetArea(const TAreaRecord& area) {
  SetCorners(area.col1, area.row1, area.col2, area.row2);
}

// Moves all four corners by the deltas and keeps the result only when ClipAreaToSheet accepts it,
// so on false the area is untouched. For example, rows 2..8 moved by -5 come back as rows 0..3.
bool ShiftAndClamp(TCellArea& area, int32_t delta_col, int32_t delta_row) {
  TCellArea moved{area.col1 + delta_col, area.row1 + delta_row, area.col2 + delta_col, area.row2 + delta_row};
  if (!ClipAreaToSheet(moved.col1, moved.row1, moved.col2, moved.row2)) return false;
  area = moved;
  return true;
}

// An index outside 0..Count()-1 raises ERangeError naming the index.
TCellArea& TBaseCellAreas::Items(int32_t index) {
  if (index < 0 || index >= Count())
    throw rtl::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  return areas_[static_cast<size_t>(index)];
}

// Appends an area of default corners for the caller to fill.
TCellArea& TBaseCellAreas::Add() {
  areas_.push_back({});
  return areas_.back();
}

// Corners are stored as given, not normalized.
TCellArea& TBaseCellAreas::AddCorners(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  areas_.push_back({col1, row1, col2, row2});
  return areas_.back();
}

void TBaseCellAreas::Delete(int32_t index) {
  // Called only for its range check, so a bad index raises before anything is erased.
  Items(index);
  areas_.erase(areas_.begin() + index);
}

// False for an empty list.
bool TBaseCellAreas::Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
  return std::any_of(areas_.begin(), areas_.end(),
                     [&](const TCellArea& a) { return a.Overlaps(col1, row1, col2, row2); });
}

// c receives the common block of a and b even when they do not meet. The result says whether c is
// a real area, with its corners in order.
bool TBaseCellAreas::IntersectAreas(const TAreaRecord& a, const TAreaRecord& b, TAreaRecord& c) {
  c.row1 = std::max(a.row1, b.row1);
  c.col1 = std::max(a.col1, b.col1);
  c.row2 = std::min(a.row2, b.row2);
  c.col2 = std::min(a.col2, b.col2);
  return c.row1 <= c.row2 && c.col1 <= c.col2;
}

// Only corners are reordered; no area is merged or dropped.
void TBaseCellAreas::Normalize() {
  for (TCellArea& a : areas_) {
    if (a.col1 > a.col2) std::swap(a.col1, a.col2);
    if (a.row1 > a.row2) std::swap(a.row1, a.row2);
  }
}

TAreaRecord TBaseCellAreas::GetBoundingArea() const {
  // Starts inverted (first corners 0xFFFF, last corners 0) so the first area sets every corner. An
  // empty list returns this inverted bound.
  TAreaRecord bound{0xFFFF, 0, 0xFFFF, 0};
  for (const TCellArea& a : areas_) {
    bound.row1 = static_cast<uint16_t>(std::min<int32_t>(bound.row1, a.row1));
    bound.col1 = static_cast<uint16_t>(std::min<int32_t>(bound.col1, a.col1));
    bound.row2 = static_cast<uint16_t>(std::max<int32_t>(bound.row2, a.row2));
    bound.col2 = static_cast<uint16_t>(std::max<int32_t>(bound.col2, a.col2));
  }
  return bound;
}

// Callers pass a hole that overlaps the area. The bands above and below take the area's full
// width, while the left and right pieces take only the rows beside the hole, so no two pieces
// overlap. A hole covering the whole area gives no piece.
std::vector<TCellArea> TBaseCellAreas::SplitAround(int32_t index, const TCellArea& hole) const {
  const TCellArea& a = areas_.at(static_cast<size_t>(index));
  std::vector<TCellArea> pieces;
  int32_t middle_top = a.row1;
  int32_t middle_bottom = a.row2;
  if (a.row1 < hole.row1) {
    pieces.push_back({a.col1, a.row1, a.col2, hole.row1 - 1});
    middle_top = hole.row1;
  }
  if (a.row2 > hole.row2) {
    pieces.push_back({a.col1, hole.row2 + 1, a.col2, a.row2});
    middle_bottom = hole.row2;
  }
  if (a.col1 < hole.col1) pieces.push_back({a.col1, middle_top, hole.col1 - 1, middle_bottom});
  if (a.col2 > hole.col2) pieces.push_back({hole.col2 + 1, middle_top, a.col2, middle_bottom});
  return pieces;
}

// ---- TCellAreas ----------------------------------------------------------------------------

namespace {

// Stretches the span [low, high] of an area over the new span [first, last] when the new one
// ends in it or just before it (the area grows at its start), or starts in it or just after it
// (it grows at its end); false when the two spans are apart.
bool StretchSpan(int32_t first, int32_t last, int32_t& low, int32_t& high) {
  // For example, with low 5, high 9 and a new span 10..12: last (12) is past 9, but first (10) is
  // just after it, so high becomes 12. A span reaching past both ends matches neither case. A span
  // inside [low, high] is caught by the caller's containment check before this.
  if (last >= low - 1 && last <= high) {
    low = first;
    return true;
  }
  if (first >= low && first <= high + 1) {
    high = last;
    return true;
  }
  return false;
}

// The parts of the areas that lie in the block (col1, row1)-(col2, row2).
std::vector<TCellArea> OverlapsIn(const std::vector<TCellArea>& areas, int32_t col1, int32_t row1,
                                  int32_t col2, int32_t row2) {
  // Each overlapping area is clipped to the block, in list order. The result is a separate copy,
  // so the list can change while the pieces are placed.
  std::vector<TCellArea> overlaps;
  for (const TCellArea& a : areas) {
    if (a.Overlaps(col1, row1, col2, row2)) {
      overlaps.push_back(
          {std::max(a.col1, col1), std::max(a.row1, row1), std::min(a.col2, col2), std::min(a.row2, row2)});
    }
  }
  return overlaps;
}

}  // namespace

// Only the first matching area changes, and the grown area is not joined with its neighbours. The
// result is also true when the block is already inside an area, which is left as it is.
bool TCellAreas::MergeInto(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  for (TCellArea& a : areas_) {
    if (col1 >= a.col1 && col2 <= a.col2 && row1 >= a.row1 && row2 <= a.row2) return true;
    // An area of the same columns grows by rows, one of the same rows by columns.
    if (col1 == a.col1 && col2 == a.col2 && StretchSpan(row1, row2, a.row1, a.row2)) return true;
    if (row1 == a.row1 && row2 == a.row2 && StretchSpan(col1, col2, a.col1, a.col2)) return true;
  }
  return false;
}

// Areas that miss the hole keep their order, and the pieces of the cut areas are appended after
// them.
void TCellAreas::DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  const TCellArea hole{col1, row1, col2, row2};
  std::vector<TCellArea> kept;
  std::vector<TCellArea> pieces;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!areas_[static_cast<size_t>(i)].Overlaps(col1, row1, col2, row2)) {
      kept.push_back(areas_[static_cast<size_t>(i)]);
      continue;
    }
    for (const TCellArea& piece : SplitAround(i, hole)) pieces.push_back(piece);
  }
  kept.insert(kept.end(), pieces.begin(), pieces.end());
  areas_ = std::move(kept);
}

// Areas outside the block are dropped; the rest are trimmed to it.
void TCellAreas::ClipAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  std::vector<TCellArea> kept;
  for (const TCellArea& a : areas_) {
    if (!a.Overlaps(col1, row1, col2, row2)) continue;
    kept.push_back(
        {std::max(a.col1, col1), std::max(a.row1, row1), std::min(a.col2, col2), std::min(a.row2, row2)});
  }
  areas_ = std::move(kept);
}

// An area is dropped when ShiftAndClamp rejects its shifted corners.
void TCellAreas::OffsetAreas(int32_t delta_col, int32_t delta_row) {
  std::vector<TCellArea> kept;
  for (TCellArea a : areas_) {
    if (ShiftAndClamp(a, delta_col, delta_row)) kept.push_back(a);
  }
  areas_ = std::move(kept);
}

void TCellAreas::Place(TCellArea area, int32_t delta_col, int32_t delta_row) {
  // A piece shifted off the sheet is lost.
  if (!ShiftAndClamp(area, delta_col, delta_row)) return;
  if (MergeInto(area.col1, area.row1, area.col2, area.row2)) return;
  // Clears the place first so the new area does not overlap what was there.
  DeleteAreas(area.col1, area.row1, area.col2, area.row2);
  areas_.push_back(area);
}

void TCellAreas::CopyAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                           int32_t delta_row) {
  // The pieces are collected before placing, so a copy placed inside the block is not copied
  // again.
  const std::vector<TCellArea> overlaps = OverlapsIn(areas_, col1, row1, col2, row2);
  for (const TCellArea& o : overlaps) Place(o, delta_col, delta_row);
}

void TCellAreas::MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                           int32_t delta_row) {
  const std::vector<TCellArea> overlaps = OverlapsIn(areas_, col1, row1, col2, row2);
  // The source block is cleared before the pieces are placed at their destination. Pieces that
  // land back in the block are kept.
  DeleteAreas(col1, row1, col2, row2);
  for (const TCellArea& o : overlaps) Place(o, delta_col, delta_row);
}

// ---- TSolidCellAreas -------------------------------------------------------------------------

void TSolidCellAreas::DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  // An overlapped area may lose one side or vanish, but it is never split into more than one
  // piece.
  const TCellArea hole{col1, row1, col2, row2};
  std::vector<TCellArea> result;
  for (int32_t i = 0; i < Count(); ++i) {
    const TCellArea& a = areas_[static_cast<size_t>(i)];
    if (!a.Overlaps(col1, row1, col2, row2)) {
      result.push_back(a);
      continue;
    }
    const std::vector<TCellArea> pieces = SplitAround(i, hole);
    // The throw comes before areas_ is replaced, so the list stays as it was.
    if (pieces.size() > 1) throw rtl::Exception("Can not change part of a merged cell");
    if (pieces.size() == 1) result.push_back(pieces[0]);
  }
  areas_ = std::move(result);
}

void TSolidCellAreas::MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                                int32_t delta_row) {
  // All corner checks run before any edit, so a refused move changes nothing.
  for (const TCellArea& a : areas_) {
    if (a.ContainsInside(col1, row1) || a.ContainsInside(col2, row1) || a.ContainsInside(col1, row2) ||
        a.ContainsInside(col2, row2)) {
      throw rtl::Exception("Can not change part of a merged cell");
    }
  }
  std::vector<TCellArea> result;
  for (TCellArea a : areas_) {
    // Each edge moves when its coordinate lies in the block's range on that axis. For example,
    // with columns 0..5, block columns 5..8 and a delta of 2, col2 moves from 5 to 7 and col1
    // stays at 0.
    if (a.col1 >= col1 && a.col1 <= col2) a.col1 += delta_col;
    if (a.col2 >= col1 && a.col2 <= col2) a.col2 += delta_col;
    if (a.row1 >= row1 && a.row1 <= row2) a.row1 += delta_row;
    if (a.row2 >= row1 && a.row2 <= row2) a.row2 += delta_row;
    // An area whose edges crossed is dropped.
    if (a.col2 >= a.col1 && a.row2 >= a.row1) result.push_back(a);
  }
  areas_ = std::move(result);
}

// ---- TMergedCells ----------------------------------------------------------------------------

TCellArea& TMergedCells::AddCorners(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  // The overlap test takes the corners in order, but the area is stored as given.
  if (Intersects(std::min(col1, col2), std::min(row1, row2), std::max(col1, col2), std::max(row1, row2))) {
    throw rtl::Exception("Merged areas must not overlap");
  }
  return TBaseCellAreas::AddCorners(col1, row1, col2, row2);
}

void TMergedCells::CopyAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                             int32_t delta_row) {
  // Whole areas that touch the block are copied, not their clipped parts, and copies shifted off
  // the sheet are dropped.
  std::vector<TCellArea> copies;
  for (TCellArea a : areas_) {
    if (a.Overlaps(col1, row1, col2, row2) && ShiftAndClamp(a, delta_col, delta_row)) copies.push_back(a);
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    const TCellArea& c = copies[i];
    // Each copy is checked against the existing areas and against the copies before it. Any clash
    // raises before anything is added.
    const bool clash =
        Intersects(c.col1, c.row1, c.col2, c.row2) ||
        std::any_of(copies.begin(), copies.begin() + static_cast<std::ptrdiff_t>(i),
                    [&](const TCellArea& o) { return o.Overlaps(c.col1, c.row1, c.col2, c.row2); });
    if (clash) throw rtl::Exception("Merged areas must not overlap");
  }
  areas_.insert(areas_.end(), copies.begin(), copies.end());
}

void TMergedCells::WriteRecords(TExcelVersion version, TRecordWriter& writer) const {
  // Nothing is written below Excel 97 or for an empty list.
  if (version < xvExcel97 || areas_.empty()) return;
  // Two bytes of count, then eight bytes per area. With a limit of 8224 that is (8224 - 2) / 8 =
  // 1027 areas per record.
  const size_t per_record = static_cast<size_t>((writer.MaxRecordData() - 2) / 8);
  for (size_t first = 0; first < areas_.size(); first += per_record) {
    const size_t n = std::min(per_record, areas_.size() - first);
    writer.Begin(kIdMergedCells);
    writer.Word(static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) {
      const TCellArea& a = areas_[first + i];
      // Each area is written rows first, then columns, each as first and last.
      writer.Word(static_cast<uint16_t>(a.row1))
          .Word(static_cast<uint16_t>(a.row2))
          .Word(static_cast<uint16_t>(a.col1))
          .Word(static_cast<uint16_t>(a.col2));
    }
    writer.Finish();
  }
}

}  // namespace workbook
