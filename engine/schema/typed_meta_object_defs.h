#pragma once
// TQVXTypedMetaObjectDefs: the owning list of one kind of definition. The field, index and
// constraint lists derive from it, so each accepts only items of its own kind and hands them
// out typed, without a cast of its own.

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/schema/meta_object_defs.h"

namespace qvx {

template <class TDef>
requires std::is_base_of_v<TQVXMetaObjectDef, TDef>
class TQVXTypedMetaObjectDefs : public TQVXMetaObjectDefs {
 public:
  // A new default item of the list's kind, appended. A kind that is only made by type (the
  // constraints) has none and keeps the base list's refusal.
  TDef* InternalAddCreated() override {
    if constexpr (std::is_abstract_v<TDef>) {
      return static_cast<TDef*>(TQVXMetaObjectDefs::InternalAddCreated());
    } else {
      return Add(std::make_unique<TDef>());
    }
  }

  TDef* Add(std::unique_ptr<TDef> def) { return static_cast<TDef*>(AddItem(std::move(def))); }
  TDef* Insert(int32_t index, std::unique_ptr<TDef> def) {
    return static_cast<TDef*>(InsertItem(index, std::move(def)));
  }
  // Frees the item at index and puts def there.
  TDef* SetItem(int32_t index, std::unique_ptr<TDef> def) {
    return static_cast<TDef*>(SetItemAt(index, std::move(def)));
  }

  TDef* Item(int32_t index) const { return static_cast<TDef*>(GetItem(index)); }
  TDef* FindItem(std::string_view name) const { return static_cast<TDef*>(FindByName(name)); }
  TDef* FindItemByObjectID(int32_t object_id) const { return static_cast<TDef*>(FindByObjectID(object_id)); }
};

}  // namespace qvx
