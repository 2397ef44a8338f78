#pragma once
// TQVXSubqueryKeyedAnswers: the rows of a correlated subquery read once, without the equalities
// "inner column = outer value" that correlate it, hashed by the values of those inner columns,
// so that each outer row is answered by one look-up of its own values instead of a run of the
// subquery: whether rows have its key (EXISTS), how many (COUNT(*)), and, where the first
// column's values are kept, whether one equals a value (IN, = ANY, <> ALL).
//
// A hashed match must be the match the dropped equalities make (TQVXVariant::Compare without
// case ignored), so the keys are those of TQVXSubqueryValueSet: a key column must be of a type
// the value set keys surely (numbers but Extended and Logical, VARCHAR and wide texts, dates),
// and a probe is answered only where its type pairs with the column's; any other probe is
// Unsure, and the caller runs the subquery for it as before. A row with a null in a key column
// has no key: `=` with a null is unknown, so the row answers no outer row; a null probe finds no
// key alike. The first column's values follow the value set's rules too: nulls are a mark of
// their key, the kind of the first non-null value decides, and a value of another kind or type
// makes the answers unusable.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/executor/number_pair_map.h"
#include "engine/executor/subquery_value_set.h"
#include "engine/values/base_data_type.h"

namespace qvx {

class TQVXVariant;

class TQVXSubqueryKeyedAnswers {
 public:
  enum class TLookup : uint8_t { Found, Missing, Unsure };

  // key_types: the base types of the key columns as the result stores them; keeps_values: the
  // first column's values are kept per key; byte_limit: the most the keys and values may take.
  TQVXSubqueryKeyedAnswers(std::span<const TQVXBaseDataType> key_types, bool keeps_values,
                           int64_t byte_limit);

  // Whether every key column is of a type that keys surely (else nothing can be added).
  bool KeysSurely() const { return keys_surely_; }
  // Adds a row: its key columns' values and, where values are kept, its first column's. False,
  // and the answers no longer to be used, when a value is not one that keys surely or the bytes
  // would pass the limit.
  bool Add(std::span<const TQVXVariant* const> keys, const TQVXVariant* value);
  // Finds the key of the probes (one per key column); Found makes it the key the answers below
  // read. A null probe is Missing, a probe whose type does not pair with its column's Unsure.
  TLookup Find(std::span<const TQVXVariant* const> probes);

  // Find for probes of whole numbers (one per key column; second is 0 for a key of one column):
  // the whole numbers the probes key as (TQVXSubqueryValueSet::WholeKey), none null.
  TLookup FindWhole(uint64_t first, uint64_t second);
  // Whether the keys are one or two columns of numbers, whose probes may be looked up by their
  // whole numbers (FindWhole).
  bool WholeKeys() const { return integer_keys_; }
  // "value IN the first column's values of the rows of the probe's key", for a key of one column
  // of numbers, answered as Find and then Contains answer it (without a row IN is false, a null
  // value unknown against rows, a null among the key's values unknown where none equals): 1, 0
  // or -1. Nothing where that takes more than a look-up of whole numbers (the probe or the
  // value is not one); Find and Contains tell then. Leaves the key found unset.
  std::optional<int> InAnswer(std::span<const TQVXVariant* const> probes, const TQVXVariant& value);

  // The rows of the key found.
  int64_t Rows() const { return found_->Rows; }
  // Whether the first column holds a null among the rows of the key found.
  bool HasNullValue() const { return found_->HasNullValue; }
  // Whether a row of the key found has a first column equal to value (not null); Unsure where
  // the value's type does not pair with the column's.
  TQVXSubqueryValueSet::TMatch Contains(const TQVXVariant& value);

  int64_t Bytes() const { return bytes_; }

  // What an entry takes beside its key's bytes, counted against the limit.
  static constexpr int64_t kEntryOverhead = 48;

 private:
  struct TEntry {
    int64_t Rows = 0;
    bool HasNullValue = false;
  };
  // Writes the key of values (none null, each of its column's kind) over key_; False where a
  // value is null or does not pair with its column.
  bool WriteKey(std::span<const TQVXVariant* const> values);
  bool Take(int64_t bytes);

  std::vector<TQVXSubqueryValueSet::TKind> key_kinds_;
  bool keys_surely_ = true;
  // One or two key columns, all of numbers: a probe's key may be read as whole numbers in place.
  bool integer_keys_ = false;
  bool keeps_values_;
  int64_t byte_limit_;
  int64_t bytes_ = 0;
  // The kind of the first column's non-null values (the first one decides).
  TQVXSubqueryValueSet::TKind value_kind_ = TQVXSubqueryValueSet::TKind::None;
  // Two whole numbers; the second is 0 for a key of one column.
  using TWholeKey = std::pair<uint64_t, uint64_t>;
  // Writes the numbers of a key of one or two columns whose every value's key is a whole number
  // (TQVXSubqueryValueSet::WholeKey) to key; False for any other key.
  bool WholeNumberKey(std::span<const TQVXVariant* const> values, TWholeKey& key) const;

  std::unordered_map<std::string, TEntry> entries_;
  // Each key's values: the key, then the value's key.
  std::unordered_set<std::string> values_;
  // The entries whose key is whole numbers (WholeNumberKey) by those numbers, and, with one key
  // column, the pairs of such a key and a whole-number value among values_: most keys are whole
  // numbers, and a probe then looks its numbers up without writing and hashing a key text. They
  // hold exactly the entries and pairs of those keys, so either way finds the same.
  TQVXNumberPairMap<std::pair<const std::string, TEntry>*> whole_entries_;
  TQVXNumberPairMap<bool> whole_values_;
  // Some row's first column is null: a key's values may then hold a null.
  bool any_null_value_ = false;
  const std::string* found_key_ = nullptr;
  const TEntry* found_ = nullptr;
  // Where the key found is a whole number of the one key column: that number.
  bool found_whole_ = false;
  uint64_t found_number_ = 0;
  std::string key_;
  std::string value_key_;
};

}  // namespace qvx
