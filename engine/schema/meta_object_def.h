#pragma once
// TQVXMetaObjectDef: the base of every table metadata definition (columns, indexes,
// constraints): a name and an object id, copied and streamed with each definition.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/stream.h"

namespace qvx {

class TQVXMetaObjectDef {
 public:
  TQVXMetaObjectDef() = default;
  virtual ~TQVXMetaObjectDef() = default;
  TQVXMetaObjectDef(const TQVXMetaObjectDef&) = delete;
  TQVXMetaObjectDef& operator=(const TQVXMetaObjectDef&) = delete;

  // Copies the parts that Source shares with this definition (definitions are copied from their
  // own kind).
  virtual void Assign(const TQVXMetaObjectDef& source);
  // Name (length byte and bytes), ObjectID (int32).
  virtual void LoadFromStream(rtl::TStream& stream);
  virtual void SaveToStream(rtl::TStream& stream) const;

  const std::string& Name() const { return name_; }
  // A short string: a longer text is cut to 255 bytes.
  void SetName(std::string_view name);
  int32_t ObjectID() const { return object_id_; }
  void SetObjectID(int32_t object_id) { object_id_ = object_id; }

 private:
  std::string name_;
  int32_t object_id_ = -1;
};

}  // namespace qvx
