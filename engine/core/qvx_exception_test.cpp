/*
 * Checks the texts built by both EQVXException constructors, including padding of short codes and
 * the fallback for formats that do not match their arguments. Also checks that a raised error can
 * be caught as a platform exception and still yields its code.
 */
#include "engine/core/qvx_exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvx {
namespace {

TEST(EQVXExceptionTest, CreateTakesTheMessageLiterallyAndPadsTheCodeWithZeros) {
  struct Case {
    int32_t code;
    const char* message;
    const char* expected;
  };
  // "%.5d" pads 123 to 00123. The literal constructor leaves "%d" and "%s" untouched, and an empty
  // message still gets the separator.
  const std::vector<Case> cases = {
      {30016, "Value is Null", "Value is Null - Native error: 30016"},
      {123, "Short code", "Short code - Native error: 00123"},
      {10001, "Count %d of %s", "Count %d of %s - Native error: 10001"},
      {0, "", " - Native error: 00000"},
  };
  for (const Case& c : cases) {
    const EQVXException error(c.code, c.message);
    EXPECT_EQ(error.Message(), c.expected) << c.message;
    EXPECT_EQ(error.NativeError(), c.code);
  }
}

TEST(EQVXExceptionTest, CreateFmtFillsTheArgumentsAndRightAlignsTheCode) {
  struct Case {
    int32_t code;
    const char* format;
    std::vector<rtl::FormatArg> args;
    const char* expected;
  };
  // "%5d" pads 2156 and 2011 with one leading space to width five, while five-digit codes fill the
  // width. %d also takes a 64-bit value, and %s a single character.
  const std::vector<Case> cases = {
      {30050, "Unknown DataType: '%s'", {"BLOB"}, "Unknown DataType: 'BLOB' - Native error: 30050"},
      {2156, "Line %d, column %d", {3, 14}, "Line 3, column 14 - Native error:  2156"},
      {2011, "Token '%s' at %d", {'(', 7}, "Token '(' at 7 - Native error:  2011"},
      {10148, "Size = %d", {int64_t{5000000000}}, "Size = 5000000000 - Native error: 10148"},
      // Formatting failures leave the format as it is and say so.
      {30050,
       "Unknown DataType: '%s'",
       {},
       "Unknown DataType: '%s' Arguments are invalid! - Native error: 30050"},
      {30051, "%s and %s", {"one"}, "%s and %s Arguments are invalid! - Native error: 30051"},
      {30052, "Number %d", {"text"}, "Number %d Arguments are invalid! - Native error: 30052"},
  };
  for (const Case& c : cases) {
    const EQVXException error(c.code, c.format, std::span<const rtl::FormatArg>(c.args));
    EXPECT_EQ(error.Message(), c.expected) << c.format;
    EXPECT_EQ(error.NativeError(), c.code);
  }
}

TEST(EQVXExceptionTest, RaisedErrorIsAPlatformExceptionWithItsCode) {
  try {
    throw EQVXException(30445, "Wrong password");
  } catch (const rtl::Exception& error) {
    EXPECT_STREQ(error.what(), "Wrong password - Native error: 30445");
    // The caught base reference still refers to an EQVXException, so dynamic_cast recovers the
    // code.
    const auto* engine_error = dynamic_cast<const EQVXException*>(&error);
    ASSERT_NE(engine_error, nullptr);
    EXPECT_EQ(engine_error->NativeError(), 30445);
  }
}

}  // namespace
}  // namespace qvx
