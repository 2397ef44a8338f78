/*
 * Writes the definitions of NOT NULL, CHECK and UNIQUE constraints to a stream, reads them back,
 * and copies one definition into another. Each kind saves its base definition first, then three
 * ids and three names (reserved, table, target); CHECK then adds its min and max values, and
 * UNIQUE adds its column entries. Each kind's load reads the same fields in the same order as its
 * save writes them. A name is stored as a short string image (a length byte, then the bytes)
 * behind a count, which is one byte for NOT NULL and CHECK and an int32 for UNIQUE. Every read and
 * write passes its own native error code, so a broken stream shows which field failed.
 */
#include "engine/schema/constraint_def.h"

#include <typeinfo>

#include "engine/core/short_string.h"
#include "engine/core/stream_checked.h"
#include "engine/core/stream_integers.h"
#include "engine/schema/definition_names.h"
#include "engine/values/qvx_variant.h"

namespace qvx {
namespace {

// Source as a T, where self is a T: a cursor copies its table's definitions at every open, from
// definitions of their own exact kind, which need no search of the class tree.
template <class T>
const T* SourceAs(const TQVXMetaObjectDef& source, const TQVXMetaObjectDef& self) {
  // When the exact types match, source is a T just as self is, so the static cast is sound and the
  // class tree is not searched; any other type takes the dynamic_cast, which gives null when
  // source is no T.
  return typeid(source) == typeid(self) ? static_cast<const T*>(&source) : dynamic_cast<const T*>(&source);
}

// Native error codes of the stored pair names: the count and the image of each of the three
// names (reserved, table, target), on write and on read.
struct PairNameCodes {
  // Each array is indexed 0..2 in the order reserved, table, target, the same order
  // WriteByteCountedPairs and ReadByteCountedPairs use.
  int32_t write_count[3];
  int32_t write_image[3];
  int32_t read_count[3];
  int32_t read_image[3];
};

constexpr PairNameCodes kNotNullNameCodes = {
    {10243, 10245, 10247}, {10244, 10246, 10248}, {10252, 10254, 10256}, {10253, 10255, 10257}};
constexpr PairNameCodes kCheckNameCodes = {
    {10221, 10223, 10225}, {10222, 10224, 10226}, {10233, 10235, 10237}, {10234, 10236, 10238}};

// The image of a short string: its length byte and its bytes.
std::string ShortStringImage(std::string_view name) {
  // Example: "abc" gives four bytes: the length byte 3, then a, b and c.
  std::string image(1, static_cast<char>(name.size()));
  image.append(name);
  return image;
}

// Takes the name out of a stored short string image of `size` bytes, whose own length byte must
// agree with the count in front of it.
std::string NameFromImage(const std::string& image, int32_t native_error) {
  // An empty image, which a stored count of zero gives, reads as an empty name, not as an error.
  if (image.empty()) return {};
  const auto length = static_cast<uint8_t>(image[0]);
  // Example: a count of 4 with an image whose length byte is 3 passes, since 3 + 1 == 4; a length
  // byte of 5 in the same four bytes raises with native_error.
  if (static_cast<size_t>(length) + 1 != image.size())
    RaiseInvalidStreamValue("name length", length, native_error);
  return image.substr(1);
}

// NOT NULL and CHECK: one byte counting the image, then the image.
void WriteByteCountedName(rtl::TStream& stream, const std::string& name, int32_t count_error,
                          int32_t image_error) {
  // The setters refuse longer names, so the count always fits its byte.
  const std::string image = ShortStringImage(name);
  // The count written is the size of the image, one more than the length of the name.
  StreamWriteUInt8(stream, static_cast<uint8_t>(image.size()), count_error);
  StreamWriteChecked(image.data(), static_cast<int32_t>(image.size()), stream, image_error);
}

std::string ReadByteCountedName(rtl::TStream& stream, int32_t count_error, int32_t image_error) {
  const uint8_t count = StreamReadUInt8(stream, count_error);
  std::string image(count, '\0');
  // A zero count skips the read, and NameFromImage then returns an empty name.
  if (count > 0) StreamReadChecked(image.data(), count, stream, image_error);
  return NameFromImage(image, image_error);
}

// UNIQUE and PRIMARY KEY: an int32 counting the image, then the image.
void WriteIntCountedName(rtl::TStream& stream, const std::string& name, int32_t count_error,
                         int32_t image_error) {
  const std::string image = ShortStringImage(name);
  StreamWriteInt32(stream, static_cast<int32_t>(image.size()), count_error);
  StreamWriteChecked(image.data(), static_cast<int32_t>(image.size()), stream, image_error);
}

std::string ReadIntCountedName(rtl::TStream& stream, int32_t count_error, int32_t image_error) {
  const int32_t count = StreamReadInt32(stream, count_error);
  // An image holds at most the length byte plus kShortStringCapacity bytes, so a corrupt count is
  // refused before any buffer is sized from it.
  if (count < 0 || count > kShortStringCapacity + 1)
    RaiseInvalidStreamValue("name length", count, count_error);
  std::string image(static_cast<size_t>(count), '\0');
  if (count > 0) StreamReadChecked(image.data(), count, stream, image_error);
  return NameFromImage(image, image_error);
}

void WriteByteCountedPairs(rtl::TStream& stream, const TQVXConstraintDef& def, const PairNameCodes& codes) {
  // Pointers are taken here rather than copies of the names, and their order must match
  // ReadByteCountedPairs.
  const std::string* names[3] = {&def.ReservedName1(), &def.TableName(), &def.TargetName()};
  for (int i = 0; i < 3; ++i)
    WriteByteCountedName(stream, *names[i], codes.write_count[i], codes.write_image[i]);
}

void ReadByteCountedPairs(rtl::TStream& stream, TQVXConstraintDef& def, const PairNameCodes& codes) {
  // Separate statements keep the reads in the fixed order reserved, table, target, which is the
  // order the writer used.
  def.SetReservedName1(ReadByteCountedName(stream, codes.read_count[0], codes.read_image[0]));
  def.SetTableName(ReadByteCountedName(stream, codes.read_count[1], codes.read_image[1]));
  def.SetTargetName(ReadByteCountedName(stream, codes.read_count[2], codes.read_image[2]));
}

// The least bytes one stored column entry of a UNIQUE constraint takes: its id and its count.
constexpr int64_t kMinStoredConstraintColumnSize = 4 + 4;

}  // namespace

// ---- TQVXConstraintDef ----

void TQVXConstraintDef::Assign(const TQVXMetaObjectDef& source) {
  TQVXMetaObjectDef::Assign(source);
  // The base Assign has already copied the common fields; the constraint type is copied only from
  // another constraint definition.
  if (const auto* other = SourceAs<TQVXConstraintDef>(source, *this))
    constraint_type_ = other->constraint_type_;
}

void TQVXConstraintDef::AssignPairs(const TQVXConstraintDef& other) {
  // Ids and names are copied as matching pairs: ids go straight into the fields, and names go
  // through their setters.
  SetReservedName1(other.reserved_name1_);
  reserved_id1_ = other.reserved_id1_;
  SetTableName(other.table_name_);
  table_id_ = other.table_id_;
  SetTargetName(other.target_name_);
  target_id_ = other.target_id_;
}

// ---- TQVXConstraintDefNotNull ----

std::string TQVXConstraintDefNotNull::FitName(std::string_view name, int which) const {
  // which (0 reserved, 1 table, 2 target) picks the write-count code that is raised when the name
  // is too long to store.
  CheckStorableName(name, kMaxPairNameLength, kNotNullNameCodes.write_count[which]);
  return std::string(name);
}

void TQVXConstraintDefNotNull::Assign(const TQVXMetaObjectDef& source) {
  TQVXConstraintDef::Assign(source);
  if (const auto* other = dynamic_cast<const TQVXConstraintDef*>(&source);
      other != nullptr && other != this) {
    AssignPairs(*other);
  }
}

void TQVXConstraintDefNotNull::SaveToStream(rtl::TStream& stream) const {
  TQVXMetaObjectDef::SaveToStream(stream);
  // The save order is the base definition, the three ids, then the three byte-counted names;
  // LoadFromStream reads them in that order with its own codes.
  StreamWriteInt32(stream, ReservedID1(), 10240);
  StreamWriteInt32(stream, TableID(), 10241);
  StreamWriteInt32(stream, TargetID(), 10242);
  WriteByteCountedPairs(stream, *this, kNotNullNameCodes);
}

void TQVXConstraintDefNotNull::LoadFromStream(rtl::TStream& stream) {
  TQVXMetaObjectDef::LoadFromStream(stream);
  SetReservedID1(StreamReadInt32(stream, 10249));
  SetTableID(StreamReadInt32(stream, 10250));
  SetTargetID(StreamReadInt32(stream, 10251));
  ReadByteCountedPairs(stream, *this, kNotNullNameCodes);
}

// ---- TQVXConstraintDefCheck ----

TQVXConstraintDefCheck::TQVXConstraintDefCheck()
    : TQVXConstraintDef(ctCheck),
      min_value_(std::make_unique<TQVXVariant>(bdtNone)),
      max_value_(std::make_unique<TQVXVariant>(bdtNone)) {
  SetObjectID(0);
}

TQVXConstraintDefCheck::~TQVXConstraintDefCheck() = default;

std::string TQVXConstraintDefCheck::FitName(std::string_view name, int which) const {
  // CHECK applies the pair-name length limit of NOT NULL but raises with the codes of CHECK.
  CheckStorableName(name, TQVXConstraintDefNotNull::kMaxPairNameLength, kCheckNameCodes.write_count[which]);
  return std::string(name);
}

void TQVXConstraintDefCheck::Assign(const TQVXMetaObjectDef& source) {
  TQVXConstraintDef::Assign(source);
  const auto* other = dynamic_cast<const TQVXConstraintDef*>(&source);
  if (other == nullptr || other == this) return;
  AssignPairs(*other);
  // The bounds are copied only from another CHECK; a NOT NULL or UNIQUE source leaves min and max
  // as they were.
  if (const auto* check = dynamic_cast<const TQVXConstraintDefCheck*>(other)) {
    min_value_->Assign(*check->min_value_, true);
    max_value_->Assign(*check->max_value_, true);
  }
}

void TQVXConstraintDefCheck::SaveToStream(rtl::TStream& stream) const {
  TQVXMetaObjectDef::SaveToStream(stream);
  StreamWriteInt32(stream, ReservedID1(), 10227);
  StreamWriteInt32(stream, TableID(), 10228);
  StreamWriteInt32(stream, TargetID(), 10229);
  WriteByteCountedPairs(stream, *this, kCheckNameCodes);
  // The two values follow the names, so LoadFromStream reads them last.
  min_value_->SaveToStream(stream);
  max_value_->SaveToStream(stream);
}

void TQVXConstraintDefCheck::LoadFromStream(rtl::TStream& stream) {
  TQVXMetaObjectDef::LoadFromStream(stream);
  SetReservedID1(StreamReadInt32(stream, 10230));
  SetTableID(StreamReadInt32(stream, 10231));
  SetTargetID(StreamReadInt32(stream, 10232));
  ReadByteCountedPairs(stream, *this, kCheckNameCodes);
  min_value_->LoadFromStream(stream);
  max_value_->LoadFromStream(stream);
}

// ---- TQVXConstraintColumn ----

TQVXConstraintColumn::TQVXConstraintColumn(std::string_view field_name, int32_t field_id)
    : field_name_(ToShortString(field_name)), field_id_(field_id) {}

void TQVXConstraintColumn::SetFieldName(std::string_view field_name) {
  field_name_ = ToShortString(field_name);
}

// ---- TQVXConstraintDefUnique ----

std::string TQVXConstraintDefUnique::FitName(std::string_view name, int) const {
  // There is no length check with an error code here; the name goes through ToShortString, as
  // column names do.
  return ToShortString(name);
}

void TQVXConstraintDefUnique::Assign(const TQVXMetaObjectDef& source) {
  TQVXConstraintDef::Assign(source);
  const auto* other = SourceAs<TQVXConstraintDef>(source, *this);
  if (other == nullptr || other == this) return;
  // Columns come only from a UNIQUE source; a source of another kind gives the pairs alone.
  if (const auto* unique = SourceAs<TQVXConstraintDefUnique>(source, *this)) columns_ = unique->columns_;
  AssignPairs(*other);
}

void TQVXConstraintDefUnique::SaveToStream(rtl::TStream& stream) const {
  TQVXMetaObjectDef::SaveToStream(stream);
  StreamWriteInt32(stream, ReservedID1(), 30313);
  StreamWriteInt32(stream, TableID(), 30314);
  StreamWriteInt32(stream, TargetID(), 30318);
  // Unlike NOT NULL and CHECK, each name here is counted by an int32.
  WriteIntCountedName(stream, ReservedName1(), 30315, 30316);
  WriteIntCountedName(stream, TableName(), 30317, 30318);
  WriteIntCountedName(stream, TargetName(), 30323, 30324);
  // The column count comes before the entries, and each entry is an id followed by an int-counted
  // name.
  StreamWriteInt32(stream, GetColumnCount(), 30319);
  for (const auto& column : columns_) {
    StreamWriteInt32(stream, column.FieldID(), 30320);
    WriteIntCountedName(stream, column.FieldName(), 30321, 30322);
  }
}

void TQVXConstraintDefUnique::LoadFromStream(rtl::TStream& stream) {
  TQVXMetaObjectDef::LoadFromStream(stream);
  SetReservedID1(StreamReadInt32(stream, 30303));
  SetTableID(StreamReadInt32(stream, 30304));
  SetTargetID(StreamReadInt32(stream, 30317));
  SetReservedName1(ReadIntCountedName(stream, 30305, 30306));
  SetTableName(ReadIntCountedName(stream, 30307, 30308));
  SetTargetName(ReadIntCountedName(stream, 30321, 30322));
  const int32_t count = StreamReadInt32(stream, 30309);
  if (count < 0) RaiseInvalidStreamValue("constraint column count", count, 30309);
  // Each entry takes at least eight bytes, so a count of 3 needs 24 bytes left in the stream; this
  // check runs before the vector is sized, so an oversized count fails without a large allocation,
  // and the int64 product cannot overflow.
  CheckStreamHolds(stream, count * kMinStoredConstraintColumnSize, 30309);
  std::vector<TQVXConstraintColumn> columns(static_cast<size_t>(count));
  for (auto& column : columns) {
    column.SetFieldID(StreamReadInt32(stream, 30310));
    column.SetFieldName(ReadIntCountedName(stream, 30311, 30312));
  }
  // The entries are read into a local vector and moved in only at the end, so a read that raises
  // partway leaves columns_ as it was, although the ids and names above are already set.
  columns_ = std::move(columns);
}

}  // namespace qvx
