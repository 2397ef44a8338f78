#include "engine/executor/join_order.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace qvx {

namespace {

// Whether table is linked to a table already joined; indexed: by a column of table's that an
// index leads with.
bool LinkedToJoined(size_t table, const std::vector<bool>& joined,
                    const std::vector<TQVXJoinOrderLink>& links, bool& indexed) {
  bool linked = false;
  indexed = false;
  for (const TQVXJoinOrderLink& link : links) {
    if (link.First == table && joined[link.Second]) {
      linked = true;
      indexed = indexed || link.IndexedFirst;
    } else if (link.Second == table && joined[link.First]) {
      linked = true;
      indexed = indexed || link.IndexedSecond;
    }
  }
  return linked;
}

// The cross products that joining the tables in order makes.
size_t CrossProductsOf(const std::vector<size_t>& order, size_t table_count,
                       const std::vector<TQVXJoinOrderLink>& links) {
  std::vector<bool> joined(table_count, false);
  size_t crosses = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    bool indexed = false;
    if (i > 0 && !LinkedToJoined(order[i], joined, links, indexed)) ++crosses;
    joined[order[i]] = true;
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

std::vector<size_t> PlanJoinOrder(const std::vector<TQVXJoinOrderTable>& tables,
                                  const std::vector<TQVXJoinOrderLink>& own_links,
                                  const std::vector<TQVXJoinOrderLink>& implied) {
  std::vector<size_t> written(tables.size());
  std::iota(written.begin(), written.end(), size_t{0});
  if (tables.size() < 3) return written;
  std::vector<TQVXJoinOrderLink> links = own_links;
  links.insert(links.end(), implied.begin(), implied.end());

  std::vector<size_t> order;
  std::vector<bool> joined(tables.size(), false);
  while (order.size() < tables.size()) {
    // A linked table first, one read by key before one that is not; none linked: the cheapest
    // table starts a cross product (or the first table the join).
    std::optional<TCandidate> best;
    for (size_t t = 0; t < tables.size(); ++t) {
      if (joined[t]) continue;
      TCandidate candidate{t, false, false};
      // The join takes the table's own equalities where it has any, an implied one only where
      // it has none: read by key as the join will read it.
      candidate.Linked = !order.empty() && (LinkedToJoined(t, joined, own_links, candidate.Indexed) ||
                                            LinkedToJoined(t, joined, implied, candidate.Indexed));
      if (!best || Preferred(candidate, *best, tables)) best = candidate;
    }
    joined[best->At] = true;
    order.push_back(best->At);
  }
  return CrossProductsOf(order, tables.size(), links) < CrossProductsOf(written, tables.size(), own_links)
             ? order
             : written;
}

}  // namespace qvx
