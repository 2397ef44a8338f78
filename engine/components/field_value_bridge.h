#pragma once
// Moves a field's value between a cursor's record buffer and the data-set layer's native form of
// the field (field_kinds.h), always through the typed value and the column's base type: texts
// are cut only at whole characters, numbers are converted with range checks, and dates and times
// keep the engine's stored form (day number, milliseconds), which is the native form as well.

#include <cstdint>
#include <cstring>

#include "engine/table/record_fields.h"
#include "platform/data/field.h"

namespace qvx {

class TQVXCursor;
class TQVXVariant;

// Where a visible field's native form lies in a cursor's record buffers, found once for a field
// that is read row after row: its column, its bytes and how they are copied. It holds for the
// field it was found for while the data set's layout stands (TQVXDataSet::LayoutChanges).
struct TQVXStoredFieldPlace {
  enum class TForm : uint8_t {
    kNone,   // the column does not store the field's native form: ReadNativeFieldValue reads it
    kFixed,  // the column's bytes are the native value
    kText,   // an 8-bit text, cut at whole characters to the field's size
  };
  uint64_t Layout = 0;
  const data::TField* Field = nullptr;
  TForm Form = TForm::kNone;
  int32_t TableFieldNo = -1;
  int32_t Offset = 0;
  int32_t Size = 0;
  // The column's null flag (NullFlagByte, NullFlagMask of TableFieldNo), tested for every read.
  int32_t NullByte = 0;
  uint8_t NullMask = 0;
};

// The place of the visible field field_no (0-based) of cursor's records; Form kNone where the
// value must be converted. Layout and Field are left to the caller.
void FindStoredFieldPlace(const TQVXCursor& cursor, int32_t field_no, const data::TField& field,
                          TQVXStoredFieldPlace& place);
// The text at place (Form kText) of record_buffer, not null, into native.
void ReadStoredTextAt(const TQVXStoredFieldPlace& place, const uint8_t* record_buffer,
                      const data::TField& field, void* native);
// Reads the field at place (Form not kNone) of record_buffer into native as ReadStoredFieldValue
// does; false for null. native nullptr only asks. Inline: a data set reads every field of every
// row it shows through it, and the usual widths copy as one move.
inline bool ReadStoredFieldAt(const TQVXStoredFieldPlace& place, const uint8_t* record_buffer,
                              const data::TField& field, void* native) {
  if ((record_buffer[place.NullByte] & place.NullMask) != 0) return false;
  if (native == nullptr) return true;
  if (place.Form == TQVXStoredFieldPlace::TForm::kText) {
    ReadStoredTextAt(place, record_buffer, field, native);
    return true;
  }
  CopyValueBytes(native, record_buffer + place.Offset, place.Size);
  return true;
}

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
