#include "engine/executor/join_term_binding.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/integer_array.h"
#include "engine/core/qvx_exception.h"
#include "engine/executor/ao.h"
#include "engine/expressions/expr_node_field.h"
#include "engine/expressions/expr_node_logical.h"
#include "engine/expressions/expression.h"

namespace qvx {
namespace {

const TQVXExprNodeField& ColumnOf(const TQVXExprNodeComparison& term, int32_t side) {
  return static_cast<const TQVXExprNodeField&>(term.Operand(side));
}

// Whether a join above the items finds a column exactly where the items find it: each item a
// base table whose columns keep the names of their fields, so that a join names its columns
// as its items do, renaming only a name that two items share.
bool ItemsKeepTheirNames(const std::vector<std::unique_ptr<TQVXAO>>& items) {
  for (const auto& item : items) {
    if (item == nullptr || !item->IsBaseTable()) return false;
    for (int32_t i = 0; i < item->LinkCount(); ++i) {
      const TQVXFieldLink& link = item->Link(i);
      // A field read from the table's own place under the name its origin took from the table's
      // fields when it opened keeps that name: no walk to the field is needed.
      if (link.Origin && link.SourceDataSet == item->ResultTable() &&
          link.OriginColumn == link.SourceFieldNo && link.OriginName() == link.Name)
        continue;
      if (link.Name != item->SourceFieldNameRef(i, false)) return false;
    }
  }
  return true;
}

// A join answers a column named without its table also by the names of its own columns, and a
// name it made unique ends in "_1" and what follows: such a name may find a column no item has.
bool MayNameARenamedColumn(const TQVXExprNodeField& column) {
  return column.TableName().empty() && column.FieldName().find("_1") != std::string::npos;
}

}  // namespace

namespace {

// A hash that ASCII names equal but for case share; nullopt for a name beyond ASCII, whose
// equals the full case mapping decides.
std::optional<uint64_t> AsciiNameHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0x80) != 0) return std::nullopt;
    hash = (hash ^ (byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte)) * 1099511628211ull;
  }
  return hash;
}

}  // namespace

TQVXItemColumnNames::TQVXItemColumnNames(const std::vector<std::unique_ptr<TQVXAO>>& items)
    : items_(items), words_((items.size() + 63) / 64) {
  // Room for the columns of a few equality terms: each growth would move the names asked.
  known_columns_.reserve(kKnownColumnsReserved);
  known_matches_.reserve(kKnownColumnsReserved);
  size_t names = 0;
  for (const auto& item : items)
    if (item != nullptr) names += 2 * static_cast<size_t>(item->LinkCount());
  // At most half the slots taken keeps the probe runs short.
  size_t slots = 16;
  while (slots < 2 * names) slots *= 2;
  slot_hashes_.assign(slots, 0);
  slot_items_.assign(slots * words_, 0);
  // One item's hashes, taken into the table only when every name of the item has one.
  std::vector<uint64_t> hashes;
  hashes.reserve(names);
  for (size_t k = 0; k < items.size(); ++k) {
    const TQVXAO* item = items[k].get();
    bool hashed = item != nullptr && item->IsBaseTable();
    hashes.clear();
    for (int32_t i = 0; hashed && i < item->LinkCount(); ++i) {
      const TQVXFieldLink& link = item->Link(i);
      for (const std::string* name : {&link.Name, &link.DisplayName}) {
        if (name->empty()) continue;
        const std::optional<uint64_t> hash = AsciiNameHash(*name);
        hashed = hash.has_value();
        if (!hashed) break;
        hashes.push_back(*hash);
      }
    }
    // An item with a name beyond ASCII is searched for every column: none of its names is held.
    if (!hashed) {
      searched_.push_back(k);
      continue;
    }
    for (const uint64_t hash : hashes) {
      const size_t slot = SlotOf(hash);
      slot_hashes_[slot] = hash;
      slot_items_[slot * words_ + k / 64] |= uint64_t{1} << (k % 64);
    }
  }
}

bool TQVXItemColumnNames::SlotTaken(size_t slot) const {
  // A slot is taken by the items that have a name of its hash, one of them at least.
  for (size_t w = 0; w < words_; ++w)
    if (slot_items_[slot * words_ + w] != 0) return true;
  return false;
}

size_t TQVXItemColumnNames::SlotOf(uint64_t hash) const {
  const size_t mask = slot_hashes_.size() - 1;
  size_t slot = static_cast<size_t>(hash ^ (hash >> 32)) & mask;
  while (SlotTaken(slot) && slot_hashes_[slot] != hash) slot = (slot + 1) & mask;
  return slot;
}

void TQVXItemColumnNames::ItemsThatMayFind(std::string_view table_name, std::string_view field_name,
                                           std::vector<size_t>& items) const {
  items.clear();
  const std::optional<uint64_t> hash =
      field_name.empty() || field_name == "*" ? std::nullopt : AsciiNameHash(field_name);
  if (!hash) {
    for (size_t k = 0; k < items_.size(); ++k) items.push_back(k);
    return;
  }
  // The items that have a name of that hash, in item order, merged with those searched always.
  const size_t slot = SlotOf(*hash);
  auto searched = searched_.begin();
  for (size_t w = 0; w < words_; ++w) {
    for (uint64_t bits = slot_items_[slot * words_ + w]; bits != 0; bits &= bits - 1) {
      const size_t item = w * 64 + static_cast<size_t>(std::countr_zero(bits));
      while (searched != searched_.end() && *searched < item) items.push_back(*searched++);
      if (table_name.empty() || items_[item]->NamedBy(table_name)) items.push_back(item);
    }
  }
  items.insert(items.end(), searched, searched_.end());
}

std::span<const TQVXItemColumnNames::TItemMatch> TQVXItemColumnNames::Matches(
    std::string_view table_name, std::string_view field_name) const {
  // The bytes as they are: a column asked again is asked in the same words.
  uint64_t hash = 14695981039346656037ull;
  for (const std::string_view part : {table_name, field_name}) {
    for (const char c : part) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    hash = (hash ^ part.size()) * 1099511628211ull;
  }
  for (const TKnownColumn& known : known_columns_) {
    if (known.Hash == hash && known.TableName == table_name && known.FieldName == field_name)
      return {known_matches_.data() + known.First, known.Count};
  }
  TKnownColumn& known = known_columns_.emplace_back();
  known.Hash = hash;
  known.TableName = table_name;
  known.FieldName = field_name;
  known.First = known_matches_.size();
  ItemsThatMayFind(table_name, field_name, candidates_);
  for (const size_t k : candidates_) {
    // The links found go behind those of the searches before: only this search's first is read.
    const int32_t before = found_.Count();
    const int32_t count = items_[k]->FindFields(field_name, table_name, false, &found_, false, false);
    if (count > 0) known_matches_.push_back({k, count, found_[before]});
  }
  known.Count = known_matches_.size() - known.First;
  return {known_matches_.data() + known.First, known.Count};
}

TQVXJoinTermBinding::TQVXJoinTermBinding(const std::vector<std::unique_ptr<TQVXAO>>& items,
                                         const std::vector<size_t>& order,
                                         const std::vector<TQVXExpression*>& conditions,
                                         const TQVXItemColumnNames* names) {
  // Two items are joined in one step, whose search costs no more than the binding.
  if (order.size() < 3 || !ItemsKeepTheirNames(items)) return;
  std::optional<TQVXItemColumnNames> own_names;
  if (names == nullptr) names = &own_names.emplace(items);
  item_count_ = items.size();
  for (TQVXExpression* condition : conditions) {
    if (condition == nullptr) continue;
    const std::vector<TQVXExprNodeComparison*> equalities = condition->ColumnEqualities();
    terms_.reserve(terms_.size() + equalities.size());
    for (TQVXExprNodeComparison* node : equalities) {
      TTerm& term = terms_.emplace_back();
      term.Condition = condition;
      term.Node = node;
    }
  }
  match_counts_.assign(BoundAt(terms_.size(), 0, 0), 0);
  match_field_nos_.assign(match_counts_.size(), -1);
  for (size_t term = 0; term < terms_.size(); ++term) {
    if (!BindColumns(term, *names)) {
      terms_.clear();
      return;
    }
  }
  Simulate(items, order);
  ShowColumns(items, order);
  bound_ = true;
}

bool TQVXJoinTermBinding::BindColumns(size_t term, const TQVXItemColumnNames& names) {
  const TQVXExprNodeComparison& node = *terms_[term].Node;
  for (int32_t side = 0; side < 2; ++side) {
    const TQVXExprNodeField& column = ColumnOf(node, side);
    if (MayNameARenamedColumn(column)) return false;
    // Mostly searched already by the planner of the join order.
    for (const TQVXItemColumnNames::TItemMatch& match :
         names.Matches(column.TableName(), column.FieldName())) {
      match_counts_[BoundAt(term, side, match.Item)] = match.Count;
      if (match.Count == 1) match_field_nos_[BoundAt(term, side, match.Item)] = match.FirstFieldNo;
    }
  }
  return true;
}

void TQVXJoinTermBinding::Simulate(const std::vector<std::unique_ptr<TQVXAO>>& items,
                                   const std::vector<size_t>& order) {
  // Step 0 joins nothing. Room for every step (and one ended by an error) and every term.
  step_begins_.reserve(order.size() + 1);
  step_begins_.assign(2, 0);
  pairs_.reserve(terms_.size());
  step_terms_.reserve(terms_.size());
  // The joined items' matches of each term's columns, and where each joined item's columns
  // start among the joined operator's.
  // In one list: per term the matches of its first and of its second column, then per item
  // where its columns start (-1: not joined yet).
  std::vector<int32_t> counts(2 * terms_.size() + items.size(), 0);
  const std::span<int32_t> first_joined(counts.data(), terms_.size());
  const std::span<int32_t> second_joined(counts.data() + terms_.size(), terms_.size());
  const std::span<int32_t> offset(counts.data() + 2 * terms_.size(), items.size());
  std::fill(offset.begin(), offset.end(), -1);
  int32_t joined_links = 0;
  const auto join_item = [&](size_t item) {
    for (size_t t = 0; t < terms_.size(); ++t) {
      first_joined[t] += MatchCount(t, 0, item);
      second_joined[t] += MatchCount(t, 1, item);
    }
    offset[item] = joined_links;
    joined_links += items[item]->LinkCount();
  };
  // A column found once among the joined items: its link in the join that joins the next.
  const auto joined_link = [&](size_t t, int32_t side) {
    for (size_t k = 0; k < items.size(); ++k)
      if (offset[k] >= 0 && MatchCount(t, side, k) == 1) return offset[k] + MatchFieldNo(t, side, k);
    return -1;
  };
  // The step met so far ends where the error stops the joins.
  const auto fail = [this](size_t step, int32_t code, const TQVXExprNodeField& column) {
    step_begins_.push_back(pairs_.size());
    FailAmbiguous(step, code, column);
  };
  join_item(order.front());
  for (size_t step = 1; step < order.size(); ++step) {
    const size_t item = order[step];
    for (size_t t = 0; t < terms_.size(); ++t) {
      TTerm& term = terms_[t];
      if (term.Taken) continue;
      const int32_t first_in_left = first_joined[t];
      const int32_t first_in_right = MatchCount(t, 0, item);
      if (first_in_left + first_in_right > 1) fail(step, 10404, ColumnOf(*term.Node, 0));
      const int32_t second_in_left = second_joined[t];
      const int32_t second_in_right = MatchCount(t, 1, item);
      if (second_in_left + second_in_right > 1) fail(step, 10405, ColumnOf(*term.Node, 1));
      if (first_in_left + first_in_right != 1 || second_in_left + second_in_right != 1 ||
          first_in_left == second_in_left)
        continue;
      const int32_t first = first_in_left == 1 ? joined_link(t, 0) : joined_links + MatchFieldNo(t, 0, item);
      const int32_t second =
          second_in_left == 1 ? joined_link(t, 1) : joined_links + MatchFieldNo(t, 1, item);
      pairs_.push_back({first, second});
      step_terms_.push_back(t);
      term.Step = step;
      term.Taken = true;
    }
    join_item(item);
    step_begins_.push_back(pairs_.size());
  }
}

void TQVXJoinTermBinding::FailAmbiguous(size_t step, int32_t code, const TQVXExprNodeField& column) const {
  // The joins searched up to here took their terms out of the conditions before the error.
  for (size_t taken = 1; taken <= step; ++taken) RemoveTermsOfStep(taken);
  throw EQVXException(code, "Ambiguous field reference to '%s'", {column.FieldName()});
}

void TQVXJoinTermBinding::ShowColumns(const std::vector<std::unique_ptr<TQVXAO>>& items,
                                      const std::vector<size_t>& order) const {
  // The joins searched each term's columns, making them visible, in the items joined up to the
  // step that took the term (every item for a term no join takes).
  for (size_t t = 0; t < terms_.size(); ++t) {
    const TTerm& term = terms_[t];
    const size_t last = term.Taken ? term.Step : order.size() - 1;
    for (size_t step = 0; step <= last; ++step) {
      const size_t item = order[step];
      for (int32_t side = 0; side < 2; ++side) {
        const int32_t count = MatchCount(t, side, item);
        if (count == 0) continue;
        // The one column the search found is the one it made visible: no need to search again.
        if (count == 1) {
          items[item]->ShowLink(MatchFieldNo(t, side, item));
          continue;
        }
        const TQVXExprNodeField& column = ColumnOf(*term.Node, side);
        items[item]->FindFields(column.FieldName(), column.TableName(), true, nullptr, false, false);
      }
    }
  }
}

void TQVXJoinTermBinding::RemoveTermsOfStep(size_t step) const {
  const std::span<const size_t> taken =
      std::span<const size_t>(step_terms_)
          .subspan(step_begins_[step], step_begins_[step + 1] - step_begins_[step]);
  for (size_t i = 0; i < taken.size();) {
    // The step's terms of one condition go together, as they are listed by condition.
    TQVXExpression* condition = terms_[taken[i]].Condition;
    removed_.clear();
    for (; i < taken.size() && terms_[taken[i]].Condition == condition; ++i)
      removed_.push_back(terms_[taken[i]].Node);
    condition->RemoveTerms(removed_);
  }
}

}  // namespace qvx
