/*
 * Translates field-type codes between the engine's data-set enumeration and the framework's
 * through one table of pairs. A compile-time check makes every entry carry the same number on both
 * sides, equal to its index. Each lookup scans the table for the given value and throws Unknown
 * DataType for a code not listed, so an unlisted value never passes through.
 */
#include "engine/components/field_type_mapping.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

using TypePair = std::pair<TDataSetFieldType, data::TFieldType>;

// Order is binding: the static_assert below requires entry i to hold code i on both sides, so a
// new type must go at its own code with no gaps.
constexpr std::array<TypePair, 42> kTypePairs{{
    {ftUnknown, data::ftUnknown},
    {ftString, data::ftString},
    {ftSmallint, data::ftSmallint},
    {ftInteger, data::ftInteger},
    {ftWord, data::ftWord},
    {ftBoolean, data::ftBoolean},
    {ftFloat, data::ftFloat},
    {ftCurrency, data::ftCurrency},
    {ftBCD, data::ftBCD},
    {ftDate, data::ftDate},
    {ftTime, data::ftTime},
    {ftDateTime, data::ftDateTime},
    {ftBytes, data::ftBytes},
    {ftVarBytes, data::ftVarBytes},
    {ftAutoInc, data::ftAutoInc},
    {ftBlob, data::ftBlob},
    {ftMemo, data::ftMemo},
    {ftGraphic, data::ftGraphic},
    {ftFmtMemo, data::ftFmtMemo},
    {ftParadoxOle, data::ftParadoxOle},
    {ftDBaseOle, data::ftDBaseOle},
    {ftTypedBinary, data::ftTypedBinary},
    {ftCursor, data::ftCursor},
    {ftFixedChar, data::ftFixedChar},
    {ftWideString, data::ftWideString},
    {ftLargeint, data::ftLargeint},
    {ftADT, data::ftADT},
    {ftArray, data::ftArray},
    {ftReference, data::ftReference},
    {ftDataSet, data::ftDataSet},
    {ftOraBlob, data::ftOraBlob},
    {ftOraClob, data::ftOraClob},
    {ftVariant, data::ftVariant},
    {ftInterface, data::ftInterface},
    {ftIDispatch, data::ftIDispatch},
    {ftGuid, data::ftGuid},
    {ftTimeStamp, data::ftTimeStamp},
    {ftFMTBcd, data::ftFMTBcd},
    {ftFixedWideChar, data::ftFixedWideChar},
    {ftWideMemo, data::ftWideMemo},
    {ftOraTimeStamp, data::ftOraTimeStamp},
    {ftOraInterval, data::ftOraInterval},
}};

// Evaluated at compile time; false as soon as one pair's engine or framework code differs from its
// index.
constexpr bool EveryPairKeepsItsCode() {
  for (size_t i = 0; i < kTypePairs.size(); ++i) {
    if (static_cast<int>(kTypePairs[i].first) != static_cast<int>(i) ||
        static_cast<int>(kTypePairs[i].second) != static_cast<int>(i)) {
      return false;
    }
  }
  return true;
}
// With this check, each conversion returns the same numeric code it was given; the lookups only
// add the refusal of codes outside the table.
static_assert(EveryPairKeepsItsCode(), "the engine and the framework must number their field types alike");

// The message carries the numeric code, since a code outside the table has no name here.
[[noreturn]] void RaiseUnknownType(int code) {
  throw EQVXException(30289, "Unknown DataType: '%s'", {std::to_string(code)});
}

}  // namespace

// Linear search over the table's entries; an unlisted code throws instead of returning.
data::TFieldType ToFrameworkFieldType(TDataSetFieldType type) {
  const auto* pair = std::find_if(kTypePairs.begin(), kTypePairs.end(),
                                  [&](const TypePair& item) { return item.first == type; });
  if (pair == kTypePairs.end()) {
    RaiseUnknownType(static_cast<int>(type));
  }
  return pair->second;
}

// Mirrors ToFrameworkFieldType, but matches on the framework half of each pair.
TDataSetFieldType ToEngineDataSetFieldType(data::TFieldType type) {
  const auto* pair = std::find_if(kTypePairs.begin(), kTypePairs.end(),
                                  [&](const TypePair& item) { return item.second == type; });
  if (pair == kTypePairs.end()) {
    RaiseUnknownType(static_cast<int>(type));
  }
  return pair->first;
}

}  // namespace qvx
