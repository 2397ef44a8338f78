#pragma once
// The two tests of typed text that the pages and dialogs share. Both follow the process-wide
// FormatSettings (rtl), never the Qt locale, so what the crew may type matches what the database
// gives back as text.

#include <string_view>

namespace app {

// True when the text, without blanks at either end, converts as a floating-point number: digits
// with "." or the settings' decimal separator and an optional exponent.
bool IsNumericText(std::string_view text);
// True when the text converts as a date in the settings' short date format.
bool IsDateText(std::string_view text);

}  // namespace app
