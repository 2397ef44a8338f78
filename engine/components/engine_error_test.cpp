/*
 * Checks the message CheckEngineResult raises for each result code, including codes outside -1 to
 * -13, which get an empty text. Also checks which errors IsKeyViolation counts as a duplicate key,
 * for engine exceptions and for -8 errors that carry their text, and that code 0 raises nothing.
 */
#include "engine/components/engine_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/qvx_exception.h"

namespace qvx {
namespace {

struct EngineErrorCase {
  int32_t code;
  const char* text;
  const char* message;
};

TEST(EngineErrorTest, EveryResultCodeHasItsMessage) {
  const EngineErrorCase cases[] = {
      {-1, "", "Quovex Engine Error # -1 Error adding record"},
      {-2, "", "Quovex Engine Error # -2 Error updating record"},
      {-3, "", "Quovex Engine Error # -3 Error deleting record"},
      {-4, "", "Quovex Engine Error # -4 Error updating record - record was modified by other process"},
      {-5, "", "Quovex Engine Error # -5 Error deleting record - record was modified by other process"},
      {-6, "", "Quovex Engine Error # -6 Error updating record - record was deleted by other process"},
      {-7, "", "Quovex Engine Error # -7 Error deleting record - record was deleted by other process"},
      {-8, "Check constraint failed - Native error: 30029",
       "Quovex Engine Error # -8 Check constraint failed - Native error: 30029"},
      {-9, "ignored", "Quovex Engine Error # -9 Cannot update record in temporary mode"},
      {-10, "", "Quovex Engine Error # -10 Cannot delete record in temporary mode"},
      {-11, "", "Quovex Engine Error # -11 Cannot cancel operation in temporary mode"},
      {-12, "", "Quovex Engine Error # -12 Record is locked"},
      {-13, "", "Quovex Engine Error # -13 Table is locked"},
      {5, "ignored", "Quovex Engine Error # 5 "},
      {-14, "", "Quovex Engine Error # -14 "},
  };
  for (const EngineErrorCase& c : cases) {
    SCOPED_TRACE(c.code);
    try {
      CheckEngineResult(c.code, c.text);
      // Every listed code is non-zero, so reaching this line means CheckEngineResult did not
      // raise.
      ADD_FAILURE() << "no error";
    } catch (const data::EDatabaseError& error) {
      EXPECT_EQ(error.Message(), c.message);
      const auto* engine_error = dynamic_cast<const EQVXEngineError*>(&error);
      ASSERT_NE(engine_error, nullptr);
      EXPECT_EQ(engine_error->ErrorCode(), c.code);
      EXPECT_EQ(engine_error->ErrorText(),
                std::string(c.message).substr(std::string(c.message).find(' ', 22) + 1));
    }
  }
}

TEST(EngineErrorTest, OnlyADuplicateKeyIsAKeyViolation) {
  const EQVXException unique(30320, "Constraint unique '%s' violated. Duplicate found.", {"ByEngineHours"});
  const EQVXException primary(30319, "Primary Key constraint '%s' violated. Duplicate found.", {"PK"});
  EXPECT_TRUE(IsKeyViolation(unique));
  EXPECT_TRUE(IsKeyViolation(primary));
  // An engine exception's what() ends with its native code, so passing it as the -8 text stands
  // for a post that caught a duplicate.
  EXPECT_TRUE(IsKeyViolation(EQVXEngineError(-8, unique.what())));
  EXPECT_TRUE(IsKeyViolation(EQVXEngineError(-8, primary.what())));

  EXPECT_FALSE(IsKeyViolation(EQVXException(30330, "Constraint 'x' violated. Value cannot be null")));
  EXPECT_FALSE(IsKeyViolation(EQVXFileError(10469, "Cannot Write to file: No space left on device")));
  EXPECT_FALSE(IsKeyViolation(EQVXEngineError(-8, "Check constraint failed - Native error: 30029")));
  // Characters follow the code, so it is not read as one, and this is not a violation.
  EXPECT_FALSE(IsKeyViolation(EQVXEngineError(-8, "Duplicate found. - Native error: 30320 more")));
  EXPECT_FALSE(IsKeyViolation(EQVXEngineError(-1, unique.what()))) << "an insert refused without a check";
  // A standard exception is neither engine type, whatever its text says.
  EXPECT_FALSE(IsKeyViolation(std::invalid_argument("30320")));
}

TEST(EngineErrorTest, CodeZeroRaisesNothing) {
  EXPECT_NO_THROW(CheckEngineResult(0, "anything"));
}

}  // namespace
}  // namespace qvx
