#include "engine/values/like_matcher.h"

#include "engine/values/wide_string.h"
#include "platform/rtl/collation.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

// Decodes the character at i; returns the index after it.
size_t NextChar(std::string_view s, size_t i, char32_t& code) {
  const int32_t c = rtl::NextUtf8CodePoint(s, i);
  code = c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
  return i;
}

size_t NextChar(std::u16string_view s, size_t i, char32_t& code) {
  const char16_t c = s[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    return i + 2;
  }
  code = c;
  return i + 1;
}

bool SameChar(std::string_view a, std::string_view b, bool ignore_case) {
  return a == b || rtl::AnsiCompare(a, b, ignore_case) == 0;
}

bool SameChar(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  return a == b || WideCompareString(a, b, ignore_case) == 0;
}

template <class Char>
std::basic_string_view<Char> UpToZero(std::basic_string_view<Char> s) {
  const size_t zero = s.find(Char(0));
  return zero == s.npos ? s : s.substr(0, zero);
}

// Iterative matching: on a mismatch, go back to the last '%' and let it take one more text
// character. Every pattern token other than '%' consumes exactly one character, so only the
// last '%' ever needs to be retried, which keeps the work at O(text x pattern).
template <class Char>
bool Match(std::basic_string_view<Char> text, std::basic_string_view<Char> pattern, bool use_escape,
           char32_t escape_char, bool ignore_case) {
  text = UpToZero(text);
  pattern = UpToZero(pattern);
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t t = 0, p = 0;
  size_t star_p = kNone, star_t = 0;
  for (;;) {
    if (p == pattern.size()) {
      if (t == text.size()) return true;
    } else {
      char32_t pc;
      size_t p_next = NextChar(pattern, p, pc);
      if (pc == U'%') {
        while (p_next < pattern.size() && pattern[p_next] == Char('%')) ++p_next;
        if (p_next == pattern.size()) return true;  // a rest made only of '%' matches any rest
        star_p = p = p_next;
        star_t = t;
        continue;
      }
      // Every other token needs a text character; more text for the last '%' cannot help.
      if (t == text.size()) return false;
      char32_t tc;
      const size_t t_next = NextChar(text, t, tc);
      if (pc == U'_') {
        t = t_next;
        p = p_next;
        continue;
      }
      size_t literal = p;
      bool comparable = true;
      if (use_escape && pc == escape_char) {
        literal = p_next;
        if (p_next < pattern.size()) {
          p_next = NextChar(pattern, p_next, pc);
        } else {
          comparable = false;  // an escape character with nothing after it matches nothing
        }
      }
      if (comparable &&
          SameChar(text.substr(t, t_next - t), pattern.substr(literal, p_next - literal), ignore_case)) {
        t = t_next;
        p = p_next;
        continue;
      }
    }
    // Mismatch: the last '%' takes one more character.
    if (star_p == kNone || star_t == text.size()) return false;
    char32_t skipped;
    star_t = NextChar(text, star_t, skipped);
    t = star_t;
    p = star_p;
  }
}

}  // namespace

bool MatchLikePattern(std::string_view text, std::string_view pattern, bool use_escape, char32_t escape_char,
                      bool ignore_case) {
  return Match(text, pattern, use_escape, escape_char, ignore_case);
}

bool MatchLikePatternW(std::u16string_view text, std::u16string_view pattern, bool use_escape,
                       char32_t escape_char, bool ignore_case) {
  return Match(text, pattern, use_escape, escape_char, ignore_case);
}

}  // namespace qvx
