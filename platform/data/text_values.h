#pragma once
// Text forms of values that several field kinds share.

#include <string_view>

namespace data {

// "True" / "False".
std::string_view BooleanText(bool value);
// "True", "T", "Yes", "Y", "1" and "False", "F", "No", "N", "0", in any letter case, with blanks
// around them; false for anything else.
bool TryTextToBoolean(std::string_view text, bool& value);
// The text without blanks (and other control characters) at either end.
std::string_view TrimText(std::string_view text);

}  // namespace data
