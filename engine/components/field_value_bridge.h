#pragma once
// Moves a field's value between a cursor's record buffer and the data-set layer's native form of
// the field (field_kinds.h), always through the typed value and the column's base type: texts
// are cut only at whole characters, numbers are converted with range checks, and dates and times
// keep the engine's stored form (day number, milliseconds), which is the native form as well.

#include <cstdint>

#include "platform/data/field.h"

namespace qvx {

class TQVXCursor;
class TQVXVariant;

// The visible field field_no (0-based) of record_buffer into native as ReadNativeFieldValue
// reads it, when the column stores the field's native form and so needs no typed value: then
// true, with not_null set (false for null). False when the column needs ReadNativeFieldValue.
bool ReadStoredFieldValue(const TQVXCursor& cursor, int32_t field_no, const uint8_t* record_buffer,
                          const data::TField& field, void* native, bool& not_null);
// The visible field field_no (0-based) of record_buffer into native (the field's DataSize bytes;
// nullptr only asks); false for null. scratch is reused between calls.
bool ReadNativeFieldValue(TQVXCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                          const data::TField& field, void* native, TQVXVariant& scratch);
// native nullptr stores null.
void WriteNativeFieldValue(TQVXCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                           const data::TField& field, const void* native, TQVXVariant& scratch);

}  // namespace qvx
