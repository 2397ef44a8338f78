#pragma once
// The most an edit takes: as many bytes of UTF-8 as its text column holds (and, where a reader
// keeps no more than so many characters, that many characters). An edit that would take more
// refuses the excess as it is typed or pasted: the characters just put in at the cursor go first,
// whole characters only. What the edit shows is then what is stored, instead of a text the column
// cuts without a word.
//
// The length counted is the larger of the text as typed and in capitals (the stores keep most
// texts in capitals, and a few letters take more bytes in capitals than in small letters).

#include <string_view>

class QLineEdit;

namespace app {

// Limits the edit to max_bytes bytes and, when max_characters is above 0, to that many characters.
void LimitEditLength(QLineEdit& edit, int max_bytes, int max_characters = 0);
// Limits the edit to the size of a text column of the vessel database (app/schema); the column
// must have one.
void LimitEditToColumn(QLineEdit& edit, std::string_view table_name, std::string_view column_name);

}  // namespace app
