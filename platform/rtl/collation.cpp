#include "platform/rtl/collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>

#include "platform/rtl/exception.h"
#include "platform/rtl/text_encoding.h"

namespace rtl {
namespace {

std::unique_ptr<icu::Collator> MakeCollator(bool ignore_case) {
  UErrorCode status = U_ZERO_ERROR;
  // The root locale is named explicitly: the default locale would follow $LANG.
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !collator) throw Exception("The text collator is not available");
  // Punctuation and spaces take part in the order (the root default, set so it cannot drift).
  collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  collator->setStrength(ignore_case ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
  if (U_FAILURE(status)) throw Exception("The text collator is not available");
  return collator;
}

// ICU collators may not be used by two threads at once; every thread keeps its own pair.
icu::Collator& ThreadCollator(bool ignore_case) {
  thread_local std::unique_ptr<icu::Collator> with_case;
  thread_local std::unique_ptr<icu::Collator> without_case;
  auto& slot = ignore_case ? without_case : with_case;
  if (!slot) slot = MakeCollator(ignore_case);
  return *slot;
}

int32_t CheckedLength(size_t length) {
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw Exception("The text is too long to compare");
  return static_cast<int32_t>(length);
}

// -1, 0 or 1 for a collator's result; raises when the collator failed.
int CompareResult(UCollationResult r, UErrorCode status) {
  if (U_FAILURE(status)) throw Exception("The text collator failed");
  return r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1;
}

int IcuCompare(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      ThreadCollator(ignore_case)
          .compare(a.data(), CheckedLength(a.size()), b.data(), CheckedLength(b.size()), status);
  return CompareResult(r, status);
}

// ASCII fast path. In the root collation every ASCII character is a single collation
// element without contractions, control characters are completely ignorable, and no two
// characters share a primary weight while differing at the secondary level. So comparing
// ASCII texts is comparing, character by character with the ignorables skipped, first their
// secondary-strength ranks and then (when case matters) their tertiary-strength ranks. The
// ranks come from the collator itself, so the fast path cannot drift from it.
struct AsciiRanks {
  static constexpr uint8_t kIgnorable = 0;
  std::array<uint8_t, 128> secondary{};  // 0: completely ignorable
  std::array<uint8_t, 128> tertiary{};
};

std::array<uint8_t, 128> RankBy(icu::Collator& collator, const std::array<bool, 128>& ignorable) {
  std::array<int, 128> order;
  std::iota(order.begin(), order.end(), 0);
  const auto compare = [&](int x, int y) {
    const char16_t cx = static_cast<char16_t>(x), cy = static_cast<char16_t>(y);
    UErrorCode status = U_ZERO_ERROR;
    return collator.compare(&cx, 1, &cy, 1, status);
  };
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return compare(x, y) == UCOL_LESS; });
  std::array<uint8_t, 128> rank{};
  uint8_t next = 0;
  int previous = -1;
  for (int c : order) {
    if (ignorable[c]) continue;
    if (previous < 0 || compare(previous, c) != UCOL_EQUAL) ++next;
    rank[c] = next;
    previous = c;
  }
  return rank;
}

const AsciiRanks& Ranks() {
  static const AsciiRanks ranks = [] {
    auto tertiary = MakeCollator(false);
    auto secondary = MakeCollator(true);
    std::array<bool, 128> ignorable{};
    for (int c = 0; c < 128; ++c) {
      const char16_t ch = static_cast<char16_t>(c);
      UErrorCode status = U_ZERO_ERROR;
      ignorable[c] = tertiary->compare(&ch, 1, nullptr, 0, status) == UCOL_EQUAL;
    }
    AsciiRanks r;
    r.secondary = RankBy(*secondary, ignorable);
    r.tertiary = RankBy(*tertiary, ignorable);
    return r;
  }();
  return ranks;
}

template <typename Char>
int CompareLevel(std::basic_string_view<Char> a, std::basic_string_view<Char> b,
                 const std::array<uint8_t, 128>& rank) {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && rank[static_cast<size_t>(a[i])] == AsciiRanks::kIgnorable) ++i;
    while (j < b.size() && rank[static_cast<size_t>(b[j])] == AsciiRanks::kIgnorable) ++j;
    if (i == a.size() || j == b.size()) return (i == a.size() ? 0 : 1) - (j == b.size() ? 0 : 1);
    const uint8_t x = rank[static_cast<size_t>(a[i])], y = rank[static_cast<size_t>(b[j])];
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
}

template <typename Char>
int AsciiCompare(std::basic_string_view<Char> a, std::basic_string_view<Char> b, bool ignore_case) {
  // A shared prefix gives the same weights to both sides at every level.
  const size_t common =
      static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  a.remove_prefix(common);
  b.remove_prefix(common);
  const AsciiRanks& ranks = Ranks();
  const int primary = CompareLevel(a, b, ranks.secondary);
  if (primary != 0 || ignore_case) return primary;
  return CompareLevel(a, b, ranks.tertiary);
}

bool IsAscii16(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

}  // namespace

int AnsiCompare(std::string_view a, std::string_view b, bool ignore_case) {
  if (IsAscii(a) && IsAscii(b)) return AsciiCompare(a, b, ignore_case);
  // ICU reads ill-formed UTF-8 as U+FFFD per maximal ill-formed subsequence, exactly as
  // Utf8ToUtf16 does, so this agrees with WideCompare of the converted texts.
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ThreadCollator(ignore_case)
                                 .compareUTF8(icu::StringPiece(a.data(), CheckedLength(a.size())),
                                              icu::StringPiece(b.data(), CheckedLength(b.size())), status);
  return CompareResult(r, status);
}

int WideCompare(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  if (IsAscii16(a) && IsAscii16(b)) return AsciiCompare(a, b, ignore_case);
  return IcuCompare(a, b, ignore_case);
}

std::string CollationSortKey(std::u16string_view text, bool ignore_case) {
  icu::Collator& collator = ThreadCollator(ignore_case);
  const int32_t length = CheckedLength(text.size());
  std::string key(64, '\0');
  for (;;) {
    const int32_t needed = collator.getSortKey(text.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                                               static_cast<int32_t>(key.size()));
    if (needed <= 0) throw Exception("The text collator failed");
    if (static_cast<size_t>(needed) <= key.size()) {
      key.resize(static_cast<size_t>(needed) - 1);  // without ICU's terminating zero
      return key;
    }
    key.resize(static_cast<size_t>(needed));
  }
}

std::string CollationSortKey(std::string_view text, bool ignore_case) {
  return CollationSortKey(Utf8ToUtf16(text), ignore_case);
}

}  // namespace rtl
