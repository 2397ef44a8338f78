#pragma once
// Exception root of the run-time layer and the error classes that the rest of the
// system raises or translates. Every class keeps its message as UTF-8 text.

#include <exception>
#include <string>
#include <utility>

namespace rtl {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
};

// Text that does not convert, or a format that does not match its arguments.
class EConvertError : public Exception {
  using Exception::Exception;
};

// Integer arithmetic faults.
class EIntError : public Exception {
  using Exception::Exception;
};
class EDivByZero : public EIntError {
  using EIntError::EIntError;
};
class ERangeError : public EIntError {
  using EIntError::EIntError;
};
class EIntOverflow : public EIntError {
  using EIntError::EIntError;
};

// Floating-point faults.
class EMathError : public Exception {
  using Exception::Exception;
};
class EInvalidOp : public EMathError {
  using EMathError::EMathError;
};
class EZeroDivide : public EMathError {
  using EMathError::EMathError;
};
class EOverflow : public EMathError {
  using EMathError::EMathError;
};
class EUnderflow : public EMathError {
  using EMathError::EMathError;
};

class EOutOfMemory : public Exception {
  using Exception::Exception;
};

// Failures of the operating system (files, locks); the text carries the system's reason.
class EOSError : public Exception {
 public:
  EOSError(std::string message, int error_code) : Exception(std::move(message)), error_code_(error_code) {}
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// Stream faults raised by the checked reads and writes of TStream.
class EStreamError : public Exception {
  using Exception::Exception;
};
class EReadError : public EStreamError {
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
  using EStreamError::EStreamError;
};

// Conversions of the platform Variant that cannot be made.
class EVariantError : public Exception {
  using Exception::Exception;
};

// The silent exception: it ends an operation that the user or a handler chose to abandon, and
// is not shown as an error.
class EAbort : public Exception {
  using Exception::Exception;
};

}  // namespace rtl
