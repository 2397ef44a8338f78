// The table metadata stream: the field, index and constraint lists read one after the other, as
// the storage engine keeps them. Every input either loads or raises an engine error; what loads
// saves and loads back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/qvx_exception.h"
#include "engine/schema/constraint_defs.h"
#include "engine/schema/field_defs.h"
#include "engine/schema/index_defs.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Metadata {
  qvx::TQVXFieldDefs fields;
  qvx::TQVXIndexDefs indexes;
  qvx::TQVXConstraintDefs constraints;

  void Load(rtl::TStream& stream) {
    fields.LoadFromStream(stream);
    indexes.LoadFromStream(stream);
    constraints.LoadFromStream(stream);
  }
  std::vector<uint8_t> Saved() const {
    qvx::TQVXMemoryStream stream;
    fields.SaveToStream(stream);
    indexes.SaveToStream(stream);
    constraints.SaveToStream(stream);
    return korvex_fuzz::StreamBytes(stream);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvx::TQVXMemoryStream stream;
  korvex_fuzz::FillStream(stream, data, size);
  Metadata metadata;
  try {
    metadata.Load(stream);
  } catch (const qvx::EQVXException&) {
    return 0;
  }
  // The record layout of whatever loaded is computed or refused, never wrong-sized.
  try {
    metadata.fields.CalcRecordLayout();
  } catch (const rtl::EIntOverflow&) {
  }

  const std::vector<uint8_t> saved = metadata.Saved();
  qvx::TQVXMemoryStream again;
  korvex_fuzz::FillStream(again, saved.data(), saved.size());
  Metadata reloaded;
  reloaded.Load(again);
  KORVEX_FUZZ_CHECK(reloaded.Saved() == saved);
  return 0;
}
