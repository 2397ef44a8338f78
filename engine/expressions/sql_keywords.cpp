/*
 * Holds the fixed list of SQL keywords and finds a name among them, ignoring ASCII case. A lookup
 * answers the word's position in the list or -1, so moving a word changes the number callers get.
 * A slot table, built once with an xor-and-multiply hash and linear probing, does the lookup.
 * Compile-time checks keep every word nonempty, starting with a capital letter, free of digits and
 * 2 to 24 characters long, so FindKeyword can refuse many names before hashing.
 */
#include "engine/expressions/sql_keywords.h"

#include <algorithm>
#include <array>
#include <string>

namespace qvx {
namespace {

// The array's size is kKeywordCount. A list one word short leaves an empty string_view at the end,
// which the assertion below rejects, and one word too many does not compile.
constexpr std::array<std::string_view, kKeywordCount> kKeywords = {
    "ABSOLUTE",
    "ACTION",
    "ADD",
    "ALL",
    "ALLOCATE",
    "ALTER",
    "AND",
    "ANY",
    "ARE",
    "AS",
    "ASC",
    "ASSERTION",
    "AT",
    "AUTHORIZATION",
    "AVG",
    "BEGIN",
    "BETWEEN",
    "BIT",
    "BIT_LENGTH",
    "BOTH",
    "BY",
    "CASCADE",
    "CASCADED",
    "CASE",
    "CAST",
    "CATALOG",
    "CHAR",
    "CHARACTER",
    "CHAR_LENGTH",
    "CHARACTER_LENGTH",
    "CHECK",
    "CLOSE",
    "COALESCE",
    "COLLATE",
    "COLLATION",
    "COLUMN",
    "COMMIT",
    "CONNECT",
    "CONNECTION",
    "CONSTRAINT",
    "CONSTRAINTS",
    "CONTINUE",
    "CONVERT",
    "CORRESPONDING",
    "COUNT",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "CURSOR",
    "DATE",
    "DAY",
    "DEALLOCATE",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DEFERRABLE",
    "DEFERRED",
    "DELETE",
    "DESC",
    "DESCRIBE",
    "DESCRIPTOR",
    "DIAGNOSTICS",
    "DISCONNECT",
    "DISTINCT",
    "DOMAIN",
    "DOUBLE",
    "DROP",
    "ELSE",
    "END",
    "END-EXEC",
    "ESCAPE",
    "EXCEPT",
    "EXCEPTION",
    "EXEC",
    "EXECUTE",
    "EXISTS",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FIRST",
    "FLOAT",
    "FOR",
    "FOREIGN",
    "FOUND",
    "FROM",
    "FULL",
    "GET",
    "GLOBAL",
    "GO",
    "GOTO",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOUR",
    "IDENTITY",
    "IMMEDIATE",
    "IN",
    "INDICATOR",
    "INITIALLY",
    "INNER",
    "INPUT",
    "INSENSITIVE",
    "INSERT",
    "INT",
    "INTEGER",
    "INTERSECT",
    "INTERVAL",
    "INTO",
    "IS",
    "ISOLATION",
    "JOIN",
    "KEY",
    "LANGUAGE",
    "LAST",
    "LEADING",
    "LEFT",
    "LEVEL",
    "LIKE",
    "LOCAL",
    "LOWER",
    "MATCH",
    "MAX",
    "MEMORY",
    "MIN",
    "MINUS",
    "MINUTE",
    "MODULE",
    "MONTH",
    "NAMES",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NEXT",
    "NO",
    "NOT",
    "NULL",
    "NULLIF",
    "NUMERIC",
    "OCTET_LENGTH",
    "OF",
    "ON",
    "ONLY",
    "OPEN",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OUTPUT",
    "OVERLAPS",
    "PAD",
    "PARTIAL",
    "POSITION",
    "PRECISION",
    "PREPARE",
    "PRESERVE",
    "PRIMARY",
    "PRIOR",
    "PRIVILEGES",
    "PROCEDURE",
    "PUBLIC",
    "READ",
    "REAL",
    "REFERENCES",
    "RELATIVE",
    "RESTRICT",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROWS",
    "SCHEMA",
    "SCROLL",
    "SECOND",
    "SECTION",
    "SELECT",
    "SESSION",
    "SESSION_USER",
    "SET",
    "SIZE",
    "SMALLINT",
    "SOME",
    "SPACE",
    "SQL",
    "SQLCODE",
    "SQLERROR",
    "SQLSTATE",
    "SUBSTRING",
    "SUM",
    "SYSTEM_USER",
    "TABLE",
    "TEMPORARY",
    "THEN",
    "TIME",
    "TIMESTAMP",
    "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE",
    "TO",
    "TOP",
    "TRAILING",
    "TRANSACTION",
    "TRANSLATE",
    "TRANSLATION",
    "TRIM",
    "TRUE",
    "UNION",
    "UNIQUE",
    "UNKNOWN",
    "UPDATE",
    "UPPER",
    "USAGE",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARCHAR",
    "VARYING",
    "VIEW",
    "WHEN",
    "WHENEVER",
    "WHERE",
    "WITH",
    "WORK",
    "WRITE",
    "YEAR",
    "ZONE",
    "PASSWORD",
    "BLOBBLOCKSIZE",
    "BLOBCOMPRESSIONMODE",
    "BLOBCOMPRESSIONALGORITHM",
    "LASTAUTOINC",
    "MODIFY",
    "NEW",
    "INDEX",
    "NOCASE",
    "LTRIM",
    "RTRIM",
    "POS",
    "LENGTH",
    "SYSDATE",
    "NOW",
    "TODATE",
    "TOSTRING",
    "AUTOINDEXES",
    "NOAUTOINDEXES",
    "INCREMENT",
    "LASTVALUE",
    "MAXVALUE",
    "MINVALUE",
    "CYCLED",
    "NOMAXVALUE",
    "NOMINVALUE",
    "NOCYCLED",
    "INITIALVALUE",
    "STARTVALUE",
    "RENAME",
    "START",
    "FLUSH",
    "AUTOINC",
    "MIMETOBIN",
    "ROWNUM",
    "IF",
    "TRUNCATE",
    "ABS",
    "ACOS",
    "ASIN",
    "ATAN",
    "CEIL",
    "COS",
    "EXP",
    "FLOOR",
    "LOG",
    "POWER",
    "RAND",
    "ROUND",
    "SIGN",
    "SIN",
    "SQR",
    "SQRT",
    "HALFEVEN",
    "HALFPOS",
    "HALFNEG",
    "HALFDOWN",
    "HALFUP",
    "RNDNEG",
    "RNDPOS",
    "RNDDOWN",
    "RNDUP",
};

// Every name token of every statement is looked up, so the words sit in an open-addressed hash
// table built once: a lookup hashes the token as it upper-cases it and compares one word or
// two, where a search of the sorted words compared eight or nine.
constexpr size_t kKeywordSlots = 1024;  // a power of two, more than three times the words
// Keeping the table under a third full makes probe runs short and leaves empty slots. The probe
// loop in FindKeyword ends on an absent word only by reaching one of them.
static_assert(kKeywordSlots > 3 * static_cast<size_t>(kKeywordCount));
// FindKeyword answers a text that does not begin with a letter without a lookup.
static_assert(std::all_of(kKeywords.begin(), kKeywords.end(), [](std::string_view word) {
  return !word.empty() && word[0] >= 'A' && word[0] <= 'Z';
}));

// The byte is xored in as unsigned, so a byte above 127 hashes the same whether char is signed or
// not, and the multiply wraps modulo 2^32. Build and lookup share this step and the start value,
// so a word and its upper-cased token begin at the same slot.
constexpr uint32_t KeywordHashStep(uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}

struct TKeywordSlots {
  std::array<int16_t, kKeywordSlots> index;  // kNoKeyword: empty
};

const TKeywordSlots& KeywordSlots() {
  // The lambda runs once, on the first call, even when several first calls race; that follows from
  // the language's rule for local statics.
  static const TKeywordSlots slots = [] {
    TKeywordSlots made{};
    made.index.fill(kNoKeyword);
    for (int16_t i = 0; i < kKeywordCount; ++i) {
      const std::string_view word = kKeywords[static_cast<size_t>(i)];
      uint32_t hash = 2166136261u;
      for (char c : word) hash = KeywordHashStep(hash, c);
      size_t slot = hash & (kKeywordSlots - 1);
      // The first of two equal words wins, as in a scan in index order.
      bool present = false;
      // Steps past used slots until an empty one or one holding the same word. For example, if a
      // word's first slot holds another word and the next slot is empty, the word goes in the next
      // slot.
      while (made.index[slot] != kNoKeyword && !present) {
        present = kKeywords[static_cast<size_t>(made.index[slot])] == word;
        slot = (slot + 1) & (kKeywordSlots - 1);
      }
      // A repeated word keeps its earlier position, so FindKeyword answers the first one.
      if (!present) made.index[slot] = i;
    }
    return made;
  }();
  return slots;
}

// Sizes the buffer in FindKeyword. The assertion below keeps every word within it, and FindKeyword
// refuses longer text before copying.
constexpr size_t kLongestKeyword = 24;  // BLOBCOMPRESSIONALGORITHM
// One-letter names (the commonest aliases) are answered without a lookup.
constexpr size_t kShortestKeyword = 2;
// Lets FindKeyword refuse a name that ends in a digit. A digit elsewhere in a name still fails at
// the lookup, because no word matches it.
static_assert(std::none_of(kKeywords.begin(), kKeywords.end(), [](std::string_view word) {
  return word.find_first_of("0123456789") != std::string_view::npos;
}));
static_assert(std::all_of(kKeywords.begin(), kKeywords.end(), [](std::string_view word) {
  return word.size() >= kShortestKeyword && word.size() <= kLongestKeyword;
}));

}  // namespace

std::span<const std::string_view> KeywordTable() {
  return kKeywords;
}

// For example, "x" fails the length test, "t1" fails the last-character test, and "<>" fails the
// first-character test. "select" is upper-cased to SELECT and found by the probe.
int32_t FindKeyword(std::string_view text) {
  if (text.size() < kShortestKeyword || text.size() > kLongestKeyword) return -1;
  // Every word begins with a letter: operators and other marks are answered at once.
  const char first = text[0];
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return -1;
  // No word holds a digit: names that end in one (t1, col0) are answered without a lookup.
  const char last = text.back();
  if (last >= '0' && last <= '9') return -1;
  char upper[kLongestKeyword];
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only ASCII a to z are raised. Any other byte is hashed and compared unchanged, so a name
    // holding a non-ASCII letter finds no word.
    upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    hash = KeywordHashStep(hash, upper[i]);
  }
  const std::string_view key(upper, text.size());
  const TKeywordSlots& slots = KeywordSlots();
  // Probes in the same order as the build. The loop has no bound of its own and ends at a match or
  // at an empty slot, which the size assertion guarantees.
  for (size_t slot = hash & (kKeywordSlots - 1);; slot = (slot + 1) & (kKeywordSlots - 1)) {
    const int16_t index = slots.index[slot];
    if (index == kNoKeyword) return -1;
    if (kKeywords[static_cast<size_t>(index)] == key) return index;
  }
}

}  // namespace qvx
