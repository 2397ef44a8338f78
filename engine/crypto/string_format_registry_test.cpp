/*
 * Tests the registry through its public calls: the six starting formats and their order,
 * encode/decode round trips for every registered format, the edge rules and exact error messages
 * of the code-based calls, replacement and appending by AddStringFormats, and concurrent
 * registration with lookup. All tests share the one process-wide registry. The replacing test
 * therefore puts the original code-16 format back, and the first test checks only the leading six
 * entries, so formats added by other tests do not break it.
 */
#include "engine/crypto/string_format_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <typeinfo>
#include <vector>

#include "engine/crypto/base64_format.h"
#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/hex_format.h"
#include "engine/crypto/uu_format.h"

namespace crypto {
namespace {

TEST(StringFormatRegistryTest, StartsWithTheSixFormatsInOrder) {
  const struct {
    int32_t code;
    const char* name;
    size_t alphabet_size;
  } expected[] = {
      {1, "copy Input to Output", 0}, {16, "Hexadecimal", 48},  {1016, "Hexadecimal lowercase", 48},
      {4196, "MIME Base 64", 85},     {21845, "UU Coding", 68}, {22616, "XX Coding", 74},
  };
  // Binding the returned copy to a const reference extends its lifetime to the end of the test.
  const auto& registry = FormatRegistry();
  // ASSERT_GE rather than ASSERT_EQ, because other tests in the same process may already have
  // appended formats.
  ASSERT_GE(registry.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(registry[i]->GetFormatCode(), expected[i].code);
    EXPECT_EQ(registry[i]->GetName(), expected[i].name);
    EXPECT_EQ(registry[i]->GetAlphabet().size(), expected[i].alphabet_size);
    // Lookup by code must give back the very object at that position, not merely an equal one.
    EXPECT_EQ(FindStringFormat(expected[i].code), registry[i]);
  }
  const TByteTextFormat* default_format = FindStringFormat(-1);
  ASSERT_NE(default_format, nullptr);
  EXPECT_EQ(typeid(*default_format), typeid(TBase64Format));
  EXPECT_EQ(FindStringFormat(DefaultFormatCode), FindStringFormat(-1));
  // 17 sits next to the hexadecimal code 16 but is unregistered, so lookup yields nullptr rather
  // than a nearby format.
  EXPECT_EQ(FindStringFormat(17), nullptr);
}

TEST(StringFormatRegistryTest, EveryFormatDecodesWhatItEncodes) {
  std::string data;
  for (int length = 1; length <= 100; ++length) {
    data.push_back(static_cast<char>(length * 37 + 11));  // all byte values, zeros included
    for (const TByteTextFormat* format : FormatRegistry()) {
      const int32_t code = format->GetFormatCode();
      // The data here is never empty and no code is 0, so EncodeAsText always reaches the format,
      // including the copy format under code 1.
      const std::string text = EncodeAsText(data, code);
      EXPECT_EQ(DecodeFromText(text, code), data) << format->GetName() << " " << length;
      // Calls the format directly through its pointer-and-length overload, bypassing the
      // registry's empty-input and code-0 shortcuts.
      EXPECT_EQ(format->TextToBinary(format->BinaryToText(data.data(), length)), data) << format->GetName();
    }
  }
}

TEST(StringFormatRegistryTest, EncodeAndDecodeByCodeEdgeRules) {
  EXPECT_EQ(EncodeAsText("abc", 3, 0), "");
  EXPECT_EQ(EncodeAsText(nullptr, 3, 16), "");
  EXPECT_EQ(EncodeAsText("abc", 0, 16), "");
  // Length -1 stops at the embedded zero, so only "ab" becomes "6162". The next line's explicit
  // length 4 keeps the zero byte and gives "61620063".
  EXPECT_EQ(EncodeAsText("ab\0c", -1, 16), "6162");
  EXPECT_EQ(EncodeAsText("ab\0c", 4, 16), "61620063");
  EXPECT_EQ(EncodeAsText("ab\0c", -1, 1), "ab");  // the copy too, through the registry
  EXPECT_EQ(DecodeFromText("61 62", -1, 16), "ab");
  // Code -1 resolves to the default format, and the explicit length 4 covers the whole "YWI="
  // text.
  EXPECT_EQ(DecodeFromText("YWI=", 4, -1), "ab");
  EXPECT_EQ(TByteTextFormat().TextToBinary("ab", -1), "");  // the copy alone counts nothing
  EXPECT_EQ(TByteTextFormat().BinaryToText("ab\0c", 4), std::string("ab\0c", 4));

  const struct {
    std::function<void()> call;
    const char* message;
  } failures[] = {
      {[] { EncodeAsText("abc", 3, 17); }, "String Format \"17\" not exists."},
      {[] { DecodeFromText("abc", 3, -2); }, "String Format \"-2\" not exists."},
      {[] { DecodeFromText("01 zz", -1, 16); }, "Input is not an valid Hexadecimal Format."},
      {[] { DecodeFromText("AQ.ID", -1, 4196); }, "Input is not an valid MIME Base 64 Format."},
      {[] { DecodeFromText("M!!!", -1, 21845); }, "Input is not an valid UU Coding Format."},
      {[] { DecodeFromText("h+++", -1, 22616); }, "Input is not an valid XX Coding Format."},
  };
  for (const auto& f : failures) {
    try {
      f.call();
      ADD_FAILURE() << f.message;
    } catch (const EByteTextFormat& e) {
      EXPECT_STREQ(e.what(), f.message);
    }
  }
}

// Encodes exactly like the lowercase hexadecimal format but reports a code and name of its own, so
// it can stand in for any code.
class TTestFormat : public THexLowerFormat {
 public:
  explicit TTestFormat(int32_t code) : code_(code) {}
  std::string GetName() const override { return "test " + std::to_string(code_); }
  int32_t GetFormatCode() const override { return code_; }

 private:
  int32_t code_;
};

TEST(StringFormatRegistryTest, AddingReplacesByCodeInPlaceAndAppendsNewCodes) {
  // Static because the registry keeps these pointers after the test returns. Code -1 checks that
  // such a format is skipped.
  static const TTestFormat replacement(16), ignored(-1), added(7777);
  const auto before = FormatRegistry();
  AddStringFormats({&replacement, &ignored, &added});
  const auto after = FormatRegistry();
  // One more entry only: the code-16 format replaces index 1, the -1 format is dropped and 7777 is
  // appended.
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after[1], &replacement);
  EXPECT_EQ(after.back(), &added);
  EXPECT_EQ(FindStringFormat(16), &replacement);
  EXPECT_EQ(FindStringFormat(7777), &added);
  // Encoding by code 16 now goes through the replacement, which writes 0xAB as lowercase "ab".
  EXPECT_EQ(EncodeAsText("\xAB", 1, 16), "ab");

  // Restores the original format so that later tests see the standard code-16 entry again.
  AddStringFormats({before[1]});
  EXPECT_EQ(FindStringFormat(16), before[1]);
}

TEST(StringFormatRegistryTest, RegistersAndFindsFromSeveralThreads) {
  static const TTestFormat first(8801), second(8802);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 300; ++i) {
        if (t == 0) {
          // Only thread 0 registers, alternating between the two codes. After the first two
          // additions each later one replaces an entry in place while the other threads read the
          // list.
          AddStringFormats({i % 2 ? &first : &second});
        } else {
          EXPECT_NE(FindStringFormat(DefaultFormatCode), nullptr);
          for (const TByteTextFormat* format : FormatRegistry()) EXPECT_NE(format, nullptr);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each code was only ever registered with its own object, so after the joins each lookup must
  // find exactly that object.
  EXPECT_EQ(FindStringFormat(8801), &first);
  EXPECT_EQ(FindStringFormat(8802), &second);
}

}  // namespace
}  // namespace crypto
