/*
 * Serves and keeps the definitions cache's entries under its one lock; each call first drops every
 * entry if the change stamp has moved.
 */
#include "engine/disk/table_definitions_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qvx {

bool TQVXTableDefinitionsCache::SameStored(const TQVXStoredContent& a, const TQVXStoredContent& b) {
  // Size, compression and every byte must match; memcmp is not called on empty byte vectors.
  return a.FileSize == b.FileSize && a.Compression == b.Compression && a.Bytes.size() == b.Bytes.size() &&
         (a.Bytes.empty() || std::memcmp(a.Bytes.data(), b.Bytes.data(), a.Bytes.size()) == 0);
}

void TQVXTableDefinitionsCache::DropIfStale() {
  if (!watch_.StillCurrent(stamp_)) entries_.clear();
}

std::shared_ptr<const TQVXKeptTableDefinitions> TQVXTableDefinitionsCache::Find(
    const TQVXStoredContent& stored) {
  std::lock_guard<std::mutex> guard(lock_);
  DropIfStale();
  // Newest first; Keep leaves at most one entry per stored form.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (SameStored((*it)->Stored, stored)) return *it;
  }
  return nullptr;
}

void TQVXTableDefinitionsCache::Keep(std::shared_ptr<const TQVXKeptTableDefinitions> entry,
                                     size_t max_entries) {
  if (entry == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  DropIfStale();
  std::erase_if(entries_, [&](const auto& kept) { return SameStored(kept->Stored, entry->Stored); });
  if (max_entries == 0) return;
  // Keeps the newest max_entries - 1, so the pushed entry makes max_entries. Example: max 3 with 5
  // kept erases the 3 oldest.
  if (entries_.size() >= max_entries)
    entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(max_entries - 1));
  entries_.push_back(std::move(entry));
}

size_t TQVXTableDefinitionsCache::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  DropIfStale();
  return entries_.size();
}

}  // namespace qvx
