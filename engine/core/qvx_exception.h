#pragma once
// EQVXException: every failure that the database engine detects itself. The text is the
// message followed by " - Native error: " and the code, which names the raise site.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"

namespace qvx {

class EQVXException : public rtl::Exception {
 public:
  // Create: the message is taken literally; the code is written "%.5d".
  EQVXException(int32_t native_error, std::string_view message);
  // CreateFmt: the message is a format filled from args; the code is written "%5d". A format
  // that does not match its arguments leaves the message unformatted, followed by
  // " Arguments are invalid!".
  EQVXException(int32_t native_error, std::string_view format, std::span<const rtl::FormatArg> args);
  EQVXException(int32_t native_error, std::string_view format, std::initializer_list<rtl::FormatArg> args)
      : EQVXException(native_error, format, std::span<const rtl::FormatArg>(args.begin(), args.size())) {}

  int32_t NativeError() const noexcept { return native_error_; }

 private:
  int32_t native_error_;
};

// An engine error that the operating system's file calls reported (the disk, not the data): an
// operation that works around damaged data (a repair, a copy that goes on after errors) stops
// on it instead of counting it as one more damaged value.
class EQVXFileError : public EQVXException {
 public:
  using EQVXException::EQVXException;
};

}  // namespace qvx
