#include "engine/components/sort_memory.h"

#include "engine/table/table_data.h"

namespace qvx {

namespace {

template <class T>
size_t CapacityBytes(const std::vector<T>& array) {
  return array.capacity() * sizeof(T);
}

// Empties array and frees it when it holds more than budget allows; what it keeps comes off budget.
template <class T>
void TrimArray(std::vector<T>& array, size_t& budget) noexcept {
  array.clear();
  const size_t bytes = CapacityBytes(array);
  if (bytes <= budget) {
    budget -= bytes;
    return;
  }
  std::vector<T>().swap(array);
}

}  // namespace

uint8_t* TQVXSortMemory::Block(size_t number) {
  while (blocks_.size() <= number) blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes));
  return blocks_[number].get();
}

void TQVXSortMemory::Trim(size_t max_kept_bytes) noexcept {
  size_t budget = max_kept_bytes;
  // The arrays first: every sort needs them, while its blocks grow with its rows.
  TrimArray(Keys, budget);
  TrimArray(Order, budget);
  TrimArray(Ranks, budget);
  TrimArray(SpareRanks, budget);
  TrimArray(Counts, budget);
  TrimArray(Rows, budget);
  const size_t kept_blocks = budget / kBlockBytes;
  if (blocks_.size() > kept_blocks) blocks_.resize(kept_blocks);
}

bool TQVXSortMemory::KeyIsFor(const TQVXTableData& table) const {
  // Compared by the tokens' shared ownership, which a held weak_ptr keeps from being reused,
  // rather than by an address.
  const std::shared_ptr<const void>& identity = table.Identity();
  return !KeyTable.owner_before(identity) && !identity.owner_before(KeyTable);
}

size_t TQVXSortMemory::Bytes() const {
  return CapacityBytes(Keys) + CapacityBytes(Order) + CapacityBytes(Ranks) + CapacityBytes(SpareRanks) +
         CapacityBytes(Counts) + CapacityBytes(Rows) + blocks_.size() * kBlockBytes;
}

}  // namespace qvx
