/*
 * Owns each parameter through a unique pointer, so references from Add and Items stay valid while
 * more are added, until Clear.
 */
#include "engine/expressions/sql_params.h"

#include "engine/schema/definition_names.h"

namespace qvx {

TQVXSQLParam& TQVXSQLParams::Add() {
  items_.push_back(std::make_unique<TQVXSQLParam>());
  return *items_.back();
}

TQVXSQLParam* TQVXSQLParams::FindParam(std::string_view name) const {
  for (const auto& item : items_) {
    // A linear scan in insertion order, so among duplicate names the earliest added wins.
    if (SameIdentifier(item->Name(), name)) return item.get();
  }
  return nullptr;
}

}  // namespace qvx
