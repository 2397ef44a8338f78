#include "engine/table/record_condition_parser.h"

#include <atomic>

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

std::atomic<TQVXRecordConditionParser*> registered_parser{nullptr};

}  // namespace

void SetRecordConditionParser(TQVXRecordConditionParser* parser) {
  registered_parser.store(parser);
}

TQVXRecordConditionParser* GetRecordConditionParser() {
  return registered_parser.load();
}

std::unique_ptr<TQVXRecordCondition> ParseRecordCondition(TQVXCursor& cursor, std::string_view text,
                                                          bool ignore_case, bool partial_compare) {
  TQVXRecordConditionParser* parser = registered_parser.load();
  if (parser == nullptr) {
    throw EQVXException(30611, "Filter conditions are not available: no expression layer is registered");
  }
  return parser->ParseCondition(cursor, text, ignore_case, partial_compare);
}

}  // namespace qvx
