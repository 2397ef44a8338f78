// The text forms of byte data (hexadecimal, Base64, UU, XX) decoding text from outside. A text
// either decodes to no more bytes than its format allows or is refused with EByteTextFormat;
// what decodes encodes and decodes back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/crypto/crypto_errors.h"
#include "engine/crypto/string_format_registry.h"
#include "engine/crypto/testing/decoded_text_bound.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const auto& formats = crypto::FormatRegistry();
  const int32_t code = formats[input.TakeByte() % formats.size()]->GetFormatCode();
  const std::string text = input.TakeRest();
  std::string decoded;
  try {
    decoded = crypto::DecodeFromText(text, code);
  } catch (const crypto::EByteTextFormat&) {
    return 0;
  }
  KORVEX_FUZZ_CHECK(decoded.size() <= crypto::test::DecodedBound(code, text.size()));
  const std::string encoded = crypto::EncodeAsText(decoded, code);
  KORVEX_FUZZ_CHECK(crypto::DecodeFromText(encoded, code) == decoded);
  return 0;
}
