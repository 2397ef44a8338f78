#include "engine/values/like_matcher.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>

#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

bool Like(std::string_view text, std::string_view pattern, bool ignore_case = false) {
  return MatchLikePattern(text, pattern, false, 0, ignore_case);
}

TEST(LikeMatcher, WildcardsAndLiterals) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"abc", "a%c", true},
      {"abc", "a_c", true},
      {"abc", "%", true},
      {"abc", "%b%", true},
      {"abc", "a%d", false},
      {"abc", "ab", false},
      {"", "%", true},
      {"", "_", false},
      {"", "", true},
      {"a", "", false},
      {"abc", "abc", true},
      {"abc", "%c", true},
      {"abc", "%%b%%", true},
      {"aXbXc", "a%b%c", true},
      {"abcabd", "%abd", true},
      {"abcab", "%abd", false},
      // A rest made only of '%' matches an exhausted text.
      {"", "%%", true},
      {"abc", "abc%%", true},
      {"abc", "abc%", true},
      {"abc", "abc%_", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Like(c.text, c.pattern), c.match) << c.text << " LIKE " << c.pattern;
}

TEST(LikeMatcher, CaseAndCharacters) {
  EXPECT_FALSE(Like("ABC", "abc"));
  EXPECT_TRUE(Like("ABC", "abc", true));
  EXPECT_TRUE(Like("ABC", "a%C", true));
  // Characters are code points: '_' takes a whole UTF-8 sequence.
  EXPECT_TRUE(Like("caf\u00e9", "caf_"));
  EXPECT_FALSE(Like("caf\u00e9", "caf__"));
  EXPECT_TRUE(Like("CAF\u00c9", "caf\u00e9", true));
  EXPECT_FALSE(Like("caf\u00e9", "cafe"));  // an accent differs even when case is ignored
  EXPECT_FALSE(Like("caf\u00e9", "cafe", true));
  // The text ends at its first zero character.
  EXPECT_TRUE(Like(std::string_view("ab\0cd", 5), "ab"));
}

TEST(LikeMatcher, Escape) {
  EXPECT_TRUE(MatchLikePattern("50%", "50!%", true, '!', false));
  EXPECT_FALSE(MatchLikePattern("5%", "5!%0", true, '!', false));
  EXPECT_FALSE(MatchLikePattern("500", "50!%", true, '!', false));
  EXPECT_TRUE(MatchLikePattern("a_b", "a!_b", true, '!', false));
  EXPECT_FALSE(MatchLikePattern("axb", "a!_b", true, '!', false));
  EXPECT_TRUE(MatchLikePattern("a!b", "a!!b", true, '!', false));
  // Without use_escape the character is an ordinary one.
  EXPECT_TRUE(MatchLikePattern("50!x", "50!_", false, '!', false));
  // An escape character at the end of the pattern has nothing to make literal: no match.
  EXPECT_FALSE(MatchLikePattern("ab", "ab!", true, '!', false));
  EXPECT_FALSE(MatchLikePattern("ab!", "ab!", true, '!', false));
  EXPECT_FALSE(MatchLikePattern("abc", "%!", true, '!', false));
}

TEST(LikeMatcher, ManyPercentSignsStayLinear) {
  // A matcher that retries every '%' recursively would not finish this.
  const std::string text(200, 'a');
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "%a";
  EXPECT_FALSE(Like(text, pattern + "%b"));
  EXPECT_TRUE(Like(text, pattern + "%"));
}

TEST(LikeMatcher, WideFormMatchesTheSameWay) {
  EXPECT_TRUE(MatchLikePatternW(u"abc", u"a%c", false, 0, false));
  EXPECT_TRUE(MatchLikePatternW(u"ABC", u"a_c", false, 0, true));
  EXPECT_FALSE(MatchLikePatternW(u"ABC", u"a_c", false, 0, false));
  EXPECT_TRUE(MatchLikePatternW(u"50%", u"50!%", true, u'!', false));
  EXPECT_TRUE(MatchLikePatternW(u"", u"%%", false, 0, false));
  // A surrogate pair is one character.
  EXPECT_TRUE(MatchLikePatternW(u"x\U0001F600y", u"x_y", false, 0, false));
  EXPECT_FALSE(MatchLikePatternW(u"x\U0001F600y", u"x__y", false, 0, false));
}

// ---- differential test against SQLite's LIKE -------------------------------------------------
//
// The two dialects are known to differ in these places, which the generated cases avoid:
//  - SQLite checks for the escape character before '%' and '_'; here '%' and '_' are wildcards
//    first, so an escape character of '%' or '_' behaves differently (the escape used is '!').
//  - SQLite compares characters byte-wise (folding only ASCII case); here the collator decides,
//    so non-ASCII case pairs (e / E with accents) match when case is ignored, and characters the
//    collator ignores entirely (control characters) match each other. Only printable ASCII is
//    generated.
//  - SQLite texts may hold NUL characters; here a text ends at its first zero.
class SqliteLike {
 public:
  SqliteLike() {
    sqlite3_open(":memory:", &db_);
    sqlite3_prepare_v2(db_, "SELECT ?1 LIKE ?2", -1, &plain_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT ?1 LIKE ?2 ESCAPE '!'", -1, &escaped_, nullptr);
  }
  ~SqliteLike() {
    sqlite3_finalize(plain_);
    sqlite3_finalize(escaped_);
    sqlite3_close(db_);
  }
  void SetCaseSensitive(bool on) {
    // The pragma redefines LIKE, which SQLite refuses while a statement is still active.
    sqlite3_reset(plain_);
    sqlite3_reset(escaped_);
    ASSERT_EQ(sqlite3_exec(db_, on ? "PRAGMA case_sensitive_like = ON" : "PRAGMA case_sensitive_like = OFF",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The pragma replaces the LIKE function: statements prepared before it keep the old one.
    sqlite3_finalize(plain_);
    sqlite3_finalize(escaped_);
    sqlite3_prepare_v2(db_, "SELECT ?1 LIKE ?2", -1, &plain_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT ?1 LIKE ?2 ESCAPE '!'", -1, &escaped_, nullptr);
  }
  bool Match(const std::string& text, const std::string& pattern, bool escape) {
    sqlite3_stmt* s = escape ? escaped_ : plain_;
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    return sqlite3_column_int(s, 0) != 0;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* plain_ = nullptr;
  sqlite3_stmt* escaped_ = nullptr;
};

std::string RandomText(std::mt19937& rng, std::string_view alphabet, int max_length) {
  std::uniform_int_distribution<int> length(0, max_length);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string s;
  for (int n = length(rng); n > 0; --n) s += alphabet[pick(rng)];
  return s;
}

TEST(LikeMatcher, AgreesWithSqlite) {
  SqliteLike sqlite;
  std::mt19937 rng(20240611);
  int compared = 0, matched = 0;
  for (bool case_sensitive : {true, false}) {
    sqlite.SetCaseSensitive(case_sensitive);
    for (int i = 0; i < 20000; ++i) {
      const std::string text = RandomText(rng, "abAB%_!", 8);
      // Patterns are mostly drawn from the text's own letters so that many of them match.
      const std::string pattern = RandomText(rng, "aAbB%%__!", 7);
      for (bool escape : {false, true}) {
        const bool expected = sqlite.Match(text, pattern, escape);
        const bool actual = MatchLikePattern(text, pattern, escape, '!', !case_sensitive);
        ASSERT_EQ(actual, expected) << "'" << text << "' LIKE '" << pattern << "'"
                                    << (escape ? " ESCAPE '!'" : "")
                                    << (case_sensitive ? " (case-sensitive)" : "");
        const bool wide = MatchLikePatternW(rtl::Utf8ToUtf16(text), rtl::Utf8ToUtf16(pattern), escape, u'!',
                                            !case_sensitive);
        ASSERT_EQ(wide, expected) << "wide: '" << text << "' LIKE '" << pattern << "'";
        ++compared;
        matched += expected;
      }
    }
  }
  EXPECT_EQ(compared, 80000);
  EXPECT_GT(matched, 5000);  // the generated cases exercise matches as well as mismatches
}

}  // namespace
}  // namespace qvx
