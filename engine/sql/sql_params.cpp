/*
 * Keeps SQL parameters in the order added; FindParam matches names without regard to case by
 * upper-casing both sides, and returns the first match or null.
 */
#include "engine/sql/sql_params.h"

#include "platform/rtl/case_mapping.h"

namespace qvx {

TQVXSQLParam& TQVXSQLParams::Add() {
  items_.push_back(std::make_unique<TQVXSQLParam>());
  return *items_.back();
}

TQVXSQLParam* TQVXSQLParams::FindParam(std::string_view name) const {
  const std::string wanted = rtl::AnsiUpperCase(name);
  for (const auto& item : items_) {
    if (rtl::AnsiUpperCase(item->Name()) == wanted) return item.get();
  }
  return nullptr;
}

}  // namespace qvx
