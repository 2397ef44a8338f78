/*
 * Holds a cursor's descent through an index tree as a fixed array of levels, with the root at slot
 * 0, each level storing a page, an entry and an entry count. PushLevel and PopLevel move the level
 * count and the current level together, and Level and Deepest check their bounds. ComparePaths
 * orders two paths that run through the same pages. Positions convert both ways: GetApproxPosition
 * reads the entries as digits of an integer, SetApproxPosition rebuilds entries from such an
 * integer, and GetRelativePosition gives a fraction from the entry counts.
 */
#include "engine/btree/key_path.h"

#include <algorithm>
#include <limits>

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

constexpr int32_t kPathLevelOutOfRange = 20311;
constexpr int32_t kPathTooDeep = 20310;

}  // namespace

TQVXKeyPathLevel& TQVXKeyPath::Level(int32_t i) {
  // The bound checked is the array's capacity, not level_count_, so slots past the used levels can
  // be reached too.
  if (i < 0 || i >= kMaxLevels) throw EQVXException(kPathLevelOutOfRange, "Invalid index key path");
  return levels_[static_cast<size_t>(i)];
}

const TQVXKeyPathLevel& TQVXKeyPath::Level(int32_t i) const {
  if (i < 0 || i >= kMaxLevels) throw EQVXException(kPathLevelOutOfRange, "Invalid index key path");
  return levels_[static_cast<size_t>(i)];
}

TQVXKeyPathLevel& TQVXKeyPath::Deepest(int32_t empty_path_error) {
  // The caller chooses the error code raised when the path is empty.
  if (level_count_ <= 0) throw EQVXException(empty_path_error, "Index error: invalid position");
  return Level(level_count_ - 1);
}

void TQVXKeyPath::Assign(const TQVXKeyPath& other) {
  if (&other == this) return;
  // Only the levels in use: a path is copied at every step of a cursor, and trees are shallow.
  const int32_t used = std::clamp(std::max(other.level_count_, other.current_level_), 0, kMaxLevels);
  std::copy_n(other.levels_.begin(), used, levels_.begin());
  level_count_ = other.level_count_;
  current_level_ = other.current_level_;
}

void TQVXKeyPath::PushLevel(int32_t page_no, int32_t entry_no, int32_t entry_count) {
  // A full path throws; nothing is written and neither counter moves.
  if (current_level_ < 0 || current_level_ >= kMaxLevels) {
    throw EQVXException(kPathTooDeep, "Index error: the tree is deeper than 32 levels");
  }
  levels_[static_cast<size_t>(current_level_)] = TQVXKeyPathLevel{page_no, entry_no, entry_count};
  ++current_level_;
  ++level_count_;
}

void TQVXKeyPath::PopLevel() {
  // Each counter stops at 0, so popping an empty path does nothing.
  if (level_count_ > 0) --level_count_;
  if (current_level_ > 0) --current_level_;
}

bool TQVXKeyPath::ContainsPage(int32_t page_no) const {
  for (int32_t i = 0; i < level_count_; ++i) {
    if (levels_[static_cast<size_t>(i)].PageNo == page_no) return true;
  }
  return false;
}

// Both paths must have the same depth and the same page at every level, or this throws; the first
// entry that differs decides. Entries (0, 3) against (0, 5) give -1.
int32_t TQVXKeyPath::ComparePaths(const TQVXKeyPath& path1, const TQVXKeyPath& path2) {
  if (path1.level_count_ != path2.level_count_) throw EQVXException(20051, "Invalid index key path");
  for (int32_t i = 0; i < path1.level_count_; ++i) {
    const TQVXKeyPathLevel& a = path1.levels_[static_cast<size_t>(i)];
    const TQVXKeyPathLevel& b = path2.levels_[static_cast<size_t>(i)];
    if (a.PageNo != b.PageNo) throw EQVXException(20052, "Invalid index key path");
    if (a.EntryNo != b.EntryNo) return a.EntryNo < b.EntryNo ? -1 : 1;
  }
  return 0;
}

double TQVXKeyPath::GetRelativePosition() const {
  double scale = 1;
  double before = 0;
  // Walks from the deepest level up to the root. With the root at entry 1 of 4 and the leaf at
  // entry 2 of 10: before = 2 + 1 * 10 = 12 and scale = 40, giving 0.3.
  for (int32_t i = level_count_ - 1; i >= 0; --i) {
    const TQVXKeyPathLevel& level = levels_[static_cast<size_t>(i)];
    before += level.EntryNo * scale;
    scale *= level.EntryCount;
  }
  // A path without counts (made by SetApproxPosition) has no relative position.
  return scale > 0 ? before / scale : 0;
}

int64_t TQVXKeyPath::GetApproxPosition(int32_t entries_per_page) const {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // The levels are the digits of a number in base entries_per_page + 1, the root's the most
  // significant; worked out in integers, since this runs once for every record a bitmap takes.
  const int64_t base = static_cast<int64_t>(entries_per_page) + 1;
  int64_t root_weight = 1;
  // Returns the maximum early when the base raised to the power depth - 1 overflows.
  for (int32_t i = 1; i < level_count_; ++i) {
    if (__builtin_mul_overflow(root_weight, base, &root_weight)) return kMax;
  }
  int64_t sum = 0;
  for (int32_t i = 0; i < level_count_; ++i) {
    if (__builtin_mul_overflow(sum, base, &sum) ||
        __builtin_add_overflow(sum, static_cast<int64_t>(levels_[static_cast<size_t>(i)].EntryNo) + 1,
                               &sum)) {
      return kMax;
    }
  }
  return sum;
}

void TQVXKeyPath::SetApproxPosition(int64_t position, int32_t entries_per_page) {
  Clear();
  // A position below 1, or fewer than 1 entry per page, leaves the path cleared.
  if (position < 1 || entries_per_page < 1) return;
  const int64_t base = static_cast<int64_t>(entries_per_page) + 1;
  int32_t digits = 0;
  for (int64_t rest = position; rest > 0; rest /= base) ++digits;
  if (digits > kMaxLevels) throw EQVXException(20317, "Index error: the tree is deeper than 32 levels");
  level_count_ = digits;
  int64_t rest = position;
  for (int32_t i = digits - 1; i >= 0; --i) {
    // The inverse of GetApproxPosition: 36 in base 10 gives entries 2 and 5. Page numbers become
    // -1 and counts become 0, and a zero digit yields entry -1.
    levels_[static_cast<size_t>(i)] = TQVXKeyPathLevel{-1, static_cast<int32_t>(rest % base) - 1, 0};
    rest /= base;
  }
}

}  // namespace qvx
