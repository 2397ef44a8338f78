/*
 * Makes constraint lists by kind. The Add helpers create each class, and AddOfType maps a type
 * byte onto them. LoadFromStream and Assign both go through AddOfType, so a type with no class
 * fails in both. The stored list is an int32 count, then for each item its type byte followed by
 * the item's own bytes.
 */
#include "engine/schema/constraint_defs.h"

#include "engine/core/qvx_exception.h"
#include "engine/core/stream_integers.h"

namespace qvx {
namespace {

// The least bytes a stored constraint takes: its type byte and a NOT NULL definition with
// empty names (name length byte, ObjectID, three ids, three counts).
constexpr int64_t kMinStoredConstraintSize = 1 + 1 + 4 + 3 * 4 + 3;

}  // namespace

// The cast names the kind that was just made and handed to Add.
TQVXConstraintDefNotNull* TQVXConstraintDefs::AddNotNull() {
  return static_cast<TQVXConstraintDefNotNull*>(Add(std::make_unique<TQVXConstraintDefNotNull>()));
}

TQVXConstraintDefCheck* TQVXConstraintDefs::AddCheck() {
  return static_cast<TQVXConstraintDefCheck*>(Add(std::make_unique<TQVXConstraintDefCheck>()));
}

TQVXConstraintDefPrimary* TQVXConstraintDefs::AddPrimary() {
  return static_cast<TQVXConstraintDefPrimary*>(Add(std::make_unique<TQVXConstraintDefPrimary>()));
}

TQVXConstraintDefUnique* TQVXConstraintDefs::AddUnique() {
  return static_cast<TQVXConstraintDefUnique*>(Add(std::make_unique<TQVXConstraintDefUnique>()));
}

TQVXConstraintDef* TQVXConstraintDefs::AddOfType(int type) {
  switch (type) {
    case ctPrimaryKey:
      return AddPrimary();
    case ctUnique:
      return AddUnique();
    case ctNotNull:
      return AddNotNull();
    case ctCheck:
      return AddCheck();
    default:
      return nullptr;
  }
}

void TQVXConstraintDefs::LoadFromStream(rtl::TStream& stream) {
  // Every item takes at least 21 bytes (1+1+4+12+3), and ReadItemCount receives that size together
  // with 10159.
  const int32_t count = ReadItemCount(stream, kMinStoredConstraintSize, 10159);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t type = StreamReadUInt8(stream, 10220);
    TQVXConstraintDef* def = AddOfType(type);
    // Items read before an unknown type stay in the list when this throws.
    if (def == nullptr) throw EQVXException(30316, "Unknown Constraint Type: '%d'", {static_cast<int>(type)});
    def->LoadFromStream(stream);
  }
}

void TQVXConstraintDefs::SaveToStream(rtl::TStream& stream) const {
  StreamWriteInt32(stream, GetCount(), 10158);
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TQVXConstraintDef& def = *GetConstraintDef(i);
    StreamWriteUInt8(stream, def.ConstraintType(), 10219);
    def.SaveToStream(stream);
  }
}

void TQVXConstraintDefs::Assign(const TQVXMetaObjectDefs& other) {
  // Self-assignment returns here, because Clear would otherwise empty the source before it is
  // read.
  if (&other == this) return;
  Clear();
  for (int32_t i = 0; i < other.GetCount(); ++i) {
    const auto* source = dynamic_cast<const TQVXConstraintDef*>(other.GetItem(i));
    // A non-constraint item or a type with no class leaves def null and raises 30035, and items
    // copied before it stay.
    TQVXConstraintDef* def = source != nullptr ? AddOfType(source->ConstraintType()) : nullptr;
    if (def == nullptr) throw EQVXException(30035, "Not implemented yet");
    def->Assign(*source);
  }
}

}  // namespace qvx
