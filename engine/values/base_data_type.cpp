/*
 * Gives each base data type a name and the bytes its value takes in a record buffer. Fixed-size
 * types take their fixed size, text and byte types their declared size plus one unit, and
 * large-object types a ten-byte reference. Any other type raises an error that names it.
 */
#include "engine/values/base_data_type.h"

#include <array>
#include <limits>

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

int32_t CheckedTextSize(int32_t declared_size, int32_t unit_size) {
  // Refuses a negative size, and any size whose (size + 1) * unit would pass the int32 maximum.
  // Example: size 10 with unit 2 gives 22.
  if (declared_size < 0 || declared_size > std::numeric_limits<int32_t>::max() / unit_size - 1) {
    throw rtl::ERangeError("Declared size out of range");
  }
  return (declared_size + 1) * unit_size;
}

// The name of each base type is the name of the first SQL type row that stores it.
constexpr std::array<std::string_view, 25> kBaseTypeNames = {
    "Unknown", "CHAR", "WIDECHAR", "STRING",  "WIDESTRING", "SHORTINT", "SMALLINT", "INTEGER", "LARGEINT",
    "BYTE",    "WORD", "CARDINAL", "SINGLE",  "FLOAT",      "EXTENDED", "DATE",     "TIME",    "DATETIME",
    "BLOB",    "MEMO", "WIDEMEMO", "LOGICAL", "CURRENCY",   "BYTES",    "VARBYTES"};

}  // namespace

std::string_view GetBaseTypeName(TQVXBaseDataType base_type) {
  const auto index = static_cast<size_t>(base_type);
  // An out-of-range enum value falls back to the "Unknown" entry rather than reading past the
  // table.
  return index < kBaseTypeNames.size() ? kBaseTypeNames[index] : kBaseTypeNames[0];
}

int32_t BaseTypeSize(TQVXBaseDataType base_type, int32_t declared_size) {
  if (IsFixedSizeBaseType(base_type)) return FixedBaseTypeSize(base_type);
  switch (base_type) {
    case bdtFixedChar:
    case bdtString:
    case bdtBytes:
    case bdtVarBytes:
      return CheckedTextSize(declared_size, 1);
    case bdtFixedWideChar:
    case bdtWideString:
      return CheckedTextSize(declared_size, 2);
    case bdtBlob:
    case bdtClob:
    case bdtWideClob:
      return 10;  // the reference a record buffer holds
    default:
      break;
  }
  // Reached by types that are neither fixed-size nor listed in the switch above.
  throw EQVXException(30050, "Unknown DataType: '%s'", {GetBaseTypeName(base_type)});
}

}  // namespace qvx
