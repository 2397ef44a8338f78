#pragma once
// The columns of a cursor over table data, as expressions read them: by name through the
// cursor's visible fields (and its other table fields where hidden ones may be named), by value
// straight from a record buffer of the table's layout.

#include "engine/expressions/column_source.h"

namespace qvx {

class TQVXCursor;

class TQVXCursorColumnSource final : public TQVXColumnSource {
 public:
  explicit TQVXCursorColumnSource(TQVXCursor& cursor) : cursor_(&cursor) {}
  void SetCursor(TQVXCursor& cursor) { cursor_ = &cursor; }
  TQVXCursor& Cursor() const { return *cursor_; }

  // table_name, when given, must be the cursor's table. The column's FieldNo is its table field
  // number: null flags and values in a record buffer are laid out by table field.
  bool FindColumn(std::string_view table_name, std::string_view field_name, bool visible_only,
                  TQVXColumnInfo& info) override;
  const uint8_t* CurrentRecordBuffer() override;
  void GetColumnValue(TQVXVariant& value, int32_t field_no) override;
  // The value through the table data that has the cursor open; a cursor that is not open:
  // "Column %d cannot be read: the cursor is not open" (30612).
  std::string ReadBlob(int32_t field_no, const uint8_t* record_buffer) override;
  TQVXCursor* TableCursor() override { return cursor_; }

 private:
  TQVXCursor* cursor_;
};

}  // namespace qvx
