#pragma once
// SQL LIKE matching: '%' matches any run of characters (also none), '_' exactly one character,
// every other pattern character one text character that the collator calls equal to it (case
// ignored on request). With use_escape, the escape character makes the next pattern character
// literal; '%' and '_' are wildcards before they are escape characters. A text ends at its end
// or at its first zero character. Characters are code points: UTF-8 sequences in the 8-bit
// form, surrogate pairs in the wide form.

#include <string_view>

namespace qvx {

bool MatchLikePattern(std::string_view text, std::string_view pattern, bool use_escape, char32_t escape_char,
                      bool ignore_case);
bool MatchLikePatternW(std::u16string_view text, std::u16string_view pattern, bool use_escape,
                       char32_t escape_char, bool ignore_case);

}  // namespace qvx
