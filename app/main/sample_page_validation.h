#pragma once
// The ordered checks of the two sample pages ("Data Entry" and "Historical  Data"). Both pages run
// one table of 23 checks on their own controls; the three points where the history page differs
// (how the engine list counts as unchosen, the text of the "Measured @" message and the grid) are
// held as data beside the table. The first failing check shows its message box, moves the focus
// and ends the run; nothing is written and every field keeps what was typed.

#include "app/main/main_form_layout.h"

namespace app {

class TPrompts;

// What tells one page's checks from the other's.
struct TSamplePageRules {
  // Check 1: the entry page fails on item 0 or no item, the history page when the list's trimmed
  // text is "Select One".
  bool EngineChosenByText;
  // Check 22's message.
  const char* MeasuredAtMessage;
};

inline constexpr TSamplePageRules kEntryPageRules{false, "Please select the Measured @"};
inline constexpr TSamplePageRules kHistoryPageRules{true, "Please select the  Measured @"};

// True when every check passes.
bool ValidateSamplePage(const TSamplePageControls& page, const TSamplePageRules& rules, TPrompts& prompts);

}  // namespace app
