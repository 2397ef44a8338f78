/*
 * Builds a statement's expressions and finds the rows an UPDATE or DELETE will change. FindRows
 * makes a table condition from the WHERE on its first call, rebinds it to the table's cursor on
 * later calls, and sets it on that cursor for one pass from first to last that collects bookmarks.
 */
#include "engine/query/sql_found_rows.h"

#include "engine/components/data_set_component.h"
#include "engine/components/engine_globals.h"
#include "engine/components/local_cursor.h"
#include "engine/components/table_component.h"
#include "engine/query/table_where_condition.h"
#include "engine/sql/expression.h"
#include "platform/rtl/scope_guard.h"

namespace qvx {

std::unique_ptr<TQVXExpression> NewStatementExpression(const TQVXDataSet& query) {
  auto expression = std::make_unique<TQVXExpression>();
  expression->SetInMemory(query.InMemory());
  // Engine hooks are set only once the engine globals have started.
  if (TQVXEngineGlobals::Started()) expression->SetEngineHooks(&TQVXEngineGlobals::Current().Hooks());
  return expression;
}

TQVXRowFinder::TQVXRowFinder(TQVXTableReference reference, std::unique_ptr<TQVXExpression> where)
    : reference_(std::move(reference)), where_(std::move(where)) {}

TQVXRowFinder::~TQVXRowFinder() = default;

std::vector<data::TBookmark> TQVXRowFinder::FindRows(TQVXTable& table) {
  std::vector<data::TBookmark> found;
  TQVXLocalCursor& cursor = *table.Cursor();
  // The WHERE moves into the condition on the first call, leaving where_ null; an absent or empty
  // WHERE keeps condition_ null, so every row is found.
  if (condition_ == nullptr && where_ != nullptr && !where_->IsEmpty()) {
    condition_ = std::make_unique<TQVXTableWhereCondition>(cursor, reference_.TableName, reference_.Alias,
                                                           std::move(where_), nullptr);
  } else if (condition_ != nullptr) {
    condition_->Bind(cursor);
  }
  if (condition_ != nullptr) cursor.SetCondition(condition_.get());
  // Clears the cursor's condition on exit, even when the scan throws.
  auto release = rtl::ScopeExit([&] {
    if (condition_ != nullptr) cursor.SetCondition(nullptr);
  });
  for (table.First(); !table.Eof(); table.Next()) found.push_back(table.GetBookmark());
  return found;
}

}  // namespace qvx
