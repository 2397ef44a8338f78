/*
 * Checks that a compiled LIKE pattern answers exactly as the general matcher does, first on 20000
 * random text, pattern, case and escape draws, then on a fixed table of patterns with '%' and '_'.
 */
#include "engine/expressions/like_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/values/like_matcher.h"

namespace qvx {
namespace {

// The compiled pattern must give exactly the collator-aware matcher's answers, also where it
// hands the work over to it (non-ASCII text, escapes, control characters).
TEST(LikePattern, AgreesWithMatcher) {
  // A fixed seed draws the same inputs at every run, so a failure can be repeated.
  std::mt19937 random(424242);
  const std::string text_letters = "abcAB_%!\x01 \xC3\xA9";
  // '%' is listed twice, so it is drawn twice as often as each other letter.
  const std::string pattern_letters = "abcAB%%_!\\";
  auto draw = [&](const std::string& letters, int max_length) {
    std::string s;
    // Lengths run from 0 to max_length inclusive; for example, max_length 8 gives 0 to 8.
    const int length = static_cast<int>(random() % static_cast<unsigned>(max_length + 1));
    for (int i = 0; i < length; ++i) s += letters[random() % letters.size()];
    return s;
  };
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text = draw(text_letters, 8);
    const std::string pattern = draw(pattern_letters, 6);
    const bool ignore_case = random() % 2;
    // About one draw in four makes '!' an escape.
    const bool use_escape = random() % 4 == 0;
    // Cut a half UTF-8 sequence off the end; the matcher takes whole characters.
    if (!text.empty() && static_cast<unsigned char>(text.back()) == 0xC3) text.pop_back();
    TQVXLikePattern compiled;
    compiled.Compile(pattern, use_escape, U'!', ignore_case);
    const bool expected = MatchLikePattern(text, pattern, use_escape, U'!', ignore_case);
    ASSERT_EQ(compiled.Matches(text), expected) << "'" << text << "' LIKE '" << pattern << "' ignore_case "
                                                << ignore_case << " escape " << use_escape;
    ++checked;
  }
  EXPECT_EQ(checked, 20000);
}

TEST(LikePattern, Cases) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"martin", "%mar%tin%", true},
      {"mar", "%mar%tin%", false},
      {"tinmar", "%mar%tin%", false},
      {"abc", "a%c", true},
      {"ac", "a%%c", true},
      {"a", "a%a", false},
      {"aa", "a%a", true},
      {"", "", true},
      {"", "%", true},
      {"x", "", false},
      {"abc", "___", true},
      {"ab", "___", false},
      {"a\0bc", "a", true},
  };
  for (const Case& c : cases) {
    TQVXLikePattern compiled;
    // No escape and case kept. c.text is a plain pointer, so "a\0bc" is read only up to its first
    // null, as "a", which is why it matches "a".
    compiled.Compile(c.pattern, false, 0, false);
    EXPECT_EQ(compiled.Matches(c.text), c.match) << c.text << " LIKE " << c.pattern;
  }
}

}  // namespace
}  // namespace qvx
