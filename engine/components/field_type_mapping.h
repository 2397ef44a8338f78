#pragma once
// The engine's SQL type table numbers its data-set types as the data-set framework does, but the
// two enumerations are declared in layers that cannot see each other. This is the one place that
// crosses between them: each pair is listed once and checked at compile time to carry the same
// code, so a value that one side lacks is refused instead of cast through unseen.

#include "engine/values/sql_data_types.h"
#include "platform/data/field_types.h"

namespace qvx {

// The framework's type for an engine data-set type; Unknown DataType (30289) for a code the
// framework does not have.
data::TFieldType ToFrameworkFieldType(TDataSetFieldType type);

// The engine's data-set type for a framework type; Unknown DataType (30289) for a code the engine's
// table does not have.
TDataSetFieldType ToEngineDataSetFieldType(data::TFieldType type);

}  // namespace qvx
