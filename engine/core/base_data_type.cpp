/*
 * Gives the storage size in bytes of a base data type. Text and byte types take their declared
 * size plus one unit of one or two bytes, fixed types take a constant, and bdtNone or any other
 * value raises error 30050.
 */
#include "engine/core/base_data_type.h"

#include <limits>

#include "engine/core/qvx_exception.h"
#include "engine/core/sql_data_types.h"

namespace qvx {
namespace {

int32_t CheckedTextSize(int32_t declared_size, int32_t unit_size) {
  // The bound keeps (declared_size + 1) * unit_size within int32; with unit 2 the largest accepted
  // size is 1073741822, which gives 2147483646.
  if (declared_size < 0 || declared_size > std::numeric_limits<int32_t>::max() / unit_size - 1) {
    throw rtl::ERangeError("Declared size out of range");
  }
  return (declared_size + 1) * unit_size;
}

}  // namespace

int32_t BaseTypeSize(TQVXBaseDataType base_type, int32_t declared_size) {
  switch (base_type) {
    case bdtFixedChar:
    case bdtString:
    case bdtBytes:
    case bdtVarBytes:
      return CheckedTextSize(declared_size, 1);
    case bdtFixedWideChar:
    case bdtWideString:
      return CheckedTextSize(declared_size, 2);
    case bdtInt8:
    case bdtUInt8:
      return 1;
    case bdtInt16:
    case bdtUInt16:
    case bdtLogical:
      return 2;
    case bdtInt32:
    case bdtUInt32:
    case bdtSingle:
    case bdtDate:
    case bdtTime:
      return 4;
    case bdtInt64:
    case bdtDouble:
    case bdtDateTime:
    case bdtCurrency:
      return 8;
    case bdtExtended:
    case bdtBlob:
    case bdtClob:
    case bdtWideClob:
      return 10;
    case bdtNone:
      // bdtNone, like any value outside the cases above, reaches the unknown-type error.
      break;
  }
  throw EQVXException(30050, "Unknown DataType: '%s'", {GetBaseTypeName(base_type)});
}

}  // namespace qvx
