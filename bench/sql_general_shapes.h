#pragma once
// The statement generators of the general SQL benchmark: for each shape of work, its tables (the
// same CREATE and INSERT texts on both sides) and its statements, each in this engine's dialect
// and in SQLite's, drawn from a fixed seed so that every run measures the same texts.
//
// The statements keep to the forms where both dialects give the same rows (as the differential
// tests of engine/query do), so that the benchmark can compare the row counts:
// - TOP n stands where SQLite has LIMIT n, always under an ORDER BY;
// - INTERSECT binds tighter than UNION and EXCEPT here, while SQLite reads every set operator
//   from left to right: a compound statement puts its INTERSECTs before any UNION or EXCEPT,
//   where both read it alike;
// - no NULLs in the data (a comparison with a null is False here, null in SQLite, which differ
//   under NOT), no '' texts (a null here), texts of lower-case letters only (ordered alike by the
//   collator here and by SQLite's bytes, and matched alike by LIKE);
// - integer arithmetic stays far inside 32 bits, and division only of integers by constants;
// - scalar subqueries are aggregates, so that none gives more than one row.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace korvex_bench {

// One statement: the text this engine runs and the one SQLite runs.
struct TGeneralStatement {
  std::string own;
  std::string sqlite;
  // The generator's form of the statement (-1 where the generator names none), so that a run can
  // sum the times of each form apart.
  int kind = -1;
};

// One shape of work: the texts that make and fill its tables, the same on both sides, and its
// statements.
struct TGeneralShape {
  std::string title;
  std::string name;
  std::vector<std::string> tables;
  std::vector<std::string> rows;
  std::vector<TGeneralStatement> statements;
};

// The draws of a generator.
class TShapeRandom {
 public:
  explicit TShapeRandom(uint32_t seed) : random_(seed) {}

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  template <typename T>
  const T& OneOf(const std::vector<T>& items) {
    return items[static_cast<size_t>(Pick(0, static_cast<int>(items.size()) - 1))];
  }
  std::string Number(int low, int high) { return std::to_string(Pick(low, high)); }
  // A number with two decimals between low and high.
  std::string Decimal(int low, int high) {
    const int hundredths = Pick(low * 100, high * 100);
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
    return text;
  }
  // A word of lower-case letters.
  std::string Word(int low_length, int high_length) {
    std::string word;
    const int length = Pick(low_length, high_length);
    for (int i = 0; i < length; ++i) word += static_cast<char>('a' + Pick(0, 25));
    return word;
  }
  template <typename T>
  void Shuffle(std::vector<T>& items) {
    std::shuffle(items.begin(), items.end(), random_);
  }

 private:
  std::mt19937 random_;
};

// Rows of a table as INSERT texts of at most 100 rows each.
inline void AddInsertTexts(const std::string& table, const std::vector<std::string>& values,
                           std::vector<std::string>& texts) {
  constexpr size_t kRowsPerText = 100;
  for (size_t first = 0; first < values.size(); first += kRowsPerText) {
    std::string text = "INSERT INTO " + table + " VALUES ";
    for (size_t i = first; i < std::min(values.size(), first + kRowsPerText); ++i)
      text += (i > first ? ", (" : "(") + values[i] + ")";
    texts.push_back(text);
  }
}

inline TGeneralStatement Same(const std::string& text) {
  return {text, text};
}

// "SELECT TOP n" + rest here, "SELECT" + rest + " LIMIT n" in SQLite; rest ends with its ORDER BY.
inline TGeneralStatement WithTop(int count, const std::string& rest) {
  return {"SELECT TOP " + std::to_string(count) + rest, "SELECT" + rest + " LIMIT " + std::to_string(count)};
}

// ---- single-table queries: one table of 30 rows, five integer columns ----

inline TGeneralShape SingleTableShape(int statements) {
  TShapeRandom g(20260101);
  TGeneralShape shape;
  shape.title = "single-table queries, 30 rows";
  shape.name = "SingleTable";
  shape.tables = {"CREATE TABLE t1 (a INTEGER, b INTEGER, c INTEGER, d INTEGER, e INTEGER)"};
  // Each row holds five neighbouring numbers in a drawn order, so that every comparison of two
  // columns holds on some rows and not on others.
  std::vector<std::string> values;
  for (int row = 0; row < 30; ++row) {
    std::vector<int> numbers;
    for (int i = 0; i < 5; ++i) numbers.push_back(100 + row * 5 + i);
    g.Shuffle(numbers);
    std::string value;
    for (int number : numbers) value += (value.empty() ? "" : ", ") + std::to_string(number);
    values.push_back(value);
  }
  AddInsertTexts("t1", values, shape.rows);

  static const std::vector<std::string> kItems = {
      "a",
      "b",
      "c",
      "d",
      "e",
      "a+b*2",
      "a+b*2+c*3",
      "a+b*2+c*3+d*4",
      "a+b*2+c*3+d*4+e*5",
      "a-b",
      "c-d",
      "d-e",
      "abs(a-b)",
      "abs(b-c)",
      "(a+b+c+d+e)/5",
      "a*2",
      "b*10",
      "CASE WHEN a<b-3 THEN 111 WHEN a<=b THEN 222 WHEN a<b+3 THEN 333 ELSE 444 END",
      "CASE a+1 WHEN b THEN 111 WHEN c THEN 222 WHEN d THEN 333 WHEN e THEN 444 ELSE 555 END",
      "CASE WHEN c>(SELECT avg(c) FROM t1) THEN a*2 ELSE b*10 END",
      "CASE WHEN a<b THEN a ELSE b END",
      "(SELECT count(*) FROM t1 AS x WHERE x.c>t1.c)",
      "(SELECT count(*) FROM t1 AS x WHERE x.b<t1.b)",
      "(SELECT max(x.e) FROM t1 AS x WHERE x.a<t1.a)",
  };
  static const std::vector<std::string> kTerms = {
      "a>b",
      "b>c",
      "c>d",
      "d>e",
      "e>a",
      "a<c",
      "c BETWEEN b-2 AND d+2",
      "d NOT BETWEEN 110 AND 150",
      "(e>a AND e<b)",
      "(a>b-2 AND a<b+2)",
      "e+d BETWEEN a+b-10 AND c+130",
      "(c<=d-2 OR c>=d+2)",
      "a+b*2>400",
      "EXISTS(SELECT 1 FROM t1 AS x WHERE x.b<t1.b)",
      "c>(SELECT avg(c) FROM t1)",
      "b IN (SELECT x.a FROM t1 AS x WHERE x.e>x.d)",
      "a IN (102,110,118,126,134,150,166,190,214,230)",
  };
  for (int s = 0; s < statements; ++s) {
    std::string text = "SELECT ";
    const int columns = g.Pick(1, 6);
    for (int i = 0; i < columns; ++i) text += (i > 0 ? ", " : "") + g.OneOf(kItems);
    text += " FROM t1";
    const int terms = g.Pick(0, 3);
    for (int i = 0; i < terms; ++i)
      text += (i == 0 ? " WHERE " : g.Chance(50) ? " AND " : " OR ") + g.OneOf(kTerms);
    if (g.Chance(70)) {
      text += " ORDER BY 1";
      const int keys = g.Pick(1, columns);
      for (int i = 2; i <= keys; ++i) text += "," + std::to_string(i);
    }
    shape.statements.push_back(Same(text));
  }
  return shape;
}

// ---- compound SELECTs: five tables of 100 rows with four indexes each ----

class TCompoundGenerator {
 public:
  explicit TCompoundGenerator(TShapeRandom& g) : g_(g) {}

  // A condition over one table's columns: comparisons, IN lists, BETWEEN, LIKE, a subquery, NOT,
  // and trees of AND and OR.
  std::string Condition(const std::string& table, int depth = 0) {
    if (depth < 3 && g_.Chance(depth == 0 ? 60 : 35)) {
      std::string tree = Condition(table, depth + 1);
      const int more = g_.Pick(1, 2);
      for (int i = 0; i < more; ++i) tree += (g_.Chance(50) ? " AND " : " OR ") + Condition(table, depth + 1);
      return "(" + tree + ")";
    }
    static const std::vector<std::string> kOperators = {"=", "<", ">", "<=", ">=", "<>"};
    switch (g_.Pick(0, 11)) {
      case 0:
      case 1:
        return g_.OneOf(std::vector<std::string>{"col0", "col3"}) + " " + g_.OneOf(kOperators) + " " +
               g_.Number(0, 999);
      case 2:
      case 3:
        return g_.OneOf(std::vector<std::string>{"col1", "col4"}) + " " + g_.OneOf(kOperators) + " " +
               g_.Decimal(0, 999);
      case 4:
      case 5: {
        std::string list;
        const int items = g_.Pick(1, 7);
        for (int i = 0; i < items; ++i) list += (i > 0 ? "," : "") + g_.Number(0, 999);
        return g_.OneOf(std::vector<std::string>{"col0", "col3"}) + " IN (" + list + ")";
      }
      case 6: {
        const int low = g_.Pick(0, 900);
        return g_.OneOf(std::vector<std::string>{"col0", "col3"}) + " BETWEEN " + std::to_string(low) +
               " AND " + std::to_string(low + g_.Pick(0, 200));
      }
      case 7:
        return g_.OneOf(std::vector<std::string>{"col1", "col4"}) + " BETWEEN " + g_.Decimal(0, 500) +
               " AND " + g_.Decimal(500, 999);
      case 8:
        return g_.OneOf(std::vector<std::string>{"col2", "col5"}) +
               (g_.Chance(50) ? " LIKE '" + g_.Word(1, 1) + "%'" : " > '" + g_.Word(1, 3) + "'");
      case 9:
        return "col0 IN (SELECT col3 FROM " + table + " WHERE col4 > " + g_.Decimal(0, 999) + ")";
      case 10:
        return "col3 > col0";
      default:
        return "NOT (" + Condition(table, 3) + ")";
    }
  }

  TGeneralStatement Statement(const std::vector<std::string>& tables) {
    const int blocks = g_.Pick(2, 5);
    const std::string& home = g_.OneOf(tables);
    const std::string column = g_.Chance(70) ? "pk" : "col0";
    // INTERSECTs first, then UNION, UNION ALL and EXCEPT: read alike by both dialects.
    const int intersects = g_.Chance(30) ? g_.Pick(1, blocks - 1) : 0;
    static const std::vector<std::string> kOthers = {"UNION", "UNION ALL", "EXCEPT"};
    std::string text;
    for (int b = 0; b < blocks; ++b) {
      if (b > 0) text += " " + (b <= intersects ? std::string("INTERSECT") : g_.OneOf(kOthers)) + " ";
      const std::string& table = g_.Chance(80) ? home : g_.OneOf(tables);
      text += "SELECT " + column + " FROM " + table + " WHERE " + Condition(table);
    }
    if (g_.Chance(50)) text += " ORDER BY 1";
    return Same(text);
  }

 private:
  TShapeRandom& g_;
};

inline TGeneralShape CompoundShape(int statements) {
  TShapeRandom g(20260202);
  TGeneralShape shape;
  shape.title = "compound SELECTs, 100 rows, 4 indexes";
  shape.name = "Compound";
  std::vector<std::string> tables;
  for (int t = 0; t < 5; ++t) {
    const std::string table = "tab" + std::to_string(t);
    tables.push_back(table);
    shape.tables.push_back(
        "CREATE TABLE " + table +
        " (pk INTEGER PRIMARY KEY, col0 INTEGER, col1 FLOAT, col2 VARCHAR(20), col3 INTEGER, "
        "col4 FLOAT, col5 VARCHAR(20))");
    shape.tables.push_back("CREATE INDEX " + table + "_col0 ON " + table + " (col0)");
    shape.tables.push_back("CREATE INDEX " + table + "_col1 ON " + table + " (col1)");
    shape.tables.push_back("CREATE INDEX " + table + "_col3 ON " + table + " (col3)");
    shape.tables.push_back("CREATE INDEX " + table + "_col4 ON " + table + " (col4, col0)");
    std::vector<std::string> values;
    for (int pk = 0; pk < 100; ++pk) {
      values.push_back(std::to_string(pk) + ", " + g.Number(0, 999) + ", " + g.Decimal(0, 999) + ", '" +
                       g.Word(3, 8) + "', " + g.Number(0, 999) + ", " + g.Decimal(0, 999) + ", '" +
                       g.Word(3, 8) + "'");
    }
    AddInsertTexts(table, values, shape.rows);
  }
  TCompoundGenerator generator(g);
  for (int s = 0; s < statements; ++s) shape.statements.push_back(generator.Statement(tables));
  return shape;
}

// ---- joins of many tables: 64 tables of 10 rows, chains of equalities in WHERE ----

// Table jN has the columns aN (its key, 1 to 10), bN (1 to 10, drawn) and xN (a text), named
// apart so that a statement names them without its tables.
inline TGeneralShape JoinShape(int statements, int fewest_tables, int most_tables) {
  constexpr int kTables = 64;
  TShapeRandom g(20260303);
  TGeneralShape shape;
  shape.title = "joins of " + std::to_string(fewest_tables) + "-" + std::to_string(most_tables) +
                " tables, 10 rows each";
  shape.name = "Joins";
  for (int t = 1; t <= kTables; ++t) {
    const std::string n = std::to_string(t);
    shape.tables.push_back("CREATE TABLE j" + n + " (a" + n + " INTEGER PRIMARY KEY, b" + n + " INTEGER, x" +
                           n + " VARCHAR(40))");
    std::vector<std::string> values;
    for (int a = 1; a <= 10; ++a)
      values.push_back(std::to_string(a) + ", " + g.Number(1, 10) + ", 'table j" + n + " row " +
                       std::to_string(a) + "'");
    AddInsertTexts("j" + n, values, shape.rows);
  }
  std::vector<int> all(kTables);
  for (int t = 0; t < kTables; ++t) all[static_cast<size_t>(t)] = t + 1;
  for (int s = 0; s < statements; ++s) {
    g.Shuffle(all);
    const int count = g.Pick(fewest_tables, most_tables);
    const std::vector<int> picked(all.begin(), all.begin() + count);
    // Each table after the first joins one before it: the key of one equal to the other's b.
    std::vector<std::string> terms;
    for (int i = 1; i < count; ++i) {
      const std::string mine = std::to_string(picked[static_cast<size_t>(i)]);
      const std::string other = std::to_string(picked[static_cast<size_t>(g.Pick(0, i - 1))]);
      terms.push_back(g.Chance(50) ? "a" + mine + "=b" + other : "b" + mine + "=a" + other);
    }
    const int constants = g.Pick(0, 2);
    for (int i = 0; i < constants; ++i) {
      const std::string t = std::to_string(picked[static_cast<size_t>(g.Pick(0, count - 1))]);
      terms.push_back((g.Chance(50) ? "a" : "b") + t + "=" + g.Number(1, 10));
    }
    g.Shuffle(terms);
    std::vector<int> from = picked;
    g.Shuffle(from);
    std::string text = "SELECT ";
    const int columns = g.Pick(1, 4);
    for (int i = 0; i < columns; ++i)
      text += (i > 0 ? ", x" : "x") + std::to_string(picked[static_cast<size_t>(g.Pick(0, count - 1))]);
    text += " FROM ";
    for (size_t i = 0; i < from.size(); ++i) text += (i > 0 ? ", j" : "j") + std::to_string(from[i]);
    for (size_t i = 0; i < terms.size(); ++i) text += (i > 0 ? " AND " : " WHERE ") + terms[i];
    shape.statements.push_back(Same(text));
  }
  return shape;
}

// ---- correlated IN and EXISTS subqueries under joins: three tables of `rows` rows ----

inline TGeneralShape CorrelatedShape(int statements, int rows) {
  TShapeRandom g(20260404);
  TGeneralShape shape;
  shape.title = "correlated IN/EXISTS under joins, " + std::to_string(rows) + " rows";
  shape.name = "Correlated";
  for (const char* table : {"sa", "sb", "sc"}) {
    shape.tables.push_back(std::string("CREATE TABLE ") + table +
                           " (id INTEGER PRIMARY KEY, k INTEGER, g INTEGER, v INTEGER)");
    std::vector<std::string> values;
    for (int id = 1; id <= rows; ++id)
      values.push_back(std::to_string(id) + ", " + g.Number(1, std::max(1, rows / 4)) + ", " +
                       g.Number(1, std::max(1, rows / 10)) + ", " + g.Number(0, 99));
    AddInsertTexts(table, values, shape.rows);
  }
  // The subqueries' table is read by g through an index, by k without one.
  shape.tables.push_back("CREATE INDEX sc_g ON sc (g)");
  shape.tables.push_back("CREATE INDEX sb_k ON sb (k)");
  for (int s = 0; s < statements; ++s) {
    const std::string v = g.Number(0, 99);
    switch (g.Pick(0, 5)) {
      case 0:
        shape.statements.push_back(
            WithTop(g.Pick(1, 20),
                    " a.id, b.id FROM sa a CROSS JOIN sb b WHERE a.k IN (SELECT c.k FROM sc c WHERE "
                    "c.g = b.g) ORDER BY a.id, b.id"));
        break;
      case 1:
        shape.statements.push_back(Same(
            "SELECT a.id, b.id FROM sa a JOIN sb b ON a.k = b.k WHERE EXISTS (SELECT * FROM sc c WHERE c.g = "
            "a.g AND c.v > b.v)"));
        break;
      case 2:
        shape.statements.push_back(Same("SELECT a.id, b.v FROM sa a, sb b WHERE a.g = b.g AND a.v > " + v +
                                        " AND a.k IN (SELECT c.k FROM sc c WHERE c.v < b.v)"));
        break;
      case 3:
        shape.statements.push_back(Same(
            "SELECT COUNT(*) FROM sa a JOIN sb b ON a.k = b.k WHERE NOT EXISTS (SELECT * FROM sc c WHERE "
            "c.k = b.k AND c.g = a.g)"));
        break;
      case 4:
        shape.statements.push_back(WithTop(
            g.Pick(1, 20), " a.id, b.id FROM sa a, sb b WHERE b.v < " + v +
                               " AND EXISTS (SELECT * FROM sc c WHERE c.k = a.k AND c.g = b.g) ORDER BY "
                               "b.id, a.id"));
        break;
      default:
        shape.statements.push_back(Same("SELECT a.id, b.id FROM sa a LEFT JOIN sb b ON a.k = b.k AND b.v > " +
                                        v + " WHERE a.g IN (SELECT c.g FROM sc c WHERE c.k = a.k)"));
        break;
    }
  }
  return shape;
}

// ---- mixed queries: three tables of a size range each, whose keys repeat ----

// The texts of the mixed tables' s column.
inline const std::vector<std::string> kMixedWords = {"anchor", "bilge",  "cargo", "davit", "engine",
                                                     "funnel", "galley", "hatch", "keel",  "mast"};

class TMixedGenerator {
 public:
  TMixedGenerator(TShapeRandom& g, std::vector<std::string> tables) : g_(g), tables_(std::move(tables)) {}

  TGeneralStatement Statement() {
    std::vector<std::string> order = tables_;
    g_.Shuffle(order);
    const int kind = g_.Pick(0, 16);
    TGeneralStatement statement = StatementOfKind(kind, order[0], order[1], order[2]);
    statement.kind = kind;
    return statement;
  }

 private:
  TGeneralStatement StatementOfKind(int kind, const std::string& x, const std::string& y,
                                    const std::string& z) {
    switch (kind) {
      case 0:
        return Same("SELECT id, k, v, s FROM " + x + " WHERE " + Condition("") + " ORDER BY id");
      case 1:
        return Same("SELECT x.id, y.id, y.v FROM " + x + " x JOIN " + y + " y ON x.k = y.k WHERE " +
                    Condition("x.") + (g_.Chance(50) ? " AND " + Condition("y.") : ""));
      case 2:
        return Same("SELECT x.id, y.s FROM " + x + " x, " + y + " y WHERE x.k = y.k AND " + Condition("x."));
      case 3:
        return Same("SELECT x.id, y.id, z.id FROM " + x + " x JOIN " + y + " y ON x.k = y.k JOIN " + z +
                    " z ON z.k = y.k WHERE z.g = " + g_.Number(1, 12) + " AND " + Condition("x."));
      case 4:
        return Same("SELECT x.id, y.id FROM " + x + " x LEFT JOIN " + y +
                    " y ON x.k = y.k AND y.g = " + g_.Number(1, 12) + " WHERE " + Condition("x."));
      case 5:
        return Same("SELECT g, COUNT(*), SUM(v), MIN(k), MAX(id) FROM " + x +
                    (g_.Chance(50) ? " WHERE " + Condition("") : "") + " GROUP BY g" +
                    (g_.Chance(40) ? " HAVING COUNT(*) > " + g_.Number(1, 30) : ""));
      case 6:
        return Same("SELECT x.g, COUNT(*), SUM(y.v) FROM " + x + " x JOIN " + y +
                    " y ON x.k = y.k GROUP BY x.g");
      case 7:
        return Same(g_.Chance(50)
                        ? "SELECT DISTINCT k FROM " + x + " WHERE " + Condition("")
                        : "SELECT DISTINCT x.g, y.s FROM " + x + " x JOIN " + y + " y ON x.k = y.k");
      case 8:
        return WithTop(g_.Pick(1, 30),
                       " id, v FROM " + x + " WHERE " + Condition("") + " ORDER BY v DESC, id");
      case 9:
        return Same("SELECT id FROM " + x + " WHERE k IN (SELECT k FROM " + y +
                    " WHERE g = " + g_.Number(1, 12) + ")");
      case 10:
        return Same("SELECT x.id FROM " + x + " x WHERE EXISTS (SELECT * FROM " + y +
                    " y WHERE y.k = x.k AND y.v > " + g_.Number(0, 99) + ")");
      case 11:
        return Same("SELECT x.id, (SELECT COUNT(*) FROM " + y + " y WHERE y.k = x.k) FROM " + x +
                    " x WHERE x.g = " + g_.Number(1, 12));
      case 12: {
        static const std::vector<std::string> kOperators = {"UNION", "UNION ALL", "EXCEPT", "INTERSECT"};
        return Same("SELECT k FROM " + x + " WHERE " + Condition("") + " " + g_.OneOf(kOperators) +
                    " SELECT k FROM " + y + " WHERE " + Condition(""));
      }
      case 13:
        return Same("SELECT d.g, d.n FROM (SELECT g, COUNT(*) AS n FROM " + x +
                    " GROUP BY g) d WHERE d.n > " + g_.Number(1, 30));
      case 14:
        return Same("SELECT COUNT(*), SUM(v), MIN(s), MAX(k) FROM " + x + " WHERE " + Condition(""));
      case 15:
        return Same("SELECT x.id, y.id FROM " + x + " x JOIN " + y +
                    " y ON x.g = y.g WHERE x.k = " + g_.Number(1, 25));
      default:
        return WithTop(g_.Pick(1, 30), " x.id, y.id, x.v FROM " + x + " x JOIN " + y +
                                           " y ON x.k = y.k WHERE " + Condition("y.") +
                                           " ORDER BY x.v, x.id, y.id");
    }
  }

  // A condition on one table's row; prefix qualifies its columns ("x." or "").
  std::string Condition(const std::string& prefix, int depth = 0) {
    std::string term;
    switch (g_.Pick(0, 6)) {
      case 0:
        term = prefix + "v > " + g_.Number(0, 99) + ".5";
        break;
      case 1:
        term = prefix + "g IN (" + g_.Number(1, 12) + ", " + g_.Number(1, 12) + ", " + g_.Number(1, 12) + ")";
        break;
      case 2:
        term = prefix + "s = '" + g_.OneOf(kMixedWords) + "'";
        break;
      case 3: {
        const int low = g_.Pick(1, 200);
        term = prefix + "k BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + g_.Pick(0, 60));
        break;
      }
      case 4:
        term = prefix + "id < " + g_.Number(10, 1000);
        break;
      case 5:
        term = prefix + "s LIKE '" + g_.OneOf(kMixedWords).substr(0, 1) + "%'";
        break;
      default:
        term = prefix + "v < " + g_.Number(0, 99);
        break;
    }
    if (depth < 2 && g_.Chance(35))
      return "(" + term + (g_.Chance(50) ? " AND " : " OR ") + Condition(prefix, depth + 1) + ")";
    return term;
  }

  TShapeRandom& g_;
  std::vector<std::string> tables_;
};

// Three tables of first_rows, the middle and last_rows rows: (id, k, g, v, s), k repeating about
// four times a table, g twelve groups. The first is indexed on k, the second on k and g, the third
// on g only, so that joins on k meet an index, a longer index and none.
inline TGeneralShape MixedShape(const std::string& name, int statements, int first_rows, int last_rows,
                                uint32_t seed) {
  TShapeRandom g(seed);
  TGeneralShape shape;
  shape.title = "mixed queries, " + std::to_string(first_rows) + "-" + std::to_string(last_rows) + " rows";
  shape.name = name;
  const std::string prefix = "m" + std::to_string(first_rows) + "_";
  const int sizes[] = {first_rows, (first_rows + last_rows) / 2, last_rows};
  const char* indexes[] = {"(k)", "(k, g)", "(g)"};
  std::vector<std::string> tables;
  for (int t = 0; t < 3; ++t) {
    const std::string table = prefix + static_cast<char>('a' + t);
    tables.push_back(table);
    shape.tables.push_back("CREATE TABLE " + table +
                           " (id INTEGER PRIMARY KEY, k INTEGER, g INTEGER, v FLOAT, s VARCHAR(12))");
    shape.tables.push_back("CREATE INDEX " + table + "_i ON " + table + " " + indexes[t]);
    std::vector<std::string> values;
    for (int id = 1; id <= sizes[t]; ++id) {
      values.push_back(std::to_string(id) + ", " + g.Number(1, std::max(1, sizes[t] / 4)) + ", " +
                       g.Number(1, 12) + ", " + g.Number(0, 99) + (g.Chance(50) ? ".5" : "") + ", '" +
                       g.OneOf(kMixedWords) + "'");
    }
    AddInsertTexts(table, values, shape.rows);
  }
  TMixedGenerator generator(g, tables);
  for (int s = 0; s < statements; ++s) shape.statements.push_back(generator.Statement());
  return shape;
}

}  // namespace korvex_bench
