/*
 * Owns the definitions in a vector of unique_ptr, so deleting, replacing or clearing an item frees
 * it. Each indexed change checks its bounds first and raises ERangeError on a bad index.
 * Descendants create items of their own kind through InternalAddCreated, which Assign and their
 * stream loading depend on; ReadItemCount is the guarded count read, while the base LoadFromStream
 * only records the count. Name lookups use SameIdentifier and return the first match.
 */
#include "engine/schema/meta_object_defs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/core/short_string.h"
#include "engine/core/stream_integers.h"
#include "engine/schema/definition_names.h"

namespace qvx {
namespace {

void CheckIndex(int32_t index, size_t count) {
  if (index < 0 || static_cast<size_t>(index) >= count) throw rtl::ERangeError("List index out of bounds");
}

}  // namespace

// Reached only when a list does not override it, so Assign on such a list throws 30339 as soon as
// the other list has an item.
TQVXMetaObjectDef* TQVXMetaObjectDefs::InternalAddCreated() {
  throw EQVXException(30339, "The method '%s' not overrided in class '%s'",
                      {"InternalAddCreated", std::string(ClassName())});
}

void TQVXMetaObjectDefs::LoadFromStream(rtl::TStream& stream) {
  Clear();
  stream_count_ = StreamReadInt32(stream, 10159);
}

void TQVXMetaObjectDefs::SaveToStream(rtl::TStream& stream) const {
  StreamWriteInt32(stream, GetCount(), 10158);
}

// Clears before reading, so a refused count leaves the list empty. The product is int64:
// 0x7FFFFFFF items at 16 bytes ask for about 34 billion bytes without overflowing.
int32_t TQVXMetaObjectDefs::ReadItemCount(rtl::TStream& stream, int64_t min_item_size, int32_t native_error) {
  Clear();
  stream_count_ = StreamReadInt32(stream, native_error);
  if (stream_count_ < 0) RaiseInvalidStreamValue("item count", stream_count_, native_error);
  CheckStreamHolds(stream, stream_count_ * min_item_size, native_error);
  return stream_count_;
}

void TQVXMetaObjectDefs::Assign(const TQVXMetaObjectDefs& other) {
  // Without this check, Clear would free the very items that are about to be copied.
  if (&other == this) return;
  Clear();
  items_.reserve(other.items_.size());
  // Names are compared in place, without upper-cased copies: a cursor and its data set copy the
  // table's definitions at every open, once for each statement.
  for (size_t i = 0; i < other.items_.size(); ++i) {
    const std::string& name = other.items_[i]->Name();
    // Each name is checked against all earlier ones, so n items take n(n-1)/2 comparisons.
    for (size_t j = 0; j < i; ++j) {
      if (SameIdentifier(other.items_[j]->Name(), name))
        throw EQVXException(10424, "Duplicate field name %s", {name});
    }
    InternalAddCreated()->Assign(*other.items_[i]);
  }
}

TQVXMetaObjectDef* TQVXMetaObjectDefs::AddItem(std::unique_ptr<TQVXMetaObjectDef> def) {
  items_.push_back(std::move(def));
  return items_.back().get();
}

TQVXMetaObjectDef* TQVXMetaObjectDefs::InsertItem(int32_t index, std::unique_ptr<TQVXMetaObjectDef> def) {
  // The index may equal the count, which appends.
  if (index < 0 || static_cast<size_t>(index) > items_.size())
    throw rtl::ERangeError("List index out of bounds");
  return items_.insert(items_.begin() + index, std::move(def))->get();
}

TQVXMetaObjectDef* TQVXMetaObjectDefs::SetItemAt(int32_t index, std::unique_ptr<TQVXMetaObjectDef> def) {
  CheckIndex(index, items_.size());
  items_[static_cast<size_t>(index)] = std::move(def);
  return items_[static_cast<size_t>(index)].get();
}

void TQVXMetaObjectDefs::Delete(int32_t index) {
  CheckIndex(index, items_.size());
  items_.erase(items_.begin() + index);
}

void TQVXMetaObjectDefs::Move(int32_t cur_index, int32_t new_index) {
  CheckIndex(cur_index, items_.size());
  CheckIndex(new_index, items_.size());
  auto item = std::move(items_[static_cast<size_t>(cur_index)]);
  // new_index then applies to the shortened list: moving 0 to 2 in [a, b, c] gives [b, c] and then
  // [b, c, a].
  items_.erase(items_.begin() + cur_index);
  items_.insert(items_.begin() + new_index, std::move(item));
}

void TQVXMetaObjectDefs::Clear() {
  items_.clear();
}

int32_t TQVXMetaObjectDefs::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameIdentifier(items_[i]->Name(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

TQVXMetaObjectDef* TQVXMetaObjectDefs::FindByName(std::string_view name) const {
  const int32_t index = IndexOfName(name);
  return index == -1 ? nullptr : items_[static_cast<size_t>(index)].get();
}

int32_t TQVXMetaObjectDefs::IndexOfObjectID(int32_t object_id) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->ObjectID() == object_id) return static_cast<int32_t>(i);
  }
  return -1;
}

TQVXMetaObjectDef* TQVXMetaObjectDefs::FindByObjectID(int32_t object_id) const {
  const int32_t index = IndexOfObjectID(object_id);
  return index == -1 ? nullptr : items_[static_cast<size_t>(index)].get();
}

}  // namespace qvx
