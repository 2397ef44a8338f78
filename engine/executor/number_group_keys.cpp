/*
 * Turns each row's fixed-width numeric key into two 64-bit words per column (a null flag and the
 * value's bits) and finds its group with an open-addressing table over those words. A fill calls
 * Reset once, then per row Encode to fill probe_, Find to look it up, and when Find gives -1,
 * Reserve then Add; Find and Add both read the probe Encode left. keys_ holds every group's words
 * in group order, so slots_ stores only group numbers plus one and Grow rehashes from keys_. Less
 * orders two groups by their stored words.
 */
#include "engine/executor/number_group_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/executor/number_bits_spread.h"

namespace qvx {
namespace {

// Widens through int64_t, so signed types are sign-extended and unsigned ones keep their value:
// int8_t -1 gives all ones, uint32_t 0xFFFFFFFF gives 0x00000000FFFFFFFF; Less relies on this to
// compare words as signed.
template <typename Number>
uint64_t StoredWord(const uint8_t* data) {
  Number number;
  std::memcpy(&number, data, sizeof number);
  return static_cast<uint64_t>(static_cast<int64_t>(number));
}

// A Double's bits as its group's word: the values that compare equal get one word.
uint64_t DoubleWord(const uint8_t* data) {
  double number;
  std::memcpy(&number, data, sizeof number);
  // -0 == 0 holds, so this sets +0 and both zeros share one word.
  if (number == 0) number = 0;
  // Every NaN, whatever its payload or sign, becomes the one quiet NaN's bits.
  if (std::isnan(number)) number = std::numeric_limits<double>::quiet_NaN();
  uint64_t word;
  std::memcpy(&word, &number, sizeof word);
  return word;
}

// Undoes DoubleWord's last copy, so Less can compare Double keys by value.
double WordDouble(uint64_t word) {
  double number;
  std::memcpy(&number, &word, sizeof number);
  return number;
}

// The value's word when its type is one the keys take; false otherwise.
bool NumberWord(const TQVXVariant& value, uint64_t& word) {
  const uint8_t* data = value.Data();
  switch (value.BaseType()) {
    case bdtInt8:
      word = StoredWord<int8_t>(data);
      return true;
    case bdtUInt8:
      word = StoredWord<uint8_t>(data);
      return true;
    case bdtInt16:
      word = StoredWord<int16_t>(data);
      return true;
    case bdtUInt16:
      word = StoredWord<uint16_t>(data);
      return true;
    case bdtInt32:
    // Dates and times are read from four stored bytes as signed 32-bit numbers.
    case bdtDate:
    case bdtTime:
      word = StoredWord<int32_t>(data);
      return true;
    case bdtUInt32:
      word = StoredWord<uint32_t>(data);
      return true;
    case bdtInt64:
      word = StoredWord<int64_t>(data);
      return true;
    case bdtDouble:
      // A Double whose stored size is not eight bytes is refused.
      if (value.DataSize() != static_cast<int32_t>(sizeof(double))) return false;
      word = DoubleWord(data);
      return true;
    default:
      return false;
  }
}

}  // namespace

void TQVXNumberGroupKeys::Reset(size_t column_count) {
  column_count_ = column_count;
  column_types_.assign(column_count, bdtNone);
  probe_.assign(2 * column_count, 0);
  keys_.clear();
  // Sixteen empty slots: the length must stay a power of two, since every probe masks with length
  // - 1.
  slots_.assign(16, 0);
  group_count_ = 0;
}

bool TQVXNumberGroupKeys::EncodeValue(size_t column, const TQVXVariant& value) {
  uint64_t* words = &probe_[2 * column];
  // A null sets flag 1 and value 0 and leaves the column's type open.
  if (value.IsNull()) {
    words[0] = 1;
    words[1] = 0;
    return true;
  }
  TQVXBaseDataType& type = column_types_[column];
  // A column's first non-null value fixes its type; a later value of another type refuses the key.
  if (type != bdtNone && value.BaseType() != type) return false;
  if (!NumberWord(value, words[1])) return false;
  // Set only after NumberWord accepted the value, so a refused type never fixes the column.
  type = value.BaseType();
  words[0] = 0;
  return true;
}

// Mixes each column's value word with its null flag moved to the top bit, spreading after every
// column.
uint64_t TQVXNumberGroupKeys::HashOf(const uint64_t* words) const {
  // A null's value word is 0: its flag word tells it from a 0.
  uint64_t hash = 0;
  for (size_t i = 0; i < column_count_; ++i)
    hash = SpreadNumberBits(hash ^ words[2 * i + 1] ^ (words[2 * i] << 63));
  return hash;
}

bool TQVXNumberGroupKeys::SameWords(const uint64_t* a, const uint64_t* b) const {
  for (size_t i = 0; i < 2 * column_count_; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Linear probing from the hash's slot: an empty slot ends the run with -1, and a slot's entry
// minus one indexes keys_ for a comparison of all words; Reserve keeps the slots at most half
// full, so a run ends at an empty slot.
int32_t TQVXNumberGroupKeys::Find() const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = HashOf(probe_.data()) & mask;; slot = (slot + 1) & mask) {
    const int32_t entry = slots_[slot];
    if (entry == 0) return -1;
    if (SameWords(&keys_[2 * column_count_ * static_cast<size_t>(entry - 1)], probe_.data()))
      return entry - 1;
  }
}

// With 16 slots, reserving for the eighth group (7 held) gives 2 * 8 = 16 and keeps them; for the
// ninth, 18 > 16 doubles them to 32.
void TQVXNumberGroupKeys::Reserve() {
  const size_t needed = keys_.size() + probe_.size();
  // keys_ is reserved here, at least doubling, so Add's insert does not reallocate.
  if (keys_.capacity() < needed) keys_.reserve(std::max(needed, 2 * keys_.capacity()));
  // At most half the slots taken: a probe ends soon at an empty one.
  if (2 * (group_count_ + 1) > slots_.size()) Grow();
}

// group_no must equal the number of groups held before the call: keys_ is indexed by group number,
// and Grow rebuilds the slots from that index.
void TQVXNumberGroupKeys::Add(int32_t group_no) {
  keys_.insert(keys_.end(), probe_.begin(), probe_.end());
  ++group_count_;
  const size_t mask = slots_.size() - 1;
  size_t slot = HashOf(probe_.data()) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = group_no + 1;
}

// Rehashes every stored key into twice the slots; no words are compared, since the keys are all
// distinct.
void TQVXNumberGroupKeys::Grow() {
  std::vector<int32_t> grown(2 * slots_.size(), 0);
  const size_t mask = grown.size() - 1;
  for (size_t g = 0; g < group_count_; ++g) {
    size_t slot = HashOf(&keys_[2 * column_count_ * g]) & mask;
    while (grown[slot] != 0) slot = (slot + 1) & mask;
    grown[slot] = static_cast<int32_t>(g) + 1;
  }
  slots_.swap(grown);
}

bool TQVXNumberGroupKeys::Less(int32_t a, int32_t b) const {
  const uint64_t* x = &keys_[2 * column_count_ * static_cast<size_t>(a)];
  const uint64_t* y = &keys_[2 * column_count_ * static_cast<size_t>(b)];
  for (size_t i = 0; i < column_count_; ++i) {
    const uint64_t x_null = x[2 * i];
    const uint64_t y_null = y[2 * i];
    // A null (flag 1) orders before any number.
    if (x_null != y_null) return x_null > y_null;
    const uint64_t x_word = x[2 * i + 1];
    const uint64_t y_word = y[2 * i + 1];
    if (x_null != 0 || x_word == y_word) continue;
    // Words of whole numbers, dates and times compare as signed 64-bit, which matches their values
    // since StoredWord sign-extends.
    if (column_types_[i] != bdtDouble) return static_cast<int64_t>(x_word) < static_cast<int64_t>(y_word);
    // As the comparison orders Doubles: NaN after every number (two different words are never
    // both NaN here).
    const double x_number = WordDouble(x_word);
    const double y_number = WordDouble(y_word);
    if (std::isnan(x_number)) return false;
    if (std::isnan(y_number)) return true;
    return x_number < y_number;
  }
  // Equal keys: neither orders before the other.
  return false;
}

}  // namespace qvx
