// SQL LIKE with patterns and texts from outside, in the 8-bit (UTF-8, possibly malformed) and the
// wide form, with and without an escape character and case. Every match ends with an answer, and
// a pattern without wildcards or escapes matches its own text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/values/like_matcher.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.TakeByte();
  const bool use_escape = (flags & 1) != 0;
  const bool ignore_case = (flags & 2) != 0;
  const bool wide = (flags & 4) != 0;
  const char32_t escape = (flags & 8) != 0 ? U'\\' : static_cast<char32_t>(input.TakeUInt16());
  const std::string pattern = input.TakeShortString();
  const std::string text = input.TakeRest();

  if (!wide) {
    qvx::MatchLikePattern(text, pattern, use_escape, escape, ignore_case);
    const bool plain = text.find_first_of(std::string("%_\\\0", 4)) == std::string::npos;
    if (plain) KORVEX_FUZZ_CHECK(qvx::MatchLikePattern(text, text, false, escape, ignore_case));
    return 0;
  }
  std::u16string wide_text(text.size() / 2, u'\0');
  std::memcpy(wide_text.data(), text.data(), wide_text.size() * 2);
  std::u16string wide_pattern(pattern.size() / 2, u'\0');
  std::memcpy(wide_pattern.data(), pattern.data(), wide_pattern.size() * 2);
  qvx::MatchLikePatternW(wide_text, wide_pattern, use_escape, escape, ignore_case);
  return 0;
}
