/*
 * Checks both conversions over codes 0 to 255. Every code up to the framework's last listed type
 * must map both ways unchanged, and every higher code must throw from either direction. Every row
 * of the engine's SQL type table must also reach a framework type with its own number.
 */
#include "engine/components/field_type_mapping.h"

#include <gtest/gtest.h>

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

TEST(FieldTypeMappingTest, EveryFrameworkTypeMapsBothWaysAndNothingElseDoes) {
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE(code);
    const auto framework = static_cast<data::TFieldType>(code);
    // Codes up to ftOraInterval are expected to be in the table; anything above it must be refused
    // by both functions.
    if (code <= data::ftOraInterval) {
      const TDataSetFieldType engine = ToEngineDataSetFieldType(framework);
      EXPECT_EQ(static_cast<int>(engine), code);
      EXPECT_EQ(ToFrameworkFieldType(engine), framework);
    } else {
      EXPECT_THROW(ToEngineDataSetFieldType(framework), EQVXException);
      EXPECT_THROW(ToFrameworkFieldType(static_cast<TDataSetFieldType>(code)), EQVXException);
    }
  }
}

TEST(FieldTypeMappingTest, EverySqlTypeReachesAFrameworkType) {
  for (const TSQLFieldType& row : SQLFieldTypes()) {
    SCOPED_TRACE(std::string(row.Name));
    EXPECT_EQ(static_cast<int>(ToFrameworkFieldType(row.DataSetType)), static_cast<int>(row.DataSetType));
  }
}

}  // namespace
}  // namespace qvx
