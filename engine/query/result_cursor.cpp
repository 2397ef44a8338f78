#include "engine/query/result_cursor.h"

#include <string>
#include <utility>

#include "engine/core/qvx_exception.h"
#include "engine/local/local_cursor.h"
#include "engine/table/table_data.h"

namespace qvx {

std::unique_ptr<TQVXLocalCursor> OpenResultCursor(TQVXLocalCursor& result, bool read_only) {
  TQVXTableData* table = result.TableData();
  if (table == nullptr) throw EQVXException(20001, "Error creating table handle");
  TQVXCursorTarget target(result.TableName(), result.IndexName(), result.Options());
  if (read_only) target.Options.ReadOnly = 1;
  auto cursor = std::make_unique<TQVXLocalCursor>(result.LocalSession(), std::move(target));
  cursor->OpenOnTableData(*table);
  // The reader is a cursor of the same table: the statement's visible fields are already named
  // and numbered for it.
  if (result.ProjectionSet()) cursor->ShareProjectionOf(result);
  const TQVXCursorRestrictions& restrictions = result.Restrictions();
  if (restrictions.DistinctFieldCount > 0) cursor->SetDistinctFieldCount(restrictions.DistinctFieldCount);
  if (TQVXRecordCondition* condition = restrictions.ConditionExpression) {
    // The statement's cursor has done its reading: the condition now serves this cursor.
    result.SetCondition(nullptr);
    condition->Bind(*cursor);
    cursor->SetCondition(condition);
  }
  cursor->First();
  return cursor;
}

}  // namespace qvx
