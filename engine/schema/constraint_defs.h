#pragma once
// TQVXConstraintDefs: the constraints of a table. Items are made by kind, so the stored form
// writes each item's ConstraintType in front of it.

#include <cstdint>
#include <string_view>

#include "engine/schema/constraint_def.h"
#include "engine/schema/typed_meta_object_defs.h"

namespace qvx {

class TQVXConstraintDefs : public TQVXTypedMetaObjectDefs<TQVXConstraintDef> {
 public:
  // The item count (int32), then per item its type byte and its definition. A type byte other
  // than 0, 2, 3, 4 raises "Unknown Constraint Type: '%d'" (30316) after the items before it.
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;
  // Copies Other's items by kind (names are not compared); another kind raises
  // "Not implemented yet" (30035).
  void Assign(const TQVXMetaObjectDefs& other) override;

  TQVXConstraintDefNotNull* AddNotNull();
  TQVXConstraintDefCheck* AddCheck();
  TQVXConstraintDefPrimary* AddPrimary();
  TQVXConstraintDefUnique* AddUnique();
  TQVXConstraintDef* GetConstraintDef(int32_t index) const { return Item(index); }

 protected:
  std::string_view ClassName() const override { return "TQVXConstraintDefs"; }

 private:
  // Appends a new constraint of the type; nullptr for a type that has no class.
  TQVXConstraintDef* AddOfType(int type);
};

}  // namespace qvx
