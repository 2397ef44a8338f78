#pragma once
// Arithmetic of typed values in a common type chosen beforehand. TQVXVariant's Add, Multiply and
// Divide choose it per call (ResultBaseType of the two operands); an expression node that knows
// its operands' types when it is bound chooses it once and calls this per row.

#include <cstdint>

#include "engine/values/base_data_type.h"
#include "engine/values/qvx_variant.h"

namespace qvx {

enum class TQVXArithmeticOperation : uint8_t { aoAdd, aoMultiply, aoDivide };

// self := self op other in common_type, which must be ResultBaseType(self's type, other's type,
// false); nulls, errors and results as TQVXVariant's Add, Multiply and Divide. A result of a
// fixed-size type takes nothing from the memory manager.
void ApplyArithmetic(TQVXVariant& self, const TQVXVariant& other, TQVXArithmeticOperation operation,
                     TQVXBaseDataType common_type);

}  // namespace qvx
