/*
 * Keeps a session's named objects as owned pointers in a vector. Lookup is a linear scan, by
 * ObjectID or by name compared in upper case. Replacing or deleting an object destroys it, so any
 * pointer obtained earlier from a Find call no longer points to a live object.
 */
#include "engine/table/session.h"

#include <algorithm>

#include "platform/rtl/case_mapping.h"

namespace qvx {

void TQVXBaseSession::AddNamedObject(std::unique_ptr<TQVXSessionNamedObject> object) {
  // An ObjectID of -1 makes the name the identity. Any other id replaces by id, even when the
  // names differ.
  const TQVXSessionNamedObject* existing =
      object->ObjectID() == -1 ? FindNamedObject(object->Name()) : FindNamedObjectByID(object->ObjectID());
  if (existing != nullptr) {
    std::erase_if(named_objects_, [&](const auto& item) { return item.get() == existing; });
  }
  named_objects_.push_back(std::move(object));
}

TQVXSessionNamedObject* TQVXBaseSession::FindNamedObject(const std::string& name) const {
  const std::string upper = rtl::AnsiUpperCase(name);
  for (const auto& object : named_objects_) {
    if (rtl::AnsiUpperCase(object->Name()) == upper) return object.get();
  }
  return nullptr;
}

TQVXSessionNamedObject* TQVXBaseSession::FindNamedObjectByID(int32_t object_id) const {
  for (const auto& object : named_objects_) {
    if (object->ObjectID() == object_id) return object.get();
  }
  return nullptr;
}

void TQVXBaseSession::DeleteNamedObject(int32_t object_id) {
  // Removes every object with this id. For -1 that means all objects that were added by name.
  std::erase_if(named_objects_, [&](const auto& object) { return object->ObjectID() == object_id; });
}

}  // namespace qvx
