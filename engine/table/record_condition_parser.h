#pragma once
// Filter conditions are written as expression texts ("Wear >= 0.45 AND Liner LIKE 'A%'").
// Parsing them is the expression layer's work, and that layer sits above the table data; the
// table layer finds its parser in the engine context of the cursor's session.

#include <memory>
#include <string_view>

#include "engine/table/record_condition.h"

namespace qvx {

class TQVXRecordConditionParser {
 public:
  virtual ~TQVXRecordConditionParser() = default;
  // The condition of the text, bound to the cursor's fields. ignore_case compares texts without
  // letter case; partial_compare lets a text compare equal to every text it starts.
  virtual std::unique_ptr<TQVXRecordCondition> ParseCondition(TQVXCursor& cursor, std::string_view text,
                                                              bool ignore_case, bool partial_compare) = 0;
};

// The condition parsed by the parser of the cursor session's engine context. Without a parser no
// text can be understood, and a filter silently letting every record through would be a wrong
// answer: that raises "Filter conditions are not available: no expression layer is registered"
// (30611).
std::unique_ptr<TQVXRecordCondition> ParseRecordCondition(TQVXCursor& cursor, std::string_view text,
                                                          bool ignore_case, bool partial_compare);

}  // namespace qvx
