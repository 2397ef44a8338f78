#pragma once
// Filter conditions are written as expression texts ("Wear >= 0.45 AND Liner LIKE 'A%'").
// Parsing them is the expression layer's work, and that layer sits above the table data; it
// registers a parser here when it starts.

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

// Registers the parser for the whole process (nullptr removes it). The parser must outlive every
// later use; the expression layer registers a static one once at start.
void SetRecordConditionParser(TQVXRecordConditionParser* parser);
TQVXRecordConditionParser* GetRecordConditionParser();

// The registered parser's condition. Without a parser no text can be understood, and a filter
// silently letting every record through would be a wrong answer: that raises
// "Filter conditions are not available: no expression layer is registered" (30611).
std::unique_ptr<TQVXRecordCondition> ParseRecordCondition(TQVXCursor& cursor, std::string_view text,
                                                          bool ignore_case, bool partial_compare);

}  // namespace qvx
