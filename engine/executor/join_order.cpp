#include "engine/executor/join_order.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>

namespace qvx {

namespace {

// Sets of tables, one bit per table in words of 64, row by row in one list. The few words of a
// FROM list of a few tables are kept in place: the plan is made anew at every run of a statement,
// and a list on the heap for each set cost more than the plan's own work.
class TTableSets {
 public:
  TTableSets(size_t rows, size_t table_count) : words_((table_count + 63) / 64), count_(rows * words_) {
    if (count_ > kInPlace) beyond_.assign(count_, 0);
  }
  void Add(size_t row, size_t table) { Words()[row * words_ + table / 64] |= uint64_t{1} << (table % 64); }
  bool Holds(size_t row, size_t table) const {
    return (Words()[row * words_ + table / 64] & (uint64_t{1} << (table % 64))) != 0;
  }
  // Whether row holds a table that row other_row of other holds.
  bool Meets(size_t row, const TTableSets& other, size_t other_row) const {
    const uint64_t* own = Words() + row * words_;
    const uint64_t* others = other.Words() + other_row * words_;
    for (size_t w = 0; w < words_; ++w)
      if ((own[w] & others[w]) != 0) return true;
    return false;
  }
  // Row by row, the tables either holds.
  void Unite(const TTableSets& other) {
    uint64_t* own = Words();
    const uint64_t* others = other.Words();
    for (size_t i = 0; i < count_; ++i) own[i] |= others[i];
  }

 private:
  static constexpr size_t kInPlace = 16;
  uint64_t* Words() { return count_ > kInPlace ? beyond_.data() : in_place_.data(); }
  const uint64_t* Words() const { return count_ > kInPlace ? beyond_.data() : in_place_.data(); }

  size_t words_;
  size_t count_;
  std::array<uint64_t, kInPlace> in_place_{};
  std::vector<uint64_t> beyond_;
};

// The same sets for a FROM list of at most 64 tables, the usual one: one word per row, so that
// the plan's steps test a table against those joined in a single operation.
class TWordTableSets {
 public:
  static constexpr size_t kMostTables = 64;
  TWordTableSets(size_t rows, size_t /*table_count*/) : rows_(rows) { std::fill_n(words_.begin(), rows, 0); }
  TWordTableSets(const TWordTableSets& other) : rows_(other.rows_) {
    std::copy_n(other.words_.begin(), rows_, words_.begin());
  }
  TWordTableSets& operator=(const TWordTableSets&) = delete;
  void Add(size_t row, size_t table) { words_[row] |= uint64_t{1} << table; }
  bool Holds(size_t row, size_t table) const { return (words_[row] & (uint64_t{1} << table)) != 0; }
  bool Meets(size_t row, const TWordTableSets& other, size_t other_row) const {
    return (words_[row] & other.words_[other_row]) != 0;
  }
  void Unite(const TWordTableSets& other) {
    for (size_t i = 0; i < rows_; ++i) words_[i] |= other.words_[i];
  }

 private:
  size_t rows_;
  // Only the first rows_ words are set.
  std::array<uint64_t, kMostTables> words_;
};

// By table, the tables the links link it to, and those of them it is linked to by a column of
// its own that an index leads with: made once, where each step of the plan looked at every link
// for every table not joined yet.
template <typename TSets>
struct TTableLinks {
  TSets Linked;
  TSets Indexed;
};

template <typename TSets>
TTableLinks<TSets> LinksByTable(size_t table_count, const std::vector<TQVXJoinOrderLink>& links) {
  TTableLinks<TSets> by_table{TSets(table_count, table_count), TSets(table_count, table_count)};
  for (const TQVXJoinOrderLink& link : links) {
    if (link.First >= table_count || link.Second >= table_count) continue;
    by_table.Linked.Add(link.First, link.Second);
    if (link.IndexedFirst) by_table.Indexed.Add(link.First, link.Second);
    by_table.Linked.Add(link.Second, link.First);
    if (link.IndexedSecond) by_table.Indexed.Add(link.Second, link.First);
  }
  return by_table;
}

// Whether table is linked to a table already joined (row 0 of joined); indexed: by a column of
// table's that an index leads with.
template <typename TSets>
bool LinkedToJoined(size_t table, const TSets& joined, const TTableLinks<TSets>& links, bool& indexed) {
  indexed = links.Indexed.Meets(table, joined, 0);
  return links.Linked.Meets(table, joined, 0);
}

// The cross products that joining the tables in order makes, linked as linked says; order(i) is
// the table joined at step i of count.
template <typename TSets, typename TOrder>
size_t CrossProductsOf(size_t count, const TOrder& order, size_t table_count, const TSets& linked) {
  TSets joined(1, table_count);
  size_t crosses = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && !linked.Meets(order(i), joined, 0)) ++crosses;
    joined.Add(0, order(i));
  }
  return crosses;
}

// a is cheaper to read first than b: bound by a constant, then fewer records, then written first.
bool CheaperStart(const TQVXJoinOrderTable& a, size_t a_at, const TQVXJoinOrderTable& b, size_t b_at) {
  if (a.BoundByConstant != b.BoundByConstant) return a.BoundByConstant;
  if (a.Records != b.Records) return a.Records < b.Records;
  return a_at < b_at;
}

struct TCandidate {
  size_t At = 0;
  bool Linked = false;
  bool Indexed = false;
};

// A linked table before one that is not (a cross product), one read by key before one that is
// not, then the cheaper one.
bool Preferred(const TCandidate& a, const TCandidate& b, const std::vector<TQVXJoinOrderTable>& tables) {
  if (a.Linked != b.Linked) return a.Linked;
  if (a.Indexed != b.Indexed) return a.Indexed;
  return CheaperStart(tables[a.At], a.At, tables[b.At], b.At);
}

// The class a column stands in, shortening the path it follows.
size_t ClassRoot(std::vector<size_t>& parent, size_t column) {
  while (parent[column] != column) {
    parent[column] = parent[parent[column]];
    column = parent[column];
  }
  return column;
}

}  // namespace

std::vector<size_t> EqualityClasses(size_t column_count, const std::vector<TQVXColumnEquality>& equalities) {
  std::vector<size_t> parent(column_count);
  std::iota(parent.begin(), parent.end(), size_t{0});
  for (const TQVXColumnEquality& equality : equalities) {
    if (!equality.Transitive || equality.First >= column_count || equality.Second >= column_count) continue;
    const size_t first = ClassRoot(parent, equality.First);
    const size_t second = ClassRoot(parent, equality.Second);
    parent[std::max(first, second)] = std::min(first, second);
  }
  for (size_t column = 0; column < column_count; ++column) parent[column] = ClassRoot(parent, column);
  return parent;
}

TQVXEqualityLinks EqualityLinks(const std::vector<TQVXJoinColumn>& columns,
                                const std::vector<TQVXColumnEquality>& equalities) {
  TQVXEqualityLinks links;
  // Room for a link per equality, and for the implied ones of a few classes of more columns.
  links.Own.reserve(equalities.size());
  links.Implied.reserve(2 * equalities.size());
  const auto link = [&columns](size_t first, size_t second, std::vector<TQVXJoinOrderLink>& to) {
    const TQVXJoinColumn& a = columns[first];
    const TQVXJoinColumn& b = columns[second];
    if (a.Table != b.Table) to.push_back({a.Table, b.Table, a.Indexed, b.Indexed});
  };
  for (const TQVXColumnEquality& equality : equalities)
    if (equality.First < columns.size() && equality.Second < columns.size())
      link(equality.First, equality.Second, links.Own);
  const std::vector<size_t> classes = EqualityClasses(columns.size(), equalities);
  for (size_t first = 0; first < columns.size(); ++first)
    for (size_t second = first + 1; second < columns.size(); ++second)
      if (classes[first] == classes[second]) link(first, second, links.Implied);
  return links;
}

namespace {

// PlanJoinOrder over the sets TSets keeps, for the tables' positions in order (of more than two).
template <typename TSets>
void PlanOrderOver(const std::vector<TQVXJoinOrderTable>& tables,
                   const std::vector<TQVXJoinOrderLink>& own_links,
                   const std::vector<TQVXJoinOrderLink>& implied, std::vector<size_t>& order) {
  const TTableLinks<TSets> own = LinksByTable<TSets>(tables.size(), own_links);
  const TTableLinks<TSets> implied_only = LinksByTable<TSets>(tables.size(), implied);

  // The tables joined so far, row 0.
  TSets joined_set(1, tables.size());
  while (order.size() < tables.size()) {
    // A linked table first, one read by key before one that is not; none linked: the cheapest
    // table starts a cross product (or the first table the join).
    std::optional<TCandidate> best;
    for (size_t t = 0; t < tables.size(); ++t) {
      if (joined_set.Holds(0, t)) continue;
      TCandidate candidate{t, false, false};
      // The join takes the table's own equalities where it has any, an implied one only where
      // it has none: read by key as the join will read it.
      candidate.Linked = !order.empty() && (LinkedToJoined(t, joined_set, own, candidate.Indexed) ||
                                            LinkedToJoined(t, joined_set, implied_only, candidate.Indexed));
      if (!best || Preferred(candidate, *best, tables)) best = candidate;
    }
    joined_set.Add(0, best->At);
    order.push_back(best->At);
  }
  // The plan's order is counted by every link, the written one by the own links only.
  TSets all_links = own.Linked;
  all_links.Unite(implied_only.Linked);
  const size_t planned_crosses = CrossProductsOf(
      order.size(), [&order](size_t i) { return order[i]; }, tables.size(), all_links);
  const size_t written_crosses = CrossProductsOf(
      tables.size(), [](size_t i) { return i; }, tables.size(), own.Linked);
  if (planned_crosses >= written_crosses) {
    order.resize(tables.size());
    std::iota(order.begin(), order.end(), size_t{0});
  }
}

}  // namespace

std::vector<size_t> PlanJoinOrder(const std::vector<TQVXJoinOrderTable>& tables,
                                  const std::vector<TQVXJoinOrderLink>& own_links,
                                  const std::vector<TQVXJoinOrderLink>& implied) {
  std::vector<size_t> order;
  order.reserve(tables.size());
  if (tables.size() < 3) {
    order.resize(tables.size());
    std::iota(order.begin(), order.end(), size_t{0});
  } else if (tables.size() <= TWordTableSets::kMostTables) {
    PlanOrderOver<TWordTableSets>(tables, own_links, implied, order);
  } else {
    PlanOrderOver<TTableSets>(tables, own_links, implied, order);
  }
  return order;
}

}  // namespace qvx
