/*
 * Holds an index's definition: its flags, root page and an ordered list of owned columns, each a
 * field name with a direction, a case flag and an indexed length. SetColumns builds the columns
 * from three parallel text lists, and Assign and SameAs copy and compare the members. The stream
 * methods write and read flags, count, root page and columns in one order.
 */
#include "engine/schema/index_def.h"

#include "engine/core/qvx_exception.h"
#include "engine/core/short_string.h"
#include "engine/core/stream_integers.h"
#include "engine/schema/definition_names.h"

namespace qvx {
namespace {

// The least bytes one stored index column takes: the name's length byte, the two flags and
// MaxIndexedLength.
constexpr int64_t kMinStoredColumnSize = 1 + 1 + 1 + 4;

}  // namespace

void TQVXIndexColumn::SetFieldName(std::string_view field_name) {
  // Checked before storing, so a refused name leaves the old one; writing an over-long name raises
  // the same 10354.
  CheckStorableName(field_name, kShortStringCapacity, 10354);
  field_name_ = std::string(field_name);
}

void TQVXIndexDef::SetColumnCount(int32_t n) {
  if (n < 0) throw rtl::ERangeError("Column count must not be negative");
  const auto old_count = columns_.size();
  columns_.resize(static_cast<size_t>(n));
  // Shrinking destroys the trailing columns; growing keeps the existing ones and fills only the
  // new slots with fresh columns.
  for (auto i = old_count; i < columns_.size(); ++i) columns_[i] = std::make_unique<TQVXIndexColumn>();
}

void TQVXIndexDef::SetColumns(const std::vector<std::string>& field_names,
                              const std::vector<std::string>& directions,
                              const std::vector<std::string>& cases) {
  const auto names = static_cast<long long>(field_names.size());
  // The lists pair up by position, with one entry per column in each.
  if (field_names.size() != directions.size()) {
    throw EQVXException(10278, "Error - different lists length. L1 = %d, L2 = %d",
                        {names, static_cast<long long>(directions.size())});
  }
  if (field_names.size() != cases.size()) {
    throw EQVXException(10279, "Error - different lists length. L1 = %d, L2 = %d",
                        {names, static_cast<long long>(cases.size())});
  }
  // Check every name before changing anything, so that a refused list leaves the columns alone.
  for (const auto& name : field_names) CheckStorableName(name, kShortStringCapacity, 10354);
  SetColumnCount(static_cast<int32_t>(field_names.size()));
  for (size_t i = 0; i < field_names.size(); ++i) {
    TQVXIndexColumn& column = *columns_[i];
    column.SetFieldName(field_names[i]);
    // Matches are exact and case-sensitive: only "DESC" and "NO_CASE" give 255, and any other
    // text, "desc" included, gives 0.
    column.SetDescending(directions[i] == "DESC" ? 255 : 0);
    column.SetCaseInsensitive(cases[i] == "NO_CASE" ? 255 : 0);
    // Every column set here gets MaxIndexedLength 20, whatever it held before.
    column.SetMaxIndexedLength(20);
  }
}

void TQVXIndexDef::Assign(const TQVXMetaObjectDef& source) {
  TQVXMetaObjectDef::Assign(source);
  const auto* other = dynamic_cast<const TQVXIndexDef*>(&source);
  if (other == nullptr || other == this) return;
  index_reserved_ = other->index_reserved_;
  unique_ = other->unique_;
  primary_ = other->primary_;
  root_page_no_ = other->root_page_no_;
  // Resized to the other's count first, so the element-wise copy below stays in range.
  SetColumnCount(other->GetColumnCount());
  temporary_ = other->temporary_;
  owner_session_id_ = other->owner_session_id_;
  change_stamp_ = other->change_stamp_;
  for (size_t i = 0; i < columns_.size(); ++i) *columns_[i] = *other->columns_[i];
}

bool TQVXIndexDef::SameAs(const TQVXIndexDef& other) const {
  // Names compare byte for byte rather than through SameIdentifier, so names that differ only in
  // case make the definitions differ.
  if (Name() != other.Name() || ObjectID() != other.ObjectID() || index_reserved_ != other.index_reserved_ ||
      unique_ != other.unique_ || primary_ != other.primary_ || root_page_no_ != other.root_page_no_ ||
      temporary_ != other.temporary_ || owner_session_id_ != other.owner_session_id_ ||
      change_stamp_ != other.change_stamp_ || columns_.size() != other.columns_.size())
    return false;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (!(*columns_[i] == *other.columns_[i])) return false;
  return true;
}

void TQVXIndexDef::SaveToStream(rtl::TStream& stream) const {
  TQVXMetaObjectDef::SaveToStream(stream);
  StreamWriteUInt8(stream, index_reserved_, 10344);
  StreamWriteUInt8(stream, unique_, 10345);
  StreamWriteUInt8(stream, primary_, 10346);
  StreamWriteInt32(stream, GetColumnCount(), 10347);
  StreamWriteInt32(stream, root_page_no_, 10348);
  for (const auto& column : columns_) {
    WriteShortString(stream, column->FieldName(), 10354, 10355);
    StreamWriteUInt8(stream, column->Descending(), 10356);
    StreamWriteUInt8(stream, column->CaseInsensitive(), 10357);
    StreamWriteInt32(stream, column->MaxIndexedLength(), 20169);
  }
}

void TQVXIndexDef::LoadFromStream(rtl::TStream& stream) {
  // owner_session_id_ and change_stamp_ are neither written nor read, so loading leaves them as
  // they were.
  TQVXMetaObjectDef::LoadFromStream(stream);
  index_reserved_ = StreamReadUInt8(stream, 10349);
  unique_ = StreamReadUInt8(stream, 10350);
  primary_ = StreamReadUInt8(stream, 10351);
  const int32_t column_count = StreamReadInt32(stream, 10352);
  root_page_no_ = StreamReadInt32(stream, 10353);
  // A negative count is refused first. Then 3 columns need at least 21 bytes left, a product taken
  // in int64 so that a large count cannot wrap.
  if (column_count < 0) RaiseInvalidStreamValue("index column count", column_count, 10352);
  CheckStreamHolds(stream, column_count * kMinStoredColumnSize, 10352);
  SetColumnCount(column_count);
  for (const auto& column : columns_) {
    TQVXIndexColumn& target = *column;
    // Goes through SetFieldName, so a name read from the stream passes the same length check.
    target.SetFieldName(ReadShortString(stream, 10358, 10359));
    target.SetDescending(StreamReadUInt8(stream, 10360));
    target.SetCaseInsensitive(StreamReadUInt8(stream, 10361));
    target.SetMaxIndexedLength(StreamReadInt32(stream, 20168));
  }
  // A temporary index is never stored, so whatever is read is permanent.
  temporary_ = 0;
}

}  // namespace qvx
