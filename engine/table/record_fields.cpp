/*
 * Converts single field values between a record buffer's stored form and the widened value form
 * callers give and take, together with the field's null flag. GetRecordFieldData checks the field
 * number and buffer, reports null through its result and widens narrow types on the way out.
 * SetRecordFieldData narrows them on the way in and turns a nil source or an empty text into a
 * null. Both read offsets and sizes from the field definitions, so those must describe the
 * buffer's layout.
 */
#include "engine/table/record_fields.h"

#include <cstring>

#include "engine/core/qvx_exception.h"
#include "engine/values/typed_value_bytes.h"

namespace qvx {

// Sizes match the widening in GetRecordFieldData: 2 bytes for a one-byte field, 8 for UInt32,
// Single and Extended, and the buffer size for every other type.
int32_t FieldValueFormSize(const TQVXFieldDef& def) {
  switch (def.BaseType()) {
    case bdtInt8:
    case bdtUInt8:
      return 2;
    case bdtUInt32:
    case bdtSingle:
    case bdtExtended:
      return 8;
    default:
      return def.BufferSize();
  }
}

bool GetRecordFieldData(int32_t field_no, const TQVXFieldDefs& field_defs, void* dest,
                        const uint8_t* record_buffer) {
  // The range check comes first because IsFieldNull indexes the flags by field number: field 40
  // would read flag byte 5.
  if (field_no < 0 || field_no >= field_defs.GetCount()) {
    throw EQVXException(10000, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, field_defs.GetCount()});
  }
  if (record_buffer == nullptr) throw EQVXException(10003, "Nil pointer occured");
  if (IsFieldNull(record_buffer, field_no)) return false;
  // A nil dest makes the call a null test: true once the flag is clear, with nothing copied.
  if (dest == nullptr) return true;
  const TQVXFieldDef& def = *field_defs.GetFieldDef(field_no);
  if (IsBlobBaseType(def.BaseType())) return true;
  const uint8_t* at = record_buffer + def.BufferOffset();
  switch (def.BaseType()) {
    case bdtInt8: {
      int8_t narrow;
      std::memcpy(&narrow, at, 1);
      // Sign extension: a stored 0xFE reads back as int16 -2 (0xFFFE), never 254.
      const int16_t wide = narrow;
      std::memcpy(dest, &wide, 2);
      break;
    }
    case bdtUInt8: {
      // Zero extension: a stored 0xC8 reads back as 200, where sign extension would give 0xFFC8.
      const uint16_t wide = at[0];
      std::memcpy(dest, &wide, 2);
      break;
    }
    case bdtUInt32: {
      uint32_t narrow;
      std::memcpy(&narrow, at, 4);
      // A stored 0xFFFFFFFF stays 4294967295 in the 8-byte form.
      const uint64_t wide = narrow;
      std::memcpy(dest, &wide, 8);
      break;
    }
    case bdtSingle: {
      float narrow;
      std::memcpy(&narrow, at, 4);
      const double wide = narrow;
      std::memcpy(dest, &wide, 8);
      break;
    }
    case bdtExtended: {
      // The stored Extended value goes through LoadExtended and is then narrowed to the double of
      // the value form.
      const double wide = static_cast<double>(LoadExtended(at));
      std::memcpy(dest, &wide, 8);
      break;
    }
    default:
      CopyValueBytes(dest, at, def.BufferSize());
  }
  return true;
}

void SetRecordFieldData(int32_t field_no, const TQVXFieldDefs& field_defs, const void* source,
                        uint8_t* record_buffer) {
  if (field_no < 0 || field_no >= field_defs.GetCount()) {
    throw EQVXException(10004, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {field_no, field_defs.GetCount()});
  }
  if (record_buffer == nullptr) throw EQVXException(10003, "Nil pointer occured");
  const TQVXFieldDef& def = *field_defs.GetFieldDef(field_no);
  const auto* bytes = static_cast<const uint8_t*>(source);
  // Only the first character is looked at: one zero byte for a narrow text, a zero pair for a wide
  // one.
  const bool empty_text =
      bytes != nullptr && ((IsAnsiStringBaseType(def.BaseType()) && bytes[0] == 0) ||
                           (IsWideStringBaseType(def.BaseType()) && bytes[0] == 0 && bytes[1] == 0));
  // A null changes only the flag; the field's bytes in the buffer stay as they were.
  if (bytes == nullptr || empty_text) {
    SetFieldNull(record_buffer, field_no, true);
    return;
  }
  SetFieldNull(record_buffer, field_no, false);
  uint8_t* at = record_buffer + def.BufferOffset();
  switch (def.BaseType()) {
    case bdtInt8:
    case bdtUInt8:
      at[0] = bytes[0];  // the low byte of the 16-bit value form
      break;
    case bdtUInt32:
      // Takes the first four bytes of the caller's 8-byte value form.
      std::memcpy(at, bytes, 4);
      break;
    case bdtSingle: {
      double wide;
      std::memcpy(&wide, bytes, 8);
      // The value form is a double; the field stores it narrowed to a float.
      const float narrow = static_cast<float>(wide);
      std::memcpy(at, &narrow, 4);
      break;
    }
    case bdtExtended: {
      double wide;
      std::memcpy(&wide, bytes, 8);
      StoreExtended(at, static_cast<long double>(wide));
      break;
    }
    default:
      if (IsStringBaseType(def.BaseType())) {
        // A text is read up to its terminator only, so a caller's short text is never read past;
        // the rest of the field is zeroed.
        const auto size = static_cast<size_t>(def.BufferSize());
        size_t used = 0;
        // Counts whole characters: a zero pair ends the text, and used stops at the last full pair
        // that fits in the field.
        if (IsWideStringBaseType(def.BaseType())) {
          while (used + 1 < size && (bytes[used] != 0 || bytes[used + 1] != 0)) used += 2;
        } else {
          // Example: a 10-byte field given "Liner" copies 5 bytes and zeroes bytes 5 to 9; a text
          // of 10 bytes or more fills the field with no terminator.
          used = strnlen(reinterpret_cast<const char*>(bytes), size);
        }
        std::memcpy(at, bytes, used);
        std::memset(at + used, 0, size - used);
      } else {
        CopyValueBytes(at, bytes, def.BufferSize());
      }
  }
}

bool BuffersEqual(const void* a, const void* b, int32_t count) {
  if (a == nullptr) throw EQVXException(10122, "Nil pointer occured");
  if (b == nullptr) throw EQVXException(10123, "Nil pointer occured");
  // A count of zero or less is equal without comparing, but only after both pointers have passed
  // their checks.
  return count <= 0 || std::memcmp(a, b, static_cast<size_t>(count)) == 0;
}

}  // namespace qvx
