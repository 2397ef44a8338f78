// Byte fields of a declared size and BLOB fields.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/data/data_set.h"
#include "platform/data/field_kinds.h"

namespace data {

namespace {

// Builds a varByte array whose bounds run from 0 to size - 1, one element per byte, so "ab" gives
// elements 0 and 1 holding 97 and 98; an empty string asks for the bounds 0 to -1.
rtl::Variant ByteArray(std::string_view bytes) {
  rtl::Variant array = rtl::VarArrayCreate({{0, static_cast<int32_t>(bytes.size()) - 1}}, rtl::varByte);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The cast to uint8_t comes first, so bytes above 127 become elements 128 to 255 and not
    // negative values.
    array.PutElement({static_cast<int32_t>(i)}, rtl::Variant(static_cast<uint8_t>(bytes[i])));
  }
  return array;
}

// The bytes of a one-dimensional array Variant (each element converted to a byte), or of any
// other value's text.
std::string BytesOf(const rtl::Variant& value) {
  // A value that is not an array is taken as its text, byte for byte.
  if (!value.IsArray()) return value.AsString();
  if (value.ArrayDimCount() != 1) throw rtl::EVariantError("Invalid variant type conversion");
  std::string bytes;
  // The loop runs over the array's own bounds, so an array with bounds 1 to 3 gives three bytes
  // just as one with bounds 0 to 2 does.
  for (int32_t i = value.ArrayLowBound(1); i <= value.ArrayHighBound(1); ++i) {
    const int32_t element = value.GetElement({i}).AsInteger();
    // An element such as 256 or -1 does not fit in a byte and raises the same conversion error as
    // a wrong dimension count.
    if (element < 0 || element > 255) throw rtl::EVariantError("Invalid variant type conversion");
    bytes.push_back(static_cast<char>(element));
  }
  return bytes;
}

}  // namespace

// The size is clamped to 0..65535 so that the ftVarBytes length, a uint16_t, can always hold it:
// 70000 becomes 65535, and -5 becomes 0.
TBytesField::TBytesField(TDataSet& data_set, std::string field_name, int32_t size, TFieldType data_type)
    : TField(data_set, std::move(field_name), data_type, std::clamp(size, 0, 65535)) {}

int32_t TBytesField::DataSize() const {
  // An ftVarBytes value carries a 2-byte length ahead of its bytes, so Size 10 needs 12 bytes.
  return DataType() == ftVarBytes ? Size() + 2 : Size();
}

bool TBytesField::ReadBytes(std::string& bytes) const {
  // The buffer is zeroed and one byte longer than DataSize.
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()) + 1, 0);
  // When GetData returns false, bytes is left as it was and the caller gets false.
  if (!GetData(buffer.data())) return false;
  if (DataType() == ftVarBytes) {
    uint16_t length;
    // memcpy reads the 2-byte length in native byte order, whatever the buffer's alignment.
    std::memcpy(&length, buffer.data(), sizeof length);
    // A stored length above Size is cut to Size, so a prefix of 300 with Size 10 reads 10 bytes
    // and stays inside the buffer.
    length = static_cast<uint16_t>(std::min<int32_t>(length, Size()));
    bytes.assign(reinterpret_cast<const char*>(buffer.data()) + 2, length);
  } else {
    // Fixed bytes always give Size bytes, trailing zeros included.
    bytes.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(Size()));
  }
  return true;
}

std::string TBytesField::GetAsString() const {
  std::string bytes;
  // ReadBytes' result is ignored: a value that GetData does not deliver reads as an empty string.
  ReadBytes(bytes);
  return bytes;
}

void TBytesField::SetAsStringValue(std::string_view value) {
  // A longer value is cut to Size: a 12-byte string in a field of Size 8 keeps its first 8 bytes.
  const size_t length = std::min(value.size(), static_cast<size_t>(Size()));
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()) + 1, 0);
  if (DataType() == ftVarBytes) {
    // length is at most Size, which is at most 65535, so the cast to uint16_t loses nothing.
    const auto count = static_cast<uint16_t>(length);
    std::memcpy(buffer.data(), &count, sizeof count);
    std::memcpy(buffer.data() + 2, value.data(), length);
  } else {
    // For ftBytes the bytes past a shorter value keep the buffer's zeros, so the value is
    // zero-padded to Size.
    std::memcpy(buffer.data(), value.data(), length);
  }
  SetData(buffer.data());
}

rtl::Variant TBytesField::GetAsVariant() const {
  std::string bytes;
  // A value that ReadBytes cannot read becomes a Null variant; any other becomes a byte array.
  if (!ReadBytes(bytes)) return rtl::Variant::Null();
  return ByteArray(bytes);
}

void TBytesField::SetAsArrayVariant(const rtl::Variant& value) {
  // An array goes through BytesOf and then through the same truncation to Size as a string.
  SetAsStringValue(BytesOf(value));
}

TBlobField::TBlobField(TDataSet& data_set, std::string field_name, TFieldType data_type)
    : TField(data_set, std::move(field_name), data_type, 0) {}

void TBlobField::Clear() {
  // A write stream empties the value as it opens.
  DataSet().CreateBlobStream(*this, bmWrite);
}

int64_t TBlobField::BlobSize() const {
  // CreateBlobStream takes a non-const field, so the const is cast away for a read-mode stream;
  // with no stream the size is 0.
  auto stream = DataSet().CreateBlobStream(const_cast<TBlobField&>(*this), bmRead);
  return stream ? stream->Size() : 0;
}

std::string TBlobField::GetAsString() const {
  auto stream = DataSet().CreateBlobStream(const_cast<TBlobField&>(*this), bmRead);
  if (!stream) return {};
  std::string bytes;
  // The stream is read in 8192-byte chunks until Read returns 0 or less.
  char chunk[8192];
  for (int32_t moved; (moved = stream->Read(chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<size_t>(moved));
  return bytes;
}

void TBlobField::SetAsStringValue(std::string_view value) {
  auto stream = DataSet().CreateBlobStream(*this, bmWrite);
  // Without a stream, nothing is written and no error is raised.
  if (!stream) return;
  size_t done = 0;
  while (done < value.size()) {
    // Each piece is at most 2^30 bytes so that its length fits the int32_t that WriteBuffer takes:
    // a 3 GiB value goes in three pieces.
    const auto piece = static_cast<int32_t>(std::min<size_t>(value.size() - done, 1 << 30));
    stream->WriteBuffer(value.data() + done, piece);
    done += static_cast<size_t>(piece);
  }
}

rtl::Variant TBlobField::GetAsVariant() const {
  // A value that is not null becomes a string variant, unlike TBytesField, which gives a byte
  // array.
  if (IsNull()) return rtl::Variant::Null();
  return rtl::Variant(GetAsString());
}

void TBlobField::SetAsArrayVariant(const rtl::Variant& value) {
  SetAsStringValue(BytesOf(value));
}

// Maps a field type to its field class; only the string, wide-string and byte types take size, and
// the other types ignore it.
std::unique_ptr<TField> CreateFieldOfType(TDataSet& data_set, const std::string& field_name, TFieldType type,
                                          int32_t size) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      return std::make_unique<TStringField>(data_set, field_name, size, type);
    case ftGuid:
      return std::make_unique<TGuidField>(data_set, field_name);
    case ftWideString:
      return std::make_unique<TWideStringField>(data_set, field_name, size);
    case ftSmallint:
      return std::make_unique<TSmallintField>(data_set, field_name);
    case ftInteger:
      return std::make_unique<TIntegerField>(data_set, field_name);
    case ftWord:
      return std::make_unique<TWordField>(data_set, field_name);
    case ftAutoInc:
      return std::make_unique<TAutoIncField>(data_set, field_name);
    case ftLargeint:
      return std::make_unique<TLargeintField>(data_set, field_name);
    case ftFloat:
      return std::make_unique<TFloatField>(data_set, field_name);
    case ftCurrency:
      return std::make_unique<TCurrencyField>(data_set, field_name);
    case ftBCD:
      return std::make_unique<TBCDField>(data_set, field_name);
    case ftBoolean:
      return std::make_unique<TBooleanField>(data_set, field_name);
    case ftDate:
      return std::make_unique<TDateField>(data_set, field_name);
    case ftTime:
      return std::make_unique<TTimeField>(data_set, field_name);
    case ftDateTime:
      return std::make_unique<TDateTimeField>(data_set, field_name);
    case ftTimeStamp:
      return std::make_unique<TSQLTimeStampField>(data_set, field_name);
    case ftBytes:
      return std::make_unique<TBytesField>(data_set, field_name, size);
    case ftVarBytes:
      return std::make_unique<TVarBytesField>(data_set, field_name, size);
    // These four BLOB types share TBlobField, which keeps the type it was given.
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
      return std::make_unique<TBlobField>(data_set, field_name, type);
    case ftMemo:
    case ftFmtMemo:
      return std::make_unique<TMemoField>(data_set, field_name, type);
    case ftGraphic:
      return std::make_unique<TGraphicField>(data_set, field_name);
    default:
      // An unknown type raises EDatabaseError, naming the field and the data set.
      DatabaseErrorFmt("Field '%s' is of an unknown type", {field_name}, &data_set);
  }
}

}  // namespace data
