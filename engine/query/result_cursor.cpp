#include "engine/query/result_cursor.h"

#include <string>
#include <utility>

#include "engine/components/table_component.h"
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

namespace {

bool ReadsWithoutRestrictions(const TQVXLocalCursor& cursor) {
  const TQVXCursorRestrictions& restrictions = cursor.Restrictions();
  return restrictions.ConditionExpression == nullptr && restrictions.FilterExpression == nullptr &&
         restrictions.FilterRecordCallback == nullptr && restrictions.DistinctFieldCount == 0 &&
         restrictions.RangeStartKey == nullptr && restrictions.RangeEndKey == nullptr;
}

}  // namespace

bool ResultReaderParks(const TQVXLocalCursor& reader) {
  return reader.TableData() != nullptr && ReadsWithoutRestrictions(reader) && reader.BLOBStreamCount() == 0;
}

std::unique_ptr<TQVXLocalCursor> TakeParkedResultReader(TQVXTable& table, TQVXLocalCursor& result,
                                                        bool read_only) {
  std::unique_ptr<TQVXLocalCursor> reader = table.TakeParkedReader();
  if (reader == nullptr) return nullptr;
  // A new reader would take the statement's condition or distinct stepping over: the parked one
  // reads without them.
  const uint8_t expected_read_only = read_only ? 1 : result.Options().ReadOnly;
  const bool serves = result.TableData() != nullptr && reader->TableData() == result.TableData() &&
                      &reader->LocalSession() == &result.LocalSession() && ResultReaderParks(*reader) &&
                      ReadsWithoutRestrictions(result) && reader->TableName() == result.TableName() &&
                      reader->IndexName() == result.IndexName() && reader->IndexID() == result.IndexID() &&
                      reader->Options().ReadOnly == expected_read_only;
  if (!serves) return nullptr;
  // The statement shows its select list anew at each run.
  reader->ShareProjectionOf(result);
  reader->First();
  return reader;
}

}  // namespace qvx
