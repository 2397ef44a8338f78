#pragma once
// Error of the text formats of byte data: an unknown format code, or text that is not
// valid in the format it is decoded from.

#include "platform/rtl/exception.h"

namespace crypto {

class EByteTextFormat : public rtl::Exception {
  using rtl::Exception::Exception;
};

}  // namespace crypto
