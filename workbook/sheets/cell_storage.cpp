/*
 * Keeps each cell in a four-level table whose levels are made on demand. GetCell and GroupFor
 * split the key into the row's high byte, the row's low byte and the column's two nibbles. Replace
 * is the one path that swaps a cell in, keeps the count and the lookup cache right, and frees the
 * old cell by the way it was made. Text cells are built in block rooms and flagged in their
 * group's placed bits. NextCell and NextBlankInRun share one cursor, and CalcDimensions reads only
 * which slots are filled.
 */
#include "workbook/sheets/cell_storage.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/rtl/exception.h"

namespace workbook {

TCellStorage::TCellStorage() = default;
TCellStorage::~TCellStorage() {
  Clear();
}

TCellStorage::Level4::~Level4() {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] == nullptr) continue;
    // A placed cell's room goes with the blocks.
    if (placed & 1u << i) {
      cells[i]->~TCell();
    } else {
      delete cells[i];
    }
  }
}

// Only a placed cell clears its bit here. Replace then sets the bit for the next cell only if that
// one is placed, so a heap cell stored where a placed one was is later deleted, not given back.
void TCellStorage::Level4::Dispose(int index, TCellBlocks& blocks) noexcept {
  TCell*& cell = cells[static_cast<size_t>(index)];
  if (cell == nullptr) return;
  const auto bit = static_cast<uint16_t>(1u << index);
  if (placed & bit) {
    cell->~TCell();
    blocks.GiveBack(cell);
    placed &= static_cast<uint16_t>(~bit);
  } else {
    delete cell;
  }
  cell = nullptr;
}

void TCellStorage::PlacedRelease::operator()(TCell* cell) const noexcept {
  cell->~TCell();
  blocks->GiveBack(cell);
}

TCell* TCellStorage::GetCell(uint32_t key) {
  if (key > 0xFFFFFF) return nullptr;
  if (last_hit_ != nullptr && last_hit_->Key() == key) return last_hit_;
  // Example: column 200, row 300 gives key 77000, which splits into 1, 44, 12 and 8 for the four
  // levels.
  const Level2* l2 = level1_[key >> 16].get();
  if (l2 == nullptr) return nullptr;
  const Level3* l3 = (*l2)[key >> 8 & 0xFF].get();
  if (l3 == nullptr) return nullptr;
  const Level4* l4 = (*l3)[key >> 4 & 0xF].get();
  if (l4 == nullptr) return nullptr;
  TCell* cell = (*l4)[key & 0xF];
  if (cell != nullptr) last_hit_ = cell;
  return cell;
}

TCellStorage::Level4& TCellStorage::GroupFor(uint32_t key) {
  if (key > 0xFFFFFF) throw rtl::ERangeError("Cell position outside the sheet");
  auto& l2 = level1_[key >> 16];
  if (!l2) l2 = std::make_unique<Level2>();
  auto& l3 = (*l2)[key >> 8 & 0xFF];
  if (!l3) l3 = std::make_unique<Level3>();
  auto& l4 = (*l3)[key >> 4 & 0xF];
  if (!l4) l4 = std::make_unique<Level4>();
  return *l4;
}

void TCellStorage::Replace(Level4& group, int index, TCell* cell, bool placed) {
  TCell* old = group[index];
  // The only step that may fail comes first, while the caller still owns the new cell.
  if (old != nullptr && cell != nullptr) cell->SetFormatIndex(old->GetFormatIndex());
  // The count changes only when a slot goes from empty to filled or back; replacing a cell leaves
  // it as it is.
  if (old == nullptr && cell != nullptr) ++count_;
  if (old != nullptr && cell == nullptr) --count_;
  // Cleared before Dispose, so the cache never points at a destroyed cell.
  if (last_hit_ == old) last_hit_ = nullptr;
  group.Dispose(index, blocks_);
  group.cells[static_cast<size_t>(index)] = cell;
  if (placed) group.placed |= static_cast<uint16_t>(1u << index);
  if (cell != nullptr) last_hit_ = cell;
}

void TCellStorage::SetCell(uint32_t key, std::unique_ptr<TCell> cell) {
  Level4& group = GroupFor(key);
  const int index = static_cast<int>(key & 0xF);
  // Storing the pointer already there, or null over nothing, must not dispose of it. Releasing
  // hands the cell back to the table instead of deleting it.
  if (group[index] == cell.get()) {
    if (cell != nullptr) last_hit_ = cell.release();  // already stored there
    return;
  }
  Replace(group, index, cell.get(), false);
  cell.release();
}

TStringCell& TCellStorage::SetTextCell(uint32_t key, TSSTEntry& entry, TCellFormats& formats, int32_t xf) {
  // Made first, so that the format use the caller counted goes back with it when the key fails.
  std::unique_ptr<TStringCell, PlacedRelease> cell(new (blocks_.Take()) TStringCell(key, entry, formats, xf),
                                                   PlacedRelease{&blocks_});
  Replace(GroupFor(key), static_cast<int>(key & 0xF), cell.get(), true);
  return *cell.release();
}

void TCellStorage::ResetIteration() {
  std::fill(std::begin(cursor_), std::end(cursor_), 0);
}

TCell* TCellStorage::NextCell() {
  // Each loop's increment resets the level below it. So a call resumes exactly at the saved
  // position, and a fresh level starts at slot 0.
  for (; cursor_[0] < 256; ++cursor_[0], cursor_[1] = 0) {
    const Level2* l2 = level1_[cursor_[0]].get();
    if (l2 == nullptr) continue;
    for (; cursor_[1] < 256; ++cursor_[1], cursor_[2] = 0) {
      const Level3* l3 = (*l2)[cursor_[1]].get();
      if (l3 == nullptr) continue;
      for (; cursor_[2] < 16; ++cursor_[2], cursor_[3] = 0) {
        const Level4* l4 = (*l3)[cursor_[2]].get();
        if (l4 == nullptr) continue;
        for (; cursor_[3] < 16; ++cursor_[3]) {
          if (TCell* cell = (*l4)[cursor_[3]]) {
            // Stepping past the returned cell before leaving lets the next call, or
            // NextBlankInRun, start right after it.
            ++cursor_[3];
            return cell;
          }
        }
      }
    }
  }
  return nullptr;
}

TBlankCell* TCellStorage::NextBlankInRun() {
  if (cursor_[0] >= 256) return nullptr;
  // Column 255 is the last slot of the last group (15, 15). A cursor there or past it ends the
  // run, so column 255 never joins one.
  if (cursor_[2] >= 15 && cursor_[3] >= 15) return nullptr;
  const Level2* l2 = level1_[cursor_[0]].get();
  if (l2 == nullptr || cursor_[1] >= 256) return nullptr;
  const Level3* l3 = (*l2)[cursor_[1]].get();
  if (l3 == nullptr) return nullptr;
  while (cursor_[2] < 16) {
    const Level4* l4 = (*l3)[cursor_[2]].get();
    if (l4 == nullptr) return nullptr;
    if (cursor_[3] < 16) {
      auto* blank = dynamic_cast<TBlankCell*>((*l4)[cursor_[3]]);
      // A text cell, another kind of cell or an empty slot ends the run without moving the cursor,
      // so NextCell returns that cell next.
      if (blank == nullptr) return nullptr;
      ++cursor_[3];
      return blank;
    }
    cursor_[3] = 0;
    ++cursor_[2];
  }
  return nullptr;
}

namespace {

// The column of the first (or, from_end, the last) cell of a row's tables; -1 for none.
template <class Level3>
int32_t EdgeColumn(const Level3& row, bool from_end) {
  for (int i = 0; i < 16; ++i) {
    // from_end mirrors both indices, so the same scan finds the highest filled column. For
    // example, cells at columns 3 and 7 give 3 forward and 7 backward.
    const int high = from_end ? 15 - i : i;
    const auto& l4 = row[high];
    if (l4 == nullptr) continue;
    for (int j = 0; j < 16; ++j) {
      const int low = from_end ? 15 - j : j;
      if ((*l4)[low] != nullptr) return high * 16 + low;
    }
  }
  return -1;
}

}  // namespace

void TCellStorage::CalcDimensions() {
  first_col_ = 255, last_col_ = 0, first_row_ = -1, last_row_ = 0;
  for (int high = 0; high < 256; ++high) {
    const Level2* l2 = level1_[high].get();
    if (l2 == nullptr) continue;
    for (int low = 0; low < 256; ++low) {
      const Level3* l3 = (*l2)[low].get();
      if (l3 == nullptr) continue;
      const int32_t first = EdgeColumn(*l3, false);
      // Removing cells leaves their groups allocated, so a row's table may exist with every slot
      // empty.
      if (first < 0) continue;  // its cells were removed
      const int32_t row = high << 8 | low;
      if (first_row_ < 0) first_row_ = row;
      last_row_ = row;
      first_col_ = std::min(first_col_, first);
      last_col_ = std::max(last_col_, EdgeColumn(*l3, true));
    }
  }
  if (first_row_ < 0) first_col_ = last_col_ = first_row_ = last_row_ = 0;
}

void TCellStorage::Clear() {
  // The cells go first: placed ones are destroyed inside the blocks, which must still exist until
  // blocks_.Clear.
  for (auto& l2 : level1_) l2.reset();
  blocks_.Clear();
  last_hit_ = nullptr;
  count_ = 0;
}

}  // namespace workbook
