/*
 * Gives every definition its name and object id, copies both in Assign, and streams them as a
 * length-prefixed short string followed by an int32, passing a native error number to each read
 * and write.
 */
#include "engine/schema/meta_object_def.h"

#include "engine/core/short_string.h"
#include "engine/core/stream_integers.h"

namespace qvx {

void TQVXMetaObjectDef::SetName(std::string_view name) {
  name_ = ToShortString(name);
}

void TQVXMetaObjectDef::Assign(const TQVXMetaObjectDef& source) {
  name_ = source.name_;
  object_id_ = source.object_id_;
}

void TQVXMetaObjectDef::SaveToStream(rtl::TStream& stream) const {
  WriteShortString(stream, name_, 10164, 10165);
  StreamWriteInt32(stream, object_id_, 10168);
}

void TQVXMetaObjectDef::LoadFromStream(rtl::TStream& stream) {
  name_ = ReadShortString(stream, 10166, 10167);
  object_id_ = StreamReadInt32(stream, 10169);
}

}  // namespace qvx
