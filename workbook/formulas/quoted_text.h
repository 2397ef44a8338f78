#pragma once
// How formula text quotes: a string constant stands in double quotes and a sheet name (or a
// workbook reference) in apostrophes, and inside them each of its own quotes is doubled
// ("say ""hi""", 'O''Brien'!A1). The tokenizer reads these forms back, so that decoded text
// encodes to the same tokens.

#include <string>
#include <string_view>

namespace workbook {

// A string constant of UTF-8 text: in double quotes, each double quote inside doubled.
std::string QuotedString(std::string_view text);
// A name in apostrophes, each apostrophe inside doubled.
std::u16string QuotedName(std::u16string_view name);
// A sheet name as a reference writes it before its "!": bare when it reads as one plain name
// (letters, digits, "_", "." and characters past ASCII, not starting with a digit), else quoted;
// no name (a sheet that is not known) writes nothing.
std::u16string SheetNameText(std::u16string_view name);
// A range of sheets, first:last, quoted as a whole when either name needs quotes.
std::u16string SheetRangeText(std::u16string_view first, std::u16string_view last);

}  // namespace workbook
