#pragma once
// Errors of the cipher and digest classes and of the text formats of byte data.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/rtl/exception.h"

namespace crypto {

// Error codes carried by ECipherError.
inline constexpr int32_t kCipherErrorNotInitialized = 3;
// An algorithm code that names no cipher: refusing it keeps a page from being stored in clear
// under a header that says it is encrypted.
inline constexpr int32_t kCipherErrorUnknownAlgorithm = 4;
// A page step given a negative length, or no buffer for a positive one.
inline constexpr int32_t kCipherErrorInvalidBuffer = 5;

class ECipherError : public rtl::Exception {
 public:
  ECipherError(std::string message, int32_t error_code)
      : rtl::Exception(std::move(message)), error_code_(error_code) {}
  int32_t ErrorCode() const noexcept { return error_code_; }

 private:
  int32_t error_code_;
};

class ECodingChain : public rtl::Exception {
  using rtl::Exception::Exception;
};

// An unknown text format code, or text that is not valid in the format it is decoded from.
class EByteTextFormat : public rtl::Exception {
  using rtl::Exception::Exception;
};

}  // namespace crypto
