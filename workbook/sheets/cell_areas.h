#pragma once
// Cell areas: rectangles of cells by first and last column and row, in collections with the
// editing operations that copying, moving, deleting and inserting cells need. TCellAreas serves
// the area lists of validations and conditional formats; TSolidCellAreas keeps areas whole;
// TMergedCells is a sheet's merged areas, written as MERGEDCELLS records.

#include <cstdint>
#include <vector>

#include "workbook/common/excel_types.h"

namespace workbook {

class TRecordWriter;

// The form that areas are passed around and stored in: rows first.
struct TAreaRecord {
  uint16_t row1 = 0, row2 = 0, col1 = 0, col2 = 0;
  friend bool operator==(const TAreaRecord&, const TAreaRecord&) = default;
};

struct TCellArea {
  int32_t col1 = 0, row1 = 0, col2 = 0, row2 = 0;

  TAreaRecord GetArea() const;
  void SetArea(const TAreaRecord& area);
  void SetCorners(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
    col1 = c1, row1 = r1, col2 = c2, row2 = r2;
  }
  // Strictly inside.
  bool ContainsInside(int32_t col, int32_t row) const {
    return col1 < col && col < col2 && row1 < row && row < row2;
  }
  bool Overlaps(int32_t c1, int32_t r1, int32_t c2, int32_t r2) const {
    return col1 <= c2 && c1 <= col2 && row1 <= r2 && r1 <= row2;
  }
  friend bool operator==(const TCellArea&, const TCellArea&) = default;
};

class TBaseCellAreas {
 public:
  virtual ~TBaseCellAreas() = default;

  int32_t Count() const { return static_cast<int32_t>(areas_.size()); }
  // Raises rtl::ERangeError for an index outside the list.
  TCellArea& Items(int32_t index);
  const std::vector<TCellArea>& Areas() const { return areas_; }
  TCellArea& Add();
  virtual TCellArea& AddCorners(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
  TCellArea& AddArea(const TAreaRecord& area) {
    return AddCorners(area.col1, area.row1, area.col2, area.row2);
  }
  void Delete(int32_t index);
  void Clear() { areas_.clear(); }

  bool Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;
  static bool IntersectAreas(const TAreaRecord& a, const TAreaRecord& b, TAreaRecord& c);
  void Normalize();
  // From 0xFFFF / 0 widened over every area; an empty list leaves first above last.
  TAreaRecord GetBoundingArea() const;
  // The parts of area index outside hole: at most four, in band order.
  std::vector<TCellArea> SplitAround(int32_t index, const TCellArea& hole) const;

  virtual void CopyAreas(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
  virtual void DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
  virtual void ClipAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
  virtual void OffsetAreas(int32_t delta_col, int32_t delta_row) = 0;
  virtual void MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                         int32_t delta_row) = 0;

 protected:
  std::vector<TCellArea> areas_;
};

class TCellAreas : public TBaseCellAreas {
 public:
  // True when the rectangle was absorbed by an area (inside it, or extending it along a side).
  bool MergeInto(int32_t col1, int32_t row1, int32_t col2, int32_t row2);

  void CopyAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                 int32_t delta_row) override;
  void DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
  void ClipAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
  void OffsetAreas(int32_t delta_col, int32_t delta_row) override;
  void MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                 int32_t delta_row) override;

 private:
  void Place(TCellArea area, int32_t delta_col, int32_t delta_row);
};

class TSolidCellAreas : public TBaseCellAreas {
 public:
  // Raise "Can not change part of a merged cell" for a change that would split an area.
  void DeleteAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
  void ClipAreas(int32_t, int32_t, int32_t, int32_t) override {}
  void OffsetAreas(int32_t, int32_t) override {}
  void MoveAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                 int32_t delta_row) override;
};

class TMergedCells : public TSolidCellAreas {
 public:
  // Refuses an area that overlaps a merged area already there ("Merged areas must not overlap"):
  // two merged areas sharing a cell make a file that Excel reports as damaged.
  TCellArea& AddCorners(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
  // Whole copies of the overlapping areas, shifted and clamped; refused as a whole when a copy
  // would overlap a merged area.
  void CopyAreas(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t delta_col,
                 int32_t delta_row) override;
  // MERGEDCELLS records of at most (max_record_data - 2) / 8 areas; nothing below BIFF8.
  void WriteRecords(TExcelVersion version, TRecordWriter& writer) const;
};

// Shifts an area and cuts it to the sheet; false when nothing of it stays on the sheet.
bool ShiftAndClamp(TCellArea& area, int32_t delta_col, int32_t delta_row);

}  // namespace workbook
