/*
 * Keeps editable field and index definitions as lists of heap objects. A reference returned by
 * AddFieldDef or AddIndexDef therefore stays valid while more entries are appended, until the
 * entry is deleted or its list is cleared or reassigned. Field names are matched ignoring letter
 * case. Assign on either list clears it, then rebuilds it from copies of the source's entries.
 */
#include "engine/components/advanced_definitions.h"

#include "engine/core/qvx_exception.h"
#include "engine/schema/field_def.h"
#include "platform/rtl/case_mapping.h"
#include "platform/rtl/collation.h"

namespace qvx {

// BlobBlockSize is the only member without a default in the class, so the constructor supplies
// one.
TQVXAdvFieldDef::TQVXAdvFieldDef() : BlobBlockSize(TQVXFieldDef::kDefaultBlobBlockSize) {}

void TQVXAdvFieldDef::Assign(const TQVXAdvFieldDef& source) {
  if (&source == this) return;
  Name = source.Name;
  ObjectID = source.ObjectID;
  FieldType = source.FieldType;
  Required = source.Required;
  Size = source.Size;
  DefaultValue.Assign(source.DefaultValue, true);
  MinValue.Assign(source.MinValue, true);
  MaxValue.Assign(source.MaxValue, true);
  AutoincIncrement = source.AutoincIncrement;
  AutoincInitialValue = source.AutoincInitialValue;
  AutoincMinValue = source.AutoincMinValue;
  AutoincMaxValue = source.AutoincMaxValue;
  AutoincCycled = source.AutoincCycled;
  BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
  BlobCompressionMode = source.BlobCompressionMode;
  BlobBlockSize = source.BlobBlockSize;
}

TQVXAdvFieldDef& TQVXAdvFieldDefs::AddFieldDef() {
  items_.push_back(std::make_unique<TQVXAdvFieldDef>());
  return *items_.back();
}

void TQVXAdvFieldDefs::Delete(std::string_view name) {
  // Only the first match is erased; a later entry of the same name stays in the list.
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (rtl::AnsiSameText((*it)->Name, name)) {
      items_.erase(it);
      return;
    }
  }
  throw EQVXException(30349, "Field '%s' not found", {std::string(name)});
}

TQVXAdvFieldDef* TQVXAdvFieldDefs::Find(std::string_view name) const {
  for (const auto& item : items_) {
    if (rtl::AnsiSameText(item->Name, name)) return item.get();
  }
  return nullptr;
}

void TQVXAdvFieldDefs::Assign(const TQVXAdvFieldDefs& source) {
  // Without this check, Clear would empty the source before the loop copies it, leaving both lists
  // empty.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) AddFieldDef().Assign(*item);
}

TQVXAdvIndexDef& TQVXAdvIndexDefs::AddIndexDef() {
  items_.push_back(std::make_unique<TQVXAdvIndexDef>());
  return *items_.back();
}

void TQVXAdvIndexDefs::Assign(const TQVXAdvIndexDefs& source, bool skip_temporary) {
  // Same reason as in the field list: Clear would otherwise empty the source first.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) {
    if (skip_temporary &&
        (item->Temporary || rtl::AnsiUpperCase(item->Name).find("TEMPORARY") != std::string::npos)) {
      continue;
    }
    AddIndexDef().Assign(*item);
  }
}

}  // namespace qvx
