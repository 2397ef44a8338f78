#pragma once
// TQVXKeyPath: a root-to-leaf position in a B+-tree, one level per page passed: the page, the
// entry taken in it and the entries it held at the time. It is the cursor position of every
// navigation of an index and the basis of its approximate record positions.

#include <array>
#include <cstdint>

namespace qvx {

struct TQVXKeyPathLevel {
  int32_t PageNo = -1;
  int32_t EntryNo = 0;     // 0-based entry in that page
  int32_t EntryCount = 0;  // entries the page held when the level was recorded
};

class TQVXKeyPath {
 public:
  static constexpr int32_t kMaxLevels = 32;

  int32_t LevelCount() const { return level_count_; }
  // The level that the next push writes; while a tree changes, the level of the page whose
  // parent is being changed.
  int32_t CurrentLevel() const { return current_level_; }

  // Level i of the used levels (0 is the root); i outside 0..kMaxLevels-1 raises
  // "Invalid index key path" (20311).
  TQVXKeyPathLevel& Level(int32_t i);
  const TQVXKeyPathLevel& Level(int32_t i) const;
  // The deepest used level; an empty path raises the caller's "Index error: invalid position".
  TQVXKeyPathLevel& Deepest(int32_t empty_path_error);

  void Clear() { level_count_ = current_level_ = 0; }
  void Assign(const TQVXKeyPath& other);
  // Writes level CurrentLevel and advances both counters. A push past 32 levels raises
  // "Index error: the tree is deeper than 32 levels" (20310): a tree never grows that deep,
  // so the path runs through a cyclic child link or a damaged page.
  void PushLevel(int32_t page_no, int32_t entry_no, int32_t entry_count);
  void PopLevel();
  void MoveUp() { --current_level_; }
  void MoveDown() { ++current_level_; }
  int32_t CurrentPageNo() const { return Level(current_level_).PageNo; }
  bool ContainsPage(int32_t page_no) const;

  // Order of two paths into the same tree: the first level whose entry differs decides.
  // Different level counts raise "Invalid index key path" (20051), different pages on a level
  // before that (20052).
  static int32_t ComparePaths(const TQVXKeyPath& path1, const TQVXKeyPath& path2);

  // Fraction in [0, 1) of the tree's entries before the path's entry, from the recorded counts.
  double GetRelativePosition() const;
  // Position number of the path with entries_per_page entries per page: the levels' entry
  // numbers + 1 read as digits of base entries_per_page + 1, root first. At least 1 for a path
  // of one or more levels; saturates at INT64_MAX.
  int64_t GetApproxPosition(int32_t entries_per_page) const;
  // The inverse: a path that carries entry numbers only (page numbers -1, counts 0). A position
  // below 1 gives an empty path.
  void SetApproxPosition(int64_t position, int32_t entries_per_page);

 private:
  std::array<TQVXKeyPathLevel, kMaxLevels> levels_{};
  int32_t level_count_ = 0;
  int32_t current_level_ = 0;
};

}  // namespace qvx
