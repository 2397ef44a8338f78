/*
 * Resolves a column name against a cursor's field lists once, into its table field number, type,
 * size and buffer offset. Later reads use that number: on the cursor's record buffer, through the
 * cursor's field values, or through the table data the cursor is open on for blob bytes.
 */
#include "engine/expressions/cursor_column_source.h"

#include "engine/core/qvx_exception.h"
#include "engine/table/cursor.h"
#include "engine/table/table_data.h"
#include "platform/rtl/case_mapping.h"

namespace qvx {

bool TQVXCursorColumnSource::FindColumn(std::string_view table_name, std::string_view field_name,
                                        bool visible_only, TQVXColumnInfo& info) {
  TQVXCursor& cursor = *cursor_;
  // Table names compare upper-cased, so "liners.ID" matches a cursor over Liners. An empty
  // qualifier matches any table.
  if (!table_name.empty() && rtl::AnsiUpperCase(table_name) != rtl::AnsiUpperCase(cursor.TableName()))
    return false;
  const std::string name(field_name);
  // A cursor whose visible fields are not set yet shows all its table fields.
  int32_t table_field = -1;
  std::string output_name;
  if (cursor.VisibleFieldDefs().GetCount() > 0) {
    const int32_t visible = cursor.VisibleFieldDefs().IndexOfName(name);
    if (visible >= 0) {
      const TQVXFieldDef& def = *cursor.VisibleFieldDefs().GetFieldDef(visible);
      table_field = def.TableFieldNo();
      output_name = def.Name();
    }
  }
  // The search falls back to all table fields when hidden fields may be named or no projection is
  // set. With visible_only and a projection, only visible names count.
  if (table_field < 0 && (!visible_only || cursor.VisibleFieldDefs().GetCount() == 0)) {
    table_field = cursor.FieldDefs().IndexOfName(name);
    if (table_field >= 0) output_name = cursor.FieldDefs().GetFieldDef(table_field)->Name();
  }
  // A field found either way must still lie within the table's field defs before its layout is
  // read.
  if (table_field < 0 || table_field >= cursor.FieldDefs().GetCount()) return false;
  const TQVXFieldDef& def = *cursor.FieldDefs().GetFieldDef(table_field);
  info.FieldNo = table_field;
  info.OutputName = output_name;
  info.FieldType = def.FieldType();
  info.DataSize = def.BufferSize();
  info.ValueOffset = def.BufferOffset();
  info.ReservedAttribute = 0;
  return true;
}

const uint8_t* TQVXCursorColumnSource::CurrentRecordBuffer() {
  return cursor_->RecordBuffer();
}

void TQVXCursorColumnSource::GetColumnValue(TQVXVariant& value, int32_t field_no) {
  cursor_->GetFieldValue(value, field_no, true);
}

std::string TQVXCursorColumnSource::ReadBlob(int32_t field_no, const uint8_t* record_buffer) {
  TQVXTableData* table = cursor_->AttachedTableData();
  // Only a cursor that is not open has no table to read the value from.
  if (table == nullptr)
    throw EQVXException(30612, "Column %d cannot be read: the cursor is not open", {field_no});
  return table->ReadBlobValue(cursor_, field_no, record_buffer);
}

}  // namespace qvx
