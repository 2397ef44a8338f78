/*
 * Holds one nullable value of an engine base type, tagged with that type and a byte size. The data
 * pointer points at the inline buffer for fixed-size values, at a block the variant owns, or at a
 * borrowed buffer marked by not_owned_. Setters go through SetValue, SetText or SetData, which
 * convert to the type the variant already has. Getters go through GetValue, which converts on
 * demand. Clear is the shared reset, and it leaves the variant null and consistent before anything
 * is freed. SaveToStream and LoadFromStream write and read the same layout: a type byte, a null
 * byte, then a 4-byte size and the bytes.
 */
#include "engine/values/qvx_variant.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "engine/core/memory_manager.h"
#include "engine/core/qvx_exception.h"
#include "engine/core/stream_checked.h"
#include "engine/values/sql_data_types.h"
#include "engine/values/typed_value_bytes.h"
#include "engine/values/value_conversion.h"

namespace qvx {
namespace {

// The value that null_ and not_owned_ take when set, and the stream's null byte for a null value.
// LoadFromStream accepts only this or 0.
constexpr uint8_t kFlagSet = 255;

// Turns a zero-terminated string argument into the length SetText wants, so that SetValue can take
// strings as plain pointers.
size_t ZeroTerminatedLength(const void* text, TQVXBaseDataType type) {
  return IsWideStringBaseType(type) ? WideTextLength(text, -1) : std::strlen(static_cast<const char*>(text));
}

}  // namespace

// Uses the aborting form of the free, since an exception leaving a destructor would end the
// program anyway.
TQVXVariant::~TQVXVariant() {
  if (HoldsBlock()) EngineMemoryManager().FreeAndNillMemOrAbort(data_);
}

// Only the pointer is reset: type, size and flags stay as they are, so callers such as
// SetConvertedValue must set them afterwards.
void TQVXVariant::FreeOwnedData() {
  if (HoldsBlock()) {
    EngineMemoryManager().FreeAndNillMem(data_);
  }
  data_ = nullptr;
}

// The pointer and ownership are read before any field changes. Afterwards the variant is null,
// typed new_type, sized 0 and not borrowing, whether or not the free succeeds.
void TQVXVariant::Clear(TQVXBaseDataType new_type) {
  uint8_t* data = data_;
  const bool owned = HoldsBlock();
  data_ = nullptr;
  base_type_ = new_type;
  data_size_ = 0;
  not_owned_ = 0;
  null_ = kFlagSet;
  // The variant is consistent before the free, which raises on a damaged block.
  if (data && owned) EngineMemoryManager().FreeAndNillMem(data);
}

// Takes the buffer's block as the new value of the given type.
void TQVXVariant::ReplaceData(TQVXValueBuffer buffer, TQVXBaseDataType type) {
  // Clear frees the old block before the buffer is adopted, so the buffer must not share that
  // block; ConvertTo always builds its buffer first. null_ is cleared last because Clear sets it.
  Clear(type);
  AdoptBuffer(std::move(buffer), type);
  null_ = 0;
}

// A fixed-size type whose buffer has exactly that type's size is copied inline, which leaves the
// buffer still owning its block. Any other size keeps the block through Release, and data_size_
// then follows the buffer's size.
void TQVXVariant::AdoptBuffer(TQVXValueBuffer buffer, TQVXBaseDataType type) {
  if (IsFixedSizeBaseType(type) && buffer.Size() == FixedBaseTypeSize(type)) {
    std::memcpy(inline_, buffer.Data(), static_cast<size_t>(buffer.Size()));
    data_size_ = buffer.Size();
    data_ = inline_;
    return;
  }
  data_size_ = buffer.Size();
  data_ = buffer.Release();
}

void TQVXVariant::StoreFixed(const void* bytes, TQVXBaseDataType type) {
  // The precondition is that BaseTypeSize of a fixed-size type never exceeds kMaxFixedValueSize,
  // the size of the stack copy.
  const int32_t size = BaseTypeSize(type, 0);
  // Taken aside first: the bytes may lie in the block that Clear frees.
  uint8_t value[kMaxFixedValueSize];
  std::memcpy(value, bytes, static_cast<size_t>(size));
  Clear(type);
  std::memcpy(inline_, value, static_cast<size_t>(size));
  data_ = inline_;
  data_size_ = size;
  null_ = 0;
}

void TQVXVariant::CheckNotNull() const {
  if (IsNull()) throw EQVXException(30016, "Value is Null");
}

// A null variant is only retagged, and it is cleared first if it still has a pointer. Unlike
// ConvertTo, any std::exception from the conversion is caught here: the value is dropped and the
// variant becomes null of the new type.
void TQVXVariant::SetDataType(TQVXBaseDataType new_type) {
  if (IsNull()) {
    if (data_) {
      Clear(new_type);
    } else {
      base_type_ = new_type;
    }
    return;
  }
  try {
    ConvertTo(new_type);
  } catch (const std::exception&) {
    Clear(new_type);
  }
}

void TQVXVariant::ConvertTo(TQVXBaseDataType new_type) {
  if (base_type_ == new_type) return;
  if (IsNull()) {
    Clear(new_type);
    return;
  }
  // For example, a 3-byte Clob "abc" becomes a 4-byte string "abc" followed by a zero.
  if (base_type_ == bdtClob && new_type == bdtString) {
    // A Clob holds its text without terminator: the text stays and gains one.
    TQVXValueBuffer text(data_size_ + 1);
    std::memcpy(text.Data(), data_, static_cast<size_t>(data_size_));
    text.Data()[data_size_] = 0;
    ReplaceData(std::move(text), new_type);
    return;
  }
  // Converted into a stack buffer first; StoreFixed then copies it aside again before Clear, so
  // conversion may read from the inline buffer.
  if (IsFixedSizeBaseType(new_type)) {
    uint8_t converted[kMaxFixedValueSize];
    ConvertValueInto(data_, data_size_, base_type_, new_type, converted);
    StoreFixed(converted, new_type);
    return;
  }
  ReplaceData(ConvertValue(data_, data_size_, base_type_, new_type), new_type);
}

// Self-assignment returns early because Clear would free the source. Without copy_data the variant
// borrows other's pointer, which may be other's own inline buffer. It stays valid only while other
// lives and keeps that value.
void TQVXVariant::Assign(const TQVXVariant& other, bool copy_data) {
  if (&other == this) return;
  Clear(bdtNone);
  base_type_ = other.base_type_;
  data_size_ = other.data_size_;
  null_ = other.null_;
  not_owned_ = copy_data ? 0 : kFlagSet;
  if (other.IsNull()) return;
  if (copy_data) {
    if (IsFixedSizeBaseType(base_type_) && data_size_ == FixedBaseTypeSize(base_type_)) {
      std::memcpy(inline_, other.data_, static_cast<size_t>(data_size_));
      data_ = inline_;
    } else {
      data_ = MakeBytesBuffer(other.data_, other.data_size_).Release();
    }
  } else {
    data_ = other.data_;
  }
}

// There are three paths. A borrowed pointer is kept as is. A fixed-size value of exact size is
// moved inline, using memmove because the source may be the inline buffer itself. Any other value
// goes into a block, reusing the held one when the memory manager reports exactly the requested
// size.
void TQVXVariant::SetData(const void* buffer, int32_t size, TQVXBaseDataType data_type, bool copy_data) {
  if (!copy_data) {
    Clear(bdtNone);
    // A borrowed buffer is never written through this variant.
    data_ = static_cast<uint8_t*>(const_cast<void*>(buffer));
  } else if (IsFixedSizeBaseType(data_type) && size == FixedBaseTypeSize(data_type)) {
    // Into the inline buffer; a block held so far goes once the variant is consistent again.
    uint8_t* block = HoldsBlock() ? data_ : nullptr;
    std::memmove(inline_, buffer, static_cast<size_t>(size));
    data_ = inline_;
    base_type_ = data_type;
    data_size_ = size;
    null_ = 0;
    not_owned_ = 0;
    if (block) EngineMemoryManager().FreeAndNillMem(block);
    return;
  } else {
    const bool reusable = HoldsBlock() && EngineMemoryManager().GetMemSize(data_) == size;
    if (reusable) {
      // The source may be this very buffer.
      if (buffer != data_) std::memmove(data_, buffer, static_cast<size_t>(size));
    } else {
      TQVXValueBuffer block = MakeBytesBuffer(buffer, size);
      Clear(bdtNone);
      data_ = block.Release();
    }
  }
  base_type_ = data_type;
  data_size_ = size;
  null_ = 0;
  not_owned_ = copy_data ? 0 : kFlagSet;
}

// buffer_size -1 skips the size check. A string whose size is at most 1 (only a terminator)
// reports false and copies nothing, just like null.
bool TQVXVariant::GetData(void* buffer, int32_t buffer_size) const {
  if (IsNull()) return false;
  if (buffer_size != -1 && buffer_size < data_size_) throw EQVXException(20056, "Buffer size exceeded");
  if (IsStringBaseType(base_type_) && data_size_ <= 1) return false;
  std::memcpy(buffer, data_, static_cast<size_t>(data_size_));
  return true;
}

// A type already set wins over the given type, and the text is converted to it; only bdtNone takes
// the given type. A zero length returns before null_ is cleared.
void TQVXVariant::SetText(const void* text, size_t length, TQVXBaseDataType type) {
  if (data_) Clear(base_type_);
  not_owned_ = 0;
  if (base_type_ == bdtNone) base_type_ = type;
  if (length == 0) return;  // an empty text is stored as null
  if (base_type_ == type) {
    TQVXValueBuffer copy =
        IsWideStringBaseType(type)
            ? MakeWideTextBuffer(std::u16string_view(static_cast<const char16_t*>(text), length))
            : MakeAnsiTextBuffer(std::string_view(static_cast<const char*>(text), length));
    data_size_ = copy.Size();
    data_ = copy.Release();
  } else {
    // The length counts characters, so the source size is in bytes: 5 wide characters give 10. It
    // is capped at INT32_MAX.
    const int32_t source_size =
        static_cast<int32_t>(std::min<size_t>(length * (IsWideStringBaseType(type) ? 2 : 1), INT32_MAX));
    AdoptBuffer(ConvertValue(text, source_size, type, base_type_), base_type_);
  }
  null_ = 0;
}

void TQVXVariant::SetValue(const void* value, TQVXBaseDataType type) {
  // The commonest case first: a value of the same fixed-size type in the inline buffer, which
  // always holds exactly that type's size.
  if (data_ == inline_ && base_type_ == type && not_owned_ == 0) {
    std::memmove(inline_, value, static_cast<size_t>(data_size_));
    null_ = 0;
    return;
  }
  // String types never take the fast paths below: SetText always rebuilds the terminated block.
  if (IsStringBaseType(type)) {
    SetText(value, ZeroTerminatedLength(value, type), type);
    return;
  }
  // Writes over an owned block of the same non-string type when its size equals the type's size,
  // so the block is reused without another allocation.
  const bool in_place = base_type_ == type && data_ && !IsStringBaseType(base_type_) && !not_owned_ &&
                        data_size_ == BaseTypeSize(type, 0);
  if (in_place) {
    std::memmove(data_, value, static_cast<size_t>(data_size_));
    null_ = 0;
    return;
  }
  // Clear keeps the current type, so a typed variant converts every later value to its own type,
  // and only an untyped one takes the given type.
  if (data_) Clear(base_type_);
  not_owned_ = 0;
  if (base_type_ == bdtNone) base_type_ = type;
  if (base_type_ == type) {
    if (IsFixedSizeBaseType(type)) {
      std::memmove(inline_, value, static_cast<size_t>(BaseTypeSize(type, 0)));
      data_size_ = BaseTypeSize(type, 0);
      data_ = inline_;
    } else {
      TQVXValueBuffer copy = CopyTypedValue(type, value);
      data_size_ = copy.Size();
      data_ = copy.Release();
    }
  } else {
    SetConvertedValue(value, type);
  }
  null_ = 0;
}

// The held block is freed before converting, so value must not lie in it. The source size -1
// leaves its extent to the conversion.
void TQVXVariant::SetConvertedValue(const void* value, TQVXBaseDataType type) {
  FreeOwnedData();
  data_size_ = 0;
  not_owned_ = 0;
  if (IsFixedSizeBaseType(base_type_)) {
    // Converted aside: the value may lie in the inline buffer itself.
    uint8_t converted[kMaxFixedValueSize];
    data_size_ = ConvertValueInto(value, -1, type, base_type_, converted);
    std::memcpy(inline_, converted, static_cast<size_t>(data_size_));
    data_ = inline_;
    return;
  }
  AdoptBuffer(ConvertValue(value, -1, type, base_type_), base_type_);
}

// A null read as a string gives an empty string. Any other target type raises 30016 through
// CheckNotNull.
void TQVXVariant::GetValue(void* result, TQVXBaseDataType type) const {
  if (!IsStringBaseType(type)) CheckNotNull();
  if (IsStringBaseType(type) && IsNull()) {
    if (IsWideStringBaseType(type)) {
      static_cast<std::u16string*>(result)->clear();
    } else {
      static_cast<std::string*>(result)->clear();
    }
    return;
  }
  if (base_type_ != type) {
    GetConvertedValue(type, result);
    return;
  }
  if (IsWideStringBaseType(type)) {
    *static_cast<std::u16string*>(result) = WideTextOf(data_, data_size_);
  } else if (IsAnsiStringBaseType(type)) {
    *static_cast<std::string*>(result) = std::string(AnsiTextOf(data_, data_size_));
  } else {
    // Never more than the target holds, whatever size a wrapped buffer came with.
    const int32_t size = std::min(data_size_, BaseTypeSize(type, 0));
    std::memcpy(result, data_, static_cast<size_t>(size));
  }
}

// result must point to a std::u16string or std::string for the text types, and to raw bytes
// otherwise.
void TQVXVariant::GetConvertedValue(TQVXBaseDataType type, void* result) const {
  if (IsFixedSizeBaseType(type)) {
    uint8_t converted[kMaxFixedValueSize];
    const int32_t size = ConvertValueInto(data_, data_size_, base_type_, type, converted);
    std::memcpy(result, converted, static_cast<size_t>(size));
    return;
  }
  const TQVXValueBuffer converted = ConvertValue(data_, data_size_, base_type_, type);
  // The text is everything before the result's own terminator, zero characters included (a
  // Clob's text may hold some).
  if (IsWideStringBaseType(type)) {
    // The converted block ends in a terminator: a wide block of 8 bytes gives 3 units, and an ANSI
    // block of 4 bytes gives 3 characters.
    const size_t units = static_cast<size_t>(converted.Size() / 2 - 1);
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), converted.Data(), units * 2);
    *static_cast<std::u16string*>(result) = std::move(text);
  } else if (IsAnsiStringBaseType(type)) {
    *static_cast<std::string*>(result) = std::string(reinterpret_cast<const char*>(converted.Data()),
                                                     static_cast<size_t>(converted.Size() - 1));
  } else {
    std::memcpy(result, converted.Data(), static_cast<size_t>(converted.Size()));
  }
}

// The stored size includes the terminator: a wide size of 8 gives 3, and an ANSI size of 4 gives
// 3. The result is -1 for null or non-string values.
int32_t TQVXVariant::GetStringLength() const {
  if (!IsStringBaseType(base_type_) || IsNull()) return -1;
  return IsWideStringBaseType(base_type_) ? data_size_ / 2 - 1 : data_size_ - 1;
}

// Everything from the first zero on is dropped, so "ab\0cd" is stored as "ab".
void TQVXVariant::SetAsString(std::string_view v) {
  const size_t zero = v.find('\0');
  SetText(v.data(), zero == v.npos ? v.size() : zero, bdtString);
}

void TQVXVariant::SetAsWideString(std::u16string_view v) {
  const size_t zero = v.find(u'\0');
  SetText(v.data(), zero == v.npos ? v.size() : zero, bdtWideString);
}

void TQVXVariant::SetAsExtended(long double v) {
  uint8_t bytes[kExtendedSize];
  StoreExtended(bytes, v);
  SetValue(bytes, bdtExtended);
}

void TQVXVariant::SetAsDate(TDateTime v) {
  const int32_t day_number = DateTimeToDateNumber(v);
  SetValue(&day_number, bdtDate);
}

void TQVXVariant::SetAsTime(TDateTime v) {
  const int32_t milliseconds = DateTimeToTimeMs(v);
  SetValue(&milliseconds, bdtTime);
}

void TQVXVariant::SetAsDateTime(TDateTime v) {
  const TQVXDateTimeRec rec = DateTimeToDateTimeRec(v);
  SetValue(&rec, bdtDateTime);
}

// True is stored as the 16-bit value -1 and false as 0.
void TQVXVariant::SetAsBoolean(bool v) {
  const int16_t value = v ? -1 : 0;
  SetValue(&value, bdtLogical);
}

std::string TQVXVariant::GetAsString() const {
  std::string text;
  GetValue(&text, bdtString);
  return text;
}

std::u16string TQVXVariant::GetAsWideString() const {
  std::u16string text;
  GetValue(&text, bdtWideString);
  return text;
}

long double TQVXVariant::GetAsExtended() const {
  // The buffer is zeroed so that any bytes GetValue leaves unwritten are defined for LoadExtended.
  uint8_t bytes[16] = {};
  GetValue(bytes, bdtExtended);
  return LoadExtended(bytes);
}

TDateTime TQVXVariant::GetAsDate() const {
  return DateNumberToDateTime(GetAsDateNumber());
}

TDateTime TQVXVariant::GetAsTime() const {
  return TimeMsToDateTime(GetAsTimeMs());
}

TDateTime TQVXVariant::GetAsDateTime() const {
  return DateTimeRecToDateTime(GetAsDateTimeRec());
}

// Empty and null both become a null value, and currency is stored through its double value. Any
// type not handled here raises 30113, naming the type number.
void TQVXVariant::SetAsVariant(const rtl::Variant& v) {
  const rtl::TVarType type = v.VarType();
  switch (type) {
    case rtl::varEmpty:
    case rtl::varNull:
      SetNull();
      return;
    case rtl::varSmallint:
      SetAsSmallInt(static_cast<int16_t>(v.AsInteger()));
      return;
    case rtl::varInteger:
      SetAsInteger(v.AsInteger());
      return;
    case rtl::varSingle:
      SetAsSingle(static_cast<float>(v.AsDouble()));
      return;
    case rtl::varDouble:
      SetAsDouble(v.AsDouble());
      return;
    case rtl::varCurrency:
      SetAsCurrency(v.AsCurrency().ToDouble());
      return;
    case rtl::varDate:
      SetAsDateTime(v.AsDate());
      return;
    case rtl::varOleStr:
      SetAsWideString(v.AsWideString());
      return;
    case rtl::varBoolean:
      SetAsBoolean(v.AsBoolean());
      return;
    case rtl::varShortInt:
      SetAsShortInt(static_cast<int8_t>(v.AsInteger()));
      return;
    case rtl::varByte:
      SetAsByte(static_cast<uint8_t>(v.AsInteger()));
      return;
    case rtl::varWord:
      SetAsWord(static_cast<uint16_t>(v.AsInteger()));
      return;
    case rtl::varLongWord:
      SetAsCardinal(static_cast<uint32_t>(v.AsInt64()));
      return;
    case rtl::varInt64:
      SetAsLargeInt(v.AsInt64());
      return;
    default:
      break;
  }
  if (type >= rtl::varString && type <= rtl::varString + 31) {
    SetAsString(v.AsString());
    return;
  }
  throw EQVXException(30113, "Unsupported Variant Type %s", {std::to_string(type)});
}

rtl::Variant TQVXVariant::GetAsVariant() const {
  if (IsNull()) return rtl::Variant::Null();
  // Blob values come back as strings, and single, extended and currency values all come back as
  // doubles. Date, time and date-time values go through FromDate. Any other type raises 30114.
  switch (base_type_) {
    case bdtFixedChar:
    case bdtString:
    case bdtBlob:
      return rtl::Variant(GetAsString());
    case bdtFixedWideChar:
    case bdtWideString:
      return rtl::Variant(GetAsWideString());
    case bdtInt8:
      return rtl::Variant(GetAsShortInt());
    case bdtInt16:
      return rtl::Variant(GetAsSmallInt());
    case bdtInt32:
      return rtl::Variant(GetAsInteger());
    case bdtInt64:
      return rtl::Variant(static_cast<long long>(GetAsLargeInt()));
    case bdtUInt8:
      return rtl::Variant(GetAsByte());
    case bdtUInt16:
      return rtl::Variant(GetAsWord());
    case bdtUInt32:
      return rtl::Variant(GetAsCardinal());
    case bdtSingle:
    case bdtDouble:
    case bdtExtended:
    case bdtCurrency:
      return rtl::Variant(GetAsDouble());
    case bdtDate:
      return rtl::Variant::FromDate(GetAsDate());
    case bdtTime:
      return rtl::Variant::FromDate(GetAsTime());
    case bdtDateTime:
      return rtl::Variant::FromDate(GetAsDateTime());
    case bdtLogical:
      return rtl::Variant(GetAsBoolean());
    default:
      break;
  }
  throw EQVXException(30114, "Unsupported Variant Type %s", {GetBaseTypeName(base_type_)});
}

// Example: a non-null ANSI string "ab" has size 3, with its terminator, so it writes 1 + 1 + 4 + 3
// = 9 bytes. A null writes only the two leading bytes.
void TQVXVariant::SaveToStream(rtl::TStream& stream) const {
  const uint8_t type = base_type_;
  const uint8_t null_flag = IsNull() ? kFlagSet : 0;
  StreamWriteChecked(&type, 1, stream, 10179);
  StreamWriteChecked(&null_flag, 1, stream, 10180);
  if (null_flag != 0) return;
  uint8_t size[4];
  StoreValue(size, data_size_);
  StreamWriteChecked(size, 4, stream, 10181);
  StreamWriteChecked(data_, data_size_, stream, 10182);
}

void TQVXVariant::LoadFromStream(rtl::TStream& stream) {
  // Cleared first, so a read that raises leaves the variant null and untyped rather than holding
  // part of a value.
  Clear(bdtNone);
  uint8_t type = 0;
  uint8_t null_flag = 0;
  StreamReadChecked(&type, 1, stream, 10183);
  StreamReadChecked(&null_flag, 1, stream, 10184);
  const auto base_type = static_cast<TQVXBaseDataType>(type);
  if (null_flag != 0 && null_flag != kFlagSet) {
    throw EQVXException(10184, "Invalid null flag %d of a stored value", {static_cast<int>(null_flag)});
  }
  // A null without a type is what a variant that never had one writes.
  if (!IsValidBaseType(base_type) && !(base_type == bdtNone && null_flag == kFlagSet)) {
    throw EQVXException(10183, "Invalid data type %d of a stored value", {static_cast<int>(type)});
  }
  if (null_flag != 0) {
    base_type_ = base_type;
    return;
  }

  uint8_t size_bytes[4];
  StreamReadChecked(size_bytes, 4, stream, 10185);
  const int32_t size = LoadValue<int32_t>(size_bytes);
  // Fixed-size types take exactly their size; the others at least one byte (two for wide
  // text) and never more than the stream still holds, so that a damaged size cannot ask for a
  // huge block.
  bool size_valid;
  if (IsStringBaseType(base_type) || IsBlobBaseType(base_type) || base_type == bdtBytes ||
      base_type == bdtVarBytes) {
    // The remaining byte count bounds the size before any block is allocated, so a size field
    // larger than the stream raises 10185.
    const int64_t remaining = stream.Size() - stream.Position();
    const int32_t minimum = IsWideStringBaseType(base_type) ? 2 : 1;
    size_valid = size >= minimum && size <= remaining && (!IsWideStringBaseType(base_type) || size % 2 == 0);
  } else {
    size_valid = size == BaseTypeSize(base_type, 0);
  }
  if (!size_valid) {
    throw EQVXException(10185, "Invalid data size %d of a stored value of type '%s'",
                        {size, GetBaseTypeName(base_type)});
  }

  if (IsFixedSizeBaseType(base_type)) {
    StreamReadChecked(inline_, size, stream, 10186);
    base_type_ = base_type;
    data_size_ = size;
    data_ = inline_;
    null_ = 0;
    return;
  }
  TQVXValueBuffer data(size);
  StreamReadChecked(data.Data(), size, stream, 10186);
  if (IsStringBaseType(base_type)) {
    // A wide text must end in a zero 16-bit unit, which means its last two bytes are zero.
    const bool terminated = IsWideStringBaseType(base_type)
                                ? (data.Data()[size - 1] == 0 && data.Data()[size - 2] == 0)
                                : data.Data()[size - 1] == 0;
    if (!terminated) {
      throw EQVXException(10186, "Stored text value of type '%s' is not terminated",
                          {GetBaseTypeName(base_type)});
    }
  }
  base_type_ = base_type;
  data_size_ = size;
  data_ = data.Release();
  null_ = 0;
}

TQVXCompareResult TQVXVariant::Compare(const TQVXVariant& other, bool keep_null_results, bool ignore_case,
                                       bool partial_key) const {
  // For a partial key, other's character count limits the comparison; that count is -1 when other
  // is null or not a string.
  const int32_t length = partial_key ? other.GetStringLength() : -1;
  // The sizes bound the texts: a Clob value carries no terminator.
  const TQVXCompareResult result =
      CompareSizedValues(data_, data_size_, other.data_, other.data_size_, base_type_, other.base_type_,
                         IsNull(), other.IsNull(), length, ignore_case);
  if (keep_null_results) return result;
  // Unless the caller keeps them, null results are mapped so that a null sorts before any value
  // and two nulls compare equal.
  switch (result) {
    case crFirstNull:
      return crLess;
    case crSecondNull:
      return crGreater;
    case crBothNull:
      return crEqual;
    default:
      return result;
  }
}

}  // namespace qvx
