#pragma once
// TCellStorage: the cells of one sheet in a sparse four-level table keyed by Row shl 8 or Col:
// the row's high byte, its low byte, the column's high and low four bits. Lookups and stores
// cost four index steps; a cache answers the common store-then-format of one cell; iteration
// runs in key order (row by row, columns ascending) and can collect runs of blank cells. Text
// cells are made by the storage itself, in its cell blocks.

#include <array>
#include <cstdint>
#include <memory>

#include "workbook/sheets/cell_blocks.h"
#include "workbook/sheets/cells.h"

namespace workbook {

class TCellStorage {
 public:
  TCellStorage();
  ~TCellStorage();
  TCellStorage(const TCellStorage&) = delete;
  TCellStorage& operator=(const TCellStorage&) = delete;

  // nullptr when nothing is stored there (or the key lies beyond row 65535).
  TCell* GetCell(uint32_t key);
  // Stores cell (owned from now on; may be null to remove). A cell stored over another takes
  // over the old cell's format, and the old cell is freed. A key beyond row 65535 raises
  // rtl::ERangeError.
  void SetCell(uint32_t key, std::unique_ptr<TCell> cell);
  // Stores a new text cell of the entry there, by the rules of SetCell; xf is a format use the
  // caller has counted already.
  TStringCell& SetTextCell(uint32_t key, TSSTEntry& entry, TCellFormats& formats, int32_t xf);

  void ResetIteration();
  // The next cell in key order, nullptr at the end.
  TCell* NextCell();
  // The blank cell right after the one NextCell returned last, within its row and before
  // column 255; nullptr when the run ends.
  TBlankCell* NextBlankInRun();

  // The number of cells stored.
  int64_t Count() const { return count_; }

  // Used area; all four 0 for a storage without cells. Read from where the cells are filed,
  // without visiting a cell.
  void CalcDimensions();
  int32_t FirstCol() const { return first_col_; }
  int32_t LastCol() const { return last_col_; }
  int32_t FirstRow() const { return first_row_; }
  int32_t LastRow() const { return last_row_; }

  void Clear();

 private:
  // Sixteen neighbouring cells of a row. A cell with its bit set in `placed` lives in the
  // storage's blocks and is only destroyed there; any other is owned as a heap object.
  struct Level4 {
    Level4() = default;
    ~Level4();
    Level4(const Level4&) = delete;
    Level4& operator=(const Level4&) = delete;
    // Destroys the cell at index (nothing there is fine); a placed cell's room goes back to blocks.
    void Dispose(int index, TCellBlocks& blocks) noexcept;
    TCell* operator[](int index) const { return cells[static_cast<size_t>(index)]; }

    std::array<TCell*, 16> cells{};
    uint16_t placed = 0;
  };
  // Destroys a placed cell that has not been stored yet and gives its room back.
  struct PlacedRelease {
    TCellBlocks* blocks;
    void operator()(TCell* cell) const noexcept;
  };
  using Level3 = std::array<std::unique_ptr<Level4>, 16>;
  using Level2 = std::array<std::unique_ptr<Level3>, 256>;

  // The group of key, made when missing; raises rtl::ERangeError beyond row 65535.
  Level4& GroupFor(uint32_t key);
  // Puts cell (may be null) at index of group in place of what is there: it takes over the old
  // cell's format, the old cell goes. The caller hands its ownership over after this returns.
  void Replace(Level4& group, int index, TCell* cell, bool placed);

  // Before the cells, which are destroyed in them.
  TCellBlocks blocks_;
  std::array<std::unique_ptr<Level2>, 256> level1_;
  // Cursor: the position after the cell last returned.
  int cursor_[4] = {0, 0, 0, 0};
  TCell* last_hit_ = nullptr;
  int64_t count_ = 0;
  int32_t first_col_ = 0, last_col_ = 0, first_row_ = 0, last_row_ = 0;
};

}  // namespace workbook
