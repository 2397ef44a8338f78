#include "engine/table/session.h"

#include <algorithm>

namespace qvx {

void TQVXBaseSession::AddNamedObject(std::unique_ptr<TQVXSessionNamedObject> object) {
  for (auto& existing : named_objects_) {
    if (existing->ObjectID() == object->ObjectID()) {
      existing = std::move(object);
      return;
    }
  }
  named_objects_.push_back(std::move(object));
}

TQVXSessionNamedObject* TQVXBaseSession::FindNamedObjectByID(int32_t object_id) const {
  for (const auto& object : named_objects_) {
    if (object->ObjectID() == object_id) return object.get();
  }
  return nullptr;
}

void TQVXBaseSession::DeleteNamedObjectByID(int32_t object_id) {
  std::erase_if(named_objects_, [&](const auto& object) { return object->ObjectID() == object_id; });
}

}  // namespace qvx
