#include "platform/rtl/collation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/testing/compiled_locales.h"
#include "platform/rtl/testing/environment_test_support.h"
#include "platform/rtl/text_encoding.h"

namespace rtl {
namespace {

// The reference: ICU's root collator, set up independently of the code under test.
class Reference {
 public:
  explicit Reference(bool ignore_case) {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    collator_->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
    collator_->setStrength(ignore_case ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    EXPECT_TRUE(U_SUCCESS(status));
  }
  int Compare(std::u16string_view a, std::u16string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    const auto r = collator_->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                      static_cast<int32_t>(b.size()), status);
    return r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1;
  }

 private:
  std::unique_ptr<icu::Collator> collator_;
};

std::vector<std::string> AllAsciiStringsUpTo1() {
  std::vector<std::string> out{""};
  for (int c = 0; c < 128; ++c) out.emplace_back(1, static_cast<char>(c));
  return out;
}

// The ASCII fast path must give exactly the collator's answers, for 8-bit and wide text.
TEST(CollationTest, AsciiFastPathAgreesWithTheCollator) {
  for (bool ignore_case : {false, true}) {
    const Reference reference(ignore_case);
    // A string with its wide form, converted once: the every-pair tables below meet each string
    // hundreds of times.
    struct Text {
      std::string narrow;
      std::u16string wide;
    };
    auto text_of = [](std::string narrow) {
      std::u16string wide = Utf8ToUtf16(narrow);
      return Text{std::move(narrow), std::move(wide)};
    };
    auto check = [&](const Text& a, const Text& b) {
      const int expected = reference.Compare(a.wide, b.wide);
      ASSERT_EQ(AnsiCompare(a.narrow, b.narrow, ignore_case), expected)
          << ignore_case << " '" << a.narrow << "' '" << b.narrow << "'";
      ASSERT_EQ(WideCompare(a.wide, b.wide, ignore_case), expected);
    };
    // Every pair of strings of at most one character.
    std::vector<Text> singles;
    for (std::string& single : AllAsciiStringsUpTo1()) singles.push_back(text_of(std::move(single)));
    for (const auto& a : singles)
      for (const auto& b : singles) check(a, b);
    // Every pair of two-character strings over a mix of letters, digits, punctuation,
    // white space and control characters.
    using namespace std::string_literals;
    const std::string alphabet = "aAbBzZ019 -_'.,\t\n\x01\x7f!~@[`{\0"s;
    std::vector<Text> pairs;
    for (char x : alphabet)
      for (char y : alphabet) pairs.push_back(text_of(std::string{x, y}));
    for (const auto& a : pairs)
      for (const auto& b : pairs) check(a, b);
    // Random longer strings over all of ASCII, often sharing prefixes.
    std::mt19937 random(ignore_case ? 7 : 8);
    auto random_string = [&] {
      std::string s(random() % 9, ' ');
      for (auto& c : s) c = static_cast<char>(random() % 4 ? "aAbBcC -"[random() % 8] : random() % 128);
      return s;
    };
    for (int i = 0; i < 100000; ++i) {
      const Text a = text_of(random_string());
      const Text b =
          text_of(random() % 2 ? random_string() : a.narrow.substr(0, a.narrow.size() / 2) + random_string());
      check(a, b);
    }
  }
}

struct Ordered {
  const char* less;
  const char* greater;
  bool with_case;  // the pair is unequal only when case matters
};

TEST(CollationTest, RootOrderWithPunctuationSignificant) {
  const Ordered unequal[] = {
      {"a", "A", true},         {"a", "B", false},        {"\xC3\xA0", "Z", false},  // à < Z
      {"e", "\xC3\xA9", false}, {"\xC3\xA9", "f", false},                            // e < é < f
      {"a b", "ab", false},     {"a-b", "ab", false},     {"9", "a", false},
      {" ", "!", false},        {"!", "0", false},        {"\xC3\xA9", "\xC3\x89", true},  // é < É
      {"i", "\xC4\xB1", false},  // i < dotless ı: no Turkish rule in the root order
      {"z", "\xCE\xB1", false},  // Latin before Greek
  };
  for (const auto& o : unequal) {
    EXPECT_EQ(AnsiCompareStr(o.less, o.greater), -1) << o.less << " " << o.greater;
    EXPECT_EQ(AnsiCompareStr(o.greater, o.less), 1) << o.less << " " << o.greater;
    EXPECT_EQ(AnsiCompareText(o.less, o.greater), o.with_case ? 0 : -1) << o.less << " " << o.greater;
    EXPECT_EQ(WideCompareStr(Utf8ToUtf16(o.less), Utf8ToUtf16(o.greater)), -1);
  }
  // Equal texts: control characters are ignorable, canonically equivalent forms are equal.
  EXPECT_EQ(AnsiCompareStr("ab",
                           "a\x01"
                           "b"),
            0);
  EXPECT_EQ(AnsiCompareStr("\xC3\xA9", "e\xCC\x81"), 0);
  EXPECT_TRUE(
      AnsiSameText("Stra\xC3\x9F"
                   "e",
                   "STRA\xC3\x9F"
                   "E"));
  EXPECT_FALSE(AnsiSameText("Strasse",
                            "Stra\xC3\x9F"
                            "e"));
  // Ill-formed UTF-8 compares as U+FFFD.
  EXPECT_EQ(AnsiCompareStr("a\xFF", "a\xEF\xBF\xBD"), 0);
}

// A fixed sample of mixed texts for the order and locale checks.
std::vector<std::string> Sample() {
  const char* pieces[] = {"a",
                          "A",
                          "b",
                          "\xC3\xA9",
                          "\xC3\x89",
                          "e",
                          "\xC4\xB1",
                          "I",
                          "i",
                          "\xC4\xB0",
                          "\xC3\x9F",
                          "ss",
                          "-",
                          " ",
                          "1",
                          "\xE4\xB8\xAD",
                          "\xCE\xB1",
                          "\xF0\x9F\x98\x80",
                          "\x01",
                          "Z",
                          "'",
                          "\xEF\xAC\x80",
                          "\xFF",
                          "\xE2\x82",
                          "\xF4\x90\x80",
                          "\xC0\xAF",
                          "\xED\xA0\x80"};
  std::mt19937 random(42);
  std::vector<std::string> out;
  for (int i = 0; i < 240; ++i) {
    std::string s;
    for (unsigned n = random() % 4; n > 0; --n) s += pieces[random() % std::size(pieces)];
    out.push_back(s);
  }
  return out;
}

TEST(CollationTest, TotalOrderOverAMixedSample) {
  const auto sample = Sample();
  for (bool ignore_case : {false, true}) {
    auto cmp = [&](const std::string& a, const std::string& b) { return AnsiCompare(a, b, ignore_case); };
    for (const auto& a : sample)
      for (const auto& b : sample) {
        ASSERT_EQ(cmp(a, b), -cmp(b, a)) << a << " " << b;
        // 8-bit and wide comparison agree, and so do the sort keys.
        ASSERT_EQ(cmp(a, b), WideCompare(Utf8ToUtf16(a), Utf8ToUtf16(b), ignore_case));
        const int by_key = CollationSortKey(a, ignore_case).compare(CollationSortKey(b, ignore_case));
        ASSERT_EQ(cmp(a, b), (by_key > 0) - (by_key < 0)) << a << " " << b;
      }
    const size_t n = 60;  // transitivity over every triple of a part of the sample
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        for (size_t k = 0; k < n; ++k) {
          const int ij = cmp(sample[i], sample[j]), jk = cmp(sample[j], sample[k]);
          if (ij <= 0 && jk <= 0) {
            ASSERT_LE(cmp(sample[i], sample[k]), 0);
          }
          if (ij == 0 && jk == 0) {
            ASSERT_EQ(cmp(sample[i], sample[k]), 0);
          }
        }
  }
}

// Machines often lack the German and Turkish locales; when glibc's locale sources are there,
// they are compiled into a private folder for setlocale to find through $LOCPATH. Returns the
// folder ("" when nothing was compiled).
std::string LocalesForTest() {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") && std::setlocale(LC_ALL, "tr_TR.UTF-8")) return "";
  return testing::CompiledLocaleFolder({"de_DE", "tr_TR"});
}

// Index order is stored in files, so neither the C locale nor ICU's default locale may move it.
TEST(CollationTest, SameAnswersUnderEveryLocale) {
  const auto sample = Sample();
  auto answers = [&] {
    std::vector<int> out;
    for (size_t i = 0; i + 1 < sample.size(); ++i) {
      out.push_back(AnsiCompare(sample[i], sample[i + 1], false));
      out.push_back(AnsiCompare(sample[i], sample[i + 1], true));
    }
    out.push_back(AnsiCompareText("i", "I"));
    out.push_back(AnsiCompareText("\xC4\xB1", "I"));
    return out;
  };
  const auto baseline = answers();
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const std::string locale_dir = LocalesForTest();
  // The other tests of this program run in the same process after this one.
  std::optional<testing::ScopedEnvironmentVariable> locpath;
  if (!locale_dir.empty()) locpath.emplace("LOCPATH", locale_dir);
  std::vector<std::string> tried;
  for (const char* name : {"C", "C.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8"}) {
    if (!std::setlocale(LC_ALL, name)) continue;  // neither installed nor buildable here
    tried.push_back(name);
    EXPECT_EQ(answers(), baseline) << name;
  }
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_GE(tried.size(), 1u);
  if (tried.size() < 4) std::printf("note: only these locales were available: %zu\n", tried.size());
  for (const char* name : {"tr_TR", "de_DE", "lt_LT"}) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale saved_default = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale(name), status);
    EXPECT_EQ(answers(), baseline) << name;
    icu::Locale::setDefault(saved_default, status);
  }
}

TEST(CollationTest, ThreadsGetTheSameAnswers) {
  const auto sample = Sample();
  auto run = [&](std::vector<int>& out) {
    for (size_t i = 0; i < sample.size(); ++i)
      for (size_t j = 0; j < sample.size(); j += 7)
        out.push_back(AnsiCompare(sample[i], sample[j], (i + j) % 2));
  };
  std::vector<int> expected;
  run(expected);
  std::vector<std::vector<int>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { run(r); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace rtl
