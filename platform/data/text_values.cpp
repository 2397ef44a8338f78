/*
 * Boolean text forms: TrimText drops bytes at or below the space code from both ends, and
 * TryTextToBoolean trims, upper-cases and compares the text against two fixed word lists.
 */
#include "platform/data/text_values.h"

#include <array>
#include <cctype>
#include <string>

namespace data {

std::string_view BooleanText(bool value) {
  return value ? "True" : "False";
}

std::string_view TrimText(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

bool TryTextToBoolean(std::string_view text, bool& value) {
  static constexpr std::array<std::string_view, 5> kTrue{"TRUE", "T", "YES", "Y", "1"};
  static constexpr std::array<std::string_view, 5> kFalse{"FALSE", "F", "NO", "N", "0"};
  // The text is trimmed first and then upper-cased byte by byte, so " yes\t" becomes "YES" and
  // sets value to true.
  std::string upper(TrimText(text));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string_view word : kTrue) {
    if (upper == word) {
      value = true;
      return true;
    }
  }
  for (std::string_view word : kFalse) {
    if (upper == word) {
      value = false;
      return true;
    }
  }
  // Blank text matches no word; value is left untouched.
  return false;
}

}  // namespace data
