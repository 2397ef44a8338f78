#pragma once
// TQVXSubqueryValueSet: the values of an uncorrelated subquery's first column, hashed once per
// run of the subquery, so that IN, NOT IN, = ANY and <> ALL answer each probe by one look-up
// instead of a search of the result's cursor (which plans a whole search per probe).
//
// A hashed match must be the match the engine's `=` makes (TQVXVariant::Compare, without case
// ignored): each value is kept as a key that two values share exactly when `=` calls them
// equal, and the set keeps only the kinds of column where that is sure:
// - numbers (whole numbers of any size, Single, Double, Currency): `=` compares their exact
//   values across types, so a whole value (a float without fraction within the 64-bit range
//   too) is keyed as a 64-bit integer and any other as the bits of its double (every NaN one);
// - 8-bit texts (VARCHAR) and wide texts: the collator's sort key with case (texts the collator
//   calls equal, though their bytes differ, share it);
// - dates (day numbers).
// Extended and Logical values, CHAR, times, timestamps, BLOBs and bytes are not kept: a column of
// one of them gives no set. A probe is answered only when its type pairs surely with the set's
// (a number with numbers, text of the set's own type with texts, a date with dates): any other
// probe is Unsure, and the caller searches the result as before (which converts or refuses).
// Nulls are not keys: the set notes that it holds one, for SQL's unknown.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/executor/number_key_set.h"

namespace qvx {

class TQVXVariant;

class TQVXSubqueryValueSet {
 public:
  enum class TMatch : uint8_t { Found, NotFound, Unsure };
  // The kind a value is keyed as (None: not keyed); two values share a key only within a kind.
  enum class TKind : uint8_t { None, Number, AnsiText, WideText, Date };

  // byte_limit: the most the keys may take (with their share of the table, roughly).
  explicit TQVXSubqueryValueSet(int64_t byte_limit) : byte_limit_(byte_limit) {}

  // Keeps value (a null only as "holds a null"); False, and the set no longer to be used, when
  // the value's type is not one the set keys surely, differs in kind from the values before, or
  // the keys would pass the limit.
  bool Add(const TQVXVariant& value);
  // Whether a non-null value equal to probe was added; Unsure where the probe's type does not
  // pair surely with the set's values (the probe must not be null).
  TMatch Match(const TQVXVariant& probe);

  // No value at all was added (not even a null).
  bool Empty() const { return !has_null_ && count_ == 0; }
  bool HasNull() const { return has_null_; }
  int64_t Bytes() const { return bytes_; }

  // What a key takes beside its own bytes, counted against the limit.
  static constexpr int64_t kKeyOverhead = 32;

  // The kind a value of the type is keyed as; None where it is not keyed.
  static TKind KindOf(uint8_t base_type);
  // Appends the key of a non-null value of a keyed kind to out, in a form that no other key
  // begins with, so that keys of several values written one after the other stay apart.
  static void AppendKey(const TQVXVariant& value, TKind kind, std::string& out);
  // Whether the key of a non-null value of a keyed kind is a whole number (a whole number of
  // any type, a whole float within the 64-bit range, a date), and that number: two such values
  // share AppendKey's key exactly when their numbers are equal. False for texts and for other
  // numbers.
  static bool WholeKey(const TQVXVariant& value, TKind kind, uint64_t& number);

 private:
  // Where a key belongs: whole numbers and day numbers, other numbers (their double's bits),
  // texts (key_ holds the sort key).
  enum class TKeySet : uint8_t { Whole, Fractional, Text };

  // The key of a non-null value of a kind the set keys: into number, or text for a text.
  static TKeySet WriteKey(const TQVXVariant& value, TKind kind, uint64_t& number, std::string& text);
  // The same for a number or a date (kind Number or Date).
  static TKeySet WriteNumberKey(const TQVXVariant& value, TKind kind, uint64_t& number);

  int64_t byte_limit_;
  int64_t bytes_ = 0;
  int64_t count_ = 0;
  bool has_null_ = false;
  TKind kind_ = TKind::None;
  TQVXNumberKeySet whole_;
  TQVXNumberKeySet fractional_;
  std::unordered_set<std::string> texts_;
  std::string key_;
};

}  // namespace qvx
