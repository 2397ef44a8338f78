/*
 * Writes string constants and sheet names the way formula text quotes them, and decides when a
 * sheet name may stand bare.
 */
#include "workbook/formulas/quoted_text.h"

#include <algorithm>

namespace workbook {
namespace {

// Any character above 0x7F counts as plain, so sheet names outside ASCII stay unquoted.
bool IsPlainNameChar(char16_t ch) {
  return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') ||
         ch == u'_' || ch == u'.' || ch > 0x7F;
}

// An empty name or one with a leading digit is not plain: "1Q" is written as '1Q'.
bool IsPlainName(std::u16string_view name) {
  return !name.empty() && !(name[0] >= u'0' && name[0] <= u'9') && std::ranges::all_of(name, IsPlainNameChar);
}

// Wraps text in quote and doubles each quote inside it: O'Brien becomes 'O''Brien'.
template <class Char>
std::basic_string<Char> Quoted(std::basic_string_view<Char> text, Char quote) {
  std::basic_string<Char> out(1, quote);
  out.reserve(text.size() + 2);
  for (const Char ch : text) {
    out += ch;
    if (ch == quote) out += ch;
  }
  out += quote;
  return out;
}

}  // namespace

std::string QuotedString(std::string_view text) {
  return Quoted(text, '"');
}

std::u16string QuotedName(std::u16string_view name) {
  return Quoted(name, u'\'');
}

// An unknown sheet writes nothing rather than ''.
std::u16string SheetNameText(std::u16string_view name) {
  if (name.empty()) return {};
  return IsPlainName(name) ? std::u16string(name) : QuotedName(name);
}

// The whole range is quoted: Sheet1 and Engine Room give 'Sheet1:Engine Room'.
std::u16string SheetRangeText(std::u16string_view first, std::u16string_view last) {
  std::u16string range = std::u16string(first) + u":" + std::u16string(last);
  return IsPlainName(first) && IsPlainName(last) ? range : QuotedName(range);
}

}  // namespace workbook
