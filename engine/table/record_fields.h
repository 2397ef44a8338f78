#pragma once
// Single field values in a record buffer: null flags, and the value form in which callers give
// and take a field's value. A record buffer starts with one null flag per field (bit i mod 8 of
// byte i div 8, set = null), then the fields in definition order without gaps.
//
// Narrow fields are widened for callers by their base type: signed ones sign-extended, unsigned
// ones zero-extended, so no value form ever carries undefined high bytes.
//
//   Int8, UInt8     1 byte  -> 2 bytes (int16 / uint16)
//   UInt32          4 bytes -> 8 bytes (uint64)
//   Single, Extended        -> double
//   any other type          -> its buffer bytes as they stand

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/schema/field_defs.h"

namespace qvx {

// A fixed-size value's bytes: the common sizes are copied in place, without a call per field.
inline void CopyValueBytes(void* to, const void* from, int32_t size) {
  switch (size) {
    case 2:
      std::memcpy(to, from, 2);
      break;
    case 4:
      std::memcpy(to, from, 4);
      break;
    case 8:
      std::memcpy(to, from, 8);
      break;
    default:
      std::memcpy(to, from, static_cast<size_t>(size));
  }
}

// Where a field's null flag lies in a record buffer: the byte, and the flag's bit in it.
inline int32_t NullFlagByte(int32_t field_no) {
  return field_no >> 3;
}
inline uint8_t NullFlagMask(int32_t field_no) {
  return static_cast<uint8_t>(1u << (field_no & 7));
}

inline bool IsFieldNull(const uint8_t* record_buffer, int32_t field_no) {
  return (record_buffer[NullFlagByte(field_no)] & NullFlagMask(field_no)) != 0;
}
inline void SetFieldNull(uint8_t* record_buffer, int32_t field_no, bool is_null) {
  const uint8_t mask = NullFlagMask(field_no);
  if (is_null) {
    record_buffer[NullFlagByte(field_no)] |= mask;
  } else {
    record_buffer[NullFlagByte(field_no)] &= static_cast<uint8_t>(~mask);
  }
}

// Calls each(byte, mask) for every byte holding null flags of the count fields from field first
// on, mask marking those flags in the byte.
template <typename Each>
inline void ForEachNullFlagByte(int32_t first, int32_t count, Each&& each) {
  for (int32_t field = first, end = first + count; field < end;) {
    const int32_t from = field & 7;
    const int32_t to = std::min(8, from + (end - field));
    each(field >> 3, static_cast<uint8_t>(((1u << to) - 1u) & ~((1u << from) - 1u)));
    field += to - from;
  }
}
// Whether any of the null flags of the count fields from field first on is set.
inline bool AnyFieldNull(const uint8_t* record_buffer, int32_t first, int32_t count) {
  bool any = false;
  ForEachNullFlagByte(first, count,
                      [&](int32_t byte, uint8_t mask) { any = any || (record_buffer[byte] & mask) != 0; });
  return any;
}
// Clears the null flags of the count fields from field first on.
inline void ClearFieldNulls(uint8_t* record_buffer, int32_t first, int32_t count) {
  ForEachNullFlagByte(
      first, count, [&](int32_t byte, uint8_t mask) { record_buffer[byte] &= static_cast<uint8_t>(~mask); });
}

// Bytes of the value form of a field.
int32_t FieldValueFormSize(const TQVXFieldDef& def);

// False (dest untouched) when the field is null; true otherwise, and with a dest the value in
// its value form (BLOB fields copy nothing: their data goes through BLOB streams).
// Errors: a field number out of range "Invalid field number - FieldNo = %d, FieldCount = %d"
// (10000), checked before the null flag is read; no record buffer "Nil pointer occured" (10003).
bool GetRecordFieldData(int32_t field_no, const TQVXFieldDefs& field_defs, void* dest,
                        const uint8_t* record_buffer);

// Texts are taken up to their terminator (within the field). A nil source, an empty narrow text for a narrow
// text field or an empty wide text for a wide text field makes the field null; anything else is stored in the
// buffer form and clears the null flag. Error: "Invalid field number - FieldNo = %d, FieldCount = %d"
// (10004).
void SetRecordFieldData(int32_t field_no, const TQVXFieldDefs& field_defs, const void* source,
                        uint8_t* record_buffer);

// Byte-wise equality of count bytes; nil buffers raise "Nil pointer occured" (10122, 10123).
bool BuffersEqual(const void* a, const void* b, int32_t count);

}  // namespace qvx
