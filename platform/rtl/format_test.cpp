/*
 * Checks that Format turns each directive and its arguments into the expected text, that its
 * separators follow the process-wide settings, that %p prints a full-width pointer, and that a bad
 * format or argument raises EConvertError. Each test runs under the C settings put in place by the
 * fixture.
 */
#include "platform/rtl/format.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace rtl {
namespace {

class FormatTest : public ::testing::Test {
 protected:
  // Puts the C settings in place for each test, so the expected texts do not depend on the
  // machine's locale. It also brings the previous settings back afterwards, so the separators
  // changed in SeparatorsComeFromTheSettings do not leak into other tests.
  ScopedFormatSettings settings_{FormatSettings::Invariant()};
};

// The error cases leave expected as nullptr, because only the raised message is checked.
struct Case {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

TEST_F(FormatTest, DirectivesGiveTheExpectedText) {
  // Worked examples: "%-*.*d|" takes width 6 and precision 3 from the arguments, pads 7 to "007"
  // and left-justifies it in six columns. "%1:s %0:s %s" prints index 1, then index 0, and the
  // plain %s continues after index 0, giving "b" again. "%u" of -1 gives the 32-bit value and of
  // INT64_MIN the 64-bit one.
  const std::vector<Case> cases = {
      {"%d", {123}, "123"},
      {"%.5d", {123}, "00123"},
      {"%.5d", {-5}, "-00005"},
      {"%5d", {123}, "  123"},
      {"%5d", {2156}, " 2156"},
      {"%.5d", {30016}, "30016"},
      {"%-5d|", {42}, "42   |"},
      {"%*d", {6, 42}, "    42"},
      {"%-*.*d|", {6, 3, 7}, "007   |"},
      {"%d", {INT64_MIN}, "-9223372036854775808"},
      {"%d", {18446744073709551615ULL}, "18446744073709551615"},
      {"%u", {-1}, "4294967295"},
      {"%u", {static_cast<long long>(INT64_MIN)}, "9223372036854775808"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {-1LL << 40}, "FFFFFF0000000000"},
      {"%s and %s", {"a", std::string("b")}, "a and b"},
      {"%s", {'c'}, "c"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%.2s", {"\xC3\xA4\xC3\xB6\xC3\xBC"}, "\xC3\xA4\xC3\xB6"},  // never split a character
      {"[%6s][%-6s]", {"ab", "cd"}, "[    ab][cd    ]"},
      {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
      {"100%%", {}, "100%"},
      {"%D %S", {7, "x"}, "7 x"},
      {"%f", {1234.5}, "1234.50"},
      {"%.0f", {2.5}, "3"},
      {"%.2f", {0.125}, "0.13"},
      {"%.2f", {-0.001}, "0.00"},
      {"%.3f", {-1.0}, "-1.000"},
      {"%8.2f", {3.14159}, "    3.14"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-999.5}, "-1,000"},
      {"%m", {-1234.5}, "($1,234.50)"},
      {"%g", {0.5}, "0.5"},
      {"%g", {1e20}, "1E020"},
      {"%g", {0.1 + 0.2}, "0.3"},
      {"%e", {1000.0}, "1.00000000000000E+003"},
      {"%.3e", {-0.000123456}, "-1.23E-004"},
      {"%e", {0.0}, "0.00000000000000E+000"},
      {"%f", {1.0 / 0.0}, "INF"},
      {"%g", {1e4000L}, "INF"},
      {"%.1f", {-1e-4000L}, "0.0"},
  };
  for (const Case& c : cases) {
    // Streaming the format names the failing case in the test output.
    EXPECT_EQ(Format(c.format, std::span<const FormatArg>(c.args)), c.expected) << c.format;
  }
}

TEST_F(FormatTest, SeparatorsComeFromTheSettings) {
  // Built as std::string first: g++ 12 at -O3 warns (-Wrestrict, falsely) on assigning a C string.
  ChangeDefaultFormatSettings([](FormatSettings& fs) {
    fs.DecimalSeparator = ",";
    fs.ThousandSeparator = ".";
  });
  // With the separators swapped, 1234.5 under %n reads "1.234,50", and the decimal comma also
  // reaches %f and the exponent form of %g.
  EXPECT_EQ(Format("%n|%f|%g", {1234.5, 0.25, 1.5e-7}), "1.234,50|0,25|1,5E-007");
}

TEST_F(FormatTest, PointerIsFullWidthHex) {
  const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(0xABCD));
  // Two hex digits per pointer byte. On a 64-bit build that is 16 digits: 12 zeros, then "ABCD".
  std::string expected = std::string(sizeof(void*) * 2 - 4, '0') + "ABCD";
  EXPECT_EQ(Format("%p", {p}), expected);
}

TEST_F(FormatTest, MissingOrMismatchedArgumentsRaise) {
  // Every one of these formats, whether it has too few arguments, a wrong type, an index or width
  // out of range, an unknown letter or a dangling %, is expected to raise the same EConvertError
  // message.
  const std::vector<Case> cases = {
      {"Unknown DataType: '%s'", {}, nullptr},
      {"%d %d", {1}, nullptr},
      {"%d", {"text"}, nullptr},
      {"%s", {5}, nullptr},
      {"%f", {5}, nullptr},
      {"%e", {"x"}, nullptr},
      {"%p", {5}, nullptr},
      {"%*d", {"x", 5}, nullptr},
      {"%5:d", {1}, nullptr},
      {"%q", {1}, nullptr},
      {"trailing %", {}, nullptr},
      {"%5", {1}, nullptr},
      {"%999999999d", {1}, nullptr},
  };
  for (const Case& c : cases) {
    try {
      Format(c.format, std::span<const FormatArg>(c.args));
      // Reached only when Format returned instead of raising.
      ADD_FAILURE() << "no error for " << c.format;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("Format '") + c.format + "' invalid or incompatible with argument");
    }
  }
}

}  // namespace
}  // namespace rtl
