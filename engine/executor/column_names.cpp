#include "engine/executor/column_names.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/core/random_name.h"
#include "engine/schema/definition_names.h"

namespace qvx {

std::string MakeExpressionName() {
  return MakeRandomName("Expr");
}

namespace {

bool IsAscii(std::string_view name) {
  for (const char c : name)
    if ((static_cast<unsigned char>(c) & 0x80) != 0) return false;
  return true;
}

// A hash that ASCII names equal but for case share. It runs over the bytes in order, so the hash
// of a name with more bytes appended goes on from the name's own (hash = the name's).
size_t AsciiCaseHash(std::string_view name, size_t hash = 14695981039346656037ull) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    hash = (hash ^ (byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte)) * 1099511628211ull;
  }
  return hash;
}

// The names before each one in place, compared with it one by one.
void MakeFewNamesUnique(std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    const auto taken = [&names, i](std::string_view attempt) {
      for (size_t j = 0; j < i; ++j) {
        if (SameIdentifier(names[j], attempt)) return true;
      }
      return false;
    };
    if (!taken(names[i])) continue;
    std::string attempt = names[i];
    // Each attempt is longer than the one before, so the loop ends once it passes every
    // earlier name.
    for (int suffix = 1; taken(attempt); ++suffix) {
      attempt += (suffix == 1 ? "_" : "") + std::to_string(suffix);
    }
    names[i] = std::move(attempt);
  }
}

}  // namespace

size_t TQVXUniqueNames::FindSlot(std::string_view name, size_t hash, bool& found) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const int32_t held = slots_[slot];
    if (held < 0) {
      found = false;
      return slot;
    }
    const auto position = static_cast<size_t>(held);
    if (hashes_[position] == hash && SameIdentifier(names_[position], name)) {
      found = true;
      return slot;
    }
  }
}

void TQVXUniqueNames::Grow() {
  std::vector<int32_t> slots(slots_.empty() ? 16 : slots_.size() * 2, -1);
  const size_t mask = slots.size() - 1;
  for (size_t position = 0; position < names_.size(); ++position) {
    size_t slot = hashes_[position] & mask;
    while (slots[slot] >= 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<int32_t>(position);
  }
  slots_ = std::move(slots);
}

int32_t TQVXUniqueNames::Find(std::string_view name) const {
  if (slots_.empty() || !IsAscii(name)) return -1;
  bool found = false;
  const size_t slot = FindSlot(name, AsciiCaseHash(name), found);
  return found ? slots_[slot] : -1;
}

bool TQVXUniqueNames::IsAscii(std::string_view name) {
  return qvx::IsAscii(name);
}

void TQVXUniqueNames::MakeRoom(size_t count) {
  // Room at least doubled, and twice the first names, and at first room for the columns of a
  // join of a few tables: a join adds a few names at each step, and growing by exactly those
  // would move every name held at each step.
  constexpr size_t kFirstRoom = 32;
  const size_t needed = names_.size() + count;
  if (needed > names_.capacity()) {
    names_.reserve(std::max({2 * needed, names_.capacity() * 2, kFirstRoom}));
    hashes_.reserve(names_.capacity());
  }
}

void TQVXUniqueNames::Add(std::string& name) {
  // At most half the slots taken keeps the probe runs short.
  if ((names_.size() + 1) * 2 > slots_.size()) Grow();
  size_t hash = AsciiCaseHash(name);
  bool found = false;
  size_t slot = FindSlot(name, hash, found);
  for (int suffix = 1; found; ++suffix) {
    // Each attempt is the one before with more bytes behind it.
    const size_t before = name.size();
    if (suffix == 1) name += '_';
    name += std::to_string(suffix);
    hash = AsciiCaseHash(std::string_view(name).substr(before), hash);
    slot = FindSlot(name, hash, found);
  }
  slots_[slot] = static_cast<int32_t>(names_.size());
  names_.push_back(name);
  hashes_.push_back(hash);
}

void TQVXNameFilter::Bits(size_t hash, size_t& first, size_t& second) {
  // The hash's low bits alone vary little between names that differ in their last byte.
  hash ^= hash >> 29;
  first = hash & 255;
  second = (hash >> 8) & 255;
}

void TQVXNameFilter::TProbe::WorkOut() const {
  worked_out_ = true;
  if (name_.empty() || !IsAscii(name_)) return;
  Bits(AsciiCaseHash(name_), first_, second_);
  passes_ = false;
}

void TQVXNameFilter::Add(std::string_view name) {
  // No filter is asked for an empty name (a probe of one passes).
  if (name.empty() || holds_every_name_) return;
  if (!IsAscii(name)) {
    holds_every_name_ = true;
    return;
  }
  AddHash(AsciiCaseHash(name));
}

void TQVXNameFilter::AddHash(size_t hash) {
  size_t first = 0;
  size_t second = 0;
  Bits(hash, first, second);
  bits_[first / 64] |= uint64_t{1} << (first % 64);
  bits_[second / 64] |= uint64_t{1} << (second % 64);
}

void TQVXNameFilter::Add(const TQVXNameFilter& other) {
  holds_every_name_ = holds_every_name_ || other.holds_every_name_;
  for (size_t w = 0; w < kWords; ++w) bits_[w] |= other.bits_[w];
}

bool TQVXNameFilter::MayHold(const TProbe& probe) const {
  if (holds_every_name_) return true;
  if (!probe.worked_out_) probe.WorkOut();
  return holds_every_name_ || probe.passes_ ||
         ((bits_[probe.first_ / 64] & (uint64_t{1} << (probe.first_ % 64))) != 0 &&
          (bits_[probe.second_ / 64] & (uint64_t{1} << (probe.second_ % 64))) != 0);
}

void MakeNamesUnique(std::vector<std::string>& names) {
  // A select list's names are few: each is compared with those before it in place.
  constexpr size_t kFewNames = 12;
  // Many ASCII names (the columns of a join of many tables) go through a table of the names
  // before each one by their hash, where comparing each with every earlier one grows with their
  // square; a name beyond ASCII leaves them to the comparison in place.
  if (names.size() > kFewNames && TQVXUniqueNames().AddAll(names)) return;
  MakeFewNamesUnique(names);
}

}  // namespace qvx
