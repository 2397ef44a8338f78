#pragma once
// TQVXJoinTermBinding: the "column = column" AND terms of the conditions that join the operators
// of a FROM list (its items) in a planned order, each column bound once to the items that have
// it. Joined one by one, a join looked for its equalities by searching both of its sides by
// name for every term at every step; the sides grow with every table, so a chain of equalities
// over many small tables spent most of its time searching. Bound once, each step reads which
// terms link the next item to those joined so far, and the columns' places in the join, from the
// binding.
//
// The binding finds what the searches found, term for term: the same terms join the same items
// at the same step (a column that two items have raises the same ambiguity error at the step
// that met it), the same columns are kept visible in the items, and the paired columns are this
// join's links of those columns. It binds only where that holds by construction: every item a
// base table whose columns keep their own names, and no column named without its table that a
// join could have made unique by renaming (a name with "_1"). Otherwise, and for two items
// (one join, whose search costs no more than binding), Bound() is false and the joins search as
// before.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/integer_array.h"
#include "engine/executor/ao_join.h"

namespace qvx {

class TQVXAO;
class TQVXExpression;
class TQVXExprNodeComparison;
class TQVXExprNodeField;

// The names by which the items (a FROM list's operators) answer a column, for those items that
// are base tables: a base table answers a column only by a column of that name or shown name, and
// a qualified one only under a name of its own. A search of an item is asked only where it may
// find the column; asked of every item for every column, the searches cost more than the joins.
// The column's name is hashed once and looked up among the names of all items together, rather
// than once per item among that item's names.
class TQVXItemColumnNames {
 public:
  explicit TQVXItemColumnNames(const std::vector<std::unique_ptr<TQVXAO>>& items);
  // The items, in order, whose search for the column may find it: every other item's search
  // certainly finds nothing. Fills items (emptied first).
  void ItemsThatMayFind(std::string_view table_name, std::string_view field_name,
                        std::vector<size_t>& items) const;
  // One item's search for a column (FindFields, no link unhidden): how many links it found, and
  // the first of them.
  struct TItemMatch {
    size_t Item = 0;
    int32_t Count = 0;
    int32_t FirstFieldNo = -1;
  };
  // The searches of the items that may find the column that found it, in item order. The
  // planner of the join order and the binding of its terms ask for the same columns: a column
  // is searched once and its matches are kept for the next ask, which holds while the items'
  // links keep their names and their searches their answers, as they do from the planning to
  // the binding. The span holds until the next ask.
  std::span<const TItemMatch> Matches(std::string_view table_name, std::string_view field_name) const;

 private:
  // The slot of hash in the table, or the free slot where it would go.
  size_t SlotOf(uint64_t hash) const;
  bool SlotTaken(size_t slot) const;
  // A column searched (Matches): its name as asked (and a hash of its bytes, compared first: the
  // columns of a chain of equalities mostly have names of one length), and its matches in
  // known_matches_.
  struct TKnownColumn {
    uint64_t Hash = 0;
    std::string TableName;
    std::string FieldName;
    size_t First = 0;
    size_t Count = 0;
  };

  const std::vector<std::unique_ptr<TQVXAO>>& items_;
  // Open addressing by the hashes of the names (names and shown names, ASCII ones equal but for
  // case alike) of every item not searched whatever the name: per slot the hash and the items
  // that have a name of it, one bit per item in words_ words.
  size_t words_ = 0;
  std::vector<uint64_t> slot_hashes_;
  std::vector<uint64_t> slot_items_;
  // The items searched whatever the name (not base tables, or a name beyond ASCII), in order.
  std::vector<size_t> searched_;
  // Kept by Matches: the columns searched, their matches, and room for the items to search.
  static constexpr size_t kKnownColumnsReserved = 16;
  mutable std::vector<TKnownColumn> known_columns_;
  mutable std::vector<TItemMatch> known_matches_;
  mutable std::vector<size_t> candidates_;
  mutable TQVXIntegerArray found_{0, 10, 100};
};

class TQVXJoinTermBinding {
 public:
  // Binds the terms of conditions (nullptr entries are skipped) for joining items in order (a
  // permutation of the items' positions); raises the ambiguity errors the joins would raise.
  // Makes the columns of the terms visible in the items as the joins' searches would. names: the
  // items' column names where the caller read them already (nullptr: they are read here).
  TQVXJoinTermBinding(const std::vector<std::unique_ptr<TQVXAO>>& items, const std::vector<size_t>& order,
                      const std::vector<TQVXExpression*>& conditions,
                      const TQVXItemColumnNames* names = nullptr);

  bool Bound() const { return bound_; }
  // The join of order[step] to the items before it: its paired columns as the join's links.
  std::span<const TQVXAOJoin::TLinkPair> PairsOfStep(size_t step) const {
    return std::span<const TQVXAOJoin::TLinkPair>(pairs_).subspan(
        step_begins_[step], step_begins_[step + 1] - step_begins_[step]);
  }
  // Takes the terms that the join of order[step] pairs its columns by out of their conditions.
  void RemoveTermsOfStep(size_t step) const;

 private:
  struct TTerm {
    TQVXExpression* Condition = nullptr;
    TQVXExprNodeComparison* Node = nullptr;
    // The step that joins by the term; none: it stays in its condition.
    size_t Step = 0;
    bool Taken = false;
  };
  // A column of a term (side 0 the first, 1 the second) as item found it: its matches there, and
  // the field number where it found exactly one. Kept for every term in one list, term by term,
  // side by side and item by item, rather than in lists of each term's own.
  size_t BoundAt(size_t term, int32_t side, size_t item) const {
    return (term * 2 + static_cast<size_t>(side)) * item_count_ + item;
  }
  int32_t MatchCount(size_t term, int32_t side, size_t item) const {
    return match_counts_[BoundAt(term, side, item)];
  }
  int32_t MatchFieldNo(size_t term, int32_t side, size_t item) const {
    return match_field_nos_[BoundAt(term, side, item)];
  }

  // Binds the columns of term (the match lists hold room for it).
  bool BindColumns(size_t term, const TQVXItemColumnNames& names);
  void Simulate(const std::vector<std::unique_ptr<TQVXAO>>& items, const std::vector<size_t>& order);
  // Raises the ambiguity error of a column met at step, the conditions left as the joins would
  // have left them.
  [[noreturn]] void FailAmbiguous(size_t step, int32_t code, const TQVXExprNodeField& column) const;
  void ShowColumns(const std::vector<std::unique_ptr<TQVXAO>>& items, const std::vector<size_t>& order) const;

  bool bound_ = false;
  size_t item_count_ = 0;
  std::vector<TTerm> terms_;
  std::vector<int32_t> match_counts_;
  std::vector<int32_t> match_field_nos_;
  // The steps' paired columns and the terms they take, step after step in one list each (a list
  // per step cost more than the binding): step s has those from step_begins_[s] up to
  // step_begins_[s + 1], in both lists alike.
  std::vector<TQVXAOJoin::TLinkPair> pairs_;
  std::vector<size_t> step_terms_;
  std::vector<size_t> step_begins_;
  // The terms RemoveTermsOfStep takes out of one condition, kept for the next step's.
  mutable std::vector<TQVXExprNodeComparison*> removed_;
};

}  // namespace qvx
