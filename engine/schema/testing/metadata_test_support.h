#pragma once
// Test helpers shared by the tests of the engine containers and the table definitions.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/core/testing/engine_error_test_support.h"
#include "engine/core/testing/stream_test_support.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/meta_object_def.h"

namespace qvx::testing {

// The stream form of a definition.
inline std::vector<uint8_t> Saved(const TQVXMetaObjectDef& def) {
  TQVXMemoryStream stream;
  def.SaveToStream(stream);
  return BytesOf(stream);
}

// Adds a field whose object ID is its position in the list, counted from 1.
inline TQVXFieldDef* AddField(TQVXFieldDefs& defs, const std::string& name, TQVXFieldType type,
                              int32_t size = 0) {
  TQVXFieldDef* def = defs.AddFieldDef();
  def->SetName(name);
  def->SetObjectID(defs.GetCount());
  def->SetFieldType(type, size);
  return def;
}

}  // namespace qvx::testing
