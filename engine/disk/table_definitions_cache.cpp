#include "engine/disk/table_definitions_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qvx {

bool TQVXTableDefinitionsCache::SameStored(const TQVXStoredContent& a, const TQVXStoredContent& b) {
  return a.FileSize == b.FileSize && a.Compression == b.Compression && a.Bytes.size() == b.Bytes.size() &&
         (a.Bytes.empty() || std::memcmp(a.Bytes.data(), b.Bytes.data(), a.Bytes.size()) == 0);
}

std::shared_ptr<const TQVXKeptTableDefinitions> TQVXTableDefinitionsCache::Find(
    const TQVXStoredContent& stored) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (SameStored((*it)->Stored, stored)) return *it;
  }
  return nullptr;
}

void TQVXTableDefinitionsCache::Keep(std::shared_ptr<const TQVXKeptTableDefinitions> entry) {
  if (entry == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  std::erase_if(entries_, [&](const auto& kept) { return SameStored(kept->Stored, entry->Stored); });
  if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
  entries_.push_back(std::move(entry));
}

size_t TQVXTableDefinitionsCache::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

}  // namespace qvx
