/*
 * Copies a field's value between a cursor's record buffer and the framework's native form. A read
 * first tries a direct path: FindStoredFieldPlace checks whether the column's bytes already are
 * the native form (a matching fixed-size base type, or 8-bit text), and ReadStoredFieldAt copies
 * them. Otherwise ReadNativeFieldValue lends the buffer to the cursor, fetches a typed value into
 * scratch and converts it for the field's type. A write always goes through scratch, which is
 * cleared to the needed base type, filled from the native bytes and passed to SetFieldValue for
 * that buffer.
 */
#include "engine/components/field_value_bridge.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/table/cursor.h"
#include "engine/table/record_buffer_loan.h"
#include "engine/table/record_fields.h"
#include "engine/values/date_time_encoding.h"
#include "engine/values/qvx_variant.h"
#include "engine/values/typed_value_bytes.h"
#include "platform/rtl/text_encoding.h"

namespace qvx {
namespace {

// memcpy lets native be any address, with no alignment needed for T.
template <class T>
void Put(void* native, T value) {
  std::memcpy(native, &value, sizeof(T));
}

// Same as Put: reads a T from an address that may not be aligned.
template <class T>
T Take(const void* native) {
  T value;
  std::memcpy(&value, native, sizeof(T));
  return value;
}

// Starts from T{} and has GetConvertedValue fill it as base type type.
template <class T>
T Converted(const TQVXVariant& value, TQVXBaseDataType type) {
  T result{};
  value.GetConvertedValue(type, &result);
  return result;
}

// The base type whose stored bytes are the field's native form as they are; bdtNone when the
// value must be converted (the native texts are 8-bit texts, cut by the field's own size).
TQVXBaseDataType StoredFormOf(data::TFieldType type) {
  // Types mapped to bdtNone here, such as ftBoolean, ftWideString and the byte types, always take
  // the converting path in ReadNativeFieldValue.
  switch (type) {
    case data::ftString:
    case data::ftFixedChar:
    case data::ftGuid:
      return bdtString;
    case data::ftSmallint:
      return bdtInt16;
    case data::ftWord:
      return bdtUInt16;
    case data::ftInteger:
    case data::ftAutoInc:
      return bdtInt32;
    case data::ftLargeint:
      return bdtInt64;
    case data::ftFloat:
    case data::ftCurrency:
    case data::ftBCD:
      return bdtDouble;
    case data::ftDate:
      return bdtDate;
    case data::ftTime:
      return bdtTime;
    case data::ftDateTime:
    case data::ftTimeStamp:
      return bdtDateTime;
    default:
      return bdtNone;
  }
}

}  // namespace

void FindStoredFieldPlace(const TQVXCursor& cursor, int32_t field_no, const data::TField& field,
                          TQVXStoredFieldPlace& place) {
  // Form is set to kNone first, so each early return below sends reads to the converting path; the
  // other members are left as they were.
  place.Form = TQVXStoredFieldPlace::TForm::kNone;
  const TQVXFieldDefs& visible = cursor.VisibleFieldDefs();
  // field_no counts visible fields; its TableFieldNo gives the table column, which holds the
  // buffer layout and null flags.
  if (field_no < 0 || field_no >= visible.GetCount()) return;
  const int32_t table_field = visible.GetFieldDef(field_no)->TableFieldNo();
  if (table_field < 0 || table_field >= cursor.FieldDefs().GetCount()) return;
  const TQVXFieldDef& def = *cursor.FieldDefs().GetFieldDef(table_field);
  const TQVXBaseDataType stored = StoredFormOf(field.DataType());
  const bool text = stored == bdtString && IsAnsiStringBaseType(def.BaseType());
  // Text qualifies whenever the column is any 8-bit string type. Other types need exactly the
  // stored base type and its fixed size: an ftLargeint field over a bdtInt32 column fails the
  // base-type test and is converted.
  if (!text &&
      (stored == bdtNone || def.BaseType() != stored || def.BufferSize() != FixedBaseTypeSize(stored)))
    return;
  place.Form = text ? TQVXStoredFieldPlace::TForm::kText : TQVXStoredFieldPlace::TForm::kFixed;
  place.TableFieldNo = table_field;
  // The null flag is kept with the place, so ReadStoredFieldAt can test null from the buffer
  // alone, without the cursor.
  place.NullByte = NullFlagByte(table_field);
  place.NullMask = NullFlagMask(table_field);
  place.Offset = def.BufferOffset();
  place.Size = def.BufferSize();
}

void ReadStoredTextAt(const TQVXStoredFieldPlace& place, const uint8_t* record_buffer,
                      const data::TField& field, void* native) {
  const std::string_view value = AnsiTextOf(record_buffer + place.Offset, place.Size);
  // The text is cut to at most field.Size() bytes at a whole UTF-8 character, then a zero is
  // written after it.
  const size_t length = rtl::Utf8TruncatedLength(value, static_cast<size_t>(field.Size()));
  auto* out = static_cast<char*>(native);
  std::memcpy(out, value.data(), length);
  out[length] = '\0';
}

// The column stores the native form: the same value the typed value would give, without copying
// it into one and converting it to its own type.
bool ReadStoredFieldValue(const TQVXCursor& cursor, int32_t field_no, const uint8_t* record_buffer,
                          const data::TField& field, void* native, bool& not_null) {
  // With no buffer there is nothing to read directly; false sends the caller to the converting
  // path.
  if (record_buffer == nullptr) return false;
  // The place is found again on each call; callers that read row after row keep a place and call
  // ReadStoredFieldAt.
  TQVXStoredFieldPlace place;
  FindStoredFieldPlace(cursor, field_no, field, place);
  if (place.Form == TQVXStoredFieldPlace::TForm::kNone) return false;
  not_null = ReadStoredFieldAt(place, record_buffer, field, native);
  return true;
}

bool ReadNativeFieldValue(TQVXCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                          const data::TField& field, void* native, TQVXVariant& scratch) {
  bool not_null = false;
  // When the direct path applies, its null test is the answer and no typed value is built.
  if (ReadStoredFieldValue(cursor, field_no, record_buffer, field, native, not_null)) return not_null;
  {
    // The loan makes the cursor read from record_buffer for this GetFieldValue; the braces end the
    // loan before conversion starts.
    TQVXRecordBufferLoan loan(cursor, record_buffer);
    cursor.GetFieldValue(scratch, field_no, false);
  }
  if (scratch.IsNull()) return false;
  // A null native only asks whether the value is present.
  if (native == nullptr) return true;
  switch (field.DataType()) {
    case data::ftString:
    case data::ftFixedChar:
    case data::ftGuid: {
      const std::string text = scratch.GetAsString();
      // Cut at whole UTF-8 characters to field.Size() bytes, then zero-terminated, as
      // ReadStoredTextAt does.
      const size_t length = rtl::Utf8TruncatedLength(text, static_cast<size_t>(field.Size()));
      auto* out = static_cast<char*>(native);
      std::memcpy(out, text.data(), length);
      out[length] = '\0';
      return true;
    }
    case data::ftWideString: {
      const std::u16string text = scratch.GetAsWideString();
      // Wide text is cut in 16-bit units to field.Size(); each unit is 2 bytes, and a zero unit
      // follows.
      const size_t length = std::min(text.size(), static_cast<size_t>(field.Size()));
      std::memcpy(native, text.data(), length * 2);
      Put<char16_t>(static_cast<char16_t*>(native) + length, 0);
      return true;
    }
    case data::ftSmallint:
      Put(native, Converted<int16_t>(scratch, bdtInt16));
      return true;
    case data::ftWord:
      Put(native, Converted<uint16_t>(scratch, bdtUInt16));
      return true;
    case data::ftInteger:
    case data::ftAutoInc:
      Put(native, Converted<int32_t>(scratch, bdtInt32));
      return true;
    case data::ftLargeint:
      Put(native, Converted<int64_t>(scratch, bdtInt64));
      return true;
    case data::ftFloat:
    case data::ftCurrency:
    case data::ftBCD:
      Put(native, Converted<double>(scratch, bdtDouble));
      return true;
    case data::ftBoolean:
      // The native boolean is a 16-bit 0 or 1.
      Put<uint16_t>(native, scratch.GetAsBoolean() ? 1 : 0);
      return true;
    case data::ftDate:
      Put(native, Converted<int32_t>(scratch, bdtDate));
      return true;
    case data::ftTime:
      Put(native, Converted<int32_t>(scratch, bdtTime));
      return true;
    case data::ftDateTime:
    case data::ftTimeStamp: {
      const auto rec = Converted<TQVXDateTimeRec>(scratch, bdtDateTime);
      // The engine's day number and milliseconds are copied member by member into the framework's
      // record; both keep the same form.
      Put(native, data::TDateTimeRec{rec.DayNumber, rec.Milliseconds});
      return true;
    }
    case data::ftBytes: {
      const auto size = static_cast<size_t>(field.Size());
      // Zero-filled first: a 10-byte field whose value holds 4 bytes gets those 4 and then 6
      // zeros.
      std::memset(native, 0, size);
      std::memcpy(native, scratch.Data(), std::min(size, static_cast<size_t>(scratch.DataSize())));
      return true;
    }
    case data::ftVarBytes: {
      // The engine keeps the length in front as the native form does.
      const auto size = static_cast<size_t>(field.Size()) + 2;
      std::memset(native, 0, size);
      std::memcpy(native, scratch.Data(), std::min(size, static_cast<size_t>(scratch.DataSize())));
      return true;
    }
    default:
      // Other field types report a value present but write nothing to native.
      return true;
  }
}

void WriteNativeFieldValue(TQVXCursor& cursor, int32_t field_no, uint8_t* record_buffer,
                           const data::TField& field, const void* native, TQVXVariant& scratch) {
  // A null native clears scratch without a type and stores it, which makes the field null.
  if (native == nullptr) {
    scratch.Clear();
    cursor.SetFieldValue(scratch, field_no, false, record_buffer);
    return;
  }
  switch (field.DataType()) {
    case data::ftString:
    case data::ftFixedChar:
    case data::ftGuid: {
      const auto* text = static_cast<const char*>(native);
      scratch.Clear(bdtString);
      // strnlen stops at the first zero or at field.Size() bytes, whichever comes first, so
      // full-width text without a terminator is still bounded.
      scratch.SetAsString(std::string_view(text, strnlen(text, static_cast<size_t>(field.Size()))));
      break;
    }
    case data::ftWideString: {
      const auto* text = static_cast<const char16_t*>(native);
      size_t length = 0;
      while (length < static_cast<size_t>(field.Size()) && Take<char16_t>(text + length) != 0) ++length;
      std::u16string value(length, u'\0');
      std::memcpy(value.data(), text, length * 2);
      scratch.Clear(bdtWideString);
      scratch.SetAsWideString(value);
      break;
    }
    case data::ftSmallint:
      scratch.Clear(bdtInt16);
      scratch.SetAsSmallInt(Take<int16_t>(native));
      break;
    case data::ftWord:
      scratch.Clear(bdtUInt16);
      scratch.SetAsWord(Take<uint16_t>(native));
      break;
    case data::ftInteger:
    case data::ftAutoInc:
      scratch.Clear(bdtInt32);
      scratch.SetAsInteger(Take<int32_t>(native));
      break;
    case data::ftLargeint:
      scratch.Clear(bdtInt64);
      scratch.SetAsLargeInt(Take<int64_t>(native));
      break;
    case data::ftFloat:
    case data::ftCurrency:
    case data::ftBCD:
      scratch.Clear(bdtDouble);
      scratch.SetAsDouble(Take<double>(native));
      break;
    case data::ftBoolean:
      scratch.Clear(bdtLogical);
      scratch.SetAsBoolean(Take<uint16_t>(native) != 0);
      break;
    case data::ftDate:
      scratch.Clear(bdtDate);
      scratch.SetAsDateNumber(Take<int32_t>(native));
      break;
    case data::ftTime:
      scratch.Clear(bdtTime);
      scratch.SetAsTimeMs(Take<int32_t>(native));
      break;
    case data::ftDateTime:
    case data::ftTimeStamp: {
      const auto rec = Take<data::TDateTimeRec>(native);
      scratch.Clear(bdtDateTime);
      scratch.SetAsDateTimeRec(TQVXDateTimeRec{rec.DayNumber, rec.Milliseconds});
      break;
    }
    case data::ftBytes:
      scratch.Clear(bdtBytes);
      scratch.SetData(native, field.Size(), bdtBytes, true);
      break;
    case data::ftVarBytes:
      scratch.Clear(bdtVarBytes);
      // The two extra bytes carry the length prefix, matching the read side's field.Size() + 2.
      scratch.SetData(native, field.Size() + 2, bdtVarBytes, true);
      break;
    default:
      // Types not listed return without calling SetFieldValue, so the field keeps its value.
      return;
  }
  // Each handled type reaches here with scratch set to the column's value and stores it into
  // record_buffer.
  cursor.SetFieldValue(scratch, field_no, false, record_buffer);
}

}  // namespace qvx
