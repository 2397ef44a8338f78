// A differential test against SQLite over the shapes in which a column that the outer select list
// does not show, columns of the same name and chains of joins meet: derived tables with aliases
// inside and outside, correlated subqueries (scalar, EXISTS, IN, NOT IN, a subquery inside
// one that reads the outermost row, and subqueries that read the enclosing row in their own
// select list, grouped or not, or two levels down) in the select list, the WHERE and the ON of
// chains of two and three joins (inner, LEFT, RIGHT), TOP with ORDER BY by
// position, name and alias over computed and repeated columns, self-joins, GROUP BY with ORDER BY
// positions, COUNT(*) over comma and CROSS joins, chains of equalities over three and four tables
// (a later table's column equated with columns of two earlier ones, in the WHERE of a comma list
// and in the ON of joins, there also written out of their linked order, and comma lists written
// out of it, for the join order to mend), IN and NOT IN over
// DISTINCT ranges of the indexed columns of a third table whose text column is wider than the
// others (and counted as cut short by its index's keys, so that distinct steps compare in the
// index's own order), and a fourth table g that on one seed in eight holds more rows than a sort
// compares (sorts by its one number column, its indexed column grouped under a WHERE, groups of
// a join over it in memory). Every statement
// runs on the vessel database and on SQLite's memory database; the rows must be equal (in order
// where the ORDER BY is total).
//
// A run covers the seeds KORVEX_SQL_DIFF_SEEDS names ("first-last"; scripts/sql-differential.sh
// runs many), else a small fixed slice. Each seed fills the three tables anew and runs its
// statements. What the generator keeps to, because the dialects decide differently there:
// - TOP n, m is LIMIT n OFFSET m - 1; rows compare in order only under an ORDER BY that is total
//   (it ends with the key of every table of the statement), since ties may come in any order.
// - A comparison with a null is False in this dialect, never null: NOT stands only over EXISTS,
//   and NOT IN only with a left value that is never null and a subquery column without nulls.
// - Texts are lower-case single words (no '' text, which this dialect reads as NULL; MIN and MAX
//   of texts ignore case here); NULL only in number columns; no division.
// - A comma binds looser than JOIN, and the right-hand table of a join without ON (CROSS JOIN)
//   takes the joins that follow it: t p, u r JOIN u s ON ... is t p, (u r JOIN u s ON ...), so
//   that ON sees r and s only, and a RIGHT JOIN there pads r's rows, not the cross product's.
//   SQLite joins from left to right; the generator keeps to what both read alike.
// - An ORDER BY name that is no alias stands here for the one select-list column shown under it;
//   SQLite reads it as a column of the tables, ambiguous when two tables have it. The generator
//   orders by such a name only when one table of the statement has the column.
// - Column names are compared where SQLite's are all different and none is an expression's text:
//   SQLite repeats a name where this dialect renames the later column (x, x_1, x_12), and names
//   an expression without alias by its text where this dialect draws a name ("Expr" and digits).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/query/query_component.h"
#include "engine/query/testing/sql_differential_support.h"
#include "platform/rtl/case_mapping.h"

namespace qvx::testing {
namespace {

// The first and last seed of the run.
std::pair<uint32_t, uint32_t> ShapeSeeds() {
  if (const char* range = std::getenv("KORVEX_SQL_DIFF_SEEDS")) {
    unsigned first = 0;
    unsigned last = 0;
    if (std::sscanf(range, "%u-%u", &first, &last) == 2 && first <= last) return {first, last};
    if (std::sscanf(range, "%u", &first) == 1) return {first, first};
  }
  return {1, 3};
}

// SQLite's names are the ones this dialect gives when they are all different and none is the
// text of an expression (this dialect names an expression without alias by a drawn name).
bool NamesComparable(const std::vector<std::string>& names) {
  std::vector<std::string> upper;
  for (const std::string& name : names) {
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
        std::string::npos)
      return false;
    upper.push_back(rtl::AnsiUpperCase(name));
  }
  std::sort(upper.begin(), upper.end());
  return std::adjacent_find(upper.begin(), upper.end()) == upper.end();
}

struct TShapeStatement {
  std::string own;
  std::string oracle;
  bool ordered = false;
};

// A table of the FROM clause as the generator sees it.
struct TShapeAlias {
  std::string name;
  // t (a, k, x, y) or u (b, k, x).
  bool is_t = true;
  // Never padded with nulls by an outer join.
  bool preserved = true;
  std::string Key() const { return name + (is_t ? ".a" : ".b"); }
};

class TShapeGenerator {
 public:
  // One seed in eight (the first of the fixed slice among them) fills g with many rows.
  explicit TShapeGenerator(uint32_t seed) : random_(seed), many_rows_(seed % 8 == 1) {}

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  template <typename T>
  const T& OneOf(const std::vector<T>& items) {
    return items[static_cast<size_t>(Pick(0, static_cast<int>(items.size()) - 1))];
  }
  std::string Number(int low, int high) { return std::to_string(Pick(low, high)); }
  std::string Letter() { return std::string(1, static_cast<char>('a' + Pick(0, 4))); }
  // A letter, or now and then a word as long as h.x holds, of which h's index keeps every byte.
  std::string Word() { return Chance(25) ? std::string(19, Letter()[0]) + Letter() : Letter(); }

  // The rows of t and u for this seed: keys a and b without nulls and without repeats.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    std::string t_values;
    for (int a = 1; a <= 8; ++a) {
      t_values += std::string(a > 1 ? ", " : "") + "(" + std::to_string(a) + ", " +
                  (Chance(12) ? "NULL" : Number(1, 5)) + ", '" + Letter() + "', " +
                  (Chance(15) ? "NULL" : Number(0, 9) + (Chance(50) ? ".5" : "")) + ")";
    }
    rows.push_back("INSERT INTO t VALUES " + t_values);
    std::vector<int> keys(12);
    for (int i = 0; i < 12; ++i) keys[static_cast<size_t>(i)] = i + 1;
    std::shuffle(keys.begin(), keys.end(), random_);
    std::string u_values;
    for (int i = 0; i < 8; ++i) {
      u_values += std::string(i > 0 ? ", " : "") + "(" + std::to_string(keys[static_cast<size_t>(i)]) + ", " +
                  (Chance(12) ? "NULL" : Number(1, 6)) + ", '" + Letter() + "')";
    }
    rows.push_back("INSERT INTO u VALUES " + u_values);
    // h's texts repeat, for DISTINCT to fold.
    std::string h_values;
    for (int c = 1; c <= 10; ++c) {
      h_values += std::string(c > 1 ? ", " : "") + "(" + std::to_string(c) + ", " +
                  (Chance(12) ? "NULL" : Number(1, 5)) + ", '" + Word() + "')";
    }
    rows.push_back("INSERT INTO h VALUES " + h_values);
    // g: on a seed of many rows more than a sort compares (the radix sort's minimum, also after
    // a join with t by g.k), else a few dozen; n without repeats and not in order, k one
    // of t's keys a (or null), so that a join of g with t or u by key keeps n unique.
    const int g_count = many_rows_ ? Pick(1150, 1300) : Pick(16, 40);
    std::vector<int> numbers(static_cast<size_t>(g_count));
    for (int i = 0; i < g_count; ++i) numbers[static_cast<size_t>(i)] = i + 1;
    std::shuffle(numbers.begin(), numbers.end(), random_);
    std::string g_values;
    for (int i = 0; i < g_count; ++i) {
      g_values += std::string(i > 0 ? ", " : "") + "(" + std::to_string(numbers[static_cast<size_t>(i)]) +
                  ", " + (Chance(5) ? "NULL" : Number(1, 8)) + ", '" + Letter() + "')";
    }
    rows.push_back("INSERT INTO g VALUES " + g_values);
    return rows;
  }

  TShapeStatement Next() {
    // A seed whose g is big meets g's shapes more often: they are the ones its rows change.
    if (many_rows_ && Chance(20)) return ManyRows();
    switch (Pick(0, 13)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return JoinChain();
      case 4:
      case 5:
        return DerivedTable();
      case 6:
      case 7:
        return Grouped();
      case 8:
        return SelfJoin();
      case 9:
        return CountOverCross();
      case 10:
      case 11:
        return EqualityChain();
      case 12:
        return DistinctRange();
      default:
        return ManyRows();
    }
  }

 private:
  // ---- pieces ----

  std::string Column(const TShapeAlias& alias) {
    static const std::vector<std::string> kT = {"a", "k", "x", "y"};
    static const std::vector<std::string> kU = {"b", "k", "x"};
    return alias.name + "." + OneOf(alias.is_t ? kT : kU);
  }

  // A correlated subquery that gives one value for the row of alias.
  std::string ScalarSubquery(const TShapeAlias& alias) {
    switch (Pick(0, 6)) {
      case 5:
        // The enclosing row read in the select list too: the answers kept per k must tell the
        // rows of one k apart by their key.
        return "(SELECT MAX(w.b) + " + alias.Key() + " FROM u w WHERE w.k = " + alias.name + ".k)";
      case 6:
        return Chance(50)
                   ? "(SELECT " + alias.name + ".x FROM u w WHERE w.b = " + Number(1, 12) + ")"
                   : "(SELECT COUNT(*) * " + alias.Key() + " FROM u w WHERE w.x = " + alias.name + ".x)";
      case 4:
        return "(SELECT COUNT(*) FROM u w WHERE EXISTS (SELECT * FROM t z WHERE z.a <= w.b AND z.x = " +
               alias.name + ".x))";
      case 0:
        return "(SELECT MAX(w.b) FROM u w WHERE w.k = " + alias.name + ".k)";
      case 1:
        return "(SELECT COUNT(*) FROM t w WHERE w.x = " + alias.name + ".x)";
      case 2:
        return "(SELECT MIN(w.b) FROM u w WHERE w.b > " + alias.Key() + ")";
      default:
        return "(SELECT w.x FROM u w WHERE w.b = " + alias.Key() + ")";
    }
  }

  // A range of h's column x (text) or k (number), now and then limited by the row of alias too.
  std::string HRange(bool text, const std::string& correlated_to = "") {
    const std::string column = text ? "h.x" : "h.k";
    const auto bound = [&] { return text ? "'" + Word() + "'" : Number(1, 5); };
    static const std::vector<std::string> kComparisons = {" > ", " < ", " >= ", " <= "};
    std::string range = Chance(20) ? column + " BETWEEN " + bound() + " AND " + bound()
                                   : column + OneOf(kComparisons) + bound();
    if (!correlated_to.empty() && Chance(25)) range += " AND h.k = " + correlated_to + ".k";
    return range;
  }

  // The column of alias IN (or NOT IN) a DISTINCT range of h's column of its kind. NOT IN only
  // over texts (never null) of a table that no outer join pads.
  std::string InDistinctRange(const TShapeAlias& alias) {
    const bool text = Chance(65);
    const std::string column = text ? "x" : "k";
    const bool negated = text && alias.preserved && Chance(30);
    return alias.name + "." + column + (negated ? " NOT IN" : " IN") + " (SELECT DISTINCT h." + column +
           " FROM h WHERE " + HRange(text, alias.name) + ")";
  }

  // A condition on the row of alias, correlated or not.
  std::string Condition(const std::vector<TShapeAlias>& aliases, int depth = 0) {
    const TShapeAlias& alias = OneOf(aliases);
    const std::string n = alias.name;
    std::string term;
    switch (Pick(0, 15)) {
      case 15:
        // Three levels: the innermost reads the outermost row beside the middle ones', by no
        // equality that a key of the middle one's would hold.
        term = "EXISTS (SELECT * FROM u w WHERE w.k = " + n +
               ".k AND EXISTS (SELECT * FROM t z WHERE z.a <= " +
               "w.b AND EXISTS (SELECT * FROM u v WHERE v.b >= z.a AND v.x <> " + n + ".x)))";
        break;
      case 11:
        term = InDistinctRange(alias);
        break;
      case 12:
        // Subqueries that read the enclosing row in their select list only.
        if (Chance(50)) {
          term = "EXISTS (SELECT " + n + ".x FROM u w WHERE w.b > " + Number(1, 10) + ")";
        } else {
          term = alias.Key() + " + " + Number(1, 6) + " IN (SELECT " + alias.Key() +
                 " + w.b FROM u w WHERE w.x " + (Chance(50) ? "<> '" : "> '") + Letter() + "')";
        }
        break;
      case 13:
        // A scalar subquery and a grouped one whose select lists read the enclosing row.
        if (Chance(50)) {
          term =
              "(SELECT MAX(w.b) - " + alias.Key() + " FROM u w WHERE w.k = " + n + ".k) > " + Number(-2, 2);
        } else {
          term = alias.Key() + " + " + Number(3, 8) + " IN (SELECT MAX(w.b) + " + alias.Key() +
                 " FROM u w GROUP BY w.x)";
        }
        break;
      case 14:
        // Two levels: the inner select list reads the outermost row.
        term = "EXISTS (SELECT * FROM u w WHERE w.k = " + n + ".k AND w.b IN (SELECT " + alias.Key() +
               " + z.a FROM t z))";
        break;
      case 0:
        term = n + ".k > " + Number(0, 5);
        break;
      case 1:
        term = n + ".x > '" + Letter() + "'";
        break;
      case 2:
        term = n + ".x IN ('" + Letter() + "', '" + Letter() + "')";
        break;
      case 3:
        term = alias.is_t ? n + ".y < " + Number(0, 9) + ".5" : n + ".b <= " + Number(1, 12);
        break;
      case 4:
        term = n + ".k IS " + (Chance(50) ? "NULL" : "NOT NULL");
        break;
      case 5:
        term = "EXISTS (SELECT * FROM u w WHERE w.k = " + n + ".k AND w.b > " + Number(1, 10) + ")";
        break;
      case 6:
        term = "NOT EXISTS (SELECT * FROM t w WHERE w.x = " + n + ".x AND w.a < " + alias.Key() + ")";
        break;
      case 7:
        term = n + ".k IN (SELECT w.k FROM u w WHERE w.x > '" + Letter() + "')";
        break;
      case 8: {
        // NOT IN over a value that is never null and a subquery column without nulls.
        std::vector<TShapeAlias> kept;
        for (const TShapeAlias& a : aliases)
          if (a.preserved) kept.push_back(a);
        if (kept.empty()) {
          term = n + ".k IS NULL";
          break;
        }
        const TShapeAlias& other = OneOf(aliases);
        term = OneOf(kept).Key() + " NOT IN (SELECT w.b FROM u w WHERE w.k = " + other.name + ".k)";
        break;
      }
      case 9:
        if (Chance(50)) {
          term = "EXISTS (SELECT * FROM u w WHERE w.b <= " + alias.Key() + ")";
        } else {
          // A subquery inside the subquery reads the enclosing row too.
          term = "EXISTS (SELECT * FROM u w WHERE w.k = " + n +
                 ".k AND EXISTS (SELECT * FROM t z WHERE z.a = w.b " + "AND z.x <> " + OneOf(aliases).name +
                 ".x))";
        }
        break;
      default:
        term = alias.is_t ? n + ".a = (SELECT MAX(w.a) FROM t w WHERE w.k = " + n + ".k)"
                          : n + ".b = (SELECT MIN(w.b) FROM u w WHERE w.x = " + n + ".x)";
        break;
    }
    if (depth < 1 && Chance(35))
      return "(" + term + (Chance(50) ? " AND " : " OR ") + Condition(aliases, depth + 1) + ")";
    return term;
  }

  // FROM over two to four tables; where_terms gets the equalities of a comma join.
  std::string Chain(std::vector<TShapeAlias>& aliases, std::vector<std::string>& where_terms) {
    std::string from;
    switch (Pick(0, 5)) {
      case 0:
        aliases = {{"p", true, true}, {"r", false, true}};
        from = "t p JOIN u r ON p.k = r.k";
        break;
      case 1:
        aliases = {{"p", true, true}, {"r", false, false}};
        from = "t p LEFT JOIN u r ON p.k = r.k";
        break;
      case 2:
        aliases = {{"p", true, true}, {"r", false, false}};
        from = "u r RIGHT JOIN t p ON p.k = r.k";
        break;
      case 3:
        aliases = {{"p", true, true}, {"r", false, true}};
        from = "t p, u r";
        where_terms.push_back("p.k = r.k");
        break;
      case 4:
        aliases = {{"p", true, true}, {"r", false, true}};
        from = "t p CROSS JOIN u r";
        break;
      default:
        aliases = {{"p", true, true}, {"r", true, true}};
        from = "t p JOIN t r ON p.k = r.k";
        break;
    }
    if (from.find(" ON ") != std::string::npos && Chance(20)) {
      // More in the ON than the key: a plain term or a correlated one.
      from += Chance(50) ? " AND r.x > '" + Letter() + "'"
                         : " AND EXISTS (SELECT * FROM u w WHERE w.k = r.k AND w.x <> p.x)";
    }
    if (Chance(55)) {
      const bool s_is_t = Chance(50);
      // After a comma or a CROSS JOIN the next join belongs to the right-hand table alone: its ON
      // names that table, and an outer join there keeps the rows of that table only (LEFT).
      const bool right_alone = from.find(',') != std::string::npos || from.find("CROSS") != std::string::npos;
      const std::string to = right_alone ? "r" : OneOf(std::vector<std::string>{"p", "r"});
      switch (Pick(0, right_alone ? 1 : 2)) {
        case 0:
          from += std::string(" JOIN ") + (s_is_t ? "t" : "u") + " s ON s.k = " + to + ".k";
          aliases.push_back({"s", s_is_t, true});
          break;
        case 1:
          from += std::string(" LEFT JOIN ") + (s_is_t ? "t" : "u") + " s ON s.k = " + to + ".k";
          aliases.push_back({"s", s_is_t, false});
          break;
        default:
          from += std::string(" RIGHT JOIN ") + (s_is_t ? "t" : "u") + " s ON s.k = " + to + ".k";
          for (TShapeAlias& alias : aliases) alias.preserved = false;
          aliases.push_back({"s", s_is_t, true});
          break;
      }
      if (Chance(20)) {
        // A correlated subquery in the ON of the third table, over it and the table it joins.
        from += Chance(50) ? " AND EXISTS (SELECT * FROM u w WHERE w.k = s.k AND w.x > " + to + ".x)"
                           : " AND s.x NOT IN (SELECT w.x FROM t w WHERE w.k = " + to + ".k)";
      }
      if (Chance(15)) {
        const bool left = Chance(50);
        from += std::string(left ? " LEFT JOIN" : " JOIN") + " u v ON v.k = s.k";
        aliases.push_back({"v", false, !left});
      }
    }
    return from;
  }

  static bool OnlyOneTableHas(const std::vector<TShapeAlias>& aliases, const std::string& column) {
    int tables = 0;
    for (const TShapeAlias& alias : aliases) {
      const bool has =
          column == "k" || column == "x" || (alias.is_t ? column == "a" || column == "y" : column == "b");
      tables += has ? 1 : 0;
    }
    return tables == 1;
  }

  // ORDER BY keys that make the order total: every table's key.
  static std::string AllKeys(const std::vector<TShapeAlias>& aliases) {
    std::string keys;
    for (const TShapeAlias& alias : aliases) keys += (keys.empty() ? "" : ", ") + alias.Key();
    return keys;
  }

  TShapeStatement WithTop(const std::string& head, const std::string& rest, bool ordered) {
    if (!ordered || !Chance(45)) return {head + rest, head + rest, ordered};
    const int count = Pick(1, 6);
    const int start = Chance(40) ? Pick(2, 4) : 0;
    const std::string top = "TOP " + std::to_string(count) + (start > 0 ? ", " + std::to_string(start) : "");
    const std::string limit =
        " LIMIT " + std::to_string(count) + (start > 0 ? " OFFSET " + std::to_string(start - 1) : "");
    return {"SELECT " + top + head.substr(6) + rest, head + rest + limit, true};
  }

  // ---- shapes ----

  TShapeStatement JoinChain() {
    std::vector<TShapeAlias> aliases;
    std::vector<std::string> where_terms;
    const std::string from = Chain(aliases, where_terms);
    // The select list: columns (same-named ones of several tables too), a column repeated, a
    // computed column, a correlated subquery; each item has a name for ORDER BY to use.
    std::vector<std::string> items;
    std::vector<std::string> order_names;
    std::vector<std::string> plain;
    const int count = Pick(1, 4);
    for (int i = 0; i < count; ++i) {
      const TShapeAlias& alias = OneOf(aliases);
      switch (Pick(0, 6)) {
        case 0:
          items.push_back(ScalarSubquery(alias) + " AS sq" + std::to_string(i));
          order_names.push_back("sq" + std::to_string(i));
          break;
        case 1:
          items.push_back(alias.Key() + " + " + Number(1, 9) + " AS c" + std::to_string(i));
          order_names.push_back("c" + std::to_string(i));
          break;
        case 2:
          // A plain column named again.
          if (!plain.empty()) {
            items.push_back(plain.front());
            order_names.push_back("");
            break;
          }
          [[fallthrough]];
        default:
          items.push_back(Column(alias));
          plain.push_back(items.back());
          order_names.push_back("");
          break;
      }
    }
    // A plain column whose name no other item and no other table has may be ordered by that
    // name alone (SQLite reads an ORDER BY name that is no alias as a column of the tables).
    for (size_t i = 0; i < items.size(); ++i) {
      if (!order_names[i].empty() || items[i].find(' ') != std::string::npos) continue;
      const std::string bare = items[i].substr(items[i].find('.') + 1);
      bool unique = OnlyOneTableHas(aliases, bare);
      for (size_t j = 0; j < items.size(); ++j) {
        const std::string other = items[j].substr(items[j].find('.') + 1);
        unique = unique && (j == i || (other != bare && order_names[j] != bare));
      }
      if (unique) order_names[i] = bare;
    }
    if (Chance(30)) where_terms.push_back(Condition(aliases));
    if (Chance(10) && aliases.size() > 1) {
      // A subquery that reads two tables of the enclosing row.
      where_terms.push_back("EXISTS (SELECT * FROM u w WHERE w.k = " + aliases[0].name + ".k AND w.x <> " +
                            aliases[1].name + ".x)");
    }
    std::string head = "SELECT ";
    for (size_t i = 0; i < items.size(); ++i) head += (i ? ", " : "") + items[i];
    std::string rest = " FROM " + from;
    for (size_t i = 0; i < where_terms.size(); ++i) rest += (i ? " AND " : " WHERE ") + where_terms[i];
    if (Chance(30)) return {head + rest, head + rest, false};
    // ORDER BY: a select-list column by position, by alias or by name first, then every key.
    std::string order;
    const size_t chosen = static_cast<size_t>(Pick(0, static_cast<int>(items.size()) - 1));
    const std::string direction = Chance(40) ? " DESC" : "";
    if (Chance(50) || order_names[chosen].empty()) {
      order = std::to_string(chosen + 1) + direction;
    } else {
      order = order_names[chosen] + direction;
    }
    order += ", " + AllKeys(aliases);
    return WithTop(head, rest + " ORDER BY " + order, true);
  }

  TShapeStatement DerivedTable() {
    // The derived table's own alias qualifies its WHERE; the outer query names its columns by dt.
    static const std::vector<std::string> kInner = {
        "q.a", "q.k AS kk", "q.x", "q.y", "q.a + 1 AS a1", "(SELECT MAX(w.b) FROM u w WHERE w.k = q.k) AS m"};
    std::vector<std::string> names = {"a"};
    std::string inner = "SELECT q.a";
    for (size_t i = 1; i < kInner.size(); ++i) {
      if (!Chance(50)) continue;
      inner += ", " + kInner[i];
      const std::string& item = kInner[i];
      names.push_back(item.find(" AS ") != std::string::npos ? item.substr(item.rfind(' ') + 1)
                                                             : item.substr(2));
    }
    const bool star = Chance(20);
    if (star) {
      inner = "SELECT *";
      names = {"a", "k", "x", "y"};
    }
    inner += " FROM t q";
    if (Chance(70)) {
      const std::vector<TShapeAlias> q = {{"q", true, true}};
      inner += " WHERE " + Condition(q);
    }
    const std::string derived = "(" + inner + ") dt";
    std::string head = "SELECT ";
    const bool whole = Chance(25);
    std::string rest;
    std::vector<std::string> keys = {"dt.a"};
    const int join = Pick(0, 3);
    if (whole) {
      head += join == 0 ? "*" : "dt.*";
    } else {
      const int count = Pick(1, static_cast<int>(names.size()));
      for (int i = 0; i < count; ++i) head += (i ? ", " : "") + ("dt." + OneOf(names));
    }
    const std::string kcol = std::find(names.begin(), names.end(), "kk") != names.end()  ? "kk"
                             : std::find(names.begin(), names.end(), "k") != names.end() ? "k"
                                                                                         : "a";
    switch (join) {
      case 0:
        rest = " FROM " + derived;
        break;
      case 1:
        rest = " FROM " + derived + " JOIN u r ON dt." + kcol + " = r.k";
        head += ", r.b";
        keys.push_back("r.b");
        break;
      case 2:
        rest = " FROM u r LEFT JOIN " + derived + " ON dt." + kcol + " = r.k";
        head += ", r.x";
        keys = {"r.b", "dt.a"};
        break;
      default:
        rest = " FROM t p JOIN " + derived + " ON dt.a = p.a";
        head += ", p.x";
        keys.push_back("p.a");
        break;
    }
    if (Chance(40)) rest += " WHERE dt.a " + std::string(Chance(50) ? "<" : ">") + " " + Number(2, 7);
    if (Chance(50)) return {head + rest, head + rest, false};
    std::string order;
    for (const std::string& key : keys)
      order += (order.empty() ? "" : ", ") + key + (Chance(30) ? " DESC" : "");
    return WithTop(head, rest + " ORDER BY " + order, true);
  }

  TShapeStatement Grouped() {
    // GROUP BY over a self-join or a chain, with ORDER BY positions.
    std::string from;
    std::vector<TShapeAlias> aliases;
    std::vector<std::string> where_terms;
    if (Chance(50)) {
      from = Chance(50) ? "t p, t q" : "t p CROSS JOIN t q";
      aliases = {{"p", true, true}, {"q", true, true}};
      where_terms.push_back(Chance(50) ? "q.k = p.k" : "p.k = q.k");
    } else {
      from = Chain(aliases, where_terms);
    }
    const TShapeAlias& group = OneOf(aliases);
    const std::string key = group.name + (Chance(60) ? ".k" : ".x");
    const TShapeAlias& other = OneOf(aliases);
    static const std::vector<std::string> kAggregates = {"COUNT(*)", "MAX(#.k)", "MIN(#.x)", "SUM(#.k)",
                                                         "COUNT(#.k)"};
    std::string aggregate = OneOf(kAggregates);
    if (const size_t at = aggregate.find('#'); at != std::string::npos) aggregate.replace(at, 1, other.name);
    const bool named = Chance(40);
    std::string head = "SELECT " + key + ", " + aggregate + (named ? " AS n" : "");
    if (Chance(30)) head += ", COUNT(*)";
    std::string rest = " FROM " + from;
    if (Chance(25)) where_terms.push_back(Condition(aliases));
    for (size_t i = 0; i < where_terms.size(); ++i) rest += (i ? " AND " : " WHERE ") + where_terms[i];
    rest += " GROUP BY " + key;
    if (Chance(20)) rest += " HAVING COUNT(*) > " + Number(0, 2);
    // One row per group: the group column orders them totally.
    const std::string direction = Chance(40) ? " DESC" : "";
    // The group column by position or by its name, the aggregate by position or by its alias.
    const std::string bare = key.substr(key.find('.') + 1);
    const std::string group_column = Chance(50) || !OnlyOneTableHas(aliases, bare) ? "1" : bare;
    if (Chance(50)) {
      rest += " ORDER BY " + group_column + direction;
    } else {
      rest += " ORDER BY " + std::string(named && Chance(50) ? "n" : "2") + (Chance(50) ? " DESC" : "") +
              ", " + group_column + direction;
    }
    return WithTop(head, rest, true);
  }

  TShapeStatement SelfJoin() {
    if (Chance(35)) return CrossJoinInKeyOrder();
    // Columns of the same name from both sides, ordered by position in mixed directions.
    const std::string join = OneOf(std::vector<std::string>{"JOIN", "LEFT JOIN"});
    const std::string on = OneOf(std::vector<std::string>{"p.k = q.k", "q.x = p.x"});
    std::vector<std::string> columns = {"p.a", "q.a", "p.x", "q.x"};
    std::shuffle(columns.begin(), columns.end(), random_);
    std::string head = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i) head += (i ? ", " : "") + columns[i];
    std::string rest = " FROM t p " + join + " t q ON " + on;
    if (Chance(30)) rest += " WHERE " + Condition({{"p", true, true}, {"q", true, join == "JOIN"}});
    // p.a and q.a order the rows totally; their positions are where the shuffle put them.
    std::string order;
    const int first = Chance(50) ? 0 : 1;
    for (int side : {first, 1 - first}) {
      const std::string name = side == 0 ? "p.a" : "q.a";
      const size_t position =
          static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
      order += (order.empty() ? "" : ", ") + std::to_string(position + 1) + (Chance(50) ? " DESC" : "");
    }
    return WithTop(head, rest + " ORDER BY " + order, true);
  }

  // TOP over a self cross join ordered by one side's key (now and then after a column that holds
  // nulls and repeats), then the other's: the order is total, and the join may read its sides in
  // it and stop after the rows TOP keeps. The WHERE pairs the sides by anything but an equality.
  TShapeStatement CrossJoinInKeyOrder() {
    const std::string from = Chance(50) ? "t p, t q" : "t p CROSS JOIN t q";
    const std::vector<TShapeAlias> aliases = {{"p", true, true}, {"q", true, true}};
    std::vector<std::string> where_terms;
    if (Chance(50))
      where_terms.push_back(OneOf(std::vector<std::string>{"p.k < q.k", "q.y > p.y", "p.x <> q.x"}));
    if (Chance(50)) where_terms.push_back(Condition({OneOf(aliases)}));
    std::string rest = " FROM " + from;
    for (size_t i = 0; i < where_terms.size(); ++i) rest += (i ? " AND " : " WHERE ") + where_terms[i];
    const bool p_first = Chance(50);
    std::string order;
    for (const char* side : {p_first ? "p" : "q", p_first ? "q" : "p"}) {
      const std::string name = side;
      if (order.empty() && Chance(25)) order = name + ".k" + (Chance(50) ? " DESC" : "") + ", ";
      order += name + ".a" + (Chance(30) ? " DESC" : "") + (name == (p_first ? "p" : "q") ? ", " : "");
    }
    const std::string head = "SELECT p.a, q.a, " + OneOf(std::vector<std::string>{"p.k", "q.x", "p.y"});
    const int count = Pick(1, 8);
    const int start = Chance(30) ? Pick(2, 5) : 0;
    const std::string top = "TOP " + std::to_string(count) + (start > 0 ? ", " + std::to_string(start) : "");
    const std::string limit =
        " LIMIT " + std::to_string(count) + (start > 0 ? " OFFSET " + std::to_string(start - 1) : "");
    rest += " ORDER BY " + order;
    return {"SELECT " + top + head.substr(6) + rest, head + rest + limit, true};
  }

  TShapeStatement CountOverCross() {
    std::string from = OneOf(std::vector<std::string>{"t a, u b", "t a CROSS JOIN u b", "u b, t a",
                                                      "t a, u b, t c", "t a CROSS JOIN u b CROSS JOIN t c"});
    std::string text = "SELECT COUNT(*)";
    if (Chance(30)) text += ", MAX(a.k), MIN(b.x)";
    text += " FROM " + from;
    if (Chance(40))
      text += " WHERE " + OneOf(std::vector<std::string>{"a.k = b.k", "a.x > b.x", "b.k IS NULL"});
    return {text, text, false};
  }

  // Three or four tables, each after the first tied to earlier ones by equalities, one of its
  // columns often to columns of two earlier tables: in the WHERE of a comma list, in the ON of
  // joins (the last one now and then LEFT), split between the ON and the WHERE, or in the ON of
  // a later inner join than the table's own (written out of the linked order).
  TShapeStatement EqualityChain() {
    static const std::vector<std::string> kNames = {"p", "r", "s", "v"};
    const int count = Pick(3, 4);
    std::vector<TShapeAlias> aliases;
    for (int i = 0; i < count; ++i) aliases.push_back({kNames[static_cast<size_t>(i)], Chance(50), true});
    const auto number_column = [&](const TShapeAlias& alias) {
      return alias.name + "." + (Chance(60) ? "k" : alias.is_t ? "a" : "b");
    };
    const auto earlier_column = [&](int i) {
      return number_column(aliases[static_cast<size_t>(Pick(0, i - 1))]);
    };
    const int form = Pick(0, 3);
    std::string from = std::string(aliases[0].is_t ? "t " : "u ") + aliases[0].name;
    std::vector<std::string> where_terms;
    // A comma list's tables, in the linked order.
    std::vector<std::string> comma_tables = {from};
    // Inner joins written out of their linked order: a table's ties stand in the ON of a later
    // join (which sees every table before it), so that an earlier join has no link of its own;
    // or CROSS JOINs with every tie in the WHERE. The last join is now and then LEFT.
    if (form == 3) {
      const bool cross = Chance(25);
      const bool left = !cross && Chance(25);
      std::vector<std::string> ons(static_cast<size_t>(count));
      for (int i = 1; i < count; ++i) {
        const std::string own = number_column(aliases[static_cast<size_t>(i)]);
        for (int tie = Pick(1, 2); tie > 0; --tie) {
          const std::string other = earlier_column(i);
          const std::string term = Chance(50) ? own + " = " + other : other + " = " + own;
          const int last_inner = left ? count - 2 : count - 1;
          std::string& on = ons[static_cast<size_t>(
              cross || (left && i == count - 1) ? i : Pick(std::min(i, last_inner), last_inner))];
          if (cross) {
            where_terms.push_back(term);
          } else {
            on += (on.empty() ? "" : " AND ") + term;
          }
        }
      }
      for (int i = 1; i < count; ++i) {
        TShapeAlias& alias = aliases[static_cast<size_t>(i)];
        const std::string table = std::string(alias.is_t ? "t " : "u ") + alias.name;
        const std::string& on = ons[static_cast<size_t>(i)];
        if (cross) {
          from += " CROSS JOIN " + table;
        } else if (left && i == count - 1) {
          from += " LEFT JOIN " + table + " ON " + on;
          alias.preserved = false;
        } else {
          from += " JOIN " + table + " ON " + (on.empty() ? "1 = 1" : on);
        }
      }
    }
    for (int i = 1; i < count && form != 3; ++i) {
      TShapeAlias& alias = aliases[static_cast<size_t>(i)];
      const std::string own = number_column(alias);
      std::vector<std::string> ties;
      for (int tie = Pick(1, 2); tie > 0; --tie) {
        const std::string other = earlier_column(i);
        ties.push_back(Chance(50) ? own + " = " + other : other + " = " + own);
      }
      if (Chance(20)) ties.push_back(number_column(alias) + " = " + earlier_column(i));
      const std::string table = std::string(alias.is_t ? "t " : "u ") + alias.name;
      if (form == 0) {
        comma_tables.push_back(table);
        where_terms.insert(where_terms.end(), ties.begin(), ties.end());
        continue;
      }
      // An outer join keeps its ON whole; an inner join's terms may stand in the WHERE as well.
      const bool left = i == count - 1 && Chance(25);
      std::string on;
      for (const std::string& tie : ties) {
        if (form == 2 && !left && Chance(50)) {
          where_terms.push_back(tie);
        } else {
          on += (on.empty() ? "" : " AND ") + tie;
        }
      }
      from += (left ? " LEFT JOIN " : " JOIN ") + table + " ON " + (on.empty() ? "1 = 1" : on);
      if (left) alias.preserved = false;
    }
    if (form == 0) {
      // Written out of the linked order now and then (a table before the ones it is tied to,
      // the ties in any order), so that the join order has a cross product to spare.
      if (Chance(75)) {
        std::shuffle(comma_tables.begin(), comma_tables.end(), random_);
        std::shuffle(where_terms.begin(), where_terms.end(), random_);
      }
      from.clear();
      for (const std::string& table : comma_tables) from += (from.empty() ? "" : ", ") + table;
    }
    if (Chance(20)) where_terms.push_back(Condition(aliases));
    std::string rest = " FROM " + from;
    for (size_t i = 0; i < where_terms.size(); ++i) rest += (i ? " AND " : " WHERE ") + where_terms[i];
    if (Chance(20)) return {"SELECT COUNT(*)" + rest, "SELECT COUNT(*)" + rest, false};
    std::string head = "SELECT ";
    const int items = Pick(2, 4);
    for (int i = 0; i < items; ++i) {
      const TShapeAlias& alias = OneOf(aliases);
      head += (i ? ", " : "") + (Chance(25) ? alias.name + ".x" : number_column(alias));
    }
    if (Chance(40)) return {head + rest, head + rest, false};
    return WithTop(head, rest + " ORDER BY " + AllKeys(aliases), true);
  }

  // A DISTINCT range of h's indexed columns, alone or as the set that IN or NOT IN searches.
  TShapeStatement DistinctRange() {
    const bool text = Chance(65);
    if (Chance(30)) {
      // Ordered by its one column, the rows are in one order on both sides.
      const std::string text_of = "SELECT DISTINCT " + std::string(text ? "h.x" : "h.k") + " FROM h WHERE " +
                                  HRange(text) + " ORDER BY 1";
      return {text_of, text_of, true};
    }
    const TShapeAlias alias = Chance(50) ? TShapeAlias{"p", true, true} : TShapeAlias{"r", false, true};
    const std::string head = "SELECT " + alias.Key() + ", " + alias.name + ".x";
    std::string rest =
        std::string(" FROM ") + (alias.is_t ? "t " : "u ") + alias.name + " WHERE " + InDistinctRange(alias);
    if (Chance(30)) rest += " AND " + Condition({alias});
    return WithTop(head, rest + " ORDER BY " + alias.Key(), true);
  }

  // A condition on g's row.
  std::string GCondition() {
    switch (Pick(0, 4)) {
      case 0:
        return "g.n > " + Number(1, 300);
      case 1:
        return "g.n <= " + Number(20, 1300);
      case 2:
        return "g.x <> '" + Letter() + "'";
      case 3:
        return "g.k BETWEEN " + Number(1, 4) + " AND " + Number(4, 8);
      default:
        return "g.k IS NOT NULL";
    }
  }

  // The shapes over g, whose ways change with its row count: a projection or a key join sorted
  // by the one number column n (radix passes over as many rows as a big g gives, else compared),
  // g grouped by its indexed k under a WHERE (its rows read in the index's order, a group at a
  // time) or without (the index walked), groups of a join over g in memory, and subqueries that
  // read g per row of t.
  TShapeStatement ManyRows() {
    const std::string direction = Chance(40) ? " DESC" : "";
    switch (Pick(0, 4)) {
      case 0: {
        std::string head =
            "SELECT " + std::string(Chance(50) ? "g.n" : "g.n + " + Number(1, 9) + " AS m") + ", g.x";
        if (Chance(30)) head += ", g.k";
        std::string rest = " FROM g";
        if (Chance(40)) rest += " WHERE " + GCondition();
        // A TOP reads its rows off the table in order (a sort index), not through the sort.
        rest += " ORDER BY 1" + direction;
        return Chance(50) ? TShapeStatement{head + rest, head + rest, true} : WithTop(head, rest, true);
      }
      case 1: {
        // g.k meets one key of t (a) or of u (b) at most: n stays unique, and orders the rows.
        std::string head = "SELECT g.n, g.x";
        std::string from;
        switch (Pick(0, 3)) {
          case 0:
            head += ", p.x, p.y";
            from = " FROM g JOIN t p ON p.a = g.k";
            break;
          case 1:
            head += ", p.k";
            from = " FROM t p, g WHERE g.k = p.a";
            break;
          case 2:
            head += ", r.x";
            from = " FROM g LEFT JOIN u r ON r.b = g.k";
            break;
          default:
            head += ", r.k";
            from = " FROM u r JOIN g ON g.k = r.b";
            break;
        }
        if (Chance(30))
          from += (from.find(" WHERE ") != std::string::npos ? " AND " : " WHERE ") + GCondition();
        return WithTop(head, from + " ORDER BY g.n" + direction, true);
      }
      case 2: {
        std::string head = "SELECT g.k, COUNT(*), MAX(g.n), MIN(g.x)";
        if (Chance(40)) head += ", SUM(g.n)";
        std::string rest = " FROM g";
        if (Chance(80)) rest += " WHERE " + GCondition();
        rest += " GROUP BY g.k";
        if (Chance(25)) rest += " HAVING COUNT(*) > " + Number(1, 20);
        return WithTop(head, rest + " ORDER BY 1" + direction, true);
      }
      case 3: {
        const std::string key = OneOf(std::vector<std::string>{"g.x", "p.k", "p.x"});
        std::string rest = " FROM g JOIN t p ON p.a = g.k";
        if (Chance(30)) rest += " WHERE " + GCondition();
        rest += " GROUP BY " + key;
        const std::string head = "SELECT " + key + ", COUNT(*), SUM(g.n), MAX(g.x)";
        return WithTop(head, rest + " ORDER BY 1" + direction, true);
      }
      default: {
        const std::string head =
            Chance(50) ? "SELECT p.a, (SELECT COUNT(*) FROM g WHERE g.k = p.a AND g.x = p.x) AS c"
                       : "SELECT p.a, (SELECT MAX(g.n) FROM g WHERE g.k = p.k) AS c";
        std::string rest = " FROM t p";
        if (Chance(40)) rest += " WHERE p.a IN (SELECT g.k FROM g WHERE " + GCondition() + ")";
        return WithTop(head, rest + " ORDER BY p.a" + direction, true);
      }
    }
  }

  std::mt19937 random_;
  // This seed's g holds more rows than a sort compares.
  bool many_rows_;
};

// Statements of the shared subset over two small tables, each with the rows SQLite gives: the
// shapes that once were refused or answered wrongly (a column the outer select list does not
// show, positions over columns of the same name, derived tables with aliases inside, chains of
// joins under correlated subqueries, TOP over computed columns, COUNT(*) over a cross join).
struct TSharedCase {
  TSharedCase(std::string own_text, std::string oracle_text = "", bool in_order = false,
              std::vector<std::string> column_names = {})
      : own(std::move(own_text)),
        oracle(std::move(oracle_text)),
        ordered(in_order),
        names(std::move(column_names)) {}
  std::string own;
  // SQLite's text when it differs (TOP against LIMIT); empty: the same.
  std::string oracle;
  bool ordered = false;
  // The names of the result's columns, when the case checks them.
  std::vector<std::string> names;
};

TEST_F(SqlDifferentialTest, SharedSubsetStatementsGiveSqlitesRows) {
  for (const char* text : {
           "CREATE TABLE t (a INTEGER PRIMARY KEY, k INTEGER, x VARCHAR(10), y FLOAT)",
           "CREATE TABLE u (b INTEGER, k INTEGER, x VARCHAR(10))",
           "INSERT INTO t VALUES (1, 10, 'a', 1.5), (2, 20, 'c', 2.5), (3, 30, 'b', 0.5), (4, 10, 'd', 4), "
           "(5, 40, 'e', 3)",
           "INSERT INTO u VALUES (1, 10, 'a'), (3, 20, 'c'), (4, 30, 'b'), (6, 40, 'c'), (8, 50, 'a')",
       }) {
    ASSERT_FALSE(RunOwn(text, false).failed) << text;
    ASSERT_FALSE(RunOracle(text, false).failed) << text;
  }
  const std::vector<TSharedCase> cases = {
      // A column the outer select list does not show, read by a correlated subquery.
      {"SELECT r.b FROM t p JOIN u r ON p.k = r.k JOIN u s ON s.k = r.k WHERE (r.x > 'b' OR EXISTS "
       "(SELECT * FROM u w WHERE w.b <= p.a))"},
      {"SELECT p.a, r.b FROM t p JOIN u r ON p.k = r.k JOIN u s ON s.k = r.k WHERE (r.x > 'b' OR EXISTS "
       "(SELECT * FROM u w WHERE w.b <= p.a))"},
      // Positions and names over columns of the same name.
      {"SELECT p.a, q.a FROM t p JOIN t q ON p.k = q.k ORDER BY 1, 2 DESC", "", true},
      {"SELECT p.a, q.a FROM t p JOIN t q ON p.k = q.k ORDER BY 2 DESC, 1", "", true},
      // A column sorted by twice: the first key decides, the later one never does.
      {"SELECT a, k FROM t ORDER BY k, k DESC, a", "", true},
      {"SELECT a, x FROM t ORDER BY x, 2 DESC", "", true},
      {"SELECT TOP 4, 3 q.k, COUNT(*) FROM t p, t q WHERE p.k = q.k GROUP BY q.k ORDER BY 1",
       "SELECT q.k, COUNT(*) FROM t p, t q WHERE p.k = q.k GROUP BY q.k ORDER BY 1 LIMIT 4 OFFSET 2", true},
      {"SELECT q.x, COUNT(*) FROM t p, t q WHERE q.k = p.k GROUP BY q.x ORDER BY 1", "", true},
      {"SELECT q.x, p.x FROM t p, t q WHERE q.k = p.k ORDER BY 2 DESC, 1", "", true},
      // Derived tables qualified by the alias inside.
      {"SELECT * FROM (SELECT * FROM t AS q WHERE q.k = 10) AS dt"},
      {"SELECT dt.a FROM (SELECT q.a, q.x FROM t q WHERE q.x > 'a') dt WHERE dt.a < 5"},
      // Correlated subqueries over chains of joins.
      {"SELECT (SELECT MAX(w.b) FROM u w WHERE w.k = r.k), s.b FROM t p JOIN u r ON p.k = r.k JOIN u s "
       "ON s.k = p.k"},
      {"SELECT p.a, r.b FROM t p LEFT JOIN u r ON p.k = r.k JOIN u s ON s.k = p.k WHERE EXISTS "
       "(SELECT * FROM u w WHERE w.b = r.b + 2)"},
      // TOP with ORDER BY and a correlated subquery whose outer column is not selected.
      {"SELECT TOP 2 p.x, (SELECT MIN(w.b) FROM u w WHERE w.b > p.a) AS s FROM t p ORDER BY 1",
       "SELECT p.x, (SELECT MIN(w.b) FROM u w WHERE w.b > p.a) AS s FROM t p ORDER BY 1 LIMIT 2", true},
      {"SELECT TOP 2 r.b, (SELECT w.x FROM u w WHERE w.b = p.k) AS s FROM t p JOIN u r ON r.x = p.x "
       "ORDER BY 2, r.b",
       "SELECT r.b, (SELECT w.x FROM u w WHERE w.b = p.k) AS s FROM t p JOIN u r ON r.x = p.x "
       "ORDER BY 2, r.b LIMIT 2",
       true},
      {"SELECT TOP 3 p.a, r.b FROM u r RIGHT JOIN t p ON p.k = r.k WHERE p.a NOT IN "
       "(SELECT w.b FROM u w WHERE w.k = p.k) ORDER BY p.a",
       "SELECT p.a, r.b FROM u r RIGHT JOIN t p ON p.k = r.k WHERE p.a NOT IN "
       "(SELECT w.b FROM u w WHERE w.k = p.k) ORDER BY p.a LIMIT 3",
       true},
      // Repeated and renamed columns.
      {"SELECT p.x, r.x, p.x FROM t p, u r"},
      {"SELECT k AS v FROM t ORDER BY v", "", true, {"v"}},
      {"SELECT a AS v, a FROM t", "", false, {"v", "a"}},
      {"SELECT a, a AS v, a FROM t", "", false, {"a", "v", "a_1"}},
      {"SELECT a AS k, k FROM t", "", false, {"k", "k_1"}},
      {"SELECT r.* FROM t p, u r WHERE p.k = r.k", "", false, {"b", "k", "x"}},
      {"SELECT * FROM t p, u r WHERE p.k = r.k", "", false, {"a", "k", "x", "y", "b", "k_1", "x_1"}},
      // A subquery inside a subquery reads the outermost row, also of the same table.
      {"SELECT p.a FROM t p WHERE EXISTS (SELECT * FROM u w WHERE EXISTS (SELECT * FROM t z WHERE z.a = w.b "
       "AND z.x = p.x))"},
      {"SELECT p.a, (SELECT COUNT(*) FROM u w WHERE w.k = p.k AND EXISTS (SELECT * FROM t z WHERE z.a <= w.b "
       "AND z.x = r.x)) AS c FROM t p LEFT JOIN u r ON p.k = r.k"},
      // A correlated subquery runs once per outer row from one parse of its text: its names bind
      // anew at each run, to its own tables first, then to the enclosing row; a qualifier that is
      // the real name of a table the subquery aliases, or a name none of its tables has, reaches
      // the enclosing row. A derived table or a set operation inside it is run the same way.
      {"SELECT a, (SELECT COUNT(*) FROM t AS q WHERE q.k = t.k AND q.a < t.a) AS c FROM t"},
      {"SELECT a FROM t WHERE EXISTS (SELECT * FROM u WHERE u.b = a + 1)"},
      {"SELECT p.a, (SELECT COUNT(*) FROM (SELECT w.b FROM u w WHERE w.k >= 20) d WHERE d.b > p.a) AS c "
       "FROM t p"},
      {"SELECT p.a FROM t p WHERE p.k IN (SELECT w.k FROM u w WHERE w.b > 3 UNION SELECT z.k FROM t z "
       "WHERE z.a = 1)"},
      {"SELECT p.a, (SELECT MAX(w.b) FROM u w WHERE w.k = p.k OR w.x = p.x) AS m FROM t p WHERE p.a IN "
       "(SELECT z.a FROM t z WHERE z.y > (SELECT MIN(v.y) FROM t v WHERE v.k = p.k))"},
      // COUNT(*) over a cross join.
      {"SELECT COUNT(*) FROM t a, u b"},
      {"SELECT COUNT(*) FROM t a CROSS JOIN u b"},
  };
  for (const TSharedCase& c : cases) {
    SCOPED_TRACE(c.own);
    std::vector<std::string> names;
    TDiffOutcome own;
    try {
      TQVXQuery query;
      query.SetDatabaseName("ShipData");
      query.SetSQL(c.own);
      query.Open();
      for (int32_t i = 0; i < query.Fields().Count(); ++i) names.push_back(query.Fields()[i].FieldName());
      own.rows = RowsOfQuery(query);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    TDiffOutcome oracle = RunOracle(c.oracle.empty() ? c.own : c.oracle, true);
    ASSERT_FALSE(oracle.failed) << oracle.error;
    EXPECT_FALSE(oracle.rows.empty());
    if (!c.ordered) {
      std::sort(own.rows.begin(), own.rows.end());
      std::sort(oracle.rows.begin(), oracle.rows.end());
    }
    EXPECT_EQ(own.rows, oracle.rows);
    if (!c.names.empty()) {
      EXPECT_EQ(names, c.names);
    }
    std::vector<std::string> upper_names;
    for (const std::string& name : names) upper_names.push_back(rtl::AnsiUpperCase(name));
    std::sort(upper_names.begin(), upper_names.end());
    EXPECT_EQ(std::adjacent_find(upper_names.begin(), upper_names.end()), upper_names.end())
        << "repeated name";
  }
}

TEST_F(SqlDifferentialTest, GeneratedJoinShapesAgreeWithSqlite) {
  for (const char* text :
       {"CREATE TABLE t (a INTEGER PRIMARY KEY, k INTEGER, x VARCHAR(10), y FLOAT)",
        "CREATE TABLE u (b INTEGER, k INTEGER, x VARCHAR(10))",
        // Wider than t.x and u.x. Its index keeps 20 bytes of a text: all of
        // h.x's, which the keys count as cut short all the same (the field holds
        // a terminator more), so that distinct steps compare in the index's order.
        "CREATE TABLE h (c INTEGER PRIMARY KEY, k INTEGER, x VARCHAR(20))", "CREATE INDEX hx ON h (x)",
        "CREATE INDEX hk ON h (k)", "CREATE TABLE g (n INTEGER, k INTEGER, x VARCHAR(10))",
        "CREATE INDEX gk ON g (k)"}) {
    ASSERT_FALSE(RunOwn(text, false).failed) << text;
    ASSERT_FALSE(RunOracle(text, false).failed) << text;
  }
  const auto [first_seed, last_seed] = ShapeSeeds();
  constexpr int kStatementsPerSeed = 60;
  int compared = 0;
  int differences = 0;
  int with_rows = 0;
  int names_checked = 0;
  for (uint32_t seed = first_seed; seed <= last_seed; ++seed) {
    TShapeGenerator g(seed);
    std::vector<std::string> fill = {"DELETE FROM t", "DELETE FROM u", "DELETE FROM h", "DELETE FROM g"};
    for (const std::string& rows : g.Rows()) fill.push_back(rows);
    for (const std::string& text : fill) {
      ASSERT_FALSE(RunOwn(text, false).failed) << text;
      ASSERT_FALSE(RunOracle(text, false).failed) << text;
    }
    for (int i = 0; i < kStatementsPerSeed; ++i) {
      const TShapeStatement statement = g.Next();
      ++compared;
      TDiffOutcome own = RunOwn(statement.own, true);
      TDiffOutcome oracle = RunOracle(statement.oracle, true);
      if (!statement.ordered) {
        std::sort(own.rows.begin(), own.rows.end());
        std::sort(oracle.rows.begin(), oracle.rows.end());
      }
      with_rows += !own.failed && !own.rows.empty() ? 1 : 0;
      const bool names_compared = NamesComparable(oracle.names);
      names_checked += names_compared ? 1 : 0;
      if (own.failed == oracle.failed && own.rows == oracle.rows &&
          (!names_compared || own.names == oracle.names))
        continue;
      if (++differences > 20) continue;
      std::string own_text = own.failed ? "error " + own.error : "";
      std::string oracle_text = oracle.failed ? "error " + oracle.error : "";
      for (const std::string& name : own.names) own_text += " " + name;
      for (const std::string& name : oracle.names) oracle_text += " " + name;
      for (const std::string& row : own.rows) own_text += "\n    " + row;
      for (const std::string& row : oracle.rows) oracle_text += "\n    " + row;
      ADD_FAILURE() << "seed " << seed << ": " << statement.own << "\n  own: " << own_text
                    << "\n  sqlite: " << oracle_text;
    }
  }
  EXPECT_EQ(differences, 0) << "of " << compared << " statements";
  // The run is worth something only when most statements find rows.
  EXPECT_GE(with_rows * 2, compared);
  EXPECT_GE(names_checked * 4, compared);
  std::printf("seeds %u-%u: %d statements, %d with rows, %d with their names checked, %d differ\n",
              first_seed, last_seed, compared, with_rows, names_checked, differences);
}

// The trend chart's join over units unique by SampleID;UnitNo, too many to be kept in memory: the
// units are read by the sample's key lengthened by the unit's equality term, in the samples' order.
TEST_F(SqlDifferentialTest, TrendJoinsReadTheUnitsByTheirWholeKey) {
  std::string samples = "INSERT INTO Samples VALUES ";
  std::string units = "INSERT INTO Units VALUES ";
  for (int sample = 1; sample <= 120; ++sample) {
    samples += (sample > 1 ? ", (" : "(") + std::to_string(sample) + ", " + std::to_string(1 + sample % 3) +
               ", " + std::to_string((sample * 37) % 50) + ")";
    for (int unit = 1; unit <= 4; ++unit) {
      units += (sample > 1 || unit > 1 ? ", (" : "(") + std::to_string(sample) + ", " + std::to_string(unit) +
               ", " + std::to_string((sample * 7 + unit * 13) % 29) + ".5)";
    }
  }
  ASSERT_FALSE(
      RunOwn("CREATE TABLE Samples (SampleID INTEGER PRIMARY KEY, EngineID INTEGER, Day INTEGER)", false)
          .failed);
  ASSERT_FALSE(RunOwn("CREATE TABLE Units (SampleID INTEGER, UnitNo INTEGER, Iron FLOAT, UNIQUE INDEX "
                      "BySampleUnit (SampleID, UnitNo))",
                      false)
                   .failed);
  ASSERT_FALSE(
      RunOracle("CREATE TABLE Samples (SampleID INTEGER PRIMARY KEY, EngineID INTEGER, Day INTEGER)", false)
          .failed);
  ASSERT_FALSE(RunOracle("CREATE TABLE Units (SampleID INTEGER, UnitNo INTEGER, Iron FLOAT)", false).failed);
  ASSERT_FALSE(RunOracle("CREATE UNIQUE INDEX BySampleUnit ON Units (SampleID, UnitNo)", false).failed);
  for (const std::string& text : {samples, units}) {
    ASSERT_FALSE(RunOwn(text, false).failed);
    ASSERT_FALSE(RunOracle(text, false).failed);
  }
  for (const char* text : {
           "SELECT b.UnitNo, a.SampleID, a.Day, b.Iron FROM Samples a, Units b WHERE a.SampleID = b.SampleID "
           "AND a.EngineID = 2 AND b.UnitNo = 3 ORDER BY a.Day, a.SampleID",
           "SELECT a.SampleID, b.Iron FROM Samples a JOIN Units b ON a.SampleID = b.SampleID WHERE b.UnitNo "
           "= 2 "
           "AND b.Iron > 10 ORDER BY a.Day DESC, a.SampleID",
           "SELECT a.SampleID, b.UnitNo FROM Samples a, Units b WHERE a.SampleID = b.SampleID AND b.UnitNo > "
           "2 "
           "AND a.Day < 10 ORDER BY a.SampleID, b.UnitNo",
       }) {
    ExpectSameRowsAsOracle(text);
  }
}

// A later table's column equated with columns of two earlier tables: every equality holds, not
// only the one that became the join's key (read by key, the scanned table's key has one place for
// the column), in the WHERE of a comma list and in the ON of inner and outer joins.
TEST_F(SqlDifferentialTest, EqualitiesOfOneColumnWithTwoEarlierTablesAllHold) {
  for (const char* text : {
           "CREATE TABLE t3 (a3 INTEGER)",
           "CREATE TABLE t4 (d4 INTEGER)",
           "CREATE TABLE t6 (d6 INTEGER)",
           "INSERT INTO t3 VALUES (1), (2), (3)",
           "INSERT INTO t4 VALUES (1), (2), (3)",
           "INSERT INTO t6 VALUES (1), (2), (3)",
           // Fewer driving rows than scanned ones, so that the scanned table is read by key rather
           // than kept in memory, with the key taken from the driving table's record.
           "CREATE TABLE t5 (a5 INTEGER, b5 INTEGER)",
           "CREATE TABLE t7 (d7 INTEGER)",
           "INSERT INTO t5 VALUES (1, 1), (2, 3), (3, 3), (NULL, 4), (5, NULL)",
           "INSERT INTO t7 VALUES (1), (2), (3), (4), (5), (6), (7)",
       }) {
    ASSERT_FALSE(RunOwn(text, false).failed) << text;
    ASSERT_FALSE(RunOracle(text, false).failed) << text;
  }
  for (const char* text : {
           "SELECT a3, d4, d6 FROM t3, t4, t6 WHERE d6 = d4 AND a3 = d6",
           "SELECT COUNT(*) FROM t3, t4, t6 WHERE d6 = d4 AND a3 = d6",
           "SELECT a3, d4, d6 FROM t3 JOIN t4 ON 1 = 1 JOIN t6 ON d6 = d4 AND a3 = d6",
           "SELECT a3, d4, d6 FROM t3 JOIN t4 ON 1 = 1 LEFT JOIN t6 ON d6 = d4 AND a3 = d6",
           "SELECT a3, d4, d6 FROM t3 JOIN t4 ON 1 = 1 JOIN t6 ON d6 = d4 WHERE a3 = d6",
           "SELECT a3, d4, d6, d7 FROM t3, t4, t6, t7 WHERE d7 = d4 AND d6 = d7 AND a3 = d7",
           "SELECT a5, b5, d7 FROM t5, t7 WHERE d7 = a5 AND d7 = b5",
           "SELECT a5, b5, d7 FROM t5 LEFT JOIN t7 ON d7 = a5 AND b5 = d7",
           "SELECT a5, b5, d7 FROM t7 RIGHT JOIN t5 ON d7 = a5 AND d7 = b5",
       }) {
    ExpectSameRowSetAsOracle(text);
  }
}

// IN over a DISTINCT range of an indexed VARCHAR(20) column, whose index keeps 20 bytes of a text:
// its keys count the column as cut short (the field holds a terminator more), so the distinct
// step's bound compares in the index's own order and the value IN looks for by the full text, and
// the two bound no one walk. The compared column is of another width or of the same.
TEST_F(SqlDifferentialTest, InOverDistinctRangesOfACutTextColumnGivesSqlitesRows) {
  for (const char* text : {
           "CREATE TABLE tt (x VARCHAR(10))",
           "CREATE TABLE vv (x VARCHAR(20))",
           "CREATE TABLE uu (x VARCHAR(20))",
           "CREATE INDEX uux ON uu (x)",
           "INSERT INTO tt VALUES ('a'), ('b'), ('c'), ('d'), ('e')",
           "INSERT INTO vv VALUES ('a'), ('c'), ('d'), ('ccccccccccccccccccca')",
           "INSERT INTO uu VALUES ('c'), ('a'), ('e'), ('b'), ('c'), ('cccccccccccccccccccc'), "
           "('ccccccccccccccccccca'), ('c')",
       }) {
    ASSERT_FALSE(RunOwn(text, false).failed) << text;
    ASSERT_FALSE(RunOracle(text, false).failed) << text;
  }
  for (const char* text : {
           "SELECT x FROM tt WHERE x IN (SELECT DISTINCT x FROM uu WHERE x > 'b')",
           "SELECT x FROM tt WHERE x IN (SELECT DISTINCT x FROM uu WHERE x <= 'c')",
           "SELECT x FROM tt WHERE x IN (SELECT DISTINCT x FROM uu WHERE x BETWEEN 'b' AND 'd')",
           "SELECT x FROM tt WHERE x NOT IN (SELECT DISTINCT x FROM uu WHERE x >= 'c')",
           "SELECT x FROM vv WHERE x IN (SELECT DISTINCT x FROM uu WHERE x > 'b')",
           "SELECT DISTINCT x FROM uu WHERE x > 'b'",
       }) {
    ExpectSameRowSetAsOracle(text);
  }
}

}  // namespace
}  // namespace qvx::testing
