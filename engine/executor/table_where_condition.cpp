/*
 * Builds the row condition a table's cursor takes: its aliased source resolves column names
 * qualified by the table's name or alias to the cursor's own columns and leaves the rest to the
 * outer source. The constructor ties the condition to the cursor and keeps the expression alive;
 * Bind later points the source at the cursor it is handed and binds the expression against it,
 * with outer as the fallback.
 */
#include "engine/executor/table_where_condition.h"

#include "engine/executor/enclosing_rows.h"
#include "engine/schema/definition_names.h"

namespace qvx {

bool TQVXTableWhereCondition::TAliasedSource::FindColumn(std::string_view table_name,
                                                         std::string_view field_name, bool visible_only,
                                                         TQVXColumnInfo& info) {
  if (!table_name.empty()) {
    bool names_alias = false;
    bool has_alias = false;
    for (const std::string& alias : aliases_) {
      if (alias.empty()) continue;
      has_alias = true;
      names_alias = names_alias || SameIdentifier(table_name, alias);
    }
    // A qualifier that is neither an alias nor the real name is not this table's, so the outer
    // source may answer it.
    if (!names_alias && !SameIdentifier(table_name, table_name_)) return false;
    // When the table goes by an alias, its real name defers to an enclosing row that takes that
    // qualifier and field.
    if (has_alias && !names_alias && SomeRowOutTakes(outer_, table_name, field_name)) return false;
  }
  // The qualifier has already been matched here, so the cursor's columns are searched unqualified.
  return columns_.FindColumn("", field_name, visible_only, info);
}

bool TQVXTableWhereCondition::TAliasedSource::QueryItemGoesBy(std::string_view qualifier) {
  return ItemNamesHold(query_item_names_, qualifier);
}

// The base keeps a reference to *expression, which stays valid after expression_ takes the
// pointer, because moving a unique_ptr leaves the object where it is.
TQVXTableWhereCondition::TQVXTableWhereCondition(
    TQVXCursor& cursor, std::string table_name, std::vector<std::string> aliases,
    std::shared_ptr<const std::vector<std::string>> query_item_names,
    std::unique_ptr<TQVXExpression> expression, TQVXColumnSource* outer)
    : TQVXExpressionCondition(*expression),
      source_(cursor, std::move(table_name), std::move(aliases), std::move(query_item_names), outer),
      expression_(std::move(expression)),
      outer_(outer) {}

void TQVXTableWhereCondition::Bind(TQVXCursor& cursor) {
  source_.SetCursor(cursor);
  BindExpression(source_, outer_);
}

}  // namespace qvx
